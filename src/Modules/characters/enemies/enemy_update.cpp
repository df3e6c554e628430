// The enemy's frame: turning to its target, ending a chase, the launched
// flight, the missile state, riding a carrier, joining the hero's formation,
// taking back an unused attack token, the baton phases, the health bar of
// the baton captain, the stepped-on knock-down and the infrared sight.
#include <cmath>
#include <cstdio>
#include <limits>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "states/hero_state.h"
#include "vertix/scene/scene_node.h"

namespace {

// Beyond this distance from the hero a plain enemy does nothing at all.
constexpr float kFarFromHero = 50000.0f;
constexpr int32_t kHeadAimingType = 150003;
constexpr int32_t kStrongPhaseMs = 12000;
constexpr int32_t kWeakPhaseMs = 10000;
constexpr int32_t kBatonCaptainBarStyle = 3;
constexpr const char* kMissileSpark = "Spark_enemy_missile_air_hurt01";
constexpr const char* kMissileStartEffect =
    "enemy_missile_air_hurt01|Spark_enemy_missile_air_hurt01";
constexpr const char* kMissileEndEffect = "enemy_missile_air_hurt02|Spark_enemy_missile_air_hurt01";
// The launched flight: candidates on the enemies' side, ahead of the path.
constexpr int32_t kEnemySide = 2;
constexpr float kAheadCosine = -4.371139e-8f;  // cos 90 degrees in single precision
constexpr float kNoCandidateYet = 100000.0f;
// The stepped-on check and its escape.
constexpr float kStandingBand = 10.0f;
constexpr int32_t kHeroAirTimeLimit = 100;
// 72 turns of 5 degrees make one full circle.
constexpr int32_t kEscapeRays = 72;
constexpr float kEscapeCos = 0.9961947f;  // 5 degrees
constexpr float kEscapeSin = 0.08715574f;
constexpr float kEscapeRayLength = 100.0f;
constexpr float kEscapeSpeed = 1000.0f;
constexpr int32_t kSteppedOnHurtKind = 4;
constexpr int32_t kSteppedOnPosture = 3;
// The infrared sight's beam: its two end nodes and its fixed width.
constexpr const char* kInfraredEffectFile = "vfx_handgun_infrared.bdae";
constexpr float kInfraredWidth = 5.0f;

const Vec3 kWorldUp(0.0f, 0.0f, 1.0f);

// An exact comparison. Update and FollowCarrier also use a zero vector to mean "not set yet", so a
// real value of exactly (0, 0, 0) counts as unset.
bool IsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Ignores height, so two objects directly above each other are at distance 0.
float HorizontalDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Every object; the launched flight filters them itself.
class CUpdateQueryAll : public CObjectQuery {
public:
    bool Test(CGameObject& /*object*/) const override { return true; }
};

// A node of an object's model by name, or null.
vertix::scene::ISceneNode* ModelNode(const CGameObject& object, const std::string& name) {
    return object.sceneNode != nullptr ? FindChildNodeNoCase(object.sceneNode.get(), name)
                                       : nullptr;
}

}  // namespace

Vec3 CEnemy::ModelNodePosition(const std::string& name, bool* found) const {
    return ObjectNodePosition(*this, name, found);
}

// Falls back from the named node to the model's root node, then to the object's own position, so
// the caller gets a usable point in each case. `found` is optional and true only for the named
// node itself, which lets a caller tell a fallback from a hit.
Vec3 CEnemy::ObjectNodePosition(const CGameObject& object, const std::string& name, bool* found) {
    vertix::scene::ISceneNode* node = ModelNode(object, name);
    if (found != nullptr) {
        *found = node != nullptr;
    }
    if (node != nullptr) {
        return PlacedNodePosition(*node);
    }
    return object.sceneNode != nullptr ? PlacedNodePosition(*object.sceneNode) : object.position;
}

// dt is in milliseconds. The order of the steps matters: several of them change the target, the
// role or the state flags that later steps read.
void CEnemy::Update(int32_t dt) {
    CGameObject* hero = Player();
    // 1. Far from the hero only what updates when far runs on.
    if (hero != nullptr) {
        // Refreshed before the distance test, so the stored distance stays current even on frames
        // that end right here.
        distanceToHero = position.getDistanceFrom(hero->position);
        if (distanceToHero > kFarFromHero && !UpdatesWhenFar()) {
            return;
        }
    }
    // 2.
    if (active == 0) {
        return;
    }
    // 3.
    if (engaged != 0 && !homeRecorded) {
        // Recorded once, on the first engaged frame, and not moved by later engagements while the
        // flag stays set.
        homeRecorded = true;
        homePosition = position;
    }
    // 4. The anchor and the hurt step need a target.
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target != nullptr) {
        // Taken from the target's position once; later frames leave it alone because it is no
        // longer zero.
        if (IsZero(anchorPosition)) {
            anchorPosition = target->position;
        }
        if (HurtKind() != 0) {
            UpdateHurt(dt);
        }
    }
    // 5. The facing direction.
    Vec3 facing = forward;
    // Facing starts as the present forward direction, so with the flag set, or with neither target
    // nor destination, the enemy keeps looking where it looks now.
    if ((stateFlags & enemy_state::kKeepFacing) == 0) {
        if (target != nullptr) {
            facing = target->position - position;
            // A zero vector has no direction, so an enemy standing exactly on its target skips the
            // normalizing.
            if (facing.getLength() > 0.0f) {
                facing.normalize();
            }
            if (typeId == kHeadAimingType) {
                // If the target has no such node, the direction to its position computed above
                // stays in use.
                if (vertix::scene::ISceneNode* head = ModelNode(*target, "Bip001_Head")) {
                    Vec3 toHead = PlacedNodePosition(*head) - position;
                    toHead.z = 0.0f;
                    if (toHead.getLength() > 0.0f) {
                        facing = toHead.normalize();
                    }
                }
            }
        } else if (!IsZero(moveDestination)) {
            Vec3 toDestination = moveDestination - position;
            if (toDestination.getLength() > 0.0f) {
                facing = toDestination.normalize();
            }
        }
    }
    // 6. and 7. Turning.
    const float hitPoints = HitPoints();
    const bool ownMovement = keyPointMoveState == key_point_move::kOwnMovement;
    // A living enemy turns unless it moves by its own movement; one without hit points must also
    // have hurt time left, so a body stops turning once its hurt timer has run out.
    const bool turn = hitPoints > 0.0f ? !ownMovement : (hurtTimer >= 1 && !ownMovement);
    if (turn) {
        // A bound enemy may tilt up or down toward its target; during the missile state, as for
        // everyone else, the direction is flattened.
        const bool keepVertical = (stateFlags & enemy_state::kBound) != 0 &&
                                  (stateFlags & enemy_state::kMissileHurt) == 0;
        if (!keepVertical) {
            facing.z = 0.0f;
        }
        // Flattening leaves nothing when the target is straight above or below; the old
        // orientation is then kept.
        if (!IsZero(facing)) {
            SetOrientation(facing, kWorldUp, 0);
        }
    }
    // 8. The chase ends within the chase range.
    if (target != nullptr && chaseFlag == 1 &&
        HorizontalDistance(position, target->position) <= chaseRange) {
        chaseFlag = 0;
    }
    // 9.
    if ((stateFlags & enemy_state::kLaunched) != 0) {
        UpdateLaunchedFlight(dt);
    }
    // 10. The missile state, then its cooldown.
    if ((stateFlags & enemy_state::kAirMissileHurt) != 0) {
        // One timer serves two purposes. It counts up from 0 during the missile state, then
        // EndMissileHurt loads the cooldown into it and it counts down until it is negative. A
        // cooldown of 1000 with frames of 300 ms runs 700, 400, 100, -200 and stops there.
        missileTimer += dt;
        if (record != nullptr && missileTimer >= record->Int(enemy_field::kMissileDuration)) {
            EndMissileHurt();
        }
    } else if (missileTimer >= 0) {
        missileTimer -= dt;
    }
    // 11. to 13.
    FollowCarrier();
    // Runs after FollowCarrier, so the base update already works with the carried position.
    CGameObject::Update(dt);
    OnEnemyFrame();
    // 14. Only an enemy that is awake, unhurt and engaged looks for the hero.
    if (timeBeforeSleep == -1 && HurtKind() == 0 && engaged != 0) {
        JoinHeroFormation();
    }
    // 15.
    UpdateScreenRect();
    // 16. The baton's strong and weak phases.
    if (typeId == enemy_baton::kType || typeId == enemy_baton::kCaptainType) {
        const int32_t limit = guardUp ? kStrongPhaseMs : kWeakPhaseMs;
        // guardUp tells which phase is running: 12 seconds while it is up, 10 while it is down.
        // The flip happens on the frame after the charge has passed the limit, and the excess is
        // dropped because the charge restarts at 0.
        if (batonCharge <= limit) {
            batonCharge += dt;
        } else {
            guardUp = !guardUp;
            batonCharge = 0;
            // Both effects are removed before the new one is attached, so the two phases are not
            // shown at once.
            RemoveModelEffect(enemy_baton::kStrongEffect);
            RemoveModelEffect(enemy_baton::kWeakEffect);
            AttachModelEffect(guardUp ? enemy_baton::kStrongEffect : enemy_baton::kWeakEffect, true,
                              enemy_baton::kEffectNode, true, Vec3());
        }
    }
    // 17. An attack token left unused is taken back after its lifetime.
    target = combat != nullptr ? combat->GetTarget() : nullptr;
    // The target was fetched again just above because JoinHeroFormation may have switched it to
    // the hero since the start of the frame.
    const bool attacking =
        battleRole == battle_role::kAttack || battleRole == battle_role::kAttackDisplaced;
    // An attacker whose timer has run out gets a full lifetime from its target's formation. The
    // countdown below starts in the same frame: a lifetime of 2000 with frames of 500 ms ends on
    // the fourth frame.
    if (tokenTimer <= 0 && attacking && target != nullptr) {
        if (const auto* form = dynamic_cast<const CBattleForm*>(target->formation.get())) {
            tokenTimer = form->tokenLifetime;
        }
    }
    // Bosses are exempt from the countdown and so do not lose the attack role here.
    if (tokenTimer >= 1 && !IsBoss()) {
        tokenTimer -= dt;
        // The role is checked again because the timer keeps running after an enemy has stopped
        // attacking; in that case there is nothing to take back.
        if (tokenTimer <= 0 &&
            (battleRole == battle_role::kAttack || battleRole == battle_role::kAttackDisplaced)) {
            battleRole = battle_role::kHold;
            ClearAttackPrompts();
        }
    }
    // 18. The baton captain shows its health on the boss bar.
    if (typeId == enemy_baton::kCaptainType) {
        if (IObjectHud* hud = Services().hud) {
            if (hud->IsCutscenePlaying()) {
                hud->HideBossBar();
            } else {
                const int32_t maximum = combat != nullptr ? combat->maxHitPoints : 0;
                // 150 of 600 hit points show as 25. A maximum of 0 shows an empty bar instead of
                // dividing by zero.
                const float percent =
                    maximum > 0 ? hitPoints * 100.0f / static_cast<float>(maximum) : 0.0f;
                hud->ShowBossBar(kBatonCaptainBarStyle, TruncateToInt32(percent));
            }
        }
    }
    // 19. and 20.
    CheckSteppedOn();
    // A negative handle means that no beam is attached; SetBound and ClearAttackPrompts set it to
    // -1.
    if (infraredEffect >= 0) {
        UpdateInfraredSight();
    }
}

// Sweeps the path this enemy covers in one frame and looks for the nearest object on the enemies'
// side that lies ahead and whose box the path crosses. Meeting one ends the flight and may pass
// the hero's hit on to it.
void CEnemy::UpdateLaunchedFlight(int32_t dt) {
    if (motion == nullptr) {
        return;
    }
    // An enemy that has almost stopped is no longer launched. There is no return here, so the
    // sweep below still runs for this frame.
    if (motion->GetSpeed() < 1.0f) {
        stateFlags &= ~enemy_state::kLaunched;
        counteringObjectId = -1;
    }
    const Vec3 start = ModelNodePosition("Bip001", nullptr);
    const Vec3 velocity = motion->GetVelocity();
    const float speed = motion->GetSpeed();
    const float seconds = static_cast<float>(dt) * 0.001f;
    // The whole units covered this frame: 800 units per second over 16 ms is 12.8, so 12.
    const int32_t reach = TruncateToInt32(seconds * speed);
    Vec3 heading = motion->GetMoveDirection();
    heading.z = 0.0f;
    if (heading.getLength() > 0.0f) {
        heading.normalize();
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return;
    }
    const CUpdateQueryAll all;
    const CObjectQuery* const predicates[] = {&all};
    std::vector<CGameObject*> candidates;
    objects->FindObjects(candidates, predicates, 1, nullptr, 999999);
    CGameObject* hero = Player();
    const Vec3 end = start + velocity * seconds;
    CGameObject* winner = nullptr;
    float best = kNoCandidateYet;
    for (CGameObject* candidate : candidates) {
        if (candidate->combat == nullptr || candidate->combat->GetTeam() != kEnemySide ||
            !candidate->HasFlags(object_flags::kVisible) || candidate->sceneNode == nullptr) {
            continue;
        }
        // With a reach of 0 the distance test would reject everyone, so it is skipped and the box
        // test alone decides.
        if (reach >= 1 &&
            HorizontalDistance(start, candidate->position) >= static_cast<float>(reach)) {
            continue;
        }
        Vec3 toCandidate = candidate->position - start;
        toCandidate.z = 0.0f;
        if (toCandidate.getLength() > 0.0f) {
            toCandidate.normalize();
        }
        // The limit lies just below zero, so a candidate exactly to the side passes, as does one
        // standing at the start point, whose zero direction gives a product of 0.
        if (heading.dotProduct(toCandidate) <= kAheadCosine) {
            continue;
        }
        if (candidate == hero || candidate == this) {
            continue;
        }
        float entry = 0.0f;
        float exit = 0.0f;
        // Only whether the segment meets the box matters; the entry and exit values are not used
        // afterwards.
        if (!IntersectSegmentBox(candidate->GetWorldBoundingBox(), start, end, entry, exit)) {
            continue;
        }
        // Candidates are ranked by the distance to their position, not by where the path enters
        // their box. On a tie the first one found stays the winner.
        const float distance = start.getDistanceFrom(candidate->position);
        if (distance < best) {
            best = distance;
            winner = candidate;
        }
    }
    if (winner == nullptr) {
        return;
    }
    // The flight ends at the first object met, before the hit is decided, so it is over even when
    // CanHit refuses.
    stateFlags &= ~enemy_state::kLaunched;
    counteringObjectId = -1;
    motion->SetSpeed(0.0f);
    // The hero's attack carries the enemy; whether it strikes the one met is
    // the hero's combat component's decision.
    auto* heroCombat =
        hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
    if (heroCombat == nullptr || winner->combat == nullptr) {
        return;
    }
    CHitInfo hit;
    // The hit must be filled in first, because both CanHit and ApplyHit take it.
    heroCombat->PrepareHit(hit, false);
    if (heroCombat->CanHit(winner, hit)) {
        winner->combat->ApplyHit(hit);
    }
}

// Puts the enemy into the missile state and gives it the attack role. Update counts the state's
// time from the 0 set here and calls EndMissileHurt once the record's duration is reached.
void CEnemy::StartMissileHurt() {
    stateFlags |= enemy_state::kMissileHurt | enemy_state::kAirMissileHurt;
    missileTimer = 0;
    battleRole = battle_role::kAttack;
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target != nullptr) {
        if (auto* form = dynamic_cast<CBattleForm*>(target->formation.get())) {
            // Restarts the formation's attack clock, since this enemy has taken the attack role
            // without being given it by the formation here.
            form->attackElapsed = 0;
        }
    }
    ShowAttackPrompt();
    // The start effect names the same spark, so an old one is removed before it is attached again.
    RemoveEffects(false, kMissileSpark);
    AttachEffects(false, true, true, kMissileStartEffect);
}

void CEnemy::EndMissileHurt() {
    if (auto* own = dynamic_cast<CCharacterCombat*>(combat.get())) {
        // The attack is started while the missile flags are still set; they are cleared only
        // afterwards.
        own->Attack();
    }
    // These flags must be gone before ClearAttackPrompts below, which returns at once while
    // kAirMissileHurt is set and would leave the prompt on screen.
    stateFlags &= ~(enemy_state::kMissileHurt | enemy_state::kAirMissileHurt);
    // From here on the timer holds the cooldown that Update counts down.
    missileTimer = record != nullptr ? record->Int(enemy_field::kMissileCooldown) : 0;
    battleRole = battle_role::kHold;
    ClearAttackPrompts();
    RemoveEffects(false, kMissileSpark);
    AttachEffects(false, false, false, kMissileEndEffect);
}

// Keeps the enemy on its carrier, either at a named node of the carrier's model or at a fixed
// offset. An id below 1 means no carrier, and an enemy without hit points is no longer moved
// along.
void CEnemy::FollowCarrier() {
    if (carrierObjectId < 1 || combat == nullptr || HitPoints() <= 0.0f) {
        return;
    }
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* carrier = objects != nullptr ? objects->GetObject(carrierObjectId) : nullptr;
    if (carrier == nullptr) {
        // The carrier no longer exists: forgetting its id leaves the enemy where it is and spares
        // later frames the lookup.
        carrierObjectId = -1;
        return;
    }
    if (!carrierNodeName.empty()) {
        // A name that matches no node falls through to the offset below.
        if (vertix::scene::ISceneNode* node = ModelNode(*carrier, carrierNodeName)) {
            SetPosition(PlacedNodePosition(*node));
            return;
        }
    }
    // The offset is measured on the first frame that needs it. An enemy at (10, 0, 5) on a carrier
    // at (4, 0, 5) stores (6, 0, 0); when the carrier reaches (20, 0, 5) the enemy is put at (26,
    // 0, 5).
    if (IsZero(carrierOffset)) {
        carrierOffset = position - carrier->position;
    }
    SetPosition(carrier->position + carrierOffset);
}

// Works in two parts: first it tries the hero, then it joins the formation of whatever other
// target the enemy has. Both parts need the target within detection range and this enemy fit to
// take part.
void CEnemy::JoinHeroFormation() {
    if (combat == nullptr) {
        return;
    }
    // A positive value on the enemy itself overrides its table record; with neither, the range is
    // 0.
    const float range = detectRange > 0 ? static_cast<float>(detectRange)
                        : record != nullptr
                            ? static_cast<float>(record->Int(enemy_field::kDetectRange))
                            : 0.0f;
    const float height = detectHeight > 0 ? static_cast<float>(detectHeight)
                         : record != nullptr
                             ? static_cast<float>(record->Int(enemy_field::kDetectHeight))
                             : 0.0f;
    auto fit = [this] { return combat->hitImmune == 0 && HasFlags(object_flags::kPlayerTarget); };
    CMainCharacter* hero = CMainCharacter::Get();
    CGameObject* target = combat->GetTarget();
    if (hero != nullptr && (faction == 0 || hero->TestFlags(1, -1))) {
        auto* heroForm = dynamic_cast<CBattleForm*>(hero->formation.get());
        // The height test is strict, so a detection height of 0 keeps the enemy from joining the
        // hero even on level ground.
        if (heroForm != nullptr && std::fabs(position.z - hero->position.z) < height &&
            HorizontalDistance(position, hero->position) <= range && target != hero && fit()) {
            if ((stateFlags & enemy_state::kGroupEngaged) != 0 ||
                battleRole == battle_role::kAttack || battleRole == battle_role::kAttackDisplaced ||
                IsBoss()) {
                // An enemy already engaged with its group, an attacker or a boss is only added as
                // a member and keeps its present target.
                heroForm->AddMember(id);
            } else {
                if (target != nullptr && target->formation != nullptr) {
                    // The old formation is left before the target changes, while it can still be
                    // reached through the old target; otherwise the enemy would keep its place and
                    // slot there.
                    target->formation->RemoveMember(id);
                    target->formation->ReleaseSlot(id);
                }
                combat->SetTarget(hero);
                heroForm->TakeKeyPoint(id);
            }
        }
    }
    // Read again because the first part may have made the hero the target, in which case there is
    // nothing left to join.
    target = combat->GetTarget();
    if (target != nullptr && target != hero &&
        HorizontalDistance(position, target->position) <= range && fit()) {
        if (auto* form = dynamic_cast<CBattleForm*>(target->formation.get())) {
            form->AddMember(id);
        }
    }
}

// Knocks the enemy down and pushes it out when the hero stands on top of it, provided some
// direction is free.
void CEnemy::CheckSteppedOn() {
    CGameObject* hero = Player();
    if (hero == nullptr || hero == this || motion == nullptr || hero->motion == nullptr) {
        return;
    }
    const Vec3 d = hero->position - position;
    const float halfX = motion->size.x * 0.5f;
    const float halfY = motion->size.y * 0.5f;
    const float bodyHeight = motion->size.z;
    // The hero must be over the enemy's footprint and within 10 units of its top: for a body 180
    // high, from 170 up to but not including 190. A hero falling for more than 100 ms is passing
    // through the air and does not count.
    if (std::fabs(d.x) > halfX || std::fabs(d.y) > halfY || d.z < bodyHeight - kStandingBand ||
        d.z >= bodyHeight + kStandingBand || hero->motion->fallTimeMs > kHeroAirTimeLimit) {
        return;
    }
    // The search starts on the side away from the hero, so the first choice moves the enemy out
    // from under him.
    Vec3 direction(-d.x, -d.y, 0.0f);
    if (direction.getLength() > 0.0f) {
        direction.normalize();
    }
    bool free = false;
    for (int32_t ray = 0; ray < kEscapeRays; ++ray) {
        const Vec3 end = position + direction * kEscapeRayLength;
        // A zero vector from RayCast is taken as nothing in the way. The ray is level, at the
        // enemy's own height.
        if (IsZero(RayCast(position, Vec3(end.x, end.y, position.z), -1, -1, nullptr))) {
            free = true;
            break;
        }
        // Turns the direction by 5 degrees for the next try: (1, 0) becomes about (0.996, 0.087).
        // The length stays 1 apart from rounding, so it needs no normalizing.
        direction = Vec3(direction.x * kEscapeCos - direction.y * kEscapeSin,
                         direction.x * kEscapeSin + direction.y * kEscapeCos, 0.0f);
    }
    // Blocked on all sides: neither the push nor the knock-down happens, and the next frame tries
    // again.
    if (!free) {
        return;
    }
    motion->SetVelocity(Vec3(direction.x * kEscapeSpeed, direction.y * kEscapeSpeed, 0.0f));
    PlayAnimation("combat_hurt_liedown", false, false, 0);
    if (combat != nullptr) {
        combat->SetHitFlag(1);
        combat->SetHurtKind(kSteppedOnHurtKind);
    }
    // Must come after PlayAnimation, so that the clip measured is the lying-down one and the hurt
    // lasts as long as it plays.
    hurtTimer = GetClipDuration();
    hurtPosture = kSteppedOnPosture;
    ClearAttackPrompts();
}

// Lays the beam effect from this enemy's hit node to the target's spine, or to its model root or
// position when that node is missing. It runs each frame while a beam is attached, since both ends
// may move.
void CEnemy::UpdateInfraredSight() {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    vertix::scene::ISceneNode* beam = GetEffectSceneNode(infraredEffect);
    if (target == nullptr || beam == nullptr) {
        return;
    }
    const Vec3 from = ModelNodePosition("dummy_hit", nullptr);
    vertix::scene::ISceneNode* spine = ModelNode(*target, "Bip001_Spine");
    const Vec3 to = spine != nullptr               ? PlacedNodePosition(*spine)
                    : target->sceneNode != nullptr ? PlacedNodePosition(*target->sceneNode)
                                                   : target->position;
    Vec3 along = to - from;
    const float length = along.getLength();
    // Checked before the division below, because two points in the same place give no direction.
    if (length <= 0.0f) {
        return;
    }
    along /= length;
    vertix::scene::ISceneNode* first = FindChildNodeNoCase(beam, "Point001");
    vertix::scene::ISceneNode* second = FindChildNodeNoCase(beam, "Point002");
    if (first == nullptr || second == nullptr) {
        return;
    }
    const float beamLength =
        PlacedNodePosition(*first).getDistanceFrom(PlacedNodePosition(*second));
    // Written as a negated comparison so that a NaN length is refused along with 0.
    if (!(beamLength > 0.0f)) {
        return;
    }
    // The beam's own z axis is turned onto the line to the target, which is why only the z scale
    // carries the length: 600 units with end nodes 100 apart give a scale of 6.
    beam->setRotation(RotateTowardsVector(Vec3(0.0f, 0.0f, 1.0f), along));
    beam->setScale(Vec3(kInfraredWidth, kInfraredWidth, length / beamLength));
    beam->setPosition(from);
}

// Binding stops the enemy, removes its beam and takes away its attack role. Releasing only clears
// the flag and restores none of this.
void CEnemy::SetBound(bool on) {
    if (!on) {
        stateFlags &= ~enemy_state::kBound;
        return;
    }
    // The point is given only on the change from free to bound, so binding an enemy that is
    // already bound does not count twice.
    if ((stateFlags & enemy_state::kBound) == 0) {
        AddBindTrophyPoint();
    }
    stateFlags |= enemy_state::kBound;
    RemoveModelEffect(kInfraredEffectFile);
    infraredEffect = -1;
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    // An enemy on its own movement keeps that state; any other key point movement is cancelled.
    if (keyPointMoveState != key_point_move::kOwnMovement) {
        SetKeyPointMoveState(key_point_move::kNone);
    }
    battleRole = battle_role::kHold;
}

void CEnemy::ShowAttackPrompt() {
    CGameObject* hero = Player();
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    // Only an attack on the hero is announced; enemies fighting someone else show no prompt.
    if (hero == nullptr || target != hero) {
        return;
    }
    ClearAttackPrompts();
    RemoveModelEffect("vfx_combat_enemy_attack_prompt_success.bdae");
    RemoveModelEffect("vfx_combat_enemy_attack_prompt_fail.bdae");
    const std::string node = record != nullptr ? record->Text(enemy_field::kPromptNode) : "";
    AttachModelEffect("vfx_combat_enemy_attack_prompt.bdae", true, node, true, Vec3());
    // Set after ClearAttackPrompts, which would otherwise reset both the flag and
    // attackPromptShown.
    stateFlags |= enemy_state::kCounterOpen;
    attackPromptShown = true;
}

void CEnemy::ClearAttackPrompts() {
    // The missile keeps its prompt until it ends.
    if ((stateFlags & enemy_state::kAirMissileHurt) != 0) {
        return;
    }
    // Tested before the flags are cleared below: the attack's movement is stopped only if the
    // counter window was open.
    if ((stateFlags & enemy_state::kCounterOpen) != 0) {
        attackMoveSpeed = 0.0f;
    }
    RemoveModelEffect("vfx_combat_ta_prompt_first.bdae");
    RemoveModelEffect("vfx_combat_ta_prompt_full.bdae");
    RemoveModelEffect("vfx_combat_enemy_attack_prompt.bdae");
    stateFlags &= ~(enemy_state::kSwipeOpen | enemy_state::kCounterOpen);
    promptStyle = 4;
    attackPromptShown = false;
    // For an airborne enemy the beam goes away with the prompt, and the handle is reset so that
    // Update stops moving it.
    if (airborne) {
        RemoveModelEffect(kInfraredEffectFile);
        infraredEffect = -1;
    }
}

// Switches off the fall for enemies whose record marks them as flying, then saves the fall values.
void CEnemy::SetupAirborne() {
    if (motion == nullptr) {
        return;
    }
    if (record != nullptr && record->Int(enemy_field::kFlying) != 0) {
        motion->SetSpeedAndAcceleration(0, 0);
        airborne = true;
    }
    // Saved for every enemy with a motion component, not just flyers, and read after the call
    // above, so a flyer stores the values that call left behind.
    savedInitialSpeed = motion->fallSpeed;
    savedAcceleration = motion->fallAcc;
}
