/*
 * Drives a host object along a chain of chase waypoints, runs the hero's tug between lanes on top
 * of it, and adds a wall climb and an invulnerable dash. Plan reads the waypoint named by the
 * host's linkedObjectId and chooses a straight, shortened or curved stretch; Step then moves the
 * host on each update and reports its progress through chaseMode, which Exit sets to 5. The lane
 * chase reuses that movement and shifts the hero's chaseLane, from which a table picks his lane
 * and clip. The climb heads for the same linked waypoint but steers by ray tests, and the dash
 * depends on neither.
 */
#include "chase_states.h"

#include <cmath>
#include <limits>

#include "combat.h"
#include "fight_states.h"
#include "game_random.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "vertix/logger.h"

namespace {

// Serves as the arrival test, and as the distance below which the host is placed on its target
// instead of being sent there by a line.
constexpr float kArrivalRange = 150.0f;
constexpr int32_t kBossA = 40013;
constexpr int32_t kBossB = 40019;
constexpr int32_t kCarrierA = 50008;
constexpr int32_t kCarrierB = 50009;
// These three are projectile kinds for FireAt and also the values kept in jumpKind, where -1 means
// that Step has not fired on this stretch.
constexpr int32_t kLineProjectile = 4;
constexpr int32_t kSmallJump = 17;
constexpr int32_t kHighJump = 18;
constexpr int32_t kChaseMovePad = 8;
constexpr int32_t kChaseJumpButton = 11;
constexpr float kOtherHostDistance = 1000.0f;

// Gives null both for an id with no live object and for an object that is not a waypoint.
CChaseWaypoint* WaypointById(int32_t id) {
    return dynamic_cast<CChaseWaypoint*>(LiveObjectById(id));
}

// An attribute of the object library by key, as a distance or speed.
float Attribute(int32_t key) {
    return static_cast<float>(GameObjectNumber(key));
}

float LeadDistance(int32_t typeId) {
    return typeId == kBossA ? Attribute(3) : typeId == kBossB ? Attribute(28) : kOtherHostDistance;
}

// Hosts other than the two bosses use the same 1000 as a speed here and as a lead distance above.
float DefaultChaseSpeed(int32_t typeId) {
    return typeId == kBossA ? Attribute(4) : typeId == kBossB ? Attribute(29) : kOtherHostDistance;
}

void FaceNow(CGameObject& object, const Vec3& direction) {
    object.FaceDirection(direction, 0);
}

// Fires a numbered projectile of the host's combat component at `aim`.
void FireAt(CGameObject& host, int32_t kind, CGameObject* target, const Vec3& aim) {
    // A host without a character combat component fires nothing.
    auto* combat = dynamic_cast<CCharacterCombat*>(host.combat.get());
    if (combat == nullptr) {
        return;
    }
    float point[3] = {aim.x, aim.y, aim.z};
    combat->FireProjectile(kind, target, point);
}

// A lane button counts while a touch is down on it: the HUD's own touch
// buttons never set the plain button record's held byte.
bool IsControlHeld(int32_t index) {
    const CControlBtn* button = GetIngameHudControlBtn(index);
    return button != nullptr && button->held != 0;
}

// The pull drift's sign when neither the pull nor a forced drift gives one.
int32_t RandomSign() {
    // Only a remainder of 0 is tested, so the result is a valid sign for any number drawn.
    return GameRand() % 2 == 0 ? 1 : -1;
}

// One way out of a lane. The band, both ends included, is tested against the previous pull and the
// limit against the present one, so a row fires on the crossing: in lane 0 a pull going from 40 to
// 52 meets the limit of 50 and leads to lane 1.
struct LaneChange {
    int32_t lane;
    int32_t bandLow;
    int32_t bandHigh;
    // Fires when the pull reaches `limit` from inside the band: upward when
    // `rising`, else downward.
    bool rising;
    int32_t limit;
    const char* clip;
    int32_t newLane;
};

// Going out and coming back use different limits, which keeps a pull that hovers at one value from
// flipping lanes: lane 0 gives way to 1 at 50, but 1 returns to 0 only at 0. A previous pull
// outside the lane's band matches no row, and lanes 3 and -3 have none, so StepLanes cannot lead
// out of them.
constexpr LaneChange kLaneChanges[] = {
    {0, -49, 49, false, -50, "duruduver_borax_chase_run_middle_to_left01", -1},
    {0, -49, 49, true, 50, "duruduver_borax_chase_run_middle_to_right01", 1},
    {1, 1, 99, true, 100, "duruduver_borax_chase_run_right01_to_02", 2},
    {1, 1, 99, false, 0, "duruduver_borax_chase_run_right01_pull", 0},
    {2, 51, 149, true, 150, "duruduver_borax_chase_run_right_fail", 3},
    {2, 51, 149, false, 50, "duruduver_borax_chase_run_right02_pull", 1},
    {-1, -99, -1, true, 0, "duruduver_borax_chase_run_left01_pull", 0},
    {-1, -99, -1, false, -100, "duruduver_borax_chase_run_left01_to_02", -2},
    {-2, -149, -51, true, -50, "duruduver_borax_chase_run_left02_pull", -1},
    {-2, -149, -51, false, -150, "duruduver_borax_chase_run_left_fail", -3},
};

// The running clip of a lane once its change clip has ended; null for the
// two failed lanes.
const char* LaneRunClip(int32_t lane, bool& loop) {
    loop = false;
    switch (lane) {
        case -2:
            loop = true;
            return "duruduver_borax_chase_run_left02_loop";
        case -1:
            return "duruduver_borax_chase_run_left02_loop";
        case 0:
            return "duruduver_borax_chase_run_forward";
        case 1:
            return "duruduver_borax_chase_run_right01_loop";
        case 2:
            return "duruduver_borax_chase_run_right02_loop";
        default:
            return nullptr;
    }
}

}  // namespace

std::vector<Vec3> ChaseCurve(const Vec3& start, const Vec3& waypoint, const Vec3& next) {
    const Vec3 a = waypoint - start;
    const Vec3 b = next - start;
    // About one point per hundred units, rounded down: 750 units give n = 7 and eight points, both
    // ends included.
    const int32_t n = static_cast<int32_t>(a.getLength() * 0.01f);
    // t = i / n has no points to give below a hundred units; the host then
    // steps straight onto the waypoint.
    if (n <= 0) {
        return {waypoint};
    }
    std::vector<Vec3> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        points.push_back(start + a * (0.8f * t) + (a * 1.4f - b * 0.8f) * (t * t) +
                         (b * 0.8f - a * 1.2f) * (t * t * t));
    }
    return points;
}

// Reports changes only, so a host that waits many updates in one mode notifies its graph once.
void SetChaseMode(CGameObject& host, int32_t mode) {
    if (host.chaseMode != mode) {
        host.chaseMode = mode;
        host.OnChaseModeChanged(mode);
    }
}

// --- Waypoint chase ---

CChaseWaypoint* CStateChaseJump::Waypoint() const {
    // Looked up by id on each call rather than kept as a pointer, so a waypoint removed during the
    // chase comes back as null.
    return WaypointById(waypointId);
}

// Prepares one stretch and resets what Step counts. Without a waypoint it returns false with
// noWaypoint set, which turns Step into a no-op, and leaves chaseMode as it was.
bool CStateChaseJump::Plan(CGameObject& host) {
    path.clear();
    pathIndex = 0;
    timeAtWaypoint = 0;
    CChaseWaypoint* w = WaypointById(host.linkedObjectId);
    waypointId = w != nullptr ? w->id : -1;
    noWaypoint = w == nullptr;
    if (w == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "chase: object %d has no waypoint %d to head for",
                     host.id, host.linkedObjectId);
        return false;
    }
    waitTime = w->waitTime;
    travelKind = w->travelKind;
    speed = w->speed;
    if (w->forcedSkill != 0) {
        host.heldSkillId = w->forcedSkill;
    }
    targetPoint = w->position;
    // A curve needs the waypoint after this one to bend toward; when that is not live the stretch
    // falls back to kind 0, a straight run.
    if (travelKind == 2) {
        if (const CGameObject* next = LiveObjectById(w->nextWaypointId)) {
            path = ChaseCurve(host.position, w->position, next->position);
        } else {
            travelKind = 0;
        }
    } else if (travelKind == 1) {
        const float lead = LeadDistance(host.typeId);
        const Vec3 toWaypoint = w->position - host.position;
        // Kind 1 covers a long way in pieces. With a lead of 1000, a waypoint 2000 away gives a
        // target 1000 ahead, while one 1400 away is taken directly; the factor 1.5 avoids leaving
        // a very short last piece.
        if (toWaypoint.getLength() > 1.5f * lead) {
            targetPoint = host.position + UnitOrZero(toWaypoint) * lead;
        }
    }
    // Reported even when it was 0 already: the graph starts its waypoint.
    host.chaseMode = 0;
    host.OnChaseModeChanged(0);
    startPoint = host.position;
    if (host.motion != nullptr) {
        const Vec3 direction = UnitOrZero(targetPoint - host.position);
        host.motion->SetDirection(direction);
        FaceNow(host, direction);
        // For these two host types the hero is turned along with the host.
        if (host.typeId == kCarrierA || host.typeId == kCarrierB) {
            if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
                FaceNow(*hero, direction);
            }
        }
        // Only -1 asks for the default; any other value, 0 included, is used as the speed.
        const float value =
            w->speed == -1 ? DefaultChaseSpeed(host.typeId) : static_cast<float>(w->speed);
        host.motion->SetMaxSpeed(false, value);
        host.motion->SetSpeed(value);
    }
    if (w->lineFlag == 1) {
        if ((targetPoint - startPoint).getLength() >= kArrivalRange) {
            FireAt(host, kLineProjectile, nullptr, targetPoint);
        } else {
            host.SetPosition(targetPoint);
        }
    }
    // Allows Step one shot on this stretch. The line fired just above is not recorded here and
    // does not use it up.
    jumpKind = -1;
    return true;
}

void CStateChaseJump::Step(int32_t dt, CGameObject& host) {
    if (noWaypoint) {
        return;
    }
    const Vec3 toTarget = targetPoint - host.position;
    // Within one unit the old direction stays, since the remainder is too short to give a steady
    // one.
    if (host.motion != nullptr && toTarget.getLength() > 1.0f) {
        host.motion->SetDirection(UnitOrZero(toTarget));
    }
    // On a curve the points themselves move the host, so the speed is held at 0 to keep the motion
    // component from adding its own travel. One point is used per update, whatever dt is.
    if (travelKind == 2) {
        if (host.motion != nullptr) {
            host.motion->SetSpeed(0.0f);
        }
        const auto index = static_cast<size_t>(pathIndex);
        if (pathIndex >= 0 && index < path.size()) {
            host.SetPosition(path[index]);
            // The last point has no successor to look along, so host and hero keep the facing of
            // the segment before it.
            if (index + 1 < path.size()) {
                Vec3 along = path[index + 1] - path[index];
                along.z = 0.0f;
                FaceNow(host, along);
                if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
                    FaceNow(*hero, along);
                }
            }
        }
        // Runs on past the end of the path. No point is set from then on, and the arrival test
        // below takes over because the last point is the target.
        ++pathIndex;
    }
    // While the boss's jump clip plays, everything below waits, arrival included. Once it is done,
    // a host still 150 or more away is put on the target, so the jump ends there however far the
    // clip carried it.
    if ((jumpKind == kSmallJump || jumpKind == kHighJump) && host.typeId == kBossB &&
        host.GetCurrentAnimationName() ==
            (jumpKind == kSmallJump ? "combat_chase_small_jump" : "combat_chase_high_jump")) {
        if (!host.IsAnimationDone()) {
            return;
        }
        if ((targetPoint - host.position).getLength() >= kArrivalRange) {
            host.SetPosition(targetPoint);
        }
    }
    if ((targetPoint - host.position).getLength() < kArrivalRange) {
        // The time is still 0 on the first update after arrival, which is when the speed is
        // stopped; the position is set again on each later one.
        if (timeAtWaypoint == 0 && host.motion != nullptr) {
            host.motion->SetSpeed(0.0f);
        }
        host.SetPosition(targetPoint);
        host.ApplyMovement();
        timeAtWaypoint += dt;
        const CChaseWaypoint* w = Waypoint();
        // The target may be only a piece of the way, so the real waypoint is measured separately:
        // modes 2 and 4 mean the host is at it, 1 and 3 that it stands at a point in between.
        const bool near = w != nullptr && host.GetDistanceTo(*w) < kArrivalRange;
        int32_t mode = near ? 2 : 1;
        // Modes 3 and 4 say that the wait is over. With a waitTime of 500 and updates of 16 ms,
        // the 31st update has 496 and still waits, the 32nd has 512 and changes the mode. A
        // waitTime of 0 is over on arrival, and -1 never is.
        if (waitTime != -1 && timeAtWaypoint >= waitTime) {
            mode = near ? 4 : 3;
        }
        SetChaseMode(host, mode);
        return;
    }
    // One shot per stretch: once jumpKind is set, nothing more is fired until the next Plan.
    if (jumpKind != -1) {
        return;
    }
    if (host.typeId == kBossA && host.GetDistanceToPlayer() < Attribute(6)) {
        FireAt(host, kLineProjectile, nullptr, targetPoint);
        jumpKind = kLineProjectile;
    } else if (host.typeId == kBossB && host.GetDistanceToPlayer() < Attribute(24)) {
        const float j = (targetPoint - host.position).getLength();
        // The distance left picks the jump: none up to attribute 25, the small one up to 26, the
        // high one up to 27 and none beyond. When no jump fits, jumpKind stays -1 and the test is
        // repeated on the next update.
        if (j > Attribute(25)) {
            if (j <= Attribute(26)) {
                FireAt(host, kSmallJump, &host, targetPoint);
                jumpKind = kSmallJump;
            } else if (j <= Attribute(27)) {
                FireAt(host, kHighJump, &host, targetPoint);
                jumpKind = kHighJump;
            }
        }
    }
}

void CStateChaseJump::Enter(IScriptHost& host, bool) {
    if (auto* object = dynamic_cast<CGameObject*>(&host)) {
        Plan(*object);
    }
}

void CStateChaseJump::Update(int32_t dt, IScriptHost& host) {
    if (auto* object = dynamic_cast<CGameObject*>(&host)) {
        Step(dt, *object);
    }
}

void CStateChaseJump::Exit(IScriptHost& host, bool) {
    auto* object = dynamic_cast<CGameObject*>(&host);
    if (object == nullptr) {
        return;
    }
    // A host that leaves part way, in mode 0, gives up its forced skill. In modes 1 and 3 it keeps
    // it, because the same waypoint is still ahead.
    bool release = true;
    if (object->chaseMode == 2 || object->chaseMode == 4) {
        // The next stretch keeps the skill when it forces the same one.
        const CChaseWaypoint* current = WaypointById(object->linkedObjectId);
        const CChaseWaypoint* next =
            current != nullptr ? WaypointById(current->nextWaypointId) : nullptr;
        // Reading current is sound here because next can be non-null only when current was.
        release = next == nullptr || next->forcedSkill != current->forcedSkill;
    } else if (object->chaseMode == 1 || object->chaseMode == 3) {
        release = false;
    }
    if (release) {
        object->heldSkillId = 0;
    }
    // Has to come last, since the choice above depends on the mode the stretch ended in.
    SetChaseMode(*object, 5);
}

// --- Lane chase ---

void CStateChaseRun::Enter(IScriptHost& host, bool isNew) {
    // Plans the stretch first; the drift below needs the travelKind and waypoint it stores.
    CStateChaseJump::Enter(host, isNew);
    if (noWaypoint) {
        return;
    }
    CMainCharacter* hero = CMainCharacter::GetInstance();
    auto* object = dynamic_cast<CGameObject*>(&host);
    const int32_t forceChange = HeroCombatSettingInt("Borax", "ForceChangeNum");
    stepCounter = 0;
    laneChanging = false;
    if (hero == nullptr) {
        return;
    }
    // Starts from the present pull, so the first StepLanes does not see a crossing against a value
    // from an earlier stretch.
    previousPull = hero->chaseLane;
    hero->tugDrift = 0;
    const CChaseWaypoint* w = Waypoint();
    const CGameObject* next = w != nullptr ? LiveObjectById(w->nextWaypointId) : nullptr;
    if (travelKind != 2 || next == nullptr || object == nullptr || object->motion == nullptr) {
        return;
    }
    // The turn from the present course to the one after the waypoint, brought into 0 to 360. A
    // course of 350 followed by one of 10 gives -340, which becomes 20; being no more than 180, it
    // sets the drift to -forceChange, toward the left lanes.
    float r = ClockwiseAngle(next->position - w->position) -
              ClockwiseAngle(object->motion->GetMoveDirection());
    if (r < 0.0f) {
        r += 360.0f;
    }
    // The side clips "combat_chase_run_right" and "..._left" go to a
    // positioned play that the animation components leave empty.
    hero->tugDrift = r > 180.0f ? forceChange : -forceChange;
}

void CStateChaseRun::Update(int32_t dt, IScriptHost& host) {
    CStateChaseJump::Update(dt, host);
    if (noWaypoint) {
        return;
    }
    if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
        StepLanes(*hero);
    }
}

void CStateChaseRun::StepLanes(CMainCharacter& hero) {
    // Counts updates, not time: the drift acts on every third one, while held buttons act on each.
    if (++stepCounter >= 3) {
        stepCounter = 0;
        // A forced drift from a curve replaces the natural one. The natural one pushes away from
        // the middle, so a pull left alone grows: with a PerFrameSub of 2, a pull of 10 is shifted
        // by 2 and one of -10 by -2.
        if (hero.tugDrift != 0) {
            hero.ShiftChaseLane(hero.tugDrift);
        } else {
            const int32_t sub = HeroCombatSettingInt("Borax", "PerFrameSub");
            const int32_t sign =
                hero.chaseLane > 0 ? 1 : hero.chaseLane < 0 ? -1 : RandomSign();
            hero.ShiftChaseLane(sign * sub);
        }
    }
    const int32_t press = HeroCombatSettingInt("Borax", "PressAdd");
    if (IsControlHeld(kChaseMovePad)) {
        hero.ShiftChaseLane(-press);
    }
    if (IsControlHeld(kChaseJumpButton)) {
        hero.ShiftChaseLane(press);
    }
    // Comes before the lane test, so a change that starts in this same update plays its clip last
    // and is not covered by the running clip.
    if (laneChanging && hero.IsAnimationDone()) {
        laneChanging = false;
        bool loop = false;
        if (const char* clip = LaneRunClip(hero.chaseRunVariant, loop)) {
            hero.PlayAnimation(clip, loop, true, 0);
        }
    }
    const int32_t p = hero.chaseLane;
    const int32_t q = previousPull;
    for (const LaneChange& change : kLaneChanges) {
        if (change.lane != hero.chaseRunVariant || q < change.bandLow || q > change.bandHigh) {
            continue;
        }
        if (change.rising ? p >= change.limit : p <= change.limit) {
            hero.PlayAnimation(change.clip, false, true, 0);
            hero.chaseRunVariant = change.newLane;
            laneChanging = true;
            // At most one lane per update. Without the break, a pull jumping from 40 to 110 would
            // match the first row of lane 1 in the same pass and skip that lane's clip.
            break;
        }
    }
    // Stored after the table has been read, since the rows compare this update's pull with the
    // last one.
    previousPull = p;
}

// --- Climbing chase ---

void CStateChaseClimb::Enter(IScriptHost& host, bool) {
    auto* object = dynamic_cast<CGameObject*>(&host);
    if (object != nullptr && object->motion != nullptr) {
        // Zero fall speed and zero gravity leave the host hanging, so only the velocity set in
        // Update moves it.
        object->motion->SetSpeedAndAcceleration(0, 0);
    }
    blocked = false;
    // Beyond both timed phases in Update, so straight up and straight ahead are used only after a
    // wall has been cleared.
    timer = 1000;
    // The climb heads for the host's current waypoint, so that a graph
    // sends it up a wall by naming one; without a waypoint it only hangs
    // there, inactive.
    if (object != nullptr) {
        if (const CChaseWaypoint* w = WaypointById(object->linkedObjectId)) {
            targetX = w->position.x;
            targetY = w->position.y;
            climbActive = true;
        }
    }
}

void CStateChaseClimb::Update(int32_t dt, IScriptHost& host) {
    auto* object = dynamic_cast<CGameObject*>(&host);
    if (object == nullptr) {
        return;
    }
    CMotionComponent* motion = object->motion.get();
    if (motion != nullptr) {
        motion->SetMaxSpeed(false, kClimbSpeed);
    }
    object->PlayAnimation("idle", true, false, 0);
    ICollisionWorld* collision = CGameObject::Services().collision;
    if (climbActive && motion != nullptr) {
        // Only x and y lead the way; the height comes from the ray tests alone.
        Vec3 f(targetX - object->position.x, targetY - object->position.y, 0.0f);
        f = UnitOrZero(f);
        FaceNow(*object, f);
        const Vec3 e = object->GetRootBonePosition();
        const Vec3 up(0.0f, 0.0f, 150.0f);
        // Without a collision world each ray counts as a miss. The host's own body is left out, or
        // rays starting inside it could hit it.
        auto hits = [&](const Vec3& from, const Vec3& to) {
            Vec3 point;
            Vec3 normal;
            return collision != nullptr &&
                   collision->RayTestIgnoring(from, to, motion->group, motion->mask, point, normal,
                                              motion->GetCollisionObject(), nullptr);
        };
        // Two rays look 1000 units ahead, from 150 below and 150 above the root bone, and two look
        // down to tell ground within 250 from ground within 600.
        const bool low = hits(e - up, e - up + f * 1000.0f);
        const bool high = hits(e + up, e + up + f * 1000.0f);
        const bool nearGround = hits(e, e - Vec3(0.0f, 0.0f, 250.0f));
        const bool farGround = !nearGround && hits(e, e - Vec3(0.0f, 0.0f, 600.0f));
        // Remembers that the lower ray met a wall. The first update in which it is free again
        // restarts the timer, which opens the climb over the edge.
        if (low) {
            blocked = true;
            blockedPosition = object->position;
        } else if (blocked) {
            blocked = false;
            timer = 0;
        }
        const Vec3 h = object->GetPlanarHeading();
        // For a unit heading this points about 84 degrees upward, keeping a slight push toward the
        // wall.
        const Vec3 steepUp = UnitOrZero(h + Vec3(0.0f, 0.0f, 9.0f));
        Vec3 direction;
        // The order is the priority. A wall ahead means climbing; after it ends the host goes
        // straight up for half a second and then forward for another half to get over the edge.
        // Later the ground decides: it rises within 250, flies level within 600 and otherwise
        // comes down steeply.
        if (low || high) {
            direction = steepUp;
        } else if (timer <= 499) {
            direction = Vec3(0.0f, 0.0f, 1.0f);
        } else if (timer <= 999) {
            direction = h;
        } else if (nearGround) {
            direction = steepUp;
        } else if (farGround) {
            direction = h;
        } else {
            direction = UnitOrZero(h + Vec3(0.0f, 0.0f, -9.0f));
        }
        motion->SetVelocity(direction * kClimbSpeed);
    }
    // Added after the choice, so the update that clears the wall still sees 0.
    timer += dt;
}

// --- Quick-time move ---

void CStateQte::Enter(IScriptHost& host, bool) {
    auto* object = dynamic_cast<CGameObject*>(&host);
    if (object == nullptr) {
        return;
    }
    Vec3 h = object->GetPlanarHeading();
    // Node parameter 1 is the direction, 2 the duration and 0 whether to turn the host into the
    // dash.
    directionKind = NodeParam(1);
    duration = NodeParam(2);
    const bool face = NodeParam(0) != 0;
    if (object->IsPlayer()) {
        // For the player -1 means the side stored in LastQTEDir, where 1 gives kind 1 and anything
        // else kind 0. Another host keeps -1 and dashes in its previous direction.
        if (directionKind == -1) {
            directionKind = object->GetVariableInt(ScriptVarName("LastQTEDir")) == 1 ? 1 : 0;
        }
        // A dash away from the nearest bullet, across its path.
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        const CGameObject* nearest = nullptr;
        float best = std::numeric_limits<float>::max();
        if (manager != nullptr) {
            for (const int32_t id : manager->IterateAll().ids) {
                const CGameObject* other = manager->GetObject(id);
                if (other == nullptr || other == object || !other->IsBullet()) {
                    continue;
                }
                const float d = other->GetDistanceTo(*object);
                if (d < best) {
                    best = d;
                    nearest = other;
                }
            }
        }
        Vec3 v = nearest != nullptr ? object->position - nearest->position : Vec3();
        v.z = 0.0f;
        v = UnitOrZero(v);
        // With no bullet, or one straight above or below, the flat vector is zero and the player's
        // own heading stays the base.
        if (v.getLengthSQ() > 0.0f) {
            const IObjectCamera* camera = CGameObject::Services().camera;
            const Vec3 look =
                camera != nullptr ? camera->GetTarget() - camera->GetPosition() : Vec3();
            // Turned so that it never points against the camera's look; a bullet from the front
            // and one from behind then give the same sides for kinds 0 and 1.
            h = v.dotProduct(look) >= 0.0f ? v : -v;
        }
    }
    // Quarter turns of the base: with h = (1, 0), kind 0 gives (0, 1), 1 gives (0, -1), 2 goes
    // along h and 3 against it.
    switch (directionKind) {
        case 0:
            moveDirection = Vec3(-h.y, h.x, h.z);
            break;
        case 1:
            moveDirection = Vec3(h.y, -h.x, h.z);
            break;
        case 2:
            moveDirection = h;
            break;
        case 3:
            moveDirection = -h;
            break;
        default:
            // The previous visit's direction.
            break;
    }
    elapsed = 0;
    if (object->motion != nullptr) {
        object->motion->SetDirection(moveDirection);
        object->motion->SetSpeed(object->motion->GetMaxSpeed());
    }
    if (auto* combat = dynamic_cast<CCharacterCombat*>(object->combat.get())) {
        // Lasts until Exit and not just for the duration, so the host stays protected while it
        // stands after the dash.
        combat->SetInvulnerable(true);
    }
    Vec3 flat(moveDirection.x, moveDirection.y, 0.0f);
    // The unit vector's length is either 1 or 0, so this only rules out a direction with no flat
    // part to face.
    if (face && UnitOrZero(flat).getLengthSQ() > 0.1f) {
        object->FaceDirection(flat, 100);
    }
}

void CStateQte::Update(int32_t dt, IScriptHost& host) {
    elapsed += dt;
    auto* object = dynamic_cast<CGameObject*>(&host);
    // Stops the dash but does not end the state. The test is strict: with a duration of 300 and
    // updates of 100 ms, the speed drops on the fourth update, at 400.
    if (elapsed > duration && object != nullptr && object->motion != nullptr) {
        object->motion->SetSpeed(0.0f);
    }
}

void CStateQte::Exit(IScriptHost& host, bool) {
    auto* object = dynamic_cast<CGameObject*>(&host);
    if (object == nullptr) {
        return;
    }
    if (auto* combat = dynamic_cast<CCharacterCombat*>(object->combat.get())) {
        // Undoes what Enter switched on; a way out of the state that skipped this would leave the
        // host invulnerable.
        combat->SetInvulnerable(false);
    }
}
