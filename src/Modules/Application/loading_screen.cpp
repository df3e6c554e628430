// The loading screen's boot sequence: what the game needs done once its
// managers exist. Until the world streams in, the scene it brings is the
// scene file of the mounted archives, built under the engine's scene
// manager, so that the game's own frame animates and draws it.
#include <functional>
#include <vector>

#include "application.h"
#include "game.h"
#include "game_save_sections.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "online_manager.h"
#include "save_game.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/device.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/video_driver.h"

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

void BuildScene() {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    scene::CSceneManager* manager = device != nullptr ? device->getSceneManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    vertix::Ref<collada::CRootSceneNode> root = collada::constructSceneFromFile(
        device->getVideoDriver(), CLoadingScreen::kSceneFile, nullptr);
    if (!root) {
        kqf::Console::Println("[game] %s could not be loaded from the archives",
                              CLoadingScreen::kSceneFile);
        return;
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
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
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
