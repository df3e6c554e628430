// The two halves of the condition catalogue and what they share; private to
// the catalogue's sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "object_conditions.h"
#include "variant.h"

class CGameObject;
class CGraphState;
struct HudWidgetState;

// The call as the rows read it.
struct ConditionCall {
    CGameObject& self;
    CGraphState& state;
    const std::vector<CVariant>& arguments;

    size_t Count() const { return arguments.size(); }
    // Argument n (from 1) as an integer; 0 when it is missing.
    int32_t Int(size_t n) const { return n <= arguments.size() ? arguments[n - 1].ToInt() : 0; }
    std::string Text(size_t n) const {
        return n <= arguments.size() ? arguments[n - 1].ToString() : std::string();
    }
    bool IsInt(size_t n) const { return n <= arguments.size() && arguments[n - 1].IsInt(); }
};

// Each answers the ids of its table, nothing for any other id.
std::optional<int32_t> EvaluateObjectRow(const ConditionCall& call, int32_t id);
std::optional<int32_t> EvaluateServiceRow(const ConditionCall& call, int32_t id);

// The text of one of an object's four names; empty for an empty name.
const std::string& ObjectNameText(const CGameObject& object, int32_t which);
// The HUD widget of a table index, or none.
HudWidgetState* HudWidget(int32_t index);
// The hit points of an object's combat component; 0 without one.
int32_t HitPoints(const CGameObject& object);
int32_t MaxHitPoints(const CGameObject& object);
// The object's combat target id, -1 without a combat component or target.
int32_t CombatTargetId(const CGameObject& object);
// The animation state of an object's animation component (1 once the clip
// has played to its end); 0 without one.
int32_t AnimationState(CGameObject& object);
// The process-wide percentage of 137 (-1 until drawn) and the last gauge band
// of 253.
int32_t& SharedPercentage();
int32_t& LastGaugeBand();
// The game's own random numbers.
int32_t NextGameRandom();
void SeedGameRandom(uint32_t seed);
