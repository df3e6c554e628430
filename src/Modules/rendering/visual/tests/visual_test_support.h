// What the visual manager's tests share: a frame clock on the engine's
// virtual time (the application computes its frame time from that clock),
// and materials whose parameters show what a setter wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace visual_test {

// Steps the engine's virtual time; the manager reads the step as the
// application's frame time.
class FrameClock {
public:
    static void Step(int32_t ms) {
        sLast = vertix::CTimer::getTime();
        vertix::CTimer::setTime(sLast + static_cast<uint64_t>(ms));
    }
    static int32_t FrameTimeMs() { return static_cast<int32_t>(vertix::CTimer::getTime() - sLast); }

private:
    static inline uint64_t sLast = 0;
};

struct SParam {
    const char* name;
    uint8_t valueType;
};

inline vertix::Ref<vertix::video::CMaterial> Material(const std::vector<SParam>& params,
                                                      std::vector<std::string> techniques) {
    namespace video = vertix::video;
    std::vector<video::SShaderParameterDef> defs;
    uint64_t offset = 0;
    for (const SParam& p : params) {
        video::SShaderParameterDef def;
        def.name = p.name;
        def.valueType = p.valueType;
        def.arraySize = 1;
        def.offset = offset;
        offset += 64;
        defs.push_back(def);
    }
    vertix::Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer(std::vector<video::STechnique>(techniques.size()),
                                     std::vector<uint8_t>(params.size(), 0), nullptr));
    renderer->setParameterDefinitions(std::move(defs));
    renderer->setTechniqueNames(std::move(techniques));
    return vertix::Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
}

inline std::vector<float> Floats(const vertix::video::CMaterial& material, uint16_t id, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    if (const uint8_t* element = material.getParameterElement(id, 0)) {
        std::memcpy(out.data(), element, out.size() * 4);
    }
    return out;
}

}  // namespace visual_test
