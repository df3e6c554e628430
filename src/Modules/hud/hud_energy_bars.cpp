/*
 * Drives a timed bar whose frame follows the share of its time that has passed, with two counters
 * written beside it. Start begins a run and lights the bar, Update takes time off and moves it,
 * and Pause freezes it with the lights out. Finish only changes what is shown, while Close ends
 * the run by zeroing the time, which makes Update return at once. The second widget just finds its
 * clips and hides itself.
 */
#include "hud_energy_bars.h"

#include "swf_movie.h"
#include "text_manager.h"

namespace {

// Without a text manager or a matching text the line still carries the count, as in ": 3".
std::string EnergyBarLine(const char* id, int32_t count) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return std::string(text != nullptr ? text : "") + ": " + std::to_string(count);
}

}  // namespace

void CHudEnergyBarWidget::Init() {
    mClip = Find("GrooveRed");
    mFlash = Find("GrooveRed.Groove_Red.Ani");
    mBar = Find("GrooveRed.Groove_Red");
    mLight = Find("GrooveRed.Groove_Red.Light");
    mSaveText = Find("GrooveRed.Groove_Red.txtAni._txt1");
    mInfectedText = Find("GrooveRed.Groove_Red.txtAni._txt2");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

// With a total of 60000 ms and 45000 left, 15000 * 2000 / 60000 gives frame 500. A total of 0
// gives frame 0 instead of a division by zero. The clip is touched only when the frame number
// changes, so a paused bar costs no clip calls.
void CHudEnergyBarWidget::MoveBar() {
    // Computed in 64 bits: a run longer than about 18 minutes would
    // overflow the product in 32.
    const int32_t frame =
        mTotal != 0 ? static_cast<int32_t>((int64_t{mTotal} - mRemaining) * kFullFrame / mTotal)
                    : 0;
    if (frame != mLastFrame) {
        mLastFrame = frame;
        if (mBar.isValid()) {
            mBar.gotoAndStop(frame);
        }
    }
}

void CHudEnergyBarWidget::RefreshTexts() {
    if (mSaveText.isValid()) {
        mSaveText.setText(EnergyBarLine("UI_Energybar_Save", mSaveCount).c_str());
    }
    if (mInfectedText.isValid()) {
        mInfectedText.setText(EnergyBarLine("UI_Energybar_Infected", mInfectedCount).c_str());
    }
}

void CHudEnergyBarWidget::SetLighting(bool on) {
    // These clips have no stored handle and are looked up by path on each call; one that is not
    // found is skipped.
    const auto show = [this, on](const char* suffix) {
        swf::CharacterHandle clip = Find((mBarPath + suffix).c_str());
        if (clip.isValid()) {
            clip.setVisible(on);
        }
    };
    show(".Lighting");
    if (mLight.isValid()) {
        mLight.setVisible(on);
        if (on) {
            mLight.gotoAndPlay("show");
        } else {
            mLight.gotoAndStop(0);
        }
    }
    show(".bg");
    show(".blur");
}

void CHudEnergyBarWidget::Start(int32_t totalMs) {
    mLastFrame = 0;
    mRemaining = totalMs;
    mTotal = totalMs;
    RefreshTexts();
    MoveBar();
    ShowAnimated(true);
    if (mFlash.isValid()) {
        mFlash.setVisible(false);
    }
    SetLighting(true);
    mPaused = false;
    SetLighting(true);
}

void CHudEnergyBarWidget::SetSaveCount(int32_t count) {
    mSaveCount = count;
    RefreshTexts();
}

void CHudEnergyBarWidget::SetInfectedCount(int32_t count) {
    mInfectedCount = count;
    RefreshTexts();
}

// The time left is kept, but only Start clears mPaused, and it begins a new run.
void CHudEnergyBarWidget::Pause() {
    mPaused = true;
    RefreshTexts();
    SetLighting(false);
}

void CHudEnergyBarWidget::Finish() {
    ShowAnimated(false);
    if (mFlash.isValid()) {
        mFlash.setVisible(true);
    }
    SetLighting(false);
    if (mFlash.isValid()) {
        mFlash.gotoAndPlay("show");
    }
}

void CHudEnergyBarWidget::Close() {
    mRemaining = 0;
    mLastFrame = 0;
    HideAnimated(true);
}

void CHudEnergyBarWidget::Update(int32_t ms) {
    if (mRemaining < 1) {
        return;
    }
    if (!mPaused) {
        mRemaining -= ms;
    }
    // Running out does not hide the widget; that is left to Close. Returning before MoveBar leaves
    // the bar on the frame it last reached.
    if (mRemaining <= 0) {
        RefreshTexts();
        mRemaining = 0;
        mLastFrame = 0;
        return;
    }
    MoveBar();
}

void CHudBlueEnergyBarWidget::Init() {
    // The path is looked up letter for letter, so the spelling has to stay as the movie has it.
    mClip = Find("GrooveBule");
    mFlash = Find("GrooveBule.Groove_Bule.Ani");
    mBar = Find("GrooveBule.Groove_Bule");
    mText = Find("GrooveBule.Groove_Bule.txtAni.txt_0._txt");
    mLight = Find("GrooveBule.Groove_Bule.Light");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}
