// The scene files of the Model3D tests and benchmark, as bdae_compile
// sources: a red square with a green marker, and clip libraries that move a
// named node.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"

namespace swf::test {

// A red square of side 10 about the origin, both windings so that the
// mirrored model shows it, and (with `marker`) a green square of side 2 at
// (3..5, 3..5), nearer the camera.
inline std::string squareModelSource(bool marker) {
    std::string source = R"(<bdae>
  <effect id="red"><programmable><param name="Color" type="colorf">1 0 0 1</param>
    <technique name="main"><pass><vertex shader="unlit_color"/>
      <fragment shader="unlit_color"><bind shader_parameter="Color" parameter="Color"/></fragment>
    </pass></technique></programmable></effect>
  <effect id="green"><programmable><param name="Color" type="colorf">0 1 0 1</param>
    <technique name="main"><pass><vertex shader="unlit_color"/>
      <fragment shader="unlit_color"><bind shader_parameter="Color" parameter="Color"/></fragment>
    </pass></technique></programmable></effect>
  <material id="red" effect="#red"/>
  <material id="green" effect="#green"/>
  <geometry id="square">
    <stream semantic="position" components="3">-5 -5 0, 5 -5 0, 5 5 0, -5 5 0</stream>
    <group material="surface">0 1 2 0 2 3 0 2 1 0 3 2</group>
  </geometry>
  <geometry id="marker">
    <stream semantic="position" components="3">3 3 -1, 5 3 -1, 5 5 -1, 3 5 -1</stream>
    <group material="surface">0 1 2 0 2 3 0 2 1 0 3 2</group>
  </geometry>
  <visual_scene id="s" name="s">
    <node id="square" name="square">
      <instance_geometry url="#square"><bind_material material="#red"/></instance_geometry>
    </node>)";
    if (marker) {
        source += R"(
    <node id="marker" name="marker">
      <instance_geometry url="#marker"><bind_material material="#green"/></instance_geometry>
    </node>)";
    }
    return source + "\n  </visual_scene>\n</bdae>";
}

// A library of one second with the clips "first" (0 to 500 ms) and
// "second"; the node `node` moves from the origin to (x, 0, 0).
inline std::string clipLibrarySource(const char* node, int x) {
    const std::string name = node;
    return R"(<bdae>
  <visual_scene id="s" name="s"><node id=")" +
           name + R"(" name=")" + name + R"("/></visual_scene>
  <clip_library start="0" end="1000">
    <clip name="first" start="0" end="500"/><clip name="second" start="500" end="1000"/>
  </clip_library>
  <animation><channel target="#)" +
           name + R"(" type="position">
    <key time="0" value="0 0 0"/><key time="1000" value=")" +
           std::to_string(x) + R"( 0 0"/>
  </channel></animation>
</bdae>)";
}

// The scene file of a source; empty (with a test failure) when it does not
// compile.
inline std::vector<uint8_t> compileScene(const std::string& source) {
    kqtools::BdaeScene scene;
    std::string error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::parseBdaeSource(source, "test.xml", scene, &error) &&
                kqtools::writeBdaeScene(scene, {}, bytes, &error))
        << error;
    return bytes;
}

}  // namespace swf::test
