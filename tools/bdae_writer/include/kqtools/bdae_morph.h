// Writer of a scene file's morph controllers (controller kind 1): each
// morph's on-demand block. Their 24-byte controller entries are laid out by
// writeControllers (bdae_skin.h), the controller table's one writer.
//
// Morph block layout (offsets from its start; "rel" a 32-bit offset counted
// from the field itself, pointers 8-byte fields relocated at load):
//   +0 pointer -> "#" + base geometry (or controller) name, +8 u32 method
//   (0: the base weighs 1 minus the target weights, else 1), +12 8 bytes 0,
//   +20 u32 target count n, +24 rel -> n 8-byte geometry-table indexes,
//   +28 u32 0, +32 rel -> n f32 default weights.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_writer.h"

namespace kqtools {

constexpr uint32_t kMorphControllerKind = 1;

struct BdaeMorph {
    // The controller's name (what instances and weight tracks refer to).
    std::string name;
    // The geometry (or controller) the morph starts from.
    std::string source;
    uint32_t method = 0;
    // Indexes of the target geometries in the geometry table.
    std::vector<uint64_t> targets;
    // Or their names: when given, writeBdaeScene makes `targets` from them
    // (their places in the scene's geometry list).
    std::vector<std::string> targetGeometries;
    // One per target; missing ones are 0.
    std::vector<float> weights;
    // Damaged files for tests: a stored target count other than the
    // targets', or a weights offset other than the real one.
    std::optional<uint32_t> storedTargetCount;
    std::optional<int32_t> storedWeightsOffset;
};

// `targets` from `targetGeometries` and the geometry names in table order;
// false with `error` for a name that is not among them.
bool resolveMorphTargets(BdaeMorph& morph, const std::vector<std::string>& geometryNames,
                         std::string* error);

// The morph's block, added to the builder; answers its block index.
uint32_t addMorphBlock(BdaeBuilder& builder, const BdaeMorph& morph);

// For writeControllers: the morphs' controller entries at the current
// position (each bound as (Controller, name)); answers the labels their
// block descriptors must be bound to by writeMorphDescriptors.
std::vector<BdaeBuilder::Label> writeMorphEntries(BdaeSceneWriter& writer,
                                                  const std::vector<BdaeMorph>& morphs);
void writeMorphDescriptors(BdaeSceneWriter& writer, const std::vector<BdaeMorph>& morphs,
                           const std::vector<BdaeBuilder::Label>& descriptors);

}  // namespace kqtools
