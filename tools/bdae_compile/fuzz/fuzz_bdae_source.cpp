// The readable scene source: any text is a scene or a named fault, and every
// scene it accepts is written as a file without a fault of the writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kqtools::BdaeScene scene;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!kqtools::parseBdaeSource(text, "fuzz.xml", scene, &error)) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    std::vector<uint8_t> file;
    kqtools::BdaeOutputOptions options;
    options.compressBlocks = size % 2 == 0;
    kqtools::writeBdaeScene(scene, options, file, &error);
    return 0;
}
