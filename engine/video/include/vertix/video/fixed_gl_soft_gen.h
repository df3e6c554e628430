// What OpenGL ES 1.1 cannot compute itself, computed on the processor for one
// draw: sphere-map texture coordinates and per-vertex colours that point at
// the colour-generation light (for DOT3 combiners). The arrays cover the
// primitive stream's vertex range [first, end); element i belongs to vertex
// first + i. Also the clip-plane switching of a fixed-function shader.
#pragma once

#include <cstdint>

#include "vertix/core/heap.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector4d.h"

namespace vertix::video {

class CLight;
class CVertexStreams;
class CPrimitiveStream;

// Texture-coordinate generation of a unit, as the fixed-function shader
// stores it.
enum : uint8_t {
    kFixedTexGenNone = 0,
    kFixedTexGenSimpleSphereMap = 1,
    kFixedTexGenSphereMap = 2,
};

// Colour generation of a fixed-function shader; 7 takes a constant colour.
enum : uint8_t {
    kFixedColorGenNone = 0,
    kFixedColorGenSkinnedDirectional = 1,
    kFixedColorGenSkinnedPoint = 2,
    kFixedColorGenObjectDirectional = 3,
    kFixedColorGenObjectPoint = 4,
    kFixedColorGenTangentDirectional = 5,
    kFixedColorGenTangentPoint = 6,
    kFixedColorGenConstant = 7,
};

// Per vertex: the eye-space reflection of the view ray about the normal,
// mapped to sphere-map coordinates (s, t). `modelView` is view x world.
// Strides are in bytes; positions and normals are three floats each.
void computeSphereMap(const core::CMatrix4<float>& modelView, uint32_t count,
                      const uint8_t* positions, uint32_t positionStride, const uint8_t* normals,
                      uint32_t normalStride, uint8_t* output, uint32_t outputStride);

// Fills `out` with the sphere-map coordinates of the vertex range. Answers
// false (the error logged at level 3) when the range is empty, the heap
// refuses the block, or a position or normal stream is missing, not float,
// has no client copy or ends before the range does. `attributeMap` maps attribute ids to stream
// indices, 255 = absent.
bool softTexGen(uint8_t type, const core::CMatrix4<float>& modelView, const CVertexStreams* streams,
                const uint8_t* attributeMap, const CPrimitiveStream& primitives,
                core::SScopedProcessArray<core::vector2d<float>>& out);

// Fills `out` with one RGBA colour per vertex of the range from the light
// (`inverseWorld` takes it into object space). Answers false (logged) on the
// same kinds of failure as softTexGen. "TangentSpace Directional Light" is
// the light's direction taken into each vertex's tangent frame, as the point
// light is with its vector to the vertex.
bool softColorGen(uint8_t type, const core::CMatrix4<float>& inverseWorld, const CLight* light,
                  const CVertexStreams* streams, const uint8_t* attributeMap,
                  const CPrimitiveStream& primitives,
                  core::SScopedProcessArray<core::vector4d<float>>& out);

// The GL clip planes to switch. Plane k of a shader's ClipPlaneEnable bits is
// GL plane k, so the equation its "clip_plane" parameter carries (addressed
// by k) always lands on a plane that is on. `cached` is the set of GL planes
// on now; planes at or above `planeCount` are never touched.
struct SFixedClipPlaneSwitches {
    uint32_t enable = 0;
    uint32_t disable = 0;
};
SFixedClipPlaneSwitches computeFixedClipPlaneSwitches(uint32_t enableBits, uint32_t planeCount,
                                                      uint32_t cached);

}  // namespace vertix::video
