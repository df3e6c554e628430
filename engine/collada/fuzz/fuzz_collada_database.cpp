// Feeds arbitrary bytes to the resource-file manager as an open file: the
// file is read, prepared (material links, level-of-detail links, node
// links, read-ahead of on-demand blocks) and then looked through with every
// lookup of the scene database before it is unloaded and released.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kqf/memory.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// Images come from the heap rather than the memory-mapped pool, so that
// AddressSanitizer sees any access past their ends.
const kqf::MemPoolBackend kHeapOnly{[](uint64_t) -> void* { return nullptr; },
                                    [](void*) { return false; }};

// Other files a fuzzed file names are never found: nothing is read from disk.
class CNoFiles : public vertix::io::CFileSystem {
public:
    CNoFiles() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char*) override { return {}; }
};

vertix::collada::CBinaryResourceFileManager* g_manager = nullptr;

void lookThrough(const vertix::collada::CColladaDatabase& db) {
    using namespace vertix::collada;
    static const char* const kNames[] = {"", "a", "node", "Vertix_MotionNode-node"};
    for (const char* name : kNames) {
        uint32_t mask = 0xFF;
        db.findEntry(name, mask);
        db.findSceneNode(name);
        db.findEffect(name);
        db.findController(name);
        for (int32_t type : {1, 6, 9, 11, 14, 16, 17, 18, 19, 22, 23, 25, 29, 123, 126, 129, 200}) {
            STargetDescriptor descriptor{name, type, 1, "p"};
            void* out = nullptr;
            db.findTargetValue(descriptor, out);
            db.findChannelIndex(name, type, descriptor);
        }
    }
    for (int32_t key : {-1, 0, 1, 1000}) {
        db.findAnimationBlock(key);
    }
    for (int32_t i = 0; i < 4; ++i) {
        db.getFactoryRecord(i);
        db.getTableItem(db.getController(i), 0, 0);
        if (uint8_t* material = db.getMaterial(i)) {
            db.resolveLink(material + kMaterialEffect, kEffectRecordSize);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kqf::SetMemPoolBackend(&kHeapOnly);
    static vertix::Ref<CNoFiles> files(new CNoFiles());
    static vertix::Ref<vertix::collada::CBinaryResourceFileManager> manager(
        new vertix::collada::CBinaryResourceFileManager(nullptr));
    manager->setFileSystem(files.get());
    g_manager = manager.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix::collada;
    auto* block = new uint8_t[size + 1];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(block, static_cast<int64_t>(size), "fuzz.bdae", true);
    const uint32_t flags = size > 0 ? (data[size - 1] & 0x1E) : 0;
    {
        vertix::Ref<CBinaryResourceFile> loaded = g_manager->loadFromFile(file.get(), flags);
        if (loaded) {
            lookThrough(CColladaDatabase::view(loaded.get()));
        }
    }
    g_manager->unload("fuzz.bdae", true);
    clearNodeLinks();
    return 0;
}
