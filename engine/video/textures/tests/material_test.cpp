// Global material parameters and the shader-parameter name lookup.
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../../core/tests/capturing_logger.h"
#include "vertix/io/attributes.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/shader_parameter_names.h"

namespace vertix::video {
namespace {

// addParameter returns 32 bits: the id in the low 16 and, for a name it has just created,
// kCreatedBit above them. Ids count up from 0 in order of creation, and a name that is already
// present answers with its plain id.
TEST(GlobalMaterialParameters, NewNamesGetFlaggedIdsAndKnownNamesTheirOwn) {
    CGlobalMaterialParameterManager manager(nullptr);
    // The first id is 0, so the flagged result is 0x10000. Without the flag a caller could not
    // tell this creation from a later request for the same name, which would return plain 0.
    const uint32_t first =
        manager.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1);
    // Id 1 plus the created flag gives 0x10001. This definition starts at byte 16 of the value
    // storage, because the single COLORF before it takes four floats of 4 bytes.
    const uint32_t second = manager.addParameter("Matrix", ESPT_COLOR_MATRIX, ESPVT_FLOAT4X4, 2);
    EXPECT_EQ(first, 0x10000u);
    EXPECT_EQ(second, 0x10001u);
    // Whatever types a second request names.
    EXPECT_EQ(manager.addParameter("Matrix", ESPT_FOG_COLOR, ESPVT_FLOAT, 1), 1u);
    // getId answers without the created flag, so its result can be compared with an id directly.
    // 0xFFFF is the answer for a name that is not there, the same value addParameter gives for a
    // refused definition.
    EXPECT_EQ(manager.getId("Matrix"), 1u);
    EXPECT_EQ(manager.getId("missing"), 0xFFFFu);
    // Packed back to back, no padding.
    EXPECT_EQ(manager.getDefinition(1).offset, 16u);
    // Just two parameters exist, so 7 is out of range. The manager still hands back a definition
    // object, and callers have to ask isValid() before relying on its fields.
    EXPECT_FALSE(manager.getDefinition(7).isValid());
}

// Each case breaks exactly one rule and is otherwise well formed, so the message logged shows
// which check refused it. A refusal is reported twice over: by the 0xFFFF result and by one line
// in the log.
TEST(GlobalMaterialParameters, RefusesBadDefinitionsWithTheirMessages) {
    // The capture is set up before the manager and outlives it, so whatever the manager logs
    // between its construction and its destruction lands in the captured lines.
    vertix::test::ScopedCapture logger;
    CGlobalMaterialParameterManager manager(nullptr);
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t valueType;
        uint16_t arraySize;
    };
    // The order matters, because the messages are compared by position below. The three later
    // cases have distinct names so that each message can be matched to its case; the first has no
    // name to show, and its message therefore begins with the function's name.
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
    // Four refusals must give exactly four lines. This stops the test on a mismatch, since the
    // indexing that follows would otherwise read past the end of the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "addParameter invalid parameter name");
    EXPECT_EQ(lines[1], "a unknown parameter type");
    EXPECT_EQ(lines[2], "b unknown parameter value type");
    EXPECT_EQ(lines[3], "c null array size");
    EXPECT_EQ(logger->levels()[3], ELL_ERROR);
    // A refused definition uses up no id and leaves no partial entry behind, so the next valid
    // parameter would still get id 0.
    EXPECT_EQ(manager.getParameterCount(), 0u);
}

// Values live in storage that has to grow as parameters are added. A value set before the growth
// must read back unchanged under the same id and index afterwards.
TEST(GlobalMaterialParameters, EarlierValuesSurviveGrowth) {
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("f", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    const float value = 2.5f;
    // The raw overload takes id, element index, source pointer and byte size. The size has to be
    // that of one element, here 4 bytes for a float, and not that of the whole array.
    ASSERT_TRUE(manager.setParameter(0, 0, &value, sizeof(value)));
    // Fifty parameters of four matrices each add 200 matrix elements behind the one float, which
    // is meant to outgrow whatever room the storage had when the float was written.
    for (int i = 0; i < 50; ++i) {
        const std::string name = "m" + std::to_string(i);
        manager.addParameter(name.c_str(), ESPT_CONSTANT, ESPVT_FLOAT4X4, 4);
    }
    // Starting from 0 makes a read that reports success without writing anything show up in the
    // comparison with 2.5.
    float read = 0.0f;
    ASSERT_TRUE(manager.getParameter(0, 0, &read, sizeof(read)));
    EXPECT_EQ(read, 2.5f);
    // A wrong size or an index past the array is refused.
    EXPECT_FALSE(manager.getParameter(0, 1, &read, sizeof(read)));
    // Two bytes are asked for where the element has four. The call is refused as a whole and does
    // not copy a part of the value.
    EXPECT_FALSE(manager.getParameter(0, 0, &read, 2));
    // New matrices start empty, which reads as the identity.
    float block[16];
    // Id 1 is "m0", the first matrix added in the loop, and index 3 is the last of its four
    // elements. The block is uninitialised until this call fills all 16 floats, so a failed read
    // must end the test here.
    ASSERT_TRUE(manager.getParameter(1, 3, block, sizeof(block)));
    // In an identity matrix, entry 0 lies on the diagonal and is 1, while entry 1 lies beside it
    // and is 0. A zero-filled element copied out as it stands would fail the first of these
    // checks.
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[1], 0.0f);
}

// A 4-byte float in front pushes the matrix to offset 4, which need not suit the alignment of what
// a matrix element stores. Reading, writing and dropping such an element must all work at that
// address.
TEST(GlobalMaterialParameters, ValuesArePackedWithoutPadding) {
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("f", ESPT_CONSTANT, ESPVT_FLOAT, 1);
    // The mask strips the created flag, turning 0x10001 into id 1. The other methods take the
    // 16-bit id, not the flagged result.
    const uint16_t matrix = static_cast<uint16_t>(
        manager.addParameter("m", ESPT_COLOR_MATRIX, ESPVT_FLOAT4X4, 1) & 0xFFFF);
    EXPECT_EQ(manager.getDefinition(matrix).offset, 4u);
    core::CMatrix4<float> m;
    // The local matrix is made different from the identity first, so that the isIdentity() check
    // can pass only if the read really overwrote it.
    m[12] = 5.0f;
    ASSERT_TRUE(manager.getParameter(matrix, 0, m));
    EXPECT_TRUE(m.isIdentity());
    // The read has just reset the matrix to the identity, so the entry has to be set again before
    // the matrix is stored.
    m[12] = 5.0f;
    // The misaligned element holds its pooled block all the same.
    const uint32_t blocks = detail::getMatrixBlocksInUse();
    // The element was empty until now, and writing a non-identity value makes it take one block
    // from the pool. Comparing with the count taken just before keeps the check independent of
    // blocks in use elsewhere.
    ASSERT_TRUE(manager.setParameter(matrix, 0, m));
    EXPECT_EQ(detail::getMatrixBlocksInUse(), blocks + 1);
    core::CMatrix4<float> read;
    ASSERT_TRUE(manager.getParameter(matrix, 0, read));
    EXPECT_EQ(read[12], 5.0f);
    // Dropping the parameters must give the element's block back. The count returns to its
    // starting value while both local matrices are still alive, so the block belonged to the
    // stored element and reading it out left no further block in use.
    manager.dropAllParameters();
    EXPECT_EQ(detail::getMatrixBlocksInUse(), blocks);
    // The converting writes work on global ids too.
    const uint16_t tint = static_cast<uint16_t>(
        manager.addParameter("tint", ESPT_CONSTANT, ESPVT_FLOAT4, 1) & 0xFFFF);
    // The source is an SColor with integer channels and the parameter is a FLOAT4, so the value is
    // converted on the way in and can then be read as a plain four-float vector.
    ASSERT_TRUE(manager.setParameterCvt(tint, 0, SColor(255, 0, 0, 255)));
    core::vector4d<float> v;
    ASSERT_TRUE(manager.getParameter(tint, 0, v));
    // The comparison is exact, so the expected value is written as the same multiplication that
    // the conversion performs. The result is about 1.0, but writing 1.0f or 255 / 255.0f here
    // could differ in the last bit.
    EXPECT_EQ(v.x, 255 * 0.003921569f);
}

// The driver hands lights over as plain pointers; the manager holds a
// reference of its own until the value is replaced or the manager goes.
TEST(GlobalMaterialParameters, LightValuesAreCounted) {
    Ref<CLight> light = CLight::create();
    // The count is taken as a starting point so that the checks do not depend on how many
    // references a new light begins with.
    const int32_t count = light->getReferenceCount();
    {
        // The inner scope ends the manager's life before the last check while the light is still
        // held outside, which leaves its count readable.
        CGlobalMaterialParameterManager manager(nullptr);
        manager.addParameter("DynamicLight0", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
        CLight* value = light.get();
        // The element is a pointer, so the call gets the address of a pointer variable and the
        // size of a pointer. Passing light.get() itself would make the manager copy bytes out of
        // the light object.
        ASSERT_TRUE(manager.setParameter(0, 0, &value, sizeof value));
        // Storing the raw pointer adds exactly one reference. Without it the manager would be left
        // with a dangling pointer once the caller let go of the light.
        EXPECT_EQ(light->getReferenceCount(), count + 1);
        CLight* held = nullptr;
        ASSERT_TRUE(manager.getParameter(0, 0, &held, sizeof held));
        EXPECT_EQ(held, light.get());
        // Reading lends the pointer without adding a reference. A caller that wants to keep the
        // light beyond the life of the stored value must grab it, and one that merely looks at it
        // must not drop it.
        EXPECT_EQ(light->getReferenceCount(), count + 1);
    }
    // The value was neither replaced nor dropped by hand, so it is the manager's destruction that
    // gave its reference back.
    EXPECT_EQ(light->getReferenceCount(), count);
}

// Creating a parameter counts as its first use, and acquire and release move the count from there.
// The count does not decide how long a parameter lives: at zero it keeps its name and its id.
TEST(GlobalMaterialParameters, UseCountsAreBookkeepingOnly) {
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("a", ESPT_CONSTANT, ESPVT_INT, 1);
    EXPECT_EQ(manager.getUseCount(0), 1u);
    manager.acquireParameter(0);
    EXPECT_EQ(manager.getUseCount(0), 2u);
    // Four releases meet a count of two. The two surplus ones must leave it at 0, since an
    // unsigned count that went on falling would wrap to a huge value.
    for (int i = 0; i < 4; ++i) {
        manager.releaseParameter(0);
    }
    EXPECT_EQ(manager.getUseCount(0), 0u);
    // The name still resolves to id 0 although nothing uses the parameter any more, so ids that
    // callers have stored remain valid after the last release.
    EXPECT_EQ(manager.getId("a"), 0u);
    // Unknown ids are ignored.
    manager.acquireParameter(9);
    manager.releaseParameter(9);
    // An unknown id reports a count of 0, the same as a known parameter that is fully released.
    // The count alone therefore cannot tell whether an id exists.
    EXPECT_EQ(manager.getUseCount(9), 0u);
}

// Threads that add and look up parameters at once each get one id per name,
// and every definition reads complete.
TEST(GlobalMaterialParameters, ConcurrentAddsGiveOneIdPerName) {
    CGlobalMaterialParameterManager manager(nullptr);
    constexpr int kThreads = 4;
    // All threads ask for the same 300 names in the same order, which gives 1200 requests and
    // makes it likely that several threads reach a new name at nearly the same moment.
    constexpr int kNames = 300;
    // Both levels are sized before any thread starts, and each thread writes to its own row. No
    // vector is resized while shared, so the results need no lock.
    std::vector<std::vector<uint32_t>> results(kThreads, std::vector<uint32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // running. The manager and the results are captured by reference, which holds because both
        // outlive the joins below.
        threads.emplace_back([&manager, &results, t] {
            for (int i = 0; i < kNames; ++i) {
                const std::string name = "p" + std::to_string(i);
                results[t][i] = manager.addParameter(name.c_str(), ESPT_CONSTANT, ESPVT_FLOAT, 1);
                const uint16_t id = static_cast<uint16_t>(results[t][i] & 0xFFFF);
                // The definition is read at once, while other threads may still be adding names
                // and growing the tables. An id must not become visible to a caller before its
                // name and array size are filled in.
                EXPECT_EQ(manager.getDefinition(id).name, name);
                EXPECT_EQ(manager.getDefinition(id).arraySize, 1u);
            }
        });
    }
    // All threads must have finished before the results are examined. The joins also make their
    // writes visible here, and destroying a thread object that is still joinable would terminate
    // the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // There must be 300 parameters and not up to 1200. A look-up and an insertion that were not
    // one atomic step could create the same name twice.
    EXPECT_EQ(manager.getParameterCount(), static_cast<uint32_t>(kNames));
    for (int i = 0; i < kNames; ++i) {
        int created = 0;
        for (int t = 0; t < kThreads; ++t) {
            created += (results[t][i] & CGlobalMaterialParameterManager::kCreatedBit) != 0;
            // The flag is masked off before comparing, since one thread's result carries it and
            // the others' do not: 0x10005 and 0x00005 are the same id 5.
            EXPECT_EQ(results[t][i] & 0xFFFF, results[0][i] & 0xFFFF);
        }
        // Exactly one thread may see the created flag for a name. A sum of 0 would mean that
        // nobody was told of the creation, and a sum of 2 or more that several threads each
        // believed they had made it.
        EXPECT_EQ(created, 1) << i;
    }
}

// The four parameters cover the different forms of output: a single value, an array, a value type
// that is left out, and a matrix that was never set. They get ids 0 to 3 in this order, which the
// group names and ids below rely on.
TEST(GlobalMaterialParameters, SerialisesDefinitionsThenContent) {
    CGlobalMaterialParameterManager manager(nullptr);
    manager.addParameter("fog", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1);
    manager.addParameter("colors", ESPT_CONSTANT, ESPVT_COLORF, 3);
    manager.addParameter("bytes", ESPT_CONSTANT, ESPVT_UBYTE4, 1);
    manager.addParameter("m", ESPT_COLOR_MATRIX, ESPVT_FLOAT4X4, 1);
    const float density = 0.5f;
    ASSERT_TRUE(manager.setParameter(0, 0, &density, sizeof density));
    // Just the last of the three colours is set, so the check of "[2]" further down also proves
    // that elements are written under their own index.
    ASSERT_TRUE(manager.setParameter(1, 2, SColorf(0.25f, 0.5f, 0.75f, 1.0f)));

    Ref<io::CAttributes> out(new io::CAttributes());
    manager.serializeAttributes(out.get());
    // The two top-level groups are "Definitions", which describes the parameters, and "Content",
    // which holds their values.
    ASSERT_EQ(out->getGroupCount(), 2u);
    // When reading, beginGroup steps into a group that exists and endGroup steps back out. The
    // names used between them are relative to the current group, so each pair must balance or
    // later look-ups search in the wrong place.
    out->beginGroup("Definitions");
    EXPECT_EQ(out->getInt("ParameterCount"), 4);
    // Definition groups are named by id, so this is the second parameter, "colors". Content groups
    // are named by the parameter's own name instead.
    out->beginGroup("Param_1");
    EXPECT_EQ(out->getString("Name"), "colors");
    EXPECT_STREQ(out->getEnum("Type"), "constant");
    EXPECT_STREQ(out->getEnum("ValueType"), "colorf");
    EXPECT_EQ(out->getInt("ArraySize"), 3);
    out->endGroup();
    out->endGroup();
    out->beginGroup("Content");
    out->beginGroup("fog");
    EXPECT_EQ(out->getInt("Id"), 0);
    EXPECT_STREQ(out->getEnum("Type"), "fog_density");
    // The keys here contain spaces, "Value Type" and "Array Size", while the definitions use
    // "ValueType" and "ArraySize". A reader has to use the spelling that belongs to the group it
    // is in.
    EXPECT_STREQ(out->getEnum("Value Type"), "float");
    EXPECT_EQ(out->getInt("Array Size"), 1);
    // A parameter with a single element stores it under "value", whereas an array uses one
    // attribute per element, named "[0]", "[1]" and so on.
    EXPECT_EQ(out->getFloat("value"), 0.5f);
    out->endGroup();
    out->beginGroup("colors");
    EXPECT_EQ(out->getColorf("[2]").g, 0.5f);
    // Element 0 was never set and is still written, with the same attribute type as the element
    // that was.
    EXPECT_EQ(out->getAttributeType("[0]"), out->getAttributeType("[2]"));
    // The id, type, value type and array size fill positions 0 to 3, so the first element stands
    // at position 4. With three elements the group holds 4 + 3 = 7 attributes.
    EXPECT_EQ(out->getAttributeName(4), std::string("[0]"));
    EXPECT_EQ(out->getAttributeCount(), 7u);
    out->endGroup();
    // ubyte elements are not written.
    out->beginGroup("bytes");
    // The four descriptive attributes are still there, so the parameter remains visible in the
    // output although its value is not.
    EXPECT_EQ(out->getAttributeCount(), 4u);
    out->endGroup();
    out->beginGroup("m");
    // No value was ever stored for this matrix, and the identity is written in its place, in
    // keeping with what getParameter returns for an empty element.
    EXPECT_TRUE(out->getMatrix("value").isIdentity());
    out->endGroup();
    out->endGroup();

    // With bit 1 of the options only the content groups are written.
    io::SAttributeReadWriteOptions options;
    // The value 2 is bit 1 alone. It removes the definitions and also the enclosing "Content"
    // group, so the parameters' own groups move to the top level.
    options.Flags = 2;
    Ref<io::CAttributes> content(new io::CAttributes());
    manager.serializeAttributes(content.get(), &options);
    // There is one group for each of the four parameters, including "bytes", whose value is not
    // written. "fog" can then be entered directly, without stepping into "Content" first.
    EXPECT_EQ(content->getGroupCount(), 4u);
    content->beginGroup("fog");
    EXPECT_EQ(content->getFloat("value"), 0.5f);
    content->endGroup();
}

// A name is cleaned before it is looked up: case, digits, array indices and the "vertix_" prefix
// do not count. Bit 0 of the flags switches off the rule that reads the text after the last
// underscore as a texture property. The answer 255 means that no type was found.
TEST(ShaderParameterNames, NamesCleanToTheirTypes) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t type;
    };
    // "Light0.Position" cleans to "light.position" and gives 17, but the "u_" of "u_wvp[0]" is
    // kept and spoils the match. The suffix rule goes before whole names: "point_size" is 49, a
    // texture size, until the flag turns the rule off and its own type 66 appears. "_size" gives
    // 255 even with the rule on, as nothing stands before the underscore.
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
    // A null name is answered like an unknown one, so callers need not test the pointer first.
    EXPECT_EQ(lookupShaderParameterType(nullptr, 0), 255);
    // This function is the same look-up with a bool in place of the flags. The bool defaults to
    // false, which keeps the suffix rule on, and true matches flag value 1.
    EXPECT_EQ(getShaderParameterTypeByName("DiffuseMap_Size"), 49);
    EXPECT_EQ(getShaderParameterTypeByName("DiffuseMap_Size", true), 255);
}

// Every canonical text names its own type (without the suffix rule, which
// reads "texture_size" and its like as texture properties).
TEST(ShaderParameterNames, CanonicalTextsNameTheirTypes) {
    // The table is indexed by type, so a text inserted or moved without the same change to the
    // enum makes the look-up return a different number and fails here.
    for (uint32_t type = 0; type < ESPT_COUNT; ++type) {
        EXPECT_EQ(getShaderParameterTypeByName(ShaderParameterTypeNames[type], true), type)
            << ShaderParameterTypeNames[type];
    }
}

// Every further name. Those with capitals or digits can never match a
// cleaned name: they answer what their cleaned form names.
TEST(ShaderParameterNames, AliasesNameTheirTypes) {
    // The expected types are plain numbers and not enum names, so renumbering the enum shows up as
    // a failure instead of passing unnoticed.
    struct Alias {
        const char* name;
        uint8_t type;
    };
    // The rows are sorted by type, and several spellings share each number where the name has
    // variants, such as "world", "matworld" and "matmodel" for 70. A new spelling belongs beside
    // the others of its type, and the total checked after the table has to be raised with it.
    const Alias aliases[] = {{"sampler", 2},
                             {"mattexcoord", 3},
                             {"texturematrix", 3},
                             {"textureenvcolor", 4},
                             {"ambientcolor", 5},
                             {"ambientcolormaterial", 5},
                             {"diffusecolor", 6},
                             {"diffusecolormaterial", 6},
                             {"specularcolor", 7},
                             {"specularcolor0", 7},
                             {"specularcolormaterial", 7},
                             {"secondspecularcolor", 8},
                             {"specularcolor1", 8},
                             {"emissioncolor", 9},
                             {"emissioncolormaterial", 9},
                             {"shininesscolormaterial", 10},
                             {"specularpower", 10},
                             {"bonematrices", 12},
                             {"weightmask", 13},
                             {"colorgencolor", 14},
                             {"instancetable", 15},
                             {"light.position", 17},
                             {"lightpos", 17},
                             {"lightposition", 17},
                             {"light.positionos", 18},
                             {"light_positionos", 18},
                             {"lightpositionos", 18},
                             {"lightposos", 18},
                             {"light.direction", 19},
                             {"lightdir", 19},
                             {"lightdirection", 19},
                             {"light.directionos", 20},
                             {"light_directionos", 20},
                             {"lightdirectionos", 20},
                             {"lightdiros", 20},
                             {"light.attenuation", 21},
                             {"lightattenuation", 21},
                             {"light.intensity", 22},
                             {"lightintensity", 22},
                             {"light.ambient_color", 23},
                             {"light.ambientcolor", 23},
                             {"lightambientcolor", 23},
                             {"light.diffuse_color", 24},
                             {"light.diffusecolor", 24},
                             {"lightcolor", 24},
                             {"lightdiffusecolor", 24},
                             {"light.specular_color", 25},
                             {"light.specular_color_0", 25},
                             {"light.specularcolor", 25},
                             {"light.specularcolor0", 25},
                             {"light_specular_color_0", 25},
                             {"lightspecularcolor", 25},
                             {"lightspecularcolor0", 25},
                             {"light.second_specular_color", 26},
                             {"light.secondspecularcolor", 26},
                             {"light.specular_color_1", 26},
                             {"light.specularcolor1", 26},
                             {"light_specular_color_1", 26},
                             {"lightsecondspecularcolor", 26},
                             {"lightspecularcolor1", 26},
                             {"light.ambient_color_multiplied", 27},
                             {"light.ambientcolormultiplied", 27},
                             {"lightambientcolormultiplied", 27},
                             {"light.diffuse_color_multiplied", 28},
                             {"light.diffusecolormultiplied", 28},
                             {"lightcolormultiplied", 28},
                             {"lightdiffusecolormultiplied", 28},
                             {"light.specular_color_0_multiplied", 29},
                             {"light.specular_color_multiplied", 29},
                             {"light.specularcolor0multiplied", 29},
                             {"light.specularcolormultiplied", 29},
                             {"light_specular_color_0_multiplied", 29},
                             {"lightspecularcolor0multiplied", 29},
                             {"lightspecularcolormultiplied", 29},
                             {"light.second_specular_color_multiplied", 30},
                             {"light.secondspecularcolormultiplied", 30},
                             {"light.specular_color_1_multiplied", 30},
                             {"light.specularcolor1multiplied", 30},
                             {"light_specular_color_1_multiplied", 30},
                             {"lightsecondspecularcolormultiplied", 30},
                             {"lightspecularcolor1multiplied", 30},
                             {"light.castshadow", 31},
                             {"light.shadowed", 31},
                             {"light_cast_shadow", 31},
                             {"lightshadowed", 31},
                             {"light.spot_exponent", 32},
                             {"light.spotexponent", 32},
                             {"lightspotexponent", 32},
                             {"light.spot_cutoff", 33},
                             {"light.spotcutoff", 33},
                             {"lightspotcutoff", 33},
                             {"light.cone_angles", 34},
                             {"light.coneangles", 34},
                             {"lightconeangles", 34},
                             {"light.matviewprojection", 35},
                             {"light.matvp", 35},
                             {"light_mat_view_projection", 35},
                             {"light_matvp", 35},
                             {"lightmatviewprojection", 35},
                             {"lightmatvp", 35},
                             {"light.type", 36},
                             {"lighttype", 36},
                             {"ambient_light", 37},
                             {"ambient_light_model", 37},
                             {"ambientlight", 37},
                             {"ambientlightmodel", 37},
                             {"scene_ambient", 37},
                             {"sceneambient", 37},
                             {"sceneambientlight", 37},
                             {"colorcorrectionmatrix", 38},
                             {"colormatrix", 38},
                             {"fog.color", 39},
                             {"fogcolor", 39},
                             {"fog.density", 40},
                             {"fogdensity", 40},
                             {"fog.start_end", 41},
                             {"fog.startend", 41},
                             {"fog_startend", 41},
                             {"fogstartend", 41},
                             {"framebuffer.color", 42},
                             {"framebuffercolor", 42},
                             {"framebuffer.depth", 43},
                             {"framebufferdepth", 43},
                             {"clipplane", 47},
                             {"alpharef", 65},
                             {"pointsize", 66},
                             {"matprojectioncompensation", 67},
                             {"matprojectioncprojectioncompensationmatrix", 67},
                             {"projectionc", 67},
                             {"projectioncmatrix", 67},
                             {"projectioncompensation", 67},
                             {"matprojection", 68},
                             {"projection", 68},
                             {"projectionmatrix", 68},
                             {"matview", 69},
                             {"view", 69},
                             {"viewmatrix", 69},
                             {"matmodel", 70},
                             {"matworld", 70},
                             {"world", 70},
                             {"worldmatrix", 70},
                             {"matmodelview", 71},
                             {"matworldview", 71},
                             {"modelview", 71},
                             {"modelviewmatrix", 71},
                             {"worldview", 71},
                             {"worldviewmatrix", 71},
                             {"matmodelviewprojection", 72},
                             {"matworldviewprojection", 72},
                             {"matwvp", 72},
                             {"modelviewprojection", 72},
                             {"worldviewprojection", 72},
                             {"worldviewprojectionmatrix", 72},
                             {"wvp", 72},
                             {"matviewprojection", 73},
                             {"viewprojection", 73},
                             {"viewprojectionmatrix", 73},
                             {"matmodeli", 74},
                             {"matmodelinv", 74},
                             {"matworldi", 74},
                             {"matworldinv", 74},
                             {"modeli", 74},
                             {"modelinv", 74},
                             {"modelinverse", 74},
                             {"worldi", 74},
                             {"worldinv", 74},
                             {"worldinverse", 74},
                             {"matviewi", 75},
                             {"matviewinv", 75},
                             {"viewi", 75},
                             {"viewinv", 75},
                             {"viewinverse", 75},
                             {"matviewprojectioni", 76},
                             {"matviewprojectioninv", 76},
                             {"viewprojectioni", 76},
                             {"viewprojectioninv", 76},
                             {"viewprojectioninverse", 76},
                             {"matmodelviewi", 77},
                             {"matmodelviewinv", 77},
                             {"matworldviewi", 77},
                             {"matworldviewinv", 77},
                             {"modelviewi", 77},
                             {"modelviewinv", 77},
                             {"modelviewinverse", 77},
                             {"worldviewi", 77},
                             {"worldviewinv", 77},
                             {"worldviewinverse", 77},
                             {"matmodelviewprojectioni", 78},
                             {"matmodelviewprojectioninv", 78},
                             {"matworldviewprojectioni", 78},
                             {"matworldviewprojectioninv", 78},
                             {"modelviewprojectioni", 78},
                             {"modelviewprojectioninv", 78},
                             {"modelviewprojectioninverse", 78},
                             {"worldviewprojectioni", 78},
                             {"worldviewprojectioninv", 78},
                             {"worldviewprojectioninverse", 78},
                             {"matmodelit", 79},
                             {"matworldit", 79},
                             {"modelinversetransposed", 79},
                             {"worldinversetransposed", 79},
                             {"worldit", 79},
                             {"matviewit", 80},
                             {"viewinversetransposed", 80},
                             {"viewit", 80},
                             {"matviewprojectionit", 81},
                             {"viewprojectioninversetransposed", 81},
                             {"viewprojectionit", 81},
                             {"matviewprojectiont", 82},
                             {"viewprojectiont", 82},
                             {"viewprojectiontransposed", 82},
                             {"matmodelviewit", 83},
                             {"matworldviewit", 83},
                             {"modelviewinversetransposed", 83},
                             {"modelviewit", 83},
                             {"worldviewinversetransposed", 83},
                             {"worldviewit", 83},
                             {"matmodelviewprojectionit", 84},
                             {"matworldviewprojectionit", 84},
                             {"modelviewprojectioninversetransposed", 84},
                             {"modelviewprojectionit", 84},
                             {"worldviewprojectioninversetransposed", 84},
                             {"worldviewprojectionit", 84},
                             {"matmodelt", 85},
                             {"matmodeltrans", 85},
                             {"matworldt", 85},
                             {"matworldtrans", 85},
                             {"modelt", 85},
                             {"modeltrans", 85},
                             {"modeltransposed", 85},
                             {"worldt", 85},
                             {"worldtrans", 85},
                             {"worldtransposed", 85},
                             {"matviewt", 86},
                             {"matviewtrans", 86},
                             {"viewt", 86},
                             {"viewtrans", 86},
                             {"matmodelviewt", 87},
                             {"matmodelviewtrans", 87},
                             {"matworldviewt", 87},
                             {"matworldviewtrans", 87},
                             {"modelviewt", 87},
                             {"modelviewtrans", 87},
                             {"modelviewtransposed", 87},
                             {"worldviewt", 87},
                             {"worldviewtrans", 87},
                             {"worldviewtransposed", 87},
                             {"matmodelviewprojectiont", 88},
                             {"matmodelviewprojectiontrans", 88},
                             {"matworldviewprojectiont", 88},
                             {"matworldviewprojectiontrans", 88},
                             {"modelviewprojectiont", 88},
                             {"modelviewprojectiontrans", 88},
                             {"modelviewprojectiontransposed", 88},
                             {"worldviewprojectiont", 88},
                             {"worldviewprojectiontrans", 88},
                             {"worldviewprojectiontransposed", 88},
                             {"wvpt", 88},
                             {"matprojectioni", 89},
                             {"matprojectioninv", 89},
                             {"projectioni", 89},
                             {"projectioninv", 89},
                             {"projectioninverse", 89},
                             {"matprojectiont", 90},
                             {"matprojectiontrans", 90},
                             {"projectiont", 90},
                             {"projectiontrans", 90},
                             {"projectiontransposed", 90},
                             {"matprojectionit", 91},
                             {"projectioninversetransposed", 91},
                             {"projectionit", 91},
                             {"matprojectionci", 92},
                             {"matprojectioncinv", 92},
                             {"matprojectioncompensationi", 92},
                             {"matprojectioncompensationinv", 92},
                             {"projectionci", 92},
                             {"projectioncinv", 92},
                             {"projectioncinverse", 92},
                             {"projectioncompensationinverse", 92},
                             {"matprojectioncompensationt", 93},
                             {"matprojectioncompensationtrans", 93},
                             {"matprojectionct", 93},
                             {"matprojectionctrans", 93},
                             {"projectioncompensationtransposed", 93},
                             {"projectionctransposed", 93},
                             {"matprojectioncit", 94},
                             {"matprojectioncompensationit", 94},
                             {"projectioncinversetransposed", 94},
                             {"projectioncit", 94},
                             {"projectioncompensationinversetransposed", 94},
                             {"projectioncompensationit", 94},
                             {"camnearandfar", 95},
                             {"camera_pos", 96},
                             {"camera_position", 96},
                             {"camerapos", 96},
                             {"cameraposition", 96},
                             {"eye_pos", 96},
                             {"eyepos", 96},
                             {"eyeposition", 96},
                             {"camera_positionos", 97},
                             {"camera_posos", 97},
                             {"camerapositionos", 97},
                             {"cameraposos", 97},
                             {"eye_positionos", 97},
                             {"eye_posos", 97},
                             {"eyepositionos", 97},
                             {"eyeposos", 97},
                             {"viewportdimension", 99},
                             {"viewportsize", 99},
                             {"viewportdimensioni", 100},
                             {"viewportdimensioninv", 100},
                             {"systemtime", 101},
                             {"ird_cAr", 102},
                             {"ird_car", 102},
                             {"irdcar", 102},
                             {"ird_cAg", 103},
                             {"ird_cag", 103},
                             {"irdcag", 103},
                             {"ird_cAb", 104},
                             {"ird_cab", 104},
                             {"irdcab", 104},
                             {"ird_cBr", 105},
                             {"ird_cbr", 105},
                             {"irdcbr", 105},
                             {"ird_cBg", 106},
                             {"ird_cbg", 106},
                             {"irdcbg", 106},
                             {"ird_cBb", 107},
                             {"ird_cbb", 107},
                             {"irdcbb", 107},
                             {"ird_cC", 108},
                             {"ird_cc", 108},
                             {"irdcc", 108},
                             {"ird_specDir", 109},
                             {"ird_specdir", 109},
                             {"irdspecdir", 109},
                             {"irradiance_specdir", 109},
                             {"ird_specIntensity", 110},
                             {"ird_specintensity", 110},
                             {"irdspecintensity", 110},
                             {"irradiance_specintensity", 110},
                             {"cam_ird", 111},
                             {"camera_ird", 111},
                             {"basiscolors", 112},
                             {"gibasiscolors", 112},
                             {"gihotspotposition", 113},
                             {"hotspotposition", 113},
                             {"gihotspotcolor", 114},
                             {"hotspotcolor", 114}};
    // The fixed total catches a row that is lost or added by accident while the table is edited,
    // which the loop below would not notice.
    EXPECT_EQ(std::size(aliases), 349u);
    for (const Alias& a : aliases) {
        // This repeats the two cleaning steps that matter for these rows, dropping digits and
        // lowering case. Array indices and the "vertix_" prefix need no handling because no row
        // contains them.
        std::string cleaned;
        for (const char* c = a.name; *c != '\0'; ++c) {
            if (*c >= '0' && *c <= '9') {
                continue;
            }
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, which a plain char can hold.
            cleaned.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
        }
        // A name that cleaning leaves alone must give the type in its row. For the others the
        // row's type is not compared: "specularcolor1" is listed with 8, but it cleans to
        // "specularcolor" and so answers 7, the type of that shorter name.
        if (cleaned == a.name) {
            EXPECT_EQ(getShaderParameterTypeByName(a.name, true), a.type) << a.name;
        } else {
            // "ird_cAr" reads as "ird_car", "specularcolor0" as "specularcolor".
            EXPECT_EQ(getShaderParameterTypeByName(a.name, true),
                      getShaderParameterTypeByName(cleaned.c_str(), true))
                << a.name;
        }
    }
}

// Each suffix is tried behind "DiffuseMap_", which is not a known name itself, so the type found
// can come from nothing but the suffix.
TEST(ShaderParameterNames, SuffixesNameTextureProperties) {
    struct Suffix {
        const char* suffix;
        uint8_t type;
    };
    // These texts are in cleaned form, lower case and without digits. "transform" shares type 3
    // with the whole names "mattexcoord" and "texturematrix", so one type can be reached by both
    // kinds of look-up.
    const Suffix suffixes[] = {{"alpha", 59},     {"alphachannel", 60}, {"alphachannelmask", 61},
                               {"bias", 48},      {"depth", 56},        {"depthinv", 57},
                               {"height", 54},    {"heightinv", 55},    {"mipmapcount", 58},
                               {"offset", 46},    {"scale", 45},        {"scaleoffset", 44},
                               {"size", 49},      {"sizeinv", 50},      {"sizeplusinv", 51},
                               {"texoffset", 62}, {"texscale", 63},     {"texscaleoffset", 64},
                               {"transform", 3},  {"width", 52},        {"widthinv", 53}};
    for (const Suffix& s : suffixes) {
        const std::string name = std::string("DiffuseMap_") + s.suffix;
        EXPECT_EQ(getShaderParameterTypeByName(name.c_str()), s.type) << name;
        // The same text with the suffix rule off finds nothing, which shows that the rule gave the
        // answer above and not an entry for the whole name.
        EXPECT_EQ(getShaderParameterTypeByName(name.c_str(), true), 255) << name;
    }
    // Only the text after the last underscore counts.
    EXPECT_EQ(getShaderParameterTypeByName("a_size_x"), 255);
}

TEST(VideoNameTables, ListTheirTextsByValueAndEndWithNull) {
    // The count leaves out the closing null, so the last text stands at count - 1.
    struct Table {
        const char* const* names;
        size_t count;
        const char* first;
        const char* last;
    };
    const Table tables[] = {
        {getComparisonFunctionNames(), 9, "never", "separate"},
        {getShaderProfileNames(), 25, "vs_1_1", "CG Fragment"},
        {getTransformFeedbackOutputTypeNames(), 21, "float", "uint4"},
    };
    for (const Table& t : tables) {
        size_t count = 0;
        // Callers learn the length of these tables by walking to the null, as this loop does. A
        // table without it would send the walk past the end of the array.
        while (t.names[count] != nullptr) {
            ++count;
        }
        EXPECT_EQ(count, t.count) << t.first;
        EXPECT_STREQ(t.names[0], t.first);
        EXPECT_STREQ(t.names[t.count - 1], t.last);
    }
    // These spot checks pin texts in the middle of the tables. Two entries swapped there would
    // leave the count and both ends unchanged, yet give the wrong text for a value used as an
    // index.
    EXPECT_STREQ(getShaderProfileNames()[8], "GLSL ES Vertex");
    EXPECT_STREQ(getShaderProfileNames()[23], "GLSL ES Fragment");
    EXPECT_STREQ(getComparisonFunctionNames()[3], "lequal");
    EXPECT_STREQ(getTransformFeedbackOutputTypeNames()[12], "float4x3");
}

}  // namespace
}  // namespace vertix::video
