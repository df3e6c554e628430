// The engine device on a real OpenGL ES 3.0 (or 2.0) context: what it
// installs in its driver at start-up. Shaders made by that driver batch
// compatible draws, objects that ask for spherical-harmonic lighting sample
// the driver's light-probe volumes, and the lightmap baker builds its
// materials from its effect file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "kqf/app.h"
#include "kqf/host.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "platform/bundle.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_pak_support.h"
#include "temp_sandbox.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/gi_baker.h"
#include "vertix/scene/light_probe_irradiance.h"
#include "vertix/scene/shader_batching_adapter.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/shader_manager.h"

namespace vertix {
namespace {

using video::test::kSize;

// An object's place enters only through the matrix and its colour only through the vertices, so
// draws that differ in just these two can share a single set of material values.
constexpr const char* kColourVertex =
    "attribute vec4 Position;\n"
    "attribute vec4 Color0;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = Color0;\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// Tint is the constant that the batching test exposes as a material parameter. Set to (1, 1, 1,
// 1), it lets the vertex colours through unchanged.
constexpr const char* kColourFragment =
    "precision mediump float;\n"
    "uniform vec4 Tint;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vColor * Tint; }\n";
// Every irradiance constant reaches the fragment, so none is optimised away.
constexpr const char* kIrradianceVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "uniform vec4 ird_cAr;\n"
    "uniform vec4 ird_cAg;\n"
    "uniform vec4 ird_cAb;\n"
    "uniform vec4 ird_cBr;\n"
    "uniform vec4 ird_cBg;\n"
    "uniform vec4 ird_cBb;\n"
    "uniform vec3 ird_cC;\n"
    "uniform vec3 ird_specDir;\n"
    "uniform vec3 ird_specIntensity;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = ird_cAr + ird_cAg + ird_cAb + ird_cBr + ird_cBg + ird_cBb +\n"
    "           vec4(ird_cC + ird_specDir + ird_specIntensity, 0.0);\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// All four basis colours and the hot-spot colour are summed into the output, so the linker keeps
// each uniform active and uniform() can find its location.
constexpr const char* kGIVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "uniform vec3 GIBasisColors[4];\n"
    "uniform vec3 GIHotspotColor;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = vec4(GIBasisColors[0] + GIBasisColors[1] + GIBasisColors[2] +\n"
    "                GIBasisColors[3] + GIHotspotColor, 1.0);\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// Shared by the irradiance and gi programs, whose results are read back as uniforms and not as
// pixels.
constexpr const char* kPlainFragment =
    "precision mediump float;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vColor; }\n";

// Leaves every event unhandled. The fixture needs an application only to carry the creation
// settings, screen metrics and platform information that createDevice() is given.
class CGLApp : public kqf::App {
public:
    bool OnEvent(kqf::CoreEvent&) override { return false; }
};

// A device made over the fixture's context (the shell's value for it),
// reporting the 32 x 32 target as its screen; a shader pak lies in
// the sandbox's bundle.
class DeviceGL : public video::test::GLDrawFixture {
protected:
    void SetUp() override {
        GLDrawFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so it has to be
        // checked here before anything is built on the context.
        if (HasFatalFailure()) {
            return;
        }
        sandbox_.emplace("vertix-device-gl");
        ASSERT_TRUE(sandbox_->Ok());
        host_ = std::make_unique<kqf::Host>();
        app_ = new CGLApp();
        app_->GetCreationSettings()->width = kSize;
        app_->GetCreationSettings()->height = kSize;
        app_->SetScreenMetrics(kSize, kSize, 1.0f);
        // The shell's value for the context the test program runs on.
        app_->GetPlatformInfo()->api = video::test::kTestDriverType == 8 ? 2 : 4;
        // Installed before the device is made, so that what the engine logs while starting can be
        // printed by the failing checks below.
        logger_ = Ref<test::CapturingLogger>(new test::CapturingLogger());
        setLogger(logger_.get());
        resetDeviceWindowSize();

        // The variant names given here, colour, irradiance and gi, are the names the tests later
        // pass to createShader().
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/colour.vert", kColourVertex);
        writer.addSource("GLSL/colour.frag", kColourFragment);
        writer.addSource("GLSL/irradiance.vert", kIrradianceVertex);
        writer.addSource("GLSL/plain.frag", kPlainFragment);
        video::test::addShaderVariant(writer, "colour", "GLSL/colour.vert", "GLSL/colour.frag");
        video::test::addShaderVariant(writer, "irradiance", "GLSL/irradiance.vert",
                                      "GLSL/plain.frag");
        writer.addSource("GLSL/gi.vert", kGIVertex);
        video::test::addShaderVariant(writer, "gi", "GLSL/gi.vert", "GLSL/plain.frag");
        // The lightmap baker's shaders as its content lists them.
        EXPECT_EQ(
            video::test::addListedShaders(writer, std::string(VERTIX_GI_CONTENT) + "/shaders"), 3);
        // At the bundle's root, where the device's file system finds it
        // while its driver starts.
        ASSERT_TRUE(writer.write(platform::BundlePath()));

        device_ = createDevice(app_);
        ASSERT_TRUE(device_);
        driver_ = device_->getVideoDriver();
        ASSERT_NE(driver_, nullptr) << logger_->all();
        ASSERT_EQ(driver_->getDriverType(), video::test::kTestDriverType);
        drawingDriver_ = driver_;
    }
    // Runs even when SetUp() stopped half way, so each step has to cope with members that were
    // never set. The borrowed driver pointers are dropped before the device, and the device goes
    // before the application and host it was made over. The logger stays installed until these are
    // gone, and is uninstalled before its last reference here is released.
    void TearDown() override {
        drawingDriver_ = nullptr;
        driver_ = nullptr;
        device_ = nullptr;
        if (app_ != nullptr) {
            app_->Destroy();
        }
        host_.reset();
        setLogger(nullptr);
        logger_ = nullptr;
        sandbox_.reset();
        GLDrawFixture::TearDown();
    }

    // A failure is only recorded here and the null shader is returned, so callers assert on the
    // result before using it.
    Ref<video::IShader> createShader(const char* name) {
        Ref<video::IShader> shader = video::test::createPakShader(*driver_, name);
        EXPECT_NE(shader, nullptr) << name << ": " << logger_->all();
        return shader;
    }
    // One technique over the shader, marked batchable, with the material
    // parameters the list names (each a float4 constant).
    Ref<video::CMaterialRenderer> renderer(const char* name, const Ref<video::IShader>& shader,
                                           const std::vector<const char*>& parameters) {
        video::CMaterialRendererManager* manager = driver_->getMaterialRendererManager();
        video::CMaterialRendererManager::CreationHandle handle;
        manager->beginMaterialRenderer(handle, driver_, name, nullptr, true);
        EXPECT_NE(handle, nullptr);
        // Returns null after a recorded failure. The handle is tested as well as the shader
        // because everything below calls through it.
        if (handle == nullptr || shader == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(handle->beginTechnique("Only", true));
        video::SRenderState state;
        // Without a depth test the pixels depend only on the colours drawn, not on what the depth
        // buffer holds.
        state.setDepthTest(false);
        EXPECT_TRUE(handle->addRenderPass(shader.get(), state));
        // Binding needs the technique that endTechnique() returns, while the parameters are
        // created before it. The created parameters are therefore kept here, with made[i]
        // belonging to parameters[i], and are bound in a second loop.
        std::vector<video::SCreationParameter*> made;
        for (const char* p : parameters) {
            made.push_back(handle->addParameter(p, video::ESPT_CONSTANT, video::ESPVT_FLOAT4, 1));
        }
        video::SCreationTechnique* technique = handle->endTechnique(false, 0);
        EXPECT_NE(technique, nullptr) << logger_->all();
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_TRUE(handle->bindParameter(made[i], video::ESPT_CONSTANT, technique, 0,
                                              parameters[i], 0));
        }
        Ref<video::CMaterialRenderer> made_renderer = manager->endMaterialRenderer(handle);
        EXPECT_NE(made_renderer, nullptr) << logger_->all();
        if (made_renderer != nullptr && made_renderer->getTechnique(0) != nullptr) {
            // Scene files mark their batchable techniques; the creation
            // protocol has no such switch.
            const_cast<video::STechnique*>(made_renderer->getTechnique(0))->batchable = true;
        }
        return made_renderer;
    }
    // A triangle in client memory: interleaved position and colour.
    Ref<video::CVertexStreams> colouredTriangle(video::SColor colour) {
        // 16 bytes a vertex: three 4-byte floats, then the packed colour. The offsets and strides
        // below have to follow this layout.
        struct SVertex {
            float position[3];
            uint32_t colour;
        };
        const SVertex vertices[3] = {{{-0.3f, -0.3f, 0}, colour.color},
                                     {{0.3f, -0.3f, 0}, colour.color},
                                     {{0.0f, 0.3f, 0}, colour.color}};
        Ref<video::CVertexStreams> streams =
            video::CVertexStreams::allocate(0, 1u << video::EVA_COLOR0);
        Ref<video::IBuffer> buffer = driver_->createBuffer(video::test::bufferDescription(
            video::EBT_VERTEX, video::EBU_NONE, sizeof vertices, vertices));
        video::SVertexStream& position =
            streams->getStream(streams->findStream(video::EVA_POSITION));
        position.buffer = buffer;
        position.type = video::EVVT_FLOAT;
        position.count = 3;
        position.stride = sizeof(SVertex);
        video::SVertexStream& colours = streams->getStream(streams->findStream(video::EVA_COLOR0));
        colours.buffer = buffer;
        // The colour starts after the 12 bytes of position. Both streams read the same buffer with
        // the same stride and differ in where they begin and in their element type.
        colours.offset = 12;
        colours.type = video::EVVT_UBYTE;
        colours.count = 4;
        colours.stride = sizeof(SVertex);
        streams->setVertexCount(3);
        return streams;
    }
    // The uniform's value as GL holds it for the current shader.
    std::vector<float> uniform(const char* name, size_t count) {
        using TGetUniform = void (*)(GLuint, GLint, GLfloat*);
        auto get = reinterpret_cast<TGetUniform>(platform::GetGLProcAddress("glGetUniformfv"));
        using TShader = video::CProgrammableGLDriverFinal<video::test::kTestDriverType>::CShader;
        // This cast is valid only because SetUp() has asserted that the driver's type is
        // kTestDriverType, the type the shader class is taken from.
        auto* shader = static_cast<TShader*>(driver_->getCurrentShader());
        // The fill value shows up in a failed comparison if GL writes nothing, as with a location
        // of -1. GL writes the whole uniform, so count must cover all its components: 4 for a
        // vec4, 3 for a vec3.
        std::vector<float> v(count, -99.0f);
        if (get == nullptr || shader == nullptr) {
            ADD_FAILURE() << "no glGetUniformfv or no shader";
            return v;
        }
        // The location is -1 when the program has no active uniform of this name, for instance
        // because the linker removed it.
        const GLint loc = video::gl().glGetUniformLocation(shader->getGLProgram(), name);
        EXPECT_GE(loc, 0) << name;
        get(shader->getGLProgram(), loc, v.data());
        return v;
    }

    // Optional, so that the sandbox can be made in SetUp() once the context is known to work, and
    // removed at a chosen point of TearDown().
    std::optional<platform::testing::TempSandbox> sandbox_;
    std::unique_ptr<kqf::Host> host_;
    // Created with new but ended through Destroy(), so no owning pointer holds it.
    CGLApp* app_ = nullptr;
    Ref<test::CapturingLogger> logger_;
    Ref<CKqfDevice> device_;
    // Borrowed from device_ and usable only while that reference is held.
    video::IVideoDriver* driver_ = nullptr;
};

// Three triangles with materials of equal values, each at its own world
// position in its own vertex colour: with the driver's batch on they reach
// GL as one draw, with the pixels they have when drawn one by one.
TEST_F(DeviceGL, ItsDriverBatchesCompatibleDrawsWithTheSamePixels) {
    Ref<video::IShader> shader = createShader("colour");
    ASSERT_NE(shader, nullptr);
    // The test attaches no extension to the shader itself, so an adapter found here came with
    // creation through the device's driver.
    EXPECT_NE(dynamic_cast<video::CShaderBatchingAdapter*>(shader->getExtension().get()), nullptr);
    Ref<video::CMaterialRenderer> tinted = renderer("Tinted", shader, {"Tint"});
    ASSERT_NE(tinted, nullptr);
    const uint16_t tint = tinted->getParameterID("Tint");
    ASSERT_NE(tint, video::kInvalidParameterId);
    const video::SColor colours[3] = {video::SColor(255, 0, 0, 255), video::SColor(0, 255, 0, 255),
                                      video::SColor(0, 0, 255, 255)};
    // Holds references to the material and the streams, so that both runs of drawAll draw the very
    // same objects.
    struct SDraw {
        Ref<video::CMaterial> material;
        Ref<video::CVertexStreams> streams;
        float x;
    };
    std::vector<SDraw> draws;
    for (int i = 0; i < 3; ++i) {
        // Each draw gets a material object of its own with equal values. They can end up in one
        // batch only if materials are compared by what they hold and not by address.
        Ref<video::CMaterial> material(new video::CMaterial(tinted, 0));
        EXPECT_TRUE(material->setParameter(tint, 0, core::vector4d<float>(1, 1, 1, 1)));
        // The centres are -0.6, 0 and 0.6. With a half width of 0.3 the triangles span -0.9 to
        // -0.3, -0.3 to 0.3 and 0.3 to 0.9, so they do not overlap and the order of drawing cannot
        // change the picture.
        draws.push_back({material, colouredTriangle(colours[i]), -0.6f + 0.6f * i});
    }
    // Without the shell there is no view framebuffer: the draws go to a
    // texture of the target's size.
    video::STextureDescription description;
    description.type = video::ETT_2D;
    description.pixelFormat = video::EPF_R8G8B8A8;
    description.width = kSize;
    description.height = kSize;
    description.renderTarget = 1;
    boost::intrusive_ptr<video::ITexture> texture = driver_->createTexture("target", description);
    ASSERT_TRUE(texture);
    Ref<video::IRenderTarget> target =
        driver_->createRenderTargetForTexture(texture, 0, video::EAAM_NONE);
    ASSERT_TRUE(target);
    // Both runs go through the same steps and differ only in the batch option, so a difference in
    // call count or pixels must come from batching.
    auto drawAll = [&](bool batched) {
        driver_->pushRenderTarget(target.get());
        driver_->setOption(video::EDO_BATCH_2D, batched);
        driver_->setClearColor(video::SColor(0, 0, 0, 255));
        driver_->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        for (const SDraw& d : draws) {
            EXPECT_TRUE(driver_->setMaterial(d.material.get()));
            core::CMatrix4<float> world;
            // Element 12 is the x of the translation; the triangles are told apart by place
            // through this alone.
            world[12] = d.x;
            driver_->setTransform(video::ETS_WORLD, world, 0);
            video::CPrimitiveStream primitives(nullptr, video::EIT_16BIT, video::EPT_TRIANGLES);
            primitives.setIndexRange(0, 3);
            primitives.setVertexRange(0, 3, 3);
            driver_->drawPrimitives(d.streams.get(), primitives);
        }
        // Draws held back for batching have to reach GL before the option is switched off, the
        // pixels are read and the calls are counted.
        driver_->flush(1);
        driver_->setMaterial(static_cast<video::CMaterial*>(nullptr));
        driver_->setOption(video::EDO_BATCH_2D, false);
        driver_->commitRenderTarget();
        // The pixels are read while the texture target is still pushed; after the pop the read
        // would come from another target.
        std::vector<uint32_t> shot = screenshot();
        driver_->popRenderTarget();
        return shot;
    };
    // Both entry points are counted, because a batch may be sent with indices even though the
    // single draws have none.
    const auto glDraws = [] {
        return video::test::glCallLog().count("glDrawArrays") +
               video::test::glCallLog().count("glDrawElements");
    };

    std::vector<uint32_t> unbatched;
    std::vector<uint32_t> batched;
    {
        // The recorder is limited to this block so that each run is counted by itself: the second
        // block expects 1 call, not 3 + 1.
        video::test::CGLCallRecorder calls;
        unbatched = drawAll(false);
        EXPECT_EQ(glDraws(), 3u);
    }
    {
        video::test::CGLCallRecorder calls;
        batched = drawAll(true);
        EXPECT_EQ(glDraws(), 1u) << logger_->all();
    }
    const size_t row = static_cast<size_t>(kSize / 2) * kSize;
    // Makes sure the comparison below is not between two empty pictures. With kSize at 32, row 16
    // starts at pixel 512 and the columns are 6 and 25, whose centres lie at about -0.59 and 0.59,
    // inside the left and right triangles. These must also differ from each other, as one is red
    // and the other blue.
    EXPECT_NE(unbatched[row + 6], 0xFF000000u);
    EXPECT_NE(unbatched[row + kSize - 7], 0xFF000000u);
    EXPECT_NE(unbatched[row + 6], unbatched[row + kSize - 7]);
    int differing = 0;
    for (size_t i = 0; i < unbatched.size(); ++i) {
        differing += near(unbatched[i], batched[i], 2) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

// The irradiance constants an object's shader reads come from the driver's
// light-probe volumes at the centre of the object's box.
TEST_F(DeviceGL, ObjectsReadTheIrradianceOfTheDriversProbeVolumes) {
    Ref<video::IShader> shader = createShader("irradiance");
    ASSERT_NE(shader, nullptr);
    // The parameter list is empty: the irradiance constants are not material parameters, so their
    // values have to come from the driver.
    Ref<video::CMaterialRenderer> lit = renderer("Lit", shader, {});
    ASSERT_NE(lit, nullptr);
    Ref<video::CMaterial> material(new video::CMaterial(lit, 0));

    const float pi = 3.14159265358979f;
    // Factors that turn nine spherical-harmonic coefficients of a colour channel into the
    // constants of a quadratic in the surface normal. Their values are about 0.2821, 0.3257,
    // 0.2731 and 0.0788.
    const float k0 = 1.0f / (2.0f * std::sqrt(pi));
    const float k1 = std::sqrt(3.0f) / (3.0f * std::sqrt(pi));
    const float k2 = std::sqrt(15.0f) / (8.0f * std::sqrt(pi));
    const float k3 = std::sqrt(5.0f) / (16.0f * std::sqrt(pi));
    const auto drawAt = [&](const core::vector3df& centre) {
        EXPECT_TRUE(driver_->setMaterial(material.get()));
        // The box reaches one unit to each side, so its middle is exactly centre. The world matrix
        // passed with it has no offset, which leaves the box as the only thing that tells the
        // driver where to sample.
        core::aabbox3d<float> box(centre - core::vector3df(1, 1, 1),
                                  centre + core::vector3df(1, 1, 1));
        driver_->setTransform(video::ETS_WORLD, core::CMatrix4<float>(), box, 0);
        Ref<video::CVertexStreams> streams = triangle(0.0f);
        // The draw comes before any call of uniform(), which reads the constants from the shader
        // that is current afterwards.
        driver_->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    };
    const auto expectNear = [](const std::vector<float>& got, const std::vector<float>& want,
                               const char* what) {
        // The sizes are checked first because the loop indexes both vectors. A failed assertion
        // leaves only this lambda, and the test goes on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-5f) << what << "[" << i << "]";
        }
    };

    // No volume yet: the default sample, band 0 of red and blue at 1.
    drawAt(core::vector3df(0, 0, 0));
    scene::CLightProbeVolumeSet* set = scene::getLightProbeVolumeSet(driver_);
    ASSERT_NE(set, nullptr);
    // The fourth component is k0 x L0 - k3 x L6. With L0 = 1 and the rest 0 this is k0 for red and
    // blue, while green, all zero, stays 0.
    expectNear(uniform("ird_cAr", 4), {0, 0, 0, k0}, "cAr");
    expectNear(uniform("ird_cAg", 4), {0, 0, 0, 0}, "cAg");
    expectNear(uniform("ird_cAb", 4), {0, 0, 0, k0}, "cAb");

    // One volume of 2 x 2 x 2 equal probes over (0..10)^3.
    auto* volume = new scene::SLightProbeVolume();
    volume->boxMin = core::vector3df(0, 0, 0);
    volume->boxMax = core::vector3df(10, 10, 10);
    // A cell as large as the box makes a single cell, with the eight probes at its corners.
    volume->cellSize = core::vector3df(10, 10, 10);
    volume->nx = volume->ny = volume->nz = 2;
    // The probe counts are set before allocate(), and the probes are filled only after it.
    volume->allocate(1);
    for (int32_t z = 0; z < 2; ++z) {
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 2; ++x) {
                scene::SSHSample* p = volume->probe(0, x, y, z);
                for (int c = 0; c < 27; ++c) {
                    // 27 values are nine for each channel in turn: indices 0 to 8 are red, 9 to 17
                    // green and 18 to 26 blue. Index 13 is therefore green's L4, with 0.1 x 14 =
                    // 1.4.
                    p->coefficients[c] = 0.1f * static_cast<float>(c + 1);
                }
                p->direction[1] = 1.0f;
                p->colour[0] = 0.5f;
                p->colour[2] = 0.25f;
            }
        }
    }
    // Hands the bare pointer to the driver's set; the test does not delete the volume.
    set->getVolumes().push_back(volume);
    // The point is off the middle on two axes, but as all eight probes are equal, blending them
    // with weights that add up to 1 gives the same values. The fourth component of red is then
    // 0.2821 x 0.1 - 0.0788 x 0.7, about -0.027.
    drawAt(core::vector3df(5, 2, 7));
    // Red: L0..L8 = 0.1 .. 0.9; green from 1.0, blue from 1.9.
    expectNear(uniform("ird_cAr", 4), {-k1 * 0.4f, -k1 * 0.2f, k1 * 0.3f, k0 * 0.1f - k3 * 0.7f},
               "cAr");
    // Green's L4 to L7 are 1.4, 1.5, 1.6 and 1.7. The third component has the factor 3 x k3, so it
    // is about 0.378.
    expectNear(uniform("ird_cBg", 4), {k2 * 1.4f, -k2 * 1.5f, 3 * k3 * 1.6f, -k2 * 1.7f}, "cBg");
    // Takes L8 from each channel, at indices 8, 17 and 26: 0.9, 1.8 and 2.7. Red gives 0.1366 x
    // 0.9, about 0.123.
    expectNear(uniform("ird_cC", 3), {k2 / 2 * 0.9f, k2 / 2 * 1.8f, k2 / 2 * 2.7f}, "cC");
    expectNear(uniform("ird_specDir", 3), {0, 1, 0}, "specDir");
    expectNear(uniform("ird_specIntensity", 3), {0.5f, 0, 0.25f}, "specIntensity");
}

// The lightmap baker's effect file, compiled from its content source, is
// found through the device: the baker builds both materials from it, and the
// blend material mixes its two frames.
TEST_F(DeviceGL, TheLightmapBakerBuildsItsMaterialsFromItsEffectFile) {
    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::readBdaeSourceFile(std::string(VERTIX_GI_CONTENT) + "/GIBaker.scene.xml",
                                            scene, &error))
        << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(scene, kqtools::BdaeOutputOptions(), bytes, &error))
        << error;
    {
        // The inner block closes the stream, so the whole file is on disk before the baker looks
        // for it.
        std::ofstream out(platform::BundlePath() + "/GIBaker.bdae", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Only the low 16 bits of the result are compared with 0xFFFF, the value taken here as a
    // refusal. The parameter is registered before init() builds the materials.
    ASSERT_NE(driver_->getGlobalParameters()->addParameter("LightmapGITex", video::ESPT_TEXTURE,
                                                           video::ESPVT_SAMPLER2D, 1) &
                  0xFFFF,
              0xFFFFu);

    // The smallest GI data: one 2 x 2 cluster, one probe, and a 16 x 16
    // high-resolution lightmap of one empty tile.
    const uint8_t cluster = 1;
    const uint8_t tile = 0;
    const uint8_t coverage[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const scene::SGIProbe probe = {{0, 0, 0}, {0, 1, 0}, 1.0f};
    // Holds plain pointers to the local arrays above. They are declared before the baker and so
    // outlive it.
    scene::SGIData data;
    data.width = 2;
    data.height = 2;
    data.clusterSize = 2;
    data.clusters = &cluster;
    data.clusterCount = 1;
    data.coverage = coverage;
    data.coverageSize = sizeof coverage;
    data.basisCount = 4;
    data.probes = &probe;
    data.probeCount = 1;
    data.highWidth = 16;
    data.highHeight = 16;
    data.tiles = &tile;
    data.tileCount = 1;
    Ref<scene::CGIBaker> baker(new scene::CGIBaker(&data, driver_));
    ASSERT_TRUE(baker->init()) << logger_->all();
    ASSERT_NE(baker->getAmbientOcclusionTexture(), nullptr);
    ASSERT_NE(baker->getDirectRenderTarget(), nullptr);
    ASSERT_NE(baker->getNormalizationCube(), nullptr);
    video::CMaterial* blend = baker->getBlendMaterial();
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(baker->getBakeMaterial(), nullptr);
    // The technique names tell the two materials apart, which the null checks above could not do
    // if they were swapped.
    EXPECT_STREQ(blend->getRenderer()->getTechniqueName(blend->getTechniqueIndex()),
                 "BlendIndirectLight");
    EXPECT_STREQ(baker->getBakeMaterial()->getRenderer()->getTechniqueName(
                     baker->getBakeMaterial()->getTechniqueIndex()),
                 "BakeDirectLight");

    // One bake pass as the baker's owner runs it: the blend material mixes
    // the low-resolution frames 1 (older) and 2 (newer), a quarter of the way
    // to the newer, into the low-resolution target (2W x 2H = 4 x 4 texels).
    const std::vector<scene::CGIBaker::STextureSlot>& frames = baker->getLowResSlots();
    // Guards the indexing of slots 1 and 2 below.
    ASSERT_EQ(frames.size(), 3u);
    // Red follows the older frame's x, blue the newer frame's y, and green depends on both frames.
    // A swapped axis, a flipped row or exchanged frames would therefore change the result. The
    // largest value, 200, still fits a byte.
    const auto older = [](uint32_t x, uint32_t y) {
        return video::SColor(static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(50 * y), 0,
                             255);
    };
    const auto newer = [](uint32_t x, uint32_t y) {
        return video::SColor(0, static_cast<uint8_t>(200 - 40 * x),
                             static_cast<uint8_t>(60 * y + 20), 255);
    };
    for (uint32_t f = 1; f <= 2; ++f) {
        video::ITexture* frame = frames[f].texture.get();
        ASSERT_EQ(frame->getWidth(), 4u);
        auto* texels = static_cast<uint32_t*>(frame->map(2, 0, 0));
        ASSERT_NE(texels, nullptr);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                texels[y * 4 + x] = (f == 1 ? older(x, y) : newer(x, y)).color;
            }
        }
        // The texels are written through the mapping, so it is closed before the frame is bound
        // and sampled.
        frame->unmap();
    }
    // Blend parameters 0 and 1 take the two frames and parameter 2 the weight of the second.
    // Exchanging the frames would give 0.25 x older + 0.75 x newer.
    ASSERT_TRUE(blend->setParameter(baker->getBlendParameter(0), 0, frames[1].texture));
    ASSERT_TRUE(blend->setParameter(baker->getBlendParameter(1), 0, frames[2].texture));
    ASSERT_TRUE(blend->setParameter(baker->getBlendParameter(2), 0, 0.25f));
    ASSERT_NE(baker->getLowResRenderTarget(), nullptr);
    // Two triangles with corners (0,0), (1,0), (0,1) and (1,0), (1,1), (0,1). The second
    // coordinate is not flipped, so row y of the frames lands in row y of the target.
    const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
    Ref<video::CVertexStreams> quad = fullTargetQuad(video::EVA_TEXCOORD0, uv, 2);
    driver_->pushRenderTarget(baker->getLowResRenderTarget());
    driver_->setClearColor(video::SColor(0, 0, 0, 255));
    driver_->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    ASSERT_TRUE(driver_->setMaterial(blend));
    driver_->drawVertexPrimitiveList(quad.get(), triangles(6), 0);
    driver_->commitRenderTarget();
    // GL's rows, bottom up: texel row y of the frames.
    uint32_t baked[16] = {};
    // Reads the framebuffer that is bound now, hence between the commit and the pop. The 4 x 4
    // texels of 4 bytes fill the 16 words exactly.
    video::gl().glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, baked);
    driver_->popRenderTarget();
    driver_->setMaterial(static_cast<video::CMaterial*>(nullptr));
    // Worked out by hand: 0.75 x older + 0.25 x newer.
    struct STexel {
        uint32_t x, y;
        uint8_t r, g, b;
    };
    // For (3, 1): red is 0.75 x 130 = 97.5, green 0.75 x 50 + 0.25 x 80 = 57.5 and blue 0.25 x 80
    // = 20. Halves are rounded up here, and the tolerance of 2 in the comparison absorbs a GL that
    // rounds otherwise.
    const STexel texels[] = {
        {0, 0, 8, 50, 5},     // (10, 0, 0) and (0, 200, 20)
        {3, 1, 98, 58, 20},   // (130, 50, 0) and (0, 80, 80)
        {2, 3, 68, 143, 50},  // (90, 150, 0) and (0, 120, 200)
    };
    for (const STexel& t : texels) {
        const uint32_t want = video::SColor(t.r, t.g, t.b, 255).color;
        EXPECT_TRUE(near(baked[t.y * 4 + t.x], want, 2))
            << t.x << "," << t.y << ": " << std::hex << baked[t.y * 4 + t.x] << " vs " << want;
    }

    // As the driver's global-illumination provider, the baker lights an
    // object whose box is centred on the probe's sample point (0, 1, 0) with
    // that probe's colours of the newer frame (frame index 0: frame 2).
    uint8_t* newest = baker->getColourFrame(2);
    ASSERT_NE(newest, nullptr);
    for (uint8_t k = 0; k < 16; ++k) {
        // Gives each byte its own value, up to 16 x 15 = 240. The 16 bytes are four basis colours
        // of 4 bytes for the one probe, so the third starts at byte 8 with 128, 144 and 160; its
        // fourth byte is not part of the vec3.
        newest[k] = static_cast<uint8_t>(16 * k);
    }
    Ref<video::IShader> shader = createShader("gi");
    ASSERT_NE(shader, nullptr);
    Ref<video::CMaterial> lit(new video::CMaterial(renderer("GILit", shader, {}), 0));
    // Set before the material, transform and draw, so that the baker is in place when the driver
    // works out this object's lighting.
    driver_->setGlobalIlluminationProvider(baker.get());
    ASSERT_TRUE(driver_->setMaterial(lit.get()));
    driver_->setTransform(
        video::ETS_WORLD, core::CMatrix4<float>(),
        core::aabbox3d<float>(core::vector3df(-1, 0, -1), core::vector3df(1, 2, 1)), 0);
    Ref<video::CVertexStreams> streams = triangle(0.0f);
    driver_->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // Reading the third element, not the first, also checks the step from one basis colour to the
    // next.
    const std::vector<float> third = uniform("GIBasisColors[2]", 3);
    EXPECT_NEAR(third[0], 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(third[1], 144.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(third[2], 160.0f / 255.0f, 1e-6f);
    // The hot-spot values are not the baker's: the driver's zeroes stay.
    EXPECT_EQ(uniform("GIHotspotColor", 3), (std::vector<float>{0, 0, 0}));
    // The driver was given a bare pointer to the baker, which ends with this test, so the provider
    // is taken away first.
    driver_->setGlobalIlluminationProvider(nullptr);
    driver_->setMaterial(static_cast<video::CMaterial*>(nullptr));
}

}  // namespace
}  // namespace vertix
