// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Root, directory and file name joined by NUL bytes: mixed separators,
// pieces that would climb out, a deep directory and a long file name.
void platformPathSeeds() {
    const auto path = [](const std::string& root, const std::string& directory,
                         const std::string& file) {
        return root + std::string(1, '\0') + directory + std::string(1, '\0') + file;
    };
    seed("mixed.bin", path("/docs/", "a\\b//c/", "f.data"));
    seed("empty_directory.bin", path("/docs/", "", "filesConfig.dat"));
    seed("climbing.bin", path("/docs/", "a/../..", "x"));
    seed("file_separator.bin", path("/docs/", "a", "b/../c"));
    // Past the longest path (4,096 bytes) and file name (255) the system
    // takes; the composer has no limit of its own, and larger seeds only
    // made every input mutated from them slower.
    std::string deep;
    for (int i = 0; i < 2100; ++i) deep += "d/";
    seed("deep.bin", path("/docs/", deep, "f"));
    seed("long_name.bin", path("/docs/", "a", std::string(4097, 'n')));
}

}  // namespace

std::span<const Target> platformBaseSeeds() {
    static const Target targets[] = {
        {"fuzz_platform_paths", platformPathSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
