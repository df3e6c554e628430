// Byte streams of the runtime: one record of callbacks over an opaque state,
// so that movies, images and fonts are read the same way from a host file, a
// 4096-byte read buffer over another stream, or a zlib inflater over one.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"

namespace swf {

class SwfFile {
public:
    using ReadFn = int32_t (*)(void* buffer, int32_t count, void* state);
    using WriteFn = int32_t (*)(const void* buffer, int32_t count, void* state);
    using SeekFn = int32_t (*)(int32_t position, void* state);
    using SeekEndFn = int32_t (*)(void* state);
    using TellFn = int32_t (*)(void* state);
    using AtEndFn = bool (*)(void* state);
    using CloseFn = int32_t (*)(void* state);

    static void* operator new(size_t size);
    static void operator delete(void* block);

    SwfFile(void* state, ReadFn read, WriteFn write, SeekFn seek, SeekEndFn seekToEnd, TellFn tell,
            AtEndFn atEnd, CloseFn close);
    // Opens a file through the runtime host's opener; error() is 1 when it
    // could not be opened, and then no callback is set.
    SwfFile(const char* path, const char* mode);
    SwfFile(const SwfFile&) = delete;
    SwfFile& operator=(const SwfFile&) = delete;
    // Closes the state and clears every callback.
    ~SwfFile();

    int32_t error() const { return error_; }

    int32_t read(void* buffer, int32_t count);
    int32_t write(const void* buffer, int32_t count);
    int32_t seek(int32_t position);
    int32_t seekToEnd();
    int32_t tell();
    bool atEnd();
    int32_t close();

    // Reads into the buffer's bytes until `count` arrived (-1: the buffer's
    // size), a read gives less than 1, the stream ends or its error is set.
    int32_t readInto(ByteBuffer& buffer, int32_t count);
    // Repeats reads until `count` bytes arrived or a read gives 0 or less.
    int32_t readFully(void* destination, int32_t count);

private:
    void* state_ = nullptr;
    ReadFn read_ = nullptr;
    WriteFn write_ = nullptr;
    SeekFn seek_ = nullptr;
    SeekEndFn seekToEnd_ = nullptr;
    TellFn tell_ = nullptr;
    AtEndFn atEnd_ = nullptr;
    CloseFn close_ = nullptr;
    int32_t error_ = 0;
};

// A stream over a host file opened through the runtime host's opener.
SwfFile* openHostFile(const char* path, const char* mode);
// 4096-byte buffering over `source` (not owned, not closed).
SwfFile* makeBufferedFile(SwfFile* source);
// zlib inflation of `source` from its current position (not owned; closing
// seeks it back by the compressed bytes read ahead and not used).
SwfFile* makeInflater(SwfFile* source);
// A stream over bytes in memory (not owned), for embedded data and tests.
SwfFile* makeMemoryFile(const uint8_t* bytes, int32_t size);

}  // namespace swf
