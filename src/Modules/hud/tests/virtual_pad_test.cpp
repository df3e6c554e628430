// The movement pad on a compiled movie: the press area by side, the knob
// following the finger within its radius, the direction with its forward
// lock cone, the deflection step and the full-deflection time, the rest
// position after release, the world direction with and without snapping,
// and the defaults of missing settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"
#include "virtual_pad.h"

namespace {

// The pad's environment callbacks read these two at call time, so a test can change the side or
// the leaf type midway without installing the environment again. TearDown puts both back for the
// next test.
bool gLeftSide = true;
int32_t gLeafType = 0;

// A stage the size of the screen (scale 1) with the pad "Dpad" at
// (150, 500) and its knob "move", whose hit zone is 80 x 60.
const char* kPadMovie = R"(<movie rate="30" width="1136" height="640">
<shape id="1" bounds="-40 -30 40 30"/>
<sprite id="2" frames="2"><frame><label name="normal"/><place depth="1" id="1" name="hitzone"/><action>Stop
End</action></frame><frame><label name="point"/></frame></sprite>
<sprite id="3" frames="1"><frame><place depth="1" id="2" name="move"/><action>Stop
End</action></frame></sprite>
<frame><place depth="1" id="3" name="Dpad"><matrix translate="150 500"/></place></frame>
</movie>)";

// Gives each test a loaded movie with one pad and known settings. The file opener and both
// environments are static and outlive a fixture, so SetUp installs them anew and TearDown takes
// them out.
class VirtualPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        kqtools::Bytes bytes;
        std::string error;
        ASSERT_TRUE(kqtools::compileSwfSource(kPadMovie, ".", bytes, error)) << error;
        mBytes.assign(bytes.begin(), bytes.end());
        // Has to come before Load, which gets the movie through this opener; mBytes must be filled
        // by then, since the callback reads it through the user pointer.
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void* user) -> swf::HostFile* {
                auto* self = static_cast<VirtualPadTest*>(user);
                return std::string(path) == "pad.xxx" ? swf::openMemoryFile(self->mBytes) : nullptr;
            },
            this);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        ASSERT_TRUE(movie.Load("pad.swf"));
        CVirtualPad::Environment pad;
        pad.leftSide = [] { return gLeftSide; };
        pad.heroLeafType = [] { return gLeafType; };
        pad.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        CVirtualPad::SetEnvironment(pad);
        // On 1136 x 640 the factors 0.5 and 0.6 give a press area of 0..568 by 256..640; the drag
        // factor 1 leaves the radius at 40, and a lock of 0 switches the cone off.
        SetPadSettings(0.5f, 0.6f, 1.0f, 0.0f);
    }
    void TearDown() override {
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        // The opener holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        CSwfHost::SetFileOpener(nullptr, nullptr);
        CVirtualPad::SetEnvironment(CVirtualPad::Environment());
        gLeftSide = true;
        gLeafType = 0;
    }
    // Builds both tables anew, so a call passes all four values even to change one. An existing
    // pad picks up the three button factors at its next Update, while GetDirection looks up the
    // lock angle at each call.
    void SetPadSettings(float width, float height, float drag, float lock) {
        auto combat = std::make_unique<CParamGroupSet>();
        CParamBlock& buttons = combat->GetOrCreateGroup("ControlBtn");
        buttons.SetFloat(FixedString128("DpadBtnPressWidthFactor"), width);
        buttons.SetFloat(FixedString128("DpadBtnPressHeightFactor"), height);
        buttons.SetFloat(FixedString128("DpadBtnDragRadiusFactor"), drag);
        settings.AdoptTable("MCCombatSettings", std::move(combat));
        auto misc = std::make_unique<CParamGroupSet>();
        misc->GetOrCreateGroup("Misc").SetFloat(FixedString128("MovePadLockFrontDeg"), lock);
        settings.AdoptTable("MCSettings", std::move(misc));
    }
    // The knob pushed to an angle from straight up (clockwise), at a
    // fraction of the radius.
    void Push(CVirtualPad& pad, float degreesRight, float fraction) {
        // Screen y grows downward, so up is minus the cosine. The point is rounded to whole
        // pixels: from (100, 450) with radius 40, 135 degrees gives (128, 478), which reads back
        // as 0.7 instead of 0.707, hence the tolerances in the tests. The move is sent as finger
        // 1, so the press must have begun with that id.
        const float a = degreesRight * 0.017453292f;
        const float r = static_cast<float>(pad.radius) * fraction;
        pad.OnTouchMoved({static_cast<int16_t>(std::lround(pad.centre.x + r * std::sin(a))),
                          static_cast<int16_t>(std::lround(pad.centre.y - r * std::cos(a)))},
                         1);
    }

    // The pad looks its settings up through CSettingsManager::GetInstance, so the tables adopted
    // here reach it only while this member is that instance.
    CSettingsManager settings;
    CSwfMovie movie;
    std::vector<uint8_t> mBytes;
};

// The steps share one pad and each starts from the finger and knob the step before left behind, so
// their order matters.
TEST_F(VirtualPadTest, TheKnobFollowsAFingerThatLandsInThePressArea) {
    CVirtualPad pad(&movie);
    pad.BindClip("Dpad.move");
    pad.SetActive(true);
    pad.Update(33);
    // Half the hit zone's width of 80, times the drag factor 1; its height of 60 plays no part.
    EXPECT_EQ(pad.radius, 40);
    EXPECT_EQ(pad.centre.x, 150);
    EXPECT_EQ(pad.centre.y, 500);
    EXPECT_EQ((std::vector<int>{pad.pressLeft, pad.pressTop, pad.pressRight, pad.pressBottom}),
              (std::vector<int>{0, 256, 568, 640}));
    EXPECT_FALSE(pad.movieCoordinates);
    // Each point fails on one axis alone: 800 is right of 568, and 250 is above 256.
    EXPECT_FALSE(pad.OnTouchBegan({800, 500}, 1));
    EXPECT_FALSE(pad.OnTouchBegan({100, 250}, 1));
    // The area's edge counts.
    ASSERT_TRUE(pad.OnTouchBegan({568, 640}, 1));
    pad.OnTouchEnded({568, 640}, 1);
    ASSERT_TRUE(pad.OnTouchBegan({100, 450}, 1));
    EXPECT_FALSE(pad.OnTouchBegan({120, 450}, 2));
    // The centre jumps to the finger, so the pushes below are measured from (100, 450) and not
    // from the clip's own place at (150, 500).
    EXPECT_EQ(pad.centre.x, 100);
    EXPECT_TRUE(pad.Base().isVisible());
    EXPECT_FLOAT_EQ(pad.Base().getPosition().x, 100.0f);
    float x = 0;
    float y = 0;
    Push(pad, 0.0f, 1.0f);
    pad.GetDirection(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    EXPECT_EQ(pad.GetDeflectionStep(), 10);
    // The hero steers with y up: forward is +1, a push down and right is
    // right and back.
    ASSERT_TRUE(pad.GetStickDirection(x, y));
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    Push(pad, 135.0f, 1.0f);
    ASSERT_TRUE(pad.GetStickDirection(x, y));
    EXPECT_NEAR(x, 0.707f, 0.02f);
    EXPECT_NEAR(y, -0.707f, 0.02f);
    CControlBtn button(0, 0, 10, 10);
    EXPECT_FALSE(button.GetStickDirection(x, y)) << "a plain button is no stick";
    Push(pad, 0.0f, 0.5f);
    EXPECT_EQ(pad.GetDeflectionStep(), 5);
    // Far past the rim the knob stays on it.
    pad.OnTouchMoved({400, 450}, 1);
    pad.GetDirection(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // Another finger never moves the pad.
    EXPECT_FALSE(pad.OnTouchMoved({100, 400}, 2));
    // A disabled pad skips the area test.
    pad.OnTouchEnded({100, 450}, 1);
    pad.SetEnabled(false);
    EXPECT_TRUE(pad.OnTouchBegan({1000, 100}, 3));
}

TEST_F(VirtualPadTest, TheForwardLockConeStraightensNearlyForwardPushes) {
    struct Case {
        float lock;
        float degreesRight;
        bool straightened;
    };
    // A lock of 30 covers 15 degrees to either side. Pixel rounding shifts the pushes to about
    // 10.2, 20.2 and -14.4 degrees, still on the intended side of the limit. At 1 degree the
    // offset of 0.698 rounds to one whole pixel, so x is 0.025 and does not vanish by itself.
    for (const Case& c :
         {Case{30.0f, 10.0f, true}, Case{30.0f, 20.0f, false}, Case{30.0f, -14.0f, true},
          Case{0.0f, 10.0f, false}, Case{-5.0f, 1.0f, false}}) {
        SetPadSettings(0.5f, 0.6f, 1.0f, c.lock);
        CVirtualPad pad(&movie);
        pad.BindClip("Dpad.move");
        pad.SetActive(true);
        pad.Update(33);
        ASSERT_TRUE(pad.OnTouchBegan({100, 450}, 1));
        Push(pad, c.degreesRight, 1.0f);
        float x = 0;
        float y = 0;
        pad.GetDirection(x, y);
        EXPECT_EQ(x == 0.0f, c.straightened) << c.lock << " " << c.degreesRight;
        // Straightening clears x alone. For the 10 degree push y stays at -39/40, against an
        // expected -0.985; the tolerance covers the rounding.
        EXPECT_NEAR(y, -std::cos(c.degreesRight * 0.017453292f), 0.03f);
    }
}

TEST_F(VirtualPadTest, ReleasedThePadRestsOnItsSideAndMirrorsOnTheRight) {
    CVirtualPad pad(&movie);
    pad.BindClip("Dpad.move");
    pad.SetActive(true);
    gLeftSide = false;
    pad.Update(33);
    EXPECT_EQ((std::vector<int>{pad.pressLeft, pad.pressRight}), (std::vector<int>{568, 1136}));
    ASSERT_TRUE(pad.OnTouchBegan({900, 500}, 1));
    Push(pad, 90.0f, 1.0f);
    EXPECT_TRUE(pad.OnTouchEnded({940, 500}, 1));
    // The rest position is mirrored across the screen's width, 1136 - 150 = 986, while y is kept.
    EXPECT_EQ(pad.centre.x, 986);
    EXPECT_EQ(pad.centre.y, 500);
    EXPECT_FALSE(pad.Base().isVisible());
    EXPECT_FALSE(pad.held);
    // Starting from 1 shows that GetDirection itself writes the zeros.
    float x = 1;
    float y = 1;
    pad.GetDirection(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_EQ(pad.GetDeflectionStep(), 0);
    // The side takes effect at the next update.
    gLeftSide = true;
    EXPECT_FALSE(pad.OnTouchBegan({100, 500}, 2));
    pad.Update(33);
    ASSERT_TRUE(pad.OnTouchBegan({100, 500}, 2));
    pad.OnTouchEnded({100, 500}, 2);
    // The release asks for the side itself, so the pad rests at its unmirrored home again.
    EXPECT_EQ(pad.centre.x, 150);
}

TEST_F(VirtualPadTest, FullDeflectionTimeGrowsOnlyInTheLeafStateOfType15) {
    CVirtualPad pad(&movie);
    pad.BindClip("Dpad.move");
    pad.SetActive(true);
    pad.Update(33);
    ASSERT_TRUE(pad.OnTouchBegan({100, 450}, 1));
    Push(pad, 0.0f, 1.0f);
    pad.Update(33);
    // The knob is on the rim here, but the leaf type is still 0, so no time is added.
    EXPECT_EQ(pad.fullDeflectionMs, 0);
    gLeafType = 15;
    pad.Update(33);
    pad.Update(20);
    EXPECT_EQ(pad.fullDeflectionMs, 53);
    // Below nine tenths (34 of 40 pixels) the time starts again.
    Push(pad, 0.0f, 0.85f);
    EXPECT_EQ(pad.GetDeflectionStep(), 8);
    pad.Update(33);
    EXPECT_EQ(pad.fullDeflectionMs, 0);
    Push(pad, 0.0f, 1.0f);
    pad.Update(10);
    // Ten milliseconds had gathered again; the release clears them at once, without waiting for an
    // Update.
    pad.OnTouchEnded({100, 410}, 1);
    EXPECT_EQ(pad.fullDeflectionMs, 0);
}

TEST_F(VirtualPadTest, TheWorldDirectionTurnsForwardByThePadsAngle) {
    CVirtualPad pad(&movie);
    pad.BindClip("Dpad.move");
    pad.SetActive(true);
    pad.Update(33);
    ASSERT_TRUE(pad.OnTouchBegan({100, 450}, 1));
    const vertix::core::vector3df forward(0.0f, 0.0f, 1.0f);
    const vertix::core::vector3df up(0.0f, 1.0f, 0.0f);
    Push(pad, 0.0f, 1.0f);
    vertix::core::vector3df v = pad.GetWorldDirection(forward, up, 8);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, 1.0f, 1e-5f);
    // 30 degrees: unsnapped exactly, in eight sectors the nearest 45.
    Push(pad, 30.0f, 1.0f);
    float magnitude = 0;
    float angle = 0;
    pad.GetMagnitudeAndAngle(magnitude, angle);
    // Up on the screen is -90 degrees, so this is the turn away from forward. The finger rounded
    // to (120, 415) makes it about -29.7 degrees; the expected vector uses the angle read back,
    // not 30, so the narrow tolerance can hold.
    const float theta = -1.5707964f - angle;
    v = pad.GetWorldDirection(forward, up, -1);
    EXPECT_NEAR(v.x, std::sin(theta), 1e-4f);
    EXPECT_NEAR(v.z, std::cos(theta), 1e-4f);
    v = pad.GetWorldDirection(forward, up, 8);
    // The snapped turn is 315 degrees, which atan2 reports as -45; fabs drops the sign.
    const float snapped = std::fabs(std::atan2(v.x, v.z)) * 57.29578f;
    EXPECT_NEAR(snapped, 45.0f, 0.01f);
    EXPECT_NEAR(v.getLength(), 1.0f, 1e-5f);
}

TEST_F(VirtualPadTest, MissingSettingsAndAZeroRadiusAreHandled) {
    settings.UnloadTable("MCCombatSettings");
    settings.UnloadTable("MCSettings");
    CVirtualPad pad(&movie);
    pad.BindClip("Dpad.move");
    pad.SetActive(true);
    pad.Update(33);
    // The same numbers as with the fixture's factors, so the built-in defaults have to agree with
    // 0.5, 0.6 and 1.
    EXPECT_EQ((std::vector<int>{pad.pressLeft, pad.pressTop, pad.pressRight}),
              (std::vector<int>{0, 256, 568}));
    EXPECT_EQ(pad.radius, 40);
    SetPadSettings(0.5f, 0.6f, 0.0f, 0.0f);
    pad.Update(33);
    EXPECT_EQ(pad.radius, 0);
    ASSERT_TRUE(pad.OnTouchBegan({100, 450}, 1));
    pad.OnTouchMoved({100, 400}, 1);
    float x = 1;
    float y = 1;
    pad.GetDirection(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Without a knob clip the pad tracks the finger and points nowhere.
    CVirtualPad bare(&movie);
    // No clip has this name, so neither knob nor base is found. The press area depends on the
    // screen and the settings alone, which is why the touch is still taken.
    bare.BindClip("Nowhere");
    bare.SetActive(true);
    bare.Update(33);
    EXPECT_TRUE(bare.OnTouchBegan({100, 450}, 5));
    bare.GetDirection(x, y);
    EXPECT_EQ(x, 0.0f);
}

}  // namespace
