#include "player_camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_settings.h"
#include "camera_test_support.h"
#include "player_camera_fixture.h"
#include "game_save_sections.h"
#include "object_manager.h"
#include "object_services.h"
#include "save_game.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

using camera_test::FakeSubject;
using camera_test::FakeWorld;
using camera_test::PlayerCameraTest;
using gamecam::CameraOutput;
using gamecam::ICameraSubject;
using gamecam::Vec3;

TEST_F(PlayerCameraTest, SpeedWeightStopsTwoThirdsOfTheWay) {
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
    for (float huge : {-1e30f, 1e30f}) {
        EXPECT_GE(gamecam::WrapDegrees360(huge), 0.0f);
        EXPECT_LT(gamecam::WrapDegrees360(huge), 360.0f);
    }
}

TEST_F(PlayerCameraTest, HeightIs150InTheUpdateButZeroOnActivation) {
    cameras->PopMode();
    cameras->SelectMode("NoHeight");
    camera->OnEnter();  // selects "Default", which has no "Height" either
    EXPECT_EQ(camera->heightChannel.value, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera->heightChannel.value, 150.0f);
    EXPECT_FLOAT_EQ(camera->Pivot().z, 100.0f + 150.0f);
    subject.animation = "crouch_chopper_loop";
    Frame();
    EXPECT_FLOAT_EQ(camera->Pivot().z, 150.0f + 150.0f);
    // Without a state the pivot holds the last position.
    subject.hasState = false;
    const CameraOutput last = camera->LastOutput();
    Frame();
    EXPECT_FLOAT_EQ(camera->Pivot().x, last.x);
    EXPECT_FLOAT_EQ(camera->Pivot().z, last.z);
}

TEST_F(PlayerCameraTest, ModeTableInOrder) {
    using Target = ICameraSubject::Target;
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
        EXPECT_EQ(camera->defaultModeFlag, std::string(row.name) == "walking") << row.name;
    }
    // A name the settings lack keeps the mode.
    camera->chaseReference = true;
    subject = FakeSubject();
    subject.state = 23;
    Frame();
    EXPECT_EQ(camera->CurrentMode(), "ChaseDockPoint");
    camera->SetModeOverride("NoSuchGroup");
    subject.state = 5;
    Frame();
    EXPECT_EQ(camera->CurrentMode(), "ChaseDockPoint");
}

TEST_F(PlayerCameraTest, ModeOverrideOnlyOffWallsOutOfFightsOrAgainstItsTarget) {
    camera->SetModeOverride("Scripted");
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
    const Vec3 pivot = camera->Pivot();
    // Default: yaw 0 looks along +y, so the camera sits 100 behind.
    EXPECT_NEAR(free.y, pivot.y - 100.0f, 1e-3f);
    EXPECT_NEAR(free.x, pivot.x, 1e-3f);

    // A wall 40 units behind the pivot: the first probe stops on it, the
    // centre ray then meets the wall and the position glides toward the hit
    // pushed 4 units off the wall over the "zoom" time (0.25 s).
    world.hasWall = true;
    world.wallY = pivot.y - 40.0f;
    const CameraOutput pushed = Frame(100);
    const float target = world.wallY + 4.0f;
    EXPECT_GT(pushed.y, free.y);
    EXPECT_LT(pushed.y, target);
    EXPECT_NEAR(pushed.y, free.y + (target - free.y) * 0.4f, 0.5f);
    Frame(200);
    EXPECT_NEAR(camera->LastOutput().y, target, 1e-3f);
}

TEST_F(PlayerCameraTest, ProbesSpanTheNearPlaneAndSwingsCastOnlyTheCentreRay) {
    vertix::scene::ICameraSceneNode* node = cameras->Camera();
    node->setPosition(Vec3(0.0f, 0.0f, 0.0f));
    node->setTarget(Vec3(0.0f, 1.0f, 0.0f));
    node->setFovy(1.0f);
    node->setAspect(1.5f);
    node->setZNear(10.0f);
    const CameraOutput out = Frame();
    ASSERT_EQ(world.rays.size(), 6u);
    const float w = 4.0f * 10.0f * std::tan(1.5f * 1.0f / 2.0f);
    const float h = 2.0f * 10.0f * std::tan(1.0f / 2.0f);
    // e + w·right − h·up' with v = +y, right = +x, up' = +z.
    const Vec3 first = world.rays[0].to - Vec3(out.x, out.y, out.z);
    EXPECT_NEAR(first.x, w, 1e-2f);
    EXPECT_NEAR(first.y, 10.0f, 1e-2f);
    EXPECT_NEAR(first.z, -h, 1e-2f);
    EXPECT_NEAR((world.rays[1].to - Vec3(out.x, out.y, out.z)).x, -w, 1e-2f);
    EXPECT_NEAR((world.rays[4].to - Vec3(out.x, out.y, out.z)).z, 0.0f, 1e-2f);

    // A right axis that points up (a view along +y with up along -x) swaps
    // the first two probes.
    node->setTarget(Vec3(0.0f, 1.0f, 0.0f));
    camera->AlignUp(Vec3(-1.0f, 0.0f, 0.0f), false, 0.0f);
    subject.hud = true;
    world.rays.clear();
    const CameraOutput tilted = Frame();
    ASSERT_EQ(world.rays.size(), 6u);
    EXPECT_NEAR(camera->UpVector().x, -1.0f, 1e-4f);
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
    EXPECT_NEAR(Frame().y, 900.0f, 1e-3f);
    // A second controller (following nothing, at the origin) moves the
    // shared glide to its own free position.
    gamecam::CGameCamera other;
    CameraOutput elsewhere;
    other.UpdateOutput(elsewhere, 16);
    EXPECT_NEAR(elsewhere.y, -100.0f, 1e-3f);
    // The first controller's next glide starts from there, not from 900.
    world.hasWall = true;
    world.wallY = 960.0f;
    const float target = 964.0f;
    EXPECT_NEAR(Frame(100).y, -100.0f + (target + 100.0f) * 0.4f, 0.5f);
}

TEST_F(PlayerCameraTest, TheHerosCallsReachTheController) {
    ::CGameCamera::SetInstance(camera.get());
    ::CGameCamera* hero = ::CGameCamera::GetInstance();
    ASSERT_EQ(hero, camera.get());
    // The global times the hero reads.
    EXPECT_FLOAT_EQ(hero->wallToGroundBlend, 0.4f);
    EXPECT_FLOAT_EQ(hero->wallIdleBlend, 0.35f);
    EXPECT_FLOAT_EQ(camera->GlobalTimes().strafe, 1.2f);

    subject.hud = true;
    camera->followYaw.SetTarget(BLEND_SNAP, 0, 30.0f, 0.0f);
    camera->followYawTarget = 30.0f;
    const float yawBefore = Frame().yaw;
    const float normal[3] = {0.0f, -1.0f, 0.0f};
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

    float a[3], b[3], c[3];
    hero->GetOrientationAxes(a, b, c);
    EXPECT_NEAR(c[1], -1.0f, 1e-4f);
    ::CGameCamera::SetInstance(nullptr);
}

TEST_F(PlayerCameraTest, LeavingAWallRealignsButSwingToWallDoesNot) {
    const struct {
        int32_t from;
        int32_t to;
        bool realigns;
    } rows[] = {{27, 5, true}, {18, 27, false}, {18, 5, true}, {5, 19, true}, {17, 31, false}};
    for (const auto& row : rows) {
        subject.state = row.from;
        Frame();
        camera->upProgress.SetTarget(BLEND_SNAP, 0, 1.0f, 0.0f);
        subject.state = row.to;
        Frame();
        EXPECT_EQ(camera->upProgress.value < 1.0f, row.realigns) << row.from << "->" << row.to;
    }
}

TEST_F(PlayerCameraTest, ControllerOutlivesItsManager) {
    Frame();
    cameras.reset();
    EXPECT_EQ(camera->Stack(), nullptr);
    EXPECT_EQ(CCameraSettings::GetInstance(), nullptr);
    // Without a manager the modes read as missing keys; nothing dangles.
    const CameraOutput out = Frame();
    EXPECT_FLOAT_EQ(out.fov, camera->LastOutput().fov);
    camera.reset();
}

TEST_F(PlayerCameraTest, SideSignFlipsFrom17To19) {
    subject.state = 17;
    Frame();
    EXPECT_EQ(camera->sideSign, 1.0f);
    subject.state = 19;
    Frame();
    EXPECT_EQ(camera->sideSign, -1.0f);
}

TEST_F(PlayerCameraTest, ManualRotationKeepsTheStacksTimeWhenTheCameraRunsInRealTime) {
    ObjectServices services;
    services.realFrameTimeMs = [] { return 0; };
    CGameObjectManager manager(services);
    subject.hud = true;
    subject.state = 27;  // "Climbing" blends its distance over 0.5 s
    camera->AlignUp(Vec3(0.0f, -1.0f, 0.0f), true, 1.0f);
    const float distance = camera->distanceChannel.value;
    subject.speed = 1000.0f;  // the distance would move with any time
    Frame(500);
    EXPECT_NEAR(camera->upProgress.value, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(camera->distanceChannel.value, distance);
}

TEST_F(PlayerCameraTest, SensitivityLivesInTheOptionsSection) {
    CSaveManager save(".");
    GameSaveSections sections = InstallGameSections(save);
    sections.options->cameraSensitivity = 0.8f;
    camera->Init();
    EXPECT_FLOAT_EQ(camera->Sensitivity(), 0.8f);
    camera->SetSensitivity(0.3f);
    EXPECT_FLOAT_EQ(sections.options->cameraSensitivity, 0.3f);
}

}  // namespace
