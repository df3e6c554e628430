/*
 * Converts engine colours, matrices and light data into the plain numbers that fixed-function GL
 * calls take. The matrix builders share one pattern: they write an identity into the caller's 16
 * floats, then overwrite the entries that differ, with translation in elements 12 to 14. Light
 * values start from the light's world matrix, or from a default-constructed one when the light has
 * no transformation. Nothing here calls GL, and the only lasting state is constant tables.
 */
#include "vertix/video/fixed_gl_draw_math.h"

#include <cmath>

#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"

namespace vertix::video {

namespace {

// Out-of-range and NaN channels would make the float-to-integer conversion
// undefined; they count as 0.
uint32_t truncatedByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) {
        return 0;
    }
    // The value is cut and wrapped, not clamped: 0.5 gives 127, 1.0 gives 255, but 2.0 becomes 510
    // and keeps only its low byte, 254. The signed step gives negative input a defined result.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

const core::CMatrix4<float>& fixedLightWorld(const CLight& light) {
    static const core::CMatrix4<float> kIdentity;
    const core::CMatrix4<float>* m = light.getTransformation();
    return m != nullptr ? *m : kIdentity;
}

void identity16(float out[16]) {
    for (int i = 0; i < 16; ++i) {
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

}  // namespace

// Red goes into the lowest byte and alpha into the highest, so {1, 0.5, 0, 1} packs to 0xFF007FFF.
uint32_t packFixedColor(const float rgba[4]) {
    return truncatedByte(rgba[0]) | truncatedByte(rgba[1]) << 8 | truncatedByte(rgba[2]) << 16 |
           truncatedByte(rgba[3]) << 24;
}

void expandFixedTextureMatrix(const core::CMatrix4<float>* m, float out[16]) {
    identity16(out);
    if (m == nullptr) {
        return;
    }
    const core::CMatrix4<float>& s = *m;
    out[0] = s[0];
    out[1] = s[1];
    out[4] = s[4];
    out[5] = s[5];
    // The 2D translation sits in the source's third column. It has to move to the fourth, because
    // GL multiplies the third by the r coordinate, which is 0 for plain 2D coordinates.
    out[12] = s[8];
    out[13] = s[9];
}

// Scale and offset map the full signed range onto exactly -1 to 1: byte -128 gives (-256 + 1) /
// 255 = -1, and 127 gives (254 + 1) / 255 = 1.
const SFixedNormalization& getFixedNormalization(bool byteComponents) {
    // Function-local statics: filled once, thread-safe.
    static const SFixedNormalization kRows[2] = {
        {{2.0f / 255.0f, 2.0f / 255.0f, 2.0f / 255.0f},
         {1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f}},
        {{2.0f / 65535.0f, 2.0f / 65535.0f, 2.0f / 65535.0f},
         {1.0f / 65535.0f, 1.0f / 65535.0f, 1.0f / 65535.0f}},
    };
    return kRows[byteComponents ? 0 : 1];
}

void makeFixedScaleOffsetMatrix(const float scale[3], const float offset[3], float out[16]) {
    identity16(out);
    out[0] = scale[0];
    out[5] = scale[1];
    out[10] = scale[2];
    out[12] = offset[0];
    out[13] = offset[1];
    out[14] = offset[2];
}

void makeFixedSimpleSphereMapMatrix(const core::CMatrix4<float>& modelView, float out[16]) {
    identity16(out);
    for (int c = 0; c < 3; ++c) {
        out[4 * c] = modelView[4 * c] * 0.5f;
        // Row 1 is negated as well as halved, so with the 0.5 offsets below an eye-space y of 1
        // lands on t = 0 and -1 on t = 1. The model-view translation is left out.
        out[4 * c + 1] = modelView[4 * c + 1] * -0.5f;
        out[4 * c + 2] = modelView[4 * c + 2];
    }
    out[12] = 0.5f;
    out[13] = 0.5f;
    out[14] = 0.0f;
}

void computeFixedObjectDirectionalColor(const CLight& light,
                                        const core::CMatrix4<float>& inverseWorld, float out[4]) {
    const core::CMatrix4<float>& world = fixedLightWorld(light);
    core::vector3d<float> d =
        inverseWorld.transformVect(core::vector3d<float>{world[8], world[9], world[10]});
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    // A zero vector skips the division and ends up as the mid value 0.5 in all three channels.
    if (lengthSq != 0.0f) {
        const float length = std::sqrt(lengthSq);
        d = {d.x / length, d.y / length, d.z / length};
    }
    out[0] = 0.5f * d.x + 0.5f;
    out[1] = 0.5f * d.y + 0.5f;
    out[2] = 0.5f * d.z + 0.5f;
    out[3] = 1.0f;
}

SFixedLightValue computeFixedLightValue(uint8_t type, const CLight& light) {
    const core::CMatrix4<float>& world = fixedLightWorld(light);
    SFixedLightValue v;
    const auto colour = [&](E_FIXED_LIGHT_CALL call, const SColorf& c) {
        v.call = call;
        v.values[0] = c.r * light.intensity;
        v.values[1] = c.g * light.intensity;
        v.values[2] = c.b * light.intensity;
        v.values[3] = c.a * light.intensity;
    };
    switch (type) {
        case ESPT_LIGHT_POSITION: {
            const bool directional = light.type == ELT_DIRECTIONAL;
            const int column = directional ? 8 : 12;
            v.call = EFLC_POSITION;
            v.values[0] = world[column];
            v.values[1] = world[column + 1];
            v.values[2] = world[column + 2];
            // GL reads w = 0 as a direction and w = 1 as a point, so w must agree with the column
            // chosen above.
            v.values[3] = directional ? 0.0f : 1.0f;
            break;
        }
        case ESPT_LIGHT_DIRECTION:
            v.call = EFLC_DIRECTION;
            v.values[0] = world[8];
            v.values[1] = world[9];
            v.values[2] = world[10];
            break;
        case ESPT_LIGHT_ATTENUATION:
            v.call = EFLC_ATTENUATION;
            v.values[0] = light.attenuation[0];
            v.values[1] = light.attenuation[1];
            v.values[2] = light.attenuation[2];
            break;
        case ESPT_LIGHT_AMBIENT_COLOR:
            colour(EFLC_AMBIENT, light.ambient);
            break;
        case ESPT_LIGHT_DIFFUSE_COLOR:
            colour(EFLC_DIFFUSE, light.diffuse);
            break;
        case ESPT_LIGHT_SPECULAR_COLOR:
            colour(EFLC_SPECULAR, light.specular);
            break;
        case ESPT_LIGHT_SPOT_EXPONENT:
            v.call = EFLC_SPOT_EXPONENT;
            v.values[0] = light.type == ELT_SPOT ? light.falloff : 0.0f;
            break;
        case ESPT_LIGHT_SPOT_CUTOFF:
            v.call = EFLC_SPOT_CUTOFF;
            // 180 is GL's special cutoff for a light without a cone.
            v.values[0] = light.type == ELT_SPOT ? light.outerCone : 180.0f;
            break;
        default:
            break;
    }
    return v;
}

}  // namespace vertix::video
