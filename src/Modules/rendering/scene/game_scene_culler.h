// The game's scene culler, in place of the engine's: once per frame it walks
// the graph below a root, tests nodes and their renderables against the
// active camera in each one's culling mode, drops what lies beyond the clip
// distance in the X-Y plane unless its projected size rescues it, drops what
// the level's occluders hide, and has the node's render delegate register
// every renderable that passes. With multithreaded culling (culler_tasks.h)
// the frame thread walks the graph and tests the nodes, and hands the
// renderable tests out in chunks that the culling worker and the waiting
// frame thread share; registrations always happen on the frame thread, a
// chunk tested on the worker sending back the renderables that passed in one
// batch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/camera_frustum.h"
#include "vertix/scene/scene_culler.h"

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
}  // namespace vertix::scene

class IGameSceneOcclusion;

// A frustum's six planes laid out for box tests, one lane each (and two
// lanes that never count), with the side of the box each plane looks at
// picked once: the tests of one box then run over all lanes in step.
struct SFrustumPlanes {
    static constexpr int kLanes = 8;
    alignas(32) float nx[kLanes];
    alignas(32) float ny[kLanes];
    alignas(32) float nz[kLanes];
    alignas(32) float d[kLanes];
    // Per axis, whether the normal is >= 0: the corner nearest inside takes
    // the box's minimum there, the farthest its maximum.
    alignas(32) int32_t positiveX[kLanes];
    alignas(32) int32_t positiveY[kLanes];
    alignas(32) int32_t positiveZ[kLanes];
    vertix::core::aabbox3df bounds;

    void set(const vertix::scene::SCameraFrustum& frustum);
};

// The camera facts of one cull. The engine's camera context comes first so
// that nodes reading their visitor's context find the camera and frustum.
// The frustum is a copy taken before the first test: the camera's own
// registration recomputes its frustum on the frame thread while the worker
// may still be testing against it.
struct SCullContext : vertix::scene::SCameraContext {
    vertix::scene::SCameraFrustum viewFrustum;
    SFrustumPlanes planes;
    vertix::core::matrix4 viewProj;
    vertix::core::vector3df cameraPosition;
    float clipDistanceSq = 0.0f;
    // projection threshold² × tan(fov / 2).
    float sizeThreshold = 0.0f;
    // Summed from every thread that tests, once per chunk.
    std::atomic<int32_t> testedCount{0};
    std::atomic<int32_t> culledCount{0};
    // Tasks of a multithreaded cull not finished yet.
    std::atomic<int32_t> pendingTasks{0};
    const IGameSceneOcclusion* occlusion = nullptr;
    bool multiThreaded = false;
};

struct SCullChunk;

class CGameSceneCuller : public vertix::scene::ISceneGraphCuller {
public:
    // Renderable tests per chunk of a multithreaded cull: enough to pay for
    // the task, few enough that the two threads finish together.
    static constexpr size_t kChunkSize = 256;

    CGameSceneCuller();
    ~CGameSceneCuller() override;

    // The type code of particle-system nodes, whose children are never
    // visited: the system presents its own parts.
    static constexpr uint32_t kParticleSystemType = 0x67656164u;

    // Runs the animation hook when one is installed; the game installs none.
    bool animate(vertix::scene::CSceneManager* manager, bool absoluteTimeMode) override;
    // One cull from root (the manager's root when null); the manager has an
    // active camera.
    void start(vertix::scene::CSceneManager* manager, vertix::scene::ISceneNode* root) override;
    // One cull per root; the counters are the sums.
    void start(vertix::scene::CSceneManager* manager,
               const std::vector<vertix::Ref<vertix::scene::ISceneNode>>& roots) override;

    void setAnimationCulling(bool enabled, float radius);
    float getAnimationHookRadius() const { return mHookRadius; }

    // The occluders asked about boxes, in place of the scene manager's
    // (null: the scene manager's, if it has any).
    void setOcclusion(const IGameSceneOcclusion* occlusion) { mOcclusion = occlusion; }

    // ---- The tests, for the culler's own use and its tests ----

    // 0 outside, 1 inside, 2 intersecting, by culling mode: 1 the frustum's
    // box only; 2 the box, then all six planes; 4 the box, then the far,
    // left and right planes; 5 outside; every other mode intersecting.
    static uint32_t FrustumTestBox(const vertix::scene::SCameraFrustum& frustum, uint32_t mode,
                                   const vertix::core::aabbox3df& box);
    // The same on planes laid out once per cull.
    static uint32_t FrustumTestBox(const SFrustumPlanes& planes, uint32_t mode,
                                   const vertix::core::aabbox3df& box);
    // Refines a visible result by the X-Y distance from the camera to the
    // box's nearer faces, and rescues a distant box whose projected size is
    // large enough (as intersecting).
    static uint32_t CullDistanceAndSize(uint32_t result, const vertix::core::aabbox3df& box,
                                        const SCullContext& context);

private:
    void (*mAnimationHook)(vertix::scene::CSceneManager*) = nullptr;
    float mHookRadius = 3.4028235e38f;
    const IGameSceneOcclusion* mOcclusion = nullptr;
    // The chunks of multithreaded culls, kept with their storage from one
    // cull to the next; every task that uses them has finished when a cull
    // returns.
    std::vector<std::unique_ptr<SCullChunk>> mChunks;
};
