// The player camera's test set-up: an object whose every fact the test
// sets, a recording collision world, a small modes table and the global
// times, and a controller on a camera manager of its own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera_settings.h"
#include "camera_test_support.h"
#include "object_services.h"
#include "player_camera.h"

namespace camera_test {

using gamecam::CameraOutput;
using gamecam::ICameraSubject;
using gamecam::Vec3;


// An object the camera follows, every fact set by the test.
struct FakeSubject : ICameraSubject {
    bool hasState = true;
    int32_t state = 13;
    std::string animation = "idle";
    // With this default, the camera point lies at height 100 and the pivot, once the update's
    // height of 150 is added, at (1000, 2000, 250). Several tests work out their expected
    // positions from that.
    Vec3 position{1000.0f, 2000.0f, 0.0f};
    Vec3 heading{0.0f, 1.0f, 0.0f};
    bool hasCameraPoint = true;
    float speed = 0.0f;
    float falling = 0.0f;
    Vec3 velocity;
    bool fighting = false;
    int32_t sequence = 0;
    float wallLanding = 0.0f;
    int32_t fightMode = 0;
    int32_t combatMove = 0;
    bool hasTarget = false;
    Target target;
    bool hud = false;

    // The state is written even when the result is false, so the result alone tells the caller
    // that the subject has no state.
    bool GetStateType(int32_t& type) const override {
        type = state;
        return hasState;
    }
    std::string AnimationName() const override { return animation; }
    Vec3 Position() const override { return position; }
    Vec3 Heading() const override { return heading; }
    // The point lies 100 above the position and is filled in whatever `hasCameraPoint` says; the
    // flag changes the result alone.
    bool CameraPoint(Vec3& point) const override {
        point = position + Vec3(0.0f, 0.0f, 100.0f);
        return hasCameraPoint;
    }
    float Speed() const override { return speed; }
    float FallingSpeed() const override { return falling; }
    Vec3 Velocity() const override { return velocity; }
    bool IsFighting() const override { return fighting; }
    int32_t ScriptedSequence() const override { return sequence; }
    float PendingWallLanding() const override { return wallLanding; }
    int32_t FightMode() const override { return fightMode; }
    int32_t CombatMove() const override { return combatMove; }
    bool GetCombatTarget(Target& out) const override {
        out = target;
        return hasTarget;
    }
    bool IsIngameHudOnTop() const override { return hud; }

    int32_t dragX = 0;
    int32_t dragY = 0;
    int32_t screenWidth = 1000;
    int32_t screenHeight = 500;
    float padX = 0.0f;
    float padY = 0.0f;
    bool statusBit2 = false;
    // The live objects by id.
    std::map<int32_t, ObjectFacts> objects;

    // The result is the same `hud` flag that IsIngameHudOnTop reports, so a test that sets a drag
    // must set `hud` too, or the drag is reported as absent although x and y are filled.
    bool GetCameraDrag(int32_t& x, int32_t& y) const override {
        x = dragX;
        y = dragY;
        return hud;
    }
    void GetScreenSize(int32_t& width, int32_t& height) const override {
        width = screenWidth;
        height = screenHeight;
    }
    void GetPadDirection(float& x, float& y) const override {
        x = padX;
        y = padY;
    }
    bool StatusBit2() const override { return statusBit2; }
    int32_t targetId = -1;
    // Yields -1 without a target, and also with one while `targetId` keeps its default. A test
    // that needs an id must set both `hasTarget` and `targetId`.
    int32_t CombatTargetId() const override { return hasTarget ? targetId : -1; }
    // An unknown id leaves `facts` as the caller had it.
    bool GetObject(int32_t id, ObjectFacts& facts) const override {
        const auto found = objects.find(id);
        if (found == objects.end()) {
            return false;
        }
        facts = found->second;
        return true;
    }
    // The HUD's pinch of the frame and how often it was reset.
    int32_t pinch = 0;
    // Mutable because ResetPinch is const in the interface and still has to be counted. The reset
    // leaves `pinch` itself alone, so the test decides when the pinch ends.
    mutable int32_t pinchResets = 0;
    int32_t Pinch() const override { return pinch; }
    void ResetPinch() const override { ++pinchResets; }
};

// A world with one optional wall: every ray is recorded; rays that reach
// below `wallY` stop there with the normal (0, 1, 0).
struct FakeWorld : ICollisionWorld {
    struct Ray {
        Vec3 from;
        Vec3 to;
        int32_t group;
        int32_t mask;
    };
    bool hasWall = false;
    float wallY = 0.0f;
    std::vector<Ray> rays;

    bool RayTest(const Vec3& from, const Vec3& to, int32_t group, int32_t mask, Vec3& hit,
                 Vec3& normal) override {
        // Recorded before the wall is looked at, so misses are listed as well. The list grows from
        // frame to frame; a test clears it before it counts the rays of a single frame.
        rays.push_back({from, to, group, mask});
        // The wall stops rays from the high-y side. Both comparisons are strict: a ray that starts
        // or ends exactly on `wallY` misses. This also keeps the divisor below greater than zero.
        // On a miss `hit` and `normal` stay untouched.
        if (!hasWall || !(from.y > wallY && to.y < wallY)) {
            return false;
        }
        // The share of the ray in front of the wall: from y 1000 to y 900 with the wall at 960, t
        // is 40 / 100 = 0.4 and the hit lies at y 960.
        const float t = (from.y - wallY) / (from.y - to.y);
        hit = from + (to - from) * t;
        normal = Vec3(0.0f, 1.0f, 0.0f);
        return true;
    }
    // Segments are neither blocked by the wall nor recorded; a test that needs a blocked segment
    // has to extend this.
    bool SegmentHits(const Vec3&, const Vec3&, int32_t, int32_t) override { return false; }
};

// "Default" runs from 100 to 400 in distance and from 40 to 100 in field of view, the ranges from
// which the tests compute their numbers. It has no "Height" on purpose, since one test relies on
// the key being missing. The empty groups are there so that their names can be selected.
inline const char* const kModes = R"xml(<?xml version="1.0"?>
<attributes>
  <group name="Default">
    <float name="RadiusMin" value="100"/>
    <float name="RadiusMax" value="400"/>
    <float name="FOVMin" value="40"/>
    <float name="FOVMax" value="100"/>
    <vector3d name="Offset_Idle" value="0,0,0"/>
    <vector3d name="Offset_Moving" value="30,0,60"/>
    <float name="OffsetInterpTime" value="0"/>
  </group>
  <group name="NoHeight"><float name="RadiusMin" value="100"/></group>
  <group name="Climbing"/><group name="InTheAir"/><group name="Falling"/>
  <group name="FallingDive"/><group name="CombatGround"/><group name="DockPoint"/>
  <group name="CombatInAir"/><group name="CombatInAirPull"/><group name="CombatZarvox"/>
  <group name="ChaseDockPoint"/><group name="CombatMurex"/><group name="CombatBoraxP2"/>
  <group name="BoraxRun"/><group name="MCAdjustLounch"/><group name="MCLounch"/>
  <group name="MCLandOnWall"/><group name="Scripted"/>
  <group name="TakePhoto">
    <float name="FOVMin" value="30"/><float name="FOVMax" value="70"/>
    <float name="FOVZoomRate" value="0.1"/>
  </group>
</attributes>)xml";

// Blend times in seconds. The tests compute with some of them: "zoom" at 0.25 makes a 100 ms frame
// cover 0.4 of a glide, and "fov" at 0.3 is the 300 ms photo mode needs to finish a zoom.
inline const char* const kGlobals = R"xml(<?xml version="1.0"?>
<attributes>
  <group name="switch">
    <float name="ground_to_wall" value="0.35"/><float name="wall_to_ground" value="0.4"/>
    <float name="adjust_to_wall_normal" value="0.25"/><float name="climb_to_roof" value="0.5"/>
    <float name="air_to_wall" value="0.3"/>
  </group>
  <group name="on_the_wall">
    <float name="mc_change_side_walk" value="0.6"/><float name="mc_change_side_run" value="0.45"/>
    <float name="camera_change_side_walk" value="0.7"/>
    <float name="camera_change_side_run" value="0.5"/>
  </group>
  <group name="swing"><float name="begin" value="0.6"/><float name="strafe" value="0.8"/></group>
  <group name="general">
    <float name="pitch" value="0.5"/><float name="fall_pitch" value="0.3"/>
    <float name="roll" value="0.7"/><float name="yaw" value="0.5"/>
    <float name="zoom" value="0.25"/><float name="fov" value="0.3"/>
    <float name="height" value="0"/><float name="strafe" value="1.2"/>
  </group>
</attributes>)xml";

class PlayerCameraTest : public CameraFixture {
protected:
    // The base set-up comes first because the files, the scene and the file system used here
    // depend on it. Both files are written before anything loads them, and the controller has its
    // subject and world before it goes on the mode stack.
    void SetUp() override {
        CameraFixture::SetUp();
        Write("CameraSettings.xml", kModes);
        Write("CameraGlobalSetting.xml", kGlobals);
        settings->LoadTable("CameraGlobalSetting", true);
        cameras = std::make_unique<CCameraSettings>(scene.get(), fileSystem.get());
        cameras->LoadCameraSettings("CameraSettings.xml");
        camera = std::make_unique<gamecam::CGameCamera>();
        camera->SetSubject(&subject);
        camera->SetCollisionWorld(&world);
        cameras->PushMode(camera.get());
    }
    // Undone in reverse: the controller goes before its manager, and the manager before the base,
    // because it was built on plain pointers to the scene and the file system.
    void TearDown() override {
        camera.reset();
        cameras.reset();
        CameraFixture::TearDown();
    }
    // Runs one update into a fresh output. To see which fields an update leaves alone, a test has
    // to fill an output itself and call UpdateOutput directly.
    CameraOutput Frame(int32_t ms = 16) {
        CameraOutput output;
        camera->UpdateOutput(output, ms);
        return output;
    }

    // The controller holds plain pointers to the subject and the world, so both are declared
    // before it and outlive it.
    FakeSubject subject;
    FakeWorld world;
    std::unique_ptr<CCameraSettings> cameras;
    std::unique_ptr<gamecam::CGameCamera> camera;
};

}  // namespace camera_test
