// A one-pass material over a shader that draws screen quads for the
// pipeline's GL tests: no depth test, no depth writes, no culling.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace pipeline_test {

inline vertix::Ref<vertix::video::CMaterial> ScreenPassMaterial(
    vertix::Ref<vertix::video::IShader> shader, vertix::video::IVideoDriver& driver) {
    vertix::video::SRenderPass pass;
    pass.shader = std::move(shader);
    pass.renderState.setDepthTest(false);
    pass.renderState.setDepthWrite(false);
    pass.renderState.setCull(false);
    vertix::video::buildPassBindings(pass, {}, driver.getGlobalParameters());
    std::vector<vertix::video::STechnique> techniques(1);
    techniques[0].passes.push_back(pass);
    vertix::Ref<vertix::video::CMaterialRenderer> renderer(
        new vertix::video::CMaterialRenderer(techniques, std::vector<uint8_t>(), nullptr));
    return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(renderer, 0));
}

}  // namespace pipeline_test
