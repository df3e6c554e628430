/*
 * Walks a skill projectile through its chain of stages. Launch checks the tables and constants,
 * places the projectile at the launcher and sets up the first stage; Update then moves, scales and
 * tests it until something sets stageDone. That flag is acted on at the start of the next Update,
 * which runs the caster's end action and lets NextStage load the following record or end the
 * activity. Both entry paths share FinishStageSetup, where targeting must come before the hit
 * record because the latter copies its results. The caster and target are held as ids and looked
 * up again at each use.
 */
#include "skill_projectile.h"

#include <cmath>

#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "vertix/logger.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

const IProjectileTables* sTables = nullptr;

const Vec3 kUp(0.0f, 0.0f, 1.0f);
constexpr float kMinHeading = 0.001f;
// About the square root of 2, so a diagonal offset reaches the full amount on both axes: with
// amount 100, code 2 gives 141.4 along the unit diagonal, which is about 100 left and 100 up.
constexpr float kDiagonalFactor = 1.414f;
constexpr float kCasterLift = 1000.0f;
constexpr int32_t kTrackTarget = 3;

// A missing manager and a missing key both read as 0. Launch refuses zero divisors and a zero
// weight sum for that reason, while a launch offset of 0 just means no sideways shift.
int32_t ManagerConstant(int32_t key) {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const ObjectNumber* number = manager != nullptr ? manager->FindByKey(key) : nullptr;
    return number != nullptr ? number->value : 0;
}

Vec3 Unit(Vec3 v) {
    // A zero vector is returned as zero, so callers can pass the difference of two equal points;
    // AxesAcross tests its result for this case.
    if (v.getLengthSQ() > 0.0f) {
        v.normalize();
    }
    return v;
}

// The offset of an across code (1 left, then on round through up, right
// and down to 8 left and down) in the plane of `left` and `up`: `amount`
// along a main axis, 1.414 × `amount` along a diagonal.
Vec3 AcrossOffset(int32_t code, const Vec3& left, const Vec3& up, float amount) {
    const Vec3 right = -left;
    const Vec3 down = -up;
    switch (code) {
        case 1:
            return left * amount;
        case 2:
            return Unit(left + up) * (kDiagonalFactor * amount);
        case 3:
            return up * amount;
        case 4:
            return Unit(right + up) * (kDiagonalFactor * amount);
        case 5:
            return right * amount;
        case 6:
            return Unit(right + down) * (kDiagonalFactor * amount);
        case 7:
            return down * amount;
        case 8:
            return Unit(left + down) * (kDiagonalFactor * amount);
        default:
            // Code 0 and codes outside 1 to 8 shift nothing, so callers can add the result without
            // checking the code first.
            return Vec3();
    }
}

// The left and up axes across a direction: left is its horizontal part
// turned a quarter counter-clockwise about z. A vertical direction has no
// horizontal part; a horizontal axis of (0, ∓1) chosen by its sign stands in.
void AxesAcross(const Vec3& direction, Vec3& left, Vec3& up) {
    Vec3 flat(direction.x, direction.y, 0.0f);
    if (flat.getLengthSQ() < 1e-12f) {
        flat = Vec3(0.0f, direction.z >= 0.0f ? -1.0f : 1.0f, 0.0f);
    }
    flat.normalize();
    // For a direction of (1, 0, 0) this gives left (0, 1, 0), and the cross product below gives up
    // (0, 0, 1).
    left = Vec3(-flat.y, flat.x, 0.0f);
    up = Unit(Unit(direction).crossProduct(left));
    // The cross product vanishes only when the direction itself is zero, since left is always a
    // horizontal unit vector at right angles to it.
    if (up.getLengthSQ() == 0.0f) {
        up = kUp;
    }
}

// Falls back when the object has no scene node, when the name is null or empty, or when the model
// has no node of that name, so a record may leave its node name blank.
Vec3 NodeCentreOr(const CGameObject& object, const char* nodeName, const Vec3& fallback) {
    if (object.sceneNode == nullptr || nodeName == nullptr || nodeName[0] == '\0') {
        return fallback;
    }
    const SceneNodeRef node = vertix::scene::findNodeByName(object.sceneNode.get(), nodeName);
    return node != nullptr ? PlacedNodePosition(*node) : fallback;
}

}  // namespace

CSkillProjectile::CSkillProjectile(int32_t typeId) : CGameObject(typeId) {
    // Ten metres is the default that stays in force when ReadDistance finds no setting in Launch.
    passBy.distance = 10.0f;
}

CSkillProjectile::~CSkillProjectile() {
    // The pass-by sound follows the projectile while it plays, so it has to be stopped before the
    // object it follows is gone.
    passBy.Stop();
}

void CSkillProjectile::SetTables(const IProjectileTables* tables) {
    // One pointer serves all skill projectiles, and they read it again at launch and at each stage
    // change, so the tables must outlive the projectiles in flight or be replaced by null, which
    // ends them at their next stage.
    sTables = tables;
}

const IProjectileTables* CSkillProjectile::Tables() {
    return sTables;
}

void CSkillProjectile::End() {
    // The object still exists after this until the clean-up pass, so callers return at once and
    // Update tests IsEnded before doing more work.
    SetSleepTime(0);
}

CGameObject* CSkillProjectile::Caster() const {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && casterId != -1 ? manager->GetObject(casterId) : nullptr;
}

CGameObject* CSkillProjectile::ResolveTarget() const {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && targetObjectId != -1 ? manager->GetObject(targetObjectId)
                                                      : nullptr;
}

void CSkillProjectile::Launch(int32_t itemId, CGameObject* launcher, CGameObject* target,
                              const Vec3& point) {
    passBy.ReadDistance();
    stageDone = false;
    castItemId = itemId;
    stageElapsedMs = 0;
    // The id for no cast item is filtered out before the lookup, so a table record with that id
    // would never be used.
    const SkillCastItem* item =
        itemId != kNoCastItem && sTables != nullptr ? sTables->FindCastItem(itemId) : nullptr;
    if (launcher == nullptr || item == nullptr || item->stageId == 0) {
        End();
        return;
    }
    // These constants divide distances and weigh the homing turn; a table
    // that holds 0 for them would make every offset and turn infinite.
    const int32_t targetDivisor = ManagerConstant(kTargetOffsetDivisorKey);
    const int32_t alongDivisor = ManagerConstant(kAlongLineDivisorKey);
    const int32_t weights =
        ManagerConstant(kHomingCurrentWeightKey) + ManagerConstant(kHomingTargetWeightKey);
    // The two weights are tested as a sum because MoveByMode divides by their total; one of them
    // may be 0.
    if (targetDivisor == 0 || alongDivisor == 0 || weights == 0) {
        vertix::logf(vertix::ELL_ERROR,
                     "skill projectile %d not launched: object constants 16 (%d), 17 (%d) and "
                     "20 + 21 (%d) must not be 0",
                     castItemId, targetDivisor, alongDivisor, weights);
        End();
        return;
    }
    const ProjectileStageRecord* stage = sTables->FindProjectileStage(item->stageId);
    if (stage == nullptr) {
        vertix::logf(vertix::ELL_ERROR, "skill projectile %d: no stage %d", castItemId,
                     item->stageId);
        End();
        return;
    }
    // Must be set before the stage setup, which finds the caster through this id for the offsets,
    // the hit record and the start action.
    casterId = launcher->id;
    // These four codes shape the first stage only: ApplyLaunchOffsets clears them once used, so
    // later stages start where the projectile is and aim at an unshifted point.
    launchOffset = item->launchOffset;
    forwardOffset = item->forwardOffset;
    targetOffset = item->targetOffset;
    alongLineOffset = item->alongLineOffset;
    const Vec3 start = NodeCentreOr(*launcher, item->launchNode.c_str(), launcher->position);
    // The projectile has to stand at the launch node before FinishStageSetup, because
    // SetupTargeting takes its current position as the start of the path.
    MoveTo(start);
    homePosition = start;

    stageId = item->stageId;
    nextStageId = stage->nextStageId;
    // Comes before SetupVisual, which reads the scaling flag when it attaches an effect.
    CopyScaling(*stage);
    SetupVisual(*stage);
    FinishStageSetup(*stage, target, point, true);
}

void CSkillProjectile::CopyScaling(const ProjectileStageRecord& stage) {
    scaling = stage.scaling;
    scaleStartMs = stage.scaleStartMs;
    scaleEndMs = stage.scaleEndMs;
    endScale = stage.endScale;
    // The ramp starts from the scale the previous stage left. Going from 1 to 3 between 0 and 500
    // ms gives 0.004 per ms, so a 33 ms step adds 0.132. Equal start and end times give rate 0
    // instead of a division by zero, and ApplyScale then jumps to the end scale.
    scaleRate = scaling && scaleEndMs != scaleStartMs
                    ? (endScale - currentScale) / static_cast<float>(scaleEndMs - scaleStartMs)
                    : 0.0f;
}

bool CSkillProjectile::FinishStageSetup(const ProjectileStageRecord& stage, CGameObject* target,
                                        const Vec3& point, bool first) {
    // Targeting fixes the position, heading and target id that SetupHit copies. On failure the
    // activity has already ended, so no hit data is filled in and no start action runs.
    if (!SetupTargeting(stage, target, point)) {
        return false;
    }
    SetupHit(stage, first);
    contactSensitive = stage.contactSensitive;
    durationLeftMs = stage.durationMs;
    startAction = stage.startAction;
    actionEffect = stage.actionEffect;
    endAction = stage.endAction;
    SetFlags(object_flags::kOwnCollisionMask | object_flags::kOwnCollisionGroup, contactSensitive);
    // Runs last because the actions read the target point, node name and effect name that the
    // steps above have just set.
    RunCasterAction(startAction);
    return true;
}

void CSkillProjectile::SetupVisual(const ProjectileStageRecord& stage) {
    passBySoundName = stage.passBySound;
    contactSounds = stage.contactSounds;
    visualKind = stage.visualKind;
    visualName = stage.visualName;
    nodeName = stage.nodeName;
    if (visualKind == 1) {
        TakeProjectileModel(*this, visualName);
        if (sceneNode != nullptr) {
            sceneNode->setName(nodeName.c_str());
        }
    } else {
        // Kinds other than a model get an empty node carrying the stage's node name, which gives
        // an effect of kind 2 something to be attached to.
        SceneNodeRef node(new vertix::scene::CEmptySceneNode(id));
        node->setName(nodeName.c_str());
        SetSceneNode(node);
        AttachNodeToScene();
    }
    if (visualKind != 2) {
        // -1 marks that there is no effect; Update and ApplyScale test for it before touching the
        // effect manager.
        effectHandle = -1;
        return;
    }
    effectHandle = AttachEffect(visualName, true, nodeName, true, Vec3());
    if (scaling && effectHandle != -1) {
        if (IVisualEffectManager* effects = Services().effects) {
            effects->SetVisible(EffectFamily::kVisual, effectHandle, true);
        }
    }
}

bool CSkillProjectile::SetupTargeting(const ProjectileStageRecord& stage, CGameObject* target,
                                      const Vec3& point) {
    targetMode = stage.targetMode;
    motionMode = stage.motionMode;
    // The start of this stage's path, from which the direction is taken and against which mode 2
    // checks whether the point was passed. ApplyLaunchOffsets may still move it.
    launchPosition = position;
    targetObjectId = -1;
    targetPoint = point;
    // Tracking without a target object cannot work, so the projectile ends here. In other target
    // modes the given point is used as it is.
    if (targetMode == kTrackTarget) {
        if (target == nullptr) {
            End();
            return false;
        }
        targetObjectId = target->id;
        targetPoint = NodeCentreOr(*target, "dummy_chest", target->position);
    }
    speed = stage.speed;
    if (motion != nullptr) {
        // Clears the speed left by the previous stage. Only modes 1 to 3 set a new one below; mode
        // 4 is placed by MoveByMode instead.
        motion->SetSpeedAndAcceleration(0, 0);
        motion->SetMaxSpeed(false, speed);
    }
    // Has to run before the direction is computed, since it can move both ends of the line.
    ApplyLaunchOffsets();
    if (motionMode >= 1 && motionMode <= 3) {
        const Vec3 direction = Unit(targetPoint - launchPosition);
        SetOrientation(direction, kUp, 0);
        if (motion != nullptr) {
            motion->SetDirection(direction);
            motion->SetSpeed(speed);
        }
    } else if (motionMode == 4 && target != nullptr) {
        // Mode 4 needs the target's id even when the target mode is not tracking, because
        // MoveByMode looks the target up by it.
        targetObjectId = target->id;
        SetOrientation(target->forward, kUp, 0);
        if (motion != nullptr) {
            motion->SetDirection(target->forward);
        }
    }
    return true;
}

void CSkillProjectile::ApplyLaunchOffsets() {
    const Vec3 heading = GetPlanarHeading();
    // Without a horizontal heading there is no left or forward to shift along, so the launch shift
    // is skipped, but its codes are still cleared below.
    if (heading.getLength() >= kMinHeading) {
        Vec3 left;
        Vec3 up;
        AxesAcross(heading, left, up);
        Vec3 moved = launchPosition;
        moved += AcrossOffset(launchOffset, left, up,
                              static_cast<float>(ManagerConstant(kLaunchOffsetKey)));
        if (forwardOffset == 1) {
            moved += heading * kForwardOffset;
        } else if (forwardOffset == 2) {
            moved -= heading * kForwardOffset;
        }
        if (moved != launchPosition) {
            launchPosition = moved;
            MoveTo(launchPosition);
            homePosition = launchPosition;
        }
    }
    launchOffset = 0;
    forwardOffset = 0;

    if (targetOffset != 0) {
        // Measured from the position after the launch shift, so both shifts add up.
        const Vec3 line = targetPoint - position;
        const float distance = line.getLength();
        if (targetOffset >= 1 && targetOffset <= 8) {
            // Seen from the target looking back, so its left is the
            // projectile's right.
            Vec3 left;
            Vec3 up;
            AxesAcross(-line, left, up);
            // The shift grows with the distance, which keeps its angle the same: at distance 1000
            // a divisor of 10 moves the point by 100, at 500 by 50.
            const float amount =
                distance / static_cast<float>(ManagerConstant(kTargetOffsetDivisorKey));
            targetPoint += AcrossOffset(targetOffset, left, up, amount);
        } else if (targetOffset == 9) {
            const CGameObject* caster = Caster();
            const Vec3 from = caster != nullptr ? caster->position : launchPosition;
            // Keeps the distance but takes the direction from the caster to the target, so a
            // projectile that starts beside the caster flies parallel to that line.
            targetPoint = launchPosition + Unit(targetPoint - from) * distance;
        } else if (targetOffset == 10) {
            if (const CGameObject* caster = Caster()) {
                targetPoint = caster->position + Vec3(0.0f, 0.0f, kCasterLift);
            }
        }
        targetOffset = 0;
    }

    if (alongLineOffset == 1 || alongLineOffset == 2) {
        const Vec3 line = targetPoint - position;
        const float step =
            line.getLength() / static_cast<float>(ManagerConstant(kAlongLineDivisorKey));
        // Code 1 pulls the point nearer and code 2 pushes it farther. With a line of 1000 and a
        // divisor of 10 the point ends up at 900 or 1100.
        targetPoint += Unit(line) * (alongLineOffset == 2 ? step : -step);
    }
    alongLineOffset = 0;
}

void CSkillProjectile::SetupHit(const ProjectileStageRecord& stage, bool first) {
    // The attacker's values are read once at launch and kept through later stages, so they still
    // apply when the caster has been deleted meanwhile.
    if (first) {
        const CGameObject* caster = Caster();
        hitRecord.ResetRunning();
        hitRecord.attackerId = casterId;
        hitRecord.attackerValue =
            caster != nullptr && caster->combat != nullptr ? caster->combat->attackValue : 0;
        const IPlayerState* player = Services().player;
        hitRecord.heroValue = caster != nullptr && caster->IsPlayer() && player != nullptr
                                  ? player->SpecialMoveId()
                                  : -1;
    }
    hitRecord.origin = position;
    hitRecord.direction = GetPlanarHeading();
    hitRecord.damage = stage.damage;
    hitRecord.secondDamage = stage.secondDamage;
    hitRecord.areaRadius = stage.areaRadius;
    hitRecord.reactionType = stage.reactionType;
    hitRecord.knockBack = stage.knockBack;
    hitRecord.targetId = targetObjectId;
    // Kept apart from the record because ApplyScale overwrites the record's radius with a scaled
    // one on each step.
    baseAreaRadius = stage.areaRadius;
    attackPolling = stage.attackPolling;
}

void CSkillProjectile::NextStage() {
    stageDone = false;
    stageElapsedMs = 0;
    const ProjectileStageRecord* stage = nextStageId != 0 && sTables != nullptr
                                             ? sTables->FindProjectileStage(nextStageId)
                                             : nullptr;
    // Reached with next stage id 0, with no tables and with an id the table does not hold; each
    // ends the projectile.
    if (stage == nullptr) {
        End();
        return;
    }
    stageId = nextStageId;
    nextStageId = stage->nextStageId;
    CopyScaling(*stage);
    // The visual fields still describe the outgoing stage here. When kind and name match, the node
    // and effect are kept instead of being rebuilt.
    if (stage->visualKind != visualKind || stage->visualName != visualName) {
        if (visualKind == 2) {
            effectHandle = -1;
            // The effect is removed by its name, so this must happen before SetupVisual overwrites
            // visualName.
            RemoveEffect(visualName);
        }
        DetachNodeIfAttached();
        sceneNode.reset();
        collideNode.reset();
        SetupVisual(*stage);
    }
    // The target is looked up before SetupTargeting resets its id to -1. The point passed on is
    // the one the last stage left, including the updates homing made to it.
    FinishStageSetup(*stage, ResolveTarget(), targetPoint, false);
}

void CSkillProjectile::RunCasterAction(int32_t code) {
    CGameObject* caster = Caster();
    // With the caster gone no action runs, not even code 2, which attaches its effect to the
    // projectile itself.
    if (caster == nullptr) {
        return;
    }
    switch (code) {
        case 1:
            caster->SetVisible(true);
            break;
        case 2:
            AttachEffect(actionEffect, true, nodeName, false, Vec3());
            break;
        case 3:
            caster->SetVisible(false);
            break;
        case 4:
            caster->SetVisible(true);
            // Brings the caster to where the projectile is now, whereas code 9 moves both of them
            // to the target point.
            caster->MoveTo(position);
            caster->ApplyMovement();
            break;
        case 5:
        case 7:
            caster->PlayAnimation(code == 5 ? "combat_chase_small_jump" : "combat_chase_high_jump",
                                  false, true, 0);
            if (caster->motion != nullptr) {
                caster->motion->SetSpeed(0.0f);
            }
            caster->SetMarkPoint(targetPoint);
            break;
        case 9:
            caster->MoveTo(targetPoint);
            MoveTo(targetPoint);
            caster->ApplyMovement();
            ApplyMovement();
            break;
        default:
            break;
    }
}

bool CSkillProjectile::MoveByMode() {
    switch (motionMode) {
        case 2: {
            const Vec3 ahead = targetPoint - position;
            // Past the point the way ahead turns against the way launched.
            const bool passed = (targetPoint - launchPosition).dotProduct(ahead) < 0.0f;
            // The second test catches a step that jumps over the arrival radius: launched from 0
            // towards 1000 and now at 1200, the way ahead is -200, its product with the launch
            // direction is negative, and the projectile is put back on the point.
            if (ahead.getLength() < kArrivalDistance || passed) {
                MoveTo(targetPoint);
                if (motion != nullptr) {
                    motion->SetSpeed(0.0f);
                }
                stageDone = true;
                return true;
            }
            return false;
        }
        case 4: {
            const CGameObject* target = ResolveTarget();
            // When the target no longer exists, the projectile stays at the point chosen during
            // stage setup.
            MoveTo(target != nullptr ? target->position : targetPoint);
            return false;
        }
        case 3: {
            const CGameObject* target = ResolveTarget();
            if (target == nullptr) {
                stageDone = true;
                return true;
            }
            // Storing the point lets the next stage start from the target's last known place.
            targetPoint = target->position;
            const float current = static_cast<float>(ManagerConstant(kHomingCurrentWeightKey));
            const float toward = static_cast<float>(ManagerConstant(kHomingTargetWeightKey));
            const Vec3 now = motion != nullptr ? motion->GetMoveDirection() : forward;
            // A weighted mean of the present and the wanted direction. With weights 3 and 1,
            // heading (1, 0, 0) and a target towards (0, 1, 0) give (0.75, 0.25, 0). A larger
            // current weight makes wider turns.
            const Vec3 direction =
                (now * current + Unit(targetPoint - GetCenter()) * toward) / (current + toward);
            SetOrientation(direction, kUp, 0);
            if (motion != nullptr) {
                motion->SetDirection(direction);
            }
            return false;
        }
        default:
            return false;
    }
}

void CSkillProjectile::ApplyScale(int32_t dt) {
    if (stageElapsedMs > scaleEndMs) {
        // Sets the exact end value, so rounding and uneven time steps in the ramp do not leave the
        // scale slightly off.
        currentScale = endScale;
    } else if (stageElapsedMs >= scaleStartMs) {
        currentScale += scaleRate * static_cast<float>(dt);
    }
    if (visualKind == 2) {
        if (effectHandle != -1) {
            SetEffectScale(effectHandle, currentScale);
        }
    } else {
        SetScale(Vec3(currentScale, currentScale, currentScale));
    }
    // The area of the hit grows with the visual: a base radius of 200 at scale 1.5 becomes 300.
    hitRecord.areaRadius = currentScale * baseAreaRadius;
}

bool CSkillProjectile::CheckContact() {
    if (motion == nullptr || (!motion->ground.hit && !motion->side.hit)) {
        return false;
    }
    passBy.Stop();
    if (IObjectSoundManager* sound = Services().sound) {
        for (const std::string& name : SplitDroppingEmpty(contactSounds, '|')) {
            sound->PlaySound(name, position, std::string(), 1, 1);
        }
    }
    int32_t sideId = -1;
    // A side contact takes precedence over the ground. A contact without an object gives null and
    // still ends the stage.
    const CGameObject* touched =
        motion->side.hit ? motion->GetSideContactObject(sideId) : motion->GetGroundObject();
    // Brushing past the caster does not end the stage.
    if (touched != nullptr && touched->id == hitRecord.attackerId) {
        return false;
    }
    stageDone = true;
    return true;
}

void CSkillProjectile::Update(int32_t dt) {
    if (IsEnded()) {
        return;
    }
    // Set during an earlier Update. The end action and the hiding of the effect use the outgoing
    // stage's fields, so both must come before NextStage replaces them.
    if (stageDone) {
        RunCasterAction(endAction);
        if (scaling && effectHandle != -1) {
            if (IVisualEffectManager* effects = Services().effects) {
                effects->SetVisible(EffectFamily::kVisual, effectHandle, false);
            }
        }
        NextStage();
        // NextStage ends the activity after the last stage or when the new stage cannot be set up.
        if (IsEnded()) {
            return;
        }
    }
    stageElapsedMs += dt;
    totalElapsedMs += dt;
    // A mode that finished the stage skips the base update and the hit tests below for this frame.
    if (MoveByMode()) {
        return;
    }
    CGameObject::Update(dt);
    // A duration of 0 never enters this block and so sets no limit. With 100 ms and steps of 33
    // the rest runs 67, 34, 1, -32, and the fourth step ends the stage.
    if (durationLeftMs >= 1) {
        durationLeftMs -= dt;
        if (durationLeftMs <= 0) {
            stageDone = true;
            return;
        }
    }
    if (scaling) {
        ApplyScale(dt);
        // The end of the scaling ends the stage too, even when some of its duration is left.
        if (stageElapsedMs > scaleEndMs) {
            stageDone = true;
            return;
        }
    }
    if (!passBySoundName.empty()) {
        passBy.Update(*this, passBySoundName);
    }
    if (contactSensitive && CheckContact()) {
        return;
    }
    if (attackPolling) {
        // The hit record is reused from poll to poll, so its origin has to follow the projectile.
        hitRecord.origin = position;
        CGameObject* caster = Caster();
        // The projectile's own combat component is preferred, then the caster's. With neither, the
        // attack is skipped and the stage goes on.
        CCombat* attacker = combat != nullptr   ? combat.get()
                            : caster != nullptr ? caster->combat.get()
                                                : nullptr;
        if (attacker != nullptr && attacker->ApplyAttack(hitRecord)) {
            // A successful attack ends the stage, so polling stops with the first one that lands.
            stageDone = true;
        }
    }
}
