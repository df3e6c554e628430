// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>
#include <vector>

#include "ground_range_lod_selector.h"
#include "seed_output.h"
#include "vertix/io/write_file.h"

namespace fuzz_seeds {

namespace {

// A selector's record as the engine writes it, straight into the seed file.
void selectorSeed(const std::string& name, const std::vector<float>& ranges,
                  const std::vector<float>& hysteresis, const std::string& selectorName) {
    CGroundRangeLodSelector selector(ranges, hysteresis);
    selector.setName(selectorName.c_str());
    const std::string path = gOut + "/" + name;
    vertix::Ref<vertix::io::IWriteFile> file = vertix::io::createWriteFile(path.c_str(), false, false);
    gOk = gOk && file != nullptr && selector.write(file.get());
}

// Two ranges with their hysteresis (the target's cameras fall near, between
// and past them), a selector with no range, and one at the ends of the
// record's ranges: 255 ranges and a name of 65,535 bytes.
void lodSelectorSeeds() {
    selectorSeed("tower.lod", {50, 100}, {5, 10}, "tower");
    selectorSeed("no-ranges.lod", {}, {}, "flat");
    std::vector<float> ranges;
    std::vector<float> hysteresis;
    for (int i = 1; i <= 255; ++i) {
        ranges.push_back(float(i) * 20.0f);
        hysteresis.push_back(float(i % 7));
    }
    selectorSeed("most.lod", ranges, hysteresis, std::string(0xFFFF, 'n'));
}

}  // namespace

std::span<const Target> gameEnginehooksSeeds() {
    static const Target targets[] = {
        {"fuzz_lod_selector_record", lodSelectorSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
