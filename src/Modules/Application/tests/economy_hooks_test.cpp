#include "economy_hooks.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "economy.h"
#include "game_save_sections.h"
#include "later_managers.h"
#include "menu_base.h"
#include "param_group_set.h"
#include "save_game.h"
#include "settings_manager.h"
#include "state_machine.h"

namespace {

// A menu on top of the game's stack that records the coin notices it gets.
class CoinsMenu final : public CMenuBase {
public:
    explicit CoinsMenu(int32_t type) : mType(type) {}
    bool IsType(int32_t type) const override { return type == mType; }
    int32_t OnEnter() override { return 1; }
    void OnExit() override {}
    void OnCoinsChanged(int32_t coins) override {
        ++notices;
        last = coins;
    }
    int32_t notices = 0;
    int32_t last = 0;

private:
    int32_t mType;
};

class EconomyHooksTest : public testing::Test {
protected:
    void SetUp() override { InstallEconomyListener(); }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CEconomy::SetListener(nullptr);
    }
};

TEST_F(EconomyHooksTest, GainsGoToTheArenaOrTheQuestsAndTheTopMenuUnlessItIsTheHud) {
    CEconomy economy;
    CQuestManager quests;
    CRuckvaneManager arena;
    auto* menu = new CoinsMenu(7);
    CStateMachine::GetGlobal().PushState(menu);
    CStateMachine::GetGlobal().Update(0);
    ASSERT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);

    economy.SetCoins(100);
    economy.SetCoins(60);  // a spend reaches no tally
    EXPECT_EQ(quests.coinTotal, 100);
    arena.active = true;
    economy.SetCoins(90);
    EXPECT_EQ(arena.matchCoins, 30);
    EXPECT_EQ(quests.coinTotal, 100);
    EXPECT_EQ(menu->notices, 3);
    EXPECT_EQ(menu->last, 90);

    auto* hud = new CoinsMenu(3);  // the in-game HUD menu shows its own counter
    CStateMachine::GetGlobal().PushState(hud);
    CStateMachine::GetGlobal().Update(0);
    economy.SetCoins(95);
    EXPECT_EQ(hud->notices, 0);
}

// The saved total is the master copy: a grant lands there before the wallet,
// so the save's next tick keeps it; a save reset resets the economy and reads
// its limits again.
TEST_F(EconomyHooksTest, TheWalletFollowsTheSaveAndGrantsAreSavedFirst) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : ".") / "economy_hooks";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("EconomySettings").SetInt(FixedString128("MaxXP"), 4000);
    settings.AdoptTable("EconomySettings", std::move(table));

    CEconomy economy;
    {
        CSaveManager save(folder.string());
        InstallGameSections(save);
        InstallEconomySave(save);
        // Start-up's ticks load every section before the play sets values.
        save.SetClock([] { return int64_t{1700000000}; });
        save.SetDecisionTaken(true);
        save.ReloadOwnFiles();
        save.Update(0);
        save.Update(0);
        save.Update(16);
        auto& json = static_cast<CSaveJsonSection&>(save.Section(SAVE_JSON));
        Json::Value inventory(Json::objectValue);
        inventory["coins"] = 300;
        json.SetValue("_inventory", inventory);
        save.Update(16);
        EXPECT_EQ(economy.GetCoins(), 300);

        EXPECT_EQ(economy.RequestCoinGrant(25, 5, nullptr, nullptr, true), 25);
        EXPECT_EQ(json.GetValue("_inventory")["coins"].asInt(), 325);
        save.Update(16);
        EXPECT_EQ(economy.GetCoins(), 325);

        economy.SetXP(12);
        save.Section(SAVE_ECONOMY).Clear();
        EXPECT_EQ(economy.GetCoins(), 0);
        EXPECT_EQ(economy.GetXP(), 0);
        EXPECT_EQ(economy.GetMaxXP(), 4000);
        EXPECT_EQ(economy.GetMaxCoins(), CEconomy::kNoLimit);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
