// The base of every live world object (player, enemies, vehicles, pickups,
// projectiles, quest props, scripted objects). The object manager creates an
// object, applies its class's attribute records, gives it an id, calls Init,
// registers it and calls Activate; then it calls Update once per frame and
// finally deletes the object through its virtual destructor. The object owns
// its components, its behaviour graph, its scene node reference, its effects
// and its sounds; subclasses override the virtual operations below, whose
// order is part of the class's contract (the root part's eleven first, then
// the object's, 85 in all, before the script-host operations).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "fixed_string.h"
#include "object_services.h"
#include "script_host.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

namespace vertix::video {
class ITexture;
class CMaterial;
}  // namespace vertix::video

class CAnimationComponent;
class IBattleForm;
class CCombat;
class CSoundComponentBase;
class CLinkedObjectGroup;
class CMotionComponent;
class CObjectComponent;
class CSkillCaster;
class CSequenceComponent;
class CStateGraphInstance;
struct CHitInfo;
struct SunOcclusionQuery;

using Vec3 = vertix::core::vector3df;
using SceneNodeRef = vertix::Ref<vertix::scene::ISceneNode>;

// Flag bits of the object's flags word.
namespace object_flags {
inline constexpr uint32_t kVisible = 0x1;
inline constexpr uint32_t kRunGraph = 0x2;
inline constexpr uint32_t kGridFiled = 0x4;
// Bits 3 to 5 go to the motion component.
inline constexpr uint32_t kOwnCollisionGroup = 0x8;
inline constexpr uint32_t kOwnCollisionMask = 0x10;
inline constexpr uint32_t kLimitedCollisionMask = 0x20;
inline constexpr uint32_t kMotionBits = 0x38;
inline constexpr uint32_t kPlayerTarget = 0x40;
inline constexpr uint32_t kInitialised = 0x80;
}  // namespace object_flags

// Object-reference codes of behaviour-graph nodes, conditions and actions;
// any other value is an object id.
namespace object_ref {
inline constexpr int32_t kSelf = 0;
inline constexpr int32_t kSelfAlias = -1;
inline constexpr int32_t kPlayer = 1;
inline constexpr int32_t kCombatTarget = 2;
inline constexpr int32_t kPlayerHeldFirst = 3;
inline constexpr int32_t kPlayerHeldSecond = 4;
inline constexpr int32_t kPlayerHeldThird = 6;
inline constexpr int32_t kNone = 7;
}  // namespace object_ref

// Well-known type ids and ids.
namespace object_type {
inline constexpr int32_t kPlayer = 20000;
inline constexpr int32_t kNoShadowEnemy = 40032;
inline constexpr int32_t kNoAmbientAutostart = 65007;
inline constexpr int32_t kPlainObject = 70001;
}  // namespace object_type
inline constexpr int32_t kPlayerObjectId = 10000000;

// Shows a caption line in the HUD's tips widget, when there is one.
void ShowCutsceneTip(const std::string& text);
// Clips the parameter range [0, 1] of the segment `start`→`end` against the
// box's slabs on x, then y, then z. An axis rejects the segment when the
// segment's extent on it misses the slab; otherwise the range narrows to
// where the segment is inside the slab (0 when the start lies inside, 1 when
// the end does). True when the range is still non-empty after z, with its
// ends in `entry` and `exit`. A segment ending exactly on a face touches the
// box with entry = exit = 1.
bool IntersectSegmentBox(const vertix::core::aabbox3df& box, const vertix::core::vector3df& start,
                         const vertix::core::vector3df& end, float& entry, float& exit);
// Where a scene node is in the world: the centre of its world box when it
// keeps a box of its own (flag 0x800), else its absolute translation.
Vec3 PlacedNodePosition(vertix::scene::ISceneNode& node);
// A stored value times a factor.
float StoredFloatScaled(float value, float factor);
// The first node of the subtree (the root included) whose name equals
// `name` ignoring case; null for none or a null root.
vertix::scene::ISceneNode* FindChildNodeNoCase(vertix::scene::ISceneNode* root,
                                               const std::string& name);
class CGameObject;
// The world position of the model's root bone "Bip001", or the object's
// position when it has no model or no such bone.
Vec3 RootBoneWorldPoint(const CGameObject& object);

// --- Attribute records the object manager applies ---

// Four interned names and a group id.
struct NameRecord {
    std::string names[4];
    int32_t groupId = -1;
};

// The behaviour graphs stacked on the object, root first, and whether the
// graph runs every frame.
struct GraphRecord {
    std::vector<std::string> graphs;
    bool run = false;
};

struct ModelRecord {
    std::string fileName;
    uint8_t skip = 0;
    std::vector<std::string> alternatives;
    uint8_t random = 0;
};

struct EffectRecord {
    std::string firstAmbientEffect;
    std::string secondAmbientEffect;
    int32_t autostart = -1;
};

// Where and how the object is placed in the world.
struct PlacementRecord {
    int32_t objectId = -1;
    Vec3 position;
    Vec3 rotation;  // degrees x, y, z
    Vec3 scale{1.0f, 1.0f, 1.0f};
    uint8_t active = 1;
    uint8_t visible = 1;
    uint8_t gridFiled = 1;
    int32_t stateId = 0;
    // The record's trailing int32: the base leaves it alone; a class may
    // keep it.
    int32_t trailingValue = 0;
};

// A hit another object deals (the combat subsystem fills it).
struct HitRecord;

// --- Values of the object's maps ---

// One named sound of the object.
struct ObjectSoundEntry {
    SoundEmitterHandle emitter;
    std::string event;
    Vec3 lastPosition;
    // > 0: kept only while the player is within this distance; -1 no range.
    float range = -1.0f;
    int32_t follow = 0;
    // Non-empty: the emitter stops when this animation is no longer current.
    std::string binding;
};

// One running effect: the node it hangs on ("_NONE_" when placed at a
// position) and its effect name.
struct EffectEntry {
    std::string nodeName;
    std::string effectName;
};

// A material's shininess pulse.
struct SpecularPulse {
    float minimum = 0.0f;
    float maximum = 0.0f;
    float current = 0.0f;
    float speed = 0.0f;
    uint32_t specularColour = 0;
};

// A graph change asked for while the graph was updating.
struct DeferredGraphOp {
    enum Kind : int32_t { kPush = 0, kPop = 1 };
    int32_t kind = kPush;
    std::string graphName;
};

// One afterimage node and when it expires (engine virtual ms).
struct Afterimage {
    SceneNodeRef node;
    int64_t expiresAtMs = 0;
};

// A named point of the object with two values and a current value that
// moves by a signed rate; its readers live in the object's subclasses.
struct NamedPoint {
    Vec3 point;
    float valueA = 0.0f;
    float valueB = 0.0f;
    float current = 0.0f;
    float rate = 0.0f;
};

// The root part, shared with the lightweight root objects.
class CGameObjectRoot {
public:
    explicit CGameObjectRoot(int32_t typeId) : typeId(typeId) {}
    virtual ~CGameObjectRoot() = default;
    CGameObjectRoot(const CGameObjectRoot&) = delete;
    CGameObjectRoot& operator=(const CGameObjectRoot&) = delete;

    virtual void Init() {}
    virtual void Activate() {}
    virtual void Update(int32_t /*dt*/) {}
    virtual void OnNotify(int32_t /*first*/, int32_t /*second*/) {}
    // Whether the object manager files the object in its spatial grid.
    virtual bool IsGridFiled() const { return true; }
    virtual bool IsState1() const = 0;
    virtual int32_t GetState() const { return 3; }
    virtual void ApplyPlacement(const PlacementRecord& record) = 0;
    virtual void SetPosition(const Vec3& newPosition) { position = newPosition; }

    FixedString names[4];
    int32_t groupId = -1;
    int32_t id = -1;
    int32_t typeId;
    Vec3 position;
    // The object manager's spatial-grid cell, -1 when not filed.
    int32_t gridCell = -1;
};

class CGameObject : public CGameObjectRoot, public IScriptHost {
public:
    explicit CGameObject(int32_t typeId);
    ~CGameObject() override;

    // === The virtual operations, in slot order ===
    // 1, 2: the destructors. 3 to 11: the root part's.
    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void OnNotify(int32_t first, int32_t second) override;
    bool IsGridFiled() const override;
    bool IsState1() const override;
    int32_t GetState() const override;
    void ApplyPlacement(const PlacementRecord& record) override;
    void SetPosition(const Vec3& newPosition) override;
    // 12 to 21.
    virtual void Reset();
    virtual void ReceiveHit(const HitRecord& hit);
    virtual void UpdateTouched();
    virtual void OnHurt();
    virtual void ApplyNameRecord(const NameRecord& record);
    virtual void ApplyGraphRecord(const GraphRecord& record);
    virtual void ApplyModelRecord(const ModelRecord& record);
    virtual void ApplyEffectRecord(const EffectRecord& record);
    // Called after every scene-node write.
    virtual int32_t OnNodeSynced();
    virtual void LoadModel(const ModelRecord& record);
    // 22 to 29: the behaviour-graph host.
    // The node record of a type read from the stream (its type word
    // included); null, with nothing read, for a type outside 1 to 66.
    virtual std::unique_ptr<CGraphNodeData> CreateNodeData(int32_t type, MemStream& stream);
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) override;
    void ExecuteNode(CGraphState& state, bool isNew) override;
    void UpdateState(CGraphState& state, int32_t dt) override;
    void ExitState(CGraphState& state, bool clearTimes) override;
    // The host of the object a reference code names relative to the object
    // of `host` (this object when null); null when none.
    virtual IScriptHost* ResolveObjectRef(IScriptHost* host, int32_t code);
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    virtual void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                               int32_t param3, const std::string& text);
    // 30 to 41.
    // -1 unlimited; 0 stops Update and lets the clean-up pass delete the object.
    virtual void SetSleepTime(int32_t ms);
    virtual void SetVisible(bool visible);
    // The subclass's per-frame logic.
    virtual void UpdateLogic(int32_t dt);
    virtual bool IsAttached() const;
    virtual bool NeedsNodeSync() const;
    // True for objects that take no part in combat (false for the player and
    // enemies).
    virtual bool IsNonCombatant() const;
    virtual void SubclassHook36();
    virtual void Freeze();
    virtual void Unfreeze();
    virtual bool HasSavedState() const;
    virtual void WriteSavedState(MemStream& blob);
    virtual void ReadSavedState(MemStream& blob, int32_t version);
    // 42 to 50: content texts.
    virtual void OnAnimationEvent(const std::string& name);
    virtual void SpawnEffect(const std::string& text);
    virtual void PlaySound(const std::string& text);
    virtual void PlayCameraEffect(const std::string& text);
    virtual void SpawnGhost(const std::string& text);
    virtual void OnDialogEvent(const std::string& text);
    // Box and transform of the collide node, else of the scene node; false
    // without a scene node.
    virtual bool GetCollisionBox(vertix::core::aabbox3df& box, vertix::core::matrix4& transform);
    virtual Vec3 GetTopPosition() const;
    virtual void UpdateScreenRect();
    // 51 to 59.
    // Sets the process-wide flag byte (sGlobalFlag).
    virtual void RaiseGlobalFlag();
    virtual void SetStoredValue(int32_t value);
    // Bosses switch their combat loop clip by phase.
    virtual void OnCombatPhase(int32_t phase);
    // Enemies react to hurt animation names.
    virtual void OnHurtAnimation(const std::string& name);
    virtual void MoveTo(const Vec3& target);
    virtual void FaceDirection(const Vec3& direction, int32_t ms);
    virtual void SetOrientation(const Vec3& forward, const Vec3& up, int32_t ms);
    virtual void SubclassHook58();
    virtual void SubclassHook59();
    // 60 to 81: the twenty-two kind queries.
    virtual bool IsAmbientActive() const;  // pedestrians: a flag of their own
    virtual bool IsUnarmed() const;        // player, enemies, armed NPCs: false
    virtual bool IsPedestrian() const;
    virtual bool IsVehicle() const;
    virtual bool IsQuestObject() const;
    virtual bool IsNpcCar() const;
    virtual bool IsQuestCharacter() const;
    virtual bool IsEngaged() const;
    virtual bool IsVehicleFlagged() const;  // vehicles: a flag of their own
    virtual bool IsPlayer() const;
    virtual bool IsProjectile() const;
    virtual bool IsEnemyGroup() const;
    virtual bool IsEnemy() const;
    virtual bool IsRingChallenge() const;
    virtual bool IsBoss() const;
    virtual bool IsBossActivePhase() const;
    virtual bool IsLimitZone() const;
    virtual bool IsBullet() const;
    virtual bool IsTrain() const;
    virtual bool IsHelicopterAnchor() const;
    virtual bool IsHelicopterAvailable() const;
    virtual bool IsHelicopterBusy() const;
    // 82 to 85.
    // Enemies search around themselves; a negative radius means 1000000.
    virtual void SearchAround(float radius, int32_t value);
    // Called before every scene-node write.
    virtual void PreSyncHook();
    virtual bool IsVisible() const;
    // The blob-shadow node (characters have one); null for the base.
    virtual vertix::scene::ISceneNode* GetShadowNode() const;
    // The lock-on hook the update runs once per frame after the object's
    // logic; the hero chooses its combat target here.
    virtual void UpdateLockOn(int32_t /*dt*/) {}
    // 86: the first class-specific operation. Prop classes that link a
    // second object answer its reference; the base links none (-1).
    virtual int32_t GetLinkedObjectRef() const { return -1; }
    // Way-point NPCs answer true: the hero docks on them only at a press of
    // the manual button.
    virtual bool IsWayPointNpc() const { return false; }
    // Whether physics contact queries see the object (the invisible walls
    // and most plain props answer false).
    virtual bool BlocksContacts() const { return true; }
    // Whether a character may come down on the object from above without
    // the contact being recorded (the way-point NPCs answer false).
    virtual bool AcceptsUpwardContact() const { return true; }
    // Whether model set-up binds the model's "visual_node" child apart.
    virtual bool UsesVisualNode() const { return IsLimitZone(); }
    // The hit application's two hooks, empty here: the attacker hears that
    // its hit landed on `victim` before the victim's bookkeeping, and the
    // victim reacts to a hit once its hit points and target have changed.
    virtual void OnHitDealt(const CHitInfo& /*hit*/, CGameObject* /*victim*/) {}
    virtual void OnHurt(const CHitInfo& /*hit*/) {}

    // === The script host's own operations (after the 85) ===
    int32_t ResolveObjectRef(int32_t reference) override;
    std::unique_ptr<CGraphNodeData> CreateNodeRecord(MemStream& stream, int32_t nodeIndex) override;
    std::string GetVariableText(ScriptVarName name) override;
    IScriptHost* ResolveScriptHost(int32_t reference) override;
    CVariant VariableOp(CGraphState* state, int32_t opId,
                        const std::vector<CVariant>& arguments) override;

    // "open_" followed by a caption shows it in the HUD's tips widget; a
    // text beginning with "close" clears the widget's other lines.
    virtual void PlayCutsceneCaptions(const std::string& text);

    // === Velocity-map passes of the object's meshes (object_utilities.cpp) ===
    void SetVelocityMapPass(bool on);
    void SetVelocityMapMask(bool on);

    // === What the physics step calls (after the script-host operations) ===
    // Places the object where its body went; the base moves it like
    // SetPosition.
    virtual void PlaceAt(const Vec3& point) { SetPosition(point); }
    // The reference of the object the class looks at (classes that keep
    // one); the base names none.
    virtual int32_t GetLookAtRef() const { return object_ref::kNone; }
    // Objects that move themselves (vehicles, helicopter anchors, the train)
    // take their physics step here, in whole milliseconds.
    virtual void UpdateOwnerDrivenMotion(int32_t /*ms*/) {}
    // A state number object classes report to graphs; 0 for the base.
    virtual int32_t GetClassState() const { return 0; }
    // The path node the object moves toward (-1 none), kept in
    // linkedObjectId; classes that walk paths react to the change.
    virtual void SetCurrentNode(int32_t nodeId) { linkedObjectId = nodeId; }
    // Path nodes name the node after them; -1 for none and for the base.
    virtual int32_t GetNextPathNodeId() const { return -1; }
    // A chase host's graph hears here of every change of its chase mode.
    virtual void OnChaseModeChanged(int32_t /*mode*/) {}
    // Keeps its frame running however far the hero is (bosses).
    virtual bool UpdatesWhenFar() const { return false; }
    // Whether the object's character controller runs its full update; false
    // gives the reduced one, and ray mode from then on (pedestrians off
    // screen).
    virtual bool NeedsFullPhysics() const { return true; }

    // === Lifecycle and state (game_object.cpp) ===
    // Sets or clears flag bits, with their side effects (grid filing,
    // scene attachment, motion collision bits).
    void SetFlags(uint32_t bits, bool on);
    bool HasFlags(uint32_t bits) const { return (flags & bits) != 0; }
    void SetActiveState(int32_t stateIdValue);
    void SetAliveOnlyTargeting(uint8_t value) { aliveOnlyTargeting = value; }
    void ReleaseCarrier(bool drop);
    // Update step 5 on its own.
    void UpdateNodeAttachment();
    void SaveState(bool storeNow);
    void RestoreState();
    // Puts a component in the slot of its type code; the object owns it.
    // False (component deleted) for an unknown code.
    bool AttachComponent(std::unique_ptr<CObjectComponent> component);
    // The object's services (those of the object manager, or none).
    static const ObjectServices& Services();
    // The player object, or null.
    static CGameObject* Player();
    // The live object of that id (null for -1 or none), and a new object of
    // the class of that type id; both through the object manager, null
    // without one.
    static CGameObject* FindById(int32_t id);
    static CGameObject* CreateByType(int32_t typeId);
    static CGameObject* FromHost(IScriptHost* host);

    // === Behaviour-graph host (game_object_graph.cpp) ===
    void SetScriptGraph(const std::string& name);
    void PopScriptGraph(const std::string& name);
    void UpdateGraph(int32_t dt);
    void CreateGraphChain(const std::vector<std::string>& names);
    void LoadGraph(const std::string& name);
    void DestroyGraph();
    void ExitGraphStates();

    // === Transform and placement (game_object_transform.cpp) ===
    void SetScale(const Vec3& newScale);
    void SyncSceneNode(bool force);
    // The ground within 50 units above or below a point (a segment test of
    // group 1 against mask 2); false when there is none. SetPosition snaps
    // enemies that fall to it; subclasses may snap by it as well.
    bool FindGroundSnap(const Vec3& point, Vec3& ground);
    float GetHeightAboveGround(float offset);
    Vec3 RayCast(const Vec3& from, const Vec3& to, int32_t group, int32_t mask, Vec3* normal);
    vertix::core::aabbox3df GetWorldBoundingBox();
    Vec3 GetCenter() const;
    Vec3 GetRootBonePosition();
    Vec3 GetPlanarHeading() const;
    vertix::core::quaternion GetOrientationQuaternion() const;
    // Advances the orientation blend (Update step 3).
    void UpdateOrientationBlend(int32_t dt);

    // === Model set-up and material parameters (game_object_model.cpp) ===
    void SetSceneNode(const SceneNodeRef& node);
    void SetupModel();
    void AttachNodeToScene();
    void DetachNodeIfAttached();
    void SpawnModelEffects(vertix::scene::ISceneNode* node, const std::string& modelFileName);
    // The material's per-draw callback: the object is its user data.
    void UpdateMaterialParameters(vertix::video::CMaterial& material, int32_t defaultTechnique,
                                  const std::string& materialName);
    void SetupSunOcclusion();
    bool IsShadowDisabled() const;
    int32_t GetLightNodeData() const;
    void SetTextureOverride(const std::string& technique, const std::string& textureFile,
                            const std::string& materialFilter);

    // === Animation events, effects, camera effects (game_object_effects.cpp) ===
    EffectHandle AttachEffect(const std::string& effect, bool attach, const std::string& nodeName,
                              bool loop, const Vec3& offset);
    EffectHandle AttachModelEffect(const std::string& effect, bool attach,
                                   const std::string& nodeName, bool loop, const Vec3& offset);
    bool HasEffect(const std::string& effect) const;
    void RemoveEffect(const std::string& effect);
    void RemoveModelEffect(const std::string& effect);
    void StartAmbientEffects(bool loop);
    void SetEffectsVisible(bool visible);
    void SetEffectVariant(EffectHandle handle, int32_t index);
    void SetEffectScale(EffectHandle handle, float scale);
    void SetEffectRotation(EffectHandle handle, const Vec3& degrees);
    void SetEffectPosition(EffectHandle handle, const Vec3& where);
    vertix::scene::ISceneNode* GetEffectSceneNode(EffectHandle handle) const;
    void SetModelEffectValue(EffectHandle handle, float value);
    void SetModelEffectScale(EffectHandle handle, float scale);

    // === Object sounds (game_object_sound.cpp) ===
    void PlaySoundEvent(const std::string& name, const std::string& event, int32_t follow,
                        const std::string& binding, float range);
    void SetSoundState(const std::string& name, const std::string& state);
    void StopSound(const std::string& name);
    // Update step 1.
    void UpdateObjectSounds();

    // === Player targeting, skills, periodic damage, afterimages,
    // animation pass-throughs (game_object_targeting.cpp) ===
    bool IsTargetableByPlayer();
    void UpdatePeriodicDamage(int32_t dt);
    void UpdateTimedNodes(int32_t dt);
    // A copy of the model that plays on at `speed` beside the object and is
    // drawn at `alpha` for `duration` ms.
    void SpawnAfterimage(int32_t duration, float speed, float alpha);
    void PlayAnimation(const std::string& name, bool loop, bool restart, int32_t value);
    bool IsAnimationDone();
    void SetAnimationSpeed(float speed);
    int32_t GetTimeInClip() const;
    int32_t GetClipDuration() const;
    bool IsAnimationLooping() const;
    std::string GetCurrentAnimationName() const;
    int32_t GetCombatValue() const;

    // === Base operations the graphs, the motion component and the object
    // classes share (game_object_operations.cpp) ===
    float GetDistanceTo(const CGameObject& other) const;
    float GetDistanceToPlayer() const;
    // The box of the collide node (else of the scene node) in that node's
    // own frame and the node's world transform, after the pending movement
    // is applied; false without a scene node.
    bool GetBoundingBox(vertix::core::aabbox3df& box, vertix::core::matrix4& transform);
    // Whether the player's world box overlaps the object's box.
    bool IntersectsHero();
    // Whether the other object's last move (previous position to position)
    // passed through the object's box.
    bool IsCrossedBy(const CGameObject& other);
    bool IsCrossedByHero();
    // The point cameras and markers aim at: 140 above the position.
    Vec3 GetFocusPoint() const;
    // One body height above the position against the motion component's
    // gravity; the position itself without one.
    Vec3 GetTopPoint() const;
    // The rotation of the horizontal facing, as the physics body takes it.
    vertix::core::quaternion GetFacingRotation() const;
    // Whether a carried object leaves `carrier` (nothing under it any more).
    bool ShouldLeaveCarrier(CGameObject& carrier);
    // Leaves the current carrier and rides `newCarrierId` when that object
    // lives and has a motion component.
    void SetCarrier(int32_t newCarrierId);
    bool IsShown() const { return IsVisible(); }
    void SetLifetime(int32_t ms) { SetSleepTime(ms); }
    // The object's own effects are its ambient pair: the visual effect by
    // name and the model effect by its file.
    void PlayOwnEffect(bool loop) { StartAmbientEffects(loop); }
    const std::string& OwnEffectName() const { return firstAmbientEffect; }
    const std::string& OwnEffectFile() const { return secondAmbientEffect; }
    // Removes an effect of the second (model) list by name.
    void RemoveEffectB(const std::string& effect) { RemoveModelEffect(effect); }
    // The quest that owns the object (the third name); empty when none.
    const std::string& QuestName() const { return names[2].c_str(); }
    void SetSilhouette(bool on) { silhouetteOn = on ? 1 : 0; }
    // Colour as RGBA bytes, red in the low byte.
    void SetSilhouetteStyle(uint32_t colour, float size);
    // The object's own tint (each channel 0 to 1), which its materials take
    // through their "ObjectColor" parameter from then on (a car's paint).
    void SetColor(float r, float g, float b);
    bool HasColor() const { return tintColourSet != 0; }
    const Vec3& GetColor() const { return tintColour; }
    void SetBehaviourMode13() { behaviourMode = 13; }
    void ResetBehaviourMode() { behaviourMode = 0; }
    // A scripted sequence takes the object (mode 13) and lets it go again;
    // the hero also stops and restarts its motion.
    virtual void EnterScriptedMode() { SetBehaviourMode13(); }
    virtual void LeaveScriptedMode() { ResetBehaviourMode(); }
    // Fades the model's alpha to `target` (held to 0 … 1) over `durationMs`;
    // below 1 ms the target is set with no movement.
    void StartAlphaFade(int32_t durationMs, float target);
    void SetMarkPoint(const Vec3& point);
    // `first` starts the value at valueA rising by |speed|, else at valueB
    // falling by |speed|.
    void SetNamedValue(const std::string& name, const Vec3& point, bool first, float speed,
                       float valueA, float valueB);
    void RemoveNamedValue(const std::string& name);
    // The orientation now when the last one was immediate, else the axes a
    // running turn ends at.
    void SetAxes(const Vec3& newForward, const Vec3& newUp);
    void SetOrientationFromQuaternion(float x, float y, float z, float w, int32_t mode);
    void TurnTowards(const CGameObject* other);
    // Stores a component in the slot of its type id (an unknown one is
    // dropped) and answers the type id.
    int32_t AddComponent(std::unique_ptr<CObjectComponent> component);
    // A graph switched the object off: hidden, effects and sounds untouched.
    void RemoveByScript();
    void ShowAttachedEffects(bool shown) { SetEffectsVisible(shown); }
    // Replaces the model by another of the given file.
    void ReplaceSceneNode(const std::string& modelName);
    void SetSkinTexture(const std::string& materialName, const std::string& textureName,
                        const std::string& secondName);
    // Plays or attaches the effect of a "name|node|node…" text; the free
    // list flag picks the first list (else the second), attach hangs the
    // effect on the node, loop keeps it running.
    void AttachEffects(bool freeList, bool attach, bool loop, const std::string& text);
    void RemoveEffects(bool firstList, const std::string& text);
    // Hangs the hung object's model (at its node of that name) on the
    // holder's node of that name, raised by `lift`; answers 1.
    static int32_t HangOnNode(int32_t holderId, int32_t hungId, const std::string& holderNode,
                              const std::string& hungNode, float lift);
    // Gives the hung model back to the scene root and places the object:
    // `distance` ahead of the holder, else where the model (or, with keep,
    // the holder's node) was; answers 1.
    static int32_t ReleaseFromNode(int32_t holderId, int32_t hungId, const std::string& holderNode,
                                   const std::string& hungNode, bool keep, float distance);
    // Places the object on the ground below it (z 530 over empty space).
    void SnapToGround();
    // The objects around `centre` that show a model, by the object's facing
    // within `angleDegrees` (0 … 179; otherwise no cone), a height band
    // (-1: none), a combat value (-1: any) and a radius (negative: any);
    // mode 8 measures the radius in three dimensions, others in the plane.
    void FindObjectsAround(std::vector<CGameObject*>& out, const Vec3& centre, float angleDegrees,
                           float heightRange, int32_t combatValue, int32_t mode, float radius);
    // The same area as the hit code sees it: an integer arc (0 … 179, else no
    // cone) and height (-1: none), and with `team` other than -1 only objects
    // whose combat component is of that team.
    void FindObjectsInRange(std::vector<CGameObject*>& out, const Vec3& centre, float radius,
                            int32_t arc, int32_t height, int32_t team, int32_t shape);
    // Puts `animator` on `node` (null: the object's model, handed back)
    // behind a frame skipper of this object.
    void AttachAnimator(vertix::scene::ISceneNodeAnimator* animator,
                        vertix::scene::ISceneNode*& node);
    // Plays a clip of another animation file once; answers the clip playing.
    std::string PlayClipFromFile(const std::string& animationFile, const std::string* clip);
    // "duration_speed_alpha_interval" repeats copies, three or two fields
    // leave one copy, anything else stops the repeat.
    void SetAfterImage(const std::string& text);
    void StartAfterImageRepeat(int32_t intervalMs, int32_t durationMs, float alpha, float speed);
    void StopAfterImageRepeat() { afterimageTimerOn = 0; }
    // Applies the pending movement: the hook, then the motion component
    // and the scene node follow the position and facing.
    void ApplyMovement();
    // Hooks around the object's physics step and its movement; empty here.
    virtual void OnBeforePhysicsStep(float /*seconds*/) {}
    virtual void OnAfterPhysicsStep(float /*seconds*/) {}
    virtual void OnApplyMovement() {}
    virtual void EmptyHook() {}
    // The cross-fading animation component tells the hero of every clip it
    // is asked to play (the clip before and the new one).
    virtual void OnAnimationChange(const std::string& /*previous*/, const std::string& /*next*/) {}
    // Runs the attack patterns of the object's type: on with a mode and a
    // requested group, or off. 0 without a sequencer.
    int32_t StartSequence(bool on, int32_t mode, int32_t requestedGroup);

    // The byte the RaiseGlobalFlag hook sets.
    static inline uint8_t sGlobalFlag = 0;
    // Told of every object being destroyed, so that the hero drops it from
    // its fight before the pointer dangles; null while no hero ever was.
    static inline void (*sOnObjectDestroyed)(CGameObject& object) = nullptr;

    // === Fields, in order ===
    uint8_t silhouetteOn = 0;
    uint32_t silhouetteColour = 0;  // RGBA, red in the low byte
    float silhouetteSize = 1.0f;
    // Cached parameter and technique indexes: 0xFFFE / 254 unresolved,
    // 0xFFFF / 255 absent.
    uint16_t silhouetteColourParam = 0xFFFE;
    uint16_t silhouetteSizeParam = 0xFFFE;
    uint8_t silhouetteTechnique = 254;
    uint8_t alphaForced = 0;
    float alphaSpeed = 0.0f;
    float alphaTarget = 1.0f;
    float alphaCurrent = 1.0f;
    uint8_t castShadow = 0;
    uint8_t playerCandidate = 0;
    uint8_t subclassFlag = 1;
    int32_t subclassId = -1;
    uint8_t textureSwapTechnique = 254;
    uint16_t diffuseSamplerParam = 0;
    std::string textureSwapTechniqueName;
    std::string textureSwapMaterialFilter;
    boost::intrusive_ptr<vertix::video::ITexture> swapTexture;
    uint8_t sunOcclusionOn = 0;
    uint16_t subclassParam = 0xFFFE;
    float sunOcclusion = 1.0f;
    uint8_t forcedTechnique = 254;
    std::string forcedTechniqueName;
    uint8_t velocityStrengthForced = 0;
    float velocityStrengthTarget = 0.5f;
    float velocityStrengthCurrent = 0.5f;
    float velocityStrengthSpeed = 0.0f;
    // Bit 0 red, bit 1 green, bit 2 blue: a channel value is pending.
    uint32_t colourChannelFlags = 0;
    Vec3 colourChannels[3];
    // SetColor's tint and whether one was set.
    Vec3 tintColour;
    uint8_t tintColourSet = 0;
    std::map<std::string, SpecularPulse> specularPulses;
    uint8_t subclassFlag2 = 0;
    // Periodic damage.
    int32_t periodicDamageTarget = 0;  // an object reference code
    uint8_t periodicDamageEnabled = 0;
    int32_t periodicDamageAmount = 0;
    int32_t periodicDamagePeriod = 0;
    int32_t periodicDamageCountdown = 0;
    std::map<std::string, ObjectSoundEntry> sounds;
    SoundEmitterHandle emitter;
    uint8_t reserved1[32] = {};
    std::string subclassText;
    std::string soundNumber = "def";  // the "[N]" value
    std::string soundType = "def";    // the "[T]" value
    uint8_t subclassFlag3 = 0;
    uint8_t touched = 0;
    uint8_t attachNodeWhenVisible = 1;
    uint8_t active = 1;
    uint8_t switchWindow = 0;
    uint8_t nodeEntered = 1;
    uint32_t flags = 0;
    uint32_t flagsAtInit = 0;
    int32_t stateId = 0;
    int32_t timeBeforeSleep = -1;
    std::unique_ptr<CStateGraphInstance> graph;
    std::unique_ptr<CCombat> combat;
    std::unique_ptr<CAnimationComponent> animation;
    std::unique_ptr<CMotionComponent> motion;
    std::unique_ptr<CSoundComponentBase> cutscene;
    std::unique_ptr<CSkillCaster> skillCaster;
    SceneNodeRef sceneNode;
    std::string modelFileName;
    SceneNodeRef collideNode;
    Vec3 rotation;  // degrees
    Vec3 scale{1.0f, 1.0f, 1.0f};
    Vec3 forward{0.0f, -1.0f, 0.0f};
    Vec3 up{0.0f, 0.0f, 1.0f};
    Vec3 right{-1.0f, 0.0f, 0.0f};
    Vec3 blendSourceForward;
    Vec3 blendSourceUp;
    Vec3 blendTargetForward;
    Vec3 blendTargetUp;
    int32_t blendDuration = 0;  // below 1: no blend
    int32_t blendElapsed = 0;
    uint8_t reserved2[12] = {};
    int32_t storedValue = -1;
    uint8_t reserved3[16] = {};
    Vec3 homePosition;
    int32_t carrierId = -1;
    int32_t freezeCode = 0;  // kFrozen while frozen
    std::vector<DeferredGraphOp> deferredGraphOps;
    uint8_t graphBusy = 0;
    // Set once a push found the stack of graphs full and said so: the next
    // refusals of the same full stack are silent.
    uint8_t graphStackFullSaid = 0;
    // Set when the object manager removed the object: its graph runs no
    // further node, and a graph that removed its own object exits its
    // states once its update has returned.
    uint8_t removedFromWorld = 0;
    int32_t timeScale = 100;
    int32_t scaledFrameTime = 0;
    // The hundredths of a millisecond a scaled frame time left over: a slow
    // object (4 % of a 16 ms frame is 0.64 ms) still moves on, a millisecond
    // every few frames, instead of standing still at 0.
    int32_t scaledFrameCarry = 0;
    uint8_t positionDirty = 1;
    uint8_t scaleDirty = 1;
    std::map<EffectHandle, EffectEntry> effects;       // visual effects
    std::map<EffectHandle, EffectEntry> modelEffects;  // model effects
    CLinkedObjectGroup* linkedObjects = nullptr;
    std::unique_ptr<IBattleForm> formation;
    uint8_t aliveOnlyTargeting = 0;
    Vec3 previousPosition;
    int32_t screenRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::string initialAnimation;
    vertix::core::quaternion orientation;
    int32_t ambientEffectsAutostart = -1;
    std::string firstAmbientEffect;
    std::string secondAmbientEffect;
    EffectHandle currentEffect = 0;
    std::unique_ptr<SunOcclusionQuery> sunOcclusionQuery;
    std::string lastAnimationEvent;
    std::vector<Afterimage> afterimages;
    uint8_t afterimageTimerOn = 0;
    int32_t afterimagePeriod = 0;
    int32_t afterimageElapsed = 0;
    int32_t afterimageParam1 = 0;
    float afterimageParam2 = 0.0f;
    float afterimageParam3 = 0.0f;

    // Base-operation state.
    int32_t orientationMode = 0;  // the last SetOrientation's turn time
    uint8_t removedByScript = 0;
    int32_t hungObjectId = -1;
    int32_t behaviourMode = 0;
    Vec3 markPoint;
    int32_t markFlags = 0;  // bit 0: markPoint is set
    std::map<std::string, NamedPoint> namedPoints;
    std::string lastClipName;
    std::unique_ptr<CSequenceComponent> sequencer;
    // The music the object's graph started and the last music state it sent.
    SoundEmitterHandle musicEmitter;
    std::string lastMusicState;

    // Values behaviour graphs set (actions) and read (conditions). The
    // "switch" slow-motion request is `switchWindow`, cleared on node entry.
    int32_t scriptValue = 0;
    int32_t linkedObjectId = -1;
    // The percentage value: action 191 sets it, condition 98 reads it.
    int32_t distanceValue = 100;
    // Set when the hit points reach 0 in combat.
    uint8_t defeated = 0;
    // Set while a script holds the object: the hero neither turns toward
    // its attackers nor speaks hurt or taunt lines.
    uint8_t scriptHold = 0;
    uint8_t scriptFlagA = 0;
    uint8_t scriptFlagD = 0;
    uint8_t scriptMarkFlag = 0;
    // Values the object's class keeps for graphs.
    std::string tagText;
    uint8_t classFlagA = 0;
    uint8_t classFlagB = 0;
    int32_t classValue = 0;
    int32_t classValueB = 0;
    // The point the object's own movement heads for, and where the object
    // was when it was set.
    Vec3 targetPoint;
    Vec3 moveStartPoint;
    // Flags and values graphs store for the object's class, which alone
    // gives them a meaning (way-point walkers, quest NPC states, props).
    uint8_t wayPointFlagA = 0;
    uint8_t wayPointFlagB = 0;
    uint8_t classFlagC = 0;
    uint8_t scriptFlagC = 0;
    uint8_t scriptFlagE = 0;
    int32_t scriptInt = 0;
    float scriptFloat = 0.0f;
    // The minimap marker kind of the electrical box and its relatives.
    int32_t markerKind = 0;
    // Whether the object counts for the objective its first two names give.
    uint8_t countsForObjective = 1;
    // The material variant the material callback enables; its cached index
    // is 254 while it is to be looked up again, 255 when there is none.
    std::string renderVariantName;
    uint8_t renderVariantIndex = 255;
    // Free effects that belong to the object: shown and hidden with it.
    std::map<EffectHandle, EffectEntry> worldEffects;

    // The chase the object's graph runs toward its current path node
    // (`linkedObjectId`): the mode (1 away from the waypoint, 2 there and
    // waiting, 3 waited but away, 4 waited and there, 5 chase left), and the
    // skill its selector is held on while it travels (0 none).
    int32_t chaseMode = 0;
    int32_t heldSkillId = 0;

    static constexpr int32_t kFrozen = 13;
};
