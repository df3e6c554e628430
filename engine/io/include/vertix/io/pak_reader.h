// PAK archives: one file holding many behind a directory of fixed-size
// records. The reader reads the directory once and serves each entry as a
// window on the archive read through its own handle, so entries can be read
// independently of each other and may outlive the reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vertix/io/descriptor_read_file.h"
#include "vertix/io/read_file.h"

namespace vertix::io {

// An entry's names are views of the reader's one block of names (valid as
// long as the reader), where each stored name ends in a zero byte: the
// stored and the lookup name's data() are C strings.
struct SPakFileEntry {
    // The record's name as stored.
    std::string_view storedName;
    // The part after the last '/' when the archive ignores paths, else the
    // whole stored name.
    std::string_view lookupName;
    // The stored name up to and including its last '/'; empty without one.
    std::string_view path;
    int32_t offset = 0;
    int32_t length = 0;
};

// The 12 header bytes as read.
struct SPakFileHeader {
    char tag[4] = {};
    int32_t directoryOffset = 0;
    uint32_t directoryLength = 0;
};

class CPakArchiveReader : public IRefCounted {
public:
    // Reads the directory from the file's current position (the start of a
    // freshly opened file). A file without the tag, or whose directory or
    // records point outside it, gives a reader without those entries.
    CPakArchiveReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakArchiveReader() override;

    // The entry's data as a read file, or empty when no entry has the name.
    virtual Ref<IReadFile> openFile(const char* name);

    // The index of the entry whose lookup name equals the name (compared
    // case-sensitively), or -1.
    int32_t findFile(const char* name) const;
    uint32_t getEntryCount() const { return static_cast<uint32_t>(inOrder_.size()); }
    // The entries in the order of their lookup names.
    const SPakFileEntry& getEntry(uint32_t index) const { return sortedEntries()[index]; }
    const SPakFileHeader& getHeader() const { return header_; }
    IReadFile* getArchiveFile() const { return file_.get(); }
    bool ignoresCase() const { return ignoreCase_; }
    bool ignoresPaths() const { return ignorePaths_; }

private:
    // A record in the sort of the entries by their lookup names.
    struct SRecord;
    void readDirectory();
    // Fills the name table below from the records in the directory's order
    // and marks which come first with their names.
    void indexEntries();
    // The entries in the order of their lookup names, sorted the first time
    // they are asked for: opening entries by name needs no sorted order.
    const std::vector<SPakFileEntry>& sortedEntries() const;
    void sortEntries() const;
    // The place in the directory's order of the first record with the
    // lookup name, from the table (or the sorted entries when it is empty),
    // or -1.
    int32_t lookUp(std::string_view key) const;
    // What openFile needs of the record a name finds: its place in the
    // directory's order (-1 when none), lookup name and data.
    struct SFound {
        int32_t place = -1;
        std::string_view lookupName;
        int32_t offset = 0;
        int32_t length = 0;
    };
    SFound locate(const char* name) const;

    Ref<IReadFile> file_;
    // Serves the entries of an archive on disk; empty for other files.
    Ref<CSharedDescriptor> descriptor_;
    SPakFileHeader header_;
    // Every valid record's stored name and a zero byte, in the directory's
    // order: one allocation for the whole directory's names.
    std::unique_ptr<char[]> names_;
    // The valid records in the directory's order, with what a look-up and
    // an open need: a loader walking the archive in the order it was written
    // asks for the one after the record found last, and finds and opens it
    // from the next record here and the next name of the block, both read
    // in order, without a probe of the table.
    struct SInOrder {
        // Its stored name in the block.
        const char* name;
        int32_t offset;
        int32_t length;
        uint8_t storedLength;
        uint8_t lookupStart;
        // The length of the path (up to and including the last '/'), 0
        // without.
        uint8_t pathLength;
        // Whether no earlier record has its lookup name: of records with one
        // name, the first in the directory stands for all.
        bool first;

        std::string_view stored() const { return {name, storedLength}; }
        std::string_view lookup() const {
            return {name + lookupStart, static_cast<size_t>(storedLength - lookupStart)};
        }
    };
    std::vector<SInOrder> inOrder_;
    // An open-addressed table of the records by the hash of their lookup
    // names, at least twice as large as the records: a slot holds a
    // record's place plus one (zero when free) and the high half of its
    // name's hash, so a probe compares names only when those agree.
    struct SSlot {
        uint32_t entry = 0;
        uint32_t tag = 0;
    };
    std::vector<SSlot> slots_;
    // Made once by sortEntries (sorted_ set after): the sorted entries, each
    // one's place in the directory's order, and each place's sorted index.
    mutable std::once_flag sortOnce_;
    mutable std::atomic<bool> sorted_{false};
    mutable std::vector<SPakFileEntry> entries_;
    mutable std::vector<uint32_t> placeOf_;
    mutable std::vector<uint32_t> sortedOf_;
    // The record found last, by its place in the directory's order; a
    // loader walking the sorted order asks for the sorted entry after it.
    mutable std::atomic<uint32_t> last_{UINT32_MAX};
    bool ignoreCase_;
    bool ignorePaths_;
};

}  // namespace vertix::io
