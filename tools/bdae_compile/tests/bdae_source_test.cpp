// The readable scene source: faults are named with their place and never
// crash, good sources become the records they describe, and the compiled
// file reads back through the engine's scene-file reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heap_images.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "temp_sandbox.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/fixed_gl_shader.h"

namespace {

using kqtools::BdaeScene;
using vertix::Ref;
using vertix::collada::CBinaryResourceFile;
using vertix::collada::CColladaDatabase;
using vertix::collada::SOnDemandBlock;
using Bytes = std::vector<uint8_t>;

// GoogleTest has to know an environment before the tests run, and this initialiser registers it
// during static initialisation. The pointer itself isn't used again, hence maybe_unused;
// GoogleTest owns the object and deletes it.
[[maybe_unused]] const auto* const kHeapImages =
    ::testing::AddGlobalTestEnvironment(new vertix::test::HeapImages);

// A small whole scene: a textured, lit cube seen by a camera.
const char* const kCubeScene = R"(<?xml version="1.0"?>
<!-- the test cube -->
<bdae up_axis="y">
  <image id="checker" file="checker.png"/>
  <effect id="lit">
    <programmable>
      <param name="diffuse" type="color">200 100 50 255</param>
      <param name="seed" type="int">-2147483648</param>
      <param name="texture" type="sampler2d"><sampler image="#checker" wrap_u="1"/></param>
      <technique name="main">
        <pass>
          <vertex shader="lit"><bind shader_parameter="Color" parameter="diffuse"/></vertex>
          <fragment shader="lit"><bind shader_parameter="Texture" parameter="texture"/></fragment>
        </pass>
      </technique>
    </programmable>
  </effect>
  <material id="crate" effect="#lit">
    <param name="diffuse" type="color">10 20 30 255</param>
  </material>
  <geometry id="quad">
    <stream semantic="position" components="3">-1 -1 0, 1 -1 0, 1 1 0, -1 1 0</stream>
    <stream semantic="texcoord0" components="2">0 0, 1 0, 1 1, 0 1</stream>
    <group material="crate">0 1 2 0 2 3</group>
  </geometry>
  <light id="sun" type="directional" color1="255 240 220 255" intensity="1.5"/>
  <camera id="eye" fov="0.9" znear="1" zfar="200" target="#box"/>
  <visual_scene id="demo" name="demo scene">
    <node id="camera" name="camera" position="0 6 -16"><instance_camera url="#eye"/></node>
    <node id="light" name="light" position="10 20 -10"><instance_light url="#sun"/></node>
    <node id="box" name="box" euler="0 90 0" scale="3 3 3">
      <instance_geometry url="#quad"><bind_material material="#crate"/></instance_geometry>
      <node id="child" name="child" rotation="0 0 0 1" visible="false"/>
    </node>
  </visual_scene>
  <material id="shared" effect="#library_lit" file="library.bdae"/>
  <external_file path="props.bdae"/>
  <binding node="#box" target="hand"/>
  <node_link node="box"><link node="sword" value="0.5" flag="true"/><link node="shield"/></node_link>
</bdae>
)";

// Parses the cube scene and compares the records with what the source says. Parsing is asserted
// first because the lines below index into the vectors it fills.
TEST(BdaeSource, ReadsEveryFamilyOfAScene) {
    BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kCubeScene, "cube.xml", scene, &error)) << error;
    EXPECT_EQ(scene.upAxis, 1u);
    ASSERT_EQ(scene.images.size(), 1u);
    EXPECT_EQ(scene.images[0].fileName, "checker.png");
    ASSERT_EQ(scene.effects.size(), 1u);
    const kqtools::BdaeEffectProfile& profile = scene.effects[0].programmable;
    EXPECT_EQ(scene.effects[0].name, "lit");
    ASSERT_EQ(profile.parameters.size(), 3u);
    EXPECT_EQ(profile.parameters[0].value.bytes, (std::vector<uint8_t>{200, 100, 50, 255}));
    // The smallest 32-bit integer is the edge case here: a reader that took 2147483648 first and
    // applied the sign afterwards would overflow an int32_t, whose largest value is 2147483647.
    EXPECT_EQ(profile.parameters[1].value.ints, std::vector<int32_t>{INT32_MIN});
    ASSERT_EQ(profile.parameters[2].value.samplers.size(), 1u);
    EXPECT_EQ(profile.parameters[2].value.samplers[0].image, "checker");
    EXPECT_EQ(profile.parameters[2].value.samplers[0].wrapU, 1u);
    // The source gives wrap_u and no wrap_v, so 255 is what a left-out wrap mode reads as.
    EXPECT_EQ(profile.parameters[2].value.samplers[0].wrapV, 255u);
    ASSERT_EQ(profile.techniques.size(), 1u);
    ASSERT_EQ(profile.techniques[0].passes.size(), 1u);
    // Bindings name parameters; the record keeps their place in the profile.
    const kqtools::BdaePass& pass = profile.techniques[0].passes[0];
    // Stage 0 is the vertex stage and stage 1 the fragment stage.
    ASSERT_EQ(pass.stages[1].bindings.size(), 1u);
    // The binding names texture, the third parameter after diffuse and seed, so its place is 2.
    EXPECT_EQ(pass.stages[1].bindings[0].parameter, 2u);
    ASSERT_EQ(scene.materials.size(), 2u);
    // A material's effect keeps its hash, unlike the image, node and geometry references in this
    // test, and effectIndex adds the effect's place in scene.effects.
    EXPECT_EQ(scene.materials[0].effect, "#lit");
    EXPECT_EQ(scene.materials[0].effectIndex, 0);
    // An effect of another file is not looked for here.
    EXPECT_EQ(scene.materials[1].effect, "#library_lit");
    EXPECT_EQ(scene.materials[1].effectIndex, -1);
    EXPECT_EQ(scene.library.externalFiles, std::vector<std::string>{"props.bdae"});
    ASSERT_EQ(scene.library.bindings.size(), 1u);
    EXPECT_EQ(scene.library.bindings[0].node, "box");
    EXPECT_EQ(scene.library.bindings[0].target, "hand");
    ASSERT_EQ(scene.library.nodeLinks.size(), 1u);
    ASSERT_EQ(scene.library.nodeLinks[0].entries.size(), 2u);
    EXPECT_EQ(scene.library.nodeLinks[0].entries[0].value, 0.5f);
    EXPECT_TRUE(scene.library.nodeLinks[0].entries[0].flag);
    EXPECT_FALSE(scene.library.nodeLinks[0].entries[1].flag);
    ASSERT_EQ(scene.geometries.size(), 1u);
    EXPECT_EQ(scene.geometries[0].streams[1].semantic, 4u);
    EXPECT_EQ(scene.geometries[0].groups[0].indices.size(), 6u);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.lights[0].kind, uint32_t(kqtools::BdaeLightKind::Directional));
    // Colours count from 0 in the record and from 1 in the source: color1 is colors[0].
    EXPECT_EQ(scene.lights[0].colors[0], (std::array<uint8_t, 4>{255, 240, 220, 255}));
    ASSERT_EQ(scene.cameras.size(), 1u);
    EXPECT_FLOAT_EQ(scene.cameras[0].fovOrHalfHeight, 0.9f);
    // The camera comes before the node it targets in the source, so references to nodes must be
    // settled after the nodes have been read.
    EXPECT_EQ(scene.cameras[0].target, "box");
    ASSERT_EQ(scene.visualScenes.size(), 1u);
    const kqtools::BdaeNode& box = scene.visualScenes[0].nodes[2];
    // 90 degrees about y.
    EXPECT_NEAR(box.rotation[1], 0.7071068f, 1e-6f);
    // The quaternion is stored as x, y, z, w. A turn of 90 degrees about y puts sin 45 in y and
    // cos 45 in w, both 0.7071068, which calls for a tolerance.
    EXPECT_NEAR(box.rotation[3], 0.7071068f, 1e-6f);
    ASSERT_EQ(box.instances.size(), 1u);
    EXPECT_EQ(box.instances[0].target, "quad");
    ASSERT_EQ(box.instances[0].materials.size(), 1u);
    EXPECT_EQ(box.instances[0].materials[0].index, 0);
    ASSERT_EQ(box.children.size(), 1u);
    EXPECT_FALSE(box.children[0].visible);
}

// Covers spellings and attributes the cube scene leaves out: the fixed-function profile, further
// references into other files, raw state words, quantized and disabled streams, and an
// orthographic camera. Lookups with at() throw on a missing record and so fail the test instead of
// reading past a vector.
TEST(BdaeSource, ReadsTheLessCommonForms) {
    const char* const text = R"(<bdae up_axis="z" dependency="base.bdae" dependency_file="false">
  <effect id="fx">
    <fixed_function technique_flag="2">
      <param name="ref" type="url"><text value="#other"/><text value="#more"/></param>
      <param name="m" type="float2x2" count="1" shader_type="9" dimensions="2 1">1 0 0 1</param>
      <technique name="t" word="7">
        <pass alpha_test="true" compare="4" fixed_key="0x10">
          <render_state>0xFF000101 0xffff00ff 0 0 0 0 0 0 0 0 0 0 0 0 0 17</render_state>
          <varying name="uv"/><semantic name="TEXCOORD"/><fixed_state>1 2 255</fixed_state>
        </pass>
      </technique>
    </fixed_function>
  </effect>
  <material id="far" effect="#remote" file="lib.bdae"/>
  <geometry id="g" kind="1" compressed="true">
    <stream semantic="position" components="2" quantized="ubyte" disabled="true">0 0, 1 1</stream>
    <stream semantic="joints" components="1">3, 4</stream>
    <group material="m" primitive="line_strip" inputs="1 0">1 0</group>
  </geometry>
  <camera id="c" projection="orthographic" half_height="5" up="0 0 1" look="1 0 0"/>
  <visual_scene id="s" instantiate="false">
    <node id="n" scope_id="scope">
      <instance_node url="#k"/>
      <instance_node url="#x" file="other.bdae"/>
      <instance_geometry url="#remote_mesh" file="other.bdae" layer="3" visible="false">
        <bind_material material="#paint" file="lib.bdae"/>
      </instance_geometry>
      <extra>1 2 3 4 5 6 7 8</extra>
      <node id="k"/>
    </node>
  </visual_scene>
</bdae>)";
    BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(text, "forms.xml", scene, &error)) << error;
    EXPECT_EQ(scene.upAxis, 2u);
    EXPECT_EQ(scene.dependency, "base.bdae");
    const kqtools::BdaeEffectProfile& profile = scene.effects.at(0).fixedFunction;
    EXPECT_EQ(profile.techniqueFlag, 2u);
    // No effect called other or more exists here, yet the source is accepted: texts of a url
    // parameter are kept as written, hash included, and need not resolve.
    EXPECT_EQ(profile.parameters.at(0).value.texts, (std::vector<std::string>{"#other", "#more"}));
    // A float2x2 takes four numbers, so the four given make the one element that count asks for.
    EXPECT_EQ(profile.parameters.at(1).value.count, 1);
    EXPECT_EQ(profile.parameters.at(1).shaderType, 9u);
    EXPECT_EQ(profile.parameters.at(1).dimensions, (std::vector<uint32_t>{2, 1}));
    const kqtools::BdaePass& pass = profile.techniques.at(0).passes.at(0);
    EXPECT_EQ(profile.techniques[0].word, 7u);
    EXPECT_EQ(pass.flags, 0x401u);
    EXPECT_EQ(pass.fixedKey, 0x10u);
    // State words may be hexadecimal in either letter case or decimal. The list holds 16 of them:
    // two hexadecimal words, thirteen zeros, and 17 at position 15.
    EXPECT_EQ(pass.renderState[1], 0xFFFF00FFu);
    EXPECT_EQ(pass.renderState[15], 17u);
    EXPECT_EQ(pass.fixedState, (std::vector<uint8_t>{1, 2, 255}));
    EXPECT_EQ(pass.varyings, std::vector<std::string>{"uv"});
    EXPECT_EQ(pass.semantics, std::vector<std::string>{"TEXCOORD"});
    EXPECT_EQ(scene.materials.at(0).effect, "#remote");
    EXPECT_EQ(scene.materials[0].fileName, "lib.bdae");
    const kqtools::BdaeGeometry& geometry = scene.geometries.at(0);
    EXPECT_EQ(geometry.kind, 1u);
    EXPECT_TRUE(geometry.compressed);
    EXPECT_EQ(geometry.streams.at(0).quantizedType, kqtools::BdaeComponentType::UByte);
    EXPECT_TRUE(geometry.streams[0].disabled);
    // Stream semantics are numbers in the record: joints is 27 here, and texcoord0 was 4 in the
    // cube scene.
    EXPECT_EQ(geometry.streams.at(1).semantic, 27u);
    EXPECT_EQ(geometry.groups.at(0).primitive, 3u);
    EXPECT_EQ(geometry.groups[0].inputs, (std::vector<uint32_t>{1, 0}));
    const kqtools::BdaeCamera& camera = scene.cameras.at(0);
    EXPECT_TRUE(camera.orthographic);
    // An orthographic camera puts its half_height in the field that holds the field of view for
    // the cube scene's camera, so orthographic must be read before the number means anything.
    EXPECT_EQ(camera.fovOrHalfHeight, 5.0f);
    EXPECT_EQ(camera.look, (std::array<float, 3>{1, 0, 0}));
    const kqtools::BdaeVisualScene& visual = scene.visualScenes.at(0);
    EXPECT_FALSE(visual.instantiate);
    const kqtools::BdaeNode& node = visual.nodes.at(0);
    EXPECT_EQ(node.scopeId, "scope");
    EXPECT_EQ(node.extra.size(), 8u);
    ASSERT_EQ(node.instances.size(), 3u);
    EXPECT_EQ(node.instances[0].kind, kqtools::BdaeInstanceKind::NodeReference);
    EXPECT_EQ(node.instances[0].target, "k");
    EXPECT_EQ(node.instances[1].file, "other.bdae");
    // A reference with a file attribute points outside this source: there is no node x here, and
    // the parse still succeeds.
    EXPECT_EQ(node.instances[1].target, "x");
    EXPECT_EQ(node.instances[2].renderingLayer, 3u);
    EXPECT_FALSE(node.instances[2].visible);
    ASSERT_EQ(node.instances[2].materials.size(), 1u);
    // A material of another file has no place in this file's table.
    EXPECT_EQ(node.instances[2].materials[0].material, "paint");
    EXPECT_EQ(node.instances[2].materials[0].index, -1);
}

// Fixed-function passes in the engine's own names: the words and records the
// OpenGL ES 1.1 shaders read.
TEST(BdaeSource, FixedFunctionStatesInTheEnginesNames) {
    // The first pass spells out vertex and pixel state by name; the second is empty and shows the
    // defaults.
    const char* const text = R"(<bdae>
  <effect id="fx">
    <fixed_function>
      <param name="Diffuse" type="color">255 255 255 255</param>
      <param name="Map" type="sampler2d"><sampler/></param>
      <technique name="t">
        <pass>
          <vertex_state light_count="1" normalize="true" shade_model="smooth"
                        tex_gen0="Sphere Map" fog_mode="Linear"/>
          <pixel_state alpha_test="true" alpha_func="greater" active_units="2" clip_planes="1 4">
            <tex_env unit="0" mode="Combine" rgb_combine="Interpolate" rgb_scale="2"
                     rgb_source0="Constant" rgb_source1="Primary Color" rgb_source2="Previous"
                     rgb_operand2="1 - Source Alpha" alpha_source0="Primary Color"/>
            <tex_env unit="1" mode="Replace"/>
          </pixel_state>
          <bind shader_parameter="diffuse_color" parameter="Diffuse"/>
          <bind shader_parameter="texture1" parameter="Map"/>
        </pass>
        <pass/>
      </technique>
    </fixed_function>
  </effect>
</bdae>)";
    namespace fixed = vertix::video::fixed_state;
    BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(text, "fixed.xml", scene, &error)) << error;
    const kqtools::BdaeTechnique& technique = scene.effects.at(0).fixedFunction.techniques.at(0);
    const kqtools::BdaePass& pass = technique.passes.at(0);
    // The vertex state is packed into the bits of fixedKey, and the engine's own getters and masks
    // take it apart, so the source reader and the engine must agree on the layout.
    EXPECT_EQ(fixed::getLightCount(pass.fixedKey), 1u);
    EXPECT_NE(pass.fixedKey & fixed::kNormalize, 0u);
    // The source writes smooth in small letters, while the refusal text for an unknown shade model
    // lists Flat and Smooth, so letter case doesn't matter in this name.
    EXPECT_NE(pass.fixedKey & fixed::kShadeModelSmooth, 0u);
    EXPECT_EQ(pass.fixedKey & fixed::kColorMaterial, 0u);
    EXPECT_EQ(fixed::getTexGen(pass.fixedKey, 0), uint32_t(vertix::video::ETGT_SPHERE_MAP));
    EXPECT_EQ(fixed::getFogMode(pass.fixedKey), uint32_t(vertix::video::EFGM_LINEAR));

    vertix::video::SPixelStateRecord pixels;
    // The size is asserted before the memcpy, which copies sizeof pixels bytes whatever the vector
    // holds; a shorter fixedState would be read past its end.
    ASSERT_EQ(pass.fixedState.size(), sizeof pixels);
    // Copying the bytes into a real record avoids reading it through a cast pointer to uint8_t
    // storage, which may not be aligned for it.
    std::memcpy(&pixels, pass.fixedState.data(), sizeof pixels);
    EXPECT_NE(pixels.word & fixed::kAlphaTest, 0u);
    EXPECT_EQ(fixed::getAlphaFunc(pixels.word), 4u);  // greater
    EXPECT_EQ(fixed::getActiveUnitCount(pixels.word), 2u);
    EXPECT_TRUE(fixed::isClipPlaneEnabled(pixels.word, 1));
    EXPECT_TRUE(fixed::isClipPlaneEnabled(pixels.word, 4));
    // clip_planes="1 4" is a list of plane numbers, not a count or a mask: plane 0 stays off.
    EXPECT_FALSE(fixed::isClipPlaneEnabled(pixels.word, 0));
    EXPECT_EQ(pixels.texEnv[0].envMode, uint32_t(vertix::video::ETEM_COMBINE));
    EXPECT_EQ(pixels.texEnv[0].rgbScale, 2.0f);
    EXPECT_EQ(pixels.texEnv[0].combiner & 7u, 4u);  // interpolate
    // Interpolating constant, primary colour and previous (and an alpha of
    // the primary colour) samples no texture but uses the environment colour.
    EXPECT_EQ(pixels.texEnv[0].combiner & fixed::kSamplesTexture, 0u);
    EXPECT_NE(pixels.texEnv[0].combiner & fixed::kUsesEnvColor, 0u);
    EXPECT_EQ(pixels.texEnv[1].envMode, uint32_t(vertix::video::ETEM_REPLACE));
    EXPECT_NE(pixels.texEnv[1].combiner & fixed::kSamplesTexture, 0u);
    // The pass's bindings are its only stage's.
    ASSERT_EQ(pass.stages[0].bindings.size(), 2u);
    // Bindings keep their order. texture1 is bound to Map, the second parameter of the profile, so
    // its place is 1.
    EXPECT_EQ(pass.stages[0].bindings[1].shaderParameter, "texture1");
    EXPECT_EQ(pass.stages[0].bindings[1].parameter, 1u);

    // A pass that says nothing gets the engine's default pixel state, not
    // zeros: every unit modulates at scale 1.
    const kqtools::BdaePass& plain = technique.passes.at(1);
    EXPECT_EQ(plain.fixedKey, 0u);
    ASSERT_EQ(plain.fixedState.size(), sizeof pixels);
    // The same record is used again, and the copy overwrites it whole, so nothing of the first
    // pass remains in it.
    std::memcpy(&pixels, plain.fixedState.data(), sizeof pixels);
    for (const vertix::video::STexEnvRecord& unit : pixels.texEnv) {
        EXPECT_EQ(unit.envMode, uint32_t(vertix::video::ETEM_MODULATE));
        EXPECT_EQ(unit.rgbScale, 1.0f);
        EXPECT_EQ(unit.alphaScale, 1.0f);
    }
    // The units are filled with defaults, yet none of them is active.
    EXPECT_EQ(fixed::getActiveUnitCount(pixels.word), 0u);
}

// One refused source. The field what turns into the test's name, text is the source itself, and
// error is the complete message, file name and element path included.
struct BadSource {
    const char* what;
    const char* text;
    const char* error;
};

class BdaeSourceFaults : public ::testing::TestWithParam<BadSource> {};

// Compares the whole message and not a fragment, so a change to the wording, the path format or a
// list of allowed names in a message has to be made in the table too.
TEST_P(BdaeSourceFaults, AreNamedWithTheirPlace) {
    BdaeScene scene;
    // 7 is neither of the values that the up_axis names give in the tests above, so finding it
    // afterwards shows that the caller's scene was left as it was.
    scene.upAxis = 7;
    std::string error;
    EXPECT_FALSE(kqtools::parseBdaeSource(GetParam().text, "bad.xml", scene, &error));
    EXPECT_EQ(error, GetParam().error);
    // Nothing of a refused source is kept.
    EXPECT_EQ(scene.upAxis, 7u);
}

// A message is the file name, the path of elements from the root, and the fault. A path step can
// show an identifying attribute such as id, name, url or semantic. Faults of the document's shape,
// such as an unclosed element, come with no path. Index faults name the limit: six numbers at
// three per vertex make 2 vertices, so index 2 is the first past the end. A new row needs its own
// wording in what, since that becomes the test's name.
const BadSource kBadSources[] = {
    {"empty", "", "bad.xml: no root element"},
    {"not xml", "just words", "bad.xml: no root element"},
    {"wrong root", "<scene/>", "bad.xml: <scene>: the root element must be <bdae>"},
    {"two roots", "<bdae/><bdae/>", "bad.xml: a second root element <bdae>"},
    {"unclosed", "<bdae><visual_scene id=\"a\">", "bad.xml: <visual_scene> is never closed"},
    {"crossed", "<bdae><light id=\"l\" type=\"point\"></bdae></light>",
     "bad.xml: </bdae> closes <light>"},
    {"stray end", "<bdae/></light>", "bad.xml: an end tag </light> without its element"},
    {"attribute twice", "<bdae up_axis=\"y\" up_axis=\"z\"/>",
     "bad.xml: <bdae>: attribute \"up_axis\" given twice"},
    {"unknown element", "<bdae><mesh id=\"m\"/></bdae>", "bad.xml: <bdae>: unknown element <mesh>"},
    {"unknown nested element",
     "<bdae><visual_scene id=\"s\"><node id=\"n\"><instance_mesh url=\"#m\"/></node>"
     "</visual_scene></bdae>",
     "bad.xml: <bdae>/<visual_scene id=\"s\">/<node id=\"n\">: unknown element <instance_mesh>"},
    {"unknown attribute", "<bdae><image id=\"i\" file=\"a.png\" size=\"4\"/></bdae>",
     "bad.xml: <bdae>/<image id=\"i\">: unknown attribute \"size\""},
    {"missing id", "<bdae><image file=\"a.png\"/></bdae>",
     "bad.xml: <bdae>/<image>: missing attribute \"id\""},
    {"empty id", "<bdae><light id=\"\" type=\"point\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"\">: attribute \"id\" is empty"},
    {"duplicate id", "<bdae><light id=\"l\" type=\"point\"/><light id=\"l\" type=\"spot\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"l\">: a second light with the id \"l\""},
    {"bad number", "<bdae><light id=\"l\" type=\"point\" intensity=\"1.x\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"l\">: bad number \"1.x\" in \"intensity\""},
    {"not finite", "<bdae><light id=\"l\" type=\"point\" intensity=\"inf\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"l\">: bad number \"inf\" in \"intensity\""},
    {"too few numbers",
     "<bdae><visual_scene id=\"s\"><node position=\"1 2\"/></visual_scene></bdae>",
     "bad.xml: <bdae>/<visual_scene id=\"s\">/<node>: \"position\" needs 3 numbers, not \"1 2\""},
    {"too many numbers",
     "<bdae><visual_scene id=\"s\"><node scale=\"1 2 3 4\"/></visual_scene></bdae>",
     "bad.xml: <bdae>/<visual_scene id=\"s\">/<node>: \"scale\" needs 3 numbers, not \"1 2 3 "
     "4\""},
    {"bad keyword", "<bdae><light id=\"l\" type=\"area\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"l\">: unknown type \"area\" (ambient, point, spot, "
     "directional)"},
    {"bad boolean", "<bdae dependency_file=\"yes\"/>",
     "bad.xml: <bdae>: bad boolean \"yes\" in \"dependency_file\" (true or false)"},
    {"colour byte", "<bdae><light id=\"l\" type=\"point\" color1=\"256 0 0 255\"/></bdae>",
     "bad.xml: <bdae>/<light id=\"l\">: \"color1\" needs four whole numbers 0 to 255"},
    {"dangling geometry",
     "<bdae><visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#cube\"/></node>"
     "</visual_scene></bdae>",
     "bad.xml: <bdae>/<visual_scene id=\"s\">/<node id=\"n\">/<instance_geometry "
     "url=\"#cube\">: \"url\": \"#cube\" names no geometry"},
    {"dangling camera target", "<bdae><camera id=\"c\" target=\"#nobody\"/></bdae>",
     "bad.xml: <bdae>/<camera id=\"c\">: \"target\": \"#nobody\" names no node"},
    {"dangling effect", "<bdae><material id=\"m\" effect=\"#none\"/></bdae>",
     "bad.xml: <bdae>/<material id=\"m\">: \"effect\": \"#none\" names no effect"},
    {"dangling binding", "<bdae><binding node=\"#arm\" target=\"hand\"/></bdae>",
     "bad.xml: <bdae>/<binding>: \"node\": \"#arm\" names no node"},
    {"bad node link entry",
     "<bdae><node_link node=\"a\"><link node=\"b\" value=\"half\"/></node_link></bdae>",
     "bad.xml: <bdae>/<node_link>/<link>: bad number \"half\" in \"value\""},
    {"reference without hash", "<bdae><camera id=\"c\" target=\"box\"/></bdae>",
     "bad.xml: <bdae>/<camera id=\"c\">: \"target\" must be a reference \"#id\", not \"box\""},
    {"stream of partial vertices",
     "<bdae><geometry id=\"g\"><stream semantic=\"position\" components=\"3\">1 2 3 4"
     "</stream></geometry></bdae>",
     "bad.xml: <bdae>/<geometry id=\"g\">/<stream semantic=\"position\">: needs a whole number "
     "of vertices of 3 numbers, not 4 numbers"},
    {"index past the vertices",
     "<bdae><geometry id=\"g\"><stream semantic=\"position\" components=\"3\">0 0 0 1 1 1"
     "</stream><group>0 1 2</group></geometry></bdae>",
     "bad.xml: <bdae>/<geometry id=\"g\">: group 0: index 2 is past the 2 vertices"},
    {"bad index",
     "<bdae><geometry id=\"g\"><stream semantic=\"position\" components=\"1\">0"
     "</stream><group>0 -1</group></geometry></bdae>",
     "bad.xml: <bdae>/<geometry id=\"g\">/<group>: bad unsigned integer \"-1\""},
    {"binding an unknown parameter",
     "<bdae><effect id=\"e\"><programmable><technique name=\"t\"><pass><vertex>"
     "<bind shader_parameter=\"C\" parameter=\"colour\"/></vertex></pass></technique>"
     "</programmable></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<programmable>/<technique name=\"t\">/<pass>/<vertex>/"
     "<bind>: \"parameter\": the profile has no parameter \"colour\""},
    {"value of the wrong size",
     "<bdae><effect id=\"e\"><programmable><param name=\"p\" type=\"float3\">1 2</param>"
     "</programmable></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<programmable>/<param name=\"p\">: a float3 value needs "
     "a multiple of 3 numbers, not 2"},
    {"sampler without image",
     "<bdae><effect id=\"e\"><programmable><param name=\"p\" type=\"sampler2d\">"
     "<sampler image=\"#tex\"/></param></programmable></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<programmable>/<param name=\"p\">/<sampler>: \"image\": "
     "\"#tex\" names no image"},
    {"bad int value",
     "<bdae><material id=\"m\" effect=\"#e\"/><effect id=\"e\"><programmable>"
     "<param name=\"p\" type=\"int2\">1 2.5</param></programmable></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<programmable>/<param name=\"p\">: bad integer \"2.5\""},
    {"streams of different vertex counts",
     "<bdae><geometry id=\"g\"><stream semantic=\"position\" components=\"1\">1 2 3</stream>"
     "<stream semantic=\"normal\" components=\"1\">1 2</stream></geometry></bdae>",
     "bad.xml: <bdae>/<geometry id=\"g\">/<stream semantic=\"normal\">: has 2 vertices, the "
     "first stream 3"},
    {"rotation given twice",
     "<bdae><visual_scene id=\"s\"><node rotation=\"0 0 0 1\" euler=\"0 0 0\"/>"
     "</visual_scene></bdae>",
     "bad.xml: <bdae>/<visual_scene id=\"s\">/<node>: \"rotation\" and \"euler\" both given"},
    {"field of view of an orthographic camera",
     "<bdae><camera id=\"c\" projection=\"orthographic\" fov=\"1\"/></bdae>",
     "bad.xml: <bdae>/<camera id=\"c\">: \"fov\" does not go with this projection"},
    {"unknown engine name",
     "<bdae><effect id=\"e\"><fixed_function><technique name=\"t\"><pass>"
     "<vertex_state shade_model=\"Gouraud\"/></pass></technique></fixed_function></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<fixed_function>/<technique name=\"t\">/<pass>/"
     "<vertex_state>: unknown shade_model \"Gouraud\" (Flat, Smooth)"},
    {"texture unit twice",
     "<bdae><effect id=\"e\"><fixed_function><technique name=\"t\"><pass><pixel_state>"
     "<tex_env unit=\"1\"/><tex_env unit=\"1\"/></pixel_state></pass></technique>"
     "</fixed_function></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<fixed_function>/<technique name=\"t\">/<pass>/"
     "<pixel_state>/<tex_env>: a second <tex_env> of unit 1"},
    {"vertex state twice",
     "<bdae><effect id=\"e\"><fixed_function><technique name=\"t\"><pass fixed_key=\"3\">"
     "<vertex_state/></pass></technique></fixed_function></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<fixed_function>/<technique name=\"t\">/<pass>/"
     "<vertex_state>: the vertex state is given twice (fixed_key or <vertex_state>)"},
    {"shader stage in a fixed-function pass",
     "<bdae><effect id=\"e\"><fixed_function><technique name=\"t\"><pass>"
     "<vertex shader=\"lit\"/></pass></technique></fixed_function></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<fixed_function>/<technique name=\"t\">/<pass>: "
     "unknown element <vertex>"},
    {"count past the values",
     "<bdae><effect id=\"e\"><programmable><param name=\"p\" type=\"float2\" "
     "count=\"2000000000\">1 2</param></programmable></effect></bdae>",
     "bad.xml: <bdae>/<effect id=\"e\">/<programmable>/<param name=\"p\">: \"count\" 2000000000 "
     "is more than the 1 elements given"},
    {"text where none goes", "<bdae>hello<image id=\"i\" file=\"f\"/></bdae>",
     "bad.xml: <bdae>: unexpected text in <bdae>"},
};

// Makes one test per row and names it after the row instead of numbering it, so a failure tells
// which fault it was.
INSTANTIATE_TEST_SUITE_P(Table, BdaeSourceFaults, ::testing::ValuesIn(kBadSources),
                         [](const ::testing::TestParamInfo<BadSource>& info) {
                             // Test names may hold letters, digits and underscores, so "not xml"
                             // becomes not_xml. Names must differ after the replacement as well.
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast to unsigned char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(BdaeSource, DeepNestingIsRefusedBeforeTheStackEnds) {
    std::string text = "<bdae><visual_scene id=\"s\">";
    // None of the 100000 nodes is closed. The expected fault is still the depth and not the
    // missing end tag, so the limit has to act on the way in, without waiting for the end of the
    // text.
    for (int i = 0; i < 100000; ++i) {
        text += "<node>";
    }
    BdaeScene scene;
    std::string error;
    EXPECT_FALSE(kqtools::parseBdaeSource(text, "deep.xml", scene, &error));
    EXPECT_EQ(error, "deep.xml: elements nested deeper than 256");
}

// Passing means that the calls return and that a refusal comes with a message. Whether a given
// damaged source is accepted is left open, since a change inside a comment, a name or a text can
// still leave a good scene.
TEST(BdaeSource, MangledSourcesNeverCrash) {
    // Every prefix of a whole source, and the source with each character in
    // turn replaced, is either a scene or a named fault.
    const std::string text = kCubeScene;
    // Cuts fall at lengths 0, 7, 14 and so on, so they land inside tags, attributes, numbers and
    // text. Length 0 is the empty source, which has no root element.
    for (size_t cut = 0; cut < text.size(); cut += 7) {
        BdaeScene scene;
        std::string error;
        if (!kqtools::parseBdaeSource(text.substr(0, cut), "cut.xml", scene, &error)) {
            // rfind with position 0 tests whether the message starts with the file name, without
            // searching the rest of it.
            EXPECT_EQ(error.rfind("cut.xml: ", 0), 0u) << error;
        }
    }
    for (size_t at = 0; at < text.size(); at += 3) {
        for (char c : {'<', '>', '"', '/', '#', 'x'}) {
            // A fresh copy is damaged each time, so a source has at most one changed character. It
            // may have none, where the character was there already.
            std::string mangled = text;
            mangled[at] = c;
            BdaeScene scene;
            std::string error;
            if (!kqtools::parseBdaeSource(mangled, "m.xml", scene, &error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// Reads a T at a byte address that needn't be aligned for it. The caller must make sure that
// sizeof(T) bytes are there; the value comes out in the machine's own byte order.
template <class T>
T read(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

struct Variant {
    const char* name;
    kqtools::BdaeOutputOptions options;
};

class BdaeSourceRoundTrip : public ::testing::TestWithParam<Variant> {};

// Writes the cube scene with the options of the variant, opens the bytes with the engine's reader
// and looks records up by id. The numbers added to the record pointers are byte offsets of the
// file layout, so a change in the writer's layout shows up here.
TEST_P(BdaeSourceRoundTrip, CompiledSceneReadsBackThroughTheDatabase) {
    BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kCubeScene, "cube.xml", scene, &error)) << error;
    Bytes bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(scene, GetParam().options, bytes, &error)) << error;
    // The file gets a pointer into bytes. That vector is declared earlier and so destroyed later
    // than the two Refs, and it must not be resized while they are in use.
    Ref<vertix::io::IReadFile> memory(
        new vertix::io::CMemoryReadFile(bytes.data(), int64_t(bytes.size()), "cube.bdae", false));
    // The reader is told whether the scene was written quantized, with the same flag the writer
    // got.
    Ref<CBinaryResourceFile> file(
        new CBinaryResourceFile("cube.bdae", memory.get(), GetParam().options.quantized));
    ASSERT_TRUE(file->isLoaded());
    const CColladaDatabase db = CColladaDatabase::view(file.get());
    ASSERT_NE(db.getRoot(), nullptr);
    EXPECT_EQ(read<uint32_t>(db.getRoot() + 24), 1u);  // the up axis

    EXPECT_EQ(db.getGeometryCount(), 1);
    const uint8_t* geometry = db.findGeometry("quad");
    ASSERT_NE(geometry, nullptr);
    // The mesh data is an on-demand block of the trailing region.
    auto* block =
        reinterpret_cast<SOnDemandBlock*>(db.resolve(geometry + 20, sizeof(SOnDemandBlock)));
    ASSERT_NE(block, nullptr);
    // packedSize is 0 for a block stored plain and non-zero for a packed one, so it has to follow
    // compressBlocks in both directions.
    EXPECT_EQ(block->packedSize != 0, GetParam().options.compressBlocks);
    Ref<vertix::io::IReadFile> reader = file->openOnDemandReader(memory.get());
    ASSERT_TRUE(reader);
    // The mesh data is reached by loading the block through the reader; the same checks below then
    // hold for the packed and the plain variants.
    uint8_t* meshData = vertix::collada::loadOnDemandBlock(*block, reader.get(), 1);
    ASSERT_NE(meshData, nullptr);
    EXPECT_EQ(read<uint32_t>(meshData + 88), 1u);  // one primitive group
    EXPECT_EQ(read<float>(meshData + 96), -1.0f);  // bounding box minimum x
    // The box is three floats for the minimum and three for the maximum: 96 plus 12 bytes gives
    // 108. The quad runs from -1 to 1 in x.
    EXPECT_EQ(read<float>(meshData + 108), 1.0f);  // maximum x
    vertix::collada::unloadOnDemandBlock(*block);

    const uint8_t* material = db.findMaterial("crate");
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(CColladaDatabase::readName(material + 24), "#lit");
    EXPECT_NE(db.findEffect("lit"), nullptr);
    const uint8_t* image = db.findImage("checker");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(CColladaDatabase::readName(image + 16), "checker.png");

    const uint8_t* light = db.findLight("sun");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(read<uint32_t>(light + 16), 3u);  // directional
    EXPECT_EQ(read<float>(light + 32), 1.5f);
    const uint8_t* camera = db.findCamera("eye");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(read<float>(camera + 12), 0.9f);
    // The parsed record holds box without the hash, so the writer puts it back for the file.
    EXPECT_STREQ(CColladaDatabase::readName(camera + 56), "#box");

    const uint8_t* visualScene = db.findVisualScene("demo");
    ASSERT_NE(visualScene, nullptr);
    EXPECT_STREQ(CColladaDatabase::readName(visualScene + 8), "demo scene");
    const uint8_t* cameraNode = db.findSceneNode("camera");
    ASSERT_NE(cameraNode, nullptr);
    // The position starts at byte 24, and its third float, z, lies 8 bytes further on.
    EXPECT_EQ(read<float>(cameraNode + 24 + 8), -16.0f);
    uint8_t* box = db.findSceneNode("box");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(CColladaDatabase::readName(box + 8), "box");
    // The offsets add up: the position at 24 takes 12 bytes, the rotation's four floats run from
    // 36 to 52, and the scale's three floats from 52 to 64, where the visible word read below
    // stands.
    EXPECT_EQ(read<float>(box + 52), 3.0f);
    const uint8_t* child = db.findNode(box, "child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(read<int32_t>(child + 64), 0);  // invisible
    ASSERT_EQ(read<int32_t>(box + 76), 1);    // one instance: the geometry
    const uint8_t* entry = db.resolve(box + 80, 8);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(read<int32_t>(entry), 3);
    EXPECT_EQ(db.getTable(vertix::collada::kRootSceneInstances, 8).count, 1);
    EXPECT_EQ(db.getExternalFileCount(), 1);
    EXPECT_EQ(db.getBindingCount(), 1);
    EXPECT_EQ(db.getNodeLinkCount(), 1);
}

// The three options are, in order, zipping, quantizing and compressing the mesh blocks. They are
// tried one at a time and then together, since each changes how the bytes are read back.
INSTANTIATE_TEST_SUITE_P(
    Variants, BdaeSourceRoundTrip,
    ::testing::Values(Variant{"plain", {false, false, false}},
                      Variant{"plain_compressed", {false, false, true}},
                      Variant{"quantized", {false, true, false}},
                      Variant{"zipped", {true, false, false}},
                      Variant{"zipped_quantized_compressed", {true, true, true}}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// The program as the build runs it: a good source becomes a file, a bad one
// a message naming the fault and no file at all.
TEST(BdaeCompile, CompilesAndRefuses) {
    const std::string folder = platform::testing::MakeTempFolder("bdae_compile");
    ASSERT_FALSE(folder.empty());
    const std::string good = folder + "/good.xml";
    const std::string bad = folder + "/bad.xml";
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // closed and complete before the program reads it.
    std::ofstream(good) << kCubeScene;
    std::ofstream(bad) << "<bdae><light id=\"l\" type=\"area\"/></bdae>";
    // Good source, but a layout the file format cannot hold.
    const std::string unwritable = folder + "/unwritable.xml";
    // Unlike bad.xml this parses, and the refusal comes from the writing stage: a dependency name
    // of 300 characters is too long for the file.
    std::ofstream(unwritable) << "<bdae dependency=\"" << std::string(300, 'd') << "\"/>";

    // Runs the program with the given arguments, replaces output with what it printed and returns
    // its exit code. A pipe that can't be opened, or a program that ended by a signal, gives -1,
    // which matches none of the codes expected below.
    const auto run = [&](const std::string& arguments, std::string& output) {
        // popen catches standard output alone, so 2>&1 joins the error messages to it. The shell
        // splits the command at blanks, so the paths must not contain them.
        const std::string command = std::string(KQ_BDAE_COMPILE) + " " + arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        char buffer[512];
        output.clear();
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string output;
    EXPECT_EQ(run(good + " " + folder + "/good.bdae", output), 0) << output;
    EXPECT_EQ(run("--zip --compress " + good + " " + folder + "/good.zip.bdae", output), 0)
        << output;
    // Exit code 1 goes with a source or scene that is refused or can't be read, 2 with a wrong
    // command line.
    EXPECT_EQ(run(bad + " " + folder + "/bad.bdae", output), 1);
    EXPECT_NE(output.find("bad.xml: <bdae>/<light id=\"l\">: unknown type \"area\""),
              std::string::npos)
        << output;
    EXPECT_EQ(run(unwritable + " " + folder + "/unwritable.bdae", output), 1);
    EXPECT_NE(output.find("unwritable.xml: dependency name too long"), std::string::npos) << output;
    // The failure comes after the source was parsed, and still no output file may remain.
    EXPECT_FALSE(std::filesystem::exists(folder + "/unwritable.bdae"));
    EXPECT_EQ(run(folder + "/missing.xml " + folder + "/missing.bdae", output), 1);
    EXPECT_NE(output.find("missing.xml: cannot be read"), std::string::npos) << output;
    EXPECT_EQ(run("--fast " + good + " out.bdae", output), 2);
    EXPECT_NE(output.find("usage: bdae_compile"), std::string::npos) << output;

    // The plain file is a scene file; the zipped one a zip container.
    std::ifstream plain(folder + "/good.bdae", std::ios::binary);
    // The array starts as zeros, so a file that is missing or too short leaves it without the
    // right letters and fails the comparison.
    char magic[4] = {};
    plain.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "BRES");
    std::ifstream zipped(folder + "/good.zip.bdae", std::ios::binary);
    zipped.read(magic, 4);
    // These four bytes open a local file header, which is how a zip container with entries begins.
    EXPECT_EQ(std::string(magic, 4), std::string("PK\x03\x04", 4));
    EXPECT_FALSE(std::filesystem::exists(folder + "/bad.bdae"));
    // A leftover .part file counts as a failure too: a refused source must leave neither the
    // result nor a partial one under that name.
    EXPECT_FALSE(std::filesystem::exists(folder + "/bad.bdae.part"));
    std::filesystem::remove_all(folder);
}

}  // namespace
