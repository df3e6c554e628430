/*
 * Follows shader parameters from XML text into materials and the driver's globals, using a stub
 * driver. Init lets the setter owners register, parses the files and lays the compositor groups
 * over the material groups. AttachMaterialUpdater then picks a group by matching the source and
 * material names against its patterns, and RunMaterialUpdater copies that group's values into the
 * material. ApplyParamsToMaterial writes a block directly, without an updater. Setters and custom
 * updaters are plain functions, so they record their calls in file-level vectors that must be
 * cleared before use.
 */
#include "material_params_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../../../../engine/video/tests/stub_driver.h"
#include "capturing_logger.h"
#include "material_updater.h"
#include "parameter_renderer.h"
#include "render_utils.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::video::CMaterial;
using vertix::video::CMaterialRenderer;
namespace video = vertix::video;

// The buffer has exactly the length of the text and no terminating zero, so the parser has to go
// by the size. The text is copied and may be a temporary.
Ref<vertix::io::IReadFile> Xml(const std::string& text, const char* name = "test.xml") {
    auto* bytes = new char[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    return Ref<vertix::io::IReadFile>(
        new vertix::io::CMemoryReadFile(bytes, static_cast<int64_t>(text.size()), name, true));
}

using pipeline_test::SParam;

// A renderer named `name` with one element per parameter and the techniques
// "Default" and "Glow".
Ref<CMaterialRenderer> Renderer(const char* name, const std::vector<SParam>& params) {
    Ref<CMaterialRenderer> renderer = pipeline_test::ParameterRenderer(params, {"Default", "Glow"});
    renderer->setName(name);
    return renderer;
}

// A missing element yields zeros, so an expected 0 does not tell an untouched parameter from an
// absent one. `count` must not exceed the floats the element holds, because the copy is not
// bounded by the parameter's type.
std::vector<float> Floats(const CMaterial& material, uint16_t id, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    const uint8_t* element = material.getParameterElement(id, 0);
    if (element != nullptr) {
        std::memcpy(out.data(), element, out.size() * 4);
    }
    return out;
}

// What one setter call received. The arguments are copied, because only a pointer to them is
// passed in; the second one is not recorded.
struct SSetterCall {
    CMaterial* material;
    uint16_t parameter;
    FixedString128 first;
    FixedString128 third;
    void* user;
};
// A setter is a bare function pointer and cannot capture a test's state, hence the global list.
// The fixture empties it before each test.
std::vector<SSetterCall> gSetterCalls;

// Reads the first and third arguments, so the caller must supply at least three slots even if the
// file names fewer. The 42 it writes occurs in none of the XML texts, so a parameter with that
// value can only have come from here.
void RecordingSetter(CMaterial* material, uint16_t parameter, const FixedString128* arguments,
                     void* user) {
    gSetterCalls.push_back({material, parameter, arguments[0], arguments[2], user});
    material->setParameter(parameter, 0, 42.0f);
}

void OtherSetter(CMaterial* material, uint16_t parameter, const FixedString128*, void*) {
    material->setParameter(parameter, 0, 7.0f);
}

// Registers its setter when Init asks, so that the files can name it.
class CSetterOwner : public CMaterialParamsManager::ISetterOwner {
public:
    // The first setter carries this object as its user pointer, so the owner must outlive the
    // manager's use of it. The second registers null, which is a legal user value.
    void RegisterSetters(IMaterialSetterRegistry& registry) override {
        registry.RegisterSetter("Test_record", RecordingSetter, this);
        registry.RegisterSetter("Test_other", OtherSetter, nullptr);
    }
};

// "Any" is written after "Crate" but sorts before it, which decides several matches below. The two
// entries outside a group look like patterns and must not turn the ungrouped block into a
// candidate. "Nobody" is a setter that is never registered.
const char kMaterialParams[] = R"X(<attributes>
  <string name="bdae" value="ignored"/>
  <string name="material" value="ignored"/>
  <group name="Crate">
    <string name="bdae" value="crate"/>
    <string name="material" value="^Lit"/>
    <color name="Tint" value="FF00FF40"/>
    <color name="Tint3" value="FFFF00FF"/>
    <color name="TintC" value="FF00FF40"/>
    <vector2d name="Offset" value="0.25,0.5"/>
    <matrix name="M" value="2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1"/>
    <int name="Count" value="3"/>
    <float name="Scale" value="1.5"/>
    <string name="Computed" value="MTL_SETTER(Test_record, a, b, c)"/>
    <string name="Unbound" value="MTL_SETTER(Nobody)"/>
    <string name="Technique" value="Glow"/>
    <string name="compile_opt" value="A,B=1=2"/>
  </group>
  <group name="Any">
    <string name="bdae" value="."/>
    <string name="material" value="."/>
    <string name="Technique" value="NoSuchTechnique"/>
  </group>
  <group name="NoMaterialPattern">
    <string name="bdae" value="."/>
  </group>
</attributes>)X";

// "Crate" occurs in both files: its Scale replaces the 1.5 of the material file and Extra is new.
// The pattern "^$" accepts an empty source and nothing else.
const char kCompositorParams[] = R"X(<attributes>
  <group name="Crate">
    <float name="Scale" value="2.5"/>
    <float name="Extra" value="9"/>
  </group>
  <group name="PP_FinalCompose">
    <string name="bdae" value="^$"/>
    <string name="material" value="."/>
    <float name="Saturation" value="1"/>
  </group>
</attributes>)X";

// Fog stands in both groups with different values, so the result shows which one was applied last.
// NotAGlobal has no counterpart among the parameters the fixture registers.
const char kGlobalParams[] = R"X(<attributes>
  <group name="A">
    <float name="Fog" value="1"/>
    <vector2d name="Wind" value="1,2"/>
    <matrix name="Shadow" value="3,0,0,0,0,3,0,0,0,0,3,0,0,0,0,1"/>
    <color name="Sky" value="FF00FF80"/>
    <float name="NotAGlobal" value="5"/>
  </group>
  <group name="B">
    <float name="Fog" value="2"/>
  </group>
</attributes>)X";

class MaterialParamsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSetterCalls.clear();
        // The global parameters have to exist before Init, because Init writes the file's values
        // into those it finds.
        video::CGlobalMaterialParameterManager* globals = mDriver->getGlobalParameters();
        globals->addParameter("Fog", 0, video::ESPVT_FLOAT, 1);
        globals->addParameter("Wind", 0, video::ESPVT_FLOAT2, 1);
        globals->addParameter("Shadow", 0, video::ESPVT_FLOAT4X4, 1);
        globals->addParameter("Sky", 0, video::ESPVT_FLOAT3, 1);
        // The three files go in the order globals, materials, compositor. The temporaries last
        // until Init returns.
        mManager.Init(mDriver.get(), nullptr, {}, {&mOwner}, Xml(kGlobalParams).get(),
                      Xml(kMaterialParams).get(), Xml(kCompositorParams).get());
    }

    Ref<CMaterial> LitMaterial() {
        // A parameter's id is its position in this list: Tint is 0, Scale 5, Computed 6, Late 9,
        // TintC 10. The tests use these numbers directly, so new entries belong at the end.
        Ref<CMaterial> material(
            new CMaterial(Renderer("LitTextured", {{"Tint", video::ESPVT_FLOAT4},
                                                   {"Tint3", video::ESPVT_FLOAT3},
                                                   {"Offset", video::ESPVT_FLOAT2},
                                                   {"M", video::ESPVT_FLOAT4X4},
                                                   {"Count", video::ESPVT_INT},
                                                   {"Scale", video::ESPVT_FLOAT},
                                                   {"Computed", video::ESPVT_FLOAT},
                                                   {"Unbound", video::ESPVT_FLOAT},
                                                   {"Extra", video::ESPVT_FLOAT},
                                                   {"Late", video::ESPVT_FLOAT},
                                                   {"TintC", video::ESPVT_COLORF}}),
                          0));
        return material;
    }

    Ref<video::test::CStubDriver> mDriver{new video::test::CStubDriver};
    // Declared before the manager and therefore destroyed after it, which keeps the user pointer
    // of the registered setter valid.
    CSetterOwner mOwner;
    CMaterialParamsManager mManager;
};

// Hue 0 to 255 covers the full circle, so byte 64 is 90.35 degrees, sector 1 with a fraction of
// 0.506. With saturation 128 and value 200, red is 200 * (1 - 0.502 * 0.506) = 149.2, cut to 149,
// and blue is 200 * (1 - 0.502) = 99.6, cut to 99.
TEST(PackedHsvColours, ConvertAsHandComputed) {
    const struct {
        uint8_t hue, saturation, value, alpha;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0, 255, 255, 255, 255, 255},  // no saturation: white whatever the hue
        {200, 0, 255, 10, 255, 255, 255},  {0, 255, 255, 255, 255, 0, 0},  // red
        {255, 255, 255, 255, 255, 0, 0},                                   // hue byte 255 is hue 0
        {85, 255, 255, 255, 0, 255, 0},                                    // 120 degrees
        {170, 255, 128, 128, 0, 0, 128},    // 240 degrees, half value
        {64, 128, 200, 0, 149, 200, 99},    // sector 1: q truncated from 149.2
        {213, 100, 50, 77, 50, 30, 49},     // sector 5
        {30, 200, 180, 255, 180, 138, 38},  // sector 0: t truncated from 138.5
    };
    for (const auto& c : cases) {
        // Hue sits in the lowest byte and alpha in the highest. Alpha is widened to unsigned
        // first, because a byte promotes to int and 255 shifted by 24 would not fit.
        const uint32_t packed =
            c.hue | (c.saturation << 8) | (c.value << 16) | (static_cast<uint32_t>(c.alpha) << 24);
        float rgba[4];
        PackedHsvToRgba(packed, rgba);
        // The expected floats are whole bytes over 255, since the conversion truncates each
        // channel to a byte before it scales it.
        EXPECT_FLOAT_EQ(rgba[0], c.r / 255.0f) << int(c.hue);
        EXPECT_FLOAT_EQ(rgba[1], c.g / 255.0f) << int(c.hue);
        EXPECT_FLOAT_EQ(rgba[2], c.b / 255.0f) << int(c.hue);
        EXPECT_FLOAT_EQ(rgba[3], c.alpha / 255.0f) << int(c.hue);
    }
}

// Includes black and greys, where the hue is undefined and a conversion that divides by the spread
// or the maximum would meet zero.
TEST(PackedHsvColours, RgbHelperRoundTrips) {
    const uint8_t colours[][3] = {{192, 128, 64},  {255, 0, 0}, {0, 255, 0},  {30, 60, 200},
                                  {255, 255, 255}, {0, 0, 0},   {90, 90, 90}, {250, 10, 130}};
    for (const auto& c : colours) {
        float rgba[4];
        PackedHsvToRgba(RgbToPackedHsv(c[0], c[1], c[2], 200), rgba);
        for (int k = 0; k < 3; ++k) {
            // Hue, saturation and value each lose precision when stored as a byte, so the channels
            // may be off by up to 4 steps. Alpha takes no part in the conversion and must be
            // exact.
            EXPECT_NEAR(rgba[k] * 255.0f, c[k], 4.0f)
                << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
        }
        EXPECT_FLOAT_EQ(rgba[3], 200 / 255.0f);
    }
}

// Items are split at commas and empty ones are skipped silently. "B=1=2" keeps only the first
// value, and "B==3" treats the doubled sign as one. A name that is no identifier, or a value with
// a line break, costs the whole item and one warning; the items around it survive.
TEST(CompileOptions, DefinitionsFromItems) {
    const struct {
        const char* text;
        const char* definitions;
        size_t warnings;
    } cases[] = {
        {"A,B=1=2", "\n#define A\n\n#define B 1\n", 0},
        {"USE_FOG,LIGHTS=2", "\n#define USE_FOG\n\n#define LIGHTS 2\n", 0},
        {",,A,,B==3,", "\n#define A\n\n#define B 3\n", 0},
        {"", "", 0},
        {"1A,OK", "\n#define OK\n", 1},
        {"A-B", "", 1},
        {"X=1\n#include \"y\"", "", 1},
        {"A B=1", "", 1},
    };
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    for (const auto& c : cases) {
        // Without the clear, warnings from earlier cases would be added to this one's count.
        logger->clear();
        EXPECT_EQ(CompileOptionDefinitions(c.text), c.definitions) << c.text;
        EXPECT_EQ(logger->linesAt(vertix::ELL_WARNING).size(), c.warnings) << c.text;
    }
    // Takes the local logger out of the global slot before its reference ends. The checks above
    // are non-fatal, so this line is reached even when a case fails.
    vertix::setLogger(nullptr);
}

// Candidates are tried in name order, and both patterns must match. Null and empty differ: a null
// name matches no group at all, while an empty source can still satisfy "^$".
TEST_F(MaterialParamsManagerTest, GroupIndexPicksTheFirstFullMatch) {
    const struct {
        const char* source;
        const char* material;
        const char* group;
    } cases[] = {
        {"crate.bdae", "LitTextured", "Any"},  // "Any" sorts before "Crate"
        {"crate.bdae", nullptr, ""},
        {nullptr, "LitTextured", ""},
        {"ball.bdae", "Unlit", "Any"},
        // "." needs a character to match; only the compositor group's "^$"
        // takes the empty source.
        {"", "Unlit", "PP_FinalCompose"},
    };
    // The ungrouped block is kept out of the index although it has both pattern entries. A group
    // that lacks a pattern is listed, but a search does not choose it.
    EXPECT_EQ(mManager.GroupIndex().count("__UNGROUPED__"), 0u);
    EXPECT_EQ(mManager.GroupIndex().count("NoMaterialPattern"), 1u);
    for (const auto& c : cases) {
        EXPECT_EQ(mManager.FindGroupName(c.source, c.material), c.group)
            << (c.source ? c.source : "(null)") << " " << (c.material ? c.material : "(null)");
    }
}

TEST(MaterialGroupIndex, ByteOrderPatternsAndMissingPatterns) {
    // Neither a driver nor a globals file is needed to build the index.
    CMaterialParamsManager manager;
    manager.Init(nullptr, nullptr, {}, {}, nullptr,
                 Xml(R"X(<attributes>
        <group name="b_lower"><string name="bdae" value="x"/><string name="material" value="m"/></group>
        <group name="B_upper"><string name="bdae" value="x"/><string name="material" value="^m$"/></group>
        <group name="Broken"><string name="bdae" value="a$b"/><string name="material" value="."/></group>
        <group name="OnlyBdae"><string name="bdae" value="only"/></group>
        </attributes>)X")
                     .get(),
                 nullptr);
    // Both groups match "m". Upper case comes before lower case in byte order, so "B_upper" wins
    // although it is written second.
    EXPECT_EQ(manager.FindGroupName("x", "m"), "B_upper");
    // "^m$" accepts exactly one "m" and rejects "mm"; the unanchored "m" is found inside it, so
    // the search moves on to "b_lower".
    EXPECT_EQ(manager.FindGroupName("x", "mm"), "b_lower");
    // A "$" in the middle of a pattern does not let it match "ab", and such a group is passed over
    // without disturbing the others.
    EXPECT_EQ(manager.FindGroupName("ab", "q"), "");
    EXPECT_EQ(manager.FindGroupName("only", "q"), "");
}

// The merge works per key: Scale changes from 1.5 to 2.5, Extra is added, and Count keeps the
// value only the material file has. A group known only to the compositor file is taken over whole.
TEST_F(MaterialParamsManagerTest, InitMergesCompositorGroupsAndRunsOnce) {
    const CParamBlock* crate = mManager.MaterialGroups().FindGroup("Crate");
    ASSERT_NE(crate, nullptr);
    float value = 0;
    ASSERT_TRUE(crate->GetFloat(FixedString128("Scale"), value));
    EXPECT_EQ(value, 2.5f);
    ASSERT_TRUE(crate->GetFloat(FixedString128("Extra"), value));
    int32_t count = 0;
    EXPECT_TRUE(crate->GetInt(FixedString128("Count"), count));
    EXPECT_NE(mManager.MaterialGroups().FindGroup("PP_FinalCompose"), nullptr);

    // The setter the owner registered during Init resolved while parsing.
    SMaterialSetterValue setter;
    ASSERT_TRUE(ReadMaterialSetter(*crate, crate->FindOffset(FixedString128("Computed")), setter));
    EXPECT_EQ(setter.function, &RecordingSetter);

    const size_t groups = mManager.MaterialGroups().Groups().size();
    // The second call brings an empty document, so a repeated load would show as lost groups.
    mManager.Init(mDriver.get(), nullptr, {}, {}, nullptr, Xml("<attributes/>").get(), nullptr);
    EXPECT_EQ(mManager.MaterialGroups().Groups().size(), groups);
    EXPECT_NE(mManager.MaterialGroups().FindGroup("Crate"), nullptr);
}

TEST_F(MaterialParamsManagerTest, UpdateAppliesGroupValuesAndSetters) {
    Ref<CMaterial> material = LitMaterial();
    mManager.AttachMaterialUpdater(*material, "crate.bdae", nullptr);
    // "Any" comes first and matches everything, so look at Crate directly.
    CCustomMaterialUpdater* updater = GetMaterialUpdater(material.get());
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->Group().groupName, "Any");
    // Points the updater at the other group by hand. This comes before the first run, since that
    // is when the set of keys to copy is settled.
    updater->Group().groupName = "Crate";

    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    // Run twice to tell what happens on each draw, the setter call, from what happens once, the
    // warning about the unknown setter.
    ASSERT_TRUE(RunMaterialUpdater(material.get()));
    ASSERT_TRUE(RunMaterialUpdater(material.get()));
    vertix::setLogger(nullptr);

    // Colours are written AAHHSSVV. FF00FF40: hue 0, saturation 255,
    // value 0x40, opaque.
    EXPECT_EQ(Floats(*material, 0, 4), (std::vector<float>{64 / 255.0f, 0, 0, 1}));
    // FFFF00FF into three floats: hue 255, saturation 0, value 255: white.
    EXPECT_EQ(Floats(*material, 1, 3), (std::vector<float>{1, 1, 1}));
    // A colour reaches only four- and three-float parameters.
    EXPECT_EQ(Floats(*material, 10, 4), (std::vector<float>{0, 0, 0, 0}));
    // The element holds the two components as adjacent floats, copied unchanged from the file's
    // "0.25,0.5".
    EXPECT_EQ(Floats(*material, 2, 2), (std::vector<float>{0.25f, 0.5f}));
    // The file gives M a diagonal of 2, yet the element still reads as identity: an updater does
    // not copy matrix values into a material.
    EXPECT_TRUE(video::detail::readMatrixElement(material->getParameterElement(3, 0)).isIdentity());
    int32_t count = 0;
    std::memcpy(&count, material->getParameterElement(4, 0), 4);
    EXPECT_EQ(count, 3);
    // 2.5 is the compositor's value, so the updater reads the merged block and not the first
    // file's 1.5.
    EXPECT_EQ(Floats(*material, 5, 1)[0], 2.5f);
    EXPECT_EQ(Floats(*material, 6, 1)[0], 42.0f);
    // One call per run. The setter gets the parameter's index in this material, so the same
    // function can serve materials with different layouts.
    ASSERT_EQ(gSetterCalls.size(), 2u);
    EXPECT_EQ(gSetterCalls[0].material, material.get());
    EXPECT_EQ(gSetterCalls[0].parameter, 6);
    EXPECT_EQ(gSetterCalls[0].first, FixedString128("a"));
    EXPECT_EQ(gSetterCalls[0].third, FixedString128("c"));
    EXPECT_EQ(gSetterCalls[0].user, &mOwner);
    // The unregistered setter is skipped and named once, not per draw.
    EXPECT_EQ(Floats(*material, 7, 1)[0], 0.0f);
    EXPECT_EQ(logger->linesAt(vertix::ELL_WARNING).size(), 1u) << logger->all();

    // Values overwritten in place are seen; keys added after the first
    // update are not.
    CParamBlock* crate = mManager.MaterialGroups().FindGroup("Crate");
    // Writing through the group pointer reaches the material on the next run, because the updater
    // reads the block each time and keeps no copy of the values.
    crate->SetFloat(FixedString128("Scale"), 3.5f);
    crate->SetFloat(FixedString128("Late"), 1.0f);
    RunMaterialUpdater(material.get());
    EXPECT_EQ(Floats(*material, 5, 1)[0], 3.5f);
    EXPECT_EQ(Floats(*material, 9, 1)[0], 0.0f);
}

// The direct path must give the same results as an updater run for colours, vectors, integers,
// floats and setters. It also takes the compositor's additions, such as Extra with 9.
TEST_F(MaterialParamsManagerTest, ApplyParamsToMaterialMatchesParametersByName) {
    const CParamBlock* crate = mManager.MaterialGroups().FindGroup("Crate");
    ASSERT_NE(crate, nullptr);
    // No updater attached: the block is applied directly, by parameter name.
    Ref<CMaterial> material = LitMaterial();
    ApplyParamsToMaterial(material.get(), *crate, mManager);
    EXPECT_EQ(Floats(*material, 0, 4), (std::vector<float>{64 / 255.0f, 0, 0, 1}));
    EXPECT_EQ(Floats(*material, 2, 2), (std::vector<float>{0.25f, 0.5f}));
    int32_t count = 0;
    std::memcpy(&count, material->getParameterElement(4, 0), 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Floats(*material, 5, 1)[0], 2.5f);
    EXPECT_EQ(Floats(*material, 8, 1)[0], 9.0f);
    EXPECT_EQ(Floats(*material, 6, 1)[0], 42.0f);
    // One application makes one call; nothing is left behind that would repeat it.
    ASSERT_EQ(gSetterCalls.size(), 1u);
    EXPECT_EQ(gSetterCalls[0].parameter, 6);
    // "Late" is not in the block: untouched.
    EXPECT_EQ(Floats(*material, 9, 1)[0], 0.0f);

    // Another renderer with the same names at other indices, and names the
    // block does not know; the block's strings ("bdae", "Technique", ...)
    // name no parameter and are skipped.
    Ref<CMaterial> other(new CMaterial(Renderer("Other", {{"Unknown", video::ESPVT_FLOAT},
                                                          {"Extra", video::ESPVT_FLOAT},
                                                          {"Scale", video::ESPVT_FLOAT}}),
                                       0));
    ApplyParamsToMaterial(other.get(), *crate, mManager);
    // Extra and Scale sit at 1 and 2 here but at 8 and 5 in the first material, so indices
    // remembered from the earlier call would write to the wrong parameters.
    EXPECT_EQ(Floats(*other, 0, 1)[0], 0.0f);
    EXPECT_EQ(Floats(*other, 1, 1)[0], 9.0f);
    EXPECT_EQ(Floats(*other, 2, 1)[0], 2.5f);

    // No material, or a material without a renderer: nothing happens.
    ApplyParamsToMaterial(nullptr, *crate, mManager);
    Ref<CMaterial> bare(new CMaterial(nullptr, 0));
    ApplyParamsToMaterial(bare.get(), *crate, mManager);
    // Still the single call from the first material: the second has no "Computed" parameter, so
    // its setter is not run.
    EXPECT_EQ(gSetterCalls.size(), 1u);
}

TEST_F(MaterialParamsManagerTest, TechniqueAndBoneMatricesAndUnmatchedMaterials) {
    // Crate's technique "Glow" is index 1; only "Crate" is reachable for a
    // material "Lit*" once "Any" is gone from the index.
    Ref<CMaterial> glow = LitMaterial();
    {
        // This manager ends with the block while the material lives on. Afterwards only the
        // technique stored in the material is read, and the next attach supplies a new updater
        // before one is looked at.
        CMaterialParamsManager manager;
        manager.Init(mDriver.get(), nullptr, {}, {&mOwner}, nullptr, Xml(kMaterialParams).get(),
                     nullptr);
        manager.AttachMaterialUpdater(*glow, "crate.bdae", nullptr);
    }
    EXPECT_EQ(glow->getTechnique(), 0);  // "Any" came first: its unknown technique changes nothing

    CMaterialParamsManager manager;
    manager.Init(mDriver.get(), nullptr, {}, {}, nullptr,
                 Xml(R"X(<attributes><group name="G">
        <string name="bdae" value="crate"/><string name="material" value="Lit"/>
        <string name="Technique" value="Glow"/></group></attributes>)X")
                     .get(),
                 nullptr);
    manager.AttachMaterialUpdater(*glow, "crate.bdae", nullptr);
    // The technique is chosen at attach time, without a run of the updater. "Glow" is the second
    // of the renderer's two names, so its index is 1.
    EXPECT_EQ(glow->getTechnique(), 1);
    EXPECT_FALSE(GetMaterialUpdater(glow.get())->Group().hasBoneMatrices);

    // "Skinned" does not match the pattern "Lit", so no group applies. The BoneMatrices parameter
    // alone is enough for an updater to be attached, but it has no update function, and running it
    // reports false.
    Ref<CMaterial> skinned(
        new CMaterial(Renderer("Skinned", {{"BoneMatrices", video::ESPVT_FLOAT4X4}}), 0));
    manager.AttachMaterialUpdater(*skinned, "crate.bdae", nullptr);
    CCustomMaterialUpdater* updater = GetMaterialUpdater(skinned.get());
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->Group().hasBoneMatrices);
    EXPECT_EQ(updater->Group().update, nullptr);
    EXPECT_FALSE(RunMaterialUpdater(skinned.get()));

    std::string source = "void main(){}";
    // With no matching group the source must stay as it was, without even an added line break.
    manager.AppendCompileOptions(source, "crate.bdae", "Skinned");
    EXPECT_EQ(source, "void main(){}");
}

struct SCustomCall {
    CMaterial* material;
    const CParamBlock* block;
};
// Global for the same reason as the setter list, but not emptied by the fixture; the test that
// uses it clears it first.
std::vector<SCustomCall> gCustomCalls;
void CustomUpdater(CMaterial& material, const CParamBlock& block) {
    gCustomCalls.push_back({&material, &block});
}

// A creator block can supply an update function and its user data under two fixed keys. The
// matched group is still looked up, because the function receives that group's block.
TEST_F(MaterialParamsManagerTest, CreatorBlockGivesACustomUpdater) {
    CMaterialParamsManager manager;
    manager.Init(mDriver.get(), nullptr, {}, {}, nullptr,
                 Xml(R"X(<attributes><group name="G">
        <string name="bdae" value="crate"/><string name="material" value="Lit"/>
        </group></attributes>)X")
                     .get(),
                 nullptr);
    CParamBlock creator;
    void* function = nullptr;
    auto fn = &CustomUpdater;
    // The bytes are copied because standard C++ does not promise a cast from a function pointer to
    // void*. The fixed 8 bytes written below assume 64-bit pointers.
    std::memcpy(&function, &fn, sizeof(function));
    int userData = 0;
    std::memcpy(creator.AddValue(FixedString128("CustomMaterialUpdater"), 0), &function, 8);
    void* user = &userData;
    std::memcpy(creator.AddValue(FixedString128("CustomMaterialUpdaterUD"), 0), &user, 8);

    gCustomCalls.clear();
    Ref<CMaterial> material = LitMaterial();
    manager.AttachMaterialUpdater(*material, "crate.bdae", &creator);
    EXPECT_EQ(GetMaterialUpdater(material.get())->Group().customUserData, &userData);
    RunMaterialUpdater(material.get());
    ASSERT_EQ(gCustomCalls.size(), 1u);
    EXPECT_EQ(gCustomCalls[0].material, material.get());
    // Compares addresses: the function gets the manager's own block and not a copy, so later
    // changes to the group reach it.
    EXPECT_EQ(gCustomCalls[0].block, manager.MaterialGroups().FindGroup("G"));
}

// The definitions are appended after the existing source. A null source name matches no group, so
// the second call adds nothing and the first call's lines appear once.
TEST_F(MaterialParamsManagerTest, CompileOptionsOfTheMatchedGroup) {
    CMaterialParamsManager manager;
    manager.Init(mDriver.get(), nullptr, {}, {}, nullptr,
                 Xml(R"X(<attributes><group name="G">
        <string name="bdae" value="crate"/><string name="material" value="Lit"/>
        <string name="compile_opt" value="A,B=1=2"/></group></attributes>)X")
                     .get(),
                 nullptr);
    std::string source = "src";
    manager.AppendCompileOptions(source, "crate.bdae", "LitTextured");
    EXPECT_EQ(source, "src\n#define A\n\n#define B 1\n");
    manager.AppendCompileOptions(source, nullptr, "LitTextured");
    EXPECT_EQ(source, "src\n#define A\n\n#define B 1\n");
}

TEST_F(MaterialParamsManagerTest, GlobalsTakeMatricesNotVector2AndTheLaterGroupWins) {
    const video::CGlobalMaterialParameterManager* globals = mDriver->getGlobalParameters();
    // Reads a global by name. A missing element gives zeros, which is also what an unset parameter
    // shows.
    auto global = [&](const char* name, int count) {
        std::vector<float> out(static_cast<size_t>(count));
        const uint8_t* element = globals->getParameterElement(globals->getId(name), 0);
        if (element != nullptr) {
            std::memcpy(out.data(), element, out.size() * 4);
        }
        return out;
    };
    // Group A sets Fog to 1 and group B to 2; the groups are applied in name order, so B's value
    // remains.
    EXPECT_EQ(global("Fog", 1)[0], 2.0f);
    // The file has 1,2 for Wind and the parameter exists, yet it stays at zero: two-component
    // vectors are not applied to globals.
    EXPECT_EQ(global("Wind", 2), (std::vector<float>{0, 0}));
    const auto shadow =
        video::detail::readMatrixElement(globals->getParameterElement(globals->getId("Shadow"), 0));
    // Matrices do reach the globals, unlike the updater path for materials, where M kept its
    // identity.
    EXPECT_EQ(shadow.pointer()[0], 3.0f);
    // FF00FF80: hue 0, saturation 255, value 128: dark red, three floats.
    EXPECT_EQ(global("Sky", 3), (std::vector<float>{128 / 255.0f, 0, 0}));
}

TEST_F(MaterialParamsManagerTest, BindSetter) {
    // Binding to an unknown group must not create it, or a misspelt name would add an empty group
    // to the table.
    mManager.BindSetter("NoSuchGroup", "Saturation", "Test_other");
    EXPECT_EQ(mManager.MaterialGroups().FindGroup("NoSuchGroup"), nullptr);

    // Saturation is a plain float in the file. Binding replaces that value with a setter, and a
    // second binding replaces the first, so the last caller decides.
    mManager.BindSetter("PP_FinalCompose", "Saturation", "Test_record");
    mManager.BindSetter("PP_FinalCompose", "Saturation", "Test_other");
    const CParamBlock* group = mManager.MaterialGroups().FindGroup("PP_FinalCompose");
    SMaterialSetterValue setter;
    ASSERT_TRUE(
        ReadMaterialSetter(*group, group->FindOffset(FixedString128("Saturation")), setter));
    EXPECT_EQ(setter.function, &OtherSetter);
    // A setter bound by name alone has no arguments from a file; its slots hold the empty
    // argument, so a function that reads them still finds something there.
    EXPECT_EQ(setter.arguments[0], EmptySetterArgument());
}

// Scene loaders attach updaters and assemble shader sources while the frame
// thread binds setters and writes run-time globals: the ThreadSanitizer
// build watches this.
TEST_F(MaterialParamsManagerTest, LoadersReadWhileTheFrameThreadWrites) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loaders;
    // One material per loader, made here: what is under test is the
    // manager's tables, not the engine's material construction.
    Ref<CMaterial> materials[2] = {LitMaterial(), LitMaterial()};
    for (int t = 0; t < 2; ++t) {
        // The material is captured as its own reference when the thread is created, so the
        // changing `t` does not matter. Each loader writes to its own material, and what they
        // share is the manager and the stop flag.
        loaders.emplace_back([&, material = materials[t]] {
            while (!stop.load()) {
                mManager.AttachMaterialUpdater(*material, "crate.bdae", nullptr);
                std::string source;
                mManager.AppendCompileOptions(source, "crate.bdae", "LitTextured");
                // "Any" stays the match throughout, because the writes below touch neither a
                // pattern nor the set of material groups.
                EXPECT_EQ(GetMaterialUpdater(material.get())->Group().groupName, "Any");
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Seven names in rotation: the first seven rounds add entries to the block and the rest
        // overwrite them, so loaders meet both a growing table and changing values.
        mManager.BindSetter("Crate", "Computed" + std::to_string(i % 7), "Test_other");
        // GlobalGroups hands out the table itself, so the caller has to hold the write lock while
        // changing it. The lock is taken after BindSetter and released at the end of each round,
        // before the next BindSetter call.
        auto lock = mManager.WriteLock();
        mManager.GlobalGroups()
            .GetOrCreateGroup("__UNGROUPED__")
            .SetFloat(FixedString128("Fog"), static_cast<float>(i));
    }
    // The flag has to be set before the joins, or the loaders would loop forever. They use locals
    // of this test by reference, so they must be joined before it returns.
    stop = true;
    for (std::thread& loader : loaders) {
        loader.join();
    }
}

}  // namespace
