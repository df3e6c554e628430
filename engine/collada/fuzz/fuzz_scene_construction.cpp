// Feeds arbitrary bytes to the resource-file manager as an open file and
// builds the file's scene through the default factory (without a video
// driver): node records, instance entries, lights, cameras, node references
// and the root's finishing steps all read what the bytes say.
#include <cstddef>
#include <cstdint>

#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/read_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vertix::collada::fuzzing::useHeapImages();
    vertix::collada::fuzzing::noFilesManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix::collada;
    CBinaryResourceFileManager& manager = fuzzing::noFilesManager();
    vertix::Ref<vertix::io::IReadFile> file = fuzzing::openInput(data, size);
    {
        vertix::Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), 0);
        if (loaded) {
            CColladaDatabase db(loaded.get());
            loaded.reset();
            vertix::Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
            if (root) {
                root->removeAllNow();
            }
        }
    }
    manager.unload("fuzz.bdae", true);
    clearNodeLinks();
    return 0;
}
