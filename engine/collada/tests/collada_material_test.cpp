// Materials and renderer defaults from the material and effect parameter
// records of generated scene files: each record type's conversion into the
// parameter it feeds, textures from image records, technique records, and
// damaged records refused without reading outside the image.
#include "vertix/collada/collada_material.h"
#include "scene_file_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using kqtools::BdaeMaterial;
using kqtools::BdaeParameter;
using kqtools::BdaeValue;

// The bytes are wrapped as an in-memory file, so each test goes through the same constructor as a
// scene read by name. Nothing is checked here; a caller that needs a good image asks isLoaded() or
// lets its later assertions catch it.
Ref<CBinaryResourceFile> loadScene(const std::vector<uint8_t>& bytes) {
    Ref<io::IReadFile> file = vertix::collada::test::openBytes(bytes, "scene.bdae");
    return Ref<CBinaryResourceFile>(new CBinaryResourceFile("scene.bdae", file.get()));
}

// A factory whose textures are plain 2D textures named by the image record's
// file name; it records every sampler setting it is shown.
class CTextureFactory : public CColladaFactory {
public:
    // Null is returned both for a name that cannot be read and for the one reserved name
    // "missing.png", which lets a test stage a failed texture without damaging the scene. Failed
    // requests leave no trace in made, so its size counts successes only.
    Ref<video::ITexture> createTexture(CColladaDatabase&, video::IVideoDriver*,
                                       const uint8_t* imageRecord) override {
        const char* name = CColladaDatabase::readName(imageRecord + kImageRecordFileName);
        if (name == nullptr || std::strcmp(name, "missing.png") == 0) {
            return nullptr;
        }
        video::STextureDescription d;
        d.width = d.height = 4;
        d.pixelFormat = video::EPF_R8G8B8A8;
        Ref<video::ITexture> texture(new video::ITexture(name, nullptr, d, d.pixelFormat, 0));
        // Wraps and filters are copied at creation, before the record's settings are applied, so a
        // test can tell a setting that was left alone from one that was set. Each new texture
        // overwrites these four fields, so they describe the last one made.
        initialWrapU = texture->getWrap(0);
        initialWrapV = texture->getWrap(1);
        initialMin = texture->getMinFilter();
        initialMag = texture->getMagFilter();
        made.push_back(texture);
        return texture;
    }
    // The settings arrive by mutable reference but are only copied, so what the texture ends up
    // with comes from the record and not from this factory.
    void adjustTextureSampler(CColladaDatabase&, video::ITexture*,
                              SSamplerSettings& settings) override {
        seen.push_back(settings);
    }
    std::vector<Ref<video::ITexture>> made;
    std::vector<SSamplerSettings> seen;
    uint32_t initialWrapU = 0;
    uint32_t initialWrapV = 0;
    uint32_t initialMin = 0;
    uint32_t initialMag = 0;
};

// Lays parameters out one after another: offset comes in as the start of this parameter and goes
// out as the start of the next. Callers must pass the same variable for the whole list, beginning
// at 0.
video::SShaderParameterDef definition(const char* name, uint8_t valueType, uint16_t arraySize,
                                      uint32_t& offset) {
    video::SShaderParameterDef d;
    d.name = name;
    d.valueType = valueType;
    d.arraySize = arraySize;
    d.offset = offset;
    offset += video::getShaderParameterElementSize(valueType) * arraySize;
    // Rounds the running offset up to a multiple of 16. A float array of 3 starting at 0 ends at
    // 12 and the next parameter starts at 16, while two float4 end at 32 and need no padding.
    offset = (offset + 15u) & ~15u;
    return d;
}

// A renderer of one technique "base" (and a second, "shiny") with the given
// parameters; no passes are needed to hold values.
Ref<video::CMaterialRenderer> rendererWith(
    const std::vector<std::pair<std::string, std::pair<uint8_t, uint16_t>>>& parameters) {
    // Two techniques are created to match the two names given below. The order of the names fixes
    // the indices, so "shiny" is technique 1.
    std::vector<video::STechnique> techniques(2);
    std::vector<uint8_t> types(parameters.size(), 255);
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer(techniques, types, nullptr));
    renderer->setTechniqueNames({"base", "shiny"});
    renderer->setName("test renderer");
    std::vector<video::SShaderParameterDef> defs;
    uint32_t offset = 0;
    // Definitions follow the order of the argument list, which makes a parameter's position there
    // the index that tests pass to getValue, getParameter and setRendererDefault.
    for (const auto& [name, type] : parameters) {
        defs.push_back(definition(name.c_str(), type.first, type.second, offset));
    }
    renderer->setParameterDefinitions(std::move(defs));
    return renderer;
}

// Values are given flat, without element boundaries; the type decides how they group. Six floats
// under float3 are two elements, four under float2x2 are one.
BdaeValue floats(uint32_t type, std::vector<float> values, int32_t count = -1) {
    BdaeValue v;
    v.type = type;
    v.floats = std::move(values);
    v.count = count;
    return v;
}

BdaeValue ints(uint32_t type, std::vector<int32_t> values) {
    BdaeValue v;
    v.type = type;
    v.ints = std::move(values);
    return v;
}

// Serves the types whose components are single bytes, such as color and char4, where full
// intensity is written as 255 and not as 1.0.
BdaeValue bytes(uint32_t type, std::vector<uint8_t> values) {
    BdaeValue v;
    v.type = type;
    v.bytes = std::move(values);
    return v;
}

// The database is built over the raw pointer of file, so the two travel together. Because db is
// declared second it is destroyed first, while the file is still held.
struct MaterialScene {
    Ref<CBinaryResourceFile> file;
    CColladaDatabase db;
};

// Builds a complete image, loads it and opens a database on it. The factory may be null when no
// material in the scene needs a texture. It is passed on as a raw pointer, so it has to outlive
// the use of the returned scene.
MaterialScene writeScene(const std::vector<kqtools::BdaeImage>& images,
                         const std::vector<BdaeMaterial>& materials, CColladaFactory* factory) {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeImages(writer, images);
    kqtools::writeMaterials(writer, materials);
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used here because the ASSERT macros need a function returning void. A failed build
    // is therefore reported and the function still goes on to load whatever bytes there are.
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    MaterialScene scene;
    scene.file = loadScene(bytes);
    EXPECT_TRUE(scene.file->isLoaded());
    scene.db = CColladaDatabase(scene.file.get(), factory);
    return scene;
}

// A new fixture is constructed for each test, so the captured log starts empty and counts cover
// one test only. Within a test the lines accumulate unless it calls clear().
class ColladaMaterial : public ::testing::Test {
protected:
    vertix::test::ScopedCapture logger;
};

TEST(RecordValueTypes, NamesStridesAndConversionsFollowTheTable) {
    struct Row {
        uint32_t type;
        const char* name;
        uint32_t stride;
        uint8_t convertedAs;
    };
    // The expected stride is the component count times the component size: float3x3 is 9 * 4 = 36.
    // A matrixTexture element takes just 8 bytes, too few to hold its five floats in place. In the
    // last column 255 marks record types that convert into no parameter type, here char3 and
    // technique.
    const Row rows[] = {
        {ERVT_CHAR3, "char3", 3, 255},
        {ERVT_INT2, "int2", 8, video::ESPVT_INT2},
        {ERVT_FLOAT4, "float4", 16, video::ESPVT_FLOAT4},
        {ERVT_FLOAT3X3, "float3x3", 36, video::ESPVT_FLOAT3X3},
        {ERVT_MATRIX_TEXTURE, "matrixTexture", 8, video::ESPVT_FLOAT4X4},
        {ERVT_SAMPLERCUBE, "samplerCube", 8, video::ESPVT_SAMPLERCUBE},
        {ERVT_COLOR, "color", 4, video::ESPVT_COLOR},
        {ERVT_COLORF, "colorf", 16, video::ESPVT_COLORF},
        {ERVT_LIGHT, "light", 8, video::ESPVT_LIGHT},
        {ERVT_TECHNIQUE, "technique", 0, 255},
    };
    for (const Row& r : rows) {
        // The pointer is asserted before use because the lookup answers null for a type outside
        // the table, as the ERVT_COUNT check after the loop shows.
        const SRecordValueTypeInfo* info = getRecordValueTypeInfo(r.type);
        ASSERT_NE(info, nullptr) << r.name;
        EXPECT_STREQ(info->name, r.name);
        EXPECT_EQ(uint32_t(info->components) * info->componentBytes, r.stride) << r.name;
        EXPECT_EQ(info->convertedAs, r.convertedAs) << r.name;
    }
    EXPECT_EQ(getRecordValueTypeInfo(ERVT_COUNT), nullptr);
    // Record types and shader types have separate name tables that differ in spelling: the cube
    // sampler is "samplerCube" as a record and "samplerCUBE" as a shader type. The mismatch
    // messages mix both tables, so neither can stand in for the other.
    EXPECT_STREQ(getShaderValueTypeName(video::ESPVT_SAMPLERCUBE), "samplerCUBE");
    EXPECT_STREQ(getShaderValueTypeName(255), "unknown");

    struct Accept {
        uint8_t shaderType;
        uint32_t recordType;
        bool accepted;
    };
    // Acceptance is directional and not a matter of size alone. A float takes the wider float3 but
    // not a float2x2, int2 refuses the narrower int, and float4 refuses float3 although it takes a
    // color. The colour type is looser and accepts int3, which has no fourth component.
    const Accept accepts[] = {
        {video::ESPVT_FLOAT, ERVT_FLOAT3, true},
        {video::ESPVT_FLOAT, ERVT_FLOAT2X2, false},
        {video::ESPVT_INT, ERVT_FLOAT, true},
        {video::ESPVT_INT2, ERVT_INT, false},
        {video::ESPVT_FLOAT4, ERVT_COLOR, true},
        {video::ESPVT_FLOAT4, ERVT_FLOAT3, false},
        {video::ESPVT_COLOR, ERVT_INT3, true},
        {video::ESPVT_UBYTE4, ERVT_CHAR4, false},
        {video::ESPVT_FLOAT4X4, ERVT_MATRIX_TEXTURE, true},
        {video::ESPVT_SAMPLER2D, ERVT_SAMPLERCUBE, false},
        {video::ESPVT_LIGHT, ERVT_URL, true},
        {video::ESPVT_LIGHT, ERVT_TECHNIQUE, false},
    };
    for (const Accept& a : accepts) {
        EXPECT_EQ(isRecordTypeAccepted(a.shaderType, a.recordType), a.accepted)
            << getShaderValueTypeName(a.shaderType) << " <- "
            << getRecordValueTypeInfo(a.recordType)->name;
    }
}

TEST(RecordValueTypes, TextureMatrixRotatesAboutTheCentre) {
    // The third value is an angle in degrees. At 90 the cosine terms vanish and the sine terms
    // become 1 and -1, in elements 1 and 4. The offsets are expected in elements 8 and 9, not in
    // 12 and 13 where a 4x4 translation usually sits.
    const float value[5] = {0.5f, 0.5f, 90.0f, 1.0f, 1.0f};
    float m[16];
    makeTextureMatrix(value, m);
    // The rotation terms are compared with a tolerance because 90 degrees has no exact radian
    // value in float, so the cosine comes out tiny but not zero.
    EXPECT_NEAR(m[0], 0.0f, 1e-5f);
    EXPECT_NEAR(m[1], 1.0f, 1e-5f);
    EXPECT_NEAR(m[4], -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m[8], 0.5f);
    EXPECT_FLOAT_EQ(m[9], 0.5f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_FALSE(isNearIdentity(m));
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Brackets the tolerance from both sides: an error of about 5e-7 still counts as identity,
    // while 1e-5 in an off-diagonal element does not. The first change stays in place for the
    // second check, which is harmless since it has just been accepted.
    identity[5] = 1.0000005f;
    EXPECT_TRUE(isNearIdentity(identity));
    identity[3] = 0.00001f;
    EXPECT_FALSE(isNearIdentity(identity));
}

// One row per conversion: a record of some type into a parameter of some
// value type, and the stored bytes (or the mismatch) that result.
struct ConversionCase {
    const char* label;
    uint8_t shaderType;
    uint16_t arraySize;
    BdaeValue value;
    // May be shorter than the parameter, since the test pads it with zeros to the full size. A
    // refused conversion can therefore be written as an empty list whatever the parameter's type.
    std::vector<uint8_t> expected;  // the element bytes; empty: stays zero
    // Null is a claim too: the test then requires that no error line was logged at all.
    const char* message;            // a line the write logs, or null
};

// Gives the values in the host's own byte order, which is how the material's storage is compared.
// Callers name the vector type explicitly because a bare brace list could match either overload.
std::vector<uint8_t> asBytes(std::vector<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}
std::vector<uint8_t> asBytes(std::vector<int32_t> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST_F(ColladaMaterial, EachRecordTypeConvertsIntoItsParameter) {
    // Components are matched in order and extra ones dropped, so int2 from int4 {4, 5, 6, 7} keeps
    // 4 and 5. Colours are rescaled between 0..1 and 0..255, and a missing alpha becomes full:
    // {NAN, 1, 0} is stored as 0, 255, 0, 255. A record with too few elements fills what it can,
    // leaves the rest zero and logs; one with too many is cut without a message.
    const ConversionCase cases[] = {
        {"float from float3", video::ESPVT_FLOAT, 1, floats(kqtools::kBdaeFloat3, {1.5f, 2, 3}),
         asBytes(std::vector<float>{1.5f}), nullptr},
        {"float from float2x2",
         video::ESPVT_FLOAT,
         1,
         floats(kqtools::kBdaeFloat2x2, {1, 2, 3, 4}),
         {},
         "parameter type mismatch when setting \"m/p\": want float, got float2x2"},
        {"int from float", video::ESPVT_INT, 1, floats(kqtools::kBdaeFloat, {7.0f}),
         asBytes(std::vector<int32_t>{7}), nullptr},
        {"int2 from int4", video::ESPVT_INT2, 1, ints(kqtools::kBdaeInt4, {4, 5, 6, 7}),
         asBytes(std::vector<int32_t>{4, 5}), nullptr},
        {"float3 array from float3", video::ESPVT_FLOAT3, 2,
         floats(kqtools::kBdaeFloat3, {1, 2, 3, 4, 5, 6}),
         asBytes(std::vector<float>{1, 2, 3, 4, 5, 6}), nullptr},
        {"float4 from colorf", video::ESPVT_FLOAT4, 1,
         floats(kqtools::kBdaeColorf, {0.25f, 0.5f, 0.75f, 1}),
         asBytes(std::vector<float>{0.25f, 0.5f, 0.75f, 1}), nullptr},
        {"colorf from float4", video::ESPVT_COLORF, 1,
         floats(kqtools::kBdaeFloat4, {1, 0, 0.5f, 1}), asBytes(std::vector<float>{1, 0, 0.5f, 1}),
         nullptr},
        {"float2 from int... refused",
         video::ESPVT_FLOAT2,
         1,
         ints(kqtools::kBdaeInt2, {1, 2}),
         {},
         "parameter type mismatch when setting \"m/p\": want float2, got int2"},
        // Out of range and not-a-number floats saturate rather than overflow.
        {"int from a float beyond int", video::ESPVT_INT, 1, floats(kqtools::kBdaeFloat, {1e30f}),
         asBytes(std::vector<int32_t>{INT32_MAX}), nullptr},
        {"int from a float below int", video::ESPVT_INT, 1, floats(kqtools::kBdaeFloat, {-1e30f}),
         asBytes(std::vector<int32_t>{INT32_MIN}), nullptr},
        {"int from not-a-number", video::ESPVT_INT, 1, floats(kqtools::kBdaeFloat, {NAN}),
         asBytes(std::vector<int32_t>{0}), nullptr},
        {"color from float3 with not-a-number",
         video::ESPVT_COLOR,
         1,
         floats(kqtools::kBdaeFloat3, {NAN, 1, 0}),
         {0, 255, 0, 255},
         nullptr},
        {"float from int", video::ESPVT_FLOAT, 1, ints(kqtools::kBdaeInt, {3}),
         asBytes(std::vector<float>{3.0f}), nullptr},
        {"colorf from float3", video::ESPVT_COLORF, 1, floats(kqtools::kBdaeFloat3, {1, 0.5f, 0}),
         asBytes(std::vector<float>{1, 0.5f, 0, 1}), nullptr},
        {"color from int4",
         video::ESPVT_COLOR,
         1,
         ints(kqtools::kBdaeInt4, {255, 0, 128, 255}),
         {255, 0, 128, 255},
         nullptr},
        {"float4 from color", video::ESPVT_FLOAT4, 1, bytes(kqtools::kBdaeColor, {255, 0, 0, 255}),
         asBytes(std::vector<float>{1, 0, 0, 1}), nullptr},
        {"ubyte4 from char4",
         video::ESPVT_UBYTE4,
         1,
         bytes(kqtools::kBdaeChar4, {1, 2, 3, 4}),
         {},
         "parameter type mismatch when setting \"m/p\": want ubyte4, got char4"},
        {"short array", video::ESPVT_FLOAT, 3, floats(kqtools::kBdaeFloat, {9.0f}),
         asBytes(std::vector<float>{9.0f, 0, 0}), "Not enough elements in parameter array \"m/p\""},
        {"record longer than the parameter", video::ESPVT_FLOAT, 2,
         floats(kqtools::kBdaeFloat, {1, 2, 3, 4}), asBytes(std::vector<float>{1, 2}), nullptr},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share the fixture's log, so without this a message from an earlier row would
        // break the counts and the no-error check of a later one.
        logger->clear();
        BdaeMaterial m;
        m.id = "m";
        // The parameter is called "p" in the record and in the renderer because values find their
        // parameter by name. Material id and parameter name together form the "m/p" that the
        // expected messages quote.
        m.parameters.push_back({"p", c.value, 255, {}});
        MaterialScene scene = writeScene({}, {m}, nullptr);
        Ref<video::CMaterialRenderer> renderer = rendererWith({{"p", {c.shaderType, c.arraySize}}});
        Ref<video::CMaterial> material = createMaterialFromRenderer(
            scene.db, nullptr, renderer.get(), scene.db.getMaterial(0), nullptr);
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->getName(), "m");
        const uint8_t* stored = material->getValue(0);
        ASSERT_NE(stored, nullptr);
        // The whole array is compared, not just the elements the record supplies: a float array of
        // 3 gives 12 bytes, of which the short record fills the first 4 and the other 8 must still
        // be zero.
        const size_t size =
            video::getShaderParameterElementSize(c.shaderType) * size_t(c.arraySize);
        std::vector<uint8_t> expected = c.expected;
        // Padding to the full size turns an empty expectation into all zeros, which is what a
        // parameter holds when its record was refused.
        expected.resize(size, 0);
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + size), expected);
        if (c.message != nullptr) {
            EXPECT_EQ(logger->count(c.message), 1) << logger->all();
        } else {
            EXPECT_TRUE(logger->linesAt(ELL_ERROR).empty()) << logger->all();
        }
    }
}

TEST_F(ColladaMaterial, MatricesSkipIdentitiesAndTextureMatricesFillElementZero) {
    std::vector<float> identities;
    for (int e = 0; e < 2; ++e) {
        for (int i = 0; i < 16; ++i) {
            // In a 4x4 matrix the indices divisible by 5 are the diagonal (0, 5, 10, 15), so the
            // 32 floats make two identity elements.
            identities.push_back(i % 5 == 0 ? 1.0f : 0.0f);
        }
    }
    BdaeMaterial m;
    m.id = "m";
    m.parameters.push_back({"identities", floats(kqtools::kBdaeFloat4x4, identities), 255, {}});
    m.parameters.push_back(
        {"texture", floats(kqtools::kBdaeMatrixTexture, {0.5f, 0.5f, 90, 1, 1}), 255, {}});
    MaterialScene scene = writeScene({}, {m}, nullptr);
    Ref<video::CMaterialRenderer> renderer = rendererWith(
        {{"identities", {video::ESPVT_FLOAT4X4, 2}}, {"texture", {video::ESPVT_FLOAT4X4, 1}}});
    Ref<video::CMaterial> material = createMaterialFromRenderer(scene.db, nullptr, renderer.get(),
                                                                scene.db.getMaterial(0), nullptr);
    ASSERT_NE(material, nullptr);
    // An identity element keeps no matrix block of its own.
    const uint8_t* blocks = material->getValue(0);
    ASSERT_NE(blocks, nullptr);
    // An identity stored in place would begin with the bytes of 1.0, so sixteen zero bytes show
    // that nothing was written for it.
    EXPECT_EQ(std::vector<uint8_t>(blocks, blocks + 16), std::vector<uint8_t>(16, 0));
    core::CMatrix4<float> matrix;
    // The matrix is fetched through getParameter and not from the raw bytes, because the stored
    // value need not be the sixteen floats themselves.
    ASSERT_TRUE(material->getParameter(1, 0, matrix));
    // The same input as in the makeTextureMatrix test, so the same elements are expected: 0.5 in 8
    // and 9, and the sine in 1.
    EXPECT_FLOAT_EQ(matrix.pointer()[8], 0.5f);
    EXPECT_FLOAT_EQ(matrix.pointer()[9], 0.5f);
    EXPECT_NEAR(matrix.pointer()[1], 1.0f, 1e-5f);
}

TEST_F(ColladaMaterial, SamplersTakeTexturesFromImageRecordsWithTheirSettings) {
    // Declared before the scene so that it is destroyed after it; the database is given only a raw
    // pointer to the factory.
    CTextureFactory factory;
    BdaeMaterial m;
    m.id = "m";
    BdaeValue samplers;
    samplers.type = kqtools::kBdaeSampler2D;
    // Wraps left alone (255), filters set; an element naming a texture that
    // cannot be made; an element without an image.
    samplers.samplers = {{"stone", 255, 255, 255, video::ETFT_NEAREST, video::ETFT_NEAREST},
                         {"broken", video::ETW_CLAMP, 255, 255, 255, 255},
                         {"", 0, 0, 0, 0, 0}};
    m.parameters.push_back({"diffuse", samplers, 255, {}});
    MaterialScene scene =
        writeScene({{"stone", "stone.png"}, {"broken", "missing.png"}}, {m}, &factory);
    // The parameter has four elements against three in the record, so one test covers a bound
    // texture, a failed one, an element without an image and an element the record does not reach.
    Ref<video::CMaterialRenderer> renderer =
        rendererWith({{"diffuse", {video::ESPVT_SAMPLER2D, 4}}});
    Ref<video::CMaterial> material = createMaterialFromRenderer(scene.db, nullptr, renderer.get(),
                                                                scene.db.getMaterial(0), nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(factory.made.size(), 1u);
    video::ITexture* stone = factory.made[0].get();
    boost::intrusive_ptr<video::ITexture> bound;
    ASSERT_TRUE(material->getParameter(0, 0, bound));
    EXPECT_EQ(bound.get(), stone);
    // Reading an empty sampler element succeeds and yields null. The variable still holds the
    // stone texture when the loop starts, so a null afterwards shows that the call really wrote to
    // it.
    for (uint32_t e = 1; e < 4; ++e) {
        ASSERT_TRUE(material->getParameter(0, e, bound));
        EXPECT_EQ(bound, nullptr) << e;
    }
    // The factory saw the settings with the axis a 2D sampler lacks as 255.
    ASSERT_EQ(factory.seen.size(), 1u);
    EXPECT_EQ(factory.seen[0].wrapW, 255u);
    EXPECT_EQ(factory.seen[0].minFilter, uint32_t(video::ETFT_NEAREST));
    // The record gave 255 for both wraps, so they must equal the values copied at creation,
    // whatever the default is.
    EXPECT_EQ(stone->getWrap(0), factory.initialWrapU);
    EXPECT_EQ(stone->getWrap(1), factory.initialWrapV);
    // Both filters start linear and are set.
    EXPECT_EQ(factory.initialMin, uint32_t(video::ETFT_LINEAR));
    EXPECT_EQ(factory.initialMag, uint32_t(video::ETFT_LINEAR));
    EXPECT_EQ(stone->getMinFilter(), uint32_t(video::ETFT_NEAREST));
    EXPECT_EQ(stone->getMagFilter(), uint32_t(video::ETFT_NEAREST));
    // Four elements wanted, three in the record.
    EXPECT_EQ(logger->count("Not enough elements in parameter array \"m/diffuse\""), 1);
}

TEST_F(ColladaMaterial, TechniqueRecordsChooseTheTechniqueAndTheWordTheGroup) {
    BdaeMaterial m;
    m.id = "m";
    // Only the low byte is expected back as the group: 0x1203 gives 0x03.
    m.word = 0x1203;
    BdaeValue technique;
    technique.type = kqtools::kBdaeTechniqueValue;
    technique.texts = {"shiny"};
    // A technique record is recognised by its type and not by its name, which matches no renderer
    // parameter here. Its text is looked up among the technique names, and "shiny" gives index 1.
    m.parameters.push_back({"not a parameter", technique, 255, {}});
    // A record whose name the renderer does not have is passed over without an error, which the
    // empty error log below confirms.
    m.parameters.push_back({"unknown", floats(kqtools::kBdaeFloat, {1}), 255, {}});
    MaterialScene scene = writeScene({}, {m}, nullptr);
    Ref<video::CMaterialRenderer> renderer = rendererWith({{"p", {video::ESPVT_FLOAT, 1}}});
    Ref<video::CMaterial> material = createMaterialFromRenderer(scene.db, nullptr, renderer.get(),
                                                                scene.db.getMaterial(0), nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getTechnique(), 1);
    EXPECT_EQ(material->getGroup(), 0x03);
    EXPECT_TRUE(logger->linesAt(ELL_ERROR).empty()) << logger->all();
    // With no renderer there is nothing to build from, and the result is null instead of a
    // material without parameters.
    EXPECT_EQ(
        createMaterialFromRenderer(scene.db, nullptr, nullptr, scene.db.getMaterial(0), nullptr),
        nullptr);
}

TEST_F(ColladaMaterial, LightListsEndAtAHashAndQueueOnTheRoot) {
    BdaeMaterial m;
    m.id = "m";
    BdaeValue lights;
    lights.type = kqtools::kBdaeLight;
    // The leading hash is optional, so "#sun" and "moon" both count. The bare "#" ends the list
    // and "#star" is not reached, which leaves two queued references out of four elements.
    lights.texts = {"#sun", "moon", "#", "#star"};
    m.parameters.push_back({"lights", lights, 255, {}});
    MaterialScene scene = writeScene({}, {m}, nullptr);
    Ref<video::CMaterialRenderer> renderer = rendererWith({{"lights", {video::ESPVT_LIGHT, 4}}});
    // Lights are not resolved while the material is built; the references are queued on the root,
    // so its counter is what shows how many were taken.
    Ref<CRootSceneNode> root(new CRootSceneNode(scene.db));
    Ref<video::CMaterial> material = createMaterialFromRenderer(
        scene.db, nullptr, renderer.get(), scene.db.getMaterial(0), root.get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(root->getQueuedLightParameterCount(), 2u);
    // Without a root the light parameter stays unset and nothing is queued.
    Ref<video::CMaterial> alone = createMaterialFromRenderer(scene.db, nullptr, renderer.get(),
                                                             scene.db.getMaterial(0), nullptr);
    ASSERT_NE(alone, nullptr);
    // The count is unchanged from the first material, so the second build queued nothing anywhere
    // this root could see.
    EXPECT_EQ(root->getQueuedLightParameterCount(), 2u);
    material->detachFromDatabase();
}

// Renderer defaults from effect parameter records: the element count is the
// first dimension, values convert as for materials, light references queue
// on the root for the renderer.
TEST_F(ColladaMaterial, EffectParametersSetRendererDefaults) {
    kqtools::BdaeEffect effect;
    effect.id = "fx";
    BdaeValue lights;
    lights.type = kqtools::kBdaeLight;
    lights.texts = {"sun", ""};
    // The last member holds the array dimensions, and without any the parameter is a single
    // element. For {3, 2} only the 3 counts as the number of elements, not the product 6.
    effect.programmable.parameters = {
        {"tint", floats(kqtools::kBdaeFloat3, {0.5f, 0.25f, 1}), video::ESPVT_COLORF, {}},
        {"lights", lights, video::ESPVT_LIGHT, {2}},
        {"weights", floats(kqtools::kBdaeFloat, {1, 2}), video::ESPVT_FLOAT, {3, 2}}};
    kqtools::BdaeSceneWriter writer;
    kqtools::writeEffects(writer, {effect});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(bytes));
    Ref<CBinaryResourceFile> file = loadScene(bytes);
    CColladaDatabase db(file.get());
    uint8_t* profile = db.getEffect(0) + kEffectProgrammableProfile;
    const STable records =
        db.getTableAt(profile + kProfileParameterCount, profile + kProfileParameters, 32);
    // The loop below reads exactly three records, so a wrong count has to stop the test here.
    ASSERT_EQ(records.count, 3);

    // Listed in the same order as the records, because setRendererDefault is told the parameter by
    // index and the loop uses one index for both. "weights" is deliberately one element longer
    // than the record.
    Ref<video::CMaterialRenderer> renderer = rendererWith({{"tint", {video::ESPVT_COLORF, 1}},
                                                           {"lights", {video::ESPVT_LIGHT, 2}},
                                                           {"weights", {video::ESPVT_FLOAT, 4}}});
    Ref<CRootSceneNode> root(new CRootSceneNode(db));
    for (int32_t i = 0; i < 3; ++i) {
        setRendererDefault(db, renderer.get(), static_cast<uint16_t>(i), records.at(i), root.get());
    }
    const std::vector<uint8_t>& defaults = renderer->getDefaultValues();
    const auto& defs = renderer->getParameterDefinitions();
    float tint[4];
    // Defaults of all parameters share one buffer, and each is found through its definition's
    // offset. Copying out avoids reading floats through a byte pointer. The float3 tint gains an
    // alpha of 1 on its way into colorf.
    std::memcpy(tint, defaults.data() + defs[0].offset, sizeof tint);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(root->getQueuedLightParameterCount(), 1u);
    // Three elements by the first dimension (the file pads the two given),
    // four wanted.
    float weights[4];
    std::memcpy(weights, defaults.data() + defs[2].offset, sizeof weights);
    EXPECT_EQ(std::vector<float>(weights, weights + 4), (std::vector<float>{1, 2, 0, 0}));
    // The prefix is the renderer's name here, where a material's own values are reported under the
    // material id.
    EXPECT_EQ(logger->count("Not enough elements in parameter array \"test renderer/weights\""), 1)
        << logger->all();
}

// Damaged records: the rels of a parameter are bent to point past the image.
// Nothing may be read outside it (the sanitizers watch), and the parameter
// keeps its default.
TEST_F(ColladaMaterial, DamagedParameterRecordsAreRefusedWithoutOverrun) {
    struct Damage {
        const char* label;
        uint32_t field;  // offset in the parameter record
        // Signed, because a rel may point backwards as well as forwards. The chosen values lie
        // close to the 32-bit limits, so a bounds check that overflowed while adding them could be
        // fooled.
        int32_t rel;
    };
    const Damage damages[] = {
        {"values past the end", kMaterialParameterValues, 0x7FFFFF00},
        {"values before the start", kMaterialParameterValues, -0x7FFFFF00},
        {"count past the end", kMaterialParameterCountRel, 0x40000000},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        BdaeMaterial m;
        m.id = "m";
        m.parameters.push_back(
            {"p", floats(kqtools::kBdaeFloat4, {1, 2, 3, 4, 5, 6, 7, 8}), 255, {}});
        // A fresh image is written for each case, so one damaged field never hides the effect of
        // the next.
        MaterialScene scene = writeScene({}, {m}, nullptr);
        uint8_t* record = scene.db.getMaterial(0);
        ASSERT_NE(record, nullptr);
        uint8_t* parameters = scene.db.resolve(record + kMaterialParameters, 32);
        ASSERT_NE(parameters, nullptr);
        // The image is patched in place after loading, so the damage meets the conversion code and
        // not the loader. The material has one parameter, so the start of the table is its record;
        // memcpy makes no demand on the field's alignment.
        std::memcpy(parameters + d.field, &d.rel, 4);
        Ref<video::CMaterialRenderer> renderer = rendererWith({{"p", {video::ESPVT_FLOAT4, 2}}});
        Ref<video::CMaterial> material =
            createMaterialFromRenderer(scene.db, nullptr, renderer.get(), record, nullptr);
        // A damaged parameter does not cost the whole material: it is still created, and only the
        // value is dropped.
        ASSERT_NE(material, nullptr);
        const uint8_t* stored = material->getValue(0);
        // Two float4 elements take 2 * 16 = 32 bytes. None of the eight values in the record is
        // zero, so even a partial write would show.
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + 32), std::vector<uint8_t>(32, 0));
    }
    // A parameter table that leaves the image reads as no parameters.
    BdaeMaterial m;
    m.id = "m";
    m.parameters.push_back({"p", floats(kqtools::kBdaeFloat4, {1, 2, 3, 4}), 255, {}});
    MaterialScene scene = writeScene({}, {m}, nullptr);
    uint8_t* record = scene.db.getMaterial(0);
    // At the 32 bytes resolved per record above, this count asks for 2^28 * 32 = 2^33 bytes. That
    // product wraps to 0 in 32-bit arithmetic, so the size has to be checked in a wider type or by
    // division.
    const int32_t count = 0x10000000;
    std::memcpy(record + kMaterialParameterCount, &count, 4);
    Ref<video::CMaterialRenderer> renderer = rendererWith({{"p", {video::ESPVT_FLOAT4, 1}}});
    EXPECT_NE(createMaterialFromRenderer(scene.db, nullptr, renderer.get(), record, nullptr),
              nullptr);
    // The log is not cleared after the loop, so a count of 1 also shows that none of the damaged
    // single records was reported as a damaged table.
    EXPECT_EQ(logger->count("parameters outside the file"), 1) << logger->all();
}

}  // namespace
