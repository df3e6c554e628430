// The clip-bound touch buttons on a compiled movie: the touch area taken
// from the hit zone (and enlarged), the press frames, screen-to-movie
// conversion, a saved centre moving button and clip, the near button's
// shutter holding the button back, the mini-map's panel, the upward swipe
// and the full-screen drag zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqf/event.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "touch_button.h"
#include "ui/script/host.h"

namespace {

// The environment's screenSize callback reads this when it is called. To try another width, a test
// unloads the movie, sets the value and loads again; TearDown puts 960 back for the next test.
int32_t gScreenWidth = 960;

// A stage of 960 x 640 with the buttons "Rbt.attack" at (500, 300) and
// "Rbt.Near" at (200, 400), each with "normal"/"point" frames and an 80 x
// 60 hit zone round its origin; the near button has a three-frame shutter
// and an icon; "Rbt.bare" has no hit zone; "Rbt.swipe" is a button at
// (480, 320) and "MiniMap.map.MiniMap" one two levels inside its panel.
const char* kMovie = R"(<movie rate="30" width="960" height="640">
<shape id="1" bounds="-40 -30 40 30"/>
<sprite id="2" frames="1"><frame><action>Stop
End</action></frame></sprite>
<sprite id="3" frames="3"><frame><action>Stop
End</action></frame><frame/><frame><action>Stop
End</action></frame></sprite>
<sprite id="4" frames="2"><frame><label name="normal"/><place depth="1" id="1" name="hitzone"/><action>Stop
End</action></frame><frame><label name="point"/></frame></sprite>
<sprite id="5" frames="2"><frame><label name="normal"/><place depth="1" id="1" name="hitzone"/><place depth="2" id="3" name="Shutter"/><place depth="3" id="2" name="Icon"/><action>Stop
End</action></frame><frame><label name="point"/></frame></sprite>
<sprite id="6" frames="1"><frame>
<place depth="1" id="4" name="attack"><matrix translate="500 300"/></place>
<place depth="2" id="5" name="Near"><matrix translate="200 400"/></place>
<place depth="3" id="2" name="bare"><matrix translate="50 50"/></place>
<place depth="4" id="4" name="swipe"><matrix translate="480 320"/></place>
<action>Stop
End</action></frame></sprite>
<sprite id="7" frames="1"><frame><place depth="1" id="4" name="MiniMap"><matrix translate="100 100"/></place></frame></sprite>
<sprite id="8" frames="1"><frame><place depth="1" id="7" name="map"/></frame></sprite>
<frame><place depth="1" id="6" name="Rbt"/><place depth="2" id="8" name="MiniMap"><matrix translate="700 400"/></place></frame>
</movie>)";

// Compiles the movie source for each test and serves it from memory, so no file on disk is
// involved. The opener and the environment are static settings of their classes and have to be in
// place before Load().
class TouchButtons : public ::testing::Test {
protected:
    void SetUp() override {
        kqtools::Bytes bytes;
        std::string error;
        ASSERT_TRUE(kqtools::compileSwfSource(kMovie, ".", bytes, error)) << error;
        // Kept as a member because the opener reads the bytes at each load, and one test loads the
        // movie a second time.
        mBytes.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void* user) -> swf::HostFile* {
                auto* self = static_cast<TouchButtons*>(user);
                // The test loads "hud.swf", but the opener is asked for "hud.xxx", so the name's
                // ending is changed on the way. Any other path gets null.
                return std::string(path) == "hud.xxx" ? swf::openMemoryFile(self->mBytes) : nullptr;
            },
            this);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = gScreenWidth;
            h = 640;
        };
        // 33 ms is about one frame at the movie's rate of 30 per second.
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        ASSERT_TRUE(movie.Load("hud.swf"));
    }
    // These settings outlive the test. The opener holds a pointer to this fixture and a saved
    // centre would move the buttons of later tests, so both are cleared once the movie is
    // unloaded.
    void TearDown() override {
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        CTouchButton::SetSavedCentre(nullptr);
        gScreenWidth = 960;
    }
    static kqf::TouchEvent Touch(kqf::CoreEventType type, int16_t x, int16_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.position = kqf::PackPosition(x, y);
        event.touchId = id;
        return event;
    }
    // Compares the current frame with the one labelled "point"; a clip on any other frame reads as
    // "normal".
    std::string Label(const char* path) {
        swf::CharacterHandle clip = movie.FindCharacter(path);
        return clip.getCurrentFrame() == clip.getFrameOfLabel("point") ? "point" : "normal";
    }

    CSwfMovie movie;
    std::vector<uint8_t> mBytes;
};

TEST_F(TouchButtons, BindingTakesTheHitZoneAndEnlargesItsButtons) {
    CAttackTouchButton attack(&movie);
    attack.BindClip("Rbt.attack");
    // Binding hides the clip; it appears only when the button is made active.
    EXPECT_FALSE(movie.FindCharacter("Rbt.attack").isVisible());
    EXPECT_EQ(attack.radius, 40);
    // The 80 x 60 hit zone round (500, 300) gives 500 ± 40 and 300 ± 30. The radius of 40 is half
    // the longer side.
    EXPECT_EQ((std::vector<int>{attack.left, attack.top, attack.right, attack.bottom}),
              (std::vector<int>{460, 270, 540, 330}));
    EXPECT_EQ(attack.centre.x, 500);
    EXPECT_EQ(attack.home.y, 300);
    EXPECT_EQ(attack.GetType(), 10);

    CNearTouchButton near(&movie);
    near.BindClip("Rbt.Near");
    EXPECT_EQ(near.radius, 65);
    // The near button's area reaches 25 units further on each side than its hit zone: 40 + 25 = 65
    // across and 30 + 25 = 55 down, round (200, 400). Its radius grows by the same 25.
    EXPECT_EQ((std::vector<int>{near.left, near.top, near.right, near.bottom}),
              (std::vector<int>{135, 345, 265, 455}));

    // No hit zone, no clip, no path: inert.
    for (const char* path : {"Rbt.bare", "Rbt.none"}) {
        CTouchButton inert(&movie);
        inert.BindClip(path);
        inert.SetActive(true);
        // (50, 50) is exactly where "Rbt.bare" stands and the button is active, so only the
        // missing hit zone makes it refuse the touch.
        EXPECT_FALSE(inert.OnTouchBegan({50, 50}, 1)) << path;
        EXPECT_EQ(inert.right, 0) << path;
    }
    CTouchButton unbound(&movie);
    unbound.BindClip(nullptr);
    EXPECT_FALSE(unbound.IsBound());
}

TEST_F(TouchButtons, PressFramesFollowTheTouchAndASecondFingerWaits) {
    CAttackTouchButton attack(&movie);
    attack.BindClip("Rbt.attack");
    // The point lies inside the button, but a button that is not active takes no touch.
    EXPECT_FALSE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 500, 300, 1)));
    attack.SetActive(true);
    EXPECT_TRUE(movie.FindCharacter("Rbt.attack").isVisible());
    EXPECT_TRUE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 500, 300, 1)));
    EXPECT_EQ(Label("Rbt.attack"), "point");
    EXPECT_FALSE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 510, 300, 2)));
    // The end of finger 2 must not release a button held by finger 1, although it happens inside
    // the area. The touch id decides, not the position.
    EXPECT_FALSE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_ENDED, 510, 300, 2)));
    EXPECT_EQ(Label("Rbt.attack"), "point");
    EXPECT_TRUE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_ENDED, 500, 300, 1)));
    EXPECT_EQ(Label("Rbt.attack"), "normal");
    EXPECT_TRUE(attack.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 500, 300, 2)));
    // Hiding stops the clip at "normal" and frees the touch.
    attack.SetActive(false);
    EXPECT_EQ(Label("Rbt.attack"), "normal");
    EXPECT_FALSE(movie.FindCharacter("Rbt.attack").isVisible());
    // No end event came for finger 2, so hiding has to drop the touch itself; otherwise the button
    // would come back still held.
    EXPECT_FALSE(attack.held);
}

TEST_F(TouchButtons, ScreenPointsBecomeMovieUnitsOnAWiderScreen) {
    // The scale belongs to a loaded movie, so the new width needs a fresh load: 1136 / 960 =
    // 1.1833.
    movie.Unload();
    gScreenWidth = 1136;
    ASSERT_TRUE(movie.Load("hud.swf"));
    ASSERT_NEAR(movie.GetScaleX(), 1.1833f, 1e-3f);
    CTouchButton button(&movie);
    button.BindClip("Rbt.attack");
    button.SetActive(true);
    // (118, 100) on the screen is (99, 100) in the movie.
    button.left = 99;
    // The area is shrunk to the single point (99, 100), and its edges count as inside. Only a
    // correctly converted touch can hit it.
    button.right = 99;
    button.top = button.bottom = 100;
    // 118 / 1.1833 is 99.7, which is cut to 99 and not rounded to 100. The height is 640 on both
    // sides, so y stays 100.
    EXPECT_TRUE(button.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 118, 100, 1)));
    EXPECT_EQ(button.current.x, 99);
    // A button that is not bound takes screen pixels as they are.
    CControlBtn plain(99, 100, 0, 0);
    plain.SetActive(true);
    // Without conversion the touch stays at x = 118 and misses a button that stands at 99.
    EXPECT_FALSE(plain.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 118, 100, 1)));
}

TEST_F(TouchButtons, ASavedCentreMovesTheButtonAndItsClip) {
    // Returning false keeps the centre taken from the movie; returning true applies the one
    // written to the reference. The function is shared by all buttons, so it has to look at the
    // type.
    CTouchButton::SetSavedCentre([](int32_t type, TouchPoint& centre) {
        if (type != 10) {
            return false;
        }
        centre = {700, 200};
        return true;
    });
    CAttackTouchButton attack(&movie);
    attack.BindClip("Rbt.attack");
    EXPECT_EQ(attack.centre.x, 700);
    // After the move the area is a square built from the radius, 700 ± 40 by 200 ± 40. The hit
    // zone's smaller half height of 30 no longer counts.
    EXPECT_EQ((std::vector<int>{attack.left, attack.top, attack.right, attack.bottom}),
              (std::vector<int>{660, 160, 740, 240}));
    const swf::Point at = movie.FindCharacter("Rbt.attack").getWorldPosition();
    EXPECT_FLOAT_EQ(at.x, 700);
    EXPECT_FLOAT_EQ(at.y, 200);
    // The home position stays where the movie put the clip.
    EXPECT_EQ(attack.home.x, 500);
    CFireTouchButton fire(&movie);
    fire.BindClip("Rbt.attack");
    EXPECT_EQ(fire.centre.x, 700);  // the clip moved with the attack button
    EXPECT_EQ(fire.right, 740);
}

TEST_F(TouchButtons, TheNearButtonWaitsForItsShutter) {
    CNearTouchButton near(&movie);
    near.BindClip("Rbt.Near");
    near.SetActive(true);
    swf::CharacterHandle shutter = movie.FindCharacter("Rbt.Near.Shutter");
    swf::CharacterHandle icon = movie.FindCharacter("Rbt.Near.Icon");
    EXPECT_TRUE(shutter.isVisible());
    // Activating the button starts the shutter from its first frame, although the clip has a Stop
    // there.
    EXPECT_TRUE(shutter.isPlaying());
    EXPECT_EQ(shutter.getCurrentFrame(), 0);
    EXPECT_FALSE(icon.isVisible());
    // The touch is accepted while the shutter is still playing; only its effects in Update() are
    // held back.
    ASSERT_TRUE(near.OnTouchBegan({200, 400}, 1));
    near.Update(33);
    EXPECT_FALSE(near.pressed);  // no edge while the shutter plays
    EXPECT_EQ(near.holdTime, 0);
    // The shutter stops on its third frame. The limit of four updates keeps a shutter that fails
    // to stop from hanging the test.
    for (int32_t i = 0; i < 4 && shutter.isPlaying(); ++i) {
        movie.Update();
    }
    ASSERT_FALSE(shutter.isPlaying());
    near.Update(33);
    EXPECT_TRUE(icon.isVisible());
    EXPECT_TRUE(near.pressed);
    // The hold time starts with this update: 33, not 66, because the earlier step passed while the
    // shutter was playing. The press that was held back is reported now.
    EXPECT_EQ(near.holdTime, 33);
    near.SetActive(false);
    EXPECT_FALSE(shutter.isVisible());
    EXPECT_FALSE(icon.isVisible());
}

TEST_F(TouchButtons, TheMiniMapShowsAndHidesItsPanel) {
    CMiniMapButton map(&movie);
    EXPECT_TRUE(map.movieCoordinates);  // before any clip is bound
    EXPECT_EQ(map.GetType(), 15);
    map.BindClip("MiniMap.map.MiniMap");
    // The centre is in stage units, with the panel's offset added to the clip's own: 700 + 100 =
    // 800, and 400 + 100 = 500 for y, where the touch below lands.
    EXPECT_EQ(map.centre.x, 800);
    swf::CharacterHandle panel = movie.FindCharacter("MiniMap");
    swf::CharacterHandle clip = movie.FindCharacter("MiniMap.map.MiniMap");
    ASSERT_TRUE(panel.isVisible());
    map.SetActive(false);  // no change of the button, yet the panel hides
    EXPECT_FALSE(panel.isVisible());
    map.SetActive(true);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(clip.isVisible());
    EXPECT_TRUE(map.OnTouchBegan({800, 500}, 1));
    map.SetActive(false);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(clip.isVisible());
    EXPECT_FALSE(map.held);
    // Without a clip there is no panel, and the button is still safe to use.
    CMiniMapButton lost(&movie);
    lost.BindClip("MiniMap.none");
    lost.SetActive(true);
    // The path names a panel that exists, but the clip inside it does not. A button without a clip
    // gets no panel at all, so it cannot show or hide the real one.
    EXPECT_FALSE(lost.Panel().isValid());
    EXPECT_TRUE(panel.isValid());

    CNextConditionButton next(&movie);
    EXPECT_EQ(next.GetType(), 1);
}

TEST_F(TouchButtons, AnUpwardSwipeCrossesTheClipsMiddleLine) {
    // One stroke and its expected result. While the swipe is disabled a touch may begin anywhere;
    // once enabled it has to begin inside the clip. The two line flags are kept apart from
    // released, which the table expects only for an enabled swipe that also ends inside.
    struct Case {
        const char* name;
        bool enabled;
        TouchPoint from;
        TouchPoint to;
        bool taken;
        bool startedBelow;
        bool endedAbove;
        bool released;
    };
    // The clip spans 440..520 x 290..350, so the line is at 320.
    const Case cases[] = {
        {"disabled, anywhere upward", false, {10, 630}, {950, 5}, true, true, true, false},
        {"disabled, from and to the line", false, {0, 320}, {0, 320}, true, true, true, false},
        {"disabled, starting above", false, {480, 319}, {480, 0}, true, false, true, false},
        {"disabled, staying below", false, {480, 600}, {10, 321}, true, true, false, false},
        {"enabled, inside upward", true, {480, 340}, {480, 300}, true, true, true, true},
        {"enabled, ending outside", true, {480, 340}, {900, 10}, true, true, true, false},
        {"enabled, starting outside", true, {10, 630}, {480, 300}, false, false, false, false},
    };
    for (const Case& c : cases) {
        CSwipeUpButton swipe(&movie);
        swipe.BindClip("Rbt.swipe");
        // Both lines lie at the clip's centre, y = 320. Since y grows downwards, "below" means 320
        // or more and "above" 320 or less, so a touch on the line itself counts for both.
        ASSERT_EQ(swipe.beginLine, 320);
        ASSERT_EQ(swipe.endLine, 320);
        swipe.SetEnabled(c.enabled);
        // A refused touch leaves nothing to follow, so the moves after it change no flag and the
        // end is refused as well.
        EXPECT_EQ(swipe.OnTouchBegan(c.from, 7), c.taken) << c.name;
        // A stroke that begins above never counts, whatever it crosses on the way.
        swipe.OnTouchMoved({c.from.x, 630}, 7);
        swipe.OnTouchMoved(c.to, 7);
        EXPECT_EQ(swipe.OnTouchEnded(c.to, 7), c.taken) << c.name;
        EXPECT_EQ(swipe.startedBelow, c.startedBelow) << c.name;
        EXPECT_EQ(swipe.endedAbove, c.endedAbove) << c.name;
        EXPECT_EQ(swipe.StrokeCounts(), c.startedBelow && c.endedAbove) << c.name;
        // In the stroke to (900, 10) both line flags are set, yet released stays false because the
        // finger ends outside 440..520 x 290..350.
        EXPECT_EQ(swipe.released, c.released) << c.name;
        EXPECT_FALSE(swipe.held) << c.name;
    }
}

TEST_F(TouchButtons, TheSwipeFollowsOneFingerAndClearsItsStroke) {
    CSwipeUpButton swipe(&movie);
    EXPECT_EQ(swipe.GetType(), 20);
    swipe.BindClip("Rbt.swipe");
    // (100, 500) is far outside the clip; it is taken because a new swipe starts out disabled.
    EXPECT_TRUE(swipe.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_BEGAN, 100, 500, 1)));
    EXPECT_FALSE(swipe.OnTouchBegan({100, 500}, 2));
    EXPECT_FALSE(swipe.OnTouchMoved({100, 100}, 2));
    EXPECT_FALSE(swipe.OnTouchEnded({100, 100}, 2));
    EXPECT_FALSE(swipe.endedAbove);
    EXPECT_TRUE(swipe.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_MOVED, 90, 460, 1)));
    // The step is measured from the last known point: 90 - 100 = -10 and 460 - 500 = -40.
    EXPECT_EQ((std::vector<int>{swipe.frameDelta.x, swipe.frameDelta.y, swipe.current.y}),
              (std::vector<int>{-10, -40, 460}));
    swipe.Update(33);  // does nothing while disabled
    EXPECT_FALSE(swipe.pressed);
    EXPECT_TRUE(swipe.OnTouchEvent(Touch(kqf::IET_TOUCHPAD_ENDED, 90, 100, 1)));
    // The end clears the step, so the jump from 460 to 100 is not left behind as movement.
    EXPECT_EQ(swipe.frameDelta.y, 0);
    EXPECT_TRUE(swipe.StrokeCounts());
    EXPECT_FALSE(swipe.OnTouchEnded({90, 100}, 1));  // the touch is gone
    // The result of a stroke outlasts its touch so that it can still be read. It stays set until
    // ClearStroke() is called.
    swipe.ClearStroke();
    EXPECT_FALSE(swipe.startedBelow);
    EXPECT_FALSE(swipe.endedAbove);
    // An unbound swipe keeps its line at 0.
    CSwipeUpButton bare(&movie);
    bare.BindClip("Rbt.none");
    EXPECT_EQ(bare.beginLine, 0);
}

TEST(ScreenZones, TheDragZoneFollowsOneFingerAndTheTapZoneCoversTheScreen) {
    CScreenDragZone drag(1136, 640);
    // The zone covers the whole screen, with its centre at half of each side. The radius is half
    // the shorter side, 640 / 2 = 320.
    EXPECT_EQ((std::vector<int>{drag.left, drag.top, drag.right, drag.bottom, drag.centre.x,
                                drag.centre.y, drag.radius}),
              (std::vector<int>{0, 0, 1136, 640, 568, 320, 320}));
    EXPECT_EQ(drag.GetType(), 19);
    EXPECT_FALSE(drag.OnTouchBegan({10, 10}, 1));  // inactive
    drag.SetActive(true);
    EXPECT_TRUE(drag.OnTouchBegan({10, 10}, 1));
    EXPECT_FALSE(drag.OnTouchBegan({20, 20}, 2));
    EXPECT_FALSE(drag.OnTouchMoved({30, 30}, 2));
    EXPECT_TRUE(drag.OnTouchMoved({30, 30}, 1));
    EXPECT_EQ(drag.current.x, 30);
    EXPECT_TRUE(drag.OnTouchEnded({40, 40}, 1));
    EXPECT_TRUE(drag.released);  // at once, not at the next update
    EXPECT_FALSE(drag.held);
    // A release off the screen is no release.
    EXPECT_TRUE(drag.OnTouchBegan({10, 10}, 3));
    // Reset by hand, so that the release of the earlier stroke cannot be mistaken for one from
    // this stroke.
    drag.released = false;
    // The end is still accepted, since the finger belongs to the zone; x = -5 lies outside, so the
    // touch is let go without counting as a release.
    EXPECT_TRUE(drag.OnTouchEnded({-5, 40}, 3));
    EXPECT_FALSE(drag.released);

    CScreenTapZone tap(960, 640);
    EXPECT_FALSE(tap.active);
    EXPECT_EQ(tap.right, 0);
    // The constructor stores the size but leaves the area empty, so Layout() has to run before the
    // zone covers anything.
    tap.Layout();
    EXPECT_EQ((std::vector<int>{tap.left, tap.top, tap.right, tap.bottom, tap.radius}),
              (std::vector<int>{0, 0, 960, 640, 320}));
}

}  // namespace
