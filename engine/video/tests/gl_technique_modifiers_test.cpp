// Technique modifiers on a real context: a generating factory's variants,
// numbered and named after their modifier sets, with a pink pass where the
// factory refuses a set; and subset renderers keeping some techniques and
// modifiers of another renderer with their parameter bindings. Built for ES
// 3.0 and, in a program of its own, for ES 2.0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/technique_modifiers.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

constexpr const char* kModifierVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kModifierTint =
    "precision mediump float;\n"
    "uniform vec4 Tint;\n"
    "void main() { gl_FragColor = Tint; }\n";
constexpr const char* kModifierWhite = "void main() { gl_FragColor = vec4(1.0); }\n";

// Two modifiers "a" and "b"; each accepted set adds its own macro to the
// working description, so a set sees what the sets before it left. Set 2
// is refused.
class CRecordingModifiers : public ITechniqueModifierFactory {
public:
    // One record for each applyModifiers call, refused ones included. definesSeen is the number of
    // fragment macros the description held on entry, before this call added its own.
    struct SCall {
        uint32_t base;
        uint32_t pass;
        uint32_t set;
        size_t definesSeen;
    };
    // Two modifiers give four sets, numbered as bit masks: bit 0 is "a" and bit 1 is "b", so set 2
    // is "b" alone and set 3 is "a" with "b".
    uint32_t getModifierCount() const override { return 2; }
    const char* getModifierName(uint32_t index) const override {
        return index == 0 ? "a" : index == 1 ? "b" : nullptr;
    }
    bool isUsingExplicitDefinitions() const override { return false; }
    bool applyModifiers(uint32_t base, uint32_t pass, uint32_t set,
                        SPassShaderDescription& description) override {
        // Recorded before the refusal below, so set 2 leaves a record too. Starting from a plain
        // description, set 1 sees 0 macros and adds SET1, set 2 sees 1 and adds nothing, and set 3
        // sees that same 1 and then adds SET3.
        calls.push_back({base, pass, set, description.codes[1].defines.size()});
        if (set == 2) {
            return false;
        }
        // Neither GLSL source reads these macros, so each accepted variant still draws plain
        // white; they only make the working copy's history countable.
        description.codes[1].defines["SET" + std::to_string(set)] = "1";
        return true;
    }
    std::vector<SCall> calls;
};

class GLTechniqueModifiers : public test::GLProgrammableFixture {
protected:
    GLTechniqueModifiers() : GLProgrammableFixture("vertix-modifiers") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the code below would go on to use a driver that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/plain.vert", kModifierVertex);
        writer.addSource("GLSL/tint.frag", kModifierTint);
        writer.addSource("GLSL/white.frag", kModifierWhite);
        // "tint" and "white" are the names the tests later pass to createShader. Both variants
        // share one vertex source.
        addShaderVariant(writer, "tint", "GLSL/plain.vert", "GLSL/tint.frag");
        addShaderVariant(writer, "white", "GLSL/plain.vert", "GLSL/white.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        // Sources with macros are not in the pak's index: they are read as
        // plain files.
        std::ofstream(pakRoot_ + "/white_vs.glsl", std::ios::binary) << kModifierVertex;
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a test can ask for it.
        std::ofstream(pakRoot_ + "/white_fs.glsl", std::ios::binary) << kModifierWhite;
        manager = driver->getMaterialRendererManager();
    }

    // One pass given as source names instead of a ready shader, which is what a generating factory
    // needs in order to add macros. Code 0 is the vertex stage and code 1 the fragment stage, the
    // one CRecordingModifiers changes.
    static SPassShaderDescription description() {
        SPassShaderDescription d;
        d.codes[0].name = "white_vs.glsl";
        d.codes[1].name = "white_fs.glsl";
        d.renderState.setDepthTest(false);
        return d;
    }

    // "Generated": base techniques Lit and Unlit, each one description.
    Ref<CMaterialRenderer> generated(CRecordingModifiers& modifiers) {
        CMaterialRendererManager::CreationHandle handle;
        manager->beginMaterialRenderer(handle, driver.get(), "Generated", &modifiers, true);
        // EXPECT with an explicit return, because gtest's ASSERT macros only work in functions
        // returning void. Callers check the result for null.
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr) {
            return nullptr;
        }
        // The order fixes the numbering: Lit becomes base 0 with techniques 0 to 3, Unlit base 1
        // with techniques 4 to 7.
        for (const char* name : {"Lit", "Unlit"}) {
            EXPECT_TRUE(handle->beginTechnique(name, true));
            EXPECT_TRUE(handle->addRenderPass(description()));
            EXPECT_NE(handle->endTechnique(true, 0), nullptr) << logger_->all();
        }
        return manager->endMaterialRenderer(handle);
    }

    // Draws one triangle over a black clear and returns the centre pixel as 0xAABBGGRR. The centre
    // lies inside the triangle, so a draw that produced nothing reads 0xFF000000 and matches none
    // of the expected colours.
    uint32_t drawCentre(CMaterial* material) {
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        EXPECT_TRUE(driver->setMaterial(material));
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        return readPixel(kSize / 2, kSize / 2);
    }

    // Borrowed from the driver and set at the end of SetUp; null if SetUp stopped early.
    CMaterialRendererManager* manager = nullptr;
};

TEST_F(GLTechniqueModifiers, AGeneratingFactoryMakesEveryVariantInOrder) {
    // Declared before the renderer, so it is destroyed after it.
    CRecordingModifiers modifiers;
    Ref<CMaterialRenderer> renderer = generated(modifiers);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    // Two base techniques times four modifier sets. A technique's index is base * 4 + set, so
    // "Unlit|b" is 1 * 4 + 2 = 6.
    ASSERT_EQ(renderer->getTechniqueCount(), 8);
    EXPECT_EQ(renderer->getModifierCount(), 2);
    const char* names[8] = {"Lit",   "Lit|a",   "Lit|b",   "Lit|a|b",
                            "Unlit", "Unlit|a", "Unlit|b", "Unlit|a|b"};
    for (uint8_t t = 0; t < 8; ++t) {
        EXPECT_STREQ(renderer->getTechniqueName(t), names[t]);
        const SRenderPass* pass = renderer->getPass(t, 0);
        ASSERT_NE(pass, nullptr) << names[t];
        ASSERT_NE(pass->shader, nullptr) << names[t];
        // The refused set draws with the diagnostic pass; the others with
        // their own shaders.
        const bool pink = std::string(pass->shader->getName()) == kPinkBadShaderName;
        // The low two bits of the index are the modifier set, so the pink pass is expected at 2
        // ("Lit|b") and 6 ("Unlit|b") only.
        EXPECT_EQ(pink, (t & 3) == 2) << names[t];
        EXPECT_TRUE(pass->shader->isComplete()) << names[t];
    }
    // This index counts base techniques, so Unlit is 1 here although its first variant is
    // technique 4.
    EXPECT_EQ(renderer->getBaseTechniqueIndex("Unlit"), 1);
    // Per base technique, sets 1 to 3 on one working copy.
    ASSERT_EQ(modifiers.calls.size(), 6u);
    // Macros seen by sets 1, 2 and 3. The second 1 shows that the refused set 2 left the working
    // copy as it was.
    const size_t seen[3] = {0, 1, 1};
    // Set 0 is the unmodified description and never reaches the factory. Call 3 is base 1, set 1
    // and must see 0 macros again: the working copy starts afresh for each base technique. Call 4
    // is base 1, set 2 and sees 1.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(modifiers.calls[i].base, i / 3);
        EXPECT_EQ(modifiers.calls[i].pass, 0u);
        EXPECT_EQ(modifiers.calls[i].set, i % 3 + 1);
        EXPECT_EQ(modifiers.calls[i].definesSeen, seen[i % 3]);
    }

    // Technique 3 is "Lit|a|b", built after the refused set, so white shows that a refusal does
    // not spoil the variants that follow it.
    Ref<CMaterial> material(new CMaterial(renderer, 3));
    EXPECT_EQ(drawCentre(material.get()), kOpaqueWhite);
}

TEST_F(GLTechniqueModifiers, AGeneratingFactoryRefusesReadyShaders) {
    CRecordingModifiers modifiers;
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "Direct", &modifiers, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("Lit", true));
    Ref<IShader> white = createShader("white");
    // The factory does not use explicit definitions, so a compiled shader, which has no
    // description to add macros to, must be turned down.
    EXPECT_FALSE(handle->addRenderPass(white.get(), SRenderState()));
    EXPECT_TRUE(
        logger_->saw("adding pass to renderer/technique Direct/Lit: can not using direct "
                     "shader with non explicit technique modifiers"))
        << logger_->all();
}

TEST_F(GLTechniqueModifiers, ASubsetKeepsTheChosenTechniquesModifiersAndBindings) {
    CRecordingModifiers modifiers;
    Ref<CMaterialRenderer> source = generated(modifiers);
    ASSERT_NE(source, nullptr);

    // Unlit with modifier b only.
    const uint8_t unlit = 1;
    // With a mask other than 0 the index names a base technique. Mask 2 keeps bit 1, modifier "b".
    Ref<CMaterialRenderer> subset =
        createSubsetRenderer(*manager, source.get(), &unlit, 1, "Unlit b", 2);
    ASSERT_NE(subset, nullptr) << logger_->all();
    EXPECT_STREQ(subset->getName(), "Unlit b");
    ASSERT_EQ(subset->getModifierCount(), 1);
    EXPECT_EQ(subset->getModifierNames()[0], "b");
    ASSERT_EQ(subset->getTechniqueCount(), 2);
    EXPECT_STREQ(subset->getTechniqueName(0), "Unlit");
    EXPECT_STREQ(subset->getTechniqueName(1), "Unlit|b");
    // The kept modifier moves down to bit 0: subset technique 0 is source 4 + 0 and technique 1 is
    // source 4 + 2. The shaders are shared, not built again, including the pink one at source
    // index 6.
    EXPECT_EQ(subset->getPass(0, 0)->shader, source->getPass(4, 0)->shader);
    EXPECT_EQ(subset->getPass(1, 0)->shader, source->getPass(6, 0)->shader);
    // A taken name answers the registered renderer.
    EXPECT_EQ(createSubsetRenderer(*manager, source.get(), &unlit, 1, "Unlit b", 0), subset);

    // Mask 0: the index names one technique, copied alone, no modifiers.
    const uint8_t third = 3;
    // Index 3 is now a full technique index, "Lit|a|b". With no name given, the subset gets one
    // that starts with the source's name but differs from it.
    Ref<CMaterialRenderer> single =
        createSubsetRenderer(*manager, source.get(), &third, 1, nullptr, 0);
    ASSERT_NE(single, nullptr) << logger_->all();
    EXPECT_NE(std::string(single->getName()), "Generated");
    EXPECT_EQ(std::string(single->getName()).rfind("Generated", 0), 0u);
    EXPECT_EQ(single->getModifierCount(), 0);
    ASSERT_EQ(single->getTechniqueCount(), 1);
    EXPECT_STREQ(single->getTechniqueName(0), "Lit|a|b");
    // An index past the source's techniques is skipped.
    const uint8_t past = 200;
    Ref<CMaterialRenderer> none = createSubsetRenderer(*manager, source.get(), &past, 1, "Past", 0);
    // Either no renderer or one with at most a single technique is accepted here.
    EXPECT_TRUE(none == nullptr || none->getTechniqueCount() <= 1);
}

TEST_F(GLTechniqueModifiers, ASubsetTakesTheFirstPassAndItsParameterBindings) {
    Ref<IShader> tint = createShader("tint");
    Ref<IShader> white = createShader("white");
    ASSERT_NE(tint, nullptr);
    ASSERT_NE(white, nullptr);
    CMaterialRendererManager::CreationHandle handle;
    // With no modifier factory, ready shaders are accepted as passes.
    manager->beginMaterialRenderer(handle, driver.get(), "Two Pass", nullptr, true);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("Tinted", true));
    SRenderState state;
    state.setDepthTest(false);
    ASSERT_TRUE(handle->addRenderPass(tint.get(), state));
    // White goes second with the depth test off, so if the subset kept this pass it would cover
    // the tint and the final pixel would not be green.
    ASSERT_TRUE(handle->addRenderPass(white.get(), state));
    ASSERT_NE(handle->endTechnique(true, 0), nullptr) << logger_->all();
    Ref<CMaterialRenderer> source = manager->endMaterialRenderer(handle);
    ASSERT_NE(source, nullptr) << logger_->all();
    ASSERT_NE(source->getPass(0, 1), nullptr);

    const uint8_t first = 0;
    Ref<CMaterialRenderer> subset =
        createSubsetRenderer(*manager, source.get(), &first, 1, "One Pass", 0);
    ASSERT_NE(subset, nullptr) << logger_->all();
    EXPECT_NE(subset->getPass(0, 0), nullptr);
    EXPECT_EQ(subset->getPass(0, 1), nullptr);
    const uint16_t id = subset->getParameterID("Tint");
    ASSERT_NE(id, kInvalidParameterId);
    Ref<CMaterial> material(new CMaterial(subset, 0));
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const SShaderParameterDef& def = subset->getParameterDefinitions()[id];
    // The definition may declare Tint as a colour or as plain floats, and the setter has to match.
    // Both branches set the same opaque green.
    if (def.valueType == ESPVT_COLOR) {
        ASSERT_TRUE(material->setParameter(id, 0, SColor(0, 255, 0, 255)));
    } else {
        ASSERT_TRUE(material->setParameter(id, 0, green, sizeof green));
    }
    // Green can only come from the material's value reaching the tint shader, so this checks that
    // the subset's binding works and not merely that the parameter exists.
    EXPECT_EQ(drawCentre(material.get()), test::kGreen);
}

}  // namespace
}  // namespace vertix::video
