/*
 * Drives a stack of camera modes with logging modes, and a recording camera with plain calls,
 * checking both through what they leave behind. Entering, leaving and updating append strings to
 * one log owned by the fixture, so a single vector comparison proves both which calls came and in
 * what order. On an update the mode writes position and field of view into the shared state, then
 * its view offset and up vector turn that state into the scene camera's target. The later tests
 * need no stack: they read back recorded call strings and the three orientation axes.
 */
#include "camera_mode_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_camera.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

// Appends "name.call" to a shared log and writes its own x into the state.
class LoggingMode : public ICameraMode {
public:
    LoggingMode(const char* name, float x, std::vector<std::string>& log)
        : mName(name), mX(x), mLog(log) {}
    void Update(SCameraState& state, int32_t depth, int32_t deltaMs) override {
        mLog.push_back(mName + ".Update(" + std::to_string(depth) + "," + std::to_string(deltaMs) +
                       ")");
        state.position[0] = mX;
        state.fovDegrees = 45.0f;
    }
    void OnEnter() override { mLog.push_back(mName + ".OnEnter"); }
    void OnLeave() override { mLog.push_back(mName + ".OnLeave"); }
    // The offset is relative to the camera: a mode at x = 2 with offset (0, 100, 0) gives the
    // target (2, 100, 0) expected below.
    void GetView(const float position[3], SCameraState&, float offset[3], float up[3]) override {
        offset[0] = 0;
        offset[1] = 100;
        offset[2] = 0;
        up[0] = 0;
        up[1] = 0;
        up[2] = 1;
        (void)position;
    }

private:
    std::string mName;
    float mX;
    // Held by reference so several modes interleave in one log; it must outlive them, which the
    // fixture's member does for modes local to a test.
    std::vector<std::string>& mLog;
};

class CameraModeStackTest : public ::testing::Test {
protected:
    // Tests hand the stack a raw pointer, so this reference keeps the scene alive until the test's
    // local stack is gone.
    vertix::Ref<vertix::scene::CSceneManager> scene{
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr)};
    std::vector<std::string> log;
};

TEST_F(CameraModeStackTest, SwitchPushAndPopEnterAndLeave) {
    CCameraModeStack stack(scene.get());
    EXPECT_EQ(scene->getActiveCamera(), stack.Camera());
    LoggingMode a("a", 1, log), b("b", 2, log), c("c", 3, log);

    EXPECT_EQ(stack.PopMode(), nullptr);  // empty: nothing changes
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(stack.IsTopMode(&a));

    stack.SwitchMode(&a);  // empty: just pushed and entered
    stack.PushMode(&b);
    // Only the top is replaced. The covered mode a gets neither OnLeave here nor a second OnEnter
    // when c is popped, so the log's last entry stays c.OnLeave.
    stack.SwitchMode(&c);  // b leaves, c enters over a
    EXPECT_EQ(log, (std::vector<std::string>{"a.OnEnter", "b.OnEnter", "b.OnLeave", "c.OnEnter"}));
    EXPECT_TRUE(stack.IsTopMode(&c));
    EXPECT_EQ(c.Stack(), &stack);
    EXPECT_EQ(stack.PopMode(), &c);
    EXPECT_EQ(log.back(), "c.OnLeave");
    EXPECT_TRUE(stack.IsTopMode(&a));
    EXPECT_EQ(stack.ModeCount(), 1u);
}

TEST_F(CameraModeStackTest, OnlyTheTopUpdatesUnlessAllAreAsked) {
    CCameraModeStack stack(scene.get());
    LoggingMode a("a", 1, log), b("b", 2, log);
    stack.PushMode(&a);
    stack.PushMode(&b);
    // Drops the OnEnter entries, leaving only updates to compare.
    log.clear();
    stack.Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"b.Update(0,16)"}));
    stack.SetUpdateAll(true);
    log.clear();
    stack.Update(33);
    // Depth counts down from the top: 0 for b, 1 for a.
    EXPECT_EQ(log, (std::vector<std::string>{"b.Update(0,33)", "a.Update(1,33)"}));
    // The camera still shows the top mode's result.
    EXPECT_EQ(stack.State().position[0], 2.0f);
    // Mode a ran after b and wrote x = 1, so the 2 above shows that a lower mode's write does not
    // replace the top's.
    EXPECT_EQ(stack.CurrentMode(), &b);
    EXPECT_FLOAT_EQ(stack.Camera()->getFovy(), 0.78539819f);
    EXPECT_EQ(stack.Camera()->getTarget(), vertix::core::vector3df(2, 100, 0));
}

TEST_F(CameraModeStackTest, EmptyStackStillAppliesItsState) {
    CCameraModeStack stack(scene.get());
    // Taken before the update because with no mode there is no view offset, and the target must
    // stay as it was.
    const vertix::core::vector3df target = stack.Camera()->getTarget();
    stack.Update(16);
    EXPECT_EQ(stack.CurrentMode(), nullptr);
    // The state holds degrees and the camera radians: 45 × 0.017453292 is about 0.7854.
    EXPECT_FLOAT_EQ(stack.Camera()->getFovy(), 45.0f * 0.017453292f);
    EXPECT_EQ(stack.Camera()->getTarget(), target);
    EXPECT_EQ(stack.Camera()->getZNear(), 1.0f);
}

TEST_F(CameraModeStackTest, GameManagerFollowsBehindAndAbove) {
    CGameCameraManager manager(scene.get());
    EXPECT_EQ(manager.Camera()->getZNear(), 10.0f);
    EXPECT_EQ(manager.Camera()->getZFar(), 500000.0f);
    CFollowCameraMode follow(
        [](float position[3], float& yaw) {
            position[0] = 1000;
            position[1] = 0;
            position[2] = 0;
            yaw = 0;
            return true;
        },
        600, 300);
    manager.PushMode(&follow);
    manager.Update(16);
    // At yaw 0 behind means toward -x: 1000 - 600 = 400, with the height of 300 added to z = 0.
    EXPECT_EQ(manager.State().position[0], 400.0f);
    EXPECT_EQ(manager.State().position[2], 300.0f);
    EXPECT_EQ(manager.Camera()->getTarget(), vertix::core::vector3df(1000, 0, 0));
    EXPECT_EQ(manager.Camera()->getUpVector(), vertix::core::vector3df(0, 0, 1));
}

TEST(RecordingGameCamera, RecordsCallsWithShakeDefaults) {
    CRecordingGameCamera camera;
    // Each negative argument takes its own default, 700, 1000 or 20; the next call keeps 100 and 5
    // and defaults only the third.
    camera.Shake(-1, -1, -1, false);
    camera.Shake(100, 5, -1, true);
    const float axis[3] = {0, 0, 1};
    // The zero blend is recorded as 1e-06, not 0.
    camera.BlendToUpAxis(axis, true, 0.0f);
    CameraFocusRequest focus;
    focus.targetId = 7;
    focus.timeMs = 2000;
    focus.distance = 500;
    focus.blend = 0.5f;
    camera.FocusOnTarget(focus);
    EXPECT_EQ(camera.Calls(),
              (std::vector<std::string>{"Shake(700,1000,20,0)", "Shake(100,5,20,1)",
                                        "BlendToUpAxis(0,0,1,1,1e-06)",
                                        "FocusOnTarget(7,2000,0,0,0,500,0,0,0,0.5)"}));
    // The process-wide camera is the stand-in until one is installed.
    EXPECT_NE(dynamic_cast<CRecordingGameCamera*>(CGameCamera::GetInstance()), nullptr);
    CGameCamera::SetInstance(&camera);
    EXPECT_EQ(CGameCamera::GetInstance(), &camera);
    // Must be undone before the local camera is destroyed, or the process-wide pointer would
    // dangle for later tests.
    CGameCamera::SetInstance(nullptr);
}

TEST(RecordingGameCamera, TurnedOntoAWallItLooksUpTheWall) {
    struct Axes {
        float a[3], b[3], c[3];
    };
    const auto axesOf = [](CRecordingGameCamera& camera) {
        Axes axes{};
        camera.GetOrientationAxes(axes.a, axes.b, axes.c);
        return axes;
    };
    const auto expectAxes = [](const Axes& axes, const float(&a)[3], const float(&b)[3],
                               const float(&c)[3]) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axes.a[i], a[i], 1e-6f) << i;
            EXPECT_NEAR(axes.b[i], b[i], 1e-6f) << i;
            EXPECT_NEAR(axes.c[i], c[i], 1e-6f) << i;
        }
    };
    CRecordingGameCamera camera;
    // Level: looking along +y, z up.
    expectAxes(axesOf(camera), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // Turned onto a wall facing -y: looking up it, the wall's normal up.
    const float up[3] = {0, 0, 1};
    // Length 2 on purpose: the expected axis (0, -1, 0) shows that the normal is brought to unit
    // length.
    const float wall[3] = {0, -2, 0};
    camera.TurnToWall(up, wall, 0.5f);
    expectAxes(axesOf(camera), {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    // An axis of no length changes nothing; blending back up levels it.
    const float none[3] = {0, 0, 0};
    camera.BlendToUpAxis(none, true, 0.1f);
    expectAxes(axesOf(camera), {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    // The look direction (0, 0, 1) now equals the requested up, so it cannot supply a heading. The
    // unchanged first axis does: (0, 0, 1) × (1, 0, 0) = (0, 1, 0).
    camera.BlendToUpAxis(up, false, 0.1f);
    expectAxes(axesOf(camera), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
}

}  // namespace
