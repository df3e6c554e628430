// Writer of the reverb's preset banks (".fxb", the VST 2 bank layout,
// big-endian), and the readable preset text that tools/fxb_compile turns
// into one. The layout's numbers come from the reverb's own header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hq_reverb/hq_reverb.h"

namespace sound_writer {

// One program as the bank stores it: its name and the 15 bank values.
struct FxbProgram {
    std::string name;
    float values[15] = {};
};

// The bank values of a preset in the reverb's own units (the inverse of the
// reader's conversions; the limit flag becomes 0 or 1).
FxbProgram ProgramOfPreset(const sonmo::HqReverbPreset& preset);

struct FxbOptions {
    uint32_t version = 1;
    uint32_t pluginVersion = 1;
    uint32_t parameterCount = 15;
    // A program count other than the programs written (-1: theirs).
    int64_t claimedCount = -1;
};
std::vector<uint8_t> WriteFxb(const std::vector<FxbProgram>& programs,
                              const FxbOptions& options = {});

// Presets from readable text: "preset NAME" starts one, then "KEY VALUE"
// lines in the preset's units (keys as the reverb's dump spells them, and
// "decay_hf_limit 0|1"); "#" starts a comment. False with a message naming
// the line for anything else.
bool ParsePresetText(const std::string& text, std::vector<sonmo::HqReverbPreset>* presets,
                     std::string* error);

}  // namespace sound_writer
