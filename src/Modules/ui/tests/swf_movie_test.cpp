// The movie holder: the packaged name it asks for, the runtime's start and
// shutdown with the first and last movie, the player's set-up, the stage
// scale, one finger at a time, and a reset of input asked for while the
// movie advances.
#include <gtest/gtest.h>

#include <string>

#include "kqf/event.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "ui/classlib/runtime.h"
#include "ui/display/shape_tessellator.h"
#include "ui/player/player.h"
#include "ui/script/function_call.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui_fixture.h"

namespace {

using uitest::UiFixture;

// One 100 x 100 button "btnA" at the stage's corner and a native call
// "resetNow" on frame 2, which the root reaches after one advance.
constexpr char kButtonMovie[] = R"(<movie rate="10" width="960" height="640">
  <shape id="1" form="1" bounds="0 0 100 100">
    <fill type="solid" color="FF0000"/>
    <edges>
      <move x="0" y="0" fill0="1"/>
      <to dx="2000" dy="0"/>
      <to dx="0" dy="2000"/>
      <to dx="-2000" dy="0"/>
      <to dx="0" dy="-2000"/>
    </edges>
  </shape>
  <sprite id="2" frames="1">
    <frame>
      <place depth="1" id="1"/>
      <action>Stop
End</action>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="btnA"/>
    <action>Push "btnA"
GetVariable
Push "onPress"
DefineFunction "" {
  Push "pressed"
  Trace
}
SetMember
End</action>
  </frame>
  <frame>
    <action>Push 0 "resetNow"
CallFunction
Pop
Stop
End</action>
  </frame>
</movie>)";

struct PointerTrace : swf::PlayerListener {
    void onMouseEvent(swf::PointerEvent& event) override {
        if (event.type == swf::kPointerPress) {
            ++presses;
        }
    }
    int32_t presses = 0;
};

class MovieHolder : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_Msg.xxx", kButtonMovie);
        AddMovie("second.xxx", kButtonMovie);
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        UiFixture::TearDown();
    }
    static kqf::TouchEvent Touch(uint16_t type, int64_t id, int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return event;
    }
};

TEST_F(MovieHolder, AsksForTheBaseNameWithThePackagedExtension) {
    struct Case {
        const char* name;
        const char* packaged;
    } const kCases[] = {
        {"menus/Iphone5_Msg.swf", "Iphone5_Msg.xxx"},
        {"a\\b\\Ipad_Ingame.swf", "Ipad_Ingame.xxx"},
        {"Iphone5_Msg", "Iphone5_Msg.xxx"},
        {"dir.v2/name", "name.xxx"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CSwfMovie::PackagedName(c.name), c.packaged) << c.name;
    }
    CSwfMovie movie;
    EXPECT_TRUE(movie.Load("menus/Iphone5_Msg.swf"));
    EXPECT_EQ(movie.GetFileName(), "Iphone5_Msg.xxx");
    ASSERT_FALSE(files.opened.empty());
    EXPECT_EQ(files.opened.front(), "Iphone5_Msg.xxx");
    movie.Unload();
}

TEST_F(MovieHolder, StartsTheRuntimeWithTheFirstMovieAndStopsItAfterTheLast) {
    ASSERT_FALSE(swf::swfRuntimeStarted());
    CSwfMovie a, b, c;
    ASSERT_TRUE(a.Load("Iphone5_Msg.swf"));
    ASSERT_TRUE(swf::swfRuntimeStarted());
    const swf::RuntimeConfig& config = swf::runtimeConfig();
    EXPECT_EQ(config.glyphCacheWidth, 2048);
    EXPECT_EQ(config.glyphCacheHeight, 2048);
    EXPECT_EQ(config.moreGlyphCacheCount, 0);
    EXPECT_FLOAT_EQ(config.glyphScale, 1.0f);
    EXPECT_TRUE(swf::getFillEdgeAntialiasing());
    swf::HostInterface* firstHost = config.host;
    ASSERT_NE(dynamic_cast<CSwfHost*>(firstHost), nullptr);
    EXPECT_EQ(a.GetPlayer()->flags(), 34);
    ASSERT_TRUE(b.Load("second.swf"));
    ASSERT_TRUE(c.Load("second.swf"));
    EXPECT_EQ(CSwfMovie::LoadedCount(), 3);
    a.Unload();
    b.Unload();
    EXPECT_TRUE(swf::swfRuntimeStarted());
    c.Unload();
    EXPECT_FALSE(swf::swfRuntimeStarted());
    EXPECT_EQ(CSwfMovie::LoadedCount(), 0);
    // Unloading again and every call without a player are harmless.
    c.Unload();
    c.Update();
    c.Render();
    EXPECT_FALSE(c.FindCharacter("btnA").isValid());
    ASSERT_TRUE(a.Load("Iphone5_Msg.swf"));
    EXPECT_TRUE(swf::swfRuntimeStarted());
    EXPECT_NE(dynamic_cast<CSwfHost*>(swf::runtimeConfig().host), nullptr);
    a.Unload();
}

// A second load into the only movie used to stop the runtime on the way
// (unloading the last movie ends it) and then found no host to open the new
// one with.
TEST_F(MovieHolder, ReloadsTheOnlyMovieItHolds) {
    CSwfMovie movie;
    ASSERT_TRUE(movie.Load("Iphone5_Msg.swf"));
    EXPECT_TRUE(movie.Load("second.swf"));
    EXPECT_TRUE(swf::swfRuntimeStarted());
    EXPECT_NE(dynamic_cast<CSwfHost*>(swf::runtimeConfig().host), nullptr);
    EXPECT_EQ(CSwfMovie::LoadedCount(), 1);
    EXPECT_EQ(movie.GetFileName(), "second.xxx");
    movie.Unload();
    EXPECT_FALSE(swf::swfRuntimeStarted());
    EXPECT_EQ(CSwfMovie::LoadedCount(), 0);
}

TEST_F(MovieHolder, ScalesTheStageToTheScreen) {
    CSwfMovie movie;
    ASSERT_TRUE(movie.Load("Iphone5_Msg.swf"));
    EXPECT_NEAR(movie.GetScaleX(), 1136.0f / 960.0f, 1e-5f);
    EXPECT_FLOAT_EQ(movie.GetScaleY(), 1.0f);
    movie.Unload();
}

// The holder used to answer true for a file that was never there; the
// caller now learns the movie has no root.
TEST_F(MovieHolder, LoadAnswersWhetherTheMovieHasARoot) {
    CSwfMovie movie;
    EXPECT_FALSE(movie.Load("menus/Missing.swf"));
    EXPECT_EQ(movie.GetScaleX(), 0.0f);
    EXPECT_FALSE(movie.FindCharacter("btnA").isValid());
    movie.Update();
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_BEGAN, 1, 10, 10));
    movie.Unload();
    EXPECT_FALSE(swf::swfRuntimeStarted());
}

TEST_F(MovieHolder, FollowsOneFingerAtATime) {
    CSwfMovie movie;
    ASSERT_TRUE(movie.Load("Iphone5_Msg.swf"));
    PointerTrace trace;
    movie.GetPlayer()->setListener(&trace);
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_BEGAN, 7, 20, 20));
    EXPECT_EQ(movie.GetActiveTouchId(), 7);
    EXPECT_EQ(trace.presses, 1);
    // The second finger's whole touch never reaches the movie.
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_BEGAN, 8, 30, 30));
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_MOVED, 8, 31, 31));
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_ENDED, 8, 31, 31));
    EXPECT_EQ(movie.GetActiveTouchId(), 7);
    EXPECT_EQ(trace.presses, 1);
    // Keys are not the holder's.
    kqf::CoreEvent key{};
    key.type = kqf::IET_KEY_PRESSED;
    movie.HandleInput(key);
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_ENDED, 7, 20, 20));
    EXPECT_EQ(movie.GetActiveTouchId(), -1);
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_BEGAN, 8, 20, 20));
    EXPECT_EQ(movie.GetActiveTouchId(), 8);
    EXPECT_EQ(trace.presses, 2);
    movie.GetPlayer()->setListener(nullptr);
    movie.Unload();
}

CSwfMovie* gResetMovie = nullptr;
int64_t gTouchDuringCall = 0;

void ResetNow(swf::FunctionCall&) {
    gResetMovie->ResetInput();
    gTouchDuringCall = gResetMovie->GetActiveTouchId();
}

TEST_F(MovieHolder, ResetDuringTheAdvanceWaitsForItsEnd) {
    CSwfMovie movie;
    ASSERT_TRUE(movie.Load("Iphone5_Msg.swf"));
    swf::registerNativeFunction("resetNow", ResetNow);
    gResetMovie = &movie;
    movie.HandleInput(Touch(kqf::IET_TOUCHPAD_BEGAN, 3, 20, 20));
    ASSERT_EQ(movie.GetActiveTouchId(), 3);
    gTouchDuringCall = 0;
    // One advance of a 10 fps movie reaches frame 2, whose script calls the
    // native.
    uitest::gFrameMs = 100;
    movie.Update();
    uitest::gFrameMs = 33;
    EXPECT_EQ(gTouchDuringCall, 3) << "the reset must wait for the advance";
    EXPECT_EQ(movie.GetActiveTouchId(), -1);
    EXPECT_FALSE(movie.GetPlayer()->pointerRecord(0).down);
    movie.ResetInput();
    EXPECT_EQ(movie.GetActiveTouchId(), -1);
    gResetMovie = nullptr;
    movie.Unload();
}

// The first load with the main menu stacked flushes every movie's texts
// once; later loads do not.
struct MainMenuState : CGameState {
    bool IsType(int32_t type) const override { return type == 2; }
    void Update(int32_t) override {}
    void Render() override {}
};

TEST_F(MovieHolder, RefreshesTextsOnceWhenTheMainMenuIsStacked) {
    CSwfMovie::ClearTextRefreshDone();
    CSwfMovie first;
    ASSERT_TRUE(first.Load("Iphone5_Msg.swf"));
    EXPECT_FALSE(CSwfMovie::TextRefreshDone());
    MainMenuState* menu = new MainMenuState();
    CStateMachine::GetGlobal().PushState(menu);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_TRUE(CStateMachine::GetGlobal().HasState(2));
    CSwfMovie second;
    ASSERT_TRUE(second.Load("second.swf"));
    EXPECT_TRUE(CSwfMovie::TextRefreshDone());
    CSwfMovie::ClearTextRefreshDone();
    EXPECT_FALSE(CSwfMovie::TextRefreshDone());
    second.Unload();
    first.Unload();
}

// The text manager's index of French.
constexpr int32_t kHolderFrench = 1;

// Text fields named after entries, in a sprite and at the root, and one
// named otherwise.
constexpr char kNamedFieldsMovie[] = R"(<movie rate="10" width="960" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="initial"/>
  <sprite id="2" frames="1">
    <frame>
      <place depth="1" id="1" name="STR_UI_Play"/>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="panel"/>
    <place depth="2" id="1" name="STR_UI_Btn_Ok"/>
    <place depth="3" id="1" name="notice"/>
  </frame>
</movie>)";

TEST_F(MovieHolder, LoadGivesItsNamedFieldsTheirTextsInTheCurrentLanguage) {
    UseTexts({{"UI", {{"Play", "Jouer"}, {"Btn_Ok", "D'accord"}}}}, kHolderFrench);
    AddMovie("fields.xxx", kNamedFieldsMovie);
    CSwfMovie movie;
    ASSERT_TRUE(movie.Load("fields.swf"));
    const std::pair<const char*, const char*> kShown[] = {
        {"panel.STR_UI_Play", "Jouer"}, {"STR_UI_Btn_Ok", "D'accord"}, {"notice", "initial"}};
    for (const auto& [path, text] : kShown) {
        swf::CharacterHandle field = movie.FindCharacter(path);
        ASSERT_TRUE(field.isValid()) << path;
        EXPECT_STREQ(field.getText().c_str(), text) << path;
    }
    movie.Unload();
}

// The movie the stacked menu shows, for the environment's hook.
CSwfMovie* gMenuMovie = nullptr;

TEST_F(MovieHolder, TheFirstRefreshKeepsEveryTextAndRelocalisesTheStackedScreens) {
    UseTexts({{"UI", {{"Play", "Jouer"}, {"Btn_Ok", "D'accord"}}}}, kHolderFrench);
    AddMovie("fields.xxx", kNamedFieldsMovie);
    CSwfMovie::Environment environment;
    environment.screenSize = [](int32_t& w, int32_t& h) {
        w = uitest::gScreenWidth;
        h = uitest::gScreenHeight;
    };
    environment.frameTimeMs = [] { return uitest::gFrameMs; };
    environment.closeRefreshPopups = [] {};
    environment.movieOfState = [](CGameState* state) {
        return state != nullptr && state->IsType(2) ? gMenuMovie : nullptr;
    };
    CSwfMovie::SetEnvironment(environment);
    CSwfMovie::ClearTextRefreshDone();
    CSwfMovie menuMovie;
    ASSERT_TRUE(menuMovie.Load("fields.swf"));
    gMenuMovie = &menuMovie;
    // A notice set before the menu came, and a label a screen changed.
    menuMovie.FindCharacter("notice").setText("Not enough free space");
    menuMovie.FindCharacter("panel.STR_UI_Play").setText("stale");
    CStateMachine::GetGlobal().PushState(new MainMenuState());
    CStateMachine::GetGlobal().Update(0);
    ASSERT_TRUE(CStateMachine::GetGlobal().HasState(2));
    CSwfMovie second;
    ASSERT_TRUE(second.Load("second.swf"));
    ASSERT_TRUE(CSwfMovie::TextRefreshDone());
    EXPECT_STREQ(menuMovie.FindCharacter("notice").getText().c_str(), "Not enough free space");
    EXPECT_STREQ(menuMovie.FindCharacter("panel.STR_UI_Play").getText().c_str(), "Jouer");
    EXPECT_STREQ(menuMovie.FindCharacter("STR_UI_Btn_Ok").getText().c_str(), "D'accord");
    gMenuMovie = nullptr;
    second.Unload();
    menuMovie.Unload();
}

}  // namespace
