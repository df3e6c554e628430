// Material renderers from the effects of generated scene files, drawn on a
// real context: techniques and passes reach GL with their shaders, render
// states and bound parameters; technique maps pick and rename techniques; a
// missing effect gets the pink wire-frame renderer. Built for ES 3.0 and, in a
// program of its own, for ES 2.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>

#include "default_effects_file.h"
#include "gl_programmable_fixture.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_bytes.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_pak_support.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_material.h"
#include "vertix/collada/effect_database.h"
#include "vertix/collada/effect_list.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::collada {
namespace {

using kqtools::BdaeEffect;
using kqtools::BdaePass;
using kqtools::BdaeTechnique;

// Builds effects in memory, writes them into scene files and turns their records into material
// renderers, checking names, techniques and log messages. Where a test draws, the centre pixel
// tells which technique, shader and parameter took effect. In the fixture, load() fills file and
// db, build() makes a renderer from an effect record in db, and drawCentre() renders a material
// made from it, so they are called in that order. Renderers are shared by name through the driver,
// so a different effect needs a different name.
constexpr const char* kFlatVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
// The colour comes only from the tint uniform, so the pixel shows which effect parameter the pass
// bound to it.
constexpr const char* kFlatFragment =
    "precision mediump float;\n"
    "uniform vec4 tint;\n"
    "void main() { gl_FragColor = tint; }\n";

// Takes no uniform, so a pass that still carries a red tint can turn green only if this shader
// replaced the flat one.
constexpr const char* kGreenFragment =
    "precision mediump float;\n"
    "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// Pixels hold red in the lowest byte and alpha in the highest: opaque red (255, 0, 0, 255) reads
// as 0xFF0000FF, and opaque blue as 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FFu;
// Red plus blue, the sum that the two passes of "layered" leave in the target.
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// A pass of the "flat" shader whose tint is effect parameter `parameter`.
BdaePass flatPass(uint16_t parameter) {
    BdaePass pass;
    // Stage 0 is the vertex shader and stage 1 the fragment shader; both name the same pak entry,
    // and tint is bound on stage 1 because only the fragment source declares it.
    pass.stages[0].shader = "flat";
    pass.stages[1].shader = "flat";
    // The binding holds an index into the effect's own parameter list, not a name: in
    // layeredEffect() 0 is "base" and 1 is "overlay", so reordering that list changes the colours.
    pass.stages[1].bindings.push_back({"tint", parameter});
    // No culling, no depth test: the triangle is drawn whatever its winding.
    pass.renderState[3] &= ~((1u << 20) | (1u << 22));
    return pass;
}

// Makes a parameter whose file value is a float colour and whose shader type is a four-float
// vector, matching the vec4 tint; rgba therefore needs four values.
kqtools::BdaeParameter colour(const char* name, std::vector<float> rgba) {
    kqtools::BdaeParameter p;
    p.name = name;
    p.value.type = kqtools::kBdaeColorf;
    p.value.floats = std::move(rgba);
    p.shaderType = video::ESPVT_FLOAT4;
    return p;
}

// "plain" draws red; "layered" draws red, then adds blue.
BdaeEffect layeredEffect() {
    BdaeEffect effect;
    effect.id = "fx";
    // The order matters, since the passes below refer to these by index.
    effect.programmable.parameters = {colour("base", {1, 0, 0, 1}),
                                      colour("overlay", {0, 0, 1, 1})};
    BdaeTechnique plain;
    plain.name = "plain";
    plain.passes.push_back(flatPass(0));
    BdaeTechnique layered;
    layered.name = "layered";
    layered.passes.push_back(flatPass(0));
    BdaePass add = flatPass(1);
    // With one + one, red (1, 0, 0, 1) and blue (0, 0, 1, 1) add up to (1, 0, 1, 2), which the
    // target clamps to opaque magenta. Without blending the second pass would replace the red and
    // leave plain blue.
    add.renderState[0] = 0xFF001111u;  // one + one
    add.renderState[3] |= 1u << 19;    // blending on
    layered.passes.push_back(add);
    // "plain" is technique 0 and "layered" technique 1; tests select, map and damage them by these
    // positions.
    effect.programmable.techniques = {plain, layered};
    return effect;
}

// Adds a small shader pak, one loaded scene file and its database to the programmable GL fixture.
class EffectRendererGL : public video::test::GLProgrammableFixture {
protected:
    EffectRendererGL() : GLProgrammableFixture("vertix-collada-effects") {}
    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the sandbox is used.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/flat.vert", kFlatVertex);
        writer.addSource("GLSL/flat.frag", kFlatFragment);
        writer.addSource("GLSL/green.frag", kGreenFragment);
        // Both variants share the vertex source, so swapping "flat" for "green" changes the colour
        // and not the geometry.
        addShaderVariant(writer, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
        addShaderVariant(writer, "green", "GLSL/flat.vert", "GLSL/green.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
    }
    void TearDown() override {
        // The database goes before the file it was made from, and both go before the base class
        // takes down the context.
        db = CColladaDatabase();
        file = nullptr;
        // TearDown runs even when SetUp failed, so there may be no driver yet.
        if (driver) {
            driver->releaseMaterialBinding();
        }
        GLProgrammableFixture::TearDown();
    }

    // Writes the effects and materials into an in-memory scene file and points db at it. A second
    // call replaces both, so record pointers taken from the earlier db must not be used
    // afterwards. The assertion returns only from this helper and does not stop the calling test.
    void load(const std::vector<BdaeEffect>& effects,
              const std::vector<kqtools::BdaeMaterial>& materials = {}) {
        kqtools::BdaeSceneWriter writer;
        kqtools::writeEffects(writer, effects);
        // Materials are written with the effects at hand because they refer to them by id, such as
        // "#fx".
        kqtools::writeMaterials(writer, materials, effects);
        file = test::buildSceneFile(writer, "fx.bdae");
        ASSERT_TRUE(file->isLoaded());
        db = CColladaDatabase(file.get());
    }

    // The effect argument is an index into the loaded file, while name is the key under which the
    // renderer is shared: a second call with the same name returns the existing renderer.
    Ref<video::CMaterialRenderer> build(int32_t effect, const char* name) {
        return createMaterialRendererFromEffect(db, driver.get(), db.getEffect(effect), name,
                                                "fx.bdae", nullptr);
    }

    // Clears to black, draws one triangle with the material's current technique and returns the
    // middle pixel. Every call renders again, including the calls inside failure messages.
    uint32_t drawCentre(video::CMaterial* material) {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        // Has to be EXPECT: the ASSERT macros need a function that returns void.
        EXPECT_TRUE(driver->setMaterial(material));
        Ref<video::CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        // The screenshot is a row-by-row array, so the middle is half the rows times the width
        // plus half a row; a target 64 wide would give 32 * 64 + 32 = 2080.
        return screenshot()[(video::test::kSize / 2) * video::test::kSize + video::test::kSize / 2];
    }

    Ref<CBinaryResourceFile> file;
    CColladaDatabase db;
};

// Follows one effect from its record to the pixels: the techniques keep their file order and pass
// counts, and switching the technique or a parameter on the same material changes what is drawn.
TEST_F(EffectRendererGL, TechniquesAndPassesReachGL) {
    kqtools::BdaeMaterial material;
    material.id = "mat";
    material.effect = "#fx";
    load({layeredEffect()}, {material});
    Ref<video::CMaterialRenderer> renderer = build(0, "fx");
    ASSERT_NE(renderer, nullptr) << logger_->all();
    EXPECT_STREQ(renderer->getName(), "fx");
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_STREQ(renderer->getTechniqueName(0), "plain");
    EXPECT_STREQ(renderer->getTechniqueName(1), "layered");
    EXPECT_EQ(renderer->getTechnique(0)->passes.size(), 1u);
    EXPECT_EQ(renderer->getTechnique(1)->passes.size(), 2u);
    // The renderer is shared by name.
    EXPECT_EQ(build(0, "fx"), renderer);

    Ref<video::CMaterial> m =
        createMaterialFromRenderer(db, driver.get(), renderer.get(), db.getMaterial(0), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(video::test::GLDrawFixture::near(drawCentre(m.get()), kRed))
        << std::hex << drawCentre(m.get()) << "\n"
        << logger_->all();
    // The material keeps its renderer and only moves to the two-pass technique.
    m->setTechnique(1);
    EXPECT_TRUE(near(drawCentre(m.get()), kMagenta)) << std::hex << drawCentre(m.get());
    // A material parameter overrides the effect's default.
    const uint16_t base = renderer->getParameterID("base");
    ASSERT_NE(base, video::kInvalidParameterId);
    // Back to the single pass that reads "base" alone, so that the override shows without the blue
    // overlay.
    m->setTechnique(0);
    // The byte colour is converted to the parameter's four floats, (0, 1, 0, 1), which replace the
    // red default for this material.
    ASSERT_TRUE(m->setParameterCvt(base, 0, video::SColor(0, 255, 0, 255)));
    EXPECT_TRUE(near(drawCentre(m.get()), kGreen)) << std::hex << drawCentre(m.get());
}

TEST_F(EffectRendererGL, TechniqueMapChoosesTheLowEndTechniquesInMapOrder) {
    BdaeEffect effect = layeredEffect();
    BdaeTechnique spare;
    spare.name = "spare";
    spare.passes.push_back(flatPass(1));
    effect.programmable.techniques.push_back(spare);
    effect.programmable.map.levels = {"HighEnd", "LowEnd"};
    effect.programmable.map.targets = {"first", "second"};
    // Each row is a level and each column a target, so LowEnd reads {2, 0}. The HighEnd row would
    // make "first" red and "second" magenta, so the colours checked below tell which row was used.
    effect.programmable.map.rows = {{0, 1}, {2, 0}};
    load({effect});
    Ref<video::CMaterialRenderer> renderer = build(0, "mapped");
    ASSERT_NE(renderer, nullptr) << logger_->all();
    // The file holds three techniques, but the renderer gets one for each map target, under the
    // target's name.
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_STREQ(renderer->getTechniqueName(0), "first");
    EXPECT_STREQ(renderer->getTechniqueName(1), "second");
    // "first" is built from technique 2 (blue), "second" from technique 0.
    Ref<video::CMaterial> m(new video::CMaterial(renderer, 0));
    EXPECT_TRUE(near(drawCentre(m.get()), 0xFFFF0000u)) << std::hex << drawCentre(m.get());
    m->setTechnique(1);
    EXPECT_TRUE(near(drawCentre(m.get()), kRed)) << std::hex << drawCentre(m.get());
}

// A null effect record stands for the missing effect. The requested name is not given to the
// result: asking for "nowhere" and then "elsewhere" returns one shared renderer.
TEST_F(EffectRendererGL, MissingEffectGetsThePinkWireFrameRenderer) {
    load({layeredEffect()});
    Ref<video::CMaterialRenderer> pink =
        createMaterialRendererFromEffect(db, driver.get(), nullptr, "nowhere", "fx.bdae", nullptr);
    ASSERT_NE(pink, nullptr);
    EXPECT_STREQ(pink->getName(), kPinkWireFrameRendererName);
    EXPECT_STREQ(pink->getTechniqueName(0), "diagnostic");
    EXPECT_EQ(createMaterialRendererFromEffect(db, driver.get(), nullptr, "elsewhere", "fx.bdae",
                                               nullptr),
              pink);
}

TEST_F(EffectRendererGL, APassWhoseShaderFailsIsLeftOutWithItsMessage) {
    BdaeEffect effect = layeredEffect();
    effect.id = "broken";
    // Breaks the fragment shader of the additive pass in "layered" only; "plain" and the first
    // pass of "layered" still have valid shaders, so a renderer is still expected.
    effect.programmable.techniques[1].passes[1].stages[1].shader = "no such shader";
    load({effect});
    Ref<video::CMaterialRenderer> renderer = build(0, "broken");
    ASSERT_NE(renderer, nullptr);
    // The message gives the path file/renderer/technique/pass, with passes counted from zero, so
    // the second one is pass_1.
    EXPECT_TRUE(logger_->saw("fx.bdae/broken/layered/pass_1: shader creation failed"))
        << logger_->all();
}

// The effects file of the built-in renderers, compiled from the content
// source as the build compiles it, with the content's shaders in the pak:
// every built-in renderer is made from its effect, none is a pink stand-in.
TEST_F(EffectRendererGL, DefaultEffectsEndThePinkFallback) {
    const std::string content = VERTIX_DEMO_CONTENT;
    kqtools::ShaderPakWriter shaders;
    // An empty shader list would add nothing and surface later as missing shaders, so the count is
    // checked at once.
    EXPECT_GT(video::test::addListedShaders(shaders, content + "/shaders"), 0);
    ASSERT_TRUE(shaders.write(pakRoot_));

    // The helper's own assertions return only from the helper; this macro stops the test as well.
    ASSERT_NO_FATAL_FAILURE(test::writeDefaultEffectsFile(content, pakRoot_));

    // It is not passed to the calls below, which name files only, so it is created before the
    // first lookup and kept until the end of the test.
    Ref<CBinaryResourceFileManager> files(new CBinaryResourceFileManager(device_.get()));
    CEffectDatabaseFactory effects;
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const char* const* names = video::getBuiltInRendererNames();
    for (uint32_t type = 0; type < video::EBMT_INVALID; ++type) {
        SCOPED_TRACE(names[type]);
        Ref<video::CMaterialRenderer> renderer =
            video::getBuiltInMaterialRenderer(renderers, driver.get(), type, &effects);
        ASSERT_NE(renderer, nullptr) << logger_->all();
        EXPECT_STREQ(renderer->getName(), names[type]);
        // This also tells a real effect from the pink renderer, whose technique is called
        // "diagnostic".
        EXPECT_STREQ(renderer->getTechniqueName(0), "main") << logger_->all();
    }
    EXPECT_FALSE(logger_->saw("using pink wireframe")) << logger_->all();
    EXPECT_FALSE(logger_->saw("shader creation failed")) << logger_->all();

    // The plain one draws its material colour.
    Ref<video::CMaterial> material = video::createBuiltInTypeMaterial(
        renderers, driver.get(), video::EBMT_UNLIT_NON_TEXTURED, &effects);
    ASSERT_NE(material, nullptr);
    const uint16_t colour = material->getRenderer()->getParameterID("Color");
    ASSERT_NE(colour, video::kInvalidParameterId) << logger_->all();
    ASSERT_TRUE(material->setParameterCvt(colour, 0, video::SColor(0, 255, 0, 255)));
    EXPECT_TRUE(near(drawCentre(material.get()), kGreen)) << std::hex << drawCentre(material.get());
    // The material is dropped first and then the manager's slots are emptied, so no slot still
    // holds a renderer when the local factory and file manager are destroyed, which happens before
    // TearDown.
    material = nullptr;
    for (uint32_t type = 0; type < video::EBMT_INVALID; ++type) {
        renderers.setBuiltInRenderer(type, nullptr);
    }
}

// A factory that builds every renderer from its effect plus the effects of a
// shared file, as a game adds its shared effects to its characters' renderers.
class CSharedEffectsFactory : public CColladaFactory {
public:
    // The reference has no "#id", so it names the file as a whole. The database and the effect
    // record are not needed, as the list passed in is simply extended.
    void collectEffects(CColladaDatabase&, const uint8_t*, SEffectList& effects) override {
        appended = appendEffects(effects, "shared.bdae");
    }
    // Stays false if the callback is not reached or the append fails, so the test can tell that
    // the factory was used.
    bool appended = false;
};

// Gives each named technique one flat pass, all reading the same parameter. The index counts
// within this effect's own list, even when the effect is later merged with another one.
BdaeEffect effectOf(const char* id, std::vector<const char*> techniques, uint16_t colour,
                    std::vector<kqtools::BdaeParameter> parameters) {
    BdaeEffect effect;
    effect.id = id;
    effect.programmable.parameters = std::move(parameters);
    for (const char* name : techniques) {
        BdaeTechnique t;
        t.name = name;
        t.passes.push_back(flatPass(colour));
        effect.programmable.techniques.push_back(t);
    }
    return effect;
}

// Effect lists across two files: references by file, by "#id" in the first
// entry's file and by "file#id"; unknown files and ids are refused with their
// messages and leave the list alone; a renderer built from a list takes the
// first effect's techniques and the techniques and parameters the later
// effects add.
TEST_F(EffectRendererGL, EffectListsReachIntoOtherFiles) {
    // Writes a scene file into the pak folder so that it can be opened by name. The stream is a
    // temporary, so it is flushed and closed at the end of the statement, before anything reads
    // the file.
    auto writeFile = [&](const char* name, const std::vector<BdaeEffect>& effects) {
        kqtools::BdaeSceneWriter writer;
        kqtools::writeEffects(writer, effects);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.build(bytes, &error)) << error;
        std::ofstream(pakRoot_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    // The colours tell the sources apart: "body" is red, "other" green and "glow" blue. Both
    // "body" and "glow" have a technique called "plain", so its colour shows whose version is
    // kept.
    writeFile("main.bdae", {effectOf("body", {"plain"}, 0, {colour("base", {1, 0, 0, 1})}),
                            effectOf("other", {"plain"}, 0, {colour("base", {0, 1, 0, 1})})});
    writeFile("shared.bdae",
              {effectOf("glow", {"plain", "glow"}, 0, {colour("halo", {0, 0, 1, 1})})});
    Ref<CBinaryResourceFileManager> files(new CBinaryResourceFileManager(device_.get()));
    // Declared before the database that is given its address, so it outlives it.
    CSharedEffectsFactory factory;
    CColladaDatabase mainDb("main.bdae", &factory);
    ASSERT_TRUE(mainDb.isLoaded()) << logger_->all();

    SEffectList list;
    // The first entry sets the file in which later "#id" references are looked up.
    list.append(mainDb, mainDb.findEffect("body"));
    EXPECT_TRUE(appendEffects(list, "shared.bdae"));
    // Resolved in main.bdae although the entry just before it came from shared.bdae.
    EXPECT_TRUE(appendEffects(list, "#other"));
    EXPECT_TRUE(appendEffects(list, "shared.bdae#glow"));
    // The list is now body, glow, other, glow: naming the same effect twice adds it twice.
    ASSERT_EQ(list.size(), 4u);
    auto entry = list.entries.begin();
    // A separate database opened by file name finds the very same record address, so both look at
    // one loaded image.
    EXPECT_EQ((++entry)->effect, CColladaDatabase("shared.bdae").findEffect("glow"));
    EXPECT_EQ((++entry)->effect, mainDb.findEffect("other"));
    EXPECT_EQ(entry->file.get(), mainDb.getFile());
    // The shared file is loaded once and shared by the entries.
    EXPECT_EQ(std::next(list.entries.begin())->file, (++entry)->file);

    // An empty id matches no effect, so nothing is appended.
    EXPECT_FALSE(appendEffects(list, "#"));
    const std::vector<std::string> lines = logger_->lines();
    // Only the start of the line and the file name are compared, which leaves room for a path in
    // between.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("effect not found in ", 0) == 0 && l.find("main.bdae") != std::string::npos;
    })) << logger_->all();
    EXPECT_FALSE(appendEffects(list, "missing.bdae#glow"));
    EXPECT_TRUE(logger_->saw("effect file not file missing.bdae")) << logger_->all();
    EXPECT_EQ(list.size(), 4u);

    // The renderer: "plain" from the body (red), "glow" from the shared file
    // with its parameter.
    Ref<video::CMaterialRenderer> renderer = createMaterialRendererFromEffect(
        mainDb, driver.get(), mainDb.findEffect("body"), "body", "main.bdae", nullptr);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    EXPECT_TRUE(factory.appended);
    // Two techniques and not three: the shared file's "plain" does not join the one that the body
    // already has.
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_STREQ(renderer->getTechniqueName(0), "plain");
    EXPECT_STREQ(renderer->getTechniqueName(1), "glow");
    EXPECT_NE(renderer->getParameterID("halo"), video::kInvalidParameterId);
    Ref<video::CMaterial> m(new video::CMaterial(renderer, 0));
    EXPECT_TRUE(near(drawCentre(m.get()), kRed)) << std::hex << drawCentre(m.get());
    // The pass of "glow" was written with parameter index 0, which is "halo" in its own file,
    // while "base" is the body's parameter 0. Blue shows that the index was carried over to the
    // right parameter in the merged renderer.
    m->setTechnique(1);
    EXPECT_TRUE(near(drawCentre(m.get()), 0xFFFF0000u)) << std::hex << drawCentre(m.get());
}

// A deferred modifier block: the manager asks for each modifier combination,
// and the variant whose mask fits swaps the fragment shader.
TEST_F(EffectRendererGL, DeferredModifiersAmendThePassPerCombination) {
    BdaeEffect effect = layeredEffect();
    effect.id = "modified";
    // Keeps only "plain", so each further technique of the renderer comes from a modifier
    // combination.
    effect.programmable.techniques.resize(1);
    kqtools::BdaeModifiers& modifiers = effect.programmable.modifiers;
    modifiers.names = {"greenish"};
    modifiers.deferred = true;
    modifiers.defaultVariants = {0};
    kqtools::BdaeModifierVariant green;
    // Bit 0 stands for the first modifier name, so this variant fits the combination in which
    // "greenish" is on.
    green.mask = 1;
    green.stages[1].shader = "green";
    modifiers.variants = {green};
    load({effect});
    Ref<video::CMaterialRenderer> renderer = build(0, "modified");
    ASSERT_NE(renderer, nullptr) << logger_->all();
    ASSERT_EQ(renderer->getModifierCount(), 1);
    // One technique times two combinations of one modifier: technique 0 has it off and draws red,
    // technique 1 has it on and draws green.
    ASSERT_EQ(renderer->getTechniqueCount(), 2) << logger_->all();
    Ref<video::CMaterial> m(new video::CMaterial(renderer, 0));
    EXPECT_TRUE(near(drawCentre(m.get()), kRed)) << std::hex << drawCentre(m.get());
    m->setTechnique(1);
    EXPECT_TRUE(near(drawCentre(m.get()), kGreen)) << std::hex << drawCentre(m.get()) << "\n"
                                                   << logger_->all();
}

// Needs neither a GL context nor a scene file: the database is empty and the effect is null, yet
// the result is the "NULL" renderer and not the pink one, again shared between names.
TEST(EffectRendererNull, TheNullDriverGetsTheNullRenderer) {
    Ref<video::IVideoDriver> null = video::createNullDriver(nullptr);
    ASSERT_NE(null, nullptr);
    CColladaDatabase db;
    Ref<video::CMaterialRenderer> renderer =
        createMaterialRendererFromEffect(db, null.get(), nullptr, "anything", "", nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(renderer->getName(), "NULL");
    ASSERT_EQ(renderer->getTechniqueCount(), 1);
    EXPECT_STREQ(renderer->getTechniqueName(0), "NULL");
    EXPECT_EQ(renderer->getTechnique(0)->passes.size(), 1u);
    EXPECT_EQ(createMaterialRendererFromEffect(db, null.get(), nullptr, "again", "", nullptr),
              renderer);
}

// Damaged effect records: counts and offsets bent to reach past the image.
// Nothing outside the image is read (the sanitizers watch); what is left of
// the effect still makes a renderer, or none.
TEST_F(EffectRendererGL, DamagedEffectRecordsAreRefusedWithoutOverrun) {
    struct Damage {
        const char* label;
        // Where to write, from the programmable profile (negative: from the
        // first technique record; below -1000: from its first pass record).
        int32_t field;
        uint32_t value;
    };
    // The values are far larger than the image. As signed 32-bit numbers the 0x7FFFFF00 offsets
    // lie near the positive limit, while 0x80000100 is negative, so both directions are tried.
    const Damage damages[] = {
        {"technique count", kProfileTechniqueCount, 0x10000000u},
        {"technique table", kProfileTechniques, 0x7FFFFF00u},
        {"parameter count", kProfileParameterCount, 0x08000000u},
        {"parameter table", kProfileParameters, 0x80000100u},
        {"map targets", kProfileTechniqueMap + 8, 0x00FFFFFFu},
        {"modifier count", kProfileModifiers, 0x00FFFFFFu},
        {"pass count", -8, 0x01000000u},
        {"pass table", -12, 0x7FFFFFF0u},
        {"define count", -1016, 0x00100000u},
        {"binding table", -1040 - 28, 0x7FFFFF00u},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        BdaeEffect effect = layeredEffect();
        // The label makes the name unique; with a common name the later cases would get the
        // renderer of an earlier one back and their records would go unread.
        effect.id = std::string("damaged ") + d.label;
        // Gives the first pass a define, so that the define count that one case overwrites starts
        // from a real entry.
        effect.programmable.techniques[0].passes[0].stages[0].defines.push_back({"A", "1"});
        load({effect});
        uint8_t* record = db.getEffect(0);
        ASSERT_NE(record, nullptr);
        uint8_t* profile = record + kEffectProgrammableProfile;
        // The technique and pass records are located while the offsets are still intact; after the
        // write below, the path to them may be the very thing that is broken.
        uint8_t* technique = db.resolve(profile + kProfileTechniques, kTechniqueRecordSize);
        ASSERT_NE(technique, nullptr);
        uint8_t* pass = db.resolve(technique + 12, kProgrammablePassRecordSize);
        ASSERT_NE(pass, nullptr);
        // Decodes the field: -12 is byte 12 of the technique record, the pass table followed
        // above, and -1016 is byte 16 of the pass record. Technique offsets therefore have to stay
        // between 1 and 999.
        uint8_t* at = d.field >= 0      ? profile + d.field
                      : d.field > -1000 ? technique - d.field
                                        : pass + (-d.field - 1000);
        // Changes four bytes of the loaded image in place, which is why each case loads a fresh
        // file.
        std::memcpy(at, &d.value, 4);
        Ref<video::CMaterialRenderer> renderer = createMaterialRendererFromEffect(
            db, driver.get(), record, effect.id.c_str(), "fx.bdae", nullptr);
        // Null is an accepted result. If there is a renderer, it may have lost techniques but must
        // not exceed the two that were written.
        if (renderer != nullptr) {
            EXPECT_LE(renderer->getTechniqueCount(), 2);
        }
    }
}

}  // namespace
}  // namespace vertix::collada
