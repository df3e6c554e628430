// The demo's physics: the test block (testblock.bdae) in its corner of the
// scene, its meshes as static collision in the world's collision world, and
// a dozen box characters (the crate model): game objects whose motion
// components walk them across it under the character controller. The
// loading screen makes it with the scene, after the world; the world's step
// moves it; the game deletes it with its managers, before the world.
#pragma once

#include <memory>
#include <vector>

#include "later_managers.h"

namespace vertix::scene {
class ICameraSceneNode;
class ISceneNode;
}  // namespace vertix::scene
namespace vertix::video {
class IVideoDriver;
}

class CDemoPhysics : public TGameGlobal<CDemoPhysics> {
public:
    static constexpr const char* kBlockFile = "testblock.bdae";
    static constexpr const char* kBodyFile = "crate.bdae";
    // The block is built in world units of the physics (its floor is 1600
    // wide); the scene shows it at this scale, beside the demo's objects.
    static constexpr float kSceneScale = 0.01f;
    // Where the block's origin stands in the scene: the origin of the world's
    // units there.
    static constexpr float kWorldOrigin[3] = {0.0f, 10.0f, 0.02f};

    CDemoPhysics();
    ~CDemoPhysics();

    // Loads the block and the characters under `sceneRoot`; false (with a
    // console line) when the block is not in the archives.
    bool Build(vertix::video::IVideoDriver* driver, vertix::scene::ISceneNode* sceneRoot);
    // Before the world's step: the characters' nodes follow their objects,
    // walkers that left the block start again, and each asks for its step.
    void Update(int32_t deltaMs);
    size_t CharacterCount() const;
    // Draws the physics shapes' debug lines (the block's triangles and the
    // characters' boxes) over the frame, seen through `camera`. Called in
    // the driver's 2D mode: the lines are projected here and drawn flat.
    void DrawDebugLines(vertix::video::IVideoDriver* driver,
                        vertix::scene::ICameraSceneNode* camera);

private:
    struct State;
    std::unique_ptr<State> mState;
};
