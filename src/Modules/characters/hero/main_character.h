// The player-controlled hero, type 20000: the one world object the object
// manager gives the fixed id 10000000. Exactly one exists at a time; its
// constructor registers it as the current hero (before the base is built) and
// its destructor clears that, so every subsystem reaches it through
// GetInstance. It owns its three combat tables, its sense icons and markers,
// the full-screen touch button and the camera mode it installs; its behaviour
// graph is its class record's, started by the base activation.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "object_roles.h"
#include "game_object.h"
#include "hero_tables.h"
#include "vertix/video/image.h"

class CControlBtn;
class CWebLine;
class CItemData;
class ICameraMode;
namespace kqf {
struct CoreEvent;
struct LocalTime;
}  // namespace kqf

// A float truncated toward zero, saturating at the int range (NaN reads 0):
// strengths and statistics computed in float from tables and positions
// that may lie far out of range.
int32_t TruncateToInt32(float value);

// The hit points the hero starts with: the maximum outside a chapter; in a
// chapter the saved value, 30 % of the maximum when it is below 1.1, and
// never more than the maximum.
float StartingHeroHitPoints(float saved, float maxHp, bool chapterRunning);

// The gravity start speed of a ground jump by its origin text (which must
// name a "Jump" key exactly); anything else jumps at -1800.
float HeroJumpStartSpeed(const std::string& origin);

// Whether an object is airborne as the fights see it (its motion falls).
bool IsCombatantInAir(const CGameObject& object);
// Lets every destroyed object leave the current hero's fight.
void InstallHeroFightHooks();

class CMainCharacter : public CGameObject, public IPerchingHero {
public:
    // The stand-in player camera: behind the hero and above the point it
    // looks at, a little above the hero's feet.
    static constexpr float kCameraDistance = 600.0f;
    static constexpr float kCameraHeight = 150.0f;
    static constexpr float kCameraLookHeight = 120.0f;

    explicit CMainCharacter(int32_t typeId);
    ~CMainCharacter() override;

    // Reads the tables, builds the icons, marker, formation and shadow, and
    // takes the hit points from the save.
    void Init() override;

    bool IsPlayer() const override { return true; }
    bool IsUnarmed() const override { return false; }

    // The current hero, or null while there is none.
    static CMainCharacter* GetInstance();
    static CMainCharacter* Get() { return GetInstance(); }

    // 0x20 is never enabled. Outside an arena event and while quests run,
    // their forbidden masks, then their forced masks, decide; otherwise the
    // hero's own `abilityMask`.
    bool IsAbilityEnabled(uint32_t mask) const;
    // For exactly 8 with an owner id other than -1 and `flagOwnerId`: false;
    // otherwise whether `stateFlags` shares a bit with `flags`.
    bool TestFlags(uint32_t flags, int32_t ownerId) const;
    bool HasEngagedEnemies() const { return !engagedEnemies.empty(); }
    void ResetFlagOwner() { flagOwnerId = -1; }
    // Kind 0 to 11 is on with time left; false for any other kind.
    bool IsItemEffectActive(int32_t kind) const;
    // The first record with the id (key), else the first record; null only
    // for an empty table.
    const MCCombatInfo* FindCombatInfo(int32_t id) const;
    const MCCombatHurtInfo* FindCombatHurtInfo(int32_t key) const;
    // Hides all four icons, then shows icon `kind` (0 to 3; any other kind
    // leaves all hidden) and sets the countdown (-1: no countdown).
    void ShowSenseIcon(int32_t kind, int32_t timeMs);
    // Hides all four icons; the countdown stays as it is.
    void HideSenseIcons();
    // The in-game HUD's control button of the index, null without the HUD.
    // 8 is the movement pad, 10 "Rbt.attack", 11 "Rbt.jump", 12 "Rbt.Near",
    // 16 "Rbt.Counter".
    CControlBtn* GetHudControlButton(int32_t index) const;
    bool IsHudControlReleasedRecently(int32_t index) const;
    bool IsHudControlPressed(int32_t index) const;

    // --- Flags and masks ---
    uint32_t abilityMask = 0xFFFFFFFFu;
    // Bit 0x1 in combat, 0x8 owned by `flagOwnerId`, 0x400 a hit reaction,
    // 0x800 super status.
    uint32_t stateFlags = 0;
    int32_t flagOwnerId = -1;
    // While set the per-frame update stops after the touch button.
    bool logicSuspended = false;
    // The hero's conversation: 0 none; while it is 2 the quest bubble does
    // not narrow itself to the hero's own lines.
    int32_t talkState = 0;
    // Set while an arena match runs; the outside-arena byte is its opposite
    // and is clear for the match.
    uint8_t arenaByte = 0;
    uint8_t outsideArenaByte = 1;
    // The arena's intro state: 9 while a boss or guest boss is framed, 0
    // otherwise; an arena match is entered only at 0.
    int32_t cutsceneState = 0;

    // --- Combat data ---
    std::vector<MCCombatInfo> combatInfos;
    std::vector<MCCombatHurtInfo> combatHurtInfos;
    std::vector<MCHurtEnemyEffect> hurtEnemyEffects;
    int32_t currentCombatInfoId = -1;
    std::set<CGameObject*> engagedEnemies;
    std::set<int32_t> defeatedEnemyIds;
    uint64_t defeatedCount = 0;
    bool keepLockTarget = false;
    bool lockTargetChanged = false;
    bool hitLanded = false;
    int32_t lastHitAttackId = -1;
    bool combatJustStarted = false;
    int32_t combatEntryKind = 0;
    SoundEmitterHandle voiceEmitter;
    // The current fight's values; Init and every combat entry reset them.
    struct BattleStats {
        float battleDamageTaken = 0.0f;
        int32_t battleStatB = 0;
        bool battleInAir = false;
        int32_t battleStatC = 0;
        int32_t battleTimeMs = 0;
        bool battleStatF = true;
    };
    BattleStats battleStats;
    void ResetBattleStats() { battleStats = BattleStats{}; }
    // Item effects by kind (0 to 11): on, time left in ms, value.
    static constexpr int32_t kItemEffectKinds = 12;
    std::array<int32_t, kItemEffectKinds> itemEffectOn{};
    std::array<int32_t, kItemEffectKinds> itemEffectTimeLeft{};
    std::array<int32_t, kItemEffectKinds> itemEffectValue{};
    int32_t lowHpTimeMs = 0;
    int32_t trackedObjectId = -1;
    int32_t lastCombatTargetId = -1;
    bool autoCombatExitOff = false;
    // The counter swipe direction, 4 for none.
    int32_t counterSwipeDir = 4;
    // The chase state's lane.
    int32_t chaseLane = 0;

    // --- Enemy sense ---
    bool enemySenseEnabled = true;
    int64_t lastEnemySenseTimeMs = 0;
    bool hadEngagedEnemies = false;
    bool spotThiefSensed = false;
    // The four icons over the head; the index shown (-1 none) and the time
    // it has left (-1: shown until hidden).
    std::array<SceneNodeRef, 4> senseIcons;
    int32_t senseIcon = -1;
    int32_t senseIconTimeMs = -1;
    SceneNodeRef targetHeadMarker;

    // --- Model attachments ---
    // handNodes[0] is the left hand ("Bip001_L_Hand"), [1] the right
    // ("Bip001_R_Hand"), looked up after every model load.
    SceneNodeRef& LeftHandNode() { return handNodes[0]; }
    SceneNodeRef& RightHandNode() { return handNodes[1]; }
    SceneNodeRef blobShadowNode;
    bool runFastNodeAttached = false;
    SceneNodeRef runFastNode;
    // Covers the whole screen; every input event reaches it first.
    std::unique_ptr<CControlBtn> screenTouch;
    int32_t touchBeganPos[2] = {0, 0};
    int32_t touchEndedPos[2] = {0, 0};
    // The player camera's mode on the game's mode stack.
    std::unique_ptr<ICameraMode> cameraMode;

    // --- Other ---
    float toWallDist = 40.0f;

    // The blob shadow when there is one.
    vertix::scene::ISceneNode* GetShadowNode() const override { return blobShadowNode.get(); }

    // Whether the hero is in one of its close-combat states.
    bool IsInCloseCombat() const;

    // The type of the hero's current behaviour-graph state, -1 when none.
    int32_t actionState = -1;

    // --- What enemies' graphs set and read on the hero ---
    // The kind of boss fight under way (0 none), set when a boss engages.
    int32_t bossFightKind = 0;
    // The hero fights in the air: enemies keep their turn against a flying
    // hero only while it is set.
    bool flyingCombat = false;
    // The object the hero is grappling towards (-1 none); rockets may aim at it.
    int32_t grappleTargetId = -1;

    // --- What bosses set on the hero: its prompt indicators and boss-fight
    // mode (the indicators are not drawn until the HUD comes) ---
    // Shows indicator `index` (0 to 3; any other index hides all four) and
    // keeps the value.
    void ShowPromptIndicator(int32_t index, int32_t value) {
        promptIndicator = index >= 0 && index < 4 ? index : -1;
        promptIndicatorValue = value;
    }
    void HidePromptIndicators() { promptIndicator = -1; }
    int32_t promptIndicator = -1;
    int32_t promptIndicatorValue = 0;
    // Puts the hero into boss-fight mode (or out of it); the flag is set
    // with it and only bosses clear it.
    void EnterBossFight(bool on) {
        bossFightMode = on;
        if (on) {
            bossFightFlag = 1;
        }
    }
    bool bossFightMode = false;
    uint8_t bossFightFlag = 0;
    // The hero's fight mode as the camera reads it: 1 in a boss fight
    // against the first-phase electric boss (boss-fight kind 1), whose
    // circular arena the camera keeps the drag from turning; 0 otherwise.
    int32_t FightMode() const { return bossFightMode && bossFightKind == 1 ? 1 : 0; }
    // The scripted sequence the hero plays, 0 for none; 24 is the run from
    // the charging boss, which the camera films in its own mode.
    int32_t scriptedSequence = 0;
    // Set when the electric boss's first phase is beaten; the boss clears it
    // while it holds the hero in its arena.
    uint8_t bossDoneFlag = 0;
    // How far the hero's lock-on reaches, as a factor of its search range:
    // a boss that must be targeted from afar raises it while it fights.
    float searchRangeFactor = 1.0f;
    // The enemies linked to the hero's fight (a fellow boss while it is in
    // the fight); each id is kept once.
    void AddLinkedEnemy(int32_t enemyId) {
        if (std::ranges::find(linkedEnemies, enemyId) == linkedEnemies.end()) {
            linkedEnemies.push_back(enemyId);
        }
    }
    void RemoveLinkedEnemy(int32_t enemyId) { std::erase(linkedEnemies, enemyId); }
    std::vector<int32_t> linkedEnemies;
    // Set by the second-phase electric boss's graph while the hero's own
    // update is to hold part of its work (read by nothing until the hero's
    // update gates it).
    bool bossUpdateHold = false;

    // --- The hero's state as behaviour-graph conditions read it; the
    // player's states and the object actions set it ---

    bool TestControlBits(uint32_t mask) const { return (controlBits & mask) != 0; }
    bool HasLinkIndex() const { return linkIndex >= 0; }
    bool HasPendingDeath() const { return pendingDeath != 0; }
    bool CheckFirstMissionTutorial() const { return firstMissionTutorial != 0; }

    int32_t markedObjectId = -1;
    // Set while an enemy holds the hero; the graphs' number; a dock move
    // the hero's graph is asked for.
    uint8_t heldByEnemy = 0;
    int32_t scriptNumber = 0;
    uint8_t dockRequest = 0;
    uint32_t controlBits = 0;
    uint8_t switchB = 0;
    uint8_t switchD = 0;
    int64_t longValue = 0;
    uint8_t isCarrying = 0;
    uint8_t finishMoveFlag = 0;
    int32_t moveSubMode = 0;
    int32_t linkIndex = -1;
    uint8_t pendingDeath = 0;
    uint8_t firstMissionTutorial = 0;

    // --- Values the hero's update and states read, stored by the graphs'
    // actions ---
    uint8_t graphSwitch = 0;
    // The grapple-to-dock behaviour's limit, assists and turn boost.
    int32_t dockLimit = 0;
    uint8_t dockAssist = 0;
    uint8_t dockAssist2 = 0;
    float dockTurnBoost = 0.0f;
    uint8_t switchA = 0;
    uint8_t switchC = 0;
    uint8_t switchE = 0;
    // The chase tug-of-war's drift per step (its meter is `chaseLane`).
    int32_t tugDrift = 0;
    // The hint the update shows for a target.
    int32_t hintTargetId = -1;
    std::string hintText;
    float hintRange = 0.0f;
    int64_t hintCooldown = 0;
    // The four switchable parts and the selected part's value.
    std::array<uint8_t, 4> partsOn{};
    int32_t partValue = 0;
    // The destination move of behaviour mode 15.
    Vec3 destinationPoint;
    Vec3 destinationOrigin;

    // Kept for the traversal states, which react to the clip changes of the
    // hero's cross-fading animation component.
    void OnAnimationChange(const std::string& previous, const std::string& next) override {
        previousClip = previous;
        nextClip = next;
        OnAnimationChanged(previous, next);
    }

    // The nodes of the model the hero's web lines start at (first and second
    // hand); none until the model names them.
    SceneNodeRef handNodes[2];
    // The web lines the hero holds, by hand index (1 left, 0 right); a line
    // notices that it was let go when neither slot holds it any more. The
    // line clears a slot holding it when it is destroyed.
    CWebLine* leftHandLine = nullptr;
    CWebLine* rightHandLine = nullptr;
    // The last clip change of the hero's animation component.
    std::string previousClip;
    std::string nextClip;

    // --- Objects that offer themselves to the hero ---

    // The object the hero interacts with next and how (kind 7: an object
    // that handed itself over from its graph).
    void SetInteractionTarget(const CGameObject& object, int32_t kind) {
        interactionTargetId = object.id;
        interactionKind = kind;
    }
    int32_t interactionTargetId = -1;
    int32_t interactionKind = 0;

    // A named node of an object's model the hero may grab. Points are kept
    // by object id, before the hero exists too, until the object drops them.
    struct GrabPoint {
        int32_t objectId = -1;
        std::string nodeName;
    };
    static void RegisterGrabPoint(const CGameObject& object, const std::string& nodeName);
    static void RemoveGrabPoints(int32_t objectId);
    static const std::vector<GrabPoint>& GrabPoints() { return sGrabPoints; }

    // --- Queries and requests: hand lines, walls and parkour, input and
    // engagement, graph requests and dock points, and the graph's condition
    // values (main_character_queries.cpp, hero_conditions.cpp) ---

    // Hand lines: null clears both slots; otherwise the line goes to the
    // slot of its own hand index (1 left, anything else right).
    void SetHandLine(CWebLine* line);
    // Moves the other hand's line into `hand` (0 right, 1 left) when that
    // slot is empty and the other holds one; else nothing.
    void MoveHandLine(int32_t hand);
    // Wall surfaces; a zero vector is stored as it is, others normalised.
    const Vec3& GetWallNormal() const { return wallNormal; }
    void SetWallNormal(const Vec3& normal);
    const Vec3& GetNextWallNormal() const { return nextWallNormal; }
    void SetNextWallNormal(const Vec3& normal);
    // The park area, bounds excluded.
    static bool IsInParkArea(const Vec3& point);
    // A swinging hero that touched a wall lands on it: `facing` is the
    // swing's facing, `heading` the swing's direction (flattened and
    // normalised in place).
    bool CanSwingToWall(const Vec3& facing, Vec3& heading);
    // Raises the horizontal ray from `rayFrom` to `rayTo` until it passes
    // over the obstacle; fills `top` (x, y where it last hit) and `blocked`
    // (the final ray still hits) and answers the top.
    Vec3 ComputeVaultTop(Vec3& top, const Vec3& rayFrom, const Vec3& rayTo, bool& blocked,
                         float startHeight, float maxHeight);
    // A vault onto a moving car hit by the probe ray; fills `contact`.
    bool CheckCarVault(CGameObject& car, const Vec3& probeFrom, const Vec3& probeTo, Vec3& contact);
    Vec3 GetParkourNormal() const { return parkourNormal; }
    Vec3 GetParkourPoint() const { return parkourPoint; }
    Vec3 GetParkourTop() const { return parkourTop; }

    // Every input event of the in-game HUD screen, before the HUD handles
    // it: the whole-screen button first, then the touch points latched for
    // one frame.
    void OnInputEvent(const kqf::CoreEvent& event);
    // An enemy that came within fighting range joins the fight once.
    void AddEngagedEnemy(CGameObject& enemy);
    void SetTurnBackDir(const Vec3& direction);
    const Vec3& GetTurnBackDir() const { return turnBackDir; }
    // Whether the finishing prompt may be offered now.
    bool IsFinishPromptReady();

    // Requests for the hero's graph; each raises the graph request last.
    // A request naming a dock point or object that does not exist is
    // refused with a log line and changes nothing.
    bool RequestMoveToDock(int32_t dockId, bool move, bool list, const std::string& text);
    bool RequestWebDrag(int32_t objectId);
    void RequestDive();
    void RequestReadyLaunch(const CGameObject& launcher);
    void ClearLaunchObjectValue();
    void SetHeldPickup(const CGameObject& pickup);
    void RequestRespawn(int32_t objectId, bool groundSearch);
    bool PlaceAtLevelStart();
    // A value >= 0 sets the limit; a negative one reads it from the settings.
    void SetMaxGrabDist(float value);
    void SetMaxVerticalDist(float value);
    CGameObject* SetCarryTarget(int32_t objectId, int32_t mode);
    void ShiftChaseLane(int32_t delta);
    void ResetChase();
    // Dock queries: the id (-1 none); the owner id goes to `ownerId` only
    // when the dock point exists and has an owner.
    int32_t GetDockMoveTarget(int32_t* ownerId) const;
    int32_t GetDockAt(int32_t* ownerId) const;
    int32_t GetLastDock(int32_t* ownerId) const;
    // The dock of the perch state when it is the deepest current state, -1
    // otherwise; its owner as above.
    int32_t GetPerchDock(int32_t* ownerId) const override;
    bool IsPerchedAt(int32_t id) const;
    bool IsDownOrReviving() const;

    // The hero's condition values; other ids go to the base unchanged.
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    int32_t CanUseCombatMove(int32_t moveId);
    // 281: makes the first engaged enemy that may be finished the target.
    int32_t FindFinishableEnemy();
    // 140, with the condition's int argument when it has one.
    int32_t CheckSuperAttack(std::optional<int32_t> moveId);

    // The node type of the perch state.
    static constexpr int32_t kPerchNodeType = 24;
    Vec3 wallNormal{0.0f, 0.0f, 1.0f};
    Vec3 nextWallNormal{0.0f, 0.0f, 1.0f};
    // The wall move in progress (0 none). The base's condition 116 reads it
    // as the hero's move sub-mode, which the traversal states set: one field
    // under both names, so that the graph leaves the wall states on it.
    int32_t& wallMoveMode = moveSubMode;
    bool arrivedOnWallMoving = false;
    int32_t parkourKind = 0;
    Vec3 parkourNormal;
    Vec3 parkourPoint;
    Vec3 parkourTop;
    Vec3 turnBackDir{0.0f, -1.0f, 0.0f};
    int32_t dockMoveTargetId = -1;
    int32_t dockAtId = -1;
    int32_t lastDockId = -1;
    // The dock the perch state stands on (the perch state keeps it).
    int32_t perchDockId = -1;
    // The dock grab's limits; -1 until set.
    float maxGrabDist = -1.0f;
    float maxVerticalDist = -1.0f;
    // The object the queued web-drag instant action pulls.
    int32_t pullTargetId = -1;
    int32_t heldPickupId = -1;
    int32_t launchObjectId = -1;
    int32_t respawnObjectId = -1;
    bool respawnGroundSearch = false;
    Vec3 respawnPosition;
    // The carry target's mode (the carry target is the carry line's).
    int32_t carryMode = 0;
    int32_t chaseRunVariant = 0;
    // Values of the traversal and fight states the graph asks about.
    int32_t swingEndKind = 0;
    bool swingAbort = false;
    bool swingFromFreeFall = false;
    bool turnBackRequested = false;
    int32_t finishBossKind = 0;
    int32_t finisherKind = 0;
    int32_t counterStage = 8;
    int32_t counterOpened = 0;
    bool rollSwitchBlocked = false;
    bool superAttackEnabled = true;
    bool superMoveEnabled = true;
    // The base's finish-allowed byte.
    uint8_t finishAllowed = 0;

protected:
    // The base object's answer for an id the hero leaves to it.
    virtual int32_t EvaluateBaseCondition(CGraphState& state, int32_t conditionId,
                                          const std::vector<CVariant>& arguments) {
        return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }

public:
    // --- end of the queries and requests ---

    // --- Items, carry line and state flags (main_character_items.cpp) ---
    // Called by the hero update every frame: the line to the carry target
    // must stay clear, and timed item effects count down.
    void UpdateCarryLine(int32_t dt);
    void UpdateItemEffects(int32_t dt);
    // The kind's time left in ms while it runs, else 0.
    int32_t GetItemEffectTimeLeft(int32_t kind) const;
    // The photo batteries to show: the override when set, else the held
    // count of the item "Battery".
    int32_t GetPhotoBatteryCount() const;
    // Bit 0x8 has an owner: a set records it, a clear by another owner
    // changes nothing. Other bits ignore the owner.
    void SetStateFlags(uint32_t mask, int32_t ownerId);
    void ClearStateFlags(uint32_t mask, int32_t ownerId);
    // Lets go of both hand lines; the lines notice it themselves.
    void ClearHandLines();
    // Uses `count` of an item: reports it, starts its effect (when its name
    // is a consumable's) and counts it for the quests.
    void UseConsumable(const CItemData& item, int32_t count);
    // Applies kind 0 to 11 and runs it for `durationMs`.
    void StartItemEffect(int32_t kind, int32_t durationMs, int32_t amount);
    // Undoes the kind's visible part and clears its entry.
    void EndItemEffect(int32_t kind);
    // The kind's value truncated while it runs, else 0.
    int32_t GetItemEffectValue(int32_t kind) const;

    bool carryLineActive = false;
    int32_t carryLineBlockedMs = 0;
    int32_t carryTargetId = -1;
    int32_t photoBatteryOverride = -1;

    // --- Animation-event tags of the hero's clips: strikes, line shots,
    // approaches, carried enemies, throws and step sounds
    // (main_character_anim_events.cpp) ---
    // The hero's tags, then (for all but "swingstart" and
    // "swing_web_shoot") the base's; in a scripted sequence (mode 13) only
    // "E_", "S_" and "C_" tags reach the base and nothing else runs.
    void OnAnimationEvent(const std::string& name) override;
    // Finishing moves 11 and 12 slow the game to half speed and arm the
    // first critical meter.
    void StartFinishMoveSlowMotion();
    // Whether the current move may close on its target during its clip.
    bool CanMoveDuringCombatMove();
    // The time "movestart" gives a move to close on its target (with
    // `approachActive`); "moveend" clears both.
    int32_t approachTimeMs = 0;
    // The object hung under one of the hero's bones (-1 none): the base's
    // hung object, which the attach and detach operations keep.
    int32_t& attachedChildId = hungObjectId;

    // --- Traversal states, actions and the per-frame update (states/,
    // main_character_actions.cpp, main_character_update.cpp) ---

    // The state of a hero node type (13 to 61) from the hero's node table;
    // the plain object states for the other types of 1 to 66; none outside.
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) override;
    // The hero's actions; other ids go to the base unchanged.
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // The frame: the touch button, the base update, then the hero's steps.
    void Update(int32_t dt) override;
    // The node type of the current leaf state, -1 without a graph.
    int32_t CurrentLeafType() const;
    // Whether the current leaf state is one of the four ground states.
    bool IsOnGroundState() const;
    // The facing the hero is turning toward (the blend's target while a
    // blend runs).
    Vec3 GetFacingTarget() const;

    // --- Traversal start checks and the swing anchor
    // (main_character_traversal.cpp). Each check answers false and leaves
    // the hero as it was unless it succeeds; success prepares the move.
    bool CanStartSwing();
    bool CanSwingFromJump();
    bool TryStartWallRun();
    bool TryEdgeJump();
    bool TryAirWallAttach();
    // Fills the parkour fields also when it answers false (kinds 1 and 5).
    bool CheckParkourObstacle();
    // Whether any of four horizontal segments of length 2r centred `height`
    // above the hero hits the collision world (diagonals first).
    bool IsBlockedAround(float radius, float height);
    // The swing's anchor ahead of the hero, beside its path, at the line's
    // length; plays the swing-start clip.
    void PredictHoldPoint();
    // Fires this swing's line once, re-placing the anchor for the heading
    // the hero has now.
    void ShootSwingLine();

    Vec3 holdPoint;
    Vec3 predictedAnchor;
    float anchorRaise = 0.0f;
    Vec3 holdOffset;
    vertix::core::quaternion holdTurn{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t predictNodeType = -1;
    bool swingLeftHand = false;
    bool swingLineShot = false;
    // Dock points the dock search offers, best first, rebuilt every frame.
    std::vector<int32_t> dockCandidates;
    bool CanDockNow();
    // Steps 1 to 6 of CanDockNow: whether the player picks a dock point now
    // (may store it in `dockMoveTargetId`).
    bool PickDockNow();

    void PlaySwingOutToParachute();
    void EnterWallIdle();
    void WallMoveToGround();
    void WallWalkToRun();
    void JumpOutOfWall();
    // Moves to the requested respawn object, else to the nearest respawn
    // marker; with neither the hero stays where it is (logged).
    void MoveToRespawnPoint();
    void CollectHeldPickup();
    // Scripted sequences stop the hero's motion; leaving them gives the
    // level's gravity back.
    void EnterScriptedMode() override;
    void LeaveScriptedMode() override;

    // The dash hold time of the move pad: grows by the frame time while the
    // pad is touched, deflected to at least 0.9 and the walk, run and dash
    // state is the leaf state; 0 otherwise.
    int32_t movePadHeldMs = 0;
    bool locomotionOverride = false;
    std::string locomotionOverrideAnim;
    float locomotionOverrideSpeed = 0.0f;
    bool jumpStarted = false;
    Vec3 jumpStartPos;
    // -10000: the camera keeps the wall's reference direction.
    float wallCameraTurnTime = -10000.0f;
    // Time since the hero got onto a wall: counted while `wallMoveMode` is
    // not 0, back to 0 off the wall.
    int32_t wallTimeMs = 0;
    Vec3 wallReferenceForward;
    float engageRangeScale = 1.0f;
    int32_t afterSwingTimeMs = 0;
    int32_t grappleBusyMs = 0;
    bool swingChain = false;
    // Where the last swing-out throw left the line, and how long the hero
    // has swung clear of walls.
    float swingOutHeight = 0.0f;
    int32_t freeSwingTimeMs = 0;

    // --- Hit handling: the two hooks of the hit application
    // (main_character_hits.cpp) ---
    // A hit of the hero landed on `victim`: combo and gauge credit, the
    // victim remembered, camera shake or guard-break slow motion, the hit
    // effect on the victim and the impact sound of its material.
    void OnHitDealt(const CHitInfo& hit, CGameObject* victim) override;
    // A hit was applied to the hero: combo and gauge hidden, the hurt flash,
    // combat entry, the turn toward the attacker, sounds and voice, sparks
    // for electric hits and the reaction flag of reaction code 2.
    using CGameObject::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    // The hurt-effect text of the enemy class of that type for a hit kind;
    // null when no record matches, the kind selects no column or the text
    // is empty.
    const std::string* FindHurtEnemyEffect(int32_t enemyTypeId, int32_t kind) const;
    // The effect name OnHitDealt spawns on the victim (empty: none); `pick`
    // chooses among the text's "|" entries.
    std::string ComposeHitEffect(const CHitInfo& hit, const MCCombatInfo& attack,
                                 const CGameObject& victim, bool guardBreak, uint32_t pick) const;
    // --- Fight states and the counter and finisher checks
    // (states/fight_states.cpp, states/evasion_states.cpp,
    // main_character_fight.cpp) ---
    // While set, the fight state's update closes on the target so that the
    // hero stops 100 short of it at the clip's "moveend" event; every fight
    // state's entry clears it, the clip's "movestart" and "moveend" events
    // set and clear it.
    bool approachActive = false;
    // Where combat move 24 carries the hero.
    Vec3 rollBackPoint;
    // Condition 286 with argument 10: whether the player's input answers an
    // engaged enemy's attack; the enemy acted on becomes the combat target
    // and the decision is left in `counterStage` and `counterSwipeDir`.
    bool CheckCounter();
    // Condition 287: which finishing move ends a beaten target, left in
    // `finisherKind` (1 standard, 2 against a wall behind the target).
    bool ChooseEnvironmentFinisher();
    // Whether a part of the hero's finishing move holds `object`: the move's
    // state flag is set and the object is the hero's combat target. The
    // held target stays where the move placed it, so that the next part's
    // blow reaches it.
    bool HoldsInFinisher(const CGameObject& object) const;
    // --- Fights: combat entry, engaged and defeated enemies, lock-on, the
    // instant dock offer, post-combat and the enemy-found focus blur
    // (main_character_combat.cpp, main_character_lockon.cpp) ---

    // Starts a fight unless one runs or the in-game HUD is not the top game
    // state; `forced` gives entry kind 0 whatever the target.
    void EnterCombat(bool forced);
    // Turns queued victims at 0 hit points into defeated enemies. Without
    // `includeTarget` the current target stays queued for a later call.
    void ProcessDefeatedEnemies(bool includeTarget);
    // Leaves the fight: out of `engagedEnemies`, engaged flag cleared.
    void RemoveEngagedEnemy(CGameObject& enemy);
    // The base's per-frame lock-on hook: keeps, switches or remakes the
    // combat target.
    void UpdateLockOn(int32_t dt) override;
    // The best engaged enemy in a cone about the planar `direction`: the
    // lowest priority rank (1 to 5), then the nearest; null when none.
    CGameObject* FindLockTarget(bool testSight, bool wantAir, const float direction[2],
                                float priorDist, float angleDeg, float maxDist);
    // The default choice: the ground and the air searches, the nearer wins
    // and the ground one wins a tie.
    CGameObject* FindBestLockTarget(bool testSight, const float direction[2]);
    // The player pushes the pad while tapping the layout's lock button
    // during an attack that allows a switch.
    bool IsLockSwitchGesture();
    // Refills `dockCandidates` and `dockMoveTargetId` once a frame; the
    // dock manager's list mode follows `dockAssist2`.
    void UpdateInstantDock();
    // Ends a fight: sound, trophy, heal, save, coins, back to roaming.
    void PostCombat();
    // Slow motion, then the radial blur centred on the object's screen
    // rectangle with its factor.
    void PlayFocusBlur(const CGameObject& object, int32_t percent, int32_t slowMs, int32_t blurMs,
                       float factor);

    // Whether the combat target was in the air when the fight started.
    bool targetInAirAtEntry = false;

    // --- Photo mode: the task a mission's graph sets, the photo camera's
    // pictures, their judgement and the saved files
    // (main_character_photo.cpp) ---
    static constexpr float kDefaultPhotoDistance = 5000.0f;
    // Action 475; a distance of -1 stands for the default.
    void SetPhotoTask(int32_t objectRef, const std::string& nodeName, float maxDistance);
    void ResetPhotoResult() {
        photoResult = -1;
        photoAngle = -1;
    }
    // Condition 410.
    bool HasPhotoResult() const { return photoResult >= 0; }
    void EnterPhotoMode();
    // Captures the screen and judges the picture against the task.
    void TakePhoto();
    // Writes the last picture as PNG into the cache folder and adds it to
    // the album; the path, or empty when refused (photo mode is closed or
    // no picture was taken) or the file could not be written. The system
    // may purge the cache folder: the album copy is the one that lasts.
    std::string SavePhoto();
    // The same with a given local time (the tests' clock).
    std::string SavePhotoAt(const kqf::LocalTime& time);
    void LeavePhotoMode(bool cancelled);
    // The camera's distance from the hero across the hero's up axis, whole
    // units rounded down; the largest float when the camera is 300 or more
    // above or below. The square is taken in 64 bits so that far cameras
    // do not wrap.
    float GetCameraHorizontalDistance() const;

    int32_t photoTargetRef = -1;
    std::string photoTargetName;
    float photoMaxDistance = kDefaultPhotoDistance;
    bool photoModeOn = false;
    int32_t photoResult = -1;
    int32_t photoAngle = -1;
    vertix::Ref<vertix::video::CImage> photoImage;

    // --- Speed effects and travel statistics (main_character_speed.cpp) ---
    // Speed lines around the hero while it swings, flies to a dock point or
    // is launched fast; a full-speed dive turns them along the dive and
    // switches the screen's motion blur on.
    void UpdateSpeedEffects();
    // Swing time, jump distance and height, fall height and distance on
    // walls, reported to the trophies as current amounts.
    void UpdateTravelStats(int32_t dt);
    int32_t swingStatTimeMs = 0;
    int32_t fallStatTimeMs = 0;
    float fallStartZ = 0.0f;
    float wallStatDistance = 0.0f;
    // Where the hero stood on the wall last frame: the wall distance adds
    // each frame's own movement.
    Vec3 wallStatLastPos;
    bool wallStatTracking = false;
    // Non-zero while a requested instant action waits (the instant dock
    // sets it); the statistics stay cleared meanwhile.
    int32_t pendingMode = 0;

    // --- The hero's model, the suit swap, the cut-scene bracket and the
    // small hooks of graph actions and the camera (main_character_model.cpp) ---

    // The text the model's shaders are compiled with while the "Shader"
    // setting "GPUSkinning" is on.
    static constexpr const char* kHardwareSkinningDefine = "\n#define FORCE_HW_SKINNING\n";
    // The suit's model replaces the record's; with "GPUSkinning" on the base
    // applies it under a pushed parameter block whose "ShaderCompileOptions"
    // forces hardware skinning. The hero-model-loading flag is set
    // throughout.
    void ApplyModelRecord(const ModelRecord& record) override;
    // Set only while the hero's model record is being applied.
    static bool IsHeroModelLoading();
    // Swaps the model for the current suit's on the living hero: icons,
    // hands, stimulant effects, the playing clip and its position and a
    // carried object move over to the new model.
    void ReloadSuitModel();
    // Switches the animation component to another animation file and
    // starts `clip` (none: no clip).
    void SetAnimationFile(const std::string& file, const char* clip);
    void OnCutsceneStart();
    void OnCutsceneEnd();
    // The hero's share of the graph actions that reset it for a script,
    // flag or freeze its engaged enemies and place it for a boss finisher.
    void ResetForScript();
    void SetEngagedEnemiesFlag(bool on);
    void SetEngagedEnemiesUpdate(bool on);
    void PlaceForFinisher();
    // The HUD button of the index is down and its press began this frame.
    bool IsHudControlJustPressed(int32_t index) const;
    // Keeps the camera's wall-idle flag in step with the clips.
    void OnAnimationChanged(const std::string& previous, const std::string& next);
    // Where the boss finisher placed the hero.
    Vec3 finishAnchorPoint;
    // What the swing-idle handling keeps between frames; the cut-scene
    // bracket clears it.
    struct SwingInputBlock {
        int64_t first = 0;
        uint8_t flag = 0;
        int64_t values[4] = {0, 0, 0, 0};
    };
    SwingInputBlock swingInput;

    // --- Docks and the catapult: what the dock, catapult and boss-steering
    // states share (states/dock_states.cpp, states/catapult_states.cpp) ---
    // Turns the combat component's invulnerability on or off (nothing
    // without a full combat component).
    void SetDockInvulnerable(bool on);
    // Where a line of the hand (1 left, else right) starts: the hand bone's
    // placed point, else the hero's position.
    Vec3 HandLineStart(int32_t hand);
    // A new line of the hand from the hand bone to `end`, held in the hand's
    // slot; null when no line could be made.
    CWebLine* FireHandLine(int32_t hand, const Vec3& end);
    // Where the walk to the catapult ends.
    Vec3 walkToPoint;
    // --- A mission's walk in place of the hero's own (the animation-override
    // object sets them); empty and 0 mean the hero's own walk ---
    std::string customWalkAnimation;
    int32_t customWalkSpeed = 0;

private:
    static inline std::vector<GrabPoint> sGrabPoints;
};
