// The demo's picture on the engine's own video driver: the scene file of the
// demo archive ("scene.vtx_scene": a camera, a light and shapes of the
// engine's default factory), loaded into the device's scene manager, its
// meshes given flat colours through the GLSL shader of the bundle's shader
// pak (or, on OpenGL ES 1.1, an unlit fixed-function state), its turntable
// turning slowly, drawn by the scene manager every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"

namespace veld2 {

class DemoScene {
public:
    // The scene file inside the demo archive.
    static constexpr const char* kSceneFile = "scene.vtx_scene";

    // Loads the scene file (the archive must be mounted) and, on an OpenGL
    // ES driver, builds the materials of its meshes; false (with a console
    // line saying why) when the file cannot be loaded or the shader cannot
    // be built. On the null driver the scene is loaded and animated but
    // nothing is drawn.
    bool Init(vertix::video::IVideoDriver* driver, vertix::scene::CSceneManager* scene);
    // Animates the scene for time t (seconds) and, when it draws through the
    // driver, clears the screen and draws it. False when nothing was drawn.
    bool Draw(float t);
    bool IsLoaded() const { return mScene != nullptr; }
    bool IsDrawing() const { return mDriver != nullptr; }
    // Gives the driver's objects and the loaded nodes back; before the
    // engine device goes.
    void Release();

private:
    // The renderer of `shader` with its colour parameter `color` (name and
    // type); the materials are made from it, one a colour.
    void BuildRenderer(vertix::video::IVideoDriver* driver,
                       vertix::Ref<vertix::video::IShader> shader,
                       vertix::video::SShaderParameterDef color);
    // Gives every mesh of the scene a material of its own colour; the
    // number of meshes painted.
    uint32_t PaintMeshes();

    vertix::video::IVideoDriver* mDriver = nullptr;
    vertix::Ref<vertix::scene::CSceneManager> mScene;
    vertix::Ref<vertix::scene::ISceneNode> mTurntable;
    vertix::Ref<vertix::video::CMaterialRenderer> mRenderer;
    std::vector<vertix::Ref<vertix::video::CMaterial>> mMaterials;
};

}  // namespace veld2
