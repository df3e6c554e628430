// Renderers built in code through the manager's creation protocol, drawn on
// a real context: a textured, lit quad whose matrices, light, time and
// material values reach GLSL through the binding the creation made; written
// to a PNG and read back. Built for ES 3.0 and, in a program of its own, for
// ES 2.0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "gl_programmable_fixture.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/timer.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/image.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;

// Each variant registered in SetUp pairs this vertex shader with a fragment shader, including
// those that do not read uv. Renaming a uniform or varying here therefore affects the whole set.
constexpr const char* kQuadVertex =
    "attribute vec4 Position;\n"
    "attribute vec2 TexCoord0;\n"
    "uniform mat4 vertix_WVP;\n"
    "varying vec2 uv;\n"
    "void main() { uv = TexCoord0; gl_Position = vertix_WVP * Position; }\n";
// The texture lit by the first dynamic light (surface facing +z), times a
// material tint; the time (seconds) goes to alpha. The matrix goes by an
// alias with the engine prefix.
constexpr const char* kQuadFragment =
    "precision mediump float;\n"
    "uniform sampler2D DiffuseMap;\n"
    "uniform vec4 Light0Direction;\n"
    "uniform vec4 Light0DiffuseColor;\n"
    "uniform vec4 Tint;\n"
    "uniform float Time;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "  float d = max(dot(vec3(0.0, 0.0, 1.0), normalize(Light0Direction.xyz)), 0.0);\n"
    "  vec3 c = texture2D(DiffuseMap, uv).rgb * Light0DiffuseColor.rgb * d * Tint.rgb;\n"
    "  gl_FragColor = vec4(c, Time);\n"
    "}\n";
// Only the fragment stage is invalid GLSL. The vertex shader it is paired with builds elsewhere,
// so the failure comes from this source alone.
constexpr const char* kBrokenFragment = "void main() { this is not GLSL }\n";
// Each uniform takes part in the result so that the GLSL compiler keeps it active. Reading
// Colors[3], the last element, matters too: a driver may report an array only up to the highest
// element used, and the tests expect size 4.
constexpr const char* kVectorsFragment =
    "precision mediump float;\n"
    "uniform vec2 V2;\n"
    "uniform vec3 V3;\n"
    "uniform vec4 Colors[4];\n"
    "uniform float global_WindSpeed;\n"
    "void main() { gl_FragColor = vec4(V2, V3.x, global_WindSpeed) + Colors[3]; }\n";
// A texture and a property of it (its size) the driver derives.
constexpr const char* kSizedFragment =
    "precision mediump float;\n"
    "uniform sampler2D DiffuseMap;\n"
    "uniform vec2 DiffuseMap_size;\n"
    "varying vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(DiffuseMap, uv) * DiffuseMap_size.x; }\n";
// One light of the material and one dynamic light, added.
constexpr const char* kTwoLightsFragment =
    "precision mediump float;\n"
    "uniform vec4 Light0DiffuseColor;\n"
    "uniform vec4 Light0Direction;\n"
    "uniform vec4 Light1DiffuseColor;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(Light0DiffuseColor.rgb * Light0Direction.z + "
    "Light1DiffuseColor.rgb, 1.0);\n"
    "}\n";

// Fixture that writes one shader pak per test and offers a ready renderer, texture, quad and
// readback. Tests with rules of their own drive the creation handle directly: begin a technique,
// add passes, end it, bind, then end the renderer.
class GLMaterialRendererCreation : public test::GLProgrammableFixture {
protected:
    GLMaterialRendererCreation() : GLProgrammableFixture("vertix-creation") {}

    // The base fixture must come first, since it supplies the driver and pakRoot_ used below. A
    // fatal assertion only leaves the function it is in, so the failure has to be asked for before
    // going on.
    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/quad.vert", kQuadVertex);
        writer.addSource("GLSL/quad.frag", kQuadFragment);
        writer.addSource("GLSL/broken.frag", kBrokenFragment);
        writer.addSource("GLSL/vectors.frag", kVectorsFragment);
        writer.addSource("GLSL/lights.frag", kTwoLightsFragment);
        writer.addSource("GLSL/sized.frag", kSizedFragment);
        // The variant name is the key that description() puts in a pass. Sources are added under
        // their paths first, then referred to by those paths here.
        addShaderVariant(writer, "sized", "GLSL/quad.vert", "GLSL/sized.frag");
        addShaderVariant(writer, "vectors", "GLSL/quad.vert", "GLSL/vectors.frag");
        addShaderVariant(writer, "lights", "GLSL/quad.vert", "GLSL/lights.frag");
        addShaderVariant(writer, "quad", "GLSL/quad.vert", "GLSL/quad.frag");
        addShaderVariant(writer, "broken", "GLSL/quad.vert", "GLSL/broken.frag");
        // The pak has to be on disk before a test adds its first render pass, because the passes
        // name shaders held in it.
        ASSERT_TRUE(writer.write(pakRoot_));
        manager = driver->getMaterialRendererManager();
        ASSERT_NE(manager, nullptr);
    }
    // The timer is shared static state, and the drawing test stops it and sets it by hand.
    // Restarting it here, not in that test, also covers a test that leaves early on a failed
    // assertion.
    void TearDown() override {
        CTimer::setTime(0);
        CTimer::start();
        GLProgrammableFixture::TearDown();
    }

    // The vertex and fragment codes carry the same name because a variant is registered under one
    // name for both stages. The depth test is off, so depth values cannot hide what a test draws.
    static SPassShaderDescription description(const char* name) {
        SPassShaderDescription d;
        d.codes[0].name = name;
        d.codes[1].name = name;
        d.renderState.setDepthTest(false);
        return d;
    }

    // The renderer "Quad": one technique over the quad shader; everything
    // bound automatically, then the tint uniform bound again to the
    // explicit material parameter TintColor (the automatic "Tint" is left
    // unused and dropped).
    Ref<CMaterialRenderer> buildQuadRenderer(const char* shader = "quad", bool tintBinds = true) {
        // Success shows in the handle, not in the return value: beginMaterialRenderer is expected
        // to return null while filling the handle. ASSERT macros cannot be used in a function that
        // returns a value, hence the EXPECT followed by an explicit return.
        CMaterialRendererManager::CreationHandle handle;
        EXPECT_EQ(manager->beginMaterialRenderer(handle, driver.get(), "Quad", nullptr, false),
                  nullptr);
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(handle->beginTechnique("lit", true));
        handle->addRenderPass(description(shader));
        // The first argument asks for automatic binding; tests that pass false bind by hand
        // instead. The second is the number of lights that belong to the material, so with 0 the
        // shader's light 0 is already the first dynamic light.
        SCreationTechnique* lit = handle->endTechnique(true, 0);
        // Type, value type and array size are left open (255, 255, 0xFFFF) for the binding to
        // settle. Bound to the vec4 uniform Tint, the parameter ends up as ESPVT_FLOAT4.
        SCreationParameter* tint = handle->addParameter("TintColor", 255, 255, 0xFFFF);
        EXPECT_NE(tint, nullptr) << logger_->all();
        if (lit != nullptr && tint != nullptr) {
            // The binding replaces the automatic one made by endTechnique, so it must come after
            // it. With the "broken" shader the caller passes tintBinds as false, because the bind
            // is then expected to fail.
            EXPECT_EQ(handle->bindParameter(tint, 255, lit, 0, "Tint", 0), tintBinds)
                << logger_->all();
        }
        return manager->endMaterialRenderer(handle);
    }

    // Two texels side by side with nearest filtering give a hard edge at u = 0.5. Linear filtering
    // would blend red into green and spoil the exact colours the test compares. The result is null
    // if the texture could not be created, which the caller checks.
    Ref<ITexture> halfRedHalfGreen() {
        Ref<ITexture> texture =
            driver->createTextureImpl("halves", test::textureDescription(EPF_R8G8B8A8, 2, 1));
        if (texture == nullptr) {
            return texture;
        }
        auto* texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
        texels[0] = test::kRed;
        texels[1] = test::kGreen;
        texture->unmap();
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
        return texture;
    }

    Ref<CVertexStreams> quad() {
        // Six vertices of two floats each, for two triangles. They must stay in the same order as
        // the positions fullTargetQuad generates.
        const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
        return fullTargetQuad(EVA_TEXCOORD0, uv, 2);
    }

    // Clears to zero in all four channels, so a pixel the quad does not touch reads back as
    // exactly 0. A failed assertion here returns only from this helper; the calling test goes on
    // to its pixel checks.
    void drawQuad(CMaterial* material) {
        driver->setClearColor(SColor(0, 0, 0, 0));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        ASSERT_TRUE(driver->setMaterial(material));
        Ref<CVertexStreams> streams = quad();
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    }

    // The screenshot through the PNG writer and back through the PNG reader.
    std::vector<uint32_t> throughPng(const std::vector<uint32_t>& pixels) {
        const std::string path = pakRoot_ + "/../quad.png";
        // The image takes a pointer to writable bytes, so the const input is copied. The copy is
        // declared before the image and therefore outlives it.
        std::vector<uint32_t> copy = pixels;
        Ref<CImage> image(new CImage(test::kRGBA8, core::dimension2d<uint32_t>(kSize, kSize),
                                     reinterpret_cast<uint8_t*>(copy.data()), false, false));
        {
            // The inner scope drops the write file before the same path is opened for reading, so
            // the reader does not meet a file still being written.
            Ref<io::IWriteFile> file = io::createWriteFile(path.c_str(), false, false);
            EXPECT_NE(file, nullptr);
            if (file == nullptr) {
                return {};
            }
            EXPECT_TRUE(writeImageToFile(file.get(), image.get(), 0));
        }
        Ref<io::IReadFile> in = io::createReadFile(path.c_str());
        EXPECT_NE(in, nullptr);
        Ref<IImageReader> reader(createImageReaderPNG());
        // loadImage hands back a raw pointer, and adopt turns it into an owning reference. A file
        // that could not be opened yields null here and an empty vector below.
        Ref<CImage> back = in != nullptr ? adopt(reader->loadImage(in.get())) : nullptr;
        // Removed before the result is judged, so a picture that fails to decode leaves no file
        // behind for the next run.
        std::filesystem::remove(path);
        EXPECT_NE(back, nullptr);
        std::vector<uint32_t> out;
        if (back == nullptr) {
            return out;
        }
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                const SColor c = back->getPixel(x, y);
                // Packs red into the lowest byte and alpha into the highest, the layout readPixel
                // values are compared in. Red 204 with alpha 128 gives 0x800000CC.
                out.push_back(c.getRed() | c.getGreen() << 8 | c.getBlue() << 16 |
                              c.getAlpha() << 24);
            }
        }
        return out;
    }

    // Borrowed from the driver in SetUp and not released here, so it is usable only between SetUp
    // and TearDown.
    CMaterialRendererManager* manager = nullptr;
};

TEST_F(GLMaterialRendererCreation, ABuiltRendererDrawsATexturedLitQuad) {
    Ref<CMaterialRenderer> renderer = buildQuadRenderer();
    ASSERT_NE(renderer, nullptr) << logger_->all();
    EXPECT_STREQ(renderer->getName(), "Quad");
    EXPECT_EQ(manager->getRendererId("Quad"), renderer->getId());
    EXPECT_EQ(renderer->getTechniqueIndex("lit"), 0);
    // The sampler and the tint are material parameters; the light uniforms
    // read the first dynamic light, the matrix and time are automatic.
    const uint16_t map = renderer->getParameterID("DiffuseMap");
    const uint16_t tint = renderer->getParameterID("TintColor");
    ASSERT_NE(map, kInvalidParameterId);
    ASSERT_NE(tint, kInvalidParameterId);
    // Only DiffuseMap and TintColor count. The matrix and time take no entry, the light uniforms
    // point to a global parameter, and the automatic Tint entry lost its only use when TintColor
    // took over the uniform.
    EXPECT_EQ(renderer->getParameterCount(), 2);
    EXPECT_EQ(renderer->getParameterType(map), ESPT_TEXTURE);
    EXPECT_EQ(renderer->getParameterDefinitions()[tint].valueType, ESPVT_FLOAT4);
    // The search asks for ESPT_FRAMEBUFFER_DEPTH yet is expected to find the sampler, whose own
    // type is ESPT_TEXTURE.
    EXPECT_EQ(renderer->findBoundParameter(0, 0, 0, 2, ESPT_FRAMEBUFFER_DEPTH, true), map);
    const uint16_t light = renderer->findBoundParameter(0, 0, 0, 2, ESPT_LIGHT, false);
    // A binding to a global parameter is its id with kGlobalParameterBit set. One 16-bit value
    // thus tells apart the renderer's own parameters and the driver's global ones, and comparing
    // with the bare id would fail.
    EXPECT_EQ(light, driver->getFirstDynamicLightParameter() | kGlobalParameterBit);

    Ref<ITexture> texture = halfRedHalfGreen();
    ASSERT_NE(texture, nullptr);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ITexture* raw = texture.get();
    // The value of a texture parameter is the pointer itself, so the call takes the address of a
    // pointer variable and the size of a pointer, not of the texture.
    ASSERT_TRUE(material->setParameter(map, 0, &raw, sizeof raw));
    const float tintValue[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ASSERT_TRUE(material->setParameter(tint, 0, tintValue, sizeof tintValue));

    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> world;
    // The light hands out the place where it keeps its matrix pointer, and the next line points it
    // at the local matrix. Later writes to world thus turn the light without another call. The
    // matrix is declared before the light so that it outlives it.
    Ref<CLight> sun = CLight::create(&slot);
    *slot = &world;
    sun->type = ELT_DIRECTIONAL;
    sun->diffuse = SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    // Elements 8 to 10 give the light direction, here (0.6, 0, 0.8). Its length is 1 (0.36 +
    // 0.64), so normalizing changes nothing, and against the normal (0, 0, 1) the dot product is
    // 0.8.
    world[8] = 0.6f;
    world[9] = 0.0f;
    world[10] = 0.8f;
    driver->resetDynamicLights();
    driver->addDynamicLight(sun.get());
    // Stopped before it is set, so the time cannot run on between here and the draw. 500 ms
    // reaches the shader as 0.5.
    CTimer::stop();
    CTimer::setTime(500);

    // The matrix family: a world transform that halves the quad leaves the
    // corners clear.
    core::CMatrix4<float> half;
    // Only the x and y scales change; the rest stays as the default matrix, the identity. The quad
    // then spans kSize/4 to 3*kSize/4 on both axes, and pixel (1, 1) lies outside it.
    half[0] = 0.5f;
    half[5] = 0.5f;
    driver->setTransform(ETS_WORLD, half, 0);
    drawQuad(material.get());
    EXPECT_EQ(readPixel(1, 1), 0u);
    const std::vector<uint32_t> pixels = throughPng(screenshot());
    // throughPng returns an empty vector on failure, so the size must be checked before indexing.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize)) << logger_->all();
    // Rows from the top; u runs left to right over the middle half: red on
    // the left, green on the right, each scaled by N.L = 0.8 and the tint;
    // alpha = 0.5 s.
    const uint32_t left = pixels[(kSize / 2) * kSize + 3 * kSize / 8];
    // Column 3/8 is the middle of the quad's left half: (3/8 - 1/4) / (1/2) gives u = 0.25, the
    // red texel. Column 5/8 gives u = 0.75, the green one.
    const uint32_t right = pixels[(kSize / 2) * kSize + 5 * kSize / 8];
    // Red is 255 * 0.8 * 1.0 = 204 and green 255 * 0.8 * 0.5 = 102. Alpha is 255 * 0.5 = 127.5,
    // which may round either way, so the comparison allows a tolerance.
    EXPECT_TRUE(near(left, 204u | 0u << 8 | 0u << 16 | 128u << 24)) << std::hex << left;
    EXPECT_TRUE(near(right, 0u | 102u << 8 | 0u << 16 | 128u << 24)) << std::hex << right;

    // Another light direction and tint change the pixels accordingly.
    world[8] = 0.0f;
    // The light now faces the surface squarely, so the dot product is 1 and the colours come
    // through unscaled.
    world[10] = 1.0f;
    const float blueTint[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(material->setParameter(tint, 0, blueTint, sizeof blueTint));
    material->setHashDirty(0, true);
    CTimer::setTime(1000);
    // The identity matrix lets the quad fill the target again, so u is 0.25 and 0.75 at the two
    // columns read below.
    driver->setTransform(ETS_WORLD, core::CMatrix4<float>(), 0);
    drawQuad(material.get());
    // The new tint has no red, so the red half turns black, while green passes in full. At 1000 ms
    // alpha is 1, which makes both pixels opaque.
    EXPECT_TRUE(near(readPixel(kSize / 4, kSize / 2), 0xFF000000u))
        << std::hex << readPixel(kSize / 4, kSize / 2);
    EXPECT_TRUE(near(readPixel(3 * kSize / 4, kSize / 2), test::kGreen))
        << std::hex << readPixel(3 * kSize / 4, kSize / 2);
}

TEST_F(GLMaterialRendererCreation, AShaderThatDoesNotBuildDrawsPink) {
    Ref<CMaterialRenderer> renderer = buildQuadRenderer("broken", false);
    // The failure is logged while the pass is added, but creation goes on: the renderer still
    // exists afterwards and has its pass.
    EXPECT_TRUE(
        logger_->saw("adding pass to renderer/technique Quad/lit: failed to create shader "
                     "from\n\tVertex - broken\n\tFragment - broken"))
        << logger_->all();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->getPass(0, 0), nullptr);
    EXPECT_EQ(renderer->getPass(0, 0)->shader, getPinkBadShader(driver.get()));
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    driver->setClearColor(SColor(0, 0, 0, 0));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // A pink wireframe: some pixels pink, all of them the same, most clear.
    uint32_t drawn = 0;
    std::set<uint32_t> colours;
    for (uint32_t p : screenshot()) {
        if (p != 0) {
            ++drawn;
            colours.insert(p);
        }
    }
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, static_cast<uint32_t>(kSize * kSize / 2));
    // With red in the lowest byte this is red 204, green 76, blue 127, fully opaque. A set of one
    // element proves that no other colour was drawn.
    EXPECT_EQ(colours, std::set<uint32_t>{0xFF7F4CCCu});
    // Counted after the draw, so using the material must not try to build the shader again and log
    // a second time.
    EXPECT_EQ(logger_->count("failed to create shader from"), 1);
}

TEST_F(GLMaterialRendererCreation, TheBindingTableNamesEveryBindableParameterOnce) {
    Ref<CMaterialRenderer> renderer = buildQuadRenderer();
    ASSERT_NE(renderer, nullptr);
    const SRenderPass* pass = renderer->getPass(0, 0);
    ASSERT_NE(pass, nullptr);
    const SShaderStageParameters& stage = pass->shader->getStage(0);
    // The first frontCount records of the stage have no slot in the binding table; slots start at
    // the record after them.
    ASSERT_EQ(pass->bindingCount, static_cast<uint32_t>(stage.count - stage.frontCount));
    // Every record is either automatic or bound exactly once, and the
    // groups run plain material, texture-dependent, global.
    std::vector<int> seen(stage.count, 0);
    for (uint16_t a : pass->automaticParameters) {
        // A fatal check, because the value is used as an index on the next line. The binding loop
        // guards itself the same way.
        ASSERT_LT(a, stage.count);
        ++seen[a];
    }
    for (const SShaderParameterBinding& b : pass->bindings) {
        ASSERT_LT(b.parameter, stage.count);
        ++seen[b.parameter];
    }
    for (int s : seen) {
        EXPECT_EQ(s, 1);
    }
    // The two counts mark where the groups end: slot 0 is per pass, slot 1 per draw, and from slot
    // 2 on the bindings are global.
    ASSERT_EQ(pass->perPassCount, 1);  // Tint
    ASSERT_EQ(pass->perDrawCount, 1);  // DiffuseMap
    EXPECT_EQ(pass->bindings[0].definition, renderer->getParameterID("TintColor"));
    EXPECT_EQ(pass->bindings[1].definition, renderer->getParameterID("DiffuseMap"));
    for (size_t i = 2; i < pass->bindings.size(); ++i) {
        // Inside the table a global id is stored without kGlobalParameterBit, since its position
        // already shows that it is global. findBoundParameter and getBinding do return the bit.
        EXPECT_EQ(pass->bindings[i].definition & kGlobalParameterBit, 0);
        EXPECT_TRUE(
            driver->getGlobalParameters()->getDefinition(pass->bindings[i].definition).isValid());
    }
    // Each global binding holds one use for the renderer's life.
    const uint16_t light = driver->getFirstDynamicLightParameter();
    // Taken while the first renderer is alive, so its own uses are already included and the
    // difference below belongs to the second renderer alone.
    const uint32_t uses = driver->getGlobalParameters()->getUseCount(light);
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Second", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique(nullptr, false));
    ASSERT_TRUE(handle->addRenderPass(description("quad")));
    ASSERT_NE(handle->endTechnique(true, 0), nullptr);
    Ref<CMaterialRenderer> second = manager->endMaterialRenderer(handle);
    ASSERT_NE(second, nullptr);
    // A null technique name is replaced by this default.
    EXPECT_EQ(second->getTechniqueName(0), std::string("Technique"));
    // Two light uniforms read the same dynamic light: two uses.
    EXPECT_EQ(driver->getGlobalParameters()->getUseCount(light), uses + 2);
    // Released, the renderer gives its uses back.
    second = nullptr;
    // The count is compared only after the last outside reference is gone and the manager has
    // released its resources, in that order.
    manager->releaseResources();
    EXPECT_EQ(driver->getGlobalParameters()->getUseCount(light), uses);

    // A global id without parameter is refused.
    manager->beginMaterialRenderer(handle, driver.get(), "Third", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("quad")));
    SCreationTechnique* t = handle->endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    // 0x7000 appears in the message in decimal, as 28672.
    EXPECT_FALSE(handle->bindGlobalParameter(uint16_t(0x7000), 255, t, 0, "Tint", 0));
    EXPECT_TRUE(logger_->sawLine("creating renderer Third: invalid global parameter: 28672"));
    EXPECT_FALSE(handle->bindGlobalParameter("NoSuchGlobal", 255, t, 0, "Tint", 0, false));
    EXPECT_TRUE(logger_->sawLine(
        "creating renderer Third: unknown global parameter (NoSuchGlobal) source for binding"));
    // The last argument decides what happens to an unknown name: with false the binding is
    // refused, with true the global parameter is created and then bound.
    EXPECT_TRUE(handle->bindGlobalParameter("MadeHere", 255, t, 0, "Tint", 0, true))
        << logger_->all();
    EXPECT_NE(driver->getGlobalParameters()->getId("MadeHere"), kInvalidParameterId);
}

TEST_F(GLMaterialRendererCreation, BindingsFollowTheValueTypeAndArraySizeRules) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Vectors", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("vectors")));
    SCreationTechnique* t = handle->endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    SCreationParameter* p3 = handle->addParameter("p3", 255, ESPVT_FLOAT3, 1);
    SCreationParameter* p2 = handle->addParameter("p2", 255, ESPVT_FLOAT2, 1);
    SCreationParameter* pair = handle->addParameter("pair", 255, ESPVT_FLOAT4, 2);
    SCreationParameter* open = handle->addParameter("open", 255, 255, 0xFFFF);
    ASSERT_NE(handle->addParameter("never", 255, ESPVT_FLOAT, 1), nullptr);
    ASSERT_TRUE(p3 && p2 && pair && open);
    // float3 feeds float2 and float3; float2 does not feed float3.
    EXPECT_TRUE(handle->bindParameter(p3, 255, t, 0, "V2", 0)) << logger_->all();
    EXPECT_TRUE(handle->bindParameter(p3, 255, t, 0, "V3", 0)) << logger_->all();
    // useCount is the number of shader parameters bound to this one, here V2 and V3. It matters
    // later, because finalisation drops a parameter without uses.
    EXPECT_EQ(p3->useCount, 2u);
    EXPECT_FALSE(handle->bindParameter(p2, 255, t, 0, "V3", 0));
    EXPECT_TRUE(
        logger_->sawLine("Vectors/t: binding parameter \"p2\": value type 'float2' "
                         "mismatches shader parameter \"V3\"'s value type ('float3')"))
        << logger_->all();
    // A known array size must match a shader array that is not instanced.
    EXPECT_FALSE(handle->bindParameter(pair, 255, t, 0, "Colors", 0));
    EXPECT_TRUE(
        logger_->saw("Vectors/t: binding parameter \"pair\": array size 2 mismatches "
                     "shader parameter \"Colors"))
        << logger_->all();
    EXPECT_FALSE(handle->bindParameter(p3, 255, t, 0, "Missing", 0));
    EXPECT_TRUE(logger_->sawLine(
        "Vectors/t: binding parameter \"p3\": invalid shader parameter (Missing)"));
    EXPECT_FALSE(handle->bindParameter(p3, 255, t, 0, "V3", 2));
    // The open parameter takes the value type of the first binding that
    // finalisation meets (shader parameters in order: V2 first); the other
    // one is ambiguous.
    EXPECT_TRUE(handle->bindParameter(open, 255, t, 0, "V3", 0));
    EXPECT_TRUE(handle->bindParameter(open, 255, t, 0, "V2", 0));
    // Rebinding V3 and V2 to "open" took both uses away from p3, from 2 down to 0. It is read
    // before endMaterialRenderer ends the life of the creation handle.
    EXPECT_EQ(p3->useCount, 0u);

    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    // "open" becomes float2 through V2, then V3 asks for float3. The conflict is only reported:
    // the first type stays and the renderer is still made.
    EXPECT_EQ(logger_->count("finalizing renderer Vectors: value type deduction ambiguous for "
                             "parameter \"open\" (was assigned 'float2', now want 'float3')"),
              1)
        << logger_->all();
    // The four end up unused in different ways: p3 lost its bindings to "open", p2 and pair were
    // refused, and "never" was not bound at all.
    for (const char* unused : {"p3", "p2", "pair", "never"}) {
        EXPECT_TRUE(logger_->sawLine(
            std::string("finalizing renderer Vectors: unused parameter: ") + unused))
            << unused;
        EXPECT_EQ(renderer->getParameterID(unused), kInvalidParameterId) << unused;
    }
    // Ids are dense in definition order: "open", then what the automatic
    // binding added at the end (the colour array).
    EXPECT_EQ(renderer->getParameterID("open"), 0);
    ASSERT_EQ(renderer->getParameterCount(), 2);
    EXPECT_EQ(renderer->getParameterDefinitions()[0].valueType, ESPVT_FLOAT2);
    EXPECT_EQ(renderer->getParameterDefinitions()[1].arraySize, 4);
    // Although endTechnique was told not to bind, finalisation reports the leftover Colors and
    // gives it an entry, sized 4 from the shader.
    EXPECT_TRUE(logger_->saw("finalizing renderer Vectors: unbound parameter \"Colors"))
        << logger_->all();
    // "global_" parameters are global ones of the rest of the name, made
    // when missing, and not reported as unbound.
    EXPECT_FALSE(logger_->saw("unbound parameter \"global_WindSpeed\""));
    const uint16_t wind = driver->getGlobalParameters()->getId("WindSpeed");
    ASSERT_NE(wind, kInvalidParameterId);
    bool windBound = false;
    for (uint32_t slot = 0; slot < renderer->getPass(0, 0)->bindingCount; ++slot) {
        // getBinding returns global ids with the bit set, so it has to be added to the plain id
        // before comparing.
        windBound = windBound || renderer->getBinding(0, 0, slot) == (wind | kGlobalParameterBit);
    }
    EXPECT_TRUE(windBound);
}

TEST_F(GLMaterialRendererCreation, TextureDerivedParametersShareTheirTexturesEntry) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Sized", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("sized")));
    ASSERT_NE(handle->endTechnique(true, 0), nullptr) << logger_->all();
    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    const uint16_t map = renderer->getParameterID("DiffuseMap");
    ASSERT_NE(map, kInvalidParameterId);
    // Only the texture is a material parameter; the size slot reads its
    // entry, in the texture-dependent group.
    EXPECT_EQ(renderer->getParameterCount(), 1);
    const SRenderPass* pass = renderer->getPass(0, 0);
    const SShaderStageParameters& stage = pass->shader->getStage(0);
    uint32_t sizeSlots = 0;
    // Starts at frontCount because earlier records have no slot; record i belongs to slot i -
    // frontCount.
    for (uint16_t i = stage.frontCount; i < stage.count; ++i) {
        if (stage.records[i].type == ESPT_TEXTURE_SIZE) {
            ++sizeSlots;
            EXPECT_EQ(renderer->getBinding(0, 0, i - stage.frontCount), map);
        }
    }
    EXPECT_EQ(sizeSlots, 1u);
    EXPECT_EQ(pass->perPassCount, 0);
    // The size changes with the texture, so both slots are in the per-draw group and the per-pass
    // group stays empty.
    EXPECT_EQ(pass->perDrawCount, 2);
}

TEST_F(GLMaterialRendererCreation, BindingsThatBreakARuleAreRefusedWithTheirMessage) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Rules", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("sized")));
    SCreationTechnique* t = handle->endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    // One refused binding: the parameter to create, the shader parameter to aim it at, and the log
    // line expected.
    struct SCase {
        const char* parameter;
        uint8_t type;
        uint8_t valueType;
        const char* shaderParameter;
        const char* message;
    };
    // Each row breaks a different rule: a colour on a sampler, an open parameter on a slot the
    // driver derives, and a wrong type. In the last, float2 already matches the vec2, so the type
    // alone causes the refusal.
    const SCase cases[] = {
        {"colour", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, "DiffuseMap",
         "Rules/t: binding parameter \"colour\": texture parameter type mismatch with shader "
         "parameter \"DiffuseMap\""},
        {"open", 255, 255, "DiffuseMap_size",
         "Rules/t: binding parameter \"open\": shader parameter \"DiffuseMap_size\" is not "
         "bindable (type is 'texture_size')"},
        {"shine", ESPT_SHININESS, ESPVT_FLOAT2, "DiffuseMap_size",
         "Rules/t: binding parameter \"shine\": type 'texture_size' is not a subtype of "
         "'shininess'"},
    };
    for (const SCase& c : cases) {
        SCreationParameter* p = handle->addParameter(c.parameter, c.type, c.valueType, 1);
        ASSERT_NE(p, nullptr) << c.parameter;
        EXPECT_FALSE(handle->bindParameter(p, 255, t, 0, c.shaderParameter, 0)) << c.parameter;
        EXPECT_TRUE(logger_->sawLine(c.message)) << logger_->all();
        // A refused binding must not count as a use, or finalisation would keep a parameter that
        // nothing reads.
        EXPECT_EQ(p->useCount, 0u);
    }
}

TEST_F(GLMaterialRendererCreation, AnInstancedArrayTakesItsSizeFromTheShader) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Instanced", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("vectors")));
    SCreationTechnique* t = handle->endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    // The colour array made per-instance, as shader parameter properties
    // would.
    const SShaderStageParameters& stage = t->passes[0].shader->getStage(0);
    bool marked = false;
    for (uint16_t i = 0; i < stage.count; ++i) {
        // Only the first six characters are compared, so a record name with something after
        // "Colors" still matches. The flag must be set before the bind below, which depends on it.
        if (std::strncmp(stage.records[i].name.c_str(), "Colors", 6) == 0) {
            stage.records[i].flags |= SShaderParameter::kPerInstance;
            marked = true;
        }
    }
    ASSERT_TRUE(marked);
    SCreationParameter* pair = handle->addParameter("pair", 255, ESPVT_FLOAT4, 2);
    ASSERT_NE(pair, nullptr);
    // The same sizes, 2 against 4, are refused in the Vectors test. For a per-instance array the
    // bind succeeds and reopens the parameter's size to 0xFFFF, and finalisation then fills in the
    // shader's 4.
    EXPECT_TRUE(handle->bindParameter(pair, 255, t, 0, "Colors", 0)) << logger_->all();
    EXPECT_TRUE(pair->arraySizeOpen);
    EXPECT_EQ(pair->arraySize, 0xFFFF);
    // A global parameter of another size cannot feed it.
    CGlobalMaterialParameterManager* g = driver->getGlobalParameters();
    // Only the low 16 bits of the result are kept as the id that bindGlobalParameter takes.
    const uint16_t two = static_cast<uint16_t>(
        g->addParameter("TwoColours", ESPT_CONSTANT, ESPVT_FLOAT4, 2) & 0xFFFF);
    EXPECT_FALSE(handle->bindGlobalParameter(two, 255, t, 0, "Colors", 0));
    EXPECT_TRUE(
        logger_->saw("cannot bind the global parameter to a instanciable shader "
                     "parameter \"Colors"))
        << logger_->all();
    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr);
    const uint16_t id = renderer->getParameterID("pair");
    ASSERT_NE(id, kInvalidParameterId);
    EXPECT_EQ(renderer->getParameterDefinitions()[id].arraySize, 4);
}

TEST_F(GLMaterialRendererCreation, MaterialLightsAreNamedAfterTheirLight) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Lights", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("lights")));
    // One material light: light 0 is the material's, light 1 the first
    // dynamic light.
    ASSERT_NE(handle->endTechnique(true, 1), nullptr) << logger_->all();
    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    const uint16_t light0 = renderer->getParameterID("light0");
    ASSERT_NE(light0, kInvalidParameterId) << logger_->all();
    // Light0DiffuseColor and Light0Direction share the single entry light0. Light1DiffuseColor
    // reads the dynamic light, which is global and adds no entry.
    EXPECT_EQ(renderer->getParameterCount(), 1);
    EXPECT_EQ(renderer->getParameterType(light0), ESPT_LIGHT);
    EXPECT_EQ(renderer->getParameterDefinitions()[light0].valueType, ESPVT_LIGHT);
    EXPECT_EQ(renderer->countPassLights(0, 0), 1u);

    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> facing;
    // The light's matrix pointer is set to an identity matrix, so its direction is (0, 0, 1) and
    // the shader's Light0Direction.z factor is 1.
    Ref<CLight> own = CLight::create(&slot);
    *slot = &facing;
    own->type = ELT_DIRECTIONAL;
    own->diffuse = SColorf(1.0f, 0.0f, 0.0f, 1.0f);
    Ref<CLight> dynamic = CLight::create();
    dynamic->diffuse = SColorf(0.0f, 1.0f, 0.0f, 1.0f);
    driver->resetDynamicLights();
    driver->addDynamicLight(dynamic.get());
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    CLight* raw = own.get();
    ASSERT_TRUE(material->setParameter(light0, 0, &raw, sizeof raw));
    drawQuad(material.get());
    // Red from the material's light times 1, plus green from the dynamic light, gives opaque
    // yellow. Swapped or missing lights would lose a channel.
    EXPECT_TRUE(near(readPixel(kSize / 2, kSize / 2), 0xFF00FFFFu))
        << std::hex << readPixel(kSize / 2, kSize / 2);
}

TEST_F(GLMaterialRendererCreation, TheDiagnosticColourParameterDefaultsToWhite) {
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Diag", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    ASSERT_TRUE(handle->addRenderPass(description("vectors")));
    SCreationTechnique* t = handle->endTechnique(true, 0);
    ASSERT_NE(t, nullptr);
    SCreationParameter* diag = handle->addParameter("Diag Shader Color", 255, ESPVT_COLOR, 4);
    // Automatic binding has already given Colors an entry, and this takes the uniform over. Four
    // ESPVT_COLOR elements match the vec4 array of size 4.
    ASSERT_TRUE(handle->bindParameter(diag, 255, t, 0, "Colors", 0)) << logger_->all();
    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr);
    const uint16_t id = renderer->getParameterID("Diag Shader Color");
    ASSERT_NE(id, kInvalidParameterId);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    // Read from a new material before any setParameter call, so the bytes are the parameter's
    // default.
    const uint8_t* value = material->getValue(id);
    ASSERT_NE(value, nullptr);
    for (uint32_t e = 0; e < 4; ++e) {
        uint32_t c = 0;
        // Each colour takes four bytes, so element 3 starts at byte 12. memcpy reads them without
        // assuming that the byte pointer is aligned for uint32_t.
        std::memcpy(&c, value + 4 * e, 4);
        EXPECT_EQ(c, 0xFFFFFFFFu) << e;
    }
}

}  // namespace
}  // namespace vertix::video
