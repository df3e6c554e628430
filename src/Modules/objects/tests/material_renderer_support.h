// A material renderer with the techniques and parameters the object material
// callback looks up by name, each one present or left out as a test chooses:
// techniques without passes are enough to hold values and be switched to.
#pragma once

#include <string>
#include <vector>

#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace object_test {

struct SParameter {
    const char* name;
    uint8_t valueType;
};

inline const std::vector<SParameter>& AllObjectParameters() {
    static const std::vector<SParameter> all = {
        {"SunOcclusion", vertix::video::ESPVT_FLOAT},
        {"ObjectAlpha", vertix::video::ESPVT_FLOAT},
        {"SilhouetteColor", vertix::video::ESPVT_FLOAT3},
        {"SilhouetteSize", vertix::video::ESPVT_FLOAT},
        {"DiffuseMapSampler", vertix::video::ESPVT_SAMPLER2D},
        {"VelStrength", vertix::video::ESPVT_FLOAT},
        {"ColorRChannel", vertix::video::ESPVT_FLOAT3},
        {"ColorGChannel", vertix::video::ESPVT_FLOAT3},
        {"ColorBChannel", vertix::video::ESPVT_FLOAT3},
        {"Shininess", vertix::video::ESPVT_FLOAT},
        {"SpecularColor", vertix::video::ESPVT_FLOAT3},
    };
    return all;
}

// Techniques named in order (index = position); parameters by name, with
// the value types above.
inline vertix::Ref<vertix::video::CMaterialRenderer> MakeObjectRenderer(
    const std::vector<std::string>& techniques, const std::vector<std::string>& parameters) {
    std::vector<vertix::video::SShaderParameterDef> defs;
    uint32_t offset = 0;
    for (const std::string& name : parameters) {
        for (const SParameter& p : AllObjectParameters()) {
            if (name == p.name) {
                vertix::video::SShaderParameterDef d;
                d.name = p.name;
                d.valueType = p.valueType;
                d.arraySize = 1;
                d.offset = offset;
                offset += 16;
                defs.push_back(d);
            }
        }
    }
    vertix::Ref<vertix::video::CMaterialRenderer> renderer(new vertix::video::CMaterialRenderer(
        std::vector<vertix::video::STechnique>(techniques.size()),
        std::vector<uint8_t>(defs.size(), 255), nullptr));
    renderer->setTechniqueNames(techniques);
    renderer->setParameterDefinitions(std::move(defs));
    return renderer;
}

}  // namespace object_test
