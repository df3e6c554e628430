// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Effect definitions: every key of a spark and a scene-file effect, a
// binding chain that comes back to itself, hazard and distance extremes, and
// a file that is not XML.
void effectDefinitionSeeds() {
    seed("sp-keys",
         std::string("<attributes><group name=\"smoke\"><string name=\"QJ_Name\" "
                     "value=\"smoke_a\"/><int name=\"QJ_Loop\" value=\"1\"/><int "
                     "name=\"RemoveLevel\" value=\"1\"/><int name=\"FarHide\" "
                     "value=\"30\"/><int name=\"RangeType\" value=\"1\"/><int "
                     "name=\"RangeRadius\" value=\"130\"/><int name=\"DamageType\" "
                     "value=\"2\"/><bool name=\"UseForBossMission\" value=\"true\"/><string "
                     "name=\"QJ_Sfx\" value=\"sfx_smoke\"/><int name=\"QJ_SoundActiveDis\" "
                     "value=\"2500\"/><vector3d name=\"MinEdge\" value=\"-50,-50,0\"/><vector3d "
                     "name=\"MaxEdge\" value=\"50,50,300\"/><string name=\"BindEffect\" "
                     "value=\"ring.bdae\"/></group><group name=\"ring.bdae\"><bool "
                     "name=\"ClipOff\" value=\"true\"/><int name=\"RenderLayer\" "
                     "value=\"3\"/><string name=\"BindEffect\" value=\"spark\"/></group><group "
                     "name=\"spark\"><string name=\"BindEffect\" "
                     "value=\"smoke\"/></group></attributes>"));
    seed("sp-extremes",
         std::string("<attributes><group name=\"a.bdae\"><int name=\"FarHide\" "
                     "value=\"2147483647\"/><int name=\"RemoveLevel\" "
                     "value=\"-2147483648\"/><int name=\"RangeRadius\" "
                     "value=\"2147483647\"/><int name=\"RangeType\" value=\"1\"/><int "
                     "name=\"DamageType\" value=\"1\"/></group><group name=\".bdae\"/><group "
                     "name=\"\"/></attributes>"));
    seed("sp-broken", std::string("<attributes><group name=\"x\"><int name=\"FarHide\""));
}

}  // namespace

std::span<const Target> gameRenderingVisualSeeds() {
    static const Target targets[] = {
        {"fuzz_effect_definitions", effectDefinitionSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
