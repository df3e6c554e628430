// The daily goals panel over a recording quest manager: what every resume
// reads, the close sequence to each return target, and the activations
// with their one first-activation mark and progress-sync requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daily_goals_menu.h"
#include "daily_goals_screen.h"
#include "online_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "ui_fixture.h"

namespace {

// Clips are found by instance names joined with dots, so the nesting here yields paths such as
// Daily_Goals.Text_Bar.title.txt_Ends. The Button sprite has a Stop on each frame, so a frame the
// menu picks stays put: red is 0, equip 1, green 2. The "hide" frame of Daily_Goals has no Stop
// and plays on into the third frame, which ends the animation.
constexpr char kMovie[] = R"(<movie rate="30" width="1136" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="x"/>
  <sprite id="2" frames="3">
    <frame><label name="red"/><action>Stop
End</action></frame>
    <frame><label name="equip"/><action>Stop
End</action></frame>
    <frame><label name="green"/><action>Stop
End</action></frame>
  </sprite>
  <sprite id="3" frames="1"><frame><place depth="1" id="1" name="txt_Ends"/>
    <place depth="2" id="1" name="txt_Murex"/></frame></sprite>
  <sprite id="4" frames="1"><frame><place depth="1" id="3" name="title"/></frame></sprite>
  <sprite id="6" frames="1"><frame><place depth="1" id="1" name="txt_Defeat"/></frame></sprite>
  <sprite id="7" frames="1"><frame><place depth="1" id="1" name="_txt"/></frame></sprite>
  <sprite id="5" frames="3">
    <frame><place depth="1" id="4" name="Text_Bar"/><place depth="2" id="2" name="Button"/>
      <place depth="3" id="6" name="txt"/><place depth="4" id="7" name="Progress"/>
      <label name="show"/><action>Stop
End</action></frame>
    <frame><label name="hide"/></frame>
    <frame><action>Stop
End</action></frame>
  </sprite>
  <frame><place depth="1" id="5" name="Daily_Goals"/></frame>
</movie>)";

struct GoalsMenu final : CMenuBase {
    // The type given here is what IsType answers, and TopType tells the states on the stack apart
    // by it.
    explicit GoalsMenu(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    bool OnFirstUpdate() override { return false; }
};

// Only the milestones, the sounds and the first-activation mark go into the log, in call order.
// Views are counted instead, and SetActivated just stores its flag, so a test can compare the
// whole log exactly.
struct Quests : IDailyGoalsSource {
    std::vector<std::string> log;
    bool activated = false;
    bool firstDone = false;
    int32_t views = 0;

    void SetMilestonePositions(int32_t a, int32_t b, int32_t c) override {
        log.push_back("milestones " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c));
    }
    std::string titleId;

    // The time left grows with each call, 3600 s on the first and 7200 s on the second, so a
    // countdown on screen tells which read it came from. An empty titleId also empties the
    // description, which is how a day without a goal looks.
    DailyGoalsView GetView() override {
        ++views;
        DailyGoalsView view;
        view.section = "UI";
        view.titleId = titleId;
        view.descriptionId = titleId.empty() ? "" : "Goal_Task";
        view.secondsLeft = 3600 * views;
        view.percent = 40;
        view.points = 12;
        return view;
    }
    bool IsActivated() override { return activated; }
    void SetActivated(bool a) override { activated = a; }
    bool FirstActivationDone() override { return firstDone; }
    // Setting firstDone makes the next FirstActivationDone answer true, so a menu that asks first
    // logs this line a single time.
    void MarkFirstActivation() override {
        firstDone = true;
        log.push_back("first activation saved");
    }
    void PlaySound(const char* name) override { log.push_back(name); }
    // The types 2 and 4 let TopType recognise which of the two factories the menu used.
    CMenuBase* MakeMainMenu() override { return new GoalsMenu(2); }
    CMenuBase* MakePauseMenu() override { return new GoalsMenu(4); }
};

// The completions are dropped, so no reply ever comes back and a test sees just the number of
// requests.
struct SyncCounter final : COnlineManager {
    int32_t syncs = 0;
    void SendKeepAlive(std::function<void()>) override {}
    void UploadPlayTime(int32_t, ResultCompletion) override {}
    void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}
    void RequestProgressSync(ReplyCompletion) override { ++syncs; }
};

class DailyGoals : public uitest::UiFixture {
protected:
    // The movie and the source have to be in place before a menu opens, because opening reads
    // both. The type 3 state at the bottom is what shows again when the panel simply leaves.
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_DailyGoals.xxx", kMovie);
        CDailyGoalsMenu::SetSource(&quests);
        Push(new GoalsMenu(3));
    }
    // The states go first, while the quest source is still set. The trail holds plain pointers to
    // them and is cleared next, and the static source is reset because quests ends with this
    // fixture.
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        CDailyGoalsMenu::SetSource(nullptr);
        UiFixture::TearDown();
    }
    // The trail is kept in step with the state stack by hand. Update(0) carries out the push
    // without letting time pass, so the new state is current when this returns.
    void Push(CMenuBase* menu) {
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
    }
    // The pointer is for looking at the menu only; the state machine has it, and it may be gone
    // once a test pops or closes it.
    CDailyGoalsMenu* Open(int32_t target) {
        auto* menu = new CDailyGoalsMenu(target);
        Push(menu);
        EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        return menu;
    }
    // The two updates give queued state changes time to happen before the top is read. The answer
    // is 11 while the goals panel itself is on top, and -1 for an empty stack or a type outside
    // the list, such as 5.
    int32_t TopType() {
        CStateMachine::GetGlobal().Update(16);
        CStateMachine::GetGlobal().Update(16);
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        for (int32_t type : {2, 3, 4, 11}) {
            if (top != nullptr && top->IsType(type)) {
                return type;
            }
        }
        return -1;
    }

    Quests quests;
};

TEST_F(DailyGoals, EveryResumeReadsTheManagerAgain) {
    CDailyGoalsMenu* menu = Open(3);
    ASSERT_NE(menu->GetMovie(), nullptr);
    swf::CharacterHandle ends =
        menu->GetMovie()->FindCharacter("Daily_Goals.Text_Bar.title.txt_Ends");
    // The movie gives txt_Ends no position in its place tag, so the 9 comes from the menu's own
    // layout step.
    EXPECT_DOUBLE_EQ(ends.getMember(swf::SwfString("y")).toNumber(), 9.0);
    // Comparing the whole log also shows that opening plays no sound and marks no activation.
    EXPECT_EQ(quests.log, std::vector<std::string>{"milestones 8 32 64"});
    auto* screen = static_cast<CDailyGoalsScreen*>(menu->GetScreen());
    // The first view has 3600 s left, and the screen keeps milliseconds.
    EXPECT_EQ(screen->CountdownMs(), 3600000);
    EXPECT_EQ(menu->GetMovie()->FindCharacter("Daily_Goals.Button").getCurrentFrame(), 0);  // red
    // A state above it and gone again: every value is read anew.
    quests.activated = true;
    // Covering the panel and popping the cover makes it resume. The changed activated flag can
    // reach the button only if that resume asks the source again.
    Push(new GoalsMenu(5));
    CStateMachine::GetGlobal().PopState();
    CStateMachine::GetGlobal().Update(0);
    // Exactly two, one read for the opening and one for the resume; a further read would also push
    // the countdown past 7200 s.
    EXPECT_EQ(quests.views, 2);
    EXPECT_EQ(screen->CountdownMs(), 7200000);
    EXPECT_EQ(menu->GetMovie()->FindCharacter("Daily_Goals.Button").getCurrentFrame(), 1);  // equip
}

TEST_F(DailyGoals, TheCloseSequenceLeavesForItsReturnTarget) {
    struct Row {
        int32_t target;
        int32_t after;
    };
    // Targets 2 and 4 end on the menus made by the source, and 3 ends on the state already
    // underneath. Target 7 is not a known return type, so the panel stays and the top is still 11.
    for (const Row& row : {Row{2, 2}, Row{3, 3}, Row{4, 4}, Row{7, 11}}) {
        CDailyGoalsMenu* menu = Open(row.target);
        // The close button counts only with the panel's own name as its argument; "Other" must
        // leave the request at 0.
        menu->OnCommand("btnXPressed", "Other");
        EXPECT_EQ(menu->CloseRequest(), 0);
        menu->OnCommand("FadeOut", "");  // no request yet: nothing
        EXPECT_EQ(TopType(), 11);
        menu->OnCommand("btnXPressed", "Daily_Goals");
        EXPECT_EQ(menu->CloseRequest(), CDailyGoalsMenu::kActionClose);
        // At least 1 rather than exactly 1, since the hide animation may already have run on into
        // its last frame.
        EXPECT_GE(menu->GetMovie()->FindCharacter("Daily_Goals").getCurrentFrame(), 1);  // hide
        menu->OnCommand("FadeOut", "");
        EXPECT_EQ(TopType(), row.after) << row.target;
        // The menu is looked at again only in the row where it stays on the stack; in the others
        // the pointer may no longer be valid. The pending action must be back at 0 there, or it
        // would be tried again on later updates.
        if (row.after == 11) {
            EXPECT_EQ(menu->PendingAction(), 0);
        }
        // Each row needs the same start, so the stack and the trail are emptied together and a
        // fresh type 3 state is put underneath.
        CStateMachine::GetGlobal().PopAll();
        CStateMachine::GetGlobal().Update(0);
        CMenuBase::ScreenTrail().clear();
        Push(new GoalsMenu(3));
    }
}

TEST_F(DailyGoals, ActivationsMarkTheFirstOnceAndEachAsksForTheProgress) {
    SyncCounter online;
    CDailyGoalsMenu* menu = Open(3);
    // Drops the milestones line logged by the opening, so the comparison below covers the
    // activations alone.
    quests.log.clear();
    menu->OnCommand("_btnActivatePressed", "");
    menu->OnCommand("btnActivatePressed", "");
    // The repeated command asks for the progress again, giving two syncs, but finds firstDone
    // already set and adds no second mark.
    menu->OnCommand("btnActivatePressed", "");
    EXPECT_TRUE(quests.activated);
    EXPECT_EQ(quests.log, (std::vector<std::string>{"ev_sfx_menu_back", "first activation saved"}));
    EXPECT_EQ(online.syncs, 2);
    EXPECT_EQ(menu->GetMovie()->FindCharacter("Daily_Goals.Button").getCurrentFrame(), 2);  // green
}

// The text manager's index of French.
constexpr int32_t kGoalsFrench = 1;

TEST_F(DailyGoals, ADayWithoutAGoalSaysSoAndHidesItsStages) {
    // The sections matter: "UI" is the one GetView names for the goal's texts, while the fallback
    // heading comes from "LABELS".
    UseTexts({{"UI",
               {{"UI_Daily_NoGoal", "Pas encore d'objectif aujourd'hui."},
                {"Goal_Title", "Vaincre les hommes de main"},
                {"Goal_Task", "Vaincs 8 hommes de main"}}},
              {"LABELS", {{"UI_Label_DailyGoals", "OBJECTIFS DU JOUR"}}}},
             kGoalsFrench);
    const struct {
        const char* titleId;
        const char* title;
        const char* task;
        bool stagesShown;
    } kDays[] = {
        // Offline the manager has no goal: no "0 / x 0" under an empty title.
        {"", "OBJECTIFS DU JOUR", "Pas encore d'objectif aujourd'hui.", false},
        {"Goal_Title", "Vaincre les hommes de main", "Vaincs 8 hommes de main", true},
    };
    for (const auto& day : kDays) {
        SCOPED_TRACE(day.titleId);
        // Set before Open, because the menu reads its view while opening.
        quests.titleId = day.titleId;
        CDailyGoalsMenu* menu = Open(3);
        ASSERT_NE(menu->GetMovie(), nullptr);
        CSwfMovie* movie = menu->GetMovie();
        EXPECT_STREQ(movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Murex").getText().c_str(),
                     day.title);
        EXPECT_STREQ(movie->FindCharacter("Daily_Goals.txt.txt_Defeat").getText().c_str(),
                     day.task);
        // The stages and the reset time go together: both are hidden without a goal and both are
        // shown with one.
        EXPECT_EQ(movie->FindCharacter("Daily_Goals.Progress").isVisible(), day.stagesShown);
        EXPECT_EQ(movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Ends").isVisible(),
                  day.stagesShown);
        // The panel is taken off both the stack and the trail, so the next day opens over the same
        // base state.
        CStateMachine::GetGlobal().PopState();
        CStateMachine::GetGlobal().Update(0);
        CMenuBase::ScreenTrail().pop_back();
    }
}

}  // namespace
