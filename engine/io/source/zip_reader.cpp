#include "vertix/io/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "kqf/memory.h"
#include "kqf/thread.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/disk_read_file.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace {

using detail::readLe16;
using detail::readLe32;
namespace fmt = format;

// Deflate never expands data by more than about 1032 to 1, so an entry that
// claims more than that is damaged and its claimed size is never allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
// The central directory is read in pieces of this size.
constexpr int64_t kDirectoryWindow = 64 * 1024;

// The bytes the live inflated entries of every archive hold, and what they
// may hold (the host derives it from the device's memory).
std::atomic<uint64_t> gInflatedBytesHeld{0};
std::atomic<uint64_t> gInflatedBudget{CZipReader::kMaxInflatedTotalBytes};

// A share of CZipReader::kMaxInflatedTotalBytes, given back on destruction
// unless released to the block it was taken for.
class CInflatedBytes {
public:
    explicit CInflatedBytes(uint64_t bytes) : bytes_(bytes) {
        const uint64_t before = gInflatedBytesHeld.fetch_add(bytes, std::memory_order_relaxed);
        const uint64_t budget = gInflatedBudget.load(std::memory_order_relaxed);
        if (before + bytes > budget) {
            gInflatedBytesHeld.fetch_sub(bytes, std::memory_order_relaxed);
            left_ = before < budget ? budget - before : 0;
            bytes_ = 0;
        }
    }
    ~CInflatedBytes() { gInflatedBytesHeld.fetch_sub(bytes_, std::memory_order_relaxed); }
    CInflatedBytes(const CInflatedBytes&) = delete;
    CInflatedBytes& operator=(const CInflatedBytes&) = delete;

    bool taken() const { return bytes_ != 0; }
    uint64_t left() const { return left_; }
    uint64_t release() { return std::exchange(bytes_, 0); }

private:
    uint64_t bytes_;
    uint64_t left_ = 0;
};

// Frees an inflated entry's block and gives its bytes back.
struct CInflatedBlockDeleter {
    uint64_t bytes;
    void operator()(const uint8_t* block) const {
        delete[] block;
        gInflatedBytesHeld.fetch_sub(bytes, std::memory_order_relaxed);
    }
};

// Unmasks the 16-bit and 32-bit fields of a masked header in place; the
// layout lists each field's offset and width after the signature.
struct FieldSpan {
    uint8_t offset;
    uint8_t width;
};
constexpr FieldSpan kLocalFields[] = {{4, 2},  {6, 2},  {8, 2},  {10, 2}, {12, 2},
                                      {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}};
constexpr FieldSpan kCentralFields[] = {{4, 2},  {6, 2},  {8, 2},  {10, 2}, {12, 2}, {14, 2},
                                        {16, 4}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2},
                                        {34, 2}, {36, 2}, {38, 4}, {42, 4}};

template <size_t N>
void unmaskFields(uint8_t* header, const FieldSpan (&fields)[N], uint32_t plainSignature) {
    header[0] = static_cast<uint8_t>(plainSignature);
    header[1] = static_cast<uint8_t>(plainSignature >> 8);
    header[2] = static_cast<uint8_t>(plainSignature >> 16);
    header[3] = static_cast<uint8_t>(plainSignature >> 24);
    for (const FieldSpan& field : fields) {
        const uint32_t mask = field.width == 2 ? fmt::kZipMask16 : fmt::kZipMask32;
        for (uint8_t i = 0; i < field.width; ++i) {
            header[field.offset + i] ^= static_cast<uint8_t>(mask >> (8 * i));
        }
    }
}

void unmaskData(uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        data[i] ^= fmt::kZipDataMask;
    }
}

// One inflate state and one buffer for compressed bytes per thread, reused
// by every entry the thread opens: a fresh state costs a window allocation
// and a fresh buffer fresh pages, for each entry of an archive of thousands.
struct ZipInflateScratch {
    // zlib's own allocation: the state may outlive the framework's
    // allocator on a thread that is shutting down.
    ZipInflateScratch() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~ZipInflateScratch() {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    ZipInflateScratch(const ZipInflateScratch&) = delete;
    ZipInflateScratch& operator=(const ZipInflateScratch&) = delete;

    // Room for `size` compressed bytes; null when memory is short. Buffers
    // grown for a very large entry are given back afterwards.
    uint8_t* input(uint32_t size) {
        if (size > capacity || (capacity > kKeptInput && size <= kKeptInput)) {
            const uint32_t want = std::max<uint32_t>(size, 1);
            buffer.reset(new (std::nothrow) uint8_t[want]);
            capacity = buffer ? want : 0;
        }
        return buffer.get();
    }

    static constexpr uint32_t kKeptInput = 4u << 20;
    z_stream stream{};
    bool ready = false;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t capacity = 0;
};

ZipInflateScratch& inflateScratch() {
    thread_local ZipInflateScratch scratch;
    return scratch;
}

bool readAt(IReadFile* file, int64_t position, void* buffer, uint32_t size) {
    if (!file->seek(position, false)) {
        return false;
    }
    return size == 0 || file->read(buffer, size) == static_cast<int32_t>(size);
}

// Runs the entry's bytes through CRC-32 in slices without keeping them.
bool streamCrc(IReadFile* file, uint32_t size, uint32_t& crc) {
    // On the heap: entries are opened on the task system's workers and the
    // update thread, whose stacks are 64 KiB.
    std::vector<uint8_t> slice(16384);
    crc = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
    while (size > 0) {
        const uint32_t want = std::min<uint32_t>(size, static_cast<uint32_t>(slice.size()));
        if (file->read(slice.data(), want) != static_cast<int32_t>(want)) {
            return false;
        }
        crc = static_cast<uint32_t>(::crc32(crc, slice.data(), want));
        size -= want;
    }
    return true;
}

uint32_t blockCrc(const uint8_t* data, uint32_t size) {
    return static_cast<uint32_t>(::crc32(0L, data, size));
}

// What is known of a plain stored entry's data against its CRC-32.
enum StoredCheck : uint8_t { kNotChecked = 0, kCrcMatches = 1, kCrcDiffers = 2 };

// Finds the end record and its file position. Without an archive comment it
// fills the last 22 bytes; a comment (up to 65,535 bytes) follows it, so the
// tail is searched backwards for the signature of a record whose comment
// ends inside the file. The record nearest the end wins.
bool findEndRecord(IReadFile* file, int64_t fileSize, uint8_t* end, int64_t& position) {
    const int64_t recordSize = static_cast<int64_t>(fmt::kZipEndRecordSize);
    position = fileSize - recordSize;
    if (readAt(file, position, end, static_cast<uint32_t>(recordSize)) &&
        readLe32(end) == fmt::kZipEndSignature && readLe16(end + 20) == 0) {
        return true;
    }
    const int64_t span =
        std::min<int64_t>(fileSize, recordSize + static_cast<int64_t>(fmt::kZipMaxCommentLength));
    std::vector<uint8_t> tail(static_cast<size_t>(span));
    const int64_t tailStart = fileSize - span;
    if (!readAt(file, tailStart, tail.data(), static_cast<uint32_t>(span))) {
        return false;
    }
    for (int64_t at = span - recordSize; at >= 0; --at) {
        const uint8_t* record = tail.data() + at;
        if (readLe32(record) == fmt::kZipEndSignature &&
            at + recordSize + readLe16(record + 20) <= span) {
            std::memcpy(end, record, static_cast<size_t>(recordSize));
            position = tailStart + at;
            return true;
        }
    }
    return false;
}

}  // namespace

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, uint32_t handleCount,
                       bool skipFolderEntries)
    : file_(file) {
    if (ignoreCase) {
        flags_ |= EZF_IGNORE_CASE;
    }
    if (ignorePaths) {
        flags_ |= EZF_IGNORE_PATHS;
    }
    if (skipFolderEntries) {
        flags_ |= EZF_SKIP_FOLDER_ENTRIES;
    }
    if (file_) {
        // An archive on disk is read through a descriptor of its own with
        // pread, its directory included: one system call per read, and no
        // handle position to move.
        if (dynamic_cast<CReadFile*>(file_.get()) != nullptr) {
            Ref<CSharedDescriptor> descriptor(new CSharedDescriptor(file_->getFullPath()));
            if (descriptor->isOpen() && descriptor->size() == file_->getSize()) {
                descriptor_ = std::move(descriptor);
            }
        }
        readDirectory();
        if (entries_.size() >= 2) {
            auto byLookup = [](const SZipFileEntry& a, const SZipFileEntry& b) {
                return a.lookupName < b.lookupName;
            };
            std::make_heap(entries_.begin(), entries_.end(), byLookup);
            std::sort_heap(entries_.begin(), entries_.end(), byLookup);
        }
        storedChecks_ = std::vector<std::atomic<uint8_t>>(entries_.size());
        if (entries_.empty()) {
            descriptor_ = nullptr;
        }
    }
    if (handleCount >= 2) {
        spareHandles_.resize(handleCount - 1);
    }
}

CZipReader::~CZipReader() = default;

void CZipReader::readDirectory() {
    const char* archiveName = file_->getFileName();
    const int64_t fileSize = file_->getSize();
    if (fileSize < static_cast<int64_t>(fmt::kZipEndRecordSize)) {
        logf(ELL_ERROR, "Zip archive %s is too short for its end record", archiveName);
        return;
    }
    uint8_t end[fmt::kZipEndRecordSize] = {};
    int64_t endPosition = 0;
    if (!findEndRecord(file_.get(), fileSize, end, endPosition)) {
        logf(ELL_ERROR, "Zip archive %s has no end record", archiveName);
        return;
    }
    // The count is unsigned: an archive holds up to 65,535 entries.
    const uint32_t total = readLe16(end + 10);
    const int64_t directoryOffset = readLe32(end + 16);
    if (total == 0) {
        return;
    }
    // The directory lies before the end record; every record is checked
    // against that bound before it is read, so a count or offset that points
    // past the file reads nothing beyond it.
    const int64_t directoryEnd = endPosition;
    if (directoryOffset > directoryEnd) {
        logf(ELL_ERROR, "Zip archive %s: central directory lies outside the file", archiveName);
        return;
    }
    entries_.reserve(static_cast<size_t>(
        std::min<int64_t>(total, (directoryEnd - directoryOffset) / fmt::kZipCentralRecordSize)));

    // The fixed part of each central record comes out of a window read in
    // large pieces, not one read per record.
    std::vector<uint8_t> window(
        static_cast<size_t>(std::min<int64_t>(directoryEnd - directoryOffset, kDirectoryWindow)));
    int64_t windowStart = directoryOffset;
    int64_t windowEnd = directoryOffset;
    int64_t position = directoryOffset;
    for (uint32_t i = 0; i < total; ++i) {
        uint8_t central[fmt::kZipCentralRecordSize] = {};
        const int64_t recordEnd = position + static_cast<int64_t>(sizeof(central));
        bool read = recordEnd <= fileSize;
        if (read && (position < windowStart || recordEnd > windowEnd)) {
            const int64_t want = std::min<int64_t>(
                std::max<int64_t>(directoryEnd - position, static_cast<int64_t>(sizeof(central))),
                std::max<int64_t>(static_cast<int64_t>(window.size()),
                                  static_cast<int64_t>(sizeof(central))));
            if (static_cast<size_t>(want) > window.size()) {
                window.resize(static_cast<size_t>(want));
            }
            const int64_t available = std::min<int64_t>(want, fileSize - position);
            read = readArchive(position, window.data(), static_cast<uint32_t>(available));
            windowStart = position;
            windowEnd = read ? position + available : position;
            read = read && recordEnd <= windowEnd;
        }
        if (!read) {
            logf(ELL_ERROR, "Zip archive %s: central directory ends after %d of %d entries",
                 archiveName, static_cast<int>(i), static_cast<int>(total));
            return;
        }
        std::memcpy(central, window.data() + (position - windowStart), sizeof(central));
        const bool masked = readLe32(central) == fmt::kZipMaskedCentralSignature;
        if (masked) {
            unmaskFields(central, kCentralFields, fmt::kZipCentralSignature);
        }
        const int16_t nameLength = static_cast<int16_t>(readLe16(central + 28));
        const int16_t extraLength = static_cast<int16_t>(readLe16(central + 30));
        const int16_t commentLength = static_cast<int16_t>(readLe16(central + 32));
        if (nameLength < 0 || extraLength < 0 || commentLength < 0) {
            logf(ELL_ERROR, "Zip archive %s: central record %d has a negative length", archiveName,
                 static_cast<int>(i));
            return;
        }
        readEntryAt(readLe32(central + 42), central);
        position +=
            static_cast<int64_t>(sizeof(central)) + nameLength + extraLength + commentLength;
    }
}

bool CZipReader::readArchive(int64_t position, void* buffer, uint32_t size) {
    if (size == 0) {
        return true;
    }
    if (descriptor_) {
        return descriptor_->readAt(buffer, size, position) == static_cast<int32_t>(size);
    }
    return readAt(file_.get(), position, buffer, size);
}

bool CZipReader::readEntryAt(uint32_t localOffset, const uint8_t* central) {
    const char* archiveName = file_->getFileName();
    const int64_t fileSize = file_->getSize();
    // The header and, in the same read, as much of the name as the central
    // record announces (the local header has the final say on its length).
    uint8_t headerAndName[fmt::kZipLocalHeaderSize + fmt::kZipMaxNameLength] = {};
    uint8_t* local = headerAndName;
    const int64_t headerEnd =
        static_cast<int64_t>(localOffset) + static_cast<int64_t>(fmt::kZipLocalHeaderSize);
    const int64_t announced =
        std::min<int64_t>(readLe16(central + 28), static_cast<int64_t>(fmt::kZipMaxNameLength));
    const int64_t prefetched = std::clamp<int64_t>(fileSize - headerEnd, 0, announced);
    if (headerEnd > fileSize ||
        !readArchive(localOffset, local,
                     static_cast<uint32_t>(fmt::kZipLocalHeaderSize + prefetched))) {
        logf(ELL_ERROR, "Zip archive %s: local header at %u lies outside the file", archiveName,
             localOffset);
        return false;
    }
    const uint32_t signature = readLe32(local);
    bool masked = false;
    if (signature == fmt::kZipMaskedLocalSignature) {
        unmaskFields(local, kLocalFields, fmt::kZipLocalSignature);
        masked = true;
    } else if (signature != fmt::kZipLocalSignature) {
        return false;
    }

    SZipFileEntry entry;
    SZipFileHeader& h = entry.header;
    h.signature = fmt::kZipLocalSignature;
    h.versionNeeded = static_cast<int16_t>(readLe16(local + 4));
    h.flags = static_cast<int16_t>(readLe16(local + 6));
    h.compressionMethod = static_cast<int16_t>(readLe16(local + 8));
    h.modificationTime = static_cast<int16_t>(readLe16(local + 10));
    h.modificationDate = static_cast<int16_t>(readLe16(local + 12));
    h.crc32 = readLe32(local + 14);
    h.compressedSize = readLe32(local + 18);
    h.uncompressedSize = readLe32(local + 22);
    h.nameLength = static_cast<int16_t>(readLe16(local + 26));
    h.extraLength = static_cast<int16_t>(readLe16(local + 28));

    if (h.nameLength < 0 || static_cast<size_t>(h.nameLength) > fmt::kZipMaxNameLength ||
        h.extraLength < 0) {
        logf(ELL_ERROR, "Zip archive %s: entry at %u has a bad name or extra length", archiveName,
             localOffset);
        return false;
    }
    // Where the sizes follow the data, the local header carries zeros; the
    // central record has the real values, so they are taken from there.
    if ((static_cast<uint16_t>(h.flags) & fmt::kZipFlagDataDescriptor) != 0) {
        h.crc32 = readLe32(central + 16);
        h.compressedSize = readLe32(central + 20);
        h.uncompressedSize = readLe32(central + 24);
    }

    const int64_t namePosition = headerEnd;
    const int64_t dataPosition = namePosition + h.nameLength + h.extraLength;
    if (dataPosition > fileSize ||
        static_cast<int64_t>(h.compressedSize) > fileSize - dataPosition ||
        dataPosition > std::numeric_limits<int32_t>::max()) {
        logf(ELL_ERROR, "Zip archive %s: data of entry at %u lies outside the file", archiveName,
             localOffset);
        return false;
    }
    if (h.compressionMethod == fmt::kZipMethodStored &&
        static_cast<int64_t>(h.uncompressedSize) > fileSize - dataPosition) {
        logf(ELL_ERROR, "Zip archive %s: stored entry at %u runs past the end of the file",
             archiveName, localOffset);
        return false;
    }
    if (h.compressionMethod == fmt::kZipMethodDeflated &&
        (h.uncompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
         h.uncompressedSize > uint64_t{h.compressedSize} * kMaxInflateRatio + kInflateSlack)) {
        logf(ELL_ERROR, "Zip archive %s: entry at %u claims an impossible size", archiveName,
             localOffset);
        return false;
    }

    char name[fmt::kZipMaxNameLength + 1] = {};
    std::memcpy(name, local + fmt::kZipLocalHeaderSize,
                static_cast<size_t>(std::min<int64_t>(h.nameLength, prefetched)));
    if (h.nameLength > prefetched &&
        !readArchive(namePosition + prefetched, name + prefetched,
                     static_cast<uint32_t>(h.nameLength - prefetched))) {
        logf(ELL_ERROR, "Zip archive %s: cannot read the name of entry at %u", archiveName,
             localOffset);
        return false;
    }
    if (masked) {
        for (int16_t i = 0; i < h.nameLength; ++i) {
            name[i] = static_cast<char>(name[i] ^ fmt::kZipNameMask);
        }
        entry.maskedData = h.compressedSize <= fmt::kZipMaskedDataLimit ? 1 : 0;
    }
    entry.storedName.assign(name, ::strnlen(name, static_cast<size_t>(h.nameLength)));
    if (flags_ & EZF_IGNORE_CASE) {
        detail::lowerAscii(entry.storedName);
    }
    detail::splitStoredName(entry.storedName, (flags_ & EZF_IGNORE_PATHS) != 0, entry.lookupName,
                            entry.path);
    entry.dataPosition = static_cast<int32_t>(dataPosition);

    if ((flags_ & EZF_SKIP_FOLDER_ENTRIES) && !entry.storedName.empty() &&
        entry.storedName.back() == '/') {
        return false;
    }
    entries_.push_back(std::move(entry));
    return true;
}

int32_t CZipReader::findFile(const char* name) const {
    const std::string key =
        detail::lookupForm(name, (flags_ & EZF_IGNORE_CASE) != 0, (flags_ & EZF_IGNORE_PATHS) != 0);
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const SZipFileEntry& entry, const std::string& k) { return entry.lookupName < k; });
    if (it == entries_.end() || it->lookupName != key) {
        return -1;
    }
    return static_cast<int32_t>(it - entries_.begin());
}

Ref<IReadFile> CZipReader::openFile(const char* name, int32_t* position) {
    const int32_t index = findFile(name);
    if (index < 0) {
        return {};
    }
    if (position) {
        *position = entries_[static_cast<size_t>(index)].dataPosition;
    }
    return openEntry(index);
}

Ref<IReadFile> CZipReader::openFileBounded(const char* name, uint32_t maxBytes) {
    const int32_t index = findFile(name);
    return index < 0 ? Ref<IReadFile>() : openEntry(index, maxBytes);
}

uint64_t CZipReader::getInflatedBytesHeld() {
    return gInflatedBytesHeld.load(std::memory_order_relaxed);
}

void CZipReader::setInflatedTotalBudget(uint64_t bytes) {
    gInflatedBudget.store(bytes > 0 ? bytes : kMaxInflatedTotalBytes, std::memory_order_relaxed);
}

uint64_t CZipReader::inflatedTotalBudget() {
    return gInflatedBudget.load(std::memory_order_relaxed);
}

Ref<IReadFile> CZipReader::openEntry(int32_t index, uint32_t maxBytes) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size() || !file_) {
        return {};
    }
    const SZipFileEntry& entry = entries_[static_cast<size_t>(index)];
    if (maxBytes < kMaxInflatedEntryBytes && entry.header.uncompressedSize > maxBytes) {
        logf(ELL_ERROR,
             "Zip archive %s: entry %s is %u bytes, more than the %u its reader takes; "
             "not opened",
             file_->getFileName(), entry.storedName.c_str(), entry.header.uncompressedSize,
             maxBytes);
        return {};
    }
    switch (entry.header.compressionMethod) {
        case fmt::kZipMethodStored:
            return openStored(entry, storedChecks_[static_cast<size_t>(index)]);
        case fmt::kZipMethodDeflated:
            return openDeflated(entry);
        default:
            logWithHint("file has unsupported compression method.", entry.lookupName.c_str(),
                        ELL_ERROR);
            return {};
    }
}

Ref<IReadFile> CZipReader::openStored(const SZipFileEntry& entry, std::atomic<uint8_t>& checked) {
    const SZipFileHeader& h = entry.header;
    // A private handle, so that the window never moves a position another
    // thread reads from.
    Ref<IReadFile> copy =
        descriptor_ ? Ref<IReadFile>(new CDescriptorReadFile(
                          descriptor_.get(), file_->getFileName(), file_->getFullPath(), 0))
                    : file_->clone(false);
    if (!copy || !copy->seek(entry.dataPosition, false)) {
        logWithHint("Cannot open archive entry", entry.lookupName.c_str(), ELL_ERROR);
        return {};
    }
    if (entry.maskedData && h.compressedSize > 0) {
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[h.compressedSize]);
        if (!block) {
            logWithHint("Not enough memory for decompressing", entry.lookupName.c_str(), ELL_ERROR);
            return {};
        }
        if (copy->read(block.get(), h.compressedSize) != static_cast<int32_t>(h.compressedSize)) {
            logWithHint("Cannot read archive entry", entry.lookupName.c_str(), ELL_ERROR);
            return {};
        }
        unmaskData(block.get(), h.compressedSize);
        if (blockCrc(block.get(), h.compressedSize) != h.crc32) {
            logWithHint("file checksum does not match.", entry.lookupName.c_str(), ELL_ERROR);
            return {};
        }
        return createMemoryReadFile(block.release(), h.compressedSize, entry.lookupName.c_str(),
                                    true);
    }
    // The window reads straight from the archive. Its bytes are checked on
    // the first open, so that a damaged entry is reported when it is opened,
    // and the answer is kept: the archive's bytes do not change under it.
    // Threads that race here both check and store the same answer. A read
    // that fails decides nothing and is tried again on the next open.
    uint8_t state = checked.load(std::memory_order_acquire);
    if (state == kNotChecked) {
        uint32_t crc = 0;
        if (!streamCrc(copy.get(), h.uncompressedSize, crc)) {
            logWithHint("Cannot read archive entry", entry.lookupName.c_str(), ELL_ERROR);
            return {};
        }
        state = crc == h.crc32 ? kCrcMatches : kCrcDiffers;
        checked.store(state, std::memory_order_release);
        if (!copy->seek(entry.dataPosition, false)) {
            return {};
        }
    }
    if (state != kCrcMatches) {
        logWithHint("file checksum does not match.", entry.lookupName.c_str(), ELL_ERROR);
        return {};
    }
    return createSubRangeReadFile(entry.lookupName.c_str(), copy.get(), h.uncompressedSize, nullptr,
                                  false);
}

Ref<IReadFile> CZipReader::openDeflated(const SZipFileEntry& entry) {
    const SZipFileHeader& h = entry.header;
    const char* name = entry.lookupName.c_str();
    // The ratio check of the directory lets zeros through, which deflate
    // a thousandfold: the size is bounded before any block exists.
    if (h.uncompressedSize > kMaxInflatedEntryBytes) {
        logf(ELL_ERROR,
             "Zip archive %s: entry %s inflates to %u bytes, more than the %u a file may take; "
             "not opened",
             file_->getFileName(), entry.storedName.c_str(), h.uncompressedSize,
             kMaxInflatedEntryBytes);
        return {};
    }
    // Counted before the block exists, so that two threads opening at once
    // cannot both take the last room; given back when the block goes.
    CInflatedBytes held(std::max<uint32_t>(h.uncompressedSize, 1));
    if (!held.taken()) {
        logf(ELL_ERROR,
             "Zip archive %s: entry %s inflates to %u bytes, more than the %llu the inflated "
             "entries' budget of %llu has left; not opened",
             file_->getFileName(), entry.storedName.c_str(), h.uncompressedSize,
             static_cast<unsigned long long>(held.left()),
             static_cast<unsigned long long>(inflatedTotalBudget()));
        return {};
    }
    // zlib refuses a null output pointer even when nothing is to be written.
    std::unique_ptr<uint8_t[]> output(new (std::nothrow)
                                          uint8_t[std::max<uint32_t>(h.uncompressedSize, 1)]);
    ZipInflateScratch& scratch = inflateScratch();
    uint8_t* input = scratch.ready ? scratch.input(h.compressedSize) : nullptr;
    if (!output || !input) {
        logWithHint("Not enough memory for decompressing", name, ELL_ERROR);
        return {};
    }

    bool readOk = false;
    if (descriptor_) {
        readOk = h.compressedSize == 0 ||
                 descriptor_->readAt(input, h.compressedSize, entry.dataPosition) ==
                     static_cast<int32_t>(h.compressedSize);
    } else if (kqf::Thread::IsMainThread()) {
        readOk = readAt(file_.get(), entry.dataPosition, input, h.compressedSize);
    } else {
        Ref<IReadFile> copy = file_->clone(false);
        readOk = copy && readAt(copy.get(), entry.dataPosition, input, h.compressedSize);
    }
    if (!readOk) {
        logWithHint("Cannot read archive entry", name, ELL_ERROR);
        return {};
    }
    if (entry.maskedData && h.compressedSize > 0) {
        unmaskData(input, h.compressedSize);
    }

    z_stream& stream = scratch.stream;
    if (inflateReset(&stream) != Z_OK) {
        logWithHint("Error decompressing", name, ELL_ERROR);
        return {};
    }
    stream.next_in = input;
    stream.avail_in = h.compressedSize;
    stream.next_out = output.get();
    stream.avail_out = h.uncompressedSize;
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    // A stream that is damaged, ends early or holds more than the header
    // says is refused rather than handed out half filled.
    if (result != Z_STREAM_END || produced != h.uncompressedSize) {
        logWithHint("Error decompressing", name, ELL_ERROR);
        return {};
    }
    if (blockCrc(output.get(), h.uncompressedSize) != h.crc32) {
        logWithHint("file checksum does not match.", name, ELL_ERROR);
        return {};
    }
    // The block's owner gives the bytes back to the budget when the last
    // file over it goes.
    boost::shared_array<const uint8_t> owner(output.release(),
                                             CInflatedBlockDeleter{held.release()});
    return Ref<IReadFile>(
        new CMemoryReadFile(std::move(owner), h.uncompressedSize, entry.storedName.c_str()));
}

uint32_t CZipReader::releaseSpareHandles() {
    const uint32_t inUse = handlesInUse_.load(std::memory_order_acquire);
    if (inUse < 2 || inUse - 1 >= spareHandles_.size()) {
        return 0;
    }
    const uint32_t released = static_cast<uint32_t>(spareHandles_.size()) - (inUse - 1);
    spareHandles_.resize(inUse - 1);
    return released;
}

bool isZipFile(IReadFile* file) {
    if (file == nullptr) {
        return false;
    }
    const int64_t position = file->getPos();
    uint8_t signature[4] = {};
    const bool read = file->seek(0, false) && file->read(signature, 4) == 4;
    file->seek(position, false);
    return read && readLe32(signature) == format::kZipLocalSignature;
}

}  // namespace vertix::io
