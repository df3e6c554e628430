// The readable source of a scene file: an XML text, read with the engine's own
// XML reader, that `parseBdaeSource` turns into a `BdaeScene` for
// `writeBdaeScene`. The demo's scenes are written in it (content/demo) and the
// build compiles them with tools/bdae_compile. The language is described in
// bdae_compile's header comment (source/bdae_compile_main.cpp).
//
// Errors name the source, the path of elements down to the fault (each
// element with its id or name where it has one) and the fault itself:
//   scene.xml: <bdae>/<geometry id="cube">/<stream>: bad number "1.x" in "values"
// The first fault ends the parse; nothing of a refused source is kept.
#pragma once

#include <string>

#include "kqtools/bdae_scene.h"

namespace kqtools {

// Parses `text` (named `sourceName` in errors) into `scene`. False with
// `error` for any fault: an unknown element or attribute, a missing required
// attribute, a bad number or keyword, a duplicate id, or a reference to a
// record the source does not hold.
bool parseBdaeSource(const std::string& text, const std::string& sourceName, BdaeScene& scene,
                     std::string* error = nullptr);

// The same for a file on disk.
bool readBdaeSourceFile(const std::string& path, BdaeScene& scene, std::string* error = nullptr);

}  // namespace kqtools
