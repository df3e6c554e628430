// What the scene-file fuzz targets share: images on the heap, the input as
// an open file, and a resource-file manager that never finds another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kqf/memory.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/read_file.h"

namespace vertix::collada::fuzzing {

// Images come from the heap rather than the memory-mapped pool, so that
// AddressSanitizer sees any access past their ends.
inline void useHeapImages() {
    static const kqf::MemPoolBackend heapOnly{[](uint64_t) -> void* { return nullptr; },
                                              [](void*) { return false; }};
    kqf::SetMemPoolBackend(&heapOnly);
}

// The input as the open file "fuzz.bdae", over a copy the file owns (one
// byte more, so that an empty input still has a block of its own).
inline Ref<io::IReadFile> openInput(const uint8_t* data, size_t size) {
    auto* block = new uint8_t[size + 1];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    return io::createMemoryReadFile(block, static_cast<int64_t>(size), "fuzz.bdae", true);
}

// Other files a fuzzed file names are never found: nothing is read from disk.
class CNoFiles : public io::CFileSystem {
public:
    CNoFiles() : io::CFileSystem(nullptr) {}
    Ref<io::IReadFile> createAndOpenFile(const char*) override { return {}; }
};

// The one resource-file manager of the fuzz target, over CNoFiles; made on
// first use and kept for the whole run.
inline CBinaryResourceFileManager& noFilesManager() {
    static Ref<CNoFiles> files(new CNoFiles());
    static Ref<CBinaryResourceFileManager> manager = [] {
        Ref<CBinaryResourceFileManager> made(new CBinaryResourceFileManager(nullptr));
        made->setFileSystem(files.get());
        return made;
    }();
    return *manager;
}

}  // namespace vertix::collada::fuzzing
