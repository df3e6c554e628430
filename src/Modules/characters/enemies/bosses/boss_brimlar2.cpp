// The electric boss's second phase: its life, settings, frame, limit zone,
// hurt and bind cycle, graph answers, electric move and ground crash. Its
// attacks are in boss_brimlar2_attacks.cpp.
#include "bosses/boss_brimlar2.h"

#include <cmath>

#include "animation_component.h"
#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "game_random.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/hero_state.h"
#include "time_scale.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// Measured in all three axes from the boss to the hero, for the close-range skills listed in
// Update.
constexpr float kReactReach = 300.0f;
// Compared with distanceToHero when TickCounterTimer decides whether the counter skill is forced.
constexpr float kCounterReachB2 = 200.0f;
// The move's ray runs this far above the ground; its landing keeps this far
// short of what it hits.
constexpr float kMoveRayLift = 100.0f;
constexpr float kMoveWallGap = 50.0f;
// The current's model is this long at scale 1 along its y axis.
constexpr float kCurrentScale = 0.0004f;
// Length of the downward ray that MarkGroundCrash casts from the hero to find the ground.
constexpr float kCrashGroundReach = 5000.0f;

// The node is attached to the scene root, not to the boss's model, so it does not follow him and
// has to be placed by hand. Without a scene root the caller still gets a node, just an unattached
// one.
SceneNodeRef Brimlar2Node(const char* name) {
    SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
    if (name != nullptr) {
        node->setName(name);
    }
    if (vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot) {
        root->addChild(node.get());
    }
    return node;
}

// A negative id stands for "no object" and gives null without asking the manager, so -1 can be
// passed in directly.
CGameObject* Brimlar2Object(int32_t objectId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && objectId >= 0 ? manager->GetObject(objectId) : nullptr;
}

Vec3 Brimlar2Horizontal(const Vec3& v) {
    return Vec3(v.x, v.y, 0.0f);
}

}  // namespace

CBossBrimlar2::CBossBrimlar2(int32_t typeId) : CBoss(typeId) {}

// The wave is stopped first, which also clears the push point set on the hero. The nodes hang from
// the scene root and would stay there after the boss is gone, so each is detached; the null test
// covers a boss whose Init never ran.
CBossBrimlar2::~CBossBrimlar2() {
    StopWave();
    for (SceneNodeRef* node : {&rightBoltNode, &boltTargetNode, &leftBoltNode, &transitionNode}) {
        if (*node != nullptr) {
            (*node)->remove();
            *node = nullptr;
        }
    }
}

// --- Life ---

void CBossBrimlar2::Init() {
    rightBoltNode = Brimlar2Node(nullptr);
    boltTargetNode = Brimlar2Node(nullptr);
    leftBoltNode = Brimlar2Node(nullptr);
    transitionNode = Brimlar2Node(kTransNodeName);
    CBoss::Init();
    // Zero in both x and y marks the anchor as not yet filled; FillMoveAnchor tests just these
    // two, so z is left alone.
    moveAnchor.x = 0.0f;
    moveAnchor.y = 0.0f;
    if (typeId == kStillZoneType && motion != nullptr) {
        motion->SetSpeedAndAcceleration(0, 0);
    }
}

// The two fields are written after the template's set-up, so whatever it leaves in them is
// overwritten.
void CBossBrimlar2::InitBossTemplate() {
    StartControlGraph();
    CBoss::InitBossTemplate();
    showHpBar = 1;
    noFailPrompt = true;
}

void CBossBrimlar2::LoadBossParams() {
    LoadBoundHitCount(kParamsGroup);
    ReadBossParam(kParamsGroup, "BoundTime", bindTime);
    ReadBossParam(kParamsGroup, "LimitZoneCenter", limitZoneCenter);
    ReadBossParam(kParamsGroup, "LimitZoneRange", limitZoneRange);
}

std::string CBossBrimlar2::LoadActiveSubGraph(int32_t behaviour) const {
    return behaviour == kBehaviourChooseSkill ? kChooseSkillGraph
                                              : CBoss::LoadActiveSubGraph(behaviour);
}

// --- The frame ---

void CBossBrimlar2::Update(int32_t dt) {
    // An inactive boss freezes completely: the counter, step and wall timers below stand still
    // too.
    if (active == 0) {
        return;
    }
    CBoss::Update(dt);
    // The template leaves the counter timer to the boss's own frame.
    TickCounterTimer(dt);
    const bool closeSkill = currentSkill == 58 || currentSkill == 59 || currentSkill == 66 ||
                            currentSkill == 67 || currentSkill == 68;
    const CGameObject* hero = Player();
    // Nearness during one of these skills raises bossFlag, but not while he is bound, since a
    // bound boss must not react.
    if (closeSkill && hero != nullptr && position.getDistanceFrom(hero->position) < kReactReach &&
        !IsBound()) {
        bossFlag = 1;
    }
    // Runs the bind to its end. Once hurtTimer has run out the bind is lifted, and the release
    // clip plays if he was in the bind loop or, still alive, in a hurt clip. Until then a finished
    // hurt clip falls back to the loop. At zero hit points a hurt clip is left as it is.
    if (combat != nullptr && combat->GetTarget() != nullptr && IsBound()) {
        const std::string playing = GetCurrentAnimationName();
        const bool hurtClip = playing == kHurtLeft || playing == kHurtRight;
        if (hurtTimer <= 0) {
            SetBound(false);
            if ((hurtClip && HitPoints() > 0.0f) || playing == kBindLoop) {
                PlayAnimation(kBindOff, false, false, 0);
                // Read after the release clip has started, so the timer now covers that clip
                // instead of the bind.
                hurtTimer = GetClipDuration();
            }
        } else if (hurtClip && HitPoints() > 0.0f && IsAnimationDone()) {
            PlayAnimation(kBindLoop, true, false, 0);
        }
    }
    // May end below zero, for example 10 with a dt of 33 gives -23; condition 47 therefore tests
    // for zero or less.
    if (stepTimer > 0) {
        stepTimer -= dt;
    }
    UpdateLimitZone(dt);
}

void CBossBrimlar2::UpdateLimitZone(int32_t dt) {
    if (!HasLimitZone() || removedFromWorld != 0) {
        return;
    }
    // Counts down even while the hero is inside the zone and is reloaded only after a hit, so a
    // hero who steps out after a long stay inside is hit at once.
    wallDamageTimer -= dt;
    if (wallDamageTimer > 0) {
        return;
    }
    CGameObject* hero = Player();
    if (hero == nullptr || combat == nullptr) {
        return;
    }
    // Height is ignored, so jumping makes no difference, and a distance exactly equal to the range
    // already counts as outside.
    const float fromHome = Brimlar2Horizontal(hero->position - homePosition).getLength();
    if (fromHome < static_cast<float>(limitZoneRange)) {
        return;
    }
    CHitInfo wall;
    wall.category = 3;
    wall.team = 2;
    wall.attackerId = id;
    wall.position = position;
    wall.direction = UnitOrZero(Brimlar2Horizontal(forward));
    wall.arc = 180.0f;
    wall.height = 150.0f;
    wall.damage = 10.0f;
    // The hit starts at the boss, not at the wall, so its range is stretched to the hero: one who
    // stands 1500 away gives a range of 1600.
    wall.range = Brimlar2Horizontal(hero->position - position).getLength() + 100.0f;
    wall.kind = hit_kind::kElectric;
    wall.reactionCode = 0;
    wall.singleTarget = 1;
    wall.targetId = hero->id;
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->HitArea(wall);
    }
    // Read afresh after every check, so a tuned value takes effect at once.
    ReadBossParam(kParamsGroup, "WallDamageCD", wallDamageTimer);
}

// --- Animation events and the swipe event ---

void CBossBrimlar2::OnAnimationEvent(const std::string& name) {
    // Before the fight is engaged every event is dropped. The two move events are swallowed even
    // during it and never reach the template.
    if (engaged == 0 || name == "movestart" || name == "moveend") {
        return;
    }
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
    } else if (name == "counter_start") {
        // Lasts until counter_end, unless OnHurt resets the time scale earlier because the hero
        // broke the counter.
        SetTimeScale(10, 2100, false);
    } else if (name == "counter_end") {
        ResetTimeScale();
    } else {
        CBoss::OnAnimationEvent(name);
    }
}

void CBossBrimlar2::StartSwipeQte(const std::string& tag) {
    CBoss::StartSwipeQte(tag);
    if (currentSkill == 59) {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ShowPromptIndicator(0, -1);
        }
    }
}

// The template's tick runs only while the variant is negative, so the test for 2 can succeed only
// in the frame in which that tick sets it. If the hero is too far away or not attacking at that
// moment, the counter is not tried again while the variant stays at 2.
void CBossBrimlar2::TickCounterTimer(int32_t dt) {
    if (counterVariant >= 0) {
        return;
    }
    CBoss::TickCounterTimer(dt);
    if (counterVariant == 2 && IsTargetedByAttackingHero() && distanceToHero < kCounterReachB2) {
        forcedSkill = kCounterSkill;
        bossFlag = 1;
    }
}

// --- Hurt ---

void CBossBrimlar2::CancelHurtNow() {
    // Cancels the reaction to a hit, not its damage; AcceptHurt gives back hit points separately.
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        full->ClearFlags(1);
    }
    if (combat != nullptr) {
        combat->SetHurtKind(0);
    }
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
}

// Decides damage and reaction separately: a hit may have its damage undone and still be accepted.
// False means OnHurt must do nothing more. Web hits depend on the line flag alone, while other
// hits also pass whenever he is bound.
bool CBossBrimlar2::AcceptHurt(const CHitInfo& hit) {
    const BossHurtFlags flags = GetHurtFlags();
    if (!flags.damage && hit.damage > 0.0f) {
        if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
            // The hit points have already been reduced by this time, so the value from before the
            // hit is put back.
            full->SetHp(full->prevHp);
        }
    }
    if (hit.kind == hit_kind::kWeb) {
        if (flags.line) {
            return true;
        }
        // While he is bound a refused web hit leaves the current reaction running, so it cannot
        // cut a hurt clip or slide short.
        if (!IsBound()) {
            CancelHurtNow();
        }
        return false;
    }
    if (flags.ordinary || IsBound()) {
        return true;
    }
    CancelHurtNow();
    return false;
}

// The id is cleared on both paths, so a second call finds no wave and does nothing.
void CBossBrimlar2::StopWave() {
    CGameObject* wave = Brimlar2Object(waveId);
    if (wave == nullptr) {
        waveId = -1;
        return;
    }
    SetHeroPushPoint(0, 0, Vec3(), 1.0f);
    wave->SetSleepTime(0);
    waveId = -1;
}

void CBossBrimlar2::OnHurt(const CHitInfo& hit) {
    // ElectricMove hides the model; a hit brings it back, even one that is then refused.
    if (sceneNode != nullptr) {
        sceneNode->setVisible(true);
    }
    if (!AcceptHurt(hit)) {
        return;
    }
    if (sceneNode != nullptr && !sceneNode->isVisible()) {
        return;
    }
    const bool line = hit.kind == hit_kind::kWeb;
    // Web hits add up until they bind him. With boundHitCount 3 the first two are counted and
    // cancelled, and the third starts the loop, clears the count and sets hurtTimer to bindTime. A
    // count below 1 means he is never bound this way. Web hits during the loop are not counted and
    // do not prolong it.
    if (line && GetCurrentAnimationName() != kBindLoop) {
        ++lineHitCount;
        if (boundHitCount < 1 || lineHitCount < boundHitCount) {
            CancelHurtNow();
            return;
        }
        PlayAnimation(kBindLoop, true, false, 0);
        lineHitCount = 0;
        hurtTimer = bindTime;
        SetBound(true);
    }
    // An accepted hit interrupts the running skill, so its follow-ups, swipe event and cast mark
    // are cleared before any reaction is chosen.
    RemoveFollowUps(-1);
    EndSwipeQte(true);
    castDone = false;
    if ((currentSkill == 60 || currentSkill == 61) && Brimlar2Object(waveId) != nullptr) {
        StopWave();
    }
    // A web hit plays no hurt clip, which would replace the bind loop just started.
    if (line) {
        return;
    }
    const CMainCharacter* hero = CMainCharacter::Get();
    const int32_t heroState = hero != nullptr ? hero->actionState : -1;
    if (heroState == 67 || heroState == 70 || heroState == 72) {
        PlayAnimation(kKneel, false, false, 0);
        // Replaces any bind time left. The kneel is neither a hurt clip nor the loop, so if it is
        // still the current clip when the timer runs out, Update lifts the bind without the
        // release clip.
        hurtTimer = GetClipDuration();
        CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
        Vec3 facing = target != nullptr ? Brimlar2Horizontal(target->position - position) : Vec3();
        // With no target, or one straight above or below, there is no direction to turn to and he
        // keeps his facing.
        if (facing.getLengthSQ() > 0.0f) {
            facing.normalize();
            SetOrientation(facing, Vec3(0.0f, 0.0f, 1.0f), 0);
        }
        if (motion != nullptr) {
            // He slides backwards while facing the target. The speed spreads hurtDistance over the
            // clip: 200 units in 800 ms give 250 per second.
            motion->SetDirection(-facing);
            // A clip of no length gives no slide rather than an infinite one.
            motion->SetSpeed(
                hurtTimer > 0 ? hit.hurtDistance * 1000.0f / static_cast<float>(hurtTimer) : 0.0f);
        }
    } else {
        // Hurt clips follow on from the bind loop: the first hit plays the left one, a second
        // during it the right one, and a third lets the right one run on. Outside the bind this
        // branch starts neither.
        const std::string playing = GetCurrentAnimationName();
        if (hit.kind == hit_reaction::kKnockDown && IsBound()) {
            PlayAnimation("combat_hurt_liedown", false, false, 0);
            SetFlags(object_flags::kInitialised, false);
            stateFlags |= enemy_state::kKeepFacing;
        } else if (playing == kBindLoop) {
            PlayAnimation(kHurtLeft, false, false, 0);
        } else if (playing == kHurtLeft) {
            PlayAnimation(kHurtRight, false, false, 0);
        }
    }
    // During the counter skill the hit breaks the counter only if the hero's flag test passes.
    // Either way the return skips ClearAttackPrompts.
    if (currentSkill == kCounterSkill) {
        if (hero != nullptr && hero->TestFlags(2, -1)) {
            ResetTimeScale();
            SetBound(false);
            PlayAnimation(kHurtLeft, false, false, 0);
            forcedSkill = 0;
            counterTimer = 0;
        }
        return;
    }
    ClearAttackPrompts();
}

// --- Graph answers ---

int32_t CBossBrimlar2::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                         const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 488:
            // Answers with the stored number itself, not yes or no. It stays the same until action
            // 499 rolls again.
            return randomDelay;
        case 47:
            return stepTimer <= 0 ? 1 : 0;
        default:
            return CBoss::EvaluateCondition(state, conditionId, arguments);
    }
}

// Takes seconds and returns milliseconds between a and b, for a roll from 0 to below 2^31. With a
// 2, b 4 and a roll of 1073741824, r is 0.5 and the result 3000. Doubles keep large graph numbers
// from overflowing before the limits are applied.
int32_t CBossBrimlar2::RandomDelay(int32_t a, int32_t b, int32_t roll) {
    const double r = static_cast<double>(roll) / 2147483648.0;
    const double delay = static_cast<double>(a) * 1000.0 +
                         (static_cast<double>(b) - static_cast<double>(a)) * 1000.0 * r;
    // Graph numbers far out of range would not fit: keep the int's limits.
    if (delay >= 2147483647.0) {
        return 2147483647;
    }
    if (delay <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(delay);
}

void CBossBrimlar2::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                  int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 18:
            stepTimer = param1;
            return;
        case 33:
            ElectricMove();
            return;
        case 127:
            CancelHurtNow();
            return;
        case 448:
            castDone = param2 == 1;
            return;
        case 496:
            MarkGroundCrash(param1);
            return;
        case 497:
            JumpToGroundCrash();
            return;
        case 498:
            if (CMainCharacter* hero = CMainCharacter::Get()) {
                // Any value other than 1 releases the hold, so the graph has to send a second
                // action to end it.
                hero->bossUpdateHold = param1 == 1;
            }
            return;
        case 499:
            randomDelay = RandomDelay(param1, param2, GameRand());
            return;
        case 500:
            WalkToMoveTarget();
            return;
        default:
            CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// --- Moves ---

bool CBossBrimlar2::FillMoveAnchor() {
    // Filled from the linked object on first use and then kept, even if that object moves later.
    // The height is the boss's own. False means there is no linked object to take a place from.
    if (moveAnchor.x == 0.0f && moveAnchor.y == 0.0f) {
        const CGameObject* linked = Brimlar2Object(linkedObjectId);
        if (linked == nullptr) {
            return false;
        }
        moveAnchor = Vec3(linked->position.x, linked->position.y, position.z);
    }
    return true;
}

void CBossBrimlar2::ElectricMove() {
    // An all-zero destination means none has been chosen yet; SnapTargetToGround then fills it
    // from the anchor. One already set is used as it stands.
    if (moveDestination.x == 0.0f && moveDestination.y == 0.0f && moveDestination.z == 0.0f) {
        if (!FillMoveAnchor()) {
            return;
        }
        SnapTargetToGround(moveAnchor);
    }
    const Vec3 destination = moveDestination;
    const Vec3 rayFrom = position + Vec3(0.0f, 0.0f, kMoveRayLift);
    const Vec3 rayTo = destination + Vec3(0.0f, 0.0f, kMoveRayLift);
    const Vec3 hit = RayCast(rayFrom, rayTo, -1, -1, nullptr);
    Vec3 landing = destination;
    // RayCast reports a miss as the zero vector. From the origin towards x 1000 with a wall at x
    // 600, the hit is (600, 0, 100) and the landing (550, 0, 0): 50 short of the wall, with the
    // lift taken off again.
    if (!(hit.x == 0.0f && hit.y == 0.0f && hit.z == 0.0f)) {
        landing = hit - UnitOrZero(rayTo - rayFrom) * kMoveWallGap - Vec3(0.0f, 0.0f, kMoveRayLift);
    }
    const Vec3 along = landing - position;
    const float distance = along.getLength();
    if (transitionNode != nullptr) {
        if (IVisualEffectManager* effects = Services().effects) {
            effects->Spawn(EffectFamily::kModel, "brimlar_move_current", transitionNode.get(),
                           position, false);
        }
        // A move of no length has no direction to turn the current towards.
        if (distance > 0.0f) {
            transitionNode->setRotation(RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), along));
        }
        bool found = false;
        // The current has to be placed before SetPosition below, because it starts where the boss
        // stands now.
        const Vec3 bone = ModelNodePosition("Bip001", &found);
        transitionNode->setPosition(found ? bone : position);
        transitionNode->setScale(Vec3(0.5f, distance * kCurrentScale, 0.5f));
    }
    SetPosition(landing);
    ApplyMovement();
    if (sceneNode != nullptr) {
        sceneNode->setVisible(false);
    }
}

void CBossBrimlar2::MarkGroundCrash(int32_t mode) {
    // Called in two steps: -1 chooses and stores the crash point, any other mode plays the warning
    // effect at the stored point. The choosing call must therefore come first.
    if (mode == -1) {
        const CGameObject* hero = Player();
        if (hero == nullptr) {
            return;
        }
        // A hero in the air is marked on the ground far below; over empty
        // space the mark stays at the hero.
        const Vec3 ground = RayCast(
            hero->position, hero->position - Vec3(0.0f, 0.0f, kCrashGroundReach), -1, -1, nullptr);
        const bool found = !(ground.x == 0.0f && ground.y == 0.0f && ground.z == 0.0f);
        crashPoint = found ? ground : hero->position;
        if (rightBoltNode != nullptr) {
            rightBoltNode->setName("JumpPoint");
            rightBoltNode->setPosition(crashPoint);
        }
        if (IVisualEffectManager* effects = Services().effects) {
            effects->Spawn(EffectFamily::kVisual,
                           "vfx_brimlar_phase2_electric_ground_crash_white_area.bdae",
                           rightBoltNode.get(), crashPoint, false);
        }
        return;
    }
    if (IVisualEffectManager* effects = Services().effects) {
        effects->Spawn(EffectFamily::kVisual, "brimlar_phase2_electric_ground_crash_pre", nullptr,
                       crashPoint, false);
    }
}

void CBossBrimlar2::JumpToGroundCrash() {
    // Goes to the stored mark, not to the hero's present place, so a hero who has moved away is
    // not followed.
    SetPosition(crashPoint);
    ApplyMovement();
    AttachEffect("brimlar_phase2_electric_ground_crash_energy", true, "bottom", false, Vec3());
}

void CBossBrimlar2::WalkToMoveTarget() {
    const ICombatSkills* skills = Services().combatSkills;
    const bool arena = skills != nullptr && skills->IsArenaEventActive();
    Vec3 target;
    // The anchor is tested last, so it is not filled during an arena event; the boss then heads
    // for the hero.
    if (linkedObjectId > 0 && !arena && FillMoveAnchor()) {
        target = moveAnchor;
    } else if (const CGameObject* hero = Player()) {
        target = hero->position;
    } else {
        return;
    }
    SnapTargetToGround(target);
    if (motion != nullptr) {
        // Only the direction is set, flat along the ground; the speed is left as it was.
        motion->SetDirection(UnitOrZero(Brimlar2Horizontal(moveDestination - position)));
    }
}
