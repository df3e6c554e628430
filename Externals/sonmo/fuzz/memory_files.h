// The file system's callbacks over one block of memory, so that the fuzz
// targets feed their bytes to the archive and stream readers as a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sonmo/file_system.h"

namespace sonmo_fuzz {

// Serves one block of memory as the file "input.bin" through stdio-like callbacks. UseMemoryFile
// stores the block in gFile and installs the callbacks; each open copies gFile into a slot of
// gHandles, which gives the handle its own position over the shared bytes. The bytes themselves
// are not copied, so the block must outlive the handles.
struct MemoryFile {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

inline MemoryFile gFile;
inline MemoryFile gHandles[8];
inline int gNextHandle = 0;

inline void* MemOpen(const char* path, int32_t mode) {
    if (path == nullptr || std::strcmp(path, "input.bin") != 0 || mode != 6) {
        return nullptr;
    }
    // Slots are reused in turn and closing frees nothing: the ninth open takes the first slot
    // again, so at most eight handles may be in use at once.
    MemoryFile* handle = &gHandles[gNextHandle++ % 8];
    *handle = gFile;
    return handle;
}
inline int32_t MemClose(void*) {
    return 0;
}
inline size_t MemRead(void* buffer, size_t size, size_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size == 0 || file->position >= file->size) {
        return 0;
    }
    // Counts whole items, as fread reports them: with 10 bytes left and a size of 4, two items are
    // read and the position stops 2 bytes short of the end.
    const size_t items =
        std::min<size_t>(count, static_cast<size_t>(file->size - file->position) / size);
    std::memcpy(buffer, file->data + file->position, items * size);
    file->position += static_cast<int64_t>(items * size);
    return items;
}
inline size_t MemWrite(const void*, size_t, size_t, void*) {
    return 0;
}
inline int32_t MemSeek(void* handle, int64_t offset, int32_t origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? file->position : file->size;
    const int64_t target = base + offset;
    // Only a negative target is refused, leaving the position alone; one past the end is kept, and
    // MemRead then returns 0.
    if (target < 0) {
        return -1;
    }
    file->position = target;
    return 0;
}
inline int64_t MemTell(void* handle) {
    return static_cast<MemoryFile*>(handle)->position;
}
inline int32_t MemIsDirectory(const char*, bool* isDirectory) {
    *isDirectory = false;
    return -1;
}

inline void UseMemoryFile(const uint8_t* data, size_t size) {
    static const sonmo::FileCallbacks callbacks{MemOpen, MemClose, MemRead,       MemWrite,
                                                MemSeek, MemTell,  MemIsDirectory};
    gFile = MemoryFile{data, static_cast<int64_t>(size), 0};
    sonmo::SetFileCallbacks(&callbacks);
}

}  // namespace sonmo_fuzz
