// The value types a shader's transform-feedback outputs can have.
#pragma once

#include <cstdint>

namespace vertix::video {

enum E_TRANSFORM_FEEDBACK_OUTPUT_TYPE : uint32_t {
    ETFOT_FLOAT = 0,
    ETFOT_FLOAT2,
    ETFOT_FLOAT3,
    ETFOT_FLOAT4,
    ETFOT_FLOAT2X2,
    ETFOT_FLOAT3X3,
    ETFOT_FLOAT4X4,
    ETFOT_FLOAT2X3,
    ETFOT_FLOAT2X4,
    ETFOT_FLOAT3X2,
    ETFOT_FLOAT3X4,
    ETFOT_FLOAT4X2,
    ETFOT_FLOAT4X3,
    ETFOT_INT,
    ETFOT_INT2,
    ETFOT_INT3,
    ETFOT_INT4,
    ETFOT_UINT,
    ETFOT_UINT2,
    ETFOT_UINT3,
    ETFOT_UINT4,
    ETFOT_COUNT
};

}  // namespace vertix::video
