// The diagnostic renderers on a real context: a material whose shader failed
// to build draws with the pink "Invalid" renderer, diagnostic renderers share
// one shader and one colour parameter, and the built-in renderers load from
// an effect database once, falling back to pink wireframe without one. Built
// for ES 3.0 and, in a program of its own, for ES 2.0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;

// Vertex half of the "broken" variant; the build error comes from the fragment half.
constexpr const char* kDiagnosticVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
// The undeclared name "nothing" stops the compile, and the first test searches the log for that
// same word, so the two must change together.
constexpr const char* kDiagnosticBrokenFragment = "void main() { gl_FragColor = nothing; }\n";
// Compared exactly with a material's default colour, but through near() with pixels read back from
// the screen.
constexpr uint32_t kPink = 0xFF7F4CCCu;
using test::kGreen;

// Adds a shader pak with one variant that cannot build to the programmable fixture, and keeps a
// plain pointer to the driver's renderer manager for the tests.
class GLDiagnosticRenderers : public test::GLProgrammableFixture {
protected:
    GLDiagnosticRenderers() : GLProgrammableFixture("vertix-diagnostic") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/plain.vert", kDiagnosticVertex);
        writer.addSource("GLSL/broken.frag", kDiagnosticBrokenFragment);
        // Ties the two sources together under the name the test passes to createShader. The pak
        // has to be written before that call.
        addShaderVariant(writer, "broken", "GLSL/plain.vert", "GLSL/broken.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        manager = driver->getMaterialRendererManager();
        ASSERT_NE(manager, nullptr);
    }

    std::vector<uint32_t> drawTriangle(CMaterial* material) {
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        // Passes a plain pointer, so the caller's reference is not exchanged here, unlike the call
        // with a Ref in the first test.
        EXPECT_TRUE(driver->setMaterial(material));
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        return screenshot();
    }
    static size_t countNear(const std::vector<uint32_t>& pixels, uint32_t colour) {
        size_t n = 0;
        for (uint32_t p : pixels) {
            n += near(p, colour) ? 1 : 0;
        }
        return n;
    }
    // The diagnostic colour a new material of the renderer starts with.
    static SColor defaultColour(CMaterialRenderer& renderer) {
        // A newly made material has had no value set, so what is read is the renderer's own
        // default. The Ref is built from an address, so the renderer must already be held by a Ref
        // elsewhere.
        Ref<CMaterial> material(new CMaterial(Ref<CMaterialRenderer>(&renderer), 0));
        const uint16_t id = renderer.getParameterID(kDiagnosticColorParameter);
        const uint8_t* value = material->getValue(id);
        SColor c;
        if (value != nullptr) {
            // The value comes back as raw bytes; copying them avoids any demand on their
            // alignment.
            std::memcpy(&c.color, value, sizeof c.color);
        }
        return c;
    }

    CMaterialRendererManager* manager = nullptr;
};

TEST_F(GLDiagnosticRenderers, AShaderThatFailsToBuildDrawsPink) {
    Ref<IShader> broken = createShader("broken");
    // Either outcome counts as a failed build: no shader at all, or one that is not complete.
    ASSERT_TRUE(broken == nullptr || !broken->isComplete());
    // The compiler's complaint reaches the log.
    EXPECT_NE(logger_->all().find("nothing"), std::string::npos) << logger_->all();

    STechnique technique;
    // The renderer is put together by hand around the failed shader, which may be null, because
    // the manager is not needed to reach the replacement in setMaterial.
    technique.passes.resize(1);
    technique.passes[0].shader = broken;
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, {}, nullptr));
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    CMaterial* original = material.get();
    // Given a Ref, setMaterial can exchange the caller's material. The call still succeeds, but
    // the Ref now holds another material whose renderer is "Invalid"; the original pointer is kept
    // only for comparison.
    ASSERT_TRUE(driver->setMaterial(material));
    ASSERT_NE(material.get(), original);
    CMaterialRenderer* pink = material->getRenderer();
    ASSERT_NE(pink, nullptr);
    EXPECT_STREQ(pink->getName(), "Invalid");
    EXPECT_STREQ(pink->getTechniqueName(0), "diagnostic");
    EXPECT_EQ(defaultColour(*pink).color, kPink);

    const std::vector<uint32_t> pixels = drawTriangle(material.get());
    // Wireframe: the triangle's edges in pink, its inside left clear.
    EXPECT_GT(countNear(pixels, kPink), 0u);
    EXPECT_FALSE(near(pixels[(kSize / 2) * kSize + kSize / 2], kPink));
    // Asked again, the same renderer.
    EXPECT_EQ(getBuiltInMaterialRenderer(*manager, driver.get(), EBMT_INVALID).get(), pink);
}

TEST_F(GLDiagnosticRenderers, DiagnosticRenderersShareTheShaderAndTheColourParameter) {
    Ref<CMaterialRenderer> green =
        createDiagnosticRenderer(*manager, driver.get(), "Flat Green", kDiagnosticGreen, false);
    ASSERT_NE(green, nullptr) << logger_->all();
    EXPECT_EQ(defaultColour(*green).color, kGreen);
    Ref<CMaterial> material(new CMaterial(green, 0));
    const std::vector<uint32_t> pixels = drawTriangle(material.get());
    // The last argument at creation was false for wireframe, so the triangle is filled and its
    // centre pixel is green, where the wireframe test expects the centre to stay clear.
    EXPECT_TRUE(near(pixels[(kSize / 2) * kSize + kSize / 2], kGreen));

    // The name exists: answered unchanged, whatever colour was asked.
    EXPECT_EQ(createDiagnosticRenderer(*manager, driver.get(), "Flat Green", kDiagnosticPink, true),
              green);
    // The second request asked for pink wireframe under an existing name; the default colour must
    // still be the one from the first.
    EXPECT_EQ(defaultColour(*green).color, kGreen);

    Ref<CMaterialRenderer> missing =
        getBuiltInMaterialRenderer(*manager, driver.get(), EBMT_MISSING_VERTEX_ATTRIBUTE_BINDINGS);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->getName(), "Missing Vertex Attribute Bindings");
    EXPECT_EQ(missing->getTechniqueCount(), 1);
    EXPECT_STREQ(missing->getTechniqueName(0), "diagnostic");
    EXPECT_EQ(defaultColour(*missing).color, kGreen);
    // One shader serves every colour because the colour comes from a material parameter. Compared
    // by pointer, so two equal shaders would not pass.
    EXPECT_EQ(missing->getPass(0, 0)->shader, green->getPass(0, 0)->shader);
    EXPECT_STREQ(green->getPass(0, 0)->shader->getName(), kPinkBadShaderName);

    // Two diagnostic passes of one renderer: one colour parameter.
    CMaterialRendererManager::CreationHandle handle;
    // Creation goes through a handle: begin the renderer, then begin, fill and end each technique,
    // then end the renderer. A null handle would mean there is nothing to build into.
    manager->beginMaterialRenderer(handle, driver.get(), "Two Diagnostics", nullptr, true);
    ASSERT_NE(handle, nullptr);
    for (const char* name : {"first", "second"}) {
        ASSERT_TRUE(handle->beginTechnique(name, true));
        addDiagnosticPass(*handle, kDiagnosticPink, true);
        ASSERT_NE(handle->endTechnique(false, 0), nullptr);
    }
    Ref<CMaterialRenderer> two = manager->endMaterialRenderer(handle);
    ASSERT_NE(two, nullptr) << logger_->all();
    EXPECT_EQ(two->getTechniqueCount(), 2);
    // Both passes ask for the same parameter name, so the second reuses index 0 and does not add a
    // parameter 1.
    EXPECT_EQ(two->getParameterCount(), 1);
    EXPECT_EQ(two->getParameterID(kDiagnosticColorParameter), 0);
}

// An effects file that counts its openings; every effect it builds is a
// diagnostic renderer of the effect's name.
class CCountingEffects : public IEffectDatabaseFactory {
public:
    // Holds a plain reference to the factory, which must outlive every database it opens.
    class CDatabase : public IEffectDatabase {
    public:
        CDatabase(CCountingEffects& owner) : owner_(owner) {}
        Ref<CMaterialRenderer> constructMaterialRenderer(IVideoDriver* driver,
                                                         const char* effectName) override {
            // Noted before the renderer is built, so the list keeps the order of requests,
            // including any that fail.
            owner_.built.push_back(effectName);
            return createDiagnosticRenderer(*owner_.manager, driver, effectName, kDiagnosticGreen,
                                            false);
        }

    private:
        CCountingEffects& owner_;
    };

    Ref<IEffectDatabase> open(IVideoDriver*, const char* fileName) override {
        // Each call counts and returns a new database, so an unchanged count shows that a request
        // was answered from the manager alone.
        ++opened;
        EXPECT_STREQ(fileName, "./DefaultEffects.bdae");
        return Ref<IEffectDatabase>(new CDatabase(*this));
    }

    // Must be set before an effect is built, since constructMaterialRenderer dereferences it.
    CMaterialRendererManager* manager = nullptr;
    int opened = 0;
    std::vector<std::string> built;
};

TEST_F(GLDiagnosticRenderers, UnlitBuiltInsLoadInOnePassOverTheEffectsFile) {
    // A manager of its own starts without the renderers other requests have registered in the
    // driver's manager, so the counts begin from zero.
    CMaterialRendererManager fresh;
    CCountingEffects effects;
    effects.manager = &fresh;
    Ref<CMaterialRenderer> textured =
        getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_UNLIT_TEXTURED, &effects);
    ASSERT_NE(textured, nullptr);
    EXPECT_STREQ(textured->getName(), "Unlit Textured");
    EXPECT_EQ(effects.opened, 1);
    // Asking for one unlit renderer builds the whole group of 16 during a single opening, from
    // "Unlit Non Textured" to "Unlit Multi Textured Blend".
    ASSERT_EQ(effects.built.size(), 16u);
    EXPECT_EQ(effects.built.front(), "Unlit Non Textured");
    EXPECT_EQ(effects.built.back(), "Unlit Multi Textured Blend");
    getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_UNLIT_TEXTURED_BLEND_NO_DEPTH, &effects);
    // The second renderer was built along with that group, so the file is not opened again.
    EXPECT_EQ(effects.opened, 1);

    // A texture-commit renderer is built on its own.
    getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_FORCE_COMMIT_TEXTURE_2D, &effects);
    EXPECT_EQ(effects.opened, 2);
    EXPECT_EQ(effects.built.back(), "vertix.force-commit-texture-2d-fx");

    CMaterialRendererManager single;
    CCountingEffects one;
    one.manager = &single;
    // The final true limits the work to the requested renderer, so one name is recorded instead of
    // 16. It needs another empty manager, as the first already holds this renderer.
    getBuiltInMaterialRenderer(single, driver.get(), EBMT_UNLIT_TEXTURED, &one, true);
    EXPECT_EQ(one.built, std::vector<std::string>{"Unlit Textured"});
}

TEST_F(GLDiagnosticRenderers, WithoutAnEffectsFileBuiltInsArePinkWireframe) {
    CMaterialRendererManager fresh;
    Ref<CMaterialRenderer> sky =
        getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_UNLIT_TEXTURED_ON_FAR, nullptr, true);
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->getName(), "Unlit Textured On Far");
    // With no effects factory the renderer keeps the name that was asked for but gets the pink
    // diagnostic default.
    EXPECT_EQ(defaultColour(*sky).color, kPink);
    const std::string line =
        "Effect \"Unlit Textured On Far\" not found in databease \"./DefaultEffects.bdae\", "
        "using pink wireframe.";
    // The message is matched character for character, so a change to its wording has to be made
    // here too.
    EXPECT_NE(logger_->all().find(line), std::string::npos) << logger_->all();
    // Recorded: the file is not searched again.
    const size_t lines = logger_->all().size();
    // A second failed search would log again; the same renderer and an unchanged log length show
    // that the fallback itself was registered.
    EXPECT_EQ(getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_UNLIT_TEXTURED_ON_FAR), sky);
    EXPECT_EQ(logger_->all().size(), lines);
    // EBMT_COUNT is the end of the enumeration and not a renderer, so the answer is null.
    EXPECT_EQ(getBuiltInMaterialRenderer(fresh, driver.get(), EBMT_COUNT), nullptr);
}

TEST(DiagnosticShader, TheNullDriverMakesANullShaderOfTheName) {
    // This test has no fixture, so it sets up the shared string heaps itself before a driver or
    // any named object is made.
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    Ref<IVideoDriver> null = createNullDriver(nullptr);
    ASSERT_NE(null->getMaterialRendererManager(), nullptr);
    Ref<IShader> shader = getPinkBadShader(null.get());
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->getName(), kPinkBadShaderName);
    // The shader is found again on the second request, and the "Invalid" renderer below must use
    // that same object.
    EXPECT_EQ(getPinkBadShader(null.get()), shader);
    Ref<CMaterialRenderer> invalid =
        getBuiltInMaterialRenderer(*null->getMaterialRendererManager(), null.get(), EBMT_INVALID);
    ASSERT_NE(invalid, nullptr);
    EXPECT_STREQ(invalid->getName(), "Invalid");
    ASSERT_NE(invalid->getPass(0, 0), nullptr);
    EXPECT_EQ(invalid->getPass(0, 0)->shader, shader);
    // Without a driver there is nothing to make a shader with, and the result is null.
    EXPECT_EQ(getPinkBadShader(nullptr), nullptr);
}

TEST(DiagnosticShader, CodesAndRenderStateDescriptionAreTheDocumentedOnes) {
    // Lengths are without the terminating zero. Any edit that changes the size of either shader
    // text must update these numbers.
    EXPECT_EQ(std::strlen(kPinkBadShaderVertexCode), 155u);
    EXPECT_EQ(std::strlen(kPinkBadShaderFragmentCode), 72u);
    EXPECT_STREQ(kPinkBadShaderVertexName, "PinkBadShaderVS.glsl");
    EXPECT_STREQ(kPinkBadShaderFragmentName, "PinkBadShaderFS.glsl");
    for (bool wireframe : {false, true}) {
        uint8_t d[64];
        getDiagnosticRenderStateDescription(wireframe, d);
        uint32_t w[16];
        // The 64 bytes are compared as 16 words in the machine's byte order; copying avoids
        // reading a byte array through a pointer of another type.
        std::memcpy(w, d, sizeof w);
        // The bit pattern of the float 1.0, expected in words 8 to 11, 13 and 14.
        const uint32_t one = 0x3F800000u;
        // Wireframe changes word 3 alone: 0x01C2B007 and 0x01C03007 differ in bits 15 and 17, and
        // the other 15 words must be the same in both passes of the loop.
        const uint32_t expected[16] = {
            0xFF000101u, 0xFFFF00FFu, 0x001C0F00u, wireframe ? 0x01C2B007u : 0x01C03007u,
            0,           0,           0,           0,
            one,         one,         one,         one,
            0,           one,         one,         0};
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(w[i], expected[i]) << "word " << i << (wireframe ? " wireframe" : "");
        }
    }
}

}  // namespace
}  // namespace vertix::video
