// The readable form of a morph controller (see bdae_compile_main.cpp for the
// syntax).
#pragma once

#include "bdae_source_reader.h"
#include "kqtools/bdae_morph.h"

namespace kqtools::source {

// Reads one <morph> element into `out` and defines its id as a controller;
// false with the reader's fault otherwise.
bool parseMorph(Reader& reader, const Element& element, BdaeMorph& out);

}  // namespace kqtools::source
