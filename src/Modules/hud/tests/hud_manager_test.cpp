// The HUD manager's widget table on a movie holding every root clip, the
// update and touch order with suspension, the mission reset, the cash
// report, and the screen fade's runs, pauses and drawing.
#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "game_services.h"
#include "game_state.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "later_managers.h"
#include "state_machine.h"
#include "vertix/video/null_driver.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Built from the manager's own table, so a new row brings its clips along without a change here.
// Rows may leave either name null, and those are passed over. Frame 0 carries no label, which lets
// a test tell a clip that was sent to "show" on frame 1 from one that was never touched.
std::vector<ClipSpec> EveryRootClip() {
    std::vector<ClipSpec> clips;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        for (const char* clip : {HudWidgetRow(i).clip, HudWidgetRow(i).secondClip}) {
            if (clip != nullptr) {
                clips.push_back({clip, 3, {{1, "show"}, {2, "hide"}}});
            }
        }
    }
    return clips;
}

// Records what the manager asks of it under its own name.
struct LoggingWidget : CHudWidget {
    // Inside the parentheses the names mean the parameters, outside them the members. The log is
    // kept by reference, so the test's vector must live as long as updates and touches can reach
    // the widget.
    LoggingWidget(std::vector<std::string>& log, std::string name, bool takes)
        : log(log), name(std::move(name)), takes(takes) {}
    void Update(int32_t ms) override { log.push_back(name + " update " + std::to_string(ms)); }
    // Logs before answering, so the log shows who was asked even when the touch is declined.
    bool OnTouch(const kqf::CoreEvent&) override {
        log.push_back(name + " touch");
        return takes;
    }
    std::vector<std::string>& log;
    std::string name;
    bool takes;
};

// Members are destroyed in reverse order, so the manager and its widgets go before the movie they
// are bound to. Keep the movie declared first.
class HudManagerTable : public ::testing::Test {
protected:
    ClipTreeMovie hud{EveryRootClip()};
    CHudManager manager;
};

TEST_F(HudManagerTable, EveryRowHasItsWidgetOnItsRootClip) {
    // Constructing the manager is enough to make it the instance, but its rows stay empty until
    // CreateWidgets is given a movie.
    EXPECT_EQ(CHudManager::GetInstance(), &manager);
    EXPECT_EQ(manager.GetWidget(0), nullptr);
    manager.CreateWidgets(&hud.movie);
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        CHudWidget* widget = manager.GetWidget(i);
        // An ASSERT, because the lines below dereference the widget.
        ASSERT_NE(widget, nullptr) << i;
        // The skill icons' frame, the grapple sight, the quest bubble, the
        // hit-point ring, the sights panel and the mail notifier start shown.
        EXPECT_EQ(widget->IsVisible(),
                  i == 5 || i == 17 || i == 18 || i == 21 || i == 28 || i == 29)
            << i;
        // The mail notifier and the photo widget show their panels
        // themselves and bind no clip of their own.
        EXPECT_EQ(widget->Clip().isValid(), HudWidgetRow(i).clip != nullptr && i != 29 && i != 44)
            << i;
    }
    // The quick-time panels with their numbers; the other rows are none.
    const std::vector<std::pair<int32_t, int32_t>> qte = {
        {11, 9},  {12, -1}, {13, -1}, {14, -1}, {16, 10}, {24, 11}, {25, 13},
        {26, -1}, {27, 14}, {28, 15}, {30, 16}, {31, 17}, {33, 18}};
    // A number of -1 still belongs to a real quick-time panel; it is the value GetIndex answers
    // for that row.
    for (const auto& [index, number] : qte) {
        auto* panel = dynamic_cast<CHudQteWidget*>(manager.GetWidget(index));
        ASSERT_NE(panel, nullptr) << index;
        EXPECT_EQ(panel->GetIndex(), number) << index;
    }
    // The list above proves that the named rows are panels. Counting over the whole table proves
    // that no other row is one, so a new panel needs both an entry there and a higher total here.
    int32_t panels = 0;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        panels += dynamic_cast<CHudQteWidget*>(manager.GetWidget(i)) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(panels, 13);
    // Rows the spot checks name by their classes and clips.
    struct Row {
        int32_t index;
        const char* className;
        const char* clip;
        const char* second;
    };
    for (const Row& row :
         {Row{0, "CHudComboWidget", "Combo", nullptr},
          Row{15, "CHudQteCircleGroupWidget", nullptr, nullptr},
          Row{22, "CHudCountdown", "timebar", nullptr},
          Row{31, "CHudRateQteWidget", "QTE.QTE_16", "QTE.QTE_rate"},
          Row{37, "CHudSkillTipWidget", "Skill", nullptr},
          Row{44, "CHudPhotoWidget", "Photo0", "Photo1"},
          Row{68, "CHudCoinChangeWidget", "CoinChange.Satisfaction", "CoinChange.Satisfaction1"},
          Row{70, "CHudSideMailWidget", "SideMail", nullptr},
          Row{71, "CHudItemBagWidget", "IconBag", nullptr},
          Row{73, "CHudItemVialWidget", "RedVial_1", nullptr}}) {
        const SHudWidgetRow& table = HudWidgetRow(row.index);
        EXPECT_STREQ(table.className, row.className);
        // A null name is compared as "", so a row without a clip matches an expectation of
        // nullptr. Row 15 has neither clip, row 0 has one and row 44 has two.
        EXPECT_STREQ(table.clip == nullptr ? "" : table.clip, row.clip == nullptr ? "" : row.clip);
        EXPECT_STREQ(table.secondClip == nullptr ? "" : table.secondClip,
                     row.second == nullptr ? "" : row.second);
    }
    // Showing a row's widget plays its clip's "show".
    manager.GetWidget(22)->Show();
    // EveryRootClip puts "show" on frame 1.
    EXPECT_EQ(hud.Frame("timebar"), 1);
    manager.DestroyWidgets();
    // After DestroyWidgets the lookup by index and the accessor for the row both answer null, so a
    // widget pointer must be fetched again after the table is rebuilt.
    EXPECT_EQ(manager.GetWidget(22), nullptr);
    EXPECT_EQ(manager.GetWidget22(), nullptr);
}

TEST_F(HudManagerTable, IndexesOutsideTheTableAnswerNone) {
    manager.CreateWidgets(&hud.movie);
    // 73 is the last row, so 74 is the first index past the end. The two extreme values also catch
    // a range check that does arithmetic on the index and overflows.
    for (int32_t index : {-1, 74, 75, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(manager.GetWidget(index), nullptr) << index;
    }
    EXPECT_EQ(manager.GetWidget(73), manager.GetWidget73());
    EXPECT_EQ(manager.GetWidget(0), manager.GetWidget0());
    EXPECT_EQ(manager.GetWidget(56), manager.GetWidget56());
}

TEST_F(HudManagerTable, SuspensionStopsUpdatesButNotTouchesAndTheFirstTakerWins) {
    manager.CreateWidgets(&hud.movie);
    std::vector<std::string> log;
    // The manager takes ownership and the logging widget stands in the row from now on. It must
    // then be shown, because hidden widgets are skipped for updates and touches alike.
    manager.InstallWidget(0, std::make_unique<LoggingWidget>(log, "combo", false));
    manager.InstallWidget(38, std::make_unique<LoggingWidget>(log, "revive", true));
    manager.InstallWidget(60, std::make_unique<LoggingWidget>(log, "reward", true));
    for (int32_t i : {0, 38, 60}) {
        manager.GetWidget(i)->Show();
    }
    manager.Update(16);
    EXPECT_TRUE(manager.OnTouch(kqf::CoreEvent{}));
    // Both walks go up the rows. The touch passes row 0, which declines it, and stops at row 38,
    // which takes it, so row 60 is updated but never asked.
    EXPECT_EQ(log, (std::vector<std::string>{"combo update 16", "revive update 16",
                                             "reward update 16", "combo touch", "revive touch"}));
    log.clear();
    manager.SetSuspended(true);
    manager.Update(16);
    EXPECT_TRUE(manager.OnTouch(kqf::CoreEvent{}));
    EXPECT_EQ(log, (std::vector<std::string>{"combo touch", "revive touch"}));
    // Hidden widgets neither update nor see touches.
    log.clear();
    manager.SetSuspended(false);
    manager.GetWidget(38)->HideAnimated(false);
    manager.GetWidget(60)->HideAnimated(false);
    // A different step from the 16 above shows that the elapsed time is passed on unchanged. With
    // rows 38 and 60 hidden, the one logging widget left declines the touch, and OnTouch answers
    // false.
    manager.Update(33);
    EXPECT_FALSE(manager.OnTouch(kqf::CoreEvent{}));
    EXPECT_EQ(log, (std::vector<std::string>{"combo update 33", "combo touch"}));
}

TEST_F(HudManagerTable, AMissionEndHidesItsWidgets) {
    manager.CreateWidgets(&hud.movie);
    // Row 21 is the control: it is shown like the others but must survive the reset.
    for (int32_t i : {19, 22, 23, 26, 36, 21}) {
        manager.GetWidget(i)->Show();
    }
    manager.ResetMissionWidgets();
    for (int32_t i : {19, 22, 23, 26, 36}) {
        EXPECT_FALSE(manager.GetWidget(i)->IsVisible()) << i;
    }
    EXPECT_TRUE(manager.GetWidget(21)->IsVisible());
    // Without widgets it changes nothing.
    manager.DestroyWidgets();
    manager.ResetMissionWidgets();
}

// A report counts when its code is 0 or -25000, its cash is a number that fits and comNum is
// present. The wallet is then set, not raised: 50 coins and a report of 120 give 120, not 170.
// Anything else leaves the 50 in place, as the string "12" and the oversized 1e12 show.
TEST(HudManagerCash, TheWalletTakesTheReportedCashOnlyFromCompleteReports) {
    CEconomy economy;
    // The manager is never handed the economy; it has to find the one constructed above, which
    // therefore must exist during the calls.
    CHudManager manager;
    struct Case {
        int32_t code;
        const char* cash;  // null: no member
        bool combo;
        int32_t wallet;
    };
    const Case cases[] = {
        {0, "120", true, 120},   {-25000, "75", true, 75}, {1, "300", true, 50},
        {2, "300", true, 50},    {0, "300", false, 50},    {0, nullptr, true, 50},
        {0, "\"12\"", true, 50}, {0, "1e12", true, 50},    {0, "-5", true, -5},
    };
    for (const Case& c : cases) {
        economy.SetCoins(50);
        Json::Value object(Json::objectValue);
        if (c.cash != nullptr) {
            const std::string text = c.cash;
            // A leading quote marks a JSON string: the four characters of "12" with its quotes
            // lose the first and last and are stored as text. Plain numbers are stored as doubles,
            // so 120 arrives as 120.0 and must still be accepted.
            if (text.front() == '"') {
                object["cash"] = text.substr(1, text.size() - 2);
            } else {
                object["cash"] = std::stod(text);
            }
        }
        if (c.combo) {
            object["comNum"] = 4;
        }
        manager.OnCashResult(c.code, object);
        EXPECT_EQ(economy.GetCoins(), c.wallet) << c.code << " " << (c.cash ? c.cash : "none");
    }
    economy.SetCoins(50);
    // A report that is a bare string. Member lookups in the JSON library need an object, so the
    // type has to be tested before cash is looked for.
    manager.OnCashResult(0, Json::Value("cash"));
    EXPECT_EQ(economy.GetCoins(), 50);
}

// A state of one type on the game-flow machine.
struct TypedState final : CGameState {
    explicit TypedState(int32_t type) : type(type) {}
    // Answers for exactly one type, so Top can put the game into one known state at a time.
    bool IsType(int32_t t) const override { return t == type; }
    void Update(int32_t) override {}
    void Render() override {}
    int32_t type;
};

// The null driver keeping the rectangles it is asked to draw.
struct RectangleDriver final : vertix::video::CNullDriver {
    RectangleDriver() : CNullDriver(nullptr, 1136, 640) {}
    // Keeps rectangles and drops other draws. Of the four corner colours just the first is stored,
    // which is enough for a rectangle of one colour.
    void record2D(const S2DDraw& draw) override {
        if (draw.kind == S2DDraw::RECTANGLE) {
            colors.push_back(draw.colors[0].color);
            widths.push_back(draw.destination.getWidth());
        }
    }
    std::vector<uint32_t> colors;
    std::vector<int32_t> widths;
};

struct CommandLevel final : CLevel {
    void OnBackground() override {}
    void OnForeground() override {}
    void SetStreamingCameraPosition(float, float, float) override {}
};

class HudFadeRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from a fresh global machine, whatever an earlier test left on it.
        CStateMachine::DestroyGlobal();
        Top(kStateHud);
        CLevel::SetCurrent(&level);
        // The fades' commands reach the level's command screen, as the
        // application hands them.
        CHudFade::SetCommandRecorder([](const char* text) {
            // Looked up at each call, so a fade started while no level is current simply records
            // nothing.
            if (CLevel* current = CLevel::GetCurrent()) {
                current->SetCommandScreen(text);
            }
        });
        fade.SetScreenSize(1136, 640);
    }
    void TearDown() override {
        // The level is a member of the fixture and dies right after this, so the static pointer to
        // it has to be cleared first. The recorder and the photo query are static too and would
        // carry over into the next test.
        CLevel::SetCurrent(nullptr);
        CHudFade::SetCommandRecorder(nullptr);
        CHudFade::SetPhotoModeQuery(nullptr);
        CStateMachine::DestroyGlobal();
    }
    // Replaces the whole stack by one state. The update with 0 ms gives the machine its turn
    // without letting time pass.
    void Top(int32_t type) {
        CStateMachine& machine = CStateMachine::GetGlobal();
        machine.PopAll();
        machine.PushState(new TypedState(type));
        machine.Update(0);
    }
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            fade.Update(ms);
        }
    }
    CommandLevel level;
    CHudFade fade;
};

TEST_F(HudFadeRuns, AFadeInClearsFromBlackAndAFadeOutDarkens) {
    EXPECT_EQ(CHudFade::GetInstance(), &fade);
    HudFadeIn(&fade, 2000);
    EXPECT_EQ(level.CommandScreen(), "FadeIn:2000\n");
    EXPECT_EQ(fade.GetColor(), 0xFF000000u);
    Frames(10, 100);
    // Ten steps of 100 ms are half of the 2000 ms, so alpha has gone from 255 to 127.5.
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 127.5f);
    // Truncated, not rounded.
    EXPECT_EQ(fade.GetColor(), 0x7F000000u);
    Frames(10, 100);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    EXPECT_EQ(fade.GetColor(), 0u);
    // Only a step past the minimum ends the run.
    EXPECT_TRUE(fade.IsRunning());
    Frames(1, 100);
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);

    HudFadeOut(&fade, 300);
    EXPECT_EQ(level.CommandScreen(), "FadeOut:300\n");
    EXPECT_EQ(fade.GetColor(), 0u);
    Frames(1, 100);
    // One third of the run: 255 * 100 / 300 = 85, which is 0x55 in the top byte of the colour.
    EXPECT_EQ(fade.GetColor(), 0x55000000u);
    // Brings the total to 600 ms of a 300 ms fade. Alpha must stop at 255 instead of running on,
    // and the colour stays black after the run has ended.
    Frames(5, 100);
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_EQ(fade.GetColor(), 0xFF000000u);
    // A fade of no length only records its command.
    HudFadeIn(&fade, 0);
    EXPECT_EQ(level.CommandScreen(), "FadeIn:0\n");
    EXPECT_FALSE(fade.IsRunning());
    // Still the black left by the fade-out: a fade of length 0 does not touch the alpha.
    EXPECT_EQ(fade.GetColor(), 0xFF000000u);
    // Without a fade object the command is still recorded, and a negative length is written as
    // given.
    HudFadeIn(nullptr, -5);
    EXPECT_EQ(level.CommandScreen(), "FadeIn:-5\n");
}

TEST_F(HudFadeRuns, TheInGameMenuAndPhotoModeHoldTheFade) {
    HudFadeIn(&fade, 1000);
    Top(kStateInGameMenu);
    Frames(5, 100);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 255.0f);
    Top(kStateHud);
    // Static, so that the lambda can read it without a capture and see the later change to false.
    static bool photo = true;
    CHudFade::SetPhotoModeQuery([] { return photo; });
    Frames(5, 100);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 255.0f);
    photo = false;
    Frames(5, 100);
    // Five frames give exactly half of the 1000 ms, so the ten held frames before were not counted
    // and are not caught up.
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 127.5f);
}

TEST_F(HudFadeRuns, TheRectangleIsDrawnEveryFrameOnlyUnderTheHud) {
    vertix::Ref<RectangleDriver> driver{new RectangleDriver};
    fade.Render(driver.get());
    HudFadeOut(&fade, 100);
    // The first step reaches full alpha and the second ends the run, so the next Render shows that
    // the rectangle is still drawn after the fade is over.
    Frames(2, 100);
    fade.Render(driver.get());
    Top(kStateMainMenu);
    fade.Render(driver.get());
    Top(kStateHud);
    fade.Render(nullptr);
    // Four calls, two rectangles: a fully clear one before any fade, then the black one. The call
    // under the main menu and the one with a null driver draw nothing.
    EXPECT_EQ(driver->colors, (std::vector<uint32_t>{0u, 0xFF000000u}));
    EXPECT_EQ(driver->widths, (std::vector<int32_t>{1136, 1136}));
}

}  // namespace
