// The defines the factory adds to every pass: the "Shader" group's text, the
// renderer names, the define-line reader into a map and the order of the
// three sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "material_params_manager.h"
#include "param_block.h"
#include "shader_compile_options.h"

namespace {

TEST(ShaderCompileOptions, DefinesTextOfTheShaderGroup) {
    CParamBlock empty;
    EXPECT_EQ(BuildShaderDefinesText(empty), "\n");

    CParamBlock shadowed;
    shadowed.SetInt(FixedString128("Shadowed"), 1);
    EXPECT_EQ(BuildShaderDefinesText(shadowed), "\n#define Shader_Shadowed 1\n");

    CParamBlock negative;
    negative.SetInt(FixedString128("Bias"), -12);
    EXPECT_EQ(BuildShaderDefinesText(negative), "\n#define Shader_Bias -12\n");

    // Other kinds: a bool as 0 or 1, a float truncated and held inside the
    // int range (found by fuzzing: 1e30 overflowed the conversion), a text
    // not at all.
    struct Row {
        float value;
        const char* expected;
    };
    for (const Row& row : {Row{2.75f, "2"}, Row{-2.75f, "-2"}, Row{1e30f, "2147483647"},
                           Row{-1e30f, "-2147483648"}, Row{std::nanf(""), "0"}}) {
        CParamBlock floats;
        floats.SetFloat(FixedString128("F"), row.value);
        EXPECT_EQ(BuildShaderDefinesText(floats),
                  std::string("\n#define Shader_F ") + row.expected + "\n");
    }
    CParamBlock others;
    others.SetBool(FixedString128("On"), true);
    others.SetString(FixedString128("Name"), "text");
    EXPECT_EQ(BuildShaderDefinesText(others), "\n#define Shader_On 1\n");
}

TEST(ShaderCompileOptions, KeysComeInTheirHashedKeyOrder) {
    const std::vector<std::string> names = {"Alpha",   "Beta",     "Gamma",       "Delta",
                                            "Epsilon", "Shadowed", "GPUSkinning", "SunOcclusion"};
    CParamBlock group;
    for (size_t i = 0; i < names.size(); ++i) {
        group.SetInt(FixedString128(names[i]), static_cast<int32_t>(i));
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return FixedString128(names[a]) < FixedString128(names[b]);
    });
    std::string expected = "\n";
    for (size_t i : order) {
        expected += "#define Shader_" + names[i] + " " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(BuildShaderDefinesText(group), expected);
    // The fixture only shows the difference when the hashed order is not the
    // alphabetical one.
    std::vector<size_t> alphabetical = order;
    std::sort(alphabetical.begin(), alphabetical.end(),
              [&](size_t a, size_t b) { return names[a] < names[b]; });
    EXPECT_NE(order, alphabetical);
}

TEST(ShaderCompileOptions, RendererNameCarriesTheOptionsVerbatim) {
    EXPECT_EQ(MaterialRendererNameWithOptions("skin", "\n#define FORCE_HW_SKINNING\n"),
              "skin|\n#define FORCE_HW_SKINNING\n");
    EXPECT_EQ(MaterialRendererNameWithOptions("skin", ""), "skin");
    EXPECT_EQ(MaterialRendererNameWithOptions(nullptr, "x"), "|x");
}

TEST(ShaderCompileOptions, DefinesEnterTheMapUntilTheFirstOtherLine) {
    struct Row {
        const char* text;
        std::map<std::string, std::string> expected;
    };
    const Row rows[] = {
        {"", {{"EFFECT", "own"}}},
        {"\n", {{"EFFECT", "own"}}},
        // The effect's own value stays.
        {"\n#define EFFECT options\n#define A 1\n", {{"EFFECT", "own"}, {"A", "1"}}},
        // A name given twice keeps its first value.
        {"#define A 1\n#define A 2\n", {{"EFFECT", "own"}, {"A", "1"}}},
        // Blanks and comments before "define", a comment after the value.
        {"  // note\n#  define B  two words  // why\n", {{"EFFECT", "own"}, {"B", "two words"}}},
        {"#define FLAG\n", {{"EFFECT", "own"}, {"FLAG", ""}}},
        // The first line that is not a define ends the reading.
        {"int x;\n#define C 3\n", {{"EFFECT", "own"}}},
        {"#define D 4\n#version 300 es\n#define E 5\n", {{"EFFECT", "own"}, {"D", "4"}}},
        {"#defineF 1\n", {{"EFFECT", "own"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::map<std::string, std::string> defines = {{"EFFECT", "own"}};
        AddDefinesToMap(row.text, defines);
        EXPECT_EQ(defines, row.expected);
    }
}

class COptionsRecordingBinder : public IMaterialParamBinder {
public:
    void AttachMaterialUpdater(vertix::video::CMaterial&, const char*,
                               const CParamBlock*) override {}
    void AppendCompileOptions(std::string& source, const char* sourceKey,
                              const char* materialName) override {
        keys.push_back(sourceKey);
        materials.push_back(materialName);
        source += "\n#define BINDER 1\n";
    }
    std::vector<std::string> keys;
    std::vector<std::string> materials;
};

TEST(ShaderCompileOptions, TextIsInternalThenCompileThenBinderOptions) {
    CParamBlock context;
    context.SetString(FixedString128("InternalShaderCompileOptions"), "\n#define Shader_X 1\n");
    context.SetString(FixedString128("ShaderCompileOptions"), "\n#define Shader_X 2\n#define Y\n");
    COptionsRecordingBinder binder;
    const std::string text = AssembleShaderDefines(context, &binder, "Models/Hero.BDAE", "skin");
    EXPECT_EQ(text, "\n#define Shader_X 1\n\n#define Shader_X 2\n#define Y\n\n#define BINDER 1\n");
    // The binder hears the file name as the database holds it.
    ASSERT_EQ(binder.keys.size(), 1u);
    EXPECT_EQ(binder.keys[0], "Models/Hero.BDAE");
    EXPECT_EQ(binder.materials[0], "skin");
    std::map<std::string, std::string> defines;
    AddDefinesToMap(text, defines);
    EXPECT_EQ(defines,
              (std::map<std::string, std::string>{{"Shader_X", "1"}, {"Y", ""}, {"BINDER", "1"}}));

    // Nothing anywhere adds nothing.
    CParamBlock none;
    std::map<std::string, std::string> own = {{"OWN", "1"}};
    AddDefinesToMap(AssembleShaderDefines(none, nullptr, "a.bdae", "e"), own);
    EXPECT_EQ(own, (std::map<std::string, std::string>{{"OWN", "1"}}));
}

}  // namespace
