/*
 * Works out the value and upload call for one light uniform, and merges a material's texture
 * coordinate scale and offset with those of a vertex stream. Light values come from the light's
 * fields and its transformation, whose third column serves as direction and fourth as position.
 * The shadow matrix goes out through the same switch as the simple values. The texture coordinate
 * part keeps state between calls: a scale must be combined before the offset of the same record,
 * which is multiplied by it.
 */
#include "vertix/video/light_uniforms.h"

#include <cmath>

#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"

namespace vertix::video {

namespace {

struct SVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

SVec3 cross(const SVec3& a, const SVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const SVec3& a, const SVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Left unchanged when its length is 0.
SVec3 normalized(const SVec3& v) {
    const float length = std::sqrt(dot(v, v));
    return length != 0.0f ? SVec3{v.x / length, v.y / length, v.z / length} : v;
}

// The light's transformation; the identity while a borrowed slot points at
// nothing.
const core::CMatrix4<float>& transformOf(const CLight& light) {
    static const core::CMatrix4<float> kIdentity;
    const core::CMatrix4<float>* m = light.getTransformation();
    return m != nullptr ? *m : kIdentity;
}
SVec3 column(const core::CMatrix4<float>& m, int c) {
    // Elements are stored column by column, so column 3 is m[12], m[13], m[14], the translation;
    // the fourth row is dropped.
    return {m[4 * c], m[4 * c + 1], m[4 * c + 2]};
}

// (v, w) through the full 4 x 4 matrix.
void transform4(const core::CMatrix4<float>& m, const SVec3& v, float w, float out[4]) {
    // With w = 0 the translation in m[12] to m[14] drops out. No division by out[3] follows.
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * v.x + m[4 + r] * v.y + m[8 + r] * v.z + m[12 + r] * w;
    }
}

// Value-typed upload: float4 sends four components, float3 three, any other
// declaration nothing.
void valueTyped(SLightUniformValue& result, uint8_t declared, const float v[4]) {
    if (declared == ESPVT_FLOAT4) {
        result.call = ELUC_4FV;
    } else if (declared == ESPVT_FLOAT3) {
        result.call = ELUC_3FV;
    } else {
        return;
    }
    // All four components are copied even for a float3, whose call sends three.
    for (int i = 0; i < 4; ++i) {
        result.values[i] = v[i];
    }
}

void colorValue(SLightUniformValue& result, uint8_t declared, const SColorf& c, float factor) {
    const float v[4] = {c.r * factor, c.g * factor, c.b * factor, c.a * factor};
    valueTyped(result, declared, v);
}

}  // namespace

// Maps a world position to shadow map coordinates: view first, then projection, then the bias from
// -1..1 to 0..1. Except for directional lights, the result still needs the division by w.
// outerCone is half the width of the covered box for a directional light and an angle in degrees
// for the others.
core::CMatrix4<float> computeLightShadowMatrix(const CLight& light) {
    const core::CMatrix4<float>& world = transformOf(light);
    const SVec3 e = column(world, 3);
    const SVec3 d = column(world, 2);
    const SVec3 up = column(world, 1);
    const float h = light.outerCone;
    const float a = light.aspectRatio;

    core::CMatrix4<float> bias;
    bias.makeIdentity();
    bias[0] = 0.5f;
    // The negative factor flips y: -1 becomes 1, and 1 becomes 0.
    bias[5] = -0.5f;
    bias[10] = 0.5f;
    bias[12] = 0.5f;
    bias[13] = 0.5f;
    bias[14] = 0.5f;

    // The light looks down its negative z axis, so f points backwards. The two cross products give
    // perpendicular axes even when up is not at a right angle to f.
    const SVec3 f = normalized(d);
    const SVec3 s = normalized(cross(up, f));
    const SVec3 u = cross(f, s);
    core::CMatrix4<float> view;
    view[0] = s.x;
    view[1] = u.x;
    view[2] = f.x;
    view[3] = 0.0f;
    view[4] = s.y;
    view[5] = u.y;
    view[6] = f.y;
    view[7] = 0.0f;
    view[8] = s.z;
    view[9] = u.z;
    view[10] = f.z;
    view[11] = 0.0f;
    // Subtracts the light's position as seen in the new axes, so that e lands on the origin.
    view[12] = -dot(s, e);
    view[13] = -dot(u, e);
    view[14] = -dot(f, e);
    view[15] = 1.0f;

    core::CMatrix4<float> projection;
    for (int i = 0; i < 16; ++i) {
        projection[i] = 0.0f;
    }
    if (light.type == ELT_DIRECTIONAL) {
        // The box is 2h wide and 2h / a high. View z -1 gives depth 2/99 - 101/99 = -1, and -100
        // gives 200/99 - 101/99 = 1.
        projection[0] = 2.0f / (2.0f * h);
        projection[5] = 2.0f / (2.0f * h / a);
        projection[10] = -2.0f / 99.0f;
        projection[14] = -101.0f / 99.0f;
        projection[15] = 1.0f;
    } else {
        float fov = h * static_cast<float>(M_PI / 180.0);
        // A non-square aspect keeps the area of the square view. With h = 90 and a = 4, t is 1,
        // the half-height becomes sqrt(4 / 4) / 2 = 0.5 and the half-width 4 * 0.5 = 2, whose
        // product is still 1.
        if (a != 1.0f) {
            const double t = std::tan(fov / 2.0);
            fov = static_cast<float>(2.0 * std::atan(std::sqrt((2.0 * t) * (2.0 * t) / a) / 2.0));
        }
        const double c = 1.0 / std::tan(static_cast<double>(fov) / 2.0);
        projection[0] = static_cast<float>(c / a);
        projection[5] = static_cast<float>(c);
        // Covers the same depth range, here after division by w = -z: view z -100 gives (10100 -
        // 200) / 99 = 100, and 100 / 100 = 1.
        projection[10] = -101.0f / 99.0f;
        projection[11] = -1.0f;
        projection[14] = -200.0f / 99.0f;
        projection[15] = 0.0f;
    }
    return (bias * projection) * view;
}

// Positions, directions and colours follow the declared type; the other cases set a fixed call
// whatever was declared. An unknown type returns the result as constructed.
SLightUniformValue computeLightUniform(uint8_t type, uint8_t declared, const CLight& light,
                                       const core::CMatrix4<float>* inverseWorld) {
    static const core::CMatrix4<float> kIdentity;
    const core::CMatrix4<float>& inverse = inverseWorld != nullptr ? *inverseWorld : kIdentity;
    const core::CMatrix4<float>& world = transformOf(light);
    const SVec3 position = column(world, 3);
    const SVec3 direction = column(world, 2);
    const bool directional = light.type == ELT_DIRECTIONAL;
    SLightUniformValue result;
    switch (type) {
        case ESPT_LIGHT_POSITION: {
            const float v[4] = {directional ? direction.x : position.x,
                                directional ? direction.y : position.y,
                                directional ? direction.z : position.z, directional ? 0.0f : 1.0f};
            valueTyped(result, declared, v);
            break;
        }
        case ESPT_LIGHT_POSITION_OS:
        case ESPT_LIGHT_DIRECTION_OS: {
            float v[4];
            if (directional) {
                // The direction is turned, not moved: w = 0.
                transform4(inverse, direction, 0.0f, v);
                // A fourth row of the inverse with nonzero x, y or z factors would otherwise leave
                // a remainder in w.
                v[3] = 0.0f;
            } else {
                transform4(inverse, position, 1.0f, v);
                if (type == ESPT_LIGHT_DIRECTION_OS) {
                    // Normalised as a four-component vector, w included.
                    const float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
                    // The vector (1, 1, 1, 1) has length 2 and becomes 0.5 throughout, so its
                    // first three components alone are shorter than 1. A zero vector stays as it
                    // is.
                    if (sum != 0.0f) {
                        const float length = std::sqrt(sum);
                        for (float& c : v) {
                            c /= length;
                        }
                    }
                }
            }
            valueTyped(result, declared, v);
            break;
        }
        case ESPT_LIGHT_DIRECTION: {
            // The column goes out as stored, so any scale in the transformation remains in its
            // length.
            const float v[4] = {direction.x, direction.y, direction.z, 0.0f};
            valueTyped(result, declared, v);
            break;
        }
        case ESPT_LIGHT_ATTENUATION:
            result.call = ELUC_3FV;
            for (int i = 0; i < 3; ++i) {
                result.values[i] = light.attenuation[i];
            }
            break;
        case ESPT_LIGHT_INTENSITY:
            result.call = ELUC_1F;
            result.values[0] = light.intensity;
            break;
        case ESPT_LIGHT_AMBIENT_COLOR:
            colorValue(result, declared, light.ambient, 1.0f);
            break;
        case ESPT_LIGHT_DIFFUSE_COLOR:
            colorValue(result, declared, light.diffuse, 1.0f);
            break;
        case ESPT_LIGHT_SPECULAR_COLOR:
            colorValue(result, declared, light.specular, 1.0f);
            break;
        case ESPT_LIGHT_AMBIENT_COLOR_MULTIPLIED:
            colorValue(result, declared, light.ambient, light.intensity);
            break;
        case ESPT_LIGHT_DIFFUSE_COLOR_MULTIPLIED:
            colorValue(result, declared, light.diffuse, light.intensity);
            break;
        case ESPT_LIGHT_SPECULAR_COLOR_MULTIPLIED:
            colorValue(result, declared, light.specular, light.intensity);
            break;
        case ESPT_LIGHT_SPOT_EXPONENT:
            result.call = ELUC_1F;
            result.values[0] = light.falloff;
            break;
        case ESPT_LIGHT_SPOT_CUTOFF:
            result.call = ELUC_1F;
            result.values[0] = light.outerCone;
            break;
        case ESPT_LIGHT_CONE_ANGLES:
            result.call = ELUC_2FV;
            result.values[0] = light.innerCone;
            result.values[1] = light.outerCone;
            break;
        case ESPT_LIGHT_VIEW_PROJECTION_MATRIX: {
            const core::CMatrix4<float> m = computeLightShadowMatrix(light);
            result.call = ELUC_MATRIX4FV;
            for (int i = 0; i < 16; ++i) {
                result.values[i] = m[i];
            }
            break;
        }
        case ESPT_LIGHT_TYPE:
            result.call = ELUC_1I;
            result.integer = light.type;
            break;
        default:
            break;
    }
    return result;
}

// Folds the stream's record into the material's value, so that one scale and one offset apply to
// raw stream values: (q * Rs + Ro) * S + O equals q * (S * Rs) + (S * Ro + O). With Rs = 0.5, Ro =
// 0.25, S = 2 and O = 0.1, the scale is 1 and the offset 0.6. Without a record the value is just
// padded with zeros.
void combineTexcoordUniform(uint8_t type, uint32_t components, const float* value,
                            const float* record, uint32_t recordIndex, STexcoordScaleMemory& memory,
                            float out[4]) {
    const uint32_t n = components < 4 ? components : 4;
    for (uint32_t k = 0; k < 4; ++k) {
        out[k] = k < n ? value[k] : 0.0f;
    }
    if (record == nullptr) {
        return;
    }
    // The records have three scale and three offset components: a fourth
    // value component passes unchanged.
    const uint32_t m = n < 3 ? n : 3;
    const bool remembered = recordIndex < STexcoordScaleMemory::kRecords;
    switch (type) {
        case ESPT_TEXCOORD_SCALE:
            if (remembered) {
                // The pointer is stored, not the numbers, so the caller's array must stay alive
                // and unchanged until the matching offset is combined.
                memory.scales[recordIndex] = value;
                memory.components[recordIndex] = static_cast<uint8_t>(n);
                memory.mask |= 1u << recordIndex;
            }
            for (uint32_t k = 0; k < m; ++k) {
                out[k] = value[k] * record[k];
            }
            break;
        case ESPT_TEXCOORD_OFFSET: {
            // If no scale came first, or the index lies beyond the memory, the record's offset is
            // taken with factor 1.
            const bool hasScale = remembered && ((memory.mask >> recordIndex) & 1u);
            for (uint32_t k = 0; k < m; ++k) {
                // A scale narrower than the offset scales the rest by 1.
                const float s = hasScale && k < memory.components[recordIndex]
                                    ? memory.scales[recordIndex][k]
                                    : 1.0f;
                out[k] = s * record[3 + k] + value[k];
            }
            break;
        }
        case ESPT_TEXCOORD_SCALE_OFFSET: {
            // A float4 value is the material's own (scale x, scale y, offset
            // x, offset y): the result scales and offsets the raw stream
            // values in one step. Narrower values are a scale alone.
            const float sx = value[0];
            const float sy = n > 1 ? value[1] : 1.0f;
            // The value (2, 3, 0.1, 0.2) with record scale 0.5 and offset 0.25 on both axes gives
            // (1, 1.5, 0.6, 0.95). A third component without a fourth is ignored.
            const float ox = n == 4 ? value[2] : 0.0f;
            const float oy = n == 4 ? value[3] : 0.0f;
            out[0] = sx * record[0];
            out[1] = sy * record[1];
            out[2] = sx * record[3] + ox;
            out[3] = sy * record[4] + oy;
            break;
        }
        default:
            break;
    }
}

}  // namespace vertix::video
