// The loading screen's boot sequence: what the game needs done once its
// managers exist. Until the world streams in, the scene it brings is the
// scene file of the mounted archives, built under the engine's scene
// manager, so that the game's own frame animates and draws it.
#include <string>

#include "GameDelegate/NativeAlerts.h"
#include "application.h"
#include "content.h"
#include "game.h"
#include "game_collada_factory.h"
#include "game_demo.h"
#include "game_save_sections.h"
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
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"
#include "world.h"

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
    // The world (its physics) comes first and goes last: what lived in the
    // last one goes before it, and what lives in the new one is made after.
    CGame* game = CGame::GetInstance();
    IGameDemo* demo = game != nullptr ? game->Demo() : nullptr;
    if (demo != nullptr) {
        demo->LeaveWorld();
    }
    delete CWorld::GetInstance();
    const IGameDemo::SWorldLevel level =
        demo != nullptr ? demo->WorldLevel() : IGameDemo::SWorldLevel{};
    // A level loads its objects and collision through its own steps.
    auto* world = level.name != nullptr ? new CWorld(level.name, level.hooks) : new CWorld();
    if (game != nullptr) {
        world->RequestDebugDraw(game->physicsDebug, game->navMeshDebug);
    }
    if (demo != nullptr) {
        demo->EnterWorld(device, *world);
    }
}

}  // namespace

int32_t CLoadingScreen::OnEnter() {
    ShowFirstLoadUnpackMessage(false);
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
