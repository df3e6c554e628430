// The readable forms of level-of-detail selectors and of the two
// level-of-detail instances of nodes (see bdae_compile_main.cpp for the
// syntax).
#pragma once

#include <functional>

#include "bdae_source_reader.h"
#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_nodes.h"

namespace kqtools::source {

// Reads a node element (the caller's own node syntax) into a node.
using NodeParser = std::function<bool(const Element&, BdaeNode&)>;
// Reads a level instance (<instance_geometry> or <instance_controller>).
using InstanceParser = std::function<bool(const Element&, BdaeInstance&)>;

// Reads one <lod_selector> element into `out` and defines its id as a
// controller; false with the reader's fault otherwise.
bool parseLodSelector(Reader& reader, const Element& element, BdaeLodSelector& out);

// Reads an <instance_lod_mesh> or <instance_lod_tree> element of a node.
bool parseLodInstance(Reader& reader, const Element& element, const NodeParser& node,
                      const InstanceParser& level, BdaeInstance& out);

}  // namespace kqtools::source
