// The birth-date screen on a movie with its dialog, date bar, help panel and
// a root "QJ_Birth_setDate" that records its arguments: the date the movie
// reports, the panels each button shows, the date sent to a server that
// refuses it twice, and the pop once the server took it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "birth_date_menu.h"
#include "online_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "ui/player/player.h"
#include "ui_fixture.h"

namespace {

using uitest::UiFixture;

// A panel with a "show" and a "hide" label.
constexpr char kBirthDateMovie[] = R"(<movie rate="30" width="1136" height="640">
  <sprite id="1" frames="2">
    <frame><label name="show"/><action>Stop
End</action></frame>
    <frame><label name="hide"/><action>Stop
End</action></frame>
  </sprite>
  <sprite id="2" frames="3">
    <frame>
      <place depth="1" id="1" name="BAR"/>
      <place depth="2" id="1" name="PlayNow"/>
      <place depth="3" id="1" name="Help"/>
      <label name="show"/>
      <action>Stop
End</action>
    </frame>
    <frame><label name="hide"/></frame>
    <frame><action>Stop
End</action></frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="BrithDate"/>
    <action>Push "calls" ""
SetVariable
DefineFunction "QJ_Birth_setDate" "y" "m" "d" {
  Push "_root.calls"
  Push "_root.calls"
  GetVariable
  Push "y"
  GetVariable
  Add2
  Push "|"
  Add2
  Push "m"
  GetVariable
  Add2
  Push "|"
  Add2
  Push "d"
  GetVariable
  Add2
  Push ";"
  Add2
  SetVariable
}
Stop
End</action>
  </frame>
</movie>)";

// A game server that refuses the first `refusals` dates, answering on the
// next update as the session does.
class DateServer final : public COnlineManager {
public:
    int32_t refusals = 0;
    std::vector<std::string> dates;
    std::vector<ResultCompletion> waiting;

    void Update(int32_t) override {
        std::vector<ResultCompletion> due;
        due.swap(waiting);
        for (auto& done : due) {
            done(static_cast<int32_t>(dates.size()) <= refusals ? ONLINE_RESULT_TIMED_OUT : 0);
        }
    }
    void SendKeepAlive(std::function<void()>) override {}
    void UploadPlayTime(int32_t, ResultCompletion) override {}
    void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}
    void SendBirthday(int32_t y, int32_t m, int32_t d, ResultCompletion done) override {
        dates.push_back(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
        waiting.push_back(std::move(done));
    }
};

// The screen under the birth date.
struct BaseMenu final : CMenuBase {
    BaseMenu() { SetScreenType(2); }
    bool IsType(int32_t type) const override { return type == 2; }
    bool OnFirstUpdate() override { return false; }
};

class BirthDate : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_BrithDate.xxx", kBirthDateMovie);
        CStateMachine::GetGlobal().PushState(new BaseMenu());
        CStateMachine::GetGlobal().Update(0);
        menu = new CBirthDateMenu();
        CStateMachine::GetGlobal().PushState(menu);
        CStateMachine::GetGlobal().Update(0);
        ASSERT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        ASSERT_NE(menu->GetMovie(), nullptr);
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        UiFixture::TearDown();
    }
    swf::CharacterHandle Clip(const char* path) { return menu->GetMovie()->FindCharacter(path); }
    std::string Calls() {
        swf::CharacterHandle root(menu->GetMovie()->GetPlayer()->getRootClip());
        return root.getMember(swf::SwfString("calls")).toString().c_str();
    }
    // One frame: the server answers, then the machine updates its top.
    void Frame(int32_t ms = 100) {
        server.Update(ms);
        CStateMachine::GetGlobal().Update(ms);
    }

    DateServer server;
    CBirthDateMenu* menu = nullptr;
};

TEST(BirthDateParse, ReadsTheFirstThreeDashSeparatedPartsAsDecimals) {
    struct Row {
        const char* text;
        int32_t year, month, day;
    };
    const Row rows[] = {
        {"1990-7-15", 1990, 7, 15},
        {"1990-07-08", 1990, 7, 8},
        {"1990", 1990, 0, 0},
        {"1990-7", 1990, 7, 0},
        {"", 0, 0, 0},
        {"--", 0, 0, 0},
        {"a-b-c", 0, 0, 0},
        {"1-2-3-4", 1, 2, 3},
        {"99999999999-1-1", 2147483647, 1, 1},
        {"123456789012345678901234567890123456789-2-3", 2147483647, 2, 3},
    };
    for (const Row& row : rows) {
        int32_t y = -1, m = -1, d = -1;
        CBirthDateMenu::ParseBirthDay(row.text, y, m, d);
        EXPECT_EQ(y, row.year) << row.text;
        EXPECT_EQ(m, row.month) << row.text;
        EXPECT_EQ(d, row.day) << row.text;
    }
}

TEST_F(BirthDate, EntryShowsTheDateBarAndTheHelpPanelComesAndGoes) {
    EXPECT_TRUE(Clip("BrithDate").isVisible());
    EXPECT_TRUE(Clip("BrithDate.BAR").isVisible());
    EXPECT_FALSE(Clip("BrithDate.PlayNow").isVisible());
    EXPECT_FALSE(Clip("BrithDate.Help").isVisible());
    menu->OnCommand("btnHelpPressed", "BrithDate");
    EXPECT_FALSE(Clip("BrithDate.BAR").isVisible());
    EXPECT_TRUE(Clip("BrithDate.Help").isVisible());
    // Only the help panel's OK brings the picker back.
    menu->OnCommand("btnOkPressed", "Other");
    EXPECT_TRUE(Clip("BrithDate.Help").isVisible());
    EXPECT_EQ(Calls(), "");
    menu->OnCommand("btnOkPressed", "Help");
    EXPECT_FALSE(Clip("BrithDate.Help").isVisible());
    EXPECT_TRUE(Clip("BrithDate.BAR").isVisible());
    EXPECT_EQ(Calls(), "2014|3|6;");
}

TEST_F(BirthDate, ARefusedDateIsResentAfterAPauseAndTheTakenOnePopsTheScreen) {
    server.refusals = 2;
    menu->OnCommand("SetBirthDay", "1990-7-15");
    // FadeOut before any answer pops nothing.
    menu->OnCommand("FadeOut", "");
    menu->OnCommand("btnOkRPressed", "BrithDate");
    ASSERT_EQ(server.dates, std::vector<std::string>{"1990-7-15"});
    EXPECT_EQ(CSystemPopupManager::GetInstance()->GetWaitingReasons() & 1u, 1u);
    // Refused: not sent again on the next frames, but after 1 s, then 2 s.
    Frame();
    Frame();
    EXPECT_EQ(server.dates.size(), 1u);
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    EXPECT_EQ(server.dates.size(), 2u);
    for (int i = 0; i < 25; ++i) {
        Frame();
    }
    EXPECT_EQ(server.dates.size(), 3u);
    Frame();  // the third is taken
    EXPECT_EQ(menu->ChosenAction(), CBirthDateMenu::kActionPop);
    EXPECT_EQ(CSystemPopupManager::GetInstance()->GetWaitingReasons() & 1u, 0u);
    // The dialog plays its "hide" animation.
    EXPECT_GE(Clip("BrithDate").getCurrentFrame(), Clip("BrithDate").getFrameOfLabel("hide"));
    EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    menu->OnCommand("FadeOut", "");
    Frame();
    Frame();
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(2));
    EXPECT_EQ(server.dates.size(), 3u);
}

TEST_F(BirthDate, ConfirmingBeforeAnyDateSendsZeros) {
    menu->OnCommand("btnOkRPressed", "BrithDate");
    EXPECT_EQ(server.dates, std::vector<std::string>{"0-0-0"});
}

}  // namespace
