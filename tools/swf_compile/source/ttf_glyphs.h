// Glyph outlines of a TrueType file turned into a movie font's shape records
// through FreeType: the em is 1024 units (DefineFont2) or 20480 (DefineFont3),
// y points down, and each contour starts with a move that selects fill 1.
#pragma once

#include <string>
#include <vector>

#include "kqtools/font_writer.h"

namespace kqtools {

// Fills the font's glyphs, codes and layout (ascent, descent, advances in
// the font's em, bounds) for the characters, in their order. False with
// `error` set when the file cannot be read or a character has no glyph.
bool ttfGlyphs(const std::string& path, const std::u32string& characters, bool twentieths,
               SwfFontBits& font, std::string& error);

}  // namespace kqtools
