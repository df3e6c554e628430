// Zip archives: the game's data packs, level archives, scene files and
// multi-image textures. The reader reads the central directory once, keeps
// one record per entry sorted by lookup name and opens entries as windows on
// the archive (stored) or as memory files holding the inflated data
// (deflated). Besides the standard layout it reads a masked variant whose
// headers, names and small entries are masked with fixed values; plain and
// masked headers may be mixed in one archive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/io/descriptor_read_file.h"
#include "vertix/io/read_file.h"

namespace vertix::io {

// The fields of a local header, unmasked. For entries written with a data
// descriptor the CRC-32 and both sizes come from the central directory.
struct SZipFileHeader {
    uint32_t signature = 0;
    int16_t versionNeeded = 0;
    int16_t flags = 0;
    int16_t compressionMethod = 0;
    int16_t modificationTime = 0;
    int16_t modificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    int16_t nameLength = 0;
    int16_t extraLength = 0;
};

struct SZipFileEntry {
    // The name as stored (unmasked), lower-cased when the archive ignores case.
    std::string storedName;
    // The part after the last '/' when the archive ignores paths, else the
    // whole stored name.
    std::string lookupName;
    // The stored name up to and including its last '/'; empty without one.
    std::string path;
    // File position of the entry's first data byte.
    int32_t dataPosition = 0;
    // Set for a masked entry whose data is masked too (at most 4096 bytes).
    uint32_t maskedData = 0;
    SZipFileHeader header;
};

enum E_ZIP_FLAGS : uint32_t {
    EZF_IGNORE_CASE = 0x1,
    EZF_IGNORE_PATHS = 0x2,
    EZF_SKIP_FOLDER_ENTRIES = 0x4,
    // Set by the file system on archives it mounted; nothing reads it.
    EZF_MOUNTED = 0x8,
};

// One zip archive over a read file it holds for its life. Files it returns
// hold their own handles or memory and may outlive it. Construction must
// finish before any other use; afterwards lookups and opens may run on any
// thread.
class CZipReader : public IRefCounted {
public:
    // Reads the directory of `file` (may be null: no entries). Entries whose
    // headers, names or data lie outside the file are left out with an error.
    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, uint32_t handleCount = 1,
               bool skipFolderEntries = false);
    ~CZipReader() override;

    // The entry by name as a read file, or empty. `position` receives the
    // entry's data position when it is found.
    virtual Ref<IReadFile> openFile(const char* name, int32_t* position = nullptr);
    // The same for a reader that takes no more than `maxBytes`: a larger
    // entry is refused, with a line naming it, before anything is inflated.
    Ref<IReadFile> openFileBounded(const char* name, uint32_t maxBytes);

    // The index of the entry whose lookup name matches, or -1.
    int32_t findFile(const char* name) const;
    uint32_t getEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
    const SZipFileEntry& getEntry(uint32_t index) const { return entries_[index]; }

    // The entry's data: a window on the archive for stored entries, a memory
    // file for inflated and masked ones. Empty for an unknown index, an
    // unsupported compression method, an entry larger than `maxBytes`, a
    // deflated entry larger than kMaxInflatedEntryBytes or than what
    // kMaxInflatedTotalBytes has left, data that fails to inflate or does
    // not match its CRC-32.
    Ref<IReadFile> openEntry(int32_t index, uint32_t maxBytes = kMaxInflatedEntryBytes);

    // The most a deflated entry may inflate to. Its inflated bytes are held
    // whole in memory: a few kilobytes of zeros may claim a gigabyte, more
    // than a phone has, and no file the game reads comes near this.
    static constexpr uint32_t kMaxInflatedEntryBytes = uint32_t{256} << 20;
    // The most the inflated entries of every archive may hold together, for
    // as long as their files live: an archive of many entries, each within
    // the bound above, would otherwise hold their sum. No phone keeps this
    // much of its archives inflated; an entry that would pass it is refused.
    static constexpr uint64_t kMaxInflatedTotalBytes = uint64_t{128} << 20;
    // What the live inflated entries hold now.
    static uint64_t getInflatedBytesHeld();
    // What they may hold: kMaxInflatedTotalBytes unless the host set less
    // for the device's memory (0 restores it).
    static void setInflatedTotalBudget(uint64_t bytes);
    static uint64_t inflatedTotalBudget();

    // Releases the spare handles beyond those in use; answers how many went.
    uint32_t releaseSpareHandles();
    // The spare-handle slots the archive holds (handleCount - 1, or none).
    size_t getSpareHandleCount() const { return spareHandles_.size(); }

    IReadFile* getArchiveFile() const { return file_.get(); }
    uint32_t getFlags() const { return flags_; }
    void markMounted() { flags_ |= EZF_MOUNTED; }

private:
    void readDirectory();
    bool readEntryAt(uint32_t localOffset, const uint8_t* central);
    // Reads `size` bytes at `position` of the archive: one pread on its
    // descriptor when it has one.
    bool readArchive(int64_t position, void* buffer, uint32_t size);
    Ref<IReadFile> openStored(const SZipFileEntry& entry, std::atomic<uint8_t>& checked);
    Ref<IReadFile> openDeflated(const SZipFileEntry& entry);

    Ref<IReadFile> file_;
    // Reads the entries of an archive on disk from any thread without moving
    // or copying the archive's handle; empty for other files.
    Ref<CSharedDescriptor> descriptor_;
    uint32_t flags_ = 0;
    std::vector<SZipFileEntry> entries_;
    std::vector<Ref<IReadFile>> spareHandles_;
    // One per entry, in entry order: whether the data of a plain stored entry
    // has been checked against its CRC-32 (see openStored).
    std::vector<std::atomic<uint8_t>> storedChecks_;
    std::atomic<uint32_t> handlesInUse_{0};
};

// Whether the file starts with the plain local-header signature. The file's
// position is left where it was. Masked archives do not count.
bool isZipFile(IReadFile* file);

}  // namespace vertix::io
