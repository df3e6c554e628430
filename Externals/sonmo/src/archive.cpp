/*
 * Finds named sounds inside archives and answers with a file path and a byte range in that file.
 * The constructors do all the reading: they load a hash table, a zip directory or a list of loose
 * files into memory, and lookups then work from that copy alone. For the hashed and zip kinds,
 * Lookup calls FindEntry, which finds the entry and lets MapEntry turn its position in the archive
 * into one in the containing file. The folder kind has its own Lookup, since its entries are whole
 * files. A constructor cannot report failure, so it returns early and leaves the archive in a
 * state where lookups answer false.
 */
#include "sonmo/archive.h"

#include <algorithm>
#include <cstring>

#include "sonmo_memory.h"

namespace sonmo {

namespace fmt = archive_format;

namespace {

// Changes A to Z and passes every other byte through. The unsigned result matters to the hash,
// where a sign-extended byte would spill into the higher ones.
uint8_t LowerByte(char c) {
    return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Built byte by byte, so it needs no alignment and gives the same number on any host. The casts
// come before the shifts because a high p[3] would not fit a signed int.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The part after the last '/' or '\\', or the whole name.
const char* LastComponent(const char* name) {
    const char* last = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            // A name that ends in a separator gives the empty string.
            last = p + 1;
        }
    }
    return last;
}

// The archive's own size: its range, or the whole file.
int64_t MeasuredSize(FileInterface* file) {
    if (file->Seek(0, 2) != 0) {
        // The hashed constructor does not test for this -1: its bounds check on the table then
        // fails by itself.
        return -1;
    }
    const int64_t size = file->Tell();
    file->Seek(0, 0);
    return size;
}

// Offsets above INT32_MAX are refused since Seek takes 32 bits. A short read counts as a failure,
// so on true the buffer is full.
bool ReadAt(FileInterface* file, int64_t offset, void* buffer, int32_t size) {
    if (offset < 0 || offset > INT32_MAX || file->Seek(static_cast<int32_t>(offset), 0) != 0) {
        return false;
    }
    return size == 0 || file->Read(buffer, 1, size) == size;
}

}  // namespace

// MurmurHash2 over the lower-cased bytes, so "Hit.WAV" and "hit.wav" hash alike. Separators are
// not folded: "a/b" and "a\b" differ. Stored tables hold results of this function, so any change
// to it makes their entries unfindable.
uint32_t MurmurHash2NoCase(const char* text, size_t length, uint32_t seed) {
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    const char* data = text;
    while (length >= 4) {
        uint32_t k = static_cast<uint32_t>(LowerByte(data[0])) |
                     static_cast<uint32_t>(LowerByte(data[1])) << 8 |
                     static_cast<uint32_t>(LowerByte(data[2])) << 16 |
                     static_cast<uint32_t>(LowerByte(data[3])) << 24;
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // The one to three bytes left after the whole words; a name of 7 bytes takes one round above
    // and enters at case 3. With none left, no case applies.
    switch (length) {
        case 3:
            h ^= static_cast<uint32_t>(LowerByte(data[2])) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint32_t>(LowerByte(data[1])) << 8;
            [[fallthrough]];
        case 1:
            h ^= LowerByte(data[0]);
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// Two seeds over the same text make a 64-bit key. The tables hold no names to compare, so both
// halves together are what identifies an entry.
NameHash HashPathNoCase(const char* text, size_t length, uint32_t seed1, uint32_t seed2) {
    return NameHash{MurmurHash2NoCase(text, length, seed1), MurmurHash2NoCase(text, length, seed2)};
}

// --- ArchiveInterface ---

bool ArchiveInterface::Lookup(const char* name, std::string* path, ArchiveRange* range) {
    int32_t offset = 0;
    int32_t size = 0;
    if (!FindEntry(name, &offset, &size)) {
        return false;
    }
    if (path != nullptr) {
        *path = GetFilePath();
    }
    if (range != nullptr) {
        // Marks the result as a part of the file at path, not the whole of it.
        range->enabled = 1;
        range->offset = offset;
        range->size = size;
    }
    return true;
}

bool ArchiveInterface::MapEntry(uint32_t entryOffset, uint32_t entrySize, int32_t* offset,
                                int32_t* size) const {
    if (range_.enabled) {
        // Cut to the archive's range, which the file system checked against
        // the file when it mounted it.
        const int64_t rangeSize = range_.size;
        // With a range at 1000 of size 500, an entry at 450 of size 100 becomes offset 1450, size
        // 50. One at 600 becomes offset 1500, size 0, and still counts as found.
        const int64_t start = std::min<int64_t>(rangeSize, entryOffset);
        int64_t length = entrySize;
        if (entryOffset > rangeSize) {
            length = 0;
        } else if (static_cast<int64_t>(entryOffset) + entrySize > rangeSize) {
            length = rangeSize - entryOffset;
        }
        *offset = static_cast<int32_t>(range_.offset + start);
        *size = static_cast<int32_t>(length);
        return true;
    }
    // An entry that runs past the end of the file is refused rather than
    // handed out as a range the reads would leave.
    if (static_cast<int64_t>(entryOffset) + entrySize > archiveSize_) {
        return false;
    }
    *offset = static_cast<int32_t>(entryOffset);
    *size = static_cast<int32_t>(entrySize);
    return true;
}

// --- HashedArchive ---

HashedArchive::HashedArchive(FileInterface* file, const ArchiveRange& range, bool keepDirectories,
                             const char* name)
    : keepDirectories_(keepDirectories) {
    range_ = range;
    uint8_t header[fmt::kHashedHeaderSize];
    // Either magic lets the table load; which one it was decides valid_ further down.
    if (file == nullptr || !ReadAt(file, 0, header, sizeof header) ||
        (std::memcmp(header, fmt::kHashedMagic, 8) != 0 &&
         std::memcmp(header, fmt::kHashedInfoMagic, 8) != 0)) {
        return;
    }
    archiveSize_ = MeasuredSize(file);
    const uint32_t count = ReadU32(header + fmt::kEntryCount);
    const uint32_t table =
        ReadU32(header + (keepDirectories_ ? fmt::kWholeNameTable : fmt::kLastComponentTable));
    // The count and the table come from the file: the table must lie inside
    // it before anything is allocated for it.
    const int64_t tableBytes = static_cast<int64_t>(count) * fmt::kEntrySize;
    // An offset of 0 means the file has no table of this kind. The INT32_MAX limit comes from the
    // arena and ReadAt, which are given 32-bit sizes.
    if (table == 0 || tableBytes > INT32_MAX ||
        static_cast<int64_t>(table) + tableBytes > archiveSize_) {
        return;
    }
    // Must ask for the same size and alignment as the Carve below, which takes its piece out of
    // what is reserved here.
    arena_.Reserve(static_cast<int32_t>(tableBytes), 4);
    if (!arena_.Allocate()) {
        return;
    }
    auto* raw = static_cast<uint8_t*>(arena_.Carve(static_cast<int32_t>(tableBytes), 4));
    if (raw == nullptr || !ReadAt(file, table, raw, static_cast<int32_t>(tableBytes))) {
        return;
    }
    // The table is read in place: each entry's four little-endian numbers
    // are turned round into host order.
    entries_ = reinterpret_cast<Entry*>(raw);
    // Converting in place works because all four numbers of an entry are read before it is stored.
    // An Entry must therefore be no larger than kEntrySize, or a store would run into the next
    // entry's unread bytes.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw + static_cast<size_t>(i) * fmt::kEntrySize;
        entries_[i] = Entry{ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12)};
    }
    // Reached once the whole table is in memory; the earlier returns leave loaded_ and valid_
    // untouched.
    count_ = count;
    seed1_ = ReadU32(header + fmt::kSeed1);
    seed2_ = ReadU32(header + fmt::kSeed2);
    path_ = file->GetName();
    name_ = name != nullptr ? name : "";
    loaded_ = true;
    // With the other magic the archive counts as loaded, but FindEntry and GetInfo answer false.
    valid_ = std::memcmp(header, fmt::kHashedMagic, 8) == 0;
    const uint32_t infoOffset = ReadU32(header + fmt::kInfoText);
    // The info block is optional: an offset of 0 or one past the end skips it and the archive
    // stays usable.
    if (infoOffset != 0 && infoOffset < archiveSize_) {
        hasInfo_ = true;
        char text[1024];
        // At most 1023 bytes, or what is left of the file: text at 4900 in an archive of 5000
        // bytes reads 100. The terminator is added here, so the file need not hold one.
        const int32_t length =
            static_cast<int32_t>(std::min<int64_t>(sizeof text - 1, archiveSize_ - infoOffset));
        if (ReadAt(file, infoOffset, text, length)) {
            text[length] = '\0';
            info_.info = text;
        }
        info_.value1 = static_cast<int32_t>(ReadU32(header + fmt::kInfoValue1));
        info_.value2 = static_cast<int32_t>(ReadU32(header + fmt::kInfoValue2));
        info_.flag1 = header[fmt::kInfoFlags] & 1;
        info_.flag2 = (header[fmt::kInfoFlags] >> 1) & 1;
    }
}

// A binary search, which needs the table sorted by hash1 and then hash2. The constructor keeps the
// order found in the file, so an archive must be written sorted or its entries are missed.
bool HashedArchive::FindEntry(const char* name, int32_t* offset, int32_t* size) {
    if (!valid_ || name == nullptr) {
        return false;
    }
    // Has to match the table that the constructor chose by the same flag, as the two tables hash
    // different forms of the name.
    const char* key = keepDirectories_ ? name : LastComponent(name);
    const NameHash hash = HashPathNoCase(key, std::strlen(key), seed1_, seed2_);
    const Entry* end = entries_ + count_;
    const Entry* found = std::lower_bound(
        static_cast<const Entry*>(entries_), end, hash, [](const Entry& e, NameHash h) {
            return e.hash1 != h.hash1 ? e.hash1 < h.hash1 : e.hash2 < h.hash2;
        });
    // lower_bound gives the first entry not below the hash, which may be a different one, so both
    // halves are compared.
    if (found == end || found->hash1 != hash.hash1 || found->hash2 != hash.hash2) {
        return false;
    }
    int32_t o = 0;
    int32_t s = 0;
    if (!MapEntry(found->offset, found->size, &o, &s)) {
        return false;
    }
    if (offset != nullptr) {
        *offset = o;
    }
    if (size != nullptr) {
        *size = s;
    }
    return true;
}

bool HashedArchive::GetInfo(ArchiveInfo* info) const {
    // Without info the caller's struct is left as it was.
    if (!valid_ || !hasInfo_ || info == nullptr) {
        return false;
    }
    *info = info_;
    return true;
}

// --- ZipArchive ---

ZipArchive::ZipArchive(FileInterface* file, const ArchiveRange& range, bool lowerCaseNames,
                       bool ignoreDirectories, const char* name)
    : path_(file != nullptr ? file->GetName() : ""),
      name_(name != nullptr ? name : ""),
      lowerCase_(lowerCaseNames),
      ignoreDirectories_(ignoreDirectories) {
    range_ = range;
    if (file == nullptr) {
        return;
    }
    archiveSize_ = MeasuredSize(file);
    if (archiveSize_ < 0) {
        return;
    }
    uint8_t tail[8];
    // An archive may end in a table of its entries, closed by 8 bytes: a magic and the table's
    // size. With it, one read replaces the walk over every header.
    if (archiveSize_ >= 8 && ReadAt(file, archiveSize_ - 8, tail, 8) &&
        std::memcmp(tail, fmt::kZipEndTableMagic, 4) == 0) {
        const uint32_t tableSize = ReadU32(tail + 4);
        // T counts the table with its last 8 bytes; it must fit in the file.
        if (tableSize > 8 && tableSize <= archiveSize_) {
            // A table that fails to parse makes the archive invalid; there is no falling back to
            // the headers. Entries added before the failure stay out of reach, as FindEntry tests
            // valid_ first.
            valid_ = ReadEndTable(file, tableSize);
            usedEndTable_ = valid_;
        }
    } else {
        WalkHeaders(file);
        // Set however far the walk got. If it stops at the first header, the directory is merely
        // empty.
        valid_ = true;
    }
    file->Seek(0, 0);
}

bool ZipArchive::ReadEndTable(FileInterface* file, uint32_t tableSize) {
    const int32_t bytes = static_cast<int32_t>(tableSize - 8);
    // This container aborts when its memory is refused, so the caller's check of the size against
    // the file must come first. An archive of 10000 bytes with a table size of 508 reads 500 bytes
    // from 9492.
    std::vector<uint8_t, InternalAllocator<uint8_t>> table(static_cast<size_t>(bytes));
    if (!ReadAt(file, archiveSize_ - tableSize, table.data(), bytes)) {
        return false;
    }
    size_t at = 0;
    const auto left = [&] { return table.size() - at; };
    if (left() < 4) {
        return false;
    }
    const uint32_t count = ReadU32(&table[at]);
    at += 4;
    // The smallest entry has an empty name: 22 bytes.
    if (static_cast<uint64_t>(count) * 22 > left()) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (left() < 4) {
            return false;
        }
        const uint32_t nameLength = ReadU32(&table[at]);
        // An overlong name ends the list but keeps the entries before it, and the table still
        // counts as read. Testing this first also keeps the sum with 18 below from wrapping.
        if (nameLength > static_cast<uint32_t>(fmt::kZipMaxNameLength)) {
            break;
        }
        at += 4;
        if (left() < nameLength + 18u) {
            return false;
        }
        Entry entry;
        entry.fullName.assign(reinterpret_cast<const char*>(&table[at]), nameLength);
        at += nameLength;
        entry.dataOffset = ReadU32(&table[at]);
        entry.flags = ReadU16(&table[at + 4]);
        entry.method = ReadU16(&table[at + 6]);
        entry.compressedSize = ReadU32(&table[at + 8]);
        entry.uncompressedSize = ReadU32(&table[at + 12]);
        entry.extraLength = ReadU16(&table[at + 16]);
        at += 18;
        // The table does not carry these fields, so they get fixed fillers.
        entry.signature = fmt::kZipAltSignature;
        entry.version = 0xFFFF;
        entry.time = 0xFFFF;
        entry.date = 0xFFFF;
        entry.crc = 0xFFFFFFFFu;
        entry.nameLength = static_cast<uint16_t>(nameLength);
        AddEntry(std::move(entry));
    }
    return true;
}

// Steps from one local header to the next, adding entries until something other than a header
// turns up, a read fails or the archive ends. Entries found before that point are kept.
void ZipArchive::WalkHeaders(FileInterface* file) {
    int64_t position = 0;
    for (;;) {
        uint8_t header[fmt::kZipLocalHeaderSize];
        if (position + fmt::kZipLocalHeaderSize > archiveSize_ ||
            !ReadAt(file, position, header, sizeof header)) {
            return;
        }
        const uint32_t signature = ReadU32(header);
        if (signature != fmt::kZipLocalSignature && signature != fmt::kZipAltSignature) {
            return;
        }
        Entry entry;
        entry.signature = signature;
        entry.version = ReadU16(header + 4);
        entry.flags = ReadU16(header + 6);
        entry.method = ReadU16(header + 8);
        entry.time = ReadU16(header + 10);
        entry.date = ReadU16(header + 12);
        entry.crc = ReadU32(header + 14);
        entry.compressedSize = ReadU32(header + 18);
        entry.uncompressedSize = ReadU32(header + 22);
        entry.nameLength = ReadU16(header + 26);
        entry.extraLength = ReadU16(header + 28);
        position += fmt::kZipLocalHeaderSize;
        // Checked before the name is read, so that name and extra field lie inside the archive.
        if (position + entry.nameLength + entry.extraLength > archiveSize_) {
            return;
        }
        entry.fullName.resize(entry.nameLength);
        if (!ReadAt(file, position, entry.fullName.data(), entry.nameLength)) {
            return;
        }
        position += entry.nameLength + entry.extraLength;
        // With this flag the checksum and sizes come from a descriptor read right after the extra
        // field, and the data starts behind it. They replace the header's values, and the step to
        // the next header relies on them.
        if (entry.flags & fmt::kZipDescriptorFlag) {
            uint8_t descriptor[fmt::kZipDescriptorSize];
            if (!ReadAt(file, position, descriptor, sizeof descriptor)) {
                return;
            }
            entry.crc = ReadU32(descriptor);
            entry.compressedSize = ReadU32(descriptor + 4);
            entry.uncompressedSize = ReadU32(descriptor + 8);
            position += fmt::kZipDescriptorSize;
        }
        // Data must start inside the archive; one that runs past its end is
        // cut to a mounted range, or refused at lookup without one.
        if (position > archiveSize_) {
            return;
        }
        entry.dataOffset = static_cast<uint32_t>(position);
        // The stored length leads to the next header, so it is the compressed size that counts
        // here, even for entries that lookup refuses.
        position += entry.compressedSize;
        AddEntry(std::move(entry));
    }
}

// Derives the key that FindEntry will search for; both must lower and shorten names alike. With
// both options on, "sfx/Hit.wav" gets directory "sfx" and key "hit.wav".
void ZipArchive::AddEntry(Entry entry) {
    if (lowerCase_) {
        for (char& c : entry.fullName) {
            c = static_cast<char>(LowerByte(c));
        }
    }
    const size_t slash = entry.fullName.rfind('/');
    entry.directory = slash == std::string::npos ? std::string() : entry.fullName.substr(0, slash);
    const std::string last =
        slash == std::string::npos ? entry.fullName : entry.fullName.substr(slash + 1);
    entry.key = ignoreDirectories_ ? last : entry.fullName;
    // A later entry with the same key replaces the earlier one, which happens easily when
    // directories are ignored and two folders hold the same file name.
    directory_[entry.key] = std::move(entry);
}

bool ZipArchive::FindEntry(const char* name, int32_t* offset, int32_t* size) {
    if (!valid_ || name == nullptr) {
        return false;
    }
    std::string key = ignoreDirectories_ ? LastComponent(name) : name;
    if (lowerCase_) {
        for (char& c : key) {
            c = static_cast<char>(LowerByte(c));
        }
    }
    const auto found = directory_.find(key);
    // Method 0 is stored data. A compressed entry counts as not found, because the answer is a
    // plain byte range and nothing here unpacks it.
    if (found == directory_.end() || found->second.method != 0) {
        return false;
    }
    int32_t o = 0;
    int32_t s = 0;
    if (!MapEntry(found->second.dataOffset, found->second.uncompressedSize, &o, &s)) {
        return false;
    }
    if (offset != nullptr) {
        *offset = o;
    }
    if (size != nullptr) {
        *size = s;
    }
    return true;
}

// --- FolderArchive ---

FolderArchive::FolderArchive(const char* folder, int32_t count, const char* const* fileNames,
                             bool keepDirectories, const char* name)
    : folder_(folder != nullptr ? folder : ""),
      name_(name != nullptr ? name : ""),
      keepDirectories_(keepDirectories) {
    // Adds the separator so that names can simply be appended. An empty folder stays empty, which
    // leaves the file names as they were given.
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') {
        folder_.push_back('/');
    }
    if (folder == nullptr || count <= 0 || fileNames == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const char* file = fileNames[i];
        if (file == nullptr) {
            continue;
        }
        const NameHash hash = KeyHash(file);
        // Keeps an offset, not a pointer, because paths_ may move as it grows. With folder "snd/",
        // the files "a.wav" and "b.wav" start at 0 and 10, each path ending in its own zero.
        records_.push_back(Record{hash.hash1, hash.hash2, static_cast<uint32_t>(paths_.size())});
        paths_ += folder_;
        paths_ += file;
        paths_.push_back('\0');
    }
    // Lookup's binary search needs this order. The stable sort keeps names with equal hashes in
    // the order given, so the first one listed wins.
    std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
        return a.hash1 != b.hash1 ? a.hash1 < b.hash1 : a.hash2 < b.hash2;
    });
}

// Used for both storing and searching, so the two cannot drift apart. The folder is not part of
// the key: callers ask by the name they passed in the list.
NameHash FolderArchive::KeyHash(const char* name) const {
    const char* key = keepDirectories_ ? name : LastComponent(name);
    return HashPathNoCase(key, std::strlen(key), fmt::kFolderSeed1, fmt::kFolderSeed2);
}

bool FolderArchive::Lookup(const char* name, std::string* path, ArchiveRange* range) {
    if (name == nullptr) {
        return false;
    }
    const NameHash hash = KeyHash(name);
    const auto found =
        std::lower_bound(records_.begin(), records_.end(), hash, [](const Record& r, NameHash h) {
            return r.hash1 != h.hash1 ? r.hash1 < h.hash1 : r.hash2 < h.hash2;
        });
    // Names are told apart by their two hashes alone; the stored path is not compared.
    if (found == records_.end() || found->hash1 != hash.hash1 || found->hash2 != hash.hash2) {
        return false;
    }
    if (path != nullptr) {
        *path = paths_.c_str() + found->offset;
    }
    // Reset to the default, as the entry is a file of its own and not a piece of one.
    if (range != nullptr) {
        *range = ArchiveRange{};
    }
    return true;
}

}  // namespace sonmo
