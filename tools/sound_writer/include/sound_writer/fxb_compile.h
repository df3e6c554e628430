// The reverb's preset text compiled into a bank (tools/fxb_compile and
// tools/audio_pack share it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

// False with a message naming the file and line.
bool CompileFxb(const std::string& sourcePath, std::vector<uint8_t>* bank, std::string* error);

}  // namespace sound_writer
