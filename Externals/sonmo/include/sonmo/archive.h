// The archives the sound file system mounts. An archive never reads file
// data: it answers where a named file lies (a path and, for packed archives,
// a byte range), and the file system opens that. Owned by the file system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sonmo/archive_format.h"
#include "sonmo/file_system.h"
#include "sonmo/thread.h"

namespace sonmo {

struct ArchiveInfo {
    std::string info;
    int32_t value1 = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    int32_t value2 = 0;
};

class ArchiveInterface {
public:
    virtual ~ArchiveInterface() = default;
    // Offset and size of the entry in the archive's file.
    virtual bool FindEntry(const char* name, int32_t* offset, int32_t* size) = 0;
    virtual bool Lookup(const char* name, std::string* path, ArchiveRange* range);
    virtual const char* GetFilePath() const = 0;
    virtual const char* GetName() const = 0;
    virtual bool IsValid() const = 0;
    virtual int32_t GetEntryCount() const = 0;
    virtual bool HasInfo() const { return false; }
    virtual bool GetInfo(ArchiveInfo*) const { return false; }

protected:
    // An entry's range in the file, through the archive's own range.
    bool MapEntry(uint32_t entryOffset, uint32_t entrySize, int32_t* offset, int32_t* size) const;

    ArchiveRange range_;
    // Bytes of the archive (its range, or the whole file): entries must lie inside.
    int64_t archiveSize_ = 0;
};

// The engine's packed format "Zowarch1": entries sorted by a 64-bit
// case-insensitive hash of the name, searched by bisection.
class HashedArchive : public ArchiveInterface {
public:
    HashedArchive(FileInterface* file, const ArchiveRange& range, bool keepDirectories,
                  const char* name);

    bool FindEntry(const char* name, int32_t* offset, int32_t* size) override;
    const char* GetFilePath() const override { return valid_ ? path_.c_str() : ""; }
    const char* GetName() const override { return valid_ ? name_.c_str() : ""; }
    bool IsValid() const override { return valid_; }
    int32_t GetEntryCount() const override { return valid_ ? static_cast<int32_t>(count_) : 0; }
    bool HasInfo() const override { return true; }
    bool GetInfo(ArchiveInfo* info) const override;

private:
    struct Entry {
        uint32_t hash1, hash2, size, offset;
    };

    bool valid_ = false;
    bool keepDirectories_;
    bool loaded_ = false;
    uint32_t count_ = 0;
    Entry* entries_ = nullptr;
    LinearAllocator arena_;
    std::string path_;
    std::string name_;
    bool hasInfo_ = false;
    ArchiveInfo info_;
    uint32_t seed1_ = 0;
    uint32_t seed2_ = 0;
};

// Zip-style local headers, listed by an end table "ZET_" or by walking the
// headers from the start; only stored entries are found.
class ZipArchive : public ArchiveInterface {
public:
    ZipArchive(FileInterface* file, const ArchiveRange& range, bool lowerCaseNames,
               bool ignoreDirectories, const char* name);

    bool FindEntry(const char* name, int32_t* offset, int32_t* size) override;
    const char* GetFilePath() const override { return path_.c_str(); }
    const char* GetName() const override { return name_.c_str(); }
    bool IsValid() const override { return valid_; }
    int32_t GetEntryCount() const override { return static_cast<int32_t>(directory_.size()); }
    bool UsedEndTable() const { return usedEndTable_; }

    struct Entry {
        std::string fullName, key, directory;
        uint32_t dataOffset = 0, signature = 0;
        uint16_t version = 0, flags = 0, method = 0, time = 0, date = 0;
        uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
        uint16_t nameLength = 0, extraLength = 0;
    };

private:
    bool ReadEndTable(FileInterface* file, uint32_t tableSize);
    void WalkHeaders(FileInterface* file);
    void AddEntry(Entry entry);

    std::string path_;
    std::string name_;
    bool lowerCase_;
    bool ignoreDirectories_;
    std::map<std::string, Entry> directory_;
    bool valid_ = false;
    bool usedEndTable_ = false;
};

// A folder on disk and the names it holds, resolved without touching the disk.
class FolderArchive : public ArchiveInterface {
public:
    FolderArchive(const char* folder, int32_t count, const char* const* fileNames,
                  bool keepDirectories, const char* name);

    bool FindEntry(const char*, int32_t*, int32_t*) override { return false; }
    bool Lookup(const char* name, std::string* path, ArchiveRange* range) override;
    const char* GetFilePath() const override { return folder_.c_str(); }
    const char* GetName() const override { return name_.c_str(); }
    bool IsValid() const override { return true; }
    int32_t GetEntryCount() const override { return static_cast<int32_t>(records_.size()); }

private:
    struct Record {
        uint32_t hash1, hash2, offset;
    };
    NameHash KeyHash(const char* name) const;

    std::string folder_;
    std::string name_;
    bool keepDirectories_;
    std::string paths_;
    std::vector<Record> records_;
};

}  // namespace sonmo
