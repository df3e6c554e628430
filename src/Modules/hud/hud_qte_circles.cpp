/*
 * Runs quick-time circles, singly and as a timed group. A circle's ring animation is its clock:
 * OnTouch rates a tap by the ring's current frame and records the verdict, and the circle's next
 * Update shows it, waits for the tip to end and hides the circle. The group owns the circles;
 * Start draws a place for each one in the run, and Update brings them on a second apart. One
 * failed circle ends the whole run, and winning takes all of them.
 */
#include "hud_qte_circles.h"

#include <cstdlib>

#include "hud_countdown.h"
#include "swf_movie.h"
#include "session_utilities.h"

namespace {

// The circles of the group in array order: quick-time number and root clip.
struct CircleSlot {
    int32_t index;
    const char* prefix;
};
// Start picks circles by their position in this table, so its order must match the numbers in
// kRuns.
constexpr CircleSlot kCircleSlots[CHudQteCircleGroupWidget::kCircleCount] = {
    {6, "QTE.QTE_6"},         {7, "QTE.QTE_7"},         {8, "QTE.QTE_8"},
    {9, "QTE.QTE_9.QTE_9_0"}, {9, "QTE.QTE_9.QTE_9_1"}, {9, "QTE.QTE_9.QTE_9_2"},
    {9, "QTE.QTE_9.QTE_9_3"},
};

int32_t GridCoordinate(float v) {
    return static_cast<int32_t>(v);
}

}  // namespace

// --- One circle ---

void CHudQteCircleWidget::Init() {
    // Only an empty prefix is filled in, for example "QTE.QTE_6" for index 6. The four circles
    // with number 9 need their own prefix set beforehand, or they would all resolve to the same
    // clip.
    if (mPrefix.empty()) {
        mPrefix = "QTE.QTE_" + std::to_string(mIndex);
    }
    mClip = Find(mPrefix.c_str());
    // Number 9 moves as a whole clip, briefing included. With the others only the inner circle
    // moves, so the tip and the hit zone go along while the briefing stays in place.
    mCircle = GetIndex() == 9 ? mClip : Find((mPrefix + ".QTE_circleM").c_str());
    mRing = Find((mPrefix + ".QTE_circleM.CircleM_Ani").c_str());
    if (mRing.isValid()) {
        mRing.stop();
    }
    mTip = Find((mPrefix + ".QTE_circleM.Tip").c_str());
    if (mTip.isValid()) {
        mTip.stop();
        mTip.setVisible(false);
    }
    mBriefing = Find((mPrefix + ".Briefing.Briefing").c_str());
    if (mBriefing.isValid()) {
        mBriefing.setVisible(false);
    }
    // The 10 x 10 rectangle is a placeholder until LayoutHitArea measures the real zone.
    mButton = std::make_unique<CControlBtn>(0, 0, 10, 10);
    mButton->SetActive(true);
    // A missing label reads as -1, which no ring frame reaches from below.
    mLevel1 = mRing.isValid() ? mRing.getFrameOfLabel("level1") : -1;
    mLevel2 = mRing.isValid() ? mRing.getFrameOfLabel("level2") : -1;
    mLevel3 = mRing.isValid() ? mRing.getFrameOfLabel("level3") : -1;
    mLevel4 = mRing.isValid() ? mRing.getFrameOfLabel("level4") : -1;
    mLastFrame = mRing.isValid() ? mRing.getFrameCount() - 1 : 0;
}

void CHudQteCircleWidget::SetPosition(int32_t x, int32_t y) {
    if (mCircle.isValid()) {
        mCircle.setX(static_cast<float>(x));
        mCircle.setY(static_cast<float>(y));
    }
}

// Reads the zone where it stands now, so it has to run again after each SetPosition. The bounds
// are scaled by the movie's factors before they become touch coordinates. If the zone, button or
// movie is missing, the old rectangle stays.
void CHudQteCircleWidget::LayoutHitArea() {
    swf::CharacterHandle zone = Find((mPrefix + ".QTE_circleM.hitzone").c_str());
    if (mButton == nullptr || !zone.isValid() || mMovie == nullptr) {
        return;
    }
    swf::Rect bounds;
    zone.getWorldBounds(bounds);
    const float sx = mMovie->GetScaleX();
    const float sy = mMovie->GetScaleY();
    const TouchPoint topLeft = ToTouchPoint(bounds.xMin * sx, bounds.yMin * sy);
    const TouchPoint bottomRight = ToTouchPoint(bounds.xMax * sx, bounds.yMax * sy);
    mButton->left = topLeft.x;
    mButton->top = topLeft.y;
    mButton->right = bottomRight.x;
    mButton->bottom = bottomRight.y;
    mButton->circle = 0;
}

void CHudQteCircleWidget::Reset() {
    if (mButton != nullptr) {
        mButton->Reset();
    }
    CHudQteWidget::Reset();
    mRating = kNone;
    if (mTip.isValid()) {
        mTip.setVisible(false);
        mTip.stop();
    }
    if (mBriefing.isValid()) {
        mBriefing.setVisible(false);
        mBriefing.stop();
    }
    if (mRing.isValid()) {
        // Update hides the ring once a result is up, so a new run must show it again and play it
        // from the start.
        mRing.setVisible(true);
        mRing.gotoAndPlay(0);
    }
}

bool CHudQteCircleWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mButton == nullptr || !mButton->OnTouchEvent(event)) {
        return false;
    }
    // Once the result shows it stands: the rest of the touch is only taken.
    if (mFinished || !mRing.isValid()) {
        return true;
    }
    const int32_t f = mRing.getCurrentFrame();
    // A tap before level1 is taken but has no effect, and the same goes for one between level1 and
    // level2, which matches no branch below. With labels at 10, 20, 30 and 40, frame 15 changes
    // nothing, 25 is good, 35 is excellent and 42 fails.
    if (f < mLevel1 || f > mLastFrame) {
        return true;
    }
    // The highest level is tested first, so each later branch needs only its lower bound.
    if (f >= mLevel4) {
        mFailed = true;
        mSucceeded = false;
        mRating = kNone;
    } else if (f >= mLevel3) {
        mSucceeded = true;
        mFailed = false;
        mRating = kExcellent;
    } else if (f >= mLevel2) {
        mSucceeded = true;
        mFailed = false;
        mRating = kGood;
    }
    return true;
}

void CHudQteCircleWidget::Update(int32_t ms) {
    if (mFinished) {
        // The circle stays up while its tip plays, with just the ring hidden; without a tip it
        // disappears at once.
        if ((mSucceeded || mFailed) && !(mTip.isValid() && mTip.isPlaying())) {
            if (mTip.isValid()) {
                mTip.setVisible(false);
                mTip.gotoAndStop(0);
            }
            if (mBriefing.isValid()) {
                mBriefing.setVisible(false);
            }
            SetVisible(false, true);
        } else if (mRing.isValid()) {
            mRing.setVisible(false);
        }
        return;
    }
    if (mSucceeded) {
        mFinished = true;
        if (mTip.isValid()) {
            mTip.setVisible(true);
            mTip.gotoAndPlay("ok");
        }
        if (mBriefing.isValid()) {
            mBriefing.setVisible(true);
            mBriefing.gotoAndStop(mRating == kExcellent ? "excellent" : "good");
        }
        PlayHudSound("ev_sfx_ui_qte_good");
    }
    if (mFailed) {
        mFinished = true;
        if (mTip.isValid()) {
            mTip.setVisible(true);
            mTip.gotoAndPlay("fail");
        }
        if (mBriefing.isValid()) {
            mBriefing.setVisible(true);
            mBriefing.gotoAndStop("bad");
        }
        PlayHudSound("ev_sfx_ui_qte_bad");
        return;
    }
    // Caught from the last frame but one: a ring of 60 frames fails from frame 58 on. A success
    // already recorded is not overturned.
    if (mRing.isValid() && mRing.getCurrentFrame() >= mRing.getFrameCount() - 2 && !mSucceeded) {
        // The ring ran out; the result shows at the next update.
        mFailed = true;
        mSucceeded = false;
    }
    if (mButton != nullptr) {
        mButton->Update(ms);
    }
}

// --- The group ---

void CHudQteCircleGroupWidget::GridFor(const std::string& deviceClass,
                                       std::array<int32_t, kPlaceCount>& x,
                                       std::array<int32_t, kPlaceCount>& y) {
    int32_t w = 1136;
    int32_t h = 640;
    if (deviceClass == "Ipad") {
        w = 1024;
        h = 768;
    } else if (deviceClass == "Iphone4") {
        w = 960;
        h = 640;
    }
    // The places lie inside a margin of a sixth of the width and a seventh of the height. For 1136
    // x 640 the area runs from 189 to 946 and from 91 to 548, which gives columns 378, 567 and 756
    // and rows 243 and 395.
    const float left = static_cast<float>(w / 6);
    const float top = static_cast<float>(h / 7);
    const float right = static_cast<float>(5 * w / 6);
    const float bottom = static_cast<float>(6 * h / 7);
    const float columns[3] = {0.25f, 0.5f, 0.75f};
    const float rows[2] = {1.0f / 3.0f, 2.0f / 3.0f};
    // Places count row by row, three to a row. With two rows in the table, kPlaceCount can be at
    // most 6.
    for (int32_t k = 0; k < kPlaceCount; ++k) {
        x[k] = GridCoordinate(left + (right - left) * columns[k % 3]);
        y[k] = GridCoordinate(top + (bottom - top) * rows[k / 3]);
    }
}

void CHudQteCircleGroupWidget::Init() {
    GridFor(GetDeviceClassName(), mGridX, mGridY);
    for (const char* path : {"QTE.QTE_6", "QTE.QTE_7", "QTE.QTE_8"}) {
        if (swf::CharacterHandle clip = Find(path); clip.isValid()) {
            clip.setVisible(false);
        }
    }
    // The parent clip stays visible because its circles are shown one by one inside it; hidden, it
    // would hide them all.
    if (swf::CharacterHandle nine = Find("QTE.QTE_9"); nine.isValid()) {
        nine.setVisible(true);
    }
    for (int32_t i = 0; i <= 5; ++i) {
        const std::string path = "QTE.QTE_9.QTE_9_" + std::to_string(i);
        if (swf::CharacterHandle clip = Find(path.c_str()); clip.isValid()) {
            clip.setVisible(false);
        }
    }
    for (int32_t i = 0; i < kCircleCount; ++i) {
        mCircles[i] = std::make_unique<CHudQteCircleWidget>(kCircleSlots[i].index);
        mCircles[i]->SetPrefix(kCircleSlots[i].prefix);
        mCircles[i]->Bind(mMovie);
    }
    Reset();
}

void CHudQteCircleGroupWidget::Reset() {
    mStarted = 0;
    mElapsed = 0;
    // mRun holds plain pointers to circles that mCircles owns, so it must not outlive them.
    mRun.clear();
    mPlaces.clear();
    for (std::unique_ptr<CHudQteCircleWidget>& circle : mCircles) {
        if (circle != nullptr) {
            circle->Reset();
        }
    }
    mSucceeded = false;
    mFailed = false;
    mFinished = false;
}

void CHudQteCircleGroupWidget::Stop() {
    for (std::unique_ptr<CHudQteCircleWidget>& circle : mCircles) {
        if (circle != nullptr) {
            circle->Hide();
        }
    }
    Hide();
}

void CHudQteCircleGroupWidget::Start(int32_t kind) {
    Reset();
    // Any other kind draws nothing; mRun then stays empty and Update returns at once.
    const int32_t draws = kind >= 1 && kind <= 4 ? kind : 0;
    for (int32_t i = 0; i < draws; ++i) {
        int32_t place = std::rand() % kPlaceCount;
        // The second place cannot equal the first: on a clash it moves to the next one, wrapping
        // from the last to 0.
        if (i == 1 && place == mPlaces[0]) {
            place = (mPlaces[0] + 1) % kPlaceCount;
        }
        if (i >= 2) {
            auto taken = [&](int32_t p) {
                for (int32_t used : mPlaces) {
                    if (used == p) {
                        return true;
                    }
                }
                return false;
            };
            // Ends only because there are more places than the three that can be taken by the time
            // of the fourth draw.
            while (taken(place)) {
                place = std::rand() % kPlaceCount;
            }
        }
        mPlaces.push_back(place);
    }
    // The row is chosen by the number of draws and lists circles in order of appearance. Three
    // draws take slots 3, 1 and 2, while four take the number 9 circles.
    static constexpr int32_t kRuns[4][4] = {{1}, {1, 2}, {3, 1, 2}, {3, 4, 5, 6}};
    for (int32_t i = 0; i < draws; ++i) {
        mRun.push_back(mCircles[kRuns[draws - 1][i]].get());
    }
    mCount = kind;
    Show();
}

void CHudQteCircleGroupWidget::Update(int32_t /*ms*/) {
    if (mRun.empty()) {
        return;
    }
    // Time advances by one movie frame per update instead of by the argument, so the gaps between
    // circles keep step with the ring animations.
    const int32_t frameMs = CSwfMovie::FrameTimeMs();
    for (CHudQteCircleWidget* circle : mRun) {
        circle->UpdateIfVisible(frameMs);
    }
    // The circles get one more update after the run is decided, then all are hidden, even if a tip
    // is still playing.
    if (mFinished) {
        for (std::unique_ptr<CHudQteCircleWidget>& circle : mCircles) {
            circle->Hide();
        }
        Hide();
        return;
    }
    mElapsed += frameMs;
    // Circle n is due at n x 1000 ms: the first comes up at once and, at 33 ms a frame, the second
    // on update 31, when 1023 ms have passed. The size test guards the index into mRun, and at
    // most one circle starts per update.
    if (static_cast<int64_t>(mElapsed) >= int64_t{mStarted} * 1000 && mStarted < mCount &&
        mStarted < static_cast<int32_t>(mRun.size()) && !mRun[mStarted]->IsVisible()) {
        CHudQteCircleWidget* next = mRun[mStarted];
        const int32_t place = mPlaces[mStarted];
        next->Show();
        next->SetPosition(mGridX[place], mGridY[place]);
        // Must follow SetPosition, or the touch area would stay at the circle's former place.
        next->LayoutHitArea();
        ++mStarted;
    }
    bool allSucceeded = true;
    bool allFinished = true;
    for (CHudQteCircleWidget* circle : mRun) {
        // A failure ends the run at once, without waiting for circles still running or due.
        if (circle->HasFailed()) {
            mFailed = true;
            mFinished = true;
            return;
        }
        allSucceeded = allSucceeded && circle->HasSucceeded();
        allFinished = allFinished && circle->IsFinished();
    }
    if (allSucceeded) {
        mSucceeded = true;
        mFinished = true;
    } else if (allFinished) {
        mFinished = true;
    }
}

bool CHudQteCircleGroupWidget::OnTouch(const kqf::CoreEvent& event) {
    // Where visible circles overlap, the one earlier in the array takes the touch.
    for (std::unique_ptr<CHudQteCircleWidget>& circle : mCircles) {
        if (circle != nullptr && circle->OnTouchIfVisible(event)) {
            return true;
        }
    }
    return false;
}
