/*
 * Exercises camera mode settings that load from XML into two tables: a base table kept as read,
 * and a working table with the field-of-view reduction applied. Most tests adopt a device profile,
 * write an XML file to the temporary folder, construct CCameraSettings, load the file, then read
 * groups by name or through the selected mode. The profile has to be in place before construction,
 * because the flag and factors are already set from it when the constructor returns. The last two
 * tests check free functions for signed angles and string splitting, and need no fixture.
 */
#include "camera_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera_test_support.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

using camera_test::CameraFixture;
using Vec3 = vertix::core::vector3df;

// "Default" and "InTheAir" are groups the reduction works on, while "Other" is left alone.
// "InTheAir" has no FOVMax or Offset_Moving, so tests can see the reduction add them, and "Other"
// has no Offset_Moving, so a lookup there fails. The two offsets in "Default" have different y
// values, 12 and -7, which shows that the result doesn't depend on the old y.
const char* const kTwoGroups = R"xml(<?xml version="1.0"?>
<attributes>
  <group name="Default">
    <float name="FOVMin" value="50"/>
    <float name="FOVMax" value="70"/>
    <vector3d name="Offset_Idle" value="40,12,10"/>
    <vector3d name="Offset_Moving" value="30,-7,5"/>
    <float name="RadiusMin" value="400"/>
  </group>
  <group name="InTheAir">
    <float name="FOVMin" value="60"/>
    <vector3d name="Offset_Idle" value="1,2,3"/>
  </group>
  <group name="Other">
    <float name="FOVMin" value="33"/>
    <vector3d name="Offset_Idle" value="5,6,7"/>
  </group>
</attributes>)xml";

// The fallback of -999 tells a missing key apart from one stored as 0, a difference the tests for
// added keys and for the missing file rely on.
float Float(const CParamBlock* group, const char* key) {
    return CCameraSettings::GetFloat(group, FixedString128(key), -999.0f);
}
// A missing vector reads as zero, just like a stored zero vector, so pass found wherever that
// difference matters.
Vec3 Vector(const CParamBlock* group, const char* key, bool* found = nullptr) {
    return CCameraSettings::GetVector(group, FixedString128(key), found);
}

class CameraSettingsTest : public CameraFixture {};

TEST_F(CameraSettingsTest, ReductionScalesFieldOfViewAndReplacesTheOffsetsY) {
    // The arguments are the enable flag, the ground factor, the air factor and the move-back
    // amount. The flag is off here, yet the working table is still expected to be reduced.
    SetDeviceProfile(false, 0.9f, 0.5f, 80.0f);
    Write("CameraSettings.xml", kTwoGroups);
    CCameraSettings cameras(scene.get(), fileSystem.get());
    cameras.LoadCameraSettings("CameraSettings.xml");

    const CParamBlock* base = cameras.BaseTable().FindGroup("Default");
    const CParamBlock* work = cameras.WorkingTable().FindGroup("Default");
    ASSERT_NE(work, nullptr);
    // The ground factor scales both limits: 50 × 0.9 = 45 and 70 × 0.9 = 63.
    EXPECT_FLOAT_EQ(Float(work, "FOVMin"), 45.0f);
    EXPECT_FLOAT_EQ(Float(work, "FOVMax"), 63.0f);
    // (4 × 0.9 − 4) × 80 = −32 replaces y; x and z stay.
    const Vec3 idle = Vector(work, "Offset_Idle");
    EXPECT_FLOAT_EQ(idle.x, 40.0f);
    // A looser tolerance is used because 0.9 has no exact float form, and the rounding error left
    // after 3.6 − 4 is then multiplied by 80. The air case below uses 0.5, which is exact and
    // gives −160.
    EXPECT_NEAR(idle.y, -32.0f, 1e-4f);
    EXPECT_FLOAT_EQ(idle.z, 10.0f);
    EXPECT_NEAR(Vector(work, "Offset_Moving").y, -32.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Float(work, "RadiusMin"), 400.0f);
    // The base table stays as read.
    EXPECT_FLOAT_EQ(Float(base, "FOVMin"), 50.0f);
    EXPECT_FLOAT_EQ(Vector(base, "Offset_Idle").y, 12.0f);

    // "InTheAir" takes the air factor; its missing keys are added from 0.
    const CParamBlock* air = cameras.WorkingTable().FindGroup("InTheAir");
    EXPECT_FLOAT_EQ(Float(air, "FOVMin"), 30.0f);
    // A result of 0 means the key was created, since a key still missing would read as -999.
    EXPECT_FLOAT_EQ(Float(air, "FOVMax"), 0.0f);
    EXPECT_FLOAT_EQ(Vector(air, "Offset_Idle").y, (4.0f * 0.5f - 4.0f) * 80.0f);
    bool found = false;
    const Vec3 moving = Vector(air, "Offset_Moving", &found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(moving.x, 0.0f);

    // The six groups exist in both tables now; other groups are untouched.
    for (const char* name : CCameraSettings::kReducedGroups) {
        // The XML defines just two of these groups, so the other four must have been created by
        // the load, in the base table as well.
        EXPECT_NE(cameras.BaseTable().FindGroup(name), nullptr) << name;
        EXPECT_NE(cameras.WorkingTable().FindGroup(name), nullptr) << name;
    }
    EXPECT_FLOAT_EQ(Float(cameras.WorkingTable().FindGroup("Other"), "FOVMin"), 33.0f);
    EXPECT_FLOAT_EQ(Vector(cameras.WorkingTable().FindGroup("Other"), "Offset_Idle").y, 6.0f);
}

// A factor of 1 is not a no-op: the field of view stays at 50, but (4 × 1 − 4) × 80 = 0 still
// overwrites the y of 12.
TEST_F(CameraSettingsTest, FactorOneStillZeroesTheOffsetsY) {
    SetDeviceProfile(false, 1.0f, 1.0f, 80.0f);
    Write("CameraSettings.xml", kTwoGroups);
    CCameraSettings cameras(scene.get(), fileSystem.get());
    cameras.LoadCameraSettings("CameraSettings.xml");
    const CParamBlock* work = cameras.WorkingTable().FindGroup("Default");
    EXPECT_FLOAT_EQ(Float(work, "FOVMin"), 50.0f);
    EXPECT_FLOAT_EQ(Vector(work, "Offset_Idle").y, 0.0f);
    EXPECT_FLOAT_EQ(Vector(work, "Offset_Moving").x, 30.0f);
}

TEST_F(CameraSettingsTest, TheFlagOnlyPicksWhichTableIsRead) {
    for (bool enabled : {false, true}) {
        SetDeviceProfile(enabled, 0.5f, 0.5f, 80.0f);
        Write("CameraSettings.xml", kTwoGroups);
        // Each pass builds a new object, because the flag and factors are picked up at
        // construction; the previous one is destroyed at the end of its pass.
        CCameraSettings cameras(scene.get(), fileSystem.get());
        EXPECT_EQ(cameras.enableFovReduction, enabled);
        cameras.LoadCameraSettings("CameraSettings.xml");
        EXPECT_EQ(cameras.GetModeParams(), nullptr);  // nothing selected yet
        ASSERT_NE(cameras.SelectMode("Default"), nullptr);
        // With the flag on, the mode reads the working value, 50 × 0.5 = 25; with it off, the base
        // value of 50.
        EXPECT_FLOAT_EQ(Float(cameras.GetModeParams(), "FOVMin"), enabled ? 25.0f : 50.0f);
        // Either way the working table was reduced.
        EXPECT_FLOAT_EQ(Float(cameras.WorkingTable().FindGroup("Default"), "FOVMin"), 25.0f);
    }
}

TEST_F(CameraSettingsTest, UnknownModeKeepsBothCurrentGroups) {
    SetDeviceProfile(true, 0.9f, 0.9f, 80.0f);
    Write("CameraSettings.xml", kTwoGroups);
    CCameraSettings cameras(scene.get(), fileSystem.get());
    cameras.LoadCameraSettings("CameraSettings.xml");
    cameras.SelectMode("Other");
    // The flag is on, so this points into the working table. The pointer comparison below proves
    // that the failed selection kept the very same group, not just equal values.
    const CParamBlock* before = cameras.GetModeParams();
    EXPECT_EQ(cameras.SelectMode("NoSuchMode"), nullptr);
    EXPECT_EQ(cameras.GetModeParams(), before);
    EXPECT_EQ(cameras.CurrentModeName(), "Other");
    // Flipping the flag without selecting again must give the base group of the same mode, which
    // shows that the failed call left that side in place too.
    cameras.enableFovReduction = false;
    EXPECT_EQ(cameras.GetModeParams(), cameras.BaseTable().FindGroup("Other"));
}

TEST_F(CameraSettingsTest, MissingVectorGivesZeroAndSaysSo) {
    SetDeviceProfile(false, 1.0f, 1.0f, 80.0f);
    Write("CameraSettings.xml", kTwoGroups);
    CCameraSettings cameras(scene.get(), fileSystem.get());
    cameras.LoadCameraSettings("CameraSettings.xml");
    const CParamBlock* other = cameras.BaseTable().FindGroup("Other");
    // Starting from true proves that the lookup clears the flag itself; it is set again before
    // each later call for the same reason.
    bool found = true;
    const Vec3 v = Vector(other, "Offset_Moving", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(v, Vec3(0.0f, 0.0f, 0.0f));
    // A key of another kind is not a vector either.
    found = true;
    EXPECT_EQ(Vector(other, "FOVMin", &found), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(found);
    found = true;
    // A null group is accepted and counts as a missing key, so the result of a failed FindGroup
    // can be passed straight in.
    EXPECT_EQ(Vector(nullptr, "Offset_Idle", &found), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(found);
}

TEST_F(CameraSettingsTest, ClipPlanesDefaultsAndMissingFile) {
    // No profile table: the defaults apply.
    CCameraSettings cameras(scene.get(), fileSystem.get());
    EXPECT_EQ(CCameraSettings::GetInstance(), &cameras);
    EXPECT_FLOAT_EQ(cameras.Camera()->getZNear(), 10.0f);
    EXPECT_FLOAT_EQ(cameras.Camera()->getZFar(), 500000.0f);
    EXPECT_FALSE(cameras.enableFovReduction);
    EXPECT_FLOAT_EQ(cameras.fovReductionFactorGround, 1.0f);
    EXPECT_FLOAT_EQ(cameras.fovReductionFactorAir, 1.0f);
    EXPECT_FLOAT_EQ(cameras.fovReductionMoveBackAmount, 80.0f);
    // A missing file leaves only the groups the reduction creates: empty in
    // the base table, zeros in the working table.
    cameras.LoadCameraSettings("Missing.xml");
    EXPECT_EQ(cameras.SelectMode("Other"), nullptr);
    EXPECT_NE(cameras.SelectMode("Default"), nullptr);
    // The base group exists but is empty, so the fallback comes back. Once the flag is turned on,
    // the same selected mode reads the 0 that the reduction added to the working table.
    EXPECT_FLOAT_EQ(Float(cameras.GetModeParams(), "FOVMin"), -999.0f);
    cameras.enableFovReduction = true;
    EXPECT_FLOAT_EQ(Float(cameras.GetModeParams(), "FOVMin"), 0.0f);
}

// The shipped settings: every mode group with every key, the global times
// and the second device profile that turns the reduction on.
TEST_F(CameraSettingsTest, ShippedSettingsHoldEveryModeAndKey) {
    vertix::Ref<vertix::io::CFileSystem> content = vertix::io::createFileSystem(nullptr);
    ASSERT_TRUE(content->addFolderArchive(KQ_SOURCE_DIR "/content/demo/settings", false, false));
    settings->SetFileSystem(content.get());
    settings->LoadTable("DeviceProfile", true);
    settings->ApplyProfile("DeviceProfile", "ios_low", "Device");
    CCameraSettings cameras(scene.get(), content.get());
    EXPECT_TRUE(cameras.enableFovReduction);
    EXPECT_LT(cameras.fovReductionFactorGround, 1.0f);
    cameras.LoadCameraSettings("CameraSettings.xml");

    const char* const modes[] = {"Default", "Climbing", "InTheAir", "Falling", "FallingDive",
                                 "CombatGround", "DockPoint", "CombatInAir", "CombatInAirPull",
                                 "CombatZarvox", "ChaseDockPoint", "CombatMurex", "TakePhoto",
                                 "CombatBoraxP1", "CombatBoraxP2", "BoraxRun", "MCAdjustLounch",
                                 "MCLounch", "MCLandOnWall", "Intro_open"};
    const char* const floats[] = {"Pitch", "PitchMove", "RadiusMin", "RadiusMax", "FOVMin",
                                  "FOVMax", "OffsetInterpTime", "StrafeLimit", "RotSpeed",
                                  "ManualRotSpeed", "Height", "RollLimit", "MaxSpeed",
                                  "MaxFallPitch", "FallPitchTime", "FOVZoomRate", "TargetZMin",
                                  "TargetZMax", "LockYaw", "LockPitch", "PitchMin", "PitchMax",
                                  "SwingPitchHi", "SwingInterpTime"};
    for (const char* mode : modes) {
        // The base table is checked because the reduction adds missing keys to the working table
        // as 0, which would hide a gap in the shipped file. A reduced group absent from the file
        // would still be found here, but empty, so the key checks below would fail.
        const CParamBlock* group = cameras.BaseTable().FindGroup(mode);
        ASSERT_NE(group, nullptr) << mode;
        for (const char* key : floats) {
            float value = 0.0f;
            EXPECT_TRUE(group->GetFloat(FixedString128(key), value)) << mode << " " << key;
        }
        for (const char* key : {"Offset_Idle", "Offset_Moving"}) {
            bool found = false;
            Vector(group, key, &found);
            EXPECT_TRUE(found) << mode << " " << key;
        }
    }
    const std::pair<const char*, std::vector<const char*>> globals[] = {
        {"switch",
         {"ground_to_wall", "wall_to_ground", "adjust_to_wall_normal", "climb_to_roof",
          "air_to_wall"}},
        {"on_the_wall",
         {"mc_change_side_walk", "mc_change_side_run", "camera_change_side_walk",
          "camera_change_side_run"}},
        {"swing", {"begin", "strafe"}},
        {"general", {"pitch", "fall_pitch", "roll", "yaw", "zoom", "fov", "height", "strafe"}},
    };
    settings->LoadTable("CameraGlobalSetting", true);
    int count = 0;
    for (const auto& [group, keys] : globals) {
        for (const char* key : keys) {
            // Starting at -1 makes a value that was never written fail the positive check as well.
            float value = -1.0f;
            EXPECT_TRUE(settings->GetFloat(group, FixedString128(key), value,
                                           FixedString128("CameraGlobalSetting")))
                << group << " " << key;
            // Zero is not acceptable: the hero camera test expects a blend rate of one over the
            // wall_to_ground time.
            EXPECT_GT(value, 0.0f) << group << " " << key;
            ++count;
        }
    }
    // 5 + 4 + 2 + 8 keys; update this total whenever a key is added to or removed from the list
    // above.
    EXPECT_EQ(count, 19);
}

// The vectors need not be unit length or perpendicular to the axis, as the cases with a z part
// show. Positive degrees follow the right-hand rule, so x towards y about z is +90.
struct AngleCase {
    Vec3 axis;
    Vec3 from;
    Vec3 to;
    float degrees;
};

TEST(SignedAngleAboutAxis, SignFollowsTheTurn) {
    const Vec3 z(0.0f, 0.0f, 1.0f);
    const AngleCase cases[] = {
        {z, {1, 0, 0}, {0, 1, 0}, 90.0f},
        // A quarter turn the other way: its turned vector is the opposite of
        // "to", whose dot is -1; only the signed test tells it from +90.
        {z, {1, 0, 0}, {0, -1, 0}, -90.0f},
        {z, {1, 0, 0}, {1, 1, 0}, 45.0f},
        {z, {1, 0, 0}, {1, -1, 0}, -45.0f},
        {z, {1, 0, 0}, {-1, -1, 0}, -135.0f},
        {z, {1, 0, 5}, {3, 0, -2}, 0.0f},    // coincide after projection
        {z, {0, 2, 0}, {0, -7, 1}, 180.0f},  // opposite after projection
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90.0f},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, -90.0f},
    };
    for (const AngleCase& c : cases) {
        // Exactly opposite vectors have no turning direction of their own; the expected value is
        // +180, not −180.
        EXPECT_NEAR(SignedAngleAboutAxis(c.axis, c.from, c.to), c.degrees, 1e-3f)
            << c.to.x << "," << c.to.y << "," << c.to.z;
    }
}

TEST(SplitStringAtChar, KeepsEmptyPiecesAndAppends) {
    std::vector<std::string> out{"kept"};
    // The return value is the size of the whole vector after appending, not the number of new
    // pieces: four pieces, including the empty one after the last comma, plus "kept" make 5.
    EXPECT_EQ(SplitStringAtChar("a,,b,", out, ','), 5);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "", "b", ""}));
    // Without clearing, the earlier entries would stay and the next call would return 6 instead of
    // 1.
    out.clear();
    EXPECT_EQ(SplitStringAtChar("plain", out, ','), 1);
    EXPECT_EQ(out, (std::vector<std::string>{"plain"}));
}

}  // namespace
