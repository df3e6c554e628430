// The sound engine's file system: names resolved against a stack of base
// paths, looked up in mounted archives and on disk, and handed out as files
// that read a whole file or a byte range of an archive. One instance, made by
// SonmoNewFileSystem; every disk access goes through a table of callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sonmo/thread.h"

namespace sonmo {

class ArchiveInterface;
struct ArchiveInfo;

// The disk, as the file system reaches it. The standard table is the C
// library's; tests install others to count or refuse calls.
struct FileCallbacks {
    void* (*open)(const char* path, int32_t mode);
    int32_t (*close)(void* handle);
    size_t (*read)(void* buffer, size_t size, size_t count, void* handle);
    size_t (*write)(const void* buffer, size_t size, size_t count, void* handle);
    int32_t (*seek)(void* handle, int64_t offset, int32_t origin);
    int64_t (*tell)(void* handle);
    int32_t (*isDirectory)(const char* path, bool* isDirectory);
};
const FileCallbacks& StandardFileCallbacks();
// Replaces the process-wide table (before any use); null restores the standard one.
void SetFileCallbacks(const FileCallbacks* callbacks);
const FileCallbacks& GetFileCallbacks();

// Where an archive or an archived file lies in its file.
struct ArchiveRange {
    uint8_t enabled = 0;
    int32_t offset = 0;
    int32_t size = 0;
};

// A whole file opened through the callbacks. Owned by whoever opened it;
// closed with FileSystemInterface::CloseFile.
class FileInterface {
public:
    FileInterface(const char* path, void* handle);
    virtual ~FileInterface();
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Items read; 0 for a null buffer; -1 for a file without a handle.
    virtual int64_t Read(void* buffer, int32_t size, int32_t count);
    // Origin 0 set, 1 current, 2 end; 0 or -1.
    virtual int32_t Seek(int32_t offset, int32_t origin);
    // Position, or -1 (also past 2 GiB, which the engine's 32-bit sizes cannot hold).
    virtual int32_t Tell();
    virtual int64_t Write(const void* buffer, int32_t size, int32_t count);
    const char* GetName() const { return path_.c_str(); }
    void* GetHandle() const { return handle_; }
    int32_t GetKind() const { return kind_; }
    // Forgets the handle once the file system has closed it.
    void DropHandle() { handle_ = nullptr; }

protected:
    std::string path_;
    void* handle_;
    int32_t kind_ = 0;
};

// A byte range of a file, read-only, seen as a file of its own.
class FileRangeInterface : public FileInterface {
public:
    FileRangeInterface(const char* path, void* handle, int32_t offset, int32_t size);

    int64_t Read(void* buffer, int32_t size, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return position_; }
    int64_t Write(const void*, int32_t, int32_t) override { return 0; }

private:
    int32_t offset_;
    int32_t size_;
    int32_t position_ = 0;
};

// Owned by the process (SonmoNewFileSystem / SonmoDeleteFileSystem). Every
// public operation takes the file-system mutex.
class FileSystemInterface {
public:
    FileSystemInterface();
    virtual ~FileSystemInterface();
    FileSystemInterface(const FileSystemInterface&) = delete;
    FileSystemInterface& operator=(const FileSystemInterface&) = delete;

    // Mode numbers: 0 "r", 1 "w", 2 "a", 3 "r+", 4 "w+", 5 "a+", 6 "rb",
    // 7 "wb", 8 "ab", 9 "r+b", 10 "w+b", 11 "a+b".
    FileInterface* OpenFile(const char* name, int32_t mode);
    int32_t CloseFile(FileInterface* file);
    int32_t SetArchive(const char* path, bool lowerCaseNames, bool ignoreDirectories,
                       bool archivesFirst);
    int32_t AddArchive(const char* path, bool lowerCaseNames, bool ignoreDirectories,
                       bool archivesFirst);
    int32_t AddArchiveRange(const char* path, int32_t offset, int32_t size, bool lowerCaseNames,
                            bool ignoreDirectories, bool archivesFirst, const char* name);
    int32_t AddFolderArchive(const char* folder, int32_t count, const char* const* fileNames,
                             bool ignoreDirectories, bool archivesFirst);
    int32_t RemoveArchive(const char* name);
    bool FindInArchives(const char* name, std::string* path, ArchiveRange* range);
    bool GetArchiveInfo(const char* archiveName, ArchiveInfo* info);
    bool GetArchiveInfoByIndex(int32_t index, ArchiveInfo* info);
    int32_t GetArchiveCount();
    int32_t PushBasePath(const char* path);
    int32_t PopBasePath();
    int32_t IsDirectory(const char* name, bool* isDirectory);

    bool ArchivesFirst() const { return archivesFirst_; }

private:
    std::string FullName(const char* name) const;
    FileInterface* _OpenFile(const char* name, int32_t mode);
    FileInterface* OpenFromArchives(const std::string& fullName, int32_t mode);
    FileInterface* _OpenArchiveFile(const char* path, const ArchiveRange& range, int32_t mode);
    void CloseFileUnlocked(FileInterface* file);
    int32_t RemoveArchiveByName(const char* name);
    int32_t _AddArchive(const char* path, bool lowerCaseNames, bool ignoreDirectories,
                        bool archivesFirst, const ArchiveRange& range, const char* name);
    int32_t _AddFolderArchive(const char* folder, int32_t count, const char* const* fileNames,
                              bool ignoreDirectories, bool archivesFirst, const char* name);

    bool archivesFirst_ = false;
    std::vector<std::string> basePaths_;
    std::vector<ArchiveInterface*> archives_;
    Mutex mutex_;
};

// The process's file system, made (with the standard callbacks, unless others
// were installed) on the first call.
FileSystemInterface* SonmoNewFileSystem();
void SonmoDeleteFileSystem();

// Whether a name may be opened from the disk: relative and never climbing
// above its start (under '/' and '\\' readings alike), or absolute inside the
// application's sandbox (the framework's home root). Names from sound packs
// and archives reach the disk step, so "../x" must not.
bool IsSandboxedDiskName(const char* name);

}  // namespace sonmo
