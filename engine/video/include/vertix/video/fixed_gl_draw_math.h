// The values the OpenGL ES 1.1 driver computes before it sends fixed-function
// state: packed colours for its cache compares, the texture matrices that
// decode integer or generated texture coordinates, and the light values of
// glLight. Pure computations; the driver issues the GL calls.
#pragma once

#include <cstdint>

#include "vertix/core/matrix4.h"

namespace vertix::video {

class CLight;

// Four float channels packed as an SColor word: each channel times 255,
// truncated to an integer, low 8 bits kept. Values no integer can hold count
// as 0.
uint32_t packFixedColor(const float rgba[4]);

// The 4x4 texture matrix GL gets for a material's texture transform: the
// 2D part (elements 0, 1, 4, 5 and the translation in 8, 9) of `m` moved to
// the places of a 4x4, z and w left alone. Null gives the identity.
void expandFixedTextureMatrix(const core::CMatrix4<float>* m, float out[16]);

// Scale and offset that turn a signed integer texture coordinate c into
// (2c + 1) / 255 (bytes, row 0) or (2c + 1) / 65535 (other integers, row 1).
struct SFixedNormalization {
    float scale[3];
    float offset[3];
};
const SFixedNormalization& getFixedNormalization(bool byteComponents);
// The matrix of diagonal (scale, 1) and translation offset.
void makeFixedScaleOffsetMatrix(const float scale[3], const float offset[3], float out[16]);

// The texture matrix of a "Simple Sphere Map" unit: the normal, taken to eye
// space by the upper 3x3 of `modelView`, mapped from [-1, 1] to the sphere
// map's [0, 1] with t pointing down.
void makeFixedSimpleSphereMapMatrix(const core::CMatrix4<float>& modelView, float out[16]);

// The constant colour of "ObjectSpace Directional Light": the light's
// direction as a point through `inverseWorld`, normalised, mapped to [0, 1].
void computeFixedObjectDirectionalColor(const CLight& light,
                                        const core::CMatrix4<float>& inverseWorld, float out[4]);

// What glLight receives for one light parameter.
enum E_FIXED_LIGHT_CALL : uint8_t {
    EFLC_NONE = 0,
    EFLC_POSITION,     // glLightfv(GL_POSITION), 4 values
    EFLC_DIRECTION,    // glLightfv(GL_SPOT_DIRECTION), 3 values
    EFLC_ATTENUATION,  // glLightf constant, linear, quadratic
    EFLC_AMBIENT,      // glLightfv, 4 values each
    EFLC_DIFFUSE,
    EFLC_SPECULAR,
    EFLC_SPOT_EXPONENT,  // glLightf, 1 value
    EFLC_SPOT_CUTOFF,
};
struct SFixedLightValue {
    E_FIXED_LIGHT_CALL call = EFLC_NONE;
    float values[4] = {};
};
// The value of light parameter type `type` (17 light_position, 19
// light_direction, 21 light_attenuation, 23 to 25 the colours, 32
// light_spot_exponent, 33 light_spot_cutoff); any other type: EFLC_NONE.
SFixedLightValue computeFixedLightValue(uint8_t type, const CLight& light);

}  // namespace vertix::video
