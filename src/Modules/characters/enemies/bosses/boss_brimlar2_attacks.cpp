// The electric boss's second-phase attacks at the attack event: hand bolts,
// the electric wave, the bolt spread, the counter and the bolt ring.
#include "bosses/boss_brimlar2.h"

#include <algorithm>
#include <cmath>

#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "game_random.h"
#include "states/hero_state.h"

namespace {

// CastHandBolts divides the hand-to-strike distance by this to get the X scale, so a strike 458
// away stretches the bolt to scale 2.
constexpr float kBoltModelLength = 229.0f;
constexpr float kBoltHitEffectScale = 0.1f;
constexpr float kWavePushStrength = 900.0f;
constexpr int32_t kWavePushMs = 500;
constexpr float kRingAimDistance = 100.0f;
constexpr float kRingItemOut = 15.0f;
constexpr float kRingItemUp = 35.0f;
constexpr int32_t kRingCloserCastItem = 21;
// A count comes from the skill record: a damaged record asking for
// thousands would launch them all in one frame.
constexpr int32_t kMaxBoltsPerCast = 64;
constexpr int32_t kMaxRings = 8;

// A negative count becomes 0, so the loops that use the result simply do not run.
int32_t BoundedCount(int32_t count, int32_t limit) {
    return std::clamp(count, 0, limit);
}

// A data roll of 0 … 99 scaled to 0 … 495, negated 51 times in 100.
float SpreadOffset() {
    // Two separate rolls: a first roll of 37 gives 185, and a second roll of 50 makes it -185
    // while 51 leaves it positive.
    const float offset = static_cast<float>((GameRand() % 100) * 5);
    return GameRand() % 100 < 51 ? -offset : offset;
}

}  // namespace

// Sorts the current skill into one of five attacks. An id outside these sets goes to the
// template's handler.
void CBossBrimlar2::OnAttackEvent() {
    const int32_t id = currentSkill;
    const bool handBolts = id == 59 || id == 67 || id == 68;
    const bool spread = id == 61 || (id >= 123 && id <= 127);
    const bool ring = id >= 63 && id <= 65;
    // This test must list every id handled below: the final else takes whatever is left, which is
    // the counter only because other ids have already gone.
    if (!handBolts && !spread && !ring && id != 60 && id != kCounterSkill) {
        CBoss::OnAttackEvent();
        return;
    }
    // Without its record the skill casts nothing.
    const CBossSkillRecord* skill = CurrentSkill();
    if (skill == nullptr) {
        return;
    }
    if (handBolts) {
        CastHandBolts(*skill);
    } else if (spread) {
        CastBoltSpread(*skill);
    } else if (ring) {
        CastBoltRing(*skill);
    } else if (id == 60) {
        CastWave(*skill);
    } else {
        Counter();
    }
}

CSkillCastItem* CBossBrimlar2::CastItem(int32_t castItemId, const Vec3& target) {
    // The cast is unchecked, so LaunchCastItem has to return a CSkillCastItem or null for the ids
    // used here. Callers that use the result test it for null.
    return static_cast<CSkillCastItem*>(LaunchCastItem(castItemId, 0, target));
}

Vec3 CBossBrimlar2::SpreadTarget(const Vec3& boss, const Vec3& hero, float along, float side) {
    // With the boss at the origin, the hero at (100, 0, 0), along 50 and side 20, the point is
    // (150, -20, 0). If the two share a position the unit vector is zero and the bolt strikes the
    // hero's own position.
    const Vec3 u = UnitOrZero(hero - boss);
    return hero + u * along + Vec3(u.y, -u.x, 0.0f) * side;
}

std::vector<Vec3> CBossBrimlar2::RingAims(const Vec3& centre, const Vec3& towardHero) {
    std::vector<Vec3> aims;
    // The height is dropped so the ring lies flat. A hero straight above or below leaves a zero
    // direction, and all nine aims then fall on the centre.
    const Vec3 first = UnitOrZero(Vec3(towardHero.x, towardHero.y, 0.0f));
    for (int32_t n = 0; n < kRingItems; ++n) {
        const float radians =
            static_cast<float>(n) * kRingStepDegrees * static_cast<float>(M_PI) / 180.0f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        // Turns the first direction by n steps about the vertical axis: from (1, 0), n = 1 gives
        // about (0.77, 0.64). Nine steps of 40 degrees close the circle without repeating an aim.
        const Vec3 direction(first.x * c - first.y * s, first.x * s + first.y * c, 0.0f);
        aims.push_back(centre + direction * kRingAimDistance);
    }
    return aims;
}

// Finds one strike point and stretches both bolts from their hands to it. A missing hand node
// loses its own bolt but not the cast item that goes to the strike point.
void CBossBrimlar2::CastHandBolts(const CBossSkillRecord& skill) {
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    IVisualEffectManager* effects = Services().effects;
    for (auto& [node, name] :
         {std::pair{&rightBoltNode, "RightHandLight"}, std::pair{&leftBoltNode, "LeftHandLight"}}) {
        if (*node == nullptr) {
            continue;
        }
        (*node)->setName(name);
        if (effects != nullptr) {
            effects->Spawn(EffectFamily::kModel, "vfx_brimlar_phase2_shoot_bolt.bdae", node->get(),
                           (*node)->getPosition(), false);
        }
    }
    const Vec3 right = ModelNodePosition("dummy_cast_righthand", nullptr);
    const Vec3 left = ModelNodePosition("dummy_cast_lefthand", nullptr);
    Vec3 strike = CEnemy::ObjectNodePosition(*hero, "bottom", nullptr);
    // The ray starts at the right hand only, and both bolts end at its result. A zero vector means
    // nothing was hit, and a hit counts only if it is nearer than the hero's feet.
    const Vec3 blocked = RayCast(right, strike, -1, -1, nullptr);
    const bool hitSomething = !(blocked.x == 0.0f && blocked.y == 0.0f && blocked.z == 0.0f);
    if (hitSomething && right.getDistanceFrom(blocked) < right.getDistanceFrom(strike)) {
        strike = blocked;
    }
    if (boltTargetNode != nullptr) {
        boltTargetNode->setPosition(strike);
    }
    const int32_t castItemId = skill.Int(boss_skill_field::kCastItem);
    if (castItemId > 0) {
        if (CSkillCastItem* item = CastItem(castItemId, strike)) {
            item->hitEffectScale = kBoltHitEffectScale;
            item->SetPosition(strike);
        }
    }
    for (auto& [node, hand] : {std::pair{&rightBoltNode, right}, std::pair{&leftBoltNode, left}}) {
        if (*node == nullptr) {
            continue;
        }
        const Vec3 along = strike - hand;
        // A zero length has no direction to turn to, so the old rotation stays and the X scale
        // becomes 0.
        const float length = along.getLength();
        (*node)->setPosition(hand);
        if (length > 0.0f) {
            (*node)->setRotation(RotateTowardsVector(Vec3(1.0f, 0.0f, 0.0f), along));
        }
        (*node)->setScale(Vec3(length / kBoltModelLength, 1.0f, 1.0f));
    }
}

void CBossBrimlar2::CastWave(const CBossSkillRecord& skill) {
    // An attack event that comes again during the same cast must not launch a second wave.
    // CastBoltRing uses the same flag.
    if (castDone) {
        return;
    }
    const int32_t castItemId = skill.Int(boss_skill_field::kCastItem);
    if (castItemId > 0) {
        if (CSkillCastItem* item = CastItem(castItemId, position)) {
            item->hitEffectScale = kBoltHitEffectScale;
            // The push starts only once the item exists, and waveId keeps the item's id for
            // StopWave to find. A failed launch leaves both untouched.
            SetHeroPushPoint(1, 0, position, kWavePushStrength);
            item->pushTimer = kWavePushMs;
            item->SetPosition(position);
            waveId = item->id;
            AttachEffect("brimlar_phase2_electric_wave_dust", true, "bottom", false, Vec3());
            if (IVisualEffectManager* effects = Services().effects) {
                effects->Spawn(EffectFamily::kVisual, "vfx_brimlar_phase2_electric_wave.bdae",
                               nullptr, position, false);
            }
        }
    }
    // Set even when no item could be made, so a failed launch is not tried again at the next
    // event.
    castDone = true;
}

void CBossBrimlar2::CastBoltSpread(const CBossSkillRecord& skill) {
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    const int32_t castItemId = skill.Int(boss_skill_field::kCastItem);
    const int32_t bolts = BoundedCount(skill.Int(3), kMaxBoltsPerCast);
    for (int32_t n = 0; n < bolts; ++n) {
        // Each bolt draws its two offsets separately, so the bolts scatter over a square turned
        // along the boss-to-hero line, not along a diagonal.
        const float along = SpreadOffset();
        const float side = SpreadOffset();
        if (castItemId > 0) {
            CastItem(castItemId, SpreadTarget(position, hero->position, along, side));
        }
    }
}

void CBossBrimlar2::Counter() {
    if (!attackPromptShown) {
        return;
    }
    ClearAttackPrompts();
    hurtTimer = 0;
    SetBound(false);
    // The cast gives null both for a missing combat component and for one of another kind. The
    // flags below are still cleared for the latter.
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->Attack();
    }
    if (combat != nullptr) {
        combat->SetHitFlag(0);
        combat->SetHurtKind(0);
    }
}

void CBossBrimlar2::CastBoltRing(const CBossSkillRecord& skill) {
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    // Done at each event, even after the cast. RingAims takes its height from the centre, so the
    // ring is laid out from the hero's height.
    SetPosition(Vec3(position.x, position.y, hero->position.z));
    if (castDone) {
        return;
    }
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->Attack();
    }
    const int32_t castItemId = skill.Int(boss_skill_field::kCastItem);
    const int32_t rings = BoundedCount(skill.Int(3), kMaxRings);
    const Vec3 towardHero = UnitOrZero(hero->position - position);
    // Neither the centre nor the direction changes between rings, so further rings reuse the same
    // nine aims: 2 rings launch up to 18 items, two for each aim.
    for (int32_t ring = 0; ring < rings && castItemId > 0; ++ring) {
        for (const Vec3& aim : RingAims(position, towardHero)) {
            if (CSkillCastItem* item = CastItem(castItemId, aim)) {
                const Vec3 out = UnitOrZero(aim - position);
                // The item is aimed 100 out but starts nearer: with the boss at the origin and the
                // aim at (100, 0, 0) it is placed at (15, 0, 35).
                item->SetPosition(position + out * kRingItemOut + Vec3(0.0f, 0.0f, kRingItemUp));
            }
        }
    }
    // Launched once per cast whatever the ring count, even when the record gives no rings or no
    // cast item.
    CastItem(kRingCloserCastItem, Vec3());
    castDone = true;
}
