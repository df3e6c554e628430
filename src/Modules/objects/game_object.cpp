/*
 * Carries a game object from component setup through its frame updates to teardown, and supplies
 * the default answers that subclasses override. Init prepares the model and then the components
 * that are present, Activate applies visibility and ambient effects, and Update runs components,
 * targeting, graph, motion, node sync and shadow in a fixed order. Services and other objects are
 * looked up through the object manager's instance at each call, so without a manager the code
 * falls back to an empty service set or null. The flags word is shared by these steps, and
 * SetFlags passes its changes on to the grid, the scene and the motion component.
 */
#include "game_object.h"

#include <algorithm>
#include <cmath>

#include "animation_component.h"
#include "blob_save_section.h"
#include "fight_hooks.h"
#include "graph_instance.h"
#include "motion_component.h"
#include "object_axes.h"
#include "object_components.h"
#include "object_manager.h"
#include "sequence_component.h"
#include "vertix/video/texture_manager.h"

namespace {

// Services() returns a reference to this when there is no manager, so callers test the service
// they need and not the result itself.
const ObjectServices kNoServices;

// The attack patterns of an object: the attacks go at the hero through the
// object's combat component.
class CObjectSequence final : public CSequenceComponent {
public:
    // The reference to the owner stays valid because the owner holds the sequencer and resets it
    // in its own destructor.
    CObjectSequence(CGameObject& owner, const IObjectSkillTable* skills)
        : CSequenceComponent(owner.typeId, skills), mOwner(owner) {}
    // Component and hero are looked up at each launch, since either can change between attacks.
    // Without a hero, null is passed on as the target.
    void LaunchAttackAtHero(int32_t kind) override {
        if (mOwner.combat != nullptr) {
            mOwner.combat->LaunchAttack(kind, CGameObject::Player(), Vec3());
        }
    }

private:
    CGameObject& mOwner;
};

// Blob shadow: hidden from this height above the ground, scaled down with
// height to a floor.
constexpr float kShadowHideHeight = 800.0f;
// This is 1/800, so the scale would reach 0 at the hiding height. The floor of 0.3 takes over from
// 560 units up: 1 - 0.00125 * 560 = 0.3.
constexpr float kShadowScalePerUnit = 0.00125f;
constexpr float kShadowMinScale = 0.3f;
// Raised above the object's feet: higher for objects that start falling
// with a gravity speed of their own (500 is the common one).
constexpr float kShadowLiftFalling = 100.0f;
constexpr float kShadowLift = 12.0f;
constexpr float kCommonGravityStartSpeed = 500.0f;
constexpr float kTopOffset = 140.0f;
constexpr float kScreenRectMaxCameraDistance = 10000.0f;

}  // namespace

CGameObject::CGameObject(int32_t typeId) : CGameObjectRoot(typeId) {
    if (typeId == object_type::kNoShadowEnemy) {
        castShadow = 0;
    }
}

void (*gEnemyEngagementHook)(CGameObject& enemy) = nullptr;

CGameObject::~CGameObject() {
    // The callback runs before anything is released, so it still sees the object's components,
    // effects and nodes.
    if (sOnObjectDestroyed != nullptr && typeId != object_type::kPlayer) {
        sOnObjectDestroyed(*this);
    }
    const ObjectServices& services = Services();
    // These two go before the combat component, because the sequencer launches its attacks through
    // it.
    skillCaster.reset();
    sequencer.reset();
    // The handles must be stopped before the maps are cleared, as the maps are where this object
    // keeps them.
    if (services.effects != nullptr) {
        for (const auto& [handle, entry] : modelEffects) {
            services.effects->Stop(EffectFamily::kModel, handle);
        }
        for (const auto& [handle, entry] : effects) {
            services.effects->Stop(EffectFamily::kVisual, handle);
        }
    }
    modelEffects.clear();
    effects.clear();
    // The player's own candidate set is never touched from here. The type
    // tells the player apart: a virtual query answers the base's value here.
    if (typeId != object_type::kPlayer && playerCandidate != 0 && services.player != nullptr &&
        Player() != nullptr) {
        // Without this the player's candidate set would go on naming an object that no longer
        // exists.
        services.player->RemoveTargetCandidate(*this);
        playerCandidate = 0;
    }
    // Has the carrier's motion component strike this object's id from its carried list while the
    // id can still be matched.
    ReleaseCarrier(true);
    graph.reset();
    combat.reset();
    animation.reset();
    motion.reset();
    cutscene.reset();
    formation.reset();
    // Each afterimage node is taken out of the scene explicitly; letting go of this object's
    // reference would not detach it from its parent.
    for (Afterimage& image : afterimages) {
        if (image.node != nullptr) {
            image.node->remove();
        }
    }
    collideNode.reset();
    if (sceneNode != nullptr) {
        sceneNode->remove();
        sceneNode.reset();
    }
    sunOcclusionQuery.reset();
    if (services.sound != nullptr) {
        for (auto& [name, entry] : sounds) {
            if (entry.emitter.IsValid()) {
                services.sound->Stop(entry.emitter);
            }
        }
    }
    // A swap texture that only the registry and this object still hold
    // would otherwise live on in the registry for ever.
    if (swapTexture != nullptr && services.textureManager != nullptr) {
        // Called while this object still holds its reference, because the pointer is needed for
        // the lookup. The reset afterwards gives that reference up.
        services.textureManager->removeTextureIfUnreferenced(swapTexture.get());
    }
    swapTexture.reset();
}

const ObjectServices& CGameObject::Services() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->Services() : kNoServices;
}

CGameObject* CGameObject::Player() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetPlayer() : nullptr;
}

CGameObject* CGameObject::FindById(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // The id -1 stands for "no object" and is answered with null without asking the manager.
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

CGameObject* CGameObject::CreateByType(int32_t typeId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->CreateObject(typeId) : nullptr;
}

CGameObject* CGameObject::FromHost(IScriptHost* host) {
    // An unchecked downcast: null stays null, but any other host passed in must really be a
    // CGameObject.
    return static_cast<CGameObject*>(host);
}

// --- Lifecycle ---

void CGameObject::Init() {
    // The model comes first because the animation component builds its animators on the object's
    // node, and the motion step below takes over the collision node.
    SetupModel();
    if (motion != nullptr) {
        motion->Init();
        // SetFlags forwards flag changes only while a motion component exists, so bits set before
        // it was attached are handed over here.
        motion->UpdateCollisionFilter(flags);
        if (collideNode != nullptr) {
            // The collision shape is the motion component's now: the node is
            // only a description of it and never drawn.
            collideNode->setFlag(0x2000, true);
            collideNode->remove();
            // From here on GetCollisionBox falls back to the scene node.
            collideNode.reset();
        }
    }
    if (animation != nullptr) {
        animation->Init();
        // Read after the component's Init, which is what starts the clip of the animation record.
        initialAnimation = animation->GetCurrentAnimationName();
    }
    if (combat != nullptr) {
        combat->Init();
    }
    if (cutscene != nullptr) {
        cutscene->Init();
    }
    // Copied before the initialised bit is added below, so on a first Init the copy does not
    // contain it.
    flagsAtInit = flags;
    afterimageTimerOn = 0;
    afterimagePeriod = 0;
    afterimageElapsed = 0;
    orientation = GetOrientationQuaternion();
    const ObjectServices& services = Services();
    if (services.skills != nullptr && services.skills->HasSkills(typeId)) {
        skillCaster = std::make_unique<CSkillCaster>(this);
    }
    // Attack patterns need a combat component to launch through. An existing sequencer is kept if
    // Init runs again, whereas the skill caster above is rebuilt.
    if (services.skillSequences != nullptr && combat != nullptr && sequencer == nullptr) {
        sequencer = std::make_unique<CObjectSequence>(*this, services.skillSequences);
    }
    // Set last, so code called during a first Init still sees the object as not initialised.
    flags |= object_flags::kInitialised;
}

void CGameObject::Activate() {
    // Passes the flag's present value back in: the bit does not change, but the node, effects and
    // sounds are brought into line with it.
    SetVisible(HasFlags(object_flags::kVisible));
    if (ambientEffectsAutostart == 1 && typeId != object_type::kNoAmbientAutostart) {
        StartAmbientEffects(true);
    }
    SetupSunOcclusion();
}

void CGameObject::Update(int32_t dt) {
    // 1. Sounds keep up with the object even while it sleeps.
    UpdateObjectSounds();
    // 2. The sleep countdown.
    if (timeBeforeSleep != -1) {
        // The value -1 means no countdown, so the clamp matters: with 32 ms left and a dt of 33
        // the plain difference would be -1 and would switch the countdown off. At 0 the object
        // stays asleep, and each Update returns here until another time is set.
        timeBeforeSleep = std::max(timeBeforeSleep - dt, 0);
        if (timeBeforeSleep == 0) {
            return;
        }
    }
    // 3.
    UpdateOrientationBlend(dt);
    // 4. Components, logic, targeting, graph and motion.
    if (active != 0) {
        // Within this block motion runs last, so it works with what the logic and the graph
        // changed in the same frame.
        if (animation != nullptr) {
            animation->Update(dt);
        }
        if (combat != nullptr) {
            combat->Update(dt);
        }
        if (cutscene != nullptr) {
            cutscene->Update(dt);
        }
        UpdateLogic(dt);
        UpdateLockOn(dt);
        if (gEnemyEngagementHook != nullptr && combat != nullptr && !IsPlayer() && IsEnemy()) {
            gEnemyEngagementHook(*this);
        }
        const ObjectServices& services = Services();
        if (combat != nullptr && !IsPlayer() && IsEnemy() && Player() != nullptr &&
            services.player != nullptr) {
            IPlayerState& player = *services.player;
            const bool targetable = IsTargetableByPlayer();
            // playerCandidate mirrors membership in the player's set, so the add and remove calls
            // are made only when targetability changes and not every frame.
            if (targetable && playerCandidate == 0) {
                player.AddTargetCandidate(*this);
                playerCandidate = 1;
            } else if (!targetable && playerCandidate != 0) {
                player.RemoveTargetCandidate(*this);
                playerCandidate = 0;
                // If the near flag is down after this removal although other candidates remain, it
                // is raised for them.
                if (!player.EnemiesNear() && player.TargetCandidateCount() > 0) {
                    player.SetEnemiesNear(true);
                }
            }
        }
        UpdateGraph(dt);
        if (motion != nullptr) {
            motion->Update(dt);
        }
    }
    // 5.
    UpdateNodeAttachment();
    // 6.
    if (NeedsNodeSync()) {
        // Follows the motion step so the node shows this frame's position, and stands outside the
        // active block so inactive objects are synced too.
        SyncSceneNode(false);
    }
    // 7.
    if (linkedObjects != nullptr) {
        linkedObjects->ApplyOwnerScale(*this);
    }
    if (formation != nullptr) {
        formation->Update(dt);
    }
    // 8. Sun occlusion, sampled every few frames.
    if (sunOcclusionOn != 0 && sunOcclusionQuery != nullptr) {
        SunOcclusionQuery& query = *sunOcclusionQuery;
        // With a period of 4 a refresh is requested on every fourth update; the updates between
        // still call the sampler, with refresh false. If there is no sampler, the request stays
        // pending until one appears.
        query.countdown -= 1;
        if (query.countdown <= 0) {
            query.countdown = query.period;
            query.refresh = true;
        }
        if (ISunOcclusionSampler* sampler = Services().sunOcclusion) {
            const float factor = sampler->GetFactor(position, query, query.refresh);
            query.refresh = false;
            sunOcclusion = std::max(factor, sampler->FloorValue());
        }
    }
    // 9.
    if (skillCaster != nullptr) {
        // Caster and sequencer are also updated while the object is inactive, but not while it
        // sleeps, because the countdown above returns first.
        skillCaster->Update(dt);
    }
    if (sequencer != nullptr) {
        sequencer->Update(dt);
    }
    // 10.
    if (periodicDamageEnabled != 0) {
        UpdatePeriodicDamage(dt);
    }
    // 11.
    UpdateTimedNodes(dt);
    // 12. The blob shadow follows the ground under the object.
    vertix::scene::ISceneNode* shadow = GetShadowNode();
    // The base class returns null from GetShadowNode, so the rest concerns only subclasses that
    // supply a node. Returning early skips nothing else, as the shadow is the last step.
    if (shadow == nullptr) {
        return;
    }
    const float height = std::max(GetHeightAboveGround(1.0f), 0.0f);
    if (height >= kShadowHideHeight) {
        shadow->setVisible(false);
        return;
    }
    // Only a positive start speed other than 500 counts: 700 gives the lift of 100, while 500 and
    // 0 both give 12.
    const bool ownGravity = motion != nullptr && motion->fallSpeedInit > 0.0f &&
                            std::fabs(motion->fallSpeedInit - kCommonGravityStartSpeed) > 1e-6f;
    const float lift = ownGravity ? kShadowLiftFalling : kShadowLift;
    // Subtracting the height puts the shadow just over the ground: at z 250 and 200 above the
    // ground, with a lift of 12, it lies at 62, which is 12 above the ground at 50.
    shadow->setPosition(Vec3(position.x, position.y, position.z + lift - height));
    // A height of 200 gives 0.75; 600 would give 0.25 and is held at 0.3. Only x and y shrink.
    const float size = std::clamp(1.0f - kShadowScalePerUnit * height, kShadowMinScale, 1.0f);
    shadow->setScale(Vec3(size, size, 1.0f));
    shadow->setVisible(true);
}

// Repeats the attachment check each frame, which catches visibility changes that did not go
// through SetFlags or SetVisible. A visible object without attachNodeWhenVisible keeps its node as
// it is.
void CGameObject::UpdateNodeAttachment() {
    if (!IsVisible()) {
        DetachNodeIfAttached();
    } else if (attachNodeWhenVisible != 0) {
        AttachNodeToScene();
    }
}

// --- Flags and state ---

void CGameObject::SetFlags(uint32_t bits, bool on) {
    // The new value is stored first because the steps below read it. They run for each group named
    // in bits, even if its value did not change. Unlike SetVisible, changing the visible bit here
    // leaves effects and sounds alone.
    flags = on ? (flags | bits) : (flags & ~bits);
    if ((bits & object_flags::kGridFiled) != 0) {
        if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
            manager->SetGridMembership(*this);
        }
    }
    if ((bits & object_flags::kVisible) != 0) {
        if (!IsVisible()) {
            DetachNodeIfAttached();
        } else if (attachNodeWhenVisible != 0) {
            AttachNodeToScene();
        }
    }
    if ((bits & object_flags::kMotionBits) != 0 && motion != nullptr) {
        motion->UpdateCollisionFilter(flags);
    }
}

void CGameObject::SetActiveState(int32_t stateIdValue) {
    if (stateIdValue != stateId) {
        if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
            // The manager is told while stateId still holds the old state, so it can tell which
            // state the object leaves. The new value is stored afterwards even when there is no
            // manager.
            manager->SetObjectState(*this, stateIdValue);
        }
    }
    stateId = stateIdValue;
}

void CGameObject::ReleaseCarrier(bool drop) {
    if (carrierId == -1) {
        return;
    }
    // With drop false only this side of the link is cleared and the carrier is not told. The
    // carrier is looked up by id, so one that is already gone simply yields null.
    if (drop) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* carrier = manager != nullptr ? manager->GetObject(carrierId) : nullptr;
        if (carrier != nullptr && carrier->motion != nullptr) {
            carrier->motion->RemoveCarried(id);
        }
    }
    carrierId = -1;
}

// Takes ownership and files the component by its type code. The casts are unchecked, so a
// component's code must match its class. A component already in the slot is destroyed by the
// reset.
bool CGameObject::AttachComponent(std::unique_ptr<CObjectComponent> component) {
    if (component == nullptr) {
        return false;
    }
    switch (component->GetTypeCode()) {
        case component_type::kCombat:
            combat.reset(static_cast<CCombat*>(component.release()));
            return true;
        case component_type::kAnimation:
            animation.reset(static_cast<CAnimationComponent*>(component.release()));
            return true;
        case component_type::kMotion:
            motion.reset(static_cast<CMotionComponent*>(component.release()));
            return true;
        case component_type::kCutscene:
            cutscene.reset(static_cast<CSoundComponentBase*>(component.release()));
            return true;
        default:
            // The rejected component is still owned by the parameter and is destroyed on return.
            return false;
    }
}

// --- Saved state ---

void CGameObject::SaveState(bool storeNow) {
    CBlobSaveSection* section = Services().blobSection;
    if (section == nullptr || !HasSavedState()) {
        return;
    }
    CBlobSaveSection::Entry& entry = section->FindOrCreate(id);
    entry.id = id;
    // An entry keeps its stream between saves, so later saves write into the same one.
    if (entry.blob == nullptr) {
        entry.blob = std::make_shared<MemStream>(uint64_t{64});
    }
    WriteSavedState(*entry.blob);
    // Both SaveState and RestoreState leave the stream at its start, which is where the next write
    // or read has to begin.
    entry.blob->Seek(0);
    // Without storeNow the state is only held in the section's memory until something else saves
    // the section.
    if (storeNow) {
        section->Save();
    }
}

void CGameObject::RestoreState() {
    CBlobSaveSection* section = Services().blobSection;
    if (section == nullptr || !HasSavedState()) {
        return;
    }
    // Find does not create an entry, so an object that was never saved keeps the state it has.
    const CBlobSaveSection::Entry* entry = section->Find(id);
    if (entry == nullptr || entry->blob == nullptr) {
        return;
    }
    ReadSavedState(*entry->blob, section->LoadedVersion());
    entry->blob->Seek(0);
}

// --- Virtual operations with the base's own behaviour ---

void CGameObject::OnNotify(int32_t, int32_t) {}

bool CGameObject::IsGridFiled() const {
    return true;
}

bool CGameObject::IsState1() const {
    return stateId == 1;
}

int32_t CGameObject::GetState() const {
    return stateId;
}

void CGameObject::Reset() {}

void CGameObject::ReceiveHit(const HitRecord&) {}

void CGameObject::UpdateTouched() {
    const ObjectServices& services = Services();
    touched = 0;
    if (services.player == nullptr || Player() == nullptr || !services.player->IsTouchPressed()) {
        return;
    }
    int16_t x = 0;
    int16_t y = 0;
    services.player->GetTouchPoint(x, y);
    // The edges count as inside. The rectangle is the one UpdateScreenRect last computed, so the
    // answer is only as recent as that call.
    touched = x >= screenRect[0] && x <= screenRect[2] && y >= screenRect[1] && y <= screenRect[3]
                  ? 1
                  : 0;
}

void CGameObject::OnHurt() {}

void CGameObject::ApplyNameRecord(const NameRecord& record) {
    for (int i = 0; i < 4; ++i) {
        names[i] = FixedString(record.names[i]);
    }
    groupId = record.groupId;
}

void CGameObject::ApplyModelRecord(const ModelRecord& record) {
    modelFileName = record.fileName;
    LoadModel(record);
}

void CGameObject::ApplyEffectRecord(const EffectRecord& record) {
    firstAmbientEffect = record.firstAmbientEffect;
    secondAmbientEffect = record.secondAmbientEffect;
    // Only stored here; Activate starts the effects when the value is exactly 1.
    ambientEffectsAutostart = record.autostart;
    currentEffect = 0;
}

int32_t CGameObject::OnNodeSynced() {
    return 0;
}

void CGameObject::SetSleepTime(int32_t ms) {
    // Setting -1 turns the countdown off, and 0 puts the object to sleep at its next Update.
    timeBeforeSleep = ms;
}

void CGameObject::SetVisible(bool visible) {
    flags = visible ? (flags | object_flags::kVisible) : (flags & ~object_flags::kVisible);
    if (!visible) {
        DetachNodeIfAttached();
    } else if (attachNodeWhenVisible != 0) {
        AttachNodeToScene();
    }
    SetEffectsVisible(visible);
    if (IVisualEffectManager* effectManager = Services().effects) {
        for (const auto& [handle, entry] : worldEffects) {
            effectManager->SetVisible(EffectFamily::kVisual, handle, visible);
        }
    }
    IObjectSoundManager* sound = Services().sound;
    if (sound == nullptr) {
        return;
    }
    for (auto& [name, entry] : sounds) {
        if (visible) {
            // The manager is asked whether the emitter still plays, so a running sound is not
            // started twice. Hiding stops the emitter but keeps the map entry with its name and
            // event, which is what lets a later show start the sound again.
            if (!sound->IsValid(entry.emitter)) {
                entry.emitter = sound->PlaySound(name, position, entry.event, 1, 0);
            }
        } else if (entry.emitter.IsValid()) {
            sound->Stop(entry.emitter);
        }
    }
}

void CGameObject::UpdateLogic(int32_t) {}

bool CGameObject::IsAttached() const {
    // True on both sides of a carry: for an object that is carried and for one that carries
    // others.
    return carrierId != -1 || (motion != nullptr && !motion->GetCarried().empty());
}

bool CGameObject::NeedsNodeSync() const {
    return true;
}

bool CGameObject::IsNonCombatant() const {
    return true;
}

void CGameObject::SubclassHook36() {}

void CGameObject::Freeze() {
    freezeCode = kFrozen;
}

void CGameObject::Unfreeze() {
    freezeCode = 0;
}

bool CGameObject::HasSavedState() const {
    // This answer makes SaveState and RestoreState return at once. A subclass that returns true
    // should also override the write and read functions below, which do nothing here.
    return false;
}

void CGameObject::WriteSavedState(MemStream&) {}

void CGameObject::ReadSavedState(MemStream&, int32_t) {}

void CGameObject::OnDialogEvent(const std::string& text) {
    IDialogService* dialogs = Services().dialogs;
    if (dialogs == nullptr) {
        return;
    }
    static constexpr char kOpen[] = "open_";
    // The size counts the terminating zero, hence the minus one: five characters are compared and
    // cut off, so "open_shop" opens "shop". Text that is neither this form nor "close" is ignored.
    if (text.compare(0, sizeof(kOpen) - 1, kOpen) == 0) {
        dialogs->OpenDialog(text.substr(sizeof(kOpen) - 1));
    } else if (text == "close") {
        dialogs->CloseDialog();
    }
}

bool CGameObject::GetCollisionBox(vertix::core::aabbox3df& box, vertix::core::matrix4& transform) {
    // The collision node is preferred while it exists. With neither node the function returns
    // false and leaves both outputs untouched.
    vertix::scene::ISceneNode* node = collideNode != nullptr ? collideNode.get() : sceneNode.get();
    if (node == nullptr) {
        return false;
    }
    box = node->getBoundingBox();
    transform = node->getAbsoluteMatrix();
    return true;
}

Vec3 CGameObject::GetTopPosition() const {
    return Vec3(position.x, position.y, position.z + kTopOffset);
}

void CGameObject::UpdateScreenRect() {
    IObjectCamera* camera = Services().camera;
    // Cleared before any test, so every early return below leaves an all-zero rectangle and not
    // the last frame's.
    std::fill(std::begin(screenRect), std::end(screenRect), 0);
    if (camera == nullptr || sceneNode == nullptr) {
        return;
    }
    const Vec3 eye = camera->GetPosition();
    if (eye.getDistanceFrom(position) > kScreenRectMaxCameraDistance) {
        return;
    }
    // Off screen more than 90 degrees' worth of the scaled angle away from
    // the horizontal viewing direction, that is for a cosine below 0.5.
    Vec3 toObject(position.x - eye.x, position.y - eye.y, 0.0f);
    Vec3 toTarget = camera->GetTarget() - eye;
    toTarget.z = 0.0f;
    NormaliseAxis(toObject);
    NormaliseAxis(toTarget);
    // A cosine of 0.5 is 60 degrees. At 45 degrees (0.707) the left side is about 52.7 and the
    // object passes; at a cosine of 0.4 it is 108 and the object is dropped.
    if (180.0f - 180.0f * toObject.dotProduct(toTarget) > 90.0f) {
        return;
    }
    const vertix::core::aabbox3df box = GetWorldBoundingBox();
    // The extremes start inverted, so the first projected corner sets all four values.
    int32_t rect[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of the corner number choose the maximum or minimum edge for x, y and
        // z: corner 5 (binary 101) is maximum x, minimum y, maximum z.
        const Vec3 point((corner & 1) != 0 ? box.maxEdge.x : box.minEdge.x,
                         (corner & 2) != 0 ? box.maxEdge.y : box.minEdge.y,
                         (corner & 4) != 0 ? box.maxEdge.z : box.minEdge.z);
        int32_t x = 0;
        int32_t y = 0;
        if (!camera->ProjectToScreen(point, x, y)) {
            return;  // behind the camera
        }
        rect[0] = std::min(rect[0], x);
        rect[1] = std::min(rect[1], y);
        rect[2] = std::max(rect[2], x);
        rect[3] = std::max(rect[3], y);
    }
    // Copied only after all eight corners projected, so a box partly behind the camera never
    // yields a partial rectangle.
    std::copy(std::begin(rect), std::end(rect), std::begin(screenRect));
}

void CGameObject::RaiseGlobalFlag() {
    sGlobalFlag = 1;
}

void CGameObject::SetStoredValue(int32_t value) {
    storedValue = value;
}

void CGameObject::OnCombatPhase(int32_t) {}

void CGameObject::OnHurtAnimation(const std::string&) {}

void CGameObject::SubclassHook58() {}

void CGameObject::SubclassHook59() {}

bool CGameObject::IsAmbientActive() const {
    return true;
}
bool CGameObject::IsUnarmed() const {
    return true;
}
bool CGameObject::IsPedestrian() const {
    return false;
}
bool CGameObject::IsVehicle() const {
    return false;
}
bool CGameObject::IsQuestObject() const {
    return false;
}
bool CGameObject::IsNpcCar() const {
    return false;
}
bool CGameObject::IsQuestCharacter() const {
    return false;
}
bool CGameObject::IsEngaged() const {
    return false;
}
bool CGameObject::IsVehicleFlagged() const {
    return false;
}
bool CGameObject::IsPlayer() const {
    return false;
}
bool CGameObject::IsProjectile() const {
    return false;
}
bool CGameObject::IsEnemyGroup() const {
    return false;
}
// Update's fight hook and target bookkeeping both require true here, so a plain object stays out
// of them even with a combat component.
bool CGameObject::IsEnemy() const {
    return false;
}
bool CGameObject::IsRingChallenge() const {
    return false;
}
bool CGameObject::IsBoss() const {
    return false;
}
bool CGameObject::IsBossActivePhase() const {
    return false;
}
bool CGameObject::IsLimitZone() const {
    return false;
}
bool CGameObject::IsBullet() const {
    return false;
}
bool CGameObject::IsTrain() const {
    return false;
}
bool CGameObject::IsHelicopterAnchor() const {
    return false;
}
bool CGameObject::IsHelicopterAvailable() const {
    return false;
}
bool CGameObject::IsHelicopterBusy() const {
    return false;
}

void CGameObject::SearchAround(float, int32_t) {}

void CGameObject::PreSyncHook() {}

// Reads the flag alone and says nothing about whether the node is attached to the scene at the
// moment.
bool CGameObject::IsVisible() const {
    return HasFlags(object_flags::kVisible);
}

vertix::scene::ISceneNode* CGameObject::GetShadowNode() const {
    return nullptr;
}
