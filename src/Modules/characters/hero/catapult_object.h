// The demo's catapult: a world object with two anchor points the hero
// stretches his lines between and a centre he faces while getting ready,
// all placed from the object's own position and facing. Its graph value is
// the base's script value, which the hero clears when the player has chosen.
// The object manager makes and owns it like every object.
#pragma once

#include <cstdint>

#include "game_object.h"
#include "states/catapult_states.h"

class CCatapultObject : public CGameObject, public ICatapultShape {
public:
    static constexpr int32_t kTypeId = 70040;
    // The anchors stand this far to each side and this high above the
    // object; the centre lies this far ahead of it.
    static constexpr float kAnchorSide = 300.0f;
    static constexpr float kAnchorHeight = 400.0f;
    static constexpr float kCentreAhead = 300.0f;

    // The catapult's graph asks the hero to get ready with this action.
    static constexpr int32_t kReadyLaunchAction = 679;

    explicit CCatapultObject(int32_t typeId) : CGameObject(typeId) {}

    // 679 stores the catapult as the hero's launch object and requests the
    // hero's instant action "ReadyLaunch"; the rest are the base's.
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    Vec3 GetAnchorA() const override;
    Vec3 GetAnchorB() const override;
    Vec3 GetCentre() const override;
};
