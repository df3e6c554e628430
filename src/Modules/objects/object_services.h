// The services game objects call in the game's later managers (sound,
// visual effects, camera, player, HUD, dialogues, sun occlusion, collision,
// skill tables, save game). Each is a small interface; the game fills the
// ObjectServices record of the object manager with what exists, and a null
// member means the service is absent, so the step that needs it is skipped.
// Tests put recording doubles in its place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_service.h"
#include "menu_service.h"
#include "vertix/core/vector3d.h"

namespace vertix::scene {
class ISceneNode;
}
namespace vertix::video {
class CTextureManager;
}

class CBlobSaveSection;
class CCameraModeStack;
class CGameProgressService;
class CQuestService;
class IObjectSkillTable;
class CParamGroupSet;
struct ActionServices;
class CGameObject;
struct SunOcclusionQuery;

// A running sound emitter of the sound manager; id -1 is the invalid handle.
struct SoundEmitterHandle {
    int32_t id = -1;
    bool IsValid() const { return id != -1; }
    friend bool operator==(SoundEmitterHandle a, SoundEmitterHandle b) { return a.id == b.id; }
};

// The game's sound manager as objects use it. Positions are world units
// (centimetres); the manager scales them to metres itself.
// The sound manager's five smoothed ambience-district weights for the
// hero's position, each in [0, 1], in district order (downtown, beach,
// park, pier, times square).
using DistrictWeights = std::array<float, 5>;
// The weights the settings give: table "SoundSettings", group
// "AmbienceDistricts", float keys "EDowntown", "EBeach", "EPark", "EPier"
// and "EPlaza", each held to [0, 1]; a missing key counts 0. What the
// game answers while its sound manager is a stand-in.
DistrictWeights DistrictWeightsFromSettings();

class IObjectSoundManager {
public:
    virtual ~IObjectSoundManager() = default;
    virtual DistrictWeights GetDistrictWeights() const { return DistrictWeightsFromSettings(); }
    // Starts the named sound at a position, with an event (state) text that
    // may be empty; the invalid handle when nothing starts.
    virtual SoundEmitterHandle PlaySound(const std::string& name,
                                         const vertix::core::vector3df& position,
                                         const std::string& event, int32_t first,
                                         int32_t second) = 0;
    // Whether the emitter still plays.
    virtual bool IsValid(SoundEmitterHandle emitter) const = 0;
    virtual void Stop(SoundEmitterHandle emitter) = 0;
    virtual void SetPosition(SoundEmitterHandle emitter,
                             const vertix::core::vector3df& position) = 0;
    virtual void SendState(SoundEmitterHandle emitter, const std::string& state) = 0;
    virtual void StopMusic() = 0;
    virtual void SetMusicState(const std::string& state) = 0;
    // Stops every emitter of a group; a negative fade takes each emitter's
    // own stop fade.
    virtual void StopGroup(const std::string& /*group*/, float /*fadeSeconds*/) {}
    // The name may not play for `ms` from now (nothing for 0 or less).
    virtual void BlockSound(const std::string& /*name*/, int32_t /*ms*/) {}
};

// A running visual effect of the visual manager.
using EffectHandle = int32_t;

// The visual manager's two families of effects: visual effects and effects
// that are models of their own.
enum class EffectFamily : int32_t { kVisual = 0, kModel = 1 };

class IVisualEffectManager {
public:
    virtual ~IVisualEffectManager() = default;
    // Starts an effect attached to a node (node may be null: placed at the
    // position); answers its handle, -1 when it did not start.
    virtual EffectHandle Spawn(EffectFamily family, const std::string& effect,
                               vertix::scene::ISceneNode* node,
                               const vertix::core::vector3df& position, bool loop) = 0;
    virtual void Stop(EffectFamily family, EffectHandle handle) = 0;
    virtual bool IsFinished(EffectFamily family, EffectHandle handle) const = 0;
    virtual void SetVisible(EffectFamily family, EffectHandle handle, bool visible) = 0;
    virtual int32_t GetVariantCount(EffectHandle handle) const = 0;
    virtual void SetVariant(EffectHandle handle, int32_t index) = 0;
    virtual void SetScale(EffectFamily family, EffectHandle handle, float scale) = 0;
    virtual void SetRotation(EffectHandle handle, const vertix::core::vector3df& degrees) = 0;
    virtual void SetPosition(EffectHandle handle, const vertix::core::vector3df& position) = 0;
    virtual vertix::scene::ISceneNode* GetSceneNode(EffectHandle handle) const = 0;
    virtual void SetValue(EffectHandle handle, float value) = 0;
    // The screen compose's radial blur: on with a strength (off: strength
    // 0), its centre in pixels, and the factor its strengths are multiplied
    // by; and the viewport those pixels lie in.
    virtual void EnableRadialBlur(bool /*on*/, float /*strength*/) {}
    virtual void SetRadialBlurCenter(int32_t /*x*/, int32_t /*y*/) {}
    virtual void SetRadialBlurFactor(float /*factor*/) {}
    virtual void GetViewportSize(int32_t& width, int32_t& height) const {
        width = 0;
        height = 0;
    }
    // Effect files a boss keeps loaded while it lives, and their release;
    // nothing unless the manager preloads.
    virtual void PreloadEffects(const std::vector<std::string>& /*files*/) {}
    virtual void ReleasePreload(const std::vector<std::string>& /*files*/) {}

    // --- Boss screen effects: the compose chain's twist, colour blend and
    // vignetting. Nothing until the renderer's post-processing exists. ---
    // Twists the picture with a compose technique, fading in over ms.
    virtual void EnableTwist(const std::string& /*technique*/, float /*strength*/,
                             int32_t /*fadeInMs*/) {}
    // Blends the picture towards a colour whose four bytes lie in memory
    // in the order red, green, blue, alpha (red in the low byte).
    virtual void StartColorBlend(uint32_t /*colour*/, float /*durationMs*/) {}
    // Blends the colour back out over ms.
    virtual void StartTimedBlendB(int32_t /*durationMs*/) {}
    // Goes back to the normal compose over ms.
    virtual void RestoreNormalCompose(int32_t /*fadeMs*/) {}
    virtual void SetVignettingIntensity(float /*intensity*/) {}

    // --- The flying boss's chase: the coloured twist compose and the scene
    // manager's colour value 2 (red, green, blue, alpha). Nothing until the
    // renderer's post-processing exists; the colour reads as opaque black. ---
    virtual void EnableColoredTwist(const std::string& /*effect*/, bool /*on*/,
                                    int32_t /*blendMs*/) {}
    virtual std::array<float, 4> GetSceneColorValue() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    virtual void SetSceneColorValue(const std::array<float, 4>& /*colour*/) {}
    // The scene's imported light (the electric boss's blinking lamp): lit or
    // not, and where it stands.
    virtual void SetImportLight(bool /*lit*/) {}
    virtual void SetImportLightPos(const vertix::core::vector3df& /*position*/) {}
};

// The screen composition's motion blur as the hero's speed effects drive
// it: the compose technique in use, whether the saturation effect holds
// the screen, and the blur's strength. The game's visual manager takes it
// over when it exists; until then this keeps exactly that state.
class CScreenCompose {
public:
    virtual ~CScreenCompose() = default;
    // True with no technique chosen yet or with the normal one.
    virtual bool IsNormalCompose() const {
        return technique.empty() || technique == "Compose_Normal";
    }
    virtual bool IsMotionBlurOn() const { return technique == "Compose_MotionBlur"; }
    // Stores the strength; on switches to the motion blur unless the
    // saturation effect holds the screen, off goes back to normal.
    virtual void EnableMotionBlur(bool on, float strength) {
        motionBlurStrength = strength;
        if (!on) {
            technique = "Compose_Normal";
        } else if (!saturationOn) {
            technique = "Compose_MotionBlur";
        }
    }
    virtual void SetMotionBlurStrength(float strength) { motionBlurStrength = strength; }

    std::string technique;
    bool saturationOn = false;
    float motionBlurStrength = 0.0f;
};

// The game camera as objects use it.
class IObjectCamera {
public:
    virtual ~IObjectCamera() = default;
    virtual vertix::core::vector3df GetPosition() const = 0;
    // The point the camera looks at.
    virtual vertix::core::vector3df GetTarget() const = 0;
    virtual void Shake(int32_t durationMs, int32_t firstStrength, int32_t secondStrength) = 0;
    virtual void Blur(int32_t first, int32_t second, int32_t third, int32_t fourth) = 0;
    // Projects a world point to screen pixels; false behind the camera.
    virtual bool ProjectToScreen(const vertix::core::vector3df& world, int32_t& x,
                                 int32_t& y) const = 0;
};

// What objects read and change of the player beside its game object: the
// object ids it holds, its set of target candidates, its touch control.
class IPlayerState {
public:
    virtual ~IPlayerState() = default;
    // The ids of the objects the player holds in its three reference fields
    // (slot 0 for code 3, 1 for code 4, 2 for code 6); -1 when none.
    virtual int32_t HeldObjectId(int32_t slot) const = 0;
    virtual void AddTargetCandidate(CGameObject& object) = 0;
    virtual void RemoveTargetCandidate(CGameObject& object) = 0;
    virtual int32_t TargetCandidateCount() const = 0;
    virtual bool EnemiesNear() const = 0;
    virtual void SetEnemiesNear(bool near) = 0;
    // The full-screen touch control: pressed, and its point in pixels.
    virtual bool IsTouchPressed() const = 0;
    virtual void GetTouchPoint(int16_t& x, int16_t& y) const = 0;
    virtual float SearchRangeScale() const = 0;
    // What the current suit appends to the names of the player's effects.
    virtual std::string SuitEffectSuffix() const { return std::string(); }
    // The web-line model suffix of the current suit's record; false when the
    // suit has no record (the lines then keep their class's model).
    virtual bool FindSuitLineSuffix(std::string& /*suffix*/) const { return false; }
    // The player's current special move, -1 when none.
    virtual int32_t SpecialMoveId() const = 0;
    // Set while a special move holds the current combat target.
    virtual bool IsTargetLocked() const { return false; }
    // The hero's status-flag word (bit 1: its line shots hit its combat
    // target rather than what they touched).
    virtual uint32_t StatusFlags() const { return 0; }
};

// What graphs and objects ask of the HUD's line widgets (the tips and the
// speech lines): a queue of lines, each under a slot. The HUD's voice-tips
// widget itself (CHudTipsWidget) is the HUD's own class; the game answers
// this view of it.
class IHudTipLines {
public:
    virtual ~IHudTipLines() = default;
    virtual void AddLine(int32_t slot, const std::string& name, const std::string& text,
                         int32_t first, int32_t second) = 0;
    // Marks every queued line below the current one as done.
    virtual void Skip() = 0;
    // Removes every queued line whose slot differs from the given one.
    virtual void KeepOnlySlot(int32_t slot) = 0;
    // Removes every line, the one shown included.
    virtual void Clear() {}
    // Nothing is shown or queued.
    virtual bool IsIdle() const { return true; }
    // No entry with a key of -2 or below waits, or the one found has a key
    // of -1 or above, or has no content.
    virtual bool HasNoPending() const { return true; }
};

// The bytes and values of one HUD widget that graphs read. Widgets that run
// quick-time panels set the three qte bytes; gauges keep a value and a
// maximum; text widgets keep their text.
struct HudWidgetState {
    uint8_t visible = 0;
    uint8_t qteResult = 0;
    uint8_t qteFlag = 0;
    uint8_t qteDone = 0;
    uint8_t stateBytes[2] = {0, 0};
    uint8_t widgetFlagA = 0;
    uint8_t widgetFlagB = 0;
    uint8_t widgetFlagC = 0;
    uint8_t widgetFlagD = 0;
    int32_t widgetValue = 0;
    int32_t gaugeValue = 0;
    int32_t gaugeMax = 0;
    std::string text;
};

// The HUD's energy bar: the countdown of an infection wave with its saved
// and infected counters.
class CHudEnergyBar {
public:
    virtual ~CHudEnergyBar() = default;
    // Shows the bar and (re)starts its countdown; without the restart flag
    // the remaining time is rescaled.
    virtual void Start(int32_t timeMs, bool restart) = 0;
    // The counters shown after "UI_Energybar_Save" and "UI_Energybar_Infected".
    virtual void SetSavedTotal(int32_t count) = 0;
    virtual void SetInfectedTotal(int32_t count) = 0;
    // Marks the wave finished and hides the highlight clips.
    virtual void EndWave() = 0;
    // Plays the bar's end clip.
    virtual void AllInfected() = 0;
    virtual void Hide() = 0;
};

// A HUD bar (the hero's hit-point bar): its target length follows a
// percentage of its full length.
class CHudBar {
public:
    virtual ~CHudBar() = default;
    // Percentages above 100 are ignored; a non-zero full length is stored
    // before the target length is set.
    virtual void SetPercent(int32_t percent, int32_t newFullLength) {
        if (percent > 100) {
            return;
        }
        if (newFullLength != 0) {
            fullLength = newFullLength;
        }
        targetLength = static_cast<int32_t>(static_cast<int64_t>(percent) * fullLength / 100);
    }

    // The minimap ring around the bar plays its heal animation once.
    virtual void PlayHealAnimation() { ++healAnimations; }

    int32_t fullLength = 100;
    int32_t targetLength = 0;
    int32_t healAnimations = 0;
};

// The super-status gauge (widget 6) as far as the hero fills it. Starting
// super status when it fills belongs to the HUD; this keeps the energy.
class CHudSuperGauge {
public:
    static constexpr int32_t kFull = 1000;

    virtual ~CHudSuperGauge() = default;
    // Nothing while super status runs; a hidden gauge is shown and restarts
    // at the amount, a visible one adds it; the total stops at kFull, which
    // starts super status. The second argument is unused.
    virtual void AddEnergy(int32_t amount, int32_t /*unused*/) {
        if (superActive) {
            return;
        }
        const int64_t total = visible ? static_cast<int64_t>(energy) + amount : amount;
        visible = true;
        energy = static_cast<int32_t>(total < kFull ? total : kFull);
        superActive = energy >= kFull;
    }

    bool visible = false;
    bool superActive = false;
    int32_t energy = 0;
};

// The combo counter (widget 0) as far as the hero's hits credit it. A hidden
// counter is shown again by the next credit and restarts its counts there.
class CHudCombo {
public:
    virtual ~CHudCombo() = default;
    virtual void AddHits(int32_t count) {
        if (!visible) {
            hits = 0;
            visible = true;
        }
        hits += count;
    }
    virtual void ShowHitNumber(int32_t number) { shownNumber = number; }
    virtual void SetVisible(bool on, bool /*animated*/) { visible = on; }

    bool visible = false;
    int32_t hits = 0;
    int32_t shownNumber = 0;
};

// The HUD widgets objects show.
class IObjectHud {
public:
    virtual ~IObjectHud() = default;
    virtual bool IsWidgetShowing(int32_t widget) const = 0;
    virtual void ShowWidget(int32_t widget, int32_t displayMs) = 0;
    // None when the HUD has no tips widget.
    virtual IHudTipLines* GetTipsWidget() { return nullptr; }
    // None when the HUD has no energy bar.
    virtual CHudEnergyBar* GetEnergyBar() { return nullptr; }
    // The HUD's fixed widget table.
    static constexpr int32_t kWidgetCount = 74;
    // The widget of a table index (0 to 73), none outside the table or when
    // it does not exist.
    virtual HudWidgetState* GetWidgetByIndex(int32_t /*index*/) { return nullptr; }
    // The tips widget of a table index (1 and 18 are tips widgets), or none.
    virtual IHudTipLines* GetTipsWidgetByIndex(int32_t /*index*/) { return nullptr; }
    // The hero's hit-point bar (widget 21); none without a HUD.
    virtual CHudBar* GetHitPointBar() { return nullptr; }
    // The super-status gauge (widget 6); none without a HUD.
    virtual CHudSuperGauge* GetSuperGauge() { return nullptr; }
    // The combo counter (widget 0); none without a HUD.
    virtual CHudCombo* GetCombo() { return nullptr; }
    // The cash reply of a combo reward (a JSON object with "cash" and
    // "comNum"), which sets the player's cash, and the reward panel's count
    // and coins.
    virtual void HandleCashReply(const std::string& /*reply*/, int32_t /*code*/) {}
    virtual void ShowComboReward(int32_t /*count*/, int32_t /*reward*/) {}
    // The HUD screen fader is running a fade.
    virtual bool IsFading() const { return false; }
    // The minimap's lead marker, hidden when a boss leaves the fight;
    // nothing without a HUD.
    virtual void HideMinimapLead() {}
    // Shown again when a boss starts its next phase.
    virtual void ShowMinimapLead() {}
    // The boss bar (widget 56): shown with a style (1 to 8) and a health
    // percentage, or hidden; and whether a cut-scene plays, during which
    // enemies keep the bar hidden. Nothing without a HUD.
    virtual void ShowBossBar(int32_t /*style*/, int32_t /*percent*/) {}
    virtual void HideBossBar() {}
    virtual bool IsCutscenePlaying() const { return false; }
};

// The quest manager as objects' graphs use it. A quest name that no quest
// has answers false or -1.
class IObjectQuests {
public:
    virtual ~IObjectQuests() = default;
    // Whether the quest exists and is a generated (random) quest.
    virtual bool IsRandomQuest(const std::string& questName) const = 0;
    // The object id a random quest registered under a local index; -1 none.
    virtual int32_t GetLocalObjectId(const std::string& questName, int32_t localIndex) const = 0;
    // The id of the quest's target object; -1 none.
    virtual int32_t GetQuestTargetId(const std::string& questName) const = 0;
    // Records a spawned object with the quest (nothing when there is none).
    virtual void AddQuestObject(const std::string& questName, int32_t objectId) = 0;
    // The carried-object flag and id that the quest flow reads.
    virtual void SetCarriedObject(bool carried, int32_t objectId) = 0;
};

// The dialogue screens an object opens and closes.
class IDialogService {
public:
    virtual ~IDialogService() = default;
    virtual void OpenDialog(const std::string& name) = 0;
    virtual void CloseDialog() = 0;
};

// The level's sun-occlusion data.
class ISunOcclusionSampler {
public:
    virtual ~ISunOcclusionSampler() = default;
    // The occlusion factor at a position (1 without data); `refresh`
    // relocates the query's cached cell.
    virtual float GetFactor(const vertix::core::vector3df& position, SunOcclusionQuery& query,
                            bool refresh) = 0;
    // The value callers raise the factor to.
    virtual float FloorValue() const = 0;
};

// The first hit of a ray as ICollisionWorld::RayCast reports it.
struct CollisionRayHit {
    vertix::core::vector3df point;
    vertix::core::vector3df normal;
    // Asked for by the caller: the corners of the hit triangle.
    bool wantTriangle = false;
    // Set when the hit shape is a triangle mesh and the corners were asked.
    bool hasTriangle = false;
    vertix::core::vector3df triangle[3];
    // The hit surface's material bits (0 where the world has none) and the
    // id of the object hit (-1 for the static world).
    int32_t material = 0;
    int32_t objectId = -1;
};

// The physics collision world's segment tests.
class ICollisionWorld {
public:
    virtual ~ICollisionWorld() = default;
    // True when the segment hits; fills the hit point and its normal.
    virtual bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                         int32_t group, int32_t mask, vertix::core::vector3df& hit,
                         vertix::core::vector3df& normal) = 0;
    // Whether the segment hits anything.
    virtual bool SegmentHits(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                             int32_t group, int32_t mask) = 0;
    // True while the world steps its motion components.
    virtual bool IsStepping() const { return false; }
    // The same tests passing through up to two collision objects (the
    // callers' own; null for none). A world without collision objects of
    // its own answers the plain tests.
    virtual bool RayTestIgnoring(const vertix::core::vector3df& from,
                                 const vertix::core::vector3df& to, int32_t group, int32_t mask,
                                 vertix::core::vector3df& hit, vertix::core::vector3df& normal,
                                 const void* /*ignoreFirst*/, const void* /*ignoreSecond*/) {
        return RayTest(from, to, group, mask, hit, normal);
    }
    virtual bool SegmentHitsIgnoring(const vertix::core::vector3df& from,
                                     const vertix::core::vector3df& to, int32_t group, int32_t mask,
                                     const void* /*ignoreFirst*/, const void* /*ignoreSecond*/) {
        return SegmentHits(from, to, group, mask);
    }
    // The first hit of the segment, passing through one collision object
    // (null for none), with the hit triangle's corners when asked and the
    // world knows them. A world without triangles answers RayTestIgnoring.
    virtual bool RayCast(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                         int32_t group, int32_t mask, CollisionRayHit& hit, const void* ignore) {
        return RayTestIgnoring(from, to, group, mask, hit.point, hit.normal, ignore, nullptr);
    }
};

// The skill tables: whether objects of a type cast skills.
class ISkillTables {
public:
    virtual ~ISkillTables() = default;
    virtual bool HasSkills(int32_t typeId) const = 0;
    // Entry `index` (1 to 6) of the type's skill list: the delay before the
    // cast and the skill id; false past the end of the list.
    virtual bool GetSkill(int32_t /*typeId*/, int32_t /*index*/, int32_t& /*delayMs*/,
                          int32_t& /*skillId*/) const {
        return false;
    }
};

// The skill manager and the arena mode as the hero's hit points follow them.
class ICombatSkills {
public:
    virtual ~ICombatSkills() = default;
    virtual bool IsSkillOwned(int32_t index) const = 0;
    virtual float GetSkillValue(int32_t index) const = 0;
    // The hit-point factor of the current suit's record.
    virtual float SuitHitPointFactor() const = 0;
    // An arena event is running.
    virtual bool IsArenaEventActive() const = 0;
    // The current suit's record as the hit code reads it: its id, the
    // factors on the hero's attacks, web hits and reaction amounts, and the
    // fraction of damage it takes off. (Its effect-name suffix is the
    // player state's SuitEffectSuffix.)
    virtual int32_t CurrentSuitId() const { return 0; }
    virtual float SuitAttackFactor() const { return 1.0f; }
    virtual float SuitWebFactor() const { return 1.0f; }
    virtual float SuitReactionFactor() const { return 1.0f; }
    virtual float SuitDamageReduction() const { return 0.0f; }
    // The current suit's heal step (a fight heals once per step of its
    // count; 0 never heals) and the heal per step in percent of the maximum.
    virtual int32_t SuitHealStep() const { return 0; }
    virtual float SuitHealPercent() const { return 0.0f; }
    // The current suit's animation file (its record's first text) and model
    // file (its last text); false when the suit table is empty. A suit id
    // without a record answers the table's first record.
    virtual bool GetCurrentSuitFiles(std::string& /*animationFile*/,
                                     std::string& /*modelFile*/) const {
        return false;
    }
};

// One item of the item table ("ItemData.xml"; item_manager.h): its name, its
// effect's amount and duration in seconds, and its texts.
class CItemData;

// The item manager and the collection quests as the hero's consumables use
// them.
class IItemManager {
public:
    virtual ~IItemManager() = default;
    // The item of that name, none when the table has no such item.
    virtual const CItemData* FindItem(const std::string& name) const = 0;
    // The held count of the item; false when the inventory has no entry.
    virtual bool FindItemEntry(const std::string& name, int32_t& heldCount) const = 0;
    // The collection quests refresh their collectible markers.
    virtual void RefreshCollectibleMarkers() = 0;
};

// Everything above, as the object manager hands it to its objects.
struct ObjectServices {
    IObjectSoundManager* sound = nullptr;
    IVisualEffectManager* effects = nullptr;
    // The screen's compose technique (the speed effects' motion blur); none
    // in games without a screen.
    CScreenCompose* compose = nullptr;
    IObjectCamera* camera = nullptr;
    // The player camera's modes, framing and animations.
    IGameCamera* gameCamera = nullptr;
    // The game's camera-mode stack the hero installs its camera mode on;
    // none in games without a world camera.
    CCameraModeStack* cameraModes = nullptr;
    // Screens, popups and HUD panels.
    IMenuService* menus = nullptr;
    CQuestService* quests = nullptr;
    // Tutorials, skills, experience, the holder service, the game's random
    // numbers.
    CGameProgressService* progress = nullptr;
    IPlayerState* player = nullptr;
    IObjectHud* hud = nullptr;
    IDialogService* dialogs = nullptr;
    ISunOcclusionSampler* sunOcclusion = nullptr;
    ICollisionWorld* collision = nullptr;
    ISkillTables* skills = nullptr;
    // Skills, suit and arena mode the hero's maximum hit points follow.
    ICombatSkills* combatSkills = nullptr;
    // The skill sequences and groups of object types (objects with a combat
    // component get a sequencer when they are set).
    const IObjectSkillTable* skillSequences = nullptr;
    // Prepares a loaded model's levels of detail by its file name (the
    // world's LOD-group rules); models keep every level without it.
    void (*setupModelLods)(vertix::scene::ISceneNode* model, const std::string& file) = nullptr;
    // The node visible objects hang their scene node under.
    vertix::scene::ISceneNode* sceneRoot = nullptr;
    // The engine's texture registry (swap textures are loaded through it).
    vertix::video::CTextureManager* textureManager = nullptr;
    // The save game's section of per-object blobs.
    CBlobSaveSection* blobSection = nullptr;
    // The engine's virtual clock in ms (afterimage expiry); 0 when unset.
    int64_t (*virtualTimeMs)() = nullptr;
    // The game's render settings (the scene-file factory's table: group
    // "Shader" says whether sun occlusion and shadows are on).
    const CParamGroupSet* renderSettings = nullptr;
    // The application's real frame time in ms, clamped to 0 … 100 and not
    // slowed by the time scale; countdowns that must run in real time read
    // it. Null: they take the frame's own time.
    int32_t (*realFrameTimeMs)() = nullptr;
    // Runs the whole game at `percent` speed for `ms` (slow motion).
    void (*setGlobalTimeScale)(int32_t percent, int32_t ms) = nullptr;
    // The quest, HUD, hero and screen services the graphs' actions call.
    ActionServices* actions = nullptr;
    // Items and their held counts (the hero's consumables).
    IItemManager* items = nullptr;
    // Every enemy defeat, by the enemy's id: a running arena match scores
    // it. Null: defeats go nowhere but their trophies.
    void (*enemyDefeated)(int32_t objectId) = nullptr;
};
