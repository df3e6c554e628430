// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Clip paths as the game and scripts write them.
void uiFindCharacterSeeds() {
    const char* const paths[] = {"a.b", "/a/b",      "..",         "a..b", "btn.hitzone",
                                 "/",   "a.b.a.b.B", "a/b.btn/..", ".a.",  "B"};
    int index = 0;
    for (const char* path : paths) {
        seed("path-" + std::to_string(index++), std::string(path));
    }
}

}  // namespace

std::span<const Target> uiRuntimePlayerSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_find_character", uiFindCharacterSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
