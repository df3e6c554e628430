/*
 * Runs a CVisualManager frame by frame and checks which compose technique is on top of its stack,
 * how the twist intensity and vector move, and what the material setters write. Time reaches the
 * manager in two ways, through the stepped FrameClock and through the argument of UpdateCompose,
 * and the timelines give them different values to tell them apart. Setters and parameter groups
 * are reached through the material manager, although the values come from calls on the visual
 * manager. The later tests cover the stack's floor, the saturation lock, the final compose
 * material and the copying of twist presets.
 */
#include "visual_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compositor.h"
#include "material_params_manager.h"
#include "visual_test_support.h"

namespace {

using visual_test::FrameClock;
namespace video = vertix::video;

// Holds the two managers the tests work on. The material manager is created first and destroyed
// last, so it exists for the visual manager's whole life.
class VisualManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        materials_ = std::make_unique<CMaterialParamsManager>();
        visual_ = std::make_unique<CVisualManager>();
        visual_->SetFrameTimeSource(&FrameClock::FrameTimeMs);
    }
    void TearDown() override {
        visual_.reset();
        materials_.reset();
    }
    // One frame: the clock steps by `clockMs`, the update gets `argumentMs`.
    void Frame(int32_t clockMs, int32_t argumentMs) {
        // The step comes before the update because FrameTimeMs answers the distance covered by the
        // latest Step. Without a new step the update would be given the previous frame's time
        // again.
        FrameClock::Step(clockMs);
        visual_->UpdateCompose(argumentMs);
    }
    // What a named setter writes into parameter 0 of a fresh material.
    std::vector<float> SetterValue(const char* name, uint8_t valueType, int count) {
        // The setter writes into a material made for this one call, so nothing from an earlier
        // check can show through. `count` has to match the value type, 2 for FLOAT2 and 3 for
        // FLOAT3, because Floats copies count x 4 bytes from the parameter.
        vertix::Ref<video::CMaterial> material =
            visual_test::Material({{"value", valueType}}, {"Default"});
        const SMaterialSetter setter = materials_->FindSetter(name);
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value. The test below therefore keeps a missing setter from being called.
        EXPECT_NE(setter.function, nullptr) << name;
        if (setter.function != nullptr) {
            FixedString128 arguments[4];
            setter.function(material.get(), 0, arguments, setter.user);
        }
        return visual_test::Floats(*material, 0, count);
    }

    std::unique_ptr<CMaterialParamsManager> materials_;
    std::unique_ptr<CVisualManager> visual_;
};

TEST_F(VisualManagerTest, StartsNormalWithItsSetterValues) {
    EXPECT_EQ(visual_->GetComposeDepth(), 1u);
    EXPECT_EQ(visual_->GetComposeTechnique(), "Compose_Normal");
    EXPECT_TRUE(visual_->IsComposeNormal());
    EXPECT_EQ(SetterValue("Visual_getRadialBlurStrength", video::ESPVT_FLOAT2, 2),
              (std::vector<float>{0.8f, 0.8f}));
    EXPECT_EQ(SetterValue("Visual_getSaturation", video::ESPVT_FLOAT, 1),
              (std::vector<float>{1.0f}));
    // Red in the lowest byte, each byte times 1/255 as the single-precision
    // constant 0.003921569.
    visual_->SetVignettingColor(0x00FF0201u);
    // 0x00FF0201 splits into 0x01, 0x02 and 0xFF from the lowest byte up, and the top byte is not
    // part of the result. Vectors compare exactly, so the expected values use the same
    // single-precision product. Writing 1.0f for the last one could differ in its final bits.
    EXPECT_EQ(SetterValue("Visual_getVignettingColor", video::ESPVT_FLOAT3, 3),
              (std::vector<float>{0.003921569f, 2 * 0.003921569f, 255 * 0.003921569f}));
    // No application here: a screen of size 0 gives a centre of 0, not a
    // division by zero.
    visual_->SetRadialBlurCenter(320, 200);
    EXPECT_EQ(SetterValue("Visual_getRadialBlurCenter", video::ESPVT_FLOAT2, 2),
              (std::vector<float>{0.0f, 0.0f}));
}

TEST(VisualManagerCenter, ScreenUnitsAndEmptyScreens) {
    struct Row {
        int32_t center[2];
        int32_t width, height;
        float expected[2];
    };
    // The second row shows that nothing is clamped: -64 / 640 = -0.1 and 800 / 400 = 2. The rows
    // with a zero size show that each axis is handled on its own, as a width of 0 zeroes x and
    // leaves y at 200 / 400 = 0.5.
    const Row rows[] = {
        {{320, 200}, 640, 400, {0.5f, 0.5f}}, {{-64, 800}, 640, 400, {-0.1f, 2.0f}},
        {{320, 200}, 0, 400, {0.0f, 0.5f}},   {{320, 200}, 640, 0, {0.5f, 0.0f}},
        {{320, 200}, 0, 0, {0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        float uv[2];
        CVisualManager::RadialBlurCenterUV(row.center, row.width, row.height, uv);
        EXPECT_FLOAT_EQ(uv[0], row.expected[0]) << row.width << "x" << row.height;
        EXPECT_FLOAT_EQ(uv[1], row.expected[1]) << row.width << "x" << row.height;
    }
}

// A frame of a timeline: the clock's step, the update's argument, then what
// holds after the update.
struct SFrameCheck {
    int32_t clockMs;
    int32_t argumentMs;
    const char* top;          // null: not checked
    // 0.0f is a value some rows do check, which is why the mark for "not checked" is negative.
    float intensity = -1.0f;  // negative: not checked
};

// A script for one new manager: `start` runs before the first frame, then `frames` are played.
// `then` and `framesAfter` belong together, since the second list is played only when `then` is
// set.
struct STimeline {
    const char* name;
    std::function<void(CVisualManager&)> start;
    std::vector<SFrameCheck> frames;
    std::function<void(CVisualManager&)> then = nullptr;
    std::vector<SFrameCheck> framesAfter = {};
};

std::vector<SFrameCheck> Repeat(int count, SFrameCheck frame) {
    return std::vector<SFrameCheck>(static_cast<size_t>(count), frame);
}

std::vector<SFrameCheck> Join(std::vector<SFrameCheck> a, const std::vector<SFrameCheck>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(VisualManagerTest, ComposeTimelines) {
    // The capture entries refer to these arrays by reference, so they must outlive the loop that
    // runs the timelines.
    const float position[3] = {1, 2, 3};
    const float twist[3] = {4, 5, 6};
    // Expected intensities are elapsed time over duration, times the strength. The ramp gains 128
    // / 512 = 0.25 a frame, and the restore loses 128 / 256 = 0.5 a frame and returns to normal on
    // reaching 0. The 0.6 twist stands at 0.6 x 50 / 100 = 0.3. The 32 ms capture gains 16 / 32 =
    // 0.5 on each of its last two checked steps, and it ends at 1.0 with the normal technique,
    // where a restore ends at 0.0.
    const STimeline timelines[] = {
        // 500 - 31 x 16 = 4 > 0, then -12: normal on the 32nd frame. The
        // update's own argument (1000) is not the timer's clock.
        {"radial blur runs out on the application's clock",
         [](CVisualManager& v) { v.EnableRadialBlur(true, 500); },
         Join(Repeat(31, {16, 1000, "Compose_RadialBlur"}), {{16, 1000, "Compose_Normal"}})},
        {"radial blur of 0 ms stays until switched off",
         [](CVisualManager& v) { v.EnableRadialBlur(true, 0); },
         Repeat(100, {100, 100, "Compose_RadialBlur"}),
         [](CVisualManager& v) { v.EnableRadialBlur(false, 0); },
         {{16, 16, "Compose_Normal"}}},
        {"twisted blocks radial blur and its timer",
         [](CVisualManager& v) {
             // The first blur is replaced by the twist, and the two later blur calls find the
             // twist on top. Ten frames of 50 ms are five times the blur's 100 ms, so a blur timer
             // that still counted would have changed the technique by the second or third frame.
             // The twist's 10000 ms ramp is still running at the end.
             v.EnableRadialBlur(true, 100);
             v.EnableTwist("PP_Preset", 1.0f, 10000.0f);
             v.EnableRadialBlur(false, 0);
             v.EnableRadialBlur(true, 100);
         },
         Repeat(10, {50, 50, "Compose_Twisted"})},
        {"twist ramps up in 128 ms frames, then back down",
         [](CVisualManager& v) { v.EnableTwist("PP_Preset", 1.0f, 512.0f); },
         {{128, 128, "Compose_Twisted", 0.25f},
          {128, 128, "Compose_Twisted", 0.5f},
          {128, 128, "Compose_Twisted", 0.75f},
          {128, 128, "Compose_Twisted", 1.0f}},
         [](CVisualManager& v) { v.RestoreNormalCompose(256.0f); },
         {{128, 128, "Compose_Twisted", 0.5f}, {128, 128, "Compose_Normal", 0.0f}}},
        {"restore in 0 ms ends on the next update",
         [](CVisualManager& v) { v.EnableTwist("PP_Preset", 0.6f, 100.0f); },
         {{50, 50, "Compose_Twisted", 0.3f}},
         [](CVisualManager& v) { v.RestoreNormalCompose(0.0f); },
         {{16, 16, "Compose_Normal", 0.0f}}},
        {"radial blur replaces a pushed name, the pop removes it",
         [](CVisualManager& v) {
             // The push makes the stack two deep and the blur takes over the upper entry. Had the
             // blur pushed a third entry, the single pop would uncover Compose_SmoothFilter and
             // the last frame would fail.
             v.PushComposeTechnique("Compose_SmoothFilter");
             v.EnableRadialBlur(true, 100);
         },
         {{16, 16, "Compose_RadialBlur"}},
         [](CVisualManager& v) { v.PopComposeTechnique(); },
         {{16, 16, "Compose_Normal"}}},
        {"a capture with a negative duration stays translated",
         [&](CVisualManager& v) { v.StartCaptureTwist(-1.0f, 7, position, twist); },
         Join({{16, 16, "Compose_Capture"}}, Repeat(20, {16, 16, "Compose_Twisted_Translate"}))},
        {"a capture runs its steps back to normal",
         [&](CVisualManager& v) { v.StartCaptureTwist(32.0f, 7, position, twist); },
         {{16, 16, "Compose_Capture"},
          {16, 16, "Compose_Twisted_Translate", 0.0f},
          {16, 16, "Compose_Twisted_Translate"},
          {16, 16, "Compose_Twisted_Translate"},
          {16, 16, "Compose_Twisted_Translate"},
          {16, 16, "Compose_Twisted_Translate", 0.5f},
          {16, 16, "Compose_Normal", 1.0f},
          {16, 16, "Compose_Normal"}}},
    };
    for (const STimeline& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        // Each timeline needs its own manager, or the stack, timers and blend of the one before
        // would carry over. The clock belongs to the manager and has to be set again. The new
        // manager is constructed before the assignment destroys the old one, so two exist for a
        // moment.
        visual_ = std::make_unique<CVisualManager>();
        visual_->SetFrameTimeSource(&FrameClock::FrameTimeMs);
        timeline.start(*visual_);
        // The frame number in a failure restarts at 0 for `framesAfter`, so "frame 0" can mean
        // either list.
        auto play = [&](const std::vector<SFrameCheck>& frames) {
            for (size_t k = 0; k < frames.size(); ++k) {
                Frame(frames[k].clockMs, frames[k].argumentMs);
                if (frames[k].top != nullptr) {
                    EXPECT_EQ(visual_->GetComposeTechnique(), frames[k].top) << "frame " << k;
                }
                if (frames[k].intensity >= 0.0f) {
                    EXPECT_FLOAT_EQ(visual_->GetTwistedIntensity(), frames[k].intensity)
                        << "frame " << k;
                }
            }
        };
        play(timeline.frames);
        if (timeline.then) {
            timeline.then(*visual_);
            play(timeline.framesAfter);
        }
    }
}

TEST_F(VisualManagerTest, CaptureMovesTwistVectorTowardsItsTarget) {
    const float position[3] = {0, 0, 0};
    const float twist[3] = {10, -20, 40};
    int32_t placedId = 0;
    visual_->SetObjectPlacer([&](int32_t objectId, const float*) { placedId = objectId; });
    // The two opening frames do not count against the 64 ms. The moving frames use it up exactly,
    // 16 + 48.
    visual_->StartCaptureTwist(64.0f, 1, position, twist);
    Frame(16, 16);  // capture
    Frame(16, 16);  // translate, vector reset
    Frame(16, 16);  // t = 0.25 of the remaining distance
    // 10 x 16 / 64 = 2.5, and -20 x 16 / 64 = -5 on the next axis.
    EXPECT_FLOAT_EQ(visual_->GetTwistedStr()[0], 2.5f);
    EXPECT_FLOAT_EQ(visual_->GetTwistedStr()[1], -5.0f);
    // 48 ms are left of the 64, so this frame covers the whole remaining distance.
    Frame(48, 48);  // t = 1: the target exactly
    EXPECT_FLOAT_EQ(visual_->GetTwistedStr()[2], 40.0f);
    EXPECT_EQ(visual_->GetCaptureState(), 4);
    // The captured object is put in place once, as the sequence ends.
    EXPECT_EQ(placedId, 1);
}

TEST_F(VisualManagerTest, StackKeepsItsLastEntry) {
    // With a single entry left a pop does nothing, so there is a technique to compose with however
    // often it is called.
    visual_->PopComposeTechnique();
    visual_->PopComposeTechnique();
    EXPECT_EQ(visual_->GetComposeDepth(), 1u);
    EXPECT_EQ(visual_->GetComposeTechnique(), "Compose_Normal");
    visual_->PushComposeTechnique("Compose_SmoothFilter");
    // Setting overwrites the top entry and leaves the depth at 2. The normal entry beneath is
    // untouched, which is what the pop then uncovers.
    visual_->SetComposeTechnique("Compose_MotionBlur");
    EXPECT_EQ(visual_->GetComposeDepth(), 2u);
    EXPECT_TRUE(visual_->IsMotionBlurOn());
    visual_->PopComposeTechnique();
    EXPECT_TRUE(visual_->IsComposeNormal());
}

TEST_F(VisualManagerTest, SaturationLockHoldsTheTechnique) {
    // No compositor: the lock is set whether or not a technique exists.
    visual_->EnableSaturation(true);
    EXPECT_TRUE(visual_->IsSaturationLocked());
    // The lock holds back the technique but not the strength, which is stored at once.
    visual_->EnableMotionBlur(true, 0.7f);
    EXPECT_FLOAT_EQ(visual_->GetMotionBlurStrength(), 0.7f);
    EXPECT_TRUE(visual_->IsComposeNormal());
    visual_->EnableRadialBlur(true, 100);
    EXPECT_TRUE(visual_->IsComposeNormal());
    visual_->SetComposeTechnique("Compose_MotionBlur");
    // Only the result of both calls is checked: with the lock still on, the technique is normal
    // after the blur is switched off.
    visual_->EnableMotionBlur(false, 0.2f);
    EXPECT_TRUE(visual_->IsComposeNormal());
    visual_->EnableSaturation(false);
    visual_->EnableMotionBlur(true, 0.5f);
    EXPECT_TRUE(visual_->IsMotionBlurOn());
}

TEST_F(VisualManagerTest, SwitchesTheFinalComposeTechniques) {
    CCompositor compositor;
    // getTechnique answers an index into this list: Default is 0, Saturation 1 and Vignetting 2.
    vertix::Ref<video::CMaterial> material =
        visual_test::Material({}, {"Default", "Saturation", "Vignetting"});
    // The visual manager is never handed the compositor or the material. It finds the material
    // under this group and parameter name, so both names must match what it looks up.
    WriteMaterialValue(compositor.Groups().GetOrCreateGroup("FinalCompose"),
                       FixedString128("Material"), "MTL(x)", material.get());
    visual_->EnableVignetting(true);
    EXPECT_EQ(material->getTechnique(), 2);
    visual_->EnableSaturation(true);
    EXPECT_EQ(material->getTechnique(), 1);
    // Switching saturation off selects Default, not the vignetting that was active before it.
    visual_->EnableSaturation(false);
    EXPECT_EQ(material->getTechnique(), 0);

    // A renderer without the technique keeps the material as it is.
    vertix::Ref<video::CMaterial> plain = visual_test::Material({}, {"Default", "Other"});
    // Starting from technique 1 tells "left alone" apart from "reset to Default", which would give
    // 0.
    plain->setTechnique(1);
    WriteMaterialValue(compositor.Groups().GetOrCreateGroup("FinalCompose"),
                       FixedString128("Material"), "MTL(y)", plain.get());
    visual_->EnableVignetting(true);
    EXPECT_EQ(plain->getTechnique(), 1);
}

TEST_F(VisualManagerTest, TwistCopiesItsPresetIntoTheTwistGroup) {
    CParamGroupSet& groups = materials_->MaterialGroups();
    // "Keep" exists only in the target group and "Speed" in both. The preset overwrites parameters
    // of the same name, 1 to 9 here, and leaves the others, so the group is merged and not
    // replaced.
    groups.GetOrCreateGroup("PP_Twisted").SetFloat(FixedString128("Keep"), 3.0f);
    groups.GetOrCreateGroup("PP_Twisted").SetFloat(FixedString128("Speed"), 1.0f);
    groups.GetOrCreateGroup("Boss_Twist").SetFloat(FixedString128("Speed"), 9.0f);
    visual_->EnableTwist("Boss_Twist", 1.0f, 100.0f);
    float speed = 0.0f;
    float keep = 0.0f;
    ASSERT_TRUE(groups.FindGroup("PP_Twisted")->GetFloat(FixedString128("Speed"), speed));
    ASSERT_TRUE(groups.FindGroup("PP_Twisted")->GetFloat(FixedString128("Keep"), keep));
    EXPECT_FLOAT_EQ(speed, 9.0f);
    EXPECT_FLOAT_EQ(keep, 3.0f);
    // A preset that names no group leaves the values and still blends.
    visual_->EnableColoredTwist("Missing", 0.5f, 100.0f);
    EXPECT_EQ(visual_->GetComposeTechnique(), "Compose_Twisted_Colored");
    EXPECT_TRUE(visual_->IsBlendActive());
}

}  // namespace
