// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Number texts as scripts hand them over: the forms strtod takes, and the
// ones it takes only in part.
void uiNumberTextSeeds() {
    const char* const texts[] = {" 12",       "0x1A",  "12 ",      "",     "1e21",
                                 "-Infinity", "nan",   "0.1",      "12px", "+.5e-3",
                                 "0x",        "1e999", "4.9e-324", "-0",   "\t\n7"};
    int index = 0;
    for (const char* text : texts) {
        seed("number-" + std::to_string(index++), std::string(text));
    }
}

}  // namespace

std::span<const Target> uiRuntimeScriptObjectsSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_number_text", uiNumberTextSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
