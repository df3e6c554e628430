// The framework names every file by a storage root and a path. FileSystem
// keeps the root folders of the application's sandbox, turns (path, open
// flags) into a full path, normalises and joins paths, and offers the
// directory operations the framework, the engine and the game use. File
// contents go through FileStream (kqf/file_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace kqf {

// Open flags shared by every framework file access.
enum OpenFlags : uint32_t {
    kOpenRead = 0x1,
    kOpenWrite = 0x2,
    kOpenAppend = 0x4,          // stay at the end after opening
    kOpenTruncate = 0x8,        // empty the file before opening
    kOpenCreate = 0x10,         // create when missing (read with write also creates)
    kOpenBareNameFirst = 0x80,  // try the file name without its folders first
    kOpenRootMask = 0x1c00,     // storage root, (flags >> 10) & 7
    kOpenScrambled = 0x40000,   // header-scrambled file
    kOpenVerifyCrc = 0x80000,   // verify against the checksum registry
};

// Storage roots, (flags >> 10) & 7. Values 5 and 7 mean the bundle as well.
enum StorageRoot : uint32_t {
    kRootBundle = 0,
    kRootDocuments = 1,
    kRootTemporary = 2,
    kRootHome = 3,
    kRootLibrary = 4,
    kRootCurrentDirectory = 6,
};

constexpr uint32_t RootFlags(uint32_t root) {
    return (root & 7) << 10;
}
constexpr uint32_t RootOf(uint32_t flags) {
    return (flags >> 10) & 7;
}

// Directory listing filter bits (DirectoryIterator::Open).
enum DirectoryFilter : uint32_t {
    kListDirectories = 0x80,
    kListFiles = 0x100,
};

// Every scratch path of the file system is this large.
constexpr size_t kMaxPath = 2048;

class FileSystem;

// The operations that need the operating system.
class PlatformFileSystem {
public:
    virtual ~PlatformFileSystem() = default;

    // Fills the roots of `fs` from the sandbox, then makes the bundle folder
    // the current directory.
    virtual void InitRoots(FileSystem& fs);
    // Creates one folder (permission bits 0775).
    virtual bool MakeDirectory(const char* path);
    // The file or folder can be examined.
    virtual bool Exists(const char* path);
    // The current directory, cut to `size` - 1 characters; empty on failure.
    virtual void GetCurrentDirectory(size_t size, char* buffer);
    virtual bool ChangeDirectory(const char* path);
    // Copies through file streams: the source opened with its flags plus read,
    // the destination with its flags plus write, truncate and create. True
    // when both opened.
    virtual bool CopyFile(const char* source, uint32_t sourceFlags, const char* destination,
                          uint32_t destinationFlags);
};

class FileSystem {
public:
    static constexpr int32_t kMaxAliases = 16;
    // Most components a path may hold.
    static constexpr int32_t kMaxComponents = 32;

    // Becomes the process-wide file system and fills the roots from the platform.
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The process-wide file system, or null.
    static FileSystem* GetInstance();

    // The root folder for the flags' storage root; the current-directory root
    // is read from the process at each call.
    std::string GetRootPath(uint32_t flags) const;
    void SetRoot0(const std::string& path);  // bundle
    void SetRoot1(const std::string& path);  // documents
    void SetRoot2(const std::string& path);  // temporary
    const std::string& GetRoot0() const { return roots_[0]; }

    // Root slots in storage-root order: bundle, documents, temporary, home, library.
    void SetRootPath(uint32_t root, const std::string& path);

    // Writes the full path of (path, flags) into `out` and answers the flags
    // with any alias bits added. A result that does not fit leaves `out` empty.
    uint32_t ResolvePath(const char* path, uint32_t flags, char* out, size_t size) const;
    std::string ResolvePath(const char* path, uint32_t flags = 0) const;

    // Lexical clean-up: "." and empty components go, ".." eats the component
    // before it. Answers the length of the result including its terminating
    // zero (`out` may be null to ask for it), or 0 for a path of more than 32
    // components or a result that does not fit.
    static size_t NormalisePath(char* out, size_t size, const char* path);
    // Joins with exactly one '/' between parts and no trailing '/'; absent and
    // empty parts are skipped. False (and `out` empty) when it does not fit.
    static bool JoinParts(char* out, size_t size, std::initializer_list<const char*> parts);
    // Joins two paths with one separator ('/' or '\\') at the junction.
    static std::string JoinPaths(const std::string& a, const std::string& b);

    bool FileExists(const char* path, uint32_t flags = 0) const;
    bool RemoveFile(const char* path);
    bool MakeDirectory(const char* path);
    bool CopyFile(const char* source, uint32_t sourceFlags, const char* destination,
                  uint32_t destinationFlags);
    std::string GetCurrentDirectory() const;
    bool ChangeDirectory(const char* path);

    // Aliases: an absolute path whose first component begins an alias name is
    // resolved into the alias's folder under the root, and the alias's flag
    // bits are added. False when all 16 are taken.
    bool AddAlias(const std::string& name, const std::string& target, uint32_t flags);
    // When on, every path is lower-cased before it is resolved.
    void SetLowerCasePaths(bool on) { lowerCasePaths_ = on; }

    PlatformFileSystem& GetPlatform() { return *platform_; }

private:
    struct Alias {
        std::string name;
        std::string target;
        uint32_t flags = 0;
    };

    bool lowerCasePaths_ = false;
    std::string roots_[5];  // bundle, documents, temporary, home, library
    Alias aliases_[kMaxAliases];
    int32_t aliasCount_ = 0;
    std::unique_ptr<PlatformFileSystem> platform_;
};

// One directory listing in progress. Never returns "." or "..".
class DirectoryIterator {
public:
    enum Error : int32_t { kNoError = 0, kCannotOpen = 2 };

    DirectoryIterator() = default;
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // Resolves the folder with the flags' storage root and moves to the first
    // entry that passes the filter bits (kListDirectories, kListFiles) of `flags`.
    bool Open(const char* path, uint32_t flags);
    // Moves to the next passing entry; false at the end.
    bool Next();
    void Close();

    const std::string& GetName() const { return name_; }
    const std::string& GetPath() const { return path_; }
    bool IsDirectory() const { return isDirectory_; }
    uint64_t GetSize() const { return size_; }
    int64_t GetModificationTime() const { return modificationTime_; }
    int64_t GetAccessTime() const { return accessTime_; }
    int32_t GetError() const { return error_; }

private:
    std::string name_;
    std::string path_;
    bool isDirectory_ = false;
    uint64_t size_ = 0;
    int64_t modificationTime_ = 0;
    int64_t accessTime_ = 0;
    uint32_t filter_ = 0;
    int32_t error_ = kNoError;
    void* handle_ = nullptr;
    std::string folder_;
};

// The mount-based file layer. Nothing in this system installs one, so Get
// answers null and callers take their fallback (file streams).
namespace fs2 {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The installed file system; null (with a one-time diagnostic) when none is.
    static FileSystem* Get();
    static bool IsInstalled();
};

}  // namespace fs2

}  // namespace kqf
