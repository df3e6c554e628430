/*
 * Runs a one-tap timing game: a marker slides along a bar and the first press decides hit or miss
 * by where it stands. Configure picks the speed and the target clip; OnShow measures the clips and
 * places target and marker at random. Update then moves the marker, whose clip itself holds the
 * position between updates, and acts on the press that OnTouch passed to the button. After the
 * verdict mClosed shuts out updates and touches until Reset.
 */
#include "hud_qte_bar.h"

#include <cstdlib>

#include "hud_qte_swipe.h"

namespace {

// The range test must come before the cast, since converting NaN or an out-of-range double to
// int32_t is undefined. NaN fails both comparisons and so gives 0.
int32_t ClipWidth(swf::CharacterHandle& clip) {
    if (!clip.isValid()) {
        return 0;
    }
    const double width = clip.getMember(swf::SwfString("width")).toNumber();
    // A width that is no number (or no finite one) counts as none.
    if (!(width > -2147483648.0 && width < 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(width);
}

// A random offset within +-half: half x 2 x (u - 0.5) for u = rand() / 2^31,
// the difference in single precision, the product in double.
int32_t RandomOffset(int32_t half) {
    // The cast cuts towards zero: half 80 with u = 0.75 gives 80 x 2 x 0.25 = 40. A negative half
    // only mirrors the result.
    const float centred = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f) - 0.5f;
    return static_cast<int32_t>(static_cast<float>(half * 2.0 * centred));
}

}  // namespace

void CHudQteBarWidget::Init() {
    mClip = Find("QTE.QTE_11");
    mBarLine = Find("QTE.QTE_11.QTE_bar.bgLine");
    mMarker = Find("QTE.QTE_11.QTE_bar.Schedule");
    mResult = Find("QTE.QTE_11.QTE_bar.Comp");
    mResultText = Find("QTE.QTE_11.QTE_bar.Comp.txt");
    mButton = std::make_unique<CControlBtn>(0, 0, 10, 10);
    mButton->SetActive(true);
    LayoutHitArea();
    Configure(1, 1);
}

void CHudQteBarWidget::LayoutHitArea() {
    if (mButton == nullptr) {
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    HudQteScreenSize(width, height);
    mButton->left = 0;
    mButton->top = 0;
    mButton->right = ToTouchPoint(width, height).x;
    mButton->bottom = ToTouchPoint(width, height).y;
    mButton->circle = 0;
}

// Leaves the target's width and bounds as they were; Randomize measures them, so a new choice must
// be made before the panel is shown. The speed set here is positive, and Randomize may turn its
// sign.
void CHudQteBarWidget::Configure(int32_t speedMode, int32_t targetChoice) {
    if (speedMode < -1 || speedMode > 1) {
        speedMode = 0;
    }
    if (targetChoice < 0 || targetChoice > 1) {
        targetChoice = 0;
    }
    const char* shown = targetChoice == 1 ? "QTE.QTE_11.QTE_bar.blue0" : "QTE.QTE_11.QTE_bar.blue1";
    const char* hidden =
        targetChoice == 1 ? "QTE.QTE_11.QTE_bar.blue1" : "QTE.QTE_11.QTE_bar.blue0";
    mTarget = Find(shown);
    if (swf::CharacterHandle other = Find(hidden); other.isValid()) {
        other.setVisible(false);
    }
    if (mTarget.isValid()) {
        mTarget.setVisible(true);
    }
    mSpeed = speedMode == 1 ? 20 : (speedMode == 0 ? 10 : 4);
}

void CHudQteBarWidget::Randomize() {
    mBarWidth = ClipWidth(mBarLine);
    mTargetWidth = ClipWidth(mTarget);
    // Positions count from the bar's middle. A 400 wide bar and a 100 wide target give 150 - 20 =
    // 130, so the target's edges stay within 180 of the middle, the same limit that the marker
    // has.
    const int32_t range = (mBarWidth - mTargetWidth) / 2 - 20;
    const int32_t targetX = RandomOffset(range);
    if (mTarget.isValid()) {
        mTarget.setX(static_cast<float>(targetX));
    }
    mTargetLeft = targetX - mTargetWidth / 2;
    mTargetRight = mTargetLeft + mTargetWidth;
    const int32_t markerX = RandomOffset(mBarWidth / 2 - 20);
    if (mMarker.isValid()) {
        mMarker.setX(static_cast<float>(markerX));
    }
    const float r = static_cast<float>(std::rand()) * (1.0f / 1073741824.0f) - 1.0f;
    if (r < 0) {
        mSpeed = -mSpeed;
    }
}

void CHudQteBarWidget::Reset() {
    if (mResult.isValid()) {
        mResult.setVisible(false);
    }
    mInside = false;
    mClosed = false;
    CHudQteWidget::Reset();
}

void CHudQteBarWidget::OnShow() {
    if (mButton != nullptr) {
        mButton->Reset();
    }
    Reset();
    Randomize();
}

void CHudQteBarWidget::OnHide() {
    Reset();
}

void CHudQteBarWidget::Update(int32_t ms) {
    if (mClosed || mButton == nullptr) {
        return;
    }
    mButton->Update(ms);
    float markerX = mMarker.isValid() ? mMarker.getPosition().x : 0.0f;
    if (!mFinished) {
        const int32_t next = static_cast<int32_t>(static_cast<float>(mSpeed) + markerX);
        // At the limit the marker turns and steps back from its old place. With a limit of 180, x
        // = 170 and speed 20, next is 190, so the speed becomes -20 and the marker goes to 150.
        if (std::abs(next) > mBarWidth / 2 - 20) {
            mSpeed = -mSpeed;
            markerX += static_cast<float>(mSpeed);
        } else {
            markerX = static_cast<float>(next);
        }
        if (mMarker.isValid()) {
            mMarker.setX(markerX);
        }
        const bool inside = static_cast<float>(mTargetLeft) <= markerX &&
                            markerX <= static_cast<float>(mTargetRight);
        // The colour animation starts only when the marker crosses an edge; starting it on each
        // update would hold it at its first frames.
        if (inside != mInside) {
            if (mMarker.isValid()) {
                mMarker.gotoAndPlay(inside ? "GY" : "YG");
            }
            mInside = inside;
        }
    }
    if (!mButton->pressed) {
        return;
    }
    mFinished = true;
    mClosed = true;
    // Judged after this update's move, with both edges counting as a hit.
    const bool hit =
        static_cast<float>(mTargetLeft) <= markerX && markerX <= static_cast<float>(mTargetRight);
    mSucceeded = hit;
    mFailed = !hit;
    if (mResultText.isValid()) {
        mResultText.gotoAndStop(hit ? 0 : 1);
    }
    if (mResult.isValid()) {
        mResult.setVisible(true);
        mResult.gotoAndPlay("show");
    }
}

bool CHudQteBarWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mClosed || mButton == nullptr) {
        return false;
    }
    return mButton->OnTouchEvent(event);
}
