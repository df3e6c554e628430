// The readable form of a parametric controller (see bdae_compile_main.cpp for
// the syntax), for the element that holds an animation set's controllers.
#pragma once

#include "bdae_source_reader.h"
#include "kqtools/bdae_parametric.h"

namespace kqtools::source {

// Reads one <parametric_controller> element into `out`; false with the
// reader's fault otherwise.
bool parseParametricController(Reader& reader, const Element& element,
                               BdaeParametricController& out);

}  // namespace kqtools::source
