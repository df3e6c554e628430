// The package stream, its cursors and the buffer pool. Sizes and offsets from
// the package are checked in 64 bits against the file before use.
#include "VehicleSounds/vs_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "sonmo/file_system.h"
#include "sonmo_memory.h"

namespace vehicle_sounds {

namespace {

// Opens a sound package, copies its checked header into memory and hands out cursors over single
// segments. The constructor measures the file before ParseHeader runs, because the header size and
// later each segment's bounds are held against that length. Cursors of one stream share its file
// and mutex: the plain kind seeks again before each read, the buffered kind reads once in Init and
// then works from the pool. The pool counts references by id and frees a block with its last one.
// Cursors keep a bare pointer to their stream, so it has to outlive their use.
int32_t LittleInt32(const uint8_t* bytes) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

// ---- VSStream ----

VSStream::VSStream(const char* path, int32_t kind)
    : path_(path != nullptr ? path : ""), kind_(kind) {
    sonmo::FileSystemInterface* files = sonmo::SonmoNewFileSystem();
    if (files == nullptr || path == nullptr) {
        return;
    }
    // Both kinds read only: a read-write mode that creates the file would
    // empty the package.
    file_ = files->OpenFile(path, 6);
    if (file_ == nullptr) {
        return;
    }
    // If the end cannot be reached fileSize_ stays 0, and ParseHeader then refuses the package,
    // since a header of at least 24 bytes exceeds 0.
    if (file_->Seek(0, 2) == 0) {
        fileSize_ = file_->Tell();
    }
    file_->Seek(0, 0);
    // Without a header headerSize_ stays 0, so CreateNewCursor gives null and ReadBytes fails for
    // such a stream.
    if (kind_ != 0) {
        opened_ = true;
        return;
    }
    opened_ = ParseHeader();
    // A refused package is closed here and file_ cleared, which keeps the destructor from closing
    // it a second time.
    if (!opened_) {
        files->CloseFile(file_);
        file_ = nullptr;
    }
}

VSStream::~VSStream() {
    if (file_ != nullptr) {
        sonmo::SonmoNewFileSystem()->CloseFile(file_);
    }
    sonmo::SonmoFree(header_);
}

// Reads the fixed 24 bytes first, since they tell how long the whole header area is, then reads
// that area again from byte 0 into header_. headerSize_ is set as the last step, so a failure on
// the way leaves it 0 and no cursor can be made.
bool VSStream::ParseHeader() {
    sonmo::MutexHold hold(mutex_);
    if (file_->Tell() != 0 && file_->Seek(0, 0) != 0) {
        std::fprintf(stderr, "vehicle sound package: %s: cannot be read from its start\n", Path());
        return false;
    }
    uint8_t fixed[zwvs::kFixedHeaderBytes];
    const int64_t got = file_->Read(fixed, 1, zwvs::kFixedHeaderBytes);
    // Four bytes are enough to tell a foreign file from a package cut short, which gets its own
    // message below.
    if (got < 4 || std::memcmp(fixed, zwvs::kMagic, 4) != 0) {
        std::fprintf(stderr, "vehicle sound package: %s: not a vehicle sound package\n", Path());
        return false;
    }
    if (got != zwvs::kFixedHeaderBytes) {
        std::fprintf(stderr, "vehicle sound package: %s: the file ends inside its %d-byte header\n",
                     Path(), zwvs::kFixedHeaderBytes);
        return false;
    }
    // Layout of the fixed part: magic at 0, version text at 8, header size at 16, a reserved value
    // at 20. Bytes 4 to 7 are not looked at.
    std::memcpy(version_, fixed + 8, 8);
    for (int32_t i = 0; i < zwvs::kVersionCount; ++i) {
        char padded[8] = {};
        // The known version is padded with zeros to 8 bytes and compared whole, so "0.0.3"
        // followed by anything but zeros does not match. A match on "0.0.3" gives index 2.
        std::memcpy(padded, zwvs::kVersions[i], std::strlen(zwvs::kVersions[i]));
        if (std::memcmp(padded, version_, 8) == 0) {
            versionIndex_ = i;
        }
    }
    if (versionIndex_ < 0) {
        // The version as text, up to its padding; what is not printable shows as '?'.
        char shown[9] = {};
        for (int32_t i = 0; i < 8 && version_[i] != '\0'; ++i) {
            shown[i] = version_[i] >= 0x20 && version_[i] < 0x7F ? version_[i] : '?';
        }
        std::fprintf(stderr, "vehicle sound package: %s: version \"%s\" is not one it reads\n",
                     Path(), shown);
        return false;
    }
    headerSizeAsRead_ = LittleInt32(fixed + 16);
    reserved_ = LittleInt32(fixed + 20);
    // The header area holds at least its own fixed part and lies in the file.
    if (headerSizeAsRead_ < zwvs::kFixedHeaderBytes || headerSizeAsRead_ > fileSize_) {
        std::fprintf(stderr, "vehicle sound package: %s: header size %d does not fit the file\n",
                     Path(), headerSizeAsRead_);
        return false;
    }
    header_ = static_cast<uint8_t*>(sonmo::SonmoAlloc(static_cast<uint64_t>(headerSizeAsRead_), 0,
                                                      __FILE__, "ParseHeader", __LINE__));
    if (header_ == nullptr) {
        return false;
    }
    // One item of headerSizeAsRead_ bytes is asked for, so a short read returns 0 rather than a
    // partial count.
    if (file_->Seek(0, 0) != 0 || file_->Read(header_, headerSizeAsRead_, 1) != 1) {
        std::fprintf(stderr, "vehicle sound package: %s: its header of %d bytes cannot be read\n",
                     Path(), headerSizeAsRead_);
        sonmo::SonmoFree(header_);
        header_ = nullptr;
        return false;
    }
    headerSize_ = headerSizeAsRead_;
    headerPosition_ = 0;
    return true;
}

// With a header of 100 bytes, offset 50 and size 20 give a start at file byte 150 and need a file
// of at least 170 bytes. The caller gives the cursor back through ReleaseCursor.
sonmo::StreamCursorInterface* VSStream::CreateNewCursor(int32_t offset, int32_t size,
                                                        bool buffered) {
    if (headerSize_ <= 0 || file_ == nullptr) {
        return nullptr;
    }
    // The segment must lie inside the file after the header area.
    const int64_t start = static_cast<int64_t>(offset) + headerSize_;
    // start is 64 bits wide, so adding size cannot wrap round and pass the test.
    if (offset < 0 || size < 0 || start + size > fileSize_) {
        std::fprintf(stderr, "vehicle sound package: %s: segment %d+%d lies outside the file\n",
                     Path(), offset, size);
        return nullptr;
    }
    VSStreamCursor* cursor =
        buffered ? SONMO_NEW(VSBufferedCursor, this, static_cast<int32_t>(start), size)
                 : SONMO_NEW(VSStreamCursor, this, static_cast<int32_t>(start), size);
    if (cursor != nullptr) {
        // For a buffered cursor this reads the segment. If that fails the cursor is still
        // returned, but without data: its Read gives 0 and its Seek -1.
        cursor->Init();
    }
    return cursor;
}

void VSStream::ReleaseCursor(sonmo::StreamCursorInterface* cursor) {
    sonmo::SonmoDelete(cursor);
}

bool VSStream::ReadBytes(void* out, int32_t count) {
    // The sum is taken in 64 bits so that a large count cannot wrap. On failure neither the
    // position nor the output changes.
    if (header_ == nullptr || kind_ != 0 || count < 0 ||
        static_cast<int64_t>(headerPosition_) + count > headerSize_) {
        return false;
    }
    std::memcpy(out, header_ + headerPosition_, static_cast<size_t>(count));
    headerPosition_ += count;
    return true;
}

// Takes the 8 bytes in one read, so the position moves past both values or not at all, and the
// outputs are written on success alone.
bool VSStream::ReadTagAndLength(int32_t* tag, int32_t* length) {
    uint8_t bytes[8];
    if (!ReadBytes(bytes, 8)) {
        return false;
    }
    *tag = LittleInt32(bytes);
    *length = LittleInt32(bytes + 4);
    return true;
}

bool VSStream::ReadInt32(int32_t* value) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) {
        return false;
    }
    *value = LittleInt32(bytes);
    return true;
}

bool VSStream::ReadFloat(float* value) {
    int32_t bits = 0;
    if (!ReadInt32(&bits)) {
        return false;
    }
    // The bits are copied, not converted: 0x3F800000 becomes 1.0.
    std::memcpy(value, &bits, sizeof *value);
    return true;
}

// The result is true for a target outside, the reverse of the readers above. With a header of 100
// bytes, whence 2 and offset 0 go to byte 99; a target of exactly 100 counts as outside.
bool VSStream::SeekHeader(int32_t offset, int32_t whence) {
    if (header_ == nullptr || kind_ != 0) {
        return false;
    }
    int64_t target = offset;
    if (whence == 1) {
        target += headerPosition_;
    } else if (whence == 2) {
        target = static_cast<int64_t>(headerSize_) - 1 - offset;
    }
    if (target < 0 || target >= headerSize_) {
        // Parked at the end, where a following read of one byte or more fails.
        headerPosition_ = headerSize_;
        return true;
    }
    headerPosition_ = static_cast<int32_t>(target);
    return false;
}

// ---- VSStreamCursor ----

VSStreamCursor::VSStreamCursor(VSStream* stream, int32_t start, int32_t size)
    : sonmo::StreamCursorInterface(nullptr), owner_(stream), start_(start), size_(size) {}

// The text is rebuilt at each call, so the returned pointer holds until the next call or the
// cursor's end.
const char* VSStreamCursor::GetName() const {
    name_ = std::string(owner_ != nullptr ? owner_->Path() : "no package") + ", segment at byte " +
            std::to_string(start_);
    return name_.c_str();
}

// Unlike SeekHeader, the end itself is a valid position. For size 100 and origin 2, offset 0 gives
// 99, offset -1 gives 100 and offset 100 gives -1.
int64_t VSStreamCursor::Target(int32_t offset, int32_t origin) const {
    int64_t target = offset;
    if (origin == 1) {
        target += position_;
    } else if (origin == 2) {
        target = static_cast<int64_t>(size_) - 1 - offset;
    }
    return target >= 0 && target <= size_ ? target : -1;
}

int32_t VSStreamCursor::Seek(int32_t offset, int32_t origin) {
    const int64_t target = Target(offset, origin);
    if (target < 0 || owner_->File() == nullptr) {
        return -1;
    }
    sonmo::MutexHold hold(owner_->FileMutex());
    // position_ is relative to the segment; start_ turns it into a file offset.
    position_ = static_cast<int32_t>(target);
    return owner_->File()->Seek(start_ + position_, 0);
}

int32_t VSStreamCursor::Tell() {
    return owner_->File() != nullptr ? position_ : -1;
}

int32_t VSStreamCursor::Read(void* buffer, int32_t size) {
    if (size < 1 || owner_->File() == nullptr) {
        return 0;
    }
    sonmo::MutexHold hold(owner_->FileMutex());
    const int32_t wanted = std::min(size, size_ - position_);
    // The file's own position is shared with the stream's other cursors, so it is set again here
    // under the mutex. Without that, a read would continue wherever the last cursor stopped.
    if (wanted <= 0 || owner_->File()->Seek(start_ + position_, 0) != 0) {
        return 0;
    }
    const int64_t got = owner_->File()->Read(buffer, 1, wanted);
    const int32_t count = got > 0 ? static_cast<int32_t>(got) : 0;
    // Moves by what was delivered, so after a short read the next call resumes at the first
    // missing byte.
    position_ += count;
    return count;
}

bool VSStreamCursor::IsEndOfStream() {
    // At its end once every byte is read (at size, not a byte early).
    return owner_->File() == nullptr || position_ >= size_;
}

// owner_ is kept, so the range is read from this cursor's own package and both cursors should
// belong to the same one.
void VSStreamCursor::TakeRange(const VSStreamCursor& other) {
    sonmo::MutexHold hold(owner_->FileMutex());
    start_ = other.start_;
    size_ = other.size_;
    position_ = 0;
}

// ---- VSBufferedCursor ----

VSBufferedCursor::VSBufferedCursor(VSStream* stream, int32_t start, int32_t size)
    : VSStreamCursor(stream, start, size) {}

VSBufferedCursor::~VSBufferedCursor() {
    Close();
}

// The file mutex stays held over the seek and the read, so no other cursor can move the file
// between them. The pool's own lock is taken inside it, which sets the order: file first, then
// pool.
void VSBufferedCursor::Init() {
    VSBufferPool* pool = VSBufferPool::CreateInstance();
    sonmo::MutexHold hold(owner_->FileMutex());
    bufferId_ = pool->CreateBuffer(size_);
    // CreateBuffer hands out a block with no reference; this takes the first, which Close gives
    // back.
    data_ = bufferId_ >= 0 ? pool->AddReference(bufferId_) : nullptr;
    sonmo::FileInterface* file = owner_->File();
    // A segment of size 0 counts as read without touching the file; anything short of size_ bytes
    // counts as failed.
    const bool read = data_ != nullptr && file != nullptr && file->Seek(start_, 0) == 0 &&
                      (size_ == 0 || file->Read(data_, 1, size_) == size_);
    if (!read && bufferId_ >= 0) {
        // Drops the one reference, which frees a partly filled block.
        pool->ReleaseBuffer(bufferId_);
        bufferId_ = -1;
        data_ = nullptr;
    }
}

// May be called again: with the id at -1 nothing is released twice.
void VSBufferedCursor::Close() {
    if (bufferId_ >= 0) {
        VSBufferPool::GetInstance()->ReleaseBuffer(bufferId_);
    }
    bufferId_ = -1;
    data_ = nullptr;
}

int32_t VSBufferedCursor::Seek(int32_t offset, int32_t origin) {
    const int64_t target = Target(offset, origin);
    if (data_ == nullptr || target < 0) {
        return -1;
    }
    position_ = static_cast<int32_t>(target);
    return 0;
}

int32_t VSBufferedCursor::Tell() {
    return data_ != nullptr ? position_ : -1;
}

int32_t VSBufferedCursor::Read(void* buffer, int32_t size) {
    if (data_ == nullptr || size < 1) {
        return 0;
    }
    // At the end of the segment the count is 0 and nothing is copied.
    const int32_t count = std::max(0, std::min(size, size_ - position_));
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

bool VSBufferedCursor::IsEndOfStream() {
    return data_ == nullptr || position_ >= size_;
}

// Shares the other cursor's block by taking one more reference and reads nothing from the file. If
// the other cursor has no block, this one ends without data.
void VSBufferedCursor::TakeRange(const VSStreamCursor& other) {
    start_ = other.Start();
    size_ = other.GetSize();
    position_ = 0;
    // Must come before the new reference is stored, or the old id would be lost. If both cursors
    // already share a block, the other's reference keeps it alive meanwhile.
    Close();
    const auto* buffered = dynamic_cast<const VSBufferedCursor*>(&other);
    if (buffered != nullptr && buffered->bufferId_ >= 0) {
        data_ = VSBufferPool::GetInstance()->AddReference(buffered->bufferId_);
        bufferId_ = data_ != nullptr ? buffered->bufferId_ : -1;
    }
}

// ---- VSBufferPool ----

namespace {
VSBufferPool* gPool = nullptr;
// Built at first use, so the lock exists even when static initialisation asks for the pool.
sonmo::Mutex& PoolCreation() {
    static sonmo::Mutex lock;
    return lock;
}
}  // namespace

VSBufferPool* VSBufferPool::CreateInstance() {
    sonmo::MutexHold hold(PoolCreation());
    if (gPool == nullptr) {
        gPool = SONMO_NEW(VSBufferPool);
    }
    return gPool;
}

VSBufferPool* VSBufferPool::GetInstance() {
    return CreateInstance();
}

int32_t VSBufferPool::CreateBuffer(int32_t bytes) {
    if (bytes < 0) {
        return -1;
    }
    // A block of at least one byte, so that an empty segment still has data.
    auto* data = static_cast<uint8_t*>(sonmo::SonmoAlloc(static_cast<uint64_t>(std::max(bytes, 1)),
                                                         0, __FILE__, "CreateBuffer", __LINE__));
    if (data == nullptr) {
        return -1;
    }
    sonmo::MutexHold hold(mutex_);
    // Ids count up and a freed one is not handed out again, so a stale id finds nothing instead of
    // another segment's bytes.
    const int32_t id = nextId_++;
    buffers_[id] = Entry{data, 0};
    return id;
}

uint8_t* VSBufferPool::AddReference(int32_t id) {
    sonmo::MutexHold hold(mutex_);
    const auto found = buffers_.find(id);
    if (found == buffers_.end()) {
        return nullptr;
    }
    ++found->second.references;
    return found->second.data;
}

void VSBufferPool::ReleaseBuffer(int32_t id) {
    sonmo::MutexHold hold(mutex_);
    const auto found = buffers_.find(id);
    if (found == buffers_.end()) {
        return;
    }
    // A block that never got a reference goes from 0 to -1 and is freed as well.
    if (--found->second.references <= 0) {
        sonmo::SonmoFree(found->second.data);
        buffers_.erase(found);
    }
}

int32_t VSBufferPool::ReferenceCount(int32_t id) {
    sonmo::MutexHold hold(mutex_);
    const auto found = buffers_.find(id);
    return found != buffers_.end() ? found->second.references : 0;
}

int32_t VSBufferPool::BufferCount() {
    sonmo::MutexHold hold(mutex_);
    return static_cast<int32_t>(buffers_.size());
}

}  // namespace vehicle_sounds
