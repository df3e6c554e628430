// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Camera animation lists: the shipped form, every attribute form the reader
// tells apart, a file without "." and a list that is not XML.
void cameraAnimListSeeds() {
    seed("camanim-shipped",
         std::string("<CameraAnimList><anim file=\"camera_ground_fight_finishmove01_a1.bdae\" "
                     "need_convert=\"true\" anchor_x=\"0\" anchor_y=\"0\" "
                     "anchor_z=\"40\"/></CameraAnimList>"));
    seed("camanim-forms",
         std::string("<l><a file=\"a.bdae\" need_convert=\"True\" anchor_x=\"nan\" "
                     "anchor_y=\"-INFINITY\" anchor_z=\"1e999\"/><b file=\"nodot\" "
                     "anchor_x=\"abc\"/><c/><d file=\"\" anchor_z=\" 1\"/></l>"));
    seed("camanim-broken", std::string("<l><a file=\"a.bdae\""));
    seed("camanim-event", std::string("smstart_2147483647_x"));
}

}  // namespace

std::span<const Target> gameCameraSeeds() {
    static const Target targets[] = {
        {"fuzz_camera_anim_list", cameraAnimListSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
