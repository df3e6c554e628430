// Fuzzes the technique-maps reader: the XML walk, reference resolution and
// the compiled block, then a table built from whatever loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/technique_maps.h"

// Input that fails to load ends the run early; otherwise the maps build a table for a fixed target
// of four bases, which is then queried inside and just outside its map range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    core::SConstString::TPool::initHeap();
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.xml", false));
    Ref<video::CTechniqueMaps> maps = video::CTechniqueMaps::load(file.get());
    if (maps == nullptr) {
        return 0;
    }
    // Position is the base index for both callbacks, so baseCount and the search bound change with
    // this list; being static, it needs no lambda capture.
    static const char* const kBases[] = {"Lit", "Unlit", "DepthOnly", "A*"};
    video::STechniqueMapTarget target;
    target.name = "CharHero";
    target.baseCount = 4;
    target.baseName = [](uint32_t b) { return kBases[b]; };
    target.baseIndex = [](const char* name) -> uint8_t {
        for (uint8_t b = 0; b < 4; ++b) {
            if (std::string(kBases[b]) == name) {
                return b;
            }
        }
        return 255;
    };
    auto table = maps->buildTable(target);
    if (table != nullptr) {
        // With 3 maps this tries -1 to 3; without the signed cast, -1 would compare as a huge
        // unsigned value and the loop would not run.
        for (int32_t map = -1; map <= static_cast<int32_t>(maps->getMapCount()); ++map) {
            for (uint32_t group = 0; group < 4; ++group) {
                table->remap(map, static_cast<uint8_t>(group), 0x0B, 2);
            }
        }
    }
    return 0;
}
