/*
 * Runs three quick-time panels over movie clips: two rated circles at once, a chain of alternating
 * circles, and a rapid-tap count. The circle panels grade a tap by the frame its ring has reached,
 * which HudRingWindows maps to a scoring window. Their touch handlers settle the outcome; the next
 * Update presents it with tip, briefing and sound and sets mFinished, and later Updates hide the
 * panel once the tips have stopped. The tap panel counts and decides in Update alone, then hides
 * on the following one.
 */
#include "hud_qte_panels.h"

#include "hud_countdown.h"
#include "kqf/event.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

constexpr const char* kPanelCircles[2] = {"QTE.QTE_16.QTE_16_0", "QTE.QTE_16.QTE_16_2"};

std::string PanelChild(const char* path, const char* child) {
    return std::string(path) + child;
}

// Lays a button over a circle's hit zone in screen pixels: a rectangle, no
// radius. Without the zone the button keeps its place.
void PanelFitHitZone(CControlBtn& button, CSwfMovie* movie, const std::string& circlePath) {
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle zone = movie->FindCharacter((circlePath + ".QTE_circleM.hitzone").c_str());
    if (!zone.isValid()) {
        return;
    }
    swf::Rect bounds;
    zone.getWorldBounds(bounds);
    const float sx = movie->GetScaleX();
    const float sy = movie->GetScaleY();
    const TouchPoint topLeft = ToTouchPoint(bounds.xMin * sx, bounds.yMin * sy);
    const TouchPoint bottomRight = ToTouchPoint(bounds.xMax * sx, bounds.yMax * sy);
    button.left = topLeft.x;
    button.top = topLeft.y;
    button.right = bottomRight.x;
    button.bottom = bottomRight.y;
    button.circle = 0;
}

// A new circle button: centred at the origin, 10 wide, active, then fitted.
std::unique_ptr<CControlBtn> PanelButton(CSwfMovie* movie, const std::string& circlePath) {
    auto button = std::make_unique<CControlBtn>(0, 0, 10, 10);
    button->SetActive(true);
    PanelFitHitZone(*button, movie, circlePath);
    return button;
}

void PanelHide(swf::CharacterHandle& clip) {
    if (clip.isValid()) {
        clip.setVisible(false);
    }
}

void PanelShowAt(swf::CharacterHandle& clip, const char* label) {
    if (!clip.isValid()) {
        return;
    }
    clip.setVisible(true);
    if (label != nullptr) {
        clip.gotoAndStop(label);
    }
}

void PanelPlay(swf::CharacterHandle& clip, const char* label) {
    if (clip.isValid()) {
        clip.setVisible(true);
        clip.gotoAndPlay(label);
    }
}

bool PanelIsPlaying(swf::CharacterHandle& clip) {
    return clip.isValid() && clip.isPlaying();
}

int32_t PanelFrame(swf::CharacterHandle& clip) {
    return clip.isValid() ? clip.getCurrentFrame() : 0;
}

// Reaching level4 itself is already late, matching kLate in Of. An invalid ring is never late, so
// a missing ring does not time the run out.
bool PanelRingLate(swf::CharacterHandle& ring, const HudRingWindows& windows) {
    return ring.isValid() && ring.getCurrentFrame() >= windows.level4;
}

}  // namespace

// For an invalid ring the levels stay at -1, which makes Of answer kLate for any frame from 0 up,
// so a tap then loses.
HudRingWindows HudRingWindows::Read(swf::CharacterHandle& ring) {
    HudRingWindows w;
    if (!ring.isValid()) {
        return w;
    }
    w.level1 = ring.getFrameOfLabel("level1");
    w.level2 = ring.getFrameOfLabel("level2");
    w.level3 = ring.getFrameOfLabel("level3");
    w.level4 = ring.getFrameOfLabel("level4");
    w.last = ring.getFrameCount() - 1;
    return w;
}

// Each level is the first frame of its window, tested in ascending order, so the labels must not
// decrease along the ring. With levels 10, 20, 30 and 40, frame 9 is kBefore, 10 kEarly, 20 and 29
// kGood, 30 kExcellent and 40 kLate.
HudRingWindows::Window HudRingWindows::Of(int32_t frame) const {
    if (frame < level1) {
        return kBefore;
    }
    if (frame < level2) {
        return kEarly;
    }
    if (frame < level3) {
        return kGood;
    }
    if (frame < level4) {
        return kExcellent;
    }
    return kLate;
}

// --- The rated two-circle panel ---

CHudRateQteWidget::~CHudRateQteWidget() = default;

void CHudRateQteWidget::Init() {
    mClip = Find("QTE.QTE_16");
    for (const char* circle : kPanelCircles) {
        swf::CharacterHandle briefing =
            Find(PanelChild(circle, ".QTE_circleM.Tip.Briefing").c_str());
        PanelHide(briefing);
    }
    // Shown once here; only this panel's hide takes it away again.
    if (swf::CharacterHandle rate = Find("QTE.QTE_rate"); rate.isValid()) {
        rate.setVisible(true);
    }
    mRateBriefing = Find("QTE.QTE_rate.Briefing");
    PanelHide(mRateBriefing);
    mGrade = 0;
}

void CHudRateQteWidget::OnShow() {
    Reset();
    PanelHide(mRateBriefing);
    Setup();
}

void CHudRateQteWidget::OnHide() {
    if (swf::CharacterHandle rate = Find("QTE.QTE_rate"); rate.isValid()) {
        rate.setVisible(false);
    }
    SetVisible(false, false);
}

// Sets mFirst back to -1, so that the next press is treated as a first tap rather than measured
// against an old mFirstTapMs.
void CHudRateQteWidget::Reset() {
    CHudQteWidget::Reset();
    mFirst = -1;
}

void CHudRateQteWidget::Setup() {
    for (int32_t i = 0; i < 2; ++i) {
        const char* path = kPanelCircles[i];
        mCircles[i] = Find(path);
        if (mCircles[i].isValid()) {
            mCircles[i].setVisible(true);
        }
        mTips[i] = Find(PanelChild(path, ".QTE_circleM.Tip").c_str());
        if (mTips[i].isValid()) {
            mTips[i].stop();
        }
        mRings[i] = Find(PanelChild(path, ".QTE_circleM.CircleM_Ani").c_str());
        if (mRings[i].isValid()) {
            mRings[i].setVisible(true);
            // Restarted from frame 0 because a ring left from an earlier run may already stand
            // past level4, which Update would take as a loss.
            mRings[i].gotoAndPlay(0);
        }
        mButtons[i] = PanelButton(mMovie, path);
    }
    // Both rings are graded by the labels of the second one, so the two clips need the same label
    // frames.
    mWindows = HudRingWindows::Read(mRings[1]);
}

void CHudRateQteWidget::Fail() {
    mFailed = true;
    mSucceeded = false;
    mGrade = 0;
}

bool CHudRateQteWidget::OnTouch(const kqf::CoreEvent& event) {
    // Both circles see every event, so that each keeps its own touch.
    const bool takenA = mButtons[0] != nullptr && mButtons[0]->OnTouchEvent(event);
    const bool takenB = mButtons[1] != nullptr && mButtons[1]->OnTouchEvent(event);
    if (!takenA && !takenB) {
        return false;
    }
    // Moves and releases are consumed but not graded; otherwise the release of one tap could be
    // taken for another tap.
    if (event.type != kqf::IET_TOUCHPAD_BEGAN) {
        return true;
    }
    if (mFirst < 0) {
        mFirst = takenA ? 0 : 1;
        mButtons[mFirst]->SetActive(false);
        mFirstTapMs = static_cast<int64_t>(CControlBtn::Now());
        switch (mWindows.Of(PanelFrame(mRings[mFirst]))) {
            case HudRingWindows::kBefore:
                break;
            case HudRingWindows::kGood:
                mGrade = 1;
                break;
            case HudRingWindows::kExcellent:
                mGrade = 2;
                break;
            case HudRingWindows::kEarly:
            case HudRingWindows::kLate:
                Fail();
                break;
        }
        return true;
    }
    // The first tap switched its own button off, so the one still active is the circle left: after
    // a first tap on circle 1, button 1 is inactive and remaining is 0.
    const int32_t remaining = mButtons[1]->active ? 1 : 0;
    mButtons[remaining]->SetEnabled(false);
    const int64_t now = static_cast<int64_t>(CControlBtn::Now());
    // The limit itself still passes: taps at 1000 and 1500 ms are 500 apart and get graded, while
    // a second tap at 1501 fails whatever the ring shows.
    if (now - mFirstTapMs > kSecondTapLimitMs) {
        Fail();
        return true;
    }
    switch (mWindows.Of(PanelFrame(mRings[remaining]))) {
        case HudRingWindows::kBefore:
            break;
        case HudRingWindows::kGood:
            mSucceeded = true;
            mGrade = 1;
            break;
        case HudRingWindows::kExcellent:
            mSucceeded = true;
            // Excellent overall needs both taps excellent: a first grade of 2 stays 2 here, and a
            // first grade of 1 stays 1.
            mGrade = mGrade == 2 ? 2 : 1;
            break;
        case HudRingWindows::kEarly:
        case HudRingWindows::kLate:
            Fail();
            break;
    }
    return true;
}

void CHudRateQteWidget::Update(int32_t ms) {
    // The rings go first and the panel stays until neither tip is playing, so that the "ok" or
    // "fail" animation is seen to its end.
    if (mFinished) {
        if ((!mSucceeded && !mFailed) || PanelIsPlaying(mTips[0]) || PanelIsPlaying(mTips[1])) {
            PanelHide(mRings[0]);
            PanelHide(mRings[1]);
        } else {
            SetVisible(false, true);
        }
        return;
    }
    if (mSucceeded) {
        mFinished = true;
        PanelPlay(mTips[0], "ok");
        PanelPlay(mTips[1], "ok");
        PanelShowAt(mRateBriefing, mGrade == 2 ? "excellent" : mGrade == 1 ? "good" : nullptr);
        PlayHudSound("ev_sfx_ui_qte_good");
    }
    if (mFailed) {
        mFinished = true;
        PanelPlay(mTips[0], "fail");
        PanelPlay(mTips[1], "fail");
        PanelShowAt(mRateBriefing, "bad");
        PlayHudSound("ev_sfx_ui_qte_bad");
        return;
    }
    // One ring reaching level4 loses the run even if its own circle was tapped in time, so the
    // second tap has to land before either ring is late. A success already set is not undone.
    if ((PanelRingLate(mRings[0], mWindows) || PanelRingLate(mRings[1], mWindows)) && !mSucceeded) {
        // Shown as a fail on the next update.
        mFailed = true;
    }
    for (std::unique_ptr<CControlBtn>& button : mButtons) {
        if (button != nullptr) {
            button->Update(ms);
        }
    }
}

// --- The circle sequence ---

CHudCircleQteWidget::~CHudCircleQteWidget() = default;

void CHudCircleQteWidget::Init() {
    // Its visibility follows SetVisible directly, without "show"/"hide".
    mAnimatedShow = false;
    mClip = Find("QTE.QTE_16");
    for (const char* circle : kPanelCircles) {
        if (swf::CharacterHandle briefing =
                Find(PanelChild(circle, ".QTE_circleM.Tip.Briefing").c_str());
            briefing.isValid()) {
            // Setup and Update work on a Briefing nested inside this clip, and a child is drawn
            // only while its parent is visible.
            briefing.setVisible(true);
        }
    }
    mRounds = 4;
}

void CHudCircleQteWidget::OnShow() {
    Reset();
    NextCircle();
}

void CHudCircleQteWidget::OnHide() {
    if (mRounds < mCount) {
        PlayHudSound("ev_sfx_ui_qte_bad");
    }
    Reset();
    SetVisible(false, true);
}

// Leaves mRounds and mGrade alone: the first holds over later shows, the second is overwritten
// when the first circle is won. With the count at 0, the NextCircle that follows in OnShow begins
// with the first clip.
void CHudCircleQteWidget::Reset() {
    CHudQteWidget::Reset();
    for (const char* circle : kPanelCircles) {
        if (swf::CharacterHandle clip = Find(circle); clip.isValid()) {
            clip.setVisible(false);
        }
    }
    mCount = 0;
}

// Odd counts use the first clip and even ones the second, so four rounds go 0, 1, 0, 1. The sound
// belongs to the circle just won, which is why the opening circle has none; the last win does not
// come here and is sounded by Update.
void CHudCircleQteWidget::NextCircle() {
    const int32_t previous = mCount;
    mCount = previous + 1;
    if (previous >= 1) {
        PlayHudSound("ev_sfx_ui_qte_good");
    }
    Setup(mCount % 2 == 1);
}

// Retires the previous circle through the handles still held, before they are pointed at the new
// clip. On the very first run mPath is empty and there is nothing to retire.
void CHudCircleQteWidget::Setup(bool first) {
    if (!mPath.empty() && Find(mPath.c_str()).isValid()) {
        if (mRing.isValid()) {
            mRing.stop();
            mRing.setVisible(false);
        }
        if (mTip.isValid()) {
            mTip.stop();
        }
        PanelHide(mBriefing);
        swf::CharacterHandle old = Find(mPath.c_str());
        old.setVisible(false);
    }
    mPath = kPanelCircles[first ? 0 : 1];
    mCircle = Find(mPath.c_str());
    if (mCircle.isValid()) {
        mCircle.setVisible(true);
    }
    mRing = Find((mPath + ".QTE_circleM.CircleM_Ani").c_str());
    const std::string tipPath = mPath + ".QTE_circleM.Tip";
    mTip = Find(tipPath.c_str());
    if (mTip.isValid()) {
        mTip.stop();
    }
    mBriefing = Find((tipPath + ".Briefing.Briefing").c_str());
    PanelHide(mBriefing);
    if (mRing.isValid()) {
        mRing.setVisible(true);
        mRing.gotoAndPlay(0);
    }
    // Replaces the button whose event OnTouch may have just handled, so a pointer taken from
    // Button() does not outlive a change of circle.
    mButton = std::make_unique<CControlBtn>(0, 0, 10, 10);
    mButton->SetActive(true);
    LayoutHitArea();
    mWindows = HudRingWindows::Read(mRing);
}

void CHudCircleQteWidget::LayoutHitArea() {
    if (mButton != nullptr && !mPath.empty()) {
        PanelFitHitZone(*mButton, mMovie, mPath);
    }
}

bool CHudCircleQteWidget::OnTouch(const kqf::CoreEvent& event) {
    // Every event the button takes is graded: the press and, on the last
    // circle, the moves and the release of the same touch too (earlier
    // circles hand over to a new button that does not hold the touch).
    if (mButton == nullptr || !mButton->OnTouchEvent(event)) {
        return false;
    }
    const HudRingWindows::Window window = mWindows.Of(PanelFrame(mRing));
    if (window == HudRingWindows::kEarly || window == HudRingWindows::kLate) {
        mFailed = true;
        mSucceeded = false;
        mGrade = 0;
    }
    if (mFailed || mSucceeded) {
        return true;
    }
    const bool excellent = window == HudRingWindows::kExcellent;
    // The first circle sets the grade outright; later ones can keep a 2 or lower it, so excellent,
    // good, excellent gives 2, 1, 1.
    if (mCount <= 1) {
        mGrade = excellent ? 2 : 1;
    } else {
        mGrade = mGrade == 2 && excellent ? 2 : 1;
    }
    if (mCount == mRounds) {
        mSucceeded = true;
    } else {
        NextCircle();
    }
    return true;
}

void CHudCircleQteWidget::Update(int32_t ms) {
    if (mFinished) {
        if ((mSucceeded || mFailed) && !PanelIsPlaying(mTip)) {
            SetVisible(false, true);
        } else {
            PanelHide(mRing);
        }
        return;
    }
    if (mSucceeded) {
        mFinished = true;
        PanelPlay(mTip, "ok");
        PanelShowAt(mBriefing, mGrade == 2 ? "excellent" : "good");
        PlayHudSound("ev_sfx_ui_qte_good");
    }
    if (mFailed) {
        mFinished = true;
        PanelPlay(mTip, "fail");
        PanelShowAt(mBriefing, "bad");
        PlayHudSound("ev_sfx_ui_qte_bad");
        return;
    }
    // Presented by the next Update, because the mFailed check above has already been passed in
    // this one.
    if (PanelRingLate(mRing, mWindows) && !mSucceeded) {
        mFailed = true;
        mSucceeded = false;
        mGrade = 0;
    }
    if (mButton != nullptr) {
        mButton->Update(ms);
    }
}

// --- The rapid-tap panel ---

CHudTapQteWidget::CHudTapQteWidget() : CHudQteWidget(10) {}

// Defined here because the header only declares CTouchButton, and unique_ptr needs the complete
// type to delete it.
CHudTapQteWidget::~CHudTapQteWidget() = default;

void CHudTapQteWidget::Init() {
    mClip = Find("QTE.QTE_10");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip("QTE.QTE_10.UpClick");
    mButton->SetActive(true);
}

void CHudTapQteWidget::Reset() {
    CHudQteWidget::Reset();
    mElapsed = 0;
    mTaps = 0;
}

bool CHudTapQteWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton != nullptr && mButton->OnTouchEvent(event);
}

void CHudTapQteWidget::Update(int32_t ms) {
    if (mFinished) {
        CHudWidget::Hide();
        return;
    }
    // Held at the window, so that no frame time can overflow the count.
    const int64_t elapsed = int64_t{mElapsed} + (ms > 0 ? ms : 0);
    // At 4990 a step of 33 gives 5023 and is held at 5000, which closes the window; a negative ms
    // adds nothing.
    mElapsed = static_cast<int32_t>(elapsed < kWindowMs ? elapsed : kWindowMs);
    if (mButton != nullptr) {
        mButton->Update(ms);
        // Adds at most one tap per Update, before the window is checked, so a tap in the closing
        // Update still counts.
        if (mButton->pressed) {
            ++mTaps;
        }
    }
    if (mElapsed >= kWindowMs) {
        // Decided only when the time is up: reaching 20 early does not end the run. At the close,
        // 20 taps win and 19 lose.
        mFailed = mTaps < kTapsNeeded;
        mSucceeded = mTaps >= kTapsNeeded;
        mFinished = true;
    }
}
