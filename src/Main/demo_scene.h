// The demo's picture on the engine's own video driver: the binary scene file
// of the demo archive ("demo.bdae", compiled by the build from
// content/demo/demo.scene.xml: a camera, a light and a textured crate, a
// ball and a block), built through the scene database under the device's
// scene manager, its turntable turned by the file's own looping animation
// (the player the scene gets when it is built), drawn by the scene manager
// every frame through the file's own lit, textured materials (shaders on
// OpenGL ES 2.0 and 3.0, the effect's fixed-function profile on ES 1.1).
// Should a material fail to build, every mesh gets a flat colour through the
// bundle's colour shader (or an unlit fixed-function state) instead.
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
    static constexpr const char* kSceneFile = "demo.bdae";

    // Builds the scene of the scene file (the archive must be mounted) and,
    // when one of its materials failed, flat materials for its meshes; false
    // (with a console line saying why) when the file cannot be loaded. On
    // the null driver the scene is built and animated but nothing is drawn.
    bool Init(vertix::video::IVideoDriver* driver, vertix::scene::CSceneManager* scene);
    // Animates the scene up to time t (seconds since the start; the
    // animators advance by the time since the previous call) and, when it
    // draws through the driver, clears the screen and draws it. False when
    // nothing was drawn.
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
    // The mesh nodes of the built scene, in tree order.
    std::vector<vertix::scene::ISceneNode*> Meshes() const;
    // How many meshes lack a material with a renderer for a buffer.
    uint32_t MeshesWithoutMaterial() const;

    vertix::video::IVideoDriver* mDriver = nullptr;
    vertix::Ref<vertix::scene::CSceneManager> mScene;
    // The root of the nodes built from the scene file.
    vertix::Ref<vertix::scene::ISceneNode> mRoot;
    // The time (seconds) the scene has been animated to.
    float mAnimatedTime = 0.0f;
    vertix::Ref<vertix::video::CMaterialRenderer> mRenderer;
    std::vector<vertix::Ref<vertix::video::CMaterial>> mMaterials;
};

}  // namespace veld2
