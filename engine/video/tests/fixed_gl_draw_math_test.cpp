/*
 * Checks the arithmetic behind the fixed-function draw path with hand-computed numbers and no GL
 * calls: colour packing, texture and normalisation matrices, the simple sphere map, and the values
 * derived from a light. Matrices are sixteen floats in column order with the translation in
 * elements 12 to 14, which is why the tests address single elements. The light tests build a light
 * around a matrix they own and read its position and direction through it.
 */
#include "vertix/video/fixed_gl_draw_math.h"

#include <gtest/gtest.h>

#include <limits>

#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"

namespace vertix::video {
namespace {

// Red goes to the low byte and alpha to the top one. Components are multiplied by 255 and not
// clamped, so values outside 0 to 1 wrap: 510 is 0x1FE and keeps 0xFE.
TEST(FixedDrawMath, ColoursPackByTruncationKeepingTheLowByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float rgba[4];
        uint32_t packed;
    } cases[] = {
        {{1.0f, 0.0f, 0.5f, 1.0f}, 0xFF7F00FFu},            // 127.5 truncates to 127
        {{0.999f, 0.004f, 0.0f, 0.0f}, 0x000001FEu},        // 254.7 -> 254, 1.02 -> 1
        {{2.0f, -1.0f / 255.0f, 0.0f, 1.0f}, 0xFF00FFFEu},  // 510 -> 0xFE, -1 -> 0xFF
        {{nan, 1e30f, 0.0f, 1.0f}, 0xFF000000u},            // unrepresentable -> 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packFixedColor(c.rgba), c.packed) << std::hex << c.packed;
    }
}

TEST(FixedDrawMath, TextureMatrixMovesThe2DTranslationIntoPlace) {
    core::CMatrix4<float> m;
    for (int i = 0; i < 16; ++i) {
        // Distinct values show where an element ends up. The 2D translation arrives in elements 8
        // and 9 (values 9 and 10) and must leave in 12 and 13, because GL multiplies the fourth
        // column by q = 1.
        m[i] = float(i + 1);
    }
    float out[16];
    expandFixedTextureMatrix(&m, out);
    const float expected[16] = {1, 2, 0, 0, 5, 6, 0, 0, 0, 0, 1, 0, 9, 10, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    // A null matrix stands for the identity; indices 0, 5, 10 and 15 are the diagonal.
    expandFixedTextureMatrix(nullptr, out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

TEST(FixedDrawMath, NormalizationMapsIntegerRangesOntoMinusOneToOne) {
    const SFixedNormalization& bytes = getFixedNormalization(true);
    const SFixedNormalization& shorts = getFixedNormalization(false);
    // The scales are 2/255 for bytes and 2/65535 for shorts, and the offsets are half of that.
    EXPECT_FLOAT_EQ(bytes.scale[0], 0.007843138f);
    EXPECT_FLOAT_EQ(bytes.offset[2], 0.003921569f);
    EXPECT_FLOAT_EQ(shorts.scale[1], 3.0518044e-05f);
    EXPECT_FLOAT_EQ(shorts.offset[0], 1.5259022e-05f);
    float m[16];
    makeFixedScaleOffsetMatrix(bytes.scale, bytes.offset, m);
    // (2c + 1) / 255 at the ends of the signed byte range.
    EXPECT_NEAR(127.0f * m[0] + m[12], 1.0f, 1e-6f);
    EXPECT_NEAR(-128.0f * m[5] + m[13], -1.0f, 1e-6f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[3], 0.0f);
}

TEST(FixedDrawMath, SimpleSphereMapMatrixMapsEyeNormalsOntoTheMap) {
    core::CMatrix4<float> modelView;  // a quarter turn about z, and a move
    // The first column (0, 1, 0) sends +x to +y. The translation must not influence the result,
    // since normals are directions.
    modelView[0] = 0.0f;
    modelView[1] = 1.0f;
    modelView[4] = -1.0f;
    modelView[5] = 0.0f;
    modelView.setTranslation({3, 4, 5});
    float s[16];
    makeFixedSimpleSphereMapMatrix(modelView, s);
    // Object normal +x is eye normal +y: the top of the map, t = 0.
    const float n[3] = {1, 0, 0};
    // Multiplies by hand as GL would, with the normal as the texture coordinate and q = 1. Here s
    // is 0.5 + 0.5 * 0 and t is 0.5 - 0.5 * 1.
    const float st[2] = {s[0] * n[0] + s[4] * n[1] + s[8] * n[2] + s[12],
                         s[1] * n[0] + s[5] * n[1] + s[9] * n[2] + s[13]};
    EXPECT_FLOAT_EQ(st[0], 0.5f);
    EXPECT_FLOAT_EQ(st[1], 0.0f);
    EXPECT_EQ(s[14], 0.0f);
    EXPECT_EQ(s[15], 1.0f);
    EXPECT_EQ(s[10], 1.0f);
}

// A light placed by a matrix the test owns.
Ref<CLight> placedLight(core::CMatrix4<float>& world) {
    core::CMatrix4<float>** slot = nullptr;
    Ref<CLight> light = CLight::create(&slot);
    *slot = &world;
    return light;
}

// Changes one light from directional to spot and asks for the same parameters again. The cone and
// falloff are set from the start, so the directional answers prove that they are ignored.
TEST(FixedDrawMath, LightValuesFollowTheLightType) {
    core::CMatrix4<float> world;
    world[8] = 0.0f;
    // Elements 8 to 10 are the matrix's z axis, which serves as the light's direction.
    world[9] = -1.0f;  // pointing down
    world[10] = 0.0f;
    world.setTranslation({1, 2, 3});
    Ref<CLight> light = placedLight(world);
    light->type = ELT_DIRECTIONAL;
    light->intensity = 0.5f;
    light->diffuse = SColorf(1.0f, 0.5f, 0.0f, 1.0f);
    light->falloff = 7.0f;
    light->outerCone = 30.0f;

    SFixedLightValue v = computeFixedLightValue(ESPT_LIGHT_POSITION, *light);
    EXPECT_EQ(v.call, EFLC_POSITION);
    EXPECT_EQ(v.values[1], -1.0f);  // the direction, w = 0
    EXPECT_EQ(v.values[3], 0.0f);
    v = computeFixedLightValue(ESPT_LIGHT_DIFFUSE_COLOR, *light);
    EXPECT_EQ(v.call, EFLC_DIFFUSE);
    // Intensity 0.5 scales the colour (1, 0.5, 0, 1) to (0.5, 0.25, 0, 0.5), alpha included.
    EXPECT_FLOAT_EQ(v.values[0], 0.5f);
    EXPECT_FLOAT_EQ(v.values[1], 0.25f);
    EXPECT_FLOAT_EQ(v.values[3], 0.5f);
    // A cut-off of 180 is GL's value for a light without a cone, and an exponent of 0 gives it no
    // falloff.
    EXPECT_EQ(computeFixedLightValue(ESPT_LIGHT_SPOT_CUTOFF, *light).values[0], 180.0f);
    EXPECT_EQ(computeFixedLightValue(ESPT_LIGHT_SPOT_EXPONENT, *light).values[0], 0.0f);
    // Intensity has no GL call of its own, because it is already multiplied into the colours.
    EXPECT_EQ(computeFixedLightValue(ESPT_LIGHT_INTENSITY, *light).call, EFLC_NONE);

    light->type = ELT_SPOT;
    v = computeFixedLightValue(ESPT_LIGHT_POSITION, *light);
    EXPECT_EQ(v.values[0], 1.0f);  // the position, w = 1
    EXPECT_EQ(v.values[2], 3.0f);
    EXPECT_EQ(v.values[3], 1.0f);
    EXPECT_EQ(computeFixedLightValue(ESPT_LIGHT_SPOT_CUTOFF, *light).values[0], 30.0f);
    EXPECT_EQ(computeFixedLightValue(ESPT_LIGHT_SPOT_EXPONENT, *light).values[0], 7.0f);
    v = computeFixedLightValue(ESPT_LIGHT_DIRECTION, *light);
    EXPECT_EQ(v.call, EFLC_DIRECTION);
    EXPECT_EQ(v.values[1], -1.0f);
}

TEST(FixedDrawMath, ObjectDirectionalColourIsTheDirectionInObjectSpace) {
    core::CMatrix4<float> world;  // light along +z
    Ref<CLight> light = placedLight(world);
    core::CMatrix4<float> inverseWorld;  // object turned a quarter about y
    // The matrix sends +z to +x, so the light's direction becomes (1, 0, 0) in object space.
    // Mapping v to 0.5 + 0.5v gives (1, 0.5, 0.5), with alpha fixed at 1.
    inverseWorld[0] = 0.0f;
    inverseWorld[2] = -1.0f;
    inverseWorld[8] = 1.0f;
    inverseWorld[10] = 0.0f;
    float c[4];
    computeFixedObjectDirectionalColor(*light, inverseWorld, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(c[2], 0.5f);
    EXPECT_EQ(c[3], 1.0f);
}

}  // namespace
}  // namespace vertix::video
