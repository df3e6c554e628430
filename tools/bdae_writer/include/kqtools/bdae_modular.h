// Writer of modular skinned meshes: characters assembled from exchangeable
// parts. A node instance of kind 13 (BdaeInstanceKind::ModularSkinnedMesh)
// names one BdaeModularMesh by id; its entry points straight at the record.
//
// Record layouts, as the reader expects them (offsets in bytes):
//   modular instance (24): +0 module count, +4 rel to the module records,
//     +8 number of further empty module slots, +16 rendering layer.
//   module (24): +0 name, +8 name of the variant shown at first (null: none),
//     +16 variant count, +20 rel to the variant slots.
//   variant slot (8): +0 rel to a controller instance (the 40-byte layout of
//     a node's controller instance, bdae_nodes.h: +8 '#' and the skin
//     controller id, +20 bound-material count, +24 rel to the bound
//     materials), +4 zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// One variant of a module: a skin controller of this file and the materials
// bound to its primitive groups.
struct BdaeModuleVariant {
    std::string controller;
    std::vector<BdaeBoundMaterial> materials;
};

struct BdaeModule {
    std::string name;
    // The variant shown at first: the controller id of one of `variants`
    // (empty: the module shows nothing).
    std::string shown;
    std::vector<BdaeModuleVariant> variants;
};

struct BdaeModularMesh {
    std::string id;
    std::vector<BdaeModule> modules;
    // Module slots past the records, always empty.
    uint32_t extraSlots = 0;
    uint32_t renderingLayer = 0;
};

// The record name a kind-13 instance entry points at.
std::string bdaeModularRecordName(const std::string& id);

// Writes the modular instance records (Other, bdaeModularRecordName(id)),
// their modules, variant slots and controller instances.
void writeModularMeshes(BdaeSceneWriter& writer, const std::vector<BdaeModularMesh>& meshes);

}  // namespace kqtools
