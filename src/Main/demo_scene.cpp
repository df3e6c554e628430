/*
 * Builds a scene tree from the scene file, hangs it under the scene manager's root and draws it
 * frame by frame. Init sets mScene and mRoot early but mDriver only after every mesh has proved to
 * have a material, so a null mDriver means that the engine isn't drawing. Draw reads it that way
 * and returns false, which tells the caller to fill the screen itself. Release undoes Init, also
 * when Init fails halfway.
 */
#include "demo_scene.h"

#include <cmath>
#include <string>
#include <vector>

#include "content.h"
#include "kqf/console.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/material.h"

namespace veld2 {

namespace collada = vertix::collada;
namespace scene = vertix::scene;
namespace video = vertix::video;

namespace {

// The camera the scene file names, by its UID.
constexpr const char* kCameraId = "camera";

// Walks the tree depth first, the start node included, and lists a parent before its children. The
// nodes are borrowed: the list is good only while the tree stands.
void collectMeshes(scene::ISceneNode* node, std::vector<scene::ISceneNode*>& meshes) {
    if (node->getType() == collada::kTypeColladaMesh) {
        meshes.push_back(node);
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        collectMeshes(child, meshes);
    }
}

}  // namespace

std::vector<scene::ISceneNode*> DemoScene::Meshes() const {
    std::vector<scene::ISceneNode*> meshes;
    if (mRoot) {
        collectMeshes(mRoot.get(), meshes);
    }
    return meshes;
}

uint32_t DemoScene::MeshesWithoutMaterial() const {
    uint32_t bare = 0;
    for (scene::ISceneNode* node : Meshes()) {
        // The cast relies on collectMeshes, which lets through only nodes of the mesh type.
        vertix::Ref<collada::IColladaMesh> mesh =
            static_cast<collada::CMeshSceneNode*>(node)->getMesh();
        // A mesh without buffers counts as bare too. The loop stops at the first buffer lacking a
        // material or renderer, so a mesh adds at most 1 however many of its buffers are
        // incomplete.
        bool complete = mesh != nullptr && mesh->getBufferCount() != 0;
        for (uint32_t i = 0; complete && i < mesh->getBufferCount(); ++i) {
            vertix::Ref<video::CMaterial> material = mesh->getMaterial(i);
            complete = material != nullptr && material->getRenderer() != nullptr;
        }
        bare += complete ? 0 : 1;
    }
    return bare;
}

bool DemoScene::Init(video::IVideoDriver* driver, scene::CSceneManager* sceneManager) {
    if (sceneManager == nullptr) {
        ReportContentFailure(kSceneFile, "the engine has no scene manager");
        return false;
    }
    // The engine says why a scene or a material cannot be built.
    EngineErrorCapture capture;
    vertix::Ref<collada::CRootSceneNode> root =
        collada::constructSceneFromFile(driver, kSceneFile, nullptr);
    if (!root) {
        const std::string error = capture.FirstError();
        ReportContentFailure(kSceneFile, error.empty() ? "no scene could be built from it" : error);
        return false;
    }
    mScene = sceneManager;
    mRoot = root;
    mAnimatedTime = 0.0f;
    mScene->getRootSceneNode()->addChild(root.get());
    scene::ISceneNode* cameraNode = root->findCamera(kCameraId);
    scene::ICameraSceneNode* camera = nullptr;
    // The type is checked before the cast, since findCamera returns a plain scene node. If neither
    // type fits, the manager's current camera is left alone and the line below prints an empty
    // name.
    if (cameraNode != nullptr && (cameraNode->getType() == collada::kTypeColladaCamera ||
                                  cameraNode->getType() == collada::kTypeColladaFreeCamera)) {
        camera = static_cast<scene::ICameraSceneNode*>(
            static_cast<collada::CCameraSceneNode*>(cameraNode));
        mScene->setCurrentCamera(camera);
    }
    const auto meshCount = static_cast<uint32_t>(Meshes().size());
    kqf::Console::Println("[demo] %s loaded: %u meshes, camera \"%s\"", kSceneFile, meshCount,
                          camera != nullptr ? camera->getUID() : "");

    // No driver at all is treated like the null driver. Init then succeeds with mDriver still
    // null.
    const video::E_DRIVER_TYPE type = driver != nullptr ? driver->getDriverType() : video::EDT_NULL;
    if (type == video::EDT_NULL) {
        kqf::Console::Println(
            "[demo] the null driver draws nothing: the screen is cleared directly");
        return true;
    }
    const char* const driverName = type == video::EDT_OGLES3   ? "OpenGL ES 3.0"
                                   : type == video::EDT_OGLES2 ? "OpenGL ES 2.0"
                                                               : "OpenGL ES 1.1";
    // The file's own materials draw the meshes (its effect has a profile for
    // each kind of driver). A material that could not be made from its effect
    // (a shader missing from the bundle, say) would draw nothing, or wrongly:
    // any error while the scene was built fails the content.
    const uint32_t bare = MeshesWithoutMaterial();
    // The capture has been in place since before the file was read, so this is the first error of
    // the whole build. It joins the count as in "2 of its meshes have no material: REASON"; with
    // only one of the two there is no colon.
    const std::string error = capture.FirstError();
    if (bare != 0 || !error.empty()) {
        std::string why = bare != 0 ? std::to_string(bare) + " of its meshes have no material" : "";
        why += !why.empty() && !error.empty() ? ": " : "";
        ReportContentFailure(kSceneFile, why + error);
        // The tree already hangs in the scene manager and has to come out again. mDriver isn't set
        // yet, so Release leaves the driver alone.
        Release();
        return false;
    }
    mDriver = driver;
    kqf::Console::Println("[demo] drawing through the %s driver with the scene file's materials",
                          driverName);
    return true;
}

void DemoScene::Release() {
    if (mDriver != nullptr) {
        // The driver lets go of its current material before the scene that owns it is cleared.
        // Every pointer is null afterwards, so a second call does nothing.
        mDriver->setMaterial(nullptr);
    }
    if (mScene) {
        mScene->clear();
    }
    mRoot = nullptr;
    mScene = nullptr;
    mDriver = nullptr;
}

bool DemoScene::Draw(float t) {
    if (!mScene) {
        return false;
    }
    if (mDriver != nullptr) {
        mDriver->beginScene(0);
        // Green moves between 26 and 76, so it can't go negative before the cast to unsigned.
        mDriver->setClearColor(
            video::SColor(26, static_cast<uint32_t>(51 + 25 * std::sin(t)), 102, 255));
        mDriver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    }
    // The scene's animators (the turntable's player among them) advance by
    // the time since the previous frame, not by the time since the start.
    const float step = t > mAnimatedTime ? t - mAnimatedTime : 0.0f;
    // The clock never runs back: an earlier t gives a step of 0 and keeps the later time. Going
    // from 1.25 to 1.5 gives a step of 0.25, passed on as 250 milliseconds.
    mAnimatedTime = t > mAnimatedTime ? t : mAnimatedTime;
    mScene->advanceAnimation(0, step * 1000.0f);
    mScene->drawFrame();
    // Without a driver the animators have still moved on, but the picture is left to the caller.
    if (mDriver == nullptr) {
        return false;
    }
    mDriver->endScene();
    return true;
}

}  // namespace veld2
