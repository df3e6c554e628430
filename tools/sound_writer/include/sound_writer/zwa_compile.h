// Ambience packs from readable sources (tools/zwa_compile and tools/audio_pack
// share it). One statement a line, "#" starts a comment:
//
//   version v3.0.0                 or v2.0.0 (distances per ambience)
//   ambience NAME LOOP HISTORY MINDELAY MAXDELAY [MINDIST MAXDIST]
//                                  LOOP "-" for none; delays in seconds,
//                                  distances in centimetres (v2.0.0 only)
//   sound NAME EXTRADELAY [WEIGHT MINDIST MAXDIST]
//                                  a one-shot of the last ambience; weight
//                                  and distances in v3.0.0 only
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

// False with a message naming the file and line.
bool CompileZwa(const std::string& sourcePath, std::vector<uint8_t>* pack, std::string* error);

}  // namespace sound_writer
