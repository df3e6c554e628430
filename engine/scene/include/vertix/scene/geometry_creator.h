// Builders of the primitive shapes the default node factory shows: a cube and
// a sphere, each one interleaved mesh buffer of 16-bit indexed triangles in a
// new mesh. The buffers are made by the video driver with their data in
// client memory.
#pragma once

#include <cstdint>

#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/color.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::scene {

// Position, texture coordinates 0, normal and colour 0.
inline constexpr uint32_t kGeometryAttributeMask = 0x18003;

// A mesh buffer over one interleaved vertex buffer of the mask's attributes
// and an index buffer of `indexCount` 16-bit indices: a triangle list over
// all vertices. A buffer the driver refuses stays empty.
Ref<CMeshBuffer> createGeometryBuffer(uint32_t attributeMask, video::IVideoDriver* driver,
                                      uint32_t vertexCount, uint32_t indexCount, uint32_t usage);

// The address of a stream's first element and its stride; null when absent.
struct SGeometryStream {
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

// Maps the vertex buffer and points each requested output at its stream: the
// position always, the others only when the buffer holds them. False, all
// outputs empty, when there is nothing to map; otherwise the caller unmaps
// the position stream's buffer.
bool mapGeometryStreams(CMeshBuffer& buffer, SGeometryStream* position, SGeometryStream* texcoord,
                        SGeometryStream* normal, SGeometryStream* color,
                        video::E_BUFFER_MAP_ACCESS access);

// 24 vertices and 36 indices: a box of `size` around `center`.
Ref<CMesh> buildCubeMesh(uint32_t attributeMask, video::IVideoDriver* driver,
                         const core::vector3df& size, const core::vector3df& center,
                         video::SColor color, uint32_t usage);

// A sphere of `segmentsAround` × `segmentsPoleToPole` segments (reduced so
// that every vertex stays addressable by a 16-bit index).
Ref<CMesh> buildSphereMesh(uint32_t attributeMask, video::IVideoDriver* driver,
                           uint32_t segmentsAround, uint32_t segmentsPoleToPole, uint32_t usage,
                           const core::vector3df& center, video::SColor color, float radius);

}  // namespace vertix::scene
