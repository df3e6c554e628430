// The electric boss's attacks: the electric hit every one of them deals,
// the hand lasers the laser states steer, the thunderbolts and the thrown
// electric balls.
#include "bosses/boss_brimlar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "combat.h"
#include "game_random.h"
#include "hit_info.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "states/hero_state.h"
#include "vertix/scene/empty_scene_node.h"
#include "world/missile.h"

namespace {

constexpr const char* kBoltBeamModel = "vfx_brimlar_strafing_rilgun.bdae";
constexpr const char* kBoltHandCurrent = "brimlar_current_hand";
constexpr const char* kBoltBeamSpark = "brimlar_strafing_rilgun_spark";
constexpr const char* kBoltStrike = "brimlar_thunderbolt";
// How far past its aim point a beam reaches when nothing stops it.
constexpr float kBoltBeamReach = 10000.0f;
// The beam end is pulled back this far towards the boss so that its spark
// sits on the near side of what it hit.
constexpr float kBoltBeamPullBack = 25.0f;
// The beam model is this long at scale 1.
constexpr float kBoltBeamModelLength = 680.0f;
// Laser and thunder hurt only a hero at most this far above the ground.
constexpr float kBoltHurtHeight = 50.0f;
// More samples than this along one frame's sweep add nothing: the hurt
// radius is then far smaller than a sample's spacing on no arena.
constexpr int32_t kBoltMaxSweepSamples = 64;
constexpr int32_t kBoltBallLifeMs = 10000;
constexpr float kBoltMarkerRayHeight = 1000.0f;
constexpr float kBoltMarkerBand = 1000.0f;
constexpr int32_t kBoltMaxTargets = 999999;

// The horizontal direction of v, or zero.
Vec3 BoltFlatUnit(const Vec3& v) {
    return UnitOrZero(Vec3(v.x, v.y, 0.0f));
}

// A one-shot effect at a point, kept in no list.
void BoltPlayAt(const std::string& effect, const Vec3& point) {
    if (IVisualEffectManager* effects = CGameObject::Services().effects) {
        effects->Spawn(EffectFamily::kVisual, effect, nullptr, point, false);
    }
}

// A particle effect played on one of the boss's own nodes, kept in the
// boss's first list under the node's name.
void BoltPlayOnNodeFirstList(CBossBrimlar& boss, const std::string& effect,
                             const SceneNodeRef& node) {
    IVisualEffectManager* effects = CGameObject::Services().effects;
    if (effects == nullptr || node == nullptr) {
        return;
    }
    // A handle of -1 means nothing was spawned, and no entry is kept. StopLaserEffects later asks
    // for the spark's removal by its effect name.
    const EffectHandle handle =
        effects->Spawn(EffectFamily::kVisual, effect, node.get(), node->getPosition(), true);
    if (handle != -1) {
        boss.effects[handle] = EffectEntry{node->getName(), effect};
    }
}

// The hand current, the beam model and the spark at the beam end of one
// side (0 left, 1 right).
void BoltStartBeam(CBossBrimlar& boss, int side) {
    static constexpr const char* kDummies[2] = {"dummy_electric_leftHand",
                                                "dummy_electric_rightHand"};
    static constexpr const char* kBeamNames[2] = {"LeftHandLight", "RightHandLight"};
    boss.AttachEffect(kBoltHandCurrent, true, kDummies[side], true, Vec3());
    // Without a beam node the hand current and the end spark are still started.
    if (const SceneNodeRef& beam = boss.beamNodes[side]; beam != nullptr) {
        beam->setName(kBeamNames[side]);
        boss.PlayOnNode(kBoltBeamModel, beam);
    }
    BoltPlayOnNodeFirstList(boss, kBoltBeamSpark, boss.beamEndNodes[side]);
}

// Whether the hero stands low enough for the laser and thunder to reach.
bool BoltIsNearGround(CGameObject& hero) {
    return hero.GetHeightAboveGround(0.0f) <= kBoltHurtHeight;
}

}  // namespace

void CBossBrimlar::HitWithElectricity(float amount, const Vec3& from, CGameObject& victim) {
    // Three things stop the hit: no combat component, an immune victim, or a victim without the
    // player-target flag. Callers need not test these first, but range and cooldown are theirs to
    // check.
    if (victim.combat == nullptr || victim.combat->hitImmune != 0 ||
        !victim.HasFlags(object_flags::kPlayerTarget)) {
        return;
    }
    // The electric kind, height and sub-kind are the record's default hit
    // kind, height limit and hit sub-kind.
    const EnemyDataRecord* data = Record();
    CHitInfo hit;
    hit.category = 0;
    hit.kind = data != nullptr ? data->Int(enemy_field::kDefaultHitKind) : 0;
    hit.damage = amount;
    hit.targetId = victim.id;
    hit.singleTarget = 1;
    hit.attackerId = id;
    hit.team = combat != nullptr ? combat->GetTeam() : 0;
    // The caller has already decided that the victim is in reach, so range and arc are fixed
    // values and not the attack's own radius.
    hit.range = 100.0f;
    hit.arc = 360.0f;
    hit.height = data != nullptr ? static_cast<float>(data->Int(enemy_field::kHeightLimit)) : 0.0f;
    hit.reactionCode = data != nullptr ? data->Int(enemy_field::kHitSubKind) : 0;
    hit.position = from;
    // A victim straight above or below keeps the zero offset.
    hit.direction = UnitOrZero(Vec3(victim.position.x - from.x, victim.position.y - from.y, 0.0f));
    victim.combat->ApplyHit(hit);
    // Only a hit on the player starts the cooldown. The laser and StrikeThunder both test it, so a
    // hit from one also holds back the other, while hits on marker objects leave it alone.
    if (victim.IsPlayer()) {
        poolHit = true;
        damageCooldown = damageZoneCooldown;
    }
}

// --- Lasers ---

void CBossBrimlar::StartLaser(Vec3 aimA, Vec3 aimB) {
    // Mode 3 fires both hands, modes 1 and 2 the right hand alone. Other modes start nothing, and
    // UpdateLaser returns at once for them too.
    if (laserMode == 3) {
        BoltStartBeam(*this, 0);
    }
    if (laserMode >= 1 && laserMode <= 3) {
        BoltStartBeam(*this, 1);
    }
    // Places the beams in the same call, so they are not left at their old position and length
    // until the next update.
    UpdateLaser(aimA, aimB);
}

void CBossBrimlar::UpdateLaser(Vec3 aimA, Vec3 aimB) {
    if (laserMode < 1 || laserMode > 3) {
        return;
    }
    // New entries are zero, which HurtAlongBeam reads as a beam's first frame. Entries already
    // there keep last frame's ends.
    previousBeamEnds.resize(2);
    static constexpr const char* kHands[2] = {"dummy_cast_lefthand", "dummy_cast_righthand"};
    const Vec3 up(0.0f, 0.0f, 1.0f);
    for (int side = laserMode == 3 ? 0 : 1; side < 2; ++side) {
        const Vec3 start = NodeCentre(kHands[side]);
        const SceneNodeRef& beam = beamNodes[side];
        if (beam != nullptr) {
            beam->setPosition(start);
        }
        // In mode 1 the right hand follows aimA, in mode 2 aimB. In mode 3 the left follows aimA
        // and the right aimB.
        const Vec3& aim = side == 0 || laserMode == 1 ? aimA : aimB;
        const Vec3 far = aim + UnitOrZero(aim - start) * kBoltBeamReach;
        const Vec3 hit = RayCast(start, far, -1, -1, nullptr);
        // RayCast reports a miss as a zero vector, and the beam then runs its full reach.
        Vec3 end = hit.getLengthSQ() > 0.0f ? hit : far;
        // The boss turns towards the end point before the pull-back, which uses the boss's
        // heading. An end straight above or below gives no direction, and the boss keeps its
        // facing.
        const Vec3 facing = BoltFlatUnit(end - position);
        if (facing.getLengthSQ() > 0.0f) {
            SetOrientation(facing, up, 0);
        }
        end -= GetPlanarHeading() * kBoltBeamPullBack;
        if (beamEndNodes[side] != nullptr) {
            beamEndNodes[side]->setPosition(end);
        }
        if (beam != nullptr) {
            const Vec3 along = end - start;
            if (along.getLengthSQ() > 0.0f) {
                // This beam model runs along its Y axis, so Y is turned onto the beam and Y alone
                // is stretched: a beam 1360 long gets scale 2.
                beam->setRotation(RotateTowardsVector(Vec3(0.0f, 1.0f, 0.0f), along));
            }
            beam->setScale(Vec3(1.0f, along.getLength() / kBoltBeamModelLength, 1.0f));
        }
        // Must run before the new end is stored, because it reads the previous end as the start of
        // the sweep. The other way round, the sweep would shrink to nothing.
        HurtAlongBeam(side, start, end);
        previousBeamEnds[static_cast<size_t>(side)] = end;
    }
    if (laserMode == 3) {
        // With both beams the boss ends a quarter turn from the facing the loop left: a forward of
        // (1, 0, 0) becomes (0, 1, 0). The loop normally sets the facing afresh each frame, so the
        // turn does not add up.
        const Vec3 away = -forward.crossProduct(up);
        if (BoltFlatUnit(away).getLengthSQ() > 0.0f) {
            SetOrientation(BoltFlatUnit(away), up, 0);
        }
    }
}

int32_t CBossBrimlar::LaserSweepSamples(float theta, int32_t range, int32_t hurtRadius) {
    // A hurt radius of 0 or less would divide by zero: one sample, at the
    // beam end, as on a beam's first frame.
    if (hurtRadius <= 0) {
        return 1;
    }
    // The turn enters as 180 * (1 - cos) rounded down, not as the angle itself. A turn of 0.2 with
    // range 1000 and hurt radius 50 gives 3, an arc of about 52 and so 2 samples; a turn of 0.1
    // gives 0 and one sample.
    const double arc = static_cast<double>(range) * std::numbers::pi / 180.0 *
                       std::floor(180.0 * (1.0 - std::cos(static_cast<double>(theta))));
    const double n = std::floor(arc / hurtRadius) + 1.0;
    return static_cast<int32_t>(std::clamp(n, 1.0, static_cast<double>(kBoltMaxSweepSamples)));
}

// Tests points along the path the beam end took since last frame and deals at most one hit per
// call. UpdateLaser must have sized previousBeamEnds to two entries first.
void CBossBrimlar::HurtAlongBeam(int side, const Vec3& start, const Vec3& end) {
    CGameObject* hero = Hero();
    if (hero == nullptr) {
        return;
    }
    const Vec3& previous = previousBeamEnds[static_cast<size_t>(side)];
    Vec3 hurtPoint = end;
    const bool firstFrame = previous.getLengthSQ() == 0.0f;
    if (!firstFrame) {
        // The end passed in was pulled back towards the boss, so a new ray finds the point really
        // struck, or the full reach when nothing is in the way.
        const Vec3 far = end + UnitOrZero(end - start) * kBoltBeamReach;
        const Vec3 hit = RayCast(start, far, -1, -1, nullptr);
        hurtPoint = hit.getLengthSQ() > 0.0f ? hit : far;
    }
    // The samples are spread along the arc the beam end swept this frame,
    // so that a fast sweep cannot pass over the hero between two frames.
    const Vec3 from = firstFrame ? hurtPoint : previous;
    const float angleFrom = std::atan2(from.y - position.y, from.x - position.x);
    float turn = std::atan2(hurtPoint.y - position.y, hurtPoint.x - position.x) - angleFrom;
    const float pi = std::numbers::pi_v<float>;
    // Takes the short way round where the angle jumps from pi to -pi: from 3.0 to -3.0 the raw
    // turn is -6.0, which becomes about 0.28.
    if (turn > pi) {
        turn -= 2.0f * pi;
    } else if (turn < -pi) {
        turn += 2.0f * pi;
    }
    const float radiusFrom = Vec3(from.x - position.x, from.y - position.y, 0.0f).getLength();
    const float radiusTo =
        Vec3(hurtPoint.x - position.x, hurtPoint.y - position.y, 0.0f).getLength();
    const int32_t samples = LaserSweepSamples(std::fabs(turn), battleRange, laserAttackRadius);
    const bool low = BoltIsNearGround(*hero);
    // Starts at 1 because the sweep's start is the previous frame's end. Angle and distance are
    // blended separately, so samples follow a curve round the boss, and the last is the exact hurt
    // point.
    for (int32_t k = 1; k <= samples; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(samples);
        const float angle = angleFrom + turn * t;
        const float radius = radiusFrom + (radiusTo - radiusFrom) * t;
        const Vec3 sample = k == samples ? hurtPoint
                                         : Vec3(position.x + radius * std::cos(angle),
                                                position.y + radius * std::sin(angle),
                                                from.z + (hurtPoint.z - from.z) * t);
        // The distance is measured in three dimensions and must be below the radius, so a radius
        // of 0 never hits. The hit's origin is the boss, so its direction points from the boss to
        // the hero.
        if (hero->position.getDistanceFrom(sample) < static_cast<float>(laserAttackRadius) && low &&
            damageCooldown < 1) {
            HitWithElectricity(static_cast<float>(laserDamage), position, *hero);
            return;
        }
    }
}

void CBossBrimlar::StopLaserEffects() {
    // Zero ends make the next laser begin as a first frame. Old ends would make it sweep, and
    // hurt, from where the last one stopped.
    previousBeamEnds.assign(2, Vec3());
    RemoveModelEffect(kBoltBeamModel);
    RemoveEffect(kBoltHandCurrent);
    RemoveEffect(kBoltBeamSpark);
    RemoveEffect("brimlar_concentrated");
}

int32_t CBossBrimlar::GetLaserDuration() const {
    // There is no double-beam entry past stage 1: a defeated boss that
    // still fires both beams keeps the last one rather than reading past
    // the table.
    const std::vector<int32_t>& table = laserMode == 3 ? doubleLaserDurations : laserDurations;
    if (table.empty()) {
        return 0;
    }
    // A stage below 0 reads the first entry and one past the end reads the last. The empty table
    // has to be ruled out first, as it has no last entry.
    const size_t at =
        static_cast<size_t>(std::clamp(stage, 0, static_cast<int32_t>(table.size()) - 1));
    return table[at];
}

float CBossBrimlar::GetLaserSpeed() const {
    // The double beam's speeds follow the three single-beam ones.
    const int32_t index = laserMode == 3 && stage < kStages ? stage + 3 : stage;
    if (laserSpeeds.empty()) {
        return 0.0f;
    }
    const size_t at =
        static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(laserSpeeds.size()) - 1));
    return static_cast<float>(laserSpeeds[at]);
}

// --- Thunder ---

void CBossBrimlar::MarkThunderTarget(const Vec3& point) {
    // The point is kept even when the prompt is switched off, since StrikeThunder uses it to place
    // the bolt.
    thunderTarget = point;
    if (thunderPromptEnabled) {
        BoltPlayAt("brimlar_thunder_prompt", point);
    }
}

void CBossBrimlar::StrikeThunder(const Vec3& point) {
    thunderCue = false;
    // The bolt is shown at the marked target, or at the given point when none is marked. The
    // distance to the hero is measured from the given point in either case.
    BoltPlayAt(kBoltStrike, thunderTarget.getLengthSQ() > 0.0f ? thunderTarget : point);
    // Cleared after one strike so that the next unmarked strike shows at its own point.
    thunderTarget = Vec3();
    CGameObject* hero = Hero();
    if (hero != nullptr &&
        hero->position.getDistanceFrom(point) < static_cast<float>(thunderAttackRadius) &&
        BoltIsNearGround(*hero) && damageCooldown <= 0) {
        HitWithElectricity(static_cast<float>(thunderDamage), position, *hero);
    }
}

void CBossBrimlar::StrikeThunderOnObjects() {
    const int32_t range = ReadSetting(kParamsGroup, "ExplodeRange", 0);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager != nullptr) {
        // The query ignores height, so the loop below narrows the result to visible marker objects
        // within 1000 above or below the boss.
        const CQueryWithinRadius2D near(position, static_cast<float>(range));
        const CQueryHasVisual shown;
        const CObjectQuery* const queries[] = {&near, &shown};
        std::vector<CGameObject*> found;
        manager->FindObjects(found, queries, 2, nullptr, kBoltMaxTargets);
        for (CGameObject* object : found) {
            if (!object->HasFlags(object_flags::kVisible) ||
                std::fabs(object->position.z - position.z) > kBoltMarkerBand ||
                object->typeId != kMarkerType || !object->HasFlags(object_flags::kPlayerTarget)) {
                continue;
            }
            // The ray goes straight down from 1000 above the object, so a surface over it takes
            // the bolt's effect. The object is hit all the same.
            const Vec3 above(object->position.x, object->position.y,
                             object->position.z + kBoltMarkerRayHeight);
            const Vec3 hit = RayCast(above, object->position, -1, -1, nullptr);
            // Nothing under the ray: the bolt falls on the object itself.
            BoltPlayAt(kBoltStrike, hit.getLengthSQ() > 0.0f ? hit : object->position);
            HitWithElectricity(static_cast<float>(thunderDamage), position, *object);
        }
    }
    // Cleared even when there is no object manager or nothing was found.
    rageStarted = false;
}

// --- Electric balls ---

void CBossBrimlar::SpawnElectricBalls(const std::string& eventText) {
    const int32_t wanted = ReadSetting(kBallGroup, stage != 0 ? "P2_EBallNum" : "P1_EBallNum", 0);
    // LaunchHeldBalls sets the count to 0, so 0 here means a new volley, and the old lists are
    // dropped. Above 0, this event adds to the volley already being held.
    if (heldBalls <= 0) {
        ClearThrownBalls();
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    const std::vector<std::string> tokens = SplitDroppingEmpty(eventText, '_');
    const EnemyDataRecord* data = Record();
    CGameObject* hero = Hero();
    // The first token is skipped and each later one names a dummy: "x_1_2" puts balls at "eball1"
    // and "eball2". With 3 wanted, the third ball waits for a later event.
    for (size_t t = 1; t < tokens.size() && heldBalls < wanted; ++t) {
        auto* ball = dynamic_cast<CElectricBall*>(manager->CreateObject(kElectricBallType));
        if (ball == nullptr) {
            continue;
        }
        char name[32];
        // The held count numbers the nodes from 0 within a volley, so each ball's effect below is
        // attached under its own node name.
        std::snprintf(name, sizeof(name), "Bullet_EBall_%d", heldBalls);
        SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
        node->setName(name);
        if (vertix::scene::ISceneNode* root = Services().sceneRoot) {
            root->addChild(node.get());
        }
        ball->SetSceneNode(node);
        if (ball->motion != nullptr) {
            ball->motion->SetSpeedAndAcceleration(0, 0);
        }
        ball->SetPosition(NodeCentre("eball" + tokens[t]));
        HitRecord record;
        record.attackerId = id;
        record.origin = position;
        record.direction = GetPlanarHeading();
        record.targetId = hero != nullptr ? hero->id : -1;
        record.hitKind = data != nullptr ? data->Int(enemy_field::kDefaultHitKind) : 0;
        record.reactionType = data != nullptr ? data->Int(enemy_field::kHitSubKind) : 0;
        record.damage = ReadSetting(kBallGroup, "Damage", 0);
        record.areaAngle = 360.0f;
        record.areaRadius = ballDamageRadius;
        // Switched off while the ball is held and on its first stretch of flight. SteerThrownBalls
        // switches it on once ballFlyTime1 has passed.
        ball->SetFlags(object_flags::kOwnCollisionGroup, false);
        ball->Launch(record, nullptr);
        ball->AttachEffect("brimlar_eletric_ball", true, name, true, Vec3());
        ball->impactEffect = "brimlar_electic_ball_spark";
        ball->impactSounds = "ev_sfx_electrical_explosion_core|ev_sfx_electrical_explosion_echo";
        // The id and the flight time are added together because the lists are matched by index. A
        // time of 0 marks a ball that has not flown yet.
        thrownBallIds.push_back(ball->id);
        thrownBallFlightTimes.push_back(0);
        ++heldBalls;
    }
}

void CBossBrimlar::LaunchHeldBalls() {
    // The first side is random and the balls then alternate, so an offset of 100 gives 100, -100,
    // 100 or the reverse.
    float side = GameRand() % 2 == 0 ? 1.0f : -1.0f;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    thrownBallSideOffsets.resize(thrownBallIds.size(), 0.0f);
    for (size_t i = 0; i < thrownBallIds.size(); ++i) {
        thrownBallSideOffsets[i] = side * ballSideOffset;
        side = -side;
        auto* ball = manager != nullptr
                         ? dynamic_cast<CElectricBall*>(manager->GetObject(thrownBallIds[i]))
                         : nullptr;
        if (ball != nullptr) {
            // Balls leave one after another: with ballFlyTime1 at 400 the delays are 0, 400 and
            // 800 ms.
            ball->startDelayMs = static_cast<int32_t>(i) * ballFlyTime1;
            ball->lifetimeMs = kBoltBallLifeMs;
        }
    }
    // The ids stay in the list, since SteerThrownBalls still needs them. Only the held count is
    // reset, which makes the next spawn start a new volley.
    heldBalls = 0;
}

void CBossBrimlar::SteerThrownBalls(int32_t dt) {
    CGameObject* hero = Hero();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (hero == nullptr || manager == nullptr) {
        return;
    }
    // Matches the side lists to the ids, so the indexing below holds even for balls that were
    // spawned but not yet launched.
    thrownBallFlightTimes.resize(thrownBallIds.size(), 0);
    thrownBallSideOffsets.resize(thrownBallIds.size(), 0.0f);
    for (size_t i = 0; i < thrownBallIds.size(); ++i) {
        auto* ball = dynamic_cast<CElectricBall*>(manager->GetObject(thrownBallIds[i]));
        // Flight time does not run while a ball's start delay is left, so each ball gets its full
        // two stages whatever its place in the volley.
        if (ball == nullptr || ball->startDelayMs >= 1 || ball->motion == nullptr) {
            continue;
        }
        int32_t& flown = thrownBallFlightTimes[i];
        flown += dt;
        if (flown < ballFlyTime1) {
            // First stage: the ball heads for a point beside the hero, square to the boss-to-hero
            // line. With the hero along +X from the boss, an offset of 100 aims 100 towards +Y.
            const Vec3 u = UnitOrZero(hero->position - position);
            const Vec3 target = hero->position + Vec3(-u.y, u.x, 0.0f) * thrownBallSideOffsets[i];
            ball->motion->SetVelocity(UnitOrZero(target - ball->position) * ballFlySpeed);
        } else if (flown < ballFlyTime2) {
            if (!ball->HasFlags(object_flags::kOwnCollisionGroup)) {
                ball->SetFlags(object_flags::kOwnCollisionGroup, true);
            }
            // Second stage: the ball turns straight at the hero. Past ballFlyTime2 neither branch
            // runs, so it is no longer steered.
            ball->motion->SetDirection(UnitOrZero(hero->position - ball->position));
        }
    }
}

void CBossBrimlar::ClearThrownBalls() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    for (size_t i = 0; i < thrownBallIds.size(); ++i) {
        CGameObject* ball = manager != nullptr ? manager->GetObject(thrownBallIds[i]) : nullptr;
        const int32_t flown = i < thrownBallFlightTimes.size() ? thrownBallFlightTimes[i] : 0;
        // Puts away balls that never began to fly. Those in flight are left to carry on and are
        // merely forgotten here, so they get no more steering.
        if (ball != nullptr && flown < 1) {
            ball->SetSleepTime(0);
        }
    }
    thrownBallIds.clear();
    thrownBallFlightTimes.clear();
    thrownBallSideOffsets.clear();
    heldBalls = 0;
}
