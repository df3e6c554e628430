// The pause menu on the demo's compiled pause-menu screen, over a
// recording world: entering and leaving (blur, timer speed, compose,
// purchase location), the chosen -> "FadeOut" -> pending protocol through
// the movie's own hide animation, the resume's sale, arena and chapter
// rules, the badges and the collection bar, the trace point's argument,
// the main-menu question and the screen's countdowns.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "../../ui/tests/compiled_screen.h"
#include "../../ui/tests/ui_fixture.h"
#include "hud_minimap.h"
#include "ingame_menu.h"
#include "ingame_menu_screen.h"
#include "ingame_menu_world.h"
#include "kqf/event.h"
#include "menu_screen_fixture.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"

namespace {

// The screens with their pictures, compiled once per test program: every
// case reads the same two.
std::vector<uint8_t> CompileScreen(const char* name) {
    // The bytes are copied out of the result that the once-per-program compile keeps. A failed
    // compile is reported with EXPECT, since gtest's ASSERT needs a function that returns nothing;
    // the test then goes on with whatever bytes there are.
    const uitest::CompiledScreen& screen =
        uitest::CompileScreenOnce(KQ_SCREEN_SOURCE_DIR, name, {KQ_SCREEN_PICTURE_DIR});
    EXPECT_TRUE(screen.ok) << screen.error;
    return screen.bytes;
}

// Stands for the screens around the menu. It does nothing but answer to its own type number, which
// is how RunUntilLeft finds out which screen came on top.
class Stub final : public CMenuBase {
public:
    explicit Stub(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

// Answers the menu's questions from plain fields that a test sets directly, and writes the calls
// that act on the world into one log, in the order they come. Tests compare the log's exact text,
// so a changed wording here breaks them. The blur is kept in a field instead.
struct World final : IIngameMenuWorld {
    std::vector<std::string> log;
    bool tutorial = false;
    int32_t step = -1;
    uint32_t flags = 0;
    bool arena = false;
    bool chapter = true;
    bool storeReady = true;
    // -2 is the mark that HasPromotion looks for, so a promotion with 0 seconds left would still
    // count as one.
    int32_t promotions[6] = {-2, -2, -2, -2, -2, -2};  // seconds left, -2: none
    int32_t leaderboardLeft = 7200;
    int32_t midnightLeft = 3600;
    bool reachable = true;
    int32_t unread = 0;
    float completion = 0.0f;
    float speed = 0.25f;
    bool music = false;
    float blur = -1.0f;
    int32_t nextTracePoint = 70;
    int32_t tracePoint = -1;
    CHudMiniMap miniMap;
    std::map<int32_t, IngameMapObject> objects;

    void Log(std::string line) { log.push_back(std::move(line)); }
    bool IsTutorialRunning() override { return tutorial; }
    int32_t GetTutorialStep() override { return step; }
    bool TestTutorialFlags(uint32_t f) override { return (flags & f) != 0; }
    void AdvanceTutorial(int32_t s) override {
        step = s;
        Log("tutorial " + std::to_string(s));
    }
    bool HasChapter() override { return chapter; }
    bool IsArenaRunning() override { return arena; }
    int32_t GetArenaBalance() override { return 4321; }
    int32_t GetCoins() override { return 1500; }
    float GetCollectionCompletion() override { return completion; }
    int32_t GetLeaderboardTimeLeft() override { return leaderboardLeft; }
    int32_t SecondsToUtcMidnight() override { return midnightLeft; }
    // The line is logged even when there is no point to remove, so it also comes before the first
    // point a test places. The id is needed for the minimap and the object table, so it is reset
    // to -1 last.
    void RemoveMapMarker() override {
        Log("remove trace point");
        miniMap.RemoveTarget(tracePoint, 48);
        objects.erase(tracePoint);
        tracePoint = -1;
    }
    // The id is not moved on: a point placed after another gets 70 again, and the tests can look
    // it up under that number. The coordinates are logged with two decimals, which hides float
    // noise from the comparison.
    int32_t SpawnMapMarker(float x, float y) override {
        char line[64];
        std::snprintf(line, sizeof line, "trace point %.2f %.2f", x, y);
        Log(line);
        tracePoint = nextTracePoint;
        objects[tracePoint] = IngameMapObject{x, y, 0.0f, false, 0.0f, 0.0f};
        return tracePoint;
    }
    CHudMiniMap* GetMiniMap() override { return &miniMap; }
    bool FindMapObject(int32_t id, IngameMapObject& object) override {
        auto found = objects.find(id);
        if (found == objects.end()) {
            return false;
        }
        object = found->second;
        return true;
    }
    bool IsStoreReady() override { return storeReady; }
    // The range check comes before the array is read, so a category outside 0 to 5 simply has no
    // promotion.
    bool HasPromotion(int32_t c) override { return c >= 0 && c < 6 && promotions[c] != -2; }
    int32_t GetPromotionSecondsLeft(int32_t c) override { return promotions[c]; }
    void SetPurchaseLocation(int32_t l) override { Log("location " + std::to_string(l)); }
    bool IsInternetReachable() override { return reachable; }
    void OpenNews() override { Log("news"); }
    void OpenCustomerCare() override { Log("customer care"); }
    int32_t GetUnreadNewsCount() override { return unread; }
    void PlaySound(const char* name) override { Log(std::string("sound ") + name); }
    void StartMapMusic() override {
        music = true;
        Log("music on");
    }
    void StopMapMusic() override {
        music = false;
        Log("music off");
    }
    bool IsMapMusicPlaying() override { return music; }
    float GetTimerSpeed() override { return speed; }
    // Stores the speed as well as logging it, so that GetTimerSpeed hands back what was last set
    // and a menu opened later finds that value.
    void SetTimerSpeed(float s) override {
        speed = s;
        char line[32];
        std::snprintf(line, sizeof line, "speed %.2f", s);
        Log(line);
    }
    void SetBlurFactor(float f) override { blur = f; }
    void PushCompose(const char* t) override { Log(std::string("compose ") + t); }
    void PopCompose() override { Log("compose off"); }
    void HideHudShopNotes() override { Log("hide shop notes"); }
    void ReturnToMainMenu() override { Log("main menu"); }
    // Logs the type and then the tab, so "make 6 2" is screen type 6 opened on tab 2. The stub
    // carries the same type, which lets a test check both the request and the screen that arrived.
    CMenuBase* MakeScreen(int32_t type, int32_t tab) override {
        Log("make " + std::to_string(type) + " " + std::to_string(tab));
        return new Stub(type);
    }
};

// Runs the menu in the real state machine above a stub of type 3, which plays the running game.
// Coming back to type 3 therefore means that the menu was left for the game.
class IngameMenu : public uitest::UiFixture {
protected:
    // The files, texts, world and event manager have to be in place before a menu is opened. The
    // stub is pushed last, because Push already runs the state machine once.
    void SetUp() override {
        UiFixture::SetUp();
        files.files["Iphone5_Igm.xxx"] = CompileScreen("Iphone5_Igm");
        files.files["Iphone5_Msg.xxx"] = CompileScreen("Iphone5_Msg");
        UseTexts(menutest::EnglishTexts(), 0);
        SetIngameMenuWorld(&world);
        CMenuBase::SetEventManager(&events);
        Push(new Stub(3));
    }
    // The states are destroyed while the world and the event manager are still set, because a menu
    // calls the world when it leaves. The trail holds plain pointers to those states and is
    // emptied before the next test.
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        SetIngameMenuWorld(nullptr);
        CMenuBase::SetEventManager(nullptr);
        UiFixture::TearDown();
    }
    // The trail is kept in step with the state machine by hand, so a test that pops a state must
    // pop the trail too. Update(0) applies the push without letting time pass.
    void Push(CMenuBase* menu) {
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
    }
    // Keeps the pointer in the member that At, Text, Y and RunUntilLeft work on, so those helpers
    // need an open menu.
    CIngameMenu* Open() {
        menu = new CIngameMenu();
        Push(menu);
        EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    // Frames until the top state is no longer the menu (at most 20).
    int32_t RunUntilLeft() {
        // Twenty frames of 33 ms are about 660 ms, the time the hide animation gets to finish. The
        // result is the type of the new top state, -1 if it has no type below 20 or there is no
        // state, and 4, the menu's own type, if the menu stayed.
        for (int32_t i = 0; i < 20; ++i) {
            CStateMachine::GetGlobal().Update(33);
            CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
            if (top != menu) {
                // The menu may be deleted once it is off the top, so the pointer is dropped here.
                // A test that comes back to the menu has to fetch it from the state machine again.
                menu = nullptr;
                for (int32_t type = 0; type < 20; ++type) {
                    if (top != nullptr && top->IsType(type)) {
                        return type;
                    }
                }
                return -1;
            }
        }
        return 4;
    }
    // Reports a wrong path by name, so that a failure in Text or Y points at the clip and not only
    // at the value read from it.
    swf::CharacterHandle At(const char* path) {
        swf::CharacterHandle clip = menu->GetMovie()->FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    std::string Text(const char* path) { return At(path).getText().c_str(); }
    double Y(const char* path) { return At(path).getMember(swf::SwfString("y")).toNumber(); }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : world.log) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }

    kqf::EventManager events;
    World world;
    CIngameMenu* menu = nullptr;
};

TEST_F(IngameMenu, EnteringSuspendsSlowMotionBlursInThreeSecondsAndLeavingRestoresTheSpeed) {
    Open();
    // The first three log lines fix the order of entry. The speed found, 0.25, has to be saved
    // before 1.00 is set, or leaving would restore the wrong one.
    EXPECT_EQ(world.log[0], "compose Compose_SmoothFilter");
    EXPECT_EQ(world.log[1], "speed 1.00");
    EXPECT_EQ(world.log[2], "location 155642");
    EXPECT_FLOAT_EQ(menu->SavedTimeSpeed(), 0.25f);
    EXPECT_TRUE(At("igm").isVisible());
    EXPECT_FALSE(At("igm.btnMe.Icon_1").isVisible());
    // No tutorial flag and no unlocked skills: the skill button is off.
    EXPECT_FALSE(At("igm.btnSkill").isEnabled());
    EXPECT_EQ(At("igm.btnSkill").getCurrentFrame(), 1);
    // The field still shows dashes although the countdown behind it is already set, as the check
    // of its milliseconds below shows.
    EXPECT_EQ(Text("igm.btnEvents.txt._txt"), "--:--:--:--");
    EXPECT_DOUBLE_EQ(Y("igm.btnLab.txt.STR_UI_UI_Button_Shop"), -19.0);
    EXPECT_EQ(Text("HudScore.Score_txt.Score_txt._txt"), "1,500");
    // The events countdown is the nearer of the leaderboard's end and
    // midnight.
    EXPECT_EQ(menu->GetIgmScreen()->CountdownMs(CIngameMenuScreen::kEventsCountdown), 3600000);

    // The blur grows by 1 for a second of updates and is held at 3, which is why the fourth second
    // changes nothing.
    for (float expected : {1.0f, 2.0f, 3.0f, 3.0f}) {
        menu->Update(1000);
        EXPECT_FLOAT_EQ(world.blur, expected);
    }
    EXPECT_TRUE(world.music);
    EXPECT_EQ(RunUntilLeft(), 4) << "nothing chosen, nothing happens";
    // Back to the game: the music stops, the compose goes, the speed
    // found on entry comes back.
    menu->OnCommand("btnXPressed", "");
    // Cleared after the command, so that the comparison below covers just what leaving does, in
    // its exact order.
    world.log.clear();
    EXPECT_EQ(RunUntilLeft(), 3);
    EXPECT_EQ(world.log, (std::vector<std::string>{"music off", "compose off", "speed 0.25"}));

    // A second menu starts its blur from 0 again.
    Open();
    // The first menu ended with a blur of 3, so a 0 here shows that the value is not carried over
    // from one menu to the next.
    EXPECT_FLOAT_EQ(world.blur, 0.0f);
}

// One button: the command its movie sends, the state it must lead to and one line the world must
// have logged on the way.
struct ActionCase {
    const char* command;
    int32_t type;  // the top state afterwards
    const char* logged;
};

TEST_F(IngameMenu, EachButtonLeavesThroughTheMoviesHideAnimationOrAtOnce) {
    // The logged text repeats the expected type and adds the tab: the skill and combo buttons both
    // lead to type 7 and differ only in tab 0 or 1. The back button makes no screen, so its row
    // looks for the music being stopped.
    const ActionCase cases[] = {
        {"btnOptionPressed", 5, "make 5 1"},   {"btnSkillPressed", 7, "make 7 0"},
        {"btnComboPressed", 7, "make 7 1"},    {"btnSocialPressed", 9, "make 9 0"},
        {"btnLabPressed", 6, "make 6 2"},      {"btnTargetPressed", 11, "make 11 0"},
        {"btnGoPressed", 8, "make 8 0"},       {"btnEventsPressed", 15, "make 15 0"},
        {"btnAddPressed", 10, "make 10 0"},    {"btnStarPressed", 16, "make 16 0"},
        {"btnIgmBackPressed", 3, "music off"},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.command);
        Open();
        world.log.clear();
        menu->OnCommand(c.command, "");
        // Exactly one of the two actions is set after a command. A pending one is carried out
        // directly, while a chosen one waits until the movie's "FadeOut" moves it to pending.
        const bool direct = menu->PendingAction() != 0;
        EXPECT_EQ(direct, menu->ChosenAction() == 0);
        EXPECT_EQ(RunUntilLeft(), c.type);
        EXPECT_TRUE(Logged(c.logged));
        // Only the way back to the game stops the map music.
        EXPECT_EQ(Logged("music off"), c.type == 3);
        if (std::string(c.command) == "btnLabPressed") {
            EXPECT_TRUE(Logged("hide shop notes"));
        }
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        // Types 10 and 16 lie above the menu, so popping them must bring the menu back. Its
        // pending action has to be 0 by then, or the same screen would open again at once.
        if (c.type == 10 || c.type == 16) {
            // Pushed: the menu stays below and takes over again.
            CStateMachine::GetGlobal().PopState();
            CMenuBase::ScreenTrail().pop_back();
            CStateMachine::GetGlobal().Update(0);
            menu = static_cast<CIngameMenu*>(CStateMachine::GetGlobal().GetCurrentState());
            ASSERT_TRUE(menu->IsType(4));
            EXPECT_EQ(menu->PendingAction(), 0);
            top = menu;
        }
        // Brings the stack back to the game stub for the next row. After the back button it is
        // already there, and popping once more would remove the stub itself.
        if (top != nullptr && !top->IsType(3)) {
            CStateMachine::GetGlobal().PopState();
            CMenuBase::ScreenTrail().pop_back();
            CStateMachine::GetGlobal().Update(0);
        }
        ASSERT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(3));
    }
}

// The go button sets pending action 11 directly and leaves the chosen one at 0. A "FadeOut" that
// arrives before the next frame copies that 0 over the 11, so the menu stays and screen 8 is not
// made.
TEST_F(IngameMenu, FadeOutOverwritesAPendingActionWithTheChosenOne) {
    Open();
    menu->OnCommand("btnGoPressed", "");
    EXPECT_EQ(menu->PendingAction(), 11);
    menu->OnCommand("FadeOut", "igm");
    EXPECT_EQ(menu->PendingAction(), 0);
    EXPECT_EQ(RunUntilLeft(), 4);
    EXPECT_FALSE(Logged("make 8 0"));
}

TEST_F(IngameMenu, ResumeTakesTheLongestSaleAndLocksTheMapInTheArenaOrBeforeTheStory) {
    // Of categories 0 and 5 the longer sale wins: 300 seconds give 300000 ms on the shop button.
    // If category 4 were read as well, the countdown would be 900000.
    world.promotions[0] = 120;
    world.promotions[5] = 300;
    world.promotions[4] = 900;  // not a category the menu looks at
    Open();
    CIngameMenuScreen* screen = menu->GetIgmScreen();
    EXPECT_TRUE(At("igm.btnLab.sale").isVisible());
    EXPECT_EQ(screen->CountdownMs(CIngameMenuScreen::kShopCountdown), 300000);
    EXPECT_EQ(screen->CountdownMs(CIngameMenuScreen::kSkillCountdown), 0);
    EXPECT_FALSE(menu->IsMapLocked());
    EXPECT_TRUE(At("igm.btnMainMenu").isVisible());
    EXPECT_FALSE(At("Hud_score2").isVisible());

    // A store that is not ready has no sale; the arena hides the main
    // menu and social buttons, shows its balance and locks the map.
    world.storeReady = false;
    world.arena = true;
    world.log.clear();
    // Called directly, since the menu is on top all the time. It shows that a resume works
    // everything out anew and also takes back what the first pass had shown.
    menu->OnResume();
    EXPECT_FALSE(At("igm.btnLab.sale").isVisible());
    EXPECT_EQ(screen->CountdownMs(CIngameMenuScreen::kShopCountdown), 0);
    EXPECT_TRUE(menu->IsMapLocked());
    EXPECT_TRUE(Logged("remove trace point"));
    EXPECT_FALSE(At("igm.btnMainMenu").isVisible());
    EXPECT_FALSE(At("igm.btnSocial").isVisible());
    EXPECT_TRUE(At("Hud_score2").isVisible());
    EXPECT_FALSE(At("HudScore").isVisible());
    menu->Update(33);
    EXPECT_EQ(Text("Hud_score2.Hudscore2._txt"), "4,321");

    // The arena is switched off at the same time, so it is the lack of a chapter alone that keeps
    // the map locked.
    world.arena = false;
    world.chapter = false;
    menu->OnResume();
    EXPECT_TRUE(menu->IsMapLocked());
    world.log.clear();
    menu->OnCommand("CreateTracePoint", "10|20");
    EXPECT_TRUE(world.log.empty()) << "locked: no point and no sound";
}

TEST_F(IngameMenu, BadgesShowTheUnreadCountAndTheBarItsWholePercent) {
    // 0.999 is 99.9 percent and is cut down to 99, not rounded, so the bar cannot read 100% before
    // the collection is complete. The clip's frame number is the same whole percent.
    world.completion = 0.999f;
    Open();
    EXPECT_EQ(At("igm.btnStar.IgmCollectionBar").getCurrentFrame(), 99);
    EXPECT_EQ(Text("igm.btnStar.IgmCollectionBar._txt"), "99%");
    EXPECT_DOUBLE_EQ(Y("igm.btnStar.IgmCollectionBar._txt"), -12.0);
    // The height of the text depends on the language, -12 before and -6 for language 11. It is set
    // together with the bar, so the bar has to be set again after the switch.
    texts->SetLanguage(11);
    menu->SetCollectionBar(40);
    EXPECT_DOUBLE_EQ(Y("igm.btnStar.IgmCollectionBar._txt"), -6.0);

    // Update asks for the unread count itself, so both badges follow a change without a resume, in
    // either direction.
    world.unread = 12;
    menu->Update(33);
    EXPECT_TRUE(At("igm.btnMe.Icon_1").isVisible());
    EXPECT_TRUE(At("Tarrow_man_pop.Gift.btnNews.Icon_1").isVisible());
    EXPECT_EQ(Text("igm.btnMe.Icon_1._txt"), "12");
    EXPECT_EQ(Text("Tarrow_man_pop.Gift.btnNews.Icon_1._txt"), "12");
    world.unread = 0;
    menu->Update(33);
    EXPECT_FALSE(At("igm.btnMe.Icon_1").isVisible());
    EXPECT_FALSE(At("Tarrow_man_pop.Gift.btnNews.Icon_1").isVisible());
}

// An argument as the movie sends it, two numbers with a bar between them, and the log line of the
// point it must create.
struct TraceCase {
    const char* argument;
    const char* point;  // null: refused
};

TEST_F(IngameMenu, ATracePointNeedsExactlyTwoNumbers) {
    Open();
    // The map is 1136 by 1841.15 and this world 2272 by 3682.3, so one map unit is two world units
    // on both axes.
    menu->GetIgmScreen()->SetWorldRect(-1136.0f, 1841.15f, 1136.0f, -1841.15f);
    // "120.5|-33" gives x = -1136 + 241 = -895 and y = 1841.15 + 66 = 1907.15. The negative y lies
    // above the map and is not pulled back to its edge. The refused rows have too few or too many
    // parts, or a part that is not a number.
    const TraceCase cases[] = {
        {"120.5|-33", "trace point -895.00 1907.15"},
        {"0|0", "trace point -1136.00 1841.15"},
        {"1|2|3", nullptr},
        {"abc|1", nullptr},
        {"5", nullptr},
        {"|", nullptr},
        {"", nullptr},
        {"7|", nullptr},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.argument);
        world.log.clear();
        menu->OnCommand("CreateTracePoint", c.argument);
        if (c.point == nullptr) {
            EXPECT_TRUE(world.log.empty());
            continue;
        }
        // The old point goes before the new one is made, so there is one point at most. That is
        // why the second accepted row still finds a single target of kind 48 on the minimap.
        EXPECT_EQ(world.log, (std::vector<std::string>{"sound ev_sfx_ui_map_place_checkpoint",
                                                       "remove trace point", c.point}));
        // On the map, and on the minimap too.
        EXPECT_TRUE(At("igm.map.TracePoint").isVisible());
        ASSERT_EQ(world.miniMap.GetTargets(48).size(), 1u);
        EXPECT_EQ(menu->GetIgmScreen()->Markers(48).count(70), 1u);
    }
    // The refused rows left the point of "0|0" standing. Pressing it removes it from the map, the
    // screen and the minimap alike.
    menu->OnCommand("TracePointPressed", "");
    EXPECT_FALSE(At("igm.map.TracePoint").isVisible());
    EXPECT_EQ(menu->GetIgmScreen()->TracePointId(), -1);
    EXPECT_TRUE(world.miniMap.GetTargets(48).empty());
}

// The compiled movie's map sends a tap as the place under the finger: on a
// map of twice the screen's width and height a tap at (300, 200) is 600 and
// 400 world units from the world's left-up corner.
TEST_F(IngameMenu, ATapOnTheMapPlacesTheTracePointUnderTheFinger) {
    Open();
    menu->GetIgmScreen()->SetWorldRect(-1136.0f, 1841.15f, 1136.0f, -1841.15f);
    CStateMachine::GetGlobal().Update(33);
    world.log.clear();
    // The press and the release get a frame of their own, so that the movie sees them one after
    // the other as a tap.
    for (uint16_t type : {kqf::IET_TOUCHPAD_BEGAN, kqf::IET_TOUCHPAD_ENDED}) {
        kqf::TouchEvent touch{};
        touch.type = type;
        touch.touchId = 1;
        touch.position = kqf::PackPosition(300, 200);
        menu->OnEvent(touch);
        CStateMachine::GetGlobal().Update(33);
    }
    EXPECT_EQ(world.log,
              (std::vector<std::string>{"sound ev_sfx_ui_map_place_checkpoint",
                                        "remove trace point", "trace point -536.00 1441.15"}));
    EXPECT_TRUE(At("igm.map.TracePoint").isVisible());
    // A world whose y grows down the map (and one whose x grows leftwards)
    // gets the point under the finger too, not mirrored outside the map.
    const struct {
        float leftUpX, leftUpY, rightDownX, rightDownY;
        const char* point;
    } rects[] = {
        {0.0f, 0.0f, 2272.0f, 3682.3f, "trace point 600.00 400.00"},
        {2272.0f, 3682.3f, 0.0f, 0.0f, "trace point 1672.00 3282.30"},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.point);
        menu->GetIgmScreen()->SetWorldRect(r.leftUpX, r.leftUpY, r.rightDownX, r.rightDownY);
        world.log.clear();
        menu->OnCommand("CreateTracePoint", "300|200");
        ASSERT_EQ(world.log.size(), 3u);
        EXPECT_EQ(world.log[2], r.point);
    }
}

TEST_F(IngameMenu, MarkersTakeTheFirstFreeSlotAndAppearOneIn500Ms) {
    // The targets are put on the minimap before the menu opens, so the screen has to take them
    // over from there when it is entered.
    for (int32_t id = 1; id <= 11; ++id) {
        world.objects[id] = IngameMapObject{float(id), float(id), 0.0f, false, 0.0f, 0.0f};
        world.miniMap.SetTarget(id, 6, "m", "", 0);
    }
    Open();
    CIngameMenuScreen* screen = menu->GetIgmScreen();
    screen->SetWorldRect(-1000.0f, 1000.0f, 1000.0f, -1000.0f);
    // A reference to the screen's own set, so the checks further down see the markers that were
    // dropped and added since.
    const std::map<int32_t, CMapMarker>& set = screen->Markers(6);
    ASSERT_EQ(set.size(), 11u);
    for (int32_t id = 1; id <= 10; ++id) {
        EXPECT_EQ(set.at(id).slot, id - 1);
        EXPECT_TRUE(swf::CharacterHandle(set.at(id).clip).isValid());
    }
    // The eleventh asks for a clip with slot 10, which the movie lacks.
    EXPECT_EQ(set.at(11).slot, 10);
    EXPECT_FALSE(swf::CharacterHandle(set.at(11).clip).isValid());
    // A marker whose object is gone is dropped; its slot is taken again.
    world.objects.erase(4);
    screen->Update(33);
    EXPECT_EQ(set.count(4), 0u);
    // The clips of kind 6 are named TargetMinor1, the kind less 5, followed by the slot. Marker 4
    // held slot 3.
    EXPECT_FALSE(At("igm.map.TargetMinor1_3").isVisible());
    world.objects[40] = IngameMapObject{};
    screen->AddMapMarker(40, 6, "m", "", 0);
    EXPECT_EQ(set.at(40).slot, 3);

    // Two new markers: the second shows once more than 500 ms have passed.
    world.objects[50] = IngameMapObject{};
    world.objects[51] = IngameMapObject{};
    screen->AddMapMarker(50, 36, "a", "", 1);
    screen->AddMapMarker(51, 36, "b", "", 1);
    EXPECT_FALSE(At("igm.map.TargetMinor31_0").isVisible());
    screen->Update(33);
    EXPECT_TRUE(At("igm.map.TargetMinor31_0").isVisible());
    EXPECT_FALSE(At("igm.map.TargetMinor31_1").isVisible());
    for (int32_t ms = 100; ms <= 500; ms += 100) {
        screen->Update(100);
    }
    EXPECT_FALSE(At("igm.map.TargetMinor31_1").isVisible());
    screen->Update(100);
    EXPECT_TRUE(At("igm.map.TargetMinor31_1").isVisible());

    // The go bar opens for a kind-36 marker's clip only.
    menu->OnCommand("PointInMapPressed", "TargetMinor1_0");
    EXPECT_FALSE(At("igm.IapBar3").isVisible());
    menu->OnCommand("PointInMapPressed", "TargetMinor31_1");
    EXPECT_TRUE(At("igm.IapBar3").isVisible());
}

TEST_F(IngameMenu, TheMapFollowsTheHeroAndEqualBoundsHideEveryMarker) {
    // Object 1 is the hero, at the centre of the world and facing along -x. Object 2 is 700
    // higher, which is enough for the frame that marks a higher target.
    world.objects[1] = IngameMapObject{0.0f, 0.0f, 0.0f, true, -1.0f, 0.0f};
    world.objects[2] = IngameMapObject{10.0f, 10.0f, 700.0f, false, 0.0f, 0.0f};
    world.miniMap.SetTarget(1, 0, "hero", "", 0);
    world.miniMap.SetTarget(2, 13, "up", "", 0);
    Open();
    CIngameMenuScreen* screen = menu->GetIgmScreen();
    EXPECT_EQ(screen->ReferenceWidth(), 1136);
    screen->SetWorldRect(-1000.0f, 1000.0f, 1000.0f, -1000.0f);
    screen->Update(33);
    // The stage is as wide as the map: no horizontal scroll.
    EXPECT_FLOAT_EQ(screen->ViewOffsetX(), 0.0f);
    // The hero's place on the map is half its height, about 920.6. Taking off half of the 640 high
    // stage puts him in the middle and gives an offset of about 600.6.
    EXPECT_FLOAT_EQ(screen->ViewOffsetY(), 1841.15f / 2.0f - 320.0f);
    // Facing -x: 180 degrees, the clip turned by -90.
    EXPECT_NEAR(At("igm.map.MC").getMatrix().rotation(), -90.0f * 3.14159265f / 180.0f, 1e-3f);
    EXPECT_EQ(At("igm.map.TargetMinor8_0.TargetMinor.bg").getCurrentFrame(), 0);

    // Left and right are equal, so the world has no width to scale by and no place on the map can
    // be worked out. Everything is hidden instead of being drawn at a meaningless spot.
    screen->SetWorldRect(5.0f, 1000.0f, 5.0f, -1000.0f);
    screen->Update(33);
    EXPECT_FALSE(At("igm.map.MC").isVisible());
    EXPECT_FALSE(At("igm.map.TargetMinor8_0").isVisible());
}

TEST_F(IngameMenu, TheMiniMapsZonesAreSizedAndPlacedOnTheScrolledMap) {
    world.objects[1] = IngameMapObject{0.0f, 0.0f, 0.0f, true, 0.0f, 1.0f};
    world.miniMap.SetTarget(1, 0, "hero", "", 0);
    Open();
    CIngameMenuScreen* screen = menu->GetIgmScreen();
    screen->SetWorldRect(-1000.0f, 1000.0f, 1000.0f, -1000.0f);
    // The circle is given by its centre and radius, the box by a point and its full width and
    // height. Only the circle's size is therefore doubled before it is scaled.
    world.miniMap.ShowCircleMask(vertix::core::vector3df(500.0f, 0.0f, 0.0f), 100);
    world.miniMap.ShowBoxMask(vertix::core::vector3df(-1000.0f, 1000.0f, 0.0f), 400, 20);
    screen->Update(33);
    // Read after the Update, because that is what scrolls the map. The zones' positions below are
    // map positions less this offset.
    const float oy = screen->ViewOffsetY();
    swf::CharacterHandle mask = At("igm.map.YellowMask");
    swf::CharacterHandle box = At("igm.map.Yellow_box");
    ASSERT_TRUE(mask.isVisible());
    // A diameter of 200 on a 2000-wide world: a tenth of the map.
    EXPECT_EQ(mask.getMember(swf::SwfString("width")).toNumber(), 113.0);
    EXPECT_EQ(mask.getMember(swf::SwfString("height")).toNumber(), 184.0);
    EXPECT_NEAR(mask.getPosition().x, 1136.0f * 0.75f, 0.01f);
    EXPECT_NEAR(mask.getPosition().y, 1841.15f * 0.5f - oy, 0.01f);
    ASSERT_TRUE(box.isVisible());
    // 400 / 2000 * 1136 = 227.2 and 20 / 2000 * 1841.15 = 18.4, again cut down. The box lies at
    // the world's upper edge, so its y is just the scroll taken off 0.
    EXPECT_EQ(box.getMember(swf::SwfString("width")).toNumber(), 227.0);
    EXPECT_EQ(box.getMember(swf::SwfString("height")).toNumber(), 18.0);
    EXPECT_NEAR(box.getPosition().y, -oy, 0.01f);

    // The zones are independent of each other: hiding the box must leave the circle as it is.
    world.miniMap.HideBoxMask();
    screen->Update(33);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(mask.isVisible());
    // Equal bounds hide the zones as they hide the markers.
    screen->SetWorldRect(5.0f, 1000.0f, 5.0f, -1000.0f);
    screen->Update(33);
    EXPECT_FALSE(mask.isVisible());
}

// A direction as its x and y parts, and the turn in degrees that the hero's clip must get.
struct HeadingCase {
    float a;
    float b;
    float rotation;
};

TEST(IngameMenuScreenMap, HeadingsAndHeightsFollowTheirRules) {
    // The turn is 90 less the direction's angle: (0.6, 0.8) lies at 53.13 degrees and gives 36.87.
    // Straight along +x the angle counts as 360, not 0, which gives -270 and not 90; the two look
    // the same on screen but differ as numbers.
    const HeadingCase headings[] = {
        {0.0f, 1.0f, 0.0f},     {-1.0f, 0.0f, -90.0f},  {1.0f, 0.0f, -270.0f},
        {0.0f, -1.0f, -180.0f}, {0.6f, 0.8f, 36.8699f}, {-0.6f, -0.8f, -143.1301f},
    };
    for (const HeadingCase& h : headings) {
        EXPECT_NEAR(CIngameMenuScreen::HeadingRotation(h.a, h.b), h.rotation, 1e-3)
            << h.a << " " << h.b;
    }
    // Frame 0 is for a target well above the hero, 1 for one at about his height and 2 for one
    // well below. A difference of -500 still counts as level, while -700 does not.
    EXPECT_EQ(CIngameMenuScreen::HeightFrame(700.0f, 0.0f), 0);
    EXPECT_EQ(CIngameMenuScreen::HeightFrame(-500.0f, 0.0f), 1);
    EXPECT_EQ(CIngameMenuScreen::HeightFrame(-700.0f, 0.0f), 2);
    EXPECT_EQ(CIngameMenuScreen::HeightFrame(100.0f, 0.0f), 1);
    // Kind 3 does not follow the rule of kind less 5: its markers use TargetMinor0 and its group
    // TargetMinor4. Kind 47 does follow it and gives 42.
    EXPECT_EQ(CIngameMenuScreen::MarkerClipName(3, 2), "igm.map.TargetMinor0_2");
    EXPECT_EQ(CIngameMenuScreen::GroupClipName(3), "igm.map.TargetMinor4");
    EXPECT_EQ(CIngameMenuScreen::MarkerClipName(47, 9), "igm.map.TargetMinor42_9");
}

TEST_F(IngameMenu, TheMainMenuQuestionIsAnsweredNoWhenTheMenuPushesAScreen) {
    Open();
    menu->OnCommand("btnMainMenuPressed", "");
    EXPECT_TRUE(menu->IsMainMenuQuestionOpen());
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsDialogOpen());
    // The question is still open when this screen is pushed. It has to be closed as a no, or a
    // later answer would reach a menu that is no longer on top.
    menu->OnCommand("btnAddPressed", "");
    EXPECT_EQ(RunUntilLeft(), 10);
    CStateMachine::GetGlobal().PopState();
    CMenuBase::ScreenTrail().pop_back();
    CStateMachine::GetGlobal().Update(0);
    menu = static_cast<CIngameMenu*>(CStateMachine::GetGlobal().GetCurrentState());
    EXPECT_FALSE(menu->IsMainMenuQuestionOpen());
    EXPECT_EQ(menu->ChosenAction(), 0) << "No changes nothing else";

    // Yes: the next level starts at normal speed.
    menu->OnCommand("btnMainMenuPressed", "");
    // Answer 0 is yes. It chooses action 1 and replaces the speed saved on entry, so that leaving
    // does not bring the slow motion back.
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_EQ(menu->ChosenAction(), 1);
    EXPECT_FLOAT_EQ(menu->SavedTimeSpeed(), 1.0f);
    world.log.clear();
    // The world only logs the return to the main menu and changes no state, so the loop waits for
    // the log line and not for a new top state. Ten frames are the limit.
    for (int32_t i = 0; i < 10 && !Logged("main menu"); ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
    EXPECT_TRUE(Logged("music off"));
    EXPECT_TRUE(Logged("main menu"));
}

TEST_F(IngameMenu, KeysAreSwallowedAndTheTutorialCountsItsTaps) {
    Open();
    // The release of these three keys is reported as handled and so goes no further; the release
    // of key 5 is passed on.
    for (int32_t key : {4, 54, 55}) {
        kqf::KeyEvent up{};
        up.type = kqf::IET_KEY_RELEASED;
        up.keyCode = key;
        EXPECT_TRUE(menu->OnEvent(up)) << key;
    }
    kqf::KeyEvent other{};
    other.type = kqf::IET_KEY_RELEASED;
    other.keyCode = 5;
    EXPECT_FALSE(menu->OnEvent(other));

    world.tutorial = true;
    // At step 20 the first tap only opens the tip, and the step stays. The second tap closes it,
    // shows the next clip and moves the tutorial on to 21.
    world.step = 20;
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    EXPECT_TRUE(menu->OnEvent(touch));
    EXPECT_TRUE(At("Tutorial_2").isVisible());
    EXPECT_EQ(Text("Tutorial_2.Tips._txt"), "Tap anywhere on the map to place a trace point.");
    EXPECT_EQ(world.step, 20);
    EXPECT_TRUE(menu->OnEvent(touch));
    EXPECT_FALSE(At("Tutorial_2").isVisible());
    EXPECT_TRUE(At("Tutorial").isVisible());
    EXPECT_EQ(world.step, 21);
}

TEST_F(IngameMenu, NoNetworkKeepsThePopupAndSaysSo) {
    Open();
    menu->OnCommand("btnMePressed", "");
    EXPECT_TRUE(At("Tarrow_man_pop").isVisible());
    world.reachable = false;
    world.log.clear();
    // The network is checked before anything is opened, so the world logs nothing at all and a
    // dialog comes up in place of the news.
    menu->OnCommand("btnNewsPressed", "Tarrow_man_pop");
    EXPECT_TRUE(world.log.empty());
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsDialogOpen());
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    world.reachable = true;
    // The same command works once the network is back, so the refused attempt left nothing behind
    // that blocks the button.
    menu->OnCommand("btnNewsPressed", "Tarrow_man_pop");
    EXPECT_EQ(world.log, std::vector<std::string>{"news"});
}

// A number of seconds and its text as days, hours, minutes and seconds.
struct CountdownCase {
    int32_t seconds;
    const char* text;
};

TEST(IngameMenuScreenCountdown, FormatsFourPartsOfAtLeastTwoDigits) {
    // 90061 is one day, one hour, one minute and one second: 86400 + 3600 + 60 + 1. The days take
    // more digits when they need them, as the largest int shows with 24855.
    const CountdownCase cases[] = {
        {0, "00:00:00:00"},      {90061, "01:01:01:01"}, {863999, "09:23:59:59"},
        {864000, "10:00:00:00"}, {36000, "00:10:00:00"}, {INT_MAX, "24855:03:14:07"},
    };
    for (const CountdownCase& c : cases) {
        EXPECT_EQ(CIngameMenuScreen::FormatCountdown(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(IngameMenu, ACountdownRunsDownOnItsButtonAndSaturatesInsteadOfWrapping) {
    Open();
    CIngameMenuScreen* screen = menu->GetIgmScreen();
    // Three seconds less one frame are 2967 ms, shown as 2 because the rest of a second is
    // dropped. The label moves up from -19 to -33 to make room for the countdown.
    screen->SetSkillCountdown(3);
    screen->Update(33);
    EXPECT_EQ(Text("igm.btnSkill.txt._txt"), "00:00:00:02");
    EXPECT_DOUBLE_EQ(Y("igm.btnSkill.txt.STR_UI_UI_Button_Skill"), -33.0);
    // Its last frame shows 00:00:00:00; the next, as on the main menu, no
    // countdown: the label alone, centred again.
    int32_t frames = 0;
    // About 90 more frames use up the remaining time. The limit of 200 ends the loop should the
    // countdown ever stop falling.
    while (screen->CountdownMs(CIngameMenuScreen::kSkillCountdown) > 0 && frames < 200) {
        screen->Update(33);
        ++frames;
    }
    EXPECT_EQ(Text("igm.btnSkill.txt._txt"), "00:00:00:00");
    screen->Update(33);
    EXPECT_EQ(Text("igm.btnSkill.txt._txt"), "");
    EXPECT_DOUBLE_EQ(Y("igm.btnSkill.txt.STR_UI_UI_Button_Skill"), -19.0);
    // Beyond 24 days the milliseconds stay at the largest value.
    screen->SetShopCountdown(3000000);
    EXPECT_EQ(screen->CountdownMs(CIngameMenuScreen::kShopCountdown), INT_MAX);
    // A countdown of 0 or less is none: the events button says so.
    screen->SetEventsCountdown(-1);
    for (int32_t i = 0; i < 3; ++i) {
        screen->Update(33);
    }
    EXPECT_EQ(screen->CountdownMs(CIngameMenuScreen::kEventsCountdown), 0);
    EXPECT_EQ(Text("igm.btnEvents.txt._txt"), "--:--:--:--");
}

TEST_F(IngameMenu, AMenuWithNothingToCountShowsNoCountdownOnAnyButton) {
    // With both times at 0 and no promotion set, no button has anything to count. The events
    // button keeps its dashes, while the other two leave the field empty and their label at -19.
    world.leaderboardLeft = 0;
    world.midnightLeft = 0;
    Open();
    for (int32_t i = 0; i < 3; ++i) {
        menu->GetIgmScreen()->Update(33);
    }
    EXPECT_EQ(Text("igm.btnEvents.txt._txt"), "--:--:--:--");
    EXPECT_EQ(Text("igm.btnLab.txt._txt"), "");
    EXPECT_EQ(Text("igm.btnSkill.txt._txt"), "");
    EXPECT_DOUBLE_EQ(Y("igm.btnLab.txt.STR_UI_UI_Button_Shop"), -19.0);
    EXPECT_DOUBLE_EQ(Y("igm.btnSkill.txt.STR_UI_UI_Button_Skill"), -19.0);
}

}  // namespace
