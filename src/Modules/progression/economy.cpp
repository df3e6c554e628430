#include "economy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fixed_string128.h"
#include "kqf/console.h"
#include "settings_manager.h"

namespace {

IEconomyListener& SilentListener() {
    static IEconomyListener listener;
    return listener;
}

int32_t ClampToInt32(double value) {
    if (!(value > std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t IEconomyListener::CreditSavedCoins(int32_t current, int32_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{current} + amount,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

CEconomy::CEconomy() {
    sInstance = this;
    Reset();
}

CEconomy::~CEconomy() {
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CEconomy::SetListener(IEconomyListener* listener) {
    sListener = listener;
}

IEconomyListener& CEconomy::Listener() {
    return sListener != nullptr ? *sListener : SilentListener();
}

void CEconomy::Reset() {
    mCash = 0;
    mCashLimit = kNoLimit;
    mCoins = 0;
    mCoinLimit = kNoLimit;
    mXp = 0;
    mXpLimit = kNoLimit;
}

void CEconomy::LoadLimits() {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return;
    }
    static const FixedString128 kTable("EconomySettings");
    static const FixedString128 kMaxCoin("MaxCoin");
    static const FixedString128 kMaxXp("MaxXP");
    static const FixedString128 kMaxCash("MaxCash");
    settings->GetInt("EconomySettings", kMaxCoin, mCoinLimit, kTable);
    settings->GetInt("EconomySettings", kMaxXp, mXpLimit, kTable);
    settings->GetInt("EconomySettings", kMaxCash, mCashLimit, kTable);
}

void CEconomy::SetCoins(int32_t total) {
    // In 64 bits: a spend from a large total to a negative one must not wrap
    // into a gain. The listeners take 32 bits, so the gain is held to them.
    const int64_t wideGain = int64_t{total} - mCoins;
    const int32_t gain = static_cast<int32_t>(std::clamp<int64_t>(
        wideGain, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    const bool arena = Listener().IsArenaActive();
    if (arena && gain > 0) {
        Listener().AddMatchCoins(gain);
    }
    if (wideGain != 0) {
        // Every change of the wallet, so a run's console shows where coins
        // came from; the save's ticks that find it unchanged stay quiet.
        kqf::Console::Println("[economy] coins %d -> %d (%+lld%s)", mCoins, total,
                              static_cast<long long>(wideGain), arena ? ", arena" : "");
    }
    mCoins = total;
    if (gain > 0 && !arena) {
        Listener().AddQuestCoins(gain);
    }
    Listener().ShowCoinGain(gain);
    Listener().NotifyTopMenu(total);
    Listener().AddTrophyProgress(kCoinTrophy, gain, false);
}

int32_t CEconomy::BoostedAmount(int32_t amount, int32_t source, bool skillUnlocked, float power) {
    if (source == kUnboostedSource || !skillUnlocked || !std::isfinite(power)) {
        return amount;
    }
    // amount × (100 + power) / 100 rather than amount × (1 + power / 100):
    // a power of 10 then gives exactly 110 for 100, not 110.00000000000001,
    // which rounding up would turn into 111.
    return ClampToInt32(
        std::ceil(static_cast<double>(amount) * (100.0 + static_cast<double>(power)) / 100.0));
}

int32_t CEconomy::RequestCoinGrant(int32_t amount, int32_t source, GrantCompletion done, void* user,
                                   bool silent) {
    float power = 0.0f;
    const bool unlocked = Listener().GetUnlockedSkillPower(kCoinSkill, power);
    const int32_t granted = BoostedAmount(amount, source, unlocked, power);
    if (granted > 0) {
        // The saved total first: the save's next tick sets the wallet from
        // it, so a gain made only in the wallet would be taken back.
        SetCoins(Listener().CreditSavedCoins(mCoins, granted));
    }
    if (!silent && done != nullptr) {
        done(0, granted > 0 ? granted : 0, user);
    }
    return granted > 0 ? granted : 0;
}
