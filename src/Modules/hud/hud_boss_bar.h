// The boss's health bar (widget 56, "BossBloodBud" and its seven variants):
// one timeline per kind of boss that holds a health segment and, for some,
// a shield segment, walked one frame an update towards the new value. Beside
// it the arena event's two banners (widgets 48 "Pro_boss" and 49
// "Pro_Level"), each up for 2000 ms. The HUD manager owns them; the bosses
// and the arena mode drive them.
#pragma once

#include <cstdint>
#include <string>

#include "hud_widget.h"

class CHudBossHealthWidget : public CHudWidget {
public:
    void Init() override;
    void Update(int32_t ms) override;
    // 1 to 8 choose a bar; any other type (0 retires the bar) binds none.
    void SetType(int32_t type);
    void SetHealth(int32_t percent);
    void SetShield(int32_t percent);

    int32_t GetType() const { return mType; }
    int32_t GetTargetFrame() const { return mTarget; }
    bool IsAnimating() const { return mAnimating; }

private:
    swf::CharacterHandle mBar;
    swf::CharacterHandle mLight;
    int32_t mType = 0;
    bool mHasShield = false;
    bool mHealthActive = false;
    int32_t mHealth = 0;
    int32_t mShield = 0;
    bool mAnimating = false;
    int32_t mHealthBase = 0;
    int32_t mShieldBase = 0;
    int32_t mShieldEntry = 0;
    int32_t mTarget = 0;
};

// The arena's wave announcement, its localised format filled in only when
// its conversions are one number.
std::string ArenaWaveText(int32_t wave);

// The two banners differ in their root clip and their text.
class CHudArenaBannerWidget : public CHudWidget {
public:
    static constexpr int32_t kShowMs = 2000;

    CHudArenaBannerWidget() : CHudArenaBannerWidget("Pro_boss") {}
    void Init() override;
    void OnShow() override;
    void Update(int32_t ms) override;
    void ShowText(const char* text);

    int32_t GetTimeLeft() const { return mTimeLeft; }

protected:
    explicit CHudArenaBannerWidget(const char* root) : mRoot(root) {}

private:
    const char* mRoot;
    int32_t mTimeLeft = 0;
    int32_t mDuration = 0;
};

class CHudArenaLevelWidget : public CHudArenaBannerWidget {
public:
    CHudArenaLevelWidget() : CHudArenaBannerWidget("Pro_Level") {}
    void ShowLevel(int32_t level, int32_t stage);
};
