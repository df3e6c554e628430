// The readable form of a file's clip library and of its animation sets (see
// bdae_compile_main.cpp for the syntax).
#pragma once

#include <vector>

#include "bdae_source_reader.h"
#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_scene.h"

namespace kqtools::source {

// The clips of one <clip_library> element and the whole timeline it gives.
struct ClipLibrarySource {
    std::vector<BdaeClip> clips;
    int32_t start = 0;
    int32_t end = 0;
};

// Reads a <clip_library> element; false with the reader's fault otherwise.
bool parseClipLibrary(Reader& reader, const Element& element, ClipLibrarySource& out);

// Reads an <animation_set> element with its libraries, packages and
// parametric controllers; false with the reader's fault otherwise.
bool parseAnimationSet(Reader& reader, const Element& element, BdaeAnimationSet& out);

// Reads an <animation_events> element: its events grouped by time, keys in
// time order; false with the reader's fault otherwise.
bool parseAnimationEvents(Reader& reader, const Element& element, BdaeEventBlock& out);

// A top-level <clip_library> (one per source), <animation_events> (one per
// source) or <animation_set> element into the scene; false with the reader's
// fault otherwise.
bool parseAnimationElement(Reader& reader, const Element& element, BdaeScene& scene);

}  // namespace kqtools::source
