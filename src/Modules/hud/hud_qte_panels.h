// The quick-time panels the behaviour graphs and the quests start by widget
// index: the rated two-circle panel (widget 31), the circle sequence (widget
// 30) and the rapid-tap panel (widget 16). Each times the player against the
// movie's frames, shows its outcome, hides itself and leaves succeeded,
// failed and finished for its starter to poll until the next show. The HUD
// manager owns them; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control_btn.h"
#include "hud_widget.h"

class CTouchButton;

// The frames of a ring's scoring labels ("level1".."level4") and its last
// frame; a missing label reads -1 and is compared unchanged.
struct HudRingWindows {
    int32_t level1 = -1;
    int32_t level2 = -1;
    int32_t level3 = -1;
    int32_t level4 = -1;
    int32_t last = 0;

    enum Window { kBefore, kEarly, kGood, kExcellent, kLate };
    static HudRingWindows Read(swf::CharacterHandle& ring);
    Window Of(int32_t frame) const;
};

class CHudRateQteWidget : public CHudQteWidget {
public:
    static constexpr int32_t kSecondTapLimitMs = 500;

    CHudRateQteWidget() : CHudQteWidget(17) {}
    ~CHudRateQteWidget() override;

    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void Reset() override;

    // 0 none, 1 good, 2 excellent.
    int32_t GetGrade() const { return mGrade; }
    CControlBtn* Button(int32_t circle) { return mButtons[circle & 1].get(); }

private:
    void Setup();
    void Fail();

    std::unique_ptr<CControlBtn> mButtons[2];
    // 0 or 1 for the circle tapped first, -1 before the first tap.
    int32_t mFirst = -1;
    swf::CharacterHandle mRateBriefing;
    swf::CharacterHandle mTips[2];
    swf::CharacterHandle mRings[2];
    swf::CharacterHandle mCircles[2];
    int64_t mFirstTapMs = 0;
    int32_t mGrade = 0;
    HudRingWindows mWindows;
};

class CHudCircleQteWidget : public CHudQteWidget {
public:
    CHudCircleQteWidget() : CHudQteWidget(16) {}
    ~CHudCircleQteWidget() override;

    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void LayoutHitArea() override;
    void Reset() override;

    // The number of circles a run needs (4 after Init).
    void SetRounds(int32_t rounds) { mRounds = rounds; }
    int32_t GetRounds() const { return mRounds; }
    // The circles set up in this run, the current one included.
    int32_t GetCircleCount() const { return mCount; }
    int32_t GetGrade() const { return mGrade; }
    const std::string& CirclePath() const { return mPath; }
    CControlBtn* Button() { return mButton.get(); }

private:
    void NextCircle();
    void Setup(bool first);

    std::unique_ptr<CControlBtn> mButton;
    swf::CharacterHandle mTip;
    swf::CharacterHandle mBriefing;
    swf::CharacterHandle mRing;
    swf::CharacterHandle mCircle;
    int32_t mRounds = 4;
    int32_t mCount = 0;
    std::string mPath;
    int32_t mGrade = 0;
    HudRingWindows mWindows;
};

class CHudTapQteWidget : public CHudQteWidget {
public:
    static constexpr int32_t kWindowMs = 5000;
    static constexpr int32_t kTapsNeeded = 20;

    CHudTapQteWidget();
    ~CHudTapQteWidget() override;

    void Init() override;
    void OnShow() override { Reset(); }
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void Reset() override;

    int32_t GetTaps() const { return mTaps; }
    int32_t GetElapsed() const { return mElapsed; }
    CTouchButton* Button() { return mButton.get(); }

private:
    std::unique_ptr<CTouchButton> mButton;
    int32_t mElapsed = 0;
    int32_t mTaps = 0;
};
