/*
 * Answers lookups on a material's techniques, passes and parameter types. Bad indexes give a null
 * pass, an empty range or kInvalidParameterId, so callers test the result instead of checking
 * bounds first.
 */
#include "vertix/video/material_renderer.h"

#include <utility>

namespace vertix::video {
namespace {

bool isTextureLike(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}

}  // namespace

// An input's parameters run up to where the next input's begin, or to the end of the list for the
// last one. With first parameters 0 and 3 and five parameters in all, input 0 gets [0, 3) and
// input 1 gets [3, 5). Inconsistent bounds leave the range empty.
void SRenderPass::getInputParameters(uint32_t input, uint32_t& begin, uint32_t& end) const {
    begin = end = 0;
    if (input >= inputs.size()) {
        return;
    }
    const uint32_t first = inputs[input].firstParameter;
    const uint32_t last =
        input + 1 < inputs.size() ? inputs[input + 1].firstParameter : parameters.size();
    if (first <= last && last <= parameters.size()) {
        begin = first;
        end = last;
    }
}

CMaterialRenderer::CMaterialRenderer(std::vector<STechnique> techniques,
                                     std::vector<uint8_t> parameterTypes,
                                     const detail::IMaterialParameters* globals)
    : techniques_(std::move(techniques)),
      parameterTypes_(std::move(parameterTypes)),
      globals_(globals) {}

const SRenderPass* CMaterialRenderer::getPass(uint8_t technique, uint8_t pass) const {
    if (technique >= techniques_.size() || pass >= techniques_[technique].passes.size()) {
        return nullptr;
    }
    return &techniques_[technique].passes[pass];
}

// Searches from `first` on, so passing the last hit plus one continues the search. With byClass, a
// texture-like kind also matches the other texture-like types.
uint16_t CMaterialRenderer::findParameterByKind(uint8_t kind, uint16_t first, bool byClass) const {
    const bool anyTexture = byClass && isTextureLike(kind);
    for (size_t id = first; id < parameterTypes_.size(); ++id) {
        const uint8_t type = parameterTypes_[id];
        if (type == kind || (anyTexture && isTextureLike(type))) {
            return static_cast<uint16_t>(id);
        }
    }
    return kInvalidParameterId;
}

}  // namespace vertix::video
