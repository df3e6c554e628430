// The circle quick-time event of the HUD (widget 15): a group of seven
// circles that runs one to four of them, a second apart, at distinct places
// of a 3 x 2 grid. Each circle's ring closes in; a tap while the ring is in
// its "good" or "excellent" frames wins the circle, a tap after them or a
// ring that runs out loses it, and the first lost circle loses the run. The
// HUD manager owns the group, the group owns its circles; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control_btn.h"
#include "hud_widget.h"

class CHudQteCircleWidget : public CHudQteWidget {
public:
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kGood = 1;
    static constexpr int32_t kExcellent = 2;

    explicit CHudQteCircleWidget(int32_t index) : CHudQteWidget(index) {}

    // The clip path of the circle's root; set before Bind.
    void SetPrefix(const std::string& prefix) { mPrefix = prefix; }
    const std::string& GetPrefix() const { return mPrefix; }

    void OnShow() override { Reset(); }
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void SetPosition(int32_t x, int32_t y) override;
    void LayoutHitArea() override;
    void Reset() override;

    int32_t GetRating() const { return mRating; }
    CControlBtn* Button() { return mButton.get(); }

private:
    std::unique_ptr<CControlBtn> mButton;
    swf::CharacterHandle mTip;
    swf::CharacterHandle mBriefing;
    swf::CharacterHandle mRing;
    swf::CharacterHandle mCircle;
    std::string mPrefix;
    int32_t mRating = kNone;
    int32_t mLevel1 = -1;
    int32_t mLevel2 = -1;
    int32_t mLevel3 = -1;
    int32_t mLevel4 = -1;
    int32_t mLastFrame = 0;
};

class CHudQteCircleGroupWidget : public CHudWidget {
public:
    static constexpr int32_t kCircleCount = 7;
    static constexpr int32_t kPlaceCount = 6;

    // The six places for a device class ("Iphone5", "Ipad", "Iphone4";
    // anything else counts as "Iphone5"): 0 to 2 the upper row from the
    // left, 3 to 5 the lower.
    static void GridFor(const std::string& deviceClass, std::array<int32_t, kPlaceCount>& x,
                        std::array<int32_t, kPlaceCount>& y);

    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // Starts a run of `kind` circles (1 to 4).
    void Start(int32_t kind);
    void Reset();
    void Stop();
    bool IsSucceeded() const { return mSucceeded; }
    bool IsFinished() const { return mFinished; }
    bool IsFailed() const { return mFailed; }
    int32_t GetCount() const { return mCount; }

    CHudQteCircleWidget* Circle(int32_t slot) {
        return static_cast<uint32_t>(slot) < kCircleCount ? mCircles[slot].get() : nullptr;
    }
    const std::vector<int32_t>& Places() const { return mPlaces; }
    int32_t PlaceX(int32_t place) const { return mGridX[place]; }
    int32_t PlaceY(int32_t place) const { return mGridY[place]; }

private:
    std::array<int32_t, kPlaceCount> mGridX{};
    std::array<int32_t, kPlaceCount> mGridY{};
    std::array<std::unique_ptr<CHudQteCircleWidget>, kCircleCount> mCircles;
    std::vector<CHudQteCircleWidget*> mRun;
    std::vector<int32_t> mPlaces;
    int32_t mStarted = 0;
    int32_t mElapsed = 0;
    int32_t mCount = 0;
    bool mSucceeded = false;
    bool mFailed = false;
    bool mFinished = false;
};
