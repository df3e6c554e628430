// The game services the behaviour-graph actions of combat, sound, quests and
// the HUD call beside the object services (quest records, menus, camera):
// the quest manager's operations, the HUD manager's widgets, the hero's
// controller, the visual manager's screen blends, sound groups and a few
// single managers (cut-scenes, the save game, bosses). Each is a
// small interface the owning subsystem fills; the object manager's
// ObjectServices record points at an ActionServices record, and a null member
// means the service is absent, so an action that needs it does nothing.
// Tests put recording doubles in its place.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/vector3d.h"

class CGameObject;
class CSoundThrottle;
struct QuestState;

// The quest manager's operations beside its records (the quest service).
class IActionQuests {
public:
    virtual ~IActionQuests() = default;
    // A quest's bits changed: the manager's state is to be saved.
    virtual void MarkChanged() = 0;
    // The share of the hero's maximum hit points a mode-1 heal gives back.
    virtual int32_t HealPercentage() const = 0;

    virtual void SetScriptFlag(bool on) = 0;
    virtual void SetScriptToggle(bool on) = 0;
    // Rebuilds the quest's linked-object list from the chain starting at
    // `firstId`.
    virtual void CollectLinkedObjects(QuestState& quest, int32_t firstId) = 0;
    virtual void FaceHeroAndTarget(const std::string& quest, bool turnHero) = 0;
    virtual void StartDialog(const std::string& quest, bool turnTarget) = 0;
    virtual void ContinueDialog(const std::string& quest) = 0;
    virtual void EndDialog() = 0;
    virtual void EndDialogKeepCamera() = 0;
    virtual void ShowQuestPanel() = 0;
    virtual void ShowHintByIndex(int32_t index, bool setHeroMode) = 0;
    virtual void PlayScriptCue(bool on) = 0;
    virtual void HideHintPanel() = 0;
    virtual void SetEscortTarget(const std::string& quest, int32_t id) = 0;
    virtual void ClearEscortTarget(const std::string& quest) = 0;
    virtual void ResetHintPanel() = 0;
    virtual void TurnHeroFromQuestTarget(const std::string& quest, bool away) = 0;
    virtual void PlaceQuestTargetAtHeroHeight(const std::string& quest) = 0;
    virtual void TurnQuestTargetToHero(const std::string& quest, bool along) = 0;
    virtual void TurnQuestTarget(const std::string& quest, bool away) = 0;
};

// The in-game HUD's widgets, by their index in the HUD manager's table,
// beside what the menu service shows, hides and counts down and the object
// HUD's widget states and tips queue.
class IActionHud {
public:
    virtual ~IActionHud() = default;
    // Widget 32, the target arrow: state 1 or 0.
    virtual void SetArrowTarget(int32_t objectId, int32_t state) = 0;
    // Widget 19, the sight arrow.
    virtual void ShowSightArrow(bool shown) = 0;
    virtual void SetSightTarget(int32_t objectId, bool flag) = 0;
    virtual void SetSightExtraVisible(bool shown) = 0;
    // The in-game screen's minimap.
    virtual void FlashMiniMapTarget(int32_t marker, int32_t list) = 0;
    virtual void SetMiniMapTarget(int32_t objectId, int32_t list) = 0;
    virtual void RemoveMiniMapTarget(int32_t objectId, int32_t list) = 0;
    // Whether the in-game HUD state is on the state stack.
    virtual bool IsInGameHudOnStack() const = 0;
    // The HUD movie's fades.
    virtual void FadeIn(int32_t ms) = 0;
    virtual void FadeOut(int32_t ms) = 0;
    // Widget 1: clears its busy flag and shows the line for `ms`.
    virtual void ShowDialogueLine(const std::string& name, const std::string& text, int32_t ms) = 0;
    // Widget 53.
    virtual void AppendTextList(const std::string& text) = 0;
    // The current state's HUD screen.
    virtual void SetScoreValue(int32_t value) = 0;
    virtual void SetActiveHudControl(int32_t index) = 0;
    // Widget 23, the progress bar.
    virtual void StartProgress() = 0;
    virtual void ResetProgress(int32_t maximum) = 0;
    virtual void AddProgress(int32_t amount) = 0;
    virtual void SetProgressLabel(bool save) = 0;
    // Widget 36.
    virtual void ShowCounter(int32_t kind) = 0;
    virtual void SetCounter(int32_t count) = 0;
    // Widget 37.
    virtual void ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) = 0;
    // Widget 15: its timer, lists, parts and state bytes cleared.
    virtual void ResetHintWidget() = 0;
};

// What the actions ask of the hero's controller beside the fields of the
// hero object.
class IActionHero {
public:
    virtual ~IActionHero() = default;
    // Control locks with their owner (-1 none); a clear only releases what
    // that owner holds.
    virtual void SetControlFlags(int32_t bits, int32_t ownerId) = 0;
    virtual void ClearControlFlags(int32_t bits, int32_t ownerId) = 0;
    virtual void SetCarryTarget(int32_t id, int32_t mode) = 0;
    virtual void EnterBattle(bool quiet) = 0;
    virtual void GoToDockPoint(int32_t dockId, bool walk, bool nearest,
                               const std::string& dockList) = 0;
    // Stores the value and flag; the action switches the behaviour mode.
    virtual void RequestPointMode(int32_t value, bool flag) = 0;
};

// Screen effects and sound groups.
class IActionMedia {
public:
    virtual ~IActionMedia() = default;
    // The visual manager's compose blends.
    virtual void SetBlendTarget(float first, float second) = 0;
    virtual void RestoreBlendTarget() = 0;
    virtual void StartTimedBlendB(float ms) = 0;
    virtual void StartTimedBlendC(float ms) = 0;
    // The poison controller's end of kind 0, 1 or 2.
    virtual void EndPoison(int32_t kind) = 0;
    // Silences a sound group and restores it after `ms`.
    virtual void MuteGroupFor(const std::string& group, int32_t ms) = 0;
};

// Single managers of the game.
class IActionGame {
public:
    virtual ~IActionGame() = default;
    virtual void PlayCutscene(const std::string& name, int32_t value) = 0;
    virtual void PlayCutsceneVariant(const std::string& name, const std::string& variant,
                                     int32_t value) = 0;
    // Writes the skills section of the save game.
    virtual void SaveSkills() = 0;
    // The electric boss's intro tip, then it lets the hero go.
    virtual void ReleaseHeroFromBoss(CGameObject& boss) = 0;
    // The follow-up counter of an object of type 40013.
    virtual int32_t FollowUpCounter(CGameObject& object) = 0;
    // Objects' own named events (slow motion, animation tags, ghosts).
    virtual void HandleNamedEvent(CGameObject& object, const std::string& name) = 0;
};

// The HUD's progress bar as its widget keeps it: a value that never passes
// the maximum, and how far the bar's clip is moved from full.
struct HudProgressBar {
    int32_t maximum = 0;
    int32_t value = 0;
    int32_t offset = 0;

    void Reset(int32_t newMaximum) {
        maximum = newMaximum;
        value = newMaximum;
        Redraw();
    }
    void Add(int32_t amount) {
        const int64_t sum = static_cast<int64_t>(value) + amount;
        value = static_cast<int32_t>(sum < maximum ? sum : maximum);
        Redraw();
    }
    // (maximum - value) * 2000 / maximum; 0 for an empty bar, and a maximum
    // of -1 moves by the distance negated.
    void Redraw() {
        const int64_t distance = static_cast<int64_t>(maximum) - value;
        const int64_t moved = maximum == 0 ? 0 : distance * 2000 / maximum;
        offset = static_cast<int32_t>(moved < INT32_MIN   ? INT32_MIN
                                      : moved > INT32_MAX ? INT32_MAX
                                                          : moved);
    }
};

// --- What the quest, placement and object-state actions of ids 319 to 687
// reach beyond the records: one small interface per subsystem. ---

// The quest system's own operations: their inner working (begin, reset,
// briefings, the random quests' mission starters, way-points, objectives,
// saving) belongs to the quest manager; the actions fix the call.
class IActionMissions {
public:
    virtual ~IActionMissions() = default;
    virtual void SetRunning(const std::string& quest, bool running) = 0;
    virtual void Activate(const std::string& quest, bool on) = 0;
    // Hides the briefing's mission text when it shows; clears its name.
    virtual void HideBriefing(const std::string& quest) = 0;
    virtual void ClearBriefing(const std::string& quest) = 0;
    // The random quests' starters.
    virtual void StartSpotThief(const std::string& quest, int32_t first, int32_t second) = 0;
    virtual void SpawnSpotThief(const std::string& quest, int32_t spread, int32_t radius) = 0;
    virtual void MarkSpotThief(const std::string& quest) = 0;
    // Variant 2 or 3 of the carry-to-hospital mission.
    virtual void StartCarryToHospital(const std::string& quest, int32_t variant) = 0;
    virtual void StartAutoGraph(const std::string& quest) = 0;
    // A random quest's own answer to the graphs' random-quest actions (507
    // to 513, 518, 539) with their first two numbers; false when the quest
    // is none, so the records answer as before.
    virtual bool RandomQuestAction(const std::string& /*quest*/, int32_t /*actionId*/,
                                   int32_t /*first*/, int32_t /*second*/) {
        return false;
    }
    // Condition 403 of a random quest: 1 when the hero is nearer its
    // destination than `distance`, else 0; -1 when the quest is none.
    virtual int32_t RandomQuestDestinationNear(const std::string& /*quest*/,
                                               int32_t /*distance*/) {
        return -1;
    }
    virtual void SetWaypoint(const std::string& quest, int32_t index, int32_t value,
                             const std::string& text) = 0;
    virtual void SetWaypointObject(const std::string& quest, int32_t objectId) = 0;
    // The mission marker on an object; main-line quests have their style.
    virtual void SetMissionMarker(int32_t objectId, int32_t mode, bool mainLine) = 0;
    // Activates and shows the objects of the quest's current objective group.
    virtual void ActivateGroupObjects(const std::string& quest, int32_t flags) = 0;
    virtual void SaveQuest(const std::string& quest) = 0;
    // Silhouettes styled by the quest configuration's entry `style`.
    virtual void SetObjectSilhouette(CGameObject& object, bool on, const std::string& style,
                                     int32_t size) = 0;
    virtual void SetQuestTargetSilhouette(const std::string& quest, bool on,
                                          const std::string& style, int32_t size) = 0;
    // One step of an objective, of its plain count or of the count kept
    // under a key; answers the objective's new count.
    virtual int32_t AddObjectiveProgress(const std::string& quest, const std::string& objective,
                                         bool keyed, int32_t key) = 0;
    // The gang-war counter (HUD widget 51).
    virtual bool IsGangWarCounterShown() const = 0;
    virtual void SetGangWarCount(int32_t count) = 0;
};

// Script objects: bare objects that run a graph, and their flag bits.
class IActionScriptObjects {
public:
    virtual ~IActionScriptObjects() = default;
    virtual void SetQuestObjectFlags(const std::string& quest, int32_t bits, bool set) = 0;
    virtual void SetObjectFlags(int32_t objectId, int32_t bits) = 0;
    virtual void StartGraphObject(const std::string& graphFile, int32_t flags) = 0;
};

// The stand zones objects are given and placed at.
class IActionStandZones {
public:
    virtual ~IActionStandZones() = default;
    virtual void AssignZone(CGameObject& object) = 0;
    virtual void ReleaseZone(CGameObject& object) = 0;
    // The zone's position; false when there is no such zone.
    virtual bool FindZone(int32_t index, const std::string& name, float& x, float& y, float& z) = 0;
};

// The minimap's object markers.
class IActionMiniMap {
public:
    virtual ~IActionMiniMap() = default;
    virtual void SetObjectMarker(int32_t objectId, int32_t kind, const std::string& name,
                                 const std::string& secondName, int32_t value) = 0;
};

// The rescue tracker: objects to rescue, counted on the HUD's rescue counter.
class IActionRescue {
public:
    virtual ~IActionRescue() = default;
    virtual void Start(const std::vector<int32_t>& objectIds) = 0;
    virtual void Finish() = 0;
    // Gives the object the tracker's current group number.
    virtual void Tag(CGameObject& object) = 0;
};

// --- What the hero, camera, screen, HUD-panel, tutorial and collection
// actions of ids 319 to 687 reach beyond the object records: one small
// interface per subsystem, filled by its owner. ---

// The hero's care beyond its fields: its revives.
class IActionHeroCare {
public:
    virtual ~IActionHeroCare() = default;
    // The revive-item handler, when armed, uses the consumable
    // "Nano_Structure"; false when it is not armed.
    virtual bool UseReviveItem() = 0;
    // The quest manager's revive: the running quest's own handling, else
    // the HUD fades in, the hero stands at the nearest respawn point and
    // regains part of its hit points.
    virtual void ReviveHero() = 0;
};

// The visual manager's screen blends and compose stages, the game's time
// scale, the sky and the 3D mission marker. Colour words are 0xAARRGGBB.
class IActionScreen {
public:
    virtual ~IActionScreen() = default;
    virtual void SetVignetting(bool on) = 0;
    // The mission-finish tint switched on with its colour.
    virtual void SetFinishTint(float r, float g, float b, float a) = 0;
    virtual void SetSaturation(bool on) = 0;
    virtual void SetSaturationAmount(float amount) = 0;
    // Target 1 always starts from its defaults.
    virtual void BlendColorPair1(uint32_t first, uint32_t second, int32_t ms) = 0;
    virtual void BlendColor2(uint32_t word, int32_t ms) = 0;
    virtual void BlendColorPair3(uint32_t first, uint32_t second, int32_t ms) = 0;
    virtual void BlendColor4(uint32_t word, int32_t ms) = 0;
    virtual void StartTimedBlend(int32_t target, int32_t ms) = 0;
    virtual void RestoreColorPair3(int32_t ms) = 0;
    virtual void EnableTwist(const std::string& name, float amount, int32_t value) = 0;
    virtual void RestoreNormalCompose(float seconds) = 0;
    virtual void SetTimeScale(int32_t scale, int32_t ms, int32_t value) = 0;
    virtual void ResetTimeScale() = 0;
    virtual void SetSkyTexture(const std::string& name, bool apply) = 0;
    virtual void SetMissionMarker(int32_t objectId, int32_t mode, int32_t style) = 0;
    virtual void ClearMissionMarker() = 0;
};

// The HUD panels the graphs drive beside the menu service's widgets: the
// mission text, cut-scenes, countdown, rating, photo, boss bar and
// quick-time panels, and the minimap's target, areas, marker removal and
// light (markers are set through IActionMiniMap).
class IActionPanels {
public:
    virtual ~IActionPanels() = default;
    virtual void ShowMissionText(const std::string& text, int32_t timeMs, int32_t mode) = 0;
    virtual void HideMissionText() = 0;
    virtual void StopCutscene() = 0;
    // What is left of the countdown bar's time.
    virtual int32_t CountdownRemaining() const = 0;
    virtual void ShowRatingMissBar(int32_t frame) = 0;
    virtual void SetPhotoHighlight(bool on) = 0;
    virtual void SetBossBarStyle(int32_t style) = 0;
    // A quick-time panel's two values before it is shown.
    virtual void SetQuickTimeValues(int32_t widget, int32_t first, int32_t second) = 0;
    virtual void ShowMiniMapArea(int32_t area, const vertix::core::vector3df& centre,
                                 int32_t radius, int32_t value) = 0;
    virtual void HideMiniMapArea(int32_t area) = 0;
    virtual void SetTrackedTarget(int32_t objectId, int32_t mode, bool mainLine) = 0;
    virtual void ClearTrackedTarget() = 0;
    virtual void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const std::string& quest) = 0;
    // The minimap's light clip: on plays from frame 1, off stops there and
    // hides it.
    virtual void SetMiniMapLight(bool on) = 0;
};

// What the quest manager knows of a quest beyond its record.
class IActionQuestFacts {
public:
    virtual ~IActionQuestFacts() = default;
    virtual int32_t TravelTime(const std::string& quest) = 0;
    virtual int32_t ThiefId(const std::string& quest) = 0;
    // The class names of the entries of the quest's current objective group.
    virtual std::vector<std::string> ObjectiveGroupClasses(const std::string& quest) = 0;
    // The minimap marker kind the quest takes from its record.
    virtual int32_t MarkerKind(const std::string& quest) = 0;
    // The quest giver manager's giver object, -1 when none.
    virtual int32_t QuestGiverId() = 0;
};

// The game's named integer constants ("Constants.bin").
class IActionConstants {
public:
    virtual ~IActionConstants() = default;
    // The value of a name in an enumeration ("strID": text ids); -1 when
    // either is unknown.
    virtual int32_t GetEnumValue(const std::string& enumeration, const std::string& name) = 0;
};

// The tutorial manager's steps and saving, and the world's collectibles.
class IActionTutorials {
public:
    virtual ~IActionTutorials() = default;
    // The tutorial section of the save game is to be written.
    virtual void MarkForSave() = 0;
    virtual void Update(int32_t step) = 0;
    // The collectible's flag and save entry set, the section saved.
    virtual void SetCollected(const std::string& name) = 0;
};

struct ActionServices {
    IActionQuests* quests = nullptr;
    IActionHud* hud = nullptr;
    IActionHero* hero = nullptr;
    IActionMedia* media = nullptr;
    IActionGame* game = nullptr;
    // The sound manager's throttle of the sounds graphs ask to hold back.
    CSoundThrottle* soundThrottle = nullptr;
    // Ids 319 to 687.
    IActionMissions* missions = nullptr;
    IActionScriptObjects* scriptObjects = nullptr;
    IActionStandZones* standZones = nullptr;
    IActionMiniMap* miniMap = nullptr;
    IActionRescue* rescue = nullptr;
    // The hero, camera, screen, HUD-panel, tutorial and collection actions.
    IActionHeroCare* heroCare = nullptr;
    IActionScreen* screen = nullptr;
    IActionPanels* panels = nullptr;
    IActionQuestFacts* questFacts = nullptr;
    IActionTutorials* tutorials = nullptr;
    IActionConstants* constants = nullptr;
};
