// The counter-attack and jump buttons on a compiled movie: the counter's
// icon coming back a frame after activation and running with the counter
// window, its press and release frames and broken effect; the jump button
// handing a finger that drags away to the camera's drag area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud_buttons.h"
#include "kqf/event.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"

namespace {

bool gWindow = false;
std::vector<std::string> gHandOvers;

// "Rbt.Counter.Rbt_Counter" at (900, 400) and "Rbt.jump" at (1000, 550),
// each with an 80 x 60 hit zone and "normal"/"point" frames; the counter has
// a three-frame icon, out and broken clip ("show" on the broken's second
// frame) and a shutter.
const char* kButtonsMovie = R"(<movie rate="30" width="1136" height="640">
<shape id="1" bounds="-40 -30 40 30"/>
<sprite id="2" frames="3"><frame><action>Stop
End</action></frame><frame><label name="show"/></frame><frame/></sprite>
<sprite id="3" frames="2"><frame><label name="normal"/><place depth="1" id="1" name="hitzone"/><place depth="2" id="2" name="Icon"/><place depth="3" id="2" name="Out"/><place depth="4" id="2" name="broken"/><place depth="5" id="2" name="Shutter"/><action>Stop
End</action></frame><frame><label name="point"/></frame></sprite>
<sprite id="4" frames="1"><frame><place depth="1" id="3" name="Rbt_Counter"/><action>Stop
End</action></frame></sprite>
<sprite id="5" frames="2"><frame><label name="normal"/><place depth="1" id="1" name="hitzone"/><action>Stop
End</action></frame><frame><label name="point"/></frame></sprite>
<sprite id="6" frames="1"><frame>
<place depth="1" id="4" name="Counter"><matrix translate="900 400"/></place>
<place depth="2" id="5" name="jump"><matrix translate="1000 550"/></place>
<action>Stop
End</action></frame></sprite>
<frame><place depth="1" id="6" name="Rbt"/></frame>
</movie>)";

class HudButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kqtools::Bytes bytes;
        std::string error;
        ASSERT_TRUE(kqtools::compileSwfSource(kButtonsMovie, ".", bytes, error)) << error;
        mBytes.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void* user) -> swf::HostFile* {
                auto* self = static_cast<HudButtonsTest*>(user);
                return std::string(path) == "buttons.xxx" ? swf::openMemoryFile(self->mBytes)
                                                          : nullptr;
            },
            this);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        ASSERT_TRUE(movie.Load("buttons.swf"));
        CCounterButton::SetCounterWindowTest([] { return gWindow; });
        CJumpTouchButton::SetHandOver([](TouchPoint p, int64_t id) {
            gHandOvers.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                                 std::to_string(id));
        });
    }
    void TearDown() override {
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        CCounterButton::SetCounterWindowTest(nullptr);
        CJumpTouchButton::SetHandOver(nullptr);
        gWindow = false;
        gHandOvers.clear();
    }
    swf::CharacterHandle At(const char* path) { return movie.FindCharacter(path); }

    CSwfMovie movie;
    std::vector<uint8_t> mBytes;
};

TEST_F(HudButtonsTest, TheCounterIconReturnsAFrameAfterActivationAndRunsWithTheWindow) {
    CCounterButton counter(&movie);
    counter.BindClip("Rbt.Counter");
    EXPECT_EQ(counter.GetType(), 16);
    EXPECT_TRUE(At("Rbt.Counter").isVisible());
    EXPECT_FALSE(At("Rbt.Counter.Rbt_Counter.broken").isVisible());
    EXPECT_FALSE(At("Rbt.Counter.Rbt_Counter.Shutter").isVisible());
    counter.SetActive(true);
    EXPECT_TRUE(At("Rbt.Counter.Rbt_Counter").isVisible());
    EXPECT_FALSE(counter.Icon().isVisible());
    EXPECT_TRUE(counter.IsIconPending());
    counter.Update(33);
    EXPECT_TRUE(counter.Icon().isVisible());
    EXPECT_FALSE(counter.Icon().isPlaying());
    gWindow = true;
    counter.Update(33);
    EXPECT_TRUE(counter.Icon().isPlaying());
    gWindow = false;
    counter.Update(33);
    EXPECT_FALSE(counter.Icon().isPlaying());
    EXPECT_EQ(counter.Icon().getCurrentFrame(), 0);
    // Off, the button stays in sight without its icon; on again, the icon
    // waits for the next update.
    counter.SetBrokenPending(true);
    counter.SetActive(false);
    EXPECT_FALSE(counter.IsBrokenPending());
    EXPECT_TRUE(At("Rbt.Counter.Rbt_Counter").isVisible());
    EXPECT_FALSE(counter.Icon().isVisible());
    counter.SetActive(true);
    EXPECT_FALSE(counter.Icon().isVisible());
    counter.Update(33);
    EXPECT_TRUE(counter.Icon().isVisible());
}

TEST_F(HudButtonsTest, TheCounterPlaysItsPressReleaseAndBrokenFrames) {
    CCounterButton counter(&movie);
    counter.BindClip("Rbt.Counter");
    counter.SetActive(true);
    counter.Update(33);
    swf::CharacterHandle clip = At("Rbt.Counter.Rbt_Counter");
    ASSERT_TRUE(counter.OnTouchBegan({900, 400}, 3));
    EXPECT_EQ(clip.getCurrentFrame(), clip.getFrameOfLabel("point"));
    // Lifted outside: the base still takes the end of its touch.
    ASSERT_TRUE(counter.OnTouchEnded({10, 10}, 3));
    EXPECT_EQ(clip.getCurrentFrame(), clip.getFrameOfLabel("normal"));
    EXPECT_EQ(counter.Out().getCurrentFrame(), 1);
    EXPECT_TRUE(counter.Out().isPlaying());
    counter.ShowBroken();
    EXPECT_TRUE(counter.Broken().isVisible());
    EXPECT_EQ(counter.Broken().getCurrentFrame(), 1);
    // A disabled button takes nothing.
    counter.SetEnabled(false);
    EXPECT_FALSE(counter.OnTouchBegan({900, 400}, 4));
}

TEST_F(HudButtonsTest, AFingerDraggedOffTheJumpButtonGoesToTheCamera) {
    CJumpTouchButton jump(&movie);
    jump.BindClip("Rbt.jump");
    jump.SetActive(true);
    EXPECT_EQ(jump.GetControlIndex(), 11);
    // Enlarged by 25 on each side, a rectangle.
    EXPECT_EQ(jump.left, 935);
    EXPECT_EQ(jump.right, 1065);
    ASSERT_TRUE(jump.OnTouchBegan({1000, 550}, 9));
    jump.OnTouchMoved({1018, 574}, 9);
    EXPECT_TRUE(jump.held);
    EXPECT_TRUE(gHandOvers.empty());
    jump.OnTouchMoved({1019, 574}, 9);
    EXPECT_FALSE(jump.held);
    EXPECT_EQ(jump.touchId, -1);
    EXPECT_EQ(gHandOvers, (std::vector<std::string>{"1019,574 9"}));
    EXPECT_FALSE(jump.OnTouchMoved({1030, 580}, 9));
}

}  // namespace
