#include "vertix/io/pak_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <memory>
#include <new>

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
    CPakEntryReadFile(CPakDescriptor* descriptor, const std::string& name, int64_t offset,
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

CPakArchiveReader::CPakArchiveReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : file_(file), ignoreCase_(ignoreCase), ignorePaths_(ignorePaths) {
    if (!file_) {
        return;
    }
    readDirectory();
    // Entries of an archive on disk read through one descriptor shared by
    // all of them, each with its own position, instead of a reopened copy of
    // the archive per entry.
    if (!entries_.empty() && dynamic_cast<CReadFile*>(file_.get()) != nullptr) {
        Ref<CSharedDescriptor> descriptor(new CPakDescriptor(file_->getFullPath()));
        if (descriptor->isOpen() && descriptor->size() == file_->getSize()) {
            descriptor_ = std::move(descriptor);
        }
    }
    sortEntries();
}

CPakArchiveReader::~CPakArchiveReader() = default;

namespace {

// The eight bytes of `name` from `at` on as a big-endian number, zeros past
// its end. Of two names that agree in their first `at` bytes, the one with
// the smaller key comes first byte-wise (a name holds no zero byte, so one
// that ends sorts before any that goes on); equal keys leave it open.
uint64_t keyAt(std::string_view name, size_t at) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (at + i < name.size()) {
            key |= static_cast<unsigned char>(name[at + i]);
        }
    }
    return key;
}

// A heap sort in Floyd's form: the hole left at the top walks down to a leaf
// along the larger children, chosen without a branch, and the displaced
// element climbs back from there, mostly a step or two. The usual form's test
// of the element against the larger child at every level goes either way at
// random, and its mispredictions were most of the time of the sort.
template <class T, class Less>
void heapSort(T* items, size_t count, Less less) {
    auto settle = [&](size_t hole, size_t end, T value) {
        const size_t top = hole;
        size_t child = 2 * hole + 2;
        while (child < end) {
            child -= static_cast<size_t>(less(items[child], items[child - 1]));
            items[hole] = items[child];
            hole = child;
            child = 2 * hole + 2;
        }
        if (child == end) {
            items[hole] = items[end - 1];
            hole = end - 1;
        }
        while (hole > top) {
            const size_t parent = (hole - 1) / 2;
            if (!less(items[parent], value)) {
                break;
            }
            items[hole] = items[parent];
            hole = parent;
        }
        items[hole] = value;
    };
    if (count < 2) {
        return;
    }
    for (size_t i = count / 2; i-- > 0;) {
        settle(i, count, items[i]);
    }
    for (size_t end = count - 1; end > 0; --end) {
        const T value = items[end];
        items[end] = items[0];
        settle(0, end, value);
    }
}

}  // namespace

void CPakArchiveReader::sortEntries() {
    keyPrefix_ = 0;
    keys_.clear();
    if (entries_.empty()) {
        return;
    }
    // Names in one archive mostly share a long folder prefix: the keys start
    // after it, so that most comparisons are one of two numbers.
    const std::string& first = entries_.front().lookupName;
    size_t prefix = first.size();
    for (const SPakFileEntry& entry : entries_) {
        const size_t limit = std::min(prefix, entry.lookupName.size());
        size_t same = 0;
        while (same < limit && entry.lookupName[same] == first[same]) {
            ++same;
        }
        prefix = same;
    }
    keyPrefix_ = prefix;
    struct Slot {
        uint64_t key;
        uint32_t index;
    };
    std::vector<Slot> order(entries_.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = Slot{keyAt(entries_[i].lookupName, prefix), i};
    }
    if (entries_.size() >= 2) {
        // A heap sort of keys and indices by lookup name, then one move of
        // each entry to its place, rather than moving the records (three
        // strings each) at every step of the sort.
        auto byLookup = [this](const Slot& a, const Slot& b) {
            if (a.key != b.key) {
                return a.key < b.key;
            }
            return entries_[a.index].lookupName < entries_[b.index].lookupName;
        };
        heapSort(order.data(), order.size(), byLookup);
    }
    keys_.reserve(order.size());
    for (const Slot& slot : order) {
        keys_.push_back(slot.key);
    }
    // Place k takes the entry at order[k]: each cycle of that permutation is
    // walked once, every entry moved once, a place marked done by naming
    // itself.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start].index == start) {
            continue;
        }
        SPakFileEntry held = std::move(entries_[start]);
        size_t place = start;
        while (order[place].index != start) {
            const size_t from = order[place].index;
            entries_[place] = std::move(entries_[from]);
            order[place].index = static_cast<uint32_t>(place);
            place = from;
        }
        entries_[place] = std::move(held);
        order[place].index = static_cast<uint32_t>(place);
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

    entries_.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = directory.get() + i * fmt::kPakRecordSize;
        SPakFileEntry entry;
        const char* name = reinterpret_cast<const char*>(record);
        entry.storedName.assign(name, ::strnlen(name, fmt::kPakNameSize));
        entry.offset = static_cast<int32_t>(detail::readLe32(record + fmt::kPakNameSize));
        entry.length = static_cast<int32_t>(detail::readLe32(record + fmt::kPakNameSize + 4));
        if (entry.offset < 0 || entry.length < 0 || entry.offset > fileSize ||
            entry.length > fileSize - entry.offset) {
            logf(ELL_ERROR, "PAK archive %s: entry %s lies outside the file", archiveName,
                 entry.storedName.c_str());
            continue;
        }
        detail::splitStoredName(entry.storedName, ignorePaths_, entry.lookupName, entry.path);
        entries_.push_back(std::move(entry));
    }
}

int32_t CPakArchiveReader::findFile(const char* name) const {
    // Lookups compare case-sensitively whatever the case flag says: the
    // archives this reads were written with the names their callers ask for.
    // Without ignorePaths the name is its own lookup form: no copy is made.
    std::string cut;
    if (ignorePaths_) {
        cut = detail::lookupForm(name, false, true);
    }
    const std::string_view key = ignorePaths_ ? std::string_view(cut)
                                 : name != nullptr ? std::string_view(name)
                                                   : std::string_view();
    // Every lookup name starts with the entries' common prefix: a name that
    // doesn't can match none, and the others are searched by their key first.
    if (entries_.empty() || key.size() < keyPrefix_ ||
        key.compare(0, keyPrefix_, entries_.front().lookupName, 0, keyPrefix_) != 0) {
        return -1;
    }
    const uint64_t wanted = keyAt(key, keyPrefix_);
    size_t low = 0;
    size_t count = entries_.size();
    while (count > 0) {
        const size_t half = count / 2;
        const size_t middle = low + half;
        const bool before = keys_[middle] != wanted ? keys_[middle] < wanted
                                                    : entries_[middle].lookupName < key;
        if (before) {
            low = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (low == entries_.size() || entries_[low].lookupName != key) {
        return -1;
    }
    return static_cast<int32_t>(low);
}

Ref<IReadFile> CPakArchiveReader::openFile(const char* name) {
    const int32_t index = findFile(name);
    if (index < 0) {
        return {};
    }
    const SPakFileEntry& entry = entries_[static_cast<size_t>(index)];
    if (descriptor_) {
        return Ref<IReadFile>(new CPakEntryReadFile(static_cast<CPakDescriptor*>(descriptor_.get()),
                                                    entry.lookupName, entry.offset, entry.length));
    }
    if (!file_->seek(entry.offset, false)) {
        return {};
    }
    return createSubRangeReadFile(entry.lookupName.c_str(), file_.get(), entry.length);
}

}  // namespace vertix::io
