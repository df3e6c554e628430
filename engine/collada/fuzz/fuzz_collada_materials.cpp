// Feeds arbitrary bytes to the material and effect parameter readers: the
// bytes are read as a scene file, then every material record becomes a
// material of a renderer whose parameters take every value type, and every
// effect parameter record sets a renderer default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_material.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using namespace vertix;

// Parameters "p0" ... "p22", one of each value type, arrays of 1 to 3
// elements, and the same names again as single elements of type `shift`.
Ref<video::CMaterialRenderer> makeRenderer(uint32_t shift) {
    std::vector<video::STechnique> techniques(2);
    Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer(
        techniques, std::vector<uint8_t>(video::ESPVT_COUNT, 255), nullptr));
    renderer->setTechniqueNames({"base", "other"});
    std::vector<video::SShaderParameterDef> defs;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < video::ESPVT_COUNT; ++i) {
        video::SShaderParameterDef d;
        d.name = "p" + std::to_string(i);
        d.valueType = static_cast<uint8_t>((i + shift) % video::ESPVT_COUNT);
        d.arraySize = static_cast<uint16_t>(1 + i % 3);
        d.offset = offset;
        offset += video::getShaderParameterElementSize(d.valueType) * d.arraySize;
        offset = (offset + 15u) & ~15u;
        defs.push_back(d);
    }
    renderer->setParameterDefinitions(std::move(defs));
    return renderer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vertix::collada::fuzzing::useHeapImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix::collada;
    Ref<io::IReadFile> read = fuzzing::openInput(data, size);
    Ref<CBinaryResourceFile> file(new CBinaryResourceFile("fuzz.bdae", read.get()));
    if (!file->isLoaded()) {
        return 0;
    }
    CColladaDatabase db(file.get());
    const uint32_t shift = size > 0 ? data[size - 1] : 0;
    Ref<video::CMaterialRenderer> renderer = makeRenderer(shift);
    for (int32_t i = 0; i < 8; ++i) {
        if (const uint8_t* material = db.getMaterial(i)) {
            createMaterialFromRenderer(db, nullptr, renderer.get(), material, nullptr);
        }
        if (uint8_t* effect = db.getEffect(i)) {
            for (uint32_t profile : {kEffectFixedProfile, kEffectProgrammableProfile}) {
                uint8_t* p = effect + profile;
                const STable parameters =
                    db.getTableAt(p + kProfileParameterCount, p + kProfileParameters, 32);
                for (int32_t j = 0; j < parameters.count && j < 64; ++j) {
                    setRendererDefault(db, renderer.get(),
                                       static_cast<uint16_t>(j % video::ESPVT_COUNT),
                                       parameters.at(j), nullptr);
                }
            }
        }
    }
    return 0;
}
