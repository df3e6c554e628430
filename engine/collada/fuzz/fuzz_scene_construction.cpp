// Feeds arbitrary bytes to the resource-file manager as an open file and
// builds the file's scene (without a video driver): node records, instance
// entries, lights, cameras, node references and the root's finishing steps
// all read what the bytes say. The only other file there is
// "selectors.bdae", a level-of-detail selector "lod" made by our writer, so
// that level-of-detail trees naming it are built; the input's last byte is
// the level mask the factory answers (bit 7 and above: all levels), so that
// reduced trees and selectors are built too. Particle-system instances
// become the particle library's emitter nodes, which read their records,
// shape and renderer data and force-name lists.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/particles/particle_emitter_node.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

constexpr char kSelectorFile[] = "selectors.bdae";

const std::vector<uint8_t>& selectorFile() {
    static const std::vector<uint8_t> bytes = [] {
        kqtools::BdaeSceneWriter writer;
        kqtools::writeLodSelectors(writer, {{"lod", 0, {3.0f, 6.0f}, {1.0f, 1.0f}}});
        std::vector<uint8_t> out;
        writer.build(out);
        return out;
    }();
    return bytes;
}

class CFuzzMaskFactory : public CColladaFactory {
public:
    uint64_t getLevelOfDetailMask(CColladaDatabase&, const uint8_t*, const uint8_t*) override {
        return mask;
    }
    uint64_t getLevelOfDetailMaskOfKind14(CColladaDatabase&, const uint8_t*,
                                          const uint8_t*) override {
        return mask;
    }
    uint64_t mask = kAllLevelsOfDetail;
};

CBinaryResourceFileManager& fuzzManager() {
    // Finds the selector file and nothing else.
    static Ref<fuzzing::COneFile> files = [] {
        Ref<fuzzing::COneFile> made(new fuzzing::COneFile(kSelectorFile, 0));
        made->data = selectorFile().data();
        made->size = selectorFile().size();
        return made;
    }();
    static Ref<CBinaryResourceFileManager> manager = fuzzing::makeManager(files.get());
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::readySceneBuilding();
    vertix::particles::installParticleNodes();
    fuzzManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzMaskFactory factory;
    factory.mask = size == 0 || data[size - 1] >= 0x80
                       ? kAllLevelsOfDetail
                       : uint64_t(data[size - 1] & 0x3Fu) | (uint64_t(data[size - 1] >> 6) << 32);
    fuzzing::buildInputScene(fuzzManager(), data, size, factory, nullptr);
    return 0;
}
