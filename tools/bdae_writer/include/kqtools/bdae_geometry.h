// Writer of a scene file's geometries: the 24-byte geometry records of the
// root directory's geometry table (root offset 0xA4), and for each geometry
// its mesh-data block (stream tables, dequantisation records, primitive
// groups), its vertex-data block and one index-data block per group, all
// on-demand blocks of the trailing region.
//
// Decisions the format leaves open, fixed here:
// - Streams lie side by side in the vertex-data block, stream s at its start
//   offset with a stride of its components rounded up to 4 bytes; stream
//   numbers follow the order of `BdaeGeometry::streams`.
// - Groups share the vertex data: a group's first vertex (its smallest
//   index) moves its stream offsets, and its indices are stored relative to
//   it, 16-bit when its vertex range is below 65536 vertices, else 32-bit.
// - Bytes 8-15 of a primitive group are a pointer (relocated with the block)
//   to the group's material symbol, a zero-terminated text inside the block.
// - Quantised positions and texture coordinates get a dequantisation record
//   mapping the type's integer range onto the values' range per component;
//   other quantised semantics (normals, colours, ...) are stored normalised
//   (value * the type's largest magnitude) without a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Root-directory offset of the geometry table (count, then rel32).
constexpr uint32_t kBdaeRootGeometries = 0xA4;

// Engine component types of a stored stream.
enum class BdaeComponentType : uint8_t {
    Byte = 0,
    UByte = 1,
    Short = 2,
    UShort = 3,
    Int = 4,
    UInt = 5,
    Float = 6,
};

struct BdaeVertexStream {
    // File semantic: 0 position, 1 normal, 2 colour 0, 3 colour 1, 4-16
    // texture-coordinate sets 0-12, 18-21 binormals, 22-25 tangents, 26 skin
    // weights, 27 skin indices.
    uint32_t semantic = 0;
    // 1 to 4 components per vertex.
    uint32_t components = 3;
    // components values per vertex.
    std::vector<float> values;
    // Stored as `quantizedType` when the scene is written quantised.
    BdaeComponentType quantizedType = BdaeComponentType::Short;
    // The input is written with its disabled bit (bit 7 of the stream byte).
    bool disabled = false;
};

struct BdaePrimitiveGroup {
    // The symbol node instances bind a material to.
    std::string material;
    // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 line loop, 5 points.
    uint32_t primitive = 0;
    // Vertex numbers into the geometry's streams.
    std::vector<uint32_t> indices;
    // Indices into `BdaeGeometry::streams` of the inputs this group uses, in
    // order; empty = every stream.
    std::vector<uint32_t> inputs;
};

struct BdaeGeometry {
    std::string name;
    std::vector<BdaeVertexStream> streams;
    std::vector<BdaePrimitiveGroup> groups;
    // Geometry kind; only kind 0 is built as a plain mesh.
    uint32_t kind = 0;
    // Store the on-demand blocks zlib-compressed.
    bool compressed = false;
};

// Writes the geometries, binds each record as (Geometry, name) and sets the
// geometry table. `quantized` stores the streams with their quantised types
// and dequantisation records. False with `error` for a group index past the
// vertices, streams of different vertex counts or an empty name.
bool writeGeometries(BdaeSceneWriter& writer, const std::vector<BdaeGeometry>& geometries,
                     bool quantized = false, std::string* error = nullptr);

}  // namespace kqtools
