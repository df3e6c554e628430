// The level-loading screen over a recording game: the two-second minimum,
// one step a frame with the level's stages in step 3, the hand-over to the
// HUD (once), the return mode, the percentage of a shared bar, the logo of
// the language, and a screen deleted before it finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/tests/ui_fixture.h"
#include "level_loading_menu.h"
#include "state_machine.h"
#include "swf_movie.h"

namespace {

// The movie holds just what the percentage needs. The nested clips give the path
// Loading.Loading._txt, which Percent reads, so the names must stay as they are.
constexpr char kLoadingMovie[] = R"(<movie rate="30" width="1136" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="x"/>
  <sprite id="2" frames="1"><frame><place depth="1" id="1" name="Loading._txt"/></frame></sprite>
  <sprite id="3" frames="1"><frame><place depth="1" id="1" name="_txt"/></frame></sprite>
  <sprite id="4" frames="1"><frame><place depth="1" id="3" name="Loading"/></frame></sprite>
  <frame><place depth="1" id="4" name="Loading"/></frame>
</movie>)";

// Stands for the state below and for the HUD. The destructor writes to the log, which shows who
// deleted it and how often, so the log has to outlive the states.
struct Menu final : CMenuBase {
    Menu(int32_t type, std::vector<std::string>* log) : mLog(log) { SetScreenType(type); }
    ~Menu() override { mLog->push_back("deleted " + std::to_string(GetScreenType())); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    bool OnFirstUpdate() override { return false; }
    std::vector<std::string>* mLog;
};

// The clock is a plain number that only moves when a test moves it, so the two seconds of waiting
// pass without real time.
struct Game : ILevelLoadingHost {
    int64_t now = 0;
    bool level = false;
    int32_t stages = 0;
    int32_t language = 0;
    std::vector<std::string> log;

    int64_t NowMs() override { return now; }
    bool LevelExists() override { return level; }
    void DestroyLevel() override {
        level = false;
        log.push_back("destroy");
    }
    void CreateLevel(const std::string& name) override {
        level = true;
        log.push_back("create " + name);
    }
    // Returns what is left after this stage. With 16 stages the sixteenth call returns 0, which
    // ends the loading step.
    int32_t LoadLevelStep(int32_t) override {
        log.push_back("stage");
        return --stages;
    }
    void ReloadMissionData() override { log.push_back("missions"); }
    CMenuBase* MakeHudMenu() override { return new Menu(3, &log); }
    void ReplaceLogo(const std::string& picture) override { log.push_back(picture); }
    void StopMenuSounds() override { log.push_back("sounds"); }
    void PrepareFog() override {}
    void UpdateFog(int32_t) override { log.push_back("fog"); }
    void RenderFog() override {}
    int32_t LanguageIndex() override { return language; }
};

class LevelLoading : public uitest::UiFixture {
protected:
    // The host is set before a loading screen is made. The shared-bar flag is static and one test
    // clears it, so it is set to true before and after a test.
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_Loading.xxx", kLoadingMovie);
        CLevelLoadingMenu::SetHost(&game);
        CLevelLoadingMenu::BootProgressSharesBar() = true;
        Push(new Menu(2, &game.log));
    }
    // The states go first, while the host is still set and the log they write to still exists.
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        CLevelLoadingMenu::SetHost(nullptr);
        CLevelLoadingMenu::BootProgressSharesBar() = true;
        UiFixture::TearDown();
    }
    void Push(CMenuBase* menu) {
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
    }
    // A frame of 100 ms: the machine applies what the last one asked and
    // updates its top state.
    void Frame() {
        // The clock moves before the update, so the screen sees the new time within the same
        // frame.
        game.now += 100;
        CStateMachine::GetGlobal().Update(100);
    }
    std::string Percent(CLevelLoadingMenu* menu) {
        return menu->GetMovie()->FindCharacter("Loading.Loading._txt").getText().c_str();
    }
    size_t Count(const std::string& entry) {
        return static_cast<size_t>(std::count(game.log.begin(), game.log.end(), entry));
    }

    Game game;
};

TEST_F(LevelLoading, WaitsTwoSecondsThenStepsThroughTheStagesAndHandsOverOnce) {
    game.level = true;  // the last level, unloaded first
    game.stages = 16;
    auto* menu = new CLevelLoadingMenu("level_02");
    Push(menu);
    ASSERT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    // Nineteen frames are 1900 ms, so the wait must still be running and no step may have been
    // taken.
    for (int i = 0; i < 19; ++i) {
        Frame();
    }
    EXPECT_GT(menu->WaitLeftMs(), 0);
    EXPECT_EQ(menu->Step(), 0);
    EXPECT_EQ(Count("fog"), 0u);  // no fog update during the wait
    Frame();                      // 2000 ms: step 0 unloads
    EXPECT_EQ(game.log.back(), "fog");
    // Steps 0, 1 and 2 take one frame apiece, the first of them in the frame that ended the wait.
    Frame();
    Frame();
    EXPECT_EQ(menu->Step(), 3);
    // One stage is loaded in a frame, so after fifteen of them one is left and the step must still
    // be 3.
    for (int i = 0; i < 15; ++i) {
        Frame();
    }
    EXPECT_EQ(menu->Step(), 3);
    Frame();  // the sixteenth stage
    EXPECT_EQ(menu->Step(), 4);
    Frame();
    Frame();  // done and handed over: the loading screen goes
    Frame();
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsType(3));
    EXPECT_EQ(CLevelLoadingMenu::Current(), nullptr);
    // The counts show that no step ran twice, although the screen stayed on top for several frames
    // in each phase.
    EXPECT_EQ(Count("destroy"), 1u);
    EXPECT_EQ(Count("create level_02"), 1u);
    EXPECT_EQ(Count("stage"), 16u);
    EXPECT_EQ(Count("missions"), 1u);
    EXPECT_EQ(Count("deleted 3"), 0u);  // the HUD lives on, once
}

// There is no level name in this mode. Thirty frames are 3000 ms, enough for the wait and the
// steps after it, and the state from SetUp must then be on top again.
TEST_F(LevelLoading, TheReturnModePopsToTheStateBelowWithoutALevel) {
    auto* menu = new CLevelLoadingMenu(nullptr, CLevelLoadingMenu::kModeReturn, false);
    Push(menu);
    for (int i = 0; i < 30; ++i) {
        Frame();
    }
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsType(2));
    EXPECT_EQ(Count("stage"), 0u);
    EXPECT_EQ(Count("create level_02"), 0u);
}

// With a shared bar the progress fills the upper half: 0 shows as 50 and 100 as 100. The flag is
// read again at each SetProgress, so clearing it on an open screen gives the plain value the next
// time.
TEST_F(LevelLoading, ASharedBarShowsTheSecondHalf) {
    auto* menu = new CLevelLoadingMenu("level_01");
    Push(menu);
    EXPECT_EQ(Percent(menu), "50 %");
    menu->SetProgress(100);
    EXPECT_EQ(Percent(menu), "100 %");
    CLevelLoadingMenu::BootProgressSharesBar() = false;
    menu->SetProgress(0);
    EXPECT_EQ(Percent(menu), "0 %");
    menu->SetProgress(37);
    EXPECT_EQ(Percent(menu), "37 %");
}

TEST_F(LevelLoading, TheLogoFollowsTheLanguageAndTheMenuMusicStops) {
    const std::pair<int32_t, const char*> rows[] = {
        {4, "NA_LoadingLogo_EN.png"}, {14, "NA_LoadingLogo_TC.png"}, {6, "NA_LoadingLogo_JP.png"}};
    for (const auto& [language, picture] : rows) {
        game.language = language;
        game.log.clear();
        // This screen is never pushed, and OnResume is called by hand. The log was cleared before
        // it was made, so the exact comparison also shows that making it logs nothing.
        CLevelLoadingMenu menu("level_01");
        menu.OnResume();
        EXPECT_EQ(game.log, (std::vector<std::string>{picture, "sounds"}));
    }
}

// After one frame the screen is still waiting, but its HUD already exists and has not been handed
// over. Deleting the screen must delete the HUD exactly once and clear the current screen.
TEST_F(LevelLoading, AScreenDeletedBeforeItFinishedDeletesTheHudItStillOwns) {
    auto* menu = new CLevelLoadingMenu("level_01");
    Push(menu);
    Frame();
    CStateMachine::DestroyGlobal();
    EXPECT_EQ(Count("deleted 3"), 1u);
    EXPECT_EQ(CLevelLoadingMenu::Current(), nullptr);
}

}  // namespace
