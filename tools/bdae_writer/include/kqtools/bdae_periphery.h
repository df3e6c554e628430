// Writers of the less common scene records: coronas (glow quads placed by
// node instances of kind 11) and command records (mesh nodes with two texts,
// placed by node instances of kind 16).
//
// Record layouts, as the reader expects them (offsets in bytes):
//   coronas (48, table: count at root 0xC4, rel at 0xC8): +0 id, +8 name,
//     +16 width, +20 height, +24 rotation rate (half turns per 50 units of
//     camera distance), +28 base angle (radians), +32 .. +47 zero.
//   command (64, rel at root 0xE8; an instance's +0 i32 is the index): +16
//     URL of a geometry ('#' and its id), +48 first text, +56 second text,
//     the other bytes zero.
// Billboard data (node record +88) is written with the node: see
// BdaeNode::billboard in bdae_nodes.h.
#pragma once

#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

constexpr uint32_t kBdaeRootCoronas = 0xC4;
constexpr uint32_t kBdaeRootCommandsRel = 0xE8;

struct BdaeCoronas {
    std::string id;
    std::string name;
    float width = 1.0f;
    float height = 1.0f;
    float rotationRate = 0.0f;
    float baseAngle = 0.0f;
};

struct BdaeCommand {
    // Id of a geometry of this file (empty: no geometry).
    std::string geometry;
    // The two texts (empty: a null pointer).
    std::string first;
    std::string second;
};

// Writes the coronas records and their table; records (Other, "coronas:" id).
void writeCoronas(BdaeSceneWriter& writer, const std::vector<BdaeCoronas>& coronas);
// Writes the command records; an instance refers to one by its index here.
void writeCommands(BdaeSceneWriter& writer, const std::vector<BdaeCommand>& commands);

}  // namespace kqtools
