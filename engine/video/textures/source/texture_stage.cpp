/*
 * Works out which texture unit a material parameter feeds in a render pass, and which texture and
 * atlas region go with it. Both public functions walk the material's bindings in pass order and
 * count those that samplerOf accepts, so the running number in resolveTextureStage is on the same
 * scale as the total from countTextureSamplers. If the test or the walk changes for one, the other
 * must follow.
 */
#include "vertix/video/texture_stage.h"

#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/parameter_binding.h"
#include "vertix/video/shader.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::video {

namespace {

// The sampler record a material binding feeds, or null (a uniform, a
// property of a texture such as its size, a missing record).
const SShaderParameter* samplerOf(const SRenderPass& pass, const SShaderParameterBinding& b) {
    if (pass.shader == nullptr) {
        return nullptr;
    }
    const SShaderParameter* record = findShaderParameterRecord(*pass.shader, b.parameter, 0);
    if (record == nullptr || !isSamplerValueType(record->valueType) ||
        isTexturePropertyShaderParameterType(record->type)) {
        return nullptr;
    }
    return record;
}

// The material's own bindings come first; the driver's globals follow.
size_t materialBindingCount(const SRenderPass& pass) {
    const size_t n = size_t{pass.perPassCount} + pass.perDrawCount;
    // Counts of 3 and 4 over a list of 5 bindings give 5, so the callers never index past the end.
    return n < pass.bindings.size() ? n : pass.bindings.size();
}

}  // namespace

uint32_t countTextureSamplers(const SRenderPass& pass) {
    uint32_t count = 0;
    for (size_t i = 0; i < materialBindingCount(pass); ++i) {
        count += samplerOf(pass, pass.bindings[i]) != nullptr ? 1u : 0u;
    }
    return count;
}

bool resolveTextureStage(const CMaterial& material, const SRenderPass& pass, uint16_t parameter,
                         STextureStage& out) {
    out = STextureStage();
    uint32_t sampler = 0;
    for (size_t i = 0; i < materialBindingCount(pass); ++i) {
        const SShaderParameter* record = samplerOf(pass, pass.bindings[i]);
        if (record == nullptr) {
            continue;
        }
        ++sampler;
        if (pass.bindings[i].definition != parameter) {
            continue;
        }
        // A record bound to a texcoord attribute names its unit: EVA_TEXCOORD0 + 2 gives unit 3.
        // Otherwise the unit is the sampler's place in the walk, which also starts at 1 because
        // sampler was raised before the match test.
        out.unit = record->extra >= EVA_TEXCOORD0 && record->extra <= EVA_TEXCOORD13
                       ? record->extra - EVA_TEXCOORD0 + 1u
                       : sampler;
        material.getParameter(parameter, 0, out.texture);
        if (out.texture != nullptr && out.texture->getAtlas() != nullptr) {
            out.inAtlas = true;
            out.texture->getAtlasRegion(out.offsetU, out.offsetV, out.scaleU, out.scaleV);
        }
        return true;
    }
    return false;
}

}  // namespace vertix::video
