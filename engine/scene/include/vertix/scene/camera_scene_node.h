// Cameras: scene nodes that turn their place in the graph into the
// projection and view matrices a frame is drawn with, and into the view
// frustum the culler and the collision queries read. A camera looks from
// its absolute position at a target point with an up vector and projects
// in perspective (vertical field of view, aspect, near and far, optionally
// an infinitely far far plane) or orthographically (half-height, aspect).
//
// Every frame the registration step recomputes the view and the frustum;
// the scene manager's active camera registers itself in the camera pass,
// and drawing that pass loads its matrices into the video driver.
#pragma once

#include <cstdint>

#include "vertix/scene/camera_frustum.h"
#include "vertix/scene/scene_node.h"

namespace kqf {
struct CoreEvent;
}

namespace vertix::scene {

// What receives the engine's input events; not reference counted.
class IEngineEventReceiver {
public:
    virtual ~IEngineEventReceiver() = default;
    virtual bool handleEvent(const kqf::CoreEvent& event) = 0;

    // Set by the camera; nothing in the scene graph reads it.
    bool receiverFlag = false;
};

class ICameraSceneNode : public ISceneNode, public IEngineEventReceiver {
public:
    virtual void setProjectionMatrix(const core::matrix4& matrix, bool orthogonal) = 0;
    virtual const core::matrix4& getProjectionMatrix() = 0;
    virtual const core::matrix4& getViewMatrix() const = 0;
    virtual void setTarget(const core::vector3df& target) = 0;
    virtual const core::vector3df& getTarget() const = 0;
    // The node the camera follows; null unless a derived class tracks one.
    virtual Ref<ISceneNode> getTrackedNode() const = 0;
    virtual void setUpVector(const core::vector3df& up) = 0;
    virtual const core::vector3df& getUpVector() const = 0;
    virtual float getZNear() const = 0;
    virtual float getZFar() const = 0;
    virtual float getAspect() const = 0;
    virtual float getFovy() const = 0;
    virtual bool isInfiniteFar() const = 0;
    virtual void setZNear(float value) = 0;
    virtual void setZFar(float value) = 0;
    virtual void setAspect(float value) = 0;
    virtual void setFovy(float value) = 0;
    virtual void setInfiniteFar(bool value) = 0;
    virtual const SCameraFrustum& getFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool enabled) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    virtual bool isOrthogonal() const { return orthogonal_; }
    virtual void setIsOrthogonal(bool orthogonal) { orthogonal_ = orthogonal; }
    // Offers the event to the animators that accept events, in order; true
    // when one handled it.
    virtual bool onEvent(const kqf::CoreEvent& event) = 0;
    virtual float getOrthoHalfHeight() const = 0;
    virtual void setOrthoHalfHeight(float value) = 0;
    // The view update: projection when dirty, view, combined matrix, its
    // inverse, planes and frustum box.
    virtual void updateView() = 0;
    virtual void rebuildProjection() = 0;

    // A camera is one item for the culler and is never culled.
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    uint32_t getAutomaticCulling(uint32_t item) const override {
        (void)item;
        return 0;
    }
    void* getObjectOfType(core::STypeId id) override;

protected:
    // rotation holds Euler angles in radians.
    ICameraSceneNode(int32_t id, const core::vector3df& position, const core::vector3df& rotation,
                     const core::vector3df& scale);

    bool orthogonal_ = false;
};

class CCameraSceneNode : public ICameraSceneNode {
public:
    CCameraSceneNode(int32_t id, const core::vector3df& position, const core::vector3df& target,
                     bool infiniteFar = false);

    void setProjectionMatrix(const core::matrix4& matrix, bool orthogonal) override;
    const core::matrix4& getProjectionMatrix() override;
    const core::matrix4& getViewMatrix() const override {
        return frustum_.matrices[SCameraFrustum::EM_VIEW];
    }
    void setTarget(const core::vector3df& target) override { target_ = target; }
    const core::vector3df& getTarget() const override { return target_; }
    Ref<ISceneNode> getTrackedNode() const override { return nullptr; }
    void setUpVector(const core::vector3df& up) override { up_ = up; }
    const core::vector3df& getUpVector() const override { return up_; }
    float getZNear() const override { return near_; }
    float getZFar() const override { return far_; }
    float getAspect() const override { return aspect_; }
    float getFovy() const override { return fovy_; }
    bool isInfiniteFar() const override { return infiniteFar_; }
    void setZNear(float value) override;
    void setZFar(float value) override;
    void setAspect(float value) override;
    void setFovy(float value) override;
    void setInfiniteFar(bool value) override;
    const SCameraFrustum& getFrustum() const override { return frustum_; }
    void setInputReceiverEnabled(bool enabled) override { inputReceiverEnabled_ = enabled; }
    bool isInputReceiverEnabled() const override { return inputReceiverEnabled_; }
    void setIsOrthogonal(bool orthogonal) override;

    // False at once while input is disabled.
    bool onEvent(const kqf::CoreEvent& event) override;
    float getOrthoHalfHeight() const override { return orthoHalfHeight_; }
    void setOrthoHalfHeight(float value) override;
    void updateView() override;
    void rebuildProjection() override;

    bool handleEvent(const kqf::CoreEvent& event) override { return onEvent(event); }

    // Loads the projection and view into the scene manager's driver.
    void render(uint64_t data) override;
    // Updates the view; the active camera registers itself in the camera pass.
    bool registerItem(uint32_t item) override;
    const core::aabbox3df& getBoundingBox() const override { return frustum_.boundingBox; }
    // The active camera stops being active first.
    void remove() override;
    uint32_t getType() const override { return kTypeCamera; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    // Cameras are not cloned.
    Ref<ISceneNode> clone() override { return nullptr; }
    void onSceneManagerChanged(CSceneManager* manager) override;
    void* getObjectOfType(core::STypeId id) override;

    bool isProjectionDirty() const { return (cameraFlags_ & kProjectionDirty) != 0; }
    bool isViewComputed() const { return viewComputed_; }
    // How often the projection was rebuilt, for tests of the lazy rebuild.
    uint32_t getProjectionBuildCount() const { return projectionBuilds_; }

protected:
    static constexpr uint16_t kProjectionDirty = 2;

    // Width / height of the driver's current render target, 4/3 without one.
    float aspectFromRenderTarget() const;

    core::vector3df target_;
    core::vector3df up_{0.0f, 1.0f, 0.0f};
    float orthoHalfHeight_ = 1.0f;
    float fovy_ = 1.2566371f;
    float aspect_ = 1.3333334f;
    float near_ = 1.0f;
    float far_ = 3000.0f;
    bool infiniteFar_;
    bool inputReceiverEnabled_ = true;
    SCameraFrustum frustum_;
    uint16_t cameraFlags_ = kProjectionDirty;
    bool viewComputed_ = false;
    uint32_t projectionBuilds_ = 0;
};

// The camera that picks its own target at every registration: the tracked
// node's position (turning the camera towards it), or 100 units along its
// own -Z axis when it tracks nothing. Derived classes set the tracked node.
class CCameraTargetTrackerSceneNode : public CCameraSceneNode {
public:
    CCameraTargetTrackerSceneNode(int32_t id, const core::vector3df& position);
    ~CCameraTargetTrackerSceneNode() override;

    bool registerItem(uint32_t item) override;
    uint32_t getType() const override { return kTypeTrackingCamera; }
    void* getObjectOfType(core::STypeId id) override;
    Ref<ISceneNode> getTrackedNode() const override { return trackedNode_; }

protected:
    Ref<ISceneNode> trackedNode_;
};

// The point where three planes meet, or (0, 0, 0) when they do not meet in
// one point: the first two planes give a line, the third cuts it.
core::vector3df intersectPlanes(const core::plane3df& p1, const core::plane3df& p2,
                                const core::plane3df& p3);

// The view of an eye at `eye` looking at `target` (right-handed: it looks
// down its own -z axis), with `up` turned aside when it runs along the view.
core::matrix4 makeLookAtView(const core::vector3df& eye, const core::vector3df& target,
                             const core::vector3df& up);

}  // namespace vertix::scene
