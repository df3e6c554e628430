// The finishing-move prompts: during a finisher the player taps anywhere
// (widgets 12 to 14, "Up1" to "Up3") or swipes up across an arrow (widget
// 11, "Up") to raise a progress from 0 to 100 that the hero's behaviour
// reads to choose the move's outcome. Their limits run on real frame time,
// so the finisher's slowed world does not stretch them. The HUD manager
// owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hud_widget.h"

class CControlBtn;
class CSwipeUpButton;

// "+<progress + 100>% " and the critical text of the running language.
std::string FinishBonusText(int32_t progress);

class CHudFinishTapWidget : public CHudQteWidget {
public:
    static constexpr int32_t kLimitMs = 40000;

    // member 0, 1 or 2: "Up1", "Up2" or "Up3".
    explicit CHudFinishTapWidget(int32_t member);
    ~CHudFinishTapWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void LayoutHitArea() override;
    void Reset() override;
    void PlayStageBurst();

    int32_t GetStage() const { return mStage; }
    int32_t GetElapsed() const { return mElapsed; }

    // A member's clips, stage bursts, step and finish rule.
    struct Member;

private:
    const Member& mMember;
    swf::CharacterHandle mTapArea;
    swf::CharacterHandle mBar;
    swf::CharacterHandle mBarBackground;
    swf::CharacterHandle mBonusText;
    swf::CharacterHandle mFinalBurst;
    swf::CharacterHandle mStageBursts[2];
    swf::CharacterHandle mDecorations[3];
    int32_t mElapsed = 0;
    int32_t mStage = 0;
    bool mAnimating = false;
    std::unique_ptr<CControlBtn> mButton;
};

class CHudFinishSwipeWidget : public CHudQteWidget {
public:
    static constexpr int32_t kLimitMs = 5000;
    static constexpr int32_t kStep = 10;

    CHudFinishSwipeWidget();
    ~CHudFinishSwipeWidget() override;
    void Init() override;
    void OnShow() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void Reset() override;
    void ShowStage(int32_t stage);

    int32_t GetStage() const { return mStage; }

private:
    swf::CharacterHandle mBar;
    swf::CharacterHandle mBarBackground;
    swf::CharacterHandle mArrow;
    swf::CharacterHandle mBonusText;
    swf::CharacterHandle mBurst;
    int32_t mElapsed = 0;
    int32_t mStage = 0;
    bool mStagePending = false;
    bool mAnimating = false;
    std::unique_ptr<CSwipeUpButton> mSwipe;
};
