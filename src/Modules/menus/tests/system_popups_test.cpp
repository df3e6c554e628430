// The system popups on the demo's own popup movie (compiled from its screen
// source at test time): creation, device fitting, the notice queue, the
// dialogs' clips, texts, buttons and callbacks, and the native commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/tests/compiled_screen.h"
#include "../../ui/tests/ui_fixture.h"
#include "game_sound.h"
#include "game_state.h"
#include "game_trace.h"
#include "ingame_browser_bridge.h"
#include "kqf/event.h"
#include "later_services.h"
#include "menu_base.h"
#include "platform/application.h"
#include "platform/settings.h"
#include "state_machine.h"
#include "system_popups.h"
#include "ui/script_objects/as_value.h"

namespace {

// The in-game browser, counting the licence pages it is asked to show.
int gEulaShown = 0;
// Overrides the licence page alone, so a rise in the counter means exactly that request was made.
class CountingBrowser : public promo::IInGameBrowser {
public:
    void ShowEULA() override { ++gEulaShown; }
};
CountingBrowser gBrowser;

// The three records are globals because the hooks that fill them are captureless functions. SetUp
// empties them, so each test starts with none.
std::vector<std::string> gMovieTraces;
std::vector<std::string> gGameTraces;
std::vector<std::string> gResults;

// Writes one line per answer, for example "confirm 1 rate". The user pointer is read as a
// std::string, so a test must pass the address of one that outlives the answer, or null, which
// leaves the last word out.
void Record(const char* what, int32_t result, void* user) {
    gResults.push_back(std::string(what) + " " + std::to_string(result) +
                       (user != nullptr ? " " + *static_cast<std::string*>(user) : ""));
}
void OnConfirm(int32_t result, void* user) {
    Record("confirm", result, user);
}
void OnSystem(int32_t result, void* user) {
    Record("system", result, user);
}
void OnLogIn(int32_t result, void* user) {
    Record("login", result, user);
}
void OnConflict(int32_t result, void* user) {
    Record("conflict", result, user);
}
// The update and age-gate callbacks carry no result, so their lines have a fixed 0.
void OnUpdate(void* user) {
    Record("update", 0, user);
}
void OnAgeGate(void* user) {
    Record("agegate", 0, user);
}

struct Trophy {
    int32_t id;
    CSystemPopupManager::TrophyTipRecord record;
};
std::vector<Trophy> gTrophies;

// Serves as the manager's trophy source. The first entry with the id wins; for an unknown id the
// record is left untouched and false is returned.
bool FindTrophy(int32_t id, CSystemPopupManager::TrophyTipRecord& record) {
    for (const Trophy& trophy : gTrophies) {
        if (trophy.id == id) {
            record = trophy.record;
            return true;
        }
    }
    return false;
}

// A state that is of one type and does nothing else, for tests in which only the type on top of
// the stack matters.
struct TypedState : CGameState {
    explicit TypedState(int32_t t) : type(t) {}
    bool IsType(int32_t t) const override { return t == type; }
    void Update(int32_t) override {}
    void Render() override {}
    int32_t type;
};

// Adds nothing to CMenuBase but a type, so what its construction brings about comes from the base
// class.
struct PlainMenu : CMenuBase {
    bool IsType(int32_t type) const override { return type == 77; }
};

// Owns a popup manager over the compiled popup movie and replaces its surroundings: texts, trophy
// records, sounds and the in-game browser. Most of these are installed through statics, so
// TearDown has to undo them or they would reach into the next test.
class SystemPopups : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Every case reads the same screen: it is compiled for the first.
        const uitest::CompiledScreen& screen =
            uitest::CompileScreenOnce(KQ_SCREEN_SOURCE_DIR, "Iphone5_Msg");
        ASSERT_TRUE(screen.ok) << screen.error;
        ASSERT_EQ(screen.source.name, "Iphone5_Msg");
        // Registered under the file name the manager opens, so it must be in place before the
        // manager is constructed.
        files.files["Iphone5_Msg.xxx"] = screen.bytes;
        // Trophy records refer to these strings by index, counted from 0 in this order:
        // Trophy_Name is 7, Trophy_Desc 8, Trophy_Plain 9 and Trophy_Bad 10. Inserting a string
        // above them shifts the indexes the trophy tests use.
        UseTexts({{"UI",
                   {{"UI_Button_OK", "OK"},
                    {"UI_Button_Retry", "Retry"},
                    {"UI_Button_YES", "Yes"},
                    {"UI_Button_NO", "No"},
                    {"UI_Button_LATER", "Later"},
                    {"UI_ConnectPage", "Connect?"},
                    {"UI_Saving", "Saving"},
                    {"Trophy_Name", "Collector"},
                    {"Trophy_Desc", "Collect %s crates"},
                    {"Trophy_Plain", "Find the key"},
                    {"Trophy_Bad", "Collect %d%n crates"}}},
                  {"PUB", {{"STR_AGE_GATING_ACCEPT", "Accept"}}}},
                 0);
        gMovieTraces.clear();
        gGameTraces.clear();
        gResults.clear();
        CSwfHost::SetTraceSink([](const char* line, void*) { gMovieTraces.push_back(line); },
                               nullptr);
        SetGameTraceSink([](const std::string& line) { gGameTraces.push_back(line); });
        EnsureSoundManager();
        // The application object is shared by the whole process, so links opened by an earlier
        // test are dropped here.
        platform::Application::Shared().ClearOpenedURLs();
        promo::ResetBrowserBridgeForTests();
        gEulaShown = 0;
        promo::SetInGameBrowser(&gBrowser);
        CSystemPopupManager::SetTrophyRecordSource(FindTrophy);
        // The interface sounds reach the game's sound, as the game hands it.
        CSystemPopupManager::SetInterfaceSoundPlayer([](const char* name) {
            if (CGameSound* sound = CGameSound::GetInstance()) {
                sound->PlayInterfaceSound(name);
            }
        });
        popups = new CSystemPopupManager();
        CSystemPopupManager::RegisterCallback();
    }
    void TearDown() override {
        // The manager goes first, while the sound manager, the texts and the movie host it was
        // built over still exist.
        delete popups;
        CSystemPopupManager::SetTrophyRecordSource(nullptr);
        CSystemPopupManager::SetInterfaceSoundPlayer(nullptr);
        promo::SetInGameBrowser(nullptr);
        // The trace is static and outlives the manager, so reasons left showing by one test would
        // colour the next.
        CSystemPopupManager::WaitingTrace.clear();
        DestroySoundManager();
        SetGameTraceSink(nullptr);
        CSwfHost::SetTraceSink(nullptr, nullptr);
        CStateMachine::DestroyGlobal();
        // Only the device-fitting test sets a screen size; cleared here so that it cannot leak
        // into other tests, even if that test stops early.
        platform::ClearSetting("screen.width");
        platform::ClearSetting("screen.height");
        gTrophies.clear();
        UiFixture::TearDown();
    }
    // Gives the movie's clock and the manager the same step. Outside this call gFrameMs is back at
    // 33, whatever step was asked for.
    void Frame(int32_t ms) {
        uitest::gFrameMs = ms;
        popups->Update(ms);
        uitest::gFrameMs = 33;
    }
    swf::CharacterHandle Clip(const char* path) {
        swf::CharacterHandle clip = popups->GetMovie()->FindCharacter(path);
        // An expectation rather than an assert, since asserts cannot be used in a function that
        // returns a value. A missing clip is reported by its path and the test goes on.
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    double Member(const char* path, const char* name) {
        return Clip(path).getMember(swf::SwfString(name)).toNumber();
    }
    std::string Text(const char* path) { return Clip(path).getText().c_str(); }
    // Searches every interface sound asked for since SetUp, so a true answer does not say when it
    // played. To tie a sound to a moment, check that it is absent first, as the trophy test does.
    bool Played(const char* sound) const {
        const std::deque<std::string>& asked = CGameSound::GetInstance()->InterfaceSoundsAsked();
        return std::find(asked.begin(), asked.end(), sound) != asked.end();
    }
    // A tap at a point of the stage (the screen is the stage's size).
    void Tap(int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.touchId = 1;
        event.position = kqf::PackPosition(x, y);
        event.type = kqf::IET_TOUCHPAD_BEGAN;
        EXPECT_TRUE(popups->HandleInput(event));
        Frame(33);
        event.type = kqf::IET_TOUCHPAD_ENDED;
        EXPECT_TRUE(popups->HandleInput(event));
        Frame(33);
    }

    // Held as a bare pointer because several tests delete the manager and make their own. TearDown
    // deletes whichever one stands here at the end.
    CSystemPopupManager* popups = nullptr;
};

TEST_F(SystemPopups, TheFirstMenuMakesTheManagerAndNothingReplacesIt) {
    delete popups;
    // Nulled at once: should the assert below stop the test, TearDown must not delete the manager
    // a second time.
    popups = nullptr;
    ASSERT_EQ(CSystemPopupManager::GetInstance(), nullptr);
    {
        PlainMenu first;
        // The manager made by the menu is adopted here, so TearDown frees it like the fixture's
        // own.
        popups = CSystemPopupManager::GetInstance();
        ASSERT_NE(popups, nullptr);
        PlainMenu second;
        EXPECT_EQ(CSystemPopupManager::GetInstance(), popups);
    }
    // The menus are gone; the popups stay, with their movie and its clips.
    EXPECT_EQ(CSystemPopupManager::GetInstance(), popups);
    EXPECT_EQ(popups->GetMovie()->GetFileName(), "Iphone5_Msg.xxx");
    EXPECT_FALSE(Clip("TrophyTips").isVisible());
    EXPECT_FALSE(Clip("DuruduVer_Pop").isVisible());
}

TEST_F(SystemPopups, DialogsAreFittedToTheDeviceClass) {
    struct Case {
        const char* width;
        const char* height;
        const char* member;
        double root;
        double child;
    };
    // The root scale is the device's height-to-width ratio over that of 320 x 568. For 768 x 1024
    // that is 1.3333 / 1.775 = 0.751174, and for 320 x 480 it is 1.5 / 1.775 = 0.8450704. The
    // backdrop and the mask get the inverse, so together with the root they keep their full size.
    for (const Case& c :
         {Case{"320", "568", "scaleX", 1.0, 1.0}, Case{"768", "1024", "scaleY", 0.751174, 1.33125},
          Case{"320", "480", "scaleY", 0.8450704, 1.0 / 0.8450704}}) {
        platform::SetSetting("screen.width", c.width);
        platform::SetSetting("screen.height", c.height);
        delete popups;
        // Emptied before the new manager is made, so front() is the first file that this manager
        // opened.
        files.opened.clear();
        popups = new CSystemPopupManager();
        // The same movie on every device.
        EXPECT_EQ(files.opened.front(), "Iphone5_Msg.xxx") << c.height;
        popups->ShowConfirmBox("Sure?", CSystemPopupManager::ButtonsYesNo, nullptr, nullptr);
        // An AS2 movie reads scales in percent.
        EXPECT_NEAR(Member("ConfirmBoxYNL", c.member), c.root * 100, 1e-3) << c.height;
        EXPECT_NEAR(Member("ConfirmBoxYNL.black", c.member), c.child * 100, 1e-3) << c.height;
        EXPECT_NEAR(Member("ConfirmBoxYNL.Mask", c.member), c.child * 100, 1e-3) << c.height;
    }
}

TEST_F(SystemPopups, TrophyTipsFireFourSecondsApartFromTheNextUpdate) {
    // The record holds the name's index 7, the description's index 8, whether the description
    // takes a number, and one number for each tier.
    gTrophies.push_back({5, {7, 8, true, {10, 1000, 25000}}});
    popups->QueueTrophyTip(5, 0);
    popups->QueueTrophyTip(5, 1);
    popups->QueueTrophyTip(5, 2);
    std::vector<int32_t> firedAt;
    int32_t now = 0;
    // Steps of 100 ms over 14 seconds leave room to see that nothing fires after the fourth tip.
    for (; now <= 14000; now += 100) {
        // Queued while the first tip is still showing, this one goes behind the two already
        // waiting and fires at 12000, not four seconds after its own arrival.
        if (now == 1000) {
            popups->QueueTrophyTip(5, 0);
        }
        gMovieTraces.clear();
        // The first step takes no time at all, so a tip on an idle queue must fire on the next
        // update and not after a delay.
        Frame(now == 0 ? 0 : 100);
        for (const std::string& line : gMovieTraces) {
            // A prefix test: rfind from position 0 can match only at the start of the line.
            if (line.rfind("SyncTrophyData(", 0) == 0) {
                firedAt.push_back(now);
            }
        }
        if (now == 2900) {
            EXPECT_TRUE(Clip("TrophyTips").isVisible());
            EXPECT_FALSE(Played("ev_sfx_popup_menu_out"));
        }
        if (now == 3000) {
            // The tip's three seconds are over: the movie plays its hide.
            EXPECT_TRUE(Played("ev_sfx_popup_menu_out"));
        }
    }
    EXPECT_EQ(firedAt, (std::vector<int32_t>{0, 4000, 8000, 12000}));
    EXPECT_TRUE(Played("ev_sfx_popup_menu_in"));
    EXPECT_TRUE(popups->GetQueue().empty());
}

TEST_F(SystemPopups, TrophyTipTextsComeFromTheRecord) {
    // Text indexes count the language's strings in file order.
    gTrophies.push_back({1, {7, 8, true, {10, 1000, 25000}}});
    gTrophies.push_back({2, {7, 9, false, {0, 0, 0}}});
    gTrophies.push_back({3, {7, 10, true, {3, 4, 5}}});
    struct Case {
        int32_t trophy;
        int32_t tier;
        const char* trace;
    };
    // Tier 1 of the first trophy picks 1000, shown grouped as "1,000". The second takes no number,
    // so its text stays plain. The third must come out as written, since its text is not fit to be
    // a format. Trophy 99 is unknown and still reaches the movie, with empty texts.
    for (const Case& c : {Case{1, 1, "SyncTrophyData(1, Collector, Collect 1,000 crates)"},
                          Case{2, 2, "SyncTrophyData(2, Collector, Find the key)"},
                          // A translation with a conversion the number is not
                          // is shown as it is.
                          Case{3, 0, "SyncTrophyData(0, Collector, Collect %d%n crates)"},
                          Case{99, 0, "SyncTrophyData(0, , )"}}) {
        gMovieTraces.clear();
        popups->ShowTrophyTip(c.trophy, c.tier);
        // The size is asserted because the next line indexes the list.
        ASSERT_EQ(gMovieTraces.size(), 1u) << c.trace;
        EXPECT_EQ(gMovieTraces[0], c.trace);
    }
    // No frame has run, so the timer still holds the full three seconds set by the last tip.
    EXPECT_EQ(popups->GetTrophyTipTimer(), 3000);
}

// The notice needs 500 ms with the HUD on top and no hold: it is still queued after 499 and gone
// after one more. A hold, or the main menu on top, leaves it queued.
TEST_F(SystemPopups, EventCompleteNoticesCountDownOnlyUnderTheHudWithoutHold) {
    struct Case {
        int32_t top;
        bool hold;
        bool fires;
    };
    for (const Case& c : {Case{kStateHud, false, true}, Case{kStateHud, true, false},
                          Case{kStateMainMenu, false, false}}) {
        CStateMachine::DestroyGlobal();
        CStateMachine::GetGlobal().PushState(new TypedState(c.top));
        // An update of no length lets the pushed state become the current one without using up any
        // of the notice's delay.
        CStateMachine::GetGlobal().Update(0);
        popups->SetHoldEvents(c.hold);
        gGameTraces.clear();
        popups->QueueEventComplete("coins", 5, "xp", 6, "", 0, nullptr, 0, 0);
        Frame(499);
        EXPECT_EQ(popups->GetQueue().size(), 1u) << c.top << c.hold;
        Frame(1);
        EXPECT_EQ(popups->GetQueue().empty(), c.fires) << c.top << c.hold;
        EXPECT_EQ(!gGameTraces.empty() && gGameTraces.back().rfind("Popup.EventComplete", 0) == 0,
                  c.fires);
        // The notice leaves the trophy tips' spacing alone.
        EXPECT_EQ(popups->GetNextTipDelay(), 0);
        // It waits, whatever the time, until the HUD is on top and free.
        popups->SetHoldEvents(false);
        // Repeats the wait under a free HUD for all three cases. Where the notice has already
        // fired the queue is simply still empty.
        CStateMachine::DestroyGlobal();
        CStateMachine::GetGlobal().PushState(new TypedState(kStateHud));
        CStateMachine::GetGlobal().Update(0);
        Frame(500);
        EXPECT_TRUE(popups->GetQueue().empty());
    }
}

int gCompletions = 0;
std::vector<std::string> gShownNotices;
bool gBannerTakes = true;

// Plays the banner: notes the first two names with their counts and the display time, then answers
// whether it takes the notice over.
bool RecordBanner(const CSystemPopupManager::QueuedNotice& notice, int32_t displayMs) {
    gShownNotices.push_back(notice.names[0] + " " + std::to_string(notice.first) + " " +
                            notice.names[1] + " " + std::to_string(notice.second) + " " +
                            std::to_string(displayMs));
    return gBannerTakes;
}

TEST_F(SystemPopups, AFiredEventCompleteNoticeGoesToTheBannerWhichThenOwnsItsCompletion) {
    CStateMachine::DestroyGlobal();
    CStateMachine::GetGlobal().PushState(new TypedState(kStateHud));
    CStateMachine::GetGlobal().Update(0);
    CSystemPopupManager::SetEventCompleteShower(&RecordBanner);
    for (const bool takes : {true, false}) {
        gBannerTakes = takes;
        gCompletions = 0;
        gShownNotices.clear();
        popups->QueueEventComplete(
            "coins", 5, "xp", 6, "", 0, [] { ++gCompletions; }, 0, 0);
        Frame(500);
        EXPECT_EQ(gShownNotices, std::vector<std::string>{"coins 5 xp 6 3000"});
        // Taken, the banner calls it when it closes; refused, it runs now.
        EXPECT_EQ(gCompletions, takes ? 0 : 1);
    }
    // TearDown does not reset this static, so the test does it itself.
    CSystemPopupManager::SetEventCompleteShower(nullptr);
}

TEST_F(SystemPopups, AConfirmBoxShowsItsButtonsAndReportsTheOneTapped) {
    // Passed by address and read when the button is tapped, so it has to live until the end of the
    // test.
    std::string user = "rate";
    popups->ShowConfirmBox("Rate the game?", CSystemPopupManager::ButtonsYesNoLater, OnConfirm,
                           &user);
    // One style call per button, true for the highlighted one, and then the number of buttons.
    EXPECT_EQ(gMovieTraces,
              (std::vector<std::string>{"QJ_SetBtnStye(0, true)", "QJ_SetBtnStye(1, false)",
                                        "QJ_SetBtnStye(2, false)", "QJ_SetBtnsNum(3)"}));
    EXPECT_TRUE(Clip("ConfirmBoxYNL").isVisible());
    EXPECT_EQ(Text("ConfirmBoxYNL.bar._txt"), "Rate the game?");
    const char* labels[] = {"Yes", "No", "Later"};
    for (int32_t i = 0; i < 3; ++i) {
        const std::string button = "ConfirmBoxYNL.bar.btn" + std::to_string(i);
        // The result value is the button's place in the list; it is what the callback later
        // receives.
        EXPECT_EQ(Member(button.c_str(), "resultValue"), i);
        EXPECT_EQ(Text((button + ".txt._txt").c_str()), labels[i]);
    }
    // The highlighted button shows its emphasised face.
    EXPECT_EQ(Clip("ConfirmBoxYNL.bar.btn0").getCurrentFrame(), 1);
    EXPECT_EQ(Clip("ConfirmBoxYNL.bar.btn1").getCurrentFrame(), 0);
    Frame(33);
    EXPECT_TRUE(popups->IsBlocking());
    // "No" lies at (268 + 210, 170 + 220), 180 x 56.
    Tap(568, 418);
    EXPECT_EQ(gResults, (std::vector<std::string>{"confirm 1 rate"}));
    EXPECT_FALSE(popups->IsConfirmBoxShown());
    EXPECT_FALSE(Clip("ConfirmBoxYNL").isVisible());
    EXPECT_TRUE(Played("ev_sfx_menu_select"));
    Frame(33);
    EXPECT_FALSE(popups->IsBlocking());
    // With no dialog the popups leave touches to the screen.
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    EXPECT_FALSE(popups->HandleInput(touch));
}

// An answer may end a wait it never showed while the player's finger is on
// a confirm box's button: the press goes on and the box answers.
TEST_F(SystemPopups, HidingAWaitingReasonNeverShownKeepsATouchOnAConfirmBox) {
    std::string user = "bought";
    popups->ShowConfirmBox("Purchase succeeded.", CSystemPopupManager::ButtonsYesNoLater,
                           OnConfirm, &user);
    Frame(33);
    // "No" lies at (268 + 210, 170 + 220), 180 x 56.
    kqf::TouchEvent touch{};
    touch.touchId = 1;
    touch.position = kqf::PackPosition(568, 418);
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    EXPECT_TRUE(popups->HandleInput(touch));
    Frame(33);
    // Reason 12 was not shown, and the call falls between press and release. If it reset the input
    // state, the release would no longer count as a tap and the box would give no answer.
    popups->HideWaiting(12);
    Frame(33);
    touch.type = kqf::IET_TOUCHPAD_ENDED;
    EXPECT_TRUE(popups->HandleInput(touch));
    Frame(33);
    EXPECT_EQ(gResults, (std::vector<std::string>{"confirm 1 bought"}));
    EXPECT_FALSE(popups->IsConfirmBoxShown());
    EXPECT_EQ(popups->GetWaitingReasons(), 0u);
    EXPECT_FALSE(popups->IsWaitingShown());
}

TEST_F(SystemPopups, TheRewardPopupShowsThreeRowsAndItsOkClosesItOnce) {
    int32_t closed = 0;
    // A second count of 0 means no boost, so {"Red_Shard", 1, 0} reads "x 1" with no "> 0" behind
    // it.
    popups->ShowRewardPopup({{"Cash", 100, 115}, {"Red_Shard", 1, 0}, {"", 0, 0}, {"Cut", 9, 0}},
                            [&] { ++closed; });
    EXPECT_TRUE(popups->IsRewardPopupShown());
    EXPECT_TRUE(Clip("RewardPop").isVisible());
    // The boosted count stands beside the base one only where it differs;
    // a nameless row stays empty and a fourth row is not shown.
    EXPECT_EQ(Text("RewardPop.bar.row0"), "Cash  x 100 > 115");
    EXPECT_EQ(Text("RewardPop.bar.row1"), "Red_Shard  x 1");
    EXPECT_EQ(Text("RewardPop.bar.row2"), "");
    EXPECT_EQ(Text("RewardPop.bar.btnOk._txt"), "OK");
    Frame(33);
    // OK lies at (318 + 160, 150 + 260), 180 x 56.
    Tap(568, 438);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(popups->IsRewardPopupShown());
    EXPECT_FALSE(Clip("RewardPop").isVisible());
    EXPECT_TRUE(Played("ev_sfx_menu_select"));
    // A late second OK finds nothing to close.
    popups->OnCommand("btnRewardPressed", nullptr);
    EXPECT_EQ(closed, 1);
    // The close may open the next popup: the new one keeps its own close.
    popups->ShowRewardPopup({{"Cash", 5, 0}}, [&] {
        ++closed;
        popups->ShowRewardPopup({{"Cash", 6, 0}}, [&] { closed += 10; });
    });
    popups->CloseRewardPopup();
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(popups->IsRewardPopupShown());
    EXPECT_EQ(Text("RewardPop.bar.row0"), "Cash  x 6");
    popups->CloseRewardPopup();
    EXPECT_EQ(closed, 12);
}

TEST_F(SystemPopups, LabelsSitHigherOnlyForGermanRetry) {
    std::vector<PopupButton> own = {{"Go", 4, false}};
    struct Case {
        const std::vector<PopupButton>* list;
        int32_t language;
        double y;
    };
    // Language 2 is German here. Only the Retry list moves its label, from -14 to -18, and only in
    // that language; a list made by the caller does not.
    for (const Case& c : {Case{&CSystemPopupManager::ButtonsRetry, 2, -18},
                          Case{&CSystemPopupManager::ButtonsOk, 2, -14},
                          Case{&CSystemPopupManager::ButtonsYesNo, 2, -14}, Case{&own, 2, -14},
                          Case{&CSystemPopupManager::ButtonsRetry, 0, -14},
                          Case{&CSystemPopupManager::ButtonsRetry, 1, -14}}) {
        // Set before the shows, because labels are laid out when a box is shown. Both kinds of box
        // are checked, as each has its own clip.
        texts->SetLanguage(c.language);
        popups->ShowConfirmBox("?", *c.list, nullptr, nullptr);
        EXPECT_EQ(Member("ConfirmBoxYNL.bar.btn0.txt._txt", "y"), c.y) << c.language;
        popups->ShowSystemConfirm("?", *c.list, nullptr, nullptr);
        EXPECT_EQ(Member("ConfirmBoxSYS.bar.btn0.txt._txt", "y"), c.y) << c.language;
    }
}

TEST_F(SystemPopups, ButtonLabelsFollowTheLanguageOfEachShow) {
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, nullptr, nullptr);
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn0.txt._txt"), "Yes");
    UseTexts({{"UI", {{"UI_Button_YES", "Ja"}, {"UI_Button_NO", "Nein"}}}}, 2);
    // Shown again without closing the first box: the labels must be looked up anew and not kept
    // from the earlier show.
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, nullptr, nullptr);
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn0.txt._txt"), "Ja");
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn1.txt._txt"), "Nein");
}

// No button is labelled with the loading placeholder: a language file
// without the "UI" section gives the English words; one whose "UI" section
// lacks a label gives that label's name, as every missing text does.
TEST_F(SystemPopups, ButtonLabelsNeverShowTheLoadingPlaceholder) {
    // Replaces the whole table, so there is no "UI" section left to look the labels up in.
    UseTexts({{"SHOP", {{"SHOP_Buy", "Kaufen"}}}}, 2);
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNoLater, nullptr, nullptr);
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn0.txt._txt"), "Yes");
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn1.txt._txt"), "No");
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn2.txt._txt"), "Later");
    popups->ShowSystemConfirm("?", CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    EXPECT_EQ(Text("ConfirmBoxSYS.bar.btn0.txt._txt"), "OK");
    // Now the section exists but lacks the label for "No", so the name of the text appears instead
    // of an English word.
    UseTexts({{"UI", {{"UI_Button_YES", "Ja"}}}}, 2);
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, nullptr, nullptr);
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn0.txt._txt"), "Ja");
    EXPECT_EQ(Text("ConfirmBoxYNL.bar.btn1.txt._txt"), "UI_Button_NO");
}

TEST_F(SystemPopups, WhatCountsAsAnOpenDialogAndWhatBlocks) {
    struct Case {
        const char* name;
        void (*show)(CSystemPopupManager&);
        bool dialogOpen;
        bool blocks;
    };
    // Being open and blocking are separate answers. Log-in, waiting and the age gate take the
    // touches without counting as an open dialog; saving and a trophy tip do neither.
    const Case cases[] = {
        {"confirm box",
         [](CSystemPopupManager& p) {
             p.ShowConfirmBox("?", CSystemPopupManager::ButtonsOk, nullptr, nullptr);
         },
         true, true},
        {"system confirm",
         [](CSystemPopupManager& p) {
             p.ShowSystemConfirm("?", CSystemPopupManager::ButtonsOk, nullptr, nullptr);
         },
         true, true},
        {"pop text", [](CSystemPopupManager& p) { p.ShowPopText("!"); }, true, true},
        {"conflict",
         [](CSystemPopupManager& p) {
             p.ShowSaveConflict("1", "2", "3", "4", "5", "6", nullptr, nullptr);
         },
         true, true},
        {"update",
         [](CSystemPopupManager& p) { p.ShowUpdateTips(nullptr, nullptr, nullptr, nullptr); }, true,
         true},
        {"log-in", [](CSystemPopupManager& p) { p.ShowLogIn(nullptr, nullptr); }, false, true},
        {"waiting", [](CSystemPopupManager& p) { p.ShowWaiting(2); }, false, true},
        {"age gate", [](CSystemPopupManager& p) { p.ShowAgeGate(nullptr, nullptr); }, false, true},
        {"saving", [](CSystemPopupManager& p) { p.ShowSaving(); }, false, false},
        {"trophy tip", [](CSystemPopupManager& p) { p.ShowTrophyTip(1, 0); }, false, false},
        {"reward", [](CSystemPopupManager& p) { p.ShowRewardPopup({}, nullptr); }, true, true},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so that nothing shown by the one before can add to the
        // answer.
        delete popups;
        popups = new CSystemPopupManager();
        c.show(*popups);
        // A frame runs between showing and asking, as in the other tests that expect a fresh popup
        // to block.
        Frame(33);
        EXPECT_EQ(popups->IsDialogOpen(), c.dialogOpen) << c.name;
        EXPECT_EQ(popups->IsBlocking(), c.blocks) << c.name;
        EXPECT_EQ(popups->IsSaveConflictShown(), std::string(c.name) == "conflict") << c.name;
        kqf::TouchEvent touch{};
        touch.type = kqf::IET_TOUCHPAD_BEGAN;
        // Touches are taken exactly when the popups block; otherwise they are left to the screen
        // below.
        EXPECT_EQ(popups->HandleInput(touch), c.blocks) << c.name;
    }
}

TEST_F(SystemPopups, WaitingTagsFollowTheReasonsPriority) {
    struct Step {
        bool show;
        int32_t reason;
        const char* trace;
        bool shown;
    };
    // The Part's own run, then priorities: 1 wins over 0, 11 over 0, none
    // for 12; hiding a reason never shown leaves the trace.
    const Step steps[] = {
        {true, 0, "NR_", true},     {true, 3, "NR_RF_", true},  {false, 0, "NR_", true},
        {false, 3, "", false},      {true, 12, "", true},       {true, 0, "NR_", true},
        {true, 1, "NR_RG_", true},  {false, 5, "NR_RG_", true}, {true, 11, "NR_RG_RG_", true},
        {false, 1, "NR_RG_", true}, {false, 11, "NR_", true},   {false, 0, "", true},
        {false, 12, "", false}};
    for (const Step& s : steps) {
        if (s.show) {
            popups->ShowWaiting(s.reason);
        } else {
            popups->HideWaiting(s.reason);
        }
        EXPECT_EQ(CSystemPopupManager::WaitingTrace, s.trace) << s.show << s.reason;
        EXPECT_EQ(popups->IsWaitingShown(), s.shown) << s.show << s.reason;
        EXPECT_EQ(Clip("Waiting").isVisible(), s.shown) << s.show << s.reason;
    }
}

TEST_F(SystemPopups, WaitingReasonsOutsideTheirBitsAreRefused) {
    // Reasons are bits of a 32-bit mask, so 0 to 31 are valid. Shifting by a negative amount or by
    // 32 and more is undefined in C++, so such numbers have to be turned away before the shift.
    for (int32_t reason : {-1, 32, 40, 1 << 30}) {
        popups->ShowWaiting(reason);
        EXPECT_EQ(popups->GetWaitingReasons(), 0u) << reason;
        EXPECT_FALSE(popups->IsWaitingShown()) << reason;
        EXPECT_EQ(CSystemPopupManager::WaitingTrace, "") << reason;
    }
    popups->ShowWaiting(31);
    EXPECT_EQ(popups->GetWaitingReasons(), 0x80000000u);
    // 63 shares its low five bits with 31, so a shift that wraps would clear the reason just set.
    popups->HideWaiting(63);
    EXPECT_EQ(popups->GetWaitingReasons(), 0x80000000u);
}

TEST_F(SystemPopups, ConfirmCallbacksStayTheOthersAnswerOnce) {
    struct Case {
        const char* name;
        void (*show)(CSystemPopupManager&, void*);
        const char* command;
        const char* argument;
        std::vector<std::string> results;
    };
    // Each command is sent twice. The two confirm boxes keep their callback and answer both times;
    // the others drop it after the first answer. A missing argument reads as result 0, and the
    // log-in buttons answer only when the argument names their own clip.
    const Case cases[] = {
        {"confirm box",
         [](CSystemPopupManager& p, void* u) {
             p.ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, OnConfirm, u);
         },
         "btnPressed",
         "1",
         {"confirm 1 u", "confirm 1 u"}},
        {"confirm box without argument",
         [](CSystemPopupManager& p, void* u) {
             p.ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, OnConfirm, u);
         },
         "btnPressed",
         nullptr,
         {"confirm 0 u", "confirm 0 u"}},
        {"system confirm",
         [](CSystemPopupManager& p, void* u) {
             p.ShowSystemConfirm("?", CSystemPopupManager::ButtonsOk, OnSystem, u);
         },
         "btnSYSPressed",
         "2",
         {"system 2 u", "system 2 u"}},
        {"log-in closed",
         [](CSystemPopupManager& p, void* u) { p.ShowLogIn(OnLogIn, u); },
         "btnXPressed",
         "Info_pop",
         {"login 1 u"}},
        {"log-in connect",
         [](CSystemPopupManager& p, void* u) { p.ShowLogIn(OnLogIn, u); },
         "btnFacebookPressed",
         "Info_pop",
         {"login 0 u"}},
        {"log-in elsewhere",
         [](CSystemPopupManager& p, void* u) { p.ShowLogIn(OnLogIn, u); },
         "btnXPressed",
         "other",
         {}},
        {"cloud data",
         [](CSystemPopupManager& p, void* u) {
             p.ShowSaveConflict("", "", "", "", "", "", OnConflict, u);
         },
         "btnChooseCloudReleased",
         nullptr,
         {"conflict 0 u"}},
        {"device data",
         [](CSystemPopupManager& p, void* u) {
             p.ShowSaveConflict("", "", "", "", "", "", OnConflict, u);
         },
         "btnChooseDeviceReleased",
         nullptr,
         {"conflict 1 u"}},
        {"update",
         [](CSystemPopupManager& p, void* u) { p.ShowUpdateTips(nullptr, nullptr, OnUpdate, u); },
         "btnCustMPressed",
         nullptr,
         {"update 0 u"}},
        {"age gate",
         [](CSystemPopupManager& p, void* u) { p.ShowAgeGate(OnAgeGate, u); },
         "btnAcceptPressed",
         nullptr,
         {"agegate 0 u"}},
    };
    // One string serves every case, and its "u" at the end of a line shows that the user pointer
    // came through.
    std::string user = "u";
    for (const Case& c : cases) {
        gResults.clear();
        c.show(*popups, &user);
        popups->OnCommand(c.command, c.argument);
        popups->OnCommand(c.command, c.argument);
        EXPECT_EQ(gResults, c.results) << c.name;
        EXPECT_FALSE(popups->IsSaveConflictShown()) << c.name;
    }
}

TEST_F(SystemPopups, TheAgeGateLinksOpenTheirPagesAndLeaveItOpen) {
    popups->ShowAgeGate(OnAgeGate, nullptr);
    EXPECT_EQ(Text("Age_Gating_Pop.Age_Gating_Content.btnAccept.txt.STR_UI_UI_Button_Accept"),
              "Accept");
    EXPECT_EQ(Text("Age_Gating_Pop.Age_Gating_Content.title.STR_UI_UI_Disclaimer_Title"), "");
    // None of the three links is the accept button, so the gate must stay up and its callback must
    // not run.
    for (const char* command : {"btnTermPressed", "btnEndUserPressed", "btnPrivacyPressed"}) {
        popups->OnCommand(command, nullptr);
    }
    // Terms and privacy open their redirect links in the system's browser,
    // the licence in the in-game browser.
    const std::vector<std::string> opened = platform::Application::Shared().OpenedURLs();
    // Two links for three commands: the licence request went to the counting browser. The size is
    // asserted before the list is indexed, in the order the commands were sent.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("TERMS"), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find("PRIVACY"), std::string::npos) << opened[1];
    EXPECT_EQ(gEulaShown, 1);
    EXPECT_TRUE(popups->IsAgeGateShown());
    EXPECT_TRUE(Clip("Age_Gating_Pop").isVisible());
    EXPECT_TRUE(gResults.empty());
}

TEST_F(SystemPopups, ADialogTheMovieHidItselfIsClosedWithoutItsCallback) {
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsOk, OnConfirm, nullptr);
    Frame(33);
    ASSERT_TRUE(popups->IsBlocking());
    // Stands for the movie hiding its own clip. The manager finds out only on the next Update,
    // where it drops the box and stops blocking without reporting an answer.
    Clip("ConfirmBoxYNL").setVisible(false);
    Frame(33);
    EXPECT_FALSE(popups->IsConfirmBoxShown());
    EXPECT_FALSE(popups->IsBlocking());
    EXPECT_TRUE(gResults.empty());
}

// A box closed over "Waiting" releases the touches until the next update;
// with the kept flag "Waiting" goes on taking them, until its last reason.
TEST_F(SystemPopups, AKeptWaitingGoesOnBlockingWhenABoxOverItCloses) {
    struct Case {
        bool kept;
        bool byButton;
        bool blocks;
    } cases[] = {
        {false, false, false}, {false, true, false}, {true, false, true}, {true, true, true}};
    // All cases share one manager, so each ends by hiding reason 0, which also clears the kept
    // flag for the next.
    for (const Case& c : cases) {
        popups->ShowWaiting(0);
        popups->SetWaitingKept(c.kept);
        popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsOk, OnConfirm, nullptr);
        Frame(33);
        ASSERT_TRUE(popups->IsBlocking());
        if (c.byButton) {
            popups->OnCommand("btnPressed", "0");
        } else {
            popups->CloseConfirmBox(0);
        }
        EXPECT_FALSE(popups->IsConfirmBoxShown());
        // Asked before another frame runs, since the difference made by the flag lies in this gap.
        EXPECT_EQ(popups->IsBlocking(), c.blocks) << c.kept << c.byButton;
        EXPECT_TRUE(popups->IsWaitingShown());
        popups->HideWaiting(0);
        EXPECT_FALSE(popups->IsWaitingKept());
        Frame(33);
        EXPECT_FALSE(popups->IsBlocking());
        gResults.clear();
    }
}

TEST_F(SystemPopups, TheFirstLoadAfterTheMainMenuClosesOpenBoxesOnce) {
    AddMovie("screen.xxx", R"(<movie rate="30" width="100" height="100"><frame/></movie>)");
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, OnConfirm, nullptr);
    popups->ShowSystemConfirm("?", CSystemPopupManager::ButtonsOk, OnSystem, nullptr);
    // The refresh happens once per process and is remembered in a static. Clearing it makes the
    // load below count as the first, whatever ran earlier.
    CSwfMovie::ClearTextRefreshDone();
    // The main menu has to be the current state before the load; the empty update puts it there.
    CStateMachine::GetGlobal().PushState(new TypedState(kStateMainMenu));
    CStateMachine::GetGlobal().Update(0);
    CSwfMovie screen;
    ASSERT_TRUE(screen.Load("screen.swf"));
    screen.Unload();
    // Both boxes are closed through their callbacks with result 0, the confirm box first. No user
    // string was given, so the lines end after the number.
    EXPECT_EQ(gResults, (std::vector<std::string>{"confirm 0", "system 0"}));
    EXPECT_FALSE(popups->IsConfirmBoxShown());
    EXPECT_FALSE(popups->IsSystemConfirmShown());
    // Only once: a box opened later stays.
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, OnConfirm, nullptr);
    ASSERT_TRUE(screen.Load("screen.swf"));
    screen.Unload();
    EXPECT_TRUE(popups->IsConfirmBoxShown());
    // Cleared again so that a later test does not find the one refresh already spent.
    CSwfMovie::ClearTextRefreshDone();
}

TEST_F(SystemPopups, TheMoviesNativeReachesTheCommandTable) {
    // A movie's calls: a number is no text (the result reads 0), text is
    // read as a decimal, a call without a command is ignored.
    AddMovie("calls.xxx", R"(<movie rate="30" width="100" height="100"><frame>
    <action>Push 1 "btnPressed" 2 "MsgFSCommand"
CallFunction
Pop
Push "2" "btnPressed" 2 "MsgFSCommand"
CallFunction
Pop
Push 0 "MsgFSCommand"
CallFunction
Pop
Push 3 1 "MsgFSCommand"
CallFunction
Pop
Stop
End</action></frame></movie>)");
    // The first call already closes this box, yet the second still answers, because a confirm box
    // keeps its callback after closing.
    popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNo, OnConfirm, nullptr);
    CSwfMovie calls;
    // No update follows: the actions of the first frame run during Load itself, so the answers are
    // there when it returns.
    ASSERT_TRUE(calls.Load("calls.swf"));
    calls.Unload();
    // Four calls give two lines. The number 1 is not text and reads as 0, the text "2" gives 2,
    // and the calls with no argument or with a bare number as the command leave nothing.
    EXPECT_EQ(gResults, (std::vector<std::string>{"confirm 0", "confirm 2"}));
}

}  // namespace
