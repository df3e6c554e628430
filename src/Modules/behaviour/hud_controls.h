// The in-game HUD's touch controls while the HUD's movie is not there: the
// buttons the hero reads by index, each a screen rectangle from the settings
// table "HudControls" (one group per control name with "CentreX",
// "CentreY", "Width" and "Height" in landscape screen pixels), each a real
// touch control (which reads its own press timings from the settings).
// Touch events (began, moved, ended) go to the control they began in, so that a recorded macro
// replayed by the framework presses buttons and deflects the move pad like fingers. The in-game HUD
// screen owns it and feeds it every input event and one Update per frame; used on the main thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "hud_touch_input.h"
#include "menu_service.h"

namespace kqf {
struct CoreEvent;
}
class CSettingsManager;

// Where the followed touch is against the control's centre, each axis in
// half sizes with y growing upward, no longer than 1; (0, 0) while up. The
// stand-in's move pad answers its stick direction with it.
void GetPadDeflection(const CControlBtn& pad, float& x, float& y);

class CIngameHudControls {
public:
    static constexpr int32_t kControlCount = 17;
    static constexpr int32_t kMovePad = 8;
    static constexpr int32_t kSwipeArea = 4;
    // The table the rectangles come from.
    static constexpr const char* kLayoutTable = "HudControls";

    // The movie-clip name of a control index ("Dpad.move" for 8); null
    // outside the table.
    static const char* ControlName(int32_t index);

    // Makes the controls whose group the layout table has; a control
    // without a group does not exist, and without the table none does.
    void LoadLayout(const CSettingsManager& settings);
    // Adds (or replaces) one control by hand, active.
    CControlBtn& SetControl(int32_t index, int32_t centreX, int32_t centreY, int32_t width,
                            int32_t height);
    // Touch began, moved and ended events (types 216 to 218); true when a
    // control took the event. Other events are not looked at.
    bool OnEvent(const kqf::CoreEvent& event);
    // Once per frame, before the objects read the controls.
    void Update(int32_t dt);
    // Null for an index outside the table or a control that does not exist.
    CControlBtn* GetControl(int32_t index);

    // The camera drag of the last Update (fingers that began on no control).
    HudTouchInput touchInput;

private:
    CCameraDragTracker mDrag;
    std::array<std::unique_ptr<CControlBtn>, kControlCount> mControls;
};
