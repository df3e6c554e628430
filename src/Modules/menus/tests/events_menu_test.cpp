// The events hub on the demo's compiled events screen over a recording
// world: the countdown texts in both directions of writing, the buttons'
// locked and running states, the waiting indicator that the second refresh
// after a resume hides, the chosen -> "FadeOut" -> pending protocol through
// the panel's own hide animation, the return types and the links.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "events_menu.h"
#include "menu_screen_fixture.h"
#include "screen_factory.h"
#include "system_popups.h"

namespace {

CMenuBase* MakeEventsTarget(int32_t type, const ScreenArguments&) {
    return new menutest::StubState(type);
}

class EventsMenu : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Events", "Iphone5_DailyGoals"});
        SetScreenMaker(MakeEventsTarget);
        Push(new menutest::StubState(4));
    }
    void TearDown() override {
        SetScreenMaker(nullptr);
        MenuScreenFixture::TearDown();
    }
    CEventsMenu* Open(int32_t returnType = 2) {
        menu = new CEventsMenu(returnType);
        Push(menu);
        EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    bool Waiting() {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsWaitingShown();
    }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : world.log) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }

    CEventsMenu* menu = nullptr;
};

TEST(EventsCountdown, DaysHoursMinutesAndSecondsEachHaveTwoDigitsAtLeast) {
    const struct {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {90061, "01:01:01:01"}, {0, "00:00:00:00"},        {864000, "10:00:00:00"},
        {86399, "00:23:59:59"}, {8640000, "100:00:00:00"}, {INT32_MAX, "24855:03:14:07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CEventsScreen::CountdownText(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(EventsMenu, EntryShowsThePlainSetAndTheSecondRefreshHidesTheWaiting) {
    Open();
    EXPECT_TRUE(At(menu, "Events.btnArena").isVisible());
    EXPECT_TRUE(At(menu, "Events.btnGoals").isVisible());
    EXPECT_FALSE(At(menu, "Events.btnArena_AR").isVisible());
    EXPECT_FALSE(At(menu, "Events.btnChallenge").isVisible());
    EXPECT_TRUE(At(menu, "Events.btnArena.txt.Red_0").isVisible());
    EXPECT_FALSE(At(menu, "Events.btnGoals.txt.Red_1").isVisible());
    EXPECT_TRUE(Logged("location 123358"));
    EXPECT_EQ(Text(menu, "Events.btnArena.txt.txt_Rank"),
              "Climb the weekly arena ranking before it closes.");
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Rank"), "Defeat five enforcers");
    // Without a quest manager its local answer is the second refresh.
    EXPECT_EQ(CEventsMenu::ReplyCount(), 2);
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(menu->ArenaSeconds(), 7200);
    EXPECT_EQ(menu->GetEventsScreen()->ArenaMsLeft(), 7200000);
    EXPECT_EQ(menu->GetEventsScreen()->GoalsMsLeft(), 3600000);
}

TEST_F(EventsMenu, WithAQuestManagerTheWaitingStaysUntilItsGoalsArrive) {
    world.questManager = true;
    Open();
    EXPECT_EQ(CEventsMenu::ReplyCount(), 1);
    EXPECT_TRUE(Waiting());
    // A notification while another screen is on top is ignored.
    Push(new menutest::StubState(9));
    CEventsMenu::OnDailyGoalsChanged();
    EXPECT_EQ(CEventsMenu::ReplyCount(), 1);
    EXPECT_TRUE(Waiting());
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);
    // Coming back is a resume: the count starts again with the arena.
    EXPECT_EQ(CEventsMenu::ReplyCount(), 1);
    CEventsMenu::OnDailyGoalsChanged();
    EXPECT_EQ(CEventsMenu::ReplyCount(), 2);
    EXPECT_FALSE(Waiting());
    // The server's answer comes later and only refreshes the button.
    CEventsMenu::OnDailyGoalsChanged();
    EXPECT_EQ(CEventsMenu::ReplyCount(), 3);
}

TEST_F(EventsMenu, CountdownsRunDownAWholeSecondAtATime) {
    Open();
    CEventsScreen* screen = menu->GetEventsScreen();
    screen->SetGoalsButton(86400, false, false, "Goal");
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Time"), "--:--:--:--")
        << "the text waits for the next update";
    menu->Update(33);
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Time"), "00:23:59:59");
    EXPECT_EQ(Text(menu, "Events.btnArena.txt.txt_Time"), "00:01:59:59");
    // The last step past the end shows zero and the countdown stops there.
    screen->SetGoalsButton(1, false, false, "Goal");
    menu->Update(500);
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Time"), "00:00:00:00");
    menu->Update(5000);
    EXPECT_EQ(screen->GoalsMsLeft(), 0);
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Time"), "00:00:00:00");
}

TEST_F(EventsMenu, LockedAndRunningEventsDisableTheirButtons) {
    world.arenaRunning = true;
    world.goal = false;
    Open();
    // Running: disabled, but the countdown goes on.
    EXPECT_FALSE(At(menu, "Events.btnArena").isEnabled());
    EXPECT_EQ(At(menu, "Events.btnArena").getCurrentFrame(), 1);
    EXPECT_EQ(menu->GetEventsScreen()->ArenaMsLeft(), 7200000);
    // No current goal: locked, dashes, no countdown.
    EXPECT_FALSE(At(menu, "Events.btnGoals").isEnabled());
    EXPECT_EQ(menu->GetEventsScreen()->GoalsMsLeft(), 0);
    menu->Update(1000);
    EXPECT_EQ(Text(menu, "Events.btnGoals.txt.txt_Time"), "--:--:--:--");
    EXPECT_EQ(Text(menu, "Events.btnArena.txt.txt_Time"), "00:01:59:59");

    // Days beyond the int32 milliseconds saturate instead of wrapping into
    // a negative countdown that would never run.
    menu->GetEventsScreen()->SetArenaButton(30 * 86400, false, false, "");
    EXPECT_EQ(menu->GetEventsScreen()->ArenaMsLeft(), INT32_MAX);
    EXPECT_TRUE(At(menu, "Events.btnArena").isEnabled());
    EXPECT_EQ(At(menu, "Events.btnArena").getCurrentFrame(), 0);
}

TEST_F(EventsMenu, ArabicUsesTheMirroredSetAndARightToLeftSpan) {
    texts->SetLanguage(12);
    Open();
    EXPECT_FALSE(At(menu, "Events.btnArena").isVisible());
    EXPECT_TRUE(At(menu, "Events.btnArena_AR").isVisible());
    EXPECT_TRUE(At(menu, "Events.btnGoals_AR").isVisible());
    EXPECT_FALSE(At(menu, "Events.btnChallenge_AR").isVisible());
    EXPECT_FALSE(At(menu, "Events.btnArena_AR.txt.Red_0").isVisible());
    EXPECT_TRUE(At(menu, "Events.btnArena_AR.txt.Red_1").isVisible());
    // The plain set's marks are left as authored.
    EXPECT_FALSE(At(menu, "Events.btnArena.txt.Red_1").isVisible());
    menu->Update(1000);
    // The text field keeps the characters of its HTML text.
    EXPECT_EQ(Text(menu, "Events.btnGoals_AR.txt.txt_Time"), "00:00:59:59");
    world.goal = false;
    CEventsMenu::OnDailyGoalsChanged();
    EXPECT_EQ(Text(menu, "Events.btnGoals_AR.txt.txt_Time"), "--:--:--:--");
}

struct EventsActionCase {
    const char* name;
    int32_t returnType;
    const char* command;
    int32_t top;
    const char* ambience;
};

TEST_F(EventsMenu, AButtonActsAfterTheHideAnimationByItsReturnType) {
    const EventsActionCase cases[] = {
        {"arena from the main menu", 2, "btnArenaPressed", 8, "ambience off"},
        {"goals from the pause menu", 4, "btnGoalsPressed", 11, "ambience off"},
        {"back to the main menu", 2, "btnXPressed", 2, nullptr},
        {"an unknown return type stays", 7, "btnXPressed", 15, nullptr},
        {"an unknown return type makes no arena", 7, "btnArenaPressed", 15, "ambience off"},
    };
    for (const EventsActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        world.log.clear();
        Push(new menutest::StubState(4));
        Open(c.returnType);
        menu->OnCommand(c.command, "");
        EXPECT_EQ(menu->ChosenAction() != 0, true);
        EXPECT_EQ(TopTypeAfter(20), c.top);
        EXPECT_EQ(Logged("ambience off"), c.ambience != nullptr);
    }
}

TEST_F(EventsMenu, LinksSevenAndSixChooseTheirButtonAndOthersAreCleared) {
    const struct {
        int32_t link;
        int32_t chosen;
    } cases[] = {{7, CEventsMenu::kActionGoals}, {6, CEventsMenu::kActionArena}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        Push(new menutest::StubState(2));
        Open();
        menu->SetNavTarget(c.link);
        menu->Update(0);
        EXPECT_EQ(menu->ChosenAction(), c.chosen);
        EXPECT_EQ(menu->GetNavTarget(), -1);
    }
}

}  // namespace
