/*
 * Checks how the economy changes its coins, XP and limits and what it tells the game on the way. A
 * recording listener turns most calls into a line of text, so a test can compare both the values
 * and their order with one expected log. The listener is static and shared by every economy, so
 * each test that needs one installs it, and the fixture removes it afterwards. The tests run from
 * plain coin changes through limits and boosts to a full grant, which joins the skill boost, the
 * save and the wallet.
 */
#include "economy.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fixed_string128.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

// Records what the economy tells the game, in order.
class RecordingListener : public IEconomyListener {
public:
    // Not logged, so the number of times the economy asks about the arena does not affect the
    // expected logs.
    bool IsArenaActive() override { return arena; }
    void AddMatchCoins(int32_t gain) override { log.push_back("match " + std::to_string(gain)); }
    void AddQuestCoins(int32_t gain) override { log.push_back("quest " + std::to_string(gain)); }
    void ShowCoinGain(int32_t gain) override { log.push_back("hud " + std::to_string(gain)); }
    void NotifyTopMenu(int32_t coins) override { log.push_back("menu " + std::to_string(coins)); }
    // The flag is printed as 0 or 1, so "trophy 30 100 0" is trophy 30, value 100, not
    // accumulated.
    void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) override {
        log.push_back("trophy " + std::to_string(trophy) + " " + std::to_string(value) + " " +
                      std::to_string(accumulate));
    }
    // The question is logged even when the skill is locked, and power is filled in either way; the
    // return value alone says whether it counts.
    bool GetUnlockedSkillPower(int32_t skill, float& power) override {
        log.push_back("skill " + std::to_string(skill));
        power = skillPower;
        return skillUnlocked;
    }
    // The new total comes from the fake's own saved count and not from current, so a wallet that
    // matches it must have followed the save.
    int32_t CreditSavedCoins(int32_t current, int32_t amount) override {
        log.push_back("save " + std::to_string(amount));
        saved += amount;
        (void)current;
        return saved;
    }
    bool arena = false;
    bool skillUnlocked = false;
    float skillPower = 0.0f;
    int32_t saved = 0;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The listener is the game's, for every economy; each test installs its own.
class Economy : public testing::Test {
protected:
    // The listener is a local of the test body, so the static pointer has to be cleared before
    // another test makes an economy.
    void TearDown() override { CEconomy::SetListener(nullptr); }
};

TEST_F(Economy, EveryCoinChangeReportsItsGainAndOnlyGainsReachATally) {
    RecordingListener listener;
    CEconomy economy;
    // Constructing an economy is enough to make it the instance.
    EXPECT_EQ(CEconomy::GetInstance(), &economy);
    CEconomy::SetListener(&listener);
    struct Step {
        bool arena;
        int32_t total;
        Log expected;
    };
    // The steps share one economy, so each gain is the difference from the row before: 50 to 80
    // logs 30, and 80 to 10 logs -70. Only a positive gain gets a "match" or "quest" line, and the
    // arena flag picks which.
    const Step steps[] = {
        {false, 100, {"quest 100", "hud 100", "menu 100", "trophy 30 100 0"}},
        {false, 100, {"hud 0", "menu 100", "trophy 30 0 0"}},
        {false, 50, {"hud -50", "menu 50", "trophy 30 -50 0"}},
        {true, 80, {"match 30", "hud 30", "menu 80", "trophy 30 30 0"}},
        {true, 10, {"hud -70", "menu 10", "trophy 30 -70 0"}},
    };
    for (const Step& step : steps) {
        listener.log.clear();
        listener.arena = step.arena;
        economy.SetCoins(step.total);
        EXPECT_EQ(listener.log, step.expected) << step.total;
        EXPECT_EQ(economy.GetCoins(), step.total);
    }
}

// A spend from the top of the range to the bottom must stay a spend.
TEST_F(Economy, AGainBeyond32BitsIsHeldNotWrapped) {
    RecordingListener listener;
    CEconomy economy;
    CEconomy::SetListener(&listener);
    economy.SetCoins(INT32_MAX);
    listener.log.clear();
    // The true difference is -4294967295. Wrapped to 32 bits it would be 1, a gain; held, it is
    // INT32_MIN.
    economy.SetCoins(INT32_MIN);
    EXPECT_EQ(listener.log,
              (Log{"hud " + std::to_string(INT32_MIN), "menu " + std::to_string(INT32_MIN),
                   "trophy 30 " + std::to_string(INT32_MIN) + " 0"}));
}

TEST_F(Economy, AResetEmptiesTheValuesAndTheLimitsComeBackFromTheSettings) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    // The group reference is filled before the table is moved into the settings, which own it from
    // then on.
    auto& group = table->GetOrCreateGroup("EconomySettings");
    group.SetInt(FixedString128("MaxCoin"), 9999999);
    group.SetInt(FixedString128("MaxXP"), 20000);
    // No "MaxCash": its limit stays unset.
    settings.AdoptTable("EconomySettings", std::move(table));

    CEconomy economy;
    // Having the settings in place is not enough: the limits stay unset until LoadLimits runs.
    EXPECT_EQ(economy.GetMaxXP(), CEconomy::kNoLimit);
    economy.LoadLimits();
    EXPECT_EQ(economy.GetMaxCoins(), 9999999);
    EXPECT_EQ(economy.GetMaxXP(), 20000);
    EXPECT_EQ(economy.GetMaxCash(), CEconomy::kNoLimit);
    economy.SetCoins(20000000);  // no clamping to the limit
    economy.SetXP(30000);
    EXPECT_EQ(economy.GetCoins(), 20000000);
    EXPECT_EQ(economy.GetXP(), 30000);
    economy.ClearXP();
    EXPECT_EQ(economy.GetXP(), 0);

    economy.SetXP(5);
    // Reset drops the limits along with the values, so LoadLimits has to be called again after it.
    economy.Reset();
    EXPECT_EQ(economy.GetCoins(), 0);
    EXPECT_EQ(economy.GetXP(), 0);
    EXPECT_EQ(economy.GetCash(), 0);
    EXPECT_EQ(economy.GetMaxCoins(), CEconomy::kNoLimit);
    EXPECT_EQ(economy.GetMaxXP(), CEconomy::kNoLimit);
    economy.LoadLimits();
    EXPECT_EQ(economy.GetMaxXP(), 20000);
}

TEST_F(Economy, TheCoinSkillRaisesGrantsRoundedUpExceptFromTheOptionsScreen) {
    struct Case {
        int32_t amount;
        int32_t source;
        bool unlocked;
        float power;
        int32_t expected;
    };
    // The power is a percentage added to the amount. 1.1 has no exact binary form, so a plain 100
    // * 1.1 in doubles lands just above 110 and would round up to 111. The last row doubles
    // INT32_MAX and must be held at the top of the range.
    const Case cases[] = {
        {100, 5, true, 10.0f, 110},  // exact, not rounded up past 110
        {100, 5, true, 1.5f, 102},   // 101.5 up
        {7, 5, true, 50.0f, 11},     // 10.5 up
        {100, 1, true, 50.0f, 100},  // the options screen's source
        {100, 5, false, 50.0f, 100}, {INT32_MAX, 5, true, 100.0f, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CEconomy::BoostedAmount(c.amount, c.source, c.unlocked, c.power), c.expected)
            << c.amount << " " << c.power;
    }
}

// The saved total is credited first and the wallet follows it, so the save's
// next tick (which sets the wallet from the save) keeps the grant.
TEST_F(Economy, AGrantIsSavedBeforeTheWalletFollowsAndCompletesWithZero) {
    RecordingListener listener;
    listener.skillUnlocked = true;
    listener.skillPower = 20.0f;
    listener.saved = 40;
    CEconomy economy;
    CEconomy::SetListener(&listener);
    economy.SetCoins(40);
    listener.log.clear();

    // The fields start at -2, a value none of the checks expect, so a callback that never ran
    // cannot pass for code 0.
    struct Done {
        int32_t code = -2;
        int32_t amount = -2;
        int calls = 0;
    } done;
    auto completion = [](int32_t code, int32_t amount, void* user) {
        auto* d = static_cast<Done*>(user);
        d->code = code;
        d->amount = amount;
        ++d->calls;
    };
    // 10 raised by 20% is 12. The save goes from 40 to 52 and the wallet is then set to 52, which
    // is why the gain shown is again 12.
    EXPECT_EQ(economy.RequestCoinGrant(10, 5, completion, &done, false), 12);
    EXPECT_EQ(listener.log,
              (Log{"skill 5", "save 12", "quest 12", "hud 12", "menu 52", "trophy 30 12 0"}));
    EXPECT_EQ(economy.GetCoins(), 52);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.amount, 12);

    // Silent: granted, no callback. Nothing to grant: nothing saved.
    listener.log.clear();
    // Source 1 gets no boost, so 10 stays 10 and the wallet goes from 52 to 62; the call count
    // stays at 1.
    EXPECT_EQ(economy.RequestCoinGrant(10, 1, completion, &done, true), 10);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(economy.GetCoins(), 62);
    listener.log.clear();
    // The skill is still asked about and the callback still runs, with amount 0, so a caller
    // waiting for completion is always answered unless it asked for silence.
    EXPECT_EQ(economy.RequestCoinGrant(0, 5, completion, &done, false), 0);
    EXPECT_EQ(listener.log, Log{"skill 5"});
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(done.amount, 0);
}

}  // namespace
