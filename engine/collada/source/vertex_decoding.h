// Vertex attributes read as the driver draws them, for the processor paths
// (skinning, morphing): quantised positions dequantised by the streams'
// record, integer directions normalised.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/video/vertex_streams.h"

namespace vertix::collada {

// Whether the attribute's stream is stored in a form the processor must
// decode before it can write the attribute as three floats: quantised
// positions, and directions of three integer components.
bool storedQuantized(const video::CVertexStreams& streams, uint32_t attribute);

// The attribute's values of `vertexCount` vertices as 3 floats each, as the
// driver would draw them: float data in memory is read in place (its stride
// in `stride`); quantised positions are dequantised and integer directions
// normalised into `scratch` (stride 12). Null when the stream is missing,
// not in memory or does not cover them.
const uint8_t* readVertexFloats(const video::CVertexStreams& streams, uint32_t attribute,
                                uint32_t vertexCount, std::vector<float>& scratch,
                                uint32_t& stride);

}  // namespace vertix::collada
