// Vehicle-sound packages from readable sources (tools/zwvs_compile and
// tools/audio_pack share it). One statement a line, "#" starts a comment:
//
//   version 0.1.0
//   segment ID RATE MODE GAIN | SOX-SYNTHESIS      16-bit mono raw PCM made by
//                                                  sox -R -D (repeatable);
//                                                  MODE 0 stream, 1 memory, 2 decode whole
//   configuration ID NAME MINRPM MAXRPM NEUTRAL FIRST LOADLEAK RPMSCALE
//   layer ID NAME VOLUME
//   envelope NAME rpm|load volume|pitch X:Y[:CURVE] ...   (to the last layer)
//   sound NAME LAYER SEGMENT BASE LOW HIGH FADEINEND FADEOUTSTART
//         INCURVE OUTCURVE VOLUME LOOP REWIND FOLLOWS
//   startup ID NAME VOLUME LENGTH
//   eventsound NAME EVENT SEGMENT LOOP
//   extra KIND VALUE
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

// False with a message naming the file and line.
bool CompileZwvs(const std::string& sourcePath, const std::string& workFolder,
                 std::vector<uint8_t>* package, std::string* error);

}  // namespace sound_writer
