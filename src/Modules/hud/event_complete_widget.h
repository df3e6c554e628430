// The banner that announces a completed event with up to three reward
// items, each with an icon, an amount and an optional bonus animation. It
// closes itself after its display time, calls its caller back and may move
// the tutorial on. The popup owner shows it; the HUD manager owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hud_widget.h"

// The tutorial as the banner sees it: a step asked for after a banner
// closes, and the update that runs a step.
class IBannerTutorial {
public:
    virtual ~IBannerTutorial() = default;
    virtual bool IsBannerStepPending() const = 0;
    virtual void ClearBannerStepPending() = 0;
    virtual void Update(int32_t step) = 0;
};

class CEventCompleteWidget : public CHudWidget {
public:
    // The tutorial step run when a banner closes with the step pending.
    static constexpr int32_t kTutorialStep = 31;

    struct Reward {
        std::string name;  // also the icon's frame label
        int32_t amount = 0;
        int32_t bonus = 0;  // 0: none
    };
    using ClosedFn = std::function<void(CEventCompleteWidget&)>;

    explicit CEventCompleteWidget(IBannerTutorial* tutorial = nullptr) : mTutorial(tutorial) {}

    void OnShow() override {}
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;

    // Fills and shows the banner; nothing is shown when no reward has both a
    // name and an amount. A display time below 1 keeps it up until hidden.
    void ShowRewards(const Reward (&rewards)[3], int32_t displayMs, ClosedFn onClosed);

    int32_t TimeLeft() const { return mTimeLeft; }

private:
    void FillItem(int32_t slot, const Reward& reward);

    int32_t mTimeLeft = 0;
    ClosedFn mOnClosed;
    IBannerTutorial* mTutorial = nullptr;
};
