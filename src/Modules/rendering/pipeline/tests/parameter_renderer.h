// A material renderer with named parameters and techniques and no shaders,
// for tests of what setters and updaters write into materials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/video/material_renderer.h"

namespace pipeline_test {

struct SParam {
    const char* name;
    uint8_t valueType;
};

// One element per parameter, 64 bytes apart.
inline vertix::Ref<vertix::video::CMaterialRenderer> ParameterRenderer(
    const std::vector<SParam>& params, std::vector<std::string> techniques) {
    std::vector<vertix::video::SShaderParameterDef> defs;
    uint64_t offset = 0;
    for (const SParam& p : params) {
        vertix::video::SShaderParameterDef def;
        def.name = p.name;
        def.valueType = p.valueType;
        def.arraySize = 1;
        def.offset = offset;
        offset += 64;
        defs.push_back(def);
    }
    vertix::Ref<vertix::video::CMaterialRenderer> renderer(new vertix::video::CMaterialRenderer(
        std::vector<vertix::video::STechnique>(techniques.size()),
        std::vector<uint8_t>(params.size(), 0), nullptr));
    renderer->setParameterDefinitions(std::move(defs));
    renderer->setTechniqueNames(std::move(techniques));
    return renderer;
}

}  // namespace pipeline_test
