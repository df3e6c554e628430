// A control of the in-game HUD screen: a touch control plus the marks the
// screen shows on it while the HUD's movie and its clip-bound buttons are
// not there (highlight, shown, locked, the shutter of the Near button and
// the combo reward's show count, and the value some controls carry). The
// HUD screen owns its controls; main thread only.
#pragma once

#include <cstdint>

#include "control_btn.h"

class CTouchButton : public CControlBtn {
public:
    using CControlBtn::CControlBtn;

    void SetShutter(bool on) { shutter = on ? 1 : 0; }
    void ShowButton() { ++shownCount; }

    uint8_t highlight = 0;
    int32_t buttonValue = 0;
    uint8_t shutter = 0;
    int32_t shownCount = 0;
    uint8_t shown = 1;
    // Set by the screen while the control may not be used.
    uint8_t locked = 0;
};
