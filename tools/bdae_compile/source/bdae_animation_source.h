// The readable form of a file's keyed animation: channels that animate a
// node's rotation, position or scale, or a material's parameter, from keys
// (see bdae_compile_main.cpp for the syntax).
#pragma once

#include "bdae_source_reader.h"
#include "kqtools/bdae_scene.h"

namespace kqtools::source {

// Reads an <animation> element: its channels join the scene's animation,
// their key times and values into the scene's one key-data block. False with
// the reader's fault otherwise.
bool parseAnimation(Reader& reader, const Element& element, BdaeScene& scene);

// Once the whole source is read: a file with channels but no <clip_library>
// gets a timeline from its first to its last key, so that a player has a
// range to play.
void finishAnimation(BdaeScene& scene);

}  // namespace kqtools::source
