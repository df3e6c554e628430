// The player-controlled hero, type 20000: the one world object the object
// manager gives the fixed id 10000000. Exactly one exists at a time; its
// constructor registers it as the current hero (before the base is built) and
// its destructor clears that, so every subsystem reaches it through
// GetInstance. It owns its three combat tables, its sense icons and markers,
// the full-screen touch button and the camera mode it installs; its behaviour
// graph is its class record's, started by the base activation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_object.h"
#include "hero_tables.h"

class CControlBtn;
class CWebLine;
struct CItemData;
class ICameraMode;
struct HudControlButton;

// The hit points the hero starts with: the maximum outside a chapter; in a
// chapter the saved value, 30 % of the maximum when it is below 1.1, and
// never more than the maximum.
float StartingHeroHitPoints(float saved, float maxHp, bool chapterRunning);

class CMainCharacter : public CGameObject {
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
    HudControlButton* GetHudControlButton(int32_t index) const;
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

    // --- The hero's state as behaviour-graph conditions read it; the
    // player's states and the object actions set it ---

    // One button of the hero's touch controls, as the control tracker
    // leaves it after an update.
    struct ControlButton {
        uint8_t down = 0;
        uint8_t pressed = 0;   // went down in this update
        uint8_t released = 0;  // went up in this update
        uint8_t dragged = 0;   // the current (or last) press moved
        int32_t holdMs = 0;    // how long the current press lasts
        int32_t lastPressMs = 0;
        int32_t sincePressMs = 0;    // since the last press began
        int32_t sinceReleaseMs = 0;  // since the last press ended
    };
    // A dock-point slot: the registry id it names and its dock parameter.
    struct DockSlot {
        int32_t pointId = -1;
        int32_t dockParam = -1;
    };
    static constexpr int32_t kControlButtonCount = 16;
    // The node type of the hero's grapple-to-a-dock-point state.
    static constexpr int32_t kDockGrappleNodeType = 24;

    bool TestControlBits(uint32_t mask) const { return (controlBits & mask) != 0; }
    // 0 unless the hero grapples to a dock point; then true for -1, the
    // grapple's target id or the dock parameter of its dock record.
    bool IsDockingTo(int32_t id) const;
    bool HasLinkIndex() const { return linkIndex >= 0; }
    const DockSlot& GetDockPointA() const { return dockSlots[0]; }
    const DockSlot& GetDockPointB() const { return dockSlots[1]; }
    const DockSlot& GetDockPointC() const { return dockSlots[2]; }
    // 1 when the hit points are 0 or below, else the low byte of stored
    // value 8.
    bool CheckStoredFlag8() const;
    // While the hero grapples to a dock point: the dock parameter, and the
    // id of the object that carries the point through `carrierId`; -1
    // (both) otherwise.
    int32_t GetCurrentStateParam(int32_t* carrierId) const;
    bool HasPendingDeath() const { return pendingDeath != 0; }
    bool CheckFirstMissionTutorial() const { return firstMissionTutorial != 0; }
    // The control-button queries; an index outside the buttons answers 0.
    bool IsButtonPressed(int32_t index) const;
    bool IsButtonDown(int32_t index) const;
    bool IsButtonReleased(int32_t index) const;
    // The last press was short and undragged and ended recently.
    bool IsButtonTapped(int32_t index) const;
    bool IsButtonRecentlyPressed(int32_t index) const;
    bool IsButtonHeldLong(int32_t index) const;
    // Held down and dragged.
    bool IsButtonHeld(int32_t index) const;
    // 0 while the button is up.
    int32_t GetButtonHoldTime(int32_t index) const;
    int32_t GetButtonLastPressTime(int32_t index) const;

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
    int32_t storedValue8 = 0;
    uint8_t pendingDeath = 0;
    uint8_t firstMissionTutorial = 0;
    std::array<DockSlot, 3> dockSlots{};
    // The running grapple's target object and its dock record's parameter.
    int32_t grappleTargetId = -1;
    int32_t grappleDockParam = -1;
    std::array<ControlButton, kControlButtonCount> buttons{};
    // A press up to this long is a tap; a longer one is held long.
    int32_t holdThresholdMs = 300;
    // Presses and releases younger than this are recent.
    int32_t recentPressMs = 250;

    // --- Values the hero's update and states read, stored by the graphs'
    // actions ---
    // The object the queued web-drag instant action pulls.
    int32_t webDragTargetId = -1;
    uint8_t graphSwitch = 0;
    // The grapple-to-dock behaviour's limit, assists and turn boost.
    int32_t dockLimit = 0;
    uint8_t dockAssist = 0;
    uint8_t dockAssist2 = 0;
    float dockTurnBoost = 0.0f;
    // The dock grab's limits; negative reads the settings.
    float maxGrabDistance = -1.0f;
    float maxVerticalDistance = -1.0f;
    uint8_t switchA = 0;
    uint8_t switchC = 0;
    uint8_t switchE = 0;
    // The chase tug-of-war's meter (-200 to 200) and its drift per step.
    int32_t tugMeter = 0;
    int32_t tugDrift = 0;
    // The hint the update shows for a target.
    int32_t hintTargetId = -1;
    std::string hintText;
    float hintRange = 0.0f;
    int64_t hintCooldown = 0;
    // Where the hero returns after a boss pushed it, and whether a boss
    // push moves it (mode 1).
    Vec3 returnPoint;
    int32_t bossPushMode = 0;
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
    }

    // The nodes of the model the hero's web lines start at (first and second
    // hand); none until the model names them.
    SceneNodeRef handNodes[2];
    // The web lines the hero holds; a line notices that it was let go when
    // neither slot holds it any more. The line clears a slot holding it when
    // it is destroyed.
    CWebLine* webLineA = nullptr;
    CWebLine* webLineB = nullptr;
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

    // --- Items, carry line and state flags (main_character_items.cpp) ---
    // Called by the hero update every frame: the line to the carry target
    // must stay clear, and timed item effects count down.
    void UpdateCarryLine(int32_t dt);
    void UpdateItemEffects(int32_t dt);
    // The base update's logic step runs the two until the hero has a
    // per-frame update of its own.
    void UpdateLogic(int32_t dt) override;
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

private:
    static inline std::vector<GrabPoint> sGrabPoints;
};
