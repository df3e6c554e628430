#include "demo_scene.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "kqf/console.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/geometry_creator.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/shader_manager.h"

namespace veld2 {

namespace scene = vertix::scene;
namespace video = vertix::video;

namespace {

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

uint32_t DemoScene::PaintMeshes() {
    std::vector<vertix::Ref<scene::ISceneNode>> nodes;
    mScene->findNodesByType(scene::kTypeMesh, nodes);
    uint32_t painted = 0;
    for (const vertix::Ref<scene::ISceneNode>& node : nodes) {
        scene::IMesh* mesh = static_cast<scene::CMeshSceneNode*>(node.get())->getMesh();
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
    if (!sceneManager->loadScene(kSceneFile, nullptr)) {
        kqf::Console::Println("[demo] %s could not be loaded from demo.zip", kSceneFile);
        return false;
    }
    mScene = sceneManager;
    mTurntable = mScene->findNodeByName("turntable");
    std::vector<vertix::Ref<scene::ISceneNode>> meshes;
    mScene->findNodesByType(scene::kTypeMesh, meshes);
    const auto meshCount = static_cast<uint32_t>(meshes.size());
    scene::ICameraSceneNode* camera = mScene->getActiveCamera();
    kqf::Console::Println("[demo] %s loaded: %u meshes, camera \"%s\"", kSceneFile, meshCount,
                          camera != nullptr ? camera->getName() : "");

    const video::E_DRIVER_TYPE type = driver != nullptr ? driver->getDriverType() : video::EDT_NULL;
    if (type == video::EDT_NULL) {
        kqf::Console::Println(
            "[demo] the null driver draws nothing: the screen is cleared directly");
        return true;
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
    kqf::Console::Println("[demo] drawing through the %s driver",
                          type == video::EDT_OGLES3   ? "OpenGL ES 3.0"
                          : type == video::EDT_OGLES2 ? "OpenGL ES 2.0"
                                                      : "OpenGL ES 1.1");
    return true;
}

void DemoScene::Release() {
    if (mDriver != nullptr) {
        mDriver->setMaterial(nullptr);
    }
    if (mScene) {
        mScene->clear();
    }
    mTurntable = nullptr;
    mScene = nullptr;
    mMaterials.clear();
    mRenderer = nullptr;
    mDriver = nullptr;
}

bool DemoScene::Draw(float t) {
    if (!mScene) {
        return false;
    }
    if (mTurntable) {
        mTurntable->setRotation(
            scene::eulerToQuaternion(vertix::core::vector3df(0.0f, t * 0.5f, 0.0f)));
    }
    if (mDriver != nullptr) {
        mDriver->beginScene(0);
        mDriver->setClearColor(
            video::SColor(26, static_cast<uint32_t>(51 + 25 * std::sin(t)), 102, 255));
        mDriver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    }
    mScene->advanceAnimation(0, t * 1000.0f);
    mScene->drawFrame();
    if (mDriver == nullptr) {
        return false;
    }
    mDriver->endScene();
    return true;
}

}  // namespace veld2
