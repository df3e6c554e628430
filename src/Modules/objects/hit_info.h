// One blow, shot, explosion or scripted damage as the combat components pass
// it around. An attacker builds it on the stack, has its combat component
// fill it (its own attack or a numbered damage-info record) and hands it by
// reference to the victims it reaches; victims read it during the call and
// keep no reference to it.
#pragma once

#include <cstdint>

#include "vertix/core/vector3d.h"

// Hit kinds that mean something to the hit code; every other value is data
// that passes through to the victims' reactions.
namespace hit_kind {
inline constexpr int32_t kNone = 0;           // lands on nothing
inline constexpr int32_t kUnrecorded = 1;     // not kept in hitFlags / lastHitKind
inline constexpr int32_t kWebPellet = 2;      // a pellet shot at a given object
inline constexpr int32_t kPrepared = 3;       // PrepareHit without its attack switch
inline constexpr int32_t kAttack = 4;         // PrepareHit with its attack switch
inline constexpr int32_t kElectric = 28;      // the hero shows sparks
inline constexpr int32_t kWeb = 29;           // the suit's web factor applies
inline constexpr int32_t kPierceGuard = 34;   // reaches invulnerable victims
inline constexpr int32_t kBurst = 35;         // the attacker bursts on application
inline constexpr int32_t kAnyKindFilter = 37; // hitKindFilter value: any kind passes
}  // namespace hit_kind

// The hit's area is a sphere of `range` for this shape; any other shape is an
// upright cylinder limited by `height`.
inline constexpr int32_t kHitShapeSphere = 8;

struct CHitInfo {
    // Damage category against the hero's defences: 1 defence skill 1, 2 and
    // 3 defence skill 2, anything else none.
    int32_t category = 0;
    int32_t kind = 0;
    // Impact sound class of the attacker's hit sound, 1 to 8.
    int32_t soundClass = 0;
    // Base damage before the victim's defences.
    float damage = 0.0f;
    int32_t targetId = -1;
    // Non-zero: the hit may land only on `targetId`.
    int32_t singleTarget = 1;
    int32_t attackerId = -1;
    int32_t team = 0;
    // Radius of the area around `position`; negative: no distance limit.
    float range = -1.0f;
    // Half-angle in degrees in front of the attacker; truncated to an int,
    // anything outside 0..179 means no limit.
    float arc = -1.0f;
    // Vertical tolerance; truncated to an int, -1 no limit.
    float height = -1.0f;
    float hurtDistance = 0.0f;
    float reactionValueB = 0.0f;
    int32_t reactionCode = 0;
    // Where the attacker stood and which way it faced (planar, unit) when the
    // hit was prepared.
    vertix::core::vector3df position{0.0f, 0.0f, 0.0f};
    vertix::core::vector3df direction{0.0f, 1.0f, 0.0f};
    int32_t rangeShape = 7;
    // The hero's attack (its combat record id) that made the hit; -1 none.
    int32_t attackId = -1;
    // Non-zero: the damage equals the victim's current hit points.
    uint8_t lethal = 0;
    uint8_t doubleDamage = 0;
    int32_t reactionAmount = 0;
};
