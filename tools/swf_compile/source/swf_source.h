// The readable movie source compiled by swf_compile (its syntax is described
// in swf_compile_main.cpp).
#pragma once

#include <string>

#include "kqtools/swf_writer.h"

namespace kqtools {

// Compiles XML source text; assembly files named by <action file=> are
// read relative to `baseDir`. False with `error` set on any fault.
bool compileSwfSource(const std::string& xml, const std::string& baseDir, Bytes& out,
                      std::string& error);

}  // namespace kqtools
