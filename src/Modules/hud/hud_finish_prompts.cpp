/*
 * Runs the finisher prompts, which turn taps or swipes into a progress of 0 to 100 and show it on
 * a bar, in a bonus text and with bursts. In the tap prompt OnTouch only feeds a button and Update
 * counts its presses; in the swipe prompt OnTouch raises the progress itself when a stroke ends.
 * Update also ends a prompt, either on its time limit or at 100, and later updates wait for the
 * burst before hiding it. Init creates the button or swipe object that Update uses without a test,
 * so it has to come first.
 */
#include "hud_finish_prompts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control_btn.h"
#include "hud_countdown.h"
#include "kqf/event.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "touch_button.h"

// Defined here and only declared in the class, so the table can change without touching the
// header.
struct CHudFinishTapWidget::Member {
    const char* root;
    const char* bar;
    // Highest threshold first; an empty burst ends the list.
    int32_t thresholds[2];
    const char* bursts[2];
    int32_t step;
    // 0 stays shown, 1 hides at once after a time-out and after the final
    // burst on completion, 2 hides after the final burst either way.
    int32_t finishRule;
};

namespace {

// The step sets how many taps fill the bar: 30 takes four (30, 60, 90, 100), 10 takes ten and 20
// takes five.
const CHudFinishTapWidget::Member kFinishMembers[3] = {
    {"Up1", "Up1.UpHp1", {66, 33}, {"Up1.UpHp1.UpBom_1", "Up1.UpHp1.UpBom_2"}, 30, 0},
    {"Up2", "Up2.UpHp2", {50, 0}, {"Up2.UpHp2.UpBom_1", nullptr}, 10, 1},
    {"Up3", "Up3.UpHp3", {0, 0}, {nullptr, nullptr}, 20, 2},
};

std::string Path(const char* base, const char* suffix) {
    return std::string(base) + suffix;
}

// The bar plays from the old progress; the update stops it at the new one.
void StartBar(swf::CharacterHandle& bar, bool& animating, int32_t progress) {
    if (!bar.isValid()) {
        return;
    }
    // A bar already moving is sent back to the old progress only if a tap or swipe set it going;
    // one playing for another reason is left alone.
    if (!bar.isPlaying()) {
        animating = true;
        bar.gotoAndPlay(progress);
    } else if (animating) {
        bar.gotoAndPlay(progress);
    }
}

}  // namespace

// A progress of 30 gives "+130% " followed by the critical text; without that text the number
// stands alone.
std::string FinishBonusText(int32_t progress) {
    char number[24];
    std::snprintf(number, sizeof number, "+%d%% ", progress + 100);
    std::string text = number;
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        const char* critical = texts->GetString("UI", "UI_Finish_Move_Critical");
        if (critical != nullptr) {
            text += critical;
        }
    }
    return text;
}

// ---- tap prompts ----

CHudFinishTapWidget::CHudFinishTapWidget(int32_t member)
    : CHudQteWidget(-1), mMember(kFinishMembers[std::clamp(member, 0, 2)]) {}

// Defaulted here and not in the header, where CControlBtn is only forward declared and the
// unique_ptr could not delete it.
CHudFinishTapWidget::~CHudFinishTapWidget() = default;

void CHudFinishTapWidget::Init() {
    const char* root = mMember.root;
    mClip = Find(root);
    mTapArea = Find(Path(root, ".UpClick").c_str());
    mBar = Find(mMember.bar);
    mBarBackground = Find(Path(mMember.bar, ".UpHp_bg1").c_str());
    if (mBarBackground.isValid()) {
        mBarBackground.gotoAndStop("show");
    }
    mBonusText = Find(Path(root, ".UpClick.UpTxt_yellow.yellow._txt").c_str());
    if (mBonusText.isValid()) {
        mBonusText.setText(FinishBonusText(0).c_str());
    }
    mButton = std::make_unique<CControlBtn>(0, 0, 10, 10);
    mButton->SetActive(true);
    // Has to follow the creation of the button, since the layout returns early without one.
    LayoutHitArea();
    mFinalBurst = Find(Path(mMember.bar, ".UpBom").c_str());
    for (int32_t i = 0; i < 2; ++i) {
        if (mMember.bursts[i] != nullptr) {
            mStageBursts[i] = Find(mMember.bursts[i]);
        }
    }
    for (swf::CharacterHandle* burst : {&mFinalBurst, &mStageBursts[0], &mStageBursts[1]}) {
        if (burst->isValid()) {
            burst->setVisible(false);
        }
    }
    const char* decorations[3] = {".bg", ".color", ".Tarrow"};
    for (int32_t i = 0; i < 3; ++i) {
        mDecorations[i] = Find(Path(mMember.bar, decorations[i]).c_str());
    }
    // Every member hides the first prompt's finger as well.
    for (const std::string& path : {Path(root, ".UpArrow"), Path(root, ".UpClick.IconClick"),
                                    std::string("Up1.UpClick.Finger")}) {
        swf::CharacterHandle clip = Find(path.c_str());
        if (clip.isValid()) {
            clip.setVisible(false);
        }
    }
}

void CHudFinishTapWidget::LayoutHitArea() {
    if (mButton == nullptr) {
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    GetTouchScreenSize(width, height);
    mButton->left = 0;
    mButton->top = 0;
    // The button's edges are 16-bit, so the size is held to 32767 before the cast to keep it from
    // wrapping negative.
    mButton->right = static_cast<int16_t>(std::clamp(width, 0, 32767));
    mButton->bottom = static_cast<int16_t>(std::clamp(height, 0, 32767));
    mButton->circle = 0;
}

void CHudFinishTapWidget::OnShow() {
    PlayHudSound("ev_sfx_ui_critical_menu_intro");
    if (mButton != nullptr) {
        mButton->Reset();
    }
    Reset();
}

// The sound depends on the progress at the moment of hiding, so the prompt must not be reset
// before this runs.
void CHudFinishTapWidget::OnHide() {
    // "interupt" is the sound bank's own spelling.
    PlayHudSound(mValue >= 100 ? "ev_sfx_ui_critical_menu_succeed"
                               : "ev_sfx_ui_critical_menu_interupt");
}

// Only the button's state changes here; the press is counted by the next Update.
bool CHudFinishTapWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton != nullptr && mButton->OnTouchEvent(event);
}

void CHudFinishTapWidget::Reset() {
    mElapsed = 0;
    mAnimating = false;
    mStage = 0;
    // mValue and mFinished are inherited and not set in this method, so clearing them is left to
    // the base class.
    CHudQteWidget::Reset();
    // Completion hides the decorations and the background, so a new run has to show them again.
    for (swf::CharacterHandle& clip : mDecorations) {
        if (clip.isValid()) {
            clip.setVisible(true);
        }
    }
    if (mBarBackground.isValid()) {
        mBarBackground.setVisible(true);
    }
    for (swf::CharacterHandle* burst : {&mFinalBurst, &mStageBursts[0], &mStageBursts[1]}) {
        if (burst->isValid()) {
            burst->setVisible(false);
        }
    }
    if (mBar.isValid()) {
        mBar.gotoAndStop(1);
    }
    if (mBonusText.isValid()) {
        mBonusText.setText(FinishBonusText(0).c_str());
    }
}

void CHudFinishTapWidget::PlayStageBurst() {
    for (int32_t i = 0; i < 2; ++i) {
        // mStage must already hold the new threshold. Unused slots have threshold 0, which would
        // match stage 0, so the null test has to come first.
        if (mMember.bursts[i] != nullptr && mMember.thresholds[i] == mStage &&
            mStageBursts[i].isValid()) {
            mStageBursts[i].setVisible(true);
            mStageBursts[i].gotoAndPlay(0);
        }
    }
}

void CHudFinishTapWidget::Update(int32_t ms) {
    if (mTapArea.isValid()) {
        mTapArea.setVisible(true);
    }
    if (mFinished) {
        // A missing final burst counts as done, otherwise the prompt would wait for it forever.
        const bool burstDone = !mFinalBurst.isValid() || !mFinalBurst.isPlaying();
        // Stage 100 is set only on completion, as no threshold in the table reaches it, so any
        // other stage here means a time-out.
        if ((mMember.finishRule == 1 && (mStage != 100 || burstDone)) ||
            (mMember.finishRule == 2 && burstDone)) {
            SetVisible(false, true);
        }
        return;
    }
    // The limit adds up the movie's frame time; the ms argument goes to the button alone.
    mElapsed += CSwfMovie::FrameTimeMs();
    mButton->Update(ms);
    // The limit is tested first: a run that times out in the update that
    // would complete it ends without the completion bursts.
    if (mElapsed > kLimitMs) {
        mFinished = true;
        return;
    }
    // An exact test is enough because each tap caps the progress at 100.
    if (mValue == 100) {
        mFinished = true;
        mStage = 100;
        if (mFinalBurst.isValid()) {
            mFinalBurst.setVisible(true);
            mFinalBurst.gotoAndPlay(0);
        }
        for (swf::CharacterHandle* clip : {&mDecorations[0], &mDecorations[1], &mDecorations[2],
                                           &mBarBackground, &mStageBursts[0], &mStageBursts[1]}) {
            if (clip->isValid()) {
                clip->setVisible(false);
            }
        }
        return;
    }
    // Up1 goes 30, 60, 90, 100: 60 passes 33 and plays UpBom_2, 90 passes 66 and plays UpBom_1.
    // Going from the highest threshold and leaving after one match means a jump over both plays
    // only the higher burst. The stage then blocks a repeat.
    for (int32_t i = 0; i < 2; ++i) {
        if (mMember.bursts[i] != nullptr && mValue >= mMember.thresholds[i] &&
            mStage < mMember.thresholds[i]) {
            mStage = mMember.thresholds[i];
            PlayStageBurst();
            break;
        }
    }
    // This comes after the completion and threshold tests, so a tap's burst starts in the
    // following update.
    if (mButton->pressed) {
        // Called before the step is added, so the bar plays from the old progress towards the new
        // one.
        StartBar(mBar, mAnimating, mValue);
        mValue += mMember.step;
        PlayHudSound("ev_sfx_critical_hit_increment");
        mValue = std::min(mValue, 100);
        if (mBarBackground.isValid()) {
            mBarBackground.gotoAndPlay("show");
        }
        if (mBonusText.isValid()) {
            mBonusText.setText(FinishBonusText(mValue).c_str());
            // Two levels up from "_txt" is the "UpTxt_yellow" clip, which holds the "move"
            // animation.
            swf::CharacterHandle yellow = mBonusText.getParent().getParent();
            if (yellow.isValid()) {
                yellow.gotoAndPlay("move");
            }
        }
    }
    // At or past the progress, because a slow frame can carry the bar over the exact number.
    if (mBar.isValid() && mBar.getCurrentFrame() >= mValue) {
        mBar.stop();
        mAnimating = false;
    }
}

// ---- swipe prompt ----

CHudFinishSwipeWidget::CHudFinishSwipeWidget() : CHudQteWidget(9) {}

// Defaulted here for the same reason as the tap prompt's: CSwipeUpButton is incomplete in the
// header.
CHudFinishSwipeWidget::~CHudFinishSwipeWidget() = default;

void CHudFinishSwipeWidget::Init() {
    mClip = Find("Up");
    mBar = Find("Up.UpHp");
    mBarBackground = Find("Up.UpHp.UpHp_bg");
    mArrow = Find("Up.UpArrow");
    mBonusText = Find("Up.UpArrow.UpTxt_yellow.yellow._txt");
    if (mBarBackground.isValid()) {
        mBarBackground.gotoAndStop("show");
    }
    if (mBonusText.isValid()) {
        mBonusText.setText(FinishBonusText(0).c_str());
    }
    // Not activated: the stroke test covers the whole screen.
    mSwipe = std::make_unique<CSwipeUpButton>(mMovie);
    mSwipe->BindClip("Up.UpArrow");
    mStage = 0;
    ShowStage(0);
}

void CHudFinishSwipeWidget::OnShow() {
    Reset();
}

void CHudFinishSwipeWidget::Reset() {
    mElapsed = 0;
    // Lets the next finish choose its burst once.
    mStagePending = true;
    mAnimating = false;
    CHudQteWidget::Reset();
    if (mSwipe != nullptr) {
        mSwipe->ClearStroke();
    }
    mStage = 0;
    ShowStage(0);
    if (mArrow.isValid()) {
        mArrow.gotoAndPlay("show");
    }
    if (mBar.isValid()) {
        mBar.gotoAndStop(1);
    }
    if (mBonusText.isValid()) {
        mBonusText.setText(FinishBonusText(0).c_str());
    }
}

// Stage 0 is the running look, with the bar's parts shown and no burst. Stages 50, 74 and 100 hide
// those parts and play one burst, which is kept in mBurst so that Update can tell when it ends.
void CHudFinishSwipeWidget::ShowStage(int32_t stage) {
    for (const char* path : {"Up.UpHp.UpBom", "Up.UpHp.UpBom_1", "Up.UpHp.UpBom_2"}) {
        swf::CharacterHandle burst = Find(path);
        if (burst.isValid()) {
            burst.setVisible(false);
        }
    }
    const bool plain = stage == 0;
    for (const char* path : {"Up.UpHp.bg", "Up.UpHp.UpHp_bg", "Up.UpHp.color", "Up.UpHp.Tarrow"}) {
        swf::CharacterHandle clip = Find(path);
        if (clip.isValid()) {
            clip.setVisible(plain);
        }
    }
    if (plain) {
        return;
    }
    if (stage == 50) {
        mBurst = Find("Up.UpHp.UpBom_2");
    } else if (stage == 74) {
        mBurst = Find("Up.UpHp.UpBom_1");
    } else if (stage == 100) {
        mBurst = Find("Up.UpHp.UpBom");
    }
    if (mBurst.isValid()) {
        mBurst.setVisible(true);
        mBurst.gotoAndPlay(0);
    }
}

bool CHudFinishSwipeWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mSwipe == nullptr) {
        return false;
    }
    const bool taken = mSwipe->OnTouchEvent(event);
    // The stroke is judged only when a touch ends, and after the event has reached mSwipe, so its
    // last point is included. Ten counted swipes fill the bar.
    if (event.type == kqf::IET_TOUCHPAD_ENDED) {
        // A finished prompt that is still shown keeps counting swipes.
        if (mSwipe->StrokeCounts()) {
            StartBar(mBar, mAnimating, mValue);
            mValue += kStep;
            PlayHudSound("ev_sfx_critical_hit_increment");
            mValue = std::min(mValue, 100);
            if (mBarBackground.isValid()) {
                mBarBackground.gotoAndPlay("show");
            }
            if (mBonusText.isValid()) {
                mBonusText.setText(FinishBonusText(mValue).c_str());
                swf::CharacterHandle yellow = mBonusText.getParent().getParent();
                if (yellow.isValid()) {
                    yellow.gotoAndPlay("move");
                }
            }
        }
        // Cleared after StrokeCounts has been read, and also for a stroke that did not count, so
        // that the next swipe starts fresh.
        mSwipe->ClearStroke();
    }
    return taken;
}

void CHudFinishSwipeWidget::Update(int32_t ms) {
    if (mFinished) {
        // The burst is chosen in the update after the finish: 10 to 50 gives stage 50, 60 and 70
        // give 74, and 80 or more gives 100. With no progress the stage stays 0 and no new burst
        // starts. Dropping mStagePending fixes the choice, so swipes made during the burst do not
        // change it.
        if (mStagePending && mStage == 0) {
            if (mValue >= 75) {
                mStage = 100;
            } else if (mValue >= 51) {
                mStage = 74;
            } else if (mValue >= 1) {
                mStage = 50;
            }
            ShowStage(mStage);
            mStagePending = false;
        }
        if (!mBurst.isValid() || !mBurst.isPlaying()) {
            SetVisible(false, true);
        }
        return;
    }
    mElapsed += CSwfMovie::FrameTimeMs();
    mSwipe->Update(ms);
    // Time-out and completion share one path here, since the burst depends on the progress alone.
    if (mElapsed > kLimitMs || mValue == 100) {
        mFinished = true;
    } else if (mBar.isValid() && mBar.getCurrentFrame() == mValue) {
        mBar.stop();
        mAnimating = false;
    }
}
