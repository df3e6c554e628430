// The catapult quick-time panel of the HUD (widget 25): two buttons each
// fill one bar by a step a tap, a bar left alone for more than 1500 ms
// drains, and both bars full win. After five seconds an empty bar ends the
// run, neither won nor failed. It counts its Update argument. The HUD
// manager owns it; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "hud_widget.h"
#include "touch_button.h"

class CHudQteCatapultWidget : public CHudQteWidget {
public:
    static constexpr int32_t kStep = 10;
    static constexpr int32_t kDrainAfterMs = 1500;
    static constexpr int32_t kGraceMs = 5000;

    CHudQteCatapultWidget() : CHudQteWidget(13) {}

    void OnShow() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void Reset() override;

    int32_t GetValue(int32_t side) const { return mSides[side & 1].value; }
    bool IsFull(int32_t side) const { return mSides[side & 1].full; }
    bool IsDraining(int32_t side) const { return mSides[side & 1].draining; }
    CTouchButton* Button(int32_t side) { return mSides[side & 1].button.get(); }

private:
    struct Side {
        std::unique_ptr<CTouchButton> button;
        swf::CharacterHandle bar;
        const char* tapSound = "";
        int32_t value = 0;
        bool rising = false;
        bool draining = false;
        int32_t idle = 0;
        bool full = false;
    };
    void UpdateBar(Side& side, int32_t ms);

    Side mSides[2];
    int32_t mElapsed = 0;
    swf::CharacterHandle mBurst;
};
