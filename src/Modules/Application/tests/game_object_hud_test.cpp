// The objects' view of the HUD answered from the HUD manager's widgets: the
// rows exist only while their widgets do, the shown bytes follow the
// widgets, and what the world writes or asks reaches the widgets (the hurt
// flash and its low-health hold, the catapult's reticle, the aim warning,
// the line-lost countdown, the photo page, the save bar's gauge, the cash
// reply and the combo bonus).
#include <gtest/gtest.h>

#include "economy.h"
#include "event_complete_widget.h"
#include "game_object_hud.h"
#include "hud_combat_marks.h"
#include "hud_combo.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "hud_notices.h"
#include "hud_photo.h"
#include "hud_qte_swipe.h"
#include "hud_timed_counters.h"
#include "later_managers.h"
#include "system_popups.h"

namespace {

class GameObjectHudTest : public ::testing::Test {
protected:
    void SetUp() override { widgets.CreateWidgets(nullptr); }
    void TearDown() override { widgets.DestroyWidgets(); }
    template <typename T>
    T* Widget(int32_t index) {
        return dynamic_cast<T*>(widgets.GetWidget(index));
    }
    CHudManager widgets;
    CGameObjectHud hud;
};

TEST_F(GameObjectHudTest, EveryRowFollowsItsWidgetAndNoneAnswersWithoutTheHud) {
    for (int32_t index = 0; index < IObjectHud::kWidgetCount; ++index) {
        EXPECT_NE(hud.GetWidgetByIndex(index), nullptr) << index;
    }
    EXPECT_EQ(hud.GetWidgetByIndex(-1), nullptr);
    EXPECT_EQ(hud.GetWidgetByIndex(74), nullptr);
    EXPECT_FALSE(hud.IsWidgetShowing(74));

    // A widget shown by the HUD itself (the mission-failed screen, the aim
    // prompt) reads as shown after the frame's sync, and hidden again after.
    for (int32_t index : {0, 40, 52, 63}) {
        widgets.GetWidget(index)->Show();
        EXPECT_TRUE(hud.IsWidgetShowing(index));
        hud.Sync();
        EXPECT_EQ(hud.GetWidgetByIndex(index)->visible, 1) << index;
        widgets.GetWidget(index)->Hide();
        hud.Sync();
        EXPECT_EQ(hud.GetWidgetByIndex(index)->visible, 0) << index;
    }

    // The world's show and hide of a row reach its widget.
    HudWidgetState* meter = hud.GetWidgetByIndex(13);
    meter->visible = 1;
    hud.Sync();
    EXPECT_TRUE(widgets.GetWidget(13)->IsVisible());
    meter->visible = 0;
    hud.Sync();
    EXPECT_FALSE(widgets.GetWidget(13)->IsVisible());

    // Between two loads of the HUD screen every row is gone, and a new HUD
    // starts from its own widgets.
    widgets.GetWidget(40)->Show();
    hud.Sync();
    widgets.DestroyWidgets();
    hud.Sync();
    EXPECT_EQ(hud.GetWidgetByIndex(40), nullptr);
    EXPECT_FALSE(hud.IsWidgetShowing(40));
    hud.ShowWidget(40, 0);
    widgets.CreateWidgets(nullptr);
    hud.Sync();
    EXPECT_EQ(hud.GetWidgetByIndex(40)->visible, 0);
    EXPECT_FALSE(widgets.GetWidget(40)->IsVisible());
}

TEST_F(GameObjectHudTest, TheHurtFlashShowsOnAHitAndHoldsWhileTheHeroWritesLowHealth) {
    auto* flash = Widget<CHudHurtWidget>(2);
    ASSERT_NE(flash, nullptr);
    hud.ShowWidget(2, 0);
    EXPECT_TRUE(flash->IsVisible());
    EXPECT_EQ(flash->GetTimeLeft(), CHudHurtWidget::kFlashMs);
    // A hit's flash runs out on its own while nothing holds it.
    hud.Sync();
    widgets.Update(CHudHurtWidget::kFlashMs);
    hud.Sync();
    EXPECT_FALSE(flash->IsVisible());
    EXPECT_EQ(hud.GetWidgetByIndex(2)->visible, 0);

    // The hero's low-health hold: shown and held for as long as it is set.
    hud.GetWidgetByIndex(2)->widgetFlagA = 1;
    hud.Sync();
    EXPECT_TRUE(flash->IsHeld());
    widgets.Update(10 * CHudHurtWidget::kFlashMs);
    hud.Sync();
    EXPECT_TRUE(flash->IsVisible());
    EXPECT_EQ(hud.GetWidgetByIndex(2)->widgetFlagA, 1);
    hud.GetWidgetByIndex(2)->widgetFlagA = 0;
    hud.Sync();
    EXPECT_FALSE(flash->IsHeld());
    EXPECT_FALSE(flash->IsVisible());
}

TEST_F(GameObjectHudTest, TheCatapultsAimSitsAtTheScreensCentreUntilItEnds) {
    auto* aim = Widget<CHudAimWidget>(32);
    ASSERT_NE(aim, nullptr);
    HudWidgetState* state = hud.GetWidgetByIndex(32);
    state->widgetFlagA = 1;
    state->visible = 1;
    hud.Sync();
    EXPECT_TRUE(aim->IsVisible());
    EXPECT_EQ(state->visible, 1);
    // Later frames with the aim unchanged ask nothing more of the reticle.
    widgets.Update(33);
    hud.Sync();
    EXPECT_TRUE(aim->IsVisible());
    state->widgetFlagA = 0;
    state->visible = 0;
    hud.Sync();
    EXPECT_FALSE(aim->IsVisible());
    EXPECT_EQ(state->visible, 0);
}

TEST_F(GameObjectHudTest, TimedShowsGiveEachWidgetItsOwnTime) {
    // The aim warning keeps its 2000 ms, a second showing restarts them.
    auto* warning = Widget<CHudAimPromptWidget>(52);
    ASSERT_NE(warning, nullptr);
    hud.ShowWidget(52, 2000);
    widgets.Update(1500);
    hud.ShowWidget(52, 2000);
    EXPECT_EQ(warning->GetTimeLeft(), 2000);
    EXPECT_TRUE(hud.IsWidgetShowing(52));
    widgets.Update(2000);
    EXPECT_FALSE(hud.IsWidgetShowing(52));

    // The line-lost warning counts the hero's countdown down.
    auto* countdown = Widget<CHudSaveCountdownWidget>(34);
    ASSERT_NE(countdown, nullptr);
    hud.ShowWidget(34, 3000);
    EXPECT_TRUE(countdown->IsVisible());
    EXPECT_EQ(countdown->GetTimeLeft(), 3000);

    // The swipe arrow takes its time limit.
    hud.ShowWidget(27, 10000);
    EXPECT_EQ(Widget<CHudQteArrowWidget>(27)->timeLimit, 10000);
    EXPECT_TRUE(hud.IsWidgetShowing(27));
}

TEST_F(GameObjectHudTest, ThePhotoPageOpensWithTheFilmAndTheSaveBarsGaugeIsRead) {
    auto* photo = Widget<CHudPhotoWidget>(44);
    ASSERT_NE(photo, nullptr);
    HudWidgetState* page = hud.GetWidgetByIndex(44);
    page->visible = 1;
    page->widgetValue = 3;
    hud.Sync();
    EXPECT_TRUE(photo->IsVisible());
    EXPECT_EQ(photo->GetFilm(), 3);

    auto* bar = Widget<CHudSaveWrapBarWidget>(23);
    ASSERT_NE(bar, nullptr);
    bar->Reset(1000);
    bar->Start();
    widgets.Update(250);
    hud.Sync();
    EXPECT_EQ(hud.GetWidgetByIndex(23)->gaugeValue, bar->GetRemaining());
    EXPECT_EQ(hud.GetWidgetByIndex(23)->gaugeMax, 1000);
    EXPECT_EQ(hud.GetWidgetByIndex(23)->visible, 1);
}

TEST_F(GameObjectHudTest, TheCashReplySetsTheWalletAndTheBonusShowsTheCombo) {
    CEconomy economy;
    economy.SetCoins(100);
    struct Case {
        const char* reply;
        int32_t code;
        int32_t coins;
    };
    const Case cases[] = {
        {"{\"cash\":750,\"comNum\":4}", 0, 750},
        {"{\"cash\":800,\"comNum\":4}", 1, 750},      // the combo report: no cash
        {"{\"cash\":900}", 0, 750},                   // both members or nothing
        {"{\"cash\":\"lots\",\"comNum\":4}", 0, 750},  // no number
        {"{\"cash\":60", 0, 750},                     // cut
        {"", 0, 750},
        {"{\"cash\":20,\"comNum\":2}", -25000, 20},
    };
    for (const Case& c : cases) {
        hud.HandleCashReply(c.reply, c.code);
        EXPECT_EQ(economy.GetCoins(), c.coins) << c.reply;
    }
    hud.ShowComboReward(9, 4);
    EXPECT_TRUE(widgets.GetWidget(62)->IsVisible());
}

TEST_F(GameObjectHudTest, TheFadeTheBossBarAndTheMiniMapLead) {
    CHudFade fade;
    EXPECT_FALSE(hud.IsFading());
    HudFadeOut(&fade, 500);
    EXPECT_TRUE(hud.IsFading());

    hud.ShowBossBar(3, 40);
    EXPECT_TRUE(hud.IsWidgetShowing(56));
    hud.HideBossBar();
    EXPECT_FALSE(widgets.GetWidget(56)->IsVisible());
    hud.ShowMinimapLead();
    EXPECT_TRUE(widgets.GetWidget(59)->IsVisible());
    hud.HideMinimapLead();
    EXPECT_FALSE(widgets.GetWidget(59)->IsVisible());
}

int gClosed = 0;

CSystemPopupManager::QueuedNotice Notice(const char* name, int32_t amount) {
    CSystemPopupManager::QueuedNotice notice;
    notice.kind = 1;
    notice.names[0] = name;
    notice.first = amount;
    notice.completion = [] { ++gClosed; };
    return notice;
}

TEST(GameHudRows, TheEventCompleteBannerIsRow63AndEveryNoticeCompletesOnce) {
    InstallGameHudRows();
    CHudManager widgets;
    widgets.CreateWidgets(nullptr);
    auto* banner = dynamic_cast<CEventCompleteWidget*>(widgets.GetWidget(63));
    ASSERT_NE(banner, nullptr);
    gClosed = 0;
    GaugeTutorialPending() = true;

    EXPECT_TRUE(ShowGameEventComplete(Notice("coins", 50), 3000));
    EXPECT_TRUE(banner->IsVisible());
    EXPECT_EQ(banner->TimeLeft(), 3000);
    EXPECT_EQ(gClosed, 0);
    // A second notice while the first is up closes the first.
    EXPECT_TRUE(ShowGameEventComplete(Notice("xp", 7), 3000));
    EXPECT_EQ(gClosed, 1);
    widgets.Update(2999);
    EXPECT_EQ(gClosed, 1);
    widgets.Update(1);
    EXPECT_FALSE(banner->IsVisible());
    EXPECT_EQ(gClosed, 2);
    // The close took the step the boss gauge left pending.
    EXPECT_FALSE(GaugeTutorialPending());

    // Nothing to show: the banner stays down and the caller completes.
    EXPECT_FALSE(ShowGameEventComplete(Notice("", 5), 3000));
    EXPECT_FALSE(ShowGameEventComplete(Notice("coins", 0), 3000));
    EXPECT_FALSE(banner->IsVisible());
    EXPECT_EQ(gClosed, 2);

    // Without the game's rows the table's own placeholder holds 63, and
    // without a HUD no notice is taken.
    RemoveGameHudRows();
    widgets.CreateWidgets(nullptr);
    EXPECT_EQ(dynamic_cast<CEventCompleteWidget*>(widgets.GetWidget(63)), nullptr);
    EXPECT_FALSE(ShowGameEventComplete(Notice("coins", 50), 3000));
    widgets.DestroyWidgets();
    EXPECT_FALSE(ShowGameEventComplete(Notice("coins", 50), 3000));
}

}  // namespace
