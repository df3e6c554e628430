/*
 * Drains a value by elapsed milliseconds and shows what is left as a frame of the bar clip. Start
 * fills the value and shows the widget, Update lowers it and hides the widget at zero, and Add
 * raises it in between. BindClips must come first, since it sets the clips and the base path the
 * others use.
 */
#include "save_hp_widget.h"

#include <algorithm>

namespace {

struct SaveHpLayout {
    const char* widget;
    const char* bar;
    const char* failed;
};

constexpr SaveHpLayout kPlainLayout{"Save", "Save.SaveHp", "Save.SaveHp.Failed"};
constexpr SaveHpLayout kWrappingLayout{"wrapping", "wrapping.SaveHp", "wrapping.SaveHp.Failed"};

// The bar's parts that give way to the failed clip.
constexpr const char* kBarParts[] = {".bg",     ".bgLight",  ".color",
                                     ".color1", ".iconBlue", ".iconRed"};

}  // namespace

int32_t CSaveHpWidget::BarFrame(int32_t total, int32_t remaining) {
    if (total == 0) {
        return 0;
    }
    // With total 8000 and remaining 6000, 2000 is spent, giving frame 2000 * 2000 / 8000 = 500.
    const int64_t spent = static_cast<int64_t>(total) - remaining;
    return static_cast<int32_t>(spent * kBarFrames / total);
}

void CSaveHpWidget::Init() {
    BindClips(false);
    // Bound hidden: the flag starts false, so the clip is hidden directly.
    mVisible = false;
    mClip.setVisible(false);
}

void CSaveHpWidget::BindClips(bool wrapping) {
    const SaveHpLayout& layout = wrapping ? kWrappingLayout : kPlainLayout;
    mBasePath = layout.bar;
    mClip = Find(layout.widget);
    mBarClip = Find(layout.bar);
    mFailedClip = Find(layout.failed);
}

void CSaveHpWidget::Start(int32_t total) {
    // A run starts from a hidden bar, so that its show always plays.
    SetVisible(false, false);
    mTotal = total;
    mRemaining = total;
    mBarClip.gotoAndStop(0);
    SetFailedLook(false);
    CHudWidget::Show();
}

void CSaveHpWidget::Update(int32_t ms) {
    // With nothing left, a failed look shown after the run stays up instead of being hidden on the
    // next update.
    if (mRemaining < 1) {
        return;
    }
    if (!mPaused) {
        mRemaining = static_cast<int32_t>(std::max<int64_t>(int64_t{mRemaining} - ms, INT32_MIN));
    }
    if (mRemaining <= 0) {
        mRemaining = 0;
        CHudWidget::Hide();
        return;
    }
    mBarClip.gotoAndStop(BarFrame(mTotal, mRemaining));
}

void CSaveHpWidget::Add(int32_t amount) {
    // With total 8000 and 6000 left, adding 3000 gives 8000, not 9000.
    mRemaining = static_cast<int32_t>(std::min<int64_t>(mTotal, int64_t{mRemaining} + amount));
    mBarClip.gotoAndStop(BarFrame(mTotal, mRemaining));
}

void CSaveHpWidget::Hide() {
    // Hiding early also ends the run, so IsEmpty turns true.
    mRemaining = 0;
    CHudWidget::Hide();
}

void CSaveHpWidget::ShowFailed() {
    SetVisible(true, false);
    SetFailedLook(true);
    mFailedClip.gotoAndPlay("_start");
}

void CSaveHpWidget::SetFailedLook(bool failed) {
    mFailedClip.setVisible(failed);
    for (const char* part : kBarParts) {
        // In the plain layout ".bg" becomes "Save.SaveHp.bg".
        Find((mBasePath + part).c_str()).setVisible(!failed);
    }
}
