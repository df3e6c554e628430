// The demo's picture on the engine's own video driver: a triangle in a
// material colour, drawn through the GLSL shader of the bundle's shader pak,
// turning slowly on a cleared screen.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/material.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace veld2 {

class DemoScene {
public:
    // Builds the material and the triangle on the driver; false (with a
    // console line saying why) when the driver is not an OpenGL ES one or
    // the shader cannot be built. On OpenGL ES 1.1 an unlit fixed-function
    // state takes the material's place.
    bool Init(vertix::video::IVideoDriver* driver);
    // Clears the screen and draws the triangle for time t (seconds).
    void Draw(float t);
    bool IsReady() const { return mDriver != nullptr; }
    // Gives the driver's objects back; before the engine device goes.
    void Release();

private:
    bool SetMaterial(vertix::video::CMaterial* material);
    void BuildTriangle(vertix::video::IVideoDriver* driver);

    vertix::video::IVideoDriver* mDriver = nullptr;
    vertix::Ref<vertix::video::CMaterialRenderer> mRenderer;
    vertix::Ref<vertix::video::CMaterial> mMaterial;
    vertix::Ref<vertix::video::CFixedGLShader> mFixedShader;
    vertix::Ref<vertix::video::CVertexStreams> mStreams;
    vertix::video::CPrimitiveStream mPrimitives;
};

}  // namespace veld2
