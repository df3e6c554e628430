// The geometric questions picking and movement ask of a scene: which node a
// ray or a screen position hits (by bounding boxes), where a segment first
// meets the triangles of a triangle source, where an ellipsoid moving with a
// velocity (and gravity) ends up after sliding along triangles, and how
// screen pixels and world points map onto each other through a camera. The
// scene manager owns one. Not thread-safe: one triangle buffer serves every
// call, so use it from the frame thread.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/line3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/triangle3d.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::scene {

class CSceneManager;
class ICameraSceneNode;
class ISceneNode;

// Triangles for the collision queries; supplied by the caller.
class ITriangleSource {
public:
    virtual ~ITriangleSource() = default;
    virtual uint32_t countTriangles() const = 0;
    // Writes up to `capacity` triangles that overlap `box` (world space),
    // each transformed by `transform` when it is given.
    virtual void collectTriangles(core::triangle3df* buffer, uint32_t capacity, uint32_t& count,
                                  const core::aabbox3df& box,
                                  const core::matrix4* transform) const = 0;
};

// The state of one ellipsoid slide.
struct SSlideContext {
    core::vector3df radius;
    core::vector3df worldVelocity;
    core::vector3df worldPosition;
    core::vector3df velocity;
    core::vector3df direction;
    core::vector3df basePoint;
    bool found = false;
    float nearest = 3.4028235e38f;
    core::vector3df intersection;
    core::triangle3df triangle;
    int32_t triangleHits = 0;
    float slidingSpeed = 0.0f;
    const ITriangleSource* source = nullptr;
};

class CSceneCollisionQueries : public virtual IRefCounted {
public:
    // The manager is not referenced (it owns this object); the driver is.
    CSceneCollisionQueries(CSceneManager* manager, video::IVideoDriver* driver);

    virtual void onHook() {}
    // The first point where the segment meets a triangle of the source.
    virtual bool findFirstTriangleHit(const core::line3d<float>& ray, const ITriangleSource* source,
                                      core::vector3df& point, core::triangle3df& triangle);
    // Where an ellipsoid of `radius` at `position` ends up after moving by
    // `velocity` and then `gravity`, sliding along the source's triangles.
    // `falling` tells whether the gravity pass touched nothing.
    virtual core::vector3df slideEllipsoid(const ITriangleSource* source,
                                           const core::vector3df& position,
                                           const core::vector3df& radius,
                                           const core::vector3df& velocity,
                                           core::triangle3df& triangle, bool& falling,
                                           const core::vector3df& gravity, float slidingSpeed);
    // The ray through a screen pixel (the active camera when none is given);
    // the zero segment without a camera.
    virtual core::line3d<float> screenToRay(const core::vector2d<int32_t>& pos,
                                            const core::vector2d<int32_t>& screenSize,
                                            ICameraSceneNode* camera);
    virtual core::line3d<float> screenToRay(const core::vector2d<int32_t>& pos,
                                            ICameraSceneNode* camera);
    // The pixel of a world point; (-10000, -10000) behind the camera and
    // (-1000, -1000) without manager, driver or camera.
    virtual core::vector2d<int32_t> worldToScreen(const core::vector3df& pos,
                                                  const core::vector2d<int32_t>& screenSize,
                                                  ICameraSceneNode* camera);
    virtual core::vector2d<int32_t> worldToScreen(const core::vector3df& pos,
                                                  ICameraSceneNode* camera);
    virtual Ref<ISceneNode> pickNodeAtScreen(const core::vector2d<int32_t>& pos, int32_t idBitMask,
                                             bool noDebugObjects, ICameraSceneNode* camera);
    virtual Ref<ISceneNode> pickNodeAtScreen(const core::vector2d<int32_t>& pos,
                                             const core::vector2d<int32_t>& screenSize,
                                             int32_t idBitMask, bool noDebugObjects,
                                             ICameraSceneNode* camera);
    // The node whose local box the ray crosses with the nearest far corner
    // (the scene root when `root` is null).
    virtual Ref<ISceneNode> pickNodeByRay(const core::line3d<float>& ray, int32_t idBitMask,
                                          bool noDebugObjects, ISceneNode* root);
    virtual Ref<ISceneNode> pickNodeInViewDirection(ICameraSceneNode* camera, int32_t idBitMask,
                                                    bool noDebugObjects);
    virtual void releaseTriangleBuffer();

    size_t getTriangleBufferCapacity() const { return triangles_.capacity(); }

protected:
    ~CSceneCollisionQueries() override;

private:
    core::vector2d<int32_t> viewportSize() const;
    core::vector3df slideStep(SSlideContext& context, uint32_t depth, const core::vector3df& p,
                              const core::vector3df& v);
    void pickChildren(ISceneNode* node, const core::line3d<float>& ray, int32_t idBitMask,
                      bool noDebugObjects, float& best, ISceneNode*& result);

    CSceneManager* manager_;
    Ref<video::IVideoDriver> driver_;
    std::vector<core::triangle3df> triangles_;
};

// One triangle against a unit sphere at the context's base point swept by
// its velocity; records a nearer hit in the context.
void testSweptSphereTriangle(SSlideContext& context, const core::triangle3df& triangle);

}  // namespace vertix::scene
