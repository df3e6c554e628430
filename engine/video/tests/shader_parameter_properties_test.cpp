/*
 * Checks how the names and declarations of shader parameters become the fields the engine works
 * with: a property suffix is cut from a name and applied to a record, light and fog numbers are
 * read out of names, and arrays of records are numbered and put in order. The tests build records
 * by hand, pass them to free functions that change them in place, and read the fields back.
 * Refused input shows as a false result together with the line kept by the fixture's logger.
 */
#include "vertix/video/shader_parameter_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader_test_support.h"

namespace vertix::video {
namespace {

class ParameterPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names are interned as soon as record or attribute builds one, so the pool is set up
        // before anything else.
        core::SConstString::TPool::initHeap();
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
    }
    // The global logger is cleared while logger_ still holds the object, so the engine is not left
    // pointing at a logger that goes away with the fixture.
    void TearDown() override { setLogger(nullptr); }

    // The default type 255 leaves the parameter's use open; applying a tc property to such a
    // sampler turns it into ESPT_TEXTURE.
    static SShaderParameter record(const char* name, uint8_t valueType, uint8_t type = 255) {
        SShaderParameter p;
        p.name = core::SConstString(name);
        p.valueType = valueType;
        p.type = type;
        p.arraySize = 1;
        return p;
    }
    static SShaderVertexAttribute attribute(const char* name, uint8_t semantic) {
        SShaderVertexAttribute a;
        a.name = core::SConstString(name);
        a.semantic = semantic;
        return a;
    }

    Ref<testing::CLineLogger> logger_;
};

TEST_F(ParameterPropertiesTest, SuffixSetsTexcoordSubIdAndInstanceFlag) {
    std::string name = "uTex_vertixprops_tcTexCoord1";
    // The split works in the string's own buffer: it ends the name at the _vertixprops marker and
    // returns a pointer to the rest. The std::string keeps its old length, so the name is compared
    // through c_str(), and properties is valid only while that buffer lives.
    char* properties = splitParameterProperties(name.data());
    ASSERT_NE(properties, nullptr);
    EXPECT_STREQ(name.c_str(), "uTex");
    EXPECT_STREQ(properties, "_tcTexCoord1");
    SShaderVertexAttribute attributes[] = {attribute("Position", EVA_POSITION),
                                           attribute("TexCoord1", 2)};
    SShaderParameter texture = record("uTex", ESPVT_SAMPLER2D);
    ASSERT_TRUE(applyParameterProperties(texture, properties, attributes, 2));
    EXPECT_EQ(texture.type, ESPT_TEXTURE);
    // TexCoord1 sits at index 1 with semantic 2, so extra holds the semantic of the matched
    // attribute and not its place in the array.
    EXPECT_EQ(texture.extra, 2);

    SShaderParameter value = record("uValue", ESPVT_FLOAT4);
    ASSERT_TRUE(applyParameterProperties(value, "_id3_inst1", nullptr, 0));
    EXPECT_EQ(value.subId, 3);
    EXPECT_TRUE(value.flags & SShaderParameter::kPerInstance);

    SShaderParameter wrongOrder = record("uValue", ESPVT_FLOAT4);
    EXPECT_FALSE(applyParameterProperties(wrongOrder, "_inst1_id3", nullptr, 0));
    // Index 7 is the i of id3, since _inst1 fills indices 0 to 5 and the next underscore is 6. An
    // id has to come before inst, so parsing stops there.
    EXPECT_EQ(logger_->count("corrupt properties at index 7 of _inst1_id3 for parameter uValue"),
              1);
    SShaderParameter noTexture = record("uValue", ESPVT_FLOAT4);
    EXPECT_FALSE(applyParameterProperties(noTexture, "_tcTexCoord1", attributes, 2));
    EXPECT_EQ(logger_->count("property tc is for texture parameters only (uValue)"), 1);
    // The first split left the buffer reading as plain uTex, so no marker is found this time.
    EXPECT_EQ(splitParameterProperties(name.data()), nullptr);
}

TEST_F(ParameterPropertiesTest, NumbersAfterKeywordsAndDefaultSubIds) {
    // The match ignores case, and the number need not touch the keyword: Color stands between them
    // here.
    EXPECT_EQ(findNumberAfterKeyword("LightColor2", "light"), 2);
    EXPECT_EQ(findNumberAfterKeyword("light_2_color", "light"), 2);
    EXPECT_EQ(findNumberAfterKeyword("uClipPlane3", "clipplane"), 3);
    // 255 answers both a keyword without digits after it and a name without the keyword, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(findNumberAfterKeyword("light", "light"), 255);
    EXPECT_EQ(findNumberAfterKeyword("nothing", "light"), 255);
    // A light without a number falls back to light 0, while a plain colour stays at 255.
    EXPECT_EQ(getDefaultParameterSubId("LightPos", ESPT_LIGHT_POSITION), 0);
    EXPECT_EQ(getDefaultParameterSubId("LightPos2", ESPT_LIGHT_POSITION), 2);
    EXPECT_EQ(getDefaultParameterSubId("fog1", ESPT_FOG_COLOR), 1);
    EXPECT_EQ(getDefaultParameterSubId("anything", ESPT_COLOR), 255);
}

TEST_F(ParameterPropertiesTest, LightGroupNamesCarryTheLightNumber) {
    EXPECT_STREQ(getLightGroupName("uLightColor12").c_str(), "light12");
    EXPECT_STREQ(getLightGroupName("point_light_x3").c_str(), "light3");
    EXPECT_STREQ(getLightGroupName("LightPosition").c_str(), "light");
    EXPECT_FALSE(getLightGroupName("uAmbient"));
    // Interned: one group, one name.
    EXPECT_EQ(getLightGroupName("Light2Pos"), getLightGroupName("light2_dir"));
}

TEST_F(ParameterPropertiesTest, TexturesTakeTheLowestFreeUnits) {
    std::vector<SShaderParameter> records = {record("a", ESPVT_SAMPLER2D, ESPT_TEXTURE),
                                             record("b", ESPVT_SAMPLER2D, ESPT_TEXTURE),
                                             record("c", ESPVT_FLOAT4, ESPT_COLOR)};
    records[0].subId = 0;  // reserved by an id property
    // Unit 0 is taken by a, so b gets 1, the next free one. The colour record is no texture and
    // still reads 255.
    assignTextureUnits(records.data(), uint16_t(records.size()));
    EXPECT_EQ(records[0].subId, 0);
    EXPECT_EQ(records[1].subId, 1);
    EXPECT_EQ(records[2].subId, 255);
}

TEST_F(ParameterPropertiesTest, ScaleMovesBeforeItsOffsetAndSizesMustAgree) {
    std::vector<SShaderVertexAttribute> attributes = {attribute("texcoord0", EVA_TEXCOORD0)};
    std::vector<SShaderParameter> records = {
        record("texcoord0_offset", ESPVT_FLOAT2, ESPT_TEXCOORD_OFFSET),
        record("other", ESPVT_FLOAT4, ESPT_COLOR),
        record("texcoord0_scale", ESPVT_FLOAT2, ESPT_TEXCOORD_SCALE)};
    // The scale at index 2 moves to just before its offset at index 0, which pushes the offset to
    // 1 and the unrelated record to 2. Record indices taken before this call are stale after it.
    ASSERT_TRUE(
        linkTexcoordTransforms(records.data(), uint16_t(records.size()), attributes.data(), 1));
    EXPECT_STREQ(records[0].name.c_str(), "texcoord0_scale");
    EXPECT_STREQ(records[1].name.c_str(), "texcoord0_offset");
    EXPECT_STREQ(records[2].name.c_str(), "other");
    // The link is the scale's index after the move, and that record's subId names the attribute in
    // return.
    EXPECT_EQ(attributes[0].parameterLink, 0);
    EXPECT_EQ(records[0].subId, EVA_TEXCOORD0);

    std::vector<SShaderParameter> mismatched = {
        record("texcoord0_scale", ESPVT_FLOAT2, ESPT_TEXCOORD_SCALE),
        record("texcoord0_offset", ESPVT_FLOAT3, ESPT_TEXCOORD_OFFSET)};
    EXPECT_FALSE(linkTexcoordTransforms(mismatched.data(), 2, attributes.data(), 1));
    EXPECT_EQ(logger_->count("incoherent texcoord scale/offset value type between "
                             "texcoord0_scale and texcoord0_offset"),
              1);
}

TEST_F(ParameterPropertiesTest, AutomaticParametersComeFirstSortedByType) {
    std::vector<SShaderParameter> records = {
        record("c", ESPVT_FLOAT4, ESPT_COLOR), record("v", ESPVT_FLOAT4X4, ESPT_VIEW_MATRIX),
        record("t", ESPVT_FLOAT, ESPT_TIME), record("p", ESPVT_FLOAT4X4, ESPT_PROJECTION_MATRIX)};
    // The result counts the records the predicate accepts. They arrive as v, t, p and leave as p,
    // v, t, so the front part is ordered by type value and not by first appearance.
    uint16_t front = partitionAutomaticParameters(
        records.data(), uint16_t(records.size()),
        [](uint8_t type) { return isAutomaticShaderParameterType(type); });
    EXPECT_EQ(front, 3);
    EXPECT_EQ(records[0].type, ESPT_PROJECTION_MATRIX);
    EXPECT_EQ(records[1].type, ESPT_VIEW_MATRIX);
    EXPECT_EQ(records[2].type, ESPT_TIME);
    EXPECT_EQ(records[3].type, ESPT_COLOR);
}

}  // namespace
}  // namespace vertix::video
