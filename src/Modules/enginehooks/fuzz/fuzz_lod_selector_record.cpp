// Reads a ground-distance LOD selector's record from arbitrary bytes and
// chooses levels with whatever it kept.
#include <cstddef>
#include <cstdint>

#include "ground_range_lod_selector.h"
#include "vertix/io/read_file.h"

// Sets the level cap and height level on a selector without ranges, lets the input overwrite what
// it can, and then queries it without looking at how the read ended. Three camera positions,
// current levels 0 to 3 and two values of the last argument give 24 choices per input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.lod", false);
    CGroundRangeLodSelector selector({}, {});
    selector.LevelCap = 2;
    selector.HeightLevel = 1;
    selector.read(file.get());
    const vertix::core::aabbox3df box(vertix::core::vector3df(0, 0, 0),
                                      vertix::core::vector3df(10, 10, 20));
    const vertix::core::vector3df cameras[] = {{5, 5, 5}, {60, 5, 0}, {500, 500, 50000}};
    // Being volatile, the sum must really be stored, so the compiler cannot drop the calls as
    // unused.
    volatile uint32_t sink = 0;
    for (const vertix::core::vector3df& camera : cameras) {
        for (uint32_t current = 0; current < 4; ++current) {
            sink = sink + selector.chooseLevel(&camera, box, current, -1.0f) +
                   selector.chooseLevel(&camera, box, current, 2500.0f);
        }
    }
    return 0;
}
