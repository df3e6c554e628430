// The in-game HUD's touch controls while the HUD's movie is not there: the
// buttons the hero reads by index, each a screen rectangle from the settings
// table "HudControls" (one group per control name with "CentreX",
// "CentreY", "Width" and "Height" in landscape screen pixels) and the press
// timings of "MCCombatSettings"/"ControlBtn". Touch events (began, moved,
// ended) go to the control they began in, so that a recorded macro replayed
// by the framework presses buttons and deflects the move pad like fingers.
// The in-game HUD screen owns it and feeds it every input event and one
// Update per frame; used on the main thread only.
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

    // Makes the controls whose group the layout table has, with the
    // timings; a control without a group does not exist, and without the
    // table none does. Missing timings keep their defaults and are reported
    // once.
    void LoadLayout(const CSettingsManager& settings);
    // Adds (or replaces) one control by hand.
    CControlBtn& SetControl(int32_t index, float centreX, float centreY, float width,
                            float height);
    // Touch began, moved and ended events (types 216 to 218); true when a
    // control took the event. Other events are not looked at.
    bool OnEvent(const kqf::CoreEvent& event);
    // Once per frame, before the objects read the controls.
    void Update(int32_t dt);
    // Null for an index outside the table or a control that does not exist.
    CControlBtn* GetControl(int32_t index);

    ControlBtnTiming timing;
    // The camera drag of the last Update (fingers that began on no control)
    // and every finger for the pinch.
    HudTouchInput touchInput;
    CTouchTracker touchTracker;

private:
    CCameraDragTracker mDrag;
    std::array<std::unique_ptr<CControlBtn>, kControlCount> mControls;
};
