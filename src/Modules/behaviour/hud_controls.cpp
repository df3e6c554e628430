#include "hud_controls.h"

#include "kqf/event.h"
#include "settings_manager.h"

namespace {

// Indexes without a name here have no rectangle of their own in the
// stand-in; the layout table may still give them one under "Control.<n>".
constexpr const char* kControlNames[CIngameHudControls::kControlCount] = {
    "Control.0",     "Control.1",   "Control.2", "Rbt.Manual.Icon", "SwipeArea",
    "Control.5",     "Control.6",   "Control.7", "Dpad.move",       "Control.9",
    "Rbt.attack",    "Rbt.jump",    "Rbt.Near",  "Rbt.Far",         "Control.14",
    "Control.15",    "Rbt.Counter"};

constexpr const char* kTimingTable = "MCCombatSettings";
constexpr const char* kTimingGroup = "ControlBtn";

void ReadTiming(const CSettingsManager& settings, const char* key, int32_t& value) {
    if (!settings.GetInt(kTimingGroup, FixedString128(key), value,
                         FixedString128(kTimingTable))) {
        WarnMissingKeyOnce(kTimingTable, kTimingGroup, FixedString128(key));
    }
}

// The area of a control, for choosing the innermost of overlapping ones.
double AreaOf(const CControlBtn& control) {
    return double{control.size[0]} * double{control.size[1]};
}

}  // namespace

const char* CIngameHudControls::ControlName(int32_t index) {
    return index >= 0 && index < kControlCount ? kControlNames[index] : nullptr;
}

void CIngameHudControls::LoadLayout(const CSettingsManager& settings) {
    const FixedString128 table(kLayoutTable);
    if (settings.FindTable(table) == nullptr) {
        // No layout: a HUD without touch controls (its movie has them).
        mControls = {};
        return;
    }
    ReadTiming(settings, "BtnHoldingCheckTimer", timing.holdingCheckMs);
    ReadTiming(settings, "BtnDragCheckDisSquare", timing.dragCheckDistanceSquare);
    ReadTiming(settings, "BtnRecentReleasedCheckTimer", timing.recentReleasedMs);
    for (int32_t index = 0; index < kControlCount; ++index) {
        const char* name = kControlNames[index];
        if (settings.FindBlock(name, table) == nullptr) {
            mControls[static_cast<size_t>(index)].reset();
            continue;
        }
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const char* keys[4] = {"CentreX", "CentreY", "Width", "Height"};
        for (int32_t k = 0; k < 4; ++k) {
            if (!settings.GetFloat(name, FixedString128(keys[k]), rect[k], table)) {
                WarnMissingKeyOnce(kLayoutTable, name, FixedString128(keys[k]));
            }
        }
        SetControl(index, rect[0], rect[1], rect[2], rect[3]);
    }
}

CControlBtn& CIngameHudControls::SetControl(int32_t index, float centreX, float centreY,
                                            float width, float height) {
    auto& slot = mControls.at(static_cast<size_t>(index));
    slot = std::make_unique<CControlBtn>(centreX, centreY, width, height);
    slot->timing = timing;
    slot->SetEnabled(true);
    slot->SetActive(true);
    return *slot;
}

bool CIngameHudControls::OnEvent(const kqf::CoreEvent& event) {
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return false;
    }
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const float x = kqf::PositionX(touch.position);
    const float y = kqf::PositionY(touch.position);
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        // Overlapping rectangles (a button over the swipe area): the
        // smallest free one that contains the point takes the touch, so a
        // second finger on a held button reaches the area under it.
        CControlBtn* best = nullptr;
        for (auto& control : mControls) {
            if (control != nullptr && control->active != 0 && control->enabled != 0 &&
                control->isDown == 0 && control->Contains(x, y) &&
                (best == nullptr || AreaOf(*control) < AreaOf(*best))) {
                best = control.get();
            }
        }
        touchTracker.TouchBegan(touch.touchId, x, y);
        const bool took = best != nullptr && best->TouchBegan(touch.touchId, x, y);
        // The free screen (the swipe area under the buttons, or no control
        // at all) is where a finger turns the camera. The answer still says
        // only whether a control took the touch.
        if (!took || best == mControls[kSwipeArea].get()) {
            mDrag.TouchBegan(touch.touchId, x, y);
        }
        return took;
    }
    if (event.type == kqf::IET_TOUCHPAD_MOVED) {
        touchTracker.TouchMoved(touch.touchId, x, y);
    } else {
        touchTracker.TouchEnded(touch.touchId);
    }
    bool taken = false;
    for (auto& control : mControls) {
        if (control == nullptr) {
            continue;
        }
        taken = (event.type == kqf::IET_TOUCHPAD_MOVED ? control->TouchMoved(touch.touchId, x, y)
                                                       : control->TouchEnded(touch.touchId, x, y)) ||
                taken;
    }
    if (event.type == kqf::IET_TOUCHPAD_MOVED) {
        mDrag.TouchMoved(touch.touchId, x, y);
    } else {
        mDrag.TouchEnded(touch.touchId, x, y);
    }
    return taken;
}

void CIngameHudControls::Update(int32_t dt) {
    mDrag.Update(touchInput);
    touchTracker.Update();
    for (auto& control : mControls) {
        if (control != nullptr) {
            control->timing = timing;
            control->Update(dt);
        }
    }
}

CControlBtn* CIngameHudControls::GetControl(int32_t index) {
    if (index < 0 || index >= kControlCount) {
        return nullptr;
    }
    return mControls[static_cast<size_t>(index)].get();
}
