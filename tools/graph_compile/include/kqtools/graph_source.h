// Compiles the readable source of a behaviour graph (the syntax is described
// in graph_compile_main.cpp) into the structure the graph writer writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/graph_writer.h"

namespace kqtools {

// False with a message naming the line when the source is wrong.
bool CompileGraphSource(const std::string& text, GraphSource& out, std::string& error);

// One condition expression into prefix words; texts given as call arguments
// are added to (or found in) `strings`.
bool CompileCondition(const std::string& expression, std::vector<std::string>& strings,
                      std::vector<int32_t>& words, std::string& error);

}  // namespace kqtools
