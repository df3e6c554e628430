// The hero's combo counters: the running count of a combo (widget 0,
// "Combo"), which stays up 2200 ms after the last hit and counts double in
// the super state, and the bonus panel of a finished combo (widget 62,
// "Combo2") with its three digits and cash bonus. The HUD manager owns
// them; the hero's hit handling and combo end drive them.
#pragma once

#include <cstdint>

#include "hud_widget.h"

// What the combo counter reads and writes of the hero. The game installs
// it; without one the hero is never in the super state and keeps no values.
struct HudComboHero {
    bool (*inSuperState)() = nullptr;
    int32_t (*bestCombo)() = nullptr;
    void (*setBestCombo)(int32_t count) = nullptr;
    void (*setLastCombo)(int32_t count) = nullptr;
};
void SetHudComboHero(const HudComboHero& hero);

class CHudComboWidget : public CHudWidget {
public:
    static constexpr int32_t kShowMs = 2200;
    static constexpr int32_t kTrophy = 9;

    void Init() override;
    void Update(int32_t ms) override;
    // Hiding also hides the super gauge and ends the combo.
    void SetVisible(bool visible, bool animated) override;
    void AddHits(int32_t hits);
    void ShowHitBurst(int32_t value);
    void EnterSuperCombo();
    void LeaveSuperCombo();
    // Set by the hero's finishing moves: the clock stands still.
    void SetFrozen(bool frozen) { mFrozen = frozen; }

    int32_t GetCount() const { return mCount; }
    int32_t GetTimeLeft() const { return mTimeLeft; }

private:
    swf::CharacterHandle mComboX10;
    swf::CharacterHandle mComboX2;
    swf::CharacterHandle mHighLight;
    swf::CharacterHandle mHighLight1;
    swf::CharacterHandle mHighLight2;
    swf::CharacterHandle mComboAll;
    swf::CharacterHandle mComboFire;
    int32_t mCount = 0;
    int32_t mTimeLeft = 0;
    bool mFrozen = false;
};

class CHudComboBonusWidget : public CHudWidget {
public:
    static constexpr int32_t kShowMs = 4500;
    static constexpr int32_t kCoinFrame = 65;

    void Init() override;
    void Update(int32_t ms) override;
    void Show(int32_t count, int32_t bonus);

    int32_t GetBonus() const { return mBonus; }

private:
    int32_t mTimeLeft = 0;
    int32_t mBonus = 0;
};
