// The timed bars of a scripted rescue fight: the red bar (widget 46,
// "GrooveRed") fills while its time runs out and counts the people saved
// and infected; the blue bar (widget 45, "GrooveBule") only binds its clips
// for the behaviour graphs to show. The HUD manager owns both.
#pragma once

#include <cstdint>
#include <string>

#include "hud_widget.h"

class CHudEnergyBarWidget : public CHudWidget {
public:
    // The bar's last frame: the full bar.
    static constexpr int32_t kFullFrame = 2000;

    void Init() override;
    void Update(int32_t ms) override;
    // Always a new run, whatever the state.
    void Start(int32_t totalMs);
    void SetSaveCount(int32_t count);
    void SetInfectedCount(int32_t count);
    void Pause();
    // Flashes the full bar; the timer runs on.
    void Finish();
    void Close();

    int32_t GetRemaining() const { return mRemaining; }
    bool IsPaused() const { return mPaused; }

private:
    void MoveBar();
    void RefreshTexts();
    void SetLighting(bool on);

    int32_t mTotal = 0;
    int32_t mRemaining = 0;
    int32_t mLastFrame = 0;
    bool mPaused = false;
    int32_t mSaveCount = 0;
    int32_t mInfectedCount = -1;
    swf::CharacterHandle mFlash;
    swf::CharacterHandle mBar;
    swf::CharacterHandle mLight;
    swf::CharacterHandle mSaveText;
    swf::CharacterHandle mInfectedText;
    std::string mBarPath = "GrooveRed.Groove_Red";
};

class CHudBlueEnergyBarWidget : public CHudWidget {
public:
    void Init() override;

private:
    swf::CharacterHandle mFlash;
    swf::CharacterHandle mBar;
    swf::CharacterHandle mText;
    swf::CharacterHandle mLight;
};
