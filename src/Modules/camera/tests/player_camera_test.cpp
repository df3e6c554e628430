/*
 * Runs the camera controller one frame at a time against a scripted subject and a fake world, and
 * compares its output, channels and recorded rays with numbers worked out by hand. The first group
 * of tests covers the follow camera: distance, angles, mode choice, collision and the up axis. The
 * second covers the drivers that take over from it, namely scripted shots, photo mode and
 * field-of-view shots, and how control comes back. Channels and the chosen mode carry over from
 * one frame to the next, so the order and the milliseconds of the Frame calls are part of each
 * expectation.
 */
#include "player_camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_drivers.h"
#include "camera_settings.h"
#include "camera_test_support.h"
#include "player_camera_fixture.h"
#include "game_save_sections.h"
#include "object_manager.h"
#include "object_services.h"
#include "save_game.h"
#include "states/hero_state.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

using camera_test::FakeSubject;
using camera_test::FakeWorld;
using camera_test::PlayerCameraTest;
using gamecam::CameraOutput;
using gamecam::ICameraSubject;
using gamecam::Vec3;

TEST_F(PlayerCameraTest, SpeedWeightStopsTwoThirdsOfTheWay) {
    // The weight is still 0 at 600, half at 800, and stays at 0.66666 from 1000 on. At 800 the
    // distance is 100 + 300 x 0.5 = 250, the field of view 70 and the offset height 30; even at
    // 5000 the distance ends near 300, not at "RadiusMax".
    const struct {
        float speed;
        float weight;
    } rows[] = {{0.0f, 0.0f}, {600.0f, 0.0f}, {800.0f, 0.5f}, {1000.0f, 0.66666f},
                {5000.0f, 0.66666f}};
    for (const auto& row : rows) {
        subject.speed = row.speed;
        Frame();
        EXPECT_NEAR(camera->Distance(), 100.0f + 300.0f * row.weight, 1e-2f) << row.speed;
        EXPECT_NEAR(camera->LastOutput().fov, 40.0f + 60.0f * row.weight, 1e-2f) << row.speed;
        EXPECT_NEAR(camera->Offset().z, 60.0f * row.weight, 1e-2f) << row.speed;
    }
}

TEST_F(PlayerCameraTest, OutputAnglesWrapAndClamp) {
    camera->fovOverride = true;  // the mode no longer drives the field of view
    // Follow and manual yaw add up before wrapping: 365 + 0 gives 5, 0 - 10 gives 350 and 720 + 30
    // gives 30. Pitch is held within 65 either way and the field of view between 20 and 120. The
    // last row has pitch and field of view inside their limits, so they must pass unchanged.
    const struct {
        float followYaw, manualYaw, focusPitch, fov;
        float yaw, pitch, outFov;
    } rows[] = {
        {365.0f, 0.0f, 80.0f, 10.0f, 5.0f, 65.0f, 20.0f},
        {0.0f, -10.0f, -80.0f, 150.0f, 350.0f, -65.0f, 120.0f},
        {720.0f, 30.0f, 20.0f, 60.0f, 30.0f, 20.0f, 60.0f},
    };
    for (const auto& row : rows) {
        camera->followYaw.SetTarget(BLEND_SNAP, 0, row.followYaw, 0.0f);
        camera->followYawTarget = row.followYaw;  // the strafe step holds it there
        camera->manualYaw.SetTarget(BLEND_SNAP, 0, row.manualYaw, 0.0f);
        camera->focusPitch.SetTarget(BLEND_SNAP, 0, row.focusPitch, 0.0f);
        camera->fovChannel.SetTarget(BLEND_SNAP, 0, row.fov, 0.0f);
        const CameraOutput out = Frame();
        EXPECT_NEAR(out.yaw, row.yaw, 1e-3f);
        EXPECT_NEAR(out.pitch, row.pitch, 1e-3f);
        EXPECT_NEAR(out.fov, row.outFov, 1e-3f);
    }
    // Near 1e30 neighbouring floats are far more than 360 apart, so taking off 360 step by step
    // would never get anywhere. The exact angle means nothing at that size; what counts is a
    // result from 0 up to but not including 360.
    for (float huge : {-1e30f, 1e30f}) {
        EXPECT_GE(gamecam::WrapDegrees360(huge), 0.0f);
        EXPECT_LT(gamecam::WrapDegrees360(huge), 360.0f);
    }
}

TEST_F(PlayerCameraTest, HeightIs150InTheUpdateButZeroOnActivation) {
    // Takes the controller off the stack that SetUp put it on, so that OnEnter can be called by
    // hand with another mode selected beforehand.
    cameras->PopMode();
    cameras->SelectMode("NoHeight");
    camera->OnEnter();  // selects "Default", which has no "Height" either
    // The same missing key reads as 0 on activation and as 150 in the update. Using one default
    // for both would change the first frame after a mode is entered.
    EXPECT_EQ(camera->heightChannel.value, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera->heightChannel.value, 150.0f);
    EXPECT_FLOAT_EQ(camera->Pivot().z, 100.0f + 150.0f);
    // This animation lifts the base of the pivot from 100 to 150 above the position, while the
    // height channel stays at 150.
    subject.animation = "crouch_chopper_loop";
    Frame();
    EXPECT_FLOAT_EQ(camera->Pivot().z, 150.0f + 150.0f);
    // Without a state the pivot holds the last position.
    subject.hasState = false;
    // Copied before the frame, because the frame replaces the last output.
    const CameraOutput last = camera->LastOutput();
    Frame();
    EXPECT_FLOAT_EQ(camera->Pivot().x, last.x);
    EXPECT_FLOAT_EQ(camera->Pivot().z, last.z);
}

TEST_F(PlayerCameraTest, ModeTableInOrder) {
    using Target = ICameraSubject::Target;
    // The rows pin which fact wins when several apply. State 29 gives "Climbing" and state 18
    // "InTheAir" although the subject is fighting. State 38 gives "MCLounch", but "BoraxRun" when
    // it comes with a fight and sequence 24. The two "borax 2" rows differ just in the target's
    // last flag, and the two air rows just in the combat move, 28 or 3.
    const struct {
        const char* name;
        int32_t state;
        const char* animation;
        bool fighting;
        bool hasTarget;
        Target target;
        int32_t fightMode;
        int32_t move;
        int32_t sequence;
        float wallLanding;
        const char* mode;
    } rows[] = {
        {"launch", 38, "", false, false, {}, 0, 0, 0, 0.0f, "MCLounch"},
        {"wall to roof", 27, "wall_walk_to_roof", false, false, {}, 0, 0, 0, 1.0f, "Default"},
        {"wall landing", 26, "wall_idle", false, false, {}, 0, 0, 0, 0.5f, "MCLandOnWall"},
        {"wall", 29, "wall_run", true, false, {}, 0, 0, 0, 0.0f, "Climbing"},
        {"dock", 23, "", false, false, {}, 0, 0, 0, 0.0f, "DockPoint"},
        {"fall", 30, "fall", false, false, {}, 0, 0, 0, 0.0f, "Falling"},
        {"dive", 32, "swing_dive", false, false, {}, 0, 0, 0, 0.0f, "FallingDive"},
        {"swing", 18, "", true, false, {}, 0, 0, 0, 0.0f, "InTheAir"},
        {"air pull", 5, "", true, true, {40000, true, true, false}, 1, 28, 0, 0.0f,
         "CombatInAirPull"},
        {"air", 5, "", true, true, {40000, true, true, false}, 1, 3, 0, 0.0f, "CombatInAir"},
        {"fight mode 1", 5, "", true, true, {40000, true, false, true}, 1, 0, 0, 0.0f,
         "CombatZarvox"},
        {"borax 2", 5, "", true, true, {40027, true, false, true}, 0, 0, 0, 0.0f, "CombatBoraxP2"},
        {"borax 2 far", 5, "", true, true, {40027, true, false, false}, 0, 0, 0, 0.0f,
         "CombatGround"},
        {"murex", 5, "", true, true, {30006, true, false, false}, 0, 0, 0, 0.0f, "CombatMurex"},
        {"ground fight", 5, "", true, false, {}, 0, 0, 0, 0.0f, "CombatGround"},
        {"walking", 5, "", false, false, {}, 0, 0, 0, 0.0f, "Default"},
        {"borax run", 38, "", true, false, {}, 0, 0, 24, 0.0f, "BoraxRun"},
        {"adjust launch", 37, "", false, false, {}, 0, 0, 0, 0.0f, "MCAdjustLounch"},
    };
    // Every fact in the table is set again for each row, so nothing leaks from the row before.
    // Neighbouring rows expect different modes, so a mode that was wrongly kept shows up as a
    // failure.
    for (const auto& row : rows) {
        subject.state = row.state;
        subject.animation = row.animation;
        subject.fighting = row.fighting;
        subject.hasTarget = row.hasTarget;
        subject.target = row.target;
        subject.fightMode = row.fightMode;
        subject.combatMove = row.move;
        subject.sequence = row.sequence;
        subject.wallLanding = row.wallLanding;
        Frame();
        EXPECT_EQ(camera->CurrentMode(), row.mode) << row.name;
        // The flag is not the same as being in "Default": the "wall to roof" row ends in that mode
        // too, yet must leave the flag false.
        EXPECT_EQ(camera->defaultModeFlag, std::string(row.name) == "walking") << row.name;
    }
    // A name the settings lack keeps the mode.
    camera->chaseReference = true;
    // Puts all facts back to their defaults, so that state 23 and the chase reference alone
    // decide. Without the reference the same state gave "DockPoint" in the table above.
    subject = FakeSubject();
    subject.state = 23;
    Frame();
    EXPECT_EQ(camera->CurrentMode(), "ChaseDockPoint");
    // In state 5 without a fight an override does apply, so the missing group is the reason that
    // the mode stays.
    camera->SetModeOverride("NoSuchGroup");
    subject.state = 5;
    Frame();
    EXPECT_EQ(camera->CurrentMode(), "ChaseDockPoint");
}

TEST_F(PlayerCameraTest, ModeOverrideOnlyOffWallsOutOfFightsOrAgainstItsTarget) {
    // Set once for all rows: a row that does not use the override must not discard it, since later
    // rows expect it again.
    camera->SetModeOverride("Scripted");
    // Outside a fight the override holds in state 5 but not on the wall, state 27. In a fight the
    // target's type decides instead: 120013 lets it through in both states, 40000 in neither.
    const struct {
        int32_t state;
        bool fighting;
        int32_t targetType;
        bool overridden;
    } rows[] = {
        {5, false, 0, true},       {5, true, 40000, false},  {5, true, 120013, true},
        {27, false, 0, false},     {27, true, 120013, true}, {27, true, 40000, false},
    };
    for (const auto& row : rows) {
        subject.state = row.state;
        subject.fighting = row.fighting;
        // Type 0 in a row stands for having no target.
        subject.hasTarget = row.targetType != 0;
        subject.target.typeId = row.targetType;
        Frame();
        EXPECT_EQ(camera->CurrentMode() == "Scripted", row.overridden)
            << row.state << " " << row.targetType;
    }
}

TEST_F(PlayerCameraTest, FreePositionIsTakenAtOnceAndAWallHitGlides) {
    subject.position = Vec3(0.0f, 1000.0f, 0.0f);
    // The scene camera looks along +y, as the last frame left it.
    cameras->Camera()->setPosition(Vec3(0.0f, 900.0f, 250.0f));
    cameras->Camera()->setTarget(Vec3(0.0f, 901.0f, 250.0f));
    const CameraOutput free = Frame();
    // Five probes and the centre ray, all from the pivot with filter 183.
    ASSERT_EQ(world.rays.size(), 6u);
    for (const FakeWorld::Ray& ray : world.rays) {
        EXPECT_EQ(ray.from, camera->Pivot());
        EXPECT_EQ(ray.group, 183);
        EXPECT_EQ(ray.mask, 183);
    }
    // Kept from the free frame, because the wall is placed relative to it. Here the pivot is (0,
    // 1000, 250) and the free camera stands at y 900.
    const Vec3 pivot = camera->Pivot();
    // Default: yaw 0 looks along +y, so the camera sits 100 behind.
    EXPECT_NEAR(free.y, pivot.y - 100.0f, 1e-3f);
    EXPECT_NEAR(free.x, pivot.x, 1e-3f);

    // A wall 40 units behind the pivot: the first probe stops on it, the
    // centre ray then meets the wall and the position glides toward the hit
    // pushed 4 units off the wall over the "zoom" time (0.25 s).
    world.hasWall = true;
    world.wallY = pivot.y - 40.0f;
    // The wall is at y 960 and the target at 964. 100 ms of the 250 ms glide cover 0.4 of the way,
    // so the camera should reach about 900 + 64 x 0.4 = 925.6.
    const CameraOutput pushed = Frame(100);
    const float target = world.wallY + 4.0f;
    EXPECT_GT(pushed.y, free.y);
    EXPECT_LT(pushed.y, target);
    EXPECT_NEAR(pushed.y, free.y + (target - free.y) * 0.4f, 0.5f);
    // Together with the frame before this makes 300 ms, more than the glide's 250, so the camera
    // must have arrived.
    Frame(200);
    EXPECT_NEAR(camera->LastOutput().y, target, 1e-3f);
}

TEST_F(PlayerCameraTest, ProbesSpanTheNearPlaneAndSwingsCastOnlyTheCentreRay) {
    vertix::scene::ICameraSceneNode* node = cameras->Camera();
    node->setPosition(Vec3(0.0f, 0.0f, 0.0f));
    node->setTarget(Vec3(0.0f, 1.0f, 0.0f));
    // Radians, unlike the controller's output, which is in degrees.
    node->setFovy(1.0f);
    node->setAspect(1.5f);
    node->setZNear(10.0f);
    const CameraOutput out = Frame();
    ASSERT_EQ(world.rays.size(), 6u);
    // The reach of the corner probes to the side and up, about 37.3 and 10.9 for these values. The
    // depth of 10 checked below is the near distance.
    const float w = 4.0f * 10.0f * std::tan(1.5f * 1.0f / 2.0f);
    const float h = 2.0f * 10.0f * std::tan(1.0f / 2.0f);
    // e + w·right − h·up' with v = +y, right = +x, up' = +z.
    const Vec3 first = world.rays[0].to - Vec3(out.x, out.y, out.z);
    EXPECT_NEAR(first.x, w, 1e-2f);
    EXPECT_NEAR(first.y, 10.0f, 1e-2f);
    EXPECT_NEAR(first.z, -h, 1e-2f);
    // The second probe mirrors the first from side to side; the fifth, checked next, has no
    // vertical part.
    EXPECT_NEAR((world.rays[1].to - Vec3(out.x, out.y, out.z)).x, -w, 1e-2f);
    EXPECT_NEAR((world.rays[4].to - Vec3(out.x, out.y, out.z)).z, 0.0f, 1e-2f);

    // A right axis that points up (a view along +y with up along -x) swaps
    // the first two probes.
    node->setTarget(Vec3(0.0f, 1.0f, 0.0f));
    // A time of 0 applies the new up axis at once, so the next frame is already tilted.
    camera->AlignUp(Vec3(-1.0f, 0.0f, 0.0f), false, 0.0f);
    subject.hud = true;
    // Without clearing, the six rays of the first frame would be counted again.
    world.rays.clear();
    const CameraOutput tilted = Frame();
    ASSERT_EQ(world.rays.size(), 6u);
    EXPECT_NEAR(camera->UpVector().x, -1.0f, 1e-4f);
    // With the view along +y and up along -x, the right axis is +z. Unswapped, the first probe
    // would lie at +w in height; the swap puts it at -w.
    EXPECT_NEAR((world.rays[0].to - Vec3(tilted.x, tilted.y, tilted.z)).z, -w, 1e-2f);

    subject.state = 18;
    world.rays.clear();
    Frame();
    EXPECT_EQ(world.rays.size(), 1u);
}

TEST_F(PlayerCameraTest, PositionBelowGroundMovesToTheCrossing) {
    // A swing casts only the centre ray, which meets nothing here.
    subject.state = 18;
    subject.position = Vec3(0.0f, 0.0f, -200.0f);              // pivot at height 50
    // At distance 100 and a pitch of 60 the camera would hang about 86.6 below the pivot, at
    // height -36.6. The line from the pivot crosses height 0 after 50 / 86.6, or 0.58, of the way,
    // about 29 units behind the pivot. The last two checks therefore expect y between the pivot
    // and the full distance.
    camera->focusPitch.SetTarget(BLEND_SNAP, 0, 60.0f, 0.0f);  // looks up: camera below
    const CameraOutput out = Frame();
    EXPECT_FLOAT_EQ(camera->Pivot().z, 50.0f);
    EXPECT_NEAR(out.z, 0.0f, 1e-2f);
    EXPECT_LT(out.y, camera->Pivot().y);
    EXPECT_GT(out.y, camera->Pivot().y - camera->Distance());
}

TEST_F(PlayerCameraTest, GlideChannelsAreSharedByEveryController) {
    subject.position = Vec3(0.0f, 1000.0f, 0.0f);
    cameras->Camera()->setPosition(Vec3(0.0f, 900.0f, 250.0f));
    cameras->Camera()->setTarget(Vec3(0.0f, 901.0f, 250.0f));
    // The first controller leaves the shared glide at y 900, which is what the second one must
    // then overwrite.
    EXPECT_NEAR(Frame().y, 900.0f, 1e-3f);
    // A second controller (following nothing, at the origin) moves the
    // shared glide to its own free position.
    gamecam::CGameCamera other;
    // This controller has no subject, world or manager of its own; its free position is 100 behind
    // the origin.
    CameraOutput elsewhere;
    other.UpdateOutput(elsewhere, 16);
    EXPECT_NEAR(elsewhere.y, -100.0f, 1e-3f);
    // The first controller's next glide starts from there, not from 900.
    world.hasWall = true;
    world.wallY = 960.0f;
    const float target = 964.0f;
    // From -100 the way to 964 is 1064, and 0.4 of it leads to about 325.6. With channels of its
    // own the controller would have started at 900 and reached 925.6.
    EXPECT_NEAR(Frame(100).y, -100.0f + (target + 100.0f) * 0.4f, 0.5f);
}

TEST_F(PlayerCameraTest, TheHerosCallsReachTheController) {
    ::CGameCamera::SetInstance(camera.get());
    ::CGameCamera* hero = ::CGameCamera::GetInstance();
    // The hero works through the global ::CGameCamera type, so the instance must be this very
    // controller and not a copy of its values.
    ASSERT_EQ(hero, camera.get());
    // The global times the hero reads.
    EXPECT_FLOAT_EQ(hero->wallToGroundBlend, 0.4f);
    // 0.35 is the "ground_to_wall" time of the globals. The 1.2 below comes from "strafe" under
    // "general", not from the 0.8 under "swing".
    EXPECT_FLOAT_EQ(hero->wallIdleBlend, 0.35f);
    EXPECT_FLOAT_EQ(camera->GlobalTimes().strafe, 1.2f);

    subject.hud = true;
    camera->followYaw.SetTarget(BLEND_SNAP, 0, 30.0f, 0.0f);
    camera->followYawTarget = 30.0f;
    const float yawBefore = Frame().yaw;
    const float normal[3] = {0.0f, -1.0f, 0.0f};
    // Half a second for the turn, so each of the two 250 ms frames below advances the progress by
    // 0.5.
    hero->BlendToUpAxis(normal, true, 0.5f);
    EXPECT_FLOAT_EQ(hero->upAxisProgress, 0.0f);
    // The yaw channels fold into the focus yaw: the view does not jump.
    EXPECT_FLOAT_EQ(camera->focusYaw.value, 30.0f);
    EXPECT_FLOAT_EQ(camera->followYaw.value, 0.0f);
    const CameraOutput during = Frame(250);
    EXPECT_NEAR(during.yaw, yawBefore, 1e-3f);
    EXPECT_NEAR(hero->upAxisProgress, 0.5f, 1e-3f);
    Frame(250);
    EXPECT_FLOAT_EQ(hero->upAxisProgress, 1.0f);
    EXPECT_NEAR(camera->UpVector().y, -1.0f, 1e-4f);

    // The third axis is the up vector, which now points along -y like the normal passed in.
    float a[3], b[3], c[3];
    hero->GetOrientationAxes(a, b, c);
    EXPECT_NEAR(c[1], -1.0f, 1e-4f);
    ::CGameCamera::SetInstance(nullptr);
}

TEST_F(PlayerCameraTest, LeavingAWallRealignsButSwingToWallDoesNot) {
    // The pairs matter, not the new state alone: 27 to 5 and 18 to 5 realign the view, and so does
    // 5 to 19, but 18 to 27 and 17 to 31 do not.
    const struct {
        int32_t from;
        int32_t to;
        bool realigns;
    } rows[] = {{27, 5, true}, {18, 27, false}, {18, 5, true}, {5, 19, true}, {17, 31, false}};
    for (const auto& row : rows) {
        subject.state = row.from;
        // This frame makes the controller take `from` as its previous state. The step from the
        // last row's state may itself start a realignment, which the snap below wipes out.
        Frame();
        // With the progress at 1, a realignment started by the next frame shows as a value below
        // 1, since 16 ms are too short to finish it.
        camera->upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
        subject.state = row.to;
        Frame();
        EXPECT_EQ(camera->upProgress.value < 1.0f, row.realigns) << row.from << "->" << row.to;
    }
}

TEST_F(PlayerCameraTest, ControllerOutlivesItsManager) {
    Frame();
    // Destroys the manager while the controller is still on its stack, the reverse of the order in
    // TearDown. The controller must lose its link to the stack and keep working.
    cameras.reset();
    EXPECT_EQ(camera->Stack(), nullptr);
    EXPECT_EQ(CCameraSettings::GetInstance(), nullptr);
    // Without a manager the modes read as missing keys; nothing dangles.
    const CameraOutput out = Frame();
    EXPECT_FLOAT_EQ(out.fov, camera->LastOutput().fov);
    // Destroying the controller after its manager must work as well. TearDown then resets two
    // empty pointers, which does nothing.
    camera.reset();
}

TEST_F(PlayerCameraTest, SideSignFlipsFrom17To19) {
    // State 17 has to be seen in a frame of its own, since the sign is checked on both sides of
    // the change.
    subject.state = 17;
    Frame();
    EXPECT_EQ(camera->sideSign, 1.0f);
    subject.state = 19;
    Frame();
    EXPECT_EQ(camera->sideSign, -1.0f);
}

TEST_F(PlayerCameraTest, ManualRotationKeepsTheStacksTimeWhenTheCameraRunsInRealTime) {
    ObjectServices services;
    // A real frame time of 0 lets the test tell the two clocks apart: whatever moves in the 500 ms
    // frame was driven by the stack's time.
    services.realFrameTimeMs = [] { return 0; };
    // Nothing hands the manager to the camera, so the test relies on it being constructed. It has
    // to stay alive through the frame below.
    CGameObjectManager manager(services);
    subject.hud = true;
    subject.state = 27;  // "Climbing" blends its distance over 0.5 s
    camera->AlignUp(Vec3(0.0f, -1.0f, 0.0f), true, 1.0f);
    const float distance = camera->distanceChannel.value;
    subject.speed = 1000.0f;  // the distance would move with any time
    Frame(500);
    // 500 ms of a one-second turn give 0.5 on the stack's clock, while the distance, which runs in
    // real time, must not move at all.
    EXPECT_NEAR(camera->upProgress.value, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(camera->distanceChannel.value, distance);
}

TEST_F(PlayerCameraTest, SensitivityLivesInTheOptionsSection) {
    CSaveManager save(".");
    GameSaveSections sections = InstallGameSections(save);
    // Set before Init, because Init is what reads the section. The second half checks the other
    // direction: a new sensitivity is written to the section as well.
    sections.options->cameraSensitivity = 0.8f;
    camera->Init();
    EXPECT_FLOAT_EQ(camera->Sensitivity(), 0.8f);
    camera->SetSensitivity(0.3f);
    EXPECT_FLOAT_EQ(sections.options->cameraSensitivity, 0.3f);
}

// --- Drivers: scripted shots, photo mode and field-of-view shots ---

class CameraDriverTest : public PlayerCameraTest {
protected:
    // Takes degrees and converts them to the radians the scene node wants. The default of 45 is
    // the field of view from which the shots below start blending.
    void PlaceSceneCamera(const Vec3& position, const Vec3& target, float fovDegrees = 45.0f) {
        vertix::scene::ICameraSceneNode* node = cameras->Camera();
        node->setPosition(position);
        node->setTarget(target);
        node->setFovy(fovDegrees * 0.017453292f);
    }
    // GetView returns the direction through its offset parameter; the position, state and up
    // vector are there just to satisfy the call.
    Vec3 ViewDirection() {
        float position[3] = {0.0f, 0.0f, 0.0f};
        SCameraState extra;
        float offset[3];
        float up[3];
        camera->GetView(position, extra, offset, up);
        return Vec3(offset[0], offset[1], offset[2]);
    }
    // Reads the channels' targets, not their current values, so a test can check where a shot will
    // end without running a frame.
    Vec3 ShotTarget() {
        const gamecam::CScriptedShotDriver& shot = camera->ScriptedDriver();
        return Vec3(shot.positionChannel[0].target, shot.positionChannel[1].target,
                    shot.positionChannel[2].target);
    }
    // These targets are directions scaled by 10000, so the expected values must be scaled too.
    Vec3 ShotDirectionTarget() {
        const gamecam::CScriptedShotDriver& shot = camera->ScriptedDriver();
        return Vec3(shot.directionChannel[0].target, shot.directionChannel[1].target,
                    shot.directionChannel[2].target);
    }
};

// The tolerance applies to each component and not to the distance between the points.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

Vec3 PositionOf(const CameraOutput& out) {
    return Vec3(out.x, out.y, out.z);
}

TEST_F(CameraDriverTest, ScriptedShotBlendsHoldsReturnsAndHandsBackWithoutAJump) {
    const Vec3 scene(1000.0f, 1000.0f, 500.0f);
    PlaceSceneCamera(scene, scene + Vec3(0.0f, 1.0f, 0.0f));
    const Vec3 shot(2000.0f, 1000.0f, 800.0f);
    // Shot 7 blends in over 500 ms and then holds for 1000 ms, with a field of view of 60.
    camera->StartShot(7, shot, shot + Vec3(1000.0f, 0.0f, 0.0f), 60.0f, 500, 1000);
    EXPECT_FALSE(camera->IsFollowing());
    EXPECT_EQ(camera->ShotNumber(), 7);
    // The direction blends scaled by 10000, from the scene camera's.
    ExpectNear(ShotDirectionTarget(), Vec3(10000.0f, 0.0f, 0.0f), 1e-2f, "direction target");
    EXPECT_FLOAT_EQ(camera->ScriptedDriver().directionChannel[1].value, 10000.0f);

    // Half of the 500 ms blend: the position is (1500, 1000, 650) and the field of view halfway
    // from 45 to 60, at 52.5.
    CameraOutput half = Frame(250);
    ExpectNear(PositionOf(half), (scene + shot) * 0.5f, 0.05f, "half way in");
    EXPECT_NEAR(half.fov, 52.5f, 1e-3f);
    // The direction is blended as a vector and then normalised: halfway between (0, 10000, 0) and
    // (10000, 0, 0) lies (5000, 5000, 0), which gives 0.7071 on both axes.
    ExpectNear(ViewDirection(), Vec3(0.7071068f, 0.7071068f, 0.0f), 1e-4f, "half-turned view");

    Frame(250);
    // The total is exactly blend plus hold, and the shot must still stand. The return starts with
    // the first time beyond that.
    const CameraOutput held = Frame(1000);  // 1500 ms: the end of the hold
    ExpectNear(PositionOf(held), shot, 0.05f, "held");
    EXPECT_FLOAT_EQ(held.fov, 60.0f);
    ExpectNear(ViewDirection(), Vec3(1.0f, 0.0f, 0.0f), 1e-5f, "shot view");

    // Past hold + blend the shot returns by itself over one second.
    const CameraOutput returning = Frame(10);
    ExpectNear(PositionOf(returning), shot + (scene - shot) * 0.01f, 0.05f, "returning");
    const CameraOutput back = Frame(1000);
    ExpectNear(PositionOf(back), scene, 0.05f, "back");
    EXPECT_NEAR(back.fov, 45.0f, 1e-3f);
    ExpectNear(ViewDirection(), Vec3(0.0f, 1.0f, 0.0f), 1e-5f, "view back");
    // The camera is back in place, but the driver still has control; the hand-over takes one more
    // frame.
    EXPECT_FALSE(camera->IsFollowing());

    // The ending frame hands over and writes nothing.
    CameraOutput ending;
    // Marker values no camera here would produce, so that any write by the ending frame is
    // noticed.
    ending.x = -7.0f;
    ending.fov = 33.0f;
    camera->UpdateOutput(ending, 16);
    EXPECT_TRUE(camera->IsFollowing());
    EXPECT_EQ(ending.x, -7.0f);
    EXPECT_EQ(ending.fov, 33.0f);
    // The follow camera continues from the scene camera's view.
    camera->SetModeOverride("Scripted");  // blends over 0.5 s, so a 0 ms frame holds
    camera->ReturnToFollow(-1);
    // No time passes, so the blends of the follow camera stay where the hand-over put them and its
    // position must match the scene camera's.
    const CameraOutput follow = Frame(0);
    ExpectNear(PositionOf(follow), scene, 0.05f, "follow takes over in place");
}

TEST_F(CameraDriverTest, ReturnToFollowTakesItsCatchUpTime) {
    // A positive argument is taken as it is, and 0 stands for the shot's own blend time. With -1,
    // or with 0 after a shot without a blend time, the old value stays.
    const struct {
        int32_t blendMs;
        int32_t argument;
        float expected;
    } rows[] = {{500, 0, 500.0f}, {500, 200, 200.0f}, {500, -1, 77.0f}, {0, 0, 77.0f}};
    PlaceSceneCamera(Vec3(1000.0f, 1000.0f, 500.0f), Vec3(1000.0f, 2000.0f, 250.0f));
    for (const auto& row : rows) {
        camera->StartShot(1, Vec3(0.0f, 0.0f, 500.0f), Vec3(0.0f, 100.0f, 500.0f), -1.0f,
                          row.blendMs, -1);
        // 77 matches no other time in the table, so finding it afterwards means that the value was
        // left alone.
        camera->catchUpMs = 77.0f;
        camera->ReturnToFollow(row.argument);
        EXPECT_TRUE(camera->IsFollowing());
        EXPECT_FLOAT_EQ(camera->catchUpMs, row.expected) << row.blendMs << " " << row.argument;
    }
}

TEST_F(CameraDriverTest, AHeldShotWaitsAndAPlainEndMovesOnlyThePositionBack) {
    const Vec3 scene(1000.0f, 1000.0f, 500.0f);
    PlaceSceneCamera(scene, scene + Vec3(0.0f, 1.0f, 0.0f));
    const Vec3 shot(1000.0f, 3000.0f, 500.0f);
    // A hold time of -1 keeps the shot until it is ended; the frame of 100 seconds below must not
    // finish it.
    camera->StartShot(2, shot, shot + Vec3(1.0f, 0.0f, 0.0f), 80.0f, 100, -1);
    Frame(100);
    Frame(100000);
    EXPECT_FALSE(camera->IsFollowing());
    // A marker value: a hand-over that synchronised the follow channels from the scene camera
    // would replace it.
    camera->focusYaw.SetTarget(BLEND_SNAP, 0, 33.0f, 0.0f);

    // With false, just the position travels back, here over 200 ms. The field of view stays at 80
    // and the view along +x, as the checks after the half-way frame show.
    camera->EndShot(false, 200);
    camera->EndShot(true, 5000);  // ignored: already returning
    const CameraOutput half = Frame(100);
    ExpectNear(PositionOf(half), (scene + shot) * 0.5f, 0.05f, "half way back");
    EXPECT_FLOAT_EQ(half.fov, 80.0f);
    ExpectNear(ViewDirection(), Vec3(1.0f, 0.0f, 0.0f), 1e-5f, "view kept");
    // Completes the 200 ms; the short frame after it is the one by which control must have passed
    // back.
    Frame(100);
    Frame(16);
    EXPECT_TRUE(camera->IsFollowing());
    // Handed over directly: the follow channels were not synchronised.
    EXPECT_FLOAT_EQ(camera->focusYaw.value, 33.0f);
}

TEST_F(CameraDriverTest, ShotsFromTheSceneCameraAndFromBesideTheHero) {
    const Vec3 scene(0.0f, -1000.0f, 500.0f);
    PlaceSceneCamera(scene, Vec3(0.0f, 0.0f, 500.0f));
    const Vec3 point(0.0f, 1000.0f, 500.0f);
    // With distance 0 the shot stays where the scene camera is. With 300 it stands that far in
    // front of the point, on the side of the scene camera: y 1000 - 300 = 700.
    const struct {
        int32_t distance;
        Vec3 position;
    } rows[] = {{0, scene}, {300, Vec3(0.0f, 700.0f, 500.0f)}};
    for (const auto& row : rows) {
        camera->LookAtPoint(point, 400.0f, 1000.0f, row.distance);
        EXPECT_EQ(camera->ShotNumber(), -1);
        ExpectNear(ShotTarget(), row.position, 1e-2f, "look-at position");
        ExpectNear(ShotDirectionTarget(), Vec3(0.0f, 10000.0f, 0.0f), 1e-2f, "look-at view");
    }

    // The object at (1000, 1000, 0), the hero 1000 units north of it: the
    // camera stands 300 beyond the object plus the hero's offset turned by
    // 30 degrees, 200 above the hero and then raised by 100.
    Frame();
    // Distance and pivot are noted before the shot starts, because the way back is computed from
    // them.
    const float distance = camera->distanceChannel.value;
    const Vec3 pivot = camera->Pivot();
    camera->StartObjectShot(4, Vec3(1000.0f, 1000.0f, 0.0f), 200.0f, 300.0f);
    EXPECT_EQ(camera->ShotNumber(), 4);
    // The hero's offset from the object is (0, 1000); turned by 30 degrees it becomes (-500,
    // 866.0254). Added to the object together with 300 along +y this gives (500, 2166.0254), and
    // the height is 0 + 200 + 100 = 300.
    const Vec3 expected(500.0f, 2166.0254f, 300.0f);
    ExpectNear(ShotTarget(), expected, 1e-2f, "object shot position");
    // The view is taken from height 200, before the camera is raised by 100, so it does not aim
    // straight at the object from the final position.
    const Vec3 e = UnitOrZero(Vec3(1000.0f, 1000.0f, 0.0f) - Vec3(500.0f, 2166.0254f, 200.0f));
    // The look point is one unit from a camera thousands of units out, so
    // the direction keeps about four digits.
    ExpectNear(ShotDirectionTarget(), e * 10000.0f, 2.0f, "object shot view");
    EXPECT_EQ(camera->ScriptedDriver().holdMs, 1000000);
    EXPECT_EQ(camera->ScriptedDriver().blendMs, 500);
    // The shot starts from where a follow camera looking along `e` would stand, one follow
    // distance behind the pivot. The start direction has that distance as its length, not 10000.
    ExpectNear(camera->ScriptedDriver().startPosition, pivot - e * distance, 1e-2f, "way back");
    ExpectNear(camera->ScriptedDriver().startDirection, e * distance, 1e-2f, "way back view");

    // Facing north, the side shot stands 500 to the east and 300 up.
    camera->StartSideShot(5);
    ExpectNear(ShotTarget(), Vec3(1500.0f, 2000.0f, 300.0f), 1e-2f, "side shot");
    // The view aims 100 above the hero's position, so from height 300 the drop is 200.
    ExpectNear(ShotDirectionTarget(), UnitOrZero(Vec3(-500.0f, 0.0f, -200.0f)) * 10000.0f, 2.0f,
               "side shot view");
}

TEST_F(CameraDriverTest, SyncReproducesTheSceneCamerasView) {
    camera->SetModeOverride("Scripted");  // blends over 0.5 s, so a 0 ms frame holds
    // Brings the "Scripted" mode into effect and the pivot up to date before the first
    // synchronisation uses them.
    Frame();
    const Vec3 pivot = camera->Pivot();  // (1000, 2000, 250)
    const struct {
        const char* what;
        Vec3 position;
        Vec3 target;
        bool inFront;
        // The offsets are taken along the level axes and the orbit turns
        // them: the place is exact when the line of sight meets the pivot.
        bool samePlace;
    } rows[] = {
        {"behind, at the pivot", Vec3(1000.0f, 1500.0f, 400.0f), pivot, false, true},
        {"beside the pivot", Vec3(700.0f, 1400.0f, 600.0f), Vec3(1300.0f, 2100.0f, 300.0f), false,
         false},
        {"in front, looking away", pivot + Vec3(0.0f, 300.0f, 0.0f),
         pivot + Vec3(0.0f, 1000.0f, 0.0f), true, true},
    };
    for (const auto& row : rows) {
        PlaceSceneCamera(row.position, row.target, 50.0f);
        camera->SyncFromSceneCamera(*cameras->Camera());
        // A camera beyond the pivot that looks away from it is expressed by a negative distance:
        // going back by -300 along the view puts it 300 in front.
        EXPECT_EQ(camera->distanceChannel.value < 0.0f, row.inFront) << row.what;
        const CameraOutput out = Frame(0);
        if (row.samePlace) {
            ExpectNear(PositionOf(out), row.position, 0.1f, row.what);
        }
        // The direction and the field of view must match in every row, even in the one where the
        // position cannot.
        Vec3 right;
        Vec3 forward;
        Vec3 up;
        camera->GetAxes(out, right, forward, up);
        ExpectNear(forward, UnitOrZero(row.target - row.position), 1e-4f, row.what);
        EXPECT_NEAR(out.fov, 50.0f, 1e-3f) << row.what;
    }
}

TEST_F(CameraDriverTest, PhotoModeZoomsWithinItsRangeAndTurnsFreely) {
    subject.hud = true;
    const CameraOutput before = Frame();
    camera->EnterPhotoMode();
    EXPECT_EQ(camera->CurrentMode(), "TakePhoto");
    EXPECT_EQ(subject.pinchResets, 1);
    EXPECT_FLOAT_EQ(camera->PhotoDriver().fovChannel.value, before.fov);

    // A drag in the frame of a pinch is the pinch's own fingers.
    subject.dragX = 500;
        // The zoom rate of 0.1 degrees per ms adds up over the rows: 40 + 10 = 50, then 150 held
        // at 70, then 70 - 10 = 60, and then -140 held at 30. The row order therefore matters.
        const struct {
        int32_t pinch;
        int32_t ms;
        float fov;
    } rows[] = {{+1, 100, 50.0f}, {+1, 1000, 70.0f}, {-1, 100, 60.0f}, {-1, 2000, 30.0f}};
    for (const auto& row : rows) {
        subject.pinch = row.pinch;
        Frame(row.ms);
        // The target is checked because the value itself follows over the "fov" time and lags
        // behind in these frames.
        EXPECT_FLOAT_EQ(camera->PhotoDriver().fovChannel.target, row.fov)
            << row.pinch << " " << row.ms;
        // The yaw target must not move although a drag of half the screen width is set.
        EXPECT_FLOAT_EQ(camera->PhotoDriver().yawChannel.target, before.yaw);
    }
    const CameraOutput zoomed = Frame(300);  // the global "fov" time
    EXPECT_FLOAT_EQ(zoomed.fov, 30.0f);

    // A drag turns at "ManualRotSpeed" (14 when missing) without the
    // sensitivity or the pitch limit: 0.5 x 14 x 0.1 x 100 ms = 70 degrees.
    camera->SetSensitivity(3.0f);
    subject.pinch = 0;
    // A tenth of the screen in both directions, 100 of 1000 and 50 of 500, so yaw and pitch turn
    // by the same 70 degrees. Negative drags raise the angles.
    subject.dragX = -100;
    subject.dragY = -50;
    Frame(100);
    // The drag is cleared so that the long frame merely lets the turn finish and adds nothing to
    // it.
    subject.dragX = 0;
    subject.dragY = 0;
    const CameraOutput turned = Frame(500);
    EXPECT_NEAR(turned.pitch, before.pitch + 70.0f, 1e-3f);
    EXPECT_NEAR(turned.yaw, before.yaw + 70.0f, 1e-3f);
    EXPECT_EQ(camera->LastOutput().pitch, before.pitch);  // photo frames are not stored

    // Off the in-game HUD the photo camera takes no input.
    subject.hud = false;
    subject.dragX = -100;
    Frame(100);
    EXPECT_FLOAT_EQ(camera->PhotoDriver().yawChannel.target, before.yaw + 70.0f);

    camera->ExitPhotoMode();
    // Back in the follow camera the pitch limit of 65 holds again, although the photo camera had
    // gone beyond it.
    EXPECT_LE(Frame().pitch, 65.0f);
}

TEST_F(CameraDriverTest, FovShotChangesOnlyTheFieldOfViewUntilItEnds) {
    const float start = Frame().fov;
    // Blends to 90 over 100 ms; the length of -1 means that it has no end of its own.
    camera->StartFovShot(100, -1, 90.0f);
    CameraOutput out;
    // The output is filled in by hand to show that position and pitch pass through untouched.
    // After 50 ms the field of view is halfway from 40 to 90, at 65.
    out.x = 12.0f;
    out.pitch = 3.0f;
    out.fov = start;
    camera->UpdateOutput(out, 50);
    EXPECT_NEAR(out.fov, (start + 90.0f) * 0.5f, 1e-3f);
    EXPECT_EQ(out.x, 12.0f);
    EXPECT_EQ(out.pitch, 3.0f);
    Frame(100000);
    EXPECT_FALSE(camera->IsFollowing());  // no length: until stopped
    camera->StopDriver();
    EXPECT_TRUE(camera->IsFollowing());

    // The length of 200 ms includes the blend of 100: the shot is still running after the first
    // 100 ms frame and over after the second.
    camera->StartFovShot(100, 200, 90.0f);
    Frame(100);
    EXPECT_FALSE(camera->IsFollowing());
    Frame(100);
    EXPECT_TRUE(camera->IsFollowing());
}

}  // namespace
