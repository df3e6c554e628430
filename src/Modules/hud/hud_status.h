// The HUD's status indicators, widgets that show a state and take no
// touch: the hero's hit-point ring around the minimap (widget 21), the
// altimeter (26), a mission's life icons (36), the race countdown (35) and a
// boss skill's timer gauge (43). The HUD manager owns them; the hero's hurts
// and heals, the graph messages and the bosses drive them.
#pragma once

#include <cstdint>
#include <string>

#include "hud_widget.h"

// What the status widgets read of the hero: its hit points and its height
// (centimetres). The game installs it; without one the ring keeps its full
// frame and the altimeter stands still.
struct HudHeroQuery {
    bool (*hitPoints)(int32_t& points, int32_t& maximum) = nullptr;
    bool (*heightCm)(float& z) = nullptr;
};
void SetHudHeroQuery(const HudHeroQuery& query);

class CHudHpRingWidget : public CHudWidget {
public:
    static constexpr int32_t kDefaultScale = 74;
    static constexpr int32_t kRedAtMost = 30;
    static constexpr int32_t kBlueAtLeast = 80;

    void Init() override;
    void Update(int32_t ms) override;
    // Percent 0..100 of the frame scale; a scale other than 0 replaces it.
    void SetPercent(int32_t percent, int32_t scale);
    // The healing items' refill flash plays at the next update.
    void RequestRefill() { mRefillPending = true; }

    int32_t GetTargetFrame() const { return mTarget; }
    const std::string& GetBand() const { return mBand; }

private:
    void SetColourFrame(int32_t frame);
    void PlayColourLabel(const std::string& label);

    swf::CharacterHandle mBackground;
    swf::CharacterHandle mRefill;
    int32_t mTarget = kDefaultScale;
    int32_t mScale = kDefaultScale;
    std::string mBand = "R";
    bool mBackgroundDirty = true;
    bool mRefillPending = false;
};

// A quick-time panel only in name (number -1): it shares that family's
// reset and its finished flag, which hiding sets.
class CHudAltimeterWidget : public CHudQteWidget {
public:
    CHudAltimeterWidget() : CHudQteWidget(-1) {}
    ~CHudAltimeterWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    void Reset() override;
    void SetAltitude(int32_t metres);

    // -1 none, 0 red, 1 yellow, 2 blue.
    int32_t GetBand() const { return mBand; }
    bool IsAlerting() const { return mAlert != 0; }

private:
    void StopAlert();

    swf::CharacterHandle mBar;
    swf::CharacterHandle mMark;
    int32_t mBarTop = 0;
    int32_t mBarBottom = 0;
    int32_t mBand = -1;
    bool mStopped = false;
    int64_t mAlert = 0;
};

class CHudLifeWidget : public CHudWidget {
public:
    static constexpr int32_t kIcons = 5;

    void Init() override;
    void SetLives(int32_t count);
    void SetLost(int32_t count);
    void Refresh();
    int32_t GetLives() const { return mLives; }
    int32_t GetLost() const { return mLost; }

private:
    swf::CharacterHandle mIcons[kIcons];
    int32_t mLives = 0;
    int32_t mLost = 0;
};

class CHudRaceCountdownWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;

private:
    swf::CharacterHandle mCountdown;
    bool mDone = false;
};

class CHudHammerWidget : public CHudWidget {
public:
    // The gauge's last frame: a full timer.
    static constexpr int32_t kFullFrame = 2000;

    void Init() override;
    void Update(int32_t ms) override;
    void Start(int32_t ms);
    void ShowFull();
    void Stop();
    void SetFailed(bool failed);
    // 0 grey, 1 and 2 the picture's two animations.
    void SetPicture(int32_t state);

    int32_t GetRemaining() const { return mRemaining; }

private:
    int32_t mTotal = 0;
    int32_t mRemaining = 0;
    std::string mBase = "hammer.hammer_1";
    swf::CharacterHandle mGauge;
    swf::CharacterHandle mFailedClip;
    swf::CharacterHandle mPicture;
};
