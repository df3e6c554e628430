// Feeds arbitrary bytes to the resource-file manager as an open file and
// builds its scene on a driver without a screen. Every modular mesh built
// gets its shown parts dressed in one material, so that they are combined:
// the grouping, the layout of the combined vertices, the triangle lists made
// from the parts' primitives, the joint palette and the skinning of each
// part into the group's storage all read what the bytes say. Each module is
// then switched through its variants. The input's last byte chooses storage
// of the mesh's own (bit 0) or storage lent by the driver for each draw.
#include <cstddef>
#include <cstdint>

#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_modular_skinned_mesh.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/type_registry.h"
#include "vertix/video/material.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

// Draws every buffer of the mesh once, as a mesh scene node would.
void drawModularMesh(CColladaModularSkinnedMesh& mesh, video::IVideoDriver* driver) {
    mesh.onAnimate(16.0f);
    mesh.update();
    for (uint32_t g = 0; g < mesh.getBufferCount(); ++g) {
        if (mesh.beginBuffer(EBP_REGISTER, driver, g) == EBB_REFRESH_BOX_ONLY) {
            continue;
        }
        const bool skip = g < 64 && (mesh.getBufferBits() & (uint64_t{1} << g)) != 0;
        if (!skip && mesh.beginBuffer(EBP_DRAW, driver, g) == EBB_DRAW_AND_END) {
            mesh.endBuffer(driver, g);
        }
    }
    (void)mesh.getBoundingBox();
}

class CFuzzModularFactory : public CColladaFactory {
public:
    using CColladaFactory::isSharingProcessBuffer;

    bool isSharingProcessBuffer(CColladaDatabase&, const SModularMeshData*) override {
        return sharing;
    }

    Ref<scene::IMesh> createModularMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* record, CRootSceneNode* root) override {
        Ref<scene::IMesh> built = CColladaFactory::createModularMesh(db, driver, record, root);
        static const core::STypeId modularType =
            core::registerTypeName("CColladaModularSkinnedMesh");
        auto* mesh = built != nullptr
                         ? static_cast<CColladaModularSkinnedMesh*>(built->cast(modularType))
                         : nullptr;
        if (mesh == nullptr) {
            return built;
        }
        Ref<video::CMaterial> cloth(new video::CMaterial(nullptr, 0));
        auto dress = [&] {
            for (uint32_t u = 0; u < mesh->getModuleCount(); ++u) {
                ISkinnedMesh* part = mesh->getVariantMesh(u);
                for (uint32_t b = 0; part != nullptr && b < part->getBufferCount(); ++b) {
                    part->setMaterial(b, cloth, nullptr);
                }
            }
            mesh->setMergeBuffers(false);
            mesh->setMergeBuffers(true);
        };
        dress();
        drawModularMesh(*mesh, driver);
        // A few switches per module, each dressed and drawn.
        for (uint32_t u = 0; u < mesh->getModuleCount() && u < 4; ++u) {
            const int32_t variants = mesh->getVariantCount(u);
            for (int32_t v = -1; v < variants && v < 3; ++v) {
                mesh->selectVariant(u, v, true);
                dress();
                drawModularMesh(*mesh, driver);
            }
        }
        return built;
    }

    bool sharing = true;
};

video::IVideoDriver* fuzzDriver() {
    static Ref<video::CNullDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    return driver.get();
}

// Serves the input again as "fuzz.bdae" (the parts' geometry blocks are
// read on demand from the file), as fuzzing::openInput does; no other file
// is found.
fuzzing::COneFile& fuzzFiles() {
    static Ref<fuzzing::COneFile> files(new fuzzing::COneFile("fuzz.bdae", 1));
    return *files;
}

CBinaryResourceFileManager& modularMeshManager() {
    static Ref<CBinaryResourceFileManager> manager = fuzzing::makeManager(&fuzzFiles());
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::readySceneBuilding();
    modularMeshManager();
    fuzzDriver();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzModularFactory factory;
    factory.sharing = size == 0 || (data[size - 1] & 1u) == 0;
    fuzzFiles().data = data;
    fuzzFiles().size = size;
    fuzzing::buildInputScene(modularMeshManager(), data, size, factory, fuzzDriver());
    fuzzFiles().data = nullptr;
    return 0;
}
