// Typed parameter storage: exact-type reads and writes, references and
// pooled matrices, change marking, copies made independent, neutral values;
// and the converting writes between float4, color and colorf.
#include "vertix/video/material_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../core/tests/capturing_logger.h"
#include "parameter_storage_fixture.h"

namespace vertix::video {
namespace {

using test::CParameterBlock;
using test::CTypedTexture;
using TexturePtr = boost::intrusive_ptr<ITexture>;
using LightPtr = boost::intrusive_ptr<CLight>;

// One number identifies a matrix: tests pass a distinct x and look for it in element 12 after
// reading back.
core::CMatrix4<float> storageTranslation(float x) {
    core::CMatrix4<float> m;
    m[12] = x;
    return m;
}

class ParameterStorage : public ::testing::Test {
protected:
    // The driver is declared first because members are built in this order and both textures take
    // its pointer; they are also destroyed before this reference to it goes.
    Ref<test::CStubDriver> driver{new test::CStubDriver};
    TexturePtr texture2D{new CTypedTexture(driver.get(), ETT_2D)};
    TexturePtr cube{new CTypedTexture(driver.get(), ETT_CUBE_MAP)};
};

// Every typed value goes into a parameter of its own value type and reads
// back unchanged; into a parameter of another type it is refused.
template <class T>
void expectStorageRoundTrip(CParameterBlock& block, uint16_t id, const T& value) {
    SCOPED_TRACE(block.getParameterDef(id).name);
    ASSERT_TRUE(block.setParameter(id, 0, value));
    // The value read starts out value-initialised and is then compared byte for byte, so no
    // tolerance hides a lossy round trip and T needs no equality operator.
    T read{};
    ASSERT_TRUE(block.getParameter(id, 0, read));
    EXPECT_TRUE(std::memcmp(static_cast<const void*>(&read), static_cast<const void*>(&value),
                            sizeof value) == 0);
    // Parameter 0 is the int: nothing else goes in there.
    if (id != 0) {
        // The refused writes all aim at the same int, so the caller can check its value once at
        // the end to learn whether any of them got through.
        EXPECT_FALSE(block.setParameter(0, 0, value));
        EXPECT_FALSE(block.getParameter(0, 0, read));
    }
}

// Ids are positions in this list. The int has to stay at position 0, since the helper uses that
// parameter as the one that refuses the other types.
TEST_F(ParameterStorage, TypedValuesNeedTheirExactValueType) {
    CParameterBlock block({{"i", ESPVT_INT, 1},
                           {"i2", ESPVT_INT2, 1},
                           {"i3", ESPVT_INT3, 1},
                           {"i4", ESPVT_INT4, 1},
                           {"f", ESPVT_FLOAT, 1},
                           {"f2", ESPVT_FLOAT2, 1},
                           {"f3", ESPVT_FLOAT3, 1},
                           {"f4", ESPVT_FLOAT4, 1},
                           {"m3", ESPVT_FLOAT3X3, 1},
                           {"c", ESPVT_COLOR, 1},
                           {"cf", ESPVT_COLORF, 1}});
    // The int is stored first, so that -7 is already in place while the ten later calls try to
    // overwrite it.
    expectStorageRoundTrip(block, 0, int32_t(-7));
    expectStorageRoundTrip(block, 1, core::vector2d<int32_t>(1, -2));
    expectStorageRoundTrip(block, 2, core::vector3d<int32_t>(1, 2, 3));
    expectStorageRoundTrip(block, 3, core::vector4d<int32_t>(1, 2, 3, 4));
    expectStorageRoundTrip(block, 4, 0.25f);
    expectStorageRoundTrip(block, 5, core::vector2d<float>(0.5f, 1.5f));
    expectStorageRoundTrip(block, 6, core::vector3d<float>(0.5f, 1.5f, 2.5f));
    expectStorageRoundTrip(block, 7, core::vector4d<float>(0.5f, 1.5f, 2.5f, 3.5f));
    core::CMatrix3<float> m3;
    // A changed centre element keeps this matrix from equalling a default one, which a read that
    // did nothing would return.
    m3[4] = 9.0f;
    expectStorageRoundTrip(block, 8, m3);
    expectStorageRoundTrip(block, 9, SColor(1, 2, 3, 4));
    expectStorageRoundTrip(block, 10, SColorf(0.1f, 0.2f, 0.3f, 0.4f));

    // A float into the int fails and leaves it as it was.
    EXPECT_FALSE(block.setParameter(0, 0, 3.0f));
    // Starting from 0 means that the -7 expected below can only have come from the block.
    int32_t i = 0;
    ASSERT_TRUE(block.getParameter(0, 0, i));
    EXPECT_EQ(i, -7);
}

TEST_F(ParameterStorage, IdsAndIndicesAreCheckedAgainstTheDefinitions) {
    CParameterBlock block({{"f", ESPVT_FLOAT, 3}});
    // With an array size of 3 the valid indices are 0 to 2, so this is the last element and the
    // next line is one past it.
    EXPECT_TRUE(block.setParameter(0, 2, 1.0f));
    EXPECT_FALSE(block.setParameter(0, 3, 1.0f));
    EXPECT_FALSE(block.setParameter(1, 0, 1.0f));
    EXPECT_FALSE(block.setParameter(kInvalidParameterId, 0, 1.0f));
    float f = 0.0f;
    EXPECT_FALSE(block.getParameter(0, 3, f));

    // An unknown id yields a description and not a null pointer, so callers must ask isValid().
    // Its fields hold the largest value of their type, apart from flags, which is 0.
    const SShaderParameterDef& invalid = block.getParameterDef(5);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.offset, ~uint64_t(0));
    EXPECT_EQ(invalid.type, 255);
    EXPECT_EQ(invalid.valueType, 255);
    EXPECT_EQ(invalid.index, 255);
    EXPECT_EQ(invalid.flags, 0);
    EXPECT_EQ(invalid.arraySize, 0xFFFF);
    EXPECT_EQ(invalid.link, 0xFFFF);
}

// A description whose elements lie outside the value bytes (a bad offset or
// array size) is no parameter at all: nothing is read or written through it.
TEST_F(ParameterStorage, DefinitionsOutsideTheValueBytesAreRefused) {
    CParameterBlock block({{"f", ESPVT_FLOAT, 2}, {"m", ESPVT_FLOAT4X4, 1}});
    // Forty floats would need 160 bytes, far more than this block has. Index 30 is inside the
    // claimed array, so the array size alone cannot refuse it. Index 0 does lie inside the bytes,
    // yet it is refused too: the definition is judged as a whole.
    block.definitions[0].arraySize = 40;
    // This offset of 1048576 lies far past the end of the value bytes, so even a single element
    // falls outside.
    block.definitions[1].offset = 1u << 20;
    EXPECT_FALSE(block.setParameter(0, 30, 1.0f));
    EXPECT_FALSE(block.setParameter(0, 0, 1.0f));
    EXPECT_FALSE(block.setParameter(1, 0, storageTranslation(1.0f)));
    EXPECT_EQ(block.getParameterElement(1, 0), nullptr);
    // Dropping and resetting walk over all definitions by themselves, so they must skip the broken
    // ones as well. The change count stays 0 throughout.
    block.dropAllParameters();
    block.initParametersToIdentity();
    EXPECT_EQ(block.changes, 0);
}

TEST_F(ParameterStorage, MatricesLiveInPooledBlocks) {
    CParameterBlock block({{"m", ESPVT_FLOAT4X4, 2}});
    const uint32_t before = detail::getMatrixBlocksInUse();
    // The matrix starts as a translation, so the identity seen below must have been written by the
    // read.
    core::CMatrix4<float> m = storageTranslation(5.0f);
    ASSERT_TRUE(block.getParameter(0, 1, m));
    EXPECT_TRUE(m.isIdentity());
    // An element that was never written has no block, and reading it reports the identity without
    // allocating one.
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);

    ASSERT_TRUE(block.setParameter(0, 1, storageTranslation(3.0f)));
    // Blocks are taken per element on first write: element 1 now has one, while element 0 still
    // costs nothing.
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 1);
    // Writing the element again reuses its block.
    ASSERT_TRUE(block.setParameter(0, 1, storageTranslation(4.0f)));
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 1);
    ASSERT_TRUE(block.getParameter(0, 1, m));
    EXPECT_EQ(m[12], 4.0f);

    // Dropping reaches every element of the parameter, here element 1, and returns its block. The
    // parameter stays usable and reads as the identity again.
    block.dropParameter(0);
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);
    ASSERT_TRUE(block.getParameter(0, 1, m));
    EXPECT_TRUE(m.isIdentity());
}

TEST_F(ParameterStorage, MatrixRunsReadTheSourceEveryStrideBytes) {
    CParameterBlock block({{"m", ESPVT_FLOAT4X4, 4}});
    // Every other matrix of the source: a stride of 128 bytes.
    const core::CMatrix4<float> source[4] = {storageTranslation(1.0f), storageTranslation(9.0f),
                                             storageTranslation(2.0f), storageTranslation(9.0f)};
    // The arguments are id, source, first element, count and stride. A matrix takes 64 bytes, so a
    // stride of 128 sends source[0] to element 1 and source[2] to element 2.
    ASSERT_TRUE(block.setParameter(0, source, 1, 2, 128));
    core::CMatrix4<float> m;
    ASSERT_TRUE(block.getParameter(0, 0, m));
    // Element 0 lies before the run and must stay untouched.
    EXPECT_TRUE(m.isIdentity());
    ASSERT_TRUE(block.getParameter(0, 1, m));
    EXPECT_EQ(m[12], 1.0f);
    ASSERT_TRUE(block.getParameter(0, 2, m));
    EXPECT_EQ(m[12], 2.0f);
    // Stride 0 means packed matrices.
    ASSERT_TRUE(block.setParameter(0, source, 2, 2, 0));
    // The packed run put source[0] into element 2 and source[1] into element 3, so 9 is expected
    // here; a stride still skipping matrices would have given 2.
    ASSERT_TRUE(block.getParameter(0, 3, m));
    EXPECT_EQ(m[12], 9.0f);
    // A run past the last element writes nothing.
    const int changes = block.changes;
    // Elements 3 and 4 are asked for but the last one is 3. The whole run is refused, including
    // the part that would fit, and the owner is not marked.
    EXPECT_FALSE(block.setParameter(0, source, 3, 2, 0));
    EXPECT_EQ(block.changes, changes);
    CParameterBlock floats({{"f", ESPVT_FLOAT, 4}});
    EXPECT_FALSE(floats.setParameter(0, source, 0, 1, 0));
}

TEST_F(ParameterStorage, TexturesFollowTheSamplerRule) {
    CParameterBlock block({{"cube", ESPVT_SAMPLERCUBE, 1}, {"tex", ESPVT_SAMPLER2D, 1}});
    // A 2D texture fits only the 2D sampler.
    EXPECT_FALSE(block.setParameter(0, 0, texture2D));
    ASSERT_TRUE(block.setParameter(0, 0, cube));
    // This count already includes the reference held by the block, so clearing the sampler must
    // bring it down by one.
    const int32_t cubeCount = cube->getReferenceCount();
    // Null goes into any sampler and releases what was there.
    ASSERT_TRUE(block.setParameter(0, 0, TexturePtr()));
    EXPECT_EQ(cube->getReferenceCount(), cubeCount - 1);

    // Writing one texture twice holds one reference.
    const int32_t count = texture2D->getReferenceCount();
    ASSERT_TRUE(block.setParameter(1, 0, texture2D));
    // Writing the texture that is already there must neither add a second reference nor lose the
    // first.
    ASSERT_TRUE(block.setParameter(1, 0, texture2D));
    EXPECT_EQ(texture2D->getReferenceCount(), count + 1);

    // The raw pointer read takes no reference, the counted one does.
    ITexture* raw = nullptr;
    ASSERT_TRUE(block.getParameter(1, 0, raw));
    EXPECT_EQ(raw, texture2D.get());
    EXPECT_EQ(texture2D->getReferenceCount(), count + 1);
    {
        // The scope ends the life of the counted pointer, so the count after the drop is not
        // raised by it.
        TexturePtr counted;
        ASSERT_TRUE(block.getParameter(1, 0, counted));
        EXPECT_EQ(texture2D->getReferenceCount(), count + 2);
    }
    // The texture reads accept any sampler parameter.
    ASSERT_TRUE(block.getParameter(0, 0, raw));
    // raw still pointed to the 2D texture before this read, so null proves that the cleared
    // sampler was really reported.
    EXPECT_EQ(raw, nullptr);
    block.dropParameter(1);
    EXPECT_EQ(texture2D->getReferenceCount(), count);
}

TEST_F(ParameterStorage, LightsAreCountedReferences) {
    CParameterBlock block({{"light", ESPVT_LIGHT, 2}});
    LightPtr light = CLight::create();
    // Only the local pointer holds the light at this point, so later differences come from the
    // block and from read.
    const int32_t count = light->getReferenceCount();
    ASSERT_TRUE(block.setParameter(0, 1, light));
    ASSERT_TRUE(block.setParameter(0, 1, light));
    EXPECT_EQ(light->getReferenceCount(), count + 1);
    LightPtr read;
    ASSERT_TRUE(block.getParameter(0, 1, read));
    EXPECT_EQ(read, light);
    // read owns a reference of its own and has to let go before the final count.
    read.reset();
    // Index 2 is one past the end. The refusal must not keep a reference, which the count after
    // the drop would reveal.
    EXPECT_FALSE(block.setParameter(0, 2, light));
    block.dropParameter(0);
    EXPECT_EQ(light->getReferenceCount(), count);
}

TEST_F(ParameterStorage, OnlyRealChangesMarkTheOwner) {
    CParameterBlock block({{"f", ESPVT_FLOAT, 1},
                           {"cf", ESPVT_COLORF, 1},
                           {"m", ESPVT_FLOAT4X4, 1},
                           {"t", ESPVT_SAMPLER2D, 1}});
    // Fresh storage is zero, so writing 0 succeeds without counting as a change, whereas the 1
    // that follows does count.
    ASSERT_TRUE(block.setParameter(0, 0, 0.0f));
    EXPECT_EQ(block.changes, 0);
    ASSERT_TRUE(block.setParameter(0, 0, 1.0f));
    EXPECT_EQ(block.changes, 1);
    ASSERT_TRUE(block.setParameter(1, 0, SColorf(0.5f, 0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(block.changes, 2);
    // Within 1e-6 a colorf is the same colour.
    ASSERT_TRUE(block.setParameter(1, 0, SColorf(0.5f, 0.5000005f, 0.5f, 0.5f)));
    EXPECT_EQ(block.changes, 2);
    // Matrices are never compared.
    ASSERT_TRUE(block.setParameter(2, 0, core::CMatrix4<float>()));
    // Both writes carry equal matrices and each one marks the owner, which takes the count from 2
    // to 4.
    ASSERT_TRUE(block.setParameter(2, 0, core::CMatrix4<float>()));
    EXPECT_EQ(block.changes, 4);
    ASSERT_TRUE(block.setParameter(3, 0, texture2D));
    // The same texture again is no change, so these two writes add one mark together.
    ASSERT_TRUE(block.setParameter(3, 0, texture2D));
    EXPECT_EQ(block.changes, 5);
    // Reads and refused writes never mark.
    float f = 0.0f;
    block.getParameter(0, 0, f);
    // The literal is an int and the parameter a float, so this write is refused.
    block.setParameter(0, 0, 1);
    EXPECT_EQ(block.changes, 5);
}

TEST_F(ParameterStorage, RawWritesTakeTheStoredForm) {
    CParameterBlock block({{"f3", ESPVT_FLOAT3, 1},
                           {"m", ESPVT_FLOAT4X4, 1},
                           {"light", ESPVT_LIGHT, 1},
                           {"t", ESPVT_SAMPLERCUBE, 1},
                           {"b", ESPVT_UBYTE4, 1}});
    const float f3[3] = {1.0f, 2.0f, 3.0f};
    // The raw form takes a type and an address. Nothing but the named type tells the block how to
    // read the bytes behind the pointer.
    ASSERT_TRUE(block.setParameter(0, 0, ESPVT_FLOAT3, f3));
    core::vector3d<float> v;
    ASSERT_TRUE(block.getParameter(0, 0, v));
    EXPECT_EQ(v.z, 3.0f);
    // The named type must be the parameter's own. A float4 would need 16 bytes where f3 has 12.
    EXPECT_FALSE(block.setParameter(0, 0, ESPVT_FLOAT4, f3));

    const core::CMatrix4<float> m = storageTranslation(6.0f);
    // For a matrix the caller points at the sixteen floats themselves, not at a pointer to a
    // matrix, although the element stores a block pointer.
    ASSERT_TRUE(block.setParameter(1, 0, ESPVT_FLOAT4X4, m.pointer()));
    core::CMatrix4<float> read;
    ASSERT_TRUE(block.getParameter(1, 0, read));
    EXPECT_EQ(read[12], 6.0f);

    LightPtr light = CLight::create();
    CLight* lightPointer = light.get();
    const int32_t count = light->getReferenceCount();
    // For lights the address of a pointer is expected, and the block takes a reference of its own
    // to the light.
    ASSERT_TRUE(block.setParameter(2, 0, ESPVT_LIGHT, &lightPointer));
    EXPECT_EQ(light->getReferenceCount(), count + 1);

    // For samplers the texture rule decides, whatever sampler type is named.
    ITexture* cubePointer = cube.get();
    ITexture* flatPointer = texture2D.get();
    // The cube texture is accepted although the 2D sampler type is named, and the flat one is
    // refused although the cube type is named: the texture itself is checked against the
    // parameter.
    EXPECT_TRUE(block.setParameter(3, 0, ESPVT_SAMPLER2D, &cubePointer));
    EXPECT_FALSE(block.setParameter(3, 0, ESPVT_SAMPLERCUBE, &flatPointer));

    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Naming the parameter's own type is not enough here, since raw writes do not take ubyte4.
    EXPECT_FALSE(block.setParameter(4, 0, ESPVT_UBYTE4, bytes));
}

// A copy of the value bytes shares references and blocks until it grabs
// its own; after that, dropping the copy leaves the source intact.
TEST_F(ParameterStorage, GrabbedCopiesOwnTheirReferences) {
    // Both blocks use one layout, so every offset agrees and the value bytes of one make sense in
    // the other.
    const std::vector<CParameterBlock::SParam> layout = {
        {"t", ESPVT_SAMPLER2D, 1}, {"light", ESPVT_LIGHT, 1}, {"m", ESPVT_FLOAT4X4, 2}};
    CParameterBlock source(layout);
    LightPtr light = CLight::create();
    ASSERT_TRUE(source.setParameter(0, 0, texture2D));
    ASSERT_TRUE(source.setParameter(1, 0, light));
    ASSERT_TRUE(source.setParameter(2, 1, storageTranslation(7.0f)));
    // The counts are taken after the source is filled, so they include its references and its
    // matrix block.
    const int32_t textureCount = texture2D->getReferenceCount();
    const int32_t lightCount = light->getReferenceCount();
    const uint32_t blocks = detail::getMatrixBlocksInUse();
    {
        CParameterBlock copy(layout);
        // After this line both blocks hold the same pointers but only the source's references are
        // counted. The copy must grab before it is destroyed, or its drop would release what
        // belongs to the source. The copy was still empty, so nothing is lost by overwriting it.
        copy.bytes = source.bytes;
        copy.grabParameters();
        EXPECT_EQ(texture2D->getReferenceCount(), textureCount + 1);
        EXPECT_EQ(light->getReferenceCount(), lightCount + 1);
        // Only element 1 of the matrix array was written, so grabbing allocates one block and
        // leaves the empty element without one.
        EXPECT_EQ(detail::getMatrixBlocksInUse(), blocks + 1);
        // The elements are compared as stored pointers: the values are equal, but the copy must
        // point to a block of its own.
        EXPECT_NE(std::memcmp(copy.getParameterElement(2, 1), source.getParameterElement(2, 1),
                              sizeof(void*)),
                  0);
    }
    // The copy has been destroyed by now, and the counts must be back to what the source alone
    // holds.
    EXPECT_EQ(texture2D->getReferenceCount(), textureCount);
    EXPECT_EQ(light->getReferenceCount(), lightCount);
    EXPECT_EQ(detail::getMatrixBlocksInUse(), blocks);
    core::CMatrix4<float> m;
    ASSERT_TRUE(source.getParameter(2, 1, m));
    EXPECT_EQ(m[12], 7.0f);
}

TEST_F(ParameterStorage, IdentityResetsElementZeroOfEachParameter) {
    CParameterBlock block({{"b", ESPVT_UBYTE, 1},
                           {"b2", ESPVT_UBYTE2, 1},
                           {"i3", ESPVT_INT3, 1},
                           {"f", ESPVT_FLOAT, 2},
                           {"f4", ESPVT_FLOAT4, 1},
                           {"m2", ESPVT_FLOAT2X2, 1},
                           {"m3", ESPVT_FLOAT3X3, 1},
                           {"m", ESPVT_FLOAT4X4, 1},
                           {"t", ESPVT_SAMPLER2D, 1},
                           {"c", ESPVT_COLOR, 1},
                           {"cf", ESPVT_COLORF, 1},
                           {"light", ESPVT_LIGHT, 1}});
    // The pattern marks every byte, so whatever the reset leaves alone can be recognised later by
    // its 0x55.
    std::memset(block.bytes.data(), 0x55, block.bytes.size());
    // The reference elements must hold nothing before the reset releases
    // them.
    for (uint16_t id = 7; id <= 11; id += 4) {
        // The loop visits ids 7 and 11, the matrix and the light. Their elements are pointers, and
        // a release through 0x55 bytes would follow a garbage address.
        std::memset(const_cast<uint8_t*>(block.getParameterElement(id, 0)), 0, sizeof(void*));
    }
    // The texture at id 8 needs the same clearing but does not fall on the loop's step of 4.
    std::memset(const_cast<uint8_t*>(block.getParameterElement(8, 0)), 0, sizeof(void*));
    LightPtr light = CLight::create();
    ASSERT_TRUE(block.setParameter(11, 0, light));
    ASSERT_TRUE(block.setParameter(8, 0, texture2D));
    ASSERT_TRUE(block.setParameter(7, 0, storageTranslation(2.0f)));
    // The count is taken with the matrix written. The light's own block is counted too, but the
    // local pointer keeps it alive through the reset, so a difference of one can only be the
    // matrix.
    const uint32_t blocks = detail::getMatrixBlocksInUse();

    block.initParametersToIdentity();
    EXPECT_EQ(*block.getParameterElement(0, 0), 0);
    // A ubyte is set to 0 while a ubyte2 has no neutral value and keeps its old bytes.
    EXPECT_EQ(block.getParameterElement(1, 0)[0], 0x55);
    // The variables read into from here on start with values other than the expected ones, so a
    // read that fails cannot pass unnoticed.
    core::vector3d<int32_t> i3(1, 1, 1);
    block.getParameter(2, 0, i3);
    EXPECT_EQ(i3, core::vector3d<int32_t>(0, 0, 0));
    float f = 1.0f;
    block.getParameter(3, 0, f);
    EXPECT_EQ(f, 0.0f);
    // Only element 0 is reset.
    EXPECT_EQ(block.getParameterElement(3, 1)[0], 0x55);
    core::vector4d<float> f4;
    block.getParameter(4, 0, f4);
    // A float4 becomes all ones, in line with the two colour types, while a single float becomes
    // 0.
    EXPECT_EQ(f4, core::vector4d<float>(1.0f, 1.0f, 1.0f, 1.0f));
    float m2[4];
    // The 2x2 matrix is read as plain bytes: four floats, with ones on the diagonal and zeros
    // beside it.
    std::memcpy(m2, block.getParameterElement(5, 0), sizeof m2);
    EXPECT_EQ(m2[0], 1.0f);
    EXPECT_EQ(m2[1], 0.0f);
    core::CMatrix3<float> m3;
    m3[1] = 5.0f;
    block.getParameter(6, 0, m3);
    EXPECT_EQ(m3, core::CMatrix3<float>());
    // The matrix is neutral by having no block, which reads as the identity, so the reset frees
    // the block instead of overwriting it.
    EXPECT_EQ(detail::getMatrixBlocksInUse(), blocks - 1);
    ITexture* t = texture2D.get();
    block.getParameter(8, 0, t);
    EXPECT_EQ(t, nullptr);
    SColor c;
    block.getParameter(9, 0, c);
    // All bits set is opaque white, the same colour as the four ones of the colorf.
    EXPECT_EQ(c.color, 0xFFFFFFFFu);
    SColorf cf(0, 0, 0, 0);
    block.getParameter(10, 0, cf);
    EXPECT_EQ(cf.r, 1.0f);
    EXPECT_EQ(cf.a, 1.0f);
    LightPtr read = light;
    block.getParameter(11, 0, read);
    EXPECT_EQ(read, nullptr);
}

// ---- Converting writes ----

TEST(ParameterConversion, OnlyFloat4ColorAndColorfConvertIntoOneAnother) {
    // One bit stands for each value type, so the shifts below are defined only while ESPVT_COUNT
    // is at most 32.
    const uint32_t family = (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF);
    for (uint32_t destination = 0; destination < ESPVT_COUNT; ++destination) {
        for (uint32_t source = 0; source < ESPVT_COUNT; ++source) {
            // A pair is convertible if both types are the same or both are in the family. Float4
            // from color passes, for example, while float4 from float3 does not.
            const bool expected = destination == source || (((family >> destination) & 1u) != 0 &&
                                                            ((family >> source) & 1u) != 0);
            EXPECT_EQ(canConvertParameterValue(destination, source), expected)
                << destination << " <- " << source;
        }
        // The unknown type is outside the counted range, so the loops do not reach it and it is
        // tried separately as source and as destination.
        EXPECT_FALSE(canConvertParameterValue(destination, ESPVT_UNKNOWN));
    }
    EXPECT_FALSE(canConvertParameterValue(ESPVT_UNKNOWN, ESPVT_FLOAT));
}

TEST(ParameterConversion, ColoursConvertByTheirRules) {
    // Each component is multiplied by 255, truncated and cut to its low byte. 0.5 gives 127.5,
    // then 127; 2.0 gives 510, then 510 - 256 = 254; 1.5 gives 382, then 126; and -0.5 gives -127,
    // which wraps to 129.
    struct Case {
        float in[4];
        uint8_t out[4];
    };
    // No clamping: the low eight bits of the truncated product. A component
    // beyond any integer gives 0 instead of undefined behaviour.
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f, 2.0f}, {255, 127, 0, 254}},
        {{1.5f, -0.5f, 0.999f, 0.0f}, {126, 129, 254, 0}},
        {{1e30f, -1e30f, NAN, INFINITY}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Float4 and colorf have the same four floats in memory, so one set of inputs must give
        // the same bytes for both.
        for (uint8_t sourceType : {ESPVT_FLOAT4, ESPVT_COLORF}) {
            // The bytes start at 9 so that the zeros expected in the third case prove that
            // something was written.
            uint8_t out[4] = {9, 9, 9, 9};
            ASSERT_TRUE(convertParameterValue(ESPVT_COLOR, out, sourceType, c.in));
            EXPECT_EQ(std::memcmp(out, c.out, 4), 0)
                << int(out[0]) << " " << int(out[1]) << " " << int(out[2]) << " " << int(out[3]);
        }
    }
    const uint8_t color[4] = {0, 0, 255, 128};
    float f[4];
    ASSERT_TRUE(convertParameterValue(ESPVT_COLORF, f, ESPVT_COLOR, color));
    // The way back multiplies each byte by this factor, close to 1/255. The test repeats the same
    // product, so the comparison can be exact; 128 gives about 0.50196.
    EXPECT_EQ(f[2], 255 * 0.003921569f);
    EXPECT_NEAR(f[3], 0.50196f, 1e-5f);
    EXPECT_FALSE(convertParameterValue(ESPVT_FLOAT, f, ESPVT_COLOR, color));
    // An equal element size does not help: float2 and int2 both take 8 bytes, yet neither converts
    // into the other.
    EXPECT_FALSE(convertParameterValue(ESPVT_FLOAT2, f, ESPVT_INT2, color));
}

TEST(ParameterConversion, SingleValuesConvertIntoTheirElement) {
    CParameterBlock block({{"cf", ESPVT_COLORF, 1},
                           {"f4", ESPVT_FLOAT4, 1},
                           {"f", ESPVT_FLOAT, 4},
                           {"c", ESPVT_COLOR, 1},
                           {"i", ESPVT_INT, 1}});
    // The components are red, green, blue and alpha, so blue must come out at about 1 and alpha at
    // about 0.502.
    const SColor color(0, 0, 255, 128);
    ASSERT_TRUE(block.setParameterCvt(0, 0, color));
    SColorf cf;
    ASSERT_TRUE(block.getParameter(0, 0, cf));
    EXPECT_EQ(cf.r, 0.0f);
    EXPECT_EQ(cf.b, 255 * 0.003921569f);
    EXPECT_NEAR(cf.a, 0.50196f, 1e-5f);
    ASSERT_TRUE(block.setParameterCvt(1, 0, color));
    core::vector4d<float> f4;
    ASSERT_TRUE(block.getParameter(1, 0, f4));
    EXPECT_NEAR(f4.w, 0.50196f, 1e-5f);
    EXPECT_FALSE(block.setParameterCvt(2, 0, color));

    ASSERT_TRUE(block.setParameterCvt(3, 0, core::vector4d<float>(1.0f, 0.5f, 0.0f, 2.0f)));
    SColor c;
    ASSERT_TRUE(block.getParameter(3, 0, c));
    // Red is the lowest byte and alpha the highest: 255, 127, 0 and 254 are FF, 7F, 00 and FE,
    // read here from right to left.
    EXPECT_EQ(c.color, 0xFE007FFFu);

    EXPECT_FALSE(block.setParameterCvt(4, 0, 1.0f));
    // Without a difference in type the converting write acts as a plain one. It obeys the array
    // size as well, so index 4 of four elements is refused below.
    ASSERT_TRUE(block.setParameterCvt(2, 1, 3.0f));
    float f = 0.0f;
    ASSERT_TRUE(block.getParameter(2, 1, f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_FALSE(block.setParameterCvt(2, 4, 3.0f));

    // The owner is marked only when the stored value changes: a colour is
    // compared after conversion.
    const int changes = block.changes;
    ASSERT_TRUE(block.setParameterCvt(3, 0, core::vector4d<float>(1.0f, 0.5f, 0.0f, 2.0f)));
    // The source type is now colorf, but it converts to the four bytes already stored, so nothing
    // changes.
    ASSERT_TRUE(block.setParameterCvt(3, 0, SColorf(1.0f, 0.5f, 0.0f, 2.0f)));
    // Blue is off by 5e-7, which is within the tolerance of 1e-6 for a colorf, so this does not
    // count as a change either.
    ASSERT_TRUE(block.setParameterCvt(0, 0, SColorf(cf.r, cf.g, cf.b + 5e-7f, cf.a)));
    EXPECT_EQ(block.changes, changes);
    ASSERT_TRUE(block.setParameterCvt(3, 0, SColor(1, 2, 3, 4)));
    EXPECT_EQ(block.changes, changes + 1);
}

TEST(ParameterConversion, RunsCopyOrConvertByStride) {
    CParameterBlock block({{"cf", ESPVT_COLORF, 5}});
    const SColorf colors[3] = {
        {0.1f, 0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f, 0.3f}};
    // A colorf is 16 bytes, so both strides describe the same packed array and must give the same
    // result.
    for (uint32_t stride : {16u, 0u}) {
        SCOPED_TRACE(stride);
        // Clearing the bytes keeps the second round from passing on values left by the first.
        std::memset(block.bytes.data(), 0, block.bytes.size());
        // The run covers elements 2 to 4. Element 1, just before it, must stay 0, and element 4
        // must get the third colour.
        ASSERT_TRUE(block.setParameterCvt(0, colors, 2, 3, stride));
        SColorf read;
        ASSERT_TRUE(block.getParameter(0, 1, read));
        EXPECT_EQ(read.r, 0.0f);
        ASSERT_TRUE(block.getParameter(0, 4, read));
        EXPECT_EQ(read.r, 0.3f);
    }

    // Another source type with stride 0 writes nothing but still succeeds;
    // with its element size as stride every element is converted.
    const SColor bytes[2] = {SColor(255, 0, 0, 255), SColor(0, 255, 0, 255)};
    std::memset(block.bytes.data(), 0, block.bytes.size());
    ASSERT_TRUE(block.setParameterCvt(0, bytes, 0, 2, 0));
    SColorf read;
    ASSERT_TRUE(block.getParameter(0, 0, read));
    EXPECT_EQ(read.r, 0.0f);
    // The untyped overload gets its source type as an argument. The stride of 4 is the size of one
    // SColor, so element 1 is converted from the second colour, whose green and alpha are 255.
    ASSERT_TRUE(block.setParameterCvt(0, ESPVT_COLOR, bytes, 0, 2, 4));
    ASSERT_TRUE(block.getParameter(0, 1, read));
    EXPECT_EQ(read.g, 255 * 0.003921569f);
    EXPECT_EQ(read.a, 255 * 0.003921569f);

    // Any accepted run marks the owner, even an empty one.
    const int changes = block.changes;
    // The count is 0, so no value changes, yet the owner is marked: runs do not compare values as
    // single writes do.
    ASSERT_TRUE(block.setParameterCvt(0, colors, 0, 0, 16));
    EXPECT_EQ(block.changes, changes + 1);

    // Refusals: a type the parameter does not accept, ubyte sources, and a
    // run past the last element (nothing written).
    const int32_t ints[2] = {1, 2};
    EXPECT_FALSE(block.setParameterCvt(0, ints, 0, 2, 4));
    // The bytes are the same ones that converted as colours above; naming them ubyte4 is what gets
    // them refused.
    EXPECT_FALSE(block.setParameterCvt(0, ESPVT_UBYTE4, bytes, 0, 1, 4));
    // Element 4 is still 0 from the last clearing. The run below would put 0.2 there if it were
    // written as far as it fits.
    ASSERT_TRUE(block.getParameter(0, 4, read));
    // Elements 3 to 5 are asked for and the last one is 4, so the run is refused as a whole.
    EXPECT_FALSE(block.setParameterCvt(0, colors, 3, 3, 16));
    SColorf after;
    ASSERT_TRUE(block.getParameter(0, 4, after));
    EXPECT_EQ(after.r, read.r);
    // The empty run remains the last one that marked the owner; none of the refusals did.
    EXPECT_EQ(block.changes, changes + 1);
}

TEST(ParameterConversion, UntypedRunsDispatchOnTheSourceType) {
    CParameterBlock block(
        {{"i2", ESPVT_INT2, 2}, {"m", ESPVT_FLOAT4X4, 2}, {"f2", ESPVT_FLOAT2, 1}});
    const int32_t pairs[4] = {1, 2, 3, 4};
    // The stride of 8 bytes is one pair of ints, so element 1 starts at the third number and holds
    // 3 and 4.
    ASSERT_TRUE(block.setParameterCvt(0, ESPVT_INT2, pairs, 0, 2, 8));
    core::vector2d<int32_t> v;
    ASSERT_TRUE(block.getParameter(0, 1, v));
    EXPECT_EQ(v, core::vector2d<int32_t>(3, 4));
    EXPECT_FALSE(block.setParameterCvt(2, ESPVT_INT2, pairs, 0, 1, 8));

    const core::CMatrix4<float> matrices[2] = {storageTranslation(1.0f), storageTranslation(2.0f)};
    // Matrix runs reached through the untyped call keep their own stride rule, by which 0 means
    // packed; a converting colour run with stride 0 would write nothing.
    ASSERT_TRUE(block.setParameterCvt(1, ESPVT_FLOAT4X4, matrices, 0, 2, 0));
    core::CMatrix4<float> m;
    ASSERT_TRUE(block.getParameter(1, 1, m));
    EXPECT_EQ(m[12], 2.0f);
    block.dropAllParameters();
}

TEST_F(ParameterStorage, TextureRunsSkipTexturesOfAnotherType) {
    // The capture has to be in place before the run, because the error line is checked afterwards.
    vertix::test::ScopedCapture capture;
    CParameterBlock block({{"maps", ESPVT_SAMPLER2D, 4}});
    TexturePtr other{new CTypedTexture(driver.get(), ETT_2D)};
    // Element 2 gets a different 2D texture in advance, so the test can tell a skipped element
    // from one that was cleared or overwritten.
    ASSERT_TRUE(block.setParameter(0, 2, other));
    const TexturePtr run[3] = {texture2D, cube, texture2D};
    // The run goes to elements 1 to 3 and the cube falls on element 2. A texture that does not fit
    // is logged and passed over; the call still succeeds and goes on with element 3.
    ASSERT_TRUE(block.setParameterCvt(0, run, 1, 3, sizeof(TexturePtr)));
    ITexture* t = nullptr;
    ASSERT_TRUE(block.getParameter(0, 1, t));
    EXPECT_EQ(t, texture2D.get());
    ASSERT_TRUE(block.getParameter(0, 2, t));
    EXPECT_EQ(t, other.get());
    ASSERT_TRUE(block.getParameter(0, 3, t));
    EXPECT_EQ(t, texture2D.get());
    // One unsuitable texture gives one line, naming the parameter, its sampler type and the
    // sampler type that the texture would need.
    ASSERT_EQ(capture->lines().size(), 1u);
    EXPECT_EQ(capture->lines()[0],
              "Material Parameter Error: trying to set parameter maps of type sampler2D from "
              "type samplerCUBE");
    EXPECT_EQ(capture->levels()[0], ELL_ERROR);

    // A null element releases what was there; stride 0 writes nothing.
    const TexturePtr none[1];
    ASSERT_TRUE(block.setParameterCvt(0, none, 1, 1, sizeof(TexturePtr)));
    ASSERT_TRUE(block.getParameter(0, 1, t));
    EXPECT_EQ(t, nullptr);
    ASSERT_TRUE(block.setParameterCvt(0, run, 0, 1, 0));
    // Element 0 was never written before, so null shows that the run with stride 0 did not store
    // its texture.
    ASSERT_TRUE(block.getParameter(0, 0, t));
    EXPECT_EQ(t, nullptr);
    CParameterBlock floats({{"f", ESPVT_FLOAT, 1}});
    // When the parameter is no sampler at all, the run is refused and not merely skipped element
    // by element.
    EXPECT_FALSE(floats.setParameterCvt(0, run, 0, 1, sizeof(TexturePtr)));
}

TEST(ParameterConversion, LightRunsReplaceEachElement) {
    CParameterBlock block({{"lights", ESPVT_LIGHT, 2}, {"f", ESPVT_FLOAT, 2}});
    const LightPtr lights[2] = {CLight::create(), CLight::create()};
    ASSERT_TRUE(block.setParameterCvt(0, lights, 0, 2, sizeof(LightPtr)));
    // One reference belongs to the local array and one to element 1 of the block.
    EXPECT_EQ(lights[1]->getReferenceCount(), 2);
    // Element 1 now takes the first light as well, which brings that light to three references:
    // the array and both elements. The second light is released and is left with the array's
    // reference alone.
    ASSERT_TRUE(block.setParameterCvt(0, lights, 1, 1, sizeof(LightPtr)));
    EXPECT_EQ(lights[0]->getReferenceCount(), 3);
    EXPECT_EQ(lights[1]->getReferenceCount(), 1);
    EXPECT_FALSE(block.setParameterCvt(1, lights, 0, 1, sizeof(LightPtr)));
}

}  // namespace
}  // namespace vertix::video
