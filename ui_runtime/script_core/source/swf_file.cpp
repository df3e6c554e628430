/*
 * Puts one seekable byte-stream interface over host files, memory blocks, a read-ahead buffer and
 * a zlib inflater. Each SwfFile holds a state pointer and a set of callbacks, and its methods
 * forward to them with a fallback result when one is null. The buffered reader and the inflater
 * draw on another SwfFile, so they can be stacked; they move that source's position but never
 * close or delete it. The streams built here are read-only: their write callback takes nothing and
 * returns 0.
 */
#include "ui/script/swf_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "ui/script/host.h"
#include "ui/script/memory.h"

namespace swf {

namespace {

constexpr int32_t kBufferSize = 4096;

// --- host files ---

int32_t hostRead(void* buffer, int32_t count, void* state) {
    return static_cast<HostFile*>(state)->read(buffer, count);
}
int32_t noWrite(const void*, int32_t, void*) {
    return 0;
}
// Returns 0 when the file really landed on position and 4 when it did not; whatever the host's own
// seek reports is not used.
int32_t hostSeek(int32_t position, void* state) {
    HostFile* file = static_cast<HostFile*>(state);
    file->seek(position, HostFile::kSet);
    return file->tell() == position ? 0 : 4;
}
int32_t hostSeekToEnd(void* state) {
    static_cast<HostFile*>(state)->seek(0, HostFile::kEnd);
    return 0;
}
int32_t hostTell(void* state) {
    return static_cast<int32_t>(static_cast<HostFile*>(state)->tell());
}
bool hostAtEnd(void* state) {
    HostFile* file = static_cast<HostFile*>(state);
    return file->tell() >= file->size();
}
int32_t hostClose(void* state) {
    delete static_cast<HostFile*>(state);
    return 0;
}

// --- memory ---

struct MemoryState {
    const uint8_t* bytes;
    int32_t size;
    int32_t position;
};
int32_t memoryRead(void* buffer, int32_t count, void* state) {
    MemoryState* m = static_cast<MemoryState*>(state);
    // Clamped to what is left: with size 10, position 8 and count 5 this gives 2. The lower bound
    // of 0 turns a negative count into an empty read.
    const int32_t n = std::max(0, std::min(count, m->size - m->position));
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, m->bytes + m->position, static_cast<size_t>(n));
    m->position += n;
    return n;
}
int32_t memorySeek(int32_t position, void* state) {
    MemoryState* m = static_cast<MemoryState*>(state);
    // position may equal size, which is the end of the data. A refused seek leaves the old
    // position in place.
    if (position < 0 || position > m->size) {
        return 4;
    }
    m->position = position;
    return 0;
}
int32_t memorySeekToEnd(void* state) {
    MemoryState* m = static_cast<MemoryState*>(state);
    m->position = m->size;
    return 0;
}
int32_t memoryTell(void* state) {
    return static_cast<MemoryState*>(state)->position;
}
bool memoryAtEnd(void* state) {
    MemoryState* m = static_cast<MemoryState*>(state);
    return m->position >= m->size;
}
int32_t memoryClose(void* state) {
    swfFree(state, sizeof(MemoryState));
    return 0;
}

// --- buffered reader ---

struct BufferedState {
    SwfFile* source;
    // Mirrors the source from fillPosition up to fillPosition + offset + unread. The reader's own
    // position is fillPosition + offset, while the source itself stands further on, past
    // everything buffered.
    uint8_t buffer[kBufferSize];
    int32_t fillPosition;  // source position of buffer[0]
    int32_t unread;        // buffered bytes not yet read
    int32_t offset;        // read offset inside the buffer
};

int32_t bufferedRead(void* out, int32_t count, void* state) {
    BufferedState* b = static_cast<BufferedState*>(state);
    uint8_t* dst = static_cast<uint8_t*>(out);
    int32_t done = 0;
    while (done < count) {
        if (b->unread == 0) {
            // Noted before the read, which moves the source on. At the end of the source nothing
            // is read and bufferedTell() still gives the right position.
            b->fillPosition = b->source->tell();
            b->offset = 0;
            const int32_t got = b->source->read(b->buffer, kBufferSize);
            if (got <= 0) {
                break;
            }
            b->unread = got;
        }
        const int32_t n = std::min(b->unread, count - done);
        std::memcpy(dst + done, b->buffer + b->offset, static_cast<size_t>(n));
        b->offset += n;
        b->unread -= n;
        done += n;
    }
    return done;
}
int32_t bufferedSeek(int32_t position, void* state) {
    BufferedState* b = static_cast<BufferedState*>(state);
    // Bytes already read still count, so a short step back needs no source access. With
    // fillPosition 4096, offset 100 and unread 3996, a seek to 4200 sets offset 104 and unread
    // 3992.
    const int32_t buffered = b->offset + b->unread;
    if (buffered > 0 && position >= b->fillPosition &&
        static_cast<int64_t>(position) < static_cast<int64_t>(b->fillPosition) + buffered) {
        const int32_t offset = position - b->fillPosition;
        b->unread = buffered - offset;
        b->offset = offset;
        // This seek and the inflater's return the position reached, while the host and memory
        // seeks return 0 or 4.
        return position;
    }
    b->source->seek(position);
    b->fillPosition = b->source->tell();
    b->offset = 0;
    b->unread = 0;
    return b->fillPosition;
}
int32_t bufferedSeekToEnd(void* state) {
    BufferedState* b = static_cast<BufferedState*>(state);
    b->source->seekToEnd();
    b->fillPosition = b->source->tell();
    b->offset = 0;
    b->unread = 0;
    return 0;
}
int32_t bufferedTell(void* state) {
    BufferedState* b = static_cast<BufferedState*>(state);
    return b->fillPosition + b->offset;
}
bool bufferedAtEnd(void* state) {
    BufferedState* b = static_cast<BufferedState*>(state);
    // The source reaches its end while its last bytes still wait in the buffer, so both must be
    // used up.
    return b->unread == 0 && b->source->atEnd();
}
int32_t bufferedClose(void* state) {
    swfFree(state, sizeof(BufferedState));
    return 0;
}

// --- inflater ---

struct InflaterState {
    SwfFile* source;
    z_stream zs;
    int32_t dataStart;  // source position of the compressed data
    int32_t position;   // bytes produced so far
    bool atEnd;
    bool error;
    uint8_t input[kBufferSize];
};

void* zAlloc(void*, unsigned items, unsigned size) {
    // Widened before multiplying, so the product is computed in size_t and not in unsigned.
    return swfMalloc(static_cast<size_t>(items) * size);
}
void zFree(void*, void* block) {
    // zlib names no size when it gives a block back, so 0 is passed for it.
    swfFree(block, 0);
}

// Inflates until count bytes are out, the stream ends, the source runs dry or zlib reports an
// error; the last three can leave a short result. Bytes produced before an error are still
// returned, and later reads give 0.
int32_t inflaterRead(void* out, int32_t count, void* state) {
    InflaterState* s = static_cast<InflaterState*>(state);
    if (s->error || s->atEnd || count <= 0) {
        return 0;
    }
    s->zs.next_out = static_cast<Bytef*>(out);
    s->zs.avail_out = static_cast<uInt>(count);
    while (s->zs.avail_out > 0) {
        if (s->zs.avail_in == 0) {
            const int32_t got = s->source->read(s->input, kBufferSize);
            if (got <= 0) {
                // Running dry sets neither atEnd nor error, so a truncated stream shows up only as
                // reads that return 0.
                break;
            }
            s->zs.next_in = s->input;
            s->zs.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&s->zs, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            s->atEnd = true;
            break;
        }
        if (result != Z_OK) {
            s->error = true;
            break;
        }
    }
    // With count 100 and 30 bytes of output space left, 70 were produced.
    const int32_t produced = count - static_cast<int32_t>(s->zs.avail_out);
    s->position += produced;
    return produced;
}
int32_t inflaterSeek(int32_t target, void* state) {
    InflaterState* s = static_cast<InflaterState*>(state);
    // Inflated data cannot be stepped backwards, so the stream is reset and decoded again from
    // dataStart. The buffered input must go too, since it belongs to a later place in the source.
    if (target < s->position) {
        if (inflateReset(&s->zs) != Z_OK) {
            s->error = true;
        }
        s->zs.next_in = nullptr;
        s->zs.avail_in = 0;
        s->zs.next_out = nullptr;
        s->zs.avail_out = 0;
        s->atEnd = false;
        s->source->seek(s->dataStart);
        s->position = 0;
    }
    uint8_t scratch[kBufferSize];
    // Going forward means decoding and discarding: from 0 to 5000 takes steps of up to 4096 and
    // then the remaining 904. The result is below target when the data ends first.
    while (s->position < target && !s->error) {
        const int32_t step = std::min(kBufferSize, target - s->position);
        if (inflaterRead(scratch, step, state) <= 0) {
            break;
        }
    }
    return s->position;
}
int32_t inflaterSeekToEnd(void* state) {
    InflaterState* s = static_cast<InflaterState*>(state);
    uint8_t scratch[kBufferSize];
    while (!s->error && inflaterRead(scratch, kBufferSize, state) > 0) {
    }
    return s->position;
}
int32_t inflaterTell(void* state) {
    return static_cast<InflaterState*>(state)->position;
}
bool inflaterAtEnd(void* state) {
    return static_cast<InflaterState*>(state)->atEnd;
}
int32_t inflaterClose(void* state) {
    InflaterState* s = static_cast<InflaterState*>(state);
    // With the source at 5000 and 96 bytes of input unused, the source moves back to 4904. It must
    // therefore still exist when this file is closed.
    if (s->zs.avail_in > 0) {
        // A reader of the source continues right after the compressed data.
        s->source->seek(s->source->tell() - static_cast<int32_t>(s->zs.avail_in));
    }
    const int result = inflateEnd(&s->zs);
    swfFree(s, sizeof(InflaterState));
    return result != Z_OK ? 5 : 0;
}

}  // namespace

void* SwfFile::operator new(size_t size) {
    return swfNew(size);
}
void SwfFile::operator delete(void* block) {
    swfFree(block, sizeof(SwfFile));
}

SwfFile::SwfFile(void* state, ReadFn read, WriteFn write, SeekFn seek, SeekEndFn seekToEnd,
                 TellFn tell, AtEndFn atEnd, CloseFn close)
    : state_(state),
      read_(read),
      write_(write),
      seek_(seek),
      seekToEnd_(seekToEnd),
      tell_(tell),
      atEnd_(atEnd),
      close_(close) {}

SwfFile::SwfFile(const char* path, const char* mode) {
    HostFile* file = openHostPath(path, mode);
    if (file == nullptr || !file->isOpen()) {
        delete file;
        // A failed open still leaves a constructed object, so callers of openHostFile() learn of
        // the failure from error_ and not from a null pointer.
        error_ = 1;
        return;
    }
    state_ = file;
    read_ = hostRead;
    write_ = noWrite;
    seek_ = hostSeek;
    seekToEnd_ = hostSeekToEnd;
    tell_ = hostTell;
    atEnd_ = hostAtEnd;
    close_ = hostClose;
}

SwfFile::~SwfFile() {
    close();
    read_ = nullptr;
    write_ = nullptr;
    seek_ = nullptr;
    seekToEnd_ = nullptr;
    tell_ = nullptr;
    atEnd_ = nullptr;
}

int32_t SwfFile::read(void* buffer, int32_t count) {
    return read_ ? read_(buffer, count, state_) : 0;
}
int32_t SwfFile::write(const void* buffer, int32_t count) {
    return write_ ? write_(buffer, count, state_) : 0;
}
int32_t SwfFile::seek(int32_t position) {
    return seek_ ? seek_(position, state_) : -1;
}
int32_t SwfFile::seekToEnd() {
    return seekToEnd_ ? seekToEnd_(state_) : -1;
}
int32_t SwfFile::tell() {
    return tell_ ? tell_(state_) : 0;
}
bool SwfFile::atEnd() {
    return atEnd_ ? atEnd_(state_) : true;
}
// Runs the close callback at most once: clearing both fields makes a second call, such as the
// destructor's after an explicit close, do nothing and return 0.
int32_t SwfFile::close() {
    int32_t result = 0;
    if (close_ != nullptr && state_ != nullptr) {
        result = close_(state_);
    }
    close_ = nullptr;
    state_ = nullptr;
    return result;
}

int32_t SwfFile::readInto(ByteBuffer& buffer, int32_t count) {
    // A count of -1 asks for the whole buffer and larger counts are cut to its size; any other
    // negative count reads nothing.
    if (count == -1) {
        count = buffer.size();
    }
    if (count > buffer.size()) {
        count = buffer.size();
    }
    int32_t done = 0;
    while (done < count && error_ == 0 && !atEnd()) {
        const int32_t got = read(buffer.data() + done, count - done);
        // atEnd() alone cannot end this loop: an inflater whose source is cut short does not
        // report its end.
        if (got < 1) {
            break;
        }
        done += got;
    }
    return done;
}

// Repeats short reads until count bytes have arrived or a read gives none. Unlike readInto() it
// checks neither error_ nor atEnd(), and destination must have room for count bytes.
int32_t SwfFile::readFully(void* destination, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (done < count) {
        const int32_t got = read(out + done, count - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

SwfFile* openHostFile(const char* path, const char* mode) {
    return new SwfFile(path, mode);
}

// Reading starts at the source's current position. The source is borrowed, and moving it directly
// while this file is in use breaks the match between buffer and position.
SwfFile* makeBufferedFile(SwfFile* source) {
    BufferedState* b = static_cast<BufferedState*>(swfMalloc(sizeof(BufferedState)));
    b->source = source;
    b->fillPosition = source->tell();
    return new SwfFile(b, bufferedRead, noWrite, bufferedSeek, bufferedSeekToEnd, bufferedTell,
                       bufferedAtEnd, bufferedClose);
}

SwfFile* makeInflater(SwfFile* source) {
    InflaterState* s = static_cast<InflaterState*>(swfMalloc(sizeof(InflaterState)));
    // The state is raw memory, so the zlib stream is built in place with its fields zeroed. The
    // allocator hooks must be set before inflateInit(), which already allocates through them.
    new (&s->zs) z_stream();
    s->source = source;
    s->zs.zalloc = zAlloc;
    s->zs.zfree = zFree;
    // Rewinding returns here, so it is taken before any compressed byte is read.
    s->dataStart = source->tell();
    if (inflateInit(&s->zs) != Z_OK) {
        // The file is still returned, and its reads give 0.
        s->error = true;
    }
    return new SwfFile(s, inflaterRead, noWrite, inflaterSeek, inflaterSeekToEnd, inflaterTell,
                       inflaterAtEnd, inflaterClose);
}

// Borrows bytes, which must stay valid while the file is read. A negative size is taken as 0,
// giving an empty file.
SwfFile* makeMemoryFile(const uint8_t* bytes, int32_t size) {
    MemoryState* m = static_cast<MemoryState*>(swfMalloc(sizeof(MemoryState)));
    m->bytes = bytes;
    m->size = size < 0 ? 0 : size;
    return new SwfFile(m, memoryRead, noWrite, memorySeek, memorySeekToEnd, memoryTell, memoryAtEnd,
                       memoryClose);
}

}  // namespace swf
