// bdae_compile [--zip] [--quantized] [--compress] SOURCE OUTPUT
//
// Compiles a readable scene source into a binary scene file (".bdae"):
//   --zip        the zip container holding both variants (quantised and not);
//                otherwise a bare image of one variant
//   --quantized  the bare image is the quantised variant
//   --compress   the on-demand blocks (mesh data) are stored zlib-compressed
// The output is written beside its final name and renamed into place, so a
// failed run never leaves a partial file. Faults go to stderr, exit status 1.
//
// The source language: XML, read with the engine's own XML reader. Every
// element and attribute below is all there is; anything else is refused, as
// is a reference "#id" to an id the source does not hold (except, where
// noted, into another file). Numbers are separated by spaces or commas;
// unsigned values may be written 0x... in hexadecimal.
//
// <bdae up_axis="x|y|z" dependency="PATH" dependency_file="BOOL">
//   <image id= file=/>
//   <effect id= name=>                           name defaults to the id
//     <fixed_function|programmable technique_flag=>
//       <param name= type= count= shader_type= dimensions=>VALUES</param>
//       <technique name= word=>
//         <pass alpha_test= compare= fixed_key=>
//           <vertex|fragment shader= options=>
//             <define name= value=/>
//             <bind shader_parameter= parameter=/>   a <param> of the profile, by name
//             <bind_global shader_parameter= global=/>
//           </vertex|fragment>
//           <render_state>15 or 16 WORDS</render_state>
//           <varying name=/> <semantic name=/>
//           <fixed_state>UP TO 132 BYTES</fixed_state>
//         </pass>
//         A pass of <fixed_function> holds no stages; instead:
//         <pass>
//           <vertex_state color_material= normalize= shade_model= two_side=
//                         light_count= fog_mode= fog_hint= tex_gen0..tex_gen3=
//                         color_gen=/>                  or the word as fixed_key=
//           <pixel_state alpha_test= alpha_func= active_units="0-7"
//                        clip_planes="PLANE NUMBERS 0-5">  or <fixed_state>
//             <tex_env unit="0-7" mode= rgb_scale= alpha_scale= rgb_combine=
//                      alpha_combine= rgb_source0..2= alpha_source0..2=
//                      rgb_operand0..2= alpha_operand0..2=/>
//           </pixel_state>
//           <bind .../> <bind_global .../>        the fixed shader's parameters
//           <render_state>...</render_state>
//         </pass>
//       </technique>
//     </fixed_function|programmable>
//   </effect>
//   <material id= effect="#effect" file= word=>  with a file, the effect lies
//     <param name= type= count=>VALUES</param>    in that file (unchecked)
//   </material>
//   <geometry id= kind= compressed=>
//     <stream semantic= components="1-4" quantized= disabled=>NUMBERS</stream>
//     <group material= primitive= inputs="STREAM NUMBERS">INDICES</group>
//   </geometry>
//   <light id= type="ambient|point|spot|directional" color1= color2= color3=
//          intensity= attenuation="C L Q" inner_cone= outer_cone= falloff=
//          aspect_ratio= parameters= extra1= extra2= extra3=/>
//   <camera id= projection="perspective|orthographic" fov= (radians) or
//           half_height= aspect= znear= zfar= up= look= target="#node"/>
//           (up and look are local to the camera's node; the engine's free
//           camera aims along look every frame, whatever the target says)
//   <visual_scene id= name= instantiate=>
//     <node id= name= scope_id= position= rotation="X Y Z W" or euler="X Y Z"
//           (degrees, applied x, y, z) scale= visible=>
//       <instance_geometry url="#geometry" file= layer= visible=>
//         <bind_material material="#material" file=/>   one per group, in order
//       </instance_geometry>
//       <instance_light url="#light" layer=/>
//       <instance_camera url="#camera"/>
//       <instance_node url="#node" file=/>
//       <extra>BYTES</extra>
//       <node .../>
//     </node>
//   </visual_scene>
//   <external_file path=/>                        scenes this one includes
//   <binding node="#node" target=/>               target: a node UID of the
//                                                 including scene
//   <node_link node=>                             nodes by name, unchecked
//     <link node= value= flag=/>
//   </node_link>
// </bdae>
//
// Fixed-function states take the engine's own names (case does not matter):
// shade_model Flat, Smooth; fog_mode None, Linear, Exp, Exp2; fog_hint
// Fastest, Nicest, Don't Care; tex_gen None, Simple Sphere Map, Sphere Map;
// color_gen None and the light-driven names of the engine; alpha_func never,
// less, equal, lequal, greater, notequal, gequal, always; mode Modulate,
// Replace, Decal, Blend, Add, Combine; rgb_combine and alpha_combine
// Modulate, Replace, Add, Add Signed, Interpolate, Substract, DOT3 RGB;
// sources Texture, Constant, Previous, Primary Color; operands Source Color,
// 1 - Source Color, Source Alpha, 1 - Source Alpha. What a pass leaves out
// keeps the engine's default (a fixed pass without a pixel state gets the
// engine's default record, every unit modulating).
//
// Parameter types and their VALUES: char, char4, color (bytes; a colour is
// red green blue alpha 0-255), int to int4 (whole numbers), float to float4,
// float2x2, float3x3, float4x4, matrix_texture (five numbers each), colorf
// (numbers); sampler1d, sampler2d, sampler3d, sampler_cube, sampler_rect hold
// <sampler image="#image" wrap_u= wrap_v= wrap_w= mip_filter= min_filter=/>
// elements; light, url and technique hold <text value=/> elements.
// Semantics: position, normal, color0, color1, texcoord0-texcoord12,
// binormal0-binormal3, tangent0-tangent3, weights, joints. Quantised types:
// byte, ubyte, short, ushort, int, uint, float. Primitives: triangles,
// triangle_strip, lines, line_strip, line_loop, points. Colours of lights are
// four bytes; colour 1 is the diffuse (an ambient light's only) colour,
// colours 2 and 3 the ambient and specular ones.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: bdae_compile [--zip] [--quantized] [--compress] SOURCE OUTPUT\n");
    return 2;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            error = temporary + ": cannot be written";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        error = path + ": " + code.message();
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    kqtools::BdaeOutputOptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--zip") == 0) {
            options.zipped = true;
        } else if (std::strcmp(arg, "--quantized") == 0) {
            options.quantized = true;
        } else if (std::strcmp(arg, "--compress") == 0) {
            options.compressBlocks = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "bdae_compile: unknown option %s\n", arg);
            return usage();
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.size() != 2) {
        return usage();
    }
    kqtools::BdaeScene scene;
    std::string error;
    if (!kqtools::readBdaeSourceFile(paths[0], scene, &error)) {
        std::fprintf(stderr, "bdae_compile: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> file;
    if (!kqtools::writeBdaeScene(scene, options, file, &error)) {
        std::fprintf(stderr, "bdae_compile: %s: %s\n", paths[0].c_str(), error.c_str());
        return 1;
    }
    if (!writeFile(paths[1], file, error)) {
        std::fprintf(stderr, "bdae_compile: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
