// The operating-system side of the framework file system: the sandbox roots
// and the few calls that need POSIX.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
#include "kqf/string.h"
#include "platform/bundle.h"

namespace kqf {
void PlatformFileSystem::InitRoots(FileSystem& fs) {
    // A bundle folder that would not fit the platform's 1024-byte answer
    // leaves every root empty. The path is the file system's bytes, taken
    // as they are: a folder named with an accented letter (a home folder
    // named for its owner) is as good as any, and refusing it left the game
    // without a single one of its data files.
    const std::string bundle = GetBundlePath();
    if (bundle.empty() || bundle.size() > 1023) {
        return;
    }
    fs.SetRootPath(kRootBundle, bundle);
    fs.SetRootPath(kRootHome, platform::HomePath());
    fs.SetRootPath(kRootDocuments, platform::DocumentsPath());
    fs.SetRootPath(kRootLibrary, platform::LibraryPath());
    fs.SetRootPath(kRootTemporary, platform::TemporaryPath());
    ChangeDirectory(bundle.c_str());
}

bool PlatformFileSystem::MakeDirectory(const char* path) {
    return ::mkdir(path, 0775) == 0;
}

bool PlatformFileSystem::Exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

void PlatformFileSystem::GetCurrentDirectory(size_t size, char* buffer) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    if (::getcwd(buffer, size) == nullptr) {
        buffer[0] = '\0';
    }
}

bool PlatformFileSystem::ChangeDirectory(const char* path) {
    return ::chdir(path) == 0;
}

bool PlatformFileSystem::CopyFile(const char* source, uint32_t sourceFlags, const char* destination,
                                  uint32_t destinationFlags) {
    FileStream in(source, sourceFlags | kOpenRead);
    FileStream out(destination, destinationFlags | kOpenWrite | kOpenTruncate | kOpenCreate);
    if (!in.IsOpen() || !out.IsOpen()) {
        return false;
    }
    char chunk[1024];
    for (;;) {
        const int64_t n = in.Read(chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        if (out.Write(chunk, n) != n) {
            return false;
        }
    }
    return true;
}

DirectoryIterator::~DirectoryIterator() {
    Close();
}

void DirectoryIterator::Close() {
    if (handle_ != nullptr) {
        ::closedir(static_cast<DIR*>(handle_));
        handle_ = nullptr;
    }
}

bool DirectoryIterator::Open(const char* path, uint32_t flags) {
    Close();
    name_.clear();
    path_.clear();
    filter_ = flags & (kListDirectories | kListFiles);
    const FileSystem* fs = FileSystem::GetInstance();
    folder_ =
        fs != nullptr ? fs->ResolvePath(path, flags) : std::string(path != nullptr ? path : "");
    if (folder_.size() > 1023) {
        folder_.clear();
    }
    DIR* dir = folder_.empty() ? nullptr : ::opendir(folder_.c_str());
    if (dir == nullptr) {
        error_ = kCannotOpen;
        return false;
    }
    handle_ = dir;
    error_ = kNoError;
    return Next();
}

bool DirectoryIterator::Next() {
    DIR* dir = static_cast<DIR*>(handle_);
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string full = FileSystem::JoinPaths(folder_, entry->d_name);
        struct stat st;
        if (::stat(full.c_str(), &st) != 0) {
            continue;  // gone since the listing was read, or a dangling link
        }
        const bool isDirectory = S_ISDIR(st.st_mode);
        if ((isDirectory && (filter_ & kListDirectories) == 0) ||
            (!isDirectory && (filter_ & kListFiles) == 0)) {
            continue;
        }
        name_ = entry->d_name;
        path_ = full;
        isDirectory_ = isDirectory;
        size_ = static_cast<uint64_t>(st.st_size);
        modificationTime_ = static_cast<int64_t>(st.st_mtime);
        accessTime_ = static_cast<int64_t>(st.st_atime);
        return true;
    }
    return false;
}

}  // namespace kqf
