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
//       <instance_controller url="#skin">            a skinned mesh
//         <bind_material material="#material" file=/>   one per group, in order
//       </instance_controller>
//       <instance_coronas url="#coronas">
//         <bind_material material="#material"/>      the last one is used
//       </instance_coronas>
//       <instance_command url="#command"/>
//       <instance_emitter url="#emitter" layer=>     a particle emitter
//         <bind_material material="#material"/>
//         <force_ref url="#node"/>                   a node carrying the
//       </instance_emitter>                          <instance_force>s that
//                                                    act on it, any number
//       <instance_force url="#force"/>
//       <instance_particle_system url="#particle_system" layer=>
//         <bind_material material="#material"/>      one dynamic buffer each
//       </instance_particle_system>
//       <instance_lod_mesh url="#lod_selector">     one level per child,
//         <instance_geometry .../> or <instance_controller .../>   nearest first
//       </instance_lod_mesh>
//       <instance_lod_tree url="#selector" file=>   a level-of-detail tree; its
//                                                 selector lies in `file`
//         <node .../>                             the tree's own node: the
//                                                 whole tree at the coarsest level
//         <level_node .../>                       node syntax; shown while the
//                                                 tree is expanded
//         <lod_tree> <node .../> <level_node .../> <lod_tree>... </lod_tree>
//                                                 a child tree, one level finer
//       </instance_lod_tree>
//       <instance_modular_mesh url="#modular_mesh"/>   a character of parts
//       <billboard mode="axial|full" facing="position|camera_axes" front="X Y Z"
//                  up="X Y Z"/>   the node turns towards the camera (front
//                  and up in the parent's space; axial turns about up)
//       <extra>BYTES</extra>
//       <node .../>
//     </node>
//   </visual_scene>
//   <coronas id= name= width= height= rotation_rate= (half turns per 50
//            units of camera distance) base_angle= (radians)/>
//   <modular_mesh id= empty_slots= layer=>         a character of exchangeable
//     <module name= shown="#skin">                  parts: each module shows one
//       <variant controller="#skin">                variant or none (no shown=)
//         <bind_material material="#material"/>   one per group, in order
//       </variant>
//     </module>                                   empty_slots: further modules
//   </modular_mesh>                               without a record
//   <command id= geometry="#geometry" text1= text2=/>   a mesh node with two
//            texts for the game
//   <lod_selector id= kind="distance|projected_area">   a level-of-detail
//     <level threshold= margin=/>                 selector (a controller): one
//   </lod_selector>                               boundary per <level>, so
//                                                 levels = boundaries + 1
//   <emitter id= shape="0-..." mesh="#node"/>     a particle emitter record;
//                                                 mesh: the UID of the mesh
//                                                 node it emits from (shape 7)
//            name= system_name= shape_values="A B C" renderer="quads|meshes|
//            ribbons" geometry="#geometry" (meshes) trimming_file=
//            SETTING="NUMBERS"...                 every other setting of the
//            record by its name (rate="30" size="1 1 1" baseColor="255 160
//            40 255", bytes in file order; kqtools/bdae_particles.h lists
//            them); quads' and ribbons' renderer data the same way
//            (orientationMode= centreVertex= spareCount=...); a setting not
//            given is 0
//   <force id= name= kind="gravity|wind|deflector|vortex" absolute=
//          PARAMETER="NUMBERS".../>               a force field; the emitters
//                                                 whose instances list a node
//                                                 carrying it feel it; its
//                                                 parameters by name: gravity
//                                                 strength decay shape; wind
//                                                 also turbulence frequency;
//                                                 deflector bounce
//                                                 bounceVariation chaos
//                                                 friction inheritVelocity
//                                                 width length; vortex
//                                                 axialDrop damping
//                                                 orbitalSpeed orbitalRange
//                                                 radialPull radialRange
//                                                 radialMode reverse
//   <particle_program id= name=/>                 name: the engine's program
//   <particle_system id= program="#particle_program">
//     <override name= type=>VALUES</override>     a parameter of the program:
//            type char..char4 (bytes), int..int4, float..float4, float2x2,
//            float3x3, float4x4 (numbers); type="sampler" normalized=
//            addressing= filter= (0x1130.. and 0x1140..); type="image"
//            image="#image"
//   </particle_system>
//   <clip_library start= end=>                   at most one: the file's
//     <clip name= start= end= reference=/>        clips and whole timeline (ms);
//                                                 reference: the clip's
//                                                 reference time (default 0)
//   </clip_library>
//   <animation_events>                           at most one: named events
//     <event time= name=/>                        of the timeline (ms, from
//   </animation_events>                           0); the clip playing over
//                                                 a time fires its events
//   <animation_set id= keep_all_tracks=BOOL>      the set's name is its id
//     <library name= path=/>                      libraries first; path is
//                                                 relative to this file's
//                                                 folder, none = this file
//     <package name= base=>                       base: an earlier package
//       <clip name= library= clip=/>              library: a <library> above;
//     </package>                                  clip defaults to the name
//     <parametric_controller .../>                see below; its clip numbers
//   </animation_set>                              are the first package's
//                                                 (clips sorted by name)
//   <animation>                                   keyed channels; several
//                                                 elements add up
//     <channel target="#node" type="position|rotation|axis_angle|scale"
//              axis="X Y Z" interpolation="linear|step">
//              (interpolation defaults to linear; axis: axis_angle only,
//              any length but zero)
//     <channel target="#material" type="material" parameter= components="1-4"
//              interpolation=>                    a material parameter
//       <key time= value=/>                       time: whole ms, increasing;
//     </channel>                                  value: X Y Z (position,
//   </animation>                                  scale), a quaternion X Y Z W
//                                                 (rotation; normalised here),
//                                                 degrees about the axis
//                                                 (axis_angle), `components`
//                                                 numbers (material). Without
//                                                 a <clip_library> the
//                                                 timeline runs from the
//                                                 first key to the last
//   <external_file path=/>                        scenes this one includes
//   <binding node="#node" target=/>               target: a node UID of the
//                                                 including scene
//   <node_link node=>                             nodes by name, unchecked
//     <link node= value= flag=/>
//   </node_link>
//   <skin id= source="#geometry" influences="1-4">   (bdae_skin_source.cpp)
//     <bind_shape>16 NUMBERS</bind_shape>         column-major; default identity
//     <joint scope_id= inverse_bind="16 NUMBERS" box="MIN XYZ MAX XYZ"/>
//            in joint order; inverse_bind defaults to the identity; a box
//            on every joint or on none (the joint's box in its own space)
//     <vertex joints="1-4 JOINT NUMBERS" weights="AS MANY WEIGHTS"/>
//            one per source vertex, in vertex order
//     <buffer first= count=/>                     the source mesh buffers'
//            vertex ranges, in order; none: one buffer over every vertex
//   </skin>
//   <morph id= source="#geometry" method=>       (bdae_morph_source.cpp)
//            method 0 (default): the source weighs 1 minus the targets'
//            weights; any other: 1
//     <target geometry="#geometry" weight=/>      in target order; weight
//   </morph>                                      defaults to 0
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
//
// Parametric controllers (read by bdae_parametric_source.cpp, inside an
// <animation_set>):
//   <parametric_controller id= type="axis|angle|plane|direction|tetrahedra|
//                          cylinder" no_data=BOOL grid_count="0-8">
//     <frame>3 or 6 NUMBERS</frame>   axis (axis type); reference direction,
//                                     then axis (angle, cylinder); axes
//                                     a, then b (plane)
//     <key clip= position=/>          axis and angle: keys (axis: sorted)
//     <segment first= second= reciprocal_length=/>   key numbers; first after
//                                     second wraps around the end of the turn
//     <segment_cell start= count=/>   <segment_list>NUMBERS</segment_list>
//     <direction>X Y Z</direction>    plane and direction: sample directions
//     <weight_vector>3 or 4 NUMBERS</weight_vector>  (4 for tetrahedra,
//     <clip_set>CLIPS</clip_set>                      cylinder; 3 otherwise)
//     <vertex_set>NUMBERS</vertex_set>
//     <triangle_info clip_set= vertex_set= corners="D0 D1 D2"/>
//     <border_edge triangle= first= second=/>   corners 0-2 of the triangle
//     <face columns= rows= origin="X Y" extent="W H" cell_size="W H">
//       <triangle info= corners="X0 Y0 X1 Y1 X2 Y2"/>  in the face's
//                                     normalised plane; weights derived
//       <cell start= count=/>  <triangle_list>NUMBERS</triangle_list>
//     </face>                         faces in octant order (0-7)
//     <grid size="X Y Z" origin= extent= cell_size=/>   tetrahedra, cylinder
//     <tetrahedron clip_set= vertex_set= corners="12 NUMBERS"/>  normalised
//     <cell start= count=/>  <tetrahedron_list>NUMBERS</tetrahedron_list>
//   </parametric_controller>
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
