// Cameras: projections, the view and its frustum, the lazy projection
// rebuild, registration in the camera pass, events, attributes and the
// target-tracking camera.
#include "vertix/scene/camera_scene_node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kqf/event.h"
#include "scene_test_nodes.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/null_driver.h"

namespace vertix::scene {
namespace {

using core::vector3df;

// Multiplies a point as a row vector, with the translation in elements 12 to 14. It computes no w
// and does no divide, so it suits view matrices but not projections.
vector3df cameraTransformPoint(const core::matrix4& m, const vector3df& p) {
    return vector3df(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                     p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                     p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

void expectCameraNear(const vector3df& actual, const vector3df& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The slack of 0.01 absorbs rounding: the far corners lie thousands of units out, where floats are
// coarse.
bool boxContainsPoint(const core::aabbox3df& box, const vector3df& p) {
    const float e = 1e-2f;
    return p.x >= box.minEdge.x - e && p.y >= box.minEdge.y - e && p.z >= box.minEdge.z - e &&
           p.x <= box.maxEdge.x + e && p.y <= box.maxEdge.y + e && p.z <= box.maxEdge.z + e;
}

// The driver is declared first because the manager is built from it.
class CameraTest : public ::testing::Test {
protected:
    Ref<video::IVideoDriver> driver_ = video::createNullDriver(nullptr);
    Ref<CSceneManager> manager_{new CSceneManager(driver_.get(), nullptr, nullptr)};

    // Hangs the camera under the root, which ties it to the manager, and recomputes its world
    // transform at once so that later view updates start from the position given here.
    Ref<CCameraSceneNode> addCamera(const vector3df& position, const vector3df& target) {
        Ref<CCameraSceneNode> camera(new CCameraSceneNode(-1, position, target));
        manager_->getRootSceneNode()->addChild(camera.get());
        camera->recomputeAbsoluteTransform(false, false);
        return camera;
    }
};

// This camera has no parent and no manager, so the test also shows that a view can be computed
// without either.
TEST_F(CameraTest, NewCameraLooksAtItsTargetWithTheDefaults) {
    Ref<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f)));
    // In degrees this is 72, so half of it, as used for the tangent further down, is 36.
    EXPECT_FLOAT_EQ(camera->getFovy(), 1.2566371f);
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.3333334f);
    EXPECT_EQ(camera->getZNear(), 1.0f);
    EXPECT_EQ(camera->getZFar(), 3000.0f);
    // Both matrices are built late: the projection is only marked at construction, and the view
    // waits for the first registration or update.
    EXPECT_TRUE(camera->isProjectionDirty());
    EXPECT_FALSE(camera->isViewComputed());
    EXPECT_EQ(camera->getType(), kTypeCamera);
    EXPECT_EQ(camera->getAutomaticCulling(0), 0u);
    // A camera gives no copy of itself; clone() answers null.
    EXPECT_FALSE(camera->clone());

    camera->registerItem(0);
    EXPECT_TRUE(camera->isViewComputed());
    // The view space looks down -z: the target is 100 units ahead.
    expectCameraNear(cameraTransformPoint(camera->getViewMatrix(), vector3df(0.0f, 0.0f, 100.0f)),
                     vector3df(0.0f, 0.0f, -100.0f));
    const core::matrix4& p = camera->getProjectionMatrix();
    // The tangent is about 0.7265, so p[5] is about 1.376, and dividing by the aspect of 4:3 gives
    // about 1.032 for p[0].
    const float t = std::tan(1.2566371f / 2.0f);
    EXPECT_FLOAT_EQ(p[5], 1.0f / t);
    EXPECT_FLOAT_EQ(p[0], (1.0f / t) / 1.3333334f);
    // Element 11 puts the negated view depth into w and element 15 adds nothing, which is what
    // makes the later divide a perspective one.
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);
    // Near and far planes map to depth -1 and +1.
    const core::matrix4& vp = camera->getFrustum().matrices[SCameraFrustum::EM_VIEW_PROJECTION];
    // Only points on the view axis are tested, with x and y zero, so elements 10 and 14 are enough
    // for z and 11 and 15 for w.
    auto depth = [&vp](float z) {
        const float zc = z * vp[10] + vp[14];
        const float wc = z * vp[11] + vp[15];
        return zc / wc;
    };
    EXPECT_NEAR(depth(1.0f), -1.0f, 1e-4f);
    // The tolerance is wider than for the near plane because depth is far less precise at 3000
    // units.
    EXPECT_NEAR(depth(3000.0f), 1.0f, 1e-3f);
}

TEST_F(CameraTest, FrustumPlanesPointOutAndTheBoxHoldsTheEyeAndFarCorners) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f));
    camera->updateView();
    const SCameraFrustum& f = camera->getFrustum();
    // Normals have unit length and point outwards, so a negative distance means inside. The test
    // point lies on the axis between the near plane at 1 and the far plane at 3000.
    for (const core::plane3df& plane : f.planes) {
        EXPECT_NEAR(plane.normal.getLength(), 1.0f, 1e-5f);
        // A point well inside the frustum is inside every plane.
        EXPECT_LT(plane.getDistanceTo(vector3df(0.0f, 0.0f, 50.0f)), 0.0f);
    }
    // A point behind the eye lies outside the near plane, and one at 4000 lies outside the far
    // plane at 3000.
    EXPECT_GT(f.planes[SCameraFrustum::EP_NEAR].getDistanceTo(vector3df(0.0f, 0.0f, -5.0f)), 0.0f);
    EXPECT_GT(f.planes[SCameraFrustum::EP_FAR].getDistanceTo(vector3df(0.0f, 0.0f, 4000.0f)), 0.0f);
    EXPECT_EQ(f.cameraPosition, vector3df(0.0f, 0.0f, 0.0f));
    // Half the far plane's height is 3000 * 0.7265, about 2180, and half its width about 2906.
    const float halfHeight = 3000.0f * std::tan(1.2566371f / 2.0f);
    const float halfWidth = halfHeight * 1.3333334f;
    EXPECT_TRUE(boxContainsPoint(f.boundingBox, vector3df(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(boxContainsPoint(f.boundingBox, vector3df(halfWidth, halfHeight, 3000.0f)));
    EXPECT_TRUE(boxContainsPoint(f.boundingBox, vector3df(-halfWidth, -halfHeight, 3000.0f)));
    // The corner checks above would also pass with a box that is far too large; these two upper
    // bounds show that it fits tightly.
    EXPECT_NEAR(f.boundingBox.maxEdge.z, 3000.0f, 0.5f);
    EXPECT_NEAR(f.boundingBox.maxEdge.y, halfHeight, 0.5f);
    // The view's inverse is the camera's world matrix.
    expectCameraNear(f.matrices[SCameraFrustum::EM_VIEW_INVERSE].getTranslation(),
                     vector3df(0, 0, 0));
}

// The camera looks straight down, so its direction is parallel to a vertical up vector. Their
// cross product would be zero, and normalising it would fill the matrix with values that are not
// numbers.
TEST_F(CameraTest, UpParallelToTheViewIsNudged) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 10.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f));
    camera->updateView();
    const core::matrix4& view = camera->getViewMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(view[i])) << i;
    }
    // Finite elements alone would not prove a usable view, so the target must also land 10 units
    // straight ahead.
    expectCameraNear(cameraTransformPoint(view, vector3df(0.0f, 0.0f, 0.0f)),
                     vector3df(0.0f, 0.0f, -10.0f));
}

// The half height is 5 and the aspect 2, so the half width is 10; the scales are the reciprocals,
// 0.1 and 0.2.
TEST_F(CameraTest, OrthogonalProjectionAndItsBox) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f));
    camera->setIsOrthogonal(true);
    camera->setOrthoHalfHeight(5.0f);
    camera->setAspect(2.0f);
    camera->setZFar(100.0f);
    const core::matrix4& p = camera->getProjectionMatrix();
    EXPECT_FLOAT_EQ(p[0], 0.1f);
    EXPECT_FLOAT_EQ(p[5], 0.2f);
    // A one here keeps w constant, so distance does not shrink the picture.
    EXPECT_EQ(p[15], 1.0f);
    camera->updateView();
    const core::aabbox3df& box = camera->getFrustum().boundingBox;
    // All eight corners: ±10 wide, ±5 high, from the near to the far plane
    // (the view looks down +z here, so x is mirrored).
    for (float x : {-10.0f, 10.0f}) {
        for (float y : {-5.0f, 5.0f}) {
            EXPECT_TRUE(boxContainsPoint(box, vector3df(x, y, 1.0f))) << x << " " << y;
            EXPECT_TRUE(boxContainsPoint(box, vector3df(x, y, 100.0f))) << x << " " << y;
        }
    }
}

TEST_F(CameraTest, ProjectionIsRebuiltOnceAfterSeveralChanges) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f));
    // Clears the mark left by construction, so that the count taken next is a settled starting
    // point.
    camera->getProjectionMatrix();
    const uint32_t builds = camera->getProjectionBuildCount();
    camera->setFovy(1.0f);
    camera->setFovy(1.1f);
    EXPECT_TRUE(camera->isProjectionDirty());
    camera->getProjectionMatrix();
    // The second read must find a clean projection; if reading did not clear the mark, the count
    // would rise by two.
    camera->getProjectionMatrix();
    EXPECT_EQ(camera->getProjectionBuildCount(), builds + 1);

    // A given matrix stays until a projection parameter changes.
    core::matrix4 custom;
    // One odd value is enough to tell this matrix from a built one.
    custom[0] = 7.0f;
    camera->setProjectionMatrix(custom, false);
    // Updating the view must leave the given matrix alone; only the near-plane change that follows
    // replaces it.
    camera->updateView();
    EXPECT_EQ(camera->getProjectionMatrix(), custom);
    camera->setZNear(2.0f);
    EXPECT_NE(camera->getProjectionMatrix(), custom);

    // Switching to orthogonal and back marks the projection; setting the
    // same value again does not.
    camera->getProjectionMatrix();
    // The camera already uses perspective, so this sets the value it has.
    camera->setIsOrthogonal(false);
    EXPECT_FALSE(camera->isProjectionDirty());
    camera->setIsOrthogonal(true);
    EXPECT_TRUE(camera->isProjectionDirty());
}

TEST_F(CameraTest, InfiniteFarPlane) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 100.0f));
    camera->setInfiniteFar(true);
    const core::matrix4& p = camera->getProjectionMatrix();
    // These are the limits of the finite formulas as the far distance grows: (n + f) / (n - f)
    // tends to -1 and 2nf / (n - f) to -2n, which is -2 for the default near distance of 1.
    EXPECT_EQ(p[10], -1.0f);
    EXPECT_EQ(p[14], -2.0f);
    EXPECT_TRUE(camera->isInfiniteFar());
}

TEST_F(CameraTest, OnlyTheActiveCameraRegistersAndItsRenderLoadsTheDriver) {
    Ref<CCameraSceneNode> active =
        addCamera(vector3df(0.0f, 0.0f, -5.0f), vector3df(0.0f, 0.0f, 0.0f));
    Ref<CCameraSceneNode> idle =
        addCamera(vector3df(0.0f, 3.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f));
    manager_->setCurrentCamera(active.get());
    // An idle camera still computes its view when it registers, but it does not enter the camera
    // list, so it cannot overwrite the active one's matrices.
    idle->registerItem(0);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_CAMERA), 0u);
    EXPECT_TRUE(idle->isViewComputed());
    active->registerItem(0);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_CAMERA), 1u);
    // The camera pass hands the view and projection to the driver, which the next checks read
    // back.
    manager_->renderAll(driver_.get(), true);
    EXPECT_EQ(driver_->getTransform(video::ETS_VIEW), active->getViewMatrix());
    EXPECT_EQ(driver_->getTransform(video::ETS_PROJECTION), active->getProjectionMatrix());
    // The two cameras stand in different places, so their views differ and this check can tell
    // them apart.
    EXPECT_NE(driver_->getTransform(video::ETS_VIEW), idle->getViewMatrix());
}

TEST_F(CameraTest, AspectComesFromTheRenderTarget) {
    // The null driver's screen is the window size, 1024 x 768 without an App.
    driver_->setScreenSize(core::dimension2d<uint32_t>(1024, 768));
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.3333334f);
    // The 3.0 is written out but ignored on loading, where the aspect is taken from the 1024 x 768
    // target. The field of view does survive the round trip, which shows that the attributes were
    // read.
    camera->setAspect(3.0f);
    camera->setFovy(0.5f);
    Ref<io::IAttributes> attributes = io::createAttributes();
    camera->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getFloat("Aspect"), 3.0f);

    Ref<CCameraSceneNode> loaded =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 1.0f));
    loaded->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_FLOAT_EQ(loaded->getAspect(), 1.3333334f);
    EXPECT_EQ(loaded->getFovy(), 0.5f);
    EXPECT_EQ(loaded->getTarget(), vector3df(0.0f, 0.0f, 1.0f));
    // Loading changes projection values, so the matrix must be rebuilt before its next use.
    EXPECT_TRUE(loaded->isProjectionDirty());

    // Without a scene manager the aspect is 4:3.
    Ref<CCameraSceneNode> loose(
        new CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 1.0f)));
    loose->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_FLOAT_EQ(loose->getAspect(), 4.0f / 3.0f);
}

// An animator with two fixed answers: whether it wants events, and whether it claims the ones it
// gets. The counter shows how far an event travelled.
class CEventAnimator : public test::CCountingAnimator {
public:
    explicit CEventAnimator(bool accepts, bool handles) : accepts_(accepts), handles_(handles) {}
    bool acceptsEvents() const override { return accepts_; }
    bool onEvent(const kqf::CoreEvent&) override {
        ++asked;
        return handles_;
    }
    int asked = 0;

private:
    bool accepts_;
    bool handles_;
};

// The camera offers an event to its animators in the order they were added, skips those that do
// not accept events, and stops at the first that returns true.
TEST_F(CameraTest, EventsGoToTheFirstAnimatorThatHandlesThem) {
    Ref<CCameraSceneNode> camera =
        addCamera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 1.0f));
    Ref<CEventAnimator> deaf(new CEventAnimator(false, true));
    Ref<CEventAnimator> passes(new CEventAnimator(true, false));
    Ref<CEventAnimator> handles(new CEventAnimator(true, true));
    Ref<CEventAnimator> late(new CEventAnimator(true, true));
    camera->addAnimator(deaf.get());
    camera->addAnimator(passes.get());
    camera->addAnimator(handles.get());
    camera->addAnimator(late.get());
    // The contents do not matter, as the test animators ignore them.
    kqf::CoreEvent event{1, 0};
    EXPECT_TRUE(camera->handleEvent(event));
    EXPECT_EQ(deaf->asked, 0);
    EXPECT_EQ(passes->asked, 1);
    EXPECT_EQ(handles->asked, 1);
    EXPECT_EQ(late->asked, 0);
    // With the receiver off, onEvent() answers false before it asks an animator, so the count
    // stays at 1.
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(camera->onEvent(event));
    EXPECT_EQ(passes->asked, 1);
}

TEST_F(CameraTest, TypeIdsFollowTheClassChain) {
    Ref<CCameraTargetTrackerSceneNode> tracker(
        new CCameraTargetTrackerSceneNode(-1, vector3df(0.0f, 0.0f, 0.0f)));
    for (const char* name :
         {"CCameraTargetTrackerSceneNode", "CCameraSceneNode", "ICameraSceneNode", "ISceneNode"}) {
        // The result is an untyped pointer, so the expected one goes through ISceneNode first; a
        // direct cast from the derived class could give another address if it has several bases.
        EXPECT_EQ(tracker->getObjectOfType(core::registerTypeName(name)),
                  static_cast<void*>(static_cast<ISceneNode*>(tracker.get())))
            << name;
    }
    EXPECT_EQ(tracker->getObjectOfType(core::registerTypeName("CEmptySceneNode")), nullptr);
    EXPECT_EQ(tracker->getType(), kTypeTrackingCamera);
    EXPECT_EQ(tracker->getTarget(), vector3df(0.0f, 0.0f, 100.0f));
}

TEST_F(CameraTest, UntrackedTrackerAimsAlongItsOwnMinusZ) {
    Ref<CCameraTargetTrackerSceneNode> tracker(
        new CCameraTargetTrackerSceneNode(-1, vector3df(0.0f, 0.0f, 0.0f)));
    manager_->getRootSceneNode()->addChild(tracker.get());
    tracker->recomputeAbsoluteTransform(false, false);
    EXPECT_FALSE(tracker->getTrackedNode());
    // Without a tracked node, registration sets the target 100 units along the camera's own -z,
    // replacing the (0, 0, 100) it was built with.
    tracker->registerItem(0);
    expectCameraNear(tracker->getTarget(), vector3df(0.0f, 0.0f, -100.0f));

    // A quarter turn about y: the camera's -z becomes world -x.
    const float h = std::sqrt(0.5f);
    // The half angle is 45 degrees, whose sine and cosine are both the root of one half.
    tracker->setRotation(core::quaternion(0.0f, h, 0.0f, h));
    tracker->setPosition(vector3df(1.0f, 2.0f, 3.0f));
    tracker->recomputeAbsoluteTransform(false, false);
    // This target must not survive: registration works it out again as (1 - 100, 2, 3).
    tracker->setTarget(vector3df(50.0f, 50.0f, 50.0f));
    tracker->registerItem(0);
    expectCameraNear(tracker->getTarget(), vector3df(-99.0f, 2.0f, 3.0f));
}

// The engine leaves choosing the tracked node to derived classes.
class CFollowingCamera : public CCameraTargetTrackerSceneNode {
public:
    explicit CFollowingCamera(const vector3df& position)
        : CCameraTargetTrackerSceneNode(-1, position) {}
    // Fills the inherited member that registration reads to choose the target.
    void follow(ISceneNode* node) { trackedNode_ = Ref<ISceneNode>(node); }
};

TEST_F(CameraTest, TrackerAimsAtItsNodeAndTurnsWithoutMarkingTheRotation) {
    Ref<CFollowingCamera> camera(new CFollowingCamera(vector3df(0.0f, 0.0f, 0.0f)));
    Ref<CEmptySceneNode> target(new CEmptySceneNode(5));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->getRootSceneNode()->addChild(target.get());
    target->setPosition(vector3df(0.0f, 0.0f, 10.0f));
    // The target is read from the tracked node's world position, so the transforms must be up to
    // date before the camera registers.
    manager_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
    camera->follow(target.get());
    EXPECT_EQ(camera->getTrackedNode().get(), target.get());
    const uint32_t flagsBefore = camera->getFlags();
    camera->registerItem(0);
    EXPECT_EQ(camera->getTarget(), vector3df(0.0f, 0.0f, 10.0f));
    // The offset (0, 0, 10) read as Euler angles: a 10-radian turn about z.
    const core::quaternion expected = eulerToQuaternion(vector3df(0.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(camera->getRotation().z, expected.z);
    EXPECT_FLOAT_EQ(camera->getRotation().w, expected.w);
    // Only this one bit is compared. The turn is written without raising it, while other flags are
    // free to change.
    EXPECT_EQ(camera->getFlags() & ESNF_ROTATION_DIRTY, flagsBefore & ESNF_ROTATION_DIRTY);
    // The view is built from the position and the target, so the tracked node lies straight ahead
    // at its distance of 10, whatever the stored rotation is.
    expectCameraNear(cameraTransformPoint(camera->getViewMatrix(), vector3df(0.0f, 0.0f, 10.0f)),
                     vector3df(0.0f, 0.0f, -10.0f));
}

}  // namespace
}  // namespace vertix::scene
