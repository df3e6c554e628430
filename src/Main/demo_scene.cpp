#include "demo_scene.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "kqf/console.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/geometry_creator.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/shader_manager.h"

namespace veld2 {

namespace collada = vertix::collada;
namespace scene = vertix::scene;
namespace video = vertix::video;

namespace {

// The camera the scene file names, by its UID.
constexpr const char* kCameraId = "camera";

void collectMeshes(scene::ISceneNode* node, std::vector<scene::ISceneNode*>& meshes) {
    if (node->getType() == collada::kTypeColladaMesh) {
        meshes.push_back(node);
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        collectMeshes(child, meshes);
    }
}

// The meshes' colours, given in the order the scene lists the meshes.
const video::SColor kPalette[] = {
    video::SColor(230, 120, 30, 255),
    video::SColor(60, 180, 220, 255),
    video::SColor(200, 60, 140, 255),
    video::SColor(120, 210, 80, 255),
};

}  // namespace

void DemoScene::BuildRenderer(video::IVideoDriver* driver, vertix::Ref<video::IShader> shader,
                              video::SShaderParameterDef color) {
    // One technique of one pass whose colour parameter the driver binds to
    // the shader's parameter of the same name.
    color.valueType = video::ESPVT_COLOR;
    color.arraySize = 1;
    color.offset = 0;
    const uint8_t type = color.type;
    std::vector<video::SShaderParameterDef> definitions{std::move(color)};
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = std::move(shader);
    video::buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
    mRenderer = vertix::Ref<video::CMaterialRenderer>(
        new video::CMaterialRenderer({technique}, {type}, nullptr));
    mRenderer->setParameterDefinitions(std::move(definitions));
}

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
        vertix::Ref<collada::IColladaMesh> mesh =
            static_cast<collada::CMeshSceneNode*>(node)->getMesh();
        bool complete = mesh != nullptr && mesh->getBufferCount() != 0;
        for (uint32_t i = 0; complete && i < mesh->getBufferCount(); ++i) {
            vertix::Ref<video::CMaterial> material = mesh->getMaterial(i);
            complete = material != nullptr && material->getRenderer() != nullptr;
        }
        bare += complete ? 0 : 1;
    }
    return bare;
}

uint32_t DemoScene::PaintMeshes() {
    uint32_t painted = 0;
    for (scene::ISceneNode* node : Meshes()) {
        vertix::Ref<collada::IColladaMesh> mesh =
            static_cast<collada::CMeshSceneNode*>(node)->getMesh();
        if (mesh == nullptr) {
            continue;
        }
        const video::SColor color = kPalette[painted % std::size(kPalette)];
        vertix::Ref<video::CMaterial> material(new video::CMaterial(mRenderer, 0));
        material->setParameter(0, 0, color);
        for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
            // The fixed-function pipeline colours by the vertices' colours
            // where the shapes have them: they take the material's colour.
            vertix::Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(i);
            scene::SGeometryStream position;
            scene::SGeometryStream colors;
            if (scene::mapGeometryStreams(*buffer, &position, nullptr, nullptr, &colors,
                                          video::EBMA_READ_WRITE)) {
                for (uint32_t v = 0; colors.data != nullptr && v < buffer->vertexCount; ++v) {
                    std::memcpy(colors.data + static_cast<size_t>(v) * colors.stride, &color.color,
                                sizeof color.color);
                }
                buffer->streams->begin()->buffer->unmap();
            }
            mesh->setMaterial(i, material,
                              video::CMaterialVertexAttributeMap::allocate(
                                  mRenderer, mesh->getBuffer(i)->streams.get()));
        }
        mMaterials.push_back(std::move(material));
        ++painted;
    }
    return painted;
}

bool DemoScene::Init(video::IVideoDriver* driver, scene::CSceneManager* sceneManager) {
    if (sceneManager == nullptr) {
        kqf::Console::Println("[demo] the engine has no scene manager: nothing is drawn");
        return false;
    }
    vertix::Ref<collada::CRootSceneNode> root =
        collada::constructSceneFromFile(driver, kSceneFile, nullptr);
    if (!root) {
        kqf::Console::Println("[demo] %s could not be loaded from demo.zip", kSceneFile);
        return false;
    }
    mScene = sceneManager;
    mRoot = root;
    mAnimatedTime = 0.0f;
    mScene->getRootSceneNode()->addChild(root.get());
    scene::ISceneNode* cameraNode = root->findCamera(kCameraId);
    scene::ICameraSceneNode* camera = nullptr;
    if (cameraNode != nullptr && (cameraNode->getType() == collada::kTypeColladaCamera ||
                                  cameraNode->getType() == collada::kTypeColladaFreeCamera)) {
        camera = static_cast<scene::ICameraSceneNode*>(
            static_cast<collada::CCameraSceneNode*>(cameraNode));
        mScene->setCurrentCamera(camera);
    }
    const auto meshCount = static_cast<uint32_t>(Meshes().size());
    kqf::Console::Println("[demo] %s loaded: %u meshes, camera \"%s\"", kSceneFile, meshCount,
                          camera != nullptr ? camera->getUID() : "");

    const video::E_DRIVER_TYPE type = driver != nullptr ? driver->getDriverType() : video::EDT_NULL;
    if (type == video::EDT_NULL) {
        kqf::Console::Println(
            "[demo] the null driver draws nothing: the screen is cleared directly");
        return true;
    }
    const char* const driverName = type == video::EDT_OGLES3   ? "OpenGL ES 3.0"
                                   : type == video::EDT_OGLES2 ? "OpenGL ES 2.0"
                                                               : "OpenGL ES 1.1";
    if (type == video::EDT_OGLES3 || type == video::EDT_OGLES2 || type == video::EDT_OGLES1) {
        // The file's own materials draw the meshes (its effect has a profile
        // for each kind of driver). A mesh whose material could not be made
        // from its effect would draw nothing: then every mesh gets a flat
        // colour instead, so that the picture still shows.
        const uint32_t bare = MeshesWithoutMaterial();
        if (bare == 0) {
            mDriver = driver;
            kqf::Console::Println(
                "[demo] drawing through the %s driver with the scene file's "
                "materials",
                driverName);
            return true;
        }
        kqf::Console::Println("[demo] %u meshes have no material from %s: flat colours instead",
                              bare, kSceneFile);
    }
    vertix::Ref<video::IShader> shader;
    video::SShaderParameterDef color;
    if (type == video::EDT_OGLES1) {
        // No shaders on OpenGL ES 1.1: an unlit fixed-function state whose
        // diffuse colour is the material's colour.
        auto* fixed = static_cast<video::CFixedGLDriverFinal<2>*>(driver);
        video::SPixelStateRecord pixelState;
        for (video::STexEnvRecord& record : pixelState.texEnv) {
            video::setDefaultTexEnv(record);
        }
        shader = fixed->getFixedShaderManager()->getShader("demo", 0, pixelState);
        color.name = "diffuse_color";
        color.type = video::ESPT_DIFFUSE_COLOR;
    } else if (type == video::EDT_OGLES3 || type == video::EDT_OGLES2) {
        // The shader of the pak the build writes into the bundle ("color").
        video::SShaderCodeDesc descs[2];
        descs[0].name = "color";
        descs[1].name = "color";
        vertix::core::SConstStringArray varyings;
        vertix::core::SConstStringArray semantics;
        auto* manager = static_cast<video::CProgrammableShaderManager*>(driver->getShaderManager());
        shader = manager->createShaderForCodes(descs, false, video::ECF_ALWAYS, false, varyings,
                                               semantics);
        color.name = "Color";
    } else {
        kqf::Console::Println("[demo] no OpenGL ES driver: nothing is drawn");
        return true;
    }
    if (shader == nullptr || !shader->isComplete()) {
        kqf::Console::Println("[demo] the colour shader could not be built");
        return true;
    }
    BuildRenderer(driver, std::move(shader), std::move(color));
    PaintMeshes();
    mDriver = driver;
    kqf::Console::Println("[demo] drawing through the %s driver", driverName);
    return true;
}

void DemoScene::Release() {
    if (mDriver != nullptr) {
        mDriver->setMaterial(nullptr);
    }
    if (mScene) {
        mScene->clear();
    }
    mRoot = nullptr;
    mScene = nullptr;
    mMaterials.clear();
    mRenderer = nullptr;
    mDriver = nullptr;
}

bool DemoScene::Draw(float t) {
    if (!mScene) {
        return false;
    }
    if (mDriver != nullptr) {
        mDriver->beginScene(0);
        mDriver->setClearColor(
            video::SColor(26, static_cast<uint32_t>(51 + 25 * std::sin(t)), 102, 255));
        mDriver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    }
    // The scene's animators (the turntable's player among them) advance by
    // the time since the previous frame, not by the time since the start.
    const float step = t > mAnimatedTime ? t - mAnimatedTime : 0.0f;
    mAnimatedTime = t > mAnimatedTime ? t : mAnimatedTime;
    mScene->advanceAnimation(0, step * 1000.0f);
    mScene->drawFrame();
    if (mDriver == nullptr) {
        return false;
    }
    mDriver->endScene();
    return true;
}

}  // namespace veld2
