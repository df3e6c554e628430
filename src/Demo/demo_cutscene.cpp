/*
 * Sets one cut-scene and one quest arrow going and answers the calls they make on the game. The
 * constructor installs this object as the service object of both before it creates anything, and
 * takes cut-scene objects from the object manager into mManager. Update starts the cut-scene once
 * and then ticks mManager, which calls back here to change sound, hero visibility, HUD and the
 * active camera. The arrow's calls come in world units and are converted to and from the scene's.
 * The destructor undoes the set-up in an order that lets a playing cut-scene still reach these
 * services.
 */
#include "demo_cutscene.h"

#include "cutscene_component.h"
#include "demo_objects.h"
#include "demo_physics.h"
#include "game_action_hud.h"
#include "worlds/game_quest_world.h"
#include "game_sound.h"
#include "game_state.h"
#include "kqf/console.h"
#include "later_services.h"
#include "node_camera_view.h"
#include "object_manager.h"
#include "object_services.h"
#include "state_machine.h"
#include "text_manager.h"
#include "vertix/device.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_collision_queries.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace {

// The demo's objects live in the world's units under a node that shows them
// at the scene's scale (CDemoObjects); cameras and rays are the scene's.
Vec3 SceneToWorld(const Vec3& scene) {
    // The origin is in scene units, so it comes off before the division. With a scale of 0.5 and
    // an origin x of 100, scene x 150 becomes world x 100.
    const float scale = CDemoPhysics::kSceneScale;
    return Vec3((scene.x - CDemoPhysics::kWorldOrigin[0]) / scale,
                (scene.y - CDemoPhysics::kWorldOrigin[1]) / scale,
                (scene.z - CDemoPhysics::kWorldOrigin[2]) / scale);
}

// The exact inverse of SceneToWorld: scale first, then add the origin. With the same numbers world
// x 100 goes back to scene x 150. A change to one of the two needs the same change in the other.
Vec3 WorldToScene(const Vec3& world) {
    const float scale = CDemoPhysics::kSceneScale;
    return Vec3(world.x * scale + CDemoPhysics::kWorldOrigin[0],
                world.y * scale + CDemoPhysics::kWorldOrigin[1],
                world.z * scale + CDemoPhysics::kWorldOrigin[2]);
}

// The fallback text keeps a null string away from the console's %s.
const char* CameraName(vertix::scene::ISceneNode* node) {
    return node != nullptr ? node->getUID() : "(none)";
}

}  // namespace

CDemoCutscene::CDemoCutscene(CDemoObjects& objects, vertix::CKqfDevice* device)
    : TGameGlobal(this),
      mObjects(objects),
      mDevice(device),
      mManager(device != nullptr ? device->getFileSystem() : nullptr) {
    CCutsceneComponent::SetServices(this);
    CQuestGuideArrow::SetServices(this);
    CGameObjectManager& manager = objects.Manager();
    // Ownership of the object moves into mManager. The lambda holds `this`, so it must not stay in
    // the object manager after this object is gone. It is set before CreateObject below, so that
    // an object handed over during creation already has a taker.
    manager.adoptCutsceneObject = [this](std::unique_ptr<CGameObject> object) {
        mManager.Register(std::move(object));
    };
    const int32_t typeId = manager.GetTypeIdByName(kClass);
    // An unknown class stops at the first test and never reaches CreateObject. Either failure only
    // warns: the arrow is still made, and Update still tries to play the cut-scene and prints its
    // own warning if it can't.
    if (typeId == -1 || manager.CreateObject(typeId) == nullptr) {
        kqf::Console::Println("[game] warning: no %s class in gol.bin: the demo plays no cut-scene",
                              kClass);
    }
    // The record may be missing. The printed yaw is then 0, the same as for a record without a
    // turn.
    const CCutsceneInfo* info = mManager.FindInfo(kCutscene);
    kqf::Console::Println(
        "[game] cut-scenes: %zu registered, %zu in CutsceneInfo.bin; %s turned "
        "by %d degrees",
        mManager.RegisteredCount(), mManager.Info().size(), kCutscene,
        info != nullptr ? info->yaw : 0);

    // The quest arrow, pinned on the crate.
    mArrow = dynamic_cast<CQuestGuideArrow*>(
        manager.CreateObject(CQuestGuideArrow::kTypeId, ObjectClassRecords{}));
    // The crate is found by name among the objects that exist now, so it has to be created before
    // this object.
    CGameObject* crate = FindObjectNamed("crate");
    // The arrow is null when the creation failed or gave an object of another class. It gets the
    // crate's id and not its pointer.
    if (mArrow != nullptr && crate != nullptr) {
        mArrow->SetTarget(crate->id, 0, 0);
        kqf::Console::Println("[game] quest arrow %d points at the crate %d", mArrow->id,
                              crate->id);
    }
}

// Clear comes first, while the services are still installed and mManager is whole, because ending
// a cut-scene calls back into this object. Leaving it to mManager's own destructor would be too
// late: by then the service pointers are null.
CDemoCutscene::~CDemoCutscene() {
    // A cut-scene still playing gives the view, the hero and the sound back.
    mManager.Clear();
    // The hook captured `this` and would otherwise dangle. This reaches through mObjects, so the
    // demo's objects must outlive this one.
    mObjects.Manager().adoptCutsceneObject = nullptr;
    CCutsceneComponent::SetServices(nullptr);
    CQuestGuideArrow::SetServices(nullptr);
}

// Walks the ids and returns the first object whose names[0] matches, or null. Callers look the
// object up again on each use and keep no pointer, so an object removed in between simply isn't
// found.
CGameObject* CDemoCutscene::FindObjectNamed(const char* name) const {
    CGameObjectManager& manager = mObjects.Manager();
    const FixedString wanted(name);
    for (int32_t id : manager.IterateAll().ids) {
        CGameObject* object = manager.GetObject(id);
        if (object != nullptr && object->names[0] == wanted) {
            return object;
        }
    }
    return nullptr;
}

void CDemoCutscene::Update(int32_t deltaMs) {
    const uint32_t frame = vertix::CTimer::getFrameCount();
    // With >= the start is not lost when no step falls on the exact frame: a first step at frame
    // 45 starts it then. mStarted is set before the attempt, so a cut-scene that can't be played
    // is tried once and not on every step.
    if (!mStarted && frame >= kStartFrame) {
        mStarted = true;
        kqf::Console::Println("[game] frame %u: the cut-scene %s starts", frame, kCutscene);
        mManager.PlayByName(kCutscene, -1);
        if (!mManager.IsPlaying()) {
            kqf::Console::Println("[game] warning: the cut-scene %s could not be played",
                                  kCutscene);
        }
    }
    mManager.Update(deltaMs);
    // The end is seen as a change from playing to not playing between two steps. A cut-scene that
    // never started leaves mWasPlaying false, so no end is printed for it.
    const bool playing = mManager.IsPlaying();
    if (mWasPlaying && !playing) {
        kqf::Console::Println("[game] frame %u: the cut-scene %s ended", frame, kCutscene);
    }
    mWasPlaying = playing;
}

// --- What a cut-scene asks of the game ---

void CDemoCutscene::SetGroupVolume(const std::string& group, float volume) {
    // Without a sound manager the request is only printed, as in the three sound methods below.
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->SetGroupVolume(group.c_str(), false, volume, 0.0f);
    }
    kqf::Console::Println("[game] sound: group %s volume %g", group.c_str(),
                          static_cast<double>(volume));
}

void CDemoCutscene::StopGroup(const std::string& group, float fadeSeconds) {
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->StopGroup(group.c_str(), fadeSeconds);
    }
    kqf::Console::Println("[game] sound: group %s stopped (%s)", group.c_str(),
                          fadeSeconds < 0.0f ? "each its own fade" : "1 s fade");
}

void CDemoCutscene::SetAmbience(bool on) {
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->EnableAmbience(on);
    }
    kqf::Console::Println("[game] sound: ambience %s", on ? "on" : "off");
}

void CDemoCutscene::SetWindLayer(bool on) {
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->SetWindEnabled(on);
    }
    kqf::Console::Println("[game] sound: wind layer %s", on ? "on" : "off");
}

bool CDemoCutscene::HeroExists() const {
    return FindObjectNamed("character") != nullptr;
}

void CDemoCutscene::EnterCutscene() {
    if (CGameObject* hero = FindObjectNamed("character")) {
        hero->SetVisible(false);
        kqf::Console::Println("[game] hero stand-in \"character\" hidden");
    }
}

void CDemoCutscene::LeaveCutscene() {
    if (CGameObject* hero = FindObjectNamed("character")) {
        hero->SetVisible(true);
        kqf::Console::Println("[game] hero stand-in \"character\" shown");
    }
}

void CDemoCutscene::HudFadeIn(int32_t ms) {
    kqf::Console::Println("[game] HUD fade-in %d ms", ms);
    CGameActionHud::Get().FadeIn(ms);
}

void CDemoCutscene::HudFadeOut(int32_t ms) {
    kqf::Console::Println("[game] HUD fade-out %d ms", ms);
    CGameActionHud::Get().FadeOut(ms);
}

void CDemoCutscene::ClearDialoguePanel() {
    QuestDialogLines()->Clear();
}

// The demo has no camera view stack: the view on top is the scene manager's
// active camera.
void CDemoCutscene::PushView(CNodeCameraView& view) {
    // A view whose node is no camera leaves the active camera as it is and prints nothing. The
    // camera replaced here is not stored here; PopView asks mManager for it.
    vertix::scene::ICameraSceneNode* camera = AsCameraNode(view.GetNode());
    vertix::scene::CSceneManager* scene = GetSceneManager();
    if (camera != nullptr && scene != nullptr) {
        scene->setCurrentCamera(camera);
        kqf::Console::Println("[game] camera: the cut-scene's camera \"%s\" takes the view",
                              CameraName(camera));
    }
}

void CDemoCutscene::PopView() {
    // Only the one camera saved by mManager can come back, so nested views are not undone step by
    // step.
    vertix::scene::ICameraSceneNode* camera = AsCameraNode(mManager.GetSavedCamera());
    vertix::scene::CSceneManager* scene = GetSceneManager();
    if (camera != nullptr && scene != nullptr) {
        scene->setCurrentCamera(camera);
        kqf::Console::Println("[game] camera: the game camera \"%s\" is back", CameraName(camera));
    }
}

void CDemoCutscene::ReleaseVideoMemory() {}

// Null means that the scene could not be built. The warning is printed here, but the null is
// passed on and the caller has to handle it.
vertix::Ref<vertix::scene::ISceneNode> CDemoCutscene::ConstructScene(const std::string& file,
                                                                     CGameObject& owner) {
    vertix::video::IVideoDriver* driver = mDevice != nullptr ? mDevice->getVideoDriver() : nullptr;
    vertix::Ref<vertix::scene::ISceneNode> scene = ConstructCutsceneScene(driver, file, owner);
    if (scene == nullptr) {
        kqf::Console::Println("[game] warning: cannot build the cut-scene's scene %s",
                              file.c_str());
    }
    return scene;
}

vertix::scene::CSceneManager* CDemoCutscene::GetSceneManager() {
    return mDevice != nullptr ? mDevice->getSceneManager() : nullptr;
}

// --- What the quest arrow asks of the game ---

void CDemoCutscene::GetViewportSize(int32_t& width, int32_t& height) const {
    // Both sizes are written first, so that the caller reads 0 by 0 and not stale values when the
    // device, the driver or the screen target is missing.
    width = 0;
    height = 0;
    vertix::video::IVideoDriver* driver = mDevice != nullptr ? mDevice->getVideoDriver() : nullptr;
    vertix::video::IRenderTarget* screen =
        driver != nullptr ? driver->getScreenRenderTarget(0) : nullptr;
    if (screen != nullptr) {
        width = screen->getViewport().getWidth();
        height = screen->getViewport().getHeight();
    }
}

// The demo's loading screen stands in for the in-game screen.
bool CDemoCutscene::IsInGameScreenOnTop() const {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    return top != nullptr && (top->IsType(kStateHud) || top->IsType(kStateLoadingScreen));
}

void CDemoCutscene::ShowLabel(const std::string& text, int32_t x, int32_t y) {
    // Prints on a change of text only. A label that moves with the same text prints nothing, so
    // the position shown is that of the first call with that text.
    if (text != mLabel) {
        mLabel = text;
        kqf::Console::Println("[game] quest arrow label \"%s\" at (%d, %d)", text.c_str(), x, y);
    }
}

void CDemoCutscene::HideLabel() {
    // Clearing mLabel also lets the same text be printed again when the label returns.
    if (!mLabel.empty()) {
        mLabel.clear();
        kqf::Console::Println("[game] quest arrow label hidden");
    }
}

// Goes to mDevice directly, because GetSceneManager is not const and can't be called from here.
vertix::scene::ICameraSceneNode* CDemoCutscene::GetActiveCamera() const {
    vertix::scene::CSceneManager* scene = mDevice != nullptr ? mDevice->getSceneManager() : nullptr;
    return scene != nullptr ? scene->getActiveCamera() : nullptr;
}

bool CDemoCutscene::GetCameraPosition(Vec3& where) const {
    Vec3 scene;
    // The qualified name calls the base class's version, which works in scene units; an
    // unqualified call would recurse. On failure `where` keeps its old value.
    if (!IQuestArrowServices::GetCameraPosition(scene)) {
        return false;
    }
    where = SceneToWorld(scene);
    return true;
}

bool CDemoCutscene::IsInView(const Vec3& point) const {
    // The conversion runs the other way here: the arrow's world point goes to scene units before
    // the base class tests it against the camera.
    return IQuestArrowServices::IsInView(WorldToScene(point));
}

bool CDemoCutscene::ScreenToRay(int32_t x, int32_t y, Vec3& start, Vec3& end) const {
    vertix::scene::CSceneManager* scene = mDevice != nullptr ? mDevice->getSceneManager() : nullptr;
    vertix::scene::ICameraSceneNode* camera = GetActiveCamera();
    // On false `start` and `end` are left unwritten, so the caller must check the result before
    // using them.
    if (scene == nullptr || camera == nullptr || scene->getCollisionQueries() == nullptr) {
        return false;
    }
    const vertix::core::line3d<float> ray =
        scene->getCollisionQueries()->screenToRay(vertix::core::vector2d<int32_t>(x, y), camera);
    // Both ends are converted as points. The scale is the same on all three axes, so the ray still
    // passes through the same pixel.
    start = SceneToWorld(ray.start);
    end = SceneToWorld(ray.end);
    return true;
}

std::string CDemoCutscene::GetText(const std::string& section,
                                   const std::string& identifier) const {
    CTextManager* text = CTextManager::GetInstance();
    // Without a text manager the identifier itself is returned, so the label still has something
    // to show.
    return text != nullptr ? text->GetString(section.c_str(), identifier.c_str()) : identifier;
}
