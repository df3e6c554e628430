// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/fnt_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Bitmap fonts from fnt_compile's writer, preloaded (0) and read glyph by
// glyph (1), and each damaged form the reader refuses.
void uiFntSeeds() {
    const Bytes sample = kqtools::writeFnt(kqtools::sampleFnt());
    for (uint8_t mode : {0, 1}) {
        Bytes input = {mode};
        input.insert(input.end(), sample.begin(), sample.end());
        seed("sample-" + std::to_string(mode), input);
    }
    for (const std::string& kind : kqtools::malformedFntKinds()) {
        Bytes bytes;
        kqtools::malformedFnt(kind, bytes);
        Bytes input = {0};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seed("malformed-" + kind, input);
    }
}

}  // namespace

std::span<const Target> uiRuntimeScriptFontsSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_fnt", uiFntSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
