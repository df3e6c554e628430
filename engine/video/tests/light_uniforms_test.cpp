// The values light uniforms and texture-coordinate uniforms receive, computed
// without a GL context.
#include "vertix/video/light_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"

namespace vertix::video {
namespace {

// A light whose transformation the test owns: column 1 up, column 2
// direction, column 3 position.
struct SPlacedLight {
    explicit SPlacedLight(E_LIGHT_TYPE type) {
        light = CLight::create(&slot);
        *slot = &world;
        light->type = type;
    }
    void place(float px, float py, float pz, float dx, float dy, float dz) {
        world[12] = px;
        world[13] = py;
        world[14] = pz;
        world[8] = dx;
        world[9] = dy;
        world[10] = dz;
    }
    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> world;
    Ref<CLight> light;
};

// (x, y, z, w) of a column-major matrix applied to a point.
void apply(const core::CMatrix4<float>& m, const float p[4], float out[4]) {
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    }
}

TEST(LightUniforms, PositionFollowsTheLightTypeAndTheDeclaration) {
    SPlacedLight point(ELT_POINT);
    point.place(1, 2, 3, 0, 0, -1);
    SLightUniformValue v =
        computeLightUniform(ESPT_LIGHT_POSITION, ESPVT_FLOAT4, *point.light, nullptr);
    EXPECT_EQ(v.call, ELUC_4FV);
    EXPECT_FLOAT_EQ(v.values[0], 1.0f);
    EXPECT_FLOAT_EQ(v.values[2], 3.0f);
    EXPECT_FLOAT_EQ(v.values[3], 1.0f);

    SPlacedLight sun(ELT_DIRECTIONAL);
    sun.place(1, 2, 3, 0, 0.6f, 0.8f);
    v = computeLightUniform(ESPT_LIGHT_POSITION, ESPVT_FLOAT3, *sun.light, nullptr);
    EXPECT_EQ(v.call, ELUC_3FV);
    EXPECT_FLOAT_EQ(v.values[1], 0.6f);
    EXPECT_FLOAT_EQ(v.values[2], 0.8f);
    EXPECT_FLOAT_EQ(v.values[3], 0.0f);

    // Declarations the value does not fit receive nothing.
    for (uint8_t declared : {ESPVT_FLOAT2, ESPVT_FLOAT, ESPVT_INT4, ESPVT_COLOR}) {
        EXPECT_EQ(computeLightUniform(ESPT_LIGHT_POSITION, declared, *point.light, nullptr).call,
                  ELUC_NONE)
            << int(declared);
        EXPECT_EQ(
            computeLightUniform(ESPT_LIGHT_DIFFUSE_COLOR, declared, *point.light, nullptr).call,
            ELUC_NONE)
            << int(declared);
    }
}

TEST(LightUniforms, ScalarsColoursAndTypes) {
    SPlacedLight sun(ELT_DIRECTIONAL);
    CLight& l = *sun.light;
    l.attenuation[0] = 1.0f;
    l.attenuation[1] = 0.5f;
    l.attenuation[2] = 0.25f;
    l.intensity = 2.0f;
    l.diffuse = SColorf(0.5f, 0.25f, 1.0f, 1.0f);
    l.innerCone = 10.0f;
    l.outerCone = 30.0f;
    l.falloff = 4.0f;

    // Attenuation is three floats whatever the declaration.
    SLightUniformValue v = computeLightUniform(ESPT_LIGHT_ATTENUATION, ESPVT_FLOAT2, l, nullptr);
    EXPECT_EQ(v.call, ELUC_3FV);
    EXPECT_FLOAT_EQ(v.values[2], 0.25f);
    v = computeLightUniform(ESPT_LIGHT_TYPE, ESPVT_FLOAT, l, nullptr);
    EXPECT_EQ(v.call, ELUC_1I);
    EXPECT_EQ(v.integer, 2);
    v = computeLightUniform(ESPT_LIGHT_DIFFUSE_COLOR_MULTIPLIED, ESPVT_FLOAT4, l, nullptr);
    EXPECT_EQ(v.call, ELUC_4FV);
    EXPECT_FLOAT_EQ(v.values[0], 1.0f);
    EXPECT_FLOAT_EQ(v.values[1], 0.5f);
    EXPECT_FLOAT_EQ(v.values[3], 2.0f);
    v = computeLightUniform(ESPT_LIGHT_CONE_ANGLES, ESPVT_FLOAT2, l, nullptr);
    EXPECT_EQ(v.call, ELUC_2FV);
    EXPECT_FLOAT_EQ(v.values[0], 10.0f);
    EXPECT_FLOAT_EQ(v.values[1], 30.0f);
    v = computeLightUniform(ESPT_LIGHT_SPOT_CUTOFF, ESPVT_FLOAT, l, nullptr);
    EXPECT_EQ(v.call, ELUC_1F);
    EXPECT_FLOAT_EQ(v.values[0], 30.0f);
    v = computeLightUniform(ESPT_LIGHT_SPOT_EXPONENT, ESPVT_FLOAT, l, nullptr);
    EXPECT_FLOAT_EQ(v.values[0], 4.0f);
    for (uint8_t type : {ESPT_LIGHT_SECOND_SPECULAR_COLOR, ESPT_LIGHT_SHADOWED, ESPT_LIGHT}) {
        EXPECT_EQ(computeLightUniform(type, ESPVT_FLOAT4, l, nullptr).call, ELUC_NONE) << int(type);
    }
}

TEST(LightUniforms, ObjectSpaceValuesUseTheInverseWorld) {
    SPlacedLight point(ELT_POINT);
    core::CMatrix4<float> identity;
    // At the origin with an identity world, w takes part in the
    // normalisation: both are (0, 0, 0, 1).
    for (uint8_t type : {ESPT_LIGHT_POSITION_OS, ESPT_LIGHT_DIRECTION_OS}) {
        const SLightUniformValue v =
            computeLightUniform(type, ESPVT_FLOAT4, *point.light, &identity);
        EXPECT_FLOAT_EQ(v.values[0], 0.0f) << int(type);
        EXPECT_FLOAT_EQ(v.values[2], 0.0f) << int(type);
        EXPECT_FLOAT_EQ(v.values[3], 1.0f) << int(type);
    }
    // An object moved by (10, 0, 0) sees a light at (12, 0, 0) at (2, 0, 0).
    point.place(12, 0, 0, 0, 0, 1);
    core::CMatrix4<float> inverse;
    inverse[12] = -10.0f;
    SLightUniformValue v =
        computeLightUniform(ESPT_LIGHT_POSITION_OS, ESPVT_FLOAT4, *point.light, &inverse);
    EXPECT_FLOAT_EQ(v.values[0], 2.0f);
    EXPECT_FLOAT_EQ(v.values[3], 1.0f);
    v = computeLightUniform(ESPT_LIGHT_DIRECTION_OS, ESPVT_FLOAT4, *point.light, &inverse);
    EXPECT_NEAR(v.values[0], 2.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(v.values[3], 1.0f / std::sqrt(5.0f), 1e-6f);
    // A directional light's direction is turned, never moved.
    SPlacedLight sun(ELT_DIRECTIONAL);
    sun.place(5, 5, 5, 0, 1, 0);
    v = computeLightUniform(ESPT_LIGHT_DIRECTION_OS, ESPVT_FLOAT4, *sun.light, &inverse);
    EXPECT_FLOAT_EQ(v.values[0], 0.0f);
    EXPECT_FLOAT_EQ(v.values[1], 1.0f);
    EXPECT_FLOAT_EQ(v.values[3], 0.0f);
}

TEST(LightUniforms, ShadowMatrixOfDirectionalAndSpotLights) {
    // A directional light looking down -z from (0, 0, 10), up +y: a point on
    // its axis lands in the middle of the shadow map.
    SPlacedLight sun(ELT_DIRECTIONAL);
    sun.light->outerCone = 20.0f;
    sun.world[4] = 0.0f;
    sun.world[5] = 1.0f;
    sun.world[6] = 0.0f;
    sun.place(0, 0, 10, 0, 0, 1);
    core::CMatrix4<float> m = computeLightShadowMatrix(*sun.light);
    const float onAxis[4] = {0.0f, 0.0f, 10.0f, 1.0f};
    float out[4];
    apply(m, onAxis, out);
    EXPECT_NEAR(out[0] / out[3], 0.5f, 1e-6f);
    EXPECT_NEAR(out[1] / out[3], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    // Orthographic: half-width h = 20, so x = 20 beside the axis is the edge.
    const float edge[4] = {20.0f, 0.0f, 10.0f, 1.0f};
    apply(m, edge, out);
    EXPECT_NEAR(std::fabs(out[0] - 0.5f), 0.5f, 1e-6f);

    // A spot light with aspect 1 and cut-off 90 degrees: c = 1.
    SPlacedLight spot(ELT_SPOT);
    spot.light->outerCone = 90.0f;
    spot.light->aspectRatio = 1.0f;
    spot.world[5] = 1.0f;
    spot.place(0, 0, 0, 0, 0, 1);
    m = computeLightShadowMatrix(*spot.light);
    // With the identity view, (B × P) element 0 is 0.5 × P[0] + 0.5 × P[3].
    EXPECT_NEAR(m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m[5], -0.5f, 1e-6f);
}

TEST(TexcoordUniforms, CombineWithTheStreamDequantisation) {
    // Record: scale (2, 4, 1), offset (0.5, 0.25, 0).
    const float record[6] = {2.0f, 4.0f, 1.0f, 0.5f, 0.25f, 0.0f};
    STexcoordScaleMemory memory;
    float out[4];

    // An offset without an earlier scale: value + record offset.
    const float offset[2] = {0.1f, 0.2f};
    combineTexcoordUniform(ESPT_TEXCOORD_OFFSET, 2, offset, record, 1, memory, out);
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.45f);

    // After a scale S of the same record: S × record offset + value.
    const float scale[2] = {3.0f, 5.0f};
    combineTexcoordUniform(ESPT_TEXCOORD_SCALE, 2, scale, record, 1, memory, out);
    EXPECT_FLOAT_EQ(out[0], 6.0f);
    EXPECT_FLOAT_EQ(out[1], 20.0f);
    combineTexcoordUniform(ESPT_TEXCOORD_OFFSET, 2, offset, record, 1, memory, out);
    EXPECT_FLOAT_EQ(out[0], 3.0f * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(out[1], 5.0f * 0.25f + 0.2f);
    // The scale of another record does not apply.
    combineTexcoordUniform(ESPT_TEXCOORD_OFFSET, 2, offset, record, 2, memory, out);
    EXPECT_FLOAT_EQ(out[0], 0.6f);

    // No record: the material value unchanged.
    const float value4[4] = {7.0f, 8.0f, 9.0f, 10.0f};
    combineTexcoordUniform(ESPT_TEXCOORD_SCALE, 4, value4, nullptr, 0, memory, out);
    EXPECT_FLOAT_EQ(out[0], 7.0f);
    EXPECT_FLOAT_EQ(out[3], 10.0f);

    // A float4 scale: the fourth component passes unchanged.
    combineTexcoordUniform(ESPT_TEXCOORD_SCALE, 4, value4, record, 3, memory, out);
    EXPECT_FLOAT_EQ(out[2], 9.0f);
    EXPECT_FLOAT_EQ(out[3], 10.0f);
}

// A scale-offset uniform with a narrow material value once sent
// components nobody had written; every component is defined now.
TEST(TexcoordUniforms, ScaleOffsetAlwaysSendsDefinedValues) {
    const float record[6] = {2.0f, 4.0f, 1.0f, 0.5f, 0.25f, 0.0f};
    STexcoordScaleMemory memory;
    const float value2[2] = {1.0f, 1.0f};
    float out[4] = {NAN, NAN, NAN, NAN};
    combineTexcoordUniform(ESPT_TEXCOORD_SCALE_OFFSET, 2, value2, record, 1, memory, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 4.0f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[3], 0.25f);
    // A float4 value (scale x, y, offset x, y) combines both halves.
    const float value4[4] = {2.0f, 3.0f, 0.1f, 0.2f};
    combineTexcoordUniform(ESPT_TEXCOORD_SCALE_OFFSET, 4, value4, record, 1, memory, out);
    EXPECT_FLOAT_EQ(out[0], 4.0f);
    EXPECT_FLOAT_EQ(out[1], 12.0f);
    EXPECT_FLOAT_EQ(out[2], 2.0f * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(out[3], 3.0f * 0.25f + 0.2f);
}

}  // namespace
}  // namespace vertix::video
