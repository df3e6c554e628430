// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

void uiInflaterSeeds() {
    // The mode byte, then the compressed body of a "CWS" movie.
    const Bytes movie = uiMovie("CWS");
    for (uint8_t mode = 0; mode < 8; ++mode) {
        Bytes input = {mode};
        if (movie.size() > 8) {
            input.insert(input.end(), movie.begin() + 8, movie.end());
        }
        seed("inflater-mode" + std::to_string(mode), input);
    }
}

void uiUtf8Seeds() {
    const char* const texts[] = {
        "plain ascii, with a comma",
        "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80",
        "\xc3\x28 \xe0\x80\x80 \xed\xa0\x80 \xef\xbf\xbf",
        "\xf8\x88\x80\x80\x80 \xfc\x84\x80\x80\x80\x80",
        "cut \xe2\x82",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("utf8-" + std::to_string(index++), std::string(text));
    }
}

}  // namespace

std::span<const Target> uiRuntimeScriptCoreSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_inflater", uiInflaterSeeds},
        {"fuzz_ui_utf8", uiUtf8Seeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
