// The follow camera's player turns, fight framings and requests: touch
// drags, strafe and heading follow, the combat drift, the electric boss's
// lock-on, the Borax framings, focus, shake, field of view, view limits,
// mode override and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera_settings.h"
#include "player_camera.h"
#include "player_camera_fixture.h"

namespace {

using camera_test::PlayerCameraTest;
using gamecam::CameraOutput;
using gamecam::ICameraSubject;
using gamecam::Vec3;

constexpr float kDeg = 0.017453292f;

const char* const kBehaviourModes = R"xml(<?xml version="1.0"?>
<attributes>
  <group name="Default">
    <float name="RadiusMin" value="300"/><float name="RadiusMax" value="300"/>
    <float name="FOVMin" value="60"/><float name="FOVMax" value="60"/>
    <float name="StrafeLimit" value="50"/><float name="RotSpeed" value="2"/>
  </group>
  <group name="Climbing"/><group name="InTheAir"/><group name="Falling"/>
  <group name="CombatGround">
    <float name="RadiusMin" value="200"/>
    <float name="PitchMin" value="-10"/><float name="PitchMax" value="-30"/>
  </group>
  <group name="CombatBoraxP1">
    <float name="RadiusMin" value="200"/><float name="OffsetInterpTime" value="0.5"/>
    <float name="TargetZMin" value="100"/><float name="TargetZMax" value="300"/>
  </group>
  <group name="MCAdjustLounch">
    <float name="LockYaw" value="30"/><float name="LockPitch" value="20"/>
  </group>
</attributes>)xml";

class CameraBehaviourTest : public PlayerCameraTest {
protected:
    void SetUp() override {
        PlayerCameraTest::SetUp();
        LoadModes(kBehaviourModes);
        subject.hud = true;
        // The process-wide framing state starts clear in every test.
        gamecam::CGameCamera::WasSwinging() = false;
        gamecam::CGameCamera::CombatDrift() = 0.0f;
        gamecam::CGameCamera::BossFramedBefore() = false;
    }
    void LoadModes(const std::string& text) {
        Write("CameraSettings.xml", text);
        cameras->LoadCameraSettings("CameraSettings.xml");
    }
    // The yaw error, about world up, from the view to the direction.
    float ViewError(const Vec3& direction) {
        Vec3 right;
        Vec3 forward;
        Vec3 up;
        camera->GetCurrentAxes(right, forward, up);
        return SignedAngleAboutAxis(Vec3(0.0f, 0.0f, 1.0f), forward, direction);
    }
    ICameraSubject::ObjectFacts Object(int32_t typeId, const Vec3& position) {
        ICameraSubject::ObjectFacts facts;
        facts.typeId = typeId;
        facts.position = position;
        facts.focusPoint = position;
        return facts;
    }
};

// --- Touch rotation ---

TEST_F(CameraBehaviourTest, TouchDragTurnsByItsShareOfTheScreen) {
    // Gain 15 (the default) × 20 ms × sensitivity 1 = 300 degrees per
    // screen; a drag of -100, 50 on 1000 × 500 is a tenth of each.
    const struct {
        const char* name;
        int32_t dragY;
        int32_t state;
        bool lock;
        int32_t width;
        bool fightMode1;
        float yaw;
        float pitch;
    } rows[] = {
        {"total pitch held within 65", 150, 13, false, 1000, false, 30.0f, -65.0f},
        {"falling turns only the yaw", 50, 30, false, 1000, false, 30.0f, 0.0f},
        {"input lock", 50, 13, true, 1000, false, 0.0f, 0.0f},
        {"no screen", 50, 13, false, 0, false, 0.0f, 0.0f},
        {"fight mode 1 against a target", 50, 13, false, 1000, true, 0.0f, 0.0f},
        {"plain", 50, 13, false, 1000, false, 30.0f, -30.0f},
    };
    for (const auto& row : rows) {
        camera->manualYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        camera->manualPitch.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        subject.state = row.state;
        subject.dragX = -100;
        subject.dragY = row.dragY;
        camera->inputLock = row.lock;
        subject.screenWidth = row.width;
        subject.fighting = row.fightMode1;
        subject.hasTarget = row.fightMode1;
        subject.fightMode = row.fightMode1 ? 1 : 0;
        subject.combatMove = 21;  // no combat drift
        Frame(20);
        EXPECT_NEAR(camera->manualYaw.target, row.yaw, 1e-3f) << row.name;
        EXPECT_NEAR(camera->manualPitch.target, row.pitch, 1e-3f) << row.name;
    }
    // The drag moves over the global "yaw" (0.5 s), not at once.
    EXPECT_GT(camera->manualYaw.value, 0.0f);
    EXPECT_LT(camera->manualYaw.value, 30.0f);
}

// A quest dialogue's flag, set through the graphs' camera interface, holds
// the touch rotation while the dialogue runs and gives it back after.
TEST_F(CameraBehaviourTest, AQuestDialoguesFlagHoldsTheTouchRotation) {
    IGameCamera& graphs = *camera;
    subject.dragX = -100;
    subject.dragY = 50;
    subject.combatMove = 21;  // no combat drift
    graphs.SetDialogueFlag(true);
    EXPECT_TRUE(graphs.DialogueFlag());
    Frame(20);
    EXPECT_NEAR(camera->manualYaw.target, 0.0f, 1e-3f);
    EXPECT_NEAR(camera->manualPitch.target, 0.0f, 1e-3f);
    graphs.SetDialogueFlag(false);
    EXPECT_FALSE(graphs.DialogueFlag());
    Frame(20);
    EXPECT_NEAR(camera->manualYaw.target, 30.0f, 1e-3f);
    EXPECT_NEAR(camera->manualPitch.target, -30.0f, 1e-3f);
}

TEST_F(CameraBehaviourTest, ViewLimitsClampTheDragOnTheSideDragged) {
    camera->SetViewLimits(Vec3(0.0f, 1.0f, 0.0f), false, 10.0f, 20.0f);
    subject.dragX = -100;
    subject.dragY = 50;  // 30 down: the lower limit, not the upper one
    Frame(20);
    EXPECT_NEAR(camera->manualYaw.target, 10.0f, 1e-3f);
    EXPECT_NEAR(camera->manualPitch.target, -20.0f, 1e-3f);
    camera->manualPitch.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    subject.dragX = 200;
    subject.dragY = -50;
    Frame(20);
    EXPECT_NEAR(camera->manualYaw.target, -10.0f, 1e-3f);
    EXPECT_NEAR(camera->manualPitch.target, 20.0f, 1e-3f);
}

TEST_F(CameraBehaviourTest, SwingAtRestBringsTheManualTurnBackOverFiveTimesTheGlobals) {
    subject.state = 18;
    Frame(20);
    camera->manualYaw.SetTarget(BLEND_SNAP, 0, 350.0f, 0.0f);
    Frame(20);
    // 350 is -10; the return runs linearly over 5 × 0.5 s.
    EXPECT_NEAR(camera->manualYaw.value, -10.0f + 10.0f * 20.0f / 2500.0f, 1e-3f);
    for (int i = 0; i < 123; ++i) {
        Frame(20);
    }
    EXPECT_NEAR(camera->manualYaw.value, -10.0f * 20.0f / 2500.0f, 1e-3f);
    Frame(20);
    EXPECT_FLOAT_EQ(camera->manualYaw.value, 0.0f);
    // A drag during the swing turns instead.
    subject.dragX = -100;
    Frame(20);
    EXPECT_NEAR(camera->manualYaw.target, 30.0f, 1e-3f);
}

// --- Strafe and heading ---

TEST_F(CameraBehaviourTest, PadStrafesOutsideItsDeadZoneAndTurnsAtTheLimit) {
    // Speed 1000 and 100 ms: a = -100 × x; the limit is 50 and RotSpeed 2.
    const struct {
        float degrees;
        bool turning;
        float accumulator;
        float target;
    } rows[] = {
        {-100.0f, true, 0.0f, 0.0f},   // pulled back: no strafe
        {-70.0f, true, -34.2020f, 0.0f},
        {-110.0f, true, 34.2020f, 0.0f},
        {0.0f, true, -50.0f, -2.0f},
        {180.0f, true, 50.0f, 2.0f},
        {180.0f, false, 50.0f, 0.0f},  // wall-run turning off
    };
    subject.speed = 1000.0f;
    for (const auto& row : rows) {
        camera->strafeAccumulator = 0.0f;
        camera->followYawTarget = 0.0f;
        camera->wallRunTurning = row.turning;
        subject.padX = std::cos(row.degrees * kDeg);
        subject.padY = std::sin(row.degrees * kDeg);
        Frame(100);
        EXPECT_NEAR(camera->strafeAccumulator, row.accumulator, 1e-3f) << row.degrees;
        EXPECT_NEAR(camera->followYawTarget, row.target, 1e-4f) << row.degrees;
    }
    // Every further frame at the limit turns by RotSpeed again.
    camera->wallRunTurning = true;
    Frame(100);
    Frame(100);
    EXPECT_NEAR(camera->followYawTarget, 4.0f, 1e-4f);
}

TEST_F(CameraBehaviourTest, SwingsTurnTheViewToTheHerosHeading) {
    subject.state = 18;
    subject.heading = Vec3(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 60; ++i) {
        Frame(50);
    }
    EXPECT_NEAR(ViewError(subject.heading), 0.0f, 0.5f);
    EXPECT_TRUE(gamecam::CGameCamera::WasSwinging());
    // Back on the ground the view stays where the swing left it.
    subject.state = 13;
    Frame(50);
    EXPECT_FALSE(gamecam::CGameCamera::WasSwinging());
    EXPECT_NEAR(ViewError(subject.heading), 0.0f, 0.5f);
}

// --- Combat framing ---

TEST_F(CameraBehaviourTest, CombatDriftTurnsATenthOfADegreePerFrame) {
    subject.fighting = true;
    for (int i = 0; i < 3; ++i) {
        Frame(16);
    }
    EXPECT_NEAR(camera->manualYaw.value, -0.3f, 1e-4f);  // no target: -0.1
    // A touch turn under way suspends the drift.
    camera->manualYaw.SetTarget(BLEND_LINEAR, 0, 10.0f, 1.0f);
    Frame(100);
    EXPECT_NEAR(camera->manualYaw.value, -0.3f + 10.3f * 0.1f, 1e-3f);
    // Moves 21 without status bit 2 stop it; the next fight picks a sign
    // again: a target east of a hero north of the camera drifts +0.1.
    subject.combatMove = 21;
    Frame(16);
    EXPECT_EQ(gamecam::CGameCamera::CombatDrift(), 0.0f);
    subject.combatMove = 0;
    subject.hasTarget = true;
    subject.targetId = 900;
    subject.objects[900] = Object(1, subject.position + Vec3(500.0f, 0.0f, 0.0f));
    ASSERT_LT(camera->LastOutput().y, subject.position.y);
    Frame(16);
    EXPECT_FLOAT_EQ(gamecam::CGameCamera::CombatDrift(), 0.1f);
}

TEST_F(CameraBehaviourTest, ElectricBossLockOnHoldsThePitchAndTurnsTheShortWay) {
    subject.fighting = true;
    subject.hasTarget = true;
    subject.target.typeId = 40013;
    subject.targetId = 901;
    subject.objects[901] = Object(40013, subject.position + Vec3(1000.0f, 0.0f, 0.0f));
    subject.dragY = 100;
    Frame(16);
    EXPECT_EQ(camera->manualPitch.value, 0.0f);
    EXPECT_EQ(camera->focusPitch.value, 0.0f);
    EXPECT_EQ(camera->manualYaw.value, 0.0f);
    // East of a view along +y is 270, reached the short way as -90.
    EXPECT_NEAR(camera->followYawTarget, -90.0f, 1e-3f);
    for (int i = 0; i < 100; ++i) {
        Frame(50);
    }
    EXPECT_NEAR(ViewError(Vec3(1.0f, 0.0f, 0.0f)), 0.0f, 0.5f);
}

TEST_F(CameraBehaviourTest, BoraxFramingsRestartEachOtherAndTheFirstStartsAtTheAnchor) {
    subject.fighting = true;
    subject.combatMove = 21;
    subject.objects[500] = Object(40027, Vec3(1000.0f, 3000.0f, 0.0f));
    const Vec3 anchor(1000.0f, 3000.0f, 100.0f);
    camera->SetBossFramingObject(500);
    ASSERT_TRUE(camera->bossFramingRestart);
    Frame(16);
    // The anchored framing consumes the flag; the first framing of the run
    // starts at the anchor.
    EXPECT_FALSE(camera->bossFramingRestart);
    EXPECT_TRUE(gamecam::CGameCamera::BossFramedBefore());
    EXPECT_EQ(camera->Pivot(), anchor);
    EXPECT_NEAR(camera->Distance(), 1000.0f + 200.0f, 1e-2f);
    // Far away the pitch goes to PitchMax: 1000 / 1500 of the way here.
    EXPECT_NEAR(camera->basePitch.target, -10.0f - 20.0f * 1000.0f / 1500.0f, 1e-3f);

    // State 85 glides the frozen pivot and sets the flag again.
    subject.objects[500].bossState = 85;
    Frame(16);
    EXPECT_TRUE(camera->bossFramingRestart);
    EXPECT_TRUE(camera->bossPivot[0].active || camera->bossPivot[1].active ||
                camera->bossPivot[2].active);

    // Back to another state: the framing starts again, now from the last
    // camera position, and glides to the new anchor over a second.
    subject.objects[500].bossState = 0;
    subject.objects[500].position = Vec3(2000.0f, 3000.0f, 0.0f);
    const CameraOutput last = camera->LastOutput();
    Frame(16);
    EXPECT_FALSE(camera->bossFramingRestart);
    const Vec3 newAnchor(2000.0f, 3000.0f, 100.0f);
    const Vec3 start(last.x, last.y, last.z);
    EXPECT_NEAR((camera->Pivot() - start).getLength(),
                (newAnchor - start).getLength() * 16.0f / 1000.0f, 0.5f);
    for (int i = 0; i < 62; ++i) {
        Frame(16);
    }
    EXPECT_EQ(camera->Pivot(), newAnchor);

    // Another object, or none, restarts the next framing.
    camera->bossFramingObject = -1;
    Frame(16);
    EXPECT_TRUE(camera->bossFramingRestart);
}

TEST_F(CameraBehaviourTest, FacingFramingClampsTheFocusHeightYawAndPitch) {
    // The boss faces almost straight back (175 degrees from +y), and its
    // focus point lies due south of the hero: just across the 0/360 seam
    // from the facing yaw, so the follow yaw turns by +10, not -45.
    const struct {
        const char* modes;
        float heroZ;
        float focusZ;
        float pivotZ;
        float pitch;
    } rows[] = {
        {nullptr, 0.0f, 500.0f, 300.0f, -16.6992f},  // lowered to TargetZMax
        {nullptr, 0.0f, 50.0f, 100.0f, -5.7106f},    // raised to TargetZMin
        {nullptr, 500.0f, 200.0f, 200.0f, -5.0f},    // looking up: held at -5
        {"300,100", 0.0f, 200.0f, 300.0f, -16.6992f},  // upside down: the minimum
    };
    for (const auto& row : rows) {
        if (row.modes != nullptr) {
            std::string text = kBehaviourModes;
            const std::string from = R"(<float name="TargetZMin" value="100"/><float name="TargetZMax" value="300"/>)";
            text.replace(text.find(from), from.size(),
                         R"(<float name="TargetZMin" value="300"/><float name="TargetZMax" value="100"/>)");
            LoadModes(text);
        }
        subject.position.z = row.heroZ;
        ICameraSubject::ObjectFacts boss = Object(40026, Vec3(1000.0f, 1000.0f, 0.0f));
        boss.heading = Vec3(-std::sin(175.0f * kDeg), std::cos(175.0f * kDeg), 0.0f);
        boss.focusPoint = Vec3(1000.0f, 1000.0f, row.focusZ);
        subject.objects[600] = boss;
        camera->bossFramingObject = -1;
        camera->SetBossFramingObject(600);
        Frame(16);
        EXPECT_FALSE(camera->bossFramingRestart) << row.focusZ;
        for (int i = 0; i < 40; ++i) {
            Frame(16);
        }
        EXPECT_EQ(camera->CurrentMode(), "CombatBoraxP1");
        EXPECT_NEAR(camera->Pivot().z, row.pivotZ, 1e-3f) << row.focusZ;
        EXPECT_NEAR(camera->basePitch.target, row.pitch, 1e-3f) << row.focusZ;
        EXPECT_NEAR(camera->followYawTarget, 10.0f, 0.01f) << row.focusZ;
        EXPECT_EQ(camera->manualYaw.value, 0.0f);
    }
}

TEST_F(CameraBehaviourTest, AlignUpOffSkewedVectorsStartsFromThePreviousEnd) {
    // Half way up a wall the facing framing turns the forward vector to the
    // boss's heading, which leaves it 45 degrees off the tilted up vector.
    camera->AlignUp(Vec3(0.0f, -1.0f, 0.0f), false, 1.0f);
    Frame(500);
    ICameraSubject::ObjectFacts boss = Object(40026, Vec3(1000.0f, 4000.0f, 0.0f));
    boss.heading = Vec3(0.0f, 1.0f, 0.0f);
    subject.objects[600] = boss;
    camera->SetBossFramingObject(600);
    Frame(0);
    Frame(0);
    ASSERT_GT(std::fabs(camera->UpVector().dotProduct(camera->ForwardVector())), 0.1f);
    camera->bossFramingObject = -1;
    // The blend back starts from the wall's end vectors (up -y, forward
    // +z), so it ends looking along +y; from the skewed pair it would end
    // looking 45 degrees down.
    camera->AlignUp(Vec3(0.0f, 0.0f, 1.0f), false, 0.0f);
    Frame(16);
    EXPECT_NEAR(camera->UpVector().z, 1.0f, 1e-4f);
    EXPECT_NEAR(camera->ForwardVector().y, 1.0f, 1e-4f);
    EXPECT_NEAR(camera->ForwardVector().z, 0.0f, 1e-4f);
}

// --- Requests ---

TEST_F(CameraBehaviourTest, ShakeDefaultsOscillateAndEndAtAmplitudeThree) {
    Frame(16);
    const Vec3 rest = camera->Pivot();
    camera->Shake(-1, -1, -1, false);
    EXPECT_EQ(camera->shake.durationMs, 700);
    EXPECT_EQ(camera->shake.startSpeed, 1000.0f);
    EXPECT_EQ(camera->shake.startAmplitude, 20.0f);
    EXPECT_FALSE(camera->shake.horizontal);
    float lowest = 0.0f;
    float highest = 0.0f;
    int endedAt = -1;
    for (int frame = 1; frame <= 60 && endedAt < 0; ++frame) {
        Frame(16);
        const float offset = camera->shake.offset;
        EXPECT_NEAR((camera->Pivot() - rest).getLength(), std::fabs(offset), 1e-3f);
        EXPECT_LE(std::fabs(offset), 20.0f);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        if (camera->shake.remainingMs < 0) {
            endedAt = frame;
            EXPECT_LE(camera->shake.amplitude, 3.0f);
        } else {
            EXPECT_GT(camera->shake.amplitude, 3.0f);
        }
    }
    // 20 × remaining / 700 ≤ 3 once at most 105 ms remain: the 39th frame
    // of 16 ms, which still starts with 92 ms.
    EXPECT_EQ(endedAt, 39);
    EXPECT_GT(highest, 10.0f);
    EXPECT_LT(lowest, -10.0f);
    Frame(16);
    EXPECT_EQ(camera->Pivot(), rest);

    camera->Shake(500, 100, 10, true);
    Frame(16);
    camera->StopShake();
    EXPECT_EQ(camera->shake.remainingMs, 0);
}

TEST_F(CameraBehaviourTest, CatchUpClosesTheErrorInItsTimeWhateverTheTurnSpeed) {
    const Vec3 east(1.0f, 0.0f, 0.0f);
    subject.objects[700] = Object(1, subject.position + east * 1000.0f);
    for (const float speed : {1.0f, 1000.0f}) {
        camera->focusYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        Frame(50);
        ASSERT_NEAR(ViewError(east), -90.0f, 0.01f);
        camera->FocusOnTarget(700, 5000, false, 1100.0f, speed, false, false, 0.0f, -1, 0.0f,
                              0.5f);
        for (int t = 50; t <= 500; t += 50) {
            Frame(50);
        }
        EXPECT_GT(std::fabs(ViewError(east)), 10.0f) << speed;
        for (int t = 550; t <= 1100; t += 50) {
            Frame(50);
        }
        EXPECT_NEAR(ViewError(east), 0.0f, 0.01f) << speed;
        camera->EndFocus();
    }
    // Without a catch-up time the turn speed paces it: 90 degrees per second.
    camera->focusYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    Frame(50);
    camera->FocusOnTarget(700, -1, false, 0.0f, 90.0f, false, false, 0.0f, -1, 0.0f, 0.5f);
    for (int i = 0; i < 10; ++i) {
        Frame(50);
    }
    EXPECT_NEAR(ViewError(east), -45.0f, 0.05f);
    // A negative duration keeps the request until it is ended.
    for (int i = 0; i < 30; ++i) {
        Frame(50);
    }
    EXPECT_EQ(camera->focus.durationMs, -1);
    EXPECT_NEAR(ViewError(east), 0.0f, 0.05f);
    camera->EndFocus();
    EXPECT_EQ(camera->focus.durationMs, 0);
    EXPECT_EQ(camera->focus.target, -1);
}

TEST_F(CameraBehaviourTest, FocusEndsWhenItsTargetIsDestroyed) {
    subject.objects[700] = Object(1, subject.position + Vec3(1000.0f, 0.0f, 0.0f));
    Frame(50);
    camera->FocusOnTarget(700, 5000, true, 0.0f, 90.0f, true, false, 0.0f, -1, 0.0f, 0.5f);
    Frame(50);
    const float turned = camera->focusYaw.value;
    EXPECT_NEAR(turned, -4.5f, 1e-3f);
    subject.objects.erase(700);
    Frame(50);
    EXPECT_EQ(camera->focus.target, -1);
    EXPECT_EQ(camera->focus.durationMs, 0);
    // With return yaw the view goes back over the global "yaw".
    EXPECT_FLOAT_EQ(camera->focusYaw.target, 0.0f);
}

TEST_F(CameraBehaviourTest, FocusOnPointTurnsThePitchOnlyFromFiveDegrees) {
    const struct {
        float upDegrees;
        float pitch;
    } rows[] = {{3.0f, 0.0f}, {10.0f, 10.0f}};
    for (const auto& row : rows) {
        camera->focusYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        camera->focusPitch.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
        Frame(16);
        // 30 degrees right of the view (+y) and some degrees up.
        const Vec3 d(std::sin(30.0f * kDeg) * std::cos(row.upDegrees * kDeg),
                     std::cos(30.0f * kDeg) * std::cos(row.upDegrees * kDeg),
                     std::sin(row.upDegrees * kDeg));
        camera->FocusOnPoint(d, true, 180.0f);
        EXPECT_NEAR(camera->focusYaw.target, -30.0f, 1e-2f) << row.upDegrees;
        EXPECT_NEAR(camera->focusPitch.target, row.pitch, 1e-2f) << row.upDegrees;
        // 30 degrees at 180 per second: 18 after 100 ms.
        Frame(100);
        EXPECT_NEAR(camera->focusYaw.value, -18.0f, 1e-2f) << row.upDegrees;
    }
    // A zero direction names no turn: the view holds.
    camera->focusYaw.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    camera->focusPitch.SetTarget(BLEND_SNAP, 0, 0.0f, 0.0f);
    camera->FocusOnPoint(Vec3(), true, 180.0f);
    EXPECT_EQ(camera->focusYaw.target, 0.0f);
    EXPECT_EQ(camera->focusPitch.target, 0.0f);
    // Nor does a target standing on the hero's spot; its time still runs.
    subject.objects[700] = Object(1, subject.position);
    camera->FocusOnTarget(700, 100, true, 0.0f, 180.0f, false, false, 0.0f, -1, 0.0f, 0.5f);
    Frame(50);
    EXPECT_EQ(camera->focusYaw.value, 0.0f);
    Frame(50);
    EXPECT_EQ(camera->focus.durationMs, 0);
}

TEST_F(CameraBehaviourTest, FieldOfViewOverrideAndItsReturn) {
    for (int i = 0; i < 12; ++i) {
        Frame(50);  // the mode's 60 after its half-second blend
    }
    camera->RestoreFov(500);  // nothing to return from
    EXPECT_FALSE(camera->fovOverride);
    EXPECT_FALSE(camera->fovOverrideRestoring);
    camera->BlendFov(90.0f, 500);
    EXPECT_FLOAT_EQ(camera->savedFov, 60.0f);
    for (int i = 0; i < 10; ++i) {
        Frame(50);
    }
    EXPECT_FLOAT_EQ(Frame(50).fov, 90.0f);
    camera->RestoreFov(500);
    for (int i = 0; i < 10; ++i) {
        Frame(50);
    }
    EXPECT_FLOAT_EQ(camera->LastOutput().fov, 60.0f);
    Frame(50);
    EXPECT_FALSE(camera->fovOverride);
    EXPECT_FALSE(camera->fovOverrideRestoring);
}

TEST_F(CameraBehaviourTest, ResetPutsTheUpVectorBackInTheSameFrame) {
    camera->AlignUp(Vec3(0.0f, -1.0f, 0.0f), false, 0.0f);
    Frame(16);
    ASSERT_NEAR(camera->UpVector().y, -1.0f, 1e-4f);
    camera->SetViewLimits(Vec3(1.0f, 0.0f, 0.0f), false, 10.0f, 10.0f);
    camera->inputLock = true;
    camera->SetBossFramingObject(5);
    camera->Reset();
    EXPECT_EQ(camera->UpVector(), Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(camera->upProgress.value, 1.0f);
    EXPECT_FALSE(camera->viewLimits.active);
    EXPECT_FALSE(camera->inputLock);
    EXPECT_EQ(camera->bossFramingObject, -1);
}

TEST_F(CameraBehaviourTest, ModeOverrideKeepsItsOwnCopyOfTheName) {
    {
        std::string name = "Climbing";
        camera->SetPresetName(name);
        name.assign("overwritten by the caller");
    }
    Frame(16);
    EXPECT_EQ(camera->CurrentMode(), "Climbing");
    camera->SetPresetName(std::string());
    Frame(16);
    EXPECT_EQ(camera->CurrentMode(), "Default");
}

TEST_F(CameraBehaviourTest, AdjustedLaunchLimitsTheViewUntilItEnds) {
    subject.state = 37;
    subject.heading = Vec3(1.0f, 0.0f, 0.0f);
    Frame(16);
    EXPECT_EQ(camera->CurrentMode(), "MCAdjustLounch");
    EXPECT_TRUE(camera->viewLimits.active);
    EXPECT_FLOAT_EQ(camera->viewLimits.yaw, 30.0f);
    EXPECT_FLOAT_EQ(camera->viewLimits.pitch, 20.0f);
    // The camera faces the heading at once.
    EXPECT_NEAR(ViewError(subject.heading), 0.0f, 0.01f);
    subject.state = 13;
    Frame(16);
    EXPECT_FALSE(camera->viewLimits.active);
}

TEST_F(CameraBehaviourTest, ChaseReferenceMirrorsTheOffsetByTheChasedSide) {
    const char* const modes = R"xml(<?xml version="1.0"?>
<attributes><group name="Default">
  <vector3d name="Offset_Idle" value="40,0,0"/><vector3d name="Offset_Moving" value="40,0,0"/>
</group></attributes>)xml";
    LoadModes(modes);
    camera->viewLimits.reference = Vec3(0.0f, 1.0f, 0.0f);
    const struct {
        float chasedX;
        float offsetX;
    } rows[] = {{0.0f, -40.0f}, {2000.0f, 40.0f}};
    for (const auto& row : rows) {
        subject.objects[800] = Object(1, Vec3(row.chasedX, 2000.0f, 0.0f));
        camera->SetChaseReference(true, 800);
        // 0.8 s of blend, then the mirrored offset holds.
        for (int i = 0; i < 20; ++i) {
            Frame(50);
        }
        EXPECT_NEAR(camera->Offset().x, row.offsetX, 1e-3f) << row.chasedX;
    }
}

}  // namespace
