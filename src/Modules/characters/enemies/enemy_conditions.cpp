// The behaviour-graph conditions and actions of an enemy's fight: ranges,
// leash and reach, hit-point shares, the attack result, prompts, rockets,
// alerting allies, breaking off and the bookkeeping of a defeat. The
// formation ids live beside them in enemy_actions.cpp, whose switch hands
// every other id here before the base object sees it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "animation_component.h"
#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "enemy_weapons.h"
#include "game_random.h"
#include "main_character.h"
#include "missile.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "param_group_set.h"
#include "vertix/scene/scene_node.h"

namespace {

namespace fight_condition {
// AnswerFightCondition compares these with the id it is passed, so a changed number changes which
// question an existing graph asks.
constexpr int32_t kAttackMoveSpeed = 48;
constexpr int32_t kHeroAttacks = 71;
constexpr int32_t kHeroState5or10 = 72;
constexpr int32_t kHeroState15 = 73;
constexpr int32_t kChasing = 96;
constexpr int32_t kDestinationSector = 128;
constexpr int32_t kWithinThirdRing = 150;
constexpr int32_t kBeyondThirdRing = 151;
constexpr int32_t kInAttackRange = 152;
constexpr int32_t kRandomValue = 154;
constexpr int32_t kLeashBroken = 155;
constexpr int32_t kShoved = 157;
constexpr int32_t kNever = 163;
constexpr int32_t kDown = 165;
constexpr int32_t kInCloseRange = 167;
constexpr int32_t kKeepFacing = 168;
constexpr int32_t kArmed = 169;
constexpr int32_t kOutOfReach = 170;
constexpr int32_t kDownMark = 171;
constexpr int32_t kHitPointPercent = 174;
constexpr int32_t kSecondHitPointPercent = 175;
constexpr int32_t kAttackConnected = 176;
constexpr int32_t kLastAttackAnimation = 177;
constexpr int32_t kReformed = 178;
constexpr int32_t kMissile = 179;
constexpr int32_t kHurtData = 180;
constexpr int32_t kFell = 181;
constexpr int32_t kKeepTarget = 227;
constexpr int32_t kActionMarker = 302;
constexpr int32_t kStatusBits = 303;
constexpr int32_t kHeroPastAttack = 391;
constexpr int32_t kIgnoreCandidates = 392;
}  // namespace fight_condition

namespace fight_action {
// Actions are numbered apart from conditions: 227 fires a rocket here but asks about kept targets
// above. Several names occur in both namespaces too, so a function should open just one of them.
constexpr int32_t kAttackMoveSpeed = 31;
constexpr int32_t kPlaySound = 36;
constexpr int32_t kSpecialHurtBlocked = 51;
constexpr int32_t kDefeat = 122;
constexpr int32_t kRecordHome = 128;
constexpr int32_t kRecordHomeToo = 222;
constexpr int32_t kPromptStyle = 134;
constexpr int32_t kFocusCamera = 148;
constexpr int32_t kReformed = 149;
constexpr int32_t kMotionSpeed = 160;
constexpr int32_t kStopChase = 173;
constexpr int32_t kChase = 175;
constexpr int32_t kPickTarget = 177;
constexpr int32_t kRandomValue = 206;
constexpr int32_t kAlertAllies = 209;
constexpr int32_t kAttackPrompt = 210;
constexpr int32_t kClearPrompts = 211;
constexpr int32_t kBreakOff = 212;
constexpr int32_t kKeepFacingOn = 224;
constexpr int32_t kKeepFacingOff = 225;
constexpr int32_t kFireRocket = 227;
constexpr int32_t kArmed = 233;
constexpr int32_t kSetStatus = 430;
constexpr int32_t kClearStatus = 431;
constexpr int32_t kIgnoreCandidates = 477;
constexpr int32_t kNoFailPrompt = 505;
constexpr int32_t kNothing1 = 556;
constexpr int32_t kNothing2 = 561;
}  // namespace fight_action

// Which trophy a defeated enemy of a type advances, and which boss-fight
// kind the hero takes against a boss type; rows end at the first 0.
struct TypeRow {
    int32_t value;
    // Shorter rows are filled up with zeros by the initialiser, which is what ends them. A row of
    // five has no zero and ends with the array; a sixth type needs a larger array.
    int32_t types[5];
};
constexpr TypeRow kDefeatTrophies[] = {
    {18, {40007, 40012, 150000, 150007, 150008}},
    {16, {40010, 40011, 50002, 150001}},
    {15, {150002, 150003, 150005, 150006, 150009}},
    {17, {40000, 40008, 80000, 130007, 150004}},
};
constexpr TypeRow kBossFightKinds[] = {
    {1, {40013}}, {2, {30006}},          {3, {40019, 40020}},
    {4, {40022}}, {5, {120013, 120014}}, {6, {40026, 40027, 40029}},
    {7, {40031}},
};

// Returns the value of the first row that lists the type, or `otherwise` if none does. Type 0 can
// never match, since a zero ends the row before the comparison. In the boss table 40020 gives 3.
int32_t LookUpType(const TypeRow* rows, size_t count, int32_t typeId, int32_t otherwise) {
    for (size_t i = 0; i < count; ++i) {
        for (int32_t type : rows[i].types) {
            if (type == 0) {
                break;
            }
            if (type == typeId) {
                return rows[i].value;
            }
        }
    }
    return otherwise;
}

constexpr const char* kInfraredFile = "vfx_handgun_infrared.bdae";
constexpr const char* kPromptFirst = "vfx_combat_ta_prompt_first.bdae";
constexpr const char* kPromptFull = "vfx_combat_ta_prompt_full.bdae";
constexpr int32_t kRocketType = 40006;
constexpr int32_t kRocketTypeOfSniper = 40008;
// The hit kind a rocket carries to what it strikes.
constexpr int32_t kRocketHitKind = 16;

// Height is left out, so callers that care about it, such as the leash test, compare z on their
// own.
float FlatDistance(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

CMainCharacter* FightHero() {
    return CMainCharacter::Get();
}

// Negative ids, among them the -1 used for "no object", give null without a lookup.
CGameObject* ObjectById(int32_t id) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr && id >= 0 ? objects->GetObject(id) : nullptr;
}

int32_t RecordInt(const EnemyDataRecord* record, size_t field) {
    return record != nullptr ? record->Int(field) : 0;
}

}  // namespace

// The modulus comes from graph data, so 0 or a negative value yields 0 instead of a division by
// zero. 17 with modulus 5 gives 2.
int32_t CEnemy::DataModulo(int32_t value, int32_t modulus) {
    return modulus > 0 ? value % modulus : 0;
}

// -1 means that the type advances no trophy; RecordDefeat relies on that being negative. Type
// 150009 gives 15.
int32_t CEnemy::DefeatTrophy(int32_t typeId) {
    return LookUpType(kDefeatTrophies, std::size(kDefeatTrophies), typeId, -1);
}

// Type 40027 gives 6. The fallback is 0, which none of the table's rows uses as a kind.
int32_t CEnemy::BossFightKind(int32_t typeId) {
    return LookUpType(kBossFightKinds, std::size(kBossFightKinds), typeId, 0);
}

// Sorts the direction to moveDestination into eight sectors by its dot products with forward (f)
// and right (s). With a near limit of 0.9 and a far limit of 0.4, a goal 60 degrees to the right
// has f = 0.5 and gives 5; at 90 degrees it gives 1, at 135 degrees 7. The left side gives 4, 0
// and 6 in the same way.
int32_t CEnemy::GetDestinationSector() const {
    Vec3 d = moveDestination - position;
    if (d.getLength() > 0.0f) {
        d.normalize();
    }
    const float f = forward.dotProduct(d);
    const float s = right.dotProduct(d);
    const float n = moveConeNear;
    const float m = moveConeFar;
    // The order matters: the front cone wins over both sides, and each side
    // is tested from its front to its back.
    if (f > n) {
        return 2;
    }
    if (s > 0.0f) {
        if (f > m) {
            return 5;
        }
        if (f > -m) {
            return 1;
        }
        if (f > -n) {
            return 7;
        }
    } else if (s < 0.0f) {
        if (f > m) {
            return 4;
        }
        if (f > -m) {
            return 0;
        }
        if (f > -n) {
            return 6;
        }
    }
    // What is left is the rear cone, and also a direction with no sideways part that the front
    // cone did not take.
    return 3;
}

// Without a target or a recorded home the leash cannot break. Otherwise one of three is enough:
// the enemy is too far from home, the target is too far from the enemy, or their heights differ
// too much. Exactly at a limit the leash still holds.
bool CEnemy::IsLeashBroken() const {
    const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr || !homeRecorded) {
        return false;
    }
    // A positive range on the object itself wins over the one in its data record; the height below
    // is chosen the same way.
    float leash = static_cast<float>(leashRange > 0 ? leashRange
                                                    : RecordInt(record, enemy_field::kLeashRange));
    const float height = static_cast<float>(
        leashHeight > 0 ? leashHeight : RecordInt(record, enemy_field::kLeashHeight));
    // An enemy that sees farther than its leash would detect the hero and
    // give up at once; its leash reaches past the detect range.
    if (static_cast<float>(detectRange) > leash) {
        // With a detect range of 3000 and a leash of 2000 the leash becomes 4000. When both are
        // equal it is left unchanged.
        leash = static_cast<float>(detectRange) + 1000.0f;
    }
    return FlatDistance(position, homePosition) > leash ||
           FlatDistance(position, target->position) > leash ||
           std::fabs(position.z - target->position.z) > height;
}

// This question has side effects. A true answer also stops the enemy: its speed goes to 0, its
// role to hold and its prompts are cleared. Ask it only where that halt is wanted.
bool CEnemy::IsTargetOutOfReach() {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr || record == nullptr) {
        return false;
    }
    if (std::fabs(position.z - target->position.z) <=
        static_cast<float>(record->Int(enemy_field::kHeightLimit))) {
        return false;
    }
    // A flying target is out of reach only for the hero's air fight.
    if (target->combat != nullptr && target->combat->airborne != 0) {
        const CMainCharacter* hero = FightHero();
        if (hero == nullptr || target != hero || !hero->flyingCombat) {
            return false;
        }
    }
    // An enemy in its own-movement state keeps that state; any other key point movement is called
    // off.
    if (keyPointMoveState != key_point_move::kOwnMovement) {
        SetKeyPointMoveState(key_point_move::kNone);
    }
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    battleRole = battle_role::kHold;
    ClearAttackPrompts();
    return true;
}

bool CEnemy::HasFallen() const {
    // The fall depth of a limited fall needs the object's fall tracking;
    // until it exists only the drop below the world's floor counts.
    return position.z < 0.0f;
}

bool CEnemy::IsTargetedByAttackingHero() const {
    return IsUnderCloseAttack();
}

// Gives 0 when the combat component is not a full character one or the maximum is not positive,
// which also avoids dividing by zero. The second share uses prevHp against the same maximum. 45 of
// 180 points give 25.
int32_t CEnemy::HitPointPercent(bool second) const {
    const auto* full = dynamic_cast<const CCharacterCombat*>(combat.get());
    if (full == nullptr || !(full->maxHp > 0.0f)) {
        return 0;
    }
    const float value = second ? full->prevHp : full->hp;
    return TruncateHitValue(value * 100.0f / full->maxHp);
}

// True means that the id was handled and result is set; false leaves result untouched so that the
// caller can try elsewhere. Some questions change state when asked: the down mark, the attack
// result and the out-of-reach test.
bool CEnemy::AnswerFightCondition(int32_t conditionId, const std::vector<CVariant>& arguments,
                                  int32_t& result) {
    using namespace fight_condition;
    const CMainCharacter* hero = FightHero();
    // Computed once for the two hero state conditions: the hero's state counts only while this
    // enemy is his target.
    const bool heroTargetsMe =
        hero != nullptr && hero->combat != nullptr && hero->combat->GetTarget() == this;
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    switch (conditionId) {
        case kAttackMoveSpeed:
            result = TruncateHitValue(attackMoveSpeed);
            return true;
        case kHeroAttacks:
            result = IsTargetedByAttackingHero() ? 1 : 0;
            return true;
        case kHeroState5or10:
            result = heroTargetsMe && (hero->actionState == 5 || hero->actionState == 10) ? 1 : 0;
            return true;
        case kHeroState15:
            result = heroTargetsMe && hero->actionState == 15 ? 1 : 0;
            return true;
        case kChasing:
            result = chaseFlag;
            return true;
        case kDestinationSector:
            result = GetDestinationSector();
            return true;
        case kWithinThirdRing:
        case kBeyondThirdRing: {
            const CBattleForm* form = TargetFormation(false);
            if (form == nullptr) {
                result = 0;
                return true;
            }
            // Index 2 is the third ring; airborne enemies are measured against the air set of
            // ranges.
            const float range = airborne ? form->settings.rangesAir[2] : form->settings.ranges[2];
            const bool within = FlatDistance(position, target->position) <= range;
            // One comparison serves both ids. Inside the ring, 150 gives 1 and 151 gives 0;
            // outside it is the reverse. Without a formation both give 0, so a 0 from one does not
            // prove the other.
            result = (conditionId == kWithinThirdRing) == within ? 1 : 0;
            return true;
        }
        case kInAttackRange:
            // The attack range must be undercut, while the close range further down includes its
            // limit: at exactly the given distance this gives 0 and that one 1.
            result = target != nullptr && record != nullptr &&
                             FlatDistance(position, target->position) <
                                 static_cast<float>(record->Int(enemy_field::kAttackRange))
                         ? 1
                         : 0;
            return true;
        case kRandomValue:
            result = randomValue;
            return true;
        case kLeashBroken:
            result = IsLeashBroken() ? 1 : 0;
            return true;
        case kShoved: {
            const CGameObject* shover =
                shovingObjectId >= 1 ? ObjectById(shovingObjectId) : nullptr;
            // The shover must still exist, be at most 80 units away with height counted, and be
            // moving faster than 10. One that has stopped or gone away no longer counts, though
            // its id is still stored.
            result = shover != nullptr && shover->position.getDistanceFrom(position) <= 80.0f &&
                             shover->motion != nullptr && shover->motion->GetSpeed() > 10.0f
                         ? 1
                         : 0;
            return true;
        }
        case kNever:
            result = 0;
            return true;
        case kDown:
            result = (stateFlags & (enemy_state::kLyingDown | enemy_state::kTrapped)) != 0 ? 1 : 0;
            return true;
        case kInCloseRange:
            result = target != nullptr && record != nullptr &&
                             FlatDistance(position, target->position) <=
                                 static_cast<float>(record->Int(enemy_field::kCloseRange))
                         ? 1
                         : 0;
            return true;
        case kKeepFacing:
            result = (stateFlags & enemy_state::kKeepFacing) != 0 ? 1 : 0;
            return true;
        case kArmed:
            result = armed ? 1 : 0;
            return true;
        case kOutOfReach:
            result = IsTargetOutOfReach() ? 1 : 0;
            return true;
        case kDownMark:
            // The mark is copied before it is cleared, so an enemy with hit points left reports it
            // once and then answers 0.
            result = defeated;
            // A defeated enemy keeps its mark for the graph's death branch.
            if (HitPoints() > 0.0f) {
                defeated = 0;
            }
            return true;
        case kHitPointPercent:
            result = HitPointPercent(false);
            return true;
        case kSecondHitPointPercent:
            result = HitPointPercent(true);
            return true;
        case kAttackConnected:
            result = attackConnected ? 1 : 0;
            // Reading the result uses it up. A graph that asks twice about the same strike gets 1
            // and then 0.
            attackConnected = false;
            return true;
        case kLastAttackAnimation:
            result = !lastAttackAnimation.empty() && !arguments.empty() &&
                             lastAttackAnimation == arguments.front().ToString()
                         ? 1
                         : 0;
            return true;
        case kReformed:
            result = reformed ? 1 : 0;
            return true;
        case kMissile:
            result = (stateFlags & enemy_state::kAirMissileHurt) != 0 ? 1 : 0;
            return true;
        case kHurtData:
            result = hurtDataFlag ? 1 : 0;
            return true;
        case kFell:
            result = HasFallen() ? 1 : 0;
            return true;
        case kKeepTarget:
            result = (stateFlags & enemy_state::kKeepTarget) != 0 ? 1 : 0;
            return true;
        case kActionMarker:
            result = actionMarker;
            return true;
        case kStatusBits: {
            // One shared bit is enough: mask 6 against flags 2 gives 1. Without an argument the
            // mask is 0 and so is the answer.
            const int64_t mask = arguments.empty() ? 0 : arguments.front().ToInt();
            result = (stateFlags & static_cast<uint64_t>(mask)) != 0 ? 1 : 0;
            return true;
        }
        case kHeroPastAttack: {
            if (hero == nullptr || hero->animation == nullptr) {
                result = 0;
                return true;
            }
            const int32_t attackAt = hero->animation->GetEventTime("attack");
            // Strictly later: on the very time of the attack event the answer is still 0.
            result = hero->GetTimeInClip() > attackAt ? 1 : 0;
            return true;
        }
        case kIgnoreCandidates:
            result = ignoreCandidateHits ? 1 : 0;
            return true;
        default:
            return false;
    }
}

// Hands this enemy's target to its group within the alert radius and enters each ally in that
// fight's formation. Without a full combat component, a target or the object manager nothing
// happens.
void CEnemy::AlertAllies() {
    auto* full = dynamic_cast<CCharacterCombat*>(combat.get());
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (full == nullptr || target == nullptr || objects == nullptr) {
        return;
    }
    // The radius is measured on the ground plane round this enemy, so allies on other levels are
    // found too.
    const CQueryWithinRadius2D within(position, static_cast<float>(full->alertRadius));
    const CObjectQuery* const predicates[] = {&within};
    std::vector<CGameObject*> found;
    objects->FindObjects(found, predicates, 1, nullptr, std::numeric_limits<int32_t>::max());
    for (CGameObject* object : found) {
        auto* ally = dynamic_cast<CEnemy*>(object);
        auto* allyCombat =
            ally != nullptr ? dynamic_cast<CCharacterCombat*>(ally->combat.get()) : nullptr;
        // Passed over are this enemy itself, objects that are no enemies with full combat, those
        // that already have a target, other or negative groups, and the defeated. Allies already
        // fighting therefore keep their own target.
        if (ally == this || allyCombat == nullptr || allyCombat->GetTarget() != nullptr ||
            allyCombat->group < 0 || allyCombat->group != full->group || !(allyCombat->hp > 0.0f)) {
            continue;
        }
        // The order counts: the ally gets its target, then TargetFormation is asked for, and it
        // joins as a member before taking a key point. BreakOff undoes this in reverse, with the
        // key point first.
        allyCombat->SetTarget(target);
        if (CBattleForm* form = ally->TargetFormation(true)) {
            form->AddMember(ally->id);
            form->TakeKeyPoint(ally->id);
        }
    }
}

// Leaves the fight: out of the formations, target dropped, then sent towards homePosition, the
// place stored by actions 128 and 222.
void CEnemy::BreakOff() {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    auto leave = [this](CGameObject* owner) {
        if (auto* form =
                owner != nullptr ? dynamic_cast<CBattleForm*>(owner->formation.get()) : nullptr) {
            form->ReleaseKeyPoint(id);
            form->RemoveMember(id);
        }
    };
    leave(target);
    CGameObject* hero = Player();
    // The hero's formation is left as well if the target is someone else or missing; when the hero
    // is the target it has just been done.
    if (target != hero) {
        leave(hero);
    }
    if (auto* full = dynamic_cast<CCharacterCombat*>(combat.get())) {
        // The full combat component is cleared by id, -1 standing for no target; a plain one is
        // cleared by a null pointer.
        full->SetTarget(-1);
    } else if (combat != nullptr) {
        combat->SetTarget(nullptr);
    }
    SetFlags(0x40, false);
    SetKeyPointMoveState(key_point_move::kToKeyPoint);
    SnapTargetToGround(homePosition);
    battleRole = battle_role::kHold;
}

// Every call reports the defeat and adds a trophy point again, so the graph should run action 122
// once per defeat. The listener and the menu service are optional, and either works without the
// other.
void CEnemy::RecordDefeat() {
    const ObjectServices& services = Services();
    // The arena decides for itself whether a match is running; the daily
    // goals do not hear of defeats yet (README).
    if (services.enemyDefeated != nullptr) {
        services.enemyDefeated(id);
    }
    const int32_t trophy = DefeatTrophy(typeId);
    if (trophy >= 0 && services.menus != nullptr) {
        services.menus->AddTrophyProgress(trophy, 1, true);
    }
}

void CEnemy::EngageBoss() {
    if (IsBoss()) {
        if (CMainCharacter* hero = FightHero()) {
            // A boss type without a table row writes 0 here, so a kind from an earlier boss does
            // not linger.
            hero->bossFightKind = BossFightKind(typeId);
        }
    }
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    // Preloading does not depend on being a boss: having a preload record for the type is enough.
    const BossPreloadEffectRecord* preload =
        tables != nullptr ? tables->FindPreload(typeId) : nullptr;
    if (preload == nullptr || Services().effects == nullptr) {
        return;
    }
    Services().effects->PreloadEffects(SplitDroppingEmpty(preload->Effects(), ';'));
}

// Prompts are shown only while the hero is the target. The first prompt opens the swipe and the
// full one the counter, by setting a status flag along with the effect. Any other effect name just
// removes the marks already there.
void CEnemy::ShowPromptEffect(const std::string& effect) {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr || target != Player()) {
        return;
    }
    ClearAttackPrompts();
    RemoveModelEffect("vfx_combat_enemy_attack_prompt_success.bdae");
    RemoveModelEffect("vfx_combat_enemy_attack_prompt_fail.bdae");
    const std::string node = record != nullptr ? record->Text(enemy_field::kPromptNode) : "";
    if (effect == kPromptFirst) {
        AttachModelEffect(effect, true, node, true, Vec3());
        stateFlags |= enemy_state::kSwipeOpen;
    } else if (effect == kPromptFull) {
        AttachModelEffect(effect, true, node, true, Vec3());
        stateFlags |= enemy_state::kCounterOpen;
    }
}

// Switching off works without a target, so the sight can be removed after the fight is dropped;
// switching on needs one. infraredEffect holds the effect's handle, or -1 after it is switched
// off.
void CEnemy::SetInfraredSight(bool on) {
    if (!on) {
        RemoveModelEffect(kInfraredFile);
        infraredEffect = -1;
        return;
    }
    if (combat == nullptr || combat->GetTarget() == nullptr) {
        return;
    }
    bool found = false;
    ModelNodePosition("dummy_hit", &found);
    std::string node = "dummy_hit";
    // A model without the "dummy_hit" node carries the beam on its scene node instead, looked up
    // by name.
    if (!found && sceneNode != nullptr) {
        node = sceneNode->getName();
    }
    infraredEffect =
        static_cast<int32_t>(AttachModelEffect(kInfraredFile, false, node, true, Vec3()));
}

// aimMode selects the aim: below 1 the combat target, 1 the object the hero has grappled, above 1
// the object with that id. `nodes` is "muzzle" or "muzzle|target node"; the second part is used
// only for the combat target. If the chosen object is missing, no rocket is fired.
void CEnemy::FireRocketAt(int32_t sideOffset, int32_t aimMode, int32_t weaponId,
                          const std::string& nodes) {
    const std::vector<std::string> parts = SplitKeepingEmpty(nodes, '|');
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    CMainCharacter* hero = FightHero();
    Vec3 aim;
    int32_t rocketTarget = -1;
    if (aimMode < 1) {
        if (target == nullptr) {
            return;
        }
        aim = target->position;
        if (parts.size() == 2) {
            aim = ObjectNodePosition(*target, parts[1], nullptr);
        }
        // Of the modes below 1, only -1 passes on the hero's id as the rocket's target. Mode 0
        // aims at the same place but leaves the id at -1.
        if (aimMode == -1 && hero != nullptr && target == hero) {
            rocketTarget = hero->id;
        }
    } else if (aimMode == 1) {
        const CGameObject* grappled = hero != nullptr ? ObjectById(hero->grappleTargetId) : nullptr;
        if (grappled == nullptr) {
            return;
        }
        aim = grappled->position;
    } else {
        const CGameObject* object = ObjectById(aimMode);
        if (object == nullptr) {
            return;
        }
        aim = object->position;
        rocketTarget = aimMode;
    }
    if (sideOffset != -1) {
        // Moves the aim along the enemy's own right side: 200 shifts it 200 units right, -200 as
        // far left. -1 is reserved for no shift.
        aim += right * static_cast<float>(sideOffset);
    }
    // A weapon id the table lacks (or no table) keeps the record's defaults:
    // the rocket still flies, with no blast, no speed of its own and no model.
    EnemyWeaponRecord weapon;
    // A negative id asks for the default weapon. The id is set before the lookup so that it is
    // kept even when the table has no such row.
    weapon.weaponId = weaponId < 0 ? kDefaultRocketWeapon : weaponId;
    CEnemyWeaponTable::Find(CEnemyWeaponTable::Instance(), weapon, weapon.weaponId);
    FireRocket(parts.empty() ? std::string() : parts.front(), aim, weapon, rocketTarget);
}

// The hero must be the combat target, even if the aim was taken from another object. The
// last-rocket fields are set before the rocket is created, and the sound is requested afterwards
// in either case, so neither shows that a rocket exists.
void CEnemy::FireRocket(const std::string& muzzleNode, const Vec3& aim,
                        const EnemyWeaponRecord& weapon, int32_t rocketTargetId) {
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (target == nullptr || target != Player()) {
        return;
    }
    lastRocketWeapon = weapon.weaponId;
    lastRocketAim = aim;
    lastRocketTarget = rocketTargetId;
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* rocket = objects != nullptr ? objects->CreateObject(kRocketType) : nullptr;
    if (rocket != nullptr) {
        const EnemyDataRecord* record = Record();
        HitRecord hit;
        hit.direction = GetPlanarHeading();
        hit.attackerId = id;
        hit.origin = position;
        hit.sourceValue = 0;
        hit.damage = RecordInt(record, enemy_field::kAttackPowerAdd);
        hit.hitKind = kRocketHitKind;
        // The field holds the opposite of what the hit needs: 0 makes the rocket blockable, 1 does
        // not. A missing record reads as 0 and so gives a blockable hit.
        hit.blockable = 1 - RecordInt(record, enemy_field::kStrikeValue5Complement);
        hit.targetId = target->id;
        hit.areaAngle = static_cast<float>(RecordInt(record, enemy_field::kStrikeCone));
        hit.areaRange = static_cast<float>(RecordInt(record, enemy_field::kStrikeReach));
        auto* missile = dynamic_cast<CMissile*>(rocket);
        if (missile != nullptr) {
            missile->Launch(hit, weapon.model.empty() ? nullptr : weapon.model.c_str());
            MissileLaunchRecord launch;
            launch.radius = weapon.blastRadius;
            launch.speed = weapon.speed;
            launch.lifetimeMs = weapon.lifeTime;
            missile->SetParameters(launch);
        }
        const Vec3 muzzle = ModelNodePosition(muzzleNode, nullptr);
        rocket->SetPosition(muzzle);
        Vec3 along = aim - muzzle;
        // With the aim exactly on the muzzle there is no direction, and the zero vector is passed
        // on rather than normalized.
        if (along.getLength() > 0.0f) {
            along.normalize();
        }
        rocket->SetOrientation(along, along.crossProduct(right), 0);
        if (rocket->motion != nullptr) {
            rocket->motion->SetDirection(along);
            // The attackers in the target's formation go on the rocket's ignore list, so that
            // those crowding round the hero are left out of its motion. Type 40008 skips this, and
            // the aim tip below.
            if (typeId != kRocketTypeOfSniper) {
                if (auto* form = dynamic_cast<CBattleForm*>(target->formation.get())) {
                    std::vector<CGameObject*> members;
                    form->GetAttackers(members);
                    for (const CGameObject* member : members) {
                        rocket->motion->GetIgnoredIds().push_back(member->id);
                    }
                }
            }
        }
        // Done last, when the rocket already has its hit data, launch values, place and direction.
        // An id of -1 means that no object was chosen to home on.
        if (missile != nullptr) {
            missile->HomeAndHit(rocketTargetId);
        }
    }
    PlaySoundHere("ev_rocket_fire");
    if (typeId != kRocketTypeOfSniper) {
        ShowAimTip();
    }
}

// The meaning of a1 to a3 and text depends on the action. True means that the id belongs here,
// even if a missing component left nothing to do; false lets the caller pass it on.
bool CEnemy::RunFightAction(int32_t actionId, int32_t a1, int32_t a2, int32_t a3,
                            const std::string& text) {
    using namespace fight_action;
    switch (actionId) {
        case kAttackMoveSpeed:
            attackMoveSpeed = static_cast<float>(a1);
            return true;
        case kPlaySound:
            PlaySoundHere(text);
            return true;
        case kSpecialHurtBlocked:
            specialHurtBlocked = a1 == 1;
            return true;
        case kDefeat:
            RecordDefeat();
            return true;
        case kRecordHome:
        case kRecordHomeToo:
            homePosition = position;
            homeRecorded = true;
            return true;
        case kPromptStyle:
            promptStyle = a1;
            return true;
        case kFocusCamera:
            if (airborne && Services().gameCamera != nullptr) {
                CameraFocusRequest request;
                request.targetId = id;
                request.timeMs = 3000;
                request.keepPlayer = false;
                request.mode = 1;
                request.blend = 0.5f;
                request.turn = 360.0f;
                request.distance = 0.0f;
                Services().gameCamera->FocusOnTarget(request);
            }
            return true;
        case kReformed:
            reformed = a1 > 0;
            return true;
        case kMotionSpeed:
            if (motion != nullptr) {
                motion->SetSpeedAndAcceleration(a1, a2);
                // -1 leaves the present speed limit alone; other values replace it.
                if (a3 != -1) {
                    motion->SetSpeedLimit(a3);
                }
            }
            return true;
        case kStopChase:
            // While the air missile hurt flag is set the battle role is left as it is, but the
            // chase flag is cleared all the same.
            if ((stateFlags & enemy_state::kAirMissileHurt) == 0) {
                battleRole = battle_role::kHold;
            }
            chaseFlag = 0;
            return true;
        case kChase:
            chaseFlag = a1;
            // The value is stored whatever it is, but only 1 renews the chase range from the
            // record; for others the earlier range stays.
            if (a1 == 1) {
                chaseRange = static_cast<float>(RecordInt(record, enemy_field::kAttackRange));
            }
            return true;
        case kPickTarget:
            // The object's own detect range counts only if its detect height is set too; with one
            // of them below 1 the record's range is used.
            PickTarget(detectRange >= 1 && detectHeight >= 1
                           ? static_cast<float>(detectRange)
                           : static_cast<float>(RecordInt(record, enemy_field::kDetectRange)));
            return true;
        case kRandomValue:
            // a1 is a floor, not the start of an even spread. With a1 = 3 and a2 = 10, remainders
            // 0 to 3 all give 3, and 4 to 9 give themselves. With a2 = 0 the remainder is 0, so a1
            // is the result unless it is negative.
            randomValue = std::max(DataModulo(GameRand(), a2), a1);
            return true;
        case kAlertAllies:
            AlertAllies();
            return true;
        case kAttackPrompt:
            // A text names the prompt effect to show; without one the enemy's usual prompt is
            // chosen by ShowAttackPrompt.
            if (!text.empty()) {
                ShowPromptEffect(text);
            } else {
                ShowAttackPrompt();
            }
            if (airborne) {
                SetInfraredSight(true);
            }
            return true;
        case kClearPrompts:
            ClearAttackPrompts();
            return true;
        case kBreakOff:
            BreakOff();
            return true;
        case kKeepFacingOn:
            stateFlags |= enemy_state::kKeepFacing;
            return true;
        case kKeepFacingOff:
            stateFlags &= ~enemy_state::kKeepFacing;
            return true;
        case kFireRocket:
            FireRocketAt(a1, a2, a3, text);
            return true;
        case kArmed:
            armed = a1 == 1;
            return true;
        case kSetStatus:
        case kClearStatus: {
            // Only enemies carry this status word; another object of the id
            // is left alone.
            CEnemy* enemy = a1 == -1 ? this : dynamic_cast<CEnemy*>(ObjectById(a1));
            if (enemy != nullptr) {
                // Going through 32 unsigned bits stops a negative a2 from spreading into the upper
                // half of the 64-bit word: -1 touches the low 32 flags and leaves the rest.
                const uint64_t bits = static_cast<uint32_t>(a2);
                enemy->stateFlags =
                    actionId == kSetStatus ? enemy->stateFlags | bits : enemy->stateFlags & ~bits;
            }
            return true;
        }
        case kIgnoreCandidates:
            ignoreCandidateHits = a1 == 1;
            return true;
        case kNoFailPrompt:
            noFailPrompt = a1 == 1;
            return true;
        // These ids are accepted without effect. Returning true keeps them from being handed on as
        // unknown.
        case kNothing1:
        case kNothing2:
            return true;
        default:
            return false;
    }
}
