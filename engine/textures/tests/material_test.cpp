// Global material parameters and the shader-parameter name lookup.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../core/tests/capturing_logger.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/shader_parameter_names.h"

namespace vertix::video {
namespace {

// A newly added name returns its index with 0x10000 set, so a caller can tell it from a known
// name, which returns the bare index.
TEST(GlobalMaterialParameters, NewNamesGetFlaggedIdsAndKnownNamesTheirOwn) {
    CGlobalMaterialParameterManager manager(nullptr);
    const uint32_t first =
        manager.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1);
    const uint32_t second = manager.addParameter("Matrix", ESPT_COLOR_MATRIX, ESPVT_FLOAT4X4, 2);
    EXPECT_EQ(first, 0x10000u);
    EXPECT_EQ(second, 0x10001u);
    // Whatever types a second request names.
    EXPECT_EQ(manager.addParameter("Matrix", ESPT_FOG_COLOR, ESPVT_FLOAT, 1), 1u);
    EXPECT_EQ(manager.getId("Matrix"), 1u);
    // 0xFFFF stands for "no such parameter" here and for a refused definition in addParameter.
    EXPECT_EQ(manager.getId("missing"), 0xFFFFu);
    // Packed back to back, no padding.
    EXPECT_EQ(manager.getDefinition(1).offset, 16u);
    // An index past the two parameters yields an invalid definition instead of failing.
    EXPECT_FALSE(manager.getDefinition(7).isValid());
}

TEST(GlobalMaterialParameters, RefusesBadDefinitionsWithTheirMessages) {
    vertix::test::ScopedCapture logger;
    CGlobalMaterialParameterManager manager(nullptr);
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t valueType;
        uint16_t arraySize;
    };
    // Each row breaks exactly one argument, so each row must log its own message, in this order.
    const Case cases[] = {
        {"", ESPT_CONSTANT, ESPVT_FLOAT, 1},
        {"a", ESPT_UNKNOWN, ESPVT_FLOAT, 1},
        {"b", ESPT_CONSTANT, ESPVT_UNKNOWN, 1},
        {"c", ESPT_CONSTANT, ESPVT_FLOAT, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.addParameter(c.name, c.type, c.valueType, c.arraySize), 0xFFFFu)
            << c.name;
    }
    const std::vector<std::string> lines = logger->lines();
    // Fatal on a mismatch, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "addParameter invalid parameter name");
    EXPECT_EQ(lines[1], "a unknown parameter type");
    EXPECT_EQ(lines[2], "b unknown parameter value type");
    EXPECT_EQ(lines[3], "c null array size");
    EXPECT_EQ(logger->levels()[3], ELL_ERROR);
    EXPECT_EQ(manager.getParameterCount(), 0u);
}

// The first value is written before the storage has to grow and read back afterwards, so it fails
// if growth loses the old bytes.
TEST(GlobalMaterialParameters, EarlierValuesSurviveGrowth) {
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("f", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    const float value = 2.5f;
    ASSERT_TRUE(manager.setParameter(0, 0, &value, sizeof(value)));
    // Adds 50 arrays of four 64-byte matrices, 12,800 bytes behind the one float.
    for (int i = 0; i < 50; ++i) {
        const std::string name = "m" + std::to_string(i);
        manager.addParameter(name.c_str(), ESPT_CONSTANT, ESPVT_FLOAT4X4, 4);
    }
    float read = 0.0f;
    ASSERT_TRUE(manager.getParameter(0, 0, &read, sizeof(read)));
    EXPECT_EQ(read, 2.5f);
    // A wrong size or an index past the array is refused.
    EXPECT_FALSE(manager.getParameter(0, 1, &read, sizeof(read)));
    EXPECT_FALSE(manager.getParameter(0, 0, &read, 2));
    // New values start as zero bytes.
    float block[16];
    // Index 1 is "m0", the first matrix array added, and 3 is its last element.
    ASSERT_TRUE(manager.getParameter(1, 3, block, sizeof(block)));
    EXPECT_EQ(block[0], 0.0f);
}

TEST(ShaderParameterNames, NamesCleanToTheirTypes) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t type;
    };
    // The flags can change the answer for the same name: "point_size" is 49 with 0 and 66 with 1,
    // while "DiffuseMap_Size" matches only with 0. 255 means no match, which a bare "_size" also
    // gets.
    const Case cases[] = {
        {"vertix_WorldViewProjection", 0, 72},
        {"u_wvp[0]", 0, 255},
        {"Light0.Position", 0, 17},
        {"DiffuseMap_Size", 0, 49},
        {"DiffuseMap_Size", 1, 255},
        {"point_size", 0, 49},
        {"point_size", 1, 66},
        {"texture_offset", 0, 46},
        {"texture_offset", 1, 62},
        {"matWorld[2][1]", 0, 70},
        {"_size", 0, 255},
        {"ird_cAr", 1, 102},       // through its lower-case alias "ird_car"
        {"specularcolor0", 1, 7},  // the digit is dropped: "specularcolor"
        {"", 0, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookupShaderParameterType(c.name, c.flags), c.type) << c.name;
    }
    EXPECT_EQ(lookupShaderParameterType(nullptr, 0), 255);
}

}  // namespace
}  // namespace vertix::video
