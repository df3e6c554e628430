// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <vector>

#include "seed_output.h"
#include "shared_seeds.h"
#include "sound_writer/district_writer.h"

namespace fuzz_seeds {

namespace {

// The demo's mission tension table, the same behind a count of 0x7FFFFFFF,
// and one whose first key claims 2 GB.
void missionAmbienceSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("MissionAmbiant", layout)) {
        return;
    }
    Bytes longKey = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 'k'};
    seed("long_key", longKey);
}

// District zone bitmaps: a 3 x 3 one, one claiming 65535 x 65535 cells, one
// byte short, one without cells, and the widest single row.
void districtBitmapSeeds() {
    seed("three_by_three", sound_writer::WriteDistrictBitmap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 15}));
    seed("huge_claim", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34});
    Bytes shorter = sound_writer::WriteDistrictBitmap(5, 3, std::vector<uint8_t>(15, 9));
    shorter.pop_back();
    seed("short", shorter);
    seed("no_cells", Bytes{0, 0, 9, 0});
    seed("wide_row", sound_writer::WriteDistrictBitmap(65535, 1, std::vector<uint8_t>(65535, 15)));
}

}  // namespace

std::span<const Target> gameSonmoSeeds() {
    static const Target targets[] = {
        {"fuzz_mission_ambience", missionAmbienceSeeds},
        {"fuzz_district_bitmap", districtBitmapSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
