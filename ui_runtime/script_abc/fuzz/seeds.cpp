// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

std::span<const Target> uiRuntimeScriptAbcSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_abc", uiAbcSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
