// The hero's small shared operations: hand lines, wall surfaces, the wall
// landing of a swing, vault geometry, input latching, engaged enemies, the
// finishing prompt, the requests other objects leave for the hero's graph
// and the dock-point queries.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "animation_component.h"
#include "action_services.h"
#include "city_objects.h"
#include "combat.h"
#include "dock_manager.h"
#include "dock_point.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "kqf/event.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

// The park area of the city, bounds excluded.
constexpr float kParkMinX = -23161.0f;
constexpr float kParkMaxX = 9170.0f;
constexpr float kParkMinY = 54933.0f;
constexpr float kParkMaxY = 105225.0f;
// Ability bits the operations here test.
constexpr uint32_t kAbilitySwingToWall = 0x80;
constexpr uint32_t kAbilityFinish = 0x800;
// The object whose placement starts the level.
constexpr int32_t kLevelStartObjectId = 20007;
// The wall a swing may land on is at least this far above the ground.
constexpr float kMinWallLandingHeight = 200.0f;
// The largest float below 1000: a car's frame time in ms to a per-second
// factor.
constexpr float kMsToPerSecond = 999.99994f;
// A car vault must start within this distance and reach no higher than this
// above the hero's feet.
constexpr float kCarVaultReach = 450.0f;
constexpr float kCarVaultMaxRise = 300.0f;
constexpr int32_t kCarVaultKind = 7;
constexpr int32_t kWallFromSwing = 9;
// Graph requests.
constexpr int32_t kInstantActionMode = 6;
constexpr int32_t kPickupMode = 7;
constexpr int32_t kRespawnMode = 8;
constexpr int32_t kChaseLaneLimit = 200;
// The object flags of an enemy that is ready to be finished.
constexpr uint32_t kFinishReadyAnywhere = 0x400;
constexpr uint32_t kFinishReadyOnGround = 0x4000;
constexpr int32_t kMiniMapFightMarker = 29;

// A zero vector comes back as zero instead of being normalised, so callers can test the result's
// length to learn whether there was a direction at all.
Vec3 QueryNormalised(const Vec3& v) {
    Vec3 result = v;
    if (result.getLengthSQ() > 0.0f) {
        result.normalize();
    }
    return result;
}

// A float of the hero's settings; a missing key is named once and leaves
// the value as it was.
void QueryHeroFloat(const char* group, const char* key, float& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr ||
        !settings->GetFloat(group, FixedString128(key), value, FixedString128("MCSettings"))) {
        WarnMissingKeyOnce("MCSettings", group, FixedString128(key));
    }
}

// Reads as false when the settings manager or the key is missing, so a feature guarded by such a
// key stays off.
bool QueryHeroBool(const char* group, const char* key) {
    bool value = false;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr ||
        !settings->GetBool(group, FixedString128(key), value, FixedString128("MCSettings"))) {
        WarnMissingKeyOnce("MCSettings", group, FixedString128(key));
    }
    return value;
}

CGameObject* QueryObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// The owner of a dock point: the object a moving point rides on; -1 for a
// fixed point.
int32_t DockOwnerId(const CDockPoint& point) {
    const auto* moving = dynamic_cast<const CMovingDockPoint*>(&point);
    return moving != nullptr ? moving->targetId : -1;
}

CDockPoint* DockPointOf(int32_t id) {
    CDockManager* docks = CDockManager::GetInstance();
    return docks != nullptr ? docks->FindDockPoint(id) : nullptr;
}

// Answers `id` and the owner of its dock point, written only when the point
// exists and has an owner.
int32_t DockWithOwner(int32_t id, int32_t* ownerId) {
    // The id is returned even when its dock point no longer exists. Callers that pass `ownerId`
    // should set it to a default first, since several paths leave it untouched.
    if (ownerId != nullptr && id != -1) {
        if (const CDockPoint* point = DockPointOf(id)) {
            const int32_t owner = DockOwnerId(*point);
            if (owner != -1) {
                *ownerId = owner;
            }
        }
    }
    return id;
}

bool IsObjectInAir(const CGameObject& object) {
    // An object without a motion component counts as standing on the ground.
    return object.motion != nullptr && object.motion->falling;
}

}  // namespace

// --- Hand lines and walls ---

void CMainCharacter::SetHandLine(CWebLine* line) {
    // Null empties both hands at once. Otherwise the line's own `hand` picks the slot: 1 is the
    // left, any other value the right.
    if (line == nullptr) {
        rightHandLine = nullptr;
        leftHandLine = nullptr;
    } else if (line->hand == 1) {
        leftHandLine = line;
    } else {
        rightHandLine = line;
    }
}

void CMainCharacter::MoveHandLine(int32_t hand) {
    // The line moves only into an empty hand, so a line already held there is not overwritten. It
    // is stored in the new slot before the old one is cleared, otherwise the last pointer to it
    // here would be lost.
    if (hand == 1 && leftHandLine == nullptr && rightHandLine != nullptr) {
        rightHandLine->hand = 1;
        leftHandLine = rightHandLine;
        rightHandLine = nullptr;
    } else if (hand == 0 && rightHandLine == nullptr && leftHandLine != nullptr) {
        leftHandLine->hand = 0;
        rightHandLine = leftHandLine;
        leftHandLine = nullptr;
    }
}

void CMainCharacter::SetWallNormal(const Vec3& normal) {
    wallNormal = QueryNormalised(normal);
}

void CMainCharacter::SetNextWallNormal(const Vec3& normal) {
    nextWallNormal = QueryNormalised(normal);
}

bool CMainCharacter::IsInParkArea(const Vec3& point) {
    // Height plays no part: a point far above the park still counts as inside.
    return point.x > kParkMinX && point.x < kParkMaxX && point.y > kParkMinY &&
           point.y < kParkMaxY;
}

// More than a query: on success it moves the hero to the wall and sets the wall state for the
// landing. The wall comes from `motion->side`, so that contact must be current when this is
// called.
bool CMainCharacter::CanSwingToWall(const Vec3& facing, Vec3& heading) {
    if (!IsAbilityEnabled(kAbilitySwingToWall)) {
        return false;
    }
    const CQuestService* quests = Services().quests;
    if (quests != nullptr && quests->carriedObject) {
        return false;
    }
    if (GetHeightAboveGround(1.0f) < kMinWallLandingHeight) {
        return false;
    }
    if (!QueryHeroBool("Swing", "CanSwingToWall")) {
        return false;
    }
    // The caller's heading is flattened in place. It stays changed even if a later test refuses
    // the wall, while the refusals above leave it as it was.
    heading = QueryNormalised(Vec3(heading.x, heading.y, 0.0f));
    if (motion == nullptr) {
        return false;
    }
    const Vec3 n = motion->side.normal;
    const float h = n.z;
    // Nearly straight into an upright wall: -0.99 allows about 8 degrees off the normal. As the
    // heading is flat, a unit normal can meet this only while its z is within about 0.14 of zero.
    const bool headOn = std::fabs(h) < 0.3f && heading.dotProduct(n) < -0.99f;
    // The looser case, up to about 72 degrees off the normal for unit vectors. There is no fabs
    // here, so walls that lean over the hero (negative z) pass as well.
    const bool facingWall = h < 0.3f && facing.dotProduct(n) < -0.3f;
    if (!headOn && !facingWall) {
        return false;
    }
    wallNormal = QueryNormalised(n);
    // Both normals start out equal, so there is no turn towards another wall pending from an
    // earlier one.
    nextWallNormal = wallNormal;
    // The hero is set off the contact point along the normal by `toWallDist`, not placed on the
    // surface itself.
    MoveTo(motion->side.point + n * toWallDist);
    wallMoveMode = kWallFromSwing;
    arrivedOnWallMoving = true;
    return true;
}

// Finds the top of an obstacle by casting the same level ray again and again, each time just above
// the highest corner of the triangle last hit. With start 0, limit 300 and a wall 120 high, the
// ray at 2 hits, the level becomes 120, the ray at 122 passes, and `top.z` is 120 with `blocked`
// false. The x and y of `top` are those of the last hit in the loop, or the caller's own if
// nothing was hit.
Vec3 CMainCharacter::ComputeVaultTop(Vec3& top, const Vec3& rayFrom, const Vec3& rayTo,
                                     bool& blocked, float startHeight, float maxHeight) {
    ICollisionWorld* collision = Services().collision;
    const int32_t group = motion != nullptr ? motion->group : 0;
    const int32_t mask = motion != nullptr ? motion->mask : 0;
    const void* self = motion != nullptr ? motion->GetCollisionObject() : nullptr;
    Vec3 from = rayFrom;
    Vec3 to = rayTo;
    float level = startHeight;
    // The z of both ray ends is replaced, so only their x and y matter. The 2 units lift the ray
    // clear of the edge it has just measured.
    from.z = to.z = level + 2.0f;
    blocked = false;
    if (collision == nullptr) {
        top.z = level;
        return top;
    }
    while (true) {
        CollisionRayHit hit;
        hit.wantTriangle = true;
        if (!collision->RayCast(from, to, group, mask, hit, self)) {
            break;
        }
        // Without a triangle the hit point itself is the new level. The ray is level, so that
        // climbs about 2 units per pass.
        float next = hit.point.z;
        if (hit.hasTriangle) {
            next = std::max({hit.triangle[0].z, hit.triangle[1].z, hit.triangle[2].z});
        }
        top.x = hit.point.x;
        top.y = hit.point.y;
        top.z = hit.point.z;
        // A level that does not rise (a degenerate triangle, or heights so
        // large that 2 units no longer count) would cast the same ray for
        // ever.
        const bool rose = next > level;
        level = next;
        from.z = to.z = level + 2.0f;
        // Reaching the limit ends the climb but does not by itself set `blocked`: a wall 400 high
        // with a limit of 300 gives a `top.z` of 400, so callers must compare the height
        // themselves.
        if (!rose || !(level < maxHeight)) {
            break;
        }
    }
    // Asks whether the space above the final level is free. After a climb that ended on a miss
    // this repeats that ray; it matters when the limit or a level that did not rise ended the
    // loop.
    CollisionRayHit last;
    blocked = collision->RayCast(from, to, group, mask, last, self);
    top.z = blocked ? last.point.z : level;
    return top;
}

// The parkour normal, point and top are written before the height and reach tests, so they may
// have changed even when this returns false. Only `parkourKind` is held back until the vault is
// accepted.
bool CMainCharacter::CheckCarVault(CGameObject& car, const Vec3& probeFrom, const Vec3& probeTo,
                                   Vec3& contact) {
    auto* vehicle = dynamic_cast<CVehicle*>(&car);
    if (vehicle == nullptr || !vehicle->ProbeBody(probeFrom, probeTo, contact)) {
        return false;
    }
    if (animation == nullptr || animation->GetCurrentAnimationName() != "parkour_run") {
        return false;
    }
    // A car that has not run a frame yet has no measured velocity: it counts
    // as standing rather than dividing by zero.
    Vec3 w;
    if (vehicle->lastFrameMs > 0) {
        // Displacement over the car's last frame, scaled to units per second: 10 units in 20 ms
        // gives about 500.
        w = (car.position - car.previousPosition) *
            (kMsToPerSecond / static_cast<float>(vehicle->lastFrameMs));
    }
    const float speed = w.getLength();
    // A standing car has no direction of travel, so its heading stands in. The division is thus
    // done only with a speed above zero.
    Vec3 v = speed > 1e-6f ? w / speed : QueryNormalised(car.GetPlanarHeading());
    parkourNormal = QueryNormalised(-v);
    parkourPoint = contact;
    parkourTop = contact;
    parkourTop.z = vehicle->GetTopHeight();
    if (parkourTop.z - position.z > kCarVaultMaxRise) {
        return false;
    }
    const Vec3 heading = GetPlanarHeading();
    // The hero is running roughly the way the car drives, so the car will have moved on by the
    // time he arrives. The target is led by 0.15 seconds of travel: 75 units at a speed of 500. A
    // standing car gets no lead, but the hero still turns to the contact point.
    if (heading.dotProduct(v) > 0.1f) {
        const Vec3 ahead = v * (speed * 0.15f);
        parkourPoint += ahead;
        parkourTop += ahead;
        const Vec3 toPoint = QueryNormalised(parkourPoint - position);
        SetOrientation(toPoint, up, 0);
        if (motion != nullptr) {
            motion->direction = toPoint;
        }
    }
    // Measured after the lead is added, so a car that pulls away can fall out of reach although
    // the contact itself was near.
    if ((parkourPoint - position).getLengthSQ() > kCarVaultReach * kCarVaultReach) {
        return false;
    }
    parkourKind = kCarVaultKind;
    return true;
}

// --- Input, engagement and the finishing prompt ---

void CMainCharacter::OnInputEvent(const kqf::CoreEvent& event) {
    // This test must come before the cast below, which treats the event as a touch event without
    // checking.
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return;
    }
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const int16_t x = kqf::PositionX(touch.position);
    const int16_t y = kqf::PositionY(touch.position);
    if (screenTouch != nullptr) {
        screenTouch->OnTouchEvent(event);
    }
    // Moves reach `screenTouch` but change neither latch, so the two positions keep the start and
    // end of a touch.
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        touchBeganPos[0] = x;
        touchBeganPos[1] = y;
    } else if (event.type == kqf::IET_TOUCHPAD_ENDED) {
        touchEndedPos[0] = x;
        touchEndedPos[1] = y;
    }
}

void CMainCharacter::AddEngagedEnemy(CGameObject& enemy) {
    // A repeated call for the same enemy stops here. The set holds plain pointers that
    // IsFinishPromptReady follows later, so an enemy must leave it before it is destroyed.
    if (!engagedEnemies.insert(&enemy).second) {
        return;
    }
    if (auto* asEnemy = dynamic_cast<CEnemy*>(&enemy)) {
        asEnemy->engaged = 1;
    }
    // The marker depends on this bit at the moment of joining. An enemy added while it is clear
    // gets no marker from a later call, as the duplicate test returns first.
    if ((stateFlags & 1u) != 0) {
        ActionServices* actions = Services().actions;
        if (actions != nullptr && actions->miniMap != nullptr) {
            actions->miniMap->SetObjectMarker(enemy.id, kMiniMapFightMarker, std::string(),
                                              std::string(), 0);
        }
    }
}

void CMainCharacter::SetTurnBackDir(const Vec3& direction) {
    turnBackDir = QueryNormalised(direction);
}

bool CMainCharacter::IsFinishPromptReady() {
    // The first mission's bridge fight teaches the finishing moves; before
    // it the prompt stays hidden.
    bool gate = false;
    // Having a chapter opens the gate only if the first mission's quest is found as well.
    if (CQuestService* quests = Services().quests) {
        if (QuestState* first = quests->FindQuest("MainMission001")) {
            const QuestObjective* bridge = first->GetObjective("MainMission001_FightOnBridge");
            gate = quests->HasChapter() || (bridge != nullptr && bridge->IsComplete());
        }
    }
    // Second way through the gate, also used when there is no quest service: the tutorial flags in
    // the player's progress.
    if (!gate) {
        const CGameProgressService* progress = Services().progress;
        gate = progress != nullptr && progress->TestTutorialFlags(4);
    }
    if (!gate) {
        return false;
    }
    if (currentCombatInfoId != -1) {
        const MCCombatInfo* info = FindCombatInfo(currentCombatInfoId);
        // The attack under way can hold the prompt back: for its whole length when `col18` is
        // zero, or until a hit lands when `col20` is set. An id without combat info holds nothing
        // back.
        if (info != nullptr && (info->col18 == 0 || (info->col20 != 0 && !hitLanded))) {
            return false;
        }
    }
    // Bit 0 must be set and bits 2, 6, 7 and 8 clear; other bits are ignored. A value of 0x3
    // passes, 0x5 does not.
    if ((stateFlags & 0x1c5u) != 1u || !IsAbilityEnabled(kAbilityFinish)) {
        return false;
    }
    // Boss kind 1 does not need `finishAllowed`.
    if (finishBossKind != 1 && finishAllowed == 0) {
        return false;
    }
    const CControlBtn* swipe = GetIngameHudControlBtn(4);
    if (swipe != nullptr && swipe->locked != 0) {
        return false;
    }
    // One ready enemy is enough. The second flag counts only while that enemy is not falling, the
    // first in any position.
    for (const CGameObject* enemy : engagedEnemies) {
        if ((enemy->flags & kFinishReadyAnywhere) != 0 ||
            ((enemy->flags & kFinishReadyOnGround) != 0 && !IsObjectInAir(*enemy))) {
            return true;
        }
    }
    return false;
}

// --- Requests ---

namespace {

// There is one action variable and one mode, so a later request replaces an earlier one.
// SetHeldPickup and RequestRespawn write the same mode.
void RaiseInstantAction(CMainCharacter& hero, const char* action) {
    hero.SetVariableString(ScriptVarName("InstantAction"), action);
    hero.behaviourMode = kInstantActionMode;
}

void RefuseRequest(const char* request, int32_t id) {
    vertix::logf(vertix::ELL_WARNING, "hero: %s refused, object %d does not exist", request, id);
}

// Parses one decimal id of a comma list; false for anything else.
bool ParseDockId(const std::string& text, int32_t& id) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole piece must be a number: "12a" and "12 " are refused, though strtol skips leading
    // blanks. Where long is wider than 32 bits, the range test keeps the cast from turning
    // 4294967297 into 1.
    if (end == text.c_str() || *end != '\0' || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    id = static_cast<int32_t>(value);
    return true;
}

}  // namespace

bool CMainCharacter::RequestMoveToDock(int32_t dockId, bool move, bool list,
                                       const std::string& text) {
    // The dock point is found before anything on the hero changes, so a refused request leaves him
    // as he was. With `list` set, `text` holds the ids and `dockId` serves only the log; otherwise
    // `text` helps to find a moving point.
    CDockManager* docks = CDockManager::GetInstance();
    CDockPoint* dock = nullptr;
    if (docks != nullptr && list) {
        float best = 0.0f;
        size_t start = 0;
        // For "7,x,9" the pieces start at 0, 2 and 4, and the next start, 6, is past the size of
        // 5. An empty text or a trailing comma yields an empty piece, which ParseDockId rejects.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) {
                comma = text.size();
            }
            int32_t id = -1;
            CDockPoint* candidate =
                ParseDockId(text.substr(start, comma - start), id) ? docks->FindDockPoint(id)
                                                                   : nullptr;
            // Ids that name no dock point are passed over; the nearest of
            // the rest wins, the first of equals.
            if (candidate != nullptr) {
                const float d = (candidate->position - position).getLengthSQ();
                if (dock == nullptr || d < best) {
                    dock = candidate;
                    best = d;
                }
            }
            start = comma + 1;
        }
    } else if (docks != nullptr) {
        // A direct match on the id wins; the moving points are searched with the text only after
        // that fails.
        dock = docks->FindDockPoint(dockId);
        if (dock == nullptr) {
            dock = docks->FindMovingDockPoint(dockId, text);
        }
    }
    if (dock == nullptr) {
        RefuseRequest("dock move", dockId);
        return false;
    }
    // Either the graph is told to bring the hero to the point, or he is put there at once. Each
    // branch sets one of the two dock ids and clears the other, so GetDockMoveTarget and GetDockAt
    // do not both report this dock.
    if (move) {
        SetVariableInt(ScriptVarName("NeedMoveToDock"), 1);
        dockMoveTargetId = dock->id;
        dockAtId = -1;
    } else {
        SetVariableString(ScriptVarName("NeedMoveToDock"), "");
        dockMoveTargetId = -1;
        dockAtId = dock->id;
        MoveTo(dock->position);
        // Flattened so the hero stays upright. A point that faces straight up or down leaves no
        // direction, and he keeps the orientation he had.
        const Vec3 facing = QueryNormalised(Vec3(dock->facing.x, dock->facing.y, 0.0f));
        if (facing.getLengthSQ() > 0.0001f) {
            SetOrientation(facing, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
        PlayAnimation("crouch_basic", true, false, 0);
    }
    // Applies to both branches. Nothing in this method ends the invulnerability, so whatever
    // finishes the dock action has to.
    if (auto* ownCombat = dynamic_cast<CCharacterCombat*>(combat.get())) {
        ownCombat->SetInvulnerable(true);
    }
    RaiseInstantAction(*this, "ToDockPoint");
    return true;
}

bool CMainCharacter::RequestWebDrag(int32_t objectId) {
    if (QueryObject(objectId) == nullptr) {
        RefuseRequest("web drag", objectId);
        return false;
    }
    // Only the id is kept. The object may be gone by the time the graph acts on it, so it has to
    // be looked up again.
    pullTargetId = objectId;
    RaiseInstantAction(*this, "WebDrag");
    return true;
}

void CMainCharacter::RequestDive() {
    RaiseInstantAction(*this, "ToDive");
}

void CMainCharacter::RequestReadyLaunch(const CGameObject& launcher) {
    launchObjectId = launcher.id;
    RaiseInstantAction(*this, "ReadyLaunch");
}

void CMainCharacter::ClearLaunchObjectValue() {
    // The launcher is looked up again because it may have been removed since RequestReadyLaunch.
    // `launchObjectId` keeps its value either way.
    if (CGameObject* launcher = QueryObject(launchObjectId)) {
        launcher->scriptValue = 0;
    } else {
        RefuseRequest("launch value clear", launchObjectId);
    }
}

void CMainCharacter::SetHeldPickup(const CGameObject& pickup) {
    heldPickupId = pickup.id;
    behaviourMode = kPickupMode;
}

void CMainCharacter::RequestRespawn(int32_t objectId, bool groundSearch) {
    respawnGroundSearch = groundSearch;
    // The id is not checked here, unlike in RequestWebDrag, so a missing object must be handled
    // where the respawn is carried out.
    respawnObjectId = objectId;
    behaviourMode = kRespawnMode;
}

bool CMainCharacter::PlaceAtLevelStart() {
    const CGameObject* start = QueryObject(kLevelStartObjectId);
    if (start == nullptr) {
        RefuseRequest("level start placement", kLevelStartObjectId);
        return false;
    }
    const Vec3 heading = start->GetPlanarHeading();
    if (heading.getLengthSQ() > 0.0001f) {
        SetOrientation(heading, Vec3(0.0f, 0.0f, 1.0f), 0);
    }
    MoveTo(start->position);
    // Taken after MoveTo, so home and respawn are the place the hero really got. Reading
    // `position` earlier would store the spot he came from.
    homePosition = position;
    respawnPosition = position;
    respawnGroundSearch = false;
    return true;
}

void CMainCharacter::SetMaxGrabDist(float value) {
    // A negative value asks for the configured distance; zero is a real limit. If the setting is
    // missing, the present distance stays.
    if (value >= 0.0f) {
        maxGrabDist = value;
    } else {
        QueryHeroFloat("Dock", "MaxGrabDist", maxGrabDist);
    }
}

void CMainCharacter::SetMaxVerticalDist(float value) {
    if (value >= 0.0f) {
        maxVerticalDist = value;
    } else {
        QueryHeroFloat("Dock", "MaxVerticalDist", maxVerticalDist);
    }
}

CGameObject* CMainCharacter::SetCarryTarget(int32_t objectId, int32_t mode) {
    // Target and mode are stored even if no such object exists; the null result is how the caller
    // finds out.
    carryTargetId = objectId;
    carryMode = mode;
    return QueryObject(objectId);
}

void CMainCharacter::ShiftChaseLane(int32_t delta) {
    // Summed in 64 bits so that a huge delta cannot overflow before the clamp. From lane 150, a
    // delta of 100 ends at 200.
    const int64_t lane = int64_t{chaseLane} + delta;
    chaseLane = static_cast<int32_t>(std::clamp<int64_t>(lane, -kChaseLaneLimit, kChaseLaneLimit));
}

void CMainCharacter::ResetChase() {
    chaseLane = 0;
    chaseRunVariant = 0;
}

// --- Dock queries ---

int32_t CMainCharacter::GetDockMoveTarget(int32_t* ownerId) const {
    return DockWithOwner(dockMoveTargetId, ownerId);
}

int32_t CMainCharacter::GetDockAt(int32_t* ownerId) const {
    return DockWithOwner(dockAtId, ownerId);
}

int32_t CMainCharacter::GetLastDock(int32_t* ownerId) const {
    return DockWithOwner(lastDockId, ownerId);
}

int32_t CMainCharacter::GetPerchDock(int32_t* ownerId) const {
    // The stored perch id counts only while the graph is in the perch node, so one left from an
    // earlier perch is not reported.
    if (graph == nullptr || graph->GetCurrentLeafType() != kPerchNodeType) {
        return -1;
    }
    return DockWithOwner(perchDockId, ownerId);
}

bool CMainCharacter::IsPerchedAt(int32_t id) const {
    if (graph == nullptr || graph->GetCurrentLeafType() != kPerchNodeType) {
        return false;
    }
    // -1 asks whether the hero is perched at all, and is answered without looking at the dock
    // point.
    if (id == -1) {
        return true;
    }
    const CDockPoint* dock = DockPointOf(perchDockId);
    if (dock == nullptr) {
        return false;
    }
    if (id == perchDockId) {
        return true;
    }
    // The id may also name the object that carries the point: perched on point 12 riding on object
    // 340, both 12 and 340 give true. A fixed point has no owner and matches by its own id alone.
    const int32_t owner = DockOwnerId(*dock);
    return owner != -1 && owner == id;
}

bool CMainCharacter::IsDownOrReviving() const {
    if (const auto* ownCombat = dynamic_cast<const CCharacterCombat*>(combat.get())) {
        // Where the component has `hp`, that alone decides; `combatValue` is read only for other
        // kinds of combat component. With no component at all, the answer rests on the item effect
        // below.
        if (ownCombat->hp <= 0.0f) {
            return true;
        }
    } else if (combat != nullptr && combat->combatValue <= 0) {
        return true;
    }
    return IsItemEffectActive(8);
}
