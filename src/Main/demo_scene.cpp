#include "demo_scene.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kqf/console.h"
#include "vertix/core/matrix4.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/shader_manager.h"

namespace veld2 {

namespace video = vertix::video;

namespace {

template <uint32_t T>
video::CProgrammableGLDriver<T>* AsProgrammable(video::IVideoDriver* driver) {
    return driver->getDriverType() == static_cast<video::E_DRIVER_TYPE>(T)
               ? static_cast<video::CProgrammableGLDriverFinal<T>*>(driver)
               : nullptr;
}

}  // namespace

bool DemoScene::SetMaterial(video::CMaterial* material) {
    if (auto* es3 = AsProgrammable<16>(mDriver)) {
        return es3->setMaterial(material);
    }
    if (auto* es2 = AsProgrammable<8>(mDriver)) {
        return es2->setMaterial(material);
    }
    return false;
}

void DemoScene::BuildTriangle(video::IVideoDriver* driver) {
    const float positions[9] = {-0.6f, -0.5f, 0.0f, 0.6f, -0.5f, 0.0f, 0.0f, 0.7f, 0.0f};
    video::IBuffer::SDescription d;
    d.type = video::EBT_VERTEX;
    d.usage = video::EBU_STATIC_DRAW;
    d.size = sizeof positions;
    d.clientData = new uint8_t[sizeof positions];
    d.ownsData = true;
    std::memcpy(d.clientData, positions, sizeof positions);
    mStreams = video::CVertexStreams::allocate(0, 0);
    video::SVertexStream& stream = mStreams->getStream(0);
    stream.buffer = driver->createBuffer(d);
    stream.attribute = video::EVA_POSITION;
    stream.type = video::EVVT_FLOAT;
    stream.count = 3;
    stream.stride = 12;
    mStreams->setVertexCount(3);
    mPrimitives = video::CPrimitiveStream(nullptr, video::EIT_16BIT, video::EPT_TRIANGLES);
    mPrimitives.setVertexRange(0, 3, 3);
}

bool DemoScene::Init(video::IVideoDriver* driver) {
    if (driver != nullptr && driver->getDriverType() == video::EDT_NULL) {
        kqf::Console::Println(
            "[demo] the null driver draws nothing: the screen is cleared directly");
        return false;
    }
    if (driver != nullptr && driver->getDriverType() == video::EDT_OGLES1) {
        // No shaders on OpenGL ES 1.1: an unlit fixed-function state takes
        // the triangle's colour as its diffuse colour.
        auto* fixed = static_cast<video::CFixedGLDriverFinal<2>*>(driver);
        video::SPixelStateRecord pixelState;
        for (video::STexEnvRecord& record : pixelState.texEnv) {
            video::setDefaultTexEnv(record);
        }
        mFixedShader = fixed->getFixedShaderManager()->getShader("demo", 0, pixelState);
        if (mFixedShader == nullptr) {
            kqf::Console::Println("[demo] the fixed-function state could not be built");
            return false;
        }
        BuildTriangle(driver);
        mDriver = driver;
        kqf::Console::Println("[demo] drawing through the OpenGL ES 1.1 driver");
        return true;
    }
    if (driver == nullptr ||
        (AsProgrammable<16>(driver) == nullptr && AsProgrammable<8>(driver) == nullptr)) {
        kqf::Console::Println("[demo] no programmable OpenGL ES driver: nothing is drawn");
        return false;
    }
    // The shader of the pak the build writes into the bundle ("color").
    video::SShaderCodeDesc descs[2];
    descs[0].name = "color";
    descs[1].name = "color";
    vertix::core::SConstStringArray varyings;
    vertix::core::SConstStringArray semantics;
    auto* manager = static_cast<video::CProgrammableShaderManager*>(driver->getShaderManager());
    vertix::Ref<video::IShader> shader =
        manager->createShaderForCodes(descs, false, video::ECF_ALWAYS, false, varyings, semantics);
    if (shader == nullptr || !shader->isComplete()) {
        kqf::Console::Println("[demo] the colour shader could not be built");
        return false;
    }

    video::SShaderParameterDef color;
    color.name = "Color";
    color.valueType = video::ESPVT_COLOR;
    color.arraySize = 1;
    std::vector<video::SShaderParameterDef> definitions{color};
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = shader;
    video::buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
    mRenderer = vertix::Ref<video::CMaterialRenderer>(
        new video::CMaterialRenderer({technique}, {video::ESPT_UNKNOWN}, nullptr));
    mRenderer->setParameterDefinitions(std::move(definitions));
    mMaterial = vertix::Ref<video::CMaterial>(new video::CMaterial(mRenderer, 0));
    mMaterial->setParameter(0, 0, video::SColor(255, 160, 32, 255));

    BuildTriangle(driver);

    mDriver = driver;
    if (!SetMaterial(mMaterial.get())) {
        mDriver = nullptr;
        return false;
    }
    kqf::Console::Println(
        "[demo] drawing through the %s driver",
        driver->getDriverType() == video::EDT_OGLES3 ? "OpenGL ES 3.0" : "OpenGL ES 2.0");
    return true;
}

void DemoScene::Release() {
    if (mDriver != nullptr && mMaterial) {
        SetMaterial(nullptr);
    }
    mStreams = nullptr;
    mFixedShader = nullptr;
    mMaterial = nullptr;
    mRenderer = nullptr;
    mDriver = nullptr;
}

void DemoScene::Draw(float t) {
    if (mDriver == nullptr) {
        return;
    }
    mDriver->beginScene(0);
    mDriver->setClearColor(
        video::SColor(26, static_cast<uint32_t>(51 + 51 * std::sin(t)), 102, 255));
    mDriver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    // A turn about the screen's normal.
    vertix::core::CMatrix4<float> world;
    world[0] = std::cos(t);
    world[1] = std::sin(t);
    world[4] = -std::sin(t);
    world[5] = std::cos(t);
    if (mFixedShader) {
        auto* fixed = static_cast<video::CFixedGLDriverFinal<2>*>(mDriver);
        fixed->setFixedShader(mFixedShader.get());
        const float orange[4] = {1.0f, 160.0f / 255.0f, 32.0f / 255.0f, 1.0f};
        fixed->setFixedValueParameter(video::ESPT_DIFFUSE_COLOR, 0, orange);
    }
    if (mMaterial || mFixedShader) {
        mDriver->setTransform(video::ETS_WORLD, world, 0);
        mDriver->drawVertexPrimitiveList(mStreams.get(), mPrimitives, 0);
    }
    mDriver->endScene();
}

}  // namespace veld2
