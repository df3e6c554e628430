// The player's running amounts: coins, experience and cash, each with its
// limit from the settings. The economy is the one place the coin total
// changes: every change sets the new total through SetCoins, which reports
// the gain to the HUD, the open menu, the quest or arena tally and the
// trophies through the game's listener. It keeps no save data of its own;
// the coin total's master copy is the save's "_inventory"."coins".
//
// One instance, made by the game's start-up and published while it lives.
// Main thread only.
#pragma once

#include <cstdint>

// What the economy tells the rest of the game. The game installs its own;
// the default reports to nobody (tests and tools without a game).
class IEconomyListener {
public:
    virtual ~IEconomyListener() = default;
    // The arena event mode and its match's coin count.
    virtual bool IsArenaActive() { return false; }
    virtual void AddMatchCoins(int32_t gain) { (void)gain; }
    // The quest manager's coin total.
    virtual void AddQuestCoins(int32_t gain) { (void)gain; }
    // The HUD's score widget, when the HUD has one; every gain, 0 and
    // negative ones too.
    virtual void ShowCoinGain(int32_t gain) { (void)gain; }
    // The state on top of the game's stack, unless it is the in-game HUD
    // menu, is told the new total.
    virtual void NotifyTopMenu(int32_t coins) { (void)coins; }
    virtual void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) {
        (void)trophy;
        (void)value;
        (void)accumulate;
    }
    // The power of a hero skill when the skill is unlocked; false otherwise.
    virtual bool GetUnlockedSkillPower(int32_t skill, float& power) {
        (void)skill;
        (void)power;
        return false;
    }
    // Adds the amount to the saved coin total, saves it and answers the new
    // total; without a save, the wallet's total plus the amount.
    virtual int32_t CreditSavedCoins(int32_t current, int32_t amount);
};

class CEconomy {
public:
    // The limit of a value no setting gave.
    static constexpr int32_t kNoLimit = -1;
    // The trophy every coin gain counts towards.
    static constexpr int32_t kCoinTrophy = 30;
    // The hero skill whose power raises coin grants, and the grant source it
    // does not apply to (the options screen's).
    static constexpr int32_t kCoinSkill = 5;
    static constexpr int32_t kUnboostedSource = 1;

    // (code, amount granted, user value) of a coin grant request.
    using GrantCompletion = void (*)(int32_t code, int32_t amount, void* user);

    // Publishes the instance and resets every value.
    CEconomy();
    ~CEconomy();
    CEconomy(const CEconomy&) = delete;
    CEconomy& operator=(const CEconomy&) = delete;
    static CEconomy* GetInstance() { return sInstance; }

    // The game's listener, for every economy (the game installs it once, as
    // it does its other hooks); it stays with the caller, and null restores
    // the silent default.
    static void SetListener(IEconomyListener* listener);

    // Values 0, limits -1.
    void Reset();
    // "MaxCoin", "MaxXP" and "MaxCash" from the settings' table and group
    // "EconomySettings", in that order; a missing key keeps its limit.
    void LoadLimits();
    // Sets the coin total and reports the gain (new total minus the old).
    void SetCoins(int32_t total);
    void SetXP(int32_t xp) { mXp = xp; }
    void ClearXP() { mXp = 0; }
    int32_t GetCoins() const { return mCoins; }
    int32_t GetXP() const { return mXp; }
    int32_t GetMaxXP() const { return mXpLimit; }
    int32_t GetMaxCoins() const { return mCoinLimit; }
    int32_t GetCash() const { return mCash; }
    int32_t GetMaxCash() const { return mCashLimit; }

    // Grants coins at once: the amount, raised by the coin skill's power as a
    // percentage (rounded up) for every source but the options screen's, is
    // added to the saved total and saved before the wallet follows it.
    // Completes with (0, amount granted) unless silent; answers the amount.
    int32_t RequestCoinGrant(int32_t amount, int32_t source, GrantCompletion done, void* user,
                             bool silent);
    // The grant's amount for the source and the coin skill's power.
    static int32_t BoostedAmount(int32_t amount, int32_t source, bool skillUnlocked, float power);

private:
    static IEconomyListener& Listener();
    static inline CEconomy* sInstance = nullptr;
    static inline IEconomyListener* sListener = nullptr;
    int32_t mCash = 0;
    int32_t mCashLimit = kNoLimit;
    int32_t mCoins = 0;
    int32_t mCoinLimit = kNoLimit;
    int32_t mXp = 0;
    int32_t mXpLimit = kNoLimit;
};
