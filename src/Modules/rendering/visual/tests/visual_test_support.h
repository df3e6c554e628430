// What the visual manager's tests share: a frame clock on the engine's
// virtual time (the application computes its frame time from that clock),
// and materials whose parameters show what a setter wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "parameter_renderer.h"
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

using pipeline_test::SParam;

inline vertix::Ref<vertix::video::CMaterial> Material(const std::vector<SParam>& params,
                                                      std::vector<std::string> techniques) {
    return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(
        pipeline_test::ParameterRenderer(params, std::move(techniques)), 0));
}

inline std::vector<float> Floats(const vertix::video::CMaterial& material, uint16_t id, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    if (const uint8_t* element = material.getParameterElement(id, 0)) {
        std::memcpy(out.data(), element, out.size() * 4);
    }
    return out;
}

}  // namespace visual_test
