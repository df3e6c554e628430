// The world-object classes of enemies, bosses and NPC guns as the type-id
// factory makes them, each constructed with its type id, and the values their
// class records give them. Their behaviour in a fight belongs to the enemies
// subsystem, which fills these classes in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "object_roles.h"
#include "bc_tracer.h"
#include "game_object.h"
#include "hit_info.h"
#include "object_components.h"
// The boss skill cast item (type 40017) that bosses launch.
#include "bosses/skill_cast_item.h"

class CTrappedEnemyList;
class EnemyDataRecord;
class EnemyWeaponRecord;
class CBattleForm;

// Bits of an enemy's 64-bit status word; bits not named mean nothing to the
// enemy, and graph actions may set or clear any of them.
namespace enemy_state {
inline constexpr uint64_t kCreated = 0x1;
inline constexpr uint64_t kLyingDown = 0x2;
inline constexpr uint64_t kKeepFacing = 0x4;
inline constexpr uint64_t kGroupEngaged = 0x8;
// Bound by the hero's lines; the gunners' target-close test reads this
// bit too (it means bound there as well, not an aim of their own).
inline constexpr uint64_t kBound = 0x10;
inline constexpr uint64_t kKeepTarget = 0x20;
inline constexpr uint64_t kTrapped = 0x40;
inline constexpr uint64_t kStunned = 0x80;
inline constexpr uint64_t kMissileHurt = 0x100;
inline constexpr uint64_t kAirMissileHurt = 0x200;
// The attack prompt is shown: an attack the counter button answers.
inline constexpr uint64_t kCounterOpen = 0x400;
inline constexpr uint64_t kPushedFromTrapList = 0x800;
inline constexpr uint64_t kLaunched = 0x1000;
// The first team-attack mark: an attack any swipe answers.
inline constexpr uint64_t kSwipeOpen = 0x4000;
}  // namespace enemy_state

// The electric-baton enemies (the second also shows its health on the boss
// bar) and the effects of their strong and weak phases.
namespace enemy_baton {
inline constexpr int32_t kType = 150001;
inline constexpr int32_t kCaptainType = 150011;
inline constexpr const char* kStrongEffect = "vfx_electric_baton_strong.bdae";
inline constexpr const char* kWeakEffect = "vfx_electric_baton_weak.bdae";
inline constexpr const char* kEffectNode = "dummy_baton_vfx";
}  // namespace enemy_baton

// The type ids the factory makes plain enemies of.
inline constexpr int32_t kPlainEnemyTypes[] = {40000,  40007,  40008,  40010,  40011,  40012,
                                               50002,  80000,  130007, 150000, 150001, 150005,
                                               150006, 150007, 150009, 150011};

// Every fighting enemy of the world (bosses derive from it). Bound at
// creation or initialisation to its row of the enemy data table, which the
// level's EnemyDataTables own and outlive the enemy; the object manager owns
// the enemy.
class CEnemy : public CGameObject {
public:
    explicit CEnemy(int32_t typeId);
    ~CEnemy() override;

    // Whether an enemy of the type may be made now: false (with a log line)
    // while enemy tables are loaded that hold no record of the type, so that
    // no enemy ever runs on a null record. Without tables (no level, as in
    // tools and unit worlds) every type may be made; such an enemy has no
    // record and keeps neutral values.
    static bool CanCreate(int32_t typeId);

    // Binds the record, starts its effects, scales guard and hit points to
    // the story chapter; the steps in the order the fight code relies on.
    void Init() override;
    // Every call leaves the formations the enemy belongs to, then sets the
    // sleep time.
    void SetSleepTime(int32_t ms) override;
    // Graph nodes of types 9 to 12 get the enemy AI states (laser, thunder
    // and rush); every other type the game object's state.
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) override;
    bool IsLockOnCandidate() const { return true; }

    // The record bound to the enemy; null only for an enemy made without
    // tables.
    const EnemyDataRecord* Record() const { return record; }
    // Binds the first record of the enemy's type when none is bound.
    bool BindRecord();
    // Hit points from the override or the record's chapter formula, into the
    // combat component's maximum, base maximum and current value.
    void ApplyHitPoints();
    // The enemy-data row's values in place of those the class records set
    // (a spawner asks it of the enemies it makes): no hit-point, guard or
    // attack-power override and the row's sight and leash ranges; the row's
    // columns, armed and guard flags, and its guard and hit points at the
    // story chapter. Without a row only the overrides are dropped.
    void ApplyDataProfile();
    // Effect lists: pieces separated by ';', each "first-second-third-name"
    // ("sp" special list, "f" follow the node, "l" loop); the name is an
    // effect file optionally followed by '|' and node names.
    void ApplyEffectList(const std::string& list);
    void StopEffectList(const std::string& list);
    // Picks one of the record's model variants (device level "OBJ_CreateLevel"
    // above 1: none).
    void PickModelVariant();
    // Collects the nearest hostile fighter within the range (negative: far)
    // and makes it the combat target.
    void PickTarget(float range);

    // The "EnemyShadowMapping" of the device profile, read once per process.
    static bool ShadowMappingEnabled();
    // Forgets the cached value (tests that change the profile).
    static void ResetShadowMappingCache();

    bool IsEnemy() const override { return true; }
    bool IsUnarmed() const override { return false; }
    bool IsNonCombatant() const override { return false; }
    // The engaged flag that the enemy's graph raises.
    bool IsEngaged() const override { return engaged != 0; }
    // Keeps the distance to the hero, then runs the object's frame.
    void Update(int32_t dt) override;

    // True when the hero exists, has this enemy as its combat target and is
    // in one of its close-combat states.
    bool IsUnderCloseAttack() const;
    // Casts a vertical ray from 200 above to 200 below the point through the
    // collision world and keeps the hit (or the point itself when nothing is
    // hit) as the movement destination.
    void SnapTargetToGround(const Vec3& point);

    // A value above 0 takes the place of the one the enemy would compute.
    void SetValueOverride(int32_t value) { valueOverride = value; }
    // A fourth value other than 0 gives the enemy its own attack-token
    // formation.
    void ApplyFormationRecord(const std::array<int32_t, 4>& values, bool flag);
    void ApplyTextRecord(int32_t value, const std::string& text);
    void ApplyValuesRecord(const std::array<int32_t, 5>& values);
    // Node name and value pairs that hang an enemy weapon (type 40005) on the
    // enemy's model; pairs with an empty name or a value of 0 or less are
    // kept empty.
    void ApplyAttachmentsRecord(const std::string& firstNode, int32_t firstValue,
                                const std::string& secondNode, int32_t secondValue);
    // A graph file name that is not empty becomes the enemy's behaviour graph.
    using CGameObject::ApplyGraphRecord;
    void ApplyGraphRecord(const std::string& graphFile);
    // True: the enemy picks one of the alternatives of its enemy data.
    void ApplyVariantRecord(bool randomVariant);
    // Gives the enemy back the skin texture of its enemy data (material
    // "Default").
    virtual void RestoreDefaultSkin();
    // Shows the prompt that the hero may join a team attack on the enemy.
    virtual void ShowTeamAttackPrompt();

    // --- The enemy's own fight state ---
    int32_t batonCharge = 0;
    bool guardUp = true;
    int32_t shovingObjectId = -1;
    int32_t battleRole = 0;
    int32_t chaseFlag = 0;
    float chaseRange = 0.0f;
    int32_t keyPointMoveState = 0;
    int32_t previousMoveState = 0;
    int32_t randomValue = 0;
    bool airborne = false;
    bool attackConnected = false;
    int32_t counteringObjectId = -1;
    // Values below 1 use the record's.
    int32_t detectRange = 10000;
    int32_t detectHeight = 10000;
    int32_t leashRange = 10000;
    int32_t leashHeight = 10000;
    int32_t carrierObjectId = -1;
    std::string carrierNodeName;
    std::array<int32_t, 2> weaponObjectIds{-1, -1};
    bool armed = false;
    bool homeRecorded = false;
    float savedInitialSpeed = 0.0f;
    float savedAcceleration = 0.0f;
    int32_t stateTag = -1;
    Vec3 carrierOffset;
    std::string lastAttackAnimation;
    float moveConeNear = 0.0f;
    float moveConeFar = 0.0f;
    int32_t stunPoints = 0;
    int32_t stunLevel = -1;
    int32_t lastStunTime = 0;
    bool stunEnabled = false;
    float attackMoveSpeed = 0.0f;
    int32_t infraredEffect = -1;
    SceneNodeRef shadowNode;
    int32_t lineHitCount = 0;
    int32_t counterStrikeMarker = 0;
    bool guardBroken = false;
    int32_t hurtTimer = 0;
    // The knock-back the hurt reaction left for the "movestart" event.
    int32_t knockBackDistance = 0;
    int32_t promptStyle = 4;
    Vec3 anchorPosition;
    bool reformed = false;
    int32_t missileTimer = 0;
    bool hurtDataFlag = false;
    bool guardIntact = false;
    int32_t guardPoints = 0;
    int32_t chapter = 0;
    int32_t hitPointsOverride = 0;
    int32_t tiedObjectId = -1;
    bool noFailPrompt = false;
    int32_t faction = 0;
    int32_t attackPowerOverride = 0;
    bool specialHurtBlocked = false;
    int32_t hurtPosture = 0;
    int32_t tokenTimer = 0;
    // The way-point a spawner started the enemy on; its route graph walks
    // from there (-1 none).
    int32_t routeStartWaypointId = -1;
    // The route a scripted escape runs (-1 none), and the behaviour mode
    // before the one the scripted movement sets in the object's own field
    // (1 while it moves the enemy), which graphs read (condition 77).
    int32_t escapeRouteId = -1;
    int32_t previousBehaviourMode = 0;
    // A street mission's hold on the enemy: its camp side (0 none), its
    // quest command (0 done, 1 take a place around the NPC, 2 attack the
    // NPC, 3 turned on the hero), the point it looks to on its walk to the
    // destination, and its movement mode (1 walking to the destination)
    // with the one before.
    int32_t campSide = 0;
    int32_t questCommand = 0;
    Vec3 moveTarget;
    int32_t movementMode = 0;
    int32_t previousMovementMode = 0;

    // --- What the attribute records gave, as they gave it ---
    int32_t valueOverride = 0;
    std::array<int32_t, 4> formationValues{};
    bool formationFlag = false;
    int32_t textValue = 0;
    std::string text;
    std::array<int32_t, 5> values{};
    struct Attachment {
        std::string nodeName;
        int32_t value = 0;
        int32_t objectId = -1;
    };
    std::array<Attachment, 2> attachments;
    bool pickRandomVariant = false;
    // Horizontal distance to the hero, kept up to date each frame.
    float distanceToHero = 0.0f;
    uint8_t engaged = 0;
    // enemy_state bits; bit 0x1 is set from construction.
    uint64_t stateFlags = enemy_state::kCreated;
    // Bit 5: every hit is taken directly, without the hero's special-hit
    // check.
    uint32_t enemyFlags = 0;
    static constexpr uint32_t kDirectHits = 0x20;
    void SetDirectHits(bool on) {
        enemyFlags = on ? (enemyFlags | kDirectHits) : (enemyFlags & ~kDirectHits);
    }
    Vec3 moveDestination;
    // The skin texture of the enemy data; empty: the model's own.
    std::string defaultSkinTexture;
    // How often the team-attack prompt was shown.
    int32_t teamAttackPrompts = 0;

    // --- What the hero's fight checks read of the enemy ---
    // The enemy data's column-20 flag (hurt reactions switch it) and its
    // column 33; attacks may refuse targets by either.
    uint8_t dataFlag20 = 0;
    int32_t dataColumn33 = 0;

    // --- What the hero's fight states read and ask of the enemy; the
    // enemy's own fight fills these in ---
    // The direction of the attack under way: 0-3 a swipe direction, 4 one
    // only the counter button answers, 5 any swipe answers.
    int32_t attackDirection = 4;
    // How far the attack under way reaches.
    float attackReach = 0.0f;
    // The radius at which the hero circles the enemy in a boss fight.
    int32_t circlingRadius = 0;
    // Held by the hero (twists, pulls): the enemy's own movement stops.
    virtual void SetHeldByHero(bool on) { heldByHero = on; }
    bool heldByHero = false;
    // The prompt over the enemy's head that its attack may be countered, and
    // the effect of an attack that the hero's counter broke.
    virtual void HideAttackPrompt() { attackPromptShown = false; }
    // Counts the counter and shows the fail prompt (ShowAttackPromptFail).
    virtual void ShowFailedAttackEffect();
    bool attackPromptShown = false;
    int32_t failedAttackEffects = 0;
    // A move of the hero's that carries the enemy along starts (1) or stops
    // (0) its special hurt reaction.
    // Unless special hurt is blocked, stacks "Enemy_SpecialHurt_State.graphml"
    // over the running graph; the mode is kept either way.
    virtual void EnterSpecialHurt(int32_t mode);
    int32_t specialHurt = 0;
    // --- What the hit code reads of the enemy ---
    // The enemy data's columns that hit preparation reads, by column number.
    struct HitColumns {
        int32_t arc = 0;              // 2
        int32_t height = 0;           // 3
        int32_t scriptedReach = 0;    // 11: height and range of the scripted attack
        int32_t scriptedKind = 0;     // 12
        int32_t scriptedDamage = 0;   // 13
        int32_t range = 0;            // 15
        int32_t category = 0;         // 16
        int32_t fallbackKind = 0;     // 38
        int32_t notSingleTarget = 0;  // 44
        int32_t reactionCode = 0;     // 58
    };
    HitColumns hitColumns;
    // Non-zero: hits are not applied to the enemy at all.
    uint8_t hitIgnore = 0;
    // Guard bits: either set means a guard-breaking attack breaks the guard.
    uint8_t guardFlags = 0;
    static constexpr uint8_t kGuardBits = 0x04 | 0x40;
    uint8_t shieldOn = 0;
    // Bit 0x2: the enemy runs its scripted attack.
    uint8_t attackFlags = 0;
    static constexpr uint8_t kScriptedAttack = 0x2;
    // The hit materials of the data (0 flesh, 1 metal), the second while the
    // alternate state is on.
    int32_t hitMaterial = 0;
    int32_t alternateHitMaterial = 0;
    uint8_t alternateState = 0;
    int32_t GetHitMaterial() const {
        return alternateState != 0 ? alternateHitMaterial : hitMaterial;
    }
    // The current attack's hit kind (-1 none) and damage.
    int32_t attackHitKind = -1;
    int32_t attackDamage = 0;
    virtual int32_t GetAttackHitKind() const;
    // A strong baton enemy's counter strike uses the record's charged
    // attack id and power instead.
    virtual int32_t GetAttackDamage() const;

    // --- What the formation asks of its members ---
    // Sets the key-point move state, keeping the current one as the previous.
    void SetKeyPointMoveState(int32_t state) {
        previousMoveState = keyPointMoveState;
        keyPointMoveState = state;
    }
    // The hurt reaction under way (0 none), kept by the combat component;
    // 0 without one.
    int32_t HurtKind() const { return combat != nullptr ? combat->hurtKind : 0; }
    bool IsInAir() const { return airborne; }
    // The largest height difference to a formation's owner at which the
    // enemy may take a turn (its enemy data's height-limit column).
    int32_t HeightLimit() const { return hitColumns.height; }
    // Able to take a turn: not moving on its own (move state 6), not hurt,
    // alive, not bound, engaged, and not a boss.
    virtual bool CanFight() const;

    // --- What the hero's clip tags write: the object a swung enemy is
    // thrown at (-1 none) ---
    int32_t throwTargetId = -1;

    // --- per-frame update and hurt reactions ---
    // One step of a running hurt reaction (the update calls it only while
    // the enemy has a target and a hurt kind).
    void UpdateHurt(int32_t dt);
    // A launched enemy (status 0x1000) flies along its motion into the first
    // other fighter whose box its path of this frame crosses.
    void UpdateLaunchedFlight(int32_t dt);
    // The "missile" hurt state: the enemy holds the attack token and
    // explodes after the record's missile duration.
    void StartMissileHurt();
    void EndMissileHurt();
    // Keeps the enemy on the object that carries it (node or fixed offset).
    void FollowCarrier();
    // An engaged enemy near the hero takes its place in the hero's
    // formation; one near its own target joins that target's formation.
    virtual void JoinHeroFormation();
    // The hero standing on the enemy knocks it down along the first free
    // escape direction (72 rays, 5 degrees apart).
    void CheckSteppedOn();
    // Stretches a gunner's infrared sight effect to its target.
    void UpdateInfraredSight();
    // The enemy class's own per-frame step, after the base object's update.
    virtual void OnEnemyFrame() {}
    // The stun time in ms the stun points have reached (setting the stun
    // level), or -1 for none: no threshold passed, stuns off for the type,
    // or no stun values at all.
    int32_t EvaluateStun();
    // Hides the record's guard nodes ("|"-separated); plays the record's
    // guard-break clip from its animation set.
    void HideGuardNodes();
    void PlayGuardBreakAnimation();
    // Line-bound (status 0x10) on or off; on also drops the infrared sight,
    // stops the enemy and takes its turn.
    void SetBound(bool on);
    // The attack prompt over the enemy (status 0x400), only against the
    // hero; cleared by the token expiry, knock-downs and the missile end,
    // but not while the missile state lasts.
    virtual void ShowAttackPrompt();
    virtual void ClearAttackPrompts();
    // --- attack prompts, the aim tip, binding sounds and the values the
    // enemy's own operations set and answer ---
    // The outcome of an attack, shown once on the prompt node: countered
    // (none when noFailPrompt is set) or landed.
    void ShowAttackPromptFail();
    void ShowAttackPromptSuccess();
    // The HUD's aim tip, at most once per "TipCoolDownTime" ms for all
    // enemies together.
    static void ShowAimTip();
    // Forgets the cool-down and its setting (tests).
    static void ResetAimTip();
    // The bind clips: the bind loop's sound runs while its clip plays; the
    // bind-off clips play "ev_mc_bind_off".
    void OnHurtAnimation(const std::string& name) override;
    // Maximum, display and current hit points = value.
    void SetMaxHitPoints(int32_t value);
    void SetAttackPower(int32_t value) { attackPowerOverride = value; }
    void SetWaveValue(int32_t value) { waveValueOverride = value; }
    // The override when above 0, else the record's (0 without one).
    int32_t GetWaveValue() const;
    // -1: the attack keeps its own id.
    int32_t GetAttackId() const;
    int32_t GetAttackPower() const;
    // The record while a baton enemy's charged attack is due, else null.
    const EnemyDataRecord* ChargedAttackRecord() const;
    void SetGroupEngaged(bool on);
    void SetKeepTarget(bool on);
    // The record's skin texture on material "Default" (nothing when empty).
    void ApplySkinTexture();
    int32_t waveValueOverride = 0;

    // A flying type (record column 43) neither falls nor accelerates; the
    // motion's fall speed and acceleration are kept to restore after every
    // hurt reaction.
    void SetupAirborne();
    // The combat component's hit points as a float (0 without one); the
    // hurt step counts the enemy alive while they truncate to 1 or more.
    float HitPoints() const;
    // "vfx_stun0N.bdae" with N = level + 1.
    static std::string StunEffectName(int32_t level);
    // A node of the model by name (case ignored): the centre of its box or
    // its absolute position; `found` false (and the model's position) when
    // the model has no such node.
    Vec3 ModelNodePosition(const std::string& name, bool* found) const;
    // The same for any object's model.
    static Vec3 ObjectNodePosition(const CGameObject& object, const std::string& name, bool* found);

    // --- graph conditions and actions that place the enemy in a formation ---
    // The ids answered here replace the base object's meaning; every other
    // id goes to the base object unchanged.
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // The formation the combat target owns; with `create`, a target that has
    // none gets one (owned by the target, initialised with it as owner).
    // Null without a target, or when the target's formation is not an
    // attack-token formation.
    CBattleForm* TargetFormation(bool create);
    // The hero within the detect range (2D, at most) and the detect height
    // (strictly below); the overrides when above 0, else the record's.
    bool IsHeroDetected() const;
    // Makes the hero the combat target and takes a key point in its
    // formation (a boss only sets the target).
    void TargetHero();
    // Engaged = on; records the home position once; rescales hit and guard
    // points when the story chapter changed since initialisation.
    void Engage(bool on);
    // Walks toward the movement destination at `speed` units a second,
    // stopping on it (the stand-in for navigation until the enemies' AI
    // states exist). An enemy the hero's finishing move holds stands still.
    void WalkToDestination(int32_t dt, float speed);

    // --- graph conditions and actions of the fight, attack animation events
    // and their results (enemy_conditions.cpp, enemy_anim_events.cpp) ---
    // The fight's ids beside the formation's: true with `result` set when
    // the enemy answers the condition itself.
    bool AnswerFightCondition(int32_t conditionId, const std::vector<CVariant>& arguments,
                              int32_t& result);
    // True when the enemy ran the action itself.
    bool RunFightAction(int32_t actionId, int32_t a1, int32_t a2, int32_t a3,
                        const std::string& text);
    // The bearing sector (0 to 7) of the movement destination against the
    // facing and the two move cones.
    int32_t GetDestinationSector() const;
    // Too far from home or from the target (condition 155).
    bool IsLeashBroken() const;
    // The target out of vertical reach; the enemy then gives up its turn.
    bool IsTargetOutOfReach();
    bool HasFallen() const;
    // The hero targets this enemy and attacks (fight states 61, 64, 70).
    bool IsTargetedByAttackingHero() const;
    // Hit points (or the second hit-point value) in percent of the maximum;
    // 0 when the maximum is 0.
    int32_t HitPointPercent(bool second) const;
    // Allies of the same combat group within the alert radius take this
    // enemy's target and join its formation.
    void AlertAllies();
    // Leaves every formation, drops the target and walks home.
    void BreakOff();
    // Arena or daily-goal news of the defeat, then the type's trophy.
    void RecordDefeat();
    // The trophy a defeated enemy of the type advances (-1 none).
    static int32_t DefeatTrophy(int32_t typeId);
    // The hero's boss-fight kind of a boss type (0 for other bosses).
    static int32_t BossFightKind(int32_t typeId);
    // "muzzle" or "muzzle|aimnode": the aim by `aimMode` (below 1 the
    // target, 1 the hero's grapple object, above 1 that object id), moved
    // by `sideOffset` along the side axis.
    void FireRocketAt(int32_t sideOffset, int32_t aimMode, int32_t weaponId,
                      const std::string& nodes);
    // Launches a rocket (type 40006) from the muzzle node at the point with
    // the weapon's blast, speed, life time and model; only while the target
    // is the hero.
    void FireRocket(const std::string& muzzleNode, const Vec3& aim, const EnemyWeaponRecord& weapon,
                    int32_t rocketTargetId);
    // The team-attack prompt effects; an empty text shows the plain attack
    // prompt effect.
    void ShowPromptEffect(const std::string& effect);
    void SetInfraredSight(bool on);
    // The end of engaging: a boss sets the hero's boss-fight kind, then
    // every enemy preloads its boss effects.
    void EngageBoss();
    // rand() % modulus for moduli the data gives: 0 when the modulus is not
    // positive, where the division would be undefined.
    static int32_t DataModulo(int32_t value, int32_t modulus);
    // The strike's results: success prompt, result effects, hit sound.
    void ShowAttackSuccess();
    // The record's "animA|animB/condition/spec" rules for the current
    // animation; condition "h" needs a connected attack.
    void ApplyResultEffects(bool connected);
    // The counter launch of "enemyhasattackstart"; ends the counter when the
    // countering object no longer exists.
    void LaunchAtCounteringObject();
    void StartBound();
    // One point of the binding trophy (12).
    static void AddBindTrophyPoint();
    // Plays the sound at the enemy's position; an empty name plays nothing.
    void PlaySoundHere(const std::string& name) const;
    void StartLineDrag();
    void StartLinePull();
    // The enemy type whose rocket-weapon id is used when a graph gives none.
    static constexpr int32_t kDefaultRocketWeapon = 4;
    // The last rocket fired: weapon id and aim (the weapons table is read
    // once it exists).
    int32_t lastRocketWeapon = -1;
    Vec3 lastRocketAim;
    int32_t lastRocketTarget = -1;
    // Strikes leave candidate hits alone while set (action 477).
    bool ignoreCandidateHits = false;
    // The action marker the graphs test (condition 302).
    uint8_t actionMarker = 0;

    // --- hit handling and death ---
    // The enemy's reaction to a hit that its combat component has applied
    // (damage, target, hurt kind): target switch, line trap and wall seal,
    // guard and guard break, the hurt row's animation, knock-back, posture
    // and stun. Dying is not a routine of its own: hit points at 0 change
    // what the reaction does, and the graph removes the defeated enemy.
    using CGameObject::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    // The hint that the shatter attack breaks the shown attack.
    void ShowShatterHint();
    // Enters the enemy in the level's list of trapped enemies (nothing
    // without a list).
    static void SetTrappedListEntry(CTrappedEnemyList* list, int32_t enemyId);
    // "attack" strikes with the enemy's own attack and "movestart" starts a
    // knock-back slide; every event then goes to the object's own handling.
    void OnAnimationEvent(const std::string& name) override;
    // The strike of an "attack" event: stops, hits what the enemy's attack
    // reaches and keeps whether it connected.
    void StrikeTargets();
    // The slide of a "movestart" event: away from an object shoving the
    // enemy, else the knock-back distance a hit left for it, covered by
    // "moveend".
    void StartKnockBackSlide();
    // Set only while a strong baton enemy's counter strike runs.
    static constexpr int32_t kCounterStrikeMarker = 1000000;
    // The sealed effect this enemy wears (second list), taken off when a
    // newer trapped enemy pushes it out of the level's list.
    std::string sealedEffect;

    // --- held weapons (the enemy weapons table) ---
    // Hangs a weapon object (type 40005) on the model node of each slot
    // that names one and a weapon id above 0, once the model exists; armed
    // when either slot got one.
    void AttachWeapons();

protected:
    // Undoes what Init and the attributes made: the boss preloads, the
    // weapon objects, the start effects and the shadow.
    void ReleaseResources();

private:
    // Copies the record's columns into the fields the hero's fight reads.
    void CopyRecordColumns();
    // Hangs the blob-shadow model under the scene root.
    void AttachBlobShadow();

    const EnemyDataRecord* record = nullptr;
};

// The boss template and the bosses live in their own header; it needs the
// enemy above, and every caller that knew the bosses from here still does.
#include "bosses/boss.h"  // IWYU pragma: export

// The armed street enemies (handgun 150002, sniper 150003, taser 150008):
// an enemy with an infrared sight that follows its target, a line-of-sight
// test its graph reads, a shot fired by the "attack" event and the searches
// that pick where it stands. The object manager owns it.
class CGunEnemy : public CEnemy {
public:
    explicit CGunEnemy(int32_t typeId) : CEnemy(typeId) {}
    ~CGunEnemy() override;

    static constexpr int32_t kHandgunType = 150002;
    static constexpr int32_t kSniperType = 150003;
    static constexpr int32_t kTaserType = 150008;
    // Within this distance of its target the sight stays hidden.
    static constexpr float kSightHideRange = 300.0f;

    // The sight effect and the close and tail shot sounds of a type.
    static const char* SightEffectOf(int32_t typeId);
    static const char* CloseSoundOf(int32_t typeId);
    static const char* TailSoundOf(int32_t typeId);

    void Init() override;
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;

    // A segment test in the collision world with the enemy's own group and
    // mask, passing through its own body and its target's.
    bool IsRayBlocked(const Vec3& from, const Vec3& to);
    bool CheckTargetVisible();
    void ShowSight(bool on);
    void UpdateSight();
    void Fire();
    bool HasClearShot();
    bool IsPathBlocked(const Vec3& from, const Vec3& to, float halfWidth);
    // Tries 23 angles (0 to 176 degrees, 8 apart), each to both sides; the
    // first open candidate becomes `point`.
    bool FindOpenPoint(const Vec3& origin, const Vec3& direction, Vec3& point, float distance);
    bool FindRetreatPoint(Vec3& point);
    bool FindFiringPoint(Vec3& point);
    // The city's navigation-mesh path from the enemy to its target, in
    // order; false (and an empty list) without a target or a path.
    bool FindPathToTarget(std::vector<Vec3>& points);
    // Forgets the position the last firing-point search was made from
    // (shared by every armed enemy; tests and level changes).
    static void ResetSharedSearch();

    float stepDistance = 1000.0f;
    float closeRange = 400.0f;
    bool pathFinished = false;
    bool firingPointReached = false;
    Vec3 chosenStepPoint;
    Vec3 firingPoint;
    Vec3 lastSeenTargetPosition;
    float halfWidth = 0.0f;
    EffectHandle sightEffect = -1;
    // Negative: not measured yet.
    float beamLength = -1.0f;
    bool targetVisible = false;
    bool visibleAndEngaged = false;
    bool sightShown = false;
    // How often the shot sounds and the sight started (what tests read of a
    // world without sound).
    int32_t shotsFired = 0;

private:
    CGameObject* Target() const;
};

// A crowd's single combatant (type 40003): enemies join its formation and
// take turns against it, while it picks one of them (or another living
// fighter nearby) as its own target and hits it when its graph says so. It
// never runs out of hit points; its graph reads how often it was hit. The
// object manager owns it; it owns its formation.
class CEnemyGroup : public CGameObject {
public:
    explicit CEnemyGroup(int32_t typeId);
    bool IsEnemyGroup() const override { return true; }

    // --- the group's fight (enemy_group.cpp) ---
    void Init() override;
    void Update(int32_t dt) override;
    using CGameObject::OnHurt;
    // Every hit refills the hit points and is counted.
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // A remembered target, else the nearest living member, else the nearest
    // free fighter nearby; then the members learn who is targeted.
    void ChooseTarget();
    // 0 when the target was hit, -1 when not (no target, or the hero
    // fights it already).
    int32_t HitTarget();
    void MarkTargetMember();

    int32_t hitCount = 0;
    int32_t newTarget = 0;
    bool facingOff = false;
    // By id, so that a target destroyed meanwhile is not dereferenced.
    int32_t rememberedTargetId = -1;
    // The members a target is chosen among: nearer than this horizontally
    // (strictly) and at most this high above or below.
    static constexpr float kMemberReach = 900.0f;
    static constexpr float kMemberHeight = 100.0f;
    static constexpr float kOtherHeight = 300.0f;
};

// A weapon an enemy carries on a node of its model.
class CEnemyWeapon : public CGameObject {
public:
    explicit CEnemyWeapon(int32_t typeId);
    static constexpr int32_t kType = 40005;
    void Update(int32_t dt) override;
    // Gives the weapon the model of the weapons table's last record with
    // the id; no record or an empty model name leaves it without a model.
    // True when the weapon has a model.
    static bool Setup(CEnemyWeapon& weapon, int32_t weaponId);
};

// The mounted guns of the city's armed NPCs.
class CNpcGun : public CGameObject, public INpcGunFlag {
public:
    explicit CNpcGun(int32_t typeId);
    bool NpcGunFlag() const override { return gunFlag; }
    bool IsUnarmed() const override { return false; }

    void ApplyNpcGunTexts(const std::string& first, const std::string& second);
    void ApplyNpcGunFlag(bool value) { gunFlag = value; }

    std::string texts[2];
    bool gunFlag = false;
};

// Points a sight beam model (its length the distance between its nodes
// "Point001" and "Point002", measured once into `beamLength`) along `along`
// and stretches it to that length; a beam without length is only turned.
void StretchSightBeam(vertix::scene::ISceneNode* beam, const Vec3& along, float& beamLength);

// A scripted shooter (types 20018 and 20019) that its behaviour graph
// drives: an infrared sight on the hero, bullets that fly to where the shot
// lands, and the hit the graph decides to deal. The object manager owns it.
class CGunner : public CNpcGun {
public:
    explicit CGunner(int32_t typeId) : CNpcGun(typeId) {}
    ~CGunner() override;

    static constexpr int32_t kBulletType = 20022;
    static constexpr int32_t kHitKind = 39;
    // A target airborne this long (ms) takes the air hit kind instead.
    static constexpr int32_t kAirHitKind = 38;
    static constexpr int32_t kAirHitMs = 101;
    static constexpr float kHitDamage = 20.0f;
    // The shot's ray: one collision group and mask for every gunner.
    static constexpr int32_t kRayGroup = 55;
    static constexpr int32_t kRayMask = 55;
    static constexpr float kBulletSpeed = 20000.0f;
    // The bullet starts this far before the hero's chest, on the line from
    // the muzzle, so that it is seen arriving rather than leaving the gun.
    static constexpr float kStartBeforeChest = 100.0f;
    static constexpr float kShotReach = 20000.0f;

    void Update(int32_t dt) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // Action 167: the hit record of value `value` on the target reference
    // (negative: the combat target; 10000000: the hero; else an object id).
    void DealHit(int32_t value, int32_t targetReference);
    // Action 220: the sight and the hero's lock-on marker, on or off.
    void ShowSight(bool on);
    void UpdateSight();
    // Action 603: a bullet from the muzzle toward the hero's chest; with
    // `aimAtHero` 0 the ray passes through the hero. The new bullet, or
    // null when none could be made.
    CGameObject* FireBullet(int32_t aimAtHero);

    // The trails of a shot live above this library: the game draws the line
    // from the bullet to the gun's muzzle and the streak behind the bullet,
    // and hands back the line's tracer for the bullet to hold (null for no
    // trail). Without a hook a shot draws none.
    using ShotTrails = vertix::Ref<CTracer> (*)(const CGameObject& bullet, const CGameObject& gun);
    static void SetShotTrails(ShotTrails trails);

    EffectHandle sightEffect = -1;
    float beamLength = -1.0f;
};

// The visible bullet of a gunner (type 20022): flies in a straight line to
// its target point, plays its impact effect there and ends. It deals no
// damage; the gunner's graph does.
class CBullet : public CGameObject {
public:
    explicit CBullet(int32_t typeId) : CGameObject(typeId) {}
    ~CBullet() override;
    void Update(int32_t dt) override;

    // The first trail line stays this long after the bullet ends.
    static constexpr int32_t kTrailFadeMs = 800;

    // The line from the bullet to the muzzle, ended as the bullet is.
    vertix::Ref<CTracer> trailAnchor;
    float speed = 10000.0f;
    std::string impactEffect;
    Vec3 targetPoint;
    bool landed = false;
};
class CNpcGun140004 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};
class CNpcGun140014 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};
