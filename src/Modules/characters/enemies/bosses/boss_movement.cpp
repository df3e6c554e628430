// The boss's walk around the hero, its animation tags and the view test
// between the hero and the boss.
#include "bosses/boss.h"

#include <cmath>

#include "animation_component.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "main_character.h"
#include "motion_component.h"
#include "states/hero_state.h"

namespace {

// The skill-record fields the destination search reads.
constexpr size_t kMaxMoveField = 7;
// The length of the ray sent out from the hero in FindMovePoint. The minimum distance below
// applies only when that ray hits something.
constexpr size_t kIdealDistanceField = 12;
constexpr size_t kMinDistanceField = 13;
// Rays start this far above the hero's and the boss's feet.
constexpr float kRayLift = 30.0f;
constexpr float kSweepSpacing = 5.0f;
// Closer than this the boss walks a short arc around the hero.
constexpr float kNearHero = 500.0f;
constexpr float kNearArc = 90.0f;
constexpr float kFarArc = 150.0f;
// cos 45 degrees: beyond it the step is straight in or out.
constexpr float kStraightStep = 0.707f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The height is dropped before the length is taken, so a slope between the two points does not
// shorten the planar direction.
Vec3 PlanarUnit(const Vec3& v) {
    return UnitOrZero(Vec3(v.x, v.y, 0.0f));
}

// Positive angles turn from the x axis towards the y axis: (1, 0) by 90 degrees becomes (0, 1).
// The height is passed through.
Vec3 TurnAboutZ(const Vec3& v, float degrees) {
    const float c = std::cos(degrees * kDegToRad);
    const float s = std::sin(degrees * kDegToRad);
    return Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// The exact origin stands for "nothing": a ray that hit nothing, a search without a result or a
// destination already used up. Code that produces such points has to keep to this.
bool IsZeroMovePoint(const Vec3& p) {
    return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

}  // namespace

float CBoss::BodyRadius() const {
    // The body's first size value: a capsule's radius.
    return motion != nullptr ? motion->size.x : 0.0f;
}

// Parallel rays cover the width of the body: a radius of 40 gives offsets from -40 to 40 in steps
// of 5, so 17 rays. Without a motion component the radius is 0 and a single ray down the middle
// remains. The first ray that hits ends the test.
bool CBoss::IsSweepBlocked(const Vec3& from, const Vec3& to, int32_t group) {
    const Vec3 along = PlanarUnit(to - from);
    const Vec3 across(-along.y, along.x, 0.0f);
    const float radius = BodyRadius();
    for (float offset = -radius; offset <= radius; offset += kSweepSpacing) {
        const Vec3 shift = across * offset;
        if (!IsZeroMovePoint(RayCast(from + shift, to + shift, group, -1, nullptr))) {
            return true;
        }
    }
    return false;
}

// Angles are counted from the direction hero to boss, so 0 is the side where the boss already
// stands. Without search the first angle with a clear way is returned. With search all the clear
// points are collected in movePoints and one is drawn. A step of zero or less is refused because
// the loop would not end.
Vec3 CBoss::FindMovePoint(bool search, float from, float to, float step) {
    const CBossSkillRecord* skill = CurrentSkill();
    CGameObject* hero = Player();
    if (skill == nullptr || hero == nullptr || step <= 0.0f) {
        return Vec3();
    }
    const int32_t heroGroup = hero->motion != nullptr ? hero->motion->group : -1;
    const float ideal = static_cast<float>(skill->Int(kIdealDistanceField));
    const float maxMove = static_cast<float>(skill->Int(kMaxMoveField));
    const float minDistance = static_cast<float>(skill->Int(kMinDistanceField));
    const Vec3 heroEye = hero->position + Vec3(0.0f, 0.0f, kRayLift);
    const Vec3 bossEye = position + Vec3(0.0f, 0.0f, kRayLift);
    const float currentDistance = position.getDistanceFrom(hero->position);
    const Vec3 base = PlanarUnit(position - hero->position);

    Vec3 candidate;
    for (float angle = from; angle <= to; angle += step) {
        const Vec3 direction = TurnAboutZ(base, angle);
        const Vec3 hit = RayCast(heroEye, heroEye + direction * ideal, heroGroup, -1, nullptr);
        const Vec3 farthest = heroEye + direction * maxMove;
        // Say the ideal distance is 600, the largest move 800, the minimum 300, and the boss
        // stands 400 away. A free ray gives the point at 800, and a wall at 500 gives the wall
        // itself. A wall at 350 gives no new point, since it is nearer than the boss already is.
        if (IsZeroMovePoint(hit)) {
            candidate = farthest;
        } else {
            const float length = hit.getDistanceFrom(heroEye);
            if (length > currentDistance) {
                if (length > maxMove) {
                    candidate = farthest;
                } else if (length >= minDistance) {
                    candidate = hit;
                }
            }
        }
        // The body must fit along both ways, from the hero to the point and from the boss to the
        // point. The first keeps the new place in open line with the hero, the second makes it
        // reachable in a straight walk.
        if (IsZeroMovePoint(candidate) || IsSweepBlocked(heroEye, candidate, heroGroup) ||
            IsSweepBlocked(bossEye, candidate, heroGroup)) {
            continue;
        }
        if (!search) {
            return candidate;
        }
        movePoints.push_back(candidate);
    }
    if (search && movePoints.size() >= 2) {
        // Redrawn while it equals the current destination, but only so often:
        // when every point is that destination no draw could ever differ.
        for (int32_t draw = 0; draw < kMaxMovePointDraws; ++draw) {
            const Vec3& pick = movePoints[static_cast<size_t>(GameRand()) % movePoints.size()];
            if (pick != moveDestination) {
                return pick;
            }
        }
    }
    return candidate;
}

void CBoss::MoveAroundHero(bool search) {
    CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    // The flag is lowered while the rays are cast and put back at the end. A return added in
    // between would leave it cleared.
    const bool ownGroup = HasFlags(object_flags::kOwnCollisionGroup);
    SetFlags(object_flags::kOwnCollisionGroup, false);
    const float arc = position.getDistanceFrom(hero->position) < kNearHero ? kNearArc : kFarArc;
    movePoints.clear();
    // Remainders 0 to 50 begin with the upper arc, so it leads in 51 of 100 cases. For a near hero
    // that is 270 to 360 degrees, and the other side is 0 to 90. The second side is searched only
    // when the first yields nothing.
    const bool rightFirst = GameRand() % 100 < 51;
    Vec3 point = rightFirst ? FindMovePoint(search, 360.0f - arc, 360.0f, 1.0f)
                            : FindMovePoint(search, 0.0f, arc, 1.0f);
    if (IsZeroMovePoint(point)) {
        point = rightFirst ? FindMovePoint(search, 0.0f, arc, 1.0f)
                           : FindMovePoint(search, 360.0f - arc, 360.0f, 1.0f);
    }
    if (!IsZeroMovePoint(point)) {
        // u points from the hero to the boss and v along the walk, so their dot product tells in
        // from out. A value below -0.707 walks in, above 0.707 walks out, and the rest is
        // sideways, where the sign of the cross product picks the side. With u = (1, 0), v = (0,
        // -1) gives 1 and state 2, while v = (0, 1) gives -1 and state 3.
        const Vec3 u = PlanarUnit(position - hero->position);
        const Vec3 v = PlanarUnit(point - position);
        const float d = u.dotProduct(v);
        Vec3 facing = v;
        int32_t state = 0;
        if (d < -kStraightStep) {
            state = 5;
        } else if (d > kStraightStep) {
            state = 4;
            // Walking out, the boss backs away: it faces the hero while the motion below still
            // gets v.
            facing = -v;
        } else {
            state = v.x * u.y - v.y * u.x >= 0.0f ? 2 : 3;
        }
        SetKeyPointMoveState(state);
        FaceDirection(facing, 0);
        if (motion != nullptr) {
            motion->SetDirection(v);
        }
        // The point was found at ray height, 30 above the level of the hero's feet, so it still
        // has to be brought to the ground.
        SnapTargetToGround(point);
    }
    SetFlags(object_flags::kOwnCollisionGroup, ownGroup);
}

void CBoss::OnAnimationEvent(const std::string& name) {
    // Before the boss is engaged no tag gets through, not even to the base class.
    if (engaged == 0) {
        return;
    }
    if (name == "movestart") {
        const int32_t moveTime = animation != nullptr ? animation->GetEventTime("moveend") -
                                                            animation->GetEventTime("movestart")
                                                      : 0;
        // A clip whose move ends where it starts gives no speed: without a
        // time the walk would be infinitely fast.
        if (!IsZeroMovePoint(moveDestination) && moveTime > 0 && motion != nullptr) {
            const Vec3 toGoal(moveDestination.x - position.x, moveDestination.y - position.y, 0.0f);
            // Event times are in milliseconds, so 600 units between tags 800 ms apart need 600 *
            // 1000 / 800 = 750 units per second. The boss then arrives just as the clip's move
            // ends.
            const float speed = toGoal.getLength() * 1000.0f / static_cast<float>(moveTime);
            // The limit is raised before the speed is set, and nothing here lowers it again.
            if (motion->GetMaxSpeed() < speed) {
                motion->SetMaxSpeed(false, speed);
            }
            motion->SetSpeed(speed);
            // The destination is used up, so a repeated tag does not start a second walk to the
            // same point.
            moveDestination = Vec3();
        }
    } else if (name == "moveend") {
        if (motion != nullptr) {
            motion->SetSpeed(0.0f);
        }
    } else if (name == "camerafollow") {
        if (IGameCamera* camera = Services().gameCamera) {
            CameraFocusRequest request;
            request.targetId = id;
            request.timeMs = 700;
            request.keepPlayer = false;  // without pitch
            request.distance = -1.0f;    // catch-up
            request.angle = 180.0f;      // turn speed
            request.mode = 0;            // no yaw return
            request.flag2 = true;        // pitch return
            request.height = 0.0f;       // yaw offset
            request.turn = 0.0f;         // distance change
            request.blend = 0.5f;        // weight
            camera->FocusOnTarget(request);
        }
    } else if (name == "attack") {
        // A swipe prompt still open is closed before the blow falls.
        EndSwipeQte(false);
        // The text may stand anywhere in the tag, and the whole tag is handed on.
        OnAttackEvent();
    } else if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
    } else {
        CGameObject::OnAnimationEvent(name);
    }
}

void CBoss::SetVelocityMap(bool on) {
    SetVelocityMapPass(on);
    // The pass and the hero's mask are switched together. Without a hero only the pass changes.
    if (CGameObject* hero = Player()) {
        hero->SetVelocityMapMask(on);
    }
}

bool CBoss::IsViewToHeroBlocked() {
    CGameObject* hero = Player();
    ICollisionWorld* collision = Services().collision;
    if (hero == nullptr || collision == nullptr) {
        return false;
    }
    bool heroBone = false;
    bool bossBone = false;
    const Vec3 heroCentre = CEnemy::ObjectNodePosition(*hero, "Bip001", &heroBone);
    const Vec3 bossCentre = CEnemy::ObjectNodePosition(*this, "Bip001", &bossBone);
    // The line runs between the body centres where the bone is found and falls back to the
    // object's own position otherwise. Each end decides this for itself.
    const Vec3 from = heroBone ? heroCentre : hero->position;
    const Vec3 to = bossBone ? bossCentre : position;
    const int32_t group = motion != nullptr ? motion->group : -1;
    const int32_t mask = motion != nullptr ? motion->mask : -1;
    Vec3 hit;
    Vec3 normal;
    // Both bodies are left out of the test, since the line starts and ends inside them and would
    // otherwise hit one of the two. With no collision world the view counts as free.
    return collision->RayTestIgnoring(
        from, to, group, mask, hit, normal,
        motion != nullptr ? motion->GetCollisionObject() : nullptr,
        hero->motion != nullptr ? hero->motion->GetCollisionObject() : nullptr);
}
