// The HUD's popups on the demo's compiled HUD movie: the revive offer's
// spend, purchase and offline paths with one spend per press, the
// mission-failed screen's language, buttons and revive of a downed hero, the
// side-mission mails' paging and accept, and the purchase confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_state.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_screen_movie.h"
#include "item_doubles.h"
#include "kqf/event.h"
#include "later_managers.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

// The fixture loads the compiled HUD movie, creates the widgets and swaps the sound and popup
// hooks for lambdas that add a line to one shared log. A test calls a popup, or taps it, and
// compares the lines Take() returns, so both the calls and their order are checked. The item
// manager answers a use only when a test calls items.Update(), which leaves room to check the busy
// state in between. The hooks capture nothing and therefore work on the globals here; TearDown
// puts these back to their starting values.
std::vector<std::string> gPopupLog;
// The location hooks read and write this value, so a closing "location 156761" in a log means the
// popup put back what stood here before it was shown.
int32_t gPopupLocation = 156761;
bool gPopupOnline = true;
int32_t gPopupLanguage = 0;
// Zero stands for a downed hero. The heal hook adds to it, so one revive changes what the next
// popup sees.
float gPopupHp = 0.0f;

// An empty state for the global state machine to hold while the popups run. It answers false for
// each type, so a check of its type finds no match.
struct PopupTestState final : CGameState {
    bool IsType(int32_t) const override { return false; }
    void Update(int32_t) override {}
    void Render() override {}
};

void Log(const std::string& line) {
    gPopupLog.push_back(line);
}

class HudPopupsTest : public ::testing::Test {
protected:
    // The hooks and the environment go in before the movie is loaded and the widgets are created,
    // so that nothing runs without them.
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 100; };
        CSwfMovie::SetEnvironment(environment);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { Log(std::string("sound ") + name); };
        // The returned 7 is the handle of the held sound. A later "stop 7" therefore proves that
        // the popup kept the handle and passed it back.
        sounds.playHeld = [](const char* name) -> int64_t {
            Log(std::string("held ") + name);
            return 7;
        };
        // Zero counts as no sound. Leaving it out of the log means a stop line appears only when a
        // held sound was given.
        sounds.stopHeld = [](int64_t sound) {
            if (sound != 0) {
                Log("stop " + std::to_string(sound));
            }
        };
        SetHudSoundHooks(sounds);
        HudPopupHooks hooks;
        hooks.setPopupFlag = [](bool open) { Log(open ? "popup on" : "popup off"); };
        hooks.pauseSounds = [] { Log("pause"); };
        hooks.resumeSounds = [] { Log("resume"); };
        hooks.storeLocation = [] { return gPopupLocation; };
        // Stores the value as well as logging it, so storeLocation answers with what the popup set
        // last.
        hooks.setStoreLocation = [](int32_t location) {
            gPopupLocation = location;
            Log("location " + std::to_string(location));
        };
        hooks.internetReachable = [] { return gPopupOnline; };
        hooks.buyProduct = [](const char* product) { Log(std::string("buy ") + product); };
        hooks.showWaiting = [](bool shown) { Log(shown ? "waiting" : "waiting off"); };
        hooks.showMessage = [](const char* id) { Log(std::string("message ") + id); };
        hooks.useConsumable = [](const char* item, int32_t amount) {
            Log(std::string("use ") + item + " " + std::to_string(amount));
        };
        // The maximum is fixed at 500, so a hero at 0 needs exactly "hp +500" to be at full
        // strength.
        hooks.heroHitPoints = [](float& hp, float& maximum) {
            hp = gPopupHp;
            maximum = 500.0f;
            return true;
        };
        hooks.addHeroHitPoints = [](float amount) {
            gPopupHp += amount;
            Log("hp +" + std::to_string(static_cast<int32_t>(amount)));
        };
        hooks.addTrophyProgress = [](int32_t trophy, int32_t amount) {
            Log("trophy " + std::to_string(trophy) + " +" + std::to_string(amount));
        };
        hooks.language = [] { return gPopupLanguage; };
        // Text comes back as its own id, except for the sender's prefix, which needs a wording the
        // mail test can tell from the name after it.
        hooks.text = [](const char*, const char* id) {
            return std::string(id) == "UI_MAIL_From" ? "From: " : id;
        };
        SetHudPopupHooks(hooks);
        CStateMachine::GetGlobal().PushState(new PopupTestState());
        CStateMachine::GetGlobal().Update(0);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        shop.Catalogue({CReviveWidget::kItem});
        // A widget of another type under one of these numbers gives null. The ASSERT lines then
        // end SetUp, and the test body is skipped instead of using a null pointer.
        revive = dynamic_cast<CReviveWidget*>(widgets.GetWidget(38));
        failed = dynamic_cast<CMissionFailedWidget*>(widgets.GetWidget(40));
        mail = dynamic_cast<CSideMissionMailWidget*>(widgets.GetWidget(69));
        purchase = dynamic_cast<CPurchasePopWidget*>(widgets.GetWidget(72));
        ASSERT_NE(revive, nullptr);
        ASSERT_NE(failed, nullptr);
        ASSERT_NE(mail, nullptr);
        ASSERT_NE(purchase, nullptr);
        // Drops the lines logged while the widgets were created, so each test compares only its
        // own.
        gPopupLog.clear();
    }
    // The widgets go before the movie they were created on, and the hooks are reset last, since
    // closing down may still call them.
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        CStateMachine::DestroyGlobal();
        // A purchase a test left pending must not reach the next one.
        CReviveWidget::OnRevivePurchaseResult("BuyRevive_Failed");
        SetHudPopupHooks(HudPopupHooks());
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gPopupLog.clear();
        gPopupLocation = 156761;
        gPopupOnline = true;
        gPopupLanguage = 0;
        gPopupHp = 0.0f;
    }
    // Swapping empties the shared log, so a call returns only the lines since the one before. A
    // bare Take() is used to throw away lines a test does not check.
    std::vector<std::string> Take() {
        std::vector<std::string> log;
        log.swap(gPopupLog);
        return log;
    }
    // Goes straight to the widget, not through the manager, and returns whether the widget took
    // the touch.
    bool Touch(CHudWidget* widget, uint16_t type, int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return widget->OnTouchIfVisible(event);
    }
    // Press and release share one id so that they belong to the same finger. The update after each
    // half lets the widget act on it before the next one comes.
    void Tap(CHudWidget* widget, int32_t x, int32_t y, int64_t id) {
        EXPECT_TRUE(Touch(widget, kqf::IET_TOUCHPAD_BEGAN, x, y, id));
        widget->UpdateIfVisible(16);
        EXPECT_TRUE(Touch(widget, kqf::IET_TOUCHPAD_ENDED, x, y, id));
        widget->UpdateIfVisible(16);
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    std::string Text(const std::string& path) {
        swf::CharacterHandle field = At(path);
        return field.isValid() ? std::string(field.getText().c_str()) : "<none>";
    }

    // The order matters: the shop double refers to the item manager and the widgets are created on
    // the movie. Members are destroyed in reverse, so each user goes before what it uses.
    CItemManager items;
    CItemShopDouble shop{items};
    CSwfMovie movie;
    CHudManager widgets;
    CReviveWidget* revive = nullptr;
    CMissionFailedWidget* failed = nullptr;
    CSideMissionMailWidget* mail = nullptr;
    CPurchasePopWidget* purchase = nullptr;
};

// Counters for callbacks that capture nothing. The tests that use them set them to zero first, as
// TearDown leaves them alone.
int32_t gPopupSuccesses = 0;
int32_t gPopupPurchases = 0;
int32_t gPopupCloses = 0;

TEST_F(HudPopupsTest, ReviveSpendsOneOwnedItemPerPressAndHidesOnTheServersYes) {
    gPopupSuccesses = 0;
    shop.Own(CReviveWidget::kItem, 2);
    // The arguments are the number of items owned, then the callbacks for close, success and
    // purchase.
    revive->Show(
        2, nullptr, [] { ++gPopupSuccesses; }, nullptr);
    EXPECT_TRUE(widgets.IsSuspended());
    EXPECT_EQ(Take(), (std::vector<std::string>{"pause", "held ev_sfx_ui_revive_window", "popup on",
                                                "location 155643"}));
    revive->UseRevive();
    // The press lifts the suspension at once, while the answer is still outstanding.
    EXPECT_FALSE(widgets.IsSuspended());
    EXPECT_TRUE(revive->IsBusy());
    // The second press while the request runs spends nothing more.
    revive->UseRevive();
    EXPECT_EQ(items.PendingCount(), 1u);
    EXPECT_EQ(Take(), std::vector<std::string>{"waiting"});
    // Delivers the answer to the queued use: the count goes from 2 to 1 and the success callback
    // runs once.
    items.Update();
    EXPECT_EQ(items.GetOwnedCount(FixedString128(CReviveWidget::kItem)), 1);
    EXPECT_EQ(gPopupSuccesses, 1);
    EXPECT_FALSE(revive->IsVisible());
    // "popup off" comes twice, first with the answer, as in the refused case, and again when the
    // popup hides. The location returns from 155643 to 156761 at the end.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"popup off", "waiting off", "use Nano_Structure 1",
                                        "trophy 61 +1", "trophy 29 +1", "popup off", "resume",
                                        "stop 7", "sound ev_sfx_ui_mc_revive", "location 156761"}));
}

// The hero downed again while the offer is up: the window's loop is played
// anew, and every loop played is stopped by the time the popup is closed.
TEST_F(HudPopupsTest, ASecondOfferWhileOneIsUpLeavesNoWindowLoopPlaying) {
    revive->Show(0, nullptr, nullptr, nullptr);
    revive->Show(0, nullptr, nullptr, nullptr);
    revive->Close();
    EXPECT_FALSE(revive->IsVisible());
    int32_t held = 0;
    int32_t stopped = 0;
    // Both loops carry the handle 7, so only counting tells whether each was stopped: two held
    // lines with one stop would mean a loop still playing.
    for (const std::string& line : Take()) {
        held += line == "held ev_sfx_ui_revive_window" ? 1 : 0;
        stopped += line == "stop 7" ? 1 : 0;
    }
    EXPECT_EQ(held, 2);
    EXPECT_EQ(stopped, 2);
}

TEST_F(HudPopupsTest, AReviveTheServerRefusesShowsItsErrorAndStaysOpen) {
    shop.Own(CReviveWidget::kItem, 3);
    revive->Show(3, nullptr, nullptr, nullptr);
    // The server's answers, each as the use's completion.
    struct Case {
        int32_t code;
        const char* message;
    };
    for (const Case& c : {Case{CReviveWidget::kServerError, "message UI_ServerError"},
                          Case{CItemManager::kNotSold, "message UI_Request_TimeOut"},
                          Case{-1, "message UI_Request_TimeOut"}}) {
        Take();
        // The answer is fed in directly, with no press and no request behind it. That is why the
        // owned count is still 3 after the three cases.
        CReviveWidget::OnReviveItemResult(c.code, CReviveWidget::kItem, 1, revive);
        EXPECT_EQ(Take(), (std::vector<std::string>{"popup off", "waiting off", c.message}));
        EXPECT_TRUE(revive->IsVisible());
        EXPECT_FALSE(revive->IsBusy());
    }
    EXPECT_EQ(items.GetOwnedCount(FixedString128(CReviveWidget::kItem)), 3);
    // The stock has none left though the store still counts three: the use
    // is refused as the server refuses it, and the store's count follows
    // the stock.
    shop.SetStock(CReviveWidget::kItem, 0);
    Take();
    revive->UseRevive();
    items.Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"waiting", "popup off", "waiting off",
                                                "message UI_ServerError"}));
    EXPECT_TRUE(revive->IsVisible());
    EXPECT_FALSE(revive->IsBusy());
    EXPECT_EQ(items.GetOwnedCount(FixedString128(CReviveWidget::kItem)), 0);
    // With items owned again, the next press starts a use; with none it would go the way of a
    // purchase.
    shop.Own(CReviveWidget::kItem, 3);
    // An answer after the popup is gone is dropped.
    revive->UseRevive();
    // The use is still pending here. TearDown calls DestroyWidgets once more, so a repeated call
    // has to be harmless.
    widgets.DestroyWidgets();
    EXPECT_EQ(CReviveWidget::Current(), nullptr);
    // Removes what the press and the destruction logged, so the empty log below speaks only of the
    // late answer.
    Take();
    items.Update();
    EXPECT_TRUE(Take().empty());
}

TEST_F(HudPopupsTest, WithoutAnItemReviveBuysOneOnlineAndOnlyRemindsOffline) {
    gPopupPurchases = 0;
    gPopupCloses = 0;
    revive->Show(
        0, [](CReviveWidget*) { ++gPopupCloses; }, nullptr,
        [] {
            ++gPopupPurchases;
            Log("purchase callback");
        });
    // Offline, the press must reach neither the purchase callback nor the store, and the offer
    // stays up for another try.
    gPopupOnline = false;
    Take();
    revive->UseRevive();
    EXPECT_EQ(Take(), std::vector<std::string>{"message UI_tarrix_formula_connection_reminder"});
    EXPECT_EQ(gPopupPurchases, 0);
    EXPECT_TRUE(revive->IsVisible());
    // A store answer without a pending purchase does nothing.
    CReviveWidget::OnRevivePurchaseResult("BuyRevive_Success");
    EXPECT_TRUE(Take().empty());
    gPopupOnline = true;
    revive->UseRevive();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"purchase callback", "buy Nano_Structure", "popup on"}));
    EXPECT_TRUE(CReviveWidget::IsRevivePurchasePending());
    // A press during a pending purchase must not buy again, so the callback count stays at 1.
    revive->UseRevive();
    EXPECT_EQ(gPopupPurchases, 1);
    // The store credits the item and answers: the use path runs again.
    shop.Own(CReviveWidget::kItem, 1);
    // The item has to be credited before this answer: the use path needs an owned item, and the
    // one pending request below shows that it found it.
    CReviveWidget::OnRevivePurchaseResult("BuyRevive_Success");
    EXPECT_FALSE(CReviveWidget::IsRevivePurchasePending());
    EXPECT_EQ(items.PendingCount(), 1u);
    items.Update();
    EXPECT_FALSE(revive->IsVisible());
    // Closed, the hide sound plays as well.
    revive->Show(
        0, [](CReviveWidget*) { ++gPopupCloses; }, nullptr, nullptr);
    revive->UseRevive();
    CReviveWidget::OnRevivePurchaseResult("BuyRevive_Failed");
    Take();
    revive->Close();
    // One call for the whole test: the first offer ended in a successful revive, the second in
    // Close, and together they ran the close callback once.
    EXPECT_EQ(gPopupCloses, 1);
    const std::vector<std::string> log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "sound ev_sfx_ui_mc_revive"), log.end());
}

TEST_F(HudPopupsTest, MissionFailedShowsItsTitleByLanguageAndRevivesADownedHero) {
    // Three texts, the callbacks for retry, skip and close, and the user pointer handed to them.
    failed->Show("a", "b", "c", nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(failed->IsEnglish());
    EXPECT_TRUE(At("Missionfailed.Missionfailedbar.imagetxt.MissionFailed_bg").isVisible());
    EXPECT_FALSE(At("Missionfailed.Missionfailedbar.imagetxt.STR_UI_UI_ART_MF").isVisible());
    EXPECT_EQ(Take(), (std::vector<std::string>{"pause", "held ev_m_mission_failed", "popup on",
                                                "location 156762"}));
    // No callback: the button only hides, and the downed hero stands again.
    failed->OnRetry();
    EXPECT_FALSE(failed->IsVisible());
    // The heal comes after the popup has hidden and put the location back. It lifts the hero from
    // 0 to the maximum of 500.
    EXPECT_EQ(Take(), (std::vector<std::string>{"resume", "stop 7", "popup off", "location 156761",
                                                "hp +500"}));
    // Changed after the first Show, so the title must be chosen anew each time the popup is shown.
    gPopupLanguage = 3;
    // Static, so that the lambdas can reach it without a capture. It outlives the test, hence the
    // clear for repeated runs.
    static std::vector<std::string> calls;
    calls.clear();
    for (int32_t button = 0; button < 3; ++button) {
        failed->Show(
            "a", "b", "c",
            [](void* user) {
                calls.push_back(static_cast<const char*>(user) + std::string(" retry"));
            },
            [](void* user) {
                calls.push_back(static_cast<const char*>(user) + std::string(" skip"));
            },
            [](void* user) {
                calls.push_back(static_cast<const char*>(user) + std::string(" close"));
            },
            const_cast<char*>("me"));
        EXPECT_TRUE(At("Missionfailed.Missionfailedbar.imagetxt.STR_UI_UI_ART_MF").isVisible());
        button == 0 ? failed->OnRetry() : button == 1 ? failed->OnSkip() : failed->OnClose();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"me retry", "me skip", "me close"}));
    // A hero still standing keeps its hit points.
    EXPECT_EQ(gPopupHp, 500.0f);
}

TEST_F(HudPopupsTest, SideMissionMailsPageWithTheArrowsAndTheAcceptCallsBackWithTheShownId) {
    // Without mail the popup refuses to show.
    mail->Show();
    EXPECT_FALSE(mail->IsVisible());
    EXPECT_FALSE(At("SideMissionMail").isVisible());
    static std::vector<std::string> accepted;
    accepted.clear();
    // The fields used here are the id, then after two empty strings the sender, the title, the
    // time and the body.
    mail->SetMails({{"m1", "", "", "Ruckvane", "First", "10:00", "Body one"}},
                   [](const std::string& id) { accepted.push_back(id); });
    mail->Show();
    EXPECT_TRUE(mail->IsVisible());
    EXPECT_EQ(Text("SideMissionMail.bar.From.txt_Name"), "From: Ruckvane");
    EXPECT_EQ(Text("SideMissionMail.bar.Title.txt_Title"), "First");
    EXPECT_EQ(Text("SideMissionMail.bar.Title.txt_Time"), "10:00");
    EXPECT_EQ(Text("SideMissionMail.bar.txt_Content"), "Body one");
    // With a single mail there is nothing to page to, so both arrows are off.
    EXPECT_FALSE(mail->Right()->active);
    EXPECT_FALSE(mail->Left()->active);
    // The accept button at 508..628 x 410..460.
    Tap(mail, 568, 435, 1);
    EXPECT_EQ(accepted, std::vector<std::string>{"m1"});
    EXPECT_FALSE(mail->IsVisible());
    EXPECT_EQ(mail->GetCount(), 0);
    // Two mails: each arrow shows the other one.
    mail->SetMails({{"a", "", "", "Ruckvane", "A", "", ""}, {"b", "", "", "Brimlar", "B", "", ""}},
                   [](const std::string& id) { accepted.push_back(id); });
    mail->Show();
    EXPECT_TRUE(mail->Right()->active);
    // The right arrow, from index 0 to 1. The sender's name is also the label of the head icon's
    // frame.
    Tap(mail, 863, 300, 2);
    EXPECT_EQ(mail->GetIndex(), 1);
    EXPECT_EQ(Text("SideMissionMail.bar.Title.txt_Title"), "B");
    EXPECT_EQ(At("SideMissionMail.bar.From.headicon").getCurrentFrame(),
              At("SideMissionMail.bar.From.headicon").getFrameOfLabel("Brimlar"));
    Tap(mail, 273, 300, 3);
    EXPECT_EQ(mail->GetIndex(), 0);
    // Left again from index 0 wraps round to the last mail, index 1, so the accept below must
    // report "b".
    Tap(mail, 273, 300, 4);
    EXPECT_EQ(mail->GetIndex(), 1);
    EXPECT_EQ(mail->GetCurrentId(), "b");
    Tap(mail, 568, 435, 5);
    EXPECT_EQ(accepted, (std::vector<std::string>{"m1", "b"}));
}

TEST_F(HudPopupsTest, ThePurchasePopupShowsItsIconAndHtmlAndHidesWithItsOwnSound) {
    purchase->Show("Tarrow_Serum", "<b>Serum</b> heals");
    EXPECT_TRUE(purchase->IsVisible());
    EXPECT_EQ(At("PurchasePop.Reward_bar.ItemIcon").getCurrentFrame(),
              At("PurchasePop.Reward_bar.ItemIcon").getFrameOfLabel("Tarrow_Serum"));
    // The field renders the HTML, so its text comes back without the tags.
    EXPECT_EQ(Text("PurchasePop.Reward_bar.txt_Bewrite"), "Serum heals");
    purchase->Hide();
    // No pause, resume or location line appears: unlike the revive offer, this popup leaves the
    // other sounds and the store location alone.
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound ev_sfx_popup_menu_in", "popup on",
                                                "popup off", "sound sfx_popup_menu_out"}));
}

}  // namespace
