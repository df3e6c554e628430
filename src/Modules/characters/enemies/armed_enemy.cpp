// The armed street enemies: their sight, line of sight, shot, the graph
// conditions and actions they answer themselves, and the searches that pick
// a retreat point and a firing point; and the weapons enemies hold.
#include <cmath>
#include <string>
#include <vector>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "enemy_weapons.h"
#include "motion_component.h"
#include "navigation_mesh.h"
#include "object_manager.h"
#include "object_services.h"
#include "states/hero_state.h"
#include "vertix/scene/scene_node.h"

namespace {

namespace gun_condition {
// EvaluateCondition answers these ids here and passes the others on to CEnemy. Close and far leave
// a band between them, from the close range up to 500 beyond it, in which neither holds.
constexpr int32_t kTargetClose = 156;
constexpr int32_t kTargetVisible = 158;
constexpr int32_t kClearShot = 159;
constexpr int32_t kVisibleAndEngaged = 160;
constexpr int32_t kTargetFar = 161;
constexpr int32_t kPathFinished = 162;
}  // namespace gun_condition

namespace gun_action {
// These ids are handled in ExecuteAction. Dropping the sight is also forwarded to CEnemy, while
// the other four end there.
constexpr int32_t kDropSight = 211;
constexpr int32_t kHold = 215;
constexpr int32_t kShowPromptIndicator = 216;
constexpr int32_t kTakeAim = 220;
constexpr int32_t kGiveUpTarget = 221;
}  // namespace gun_action

// The target-far condition's margin beyond the close range, and the firing
// point's beyond it.
constexpr float kFarMargin = 500.0f;
// Less than the far margin on purpose of the ranges: with a close range of 400 the firing point is
// sought 700 from the sighting, outside the close limit of 400 and inside the far limit of 900.
constexpr float kFiringMargin = 300.0f;
// A new firing point is searched only when the target was last seen this
// far from where the previous search was made.
constexpr float kResearchDistance = 80.0f;
// The offsets run 0, 8, 16 up to 176 degrees, each tried to both sides, so one search tests at
// most 46 candidates.
constexpr int32_t kOpenPointAngleStep = 8;
constexpr int32_t kOpenPointAngleEnd = 180;
// A dot product of -0.6 is an angle of about 127 degrees. A candidate turned that far or further
// from the previous choice is refused, which keeps an enemy from doubling back.
constexpr float kOpenPointMinDot = -0.6f;
constexpr float kPathTestLift = 40.0f;
// Measured down from the lifted end of the path. With a lift of 40, ground up to about 60 below
// the candidate is still found.
constexpr float kGroundProbeDepth = 100.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Where the last firing-point search was made from; shared by every armed
// enemy so that a crowd does not search again for the same sighting.
Vec3 gLastFiringSearch;

// A node's position in an object's model, or false when the model has no
// node of the name.
bool ArmedNodePosition(const CGameObject& object, const char* name, Vec3& out) {
    // On failure the output is left untouched, so callers supply their own fallback and must not
    // read it after a false result.
    if (object.sceneNode == nullptr) {
        return false;
    }
    vertix::scene::ISceneNode* node = FindChildNodeNoCase(object.sceneNode.get(), name);
    if (node == nullptr) {
        return false;
    }
    out = PlacedNodePosition(*node);
    return true;
}

// The target's chest (or its root bone), else its centre: a model without
// either still gives the sight and the shot a point to aim at.
Vec3 AimPoint(const CGameObject& target, bool chestOnly) {
    // With chestOnly set the root bone is skipped and the last resort is the target's position
    // rather than its centre. The visibility test passes false, the beam and the clear-shot test
    // pass true.
    Vec3 point;
    if (ArmedNodePosition(target, "dummy_chest", point)) {
        return point;
    }
    if (!chestOnly && ArmedNodePosition(target, "Bip001", point)) {
        return point;
    }
    return chestOnly ? target.position : target.GetCenter();
}

}  // namespace

// ShowSight attaches and removes the effect by this name, so both calls have to see the same
// typeId for the removal to match.
const char* CGunEnemy::SightEffectOf(int32_t typeId) {
    return typeId == kSniperType ? "vfx_handgun_infrared_flicker.bdae"
                                 : "vfx_handgun_infrared.bdae";
}

const char* CGunEnemy::CloseSoundOf(int32_t typeId) {
    switch (typeId) {
        case kSniperType:
            return "ev_sfx_npc_sniper_close";
        case kTaserType:
            return "ev_sfx_npc_tasergun_close";
        default:
            return "ev_sfx_npc_handgun_1_close";
    }
}

const char* CGunEnemy::TailSoundOf(int32_t typeId) {
    switch (typeId) {
        case kSniperType:
            return "ev_sfx_npc_sniper_tail";
        case kTaserType:
            return "ev_sfx_npc_tasergun_tail";
        default:
            return "ev_sfx_npc_handgun_1_tail";
    }
}

CGunEnemy::~CGunEnemy() = default;

// The shared position belongs to no single enemy and outlives them all, so it needs this explicit
// reset.
void CGunEnemy::ResetSharedSearch() {
    gLastFiringSearch = Vec3();
}

CGameObject* CGunEnemy::Target() const {
    return combat != nullptr ? combat->GetTarget() : nullptr;
}

// Half the diagonal of the horizontal box, so it covers the body whichever way it faces: a box of
// 60 by 80 gives 50. IsPathBlocked uses it as the sideways offset of its outer rays.
void CGunEnemy::Init() {
    CEnemy::Init();
    const vertix::core::aabbox3df box = GetWorldBoundingBox();
    const float dx = box.maxEdge.x - box.minEdge.x;
    const float dy = box.maxEdge.y - box.minEdge.y;
    halfWidth = 0.5f * std::sqrt(dx * dx + dy * dy);
}

void CGunEnemy::Update(int32_t dt) {
    // The visibility ray is cast once per update and cached. UpdateSight and EvaluateCondition
    // read the stored flags, so they have to be refreshed before the sight and the base class run.
    targetVisible = CheckTargetVisible();
    visibleAndEngaged = targetVisible &&
                        (battleRole == battle_role::kAssist || battleRole == battle_role::kAttack ||
                         battleRole == battle_role::kAttackDisplaced);
    UpdateSight();
    CEnemy::Update(dt);
}

// The enemy's own body and the target's body are both ignored, since a ray between them would
// otherwise end on one of the two. Without a collision world nothing blocks a ray.
bool CGunEnemy::IsRayBlocked(const Vec3& from, const Vec3& to) {
    ICollisionWorld* collision = Services().collision;
    if (collision == nullptr) {
        return false;
    }
    const CGameObject* target = Target();
    // An enemy without a motion component still gets a test, with the default group and mask and
    // no body of its own to ignore.
    const int32_t group = motion != nullptr ? motion->group : CMotionComponent::kDefaultGroup;
    const int32_t mask = motion != nullptr ? motion->mask : CMotionComponent::kDefaultMask;
    return collision->SegmentHitsIgnoring(
        from, to, group, mask, motion != nullptr ? motion->GetCollisionObject() : nullptr,
        target != nullptr && target->motion != nullptr ? target->motion->GetCollisionObject()
                                                       : nullptr);
}

bool CGunEnemy::CheckTargetVisible() {
    CGameObject* target = Target();
    if (target == nullptr) {
        return false;
    }
    const Vec3 aim = AimPoint(*target, false);
    // A model without a head node looks from its centre's height.
    Vec3 head;
    const float eyeZ = ArmedNodePosition(*this, "dummy_webpoint_head", head) ? head.z
                                                                            : GetCenter().z;
    // Only the height comes from the head node. The horizontal position is the object's own, so an
    // animation that sways the head does not shift the ray sideways.
    if (IsRayBlocked(Vec3(position.x, position.y, eyeZ), aim)) {
        return false;
    }
    // Written only when the ray is free, so once the target is behind cover this keeps the place
    // of the last sighting, from which FindFiringPoint works.
    lastSeenTargetPosition = target->position;
    return true;
}

// A negative sightEffect means that no beam is attached. Turning the sight on attaches it hidden,
// and UpdateSight reveals it once the target is far enough away. Asking for a state it is already
// in attaches and removes nothing.
void CGunEnemy::ShowSight(bool on) {
    if (on && sightEffect < 0) {
        sightEffect = AttachEffect(SightEffectOf(typeId), false, std::string(), true, Vec3());
        if (IVisualEffectManager* effects = Services().effects) {
            effects->SetVisible(EffectFamily::kVisual, sightEffect, false);
        }
    } else if (!on && sightEffect >= 0) {
        RemoveEffect(SightEffectOf(typeId));
        sightEffect = -1;
    }
    // Cleared in every case, so the next UpdateSight that wants the beam seen sends SetVisible
    // again.
    sightShown = false;
}

void CGunEnemy::UpdateSight() {
    if (sightEffect < 0) {
        return;
    }
    // Losing the target removes the beam instead of hiding it. It does not come back with the
    // target: another take-aim action has to attach it again.
    if (!targetVisible) {
        ShowSight(false);
        return;
    }
    CGameObject* target = Target();
    if (target == nullptr) {
        return;
    }
    IVisualEffectManager* effects = Services().effects;
    // At short range the beam is hidden but stays attached, so it returns by itself when the
    // target moves away. sightShown limits SetVisible to the updates in which the state changes.
    if (position.getDistanceFrom(target->position) <= kSightHideRange) {
        if (sightShown && effects != nullptr) {
            effects->SetVisible(EffectFamily::kVisual, sightEffect, false);
        }
        sightShown = false;
        return;
    }
    if (!sightShown && effects != nullptr) {
        effects->SetVisible(EffectFamily::kVisual, sightEffect, true);
    }
    sightShown = true;
    Vec3 start;
    if (!ArmedNodePosition(*this, "gun_spark", start)) {
        start = GetCenter();
    }
    SetEffectPosition(sightEffect, start);
    // Position and stretch are renewed on each update in which the beam shows, because both the
    // muzzle and the target move.
    StretchSightBeam(GetEffectSceneNode(sightEffect), AimPoint(*target, true) - start, beamLength);
}

void StretchSightBeam(vertix::scene::ISceneNode* beam, const Vec3& along, float& beamLength) {
    const float length = along.getLength();
    // Written as a negated comparison so that a length that is not a number is turned away along
    // with zero, before the division further down.
    if (beam == nullptr || !(length > 0.0f)) {
        return;
    }
    // A negative beamLength means not yet measured, and zero means that it cannot be measured. The
    // measurement comes before the first setScale and is kept by the caller, so later stretching
    // does not feed back into it. Points 200 apart and a target 600 away give a scale of 3.
    if (beamLength < 0.0f) {
        vertix::scene::ISceneNode* first = FindChildNodeNoCase(beam, "Point001");
        vertix::scene::ISceneNode* second = FindChildNodeNoCase(beam, "Point002");
        beamLength = first != nullptr && second != nullptr
                         ? PlacedNodePosition(*first).getDistanceFrom(PlacedNodePosition(*second))
                         : 0.0f;
    }
    // A beam model whose two points coincide (or are missing) cannot be
    // stretched: it keeps its own length rather than dividing by zero.
    if (beamLength > 0.0f) {
        beam->setScale(Vec3(1.0f, 1.0f, length / beamLength));
    }
    // The beam's length runs along its local z axis: that is the axis scaled above and the one
    // turned here onto the direction of the target.
    beam->setRotation(RotateTowardsVector(Vec3(0.0f, 0.0f, 1.0f), along / length));
}

void CGunEnemy::Fire() {
    ShowSight(false);
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound(CloseSoundOf(typeId), position, std::string(), 0, 0);
        sound->PlaySound(TailSoundOf(typeId), position, std::string(), 0, 0);
    }
    // Counted before the target is looked up, so a shot without a target still counts.
    ++shotsFired;
    CGameObject* target = Target();
    if (target == nullptr) {
        return;
    }
    // The shot lands where the target stands: the enemy's own attack is
    // applied from there, so its reach never decides whether a bullet hits.
    const Vec3 kept = position;
    // The attack runs with the enemy standing on the target's position, and everything it reads
    // from position sees that place. No return may come between here and the call that restores
    // the kept position, or the enemy would stay there.
    SetPosition(target->position);
    // The cast yields null when there is no combat component or it is of another kind. The shot
    // then makes its sounds but applies no attack, and attackConnected keeps its former value.
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        attackConnected = full->Attack();
    }
    SetPosition(kept);
}

// Stricter than CheckTargetVisible, which looks from head height only: the rays from both sides of
// the chest must be free, so an enemy half behind a corner sees its target but has no clear shot.
// A missing node is replaced by the centre.
bool CGunEnemy::HasClearShot() {
    CGameObject* target = Target();
    if (target == nullptr) {
        return false;
    }
    const Vec3 aim = AimPoint(*target, true);
    Vec3 right;
    Vec3 left;
    if (!ArmedNodePosition(*this, "dummy_hurtpoint_rightchest", right)) {
        right = GetCenter();
    }
    if (IsRayBlocked(right, aim)) {
        return false;
    }
    if (!ArmedNodePosition(*this, "dummy_hurtpoint_leftchest", left)) {
        left = GetCenter();
    }
    return !IsRayBlocked(left, aim);
}

// Three parallel rays stand in for the width of the body: one along the middle and one on each
// side at the given width.
bool CGunEnemy::IsPathBlocked(const Vec3& from, const Vec3& to, float width) {
    if (IsRayBlocked(from, to)) {
        return true;
    }
    const Vec3 flat = UnitOrZero(Vec3(to.x - from.x, to.y - from.y, 0.0f));
    // The horizontal direction turned by 90 degrees: a path along (1, 0) gets side rays shifted
    // along (0, 1).
    const Vec3 side = Vec3(-flat.y, flat.x, 0.0f) * width;
    if (IsRayBlocked(from + side, to + side) || IsRayBlocked(from - side, to - side)) {
        return true;
    }
    // Here a hit is the good result. No ground within the probe depth counts as blocked, which
    // keeps enemies from stepping over an edge. Without a collision world no ground is found, so
    // each path counts as blocked.
    return !IsRayBlocked(to, to - Vec3(0.0f, 0.0f, kGroundProbeDepth));
}

// The point is both input and output. A zero vector on entry allows any direction, another value
// is taken as the previous choice and limits how far the search may turn. It is overwritten only
// on success.
bool CGunEnemy::FindOpenPoint(const Vec3& origin, const Vec3& direction, Vec3& point,
                              float distance) {
    // The enemy's own leash range wins when it is at least 1. Otherwise the record's value is
    // used, provided there is a record.
    const float leash = static_cast<float>(
        leashRange >= 1 || Record() == nullptr ? leashRange : Record()->Int(enemy_field::kLeashRange));
    const Vec3 lift(0.0f, 0.0f, kPathTestLift);
    const bool anyDirection = point == Vec3();
    const Vec3 previous = anyDirection ? Vec3() : UnitOrZero(point - origin);
    // The fan opens from the wanted direction outwards, 0, then 8 and -8, then 16 and -16, and the
    // first candidate to pass is taken. The result is therefore the open point closest in angle to
    // the wanted direction.
    for (int32_t k = 0; k < kOpenPointAngleEnd; k += kOpenPointAngleStep) {
        for (const int32_t sign : {1, -1}) {
            const float angle = static_cast<float>(sign * k) * kDegreesToRadians;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const Vec3 turned(direction.x * c - direction.y * s, direction.x * s + direction.y * c,
                              0.0f);
            // Only the horizontal part of the direction is turned. The height change is the same
            // for the whole fan.
            const Vec3 candidate(origin.x + turned.x * distance, origin.y + turned.y * distance,
                                 origin.z + direction.z * distance);
            if (IsPathBlocked(origin + lift, candidate + lift, halfWidth)) {
                continue;
            }
            if (!anyDirection && UnitOrZero(candidate - origin).dotProduct(previous) <=
                                     kOpenPointMinDot) {
                continue;
            }
            // The leash is measured from the home position, not from the origin of the search, so
            // repeated steps cannot add up to a walk out of the enemy's area.
            if (candidate.getDistanceFrom(homePosition) >= leash) {
                continue;
            }
            point = candidate;
            return true;
        }
    }
    return false;
}

// The search starts straight away from the target and fans out from there, so a wall behind the
// enemy turns the retreat to the side.
bool CGunEnemy::FindRetreatPoint(Vec3& point) {
    CGameObject* target = Target();
    if (target == nullptr) {
        return false;
    }
    return FindOpenPoint(position, UnitOrZero(position - target->position), point, stepDistance);
}

// Works in two stages: a firing point is chosen around the last sighting, on this enemy's side of
// it, then a single step towards that point is returned. The caller gets the next step, not the
// final place.
bool CGunEnemy::FindFiringPoint(Vec3& point) {
    CGameObject* target = Target();
    if (target == nullptr) {
        return false;
    }
    // A zero vector stands for no sighting yet, in which case the target's present position is
    // used.
    if (lastSeenTargetPosition == Vec3()) {
        lastSeenTargetPosition = target->position;
    }
    if (lastSeenTargetPosition.getDistanceFrom(gLastFiringSearch) > kResearchDistance) {
        FindOpenPoint(lastSeenTargetPosition, UnitOrZero(position - lastSeenTargetPosition),
                      firingPoint, closeRange + kFiringMargin);
    }
    gLastFiringSearch = lastSeenTargetPosition;
    Vec3 goal = firingPoint;
    // Once the firing point has been reached, the target itself becomes the goal and replaces the
    // stored point, so the enemy closes in.
    if (firingPointReached) {
        goal = target->position;
        firingPoint = target->position;
    }
    bool found = true;
    // A goal further off than one step is approached through FindOpenPoint. A nearer one is
    // returned as it is, without a path test.
    if (goal.getDistanceFrom(position) > stepDistance) {
        found = FindOpenPoint(position, UnitOrZero(goal - position), point, stepDistance);
    } else {
        point = firingPoint;
    }
    chosenStepPoint = point;
    return found;
}

// The points are copied out of the shared buffer because the next query by any armed enemy
// overwrites it. No path leaves the list empty and returns false.
bool CGunEnemy::FindPathToTarget(std::vector<Vec3>& points) {
    points.clear();
    CGameObject* target = Target();
    if (target == nullptr) {
        return false;
    }
    // One buffer for every armed enemy: the queries run on the frame's
    // thread, one at a time.
    static Vec3 sPath[CNavMesh::kMaxPathPoints];
    const int32_t count = CNavMesh::GetInstance()->FindPath(position, target->position, sPath,
                                                            CNavMesh::kMaxPathPoints);
    points.assign(sPath, sPath + count);
    return count > 0;
}

int32_t CGunEnemy::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                     const std::vector<CVariant>& arguments) {
    CGameObject* target = Target();
    switch (conditionId) {
        case gun_condition::kTargetClose:
            // Status bit 0x10 is the line bind: a bound enemy is never
            // counted as close enough to step back from its target.
            return target != nullptr && (stateFlags & enemy_state::kBound) == 0 &&
                   position.getDistanceFrom(target->position) < closeRange;
        case gun_condition::kTargetVisible:
            return targetVisible;
        case gun_condition::kClearShot:
            return HasClearShot();
        case gun_condition::kVisibleAndEngaged:
            return visibleAndEngaged;
        case gun_condition::kTargetFar:
            // Having no target counts as far.
            if (target == nullptr) {
                return 1;
            }
            if (position.getDistanceFrom(target->position) > closeRange + kFarMargin) {
                // Asking this condition has a side effect: the last sighting is moved to the
                // target's position even if the target is out of sight, so FindFiringPoint then
                // works from where it really is.
                lastSeenTargetPosition = target->position;
                return 1;
            }
            return 0;
        case gun_condition::kPathFinished:
            return pathFinished;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

void CGunEnemy::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                              int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case gun_action::kDropSight:
            ShowSight(false);
            CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
        case gun_action::kHold:
            SetKeyPointMoveState(key_point_move::kToKeyPoint);
            // Leaving the attacking and assisting roles also makes visibleAndEngaged false from
            // the next Update.
            battleRole = battle_role::kHold;
            return;
        case gun_action::kShowPromptIndicator:
            // The hero has no prompt indicators yet: nothing to show.
            return;
        case gun_action::kTakeAim:
            if (typeId == kTaserType) {
                if (IObjectSoundManager* sound = Services().sound) {
                    sound->PlaySound("ev_sfx_tasergun_chargeup", position, std::string(), 0, 0);
                }
            }
            ShowSight(true);
            return;
        case gun_action::kGiveUpTarget: {
            // Read before anything is cleared, since the formation to leave is reached through the
            // target.
            CGameObject* target = Target();
            if (target != nullptr) {
                CGameObjectManager* objects = CGameObjectManager::GetInstance();
                CGameObject* hero = objects != nullptr ? objects->GetPlayer() : nullptr;
                if (auto* form = dynamic_cast<CBattleForm*>(target->formation.get())) {
                    // The key point has to be released first: ReleaseKeyPoint does nothing for an
                    // id that is no longer a member.
                    form->ReleaseKeyPoint(id);
                    form->RemoveMember(id);
                }
                // An enemy whose target was someone other than the hero is taken out of the hero's
                // formation as well.
                if (target != hero && hero != nullptr && hero->formation != nullptr) {
                    hero->formation->RemoveMember(id);
                }
                // combat cannot be null here, because Target() returned an object and it does so
                // only through combat.
                combat->SetTarget(nullptr);
            }
            SetFlags(64, true);
            battleRole = battle_role::kHold;
            return;
        }
        default:
            CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// Without a target each event is dropped, including those CEnemy would handle. The attack event
// ends in Fire and is not passed on.
void CGunEnemy::OnAnimationEvent(const std::string& name) {
    if (Target() == nullptr) {
        return;
    }
    if (name == "attack") {
        Fire();
        return;
    }
    CEnemy::OnAnimationEvent(name);
}

void CEnemy::AttachWeapons() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr || sceneNode == nullptr) {
        return;
    }
    for (size_t slot = 0; slot < attachments.size(); ++slot) {
        const Attachment& attachment = attachments[slot];
        // A slot whose weapon id is already set is skipped, so calling this again fills only the
        // slots still empty and creates no second weapon.
        if (attachment.nodeName.empty() || attachment.value <= 0 || weaponObjectIds[slot] >= 0) {
            continue;
        }
        vertix::scene::ISceneNode* hand =
            FindChildNodeNoCase(sceneNode.get(), attachment.nodeName);
        if (hand == nullptr) {
            continue;
        }
        auto* weapon = dynamic_cast<CEnemyWeapon*>(objects->CreateObject(CEnemyWeapon::kType));
        if (weapon == nullptr) {
            continue;
        }
        CEnemyWeapon::Setup(*weapon, attachment.value);
        // The id is stored in both places: weaponObjectIds is what the test above checks, and the
        // attachment carries it with its node name and value.
        weaponObjectIds[slot] = weapon->id;
        attachments[slot].objectId = weapon->id;
        // Hung under the hand, the weapon moves with it: the object's own
        // placement writes only nodes that hang under the scene root.
        if (weapon->sceneNode != nullptr) {
            weapon->sceneNode->remove();
            hand->addChild(weapon->sceneNode.get());
            // The position is now relative to the hand, so zero puts the weapon exactly on the
            // node.
            weapon->sceneNode->setPosition(Vec3());
        }
    }
    // Only the first two slots decide whether the enemy counts as armed.
    if (weaponObjectIds[0] >= 0 || weaponObjectIds[1] >= 0) {
        armed = true;
    }
}
