// What the scene-file fuzz targets share: images on the heap, the input as
// an open file, a resource-file manager that never finds another file, and
// building the input's scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kqf/memory.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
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

// The `size` bytes at `data` as the open file `name`, over a copy the file
// owns of `spare` bytes more.
inline Ref<io::IReadFile> openCopy(const uint8_t* data, size_t size, const char* name,
                                   size_t spare) {
    auto* block = new uint8_t[size + spare];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    return io::createMemoryReadFile(block, static_cast<int64_t>(size), name, true);
}

// Readies what building a fuzzed file's scene needs: images on the heap
// (see useHeapImages) and the pool of interned names that shared
// controllers are registered under.
inline void readySceneBuilding() {
    useHeapImages();
    core::SConstString::TPool::initHeap();
}

// The input as the open file "fuzz.bdae", over a copy the file owns (one
// byte more, so that an empty input still has a block of its own).
inline Ref<io::IReadFile> openInput(const uint8_t* data, size_t size) {
    return openCopy(data, size, "fuzz.bdae", 1);
}

// Other files a fuzzed file names are never found: nothing is read from disk.
class CNoFiles : public io::CFileSystem {
public:
    CNoFiles() : io::CFileSystem(nullptr) {}
    Ref<io::IReadFile> createAndOpenFile(const char*) override { return {}; }
};

// Finds the one file `name`, while `data` is set: a copy of its `size`
// bytes (with `spare` more, see openCopy). Nothing else is found.
class COneFile : public io::CFileSystem {
public:
    COneFile(const char* name, size_t spare)
        : io::CFileSystem(nullptr), name_(name), spare_(spare) {}
    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        if (name == nullptr || data == nullptr || std::strcmp(name, name_) != 0) {
            return {};
        }
        return openCopy(data, size, name_, spare_);
    }
    const uint8_t* data = nullptr;
    size_t size = 0;

private:
    const char* name_;
    size_t spare_;
};

// A resource-file manager reading other files through `files`.
inline Ref<CBinaryResourceFileManager> makeManager(io::CFileSystem* files) {
    Ref<CBinaryResourceFileManager> made(new CBinaryResourceFileManager(nullptr));
    made->setFileSystem(files);
    return made;
}

// The one resource-file manager of the fuzz target, over CNoFiles; made on
// first use and kept for the whole run.
inline CBinaryResourceFileManager& noFilesManager() {
    static Ref<CNoFiles> files(new CNoFiles());
    static Ref<CBinaryResourceFileManager> manager = makeManager(files.get());
    return *manager;
}

// Loads the input through `manager`, builds its scene with `factory` (and
// `driver`, which may be null), then drops the scene, unloads the file and
// clears the node links, so that nothing outlives the input.
inline void buildInputScene(CBinaryResourceFileManager& manager, const uint8_t* data, size_t size,
                            CColladaFactory& factory, video::IVideoDriver* driver) {
    Ref<io::IReadFile> file = openInput(data, size);
    {
        Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), 0);
        if (loaded) {
            CColladaDatabase db(loaded.get());
            db.setFactory(&factory);
            loaded.reset();
            Ref<CRootSceneNode> root = constructScene(db, driver, 0);
            if (root) {
                root->removeAllNow();
            }
        }
    }
    manager.unload("fuzz.bdae", true);
    clearNodeLinks();
}

}  // namespace vertix::collada::fuzzing
