// effect_pack_compile SOURCE OUTPUT
//
// Compiles a readable source of particle effects into an effect pack
// ("effects.bin"). Faults go to stderr, exit status 1; nothing is written
// then.
//
// The source language: XML, read with the engine's own XML reader. Every
// element and attribute below is all there is; anything else is refused.
// Numbers are separated by spaces; integers may be written 0x... in
// hexadecimal. Flags are 0 or 1. An attribute left out keeps the default the
// game's particle system has.
//
// <effects version="0x20006..0x20015">       the pack version (default 0x20015)
//   <effect name=>                           one effect; a later name replaces
//                                            an earlier one in the game
//     <system name=                          a leading digit 0-2 is the detail
//                                            level below which it is dropped
//             material_path= material=       scene file and effect, or a
//                                            built-in renderer's name alone
//             technique= technique_index=    by name (0x20013 on) or index
//             texture=                       the texture (packs before 0x20009)
//             screen_mask=                   parameters taking the screen image
//             emitter="point|box|sphere|ring|cylinder"
//             emitter_values="..."           the shape's record: point x y z;
//                                            box centre and size (6); sphere
//                                            centre, radii (5); ring centre,
//                                            radii, angles (8); cylinder
//                                            centre, radii, height (6)
//             scene=                         attached scene file (0x2000D on)
//             world_space= direction="x y z" speed_variation= rate="min max"
//             duration="min max" pause="min max" delay=   ms, -1 not set
//             spread="x y z" interpolate= reserved=
//             billboard="0-6" axis= size="w h" angles="x y z" size_variation=
//             color_min="r g b a" color_max="r g b a"
//             lifetime="min max" start_angle="min max"
//             sprite="columns rows cycle"    an animated sprite sheet
//             align= layer= mesh= anchored=> anchored: the size track grows
//                                            quads from the particle
//       <param name= kind= type= texture= int= float=/>   material parameters
//       <layer coords="6 numbers" atlas="6 numbers"/>     replace the one default layer
//       <cue name= values="a b c" flag=/>
//       <track kind="color|size|velocity|follow0|follow1|follow2">
//         <key t= v="..."/>                  4, 2, 3 or 1 values
//       </track>
//       <attraction point= speed= attract= affect="x y z" window="0..1 0..1"/>
//       <force force="x y z" window="percent percent"/>
//       <orbit pivot= min="x y z" max="x y z" window=/>
//       <spin speed="min max" window=/>
//     </system>
//   </effect>
// </effects>
#include <cstdio>
#include <string>

#include "kqtools/binary_writer.h"
#include "kqtools/effect_pack_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: effect_pack_compile SOURCE OUTPUT\n");
        return 1;
    }
    std::string text;
    if (!kqtools::ReadSourceText("effect_pack_compile", argv[1], text)) {
        return 1;
    }
    kqtools::EffectPack pack;
    std::string error;
    if (!kqtools::ParseEffectPackSource(text, pack, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return kqtools::WriteFileBytes(argv[2], kqtools::BuildEffectPack(pack)) ? 0 : 1;
}
