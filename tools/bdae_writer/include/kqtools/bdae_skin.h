// Writer of a scene file's skin controllers: the 24-byte controller entries
// (kind 0) of the root directory's controller table (0xAC), and for each skin
// its on-demand skin block with two on-demand sub-blocks, the per-vertex skin
// stream and the per-buffer influence lists.
//
// Skin block layout (offsets from its start; "rel" a 32-bit offset counted
// from the field itself, pointers 8-byte fields relocated at load):
//   +0 u32 0, +4 rel -> joint-count inverse bind matrices (16 f32 each),
//   +8 bind-shape matrix (16 f32, column-major), +72 pointer -> "#" + source
//   geometry name, +80 u32 joint count, +84 rel -> joint table (one pointer
//   per joint to its ScopeID text), +88 descriptor of the vertex skin block,
//   +120 descriptor of the influence block, +152 u32 joint boxes present,
//   +156 rel -> joint boxes (6 f32 each), +160 8 bytes runtime slot, +168 u8
//   influences per vertex n.
// Vertex skin block: per vertex 4 u8 joint indexes then n f32 weights.
// Influence block: +0 u32 1, +4 rel -> one entry per mesh buffer {u32 joint
//   list count, rel -> joint lists}; joint list {u32 count, rel ->
//   influences}; influence {f32 weight, u16 vertex within the buffer, u16 0}.
//
// The controller table has one writer: writeControllers lays out skins and
// level-of-detail selectors (bdae_factory_records.h) in one table, skins
// first; writeSkins and writeLodSelectors are its one-kind forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_morph.h"
#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

struct BdaeSkinVertex {
    std::array<uint8_t, 4> joints{0, 0, 0, 0};
    // The first `influencesPerVertex` are stored; a zero weight ends the
    // vertex's influences.
    std::array<float, 4> weights{1.0f, 0.0f, 0.0f, 0.0f};
};

struct BdaeSkin {
    // The controller's name (what instances refer to).
    std::string name;
    // The geometry (or controller) the skin deforms.
    std::string source;
    // ScopeIDs of the joint nodes, in joint order.
    std::vector<std::string> joints;
    // One per joint, column-major; missing ones are written as identity.
    std::vector<std::array<float, 16>> inverseBindMatrices;
    std::array<float, 16> bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // 1 to 4.
    uint8_t influencesPerVertex = 4;
    // One per source vertex, in vertex order.
    std::vector<BdaeSkinVertex> vertices;
    // Per-joint boxes in the joint's space (min xyz, max xyz); empty = none.
    std::vector<std::array<float, 6>> jointBoxes;
    // The source mesh buffers' vertex ranges (first vertex, vertex count), in
    // buffer order; the influence lists are made from them. Empty: one
    // buffer over every vertex.
    std::vector<std::array<uint32_t, 2>> bufferRanges;
    // Write an influence block that holds no lists (first word 0).
    bool noInfluenceLists = false;
};

// Binds (Controller, name) for each skin and publishes the controller table.
// False with `error` for a skin whose joint indexes leave its joint table or
// whose influence count is not 1 to 4.
bool writeSkins(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins,
                std::string* error = nullptr);
// The whole controller table: the skins, then the selectors.
bool writeControllers(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins,
                      const std::vector<BdaeLodSelector>& selectors, std::string* error = nullptr);
// The same with morph controllers (bdae_morph.h) between skins and selectors.
bool writeControllers(BdaeSceneWriter& writer, const std::vector<BdaeSkin>& skins,
                      const std::vector<BdaeMorph>& morphs,
                      const std::vector<BdaeLodSelector>& selectors, std::string* error = nullptr);

}  // namespace kqtools
