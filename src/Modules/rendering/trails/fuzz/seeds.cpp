// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <fstream>
#include <iterator>
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Trail table: the demo's "BC.xml", and groups at the edges of what a
// trail holds (no room, more points than the budget, empty and enormous
// atlases, tilings, ramps and animation speeds).
void bcTableSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/BC.xml", std::ios::binary);
    seed("demo-BC", std::string(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()));
    const std::string material = "<string name=\"BCP_Material\" value=\"MTL(B, t.bdae)\"/>";
    seed("edges",
         "<attributes><group name=\"none\">" + material +
             "<int name=\"BCP_MaxPointCount\" value=\"0\"/></group>"
             "<group name=\"many\">" + material +
             "<int name=\"BCP_MaxPointCount\" value=\"100000\"/>"
             "<int name=\"BCP_Interpolated\" value=\"1\"/>"
             "<float name=\"BCP_Length\" value=\"1e30\"/></group>"
             "<group name=\"atlas\">" + material +
             "<vector2d name=\"BCP_TextureAtlasInfo\" value=\"0,-3\"/>"
             "<int name=\"BCP_TextureAnimSpeed\" value=\"2147483647\"/>"
             "<vector2d name=\"BCP_Tiling\" value=\"3e38,-3e38\"/>"
             "<vector2d name=\"BCP_AlphaScale\" value=\"1e9,-1e9\"/>"
             "<vector4d name=\"BCP_TextureRange\" value=\"0,0,1,1\"/></group>"
             "<group name=\"multi\">" + material +
             "<int name=\"BCP_MultiPointTrace\" value=\"1\"/>"
             "<int name=\"BCP_Interpolated\" value=\"1\"/>"
             "<int name=\"BCP_FixedSize\" value=\"1\"/>"
             "<string name=\"BCP_MaterialParamDesc\" value=\"PARAM(C|vector4d(1,1,1,1))\"/>"
             "<string name=\"BCP_RenderLayer\" value=\"ESNL_NONE\"/></group></attributes>");
}

}  // namespace

std::span<const Target> gameRenderingTrailsSeeds() {
    static const Target targets[] = {
        {"fuzz_bc_table", bcTableSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
