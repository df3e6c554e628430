// The readable form of modular skinned meshes (see bdae_compile_main.cpp for
// the syntax).
#pragma once

#include <vector>

#include "bdae_source_reader.h"
#include "kqtools/bdae_modular.h"
#include "kqtools/bdae_nodes.h"

namespace kqtools::source {

// The id kind modular meshes are defined under.
constexpr const char* kModularMeshKind = "modular_mesh";

// Reads one <modular_mesh> element into `out` and defines its id; false
// with the reader's fault otherwise.
bool parseModularMesh(Reader& reader, const Element& element, BdaeModularMesh& out);
// Reads an <instance_modular_mesh url="#id"/> of a node.
bool parseModularInstance(Reader& reader, const Element& element, BdaeInstance& out);
// Gives every variant's bound materials their place in `materials`.
void indexModularMaterials(std::vector<BdaeModularMesh>& meshes,
                           const std::vector<std::string>& materialIds);

}  // namespace kqtools::source
