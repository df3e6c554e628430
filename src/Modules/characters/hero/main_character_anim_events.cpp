// The tags of the hero's animation clips. A clip reports each tag when it
// passes the tag's time; the tags time the hero's strikes, web shots and
// line attachments, finishing-move slow motion, field-of-view and camera
// animations, throws and carried enemies, the approach of a move toward its
// target, and footstep and landing sounds. Almost every tag then reaches the
// base, which handles the generic effect, sound and camera tags.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "animation_component.h"
#include "combat.h"
#include "enemy_objects.h"
#include "game_camera.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/fight_special_states.h"
#include "states/ground_states.h"
#include "states/hero_state.h"
#include "states/swing_launch_states.h"
#include "time_scale.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

constexpr int32_t kScriptedMode = 13;
constexpr int32_t kAnimElectricBossType = 40013;
// Finishing moves whose clips carry the slow motion and the first meter.
constexpr int32_t kFinishMoveA = 11;
constexpr int32_t kFinishMoveB = 12;
// OnQteHint picks its widget as 14 minus the boss phase, so phase 2 lands on this same index.
constexpr int32_t kFirstCriticalMeter = 12;
constexpr int32_t kWebBallMove = 69;
constexpr int32_t kLungeMove = 61;
constexpr int32_t kThrowMove = 75;
constexpr int32_t kHoldWebMove = 78;
constexpr int32_t kBoundReaction = 2;
constexpr int32_t kCarryModeLine = 1;
// The object-attribute number that limits how far move 61 may lunge.
constexpr int32_t kLungeReachKey = 31;
// The damage-info record of the throw's opening hit.
constexpr int32_t kThrowHitRecord = 5;
// A move closes to this distance from its target.
constexpr float kCloseDistance = 100.0f;
// Measured beyond kCloseDistance: a move snaps onto its target when it ends less than 300 units
// away.
constexpr float kSnapDistance = 200.0f;
constexpr uint32_t kSwungFlag = 64;
constexpr uint32_t kInCombatFlag = 0x1;
// Ground materials are bit flags, so one surface can carry several of these at once and each is
// tested with a mask.
constexpr int32_t kGroundGrass = 0x10;
constexpr int32_t kGroundWater = 8;
constexpr int32_t kGroundSand = 4;
// Serves twice in the landing ray: as its mask, and as its group when the hero has no motion
// component.
constexpr int32_t kWaterLandingMask = 0x77;

const char* const kWebFly = "vfx_mccombat_web_fly.bdae";
const char* const kWebBall = "vfx_ground_fight_hold_web_weball.bdae";
const char* const kWebBallHand = "vfx_ground_fight_hold_web_weball_hand.bdae";
const char* const kLeftHand = "Bip001_L_Hand";
const char* const kRightHand = "Bip001_R_Hand";

// A text shorter than the prefix compares unequal, because substr clamps the length, so short tags
// need no length check first.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Null both when the object has no combat component and when that component is of another type, so
// callers test the result.
CCharacterCombat* CombatOf(CGameObject& object) {
    return dynamic_cast<CCharacterCombat*>(object.combat.get());
}

CGameObject* Target(CMainCharacter& hero) {
    return hero.combat != nullptr ? hero.combat->GetTarget() : nullptr;
}

// An id of -1 stands for no object. Ids are looked up again at each tag rather than kept as
// pointers, since the object may be gone by the time a later tag arrives.
CGameObject* LiveObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// Sends a tag to another object as its own animation event.
void SendTag(CGameObject* object, const std::string& tag) {
    if (object != nullptr) {
        object->OnAnimationEvent(tag);
    }
}

// Sounds of the hero's tags are fire-and-forget: the handle is dropped.
void PlayTagSound(const char* name, const Vec3& where) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound(name, where, std::string(), 1, 1);
    }
}

// Splits at '|' (empty fields kept); an empty text gives no entries.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    // "300|500" gives two entries, and "300|" also gives two, the second empty. The position of an
    // entry matters to OnFov, which picks entries by index.
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

// Unlike SplitBars, an empty text gives one empty entry here. Callers therefore ask for at least
// two parts before they use the bone names.
std::vector<std::string> SplitDashes(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find('-', start);
        parts.emplace_back(
            text.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) {
            return parts;
        }
        start = dash + 1;
    }
}

// An integer list entry as the camera takes it; a malformed entry reads 0.
float ListEntry(const std::string& text) {
    // atoi stops at the first character that is not a digit, so "45.7" reads as 45.
    return static_cast<float>(std::atoi(text.c_str()));
}

Vec3 AnimFlatUnitOrZero(Vec3 v) {
    // Height goes before the vector is normalised, so a height difference cannot shorten the
    // result: (3, 4, 12) becomes (0.6, 0.8, 0).
    v.z = 0.0f;
    return UnitOrZero(v);
}

}  // namespace

// Runs after the blow of an "attack" tag and does nothing outside moves 11 and 12. The meter is
// optional: without a HUD or widget the slow motion still starts.
void CMainCharacter::StartFinishMoveSlowMotion() {
    if (currentCombatInfoId != kFinishMoveA && currentCombatInfoId != kFinishMoveB) {
        return;
    }
    IObjectHud* hud = Services().hud;
    if (HudWidgetState* meter =
            hud != nullptr ? hud->GetWidgetByIndex(kFirstCriticalMeter) : nullptr) {
        // The meter is reset for a new prompt each time; move 11 sets the value 2 and move 12 sets
        // 3.
        meter->qteDone = 0;
        meter->widgetValue = currentCombatInfoId == kFinishMoveA ? 2 : 3;
    }
    SetTimeScale(50, 10000, false);
}

// Asked at both "movestart" and "moveend", and worked out afresh each time. For move 61 the answer
// depends on the current target and distance, so it can differ between the two tags.
bool CMainCharacter::CanMoveDuringCombatMove() {
    if (currentCombatInfoId == -1) {
        return false;
    }
    if (currentCombatInfoId == kLungeMove) {
        const CGameObject* target = Target(*this);
        // A target exactly at the reach is already too far; the lunge needs a strictly smaller
        // distance.
        if (target == nullptr ||
            GetDistanceTo(*target) >= static_cast<float>(GameObjectNumber(kLungeReachKey))) {
            return false;
        }
    }
    const MCCombatInfo* record = FindCombatInfo(currentCombatInfoId);
    return record != nullptr && record->noApproach == 0;
}

namespace {

// Shoots a web pellet at the hero's combat target.
void ShootAtTarget(CMainCharacter& hero, const char* bone, const char* effect, float speed) {
    if (CCharacterCombat* combat = CombatOf(hero)) {
        combat->ShootWeb(bone, effect, speed);
    }
}

// "combatshootl", "combatshootr" and "combatshootboth": the web balls of
// some moves, else lines from the hero's hands to the target's bones.
void ShootCombatLines(CMainCharacter& hero, bool left, bool right) {
    // Without a target or a current move nothing is shot and no sound plays. The ball cases come
    // first and return, so just one kind of shot results from a tag.
    CGameObject* target = Target(hero);
    if (target == nullptr) {
        return;
    }
    const int32_t move = hero.currentCombatInfoId;
    if (move == -1) {
        return;
    }
    // The ball cases are for single-hand tags. "combatshootboth" skips them even in moves 21, 36
    // and 78 and goes on to the lines.
    const bool both = left && right;
    if (!both && left && (move == 21 || move == 36)) {
        ShootAtTarget(hero, kLeftHand, kWebFly, -1.0f);
        return;
    }
    if (!both && left && move == kHoldWebMove) {
        ShootAtTarget(hero, kLeftHand, kWebBall, 1000.0f);
        return;
    }
    // In move 78 both single-hand tags shoot from the left hand bone; the right tag differs in its
    // effect alone.
    if (!both && right && move == kHoldWebMove) {
        ShootAtTarget(hero, kLeftHand, kWebBallHand, 1000.0f);
        return;
    }
    if (!both && right && move == 21) {
        ShootAtTarget(hero, kRightHand, kWebFly, -1.0f);
        return;
    }
    // Played before the record and bones are looked up, so the shot is heard even when no line can
    // be attached.
    PlayTagSound("ev_mc_web_shot", Vec3(0.0f, 0.0f, 0.0f));
    const MCCombatInfo* record = hero.FindCombatInfo(move);
    const bool bound = record != nullptr && record->reactionCode == kBoundReaction;
    // Hand 1 is the left and hand 0 the right, the same numbers CreateWebLine receives. A missing
    // bone name, node or line skips that hand and leaves the other to go on.
    for (const int32_t hand : {1, 0}) {
        if ((hand == 1 && !left) || (hand == 0 && !right) || record == nullptr) {
            continue;
        }
        const std::string& bone = hand == 1 ? record->leftLineBone : record->rightLineBone;
        if (bone.empty()) {
            continue;
        }
        // The bone belongs to the target's scene node, not to the hero's: the line ends on the
        // enemy.
        vertix::scene::ISceneNode* node = FindChildNodeNoCase(target->sceneNode.get(), bone);
        if (node == nullptr) {
            continue;
        }
        CWebLine* line = CreateWebLine(hand, 0);
        if (line == nullptr) {
            continue;
        }
        (hand == 1 ? hero.leftHandLine : hero.rightHandLine) = line;
        line->MoveTo(PlacedNodePosition(*node));
        line->SetEndNode(node);
        if (both && bound) {
            SendTag(target, "BoundEnemy");
        }
    }
    // This depends on the record's reaction code alone, so the target is told it is bound even if
    // no line was attached above.
    if (bound) {
        SendTag(target, "BoundEnemy");
    }
}

// "movestart" and "moveend": a move that closes on its target over the
// time between the two tags of its clip.
void OnMoveStart(CMainCharacter& hero) {
    // The clip time between the two tags is the time the hero has to cover the distance. It is 0
    // without an animation component, and zero or a negative span ends the method before it can be
    // used as a divisor.
    const int32_t d = hero.animation != nullptr ? hero.animation->GetEventTime("moveend") -
                                                      hero.animation->GetEventTime("movestart")
                                                : 0;
    if (d <= 0 || hero.currentCombatInfoId == -1) {
        return;
    }
    CGameObject* target = Target(hero);
    const MCCombatInfo* record = hero.FindCombatInfo(hero.currentCombatInfoId);
    // An approaching move just leaves its flag and duration on the hero here; OnMoveEnd clears
    // them. The remaining cases drive the motion component directly, which is why its null check
    // stands between them and this one.
    if (hero.CanMoveDuringCombatMove()) {
        hero.approachActive = true;
        hero.approachTimeMs = d;
    } else if (hero.motion == nullptr) {
        return;
    } else if (hero.currentCombatInfoId == 43) {
        hero.motion->SetSpeed(hero.motion->GetMaxSpeed());
    } else if (hero.currentCombatInfoId == 50 &&
               (target == nullptr || (target->typeId != 120013 && target->typeId != 120014 &&
                                      target->typeId != 150004))) {
        hero.motion->SetSpeed(0.0f);
    } else if (record != nullptr && record->approachDistance != 0) {
        // Turns a distance over d milliseconds into units per second: 300 units in 600 ms gives
        // 1000 / 600 * 300 = 500.
        const float speed =
            1000.0f / static_cast<float>(d) * static_cast<float>(record->approachDistance);
        hero.motion->SetVelocity(hero.GetPlanarHeading() * speed);
    }
}

// Ends what OnMoveStart began. Whatever the case, the motion speed is set to 0 at the end, so a
// move does not slide on past its tag.
void OnMoveEnd(CMainCharacter& hero) {
    if (hero.CanMoveDuringCombatMove()) {
        hero.approachActive = false;
        hero.approachTimeMs = 0;
        CGameObject* target = Target(hero);
        // For these four target types the approach still ends, but the hero is not pulled to the
        // closing distance.
        if (target != nullptr && target->typeId != 40026 && target->typeId != 40027 &&
            target->typeId != 40029 && target->typeId != 40030) {
            const float dist = hero.GetDistanceTo(*target);
            // Time left until the tag. Once the clip has reached or passed it this is zero or
            // less, and then the snap distance alone decides.
            const int32_t left =
                hero.animation != nullptr
                    ? hero.animation->GetEventTime("moveend") - hero.animation->GetTimeInClip()
                    : 0;
            const float maxSpeed = hero.motion != nullptr ? hero.motion->GetMaxSpeed() : 0.0f;
            // The hero is placed when the gap beyond 100 units is under 200, or could be covered
            // in the time left at full speed. At 280 units the gap of 180 passes at once; at 350
            // the gap of 250 passes only if, say, 50 ms remain at a speed of 6000, which covers
            // 300.
            if (dist - kCloseDistance < kSnapDistance ||
                dist - kCloseDistance < static_cast<float>(left) * maxSpeed * 0.001f) {
                // The closing point lies on the hero's side of the target, so the hero does not
                // pass through it. A hero who is already nearer, at 60 units for instance, is
                // moved back out to 100.
                const Vec3 away = UnitOrZero(hero.position - target->position);
                hero.MoveTo(target->position + away * kCloseDistance);
                hero.ApplyMovement();
            }
        }
    }
    if (hero.motion != nullptr) {
        hero.motion->SetSpeed(0.0f);
    }
}

// The carried-enemy tags: the keyword, one separator, "enemy", one
// separator, then the bones as "holder-held". A tag too short to hold the
// fixed part is refused: reading past its end would take whatever follows.
constexpr size_t kCarryEnemyOffset = 1;
constexpr std::string_view kCarryEnemyWord = "enemy";

bool ParseCarryTag(std::string_view tag, std::string_view keyword, std::string_view& parts) {
    // For "addchild_enemy_A-B" the word starts at 8 + 1 = 9 and the parts at 9 + 5 + 1 = 15, which
    // leaves "A-B". The separators are skipped without being compared.
    const size_t enemyAt = keyword.size() + kCarryEnemyOffset;
    const size_t partsAt = enemyAt + kCarryEnemyWord.size() + 1;
    // A tag that ends exactly at partsAt passes and yields empty parts, which the callers'
    // two-part test then drops.
    if (tag.size() < partsAt) {
        vertix::logf(vertix::ELL_WARNING,
                     "hero: animation tag \"%.*s\" is shorter than its fixed part; ignored",
                     static_cast<int>(tag.size()), tag.data());
        return false;
    }
    if (tag.substr(enemyAt, kCarryEnemyWord.size()) != kCarryEnemyWord) {
        return false;
    }
    // A view into the tag, not a copy: it is valid only while the tag's text lives.
    parts = tag.substr(partsAt);
    return true;
}

// Hangs the hero's target on one of the hero's bones. The tag is parsed before anything else
// happens, so a refused tag neither hurts nor attaches the enemy.
void OnAddChild(CMainCharacter& hero, std::string_view tag) {
    CGameObject* target = Target(hero);
    std::string_view text;
    if (target == nullptr || !ParseCarryTag(tag, "addchild", text)) {
        return;
    }
    // Move 75 hurts the enemy as it is picked up: the hero's combat component fills the hit and
    // the victim's own component applies it. This precedes the attachment and does not depend on
    // the bone names.
    if (hero.currentCombatInfoId == kThrowMove) {
        CCharacterCombat* own = CombatOf(hero);
        CCharacterCombat* victim = CombatOf(*target);
        if (own != nullptr && victim != nullptr) {
            CHitInfo hit;
            own->PrepareDamageInfoHit(kThrowHitRecord, hit);
            victim->ApplyHit(hit);
        }
    }
    const std::vector<std::string> parts = SplitDashes(text);
    if (parts.size() >= 2) {
        CGameObject::HangOnNode(hero.id, target->id, parts[0], parts[1], 0.0f);
    }
}

// Works on the object recorded as attached, not on the combat target, because the target may have
// changed since the pickup.
void OnRemoveChild(CMainCharacter& hero, std::string_view tag) {
    std::string_view text;
    if (!ParseCarryTag(tag, "removechild", text)) {
        return;
    }
    CGameObject* child = LiveObject(hero.attachedChildId);
    if (child == nullptr) {
        // The recorded child no longer exists, so its id is forgotten and later tags do not look
        // for it again.
        hero.attachedChildId = -1;
        return;
    }
    // The thrown enemy becomes vulnerable again before it is released, even if the bone names then
    // turn out to be incomplete.
    if (hero.currentCombatInfoId == kThrowMove) {
        if (CCharacterCombat* combat = CombatOf(*child)) {
            combat->SetInvulnerable(false);
        }
    }
    const std::vector<std::string> parts = SplitDashes(text);
    if (parts.size() >= 2) {
        CGameObject::ReleaseFromNode(hero.id, child->id, parts[0], parts[1], true, 0.0f);
    }
}

// "mcrotateend": the enemy the hero swings is thrown at a new target, the
// one the pad points at or else the lock-on's choice.
void OnThrowRetarget(CMainCharacter& hero) {
    // Held in a local because the combat target may be replaced below, while the swung enemy is
    // still needed to aim the throw.
    CGameObject* swung = Target(hero);
    CCharacterCombat* combat = CombatOf(hero);
    if (swung == nullptr || combat == nullptr) {
        return;
    }
    // The flag and the target lock are lifted for the search and set again at the end. Every path
    // from here on must reach those last two lines, so an early return in between would leave both
    // cleared.
    swung->SetFlags(kSwungFlag, false);
    hero.keepLockTarget = false;
    if (IsIngameHudOnTop()) {
        CGameObject* next = nullptr;
        const HeroMovePad pad = HeroMovePad::Read(hero);
        if (pad.Exists() && pad.touched) {
            const float reach = HeroCombatSettingFloat("CombatLockEnemy", "LandPriorCheckDis");
            const Vec3 along = PadDirectionFromCamera(pad);
            const float direction[2] = {along.x, along.y};
            next = hero.FindLockTarget(false, false, direction, reach, 180.0f, 100000.0f);
            // The target changes only when the search finds one; otherwise the swung enemy is put
            // back as the target further down.
            if (next != nullptr) {
                combat->SetTarget(next);
            }
        } else {
            // The lock-on's choice is the target it leaves; keeping the swung
            // enemy is no new target.
            hero.UpdateLockOn(0);
            next = Target(hero);
            if (next == swung) {
                next = nullptr;
            }
        }
        if (next != nullptr) {
            // The heading runs from the swung enemy to the new target, not from the hero. With the
            // hero at (0, 0), the enemy at (0, 100) and the new target at (300, 100), the hero
            // turns to (1, 0) and the enemy is placed at (100, 0). The turn must come first, since
            // the placement reads the new heading.
            hero.SetOrientation(AnimFlatUnitOrZero(next->position - swung->position),
                                hero_state::kUp, 0);
            if (auto* enemy = dynamic_cast<CEnemy*>(swung)) {
                enemy->throwTargetId = next->id;
            }
            // Measured before the enemy is moved, so it keeps its distance from the hero and only
            // its direction changes.
            const float reach = hero.GetDistanceTo(*swung);
            swung->MoveTo(hero.position + hero.GetPlanarHeading() * reach);
        } else {
            combat->SetTarget(swung);
        }
    } else {
        combat->SetTarget(swung);
    }
    swung->SetFlags(kSwungFlag, true);
    hero.keepLockTarget = true;
}

void OnHideObject(CMainCharacter& hero, std::string_view rest) {
    CGameObject* carried = LiveObject(hero.carryTargetId);
    if (carried == nullptr) {
        return;
    }
    if (rest == "mcrelated_effectobj") {
        // For this type it is the boss's companion effect object that disappears, while the boss
        // itself stays visible.
        if (carried->typeId == kAnimElectricBossType) {
            if (auto* boss = dynamic_cast<CBoss*>(carried)) {
                if (CGameObject* effect = LiveObject(boss->companionEffectId)) {
                    effect->SetVisible(false);
                }
            }
        }
    } else if (rest == "mcrelated") {
        // This boss type is never hidden by the tag: it plays a clip instead, where other carried
        // objects vanish.
        if (carried->typeId == kAnimElectricBossType) {
            carried->PlayAnimation("grovel", false, false, 0);
        } else {
            carried->SetVisible(false);
        }
    }
}

void OnQteHint(CMainCharacter& hero) {
    CGameObject* target = Target(hero);
    if (target == nullptr || target->typeId != kAnimElectricBossType) {
        return;
    }
    // The boss gets the tag before its phase is checked, so it reacts even in a phase that has no
    // meter.
    SendTag(target, "qtehint");
    const auto* boss = dynamic_cast<const CBoss*>(target);
    const int32_t phase = boss != nullptr ? boss->GetFightPhase() : 0;
    if (phase < 0 || phase > 2) {
        return;
    }
    IObjectHud* hud = CGameObject::Services().hud;
    // Phases 0, 1 and 2 use widgets 14, 13 and 12.
    HudWidgetState* meter = hud != nullptr ? hud->GetWidgetByIndex(14 - phase) : nullptr;
    // A meter already on screen keeps a repeated tag from starting the slow motion again. Here,
    // unlike in StartFinishMoveSlowMotion, no meter means no slow motion.
    if (meter != nullptr && meter->visible == 0) {
        SetTimeScale(4, 3000, false);
        meter->visible = 1;
    }
}

void OnShootBothNoTarget(CMainCharacter& hero) {
    // Both lines share one point in the air, 50 units ahead of the hero and 1000 above, since
    // there is no bone to end on.
    const Vec3 end = hero.position + hero.GetPlanarHeading() * 50.0f + Vec3(0.0f, 0.0f, 1000.0f);
    for (const int32_t hand : {1, 0}) {
        CWebLine* line = CreateWebLine(hand, 0);
        (hand == 1 ? hero.leftHandLine : hero.rightHandLine) = line;
        if (line != nullptr) {
            line->endPoint = end;
        }
    }
    if (hero.motion != nullptr) {
        hero.motion->SetSpeedAndAcceleration(
            TruncateHitValue(HeroCombatSettingFloat("CombatInfo", "ShootToAirNoTargetSpeed")),
            TruncateHitValue(HeroCombatSettingFloat("CombatInfo", "ShootToAirNoTargetAcc")));
    }
}

// Entry 0 serves the "01" tags and entry 1 the "02" tags. With values "60|45" and times "300|500",
// "changefov02" blends to 45 with a time of 500.
void OnFov(CMainCharacter& hero, size_t entry, bool revert) {
    if (hero.currentCombatInfoId == -1) {
        return;
    }
    const MCCombatInfo* record = hero.FindCombatInfo(hero.currentCombatInfoId);
    if (record == nullptr) {
        return;
    }
    const std::vector<std::string> times = SplitBars(record->fovTimes);
    // Going back needs a time but no value, so a record with times alone can still be reverted.
    if (revert) {
        if (times.size() > entry) {
            CGameCamera::GetInstance()->RestoreFov(static_cast<int32_t>(ListEntry(times[entry])));
        }
        return;
    }
    const std::vector<std::string> values = SplitBars(record->fovValues);
    if (values.size() > entry && times.size() > entry) {
        CGameCamera::GetInstance()->BlendFov(ListEntry(values[entry]),
                                             static_cast<int32_t>(ListEntry(times[entry])));
    }
}

void OnThrowAway(CMainCharacter& hero) {
    CGameObject* target = Target(hero);
    if (target == nullptr || hero.currentCombatInfoId != kThrowMove || target->motion == nullptr) {
        return;
    }
    const Vec3 toward = AnimFlatUnitOrZero(target->position - hero.position);
    // A quarter turn from the line between hero and enemy: an enemy along (1, 0) leaves along (0,
    // -1), sideways and level.
    target->motion->SetDirection(Vec3(toward.y, -toward.x, 0.0f));
    target->motion->SetSpeedAndAcceleration(HeroCombatSettingInt("Debug", "DebugA"),
                                            HeroCombatSettingInt("Debug", "DebugB"));
    target->motion->SetSpeed(static_cast<float>(HeroCombatSettingInt("Debug", "DebugC")));
}

void OnStepSound(CMainCharacter& hero) {
    const char* name = nullptr;
    // Wall movement is tested first, so whatever ground contact is recorded does not matter on a
    // wall. Off the wall and without ground contact no step is heard.
    if (hero.wallMoveMode != 0) {
        name = "ev_duruduver_walk_wall";
    } else if (hero.motion != nullptr && hero.motion->ground.hit) {
        const int32_t surface = hero.motion->ground.material;
        // The first matching bit wins: a surface with both grass and water, 0x18, sounds like
        // grass. No known bit means concrete.
        name = (surface & kGroundGrass) != 0   ? "ev_duruduver_walk_grass"
               : (surface & kGroundWater) != 0 ? "ev_duruduver_walk_water"
               : (surface & kGroundSand) != 0  ? "ev_duruduver_walk_sand"
                                               : "ev_duruduver_walk_concrete";
    }
    if (name != nullptr) {
        PlayTagSound(name, hero.position);
    }
}

void OnLandingSound(CMainCharacter& hero) {
    bool water = false;
    if (ICollisionWorld* collision = CGameObject::Services().collision) {
        CollisionRayHit hit;
        // The ray starts 50 units above the hero's position, so a surface level with it still lies
        // on the ray, and runs down to the fixed height -250.
        const Vec3 from(hero.position.x, hero.position.y, hero.position.z + 50.0f);
        const Vec3 to(hero.position.x, hero.position.y, -250.0f);
        const int32_t group = hero.motion != nullptr ? hero.motion->group : kWaterLandingMask;
        const void* own = hero.motion != nullptr ? hero.motion->GetCollisionObject() : nullptr;
        // The material is read only after the cast reports a hit. Without a collision world or a
        // hit the generic sound plays.
        water = collision->RayCast(from, to, group, kWaterLandingMask, hit, own) &&
                (hit.material & kGroundWater) != 0;
    }
    PlayTagSound(water ? "ev_sfx_mc_fall_water" : "ev_sfx_mc_fall_generic", hero.position);
}

}  // namespace

// Dispatches a tag by name. Handled tags still go on to the base at the end, and so do unknown
// ones. Three cases return earlier: scripted mode, "swingstart" and "swing_web_shoot".
void CMainCharacter::OnAnimationEvent(const std::string& name) {
    const std::string_view tag = name;
    if (behaviourMode == kScriptedMode) {
        // In scripted mode the hero's own reactions are off and just the tags with these three
        // prefixes reach the base.
        if (StartsWith(tag, "E_") || StartsWith(tag, "S_") || StartsWith(tag, "C_")) {
            CGameObject::OnAnimationEvent(name);
        }
        return;
    }
    CCharacterCombat* fighter = CombatOf(*this);
    CGameObject* target = Target(*this);
    if (tag == "attack") {
        // Move 69 strikes with a pellet instead of a direct blow, so it skips both the attack and
        // the slow motion.
        if (currentCombatInfoId == kWebBallMove) {
            ShootAtTarget(*this, kLeftHand, kWebFly, -1.0f);
        } else if (currentCombatInfoId != -1) {
            ProcessDefeatedEnemies(false);
            if (fighter != nullptr) {
                fighter->Attack();
            }
            StartFinishMoveSlowMotion();
        }
    } else if (tag == "attackhurtdistance") {
        ProcessDefeatedEnemies(false);
        if (fighter != nullptr) {
            CHitInfo hit;
            fighter->PrepareHit(hit, true);
            // The widening must follow PrepareHit, which fills the hit: a distance of 100 becomes
            // 500 before the area is struck.
            hit.hurtDistance *= 5.0f;
            fighter->HitArea(hit);
        }
    } else if (StartsWith(tag, "hideobject_")) {
        OnHideObject(*this, tag.substr(11));
    } else if (StartsWith(tag, "animeffect_mcrelated_")) {
        // The 21 characters of the prefix are cut off, and the carried object receives the
        // remainder as a tag of its own.
        SendTag(LiveObject(carryTargetId), std::string(tag.substr(21)));
    } else if (tag == "combatshootl") {
        ShootCombatLines(*this, true, false);
    } else if (tag == "combatballshootl" || tag == "combatballshootr") {
        if (target != nullptr && (currentCombatInfoId == 36 || currentCombatInfoId == 21)) {
            ShootAtTarget(*this, tag == "combatballshootl" ? kLeftHand : kRightHand, kWebFly,
                          -1.0f);
        }
    } else if (tag == "qtehint") {
        OnQteHint(*this);
    } else if (tag == "combatshootr") {
        ShootCombatLines(*this, false, true);
    } else if (tag == "combatsealballshootr" || tag == "combatsealballshootl") {
        const char* bone = tag == "combatsealballshootr" ? kRightHand : kLeftHand;
        // In a combat move the shot goes to the combat target. Outside one, a hero carrying by
        // line shoots at the carried object instead, found by its id.
        if ((stateFlags & kInCombatFlag) != 0 && currentCombatInfoId != -1) {
            ShootAtTarget(*this, bone, kWebFly, -1.0f);
        } else if (carryMode == kCarryModeLine && fighter != nullptr) {
            fighter->ShootWebAt(carryTargetId, bone, kWebFly, -1.0f);
        }
    } else if (tag == "webdrag") {
        SendTag(target, "webdrag");
    } else if (StartsWith(tag, "webpull")) {
        // The full tag is passed on, so the target can tell apart tags that differ after
        // "webpull".
        SendTag(target, name);
    } else if (tag == "mcrotateend") {
        OnThrowRetarget(*this);
    } else if (tag == "combatshootbothnotarget") {
        OnShootBothNoTarget(*this);
    } else if (tag == "combatshootboth") {
        ShootCombatLines(*this, true, true);
    } else if (tag == "changefov01") {
        OnFov(*this, 0, false);
    } else if (tag == "revertfov01") {
        OnFov(*this, 0, true);
    } else if (tag == "changefov02") {
        OnFov(*this, 1, false);
    } else if (tag == "revertfov02") {
        OnFov(*this, 1, true);
    } else if (tag == "combatshootlend") {
        // Only the hero's reference is cleared here; nothing in this branch destroys the line.
        leftHandLine = nullptr;
    } else if (tag == "combatshootrend") {
        rightHandLine = nullptr;
    } else if (tag == "combatshootbothend") {
        leftHandLine = nullptr;
        rightHandLine = nullptr;
    } else if (tag == "heavypunch") {
        // A hit stop: game time stands for three frames.
        SetTimeScaleFrames(0, 3, false);
        if (fighter != nullptr) {
            fighter->Attack();
        }
    } else if (tag == "swingstart") {
        if (graph != nullptr) {
            // The signal matters only while the graph is in this state. In another state the tag
            // has no effect, and it does not reach the base either way.
            if (auto* preSwing = dynamic_cast<CStatePreSwing*>(graph->GetCurrentLeafState())) {
                preSwing->SignalStart();
            }
        }
        return;
    } else if (tag == "swing_web_shoot") {
        ShootSwingLine();
        return;
    } else if (tag == "counterstart") {
        SendTag(target, "counterstart");
    } else if (tag == "counterend") {
        if (target != nullptr) {
            // The roles are reversed against the carry tags: the target is the holder and the hero
            // is released from its node. The release comes before the target hears that the
            // counter is over.
            CGameObject::ReleaseFromNode(target->id, id, "counter_back", std::string(), true, 0.0f);
            SendTag(target, "counterend");
        }
    } else if (tag == "movestart") {
        OnMoveStart(*this);
    } else if (StartsWith(tag, "addchild")) {
        OnAddChild(*this, tag);
    } else if (StartsWith(tag, "removechild")) {
        OnRemoveChild(*this, tag);
    } else if (tag == "throwaway") {
        OnThrowAway(*this);
    } else if (tag == "maxcamerastart") {
        const MCCombatInfo* record =
            currentCombatInfoId != -1 ? FindCombatInfo(currentCombatInfoId) : nullptr;
        if (record != nullptr && !record->cameraAnimName.empty()) {
            CGameCamera::GetInstance()->PlayClip(record->cameraAnimName, 0.2f);
        }
    } else if (tag == "moveend") {
        OnMoveEnd(*this);
    } else if (tag == "step_sound") {
        OnStepSound(*this);
    } else if (tag == "landing_sound") {
        OnLandingSound(*this);
    }
    CGameObject::OnAnimationEvent(name);
}
