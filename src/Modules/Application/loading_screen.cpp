// The loading screen's boot sequence: what the game needs done once its
// managers exist. Until the world streams in, the scene it brings is the
// scene file of the mounted archives, built under the engine's scene
// manager, so that the game's own frame animates and draws it.
#include <functional>
#include <string>
#include <vector>

#include "application.h"
#include "content.h"
#include "demo_city.h"
#include "demo_cutscene.h"
#include "demo_level.h"
#include "demo_objects.h"
#include "demo_physics.h"
#include "game.h"
#include "game_collada_factory.h"
#include "game_save_sections.h"
#include "game_scene_manager.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "online_manager.h"
#include "save_game.h"
#include "settings_manager.h"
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
#include "vertix/video/video_driver.h"
#include "world.h"

namespace {

constexpr const char* kLevelOccluderFile = "level_01.docc";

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

// The streamed city and its flying camera; none when it can't be streamed.
void BuildCity(vertix::CKqfDevice* device, bool follow = false) {
    auto* city = new CDemoCity();
    if (!city->Build(device, follow)) {
        DeleteGameGlobal<CDemoCity>();
    }
}

// The level's dynamic occluders: the game scene manager's are cleared for
// every level and loaded from "level_01.docc" (in the mounted level archive)
// when the level settings enable "DynamicOcclusion".
void LoadLevelOccluders(vertix::CKqfDevice* device) {
    auto* scene = dynamic_cast<CGameSceneManager*>(device->getSceneManager());
    if (scene == nullptr) {
        return;
    }
    scene->occlusion.clear();
    bool enabled = false;
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetBool("DynamicOcclusion", FixedString128("Enable"), enabled,
                          FixedString128("LevelSettings"));
    }
    vertix::io::CFileSystem* files = device->getFileSystem();
    if (!enabled || files == nullptr) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(kLevelOccluderFile);
    if (!file) {
        kqf::Console::Println("[game] level: no %s: no dynamic occluders", kLevelOccluderFile);
        return;
    }
    if (scene->occlusion.load(file)) {
        kqf::Console::Println("[game] level: %zu dynamic occluders from %s",
                              scene->occlusion.getOccluderCount(), kLevelOccluderFile);
    }
}

// The level archive the city and the level load from. One that cannot be
// read at all fails the run, instead of sixteen load steps on nothing;
// damaged members of a readable one are refused by their own readers.
bool LevelArchiveReadable(vertix::CKqfDevice* device) {
    const std::string archive = std::string(CDemoLevel::kLevelName) + ".zip";
    const std::string why = veld2::CheckContentZip(device->getFileSystem(), archive.c_str());
    if (!why.empty()) {
        veld2::ReportContentFailure(archive, why);
        return false;
    }
    return true;
}

// The level demo: the streamed city under the game camera's follow mode,
// then the level through the world's load steps.
void BuildLevel(vertix::CKqfDevice* device, const std::string& fogPng) {
    DeleteGameGlobal<CDemoCity>();
    if (!LevelArchiveReadable(device)) {
        return;
    }
    BuildCity(device, true);
    auto* level = new CDemoLevel(fogPng);
    const CGame* game = CGame::GetInstance();
    if (game != nullptr && game->enemyFight) {
        level->PlayEnemyFight(game->ringPng);
    }
    if (game != nullptr && game->bossFight) {
        level->PlayBossFight();
    }
    if (game != nullptr && game->traffic) {
        level->PlayTraffic(game->chase);
    }
    if (game != nullptr && game->demoEffects) {
        level->PlayDemoEffects();
    }
    if (!level->Load(device, *CWorld::GetInstance())) {
        DeleteGameGlobal<CDemoLevel>();
        return;
    }
    LoadLevelOccluders(device);
}

void BuildScene() {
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
    // The level's world (its physics) comes first and goes last.
    DeleteGameGlobal<CDemoLevel>();
    DeleteGameGlobal<CDemoCutscene>();
    DeleteGameGlobal<CDemoPhysics>();
    DeleteGameGlobal<CDemoObjects>();
    delete CWorld::GetInstance();
    CGame* game = CGame::GetInstance();
    const bool levelDemo = game != nullptr && game->levelDemo;
    if (levelDemo) {
        // The level loads its objects and collision through its own steps;
        // the scene's demo objects stay out of it.
        auto* world = new CWorld(CDemoLevel::kLevelName, &CDemoLevel::Hooks());
        world->RequestDebugDraw(game->physicsDebug, game->navMeshDebug);
        BuildLevel(device, game->fogPng);
        return;
    }
    auto* world = new CWorld();
    if (game != nullptr) {
        world->RequestDebugDraw(game->physicsDebug, game->navMeshDebug);
    }
    // The demo's objects stand on the scene's ground.
    auto* objects = new CDemoObjects(manager->getRootSceneNode());
    std::string names;
    for (const std::string& name : objects->CreateFromTable()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    kqf::Console::Println("[game] objects placed: %s", names.empty() ? "none" : names.c_str());
    // A dozen crates and balls of the class library fall onto the ground.
    objects->CreateFromClassLibrary();
    // The class library's cut-scene object and the quest arrow on the crate;
    // the city flight keeps its own camera, so it plays no cut-scene.
    if (game == nullptr || !game->cityFlight) {
        new CDemoCutscene(*objects, device);
    }
    // The physics test block and its walkers, beside the objects.
    DeleteGameGlobal<CDemoPhysics>();
    auto* physics = new CDemoPhysics();
    if (physics->Build(driver, manager->getRootSceneNode())) {
        kqf::Console::Println("[game] physics test block: %zu characters walking",
                              physics->CharacterCount());
    }
    // The level-support step: the streamed city and its flying camera.
    DeleteGameGlobal<CDemoCity>();
    if (game != nullptr && game->cityFlight && LevelArchiveReadable(device)) {
        BuildCity(device);
    }
}

}  // namespace

int32_t CLoadingScreen::OnEnter() {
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
    if (mEntryMode == 0) {
        BuildScene();
    }
    return 0;
}
