// Feeds arbitrary bytes to the resource-file manager as an open file: the
// file is read, prepared (material links, level-of-detail links, node
// links, read-ahead of on-demand blocks) and then looked through with every
// lookup of the scene database before it is unloaded and released.
#include <cstddef>
#include <cstdint>

#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/read_file.h"

namespace {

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
    vertix::collada::fuzzing::useHeapImages();
    vertix::collada::fuzzing::noFilesManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix::collada;
    CBinaryResourceFileManager& manager = fuzzing::noFilesManager();
    vertix::Ref<vertix::io::IReadFile> file = fuzzing::openInput(data, size);
    const uint32_t flags = size > 0 ? (data[size - 1] & 0x1E) : 0;
    {
        vertix::Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), flags);
        if (loaded) {
            lookThrough(CColladaDatabase::view(loaded.get()));
        }
    }
    manager.unload("fuzz.bdae", true);
    clearNodeLinks();
    return 0;
}
