// What a shader uniform receives from a light, and how a material's
// texture-coordinate scale or offset combines with the dequantisation of the
// stream that feeds the coordinates. Both are pure computations; the
// programmable driver issues the GL call they describe.
#pragma once

#include <cstdint>

#include "vertix/core/matrix4.h"

namespace vertix::video {

class CLight;

// The GL call a light uniform gets.
enum E_LIGHT_UNIFORM_CALL : uint8_t {
    ELUC_NONE = 0,
    ELUC_1F,
    ELUC_1I,
    ELUC_2FV,
    ELUC_3FV,
    ELUC_4FV,
    ELUC_MATRIX4FV,
};

struct SLightUniformValue {
    E_LIGHT_UNIFORM_CALL call = ELUC_NONE;
    int32_t integer = 0;
    float values[16] = {};
};

// The value of a light uniform of parameter type `type` (17 "light_position"
// to 36 "light_type") declared with value type `declared`. `inverseWorld` is
// read only by the object-space types 18 and 20 and may be null for the
// others (the identity is used then).
SLightUniformValue computeLightUniform(uint8_t type, uint8_t declared, const CLight& light,
                                       const core::CMatrix4<float>* inverseWorld);

// The shadow matrix of a light: bias × projection × view, with near plane 1
// and far plane 100; orthographic for a directional light.
core::CMatrix4<float> computeLightShadowMatrix(const CLight& light);

// The scales a parameter list has seen per dequantisation record, so that an
// offset that follows its scale in the same list combines with it.
// An entry is read only once its bit in `mask` is set, so the entries start
// unset: a list is committed at every draw and most lists have no such
// uniform.
struct STexcoordScaleMemory {
    static constexpr uint32_t kRecords = 32;
    const float* scales[kRecords];
    uint8_t components[kRecords];
    uint32_t mask = 0;
};

// The value a texture-coordinate uniform (44 "texcoord_scale_offset", 45
// "texcoord_scale", 46 "texcoord_offset") receives from a material value of
// `components` floats (2 to 4) and the record (scale xyz, offset xyz) with
// index `recordIndex`; with no record (null) the value goes unchanged. Every
// component of `out` is written.
void combineTexcoordUniform(uint8_t type, uint32_t components, const float* value,
                            const float* record, uint32_t recordIndex, STexcoordScaleMemory& memory,
                            float out[4]);

}  // namespace vertix::video
