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
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/fxb_compile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fxb_compile PRESETS.fxb.txt OUT.fxb\n");
        return 2;
    }
    std::vector<uint8_t> bank;
    std::string error;
    if (!sound_writer::CompileFxb(argv[1], &bank, &error)) {
        std::fprintf(stderr, "fxb_compile: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[2], bank)) {
        std::fprintf(stderr, "fxb_compile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
