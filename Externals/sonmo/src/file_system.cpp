/*
 * Opens named files for the rest of the library, either from mounted archives or from disk,
 * through a replaceable table of I/O callbacks. A name is joined to the newest base path, then
 * looked up in the archives in mount order and on disk; the flag left by the latest mount decides
 * which goes first. The archive list, the base paths and that flag are shared state under mutex_:
 * public methods take the lock, while the underscore and helper methods expect the caller to hold
 * it. Files handed out must come back through CloseFile, since deleting one does not close its
 * handle.
 */
#include "sonmo/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kqf/kqf_file_system.h"
#include "platform/bundle.h"
#include "sonmo/archive.h"
#include "sonmo_memory.h"

namespace sonmo {

namespace {

// A mode number is an index into this table, so the order is part of the interface: _AddArchive
// passes 6 and relies on getting "rb". The upper bound tested in StdOpen must grow with the table.
const char* const kModes[] = {"r",  "w",  "a",  "r+",  "w+",  "a+",
                              "rb", "wb", "ab", "r+b", "w+b", "a+b"};

void* StdOpen(const char* path, int32_t mode) {
    if (path == nullptr || mode < 0 || mode > 11) {
        return nullptr;
    }
    return std::fopen(path, kModes[mode]);
}
int32_t StdClose(void* handle) {
    return std::fclose(static_cast<FILE*>(handle));
}
size_t StdRead(void* buffer, size_t size, size_t count, void* handle) {
    return std::fread(buffer, size, count, static_cast<FILE*>(handle));
}
size_t StdWrite(const void* buffer, size_t size, size_t count, void* handle) {
    return std::fwrite(buffer, size, count, static_cast<FILE*>(handle));
}
int32_t StdSeek(void* handle, int64_t offset, int32_t origin) {
    // Origin 0 is the start and 1 the current position; every other value counts from the end.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), whence);
}
int64_t StdTell(void* handle) {
    return ftello(static_cast<FILE*>(handle));
}
// Returns the stat result, 0 when the path exists, so a caller can tell "not a directory" (0 and
// false) from "no such path" (-1 and false). The output pointer is written unconditionally and
// must not be null.
int32_t StdIsDirectory(const char* path, bool* isDirectory) {
    struct stat info {};
    const int result = ::stat(path, &info);
    *isDirectory = result == 0 && S_ISDIR(info.st_mode);
    return result;
}

// Initialised by position, so the entries must keep the member order of FileCallbacks.
const FileCallbacks kStandardCallbacks{StdOpen, StdClose, StdRead,       StdWrite,
                                       StdSeek, StdTell,  StdIsDirectory};
// Holds a pointer, not a copy: a table given to SetFileCallbacks must outlive its use. Each
// operation loads the pointer afresh, so a handle opened through one table would be read or closed
// through another if the table were swapped while files are open.
std::atomic<const FileCallbacks*> gCallbacks{&kStandardCallbacks};

FileSystemInterface* gFileSystem = nullptr;
// The function-local static is built on first use, so the lock exists even if another file's
// static initialiser asks for the file system early.
Mutex& FileSystemCreationLock() {
    static Mutex lock;
    return lock;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether a relative name never climbs above its start, its components split
// at '/' alone (as Linux reads it) or at '\\' as well (as archives do).
bool StaysBelowStart(const char* name, bool backslashSeparates) {
    const auto separates = [backslashSeparates](char c) {
        return c == '/' || (backslashSeparates && c == '\\');
    };
    // Depth is tested at every step, not just at the end: "a/../b" runs 1, 0, 1 and passes, while
    // "../a" drops to -1 at once and fails, although its total would be 0.
    int32_t depth = 0;
    const char* p = name;
    while (*p != '\0') {
        const char* start = p;
        while (*p != '\0' && !separates(*p)) {
            ++p;
        }
        const std::string_view part(start, static_cast<size_t>(p - start));
        if (part == "..") {
            if (--depth < 0) {
                // A part is empty only when the name begins with a separator, since the loop below
                // swallows whole runs of them; such parts and "." leave the depth alone.
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        while (separates(*p)) {
            ++p;
        }
    }
    return true;
}

// Yields an empty string when normalising fails, which IsSandboxedDiskName then turns down.
std::string Normalised(const std::string& path) {
    char buffer[1024];
    if (kqf::FileSystem::NormalisePath(buffer, sizeof buffer, path.c_str()) == 0) {
        return std::string();
    }
    return buffer;
}

// Folds only A to Z, so the result does not depend on the locale; bytes outside ASCII must match
// exactly.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto la = static_cast<unsigned char>(*a >= 'A' && *a <= 'Z' ? *a + 32 : *a);
        const auto lb = static_cast<unsigned char>(*b >= 'A' && *b <= 'Z' ? *b + 32 : *b);
        if (la != lb) {
            return false;
        }
    }
    // At least one string has ended here, so they are equal only if both have: "Ab" against "abc"
    // compares the terminator with 'c' and gives false.
    return *a == *b;
}

}  // namespace

const FileCallbacks& StandardFileCallbacks() {
    return kStandardCallbacks;
}

void SetFileCallbacks(const FileCallbacks* callbacks) {
    gCallbacks.store(callbacks != nullptr ? callbacks : &kStandardCallbacks);
}

const FileCallbacks& GetFileCallbacks() {
    return *gCallbacks.load();
}

bool IsSandboxedDiskName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    if (!IsSeparator(name[0]) && name[1] != ':') {
        // Both readings must pass. "a\..\..\b" is a single component when split at '/' alone, but
        // with '\\' as a separator its depth runs 1, 0, -1 and it is refused.
        return StaysBelowStart(name, false) && StaysBelowStart(name, true);
    }
    // Names with a drive prefix such as "C:x" and names starting with a backslash end here; what
    // remains begins with '/'.
    if (name[0] != '/') {
        return false;
    }
    // An absolute name must lie inside the sandbox once "." and ".." are gone.
    const kqf::FileSystem* framework = kqf::FileSystem::GetInstance();
    std::string home = framework != nullptr ? framework->GetRootPath(kqf::RootFlags(kqf::kRootHome))
                                            : platform::SandboxRoot();
    // Both sides go through the same normalisation because the test below is a plain text
    // comparison.
    home = Normalised(home);
    const std::string path = Normalised(name);
    // Requiring a path longer than home refuses the home directory itself and keeps the index
    // path[home.size()] in range.
    if (home.empty() || home == "." || home[0] != '/' || path.size() <= home.size()) {
        return false;
    }
    // Every normalised absolute path lies below "/", yet the check below would fail for it, as it
    // expects a second slash at index 1.
    if (home == "/") {
        return true;
    }
    // The slash after the prefix keeps out siblings: with home "/data/app", the path
    // "/data/app2/x" matches the first 9 characters but has '2' at index 9.
    return path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
}

// --- FileInterface ---

FileInterface::FileInterface(const char* path, void* handle)
    : path_(path != nullptr ? path : ""), handle_(handle) {}

// The handle stays open here; CloseFileUnlocked closes it before deleting the object.
FileInterface::~FileInterface() = default;

// Returns whole items, not bytes. -1 means there is no handle, while 0 covers bad arguments as
// well as the end of the file.
int64_t FileInterface::Read(void* buffer, int32_t size, int32_t count) {
    if (handle_ == nullptr) {
        return -1;
    }
    if (buffer == nullptr || size <= 0 || count <= 0) {
        return 0;
    }
    return static_cast<int64_t>(GetFileCallbacks().read(buffer, static_cast<size_t>(size),
                                                        static_cast<size_t>(count), handle_));
}

int32_t FileInterface::Seek(int32_t offset, int32_t origin) {
    if (handle_ == nullptr) {
        return -1;
    }
    return GetFileCallbacks().seek(handle_, offset, origin) == 0 ? 0 : -1;
}

int32_t FileInterface::Tell() {
    if (handle_ == nullptr) {
        return -1;
    }
    const int64_t position = GetFileCallbacks().tell(handle_);
    // Positions beyond 32 bits are reported like a failure: 2147483648 gives -1.
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int64_t FileInterface::Write(const void* buffer, int32_t size, int32_t count) {
    if (handle_ == nullptr || buffer == nullptr || size <= 0 || count <= 0) {
        return handle_ == nullptr ? -1 : 0;
    }
    return static_cast<int64_t>(GetFileCallbacks().write(buffer, static_cast<size_t>(size),
                                                         static_cast<size_t>(count), handle_));
}

// --- FileRangeInterface ---

FileRangeInterface::FileRangeInterface(const char* path, void* handle, int32_t offset, int32_t size)
    : FileInterface(path, handle), offset_(offset), size_(size) {
    kind_ = 1;
    if (handle_ != nullptr) {
        // Read continues from wherever the handle stands and never adds offset_ itself, so the
        // handle has to be placed at the start of the range first.
        GetFileCallbacks().seek(handle_, offset_, 0);
    }
}

int64_t FileRangeInterface::Read(void* buffer, int32_t size, int32_t count) {
    if (handle_ == nullptr) {
        return -1;
    }
    if (buffer == nullptr || size <= 0 || count <= 0 || position_ < 0) {
        return 0;
    }
    const int64_t left = static_cast<int64_t>(size_) - position_;
    // Only whole items that fit in the range are requested, which keeps a read from running into
    // the data behind it. With size_ 100 and position_ 90, a request for 5 items of 4 bytes leaves
    // 10 bytes, so 2 items are read and position_ becomes 98.
    const int64_t items = std::min<int64_t>(count, left > 0 ? left / size : 0);
    if (items <= 0) {
        return 0;
    }
    const size_t got = GetFileCallbacks().read(buffer, static_cast<size_t>(size),
                                               static_cast<size_t>(items), handle_);
    position_ += static_cast<int32_t>(got) * size;
    return static_cast<int64_t>(got);
}

int32_t FileRangeInterface::Seek(int32_t offset, int32_t origin) {
    if (handle_ == nullptr) {
        return -1;
    }
    // Targets are computed in 64 bits so that adding an offset cannot overflow before the range
    // checks. An origin other than 0, 1 or 2 keeps the current position as the target.
    int64_t target = position_;
    if (origin == 0) {
        target = offset;
    } else if (origin == 1) {
        target = static_cast<int64_t>(position_) + offset;
    } else if (origin == 2) {
        target = static_cast<int64_t>(size_) + offset;
    }
    // Seeking exactly to size_ is allowed. Going past it fails but still parks position_ at the
    // end, so the next Read finds nothing left and returns 0; the handle itself is not moved.
    if (target > size_) {
        position_ = size_;
        return -1;
    }
    if (target < 0) {
        // The negative position makes Read return 0 until a later Seek succeeds.
        position_ = -1;
        return -1;
    }
    // The handle moves before position_ is updated, so a failed seek leaves position_ as it was.
    if (GetFileCallbacks().seek(handle_, offset_ + target, 0) != 0) {
        return -1;
    }
    position_ = static_cast<int32_t>(target);
    return 0;
}

// --- FileSystemInterface ---

FileSystemInterface::FileSystemInterface() = default;

// The list owns its archives, so they are deleted with it.
FileSystemInterface::~FileSystemInterface() {
    for (ArchiveInterface* archive : archives_) {
        SonmoDelete(archive);
    }
    archives_.clear();
}

// Only the newest base path applies; older ones wait until it is popped and are not searched.
// Plain joining works because PushBasePath guarantees a trailing separator: "snd/" and "a.wav"
// give "snd/a.wav". The name must not be null.
std::string FileSystemInterface::FullName(const char* name) const {
    return basePaths_.empty() ? std::string(name) : basePaths_.back() + name;
}

FileInterface* FileSystemInterface::OpenFile(const char* name, int32_t mode) {
    MutexHold hold(mutex_);
    return _OpenFile(name, mode);
}

FileInterface* FileSystemInterface::OpenFromArchives(const std::string& fullName, int32_t mode) {
    for (ArchiveInterface* archive : archives_) {
        std::string path;
        ArchiveRange range;
        // Lookup translates the name into a real path plus a range within that file. The archive
        // mounted first wins, but if its file cannot be opened the search goes on to the next one.
        if (!archive->Lookup(fullName.c_str(), &path, &range)) {
            continue;
        }
        void* handle = GetFileCallbacks().open(path.c_str(), mode);
        if (handle == nullptr) {
            continue;
        }
        if (range.enabled) {
            return SONMO_NEW(FileRangeInterface, path.c_str(), handle, range.offset, range.size);
        }
        return SONMO_NEW(FileInterface, path.c_str(), handle);
    }
    return nullptr;
}

// Expects mutex_ to be held. The sandbox check is made on the joined name, base path included, and
// a refused name can still be found in an archive.
FileInterface* FileSystemInterface::_OpenFile(const char* name, int32_t mode) {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string fullName = FullName(name);
    FileInterface* file = nullptr;
    if (!archives_.empty() && archivesFirst_) {
        file = OpenFromArchives(fullName, mode);
    }
    // The disk sees only names inside the sandbox: a sound pack's or a
    // script's "../x" must not reach files elsewhere.
    if (file == nullptr && IsSandboxedDiskName(fullName.c_str())) {
        if (void* handle = GetFileCallbacks().open(fullName.c_str(), mode)) {
            file = SONMO_NEW(FileInterface, fullName.c_str(), handle);
        }
    }
    if (file == nullptr && !archives_.empty() && !archivesFirst_) {
        file = OpenFromArchives(fullName, mode);
    }
    return file;
}

// Tries the path under the current base path first, then as given. The variable opened follows
// whichever attempt succeeded, so the file object carries the path that was really used.
FileInterface* FileSystemInterface::_OpenArchiveFile(const char* path, const ArchiveRange& range,
                                                     int32_t mode) {
    std::string opened = FullName(path);
    void* handle = GetFileCallbacks().open(opened.c_str(), mode);
    if (handle == nullptr) {
        opened = path;
        handle = GetFileCallbacks().open(path, mode);
    }
    if (handle == nullptr) {
        return nullptr;
    }
    if (range.enabled) {
        return SONMO_NEW(FileRangeInterface, opened.c_str(), handle, range.offset, range.size);
    }
    return SONMO_NEW(FileInterface, opened.c_str(), handle);
}

int32_t FileSystemInterface::CloseFile(FileInterface* file) {
    if (file == nullptr) {
        return -1;
    }
    MutexHold hold(mutex_);
    CloseFileUnlocked(file);
    return 0;
}

// For callers that already hold mutex_, such as _AddArchive, which cannot go through CloseFile
// without taking the lock a second time. The file pointer is dead afterwards.
void FileSystemInterface::CloseFileUnlocked(FileInterface* file) {
    if (file->GetHandle() != nullptr) {
        GetFileCallbacks().close(file->GetHandle());
        file->DropHandle();
    }
    SonmoDelete(file);
}

// Removes every archive whose name matches, ignoring ASCII case. The mounting methods call this
// first, so mounting under a name already in use replaces the earlier archive and puts the new one
// at the end of the search order.
int32_t FileSystemInterface::RemoveArchiveByName(const char* name) {
    bool removed = false;
    for (auto it = archives_.begin(); it != archives_.end();) {
        if (EqualNoCase((*it)->GetName(), name)) {
            SonmoDelete(*it);
            // erase returns the element after the removed one, so the iterator must not be
            // advanced again or that element would be skipped.
            it = archives_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed ? 0 : -1;
}

int32_t FileSystemInterface::_AddArchive(const char* path, bool lowerCaseNames,
                                         bool ignoreDirectories, bool archivesFirst,
                                         const ArchiveRange& range, const char* name) {
    if (path == nullptr || name == nullptr) {
        return -1;
    }
    FileInterface* file = _OpenArchiveFile(path, range, 6);
    if (file == nullptr) {
        return -1;
    }
    if (range.enabled) {
        // The range must lie inside the file: entries are mapped into it.
        const FileCallbacks& io = GetFileCallbacks();
        // Seeks on the raw handle to find the end of the whole file; file->Seek would stop at the
        // end of the range.
        const bool atEnd = io.seek(file->GetHandle(), 0, 2) == 0;
        const int64_t fileSize = atEnd ? io.tell(file->GetHandle()) : -1;
        // The sum is taken in 64 bits so that two large values cannot wrap round and pass. In a
        // file of 1000 bytes, offset 900 with size 200 gives 1100 and is refused. If the size
        // could not be found, fileSize is -1 and every range is refused.
        if (range.offset < 0 || range.size < 0 ||
            static_cast<int64_t>(range.offset) + range.size > fileSize) {
            CloseFileUnlocked(file);
            return -1;
        }
        // Measuring left the handle at the end of the file; this brings it back to the start of
        // the range for the header read.
        file->Seek(0, 0);
    }
    uint8_t header[128];
    const int64_t got = file->Read(header, 1, sizeof header);
    file->Seek(0, 0);
    ArchiveInterface* archive = nullptr;
    // The length test comes first so that memcmp never looks at bytes that were not read. Anything
    // shorter than 128 bytes, or without the magic, is tried as a zip, and IsValid below has the
    // final word.
    if (got == static_cast<int64_t>(sizeof header) &&
        std::memcmp(header, archive_format::kHashedMagic, 8) == 0) {
        archive = SONMO_NEW(HashedArchive, file, range, !ignoreDirectories, name);
    } else {
        archive = SONMO_NEW(ZipArchive, file, range, lowerCaseNames, ignoreDirectories, name);
    }
    // The archive must take all it needs from the file during construction, because the file is
    // closed here, before the null check, so that both outcomes release it.
    CloseFileUnlocked(file);
    if (archive == nullptr) {
        return -1;
    }
    archives_.push_back(archive);
    // One flag serves the whole list, so the latest mount sets the order between disk and archives
    // for the earlier ones too.
    archivesFirst_ = archivesFirst;
    if (!archive->IsValid()) {
        archives_.pop_back();
        SonmoDelete(archive);
        return -1;
    }
    return 0;
}

int32_t FileSystemInterface::_AddFolderArchive(const char* folder, int32_t count,
                                               const char* const* fileNames, bool ignoreDirectories,
                                               bool archivesFirst, const char* name) {
    if (folder == nullptr || name == nullptr) {
        return -1;
    }
    // The base path is applied once, at mount time, so later pushes and pops do not change the
    // folder passed on here. The archive's name stays as the caller gave it, which is what
    // RemoveArchive has to be given.
    const std::string full = FullName(folder);
    auto* archive =
        SONMO_NEW(FolderArchive, full.c_str(), count, fileNames, !ignoreDirectories, name);
    if (archive == nullptr) {
        return -1;
    }
    archives_.push_back(archive);
    archivesFirst_ = archivesFirst;
    return 0;
}

// Replaces the whole list. The old archives are deleted before the new one is tried, so a failed
// mount, or a null path, leaves none.
int32_t FileSystemInterface::SetArchive(const char* path, bool lowerCaseNames,
                                        bool ignoreDirectories, bool archivesFirst) {
    MutexHold hold(mutex_);
    for (ArchiveInterface* archive : archives_) {
        SonmoDelete(archive);
    }
    archives_.clear();
    return _AddArchive(path, lowerCaseNames, ignoreDirectories, archivesFirst, ArchiveRange{},
                       path);
}

int32_t FileSystemInterface::AddArchive(const char* path, bool lowerCaseNames,
                                        bool ignoreDirectories, bool archivesFirst) {
    MutexHold hold(mutex_);
    // Checked before the removal, because EqualNoCase reads the name without a null test.
    if (path == nullptr) {
        return -1;
    }
    RemoveArchiveByName(path);
    return _AddArchive(path, lowerCaseNames, ignoreDirectories, archivesFirst, ArchiveRange{},
                       path);
}

int32_t FileSystemInterface::AddArchiveRange(const char* path, int32_t offset, int32_t size,
                                             bool lowerCaseNames, bool ignoreDirectories,
                                             bool archivesFirst, const char* name) {
    MutexHold hold(mutex_);
    if (name == nullptr) {
        return -1;
    }
    // The name, not the path, identifies the archive, so several ranges of one file can be mounted
    // side by side under different names.
    RemoveArchiveByName(name);
    ArchiveRange range;
    range.enabled = 1;
    range.offset = offset;
    range.size = size;
    return _AddArchive(path, lowerCaseNames, ignoreDirectories, archivesFirst, range, name);
}

int32_t FileSystemInterface::AddFolderArchive(const char* folder, int32_t count,
                                              const char* const* fileNames, bool ignoreDirectories,
                                              bool archivesFirst) {
    if (folder == nullptr) {
        return -1;
    }
    MutexHold hold(mutex_);
    RemoveArchiveByName(folder);
    return _AddFolderArchive(folder, count, fileNames, ignoreDirectories, archivesFirst, folder);
}

int32_t FileSystemInterface::RemoveArchive(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    MutexHold hold(mutex_);
    return RemoveArchiveByName(name);
}

bool FileSystemInterface::FindInArchives(const char* name, std::string* path, ArchiveRange* range) {
    if (name == nullptr) {
        return false;
    }
    // Taken here too, so that a mount on another thread cannot change the
    // list under the search.
    MutexHold hold(mutex_);
    // Uses the same joined name and order as OpenFromArchives, but opens nothing: a match says
    // where the data should be, not that its file can be opened.
    const std::string fullName = FullName(name);
    for (ArchiveInterface* archive : archives_) {
        if (archive->Lookup(fullName.c_str(), path, range)) {
            return true;
        }
    }
    return false;
}

bool FileSystemInterface::GetArchiveInfo(const char* archiveName, ArchiveInfo* info) {
    if (archiveName == nullptr || info == nullptr) {
        return false;
    }
    MutexHold hold(mutex_);
    for (ArchiveInterface* archive : archives_) {
        if (EqualNoCase(archive->GetName(), archiveName)) {
            return archive->GetInfo(info);
        }
    }
    return false;
}

// Indices follow mount order and shift down when an earlier archive is removed, so an index is
// good only while the list stays unchanged. The bounds are tested under the lock for that reason.
bool FileSystemInterface::GetArchiveInfoByIndex(int32_t index, ArchiveInfo* info) {
    MutexHold hold(mutex_);
    if (info == nullptr || index < 0 || index >= static_cast<int32_t>(archives_.size())) {
        return false;
    }
    return archives_[static_cast<size_t>(index)]->GetInfo(info);
}

int32_t FileSystemInterface::GetArchiveCount() {
    MutexHold hold(mutex_);
    return static_cast<int32_t>(archives_.size());
}

int32_t FileSystemInterface::PushBasePath(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    MutexHold hold(mutex_);
    std::string base = path;
    // The emptiness test must come first, as back() on an empty string is undefined. "snd" becomes
    // "snd/", a path already ending in either kind of slash is kept, and an empty path becomes
    // "/".
    if (base.empty() || !IsSeparator(base.back())) {
        base.push_back('/');
    }
    basePaths_.push_back(std::move(base));
    return 0;
}

int32_t FileSystemInterface::PopBasePath() {
    MutexHold hold(mutex_);
    if (basePaths_.empty()) {
        return -1;
    }
    basePaths_.pop_back();
    // Returns how many base paths remain, so 0 is a success that removed the last one, while -1
    // means there was nothing to pop.
    return static_cast<int32_t>(basePaths_.size());
}

int32_t FileSystemInterface::IsDirectory(const char* name, bool* isDirectory) {
    bool ignored = false;
    bool* out = isDirectory != nullptr ? isDirectory : &ignored;
    *out = false;
    // The isDirectory callback is optional; without it the answer is -1 with the output already
    // set to false.
    if (name == nullptr || GetFileCallbacks().isDirectory == nullptr) {
        return -1;
    }
    MutexHold hold(mutex_);
    return GetFileCallbacks().isDirectory(FullName(name).c_str(), out);
}

// Creates the object on the first call and returns the same one afterwards. No references are
// counted, so a single SonmoDeleteFileSystem ends it for every holder of the pointer.
FileSystemInterface* SonmoNewFileSystem() {
    MutexHold hold(FileSystemCreationLock());
    if (gFileSystem == nullptr) {
        gFileSystem = SONMO_NEW(FileSystemInterface);
    }
    return gFileSystem;
}

void SonmoDeleteFileSystem() {
    MutexHold hold(FileSystemCreationLock());
    SonmoDelete(gFileSystem);
    // Cleared under the creation lock, so the next SonmoNewFileSystem builds a fresh object
    // instead of returning the deleted one.
    gFileSystem = nullptr;
}

}  // namespace sonmo
