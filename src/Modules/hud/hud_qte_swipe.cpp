/*
 * Runs two panels that read swipes from a button stretched over the whole screen. OnShow resets
 * the run and picks an arrow, OnTouch feeds the button, and Update runs the clock, compares the
 * finger with a starting point and, once the run is decided, sets the outcome flags and calls
 * Hide. A closed run ignores touches and updates until Reset, so Reset has to come before each new
 * run. Both panels draw their arrow on the same movie clip through ShowDirection.
 */
#include "hud_qte_swipe.h"

#include <cstdlib>

#include "swf_movie.h"
#include "touch_button.h"

namespace {

HudQteHooks gHooks;

// The index is the direction code, and its order must match the cases in Beyond: 0 is down, where
// y grows on the screen, and 3 is left, where x shrinks.
constexpr const char* kArrowLabels[4] = {"Down", "Up", "Right", "Left"};

// The 10 by 10 box is provisional: both Init methods call LayoutHitArea straight after, which
// stretches it over the screen.
std::unique_ptr<CControlBtn> MakeFullScreenButton() {
    auto button = std::make_unique<CControlBtn>(0, 0, 10, 10);
    button->SetActive(true);
    return button;
}

void LayOutFullScreenButton(CControlBtn& button) {
    int32_t width = 0;
    int32_t height = 0;
    HudQteScreenSize(width, height);
    button.left = 0;
    button.top = 0;
    // Touches are judged in touch points, so the pixel size is converted before it becomes the
    // button's edge.
    button.right = ToTouchPoint(width, height).x;
    button.bottom = ToTouchPoint(width, height).y;
    button.circle = 0;
}

// Whether `to` lies beyond `from` in a swipe direction; only the sign along
// the direction's axis counts.
bool Beyond(int32_t direction, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    // From (100, 200) to (105, 600) counts as right as well as down, because the other axis is
    // ignored. No movement along the axis is false, so a resting finger never passes.
    switch (direction) {
        case 0:
            return fromY < toY;
        case 1:
            return fromY > toY;
        case 2:
            return fromX < toX;
        case 3:
            return fromX > toX;
        default:
            return false;
    }
}

// Shows the arrow of a direction on "QTE.QTE_arrow" and restarts its
// animation clip.
void ShowDirection(CSwfMovie* movie, swf::CharacterHandle& arrow, int32_t direction) {
    // The old arrow is stopped before the panel changes frame, and the handle is then looked up
    // afresh so that it belongs to the frame now shown. It is the caller's own handle and may come
    // back invalid, which is why OnHide tests it.
    if (arrow.isValid()) {
        arrow.stop();
    }
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle panel = movie->FindCharacter("QTE.QTE_arrow");
    if (panel.isValid() && direction >= 0 && direction < 4) {
        panel.gotoAndStop(kArrowLabels[direction]);
    }
    arrow = movie->FindCharacter("QTE.QTE_arrow.Arrow");
    if (arrow.isValid()) {
        arrow.gotoAndPlay(0);
    }
}

void SetClipVisible(CSwfMovie* movie, const char* path, bool visible) {
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

}  // namespace

void SetHudQteHooks(const HudQteHooks& hooks) {
    gHooks = hooks;
}

void HudQteScreenSize(int32_t& width, int32_t& height) {
    if (gHooks.screenSize != nullptr) {
        gHooks.screenSize(width, height);
        return;
    }
    GetTouchScreenSize(width, height);
}

// --- The arrow panel ---

void CHudQteArrowWidget::Init() {
    mClip = Find("QTE.QTE_arrow");
    // Init overwrites the time limit, so a starter's own value has to be set after Init and before
    // Show.
    timeLimit = kDefaultTimeLimitMs;
    mButton = MakeFullScreenButton();
    LayoutHitArea();
}

void CHudQteArrowWidget::LayoutHitArea() {
    if (mButton != nullptr) {
        LayOutFullScreenButton(*mButton);
    }
}

// Leaves timeLimit, forcedDirection and displayOnly alone: OnShow calls this after the starter has
// set them.
void CHudQteArrowWidget::Reset() {
    mClosed = false;
    mElapsed = 0;
    CHudQteWidget::Reset();
    if (mButton != nullptr) {
        mButton->Reset();
    }
}

void CHudQteArrowWidget::OnShow() {
    Reset();
    if (mButton != nullptr) {
        mButton->SetActive(true);
    }
    if (forcedDirection == -1) {
        // rand() is below 2^31, so this picks 0 to 3 from its top two bits.
        mDirection = static_cast<int32_t>(static_cast<double>(std::rand()) * (1.0 / 536870912.0));
    } else {
        mDirection = forcedDirection;
    }
    ShowArrow();
}

void CHudQteArrowWidget::ShowArrow() {
    ShowDirection(mMovie, mArrow, mDirection);
    // The hero's graphs number the directions the other way round.
    if (gHooks.storeLastQteDirection != nullptr && mDirection >= 0 && mDirection < 4) {
        // Down, 0, is stored as 3 and right, 2, as 1. The range test keeps a forced direction
        // outside 0 to 3 from reaching the hero.
        gHooks.storeLastQteDirection(3 - mDirection);
    }
}

void CHudQteArrowWidget::OnHide() {
    if (mArrow.isValid()) {
        mArrow.stop();
    }
    // Display only lasts for one showing; the forced direction and the time limit stay for the
    // next.
    displayOnly = false;
    SetVisible(false, false);
}

void CHudQteArrowWidget::Update(int32_t ms) {
    if (mButton == nullptr) {
        return;
    }
    // Leaving before the clock advances means a display-only arrow never runs out of time and
    // stays until it is hidden from elsewhere.
    if (displayOnly) {
        mButton->SetEnabled(false);
        return;
    }
    if (mClosed) {
        return;
    }
    // The limit is measured in movie frame time; ms goes to the button alone.
    mElapsed += CSwfMovie::FrameTimeMs();
    mButton->Update(ms);
    // The timeout is tested before the swipe, so a swipe completed in the frame that passes the
    // limit still fails. Exactly 100000 ms is still in time. The flags are set before Hide so that
    // whatever runs on hiding already finds the outcome.
    if (timeLimit < mElapsed) {
        mFinished = true;
        mClosed = true;
        mSucceeded = false;
        mFailed = true;
        Hide();
        return;
    }
    if (mButton->IsDragging() && Beyond(mDirection, mButton->start.x, mButton->start.y,
                                        mButton->current.x, mButton->current.y)) {
        mFinished = true;
        mClosed = true;
        mSucceeded = true;
        mFailed = false;
        Hide();
    }
}

bool CHudQteArrowWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mClosed || mButton == nullptr) {
        return false;
    }
    return mButton->OnTouchEvent(event);
}

// --- The slot panel ---

void CHudQteSlotWidget::Init() {
    mClip = Find("QTE.QTE_slot");
    mRequired = kRequiredSwipes;
    timeLimit = CHudQteArrowWidget::kDefaultTimeLimitMs;
    mArrow = Find("QTE.QTE_arrow.Arrow");
    mBar = Find("QTE.QTE_slot.UpHp3");
    mButton = MakeFullScreenButton();
    LayoutHitArea();
}

void CHudQteSlotWidget::LayoutHitArea() {
    if (mButton != nullptr) {
        LayOutFullScreenButton(*mButton);
    }
}

void CHudQteSlotWidget::Reset() {
    mClosed = false;
    // The anchor is not cleared here, because OnTouch sets it when a finger lands.
    mBarTarget = 0;
    mCount = 0;
    mElapsed = 0;
    if (mBar.isValid()) {
        mBar.gotoAndStop(0);
    }
    CHudQteWidget::Reset();
    if (mButton != nullptr) {
        mButton->Reset();
    }
}

void CHudQteSlotWidget::OnShow() {
    Reset();
    if (mButton != nullptr) {
        mButton->SetActive(true);
    }
    mDirection = 0;
    SetClipVisible(mMovie, "QTE.QTE_arrow", true);
    SetClipVisible(mMovie, "QTE.QTE_slot", true);
    if (mClip.isValid()) {
        mClip.gotoAndPlay("show");
    }
    Advance();
}

void CHudQteSlotWidget::ShowArrow() {
    ShowDirection(mMovie, mArrow, mDirection);
}

// Called once by OnShow and once for each accepted swipe. With ten required, showing makes the
// count 1 with a left arrow and target 10; the ninth swipe makes it 10 with target 100, and the
// tenth finds shown equal to 10 and wins.
void CHudQteSlotWidget::Advance() {
    const int32_t shown = mCount;
    mCount = shown + 1;
    if (shown < mRequired) {
        mDirection = (mCount % 2) != 0 ? 3 : 2;
        ShowArrow();
        // The target is a frame of the bar: at count 3 it is 3 * (100 / 10) = 30.
        mBarTarget = mRequired > 0 ? mCount * (100 / mRequired) : 100;
    } else {
        // The bar plays on to its end; Update hides the panel once it stops.
        mFinished = true;
        mSucceeded = true;
    }
}

void CHudQteSlotWidget::OnHide() {
    if (mArrow.isValid()) {
        mArrow.stop();
    }
    SetClipVisible(mMovie, "QTE.QTE_arrow", false);
    SetClipVisible(mMovie, "QTE.QTE_slot", false);
    SetVisible(false, false);
}

void CHudQteSlotWidget::Update(int32_t ms) {
    if (mClosed || mButton == nullptr) {
        return;
    }
    // Sampled before the bar may be stopped below, so a won panel hides on a later update than the
    // one that stops its bar. Without a bar clip it hides on the first update after the win.
    const bool barPlaying = mBar.isValid() && mBar.isPlaying();
    if (mFinished && !barPlaying) {
        mClosed = true;
        Hide();
        return;
    }
    // A swipe sets the bar playing and this stops it again: once it runs past its target it is put
    // back exactly on it.
    if (barPlaying && mBar.getCurrentFrame() > mBarTarget) {
        mBar.gotoAndStop(mBarTarget);
    }
    // A won run only waits for its bar: the clock must not also fail it.
    if (mFinished) {
        return;
    }
    mElapsed += CSwfMovie::FrameTimeMs();
    mButton->Update(ms);
    if (timeLimit < mElapsed) {
        mFinished = true;
        mClosed = true;
        mFailed = true;
        mSucceeded = false;
        Hide();
        return;
    }
    if (!mButton->IsDragging()) {
        return;
    }
    const int32_t x = mButton->current.x;
    const int32_t y = mButton->current.y;
    // The leg is measured from the anchor. With the anchor at x 900 and a left arrow, 600 is not
    // far enough and 599 is.
    const bool farEnough =
        std::abs(x - mAnchorX) > kMinimumLegPx || std::abs(y - mAnchorY) > kMinimumLegPx;
    if (!Beyond(mDirection, mAnchorX, mAnchorY, x, y) || !farEnough) {
        return;
    }
    // Moving the anchor to the turning point lets one unbroken drag go left and right without
    // lifting the finger.
    mAnchorX = x;
    mAnchorY = y;
    if (mBar.isValid()) {
        mBar.play();
    }
    Advance();
}

bool CHudQteSlotWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mClosed || mButton == nullptr) {
        return false;
    }
    // The button must take the event first, since the anchor is copied from its start point. A new
    // touch begins the current leg again but keeps the count.
    const bool taken = mButton->OnTouchEvent(event);
    if (taken && event.type == kqf::IET_TOUCHPAD_BEGAN) {
        mAnchorX = mButton->start.x;
        mAnchorY = mButton->start.y;
    }
    return taken;
}
