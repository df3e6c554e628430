// Compiles readable native music into a ".zwn" container. One statement a
// line ("#" starts a comment; names are single words):
//
//   format pcm|ima|ms|mpc RATE CHANNELS [BLOCKALIGN]
//   segment NAME | SOX-SYNTHESIS            the segment's audio, made by sox
//   cue SEGMENT TYPE FRAME                   type 2 makes FRAME the exit point
//   playlist NAME MODE LOOPS
//   group PLAYLIST sequential|random PASSES PLAYS NOREPEAT
//   element PLAYLIST GROUP SEGMENT STARTATZERO PLAYSTAIL LOOPS WEIGHT
//   state NAME PLAYLIST
//   rule NAME SYNC TYPE TARGETSTARTATZERO SOURCEPLAYSTAIL FADEIN ANCHOR FADEOUT DELAY
//   transition FROM TO RULE [reset]
//
// Groups are numbered per playlist in the order written, as are elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

// False, with `error` naming the line, when the text is not valid or a tool fails.
bool CompileZown(const std::string& source, const std::string& workFolder,
                 std::vector<uint8_t>* out, std::string* error);

}  // namespace sound_writer
