#include "vertix/io/pak_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "archive_bytes.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/descriptor_read_file.h"
#include "vertix/io/disk_read_file.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace fmt = format;

namespace {

// The descriptor the entries of one archive on disk share, with the archive's
// full path, from which each entry's own is made when it is asked for.
class CPakDescriptor : public CSharedDescriptor {
public:
    explicit CPakDescriptor(const char* path) : CSharedDescriptor(path), path_(path ? path : "") {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An entry of an archive on disk: a window of the shared descriptor read with
// one pread per read, straight into the caller's buffer. It behaves as a
// sub-range file over a descriptor file positioned at the entry would, in one
// object and without copying the archive's names into every entry: its full
// path (the archive's, a '/' and its name) is only made when asked for.
class CPakEntryReadFile final : public IReadFile {
public:
    CPakEntryReadFile(CPakDescriptor* descriptor, std::string_view name, int64_t offset,
                      int64_t length)
        : descriptor_(descriptor) {
        setName(name.data(), name.size());
        start_ = std::clamp<int64_t>(offset, 0, descriptor->size());
        // A length taken from a damaged archive must not wrap the end around.
        if (__builtin_add_overflow(start_, std::max<int64_t>(length, 0), &end_)) {
            end_ = std::numeric_limits<int64_t>::max();
        }
        position_ = start_;
    }

    int32_t read(void* buffer, uint32_t size) override {
        if (position_ >= end_) {
            return 0;
        }
        const int64_t count = std::min<int64_t>(size, end_ - position_);
        const int32_t got = descriptor_->readAt(buffer, static_cast<uint32_t>(count), position_);
        if (got > 0) {
            position_ += got;
        }
        return got;
    }

    // Reads at once and calls the completion before answering.
    bool readAsyncAt(void* buffer, uint32_t size, int64_t position, ReadCompletion completion,
                     void* user) override {
        int64_t absolute = 0;
        if (position < 0 || __builtin_add_overflow(start_, position, &absolute) ||
            absolute >= end_) {
            return false;
        }
        const int64_t count = std::min<int64_t>(size, end_ - absolute);
        position_ = absolute + count;
        if (buffer == nullptr || absolute > descriptor_->size()) {
            return false;
        }
        const int32_t got = descriptor_->readAt(buffer, static_cast<uint32_t>(count), absolute);
        if (completion) {
            completion(got, got < count, this, user);
        }
        return true;
    }

    bool seek(int64_t position, bool relative) override {
        int64_t target = 0;
        if (relative) {
            // Clamped at both ends: a window never shows bytes of the archive
            // that lie outside its range.
            if (__builtin_add_overflow(position_, position, &target)) {
                target = position < 0 ? start_ : end_;
            }
            target = std::clamp(target, start_, end_);
        } else if (position < 0 || __builtin_add_overflow(start_, position, &target) ||
                   target > end_) {
            return false;
        }
        if (target > descriptor_->size()) {
            return false;
        }
        position_ = target;
        return true;
    }

    Ref<IReadFile> clone(bool keepPosition) override {
        Ref<CPakEntryReadFile> copy(new CPakEntryReadFile(*this));
        if (!keepPosition) {
            copy->position_ = start_;
        }
        return copy;
    }

    int64_t getSize() const override { return end_ - start_; }
    int64_t getPos() const override { return position_ - start_; }
    const char* getFileName() const override {
        return nameLength_ <= kInlineName ? inlineName_ : longName_.c_str();
    }
    void setFileName(const char* name) override {
        // The full path keeps the name the entry was opened with.
        getFullPath();
        setName(name ? name : "", name ? std::strlen(name) : 0);
    }
    const char* getFullPath() const override {
        if (fullPath_.empty()) {
            fullPath_.reserve(descriptor_->path().size() + 1 + nameLength_);
            fullPath_ = descriptor_->path();
            fullPath_ += '/';
            fullPath_.append(getFileName(), nameLength_);
        }
        return fullPath_.c_str();
    }
    const void* getMemory(int64_t* = nullptr) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

private:
    CPakEntryReadFile(const CPakEntryReadFile& other)
        : IReadFile(other),
          descriptor_(other.descriptor_),
          fullPath_(other.fullPath_),
          start_(other.start_),
          end_(other.end_),
          position_(other.position_) {
        setName(other.getFileName(), other.nameLength_);
    }

    // A stored name has at most 56 bytes: it is kept in the object itself, and
    // only a longer name given later takes a string of its own.
    static constexpr size_t kInlineName = fmt::kPakNameSize;
    void setName(const char* name, size_t length) {
        nameLength_ = length;
        if (length <= kInlineName) {
            std::memcpy(inlineName_, name, length);
            inlineName_[length] = '\0';
            longName_.clear();
        } else {
            longName_.assign(name, length);
        }
    }

    Ref<CPakDescriptor> descriptor_;
    char inlineName_[kInlineName + 1];
    size_t nameLength_ = 0;
    std::string longName_;
    // Made from the archive's path and the entry's name the first time it is
    // asked for, or before the name changes.
    mutable std::string fullPath_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    int64_t position_ = 0;
};

}  // namespace

// A record in the sort: its key, then its place in the directory's order.
struct CPakArchiveReader::SRecord {
    uint64_t key;
    uint32_t place;
};

CPakArchiveReader::CPakArchiveReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : file_(file), ignoreCase_(ignoreCase), ignorePaths_(ignorePaths) {
    if (!file_) {
        return;
    }
    readDirectory();
    // Entries of an archive on disk read through one descriptor shared by
    // all of them, each with its own position, instead of a reopened copy of
    // the archive per entry.
    if (!inOrder_.empty() && dynamic_cast<CReadFile*>(file_.get()) != nullptr) {
        Ref<CSharedDescriptor> descriptor(new CPakDescriptor(file_->getFullPath()));
        if (descriptor->isOpen() && descriptor->size() == file_->getSize()) {
            descriptor_ = std::move(descriptor);
        }
    }
}

CPakArchiveReader::~CPakArchiveReader() = default;

namespace {

// The eight bytes of `name` from `at` on as a big-endian number, zeros past
// its end. Of two names that agree in their first `at` bytes, the one with
// the smaller key comes first byte-wise (a name holds no zero byte, so one
// that ends sorts before any that goes on); equal keys leave it open.
uint64_t keyAt(std::string_view name, size_t at) {
    if (at + 8 <= name.size()) {
        return __builtin_bswap64(detail::load64(name.data() + at));
    }
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (at + i < name.size()) {
            key |= static_cast<unsigned char>(name[at + i]);
        }
    }
    return key;
}

// The position of the last '/' of a stored name, or npos; one at the very
// first position alone does not count.
size_t storedSeparator(std::string_view name) {
    const size_t at = name.rfind('/');
    return at == 0 ? std::string_view::npos : at;
}

}  // namespace

const std::vector<SPakFileEntry>& CPakArchiveReader::sortedEntries() const {
    if (!sorted_.load(std::memory_order_acquire)) {
        std::call_once(sortOnce_, [this] { sortEntries(); });
    }
    return entries_;
}

void CPakArchiveReader::sortEntries() const {
    if (inOrder_.empty()) {
        sorted_.store(true, std::memory_order_release);
        return;
    }
    // Names in one archive mostly share a long folder prefix: the keys start
    // after it, so that most comparisons are one of two numbers.
    const std::string_view first = inOrder_.front().lookup();
    size_t prefix = first.size();
    for (const SInOrder& record : inOrder_) {
        const std::string_view lookup = record.lookup();
        const size_t limit = std::min(prefix, lookup.size());
        size_t same = 0;
        while (same + 8 <= limit &&
               detail::load64(lookup.data() + same) == detail::load64(first.data() + same)) {
            same += 8;
        }
        while (same < limit && lookup[same] == first[same]) {
            ++same;
        }
        prefix = same;
    }
    std::vector<SRecord> records(inOrder_.size());
    for (uint32_t place = 0; place < inOrder_.size(); ++place) {
        records[place] = SRecord{keyAt(inOrder_[place].lookup(), prefix), place};
    }
    // Entries with one name keep the directory's order, so that the first
    // of them in the directory is the first sorted, the one that stands for
    // all.
    std::sort(records.begin(), records.end(), [this](const SRecord& a, const SRecord& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        const int order = inOrder_[a.place].lookup().compare(inOrder_[b.place].lookup());
        return order != 0 ? order < 0 : a.place < b.place;
    });
    // Each entry is made once, its names views of the block of names.
    entries_.reserve(records.size());
    placeOf_.resize(records.size());
    sortedOf_.resize(records.size());
    for (uint32_t i = 0; i < records.size(); ++i) {
        const SInOrder& record = inOrder_[records[i].place];
        entries_.push_back(SPakFileEntry{record.stored(), record.lookup(),
                                         std::string_view(record.name, record.pathLength),
                                         record.offset, record.length});
        placeOf_[i] = records[i].place;
        sortedOf_[records[i].place] = i;
    }
    sorted_.store(true, std::memory_order_release);
}

void CPakArchiveReader::indexEntries() {
    slots_.clear();
    if (inOrder_.empty()) {
        return;
    }
    size_t size = 16;
    while (size < 2 * inOrder_.size()) {
        size *= 2;
    }
    const size_t mask = size - 1;
    slots_.assign(size, SSlot{});
    // Names crafted to collide would make each look-up a walk: past a few
    // probes an entry on average, look-ups search the sorted entries instead.
    size_t probes = 0;
    const size_t probeLimit = 4 * inOrder_.size() + 64;
    for (uint32_t place = 0; place < inOrder_.size(); ++place) {
        SInOrder& record = inOrder_[place];
        const std::string_view lookup = record.lookup();
        const uint64_t hash = detail::hashName(lookup);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        for (size_t at = hash & mask;; at = (at + 1) & mask, ++probes) {
            if (probes > probeLimit) {
                slots_.clear();
                // Which records come first with their names, from the
                // sorted order instead.
                const std::vector<SPakFileEntry>& sorted = sortedEntries();
                for (uint32_t i = 0; i < sorted.size(); ++i) {
                    inOrder_[placeOf_[i]].first =
                        i == 0 || sorted[i - 1].lookupName != sorted[i].lookupName;
                }
                return;
            }
            const SSlot held = slots_[at];
            if (held.entry == 0) {
                slots_[at] = SSlot{place + 1, tag};
                break;
            }
            // Of entries with one name, the first in the directory stands
            // for all.
            if (held.tag == tag && inOrder_[held.entry - 1].lookup() == lookup) {
                record.first = false;
                break;
            }
        }
    }
}

void CPakArchiveReader::readDirectory() {
    uint8_t raw[fmt::kPakHeaderSize] = {};
    const int32_t got = file_->read(raw, sizeof(raw));
    (void)got;  // a shorter file leaves the rest of the header zero
    std::memcpy(header_.tag, raw, 4);
    header_.directoryOffset = static_cast<int32_t>(detail::readLe32(raw + 4));
    header_.directoryLength = detail::readLe32(raw + 8);
    if (header_.tag[0] != 'P' || header_.tag[1] != 'A') {
        return;
    }

    const char* archiveName = file_->getFileName();
    const int64_t fileSize = file_->getSize();
    const int64_t count = header_.directoryLength / fmt::kPakRecordSize;
    const int64_t directoryBytes = count * static_cast<int64_t>(fmt::kPakRecordSize);
    // The directory is checked against the file before anything of the size
    // it claims is allocated.
    if (header_.directoryOffset < 0 || header_.directoryOffset > fileSize ||
        directoryBytes > fileSize - header_.directoryOffset || directoryBytes > INT32_MAX) {
        logf(ELL_ERROR, "PAK archive %s: directory lies outside the file", archiveName);
        return;
    }
    if (count == 0) {
        return;
    }
    std::unique_ptr<uint8_t[]> directory(new (std::nothrow)
                                             uint8_t[static_cast<size_t>(directoryBytes)]);
    if (!directory) {
        logf(ELL_ERROR, "PAK archive %s: not enough memory for its directory", archiveName);
        return;
    }
    if (!file_->seek(header_.directoryOffset, false) ||
        file_->read(directory.get(), static_cast<uint32_t>(directoryBytes)) != directoryBytes) {
        logf(ELL_ERROR, "PAK archive %s: cannot read its directory", archiveName);
        return;
    }

    // The names go into one block, each followed by a zero byte; the records
    // point into the directory until the block is filled.
    inOrder_.reserve(static_cast<size_t>(count));
    size_t nameBytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* bytes = directory.get() + i * fmt::kPakRecordSize;
        const char* name = reinterpret_cast<const char*>(bytes);
        SInOrder record;
        record.name = name;
        record.storedLength = static_cast<uint8_t>(::strnlen(name, fmt::kPakNameSize));
        record.offset = static_cast<int32_t>(detail::readLe32(bytes + fmt::kPakNameSize));
        record.length = static_cast<int32_t>(detail::readLe32(bytes + fmt::kPakNameSize + 4));
        if (record.offset < 0 || record.length < 0 || record.offset > fileSize ||
            record.length > fileSize - record.offset) {
            logf(ELL_ERROR, "PAK archive %s: entry %.*s lies outside the file", archiveName,
                 static_cast<int>(record.storedLength), name);
            continue;
        }
        const size_t at = storedSeparator(record.stored());
        record.pathLength = at != std::string_view::npos ? static_cast<uint8_t>(at + 1) : 0;
        record.lookupStart = ignorePaths_ ? record.pathLength : 0;
        record.first = true;
        inOrder_.push_back(record);
        nameBytes += record.storedLength + size_t{1};
    }
    if (inOrder_.empty()) {
        return;
    }
    names_.reset(new (std::nothrow) char[nameBytes]);
    if (!names_) {
        logf(ELL_ERROR, "PAK archive %s: not enough memory for its names", archiveName);
        inOrder_.clear();
        return;
    }
    char* at = names_.get();
    for (SInOrder& record : inOrder_) {
        std::memcpy(at, record.name, record.storedLength);
        at[record.storedLength] = '\0';
        record.name = at;
        at += record.storedLength + size_t{1};
    }
    indexEntries();
}

int32_t CPakArchiveReader::findFile(const char* name) const {
    const SFound found = locate(name);
    if (found.place < 0) {
        return -1;
    }
    sortedEntries();
    return static_cast<int32_t>(sortedOf_[static_cast<size_t>(found.place)]);
}

CPakArchiveReader::SFound CPakArchiveReader::locate(const char* name) const {
    // Lookups compare case-sensitively whatever the case flag says: the
    // archives this reads were written with the names their callers ask for.
    // With ignorePaths the name is cut after its last separator, '/' or '\'
    // (one at the very first position alone does not count), in place.
    std::string_view key = name != nullptr ? std::string_view(name) : std::string_view();
    if (ignorePaths_) {
        // One scan from the end for either separator.
        size_t at = key.size();
        while (at > 0 && key[at - 1] != '/' && key[at - 1] != '\\') {
            --at;
        }
        if (at > 1) {
            key.remove_prefix(at);
        }
    }
    SFound found;
    if (inOrder_.empty()) {
        return found;
    }
    const auto answer = [this, &found](uint32_t place) {
        const SInOrder& record = inOrder_[place];
        found.place = static_cast<int32_t>(place);
        found.lookupName = record.lookup();
        found.offset = record.offset;
        found.length = record.length;
        last_.store(place, std::memory_order_relaxed);
        return found;
    };
    // The record after the one found last in the directory's order, then,
    // once the entries are sorted, the sorted entry after it; of records
    // with one name the first stands for all, so a guess answers only when
    // it is that first one.
    const uint32_t last = last_.load(std::memory_order_relaxed);
    const uint32_t next = last + 1;
    if (next < inOrder_.size() && inOrder_[next].first && inOrder_[next].lookup() == key) {
        return answer(next);
    }
    if (last < inOrder_.size() && sorted_.load(std::memory_order_acquire)) {
        const uint32_t sortedNext = sortedOf_[last] + 1;
        if (sortedNext < placeOf_.size()) {
            const uint32_t place = placeOf_[sortedNext];
            if (inOrder_[place].first && inOrder_[place].lookup() == key) {
                return answer(place);
            }
        }
    }
    const int32_t place = lookUp(key);
    return place >= 0 ? answer(static_cast<uint32_t>(place)) : found;
}

int32_t CPakArchiveReader::lookUp(std::string_view key) const {
    if (slots_.empty()) {
        const std::vector<SPakFileEntry>& sorted = sortedEntries();
        const auto found =
            std::lower_bound(sorted.begin(), sorted.end(), key,
                             [](const SPakFileEntry& entry, std::string_view wanted) {
                                 return entry.lookupName < wanted;
                             });
        return found != sorted.end() && found->lookupName == key
                   ? static_cast<int32_t>(placeOf_[static_cast<size_t>(found - sorted.begin())])
                   : -1;
    }
    const uint64_t hash = detail::hashName(key);
    const auto tag = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const SSlot held = slots_[at];
        if (held.entry == 0) {
            return -1;
        }
        if (held.tag == tag && inOrder_[held.entry - 1].lookup() == key) {
            return static_cast<int32_t>(held.entry - 1);
        }
    }
}

Ref<IReadFile> CPakArchiveReader::openFile(const char* name) {
    const SFound entry = locate(name);
    if (entry.place < 0) {
        return {};
    }
    if (descriptor_) {
        return Ref<IReadFile>(new CPakEntryReadFile(static_cast<CPakDescriptor*>(descriptor_.get()),
                                                    entry.lookupName, entry.offset, entry.length));
    }
    if (!file_->seek(entry.offset, false)) {
        return {};
    }
    return createSubRangeReadFile(entry.lookupName.data(), file_.get(), entry.length);
}

}  // namespace vertix::io
