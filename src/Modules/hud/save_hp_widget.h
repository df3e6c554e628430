// The draining bar of a save objective (HUD widget 23): a value that counts
// down while the widget is visible, can be topped up, hides the bar when it
// runs out and can switch to a failed look. Behaviour graphs drive it; the
// HUD manager owns it.
#pragma once

#include <cstdint>
#include <string>

#include "hud_widget.h"

class CSaveHpWidget : public CHudWidget {
public:
    static constexpr int32_t kWidgetId = 23;
    // The bar's frames span a full run: frame 0 is full, 2000 empty.
    static constexpr int32_t kBarFrames = 2000;

    CSaveHpWidget() = default;

    void Init() override;
    void Update(int32_t ms) override;

    // Binds the widget, bar and failed clips of the plain ("Save") or the
    // wrapping ("wrapping") layout.
    void BindClips(bool wrapping);
    void Start(int32_t total);
    // Tops up, never past the run's total.
    void Add(int32_t amount);
    void ShowFailed();
    void Hide();
    bool IsEmpty() const { return mRemaining == 0; }
    void SetPaused(bool paused) { mPaused = paused; }

    int32_t Total() const { return mTotal; }
    int32_t Remaining() const { return mRemaining; }
    const std::string& BasePath() const { return mBasePath; }
    // The bar frame of a run: (total − remaining) × 2000 / total, in 64 bits
    // so a large total cannot overflow; a total of 0 is frame 0.
    static int32_t BarFrame(int32_t total, int32_t remaining);

private:
    void SetFailedLook(bool failed);

    int32_t mTotal = 0;
    int32_t mRemaining = 0;
    bool mPaused = false;
    swf::CharacterHandle mFailedClip;
    swf::CharacterHandle mBarClip;
    std::string mBasePath;
};
