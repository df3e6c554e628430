/*
 * Runs one cut-scene from scene file to teardown. Play and PlayClip both enter through Start,
 * which mutes the world, loads the scene if it is not loaded yet, then takes over the view and
 * sets mPlaying. From then on Update polls the timeline and calls Stop at the end, while animation
 * events arrive through a callback into OnAnimationEvent. Stop undoes what Start did and finishes
 * with Release, so the next start builds the scene again. mTimeline doubles as the loaded flag,
 * and the game is reached through one services pointer shared by all components.
 */
#include "cutscene_component.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cutscene_manager.h"
#include "cutscene_services.h"
#include "game_collada_factory.h"
#include "game_object.h"
#include "model_setup.h"
#include "object_manager.h"
#include "vertix/animation/animator.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/quaternion.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/timer.h"

namespace {

namespace scene = vertix::scene;

ICutsceneServices gNoServices;
// Never null: it starts at the do-nothing object and SetServices maps null back to it, so
// Services() can return a reference unchecked.
ICutsceneServices* gServices = &gNoServices;

// Groups of the sound manager a cut-scene silences and restores.
constexpr const char* kObjectSounds = "SFX_3D_OBJECTS";

// Depth-first, the node itself first.
scene::ISceneNode* FindNodeOfType(scene::ISceneNode* node, uint32_t type) {
    if (node->getType() == type) {
        return node;
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        if (scene::ISceneNode* found = FindNodeOfType(child, type)) {
            return found;
        }
    }
    return nullptr;
}

// Reaches only the nodes attached at the time of the call, so Load calls it after the scene hangs
// under its parent node.
void SetCullingOff(scene::ISceneNode* node) {
    node->setAutomaticCulling(0, 0);
    for (scene::ISceneNode* child : node->getChildren()) {
        SetCullingOff(child);
    }
}

// userData must be the CCutsceneComponent pointer that Load registered, because the cast from
// void* cannot check it.
void AnimationEventThunk(const vertix::collada::SAnimationEvent* event, void* userData,
                         float /*timeOffset*/) {
    if (event != nullptr && event->name != nullptr && userData != nullptr) {
        static_cast<CCutsceneComponent*>(userData)->OnAnimationEvent(event->name);
    }
}

// "fade-in-N" and "fade-out-N": exactly three pieces, the third a whole
// decimal number of ms. False for any other form.
bool ParseFade(const std::string& name, bool& in, int32_t& ms) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t dash = name.find('-', start);
        // For the last piece dash is npos, and npos - start is still larger than what remains, so
        // substr takes the rest. "fade-in-500" gives "fade", "in" and "500".
        pieces.push_back(name.substr(start, dash - start));
        if (dash == std::string::npos) {
            break;
        }
        start = dash + 1;
    }
    // "fade-in" gives two pieces and "fade-in--5" gives four, so both are refused. A negative time
    // can therefore never get through.
    if (pieces.size() != 3 || (pieces[1] != "in" && pieces[1] != "out")) {
        return false;
    }
    in = pieces[1] == "in";
    // Read like atoi: leading digits, nothing at all reads as 0.
    ms = static_cast<int32_t>(std::strtol(pieces[2].c_str(), nullptr, 10));
    return true;
}

}  // namespace

vertix::Ref<scene::ISceneNode> ConstructCutsceneScene(vertix::video::IVideoDriver* driver,
                                                      const std::string& file, CGameObject& owner) {
    // The engine's flags for whole files include the animators (0x40).
    SGameSceneBuild how;
    how.loadFlags = vertix::collada::kConstructSceneFromFileFlags;
    how.logLabel = "[cutscene] scene";
    vertix::Ref<scene::ISceneNode> root = BuildGameScene(driver, file.c_str(), how);
    if (root == nullptr) {
        return {};
    }
    AttachObjectMaterialCallbacks(owner, root.get());
    return root;
}

scene::ISceneNode* FindCutsceneCamera(scene::ISceneNode* root) {
    if (root == nullptr) {
        return nullptr;
    }
    // Each type gets its own search of the whole tree, so the order of this list outranks depth: a
    // 'cam_' node deep in the scene wins over a 'camS' node at the root.
    for (uint32_t type :
         {scene::makeTypeCode('c', 'a', 'm', '_'), scene::makeTypeCode('c', 'a', 'm', 'S'),
          scene::makeTypeCode('d', 'a', 'e', 'c'), scene::makeTypeCode('d', 'a', 'e', 'C')}) {
        if (scene::ISceneNode* camera = FindNodeOfType(root, type)) {
            return camera;
        }
    }
    return nullptr;
}

void ResyncObjectAttachments() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    for (int32_t id : manager->IterateAll().ids) {
        if (CGameObject* object = manager->GetObject(id)) {
            object->UpdateNodeAttachment();
        }
    }
}

// The pointer is borrowed, so the services object must stay alive until another one, or null, is
// set here.
void CCutsceneComponent::SetServices(ICutsceneServices* services) {
    gServices = services != nullptr ? services : &gNoServices;
}

ICutsceneServices& CCutsceneComponent::Services() {
    return *gServices;
}

CCutsceneComponent::CCutsceneComponent(CGameObject* owner, const CSoundComponentRecord* classRecord)
    : CSoundComponent(owner, classRecord) {}

CCutsceneComponent::~CCutsceneComponent() {
    // A cut-scene deleted while it plays (its object purged, the level
    // cleared) gives the time speed back; its scene goes with its references.
    ReleaseFreeze();
    // Release leaves this null, so a cut-scene that was stopped normally has nothing left to
    // unlink here.
    if (mParentNode != nullptr) {
        mParentNode->remove();
    }
}

// The empty string is static because a reference is returned; a local one would be gone before the
// caller could read it.
const std::string& CCutsceneComponent::GetSceneFile() const {
    static const std::string kNone;
    const CSoundComponentRecord* record = Record();
    return record != nullptr ? record->sounds[1] : kNone;
}

// The manager looks cut-scenes up by this copy of the name, so one cannot be found under its real
// name until Init has run.
void CCutsceneComponent::Init() {
    const CSoundComponentRecord* record = Record();
    mName = record != nullptr ? record->sounds[0] : std::string();
}

// Stop, and Start when loading fails, bring back the object volume, the ambience and the wind. The
// two stopped groups are not restarted by either.
void CCutsceneComponent::SilenceWorld() {
    ICutsceneServices& services = Services();
    services.SetGroupVolume(kObjectSounds, 0.0f);
    services.StopGroup("SFX_NPC", -1.0f);
    services.StopGroup("SFX_MC", -1.0f);
    services.SetAmbience(false);
    services.SetWindLayer(false);
}

// Works on local references and fills the members only at the very end, so any early return leaves
// the component unloaded and a later Start tries again from the file.
bool CCutsceneComponent::Load() {
    ICutsceneServices& services = Services();
    vertix::Ref<scene::ISceneNode> root = services.ConstructScene(GetSceneFile(), *owner);
    owner->SetupSunOcclusion();
    if (root == nullptr) {
        return false;
    }
    const std::vector<vertix::Ref<scene::ISceneNodeAnimator>>& animators = root->getAnimators();
    if (animators.empty()) {
        return false;
    }
    scene::ISceneNode* camera = FindCutsceneCamera(root.get());
    if (camera == nullptr) {
        return false;
    }
    vertix::Ref<scene::IPlaybackController> timeline;
    vertix::Ref<scene::ISceneNodeAnimator> animator;
    // Takes the first animator that has a controller and keeps the two together, so the events
    // registered below come from the animator whose timeline is polled for the end.
    for (const vertix::Ref<scene::ISceneNodeAnimator>& candidate : animators) {
        if (candidate != nullptr && candidate->getController() != nullptr) {
            timeline = candidate->getController();
            animator = candidate;
            break;
        }
    }
    if (timeline == nullptr) {
        return false;
    }
    // IsFinished counts a looping timeline as ended, so a single-clip cut-scene left looping would
    // be stopped by its first Update.
    timeline->setLooping(false);
    if (auto* clips = dynamic_cast<vertix::collada::CSceneNodeAnimator*>(animator.get())) {
        // The callback keeps a bare pointer to this component, so the animator must not fire
        // events once the component is deleted.
        clips->setEventsCallback(&AnimationEventThunk, this);
        if (vertix::collada::CAnimationEventTrack* handler = clips->getEventsHandler()) {
            handler->setCallback(&AnimationEventThunk, this);
        }
    }

    int32_t yaw = 0;
    if (CCutsceneManager* manager = CCutsceneManager::GetInstance()) {
        if (const CCutsceneInfo* info = manager->FindInfo(mName)) {
            yaw = info->yaw;
        }
    }
    // The owner is given this extra node while the yaw goes on the scene root below it, so
    // whatever is set on the owner's node leaves the yaw alone.
    vertix::Ref<scene::ISceneNode> parent(new scene::CEmptySceneNode(-1));
    parent->setName("empty");
    parent->addChildNow(root.get());
    if (scene::CSceneManager* sceneManager = services.GetSceneManager()) {
        sceneManager->getRootSceneNode()->addChildNow(parent.get());
    }
    SetCullingOff(parent.get());
    // With a yaw of 0 the root keeps the rotation it was built with; any other yaw replaces that
    // rotation.
    if (std::fabs(static_cast<float>(yaw)) > 1e-6f) {
        // A quaternion takes half the angle, hence 360 and not 180 in the conversion from degrees.
        // A yaw of 90 gives 0.785 radians and (0, 0, 0.707, 0.707), a quarter turn about z.
        const double half = static_cast<double>(yaw) * M_PI / 360.0;
        root->setRotation(vertix::core::quaternion(0.0f, 0.0f, static_cast<float>(std::sin(half)),
                                                   static_cast<float>(std::cos(half))));
    }
    owner->SetSceneNode(parent);
    owner->SyncSceneNode(false);

    mTimeline = timeline;
    mAnimator = animator;
    mSceneRoot = root;
    mParentNode = parent;
    mCameraNode = vertix::Ref<scene::ISceneNode>(camera);
    return true;
}

bool CCutsceneComponent::Start() {
    SilenceWorld();
    // Already loaded means already playing, with the view pushed. Pushing it again would leave one
    // behind, since Stop pops only once.
    if (IsLoaded()) {
        return true;
    }
    ICutsceneServices& services = Services();
    if (!Load()) {
        // Nothing plays: the world keeps the sound it had.
        services.SetGroupVolume(kObjectSounds, 1.0f);
        services.SetAmbience(true);
        services.SetWindLayer(true);
        return false;
    }
    // The active camera is read before PushView, so the one saved is the camera that was in use
    // before the cut-scene.
    if (CCutsceneManager* manager = CCutsceneManager::GetInstance()) {
        scene::CSceneManager* sceneManager = services.GetSceneManager();
        manager->HoldCameras(sceneManager != nullptr ? sceneManager->getActiveCamera() : nullptr,
                             mCameraNode.get());
    }
    mView.SetNode(mCameraNode.get());
    services.CancelCameraAnimations();
    services.PushView(mView);
    services.EnterCutscene();
    services.OnCityCutscene(mName, true);
    // Until this is set Update ignores the component, and the manager does not call Stop on it.
    mPlaying = 1;
    return true;
}

void CCutsceneComponent::PlaceAtAnchor(int32_t anchorId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // An id of 0 or below, or one that names no object, places the cut-scene at the world origin.
    CGameObject* anchor =
        anchorId > 0 && manager != nullptr ? manager->GetObject(anchorId) : nullptr;
    owner->MoveTo(anchor != nullptr ? anchor->position : Vec3(0.0f, 0.0f, 0.0f));
}

void CCutsceneComponent::Play(int32_t anchorId) {
    if (!Start()) {
        return;
    }
    PlaceAtAnchor(anchorId);
    ResyncObjectAttachments();
}

void CCutsceneComponent::PlayClip(const std::string& clip, int32_t anchorId) {
    if (!Start()) {
        return;
    }
    const int32_t index = mTimeline->findClip(clip.c_str());
    if (index < 0) {
        return;
    }
    // When the cut-scene was loaded before this call, Start returned early and the clip changes on
    // the running timeline without a reload.
    mTimeline->setClip(index);
    PlaceAtAnchor(anchorId);
    ResyncObjectAttachments();
}

// Clearing the flag makes a second call harmless, which matters because both Stop and the
// destructor come through here.
void CCutsceneComponent::ReleaseFreeze() {
    if (mFrozen) {
        vertix::CTimer::setSpeed(mSpeedBeforeFreeze);
        mFrozen = false;
    }
}

void CCutsceneComponent::Stop() {
    ICutsceneServices& services = Services();
    mPlaying = 0;
    // A cut-scene that ends while frozen would leave the whole game stopped.
    ReleaseFreeze();
    services.SetGroupVolume(kObjectSounds, 1.0f);
    services.SetAmbience(true);
    services.SetWindLayer(true);
    services.PopView();
    if (CCutsceneManager* manager = CCutsceneManager::GetInstance()) {
        manager->DropCameras();
    }
    ResyncObjectAttachments();
    services.LeaveCutscene();
    services.OnCityCutscene(mName, false);
    // Set by a "vostem" event during play. It is reset so that the next run hands the camera over
    // only if its own events ask for it.
    if (mCameraHandOver != 0) {
        scene::CSceneManager* sceneManager = services.GetSceneManager();
        services.TakeOverFromCamera(sceneManager != nullptr ? sceneManager->getActiveCamera()
                                                            : nullptr);
        mCameraHandOver = 0;
    }
    services.ClearCameraTimedEffect();
    // Must stay last: it drops the timeline, the camera and the scene that the view used until
    // PopView.
    Release();
}

void CCutsceneComponent::Release() {
    if (mParentNode != nullptr) {
        mParentNode->remove();
    }
    mView.SetNode(nullptr);
    mTimeline = nullptr;
    mAnimator = nullptr;
    mSceneRoot = nullptr;
    mCameraNode = nullptr;
    mParentNode = nullptr;
    // The names are copied first so that no loop walks the owner's effect maps while the remove
    // calls change them.
    std::vector<std::string> visual;
    for (const auto& [handle, entry] : owner->effects) {
        visual.push_back(entry.effectName);
    }
    for (const std::string& name : visual) {
        owner->RemoveEffect(name);
    }
    std::vector<std::string> models;
    for (const auto& [handle, entry] : owner->modelEffects) {
        models.push_back(entry.effectName);
    }
    for (const std::string& name : models) {
        owner->RemoveModelEffect(name);
    }
    owner->DetachNodeIfAttached();
    owner->SetSceneNode(SceneNodeRef());
}

bool CCutsceneComponent::IsFinished() const {
    if (mTimeline == nullptr) {
        return true;
    }
    // The margin of 1 ms absorbs float rounding: a clip ending at 5000 counts as finished from
    // 4999. A timeline at speed 0 will not advance, so it counts as finished too.
    return mTimeline->isLooping() || mTimeline->getSpeed() == 0.0f ||
           mTimeline->getTime() >= mTimeline->getCurrentClipEnd() - 1.0f;
}

bool CCutsceneComponent::HasClip(const std::string& clip) const {
    return mTimeline != nullptr && mTimeline->findClip(clip.c_str()) >= 0;
}

int32_t CCutsceneComponent::GetClipTime() const {
    if (mTimeline == nullptr) {
        return 0;
    }
    // Timeline times run across all clips, so the clip's start is taken off: at 2750.5 in a clip
    // that starts at 2000 the result is 750, with the fraction cut.
    return static_cast<int32_t>(mTimeline->getTime() - mTimeline->getCurrentClipStart());
}

void CCutsceneComponent::Update(int32_t /*dt*/) {
    if (mPlaying == 0) {
        return;
    }
    // Checking IsLoaded first guards the timeline access, and a playing component without a
    // timeline falls through to Stop.
    if (IsLoaded() && (!IsFinished() || mTimeline->getClipCount() > 1)) {
        // A clip of a multi-clip cut-scene ends only by an explicit stop.
        return;
    }
    Stop();
}

void CCutsceneComponent::OnAnimationEvent(const std::string& name) {
    ICutsceneServices& services = Services();
    if (!services.HeroExists()) {
        return;
    }
    if (name == "freeze") {
        // A second "freeze" must not save the speed again: it would store 0, and ReleaseFreeze
        // would then leave the game stopped.
        if (!mFrozen) {
            mSpeedBeforeFreeze = vertix::CTimer::getSpeed();
            mFrozen = true;
        }
        vertix::CTimer::setSpeed(0.0f);
    } else if (name == "unfreeze") {
        vertix::CTimer::setSpeed(1.0f);
        mFrozen = false;
    } else if (name == "vostem") {
        // Only noted here; Stop carries out the hand-over.
        mCameraHandOver = 1;
    } else if (name.rfind("fade-", 0) == 0) {
        bool in = false;
        int32_t ms = 0;
        // A malformed "fade-" name is dropped here and does not reach the owner.
        if (ParseFade(name, in, ms)) {
            if (in) {
                services.HudFadeIn(ms);
            } else {
                services.HudFadeOut(ms);
            }
        }
    } else {
        owner->OnAnimationEvent(name);
    }
}
