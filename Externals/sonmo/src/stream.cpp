/*
 * Supplies byte streams and the cursors that read them, over a file, a block of memory, or a
 * window onto another cursor. CreateStream looks up a factory by type number in a mutex-guarded
 * table, and the stream it makes hands out cursors through CreateNewCursor. A stream holds the
 * source and its size, while each cursor keeps its own position. File cursors read through a
 * private buffer, memory cursors copy or lend bytes directly, and segment cursors shift offsets
 * and pass the work to the cursor beneath.
 */
#include "sonmo/stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sonmo/debug_json_writer.h"
#include "sonmo/file_system.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

namespace {

constexpr int32_t kFileBufferSize = 32768;
constexpr const char* kNoName = "a stream with no name";

// The target of a cursor seek: origin 2 counts back from the end.
int64_t SeekTarget(int64_t current, int64_t size, int32_t offset, int32_t origin) {
    // The 64-bit sums cannot wrap, so callers can range-check the result before narrowing it. With
    // size 100, offset 10 and origin 2 the target is 90. An unknown origin leaves the position
    // where it is.
    switch (origin) {
        case 0:
            return offset;
        case 1:
            return current + offset;
        case 2:
            return size - offset;
        default:
            return current;
    }
}

}  // namespace

void StreamInterface::DestroyCursor(StreamCursorInterface* cursor) {
    SonmoDelete(cursor);
}

const char* StreamInterface::GetName() const {
    if (!name_.empty()) {
        return name_.c_str();
    }
    return GetStreamType() == 0 ? "a sound in memory" : kNoName;
}

const char* StreamCursorInterface::GetName() const {
    return stream_ != nullptr ? stream_->GetName() : kNoName;
}

int32_t StreamCursorInterface::ReadRef(const void** data, int32_t size) {
    // This version copies, so *data must already point at room for size bytes. The memory cursor
    // instead overwrites *data with a pointer into its own block, so callers should read through
    // *data afterwards, not through the buffer they passed.
    if (data == nullptr || *data == nullptr) {
        return 0;
    }
    return Read(const_cast<void*>(*data), size);
}

int32_t StreamCursorInterface::DumpDebugInfo(DebugJsonWriter*, uint64_t) {
    return -1;
}

// --- File stream ---

StreamCursorInterface* StreamCFile::CreateNewCursor() {
    // A size of -2 means not yet measured, and the first cursor's Init fills it in. Any other size
    // below 1 has nothing to read and gets no cursor.
    if (size_ != -2 && size_ < 1) {
        return nullptr;
    }
    auto* cursor = SONMO_NEW(StreamCFileCursor, this);
    if (cursor == nullptr) {
        return nullptr;
    }
    cursor->Init();
    if (!cursor->IsOpened()) {
        SonmoDelete(cursor);
        return nullptr;
    }
    return cursor;
}

void StreamCFileCursor::Init() {
    auto* stream = static_cast<StreamCFile*>(stream_);
    if (stream == nullptr || file_ != nullptr) {
        return;
    }
    FileSystemInterface* fs = SonmoNewFileSystem();
    file_ = fs->OpenFile(stream->GetPath().c_str(), 6);
    if (file_ == nullptr) {
        return;
    }
    if (stream->GetSize() == -2) {
        // Measures the file by seeking to its end. A failed seek, a failed Tell and an empty file
        // all end up below 1, and the file is closed with opened_ still unset.
        const int32_t size = file_->Seek(0, 2) == 0 ? file_->Tell() : -1;
        if (size < 1) {
            fs->CloseFile(file_);
            file_ = nullptr;
            return;
        }
        stream->SetSize(size);
        // Back to the start, because Read fills its buffer from wherever the file stands.
        file_->Seek(0, 0);
    }
    opened_ = true;
    // Small files get a buffer of just their own size: 10000 bytes for a 10000-byte file, 32768
    // for a 100000-byte one.
    bufferCapacity_ = std::min(stream->GetSize(), kFileBufferSize);
    buffer_ = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(bufferCapacity_)));
    if (buffer_ == nullptr) {
        fs->CloseFile(file_);
        file_ = nullptr;
        bufferCapacity_ = 0;
        opened_ = false;
    }
}

void StreamCFileCursor::Close() {
    if (file_ != nullptr) {
        SonmoNewFileSystem()->CloseFile(file_);
        // The null handle is what the other methods test: from here on Seek and Tell return -1,
        // Read returns 0 and IsEndOfStream is true.
        file_ = nullptr;
    }
    SonmoFree(buffer_);
    buffer_ = nullptr;
    bufferCapacity_ = 0;
    bufferFill_ = 0;
    bufferReadPos_ = 0;
}

int32_t StreamCFileCursor::Seek(int32_t offset, int32_t origin) {
    lastSeekBuffered_ = false;
    if (file_ == nullptr) {
        return -1;
    }
    int64_t current = position_;
    // -1 marks a position lost by a failed seek, so a relative seek has to ask the file first.
    if (origin == 1 && current == -1) {
        current = file_->Tell();
    }
    const int64_t target = SeekTarget(current, GetSize(), offset, origin);
    // A target equal to the size is allowed and stands at the end of the stream.
    if (target < 0 || target > GetSize()) {
        // The next read starts where the file stands, with nothing buffered.
        position_ = -1;
        bufferFill_ = 0;
        bufferReadPos_ = 0;
        bufferStart_ = -1;
        return -1;
    }
    // A target inside the buffered window moves only the read index. With bufferStart_ 32768 and
    // 32768 bytes held, target 40000 gives index 7232. The file itself stays just past the window,
    // where the next refill expects it.
    if (bufferStart_ >= 0 && target >= bufferStart_ &&
        target < static_cast<int64_t>(bufferStart_) + bufferFill_) {
        bufferReadPos_ = static_cast<int32_t>(target - bufferStart_);
        position_ = static_cast<int32_t>(target);
        lastSeekBuffered_ = true;
        return 0;
    }
    bufferFill_ = 0;
    bufferReadPos_ = 0;
    bufferStart_ = 0;
    const int32_t result = file_->Seek(static_cast<int32_t>(target), 0);
    if (result != 0) {
        position_ = -1;
        bufferStart_ = -1;
        return result;
    }
    // With bufferFill_ at 0 the window is empty but anchored, so the first refill adds nothing and
    // starts exactly at target.
    bufferStart_ = static_cast<int32_t>(target);
    position_ = static_cast<int32_t>(target);
    return 0;
}

int32_t StreamCFileCursor::Tell() {
    if (file_ == nullptr) {
        return -1;
    }
    if (position_ == -1) {
        position_ = file_->Tell();
    }
    return position_;
}

int32_t StreamCFileCursor::Read(void* buffer, int32_t size) {
    if (size < 1 || file_ == nullptr || buffer == nullptr) {
        return 0;
    }
    if (position_ == -1) {
        position_ = file_->Tell();
    }
    if (buffer_ == nullptr || position_ < 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < size) {
        // An empty buffer gives 0 here and falls through to the refill. Reading 40000 bytes from
        // the start of a 40000-byte file copies 32768, refills with the remaining 7232, copies
        // those, then tries one more refill that gets nothing and ends the loop.
        const int32_t take = std::min(size - copied, bufferFill_ - bufferReadPos_);
        if (take > 0) {
            std::memcpy(out + copied, buffer_ + bufferReadPos_, static_cast<size_t>(take));
            bufferReadPos_ += take;
            copied += take;
        }
        if (bufferReadPos_ >= bufferFill_) {
            // Used up (also when the request ends exactly here): refill from
            // where the file stands, right after the buffered bytes.
            if (bufferStart_ >= 0) {
                bufferStart_ += bufferFill_;
            } else {
                // After a failed seek the window has no known start, so it is taken from
                // position_, which is only brought up to date after the loop; hence the added
                // copied.
                bufferStart_ = position_ + copied;
            }
            const int64_t got = file_->Read(buffer_, 1, bufferCapacity_);
            bufferFill_ = got > 0 ? static_cast<int32_t>(got) : 0;
            bufferReadPos_ = 0;
            // End of file and a read error look the same here: the caller gets the shorter count.
            if (bufferFill_ == 0) {
                break;
            }
        }
    }
    position_ += copied;
    return copied;
}

bool StreamCFileCursor::IsEndOfStream() {
    if (file_ == nullptr) {
        return true;
    }
    return Tell() >= GetSize();
}

int32_t StreamCFileCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    writer->BeginObject();
    writer->WriteString("type", "FileStream");
    if (flags & kDumpStreamSize) {
        writer->WriteUInt("size", static_cast<uint32_t>(GetSize()));
    }
    if (flags & kDumpStreamPosition) {
        writer->WriteUInt("position", static_cast<uint32_t>(Tell()));
    }
    if (file_ != nullptr) {
        std::string name = file_->GetName();
        if (name.empty()) {
            name = "Unknown";
        }
        std::replace(name.begin(), name.end(), '\\', '/');
        writer->WriteString("file_path", name.c_str());
    }
    writer->EndObject();
    return 0;
}

// --- Memory stream ---

StreamMemoryBuffer::StreamMemoryBuffer(const MemoryBufferParams* params) {
    if (params == nullptr) {
        size_ = 0;
        ownsData_ = true;
        return;
    }
    size_ = params->size;
    ownsData_ = params->copy ? true : params->takeOwnership;
    // Copy alone makes a private copy. With takeOwnership set the caller's block is adopted as it
    // is, even if copy is set too, and must suit SonmoFree, which the destructor calls. With
    // neither, the block is borrowed and must outlive the stream.
    if (params->copy && !params->takeOwnership) {
        data_ = nullptr;
        if (params->size >= 1) {
            auto* copy = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(params->size)));
            // On failure the stream is left empty with null data, which makes CreateNewCursor
            // return null.
            if (copy == nullptr || params->data == nullptr) {
                SonmoFree(copy);
                size_ = 0;
            } else {
                std::memcpy(copy, params->data, static_cast<size_t>(params->size));
                data_ = copy;
            }
        }
        return;
    }
    data_ = static_cast<const uint8_t*>(params->data);
}

StreamMemoryBuffer::~StreamMemoryBuffer() {
    if (ownsData_ && data_ != nullptr) {
        SonmoFree(const_cast<uint8_t*>(data_));
    }
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor() {
    if (data_ == nullptr) {
        return nullptr;
    }
    return SONMO_NEW(StreamMemoryBufferCursor, this);
}

int32_t StreamMemoryBufferCursor::Seek(int32_t offset, int32_t origin) {
    const int64_t target = SeekTarget(position_, memory_->GetSize(), offset, origin);
    // Unlike the file cursor, a rejected seek keeps the old position.
    if (target < 0 || target > memory_->GetSize()) {
        return -1;
    }
    position_ = static_cast<int32_t>(target);
    return 0;
}

int32_t StreamMemoryBufferCursor::Read(void* buffer, int32_t size) {
    if (buffer == nullptr || size < 1 || memory_->GetData() == nullptr) {
        return 0;
    }
    const int32_t count = std::min(memory_->GetSize() - position_, size);
    if (count <= 0) {
        return 0;
    }
    std::memcpy(buffer, memory_->GetData() + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int32_t StreamMemoryBufferCursor::ReadRef(const void** data, int32_t size) {
    if (data == nullptr || size < 1 || memory_->GetData() == nullptr) {
        return 0;
    }
    *data = memory_->GetData() + position_;
    // Nothing is copied: the caller borrows the stream's own bytes and may use them only while
    // that block lives. At the end the count is 0 and *data points just past the last byte.
    const int32_t count = std::max(0, std::min(memory_->GetSize() - position_, size));
    position_ += count;
    return count;
}

int32_t StreamMemoryBufferCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    writer->BeginObject();
    writer->WriteString("type", "Memory");
    if (flags & kDumpStreamSize) {
        writer->WriteUInt("size", static_cast<uint32_t>(GetSize()));
    }
    if (flags & kDumpStreamPosition) {
        writer->WriteUInt("position", static_cast<uint32_t>(position_));
    }
    writer->EndObject();
    return 0;
}

// --- Segment stream ---

StreamCursorInterface* StreamNativeSegment::CreateNewCursor() {
    if (params_.size < 1) {
        return nullptr;
    }
    return SONMO_NEW(StreamNativeSegmentCursor, this);
}

int32_t StreamNativeSegmentCursor::Seek(int32_t offset, int32_t origin) {
    if (segment_.cursor == nullptr) {
        return -1;
    }
    const int64_t target = SeekTarget(position_, segment_.size, offset, origin);
    if (target < 0 || target > segment_.size) {
        return -1;
    }
    // Positions are relative to the segment. With offset 1000 and size 500, Seek(100, 2) gives
    // target 400 and absolute 1400. position_ changes only once the underlying seek has succeeded.
    const int64_t absolute = static_cast<int64_t>(segment_.offset) + target;
    if (absolute > INT32_MAX || segment_.cursor->Seek(static_cast<int32_t>(absolute), 0) != 0) {
        return -1;
    }
    position_ = static_cast<int32_t>(target);
    return 0;
}

int32_t StreamNativeSegmentCursor::Read(void* buffer, int32_t size) {
    if (size < 1 || segment_.cursor == nullptr || position_ < 0 || position_ >= segment_.size) {
        return 0;
    }
    const int64_t absolute = static_cast<int64_t>(segment_.offset) + position_;
    // Seeks before every read, so the result does not depend on where the underlying cursor was
    // left.
    if (absolute > INT32_MAX || segment_.cursor->Seek(static_cast<int32_t>(absolute), 0) == -1) {
        return 0;
    }
    // Clipped so a read cannot run past the segment: at position 450 of 500, a request for 100
    // asks for 50.
    const int32_t got = segment_.cursor->Read(buffer, std::min(size, segment_.size - position_));
    if (got > 0) {
        position_ += got;
    }
    return std::max(got, 0);
}

bool StreamNativeSegmentCursor::IsEndOfStream() {
    return segment_.cursor == nullptr || position_ == -1 || position_ >= segment_.size;
}

// --- Factories ---

StreamInterface* StreamCFileFactory(const void* path) {
    return SONMO_NEW(StreamCFile, static_cast<const char*>(path));
}

StreamInterface* StreamMemoryBufferFactory(const void* params) {
    return SONMO_NEW(StreamMemoryBuffer, static_cast<const MemoryBufferParams*>(params));
}

namespace {

struct StreamTable {
    Mutex lock;
    // The index is the type number: 0 takes a MemoryBufferParams pointer, 1 a path string. The
    // parameter travels as an untyped pointer, so type and parameter must match. Registered
    // factories start at 2.
    StreamFactory factories[kMaxStreamFactories] = {StreamMemoryBufferFactory, StreamCFileFactory};
    int32_t count = 2;
};

StreamTable& Streams() {
    // Built on first use, so registering from another file's static initializer works whatever the
    // initialization order.
    static StreamTable table;
    return table;
}

}  // namespace

int32_t RegisterStreamFactory(StreamFactory factory) {
    StreamTable& table = Streams();
    MutexHold hold(table.lock);
    if (factory == nullptr || table.count >= kMaxStreamFactories) {
        return -1;
    }
    table.factories[table.count] = factory;
    // Returns the slot just filled, which is the type to pass to CreateStream.
    return table.count++;
}

StreamInterface* CreateStream(int32_t type, const void* parameter) {
    StreamFactory factory = nullptr;
    {
        StreamTable& table = Streams();
        MutexHold hold(table.lock);
        if (type >= 0 && type < table.count) {
            factory = table.factories[type];
        }
    }
    // Called after the lock is released, so a factory may itself create streams or register
    // factories without deadlocking on the table.
    return factory != nullptr ? factory(parameter) : nullptr;
}

void DestroyStream(StreamInterface* stream) {
    // Pairs with SONMO_NEW, so a registered factory must allocate its streams the same way.
    SonmoDelete(stream);
}

}  // namespace sonmo
