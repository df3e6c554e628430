// Vertex attribute ids and the value types of vertex streams, shared by
// shaders, vertex streams, the stream batcher and the bounds routines.
#pragma once

#include <cstdint>

namespace vertix::video {

enum E_VERTEX_ATTRIBUTE : uint8_t {
    EVA_POSITION = 0,
    EVA_TEXCOORD0 = 1,  // texture coordinates 0 to 13 are 1 to 14
    EVA_TEXCOORD13 = 14,
    EVA_NORMAL = 15,
    EVA_COLOR0 = 16,
    EVA_COLOR1 = 17,
    EVA_TANGENT0 = 18,   // tangents 0 to 3 are 18 to 21
    EVA_BINORMAL0 = 22,  // binormals 0 to 3 are 22 to 25
    EVA_SKIN_WEIGHTS = 26,
    EVA_SKIN_INDICES = 27,
    EVA_CUSTOM = 28,
    EVA_INSTANCE_ID = 29,
    EVA_COUNT = 30,
    EVA_NONE = 255,
};

// Names by attribute id.
inline constexpr const char* VertexAttributeNames[EVA_COUNT] = {
    "position",   "texcoord0",  "texcoord1",    "texcoord2",    "texcoord3", "texcoord4",
    "texcoord5",  "texcoord6",  "texcoord7",    "texcoord8",    "texcoord9", "texcoord10",
    "texcoord11", "texcoord12", "texcoord13",   "normal",       "color0",    "color1",
    "tangent0",   "tangent1",   "tangent2",     "tangent3",     "binormal0", "binormal1",
    "binormal2",  "binormal3",  "skin_weights", "skin_indices", "custom",    "instance_id",
};

// Component value types of a vertex stream.
enum E_VERTEX_VALUE_TYPE : uint8_t {
    EVVT_BYTE = 0,  // signed 8-bit
    EVVT_UBYTE = 1,
    EVVT_SHORT = 2,  // signed 16-bit
    EVVT_USHORT = 3,
    EVVT_INT = 4,  // signed 32-bit
    EVVT_UINT = 5,
    EVVT_FLOAT = 6,
    EVVT_COUNT = 7,
};

// Size in bytes of one component of each value type.
inline constexpr uint32_t VertexValueTypeSize[EVVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};

}  // namespace vertix::video
