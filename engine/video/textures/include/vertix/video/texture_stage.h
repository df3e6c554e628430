// Which texture a material pass samples for one of its texture parameters,
// on which texture unit, and the region it occupies when it is a part of an
// atlas: what code that writes texture coordinates itself (particles) needs
// to know of the material it draws with.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/video/texture.h"

namespace vertix::video {

class CMaterial;
struct SRenderPass;

struct STextureStage {
    // The texture the parameter holds (counted), or none.
    boost::intrusive_ptr<ITexture> texture;
    // 1 + the texture-coordinate set the pass reads it with: the shader
    // record's coordinate attribute where it names one, else the sampler's
    // place among the pass's samplers (the units the drivers give them in
    // binding order).
    uint32_t unit = 0;
    // The texture is a region of `texture->getAtlas()`.
    bool inAtlas = false;
    float offsetU = 0.0f, offsetV = 0.0f;
    float scaleU = 1.0f, scaleV = 1.0f;
};

// Fills `out` for the material parameter `parameter` as `pass` (a pass of
// the material's renderer) samples it; false, `out` cleared, when the pass
// binds no sampler to that parameter.
bool resolveTextureStage(const CMaterial& material, const SRenderPass& pass, uint16_t parameter,
                         STextureStage& out);

// The number of texture samplers the pass binds to material parameters.
uint32_t countTextureSamplers(const SRenderPass& pass);

}  // namespace vertix::video
