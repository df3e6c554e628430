// Feeds arbitrary bytes to the resource-file manager as an open file and
// builds the file's scene through the default factory (without a video
// driver): node records, instance entries, lights, cameras, node references
// and the root's finishing steps all read what the bytes say.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kqf/memory.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// Images come from the heap rather than the memory-mapped pool, so that
// AddressSanitizer sees any access past their ends.
const kqf::MemPoolBackend kHeapOnly{[](uint64_t) -> void* { return nullptr; },
                                    [](void*) { return false; }};

// Other files a fuzzed file names are never found: nothing is read from disk.
class CNoSceneFiles : public vertix::io::CFileSystem {
public:
    CNoSceneFiles() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char*) override { return {}; }
};

vertix::collada::CBinaryResourceFileManager* g_sceneManager = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kqf::SetMemPoolBackend(&kHeapOnly);
    static vertix::Ref<CNoSceneFiles> files(new CNoSceneFiles());
    static vertix::Ref<vertix::collada::CBinaryResourceFileManager> manager(
        new vertix::collada::CBinaryResourceFileManager(nullptr));
    manager->setFileSystem(files.get());
    g_sceneManager = manager.get();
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
    {
        vertix::Ref<CBinaryResourceFile> loaded = g_sceneManager->loadFromFile(file.get(), 0);
        if (loaded) {
            CColladaDatabase db(loaded.get());
            loaded.reset();
            vertix::Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
            if (root) {
                root->removeAllNow();
            }
        }
    }
    g_sceneManager->unload("fuzz.bdae", true);
    clearNodeLinks();
    return 0;
}
