// The demo's picture on the engine's own video driver: the binary scene file
// of the demo archive ("demo.bdae", compiled by the build from
// content/demo/demo.scene.xml: a camera, a light and a textured crate, a
// ball and a block), built through the scene database under the device's
// scene manager, its turntable turned by the file's own looping animation
// (the player the scene gets when it is built), drawn by the scene manager
// every frame through the file's own lit, textured materials (shaders on
// OpenGL ES 2.0 and 3.0, the effect's fixed-function profile on ES 1.1).
// A scene file that cannot be loaded, or a material that cannot be built, is
// reported as a content failure (content.h).
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/video_driver.h"

namespace veld2 {

class DemoScene {
public:
    // The scene file inside the demo archive.
    static constexpr const char* kSceneFile = "demo.bdae";

    // Builds the scene of the scene file (the archive must be mounted); false,
    // with the content failure reported, when the file cannot be loaded or a
    // mesh gets no material. On the null driver the scene is built and
    // animated but nothing is drawn.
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
};

}  // namespace veld2
