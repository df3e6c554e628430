// The engine's read files: one counted interface over disk files, folder
// files, blocks in memory and windows on other read files. Every create
// operation answers a file that already holds one reference for the caller,
// or an empty reference.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::io {

class IReadFile;

// Called once when an asynchronous read has finished: the bytes read, whether
// fewer bytes than asked came back, the file that did the read and the
// caller's value.
using ReadCompletion = void (*)(int32_t bytesRead, bool error, IReadFile* file, void* user);

// A counted, seekable source of bytes. One file object is used by one thread at
// a time; the count itself is atomic, so files may be handed between threads.
class IReadFile : public IRefCounted {
public:
    // Reads up to `size` bytes at the current position; answers the count read
    // (0 at the end) and advances by it.
    virtual int32_t read(void* buffer, uint32_t size) = 0;
    // Reads at the current position without waiting for the data.
    virtual bool readAsync(void* buffer, uint32_t size, ReadCompletion completion, void* user) {
        return readAsyncAt(buffer, size, getPos(), completion, user);
    }
    virtual bool readAsyncAt(void* buffer, uint32_t size, int64_t position,
                             ReadCompletion completion, void* user) = 0;
    // Moves to `position`, from the start or (relative) from the current position.
    virtual bool seek(int64_t position, bool relative = false) = 0;
    // A second cursor on the same data; empty when it can't be made.
    virtual Ref<IReadFile> clone(bool keepPosition) = 0;
    virtual int64_t getSize() const = 0;
    virtual int64_t getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual void setFileName(const char* name) = 0;
    virtual const char* getFullPath() const = 0;
    // The file's bytes when they lie in memory (the whole block, not the
    // current position), else null; `position` receives the current position.
    virtual const void* getMemory(int64_t* position = nullptr) = 0;
    virtual int32_t getReserved() const { return 0; }
    virtual bool isMemoryFile() const = 0;
    // Disk files release their handle; the others ignore it.
    virtual void close() {}
};

// Opens a disk file for reading (verified against the checksum registry when
// it is listed there). Empty for an empty name or a file that can't be opened.
Ref<IReadFile> createReadFile(const char* name);

// A read file over `length` bytes at `memory`. With `ownsMemory` the file takes
// the block, which must come from `new uint8_t[]` (or `new char[]`), and frees it
// when the last file sharing it goes. Empty for a null block or a negative
// length; a block given with ownership is freed even then.
Ref<IReadFile> createMemoryReadFile(const void* memory, int64_t length, const char* name,
                                    bool ownsMemory);

// A window of `length` bytes on `parent`, starting at the parent's current
// position. With `cloneParent` the window reads through its own copy of the
// parent's handle; otherwise it holds the parent itself. The full path is
// `fullPath`, or else the parent's full path, "/", and the name. Empty when
// `parent` is null or its handle can't be copied.
Ref<IReadFile> createSubRangeReadFile(const char* name, IReadFile* parent, int64_t length,
                                      const char* fullPath = nullptr, bool cloneParent = true);

}  // namespace vertix::io
