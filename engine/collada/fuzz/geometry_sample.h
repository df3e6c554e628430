// The scene file that fuzz_collada_geometry damages, shared with its seed
// writer so that the seeds can name positions in it: two geometries (one
// stored, one with compressed blocks) with quantised streams.
#pragma once

#include <cstdint>
#include <vector>

#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene_writer.h"

namespace vertix::collada::fuzzing {

inline kqtools::BdaeGeometry sampleGeometry(const char* name, bool compressed) {
    kqtools::BdaeGeometry g;
    g.name = name;
    g.compressed = compressed;
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.components = 3;
    kqtools::BdaeVertexStream uv;
    uv.semantic = 4;
    uv.components = 2;
    uv.quantizedType = kqtools::BdaeComponentType::UShort;
    kqtools::BdaeVertexStream normals;
    normals.semantic = 1;
    normals.components = 3;
    normals.quantizedType = kqtools::BdaeComponentType::Byte;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            positions.values.push_back((i >> k) & 1 ? 1.0f : -1.0f);
            normals.values.push_back(k == 2 ? 1.0f : 0.0f);
        }
        uv.values.push_back(i & 1 ? 1.0f : 0.0f);
        uv.values.push_back(i & 2 ? 1.0f : 0.0f);
    }
    g.streams = {positions, uv, normals};
    g.groups.push_back({"a", 0, {0, 1, 2, 2, 1, 3}, {}});
    g.groups.push_back({"b", 1, {4, 5, 6, 7}, {0, 2}});
    return g;
}

inline std::vector<uint8_t> sampleGeometryFile() {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeGeometries(
        writer, {sampleGeometry("stored", false), sampleGeometry("packed", true)}, true);
    std::vector<uint8_t> out;
    writer.build(out);
    return out;
}

}  // namespace vertix::collada::fuzzing
