// The loading screen: the boot over the game's managers, or (without the
// boot) what the game needs done once its managers exist. Until the world
// streams in, the scene it brings is the scene file of the mounted archives,
// built under the engine's scene manager, so that the game's own frame
// animates and draws it.
#include "loading_screen.h"

#include <json/value.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegateHost.h"

#include "GameDelegate/NativeAlerts.h"
#include "application.h"
#include "content.h"
#include "daily_goals_menu.h"
#include "daily_quest_manager.h"
#include "game.h"
#include "game_boot_host.h"
#include "game_collada_factory.h"
#include "game_demo.h"
#include "game_online_session.h"
#include "game_save_sections.h"
#include "game_scene_manager.h"
#include "game_trace.h"
#include "ingame_browser_bridge.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "loading_screens.h"
#include "movie_pictures.h"
#include "navigation_mesh.h"
#include "online_manager.h"
#include "online_retry.h"
#include "platform_bridge.h"
#include "save_game.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "streaming/world_streaming.h"
#include "sun_occlusion.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/material.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"
#include "world.h"
#include "worlds/game_daily_world.h"

namespace {

namespace collada = vertix::collada;
namespace scene = vertix::scene;

uint32_t CountMeshes(scene::ISceneNode* node) {
    uint32_t count = node->getType() == collada::kTypeColladaMesh ? 1 : 0;
    for (scene::ISceneNode* child : node->getChildren()) {
        count += CountMeshes(child);
    }
    return count;
}

// The meshes whose buffers lack a material the driver can draw with (one
// whose effect's shaders could not be made, say).
uint32_t CountMeshesWithoutMaterial(scene::ISceneNode* node) {
    uint32_t bare = 0;
    if (node->getType() == collada::kTypeColladaMesh) {
        vertix::Ref<collada::IColladaMesh> mesh =
            static_cast<collada::CMeshSceneNode*>(node)->getMesh();
        bool complete = mesh != nullptr && mesh->getBufferCount() != 0;
        for (uint32_t i = 0; complete && i < mesh->getBufferCount(); ++i) {
            vertix::Ref<vertix::video::CMaterial> material = mesh->getMaterial(i);
            complete = material != nullptr && material->getRenderer() != nullptr;
        }
        bare += complete ? 0 : 1;
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        bare += CountMeshesWithoutMaterial(child);
    }
    return bare;
}

void BootLine(const char* format, ...);

}  // namespace

void CLoadingScreen::BuildDemoScene(bool preload) {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    scene::CSceneManager* manager = device != nullptr ? device->getSceneManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    const char* const file = CLoadingScreen::kSceneFile;
    // An archive a build leaves out is skipped at start-up, and its scene
    // with it; a scene that is there must be built whole.
    vertix::io::CFileSystem* files = device->getFileSystem();
    if (files == nullptr || !files->fileExists(file)) {
        kqf::Console::Println("[game] no %s in the archives: the loading screen shows no scene",
                              file);
        return;
    }
    // The engine says why a scene or a material cannot be built. GL errors
    // of earlier frames (a screen too large for a framebuffer, say) are
    // drained first: they are logged as they are, and not the scene's.
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    if (auto* gl = dynamic_cast<vertix::video::CCommonGLDriverBase*>(driver)) {
        gl->checkGLError();
    }
    veld2::EngineErrorCapture capture;
    // The scene brings the light it is lit by, so the game's factory keeps
    // its light nodes.
    CParamBlock keepLights;
    keepLights.SetInt(FixedString128("FN_AllowLightSceneNode"), 1);
    SGameSceneBuild how;
    how.loadFlags = collada::kConstructSceneFromFileFlags;
    how.context = &keepLights;
    how.logLabel = "[game] loading screen";
    vertix::Ref<scene::ISceneNode> built = BuildGameScene(driver, file, how);
    vertix::Ref<collada::CRootSceneNode> root(dynamic_cast<collada::CRootSceneNode*>(built.get()));
    if (!root) {
        const std::string error = capture.FirstError();
        veld2::ReportContentFailure(file,
                                    error.empty() ? "no scene could be built from it" : error);
        return;
    }
    // A material that could not be made from its effect (a shader missing
    // from the bundle) would draw nothing, or wrongly: any error while the
    // scene was built fails the content. The null driver makes no materials.
    if (driver != nullptr && driver->getDriverType() != vertix::video::EDT_NULL) {
        const uint32_t bare = CountMeshesWithoutMaterial(root.get());
        const std::string error = capture.FirstError();
        if (bare != 0 || !error.empty()) {
            std::string why =
                bare != 0 ? std::to_string(bare) + " of its meshes have no material" : "";
            why += !why.empty() && !error.empty() ? ": " : "";
            veld2::ReportContentFailure(file, why + error);
            return;
        }
    }
    manager->getRootSceneNode()->addChild(root.get());
    scene::ISceneNode* cameraNode = root->findCamera("camera");
    const char* cameraName = "";
    if (cameraNode != nullptr && (cameraNode->getType() == collada::kTypeColladaCamera ||
                                  cameraNode->getType() == collada::kTypeColladaFreeCamera)) {
        auto* camera = static_cast<scene::ICameraSceneNode*>(
            static_cast<collada::CCameraSceneNode*>(cameraNode));
        manager->setCurrentCamera(camera);
        cameraName = camera->getUID();
    }
    const char* driverName = "the null driver";
    if (driver != nullptr) {
        switch (driver->getDriverType()) {
            case vertix::video::EDT_OGLES3:
                driverName = "OpenGL ES 3.0";
                break;
            case vertix::video::EDT_OGLES2:
                driverName = "OpenGL ES 2.0";
                break;
            case vertix::video::EDT_OGLES1:
                driverName = "OpenGL ES 1.1";
                break;
            default:
                break;
        }
    }
    kqf::Console::Println("[game] %s loaded: %u meshes, camera \"%s\"; drawn through %s",
                          CLoadingScreen::kSceneFile, CountMeshes(root.get()), cameraName,
                          driverName);
    if (preload) {
        const vertix::core::vector3df saved = CGameBootHost::SavedPlayerPosition();
        if (CGameBootHost::PlaceCameraAtSavedPosition(manager, saved)) {
            BootLine("preload 5: camera placed at the saved position (%.0f, %.0f, %.0f)",
                     double(saved.x), double(saved.y), double(saved.z));
        }
    }
    // The world (its physics) comes first and goes last: what lived in the
    // last one goes before it, and what lives in the new one is made after.
    CGame* game = CGame::GetInstance();
    IGameDemo* demo = game != nullptr ? game->Demo() : nullptr;
    if (demo != nullptr) {
        demo->LeaveWorld();
    }
    delete CWorld::GetInstance();
    // A level loads its objects and collision through its own steps. With
    // the boot the level loads later, through the level-loading screen: the
    // preload's world is the physics alone.
    const bool levelLater = game != nullptr && game->boot;
    const IGameDemo::SWorldLevel level =
        demo != nullptr && !levelLater ? demo->WorldLevel() : IGameDemo::SWorldLevel{};
    auto* world = level.name != nullptr ? new CWorld(level.name, level.hooks) : new CWorld();
    if (game != nullptr) {
        world->RequestDebugDraw(game->physicsDebug, game->navMeshDebug);
    }
    if (demo != nullptr) {
        demo->EnterWorld(device, *world);
    }
}

namespace {

// The boot's steps and notices are printed, as the player would see them
// happen, and traced.
__attribute__((format(printf, 1, 2))) void BootLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    kqf::Console::Println("[boot] %s", line);
    GameTrace("boot %s", line);
}

CSaveJsonSection* BootDocument() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &save->JsonSection() : nullptr;
}

CProfileSaveSection* Profile() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                           : nullptr;
}

void StoreBootValue(const char* key, const Json::Value& value) {
    if (CSaveJsonSection* document = BootDocument()) {
        document->SetValue(key, value);
        document->Save();
    }
}

const char* LoadingUiText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString("UI", id) : id;
}

// The popups' answers reach the boot of the loading screen that asked, and
// only while it is the current state: a late answer after the screen went
// finds no loading screen and is dropped.
CBootSequence* CurrentBoot() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    auto* loading = dynamic_cast<CLoadingScreen*>(top);
    return loading != nullptr ? loading->Boot() : nullptr;
}

void OnUpdatePromptAnswered(int32_t result, void* /*user*/) {
    BootLine("update prompt answered %d", result);
    if (CBootSequence* boot = CurrentBoot()) {
        boot->OnUpdatePromptResult(result);
    }
}

void OnNoticeAnswered(void* /*user*/) {
    BootLine("notice closed");
    if (CBootSequence* boot = CurrentBoot()) {
        boot->OnNoticeClosed();
    }
}

void OnCloudReminderAnswered(int32_t /*result*/, void* /*user*/) {
    BootLine("cloud reminder closed");
    if (CBootSequence* boot = CurrentBoot()) {
        boot->OnCloudReminderClosed();
    }
}

// The pending time outlives the loading screen that found it: it is sent
// until the server takes it, from the game's frames after a failure, with a
// pause growing from 1 s to 30 s between tries.
CRetriedRequest& PendingTimeRequest() {
    static CRetriedRequest request;
    return request;
}

void SendPendingTimeUntilTaken(int32_t value) {
    if (COnlineManager::GetInstance() == nullptr) {
        return;
    }
    PendingTimeRequest().Start(
        [value](COnlineManager::ResultCompletion done) {
            COnlineManager* online = COnlineManager::GetInstance();
            if (online == nullptr) {
                done(ONLINE_RESULT_OFFLINE);
                return;
            }
            online->SendPendingTime(value, [value, done = std::move(done)](int32_t result) {
                BootLine("pending time %d answered %d", value, result);
                done(result);
            });
        },
        [] { StoreBootValue(CGameBootHost::kPendingTimeKey, Json::Value(0)); },
        GameScreenClockMs());
}

}  // namespace

int64_t CGameBootHost::PauseCorrectedClockMs() {
    return GameScreenClockMs();
}

int64_t GameScreenClockMs() {
    CGame* game = CGame::GetInstance();
    // A run that repeats (fixed frame times) boots on the application's
    // frame clock, which it steps exactly, so the boot repeats as well.
    CApplication* app = CApplication::PeekInstance();
    if (app != nullptr && CApplication::GetLaunchOptions().fixedFrameMs > 0) {
        return static_cast<int64_t>(app->GetClockMs());
    }
    if (game == nullptr) {
        return kqf::GetMilliseconds();
    }
    // A pause under way counts as well as the finished ones, so the splash
    // and the online wait do not run out while the game is away.
    int64_t paused = game->totalPausedMs;
    if (game->pauseStartedAt != 0) {
        paused += game->NowMs() - game->pauseStartedAt;
    }
    return game->NowMs() - paused;
}

void CGameBootHost::BaseUpdate(int32_t deltaMs) {
    if (mScreen != nullptr) {
        mScreen->CMenuBase::Update(deltaMs);
    }
}

bool CGameBootHost::HasOnlineManager() {
    return COnlineManager::GetInstance() != nullptr;
}

int32_t CGameBootHost::UpdateState() {
    COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr ? online->UpdateState() : ONLINE_UPDATE_NONE;
}

bool CGameBootHost::IsLoginFinished() {
    COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr && online->IsLoginFinished();
}

int64_t CGameBootHost::ServerTime() {
    COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr ? online->ServerTime() : kqf::GetMilliseconds() / 1000;
}

bool CGameBootHost::AllSectionsReady() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save == nullptr || save->AllLoaded();
}

bool CGameBootHost::SaveFileExistedAtStart() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr && save->KeyFileExisted();
}

bool CGameBootHost::CloudCheckDone() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr && save->CloudCheckDone();
}

std::string CGameBootHost::StoredVersion() {
    CSaveJsonSection* document = BootDocument();
    const Json::Value value = document != nullptr ? document->GetValue(kVersionKey) : Json::Value();
    return value.isString() ? value.asString() : std::string();
}

void CGameBootHost::StoreVersion(const char* version) {
    StoreBootValue(kVersionKey, Json::Value(version));
}

int32_t CGameBootHost::LanguageIndex() {
    CProfileSaveSection* profile = Profile();
    return profile != nullptr ? profile->languageIndex : -1;
}

int64_t CGameBootHost::LastLaunchTime() {
    CSaveJsonSection* document = BootDocument();
    const Json::Value value =
        document != nullptr ? document->GetValue(kLastLaunchKey) : Json::Value();
    return value.isInt64() ? value.asInt64() : 0;
}

void CGameBootHost::SetLastLaunchTime(int64_t serverSeconds) {
    StoreBootValue(kLastLaunchKey, Json::Value(static_cast<Json::Int64>(serverSeconds)));
}

bool CGameBootHost::FirstTimeSectionFlag() {
    // A save without the flag is a new game's: the flag starts set.
    CSaveJsonSection* document = BootDocument();
    const Json::Value value =
        document != nullptr ? document->GetValue(kFirstTimeKey) : Json::Value();
    return value.isInt() ? value.asInt() != 0 : true;
}

void CGameBootHost::ClearFirstTimeSectionFlag() {
    StoreBootValue(kFirstTimeKey, Json::Value(0));
}

void CGameBootHost::ReloadOptions() {
    CSaveManager* save = CSaveManager::GetInstance();
    if (save != nullptr) {
        save->Section(SAVE_OPTIONS).Load();
    }
}

int32_t CGameBootHost::PendingTime() {
    CSaveJsonSection* document = BootDocument();
    const Json::Value value =
        document != nullptr ? document->GetValue(kPendingTimeKey) : Json::Value();
    return value.isInt() ? value.asInt() : 0;
}

void CGameBootHost::SendPendingTime(int32_t value) {
    SendPendingTimeUntilTaken(value);
}

void CGameBootHost::UpdateRetries() {
    PendingTimeRequest().Update(GameScreenClockMs());
}

bool CGameBootHost::IsPendingTimeSending() {
    return PendingTimeRequest().IsActive();
}

int32_t CGameBootHost::PendingTimeAttempts() {
    return PendingTimeRequest().Attempts();
}

bool CGameBootHost::GameFirstTime() {
    CGame* game = CGame::GetInstance();
    return game != nullptr && game->firstTime;
}

void CGameBootHost::SetGameFirstTime(bool firstTime) {
    if (CGame* game = CGame::GetInstance()) {
        game->firstTime = firstTime;
    }
}

void CGameBootHost::SetFirstLaunchToday(bool firstToday) {
    if (CGame* game = CGame::GetInstance()) {
        game->firstLaunchToday = firstToday;
    }
}

bool CGameBootHost::LowStorageWarningShowing() {
    CGame* game = CGame::GetInstance();
    return game != nullptr && game->notEnoughSpaceShown && SystemPopupShowing();
}

bool CGameBootHost::IsInternetReachable() {
    return ::IsInternetReachable();
}

bool CGameBootHost::IsDeviceLimitAlertShowing() {
    return ::IsDeviceLimitAlertShowing();
}

bool CGameBootHost::IsInGameBrowserShowing() {
    return promo::IsInGameBrowserOpen();
}

bool CGameBootHost::IsGiftAlertShowing() {
    return ::IsGiftAlertShowing();
}

void CGameBootHost::ShowDeviceLimitAlert() {
    BootLine("device limit alert");
    ::ShowDeviceLimitAlert();
}

bool CGameBootHost::PopupBusy() {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    return popups != nullptr && popups->IsShowing();
}

void CGameBootHost::ShowUpdatePrompt(bool required) {
    BootLine("update prompt (%s)", required ? "required" : "optional");
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(
            LoadingUiText("UI_Update_Tips"),
            required ? CSystemPopupManager::ButtonsOk : CSystemPopupManager::ButtonsYesNo,
            OnUpdatePromptAnswered, nullptr);
    }
}

void CGameBootHost::ShowAgeGate() {
    BootLine("age notice");
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowAgeGate(OnNoticeAnswered, nullptr);
    } else if (mScreen != nullptr && mScreen->Boot() != nullptr) {
        // Without popups nobody could close it: the boot goes on.
        mScreen->Boot()->OnNoticeClosed();
    }
}

void CGameBootHost::ShowVersionNotes() {
    BootLine("version notes");
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowUpdateTips(nullptr, "UI_Update1_Details", OnNoticeAnswered, nullptr);
    } else if (mScreen != nullptr && mScreen->Boot() != nullptr) {
        mScreen->Boot()->OnNoticeClosed();
    }
}

void CGameBootHost::ShowCloudReminder() {
    BootLine("cloud reminder");
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(LoadingUiText("UI_cloud_data_reminder"),
                               CSystemPopupManager::ButtonsOk, OnCloudReminderAnswered, nullptr);
    } else if (mScreen != nullptr && mScreen->Boot() != nullptr) {
        mScreen->Boot()->OnCloudReminderClosed();
    }
}

void CGameBootHost::OpenStorePage() {
    BootLine("store page");
    GetGameDelegateHost().OpenPromotionRedirect(1, "update");
}

bool CGameBootHost::EnsureVisualManager() {
    CVisualManager& visual = CVisualManager::Get();
    if (visual.IsInitialised()) {
        return false;
    }
    visual.Init();
    return true;
}

// The first level's support data, one sub-step a frame, before the level
// itself loads through the level-loading screen. The sun grid of sub-steps
// 2 and 3 is the one the streamed city of sub-step 5 samples.
void CGameBootHost::RunPreloadStep(int32_t subStep) {
    switch (subStep) {
        case 1:
            if (EnsureVisualManager()) {
                BootLine("preload 1: visual manager made and initialised");
            } else {
                BootLine("preload 1: visual manager ready");
            }
            break;
        case 2:
            AttachLevelSunOcclusion();
            break;
        case 3:
            LoadLevelSunOcclusion();
            break;
        case 4:
            LoadLevelOccluders();
            break;
        case 5:
            BootLine("preload 5");
            CLoadingScreen::BuildDemoScene(true);
            break;
        case 8:
            LoadLevelNavigationMesh();
            break;
        case 9:
            BootLine("preload 9");
            if (CQuestManager* quests = CQuestManager::GetInstance()) {
                quests->StartMissionProgress();
            }
            break;
        default:
            BootLine("preload %d", subStep);
            break;
    }
}

namespace {

constexpr const char* kLevelArchive = "level_01.zip";
constexpr const char* kLevelOccluders = "level_01.docc";
constexpr const char* kLevelSunOcclusion = "level_01.soc";
constexpr const char* kLevelNavigationList = "level_01_NavMesh.xml";

vertix::CKqfDevice* BootDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

// The level archive the level's support data comes from, mounted once. One
// that cannot be read at all ends the run with a line naming it; a game
// without a file system (a test's) has none and reads nothing.
bool MountLevelArchive(vertix::io::CFileSystem* files) {
    if (files == nullptr) {
        return false;
    }
    if (veld2::IsArchiveMounted(files, kLevelArchive)) {
        return true;
    }
    const std::string why = veld2::CheckContentZip(files, kLevelArchive);
    if (!why.empty()) {
        veld2::ReportContentFailure(kLevelArchive, why);
        return false;
    }
    return files->addZipArchive(kLevelArchive, false, true, 1);
}

}  // namespace

bool CGameBootHost::AttachSunOcclusion(CLayeredSceneManager* scene,
                                       vertix::io::CFileSystem* files) {
    const CVisualManager* visual = CVisualManager::GetInstance();
    const CParamBlock* shader =
        FindNamedParameter(visual != nullptr ? visual->GetNamedParameters() : nullptr, "Shader");
    int32_t on = 0;
    if (shader == nullptr || !shader->GetInt(FixedString128("SunOcclusion"), on) || on == 0) {
        return false;
    }
    // One grid for the run: a later level load, or one made before by
    // another owner, keeps the grid that exists.
    if (CSunOcclusion::Instance() != nullptr || scene == nullptr) {
        return false;
    }
    scene->AttachSunOcclusion(std::make_unique<CSunOcclusion>(files));
    return true;
}

void CGameBootHost::AttachLevelSunOcclusion() {
    vertix::CKqfDevice* device = BootDevice();
    auto* scene = device != nullptr ? dynamic_cast<CLayeredSceneManager*>(device->getSceneManager())
                                    : nullptr;
    if (AttachSunOcclusion(scene, device != nullptr ? device->getFileSystem() : nullptr)) {
        BootLine("preload 2: sun occlusion made");
    } else if (CSunOcclusion::Instance() != nullptr) {
        BootLine("preload 2: sun occlusion kept");
    } else {
        BootLine("preload 2: no sun occlusion");
    }
}

void CGameBootHost::LoadLevelSunOcclusion() {
    CSunOcclusion* sun = CSunOcclusion::Instance();
    if (sun == nullptr) {
        BootLine("preload 3: no sun occlusion");
        return;
    }
    vertix::CKqfDevice* device = BootDevice();
    if (!MountLevelArchive(device != nullptr ? device->getFileSystem() : nullptr)) {
        BootLine("preload 3: no level archive: sun grid empty");
        return;
    }
    // A missing or refused file leaves the grid empty: every point then
    // gets full sunlight, and the reader has said why.
    const bool loaded = sun->Load(kLevelSunOcclusion);
    sun->Tick(0);
    BootLine("preload 3: sun grid %s %s, %zu volumes", kLevelSunOcclusion,
             loaded ? "loaded" : "not loaded", sun->GetVolumes().size());
}

void CGameBootHost::LoadLevelOccluders() {
    vertix::CKqfDevice* device = BootDevice();
    auto* scene =
        device != nullptr ? dynamic_cast<CGameSceneManager*>(device->getSceneManager()) : nullptr;
    // Every level starts without the last one's occluders.
    if (scene != nullptr) {
        scene->occlusion.clear();
    }
    bool enabled = false;
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetBool("DynamicOcclusion", FixedString128("Enable"), enabled,
                          FixedString128("LevelSettings"));
    }
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    if (!MountLevelArchive(files) || scene == nullptr || !enabled) {
        BootLine("preload 4: no dynamic occluders");
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(kLevelOccluders);
    if (!file) {
        BootLine("preload 4: no %s: no dynamic occluders", kLevelOccluders);
    } else if (!scene->occlusion.load(file)) {
        BootLine("preload 4: %s refused: no dynamic occluders", kLevelOccluders);
    } else {
        BootLine("preload 4: %zu dynamic occluders from %s", scene->occlusion.getOccluderCount(),
                 kLevelOccluders);
    }
}

vertix::core::vector3df CGameBootHost::SavedPlayerPosition() {
    vertix::core::vector3df saved(CPositionSaveSection::kDefaultX, CPositionSaveSection::kDefaultY,
                                  CPositionSaveSection::kDefaultZ);
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        if (const auto* position =
                dynamic_cast<const CPositionSaveSection*>(&save->Section(SAVE_POSITION))) {
            saved = {position->x, position->y, position->z};
        }
    }
    return saved;
}

bool CGameBootHost::PlaceCameraAtSavedPosition(vertix::scene::CSceneManager* scene,
                                               const vertix::core::vector3df& saved) {
    scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return false;
    }
    // The target moves with the eye: the camera looks the way it did.
    const vertix::core::vector3df offset = saved - camera->getPosition();
    camera->setPosition(saved);
    camera->setTarget(camera->getTarget() + offset);
    camera->recomputeAbsoluteTransform(false, true);
    return true;
}

// Once the splash is over, every sub-step starts with the streaming's
// update around the hero's saved position, as a loading tick: it follows
// the camera and starts no streaming work of its own, which stays with the
// world step's ticks, and the sky box goes over the saved position.
void CGameBootHost::UpdateStreaming() {
    CWorldStreaming* streaming = CWorldStreaming::GetInstance();
    if (streaming == nullptr || !streaming->IsInitialised()) {
        return;
    }
    const vertix::core::vector3df saved = SavedPlayerPosition();
    if (!mStreamingFollowed) {
        mStreamingFollowed = true;
        BootLine("streaming follows the saved position (%.0f, %.0f, %.0f)", double(saved.x),
                 double(saved.y), double(saved.z));
    }
    streaming->Update(saved, false);
}

void CGameBootHost::LoadLevelNavigationMesh() {
    CNavMesh* mesh = CNavMesh::GetInstance();
    if (mesh->Load(kLevelNavigationList)) {
        BootLine("preload 8: navigation mesh: %d tiles from %s", mesh->GetTileCount(),
                 kLevelNavigationList);
    } else {
        BootLine("preload 8: navigation mesh: %d tiles from %s, %s", mesh->GetTileCount(),
                 kLevelNavigationList, mesh->LastError().c_str());
    }
}

void CGameBootHost::SendPromotionGameInfo() {
    GetGameDelegateHost().SendPromotionGameInfo(false);
}

void CGameBootHost::SetPendingLaunchRecord(int64_t serverTime, bool firstTime) {
    BootLine("launch record left for the next CRM check");
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->SetPendingLaunchRecord({serverTime, firstTime, false});
    }
}

void CGameBootHost::RefreshDailyQuests() {
    BootLine("daily quests refresh");
    CDailyQuestManager::GetInstance().CheckDay();
}

void CGameBootHost::TrackLaunch(bool firstTime) {
    BootLine("launch tracked (%s)", firstTime ? "first time" : "not the first time");
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->TrackLaunch(firstTime, false);
    }
}

void CGameBootHost::LoadDailyQuestTable() {
    BootLine("daily quest table");
    CDailyQuestManager::GetInstance().LoadConfig();
    CDailyGoalsMenu::SetSource(&GameDailyGoalsSource());
}

void CGameBootHost::DropPendingLanguageTracking() {
    CMainMenu::PendingLanguageTracking() = false;
}

void CGameBootHost::ChangeToMainMenu() {
    BootLine("main menu");
    if (mScreen != nullptr) {
        mScreen->ChangeScreen(new CMainMenu(0), true);
    }
}

void CGameBootHost::RestartLogin() {
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->RestartLogin();
    }
}

void CGameBootHost::SetCloudUploadPending() {
    StoreBootValue(kUploadPendingKey, Json::Value(1));
}

void CGameBootHost::SetProgressText(const char* text) {
    if (mProgressText == text) {
        return;
    }
    mProgressText = text;
    CSwfMovie* movie = mScreen != nullptr ? mScreen->GetMovie() : nullptr;
    if (movie != nullptr) {
        swf::CharacterHandle field = movie->FindCharacter("Loading.Loading._txt");
        if (field.isValid()) {
            field.setText(text);
        }
    }
}

CLoadingScreen::CLoadingScreen(int32_t entryMode) : mEntryMode(entryMode) {
    SetScreenType(kStateLoadingScreen);
    CGame* game = CGame::GetInstance();
    if (game != nullptr && game->boot) {
        mHost = std::make_unique<CGameBootHost>(this);
        mBoot = std::make_unique<CBootSequence>(*mHost, GetDeviceModelName());
    }
}

CLoadingScreen::~CLoadingScreen() {
    if (mSplash != nullptr) {
        mSplash->drop();
        mSplash = nullptr;
    }
}

int32_t CLoadingScreen::OnEnter() {
    if (mBoot == nullptr) {
        ShowFirstLoadUnpackMessage(false);
    }
    if (CBootObject::GetInstance() == nullptr) {
        new CBootObject();
    }
    // The run's first play-time upload, when time is still unreported.
    CSaveManager* save = CSaveManager::GetInstance();
    auto* playTime = save != nullptr
                         ? dynamic_cast<CPlayTimeSaveSection*>(&save->Section(SAVE_PLAYTIME))
                         : nullptr;
    COnlineManager* online = COnlineManager::GetInstance();
    if (playTime != nullptr && playTime->playTimeSeconds != 0 && online != nullptr) {
        online->UploadPlayTime(playTime->playTimeSeconds, [](int32_t result) {
            if (CGame* game = CGame::GetInstance()) {
                game->OnPlayTimeUploaded(result);
            }
        });
    }
    if (mBoot == nullptr) {
        if (mEntryMode == 0) {
            BuildDemoScene();
        }
        return 0;
    }
    auto* screen = new CLoadingSwfScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    swf::registerNativeFunction("FSCommand", FScommandCallback);
    CSwfMovie::ClearTextRefreshDone();
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    vertix::video::CTextureManager* textures =
        driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures != nullptr && mSplash == nullptr) {
        boost::intrusive_ptr<vertix::video::ITexture> splash =
            textures->getTexture(kSplashPicture, nullptr);
        if (splash) {
            // One level, sampled linearly: the splash is drawn at the
            // screen's width and has no smaller levels to blend.
            splash->setMinFilter(vertix::video::ETFT_LINEAR);
            mSplash = splash.get();
            mSplash->grab();
        }
    }
    mBoot->Enter();
    ShowFirstLoadUnpackMessage(false);
    CMainMenu::ReportedLanguage() = -1;
    kqf::Console::Println("[boot] loading screen: splash %s, %d ms", mSplash ? "shown" : "missing",
                          mBoot->SplashTimeMs());
    return 1;
}

void CLoadingScreen::OnExit() {
    CMenuBase::OnExit();
    if (mSplash != nullptr) {
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::video::IVideoDriver* driver =
            device != nullptr ? device->getVideoDriver() : nullptr;
        if (driver != nullptr && driver->getTextureManager() != nullptr) {
            boost::intrusive_ptr<vertix::video::ITexture> held(mSplash);
            driver->getTextureManager()->removeTexture(held);
        }
        mSplash->drop();
        mSplash = nullptr;
    }
}

void CLoadingScreen::OnResume() {
    if (mBoot == nullptr) {
        CMenuBase::OnResume();
        return;
    }
    CMenuBase::OnResume();
    CTextManager* texts = CTextManager::GetInstance();
    const std::string logo =
        CBootSequence::LoadingLogoName(texts != nullptr ? texts->GetLanguage() : 0);
    // Without the language's logo the movie keeps its own.
    ReplaceMovieBitmap(GetMovie(), kLogoBitmap, logo);
}

bool CLoadingScreen::OnEvent(kqf::CoreEvent& event) {
    if (mBoot == nullptr) {
        return CMenuBase::OnEvent(event);
    }
    if (mBoot->SplashTimeMs() <= 0) {
        CMenuBase::OnEvent(event);
    }
    return false;
}

void CLoadingScreen::Update(int32_t deltaMs) {
    if (mBoot == nullptr) {
        CMenuBase::Update(deltaMs);
        return;
    }
    const int32_t before = mBoot->Step();
    mBoot->Update(deltaMs);
    if (mBoot->Step() != before) {
        // The login's end is printed where the boot takes it, not when the
        // answer happens to arrive, so that a run prints the same lines.
        if (before == 13) {
            LoginGivenUp() = !mHost->IsLoginFinished();
            BootLine("%s", mHost->IsLoginFinished() ? "logged in to the game server"
                                                    : "no login: the online wait ran out");
        }
        BootLine("step %d", mBoot->Step());
    }
    MarkHandOver();
}

int32_t CLoadingScreen::NoticeUp() {
    const CStateMachine& machine = CStateMachine::GetGlobal();
    if (machine.GetPendingPushCount() != 0) {
        return 0;
    }
    const CBootSequence* boot = CurrentBoot();
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (boot == nullptr || popups == nullptr) {
        return 0;
    }
    if (boot->Step() == 8 && popups->IsAgeGateShown()) {
        return 1;
    }
    return boot->Step() == 10 && popups->IsUpdateTipsShown() ? 2 : 0;
}

bool& CLoadingScreen::LoginGivenUp() {
    static bool givenUp = false;
    return givenUp;
}

void CLoadingScreen::MarkHandOver() {
    // Until this boot hands over to the main menu the macros' "boot.settled"
    // is held, also when an earlier boot had handed over: a session that
    // replaced the save started this one again.
    SetBootHandedOver(mBoot->Step() >= 15);
}

void CLoadingScreen::Render() {
    if (mBoot == nullptr) {
        return;
    }
    if (!mBoot->IsSplashShowing()) {
        CMenuBase::Render();
        return;
    }
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    // The game's frame has begun the scene: the splash covers it whole.
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSizeLandscape(width, height);
    // The colour word is A, R, G, B from the top byte down; the engine's
    // colour keeps red in its low byte.
    const uint32_t word = CBootSequence::kSplashColour;
    const vertix::video::SColor colour((word >> 16) & 0xFFu, (word >> 8) & 0xFFu, word & 0xFFu,
                                       word >> 24);
    driver->enter2DMode();
    driver->draw2DRectangle(colour, vertix::core::rect<int32_t>(0, 0, width, height), nullptr);
    if (mSplash != nullptr) {
        const auto textureW = static_cast<int32_t>(mSplash->getWidth());
        const auto textureH = static_cast<int32_t>(mSplash->getHeight());
        const CBootSequence::Rect r = CBootSequence::SplashRect(width, height, textureW, textureH);
        const vertix::core::rect<int32_t> destination(
            static_cast<int32_t>(r.x0), static_cast<int32_t>(r.y0), static_cast<int32_t>(r.x1),
            static_cast<int32_t>(r.y1));
        const vertix::core::rect<int32_t> source(0, 0, textureW, textureH);
        driver->draw2DTexture(mSplash, destination, source, nullptr, nullptr, true);
    }
    driver->leave2DMode();
}

void CLoadingScreen::OnCommand(const char* command, const char* argument) {
    const char* centre = CBootSequence::SelectedDataCenter(command, argument);
    if (centre == nullptr) {
        return;
    }
    kqf::Console::Println("[boot] data centre %s", centre);
    if (CGame* game = CGame::GetInstance()) {
        game->selectedDataCenter = centre;
    }
}
