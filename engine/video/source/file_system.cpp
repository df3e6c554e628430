/*
 * Resolves a file name against the mounted archives first and the disk last, and decides which
 * disk names may be opened or written. A read through createAndOpenFile asks folder archives, zips
 * and paks in that order, while getAbsolutePath and fileExists ask zips and paks before folders,
 * so a name held in several places can resolve differently. Mounting a zip or pak opens its own
 * file through the same search. Name checks work on the text alone; writes also have their real
 * place on disk checked. Each file system owns its archive lists, but the lock and the working
 * directory are shared.
 */
#include "vertix/io/file_system.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "kqf/kqf_file_system.h"
#include "kqf/lock.h"
#include "vertix/io/attributes.h"
#include "vertix/io/checksum_manifest.h"
#include "vertix/io/folder_archive.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/xml_writer.h"
#include "vertix/io/zip_reader.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace {

// Every engine file system shares one lock and one working directory; both
// outlive the file systems (static storage, built before main).
kqf::ReadWriteLock& fileSystemLock() {
    static kqf::ReadWriteLock lock;
    return lock;
}

// The extra byte holds the terminator when a directory fills the whole permitted length.
char g_workingDirectory[CFileSystem::kMaxWorkingDirectory + 1] = {};

// Ties the exclusive lock to a scope, so that early returns release it too. Copying is deleted
// because a copy would unlock a second time.
class WriteHold {
public:
    WriteHold() { fileSystemLock().WriteLock(0); }
    ~WriteHold() { fileSystemLock().WriteUnlock(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
};

// The shared counterpart of WriteHold, for lookups that leave the archive lists unchanged.
class ReadHold {
public:
    ReadHold() { fileSystemLock().ReadLock(0); }
    ~ReadHold() { fileSystemLock().ReadUnlock(); }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
};

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether `name`, relative to some folder, never climbs above it, reading
// its components split at '/' alone (as Linux does) or at '\' as well.
bool staysBelowStart(const char* name, bool backslashSeparates) {
    const auto separates = [backslashSeparates](char c) {
        return c == '/' || (backslashSeparates && c == '\\');
    };
    // Counts the folders entered so far. "a/../b" runs 1, 0, 1 and passes; "a/../../b" reaches -1
    // at the second ".." and fails at once, even though a later component goes down again.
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
                return false;
            }
        } else if (!part.empty() && part != ".") {
            // Empty and "." components leave the depth alone; counting them would let "./.." pass.
            ++depth;
        }
        // A run of separators counts as one, so "a//b" has two components.
        while (separates(*p)) {
            ++p;
        }
    }
    return true;
}

// Normalised exactly as Linux reads the path: '\' is an ordinary character.
// Empty when the framework refuses the path (too deep or too long).
std::string normalisedAsLinux(const std::string& name) {
    char buffer[1024];
    if (kqf::FileSystem::NormalisePath(buffer, sizeof buffer, name.c_str()) == 0) {
        return std::string();
    }
    return buffer;
}

// Whether `path` is `root` or lies below it; both are canonical.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root) {
    // Compares whole components, so /home/ab is not taken to lie within /home/a, as a plain text
    // prefix would suggest. A path shorter than the root stops the comparison before the root's
    // end and fails.
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// Where a write of `name` really lands. The name is resolved as the file
// stream will resolve it; the folder it goes into, with every link followed,
// must lie inside the sandbox (the framework's home root, or the working
// directory without one), and the file itself may be a link only to a place
// inside as well. A folder that does not exist refuses the name too: the
// stream could not create the file there either. A link swapped in between
// this check and the open is not caught; the sandbox is the user's own.
bool writeLandsInsideSandbox(const char* name) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Without a framework the name is used as given, and the empty root selects the working
    // directory further down.
    std::string target = name;
    std::string root;
    if (const kqf::FileSystem* framework = kqf::FileSystem::GetInstance()) {
        target = framework->ResolvePath(name, kqf::kOpenWrite);
        root = framework->GetRootPath(kqf::RootFlags(kqf::kRootHome));
    }
    // This is the directory of the process, not the text that setWorkingDirectory stores. A
    // failure here, as in the steps below, refuses the write.
    const fs::path workingDirectory = fs::current_path(error);
    if (error || target.empty()) {
        return false;
    }
    // The root has its links followed as well; otherwise a home folder reached through a link
    // would never match the resolved target folder.
    const fs::path realRoot =
        fs::canonical(root.empty() ? workingDirectory : fs::path(root), error);
    if (error) {
        return false;
    }
    fs::path path(target);
    if (path.is_relative()) {
        path = workingDirectory / path;
    }
    // The last component is split off because canonical needs an existing path, and the file to be
    // written may not exist yet. Names such as "dir/" or "dir/.." end in no file name and are
    // refused.
    const fs::path leaf = path.filename();
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return false;
    }
    const fs::path folder = fs::canonical(path.parent_path(), error);
    if (error || !isWithin(folder, realRoot)) {
        return false;
    }
    const fs::path file = folder / leaf;
    // symlink_status looks at the link itself instead of following it. A file that does not exist
    // yet is no link and passes, since its folder has already been checked.
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        // A link that leads nowhere yet would be created wherever it points.
        const fs::path linked = fs::canonical(file, error);
        return !error && isWithin(linked, realRoot);
    }
    return true;
}

// Normalised with both separators as '/'; empty when the framework refuses
// the path (too deep or too long).
std::string normalisedName(const char* name) {
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    char buffer[1024];
    if (kqf::FileSystem::NormalisePath(buffer, sizeof buffer, slashed.c_str()) == 0) {
        return std::string();
    }
    return buffer;
}

// A text prefix counts only when it ends at a component boundary: with folder /home/a, the path
// /home/a/x matches and /home/ab does not. The last test covers a folder that ends in a separator
// itself, such as "/", where the next character already belongs to a name. An empty folder matches
// nothing.
bool hasPrefixFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

int compareIgnoringCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
    }
    // When one name is the start of the other, the shorter one sorts first: "ab" comes before
    // "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The folder-archive root form: a trailing '\' becomes '/', a missing
// separator is added.
std::string rootForm(const char* name) {
    // "data" and "data\" both become "data/", and an empty name becomes "/". Only the last
    // character is looked at, so a '\' further in stays as it is.
    std::string root(name);
    if (root.empty() || root.back() == '\\') {
        if (!root.empty()) {
            root.back() = '/';
        } else {
            root = "/";
        }
    } else if (root.back() != '/') {
        root.push_back('/');
    }
    return root;
}

}  // namespace

// Accepts a non-empty relative name that does not climb out of its starting folder. Both readings
// are needed: a/..\.. passes when split at '/' alone, because ..\.. is then an ordinary name, but
// climbs out once '\' separates too.
bool isContainedRelativeName(const char* name) {
    if (name == nullptr || name[0] == '\0' || isSeparator(name[0])) {
        return false;
    }
    // Refuses the drive form such as C:x. Reading the second character is valid because the first
    // is known not to be the terminator.
    if (name[1] == ':') {
        return false;
    }
    // The disk splits names at '/' alone, so a\b/../.. climbs out of the
    // folder; archives and folder archives also split at '\'. A name must
    // stay inside under both readings.
    return staysBelowStart(name, false) && staysBelowStart(name, true);
}

// Two kinds of name pass: a contained relative name, which needs no framework, and an absolute one
// below the framework's home root. This looks at the text only and follows no links;
// createWriteFile adds that check through writeLandsInsideSandbox.
bool isSafeDeviceName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    if (isContainedRelativeName(name)) {
        return true;
    }
    // An absolute name must lie inside the sandbox once "." and ".." are gone.
    const kqf::FileSystem* framework = kqf::FileSystem::GetInstance();
    if (framework == nullptr || name[0] != '/') {
        return false;
    }
    // Both sides are normalised before they are compared. With home /home/u, the name /home/u/../x
    // becomes /home/x and is refused, although its raw text starts with the home root.
    const std::string home =
        normalisedAsLinux(framework->GetRootPath(kqf::RootFlags(kqf::kRootHome)));
    const std::string path = normalisedAsLinux(name);
    // A home root that is empty or "." gives no absolute place to compare with. A path the
    // framework refused arrives empty and cannot match either.
    return !home.empty() && home != "." && hasPrefixFolder(path, home);
}

// --- Directory list ---

CDirectoryList::CDirectoryList(const char* path) {
    kqf::DirectoryIterator it;
    if (it.Open(path, 0x380)) {
        // A successful Open already stands on the first entry, so it is read before Next is
        // called. If Open fails, the list stays empty.
        do {
            SEntry entry;
            entry.name = it.GetName();
            entry.fullName = it.GetPath();
            entry.size = static_cast<int64_t>(it.GetSize());
            entry.isDirectory = it.IsDirectory();
            entries_.push_back(std::move(entry));
        } while (it.Next());
    }
    if (entries_.size() < 2) {
        return;
    }
    // Folders come before files, and names within each kind are ordered without regard to case.
    auto before = [](const SEntry& a, const SEntry& b) {
        if (a.isDirectory != b.isDirectory) {
            return a.isDirectory;
        }
        return compareIgnoringCase(a.name, b.name) < 0;
    };
    // Heap sorting is not stable, so names that differ only in case, such as "A" and "a", may come
    // out in either order.
    std::make_heap(entries_.begin(), entries_.end(), before);
    std::sort_heap(entries_.begin(), entries_.end(), before);
}

// The pointer belongs to the list's entry and must not be used after the list is gone; an index
// past the end gives null.
const char* CDirectoryList::getFileName(uint32_t index) const {
    return index < entries_.size() ? entries_[index].name.c_str() : nullptr;
}

const char* CDirectoryList::getFullFileName(uint32_t index) const {
    if (index >= entries_.size()) {
        return nullptr;
    }
    const SEntry& entry = entries_[index];
    // Falls back to the plain name when the full one is shorter, for instance empty.
    return entry.fullName.size() < entry.name.size() ? entry.name.c_str() : entry.fullName.c_str();
}

bool CDirectoryList::isDirectory(uint32_t index) const {
    return index < entries_.size() && entries_[index].isDirectory;
}

// --- File system ---

CFileSystem::CFileSystem(kqf::FileSystem* frameworkFileSystem)
    : frameworkFileSystem_(frameworkFileSystem) {
    // The buffer is shared, so constructing a file system also clears the working directory that
    // existing ones see.
    g_workingDirectory[0] = '\0';
}

CFileSystem::~CFileSystem() = default;

Ref<IReadFile> CFileSystem::createAndOpenFile(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    {
        // The hold covers only the archive search. It ends with this block, so this call no longer
        // holds it when the disk is tried.
        WriteHold hold;
        // Folder archives get only names that stay inside their root.
        if (isContainedRelativeName(name)) {
            // Within each kind, archives are asked in the order they were added and the first one
            // that opens the name wins; a later archive does not override an earlier one.
            for (const Ref<CFolderArchive>& folder : folderArchives_) {
                if (Ref<IReadFile> file = folder->openFile(name)) {
                    return file;
                }
            }
        }
        for (const Ref<CZipReader>& zip : zipArchives_) {
            if (Ref<IReadFile> file = zip->openFile(name, nullptr)) {
                return file;
            }
        }
        for (const Ref<CPakArchiveReader>& pak : pakArchives_) {
            if (Ref<IReadFile> file = pak->openFile(name)) {
                return file;
            }
        }
    }
    return openDeviceFile(name);
}

// The name must not be null, since its first character is read at once; createAndOpenFile rules
// that out before it calls.
Ref<IReadFile> CFileSystem::openDeviceFile(const char* name) {
    if (name[0] != '\0' && !isSafeDeviceName(name)) {
        logf(3, "Cannot open file %s", name);
        return nullptr;
    }
    return createReadFile(name);
}

Ref<IReadFile> CFileSystem::createMemoryReadFile(void* memory, int32_t length, const char* name,
                                                 bool ownsMemory) {
    if (memory == nullptr) {
        return nullptr;
    }
    // The io:: qualifier selects the free function. Unqualified, the name would find this member
    // again and recurse; the same holds for the other forwarding calls below.
    return io::createMemoryReadFile(memory, length, name, ownsMemory);
}

Ref<IWriteFile> CFileSystem::createWriteFile(const char* name, bool append, bool checksummed) {
    // The order matters: null is ruled out first, then the text is checked, and only a name that
    // passes is looked up on disk.
    if (name == nullptr || !isSafeDeviceName(name) || !writeLandsInsideSandbox(name)) {
        if (name != nullptr && name[0] != '\0') {
            logf(3, "Cannot open file %s", name);
        }
        return nullptr;
    }
    return io::createWriteFile(name, append, checksummed);
}

Ref<IReadFile> CFileSystem::createUnsupportedFile(const char*) {
    return nullptr;
}

bool CFileSystem::addZipArchive(const char* name, bool ignoreCase, bool ignorePaths,
                                uint32_t handleCount) {
    // createAndOpenFile takes the write lock again while this hold is active, so the lock has to
    // allow nested write holds on one thread.
    WriteHold hold;
    // The archive's file is found through the normal search, so a zip may itself lie inside an
    // archive mounted earlier. A null name yields no file and ends in false.
    Ref<IReadFile> file = createAndOpenFile(name);
    if (!file) {
        return false;
    }
    Ref<CZipReader> zip(new CZipReader(file.get(), ignoreCase, ignorePaths, handleCount, false));
    zip->markMounted();
    zipArchives_.push_back(std::move(zip));
    return true;
}

bool CFileSystem::addFolderArchive(const char* name, bool ignoreCase, bool ignorePaths) {
    WriteHold hold;
    // A null name is mounted as an empty one. Whether the folder exists is not checked here, and
    // the result is true either way.
    folderArchives_.push_back(
        Ref<CFolderArchive>(new CFolderArchive(this, name ? name : "", ignoreCase, ignorePaths)));
    return true;
}

bool CFileSystem::addPakArchive(const char* name, bool ignoreCase, bool ignorePaths) {
    WriteHold hold;
    // Found through the same search as a zip's file, with the same nested write hold.
    Ref<IReadFile> file = createAndOpenFile(name);
    if (!file) {
        return false;
    }
    pakArchives_.push_back(
        Ref<CPakArchiveReader>(new CPakArchiveReader(file.get(), ignoreCase, ignorePaths)));
    return true;
}

bool CFileSystem::loadChecksumManifest(const char* name, int32_t key) {
    if (name == nullptr) {
        return false;
    }
    WriteHold hold;
    // The lambda captures nothing and receives the file system through its second argument, so the
    // manifest is opened through the mounted archives as well as from disk.
    auto open = [](const char* manifest, void* self) {
        return static_cast<CFileSystem*>(self)->createAndOpenFile(manifest);
    };
    return io::loadChecksumManifest(name, key, open, this);
}

namespace {

// Removes the first archive whose file name equals the given one exactly, including case. It
// returns straight after erase, which invalidates the iterator. The caller must already hold the
// write lock.
template <class Archive>
bool removeByFileName(std::vector<Ref<Archive>>& list, const char* name) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        const IReadFile* file = (*it)->getArchiveFile();
        if (file != nullptr && std::strcmp(file->getFileName(), name) == 0) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

// Stops at the first kind that has a match, so one call removes at most one archive. If a zip and
// a pak share a name, the zip goes first and a second call removes the pak.
bool CFileSystem::removeArchive(const char* name) {
    return removeZipArchive(name) || removePakArchive(name) || removeFolderArchive(name);
}

bool CFileSystem::removeZipArchive(const char* name) {
    if (name == nullptr) {
        return false;
    }
    WriteHold hold;
    return removeByFileName(zipArchives_, name);
}

bool CFileSystem::removePakArchive(const char* name) {
    if (name == nullptr) {
        return false;
    }
    WriteHold hold;
    return removeByFileName(pakArchives_, name);
}

bool CFileSystem::removeFolderArchive(const char* name) {
    if (name == nullptr) {
        return false;
    }
    // Brought into the root form with a closing '/', so "data" finds an archive whose root path is
    // "data/".
    const std::string root = rootForm(name);
    WriteHold hold;
    for (auto it = folderArchives_.begin(); it != folderArchives_.end(); ++it) {
        if ((*it)->getRootPath() == root) {
            folderArchives_.erase(it);
            return true;
        }
    }
    return false;
}

uint32_t CFileSystem::getArchiveCount() const {
    return static_cast<uint32_t>(zipArchives_.size() + pakArchives_.size() +
                                 folderArchives_.size());
}

// Indices run through zips, then paks, then folders. With two zips, one pak and one folder, index
// 3 becomes 1 after the zips and 0 after the paks, which is the folder. An index past the end
// gives an empty string, not null.
const char* CFileSystem::getArchiveName(uint32_t index) const {
    if (index < zipArchives_.size()) {
        const IReadFile* file = zipArchives_[index]->getArchiveFile();
        return file ? file->getFileName() : "";
    }
    // Cannot wrap below zero, because the test above has shown that the index is at least the
    // number of zips.
    index -= static_cast<uint32_t>(zipArchives_.size());
    if (index < pakArchives_.size()) {
        const IReadFile* file = pakArchives_[index]->getArchiveFile();
        return file ? file->getFileName() : "";
    }
    index -= static_cast<uint32_t>(pakArchives_.size());
    if (index < folderArchives_.size()) {
        return folderArchives_[index]->getRootPath().c_str();
    }
    return "";
}

// Hands out the shared buffer itself, so a pointer kept by a caller shows the new text after the
// next setWorkingDirectory.
const char* CFileSystem::getWorkingDirectory() {
    return g_workingDirectory;
}

// Only stores the text: the directory of the process does not change and the folder is not
// checked. Null clears it, and a text that is too long is cut at kMaxWorkingDirectory while the
// result remains true.
bool CFileSystem::setWorkingDirectory(const char* directory) {
    const char* text = directory ? directory : "";
    const size_t length = std::min(std::strlen(text), kMaxWorkingDirectory);
    std::memcpy(g_workingDirectory, text, length);
    g_workingDirectory[length] = '\0';
    return true;
}

std::string CFileSystem::getAbsolutePath(const std::string& name) const {
    // Normalised before the lock is taken, and used for the archive lookups as well as for the
    // disk.
    const std::string normalised = normalisedName(name.c_str());
    ReadHold hold;
    for (const Ref<CZipReader>& zip : zipArchives_) {
        const int32_t index = zip->findFile(normalised.c_str());
        if (index >= 0) {
            // A hit in a zip or pak returns the entry's lookup name inside that archive, without a
            // disk path in front.
            return zip->getEntry(static_cast<uint32_t>(index)).lookupName;
        }
    }
    for (const Ref<CPakArchiveReader>& pak : pakArchives_) {
        const int32_t index = pak->findFile(normalised.c_str());
        if (index >= 0) {
            return std::string(pak->getEntry(static_cast<uint32_t>(index)).lookupName);
        }
    }
    // The result if neither a folder archive nor the framework offers anything better.
    std::string candidate = normalised;
    if (isContainedRelativeName(normalised.c_str())) {
        for (const Ref<CFolderArchive>& folder : folderArchives_) {
            if (folder->findFile(normalised.c_str()) >= 0) {
                candidate = folder->getRootPath() + normalised;
                break;
            }
        }
    }
    const kqf::FileSystem* framework = kqf::FileSystem::GetInstance();
    if (framework == nullptr) {
        return candidate;
    }
    char resolved[1024];
    const uint32_t flags =
        framework->ResolvePath(candidate.c_str(), kqf::kOpenRead, resolved, sizeof resolved);
    // A scrambled file or an empty result keeps the candidate instead of the resolved path.
    if ((flags & kqf::kOpenScrambled) != 0 || resolved[0] == '\0') {
        return candidate;
    }
    return normalisedName(resolved);
}

// "a/b.txt" gives "a", a name without a separator gives ".", and "/x" gives an empty string
// because nothing stands before its separator.
std::string CFileSystem::getDirectoryPart(const std::string& name) const {
    const size_t separator = name.find_last_of("/\\");
    if (separator == std::string::npos) {
        return ".";
    }
    return name.substr(0, separator);
}

std::string CFileSystem::getBaseName(const std::string& name, bool keepExtension) const {
    const size_t separator = name.find_last_of("/\\");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    size_t end = name.size();
    if (!keepExtension) {
        // Only a dot after the last separator starts an extension: "a.b/c" stays "c". The last dot
        // counts, so "x.tar.gz" becomes "x.tar", and ".cfg" becomes empty.
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
            end = dot;
        }
    }
    return name.substr(start, end - start);
}

Ref<CDirectoryList> CFileSystem::createDirectoryList() {
    // Reads the folder named by the shared working directory once; later changes to that directory
    // do not affect the list.
    return Ref<CDirectoryList>(new CDirectoryList(g_workingDirectory));
}

// Looks names up without opening them, so a shared hold is enough. The hold ends before the disk
// is asked.
bool CFileSystem::fileExists(const char* name) const {
    if (name == nullptr) {
        return false;
    }
    {
        ReadHold hold;
        for (const Ref<CZipReader>& zip : zipArchives_) {
            if (zip->findFile(name) >= 0) {
                return true;
            }
        }
        for (const Ref<CPakArchiveReader>& pak : pakArchives_) {
            if (pak->findFile(name) >= 0) {
                return true;
            }
        }
        if (isContainedRelativeName(name)) {
            for (const Ref<CFolderArchive>& folder : folderArchives_) {
                if (folder->findFile(name) >= 0) {
                    return true;
                }
            }
        }
    }
    const kqf::FileSystem* framework = kqf::FileSystem::GetInstance();
    // Without a framework nothing on disk is reported as existing, and a name that openDeviceFile
    // would refuse is not reported either.
    return framework != nullptr && isSafeDeviceName(name) &&
           framework->FileExists(name, kqf::kOpenRead);
}

Ref<CXMLReader> CFileSystem::createXMLReader(const char* name) {
    Ref<IReadFile> file = createAndOpenFile(name);
    // A file that could not be opened gives a null reader, so callers need to test only the
    // result.
    return file ? createXMLReader(file.get()) : nullptr;
}

Ref<CXMLReader> CFileSystem::createXMLReader(IReadFile* file) {
    return file ? io::createXMLReader(file) : nullptr;
}

Ref<CXMLReaderUTF8> CFileSystem::createXMLReaderUTF8(const char* name) {
    Ref<IReadFile> file = createAndOpenFile(name);
    return file ? createXMLReaderUTF8(file.get()) : nullptr;
}

Ref<CXMLReaderUTF8> CFileSystem::createXMLReaderUTF8(IReadFile* file) {
    return file ? io::createXMLReaderUTF8(file) : nullptr;
}

Ref<CXMLWriter> CFileSystem::createXMLWriter(const char* name) {
    Ref<IWriteFile> file = createWriteFile(name, false, false);
    return createXMLWriter(file.get());
}

Ref<CXMLWriter> CFileSystem::createXMLWriter(IWriteFile* file) {
    return io::createXMLWriter(file);
}

Ref<IAttributes> CFileSystem::createAttributes(video::IVideoDriver* driver) {
    return io::createAttributes(driver);
}

void CFileSystem::removeAllArchives() {
    // Empties the lists one after another, each from its newest archive to its oldest.
    while (!zipArchives_.empty()) {
        zipArchives_.pop_back();
    }
    while (!pakArchives_.empty()) {
        pakArchives_.pop_back();
    }
    while (!folderArchives_.empty()) {
        folderArchives_.pop_back();
    }
}

uint32_t CFileSystem::releaseSpareZipHandles() {
    WriteHold hold;
    uint32_t released = 0;
    for (const Ref<CZipReader>& zip : zipArchives_) {
        // Adds up what each zip reports as released; the zips stay mounted.
        released += zip->releaseSpareHandles();
    }
    return released;
}

uint32_t CFileSystem::releaseSpareZipHandlesOf(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    for (const Ref<CZipReader>& zip : zipArchives_) {
        const IReadFile* file = zip->getArchiveFile();
        // The name must match exactly, and only the first zip that has it is asked. An unknown
        // name gives 0, as does a zip with nothing to release.
        if (file != nullptr && std::strcmp(file->getFileName(), name) == 0) {
            return zip->releaseSpareHandles();
        }
    }
    return 0;
}

Ref<CFileSystem> createFileSystem(kqf::FileSystem* frameworkFileSystem) {
    return Ref<CFileSystem>(new CFileSystem(frameworkFileSystem));
}

}  // namespace vertix::io
