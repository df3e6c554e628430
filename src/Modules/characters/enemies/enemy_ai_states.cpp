// The laser and thunder states of the electric boss and the rush state of
// the charging boss.
#include "enemy_ai_states.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include "bosses/boss_borax.h"
#include "bosses/boss_brimlar.h"
#include "game_random.h"
#include "graph_node_records.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/hero_state.h"

namespace {

// Null when the host is not this kind of boss; the rush state then does nothing in Enter and
// Update.
CBossBorax* RushHost(IScriptHost& host) {
    return dynamic_cast<CBossBorax*>(CGameObject::FromHost(&host));
}

CBossBrimlar* LaserHost(IScriptHost& host) {
    return dynamic_cast<CBossBrimlar*>(CGameObject::FromHost(&host));
}

// The point turned about the centre's vertical axis by `degrees`
// (counter-clockwise seen from above); its height is kept.
Vec3 TurnAbout(const Vec3& point, const Vec3& centre, float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    // The point is moved so that the centre is the origin, turned, and moved back. With a zero
    // centre the same function turns plain directions, as PlaceBeamEnds does.
    return centre + RotateAbout(point - centre, Vec3(0.0f, 0.0f, 1.0f), radians);
}

// The beam end dropped onto the ground straight below it; kept where it is
// when there is no ground to hit (a zero point would aim the beam at the
// world's origin).
Vec3 DropToGround(CBossBrimlar& boss, const Vec3& end) {
    constexpr float kGroundSearchDepth = -50000.0f;
    const Vec3 hit = boss.RayCast(end, Vec3(end.x, end.y, kGroundSearchDepth), -1, -1, nullptr);
    return hit.getLengthSQ() > 0.0f ? hit : end;
}

// Counts a laser state's time down; once it is used up the beams go out and
// the graph is told by battle role 0 (on every frame from then on).
bool LaserTimeLeft(CBossBrimlar& boss, int32_t& remaining, int32_t dt) {
    // Time that is used up stays so: it is not counted on into overflow.
    if (remaining > 0) {
        remaining -= dt;
    }
    // Tested again after the subtraction, so the state ends in the very frame that uses up the
    // time: 10 ms left and a dt of 16 give -6, and the beams go out now.
    if (remaining > 0) {
        return true;
    }
    boss.StopLaserEffects();
    boss.battleRole = 0;
    return false;
}

}  // namespace

// --- CStateLaserSweep ---

float CStateLaserSweep::SweepAngle(int32_t dt, float speed, float circumference) {
    // 0.36 is 360 degrees per circumference over 1000 ms per second.
    if (!(circumference > 0.0f)) {
        return 0.0f;
    }
    // Speed runs along the circle, so a wider circle turns more slowly. At speed 100,
    // circumference 3600 and dt 20 the beam covers 2 units, which is 0.2 degrees.
    return static_cast<float>(dt) * 0.36f * speed / circumference;
}

// Places the ends relative to the direction of the hero: mode 1 puts A 60 degrees clockwise of it,
// mode 2 puts B 60 degrees counter-clockwise, and mode 3 puts the two on opposite sides, 90
// degrees either way. Without a hero the direction stays zero and the ends fall below the boss.
void CStateLaserSweep::PlaceBeamEnds(CBossBrimlar& boss, float r) {
    Vec3 d;
    if (const CGameObject* hero = CGameObject::Player()) {
        d = Vec3(hero->position.x - boss.position.x, hero->position.y - boss.position.y, 0.0f);
        d.normalize();
    }
    const float a = mode == 3 ? -90.0f : 60.0f;
    if (mode == 1 || mode == 3) {
        // This changes d itself, and mode 3 relies on it below: d is now at +90 degrees, and
        // turning it by 2 * -90 brings B to -90.
        d = TurnAbout(d, Vec3(), -a);
        beamEndA = DropToGround(boss, boss.position + d * r);
    }
    if (mode == 2 || mode == 3) {
        beamEndB =
            DropToGround(boss, boss.position + TurnAbout(d, Vec3(), mode == 2 ? a : 2.0f * a) * r);
    }
}

// In modes 1 and 2 the single end turns towards the side where the hero stood on Enter; in mode 3
// both turn the same way and stay opposite. The turn keeps height, so the ends stay at the ground
// height found on Enter.
float CStateLaserSweep::SweepBeamEnds(const Vec3& centre, int32_t dt) {
    const float angle = SweepAngle(dt, laserSpeed, circumference);
    if (mode == 1 || mode == 3) {
        beamEndA = TurnAbout(beamEndA, centre, angle);
    }
    if (mode == 2 || mode == 3) {
        beamEndB = TurnAbout(beamEndB, centre, mode == 2 ? -angle : angle);
    }
    return angle;
}

void CStateLaserSweep::Enter(IScriptHost& host, bool /*isNew*/) {
    CBossBrimlar* boss = LaserHost(host);
    if (boss == nullptr) {
        return;
    }
    // Read before PlaceBeamEnds, which chooses the ends by mode; StartLaser in turn needs the ends
    // already placed.
    mode = boss->laserMode;
    const float r = static_cast<float>(boss->battleRange);
    PlaceBeamEnds(*boss, r);
    boss->StartLaser(beamEndA, beamEndB);
    laserSpeed = boss->GetLaserSpeed();
    circumference = r * 2.0f * std::numbers::pi_v<float>;
    remaining = boss->GetLaserDuration();
    if (mode == 3) {
        // Durations are data: a doubled one is held within the type.
        remaining = remaining > INT32_MAX / 2 ? INT32_MAX : remaining * 2;
    }
}

void CStateLaserSweep::Update(int32_t dt, IScriptHost& host) {
    CBossBrimlar* boss = LaserHost(host);
    if (boss == nullptr) {
        return;
    }
    // Once time is up the beams have been put out, so UpdateLaser must not follow in that frame or
    // later.
    if (LaserTimeLeft(*boss, remaining, dt)) {
        SweepBeamEnds(boss->position, dt);
        boss->UpdateLaser(beamEndA, beamEndB);
    }
}

void CStateLaserSweep::Exit(IScriptHost& /*host*/, bool /*clearTimes*/) {
    remaining = 0;
    laserSpeed = 0.0f;
    mode = 0;
}

// --- CStateThunderStrikes ---

void CStateThunderStrikes::Enter(IScriptHost& /*host*/, bool /*isNew*/) {
    strikesLeft = strikeCount;
}

// Each strike has two steps: a cue marks the ground under the hero, then the timer runs and the
// strike hits that mark, wherever the hero has gone since.
void CStateThunderStrikes::Update(int32_t dt, IScriptHost& host) {
    CBossBrimlar* boss = LaserHost(host);
    if (boss == nullptr) {
        return;
    }
    // A cue is ignored while a strike is still falling, so the marked point cannot move under it.
    if (boss->thunderCue && aimTimer <= 0) {
        if (CGameObject* hero = CGameObject::Player()) {
            strikePoint = hero->position;
            // Puts the mark on the ground even when the hero is in the air.
            strikePoint.z -= hero->GetHeightAboveGround(0.0f);
            boss->MarkThunderTarget(strikePoint);
            // A fall delay below 1 ms would never be counted down, and the
            // state would wait for a strike that never comes.
            aimTimer = std::max(boss->fallDelay, 1);
            boss->ClearAttackPrompts();
        }
    }
    if (aimTimer >= 1) {
        // The frame that sets the mark already counts: a delay of 500 with a dt of 20 strikes on
        // the 25th frame, the marking one included.
        aimTimer -= dt;
        if (aimTimer <= 0) {
            boss->StrikeThunder(strikePoint);
            --strikesLeft;
        }
    }
    // The graph is told through the role, as in LaserTimeLeft, and again on every further frame in
    // this state.
    if (strikesLeft <= 0) {
        boss->battleRole = 0;
    }
}

// --- CStateLaserChase ---

void CStateLaserChase::Enter(IScriptHost& host, bool /*isNew*/) {
    CBossBrimlar* boss = LaserHost(host);
    if (boss == nullptr) {
        return;
    }
    // The fraction is dropped here: 99.9 becomes 99.
    laserSpeed = static_cast<int32_t>(boss->GetLaserSpeed());
    remaining = boss->GetLaserDuration();
    beamEnd = boss->thunderTarget;
    // Both beams get the same end, so they meet in one point throughout the chase.
    boss->StartLaser(beamEnd, beamEnd);
}

void CStateLaserChase::Update(int32_t dt, IScriptHost& host) {
    CBossBrimlar* boss = LaserHost(host);
    if (boss == nullptr) {
        return;
    }
    if (!LaserTimeLeft(*boss, remaining, dt)) {
        return;
    }
    if (const CGameObject* hero = CGameObject::Player()) {
        // Gives no direction when the beam is already on the hero, where normalizing would have no
        // length to divide by. At speed 300 and dt 20 the end moves 6 units towards him. Without a
        // hero it rests while the time still runs down.
        const Vec3 toHero = UnitOrZero(hero->position - beamEnd);
        beamEnd += toHero * (static_cast<float>(laserSpeed) * static_cast<float>(dt) * 0.001f);
    }
    boss->UpdateLaser(beamEnd, beamEnd);
}

void CStateLaserChase::Exit(IScriptHost& /*host*/, bool /*clearTimes*/) {
    remaining = 0;
}

// --- CStateEnemyRush ---

CStateEnemyRush::CStateEnemyRush(const CGraphNodeData* node, int32_t nodeSpeed,
                                 const std::string& pathIds)
    : CObjectState(node), speed(nodeSpeed), pathId(PickPath(pathIds)) {}

// Splits the text at its commas and picks one piece at random: for "12,15,20" a random value of 7
// gives 7 % 3 = 1, thus 15. Even a text without a comma yields one piece, so the remainder is
// never taken by zero.
int32_t CStateEnemyRush::PickPath(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        pieces.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    const std::string& piece = pieces[static_cast<size_t>(GameRand()) % pieces.size()];
    return ReadLeadingInt(piece);
}

// Turns the control points into samples no more than one unit apart, up to kMaxSamplesPerLeg for
// each leg. An index into the result can then serve as distance travelled, which is how Update
// uses it.
std::vector<Vec3> CStateEnemyRush::SamplePath(const std::vector<Vec3>& controlPoints) {
    std::vector<Vec3> samples;
    if (controlPoints.empty()) {
        return samples;
    }
    for (size_t i = 0; i + 1 < controlPoints.size(); ++i) {
        const Vec3& a = controlPoints[i];
        const Vec3& b = controlPoints[i + 1];
        // A leg of 10.2 units gets 11 samples. A length that is not finite gets one, because
        // converting it to an integer would be undefined.
        const float length = a.getDistanceFrom(b);
        const int32_t count =
            std::isfinite(length)
                ? static_cast<int32_t>(std::fmin(std::ceil(length), float(kMaxSamplesPerLeg)))
                : 1;
        // Each leg holds its start but not its end, so a joint is not stored twice. A leg of zero
        // length still gives one sample, with t fixed at 0 to avoid dividing by zero.
        for (int32_t s = 0; s < std::max(count, 1); ++s) {
            const float t = count > 0 ? static_cast<float>(s) / static_cast<float>(count) : 0.0f;
            samples.push_back(a + (b - a) * t);
        }
    }
    // The last control point starts no leg and has to be added by itself.
    samples.push_back(controlPoints.back());
    return samples;
}

// Builds the path from the boss's present position through the chain of waypoints. A path id from
// the node is used as it is; without one the boss's own path is taken, and its rush counter
// decides on the extra points.
void CStateEnemyRush::Enter(IScriptHost& host, bool /*isNew*/) {
    CBossBorax* boss = RushHost(host);
    if (boss == nullptr) {
        return;
    }
    std::vector<Vec3> controls{boss->position};
    bool hasFinal = false;
    Vec3 final;
    if (pathId <= 0) {
        pathId = boss->rushPathId;
        const int32_t r = boss->rushCounter;
        if (r == 0) {
            hasFinal = true;
            final = boss->homePosition;
        }
        int32_t rushCount = 0;
        CBossBorax::ReadParam("RushCount", rushCount);
        // With a RushCount of 3, counters 0 and 1 first run through the hero's position and 2 does
        // not. Counter 0 also finishes at the home position, so both additions can apply to one
        // rush.
        if (r < rushCount - 1) {
            if (const CGameObject* hero = CGameObject::Player()) {
                controls.push_back(hero->position);
            }
        }
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    std::set<int32_t> seen;
    // The chain ends at an id below 1, a missing object, the length limit or a waypoint already
    // visited. A loop 5, 6, 5 therefore adds two points and stops.
    for (int32_t waypoint = pathId; manager != nullptr && waypoint > 0 && seen.size() < kMaxChain &&
                                    seen.insert(waypoint).second;) {
        const CGameObject* point = manager->GetObject(waypoint);
        if (point == nullptr) {
            break;
        }
        controls.push_back(point->position);
        waypoint = point->GetNextPathNodeId();
    }
    if (hasFinal) {
        controls.push_back(final);
    }
    path = SamplePath(controls);
    // The link holds the first waypoint's id during the rush; Update sets it to -1 once the end is
    // reached.
    boss->SetLinkedObject(pathId);
}

void CStateEnemyRush::Update(int32_t dt, IScriptHost& host) {
    CBossBorax* boss = RushHost(host);
    if (boss == nullptr || pathId < 1 || path.empty()) {
        return;
    }
    // Computed in double, so that a large speed or dt cannot overflow before the result is held to
    // the path's size. From 100, speed 1500 and dt 16 lead to 124.
    const double advanced = static_cast<double>(progress) + static_cast<double>(speed) * dt * 0.001;
    progress = advanced >= static_cast<double>(path.size()) ? static_cast<int32_t>(path.size())
                                                            : static_cast<int32_t>(advanced);
    Vec3 direction;
    const int32_t count = static_cast<int32_t>(path.size());
    // The last two samples count as the end: of 100 samples, index 97 is still a step and 98 goes
    // straight to the final point. The bound also keeps the look at progress + 1 inside the path,
    // and the signed count lets a path of one point fall through to the end.
    if (progress < count - 2) {
        const Vec3& at = path[static_cast<size_t>(progress)];
        boss->SetPosition(at);
        direction = path[static_cast<size_t>(progress) + 1] - at;
    } else {
        boss->SetPosition(path.back());
        // A path of one point has no last leg: the direction stays zero.
        if (count >= 2) {
            direction = path.back() - path[path.size() - 2];
        }
        boss->SetLinkedObject(-1);
    }
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
        if (boss->motion != nullptr) {
            boss->motion->SetDirection(direction);
        }
        // The motion gets the full direction, slope included, but the body turns only by its flat
        // part and so stays upright. A purely vertical direction leaves the facing as it was.
        Vec3 flat(direction.x, direction.y, 0.0f);
        if (flat.getLengthSQ() > 0.0f) {
            flat.normalize();
            boss->SetOrientation(flat, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
    }
}

void CStateEnemyRush::Exit(IScriptHost& /*host*/, bool /*clearTimes*/) {
    progress = 0;
    // The path picked in the constructor lasts for one run: entering this state object again finds
    // no id and takes the boss's own path.
    pathId = -1;
    path.clear();
}

// Returns null for a node type it does not know, which CreateState takes as the sign to ask the
// base object.
std::unique_ptr<CGraphState> CreateEnemyAiState(const CGraphNodeData& node) {
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(&node);
    // The node's numeric parameter and text.
    const int32_t number = common != nullptr ? common->actionParam1 : 0;
    switch (node.nodeType) {
        case CStateLaserSweep::kNodeType:
            return std::make_unique<CStateLaserSweep>(&node);
        case CStateThunderStrikes::kNodeType:
            // The node's number means something different for each state: here the count of
            // strikes, for the rush its speed. A node without the common record gives 0.
            return std::make_unique<CStateThunderStrikes>(&node, number);
        case CStateLaserChase::kNodeType:
            return std::make_unique<CStateLaserChase>(&node);
        case CStateEnemyRush::kNodeType:
            return std::make_unique<CStateEnemyRush>(
                &node, number, common != nullptr ? common->actionText : std::string());
        default:
            return nullptr;
    }
}

// Any enemy can be given these states, since the host's type is checked only when they run.
std::unique_ptr<CGraphState> CEnemy::CreateState(const CGraphNodeData& node) {
    if (std::unique_ptr<CGraphState> state = CreateEnemyAiState(node)) {
        return state;
    }
    return CGameObject::CreateState(node);
}
