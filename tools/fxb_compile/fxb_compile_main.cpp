// fxb_compile: turns the reverb's readable presets into a VST 2 bank.
//
//   fxb_compile PRESETS.fxb.txt OUT.fxb
//
// The text holds "preset NAME" lines (at most 28 characters), each followed
// by "KEY VALUE" lines in the reverb's units: density, diffusion, gain_hf,
// hf_reference (Hz), decay_time (s), decay_hf_ratio, decay_hf_limit (0 or
// 1), air_absorbtion_gain_hf, gain, early_reflection_gain,
// early_reflection_delay (s), late_reverb_gain, late_reverb_delay (s),
// dry_gain, wet_gain. "#" starts a comment; a value left out keeps the
// reverb's default. The bank stores each value as the reader's conversion
// inverted (for example hf_reference as log2(Hz / 750) / 5).
#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/fxb_compile.h"

int main(int argc, char** argv) {
    return sound_writer::RunCompileProgram(argc, argv, 2, "fxb_compile", "PRESETS.fxb.txt OUT.fxb",
                                           [argv](std::vector<uint8_t>* out, std::string* error) {
                                               return sound_writer::CompileFxb(argv[1], out, error);
                                           });
}
