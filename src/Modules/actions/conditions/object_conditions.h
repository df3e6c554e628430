// The base game object's condition catalogue: the answers of every condition
// id 33 to 477 that a behaviour graph puts to its host object and that the
// graph runtime does not answer itself. Derived classes answer their own ids
// first and pass every other one here through CGameObject::EvaluateCondition.
// The shared conventions of conditions and actions (references, quest-local
// references, the quest target, distances) are public here as well.
#pragma once

#include <cstdint>
#include <vector>

#include "variant.h"
#include "vertix/core/vector3d.h"

class CGameObject;
class CGraphState;
class CMainCharacter;

inline constexpr int32_t kFirstObjectCondition = 33;
inline constexpr int32_t kLastObjectCondition = 477;

// 0 for ids outside 33 to 477 and for the ids without a body; never fails.
int32_t EvaluateObjectCondition(CGameObject& self, CGraphState& state, int32_t id,
                                const std::vector<CVariant>& arguments);

// The catalogue's process-wide values back at their start-up state: the
// shared percentage of 137 (-1), the last gauge band of 253 (0) and the
// one-shot flags of 254 (all clear).
void ResetConditionGlobals();
// One-shot flag `index`, or null outside the table. Flag 7 is also the music
// transition toggle of the actions.
uint8_t* OneShotFlag(int32_t index);
inline constexpr int32_t kOneShotFlagCount = 64;

// --- Conventions shared with the actions ---

// The object a reference names relative to `self` (0 and -1 self, 1 the
// hero, 2 its combat target, 3, 4, 6 the hero's held objects, 7 none, any
// other value an object id); null for none.
CGameObject* ResolveReference(CGameObject& self, int32_t reference);
// The object of an object id (no special codes); null for none.
CGameObject* FindObjectById(int32_t id);
// A quest-local reference mapped for objects of generated quests: the object
// registered under that local index, else the quest's target; other
// references (and 10000000) are left as they are.
int32_t MapQuestLocalReference(CGameObject& self, int32_t reference);
CGameObject* ResolveQuestLocalReference(CGameObject& self, int32_t reference);
// The generated quest's target when `self` belongs to one, else `value`.
int32_t QuestTargetOr(CGameObject& self, int32_t value);
// Euclidean distances in single precision, truncated toward zero.
int32_t Distance3D(const vertix::core::vector3df& a, const vertix::core::vector3df& b);
int32_t DistancePlanar(const vertix::core::vector3df& a, const vertix::core::vector3df& b);
// The hero object, or null.
CMainCharacter* HeroObject();
