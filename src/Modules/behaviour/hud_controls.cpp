#include "hud_controls.h"

#include <cmath>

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

// The stand-in's move pad answers the hero's stick reader as the HUD
// movie's pad does, so the hero steers by one reader on either HUD.
class CRectanglePad final : public CControlBtn {
public:
    using CControlBtn::CControlBtn;
    bool GetStickDirection(float& x, float& y) const override {
        GetPadDeflection(*this, x, y);
        return true;
    }
};

// The area of a control, for choosing the innermost of overlapping ones.
int64_t AreaOf(const CControlBtn& control) {
    return (int64_t{control.right} - control.left) * (int64_t{control.bottom} - control.top);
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
        SetControl(index, static_cast<int32_t>(rect[0]), static_cast<int32_t>(rect[1]),
                   static_cast<int32_t>(rect[2]), static_cast<int32_t>(rect[3]));
    }
}

CControlBtn& CIngameHudControls::SetControl(int32_t index, int32_t centreX, int32_t centreY,
                                            int32_t width, int32_t height) {
    auto& slot = mControls.at(static_cast<size_t>(index));
    if (index == kMovePad) {
        slot = std::make_unique<CRectanglePad>(centreX, centreY, width, height);
    } else {
        slot = std::make_unique<CControlBtn>(centreX, centreY, width, height);
    }
    slot->SetActive(true);
    return *slot;
}

bool CIngameHudControls::OnEvent(const kqf::CoreEvent& event) {
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return false;
    }
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const int16_t x = kqf::PositionX(touch.position);
    const int16_t y = kqf::PositionY(touch.position);
    const TouchPoint point{x, y};
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        // Overlapping rectangles (a button over the swipe area): the
        // smallest free one that contains the point takes the touch, so a
        // second finger on a held button reaches the area under it.
        CControlBtn* best = nullptr;
        for (auto& control : mControls) {
            if (control != nullptr && control->active && control->enabled && !control->held &&
                control->Contains(point) && (best == nullptr || AreaOf(*control) < AreaOf(*best))) {
                best = control.get();
            }
        }
        const bool took = best != nullptr && best->OnTouchBegan(point, touch.touchId);
        // The free screen (the swipe area under the buttons, or no control
        // at all) is where a finger turns the camera. The answer still says
        // only whether a control took the touch.
        if (!took || best == mControls[kSwipeArea].get()) {
            mDrag.TouchBegan(touch.touchId, x, y);
        }
        return took;
    }
    bool taken = false;
    for (auto& control : mControls) {
        if (control == nullptr) {
            continue;
        }
        taken =
            (event.type == kqf::IET_TOUCHPAD_MOVED ? control->OnTouchMoved(point, touch.touchId)
                                                   : control->OnTouchEnded(point, touch.touchId)) ||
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
    for (auto& control : mControls) {
        if (control != nullptr) {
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

void GetPadDeflection(const CControlBtn& pad, float& x, float& y) {
    x = 0.0f;
    y = 0.0f;
    const float halfWidth = (static_cast<float>(pad.right) - pad.left) * 0.5f;
    const float halfHeight = (static_cast<float>(pad.bottom) - pad.top) * 0.5f;
    if (!pad.held || halfWidth <= 0.0f || halfHeight <= 0.0f) {
        return;
    }
    x = static_cast<float>(pad.current.x - pad.centre.x) / halfWidth;
    y = static_cast<float>(pad.centre.y - pad.current.y) / halfHeight;
    const float length = std::sqrt(x * x + y * y);
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
}
