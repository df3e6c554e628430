// The menu base: movie commands reaching the current state, the input it
// passes on or drops, the cooldown, the screen trail and what each move
// reports to the store-state tracker, numbers written into clips, and the
// clips a tutorial leaves enabled.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kqf/event.h"
#include "menu_base.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "swf_screen.h"
#include "ui/player/player.h"
#include "ui_fixture.h"

namespace {

using uitest::UiFixture;

// Frame 2 of the root sends three commands: one without an argument, one
// with a text argument and one whose argument is a number.
constexpr char kMenuMovie[] = R"(<movie rate="10" width="960" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="0"/>
  <sprite id="3" frames="1"><frame/></sprite>
  <sprite id="2" frames="1">
    <frame>
      <place depth="1" id="3" name="btnSkill"/>
      <place depth="2" id="3" name="btnMap"/>
      <place depth="3" id="1" name="coins"/>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="igm"/>
    <place depth="2" id="2" name="shop"/>
    <place depth="3" id="1" name="title"/>
    <place depth="4" id="3" name="btnBack"/>
  </frame>
  <frame>
    <action>Push "one" 1 "FScommand"
CallFunction
Pop
Push "argument" "two" 2 "FScommand"
CallFunction
Pop
Push 5 "three" 2 "FScommand"
CallFunction
Pop
Push 7 1 "FScommand"
CallFunction
Pop
Stop
End</action>
  </frame>
</movie>)";

struct TestMenu : CMenuBase {
    explicit TestMenu(int32_t type, bool withMovie = true, const char* movie = "menu.swf")
        : mWithMovie(withMovie), mMovie(movie) {
        SetScreenType(type);
    }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    bool OnFirstUpdate() override { return false; }
    int32_t OnEnter() override {
        if (mWithMovie) {
            auto* screen = new CSwfScreen(this);
            SetScreen(screen);
            screen->CreateMovie();
            screen->GetMovie()->Load(mMovie);
        }
        return CMenuBase::OnEnter();
    }
    void OnCommand(const char* command, const char* argument) override {
        commands.push_back(std::string(command) + "(" + argument + ")");
        CMenuBase::OnCommand(command, argument);
    }
    std::vector<std::string> commands;
    bool mWithMovie;
    const char* mMovie;
};

std::vector<std::tuple<int32_t, int32_t, bool>> gReports;

void Record(int32_t from, int32_t to, bool flag) {
    gReports.emplace_back(from, to, flag);
}

class MenuBase : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("menu.xxx", kMenuMovie);
        CMenuBase::SetEventManager(&events);
        CMenuBase::SetStoreStateReporter(Record);
        gReports.clear();
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        CMenuBase::SetStoreStateReporter(nullptr);
        CMenuBase::SetEventManager(nullptr);
        UiFixture::TearDown();
    }
    static kqf::TouchEvent Touch(uint16_t type, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(5, 5);
        return event;
    }
    kqf::EventManager events;
};

TEST_F(MenuBase, MovieCommandsReachTheCurrentState) {
    // With no current state the commands go nowhere.
    {
        TestMenu loose(2);
        loose.OnEnter();
        uitest::gFrameMs = 100;
        loose.Update(100);
        uitest::gFrameMs = 33;
        EXPECT_TRUE(loose.commands.empty());
        loose.OnExit();
    }
    auto* menu = new TestMenu(2);
    menu->ChangeScreen(menu, false);
    // ChangeState with an empty stack does nothing: push the first menu.
    CStateMachine::GetGlobal().PushState(menu);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    uitest::gFrameMs = 100;
    menu->Update(100);
    uitest::gFrameMs = 33;
    // One argument gives an empty one; a number is no text; a command that
    // is no text sends nothing.
    EXPECT_EQ(menu->commands, (std::vector<std::string>{"one()", "two(argument)", "three()"}));
    CStateMachine::GetGlobal().PopAll();
}

TEST_F(MenuBase, PassesTouchesAndKeyDownToTheMovieOnly) {
    TestMenu menu(2);
    menu.OnEnter();
    CSwfMovie* movie = menu.GetMovie();
    ASSERT_NE(movie, nullptr);
    kqf::TouchEvent began = Touch(kqf::IET_TOUCHPAD_BEGAN, 4);
    EXPECT_FALSE(menu.OnEvent(began));
    EXPECT_EQ(movie->GetActiveTouchId(), 4);
    kqf::TouchEvent ended = Touch(kqf::IET_TOUCHPAD_ENDED, 4);
    menu.OnEvent(ended);
    EXPECT_EQ(movie->GetActiveTouchId(), -1);
    kqf::KeyEvent up{};
    up.type = kqf::IET_KEY_RELEASED;
    EXPECT_FALSE(menu.OnEvent(up));
    // A cooldown drops input and falls by 30 each update.
    menu.SetInputCooldown(60);
    kqf::TouchEvent again = Touch(kqf::IET_TOUCHPAD_BEGAN, 5);
    menu.OnEvent(again);
    EXPECT_EQ(movie->GetActiveTouchId(), -1);
    menu.Update(0);
    EXPECT_EQ(menu.GetInputCooldown(), 30);
    menu.Update(0);
    EXPECT_EQ(menu.GetInputCooldown(), 0);
    menu.Update(0);
    EXPECT_EQ(menu.GetInputCooldown(), 0);
    menu.OnEvent(again);
    EXPECT_EQ(movie->GetActiveTouchId(), 5);
    menu.OnExit();
    EXPECT_EQ(menu.GetScreen(), nullptr);
    // The popups the menu made outlive it, and their movie keeps the
    // runtime running.
    EXPECT_TRUE(swf::swfRuntimeStarted());
    delete CSystemPopupManager::GetInstance();
    EXPECT_FALSE(swf::swfRuntimeStarted());
}

TEST_F(MenuBase, WritesFormattedNumbersIntoClips) {
    struct Case {
        int32_t language;
        const char* shown;
    } const kCases[] = {
        {0, "1,234,567"},
        {2, "1.234.567"},
        {1, "1 234 567"},
        {12, "<span dir='ltr'>1,234,567</span>"},
    };
    UseTexts({{"UI", {{"Play", "Play"}}}}, 0);
    TestMenu menu(2);
    menu.OnEnter();
    swf::CharacterHandle coins = menu.GetMovie()->FindCharacter("igm.coins");
    ASSERT_TRUE(coins.isValid());
    for (const Case& c : kCases) {
        texts->SetLanguage(c.language);
        menu.OnCommand("transFormatNumber", "igm.coins|1234567");
        EXPECT_STREQ(coins.getText().c_str(), c.shown) << c.language;
    }
    // Without the '|' there is no number; other commands are not the base's.
    coins.setText("kept");
    menu.OnCommand("transFormatNumber", "igm.coins");
    menu.OnCommand("formatNumber", "igm.coins|5");
    EXPECT_STREQ(coins.getText().c_str(), "kept");
    menu.OnExit();
}

TEST_F(MenuBase, EnableOnlyLeavesThePathsAndTheirAncestors) {
    TestMenu menu(3);
    menu.OnEnter();
    CSwfMovie* movie = menu.GetMovie();
    menu.EnableOnly({});
    for (const char* path : {"igm", "shop", "btnBack", "igm.btnSkill", "igm.btnMap"}) {
        EXPECT_TRUE(movie->FindCharacter(path).isEnabled()) << path;
    }
    menu.EnableOnly({"igm.btnSkill"});
    struct Case {
        const char* path;
        bool enabled;
    } const kCases[] = {
        {"igm", true},   {"igm.btnSkill", true}, {"igm.btnMap", false},
        {"shop", false}, {"btnBack", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(movie->FindCharacter(c.path).isEnabled(), c.enabled) << c.path;
    }
    swf::CharacterHandle shop = movie->FindCharacter("shop");
    CMenuBase::EnableTree(shop);
    EXPECT_TRUE(movie->FindCharacter("shop").isEnabled());
    menu.OnExit();
}

// A menu whose movie is cut would leave the player on a screen with nothing
// to press: at its first update it goes back to the menu below. One whose
// movie loaded stays.
TEST_F(MenuBase, AMenuWhoseMovieDidNotLoadGoesBackAtOnce) {
    const std::vector<uint8_t> whole = uitest::CompileMovie(kMenuMovie);
    files.files["cut.xxx"] = std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2);
    CStateMachine& machine = CStateMachine::GetGlobal();
    auto* opener = new TestMenu(2, false);
    opener->PushScreen(opener);
    machine.Update(0);
    auto* broken = new TestMenu(5, true, "cut.swf");
    opener->PushScreen(broken);
    machine.Update(0);
    ASSERT_EQ(machine.GetCurrentState(), broken);
    broken->Update(33);
    machine.Update(0);
    EXPECT_EQ(machine.GetCurrentState(), opener);
    ASSERT_EQ(CMenuBase::ScreenTrail().size(), 1u);
    EXPECT_EQ(CMenuBase::ScreenTrail().back(), opener);

    auto* good = new TestMenu(5);
    opener->PushScreen(good);
    machine.Update(0);
    good->Update(33);
    machine.Update(0);
    EXPECT_EQ(machine.GetCurrentState(), good);
    machine.PopAll();
}

// A menu that drops its movie from a command the movie sends: the command
// arrives inside the movie's advance, and the player holds itself until the
// advance is over, so the frame script runs on to its later commands.
struct UnloadingMenu : TestMenu {
    using TestMenu::TestMenu;
    void OnCommand(const char* command, const char* argument) override {
        TestMenu::OnCommand(command, argument);
        if (std::string(command) == "one" && GetMovie() != nullptr) {
            GetMovie()->Unload();
        }
    }
};

TEST_F(MenuBase, AMovieUnloadedByItsOwnCommandFinishesItsAdvance) {
    auto* menu = new UnloadingMenu(2);
    menu->PushScreen(menu);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    uitest::gFrameMs = 100;
    menu->Update(100);
    uitest::gFrameMs = 33;
    EXPECT_EQ(menu->commands, (std::vector<std::string>{"one()", "two(argument)", "three()"}));
    ASSERT_NE(menu->GetMovie(), nullptr);
    EXPECT_EQ(menu->GetMovie()->GetPlayer(), nullptr);
    menu->Update(33);  // harmless without a movie
    CStateMachine::GetGlobal().PopAll();
}

TEST_F(MenuBase, TrailMovesReportToTheStoreTracker) {
    using Report = std::tuple<int32_t, int32_t, bool>;
    std::vector<CMenuBase*>& trail = CMenuBase::ScreenTrail();
    // A push onto an empty trail comes from -1 and leaves the entered-from
    // type alone.
    auto* main = new TestMenu(2, false);
    main->PushScreen(main);
    EXPECT_EQ(gReports.back(), Report(-1, 2, false));
    EXPECT_EQ(main->GetEnteredFromType(), 0);
    CStateMachine::GetGlobal().Update(0);
    auto* shop = new TestMenu(6, false);
    shop->SetEntryOverride(111900);
    main->PushScreen(shop);
    EXPECT_EQ(gReports.back(), Report(111900, -1, true));
    EXPECT_EQ(shop->GetEntryOverride(), 111900) << "a push keeps the override";
    EXPECT_EQ(shop->GetEnteredFromType(), 2);
    CStateMachine::GetGlobal().Update(0);
    // Popping a menu whose override is a store location reports the plain
    // move back.
    shop->SetEntryOverride(111830);
    shop->PopScreen();
    EXPECT_EQ(gReports.back(), Report(6, 2, false));
    EXPECT_EQ(main->GetEnteredFromType(), 6);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_EQ(trail.size(), 1u);

    struct Case {
        int32_t outgoing;
        int32_t incoming;
        Report report;
    } const kCases[] = {
        {-1, -1, Report(2, 5, false)},          {111900, -1, Report(-1, 111900, true)},
        {111828, -1, Report(2, 5, false)},      {111830, 111777, Report(111777, -1, true)},
        {-1, 111777, Report(111777, -1, true)},
    };
    for (const Case& c : kCases) {
        auto* current = static_cast<TestMenu*>(trail.back());
        current->SetEntryOverride(c.outgoing);
        auto* next = new TestMenu(5, false);
        next->SetEntryOverride(c.incoming);
        current->ChangeScreen(next, true);
        EXPECT_EQ(gReports.back(), c.report) << c.outgoing << " " << c.incoming;
        EXPECT_EQ(next->GetEntryOverride(), -1);
        EXPECT_EQ(next->GetEnteredFromType(), current == main ? 2 : 5);
        // The next case starts from a main menu again.
        auto* back = new TestMenu(2, false);
        next->ChangeScreen(back, true);
        main = back;
        ASSERT_EQ(trail.size(), 1u);
    }
    // A one-entry trail pops to empty, reports nothing and still pops.
    const size_t reports = gReports.size();
    main->PopScreen();
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(gReports.size(), reports);
    CStateMachine::GetGlobal().Update(0);
    EXPECT_EQ(CStateMachine::GetGlobal().GetDepth(), 0);
}

}  // namespace
