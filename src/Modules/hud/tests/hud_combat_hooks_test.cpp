// The game's bridges to the combat widgets: the object HUD's ring, gauge,
// combo and energy bar calls reach their widgets, the boss HUD keeps the
// recorder's lines while it drives the boss bar, the save bar and the
// fellow call's timer, a fight score reaches the wallet and the coin
// counter, and the menu service's fight calls freeze the combo and start
// the gang-war counter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bosses/boss_hud.h"
#include "clip_tree_movie.h"
#include "game_object.h"
#include "hud_boss_bar.h"
#include "hud_combat_hooks.h"
#include "hud_combat_world.h"
#include "hud_combo.h"
#include "hud_energy_bars.h"
#include "hud_manager.h"
#include "hud_score.h"
#include "hud_sights.h"
#include "hud_status.h"
#include "hud_timed_counters.h"
#include "later_managers.h"
#include "object_manager.h"

namespace {

using cliptree::ClipTreeMovie;

class HudCombatHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallHudCombatHooks();
        manager.CreateWidgets(&hud.movie);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        RemoveHudCombatHooks();
    }
    template <typename T>
    T* Widget(int32_t index) {
        return dynamic_cast<T*>(manager.GetWidget(index));
    }

    ClipTreeMovie hud{{{"Combo", 3, {{1, "show"}, {2, "hide"}}},
                       {"PromptEnr", 3, {{1, "show"}, {2, "hide"}}},
                       {"MiniMap.map_circle", 75, {}},
                       {"GrooveRed", 3, {{1, "show"}, {2, "hide"}}},
                       {"GrooveRed.Groove_Red", 2001, {}},
                       {"BossBloodBud", 219, {}},
                       {"Save", 3, {{1, "show"}, {2, "hide"}}},
                       {"Save.SaveHp", 2001, {}},
                       {"hammer", 3, {{1, "show"}, {2, "hide"}}},
                       {"hammer.hammer_1", 2001, {}},
                       {"KillBud", 3, {{1, "show"}, {2, "hide"}}},
                       {"HudScore", 3, {{1, "show"}, {2, "hide"}}},
                       {"Aim", 3, {{1, "show"}, {2, "hide"}}},
                       {"Sight_L", 3, {{1, "show"}, {2, "hide"}}}}};
    CHudManager manager;
};

TEST_F(HudCombatHooksTest, TheObjectHudsCallsReachTheirWidgets) {
    CHudRingBar ring;
    ring.SetPercent(40, 0);
    EXPECT_EQ(ring.targetLength, 40);
    EXPECT_EQ(Widget<CHudHpRingWidget>(21)->GetTargetFrame(), 40 * 74 / 100);

    CHudComboBridge combo;
    combo.AddHits(3);
    EXPECT_EQ(combo.hits, 3);
    EXPECT_EQ(Widget<CHudComboWidget>(0)->GetCount(), 3);
    EXPECT_TRUE(Widget<CHudComboWidget>(0)->IsVisible());

    CHudGaugeBridge gauge;
    gauge.AddEnergy(400, 0);
    EXPECT_EQ(gauge.energy, 400);
    EXPECT_TRUE(gauge.visible);
    EXPECT_FALSE(gauge.superActive);

    // A start always restarts; the wave's end pauses, hiding closes.
    CHudEnergyBarBridge bar;
    auto* red = Widget<CHudEnergyBarWidget>(46);
    bar.Start(10000, false);
    EXPECT_TRUE(red->IsVisible());
    EXPECT_EQ(red->GetRemaining(), 10000);
    bar.EndWave();
    EXPECT_TRUE(red->IsPaused());
    bar.Hide();
    EXPECT_FALSE(red->IsVisible());
}

TEST_F(HudCombatHooksTest, TheBossHudDrivesItsWidgets) {
    IBossHud& boss = BossHud();
    auto* bar = Widget<CHudBossHealthWidget>(56);
    boss.SetBossBarStyle(1);
    EXPECT_EQ(bar->GetType(), 1);
    boss.ShowBossWidget(true);
    EXPECT_TRUE(bar->IsVisible());
    boss.SetBossBarPercent(40);
    EXPECT_EQ(bar->GetTargetFrame(), 178);
    boss.ShowBossWidget(false);
    EXPECT_FALSE(bar->IsVisible());

    boss.ShowSaveBar(-1);
    auto* save = Widget<CHudSaveCountdownWidget>(34);
    EXPECT_TRUE(save->IsVisible());
    EXPECT_EQ(save->GetTimeLeft(), 5000);
    EXPECT_TRUE(boss.IsSaveBarShown());
    boss.HideSaveBar();
    EXPECT_FALSE(save->IsVisible());
    EXPECT_FALSE(boss.IsSaveBarShown());
    // A bar that ran out has hidden itself: the boss may show it again.
    boss.ShowSaveBar(100);
    EXPECT_TRUE(boss.IsSaveBarShown());
    for (int32_t frame = 0; frame < 200 && save->IsVisible(); ++frame) {
        save->Update(33);
    }
    EXPECT_FALSE(boss.IsSaveBarShown());

    boss.FellowCallWidget("ani2", 4000, true);
    auto* hammer = Widget<CHudHammerWidget>(43);
    EXPECT_TRUE(hammer->IsVisible());
    EXPECT_EQ(hammer->GetRemaining(), 4000);
    boss.FellowCallWidget("gray", -1, false);
    EXPECT_FALSE(hammer->IsVisible());
    // The arrow is the reticle; an id nothing has hides it at once.
    boss.ShowArrow(true);
    EXPECT_TRUE(manager.GetWidget(32)->IsVisible());
    boss.SetArrowTarget(77, 1);
    EXPECT_FALSE(manager.GetWidget(32)->IsVisible());
    // The electric boss's sight is the target sight, reset and hidden.
    auto* sight = Widget<CHudTargetSightWidget>(19);
    sight->SetTarget(12, true);
    sight->Show();
    boss.SetSightWidget(-1, false);
    EXPECT_EQ(sight->GetTarget(), -1);
    EXPECT_FALSE(sight->IsVisible());
}

TEST_F(HudCombatHooksTest, WithoutTheHudABossesCallsDoNothing) {
    RemoveHudCombatHooks();
    IBossHud& boss = BossHud();
    boss.SetBossBarStyle(1);
    boss.ShowBossWidget(true);
    boss.ShowSaveBar(-1);
    EXPECT_FALSE(boss.IsSaveBarShown());
    EXPECT_EQ(Widget<CHudBossHealthWidget>(56)->GetType(), 0);
    EXPECT_FALSE(Widget<CHudSaveCountdownWidget>(34)->IsVisible());
}

TEST_F(HudCombatHooksTest, AFightScoreReachesTheWalletAndTheMenusCallsTheirWidgets) {
    CEconomy economy;
    economy.SetCoins(100);
    HudCombatWorld().EarnCoins(50, 5, true);
    EXPECT_EQ(economy.GetCoins(), 150);
    EXPECT_TRUE(Widget<CHudScoreWidget>(10)->IsVisible());
    // The wallet holds at its 32 bits.
    economy.SetCoins(INT32_MAX - 1);
    HudCombatWorld().EarnCoins(50, 5, true);
    EXPECT_EQ(economy.GetCoins(), INT32_MAX);

    auto* combo = Widget<CHudComboWidget>(0);
    combo->AddHits(1);
    HudSetComboFrozen(true);
    manager.Update(3000);
    EXPECT_TRUE(combo->IsVisible());
    HudSetComboFrozen(false);
    manager.Update(3000);
    EXPECT_FALSE(combo->IsVisible());

    HudStartGangWarCounter(60000, 0, 8);
    EXPECT_TRUE(Widget<CHudKillCounterWidget>(51)->IsVisible());
}

// A plain object of the world, and a camera that puts every point at one
// pixel.
struct HooksPlainObject : CGameObject {
    HooksPlainObject(int32_t objectId, const Vec3& at) : CGameObject(40026) {
        id = objectId;
        position = at;
    }
};

struct HooksCamera : IObjectCamera {
    Vec3 GetPosition() const override { return Vec3(); }
    Vec3 GetTarget() const override { return Vec3(); }
    void Shake(int32_t, int32_t, int32_t) override {}
    void Blur(int32_t, int32_t, int32_t, int32_t) override {}
    bool ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const override {
        projected = world;
        x = 321;
        y = 123;
        return true;
    }
    mutable Vec3 projected;
};

TEST(HudCombatHooksWorld, TheWorldAnswersFromTheGamesObjectsAndCamera) {
    InstallHudCombatHooks();
    HooksCamera camera;
    ObjectServices services;
    services.camera = &camera;
    CGameObjectManager objects(services);
    objects.RegisterObject(
        std::make_unique<HooksPlainObject>(kPlayerObjectId, Vec3(0.0f, 0.0f, 0.0f)));
    objects.RegisterObject(
        std::make_unique<HooksPlainObject>(90000001, Vec3(300.0f, 400.0f, 50.0f)));
    IHudCombatWorld& world = HudCombatWorld();
    EXPECT_TRUE(world.ObjectExists(90000001));
    EXPECT_FALSE(world.ObjectExists(90000002));
    EXPECT_FALSE(world.IsVehicle(90000001));
    float position[3] = {0, 0, 0};
    ASSERT_TRUE(world.GetObjectPosition(90000001, position));
    EXPECT_FLOAT_EQ(position[1], 400.0f);
    EXPECT_FLOAT_EQ(world.GetHeroDistance(90000001), std::sqrt(300.0f * 300 + 400 * 400 + 50 * 50));
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(world.ProjectRootBone(90000001, x, y));
    EXPECT_EQ(x, 321);
    EXPECT_FALSE(world.ProjectRootBone(90000002, x, y));
    // A hero that is no main character has no dock move target.
    float dock[3];
    int32_t owner = 0;
    EXPECT_FALSE(world.GetDockTarget(dock, owner));
    RemoveHudCombatHooks();
}

}  // namespace
