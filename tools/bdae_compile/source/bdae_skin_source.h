// The readable form of a skin controller (see bdae_compile_main.cpp for the
// syntax).
#pragma once

#include "bdae_source_reader.h"
#include "kqtools/bdae_skin.h"

namespace kqtools::source {

// Reads one <skin> element into `out` and defines its id as a controller;
// false with the reader's fault otherwise.
bool parseSkin(Reader& reader, const Element& element, BdaeSkin& out);

}  // namespace kqtools::source
