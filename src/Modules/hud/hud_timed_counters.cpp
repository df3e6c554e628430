/*
 * Runs three independent timers and draws each into its clips. A Start call (for the progress bar,
 * Reset and then Start) stores the time, Update takes the passed milliseconds off and redraws, and
 * at zero the widget hides itself. The bars draw elapsed time, not time left, so frame 0 is a
 * fresh timer and kFullFrame an expired one. The save countdown also owns a held alarm sound,
 * which each way of ending it has to stop. The time-scale query is shared by the file, but only
 * the save countdown asks it.
 */
#include "hud_timed_counters.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "hud_countdown.h"
#include "swf_movie.h"
#include "text_manager.h"

namespace {

int32_t (*gTimeScalePercent)() = nullptr;

// Returns an empty string when there is no text manager or no such text, because a std::string
// must not be built from a null pointer.
std::string UiLabel(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

void SetHudTimeScaleQuery(int32_t (*percent)()) {
    gTimeScalePercent = percent;
}

// ---- kill counter ----

void CHudKillCounterWidget::Init() {
    // The labels are read once here, so Refresh can build its text at each update without a
    // lookup.
    mDefeatLabel = UiLabel("UI_Gang_War_Defeat");
    mTimeLabel = UiLabel("UI_Gang_War_Time");
    mClip = Find("KillBud");
    mKillText = Find("KillBud.kill.txt_Defeat");
    mTimeText = Find("KillBud.time.txt_time");
    swf::CharacterHandle score = Find("KillBud.AddScore");
    if (score.isValid()) {
        score.setVisible(false);
    }
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudKillCounterWidget::Refresh(int32_t ms) {
    const int32_t seconds = (ms / 1000) % 60;
    // Minutes stop at 99 because the tens and units are printed as single digits. 754000 ms is 754
    // seconds, so 12 minutes and 34 seconds, shown as 12:34.
    const int32_t minutes = ms >= 6000000 ? 99 : ms / 60000;
    // The labels are arguments, never formats: a translation cannot reach
    // the conversions.
    char text[256];
    if (mKillText.isValid()) {
        std::snprintf(text, sizeof text, "%s: %d/%d", mDefeatLabel.c_str(), mKills, mTarget);
        mKillText.setText(text);
    }
    if (mTimeText.isValid()) {
        std::snprintf(text, sizeof text, "%s: %d%d:%d%d", mTimeLabel.c_str(), minutes / 10,
                      minutes % 10, seconds / 10, seconds % 10);
        mTimeText.setText(text);
    }
}

void CHudKillCounterWidget::Start(int32_t timeMs, int32_t kills, int32_t target) {
    mKills = kills;
    mTarget = target;
    mTimeLeft = timeMs;
    // Drawn before the widget is shown, so the numbers of an earlier run do not appear first.
    Refresh(mTimeLeft);
    SetVisible(true, true);
}

void CHudKillCounterWidget::SetKills(int32_t kills) {
    // Only the number is stored; the text follows with the next Refresh that Update makes while
    // time is left.
    mKills = kills;
    SetVisible(true, false);
}

void CHudKillCounterWidget::HideNow() {
    // The time left is kept, so hiding this way does not make IsTimeUp true.
    SetVisible(false, true);
}

void CHudKillCounterWidget::Update(int32_t ms) {
    if (mTimeLeft <= 0) {
        return;
    }
    mTimeLeft -= ms;
    if (mTimeLeft > 0) {
        Refresh(mTimeLeft);
    } else {
        // Set to exactly 0, since the last step usually goes below it and IsTimeUp tests for
        // equality.
        mTimeLeft = 0;
        SetVisible(false, true);
    }
}

// ---- save countdown ----

CHudSaveCountdownWidget::~CHudSaveCountdownWidget() {
    StopAlarm();
}

void CHudSaveCountdownWidget::Init() {
    mClip = Find("Save");
    mBar = Find("Save.SaveHp");
    mFailedMark = Find("Save.SaveHp.Failed");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudSaveCountdownWidget::StopAlarm() {
    // Zero means that no alarm is held. DrawBar starts a sound only in that state, so the handle
    // must be cleared together with the stop.
    StopHeldHudSound(mAlarm);
    mAlarm = 0;
}

void CHudSaveCountdownWidget::DrawBar(int32_t left) {
    // A countdown started with no time draws the empty bar instead of
    // dividing by zero.
    const int32_t frame =
        mTotal != 0 ? static_cast<int32_t>((int64_t{mTotal} - left) * kFullFrame / mTotal) : 0;
    // The handle test keeps the redraws from starting one alarm after another. With a total of
    // 60000 ms, 18600 left gives frame 1380 and is still quiet; 18570 left gives 1381 and starts
    // it.
    if (frame > kAlarmAfterFrame && mAlarm == 0) {
        mAlarm = PlayHeldHudSound("ev_sfx_ui_alarm");
    }
    if (mBar.isValid()) {
        mBar.gotoAndStop(frame);
    }
}

void CHudSaveCountdownWidget::Start(int32_t t) {
    // An alarm left from an earlier countdown ends first, so the new one begins quiet and can
    // raise its own.
    StopAlarm();
    mTotal = t;
    mTimeLeft = t;
    DrawBar(t);
    SetVisible(true, true);
    SetFailed(false);
}

void CHudSaveCountdownWidget::Stop() {
    // With no time left Update returns at once, so it cannot redraw the bar and start the alarm
    // again.
    mTimeLeft = 0;
    SetVisible(false, true);
    StopAlarm();
}

void CHudSaveCountdownWidget::SetFailed(bool failed) {
    if (mFailedMark.isValid()) {
        mFailedMark.setVisible(failed);
    }
    for (const char* path : {"Save.SaveHp.bg", "Save.SaveHp.bgLight", "Save.SaveHp.color",
                             "Save.SaveHp.color1", "Save.SaveHp.iconBlue", "Save.SaveHp.iconRed"}) {
        swf::CharacterHandle clip = Find(path);
        if (clip.isValid()) {
            clip.setVisible(!failed);
        }
    }
}

void CHudSaveCountdownWidget::Update(int32_t ms) {
    if (mTimeLeft <= 0) {
        return;
    }
    int32_t step = ms;
    const int32_t percent = gTimeScalePercent != nullptr ? gTimeScalePercent() : 100;
    if (percent != 100) {
        // Slow motion stretches the countdown: at 30 percent, 16 ms count as 4. The lower limit of
        // 1 ms keeps it moving even when the scale is 0 or the division rounds down to 0.
        step = static_cast<int32_t>(std::max<int64_t>(1, int64_t{percent} * ms / 100));
    }
    mTimeLeft -= step;
    if (mTimeLeft > 0) {
        DrawBar(mTimeLeft);
    } else {
        mTimeLeft = 0;
        SetVisible(false, true);
        StopAlarm();
    }
}

// ---- progress bar ----

void CHudSaveWrapBarWidget::Init() {
    // Looks up the clips, so it has to come before mClip is hidden.
    SetLabel(false);
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudSaveWrapBarWidget::SetLabel(bool wrapping) {
    const char* root = wrapping ? "wrapping" : "Save";
    char bar[32];
    char failed[40];
    std::snprintf(bar, sizeof bar, "%s.SaveHp", root);
    std::snprintf(failed, sizeof failed, "%s.SaveHp.Failed", root);
    swf::CharacterHandle previous = mClip;
    // Compared before mWrapping is overwritten; setting the same label again must not hide the
    // clip in use.
    const bool moved = wrapping != mWrapping;
    mWrapping = wrapping;
    mClip = Find(root);
    mBar = Find(bar);
    mFailed = Find(failed);
    // A bar on screen keeps showing under its new clips instead of leaving
    // the old ones drawn where nothing hides them any more.
    if (mVisible && moved && previous.isValid()) {
        previous.setVisible(false);
        if (mClip.isValid()) {
            mClip.setVisible(true);
        }
    }
    // The newly found bar clip knows nothing of the value yet, so it gets its frame here.
    Redraw();
}

int32_t CHudSaveWrapBarWidget::BarFrame() const {
    // An empty maximum draws the full bar instead of dividing by zero.
    if (mTotal == 0) {
        return 0;
    }
    // The product needs 64 bits, as 2000 times an elapsed time above 1073741 ms no longer fits in
    // 32. A total of 10000 with 2500 left gives 7500 * 2000 / 10000, frame 1500.
    const int64_t frame = (int64_t{mTotal} - mRemaining) * kFullFrame / mTotal;
    return static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

void CHudSaveWrapBarWidget::Redraw() {
    if (mBar.isValid()) {
        mBar.gotoAndStop(BarFrame());
    }
}

void CHudSaveWrapBarWidget::Reset(int32_t maximum) {
    mTotal = maximum;
    mRemaining = maximum;
    Redraw();
}

void CHudSaveWrapBarWidget::Start() {
    SetFailedLook(false);
    Redraw();
    if (!mVisible) {
        // The value from Reset is put back after the show, so the run starts from it whatever
        // showing does to mRemaining.
        const int32_t remaining = mRemaining;
        ShowAnimated(true);
        mRemaining = remaining;
    }
    if (mClip.isValid()) {
        mClip.gotoAndPlay("_start");
    }
}

void CHudSaveWrapBarWidget::Add(int32_t amount) {
    const int64_t sum = int64_t{mRemaining} + amount;
    // With 9000 left of 10000, adding 3000 stops at 10000. A negative amount takes time away.
    mRemaining = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, mTotal));
    Redraw();
}

void CHudSaveWrapBarWidget::SetFailedLook(bool failed) {
    if (mFailed.isValid()) {
        mFailed.setVisible(failed);
    }
    const char* root = mWrapping ? "wrapping" : "Save";
    for (const char* part : {".bg", ".bgLight", ".color", ".color1", ".iconBlue", ".iconRed"}) {
        char path[48];
        std::snprintf(path, sizeof path, "%s.SaveHp%s", root, part);
        swf::CharacterHandle clip = Find(path);
        if (clip.isValid()) {
            clip.setVisible(!failed);
        }
    }
}

void CHudSaveWrapBarWidget::Update(int32_t ms) {
    if (mRemaining < 1) {
        return;
    }
    // Milliseconds count in full here; unlike the save countdown, this bar does not follow the
    // time scale.
    mRemaining -= ms;
    if (mRemaining <= 0) {
        mRemaining = 0;
        Hide();
        return;
    }
    Redraw();
}
