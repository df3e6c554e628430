// Runs one of Debian's sound tools (sox, oggenc, mpcenc) with an argument
// vector: no shell ever reads the arguments, so names and numbers from a
// manifest cannot change what runs.
#pragma once

#include <string>
#include <vector>

namespace sound_writer {

// True when the program ran and exited 0.
bool RunTool(const std::vector<std::string>& arguments);

}  // namespace sound_writer
