// PAK archives: one file holding many behind a directory of fixed-size
// records. The reader reads the directory once and serves each entry as a
// window on the archive read through its own handle, so entries can be read
// independently of each other and may outlive the reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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
    uint32_t getEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
    const SPakFileEntry& getEntry(uint32_t index) const { return entries_[index]; }
    const SPakFileHeader& getHeader() const { return header_; }
    IReadFile* getArchiveFile() const { return file_.get(); }
    bool ignoresCase() const { return ignoreCase_; }
    bool ignoresPaths() const { return ignorePaths_; }

private:
    // Where a valid record's names lie in the directory as read.
    struct SRecord;
    void readDirectory();
    // Makes the entries from the records in the order of their lookup names.
    void sortEntries(std::vector<SRecord>& records);
    // Fills the name table below from the sorted records, which hold their
    // names' hashes by then.
    void indexEntries(const std::vector<SRecord>& records);
    // The index of the first entry with the lookup name, from the table (or
    // the sorted entries when it is empty), or -1.
    int32_t lookUp(std::string_view key) const;
    // What openFile needs of the entry findFile answers: its index (-1 when
    // none), lookup name and data.
    struct SFound {
        int32_t index = -1;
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
    std::vector<SPakFileEntry> entries_;
    // An open-addressed table of the entries by the hash of their lookup
    // names, at least twice as large as the entries: a slot holds an entry's
    // index plus one (zero when free) and the high half of its name's hash,
    // so a probe compares names only when those agree.
    struct SSlot {
        uint32_t entry = 0;
        uint32_t tag = 0;
    };
    std::vector<SSlot> slots_;
    // The entries once more in the directory's order, each with what a
    // look-up and an open need: a loader walking the archive in the order
    // it was written asks for the one after the entry found last, and finds
    // and opens it from the next record here and the next name of the block,
    // both read in order, without a probe of the table or a read of the
    // sorted entries (whose order is not the one asked in, and which the
    // entries' own reads have long pushed out of the processor's caches).
    struct SInOrder {
        const char* lookupName;
        int32_t offset;
        int32_t length;
        // Its index among the sorted entries.
        uint32_t sorted;
        uint8_t lookupLength;
        // Whether it is the first sorted entry with its lookup name, the one
        // that stands for all with that name.
        bool first;
    };
    std::vector<SInOrder> inOrder_;
    // Each sorted entry's place in inOrder_.
    std::vector<uint32_t> placeOf_;
    // The entry found last, by its place in the directory's order: a
    // loader walking the sorted order asks for the sorted entry after it.
    mutable std::atomic<uint32_t> last_{UINT32_MAX};
    bool ignoreCase_;
    bool ignorePaths_;
};

}  // namespace vertix::io
