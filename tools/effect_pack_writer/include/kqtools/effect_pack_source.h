// The readable source of particle effect packs; its syntax is described in
// effect_pack_compile_main.cpp.
#pragma once

#include <string>

#include "kqtools/effect_pack_writer.h"

namespace kqtools {

// Reads a whole source; false with a message naming the element at fault.
bool ParseEffectPackSource(const std::string& text, EffectPack& out, std::string& error);

}  // namespace kqtools
