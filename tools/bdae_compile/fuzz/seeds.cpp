// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Readable scene sources (tools/bdae_compile): one with every element of the
// language and a small one.
void bdaeSourceSeeds() {
    seed("every_element.xml", std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y" dependency="base.bdae">
  <image id="tex" file="tex.png"/>
  <effect id="fx" name="lit">
    <programmable technique_flag="1">
      <param name="map" type="sampler2d"><sampler image="#tex" wrap_u="1" min_filter="2"/></param>
      <param name="tint" type="colorf" shader_type="4" dimensions="1">1 0.5 0.25 1</param>
      <param name="ref" type="url"><text value="#other"/></param>
      <technique name="main" word="3">
        <pass alpha_test="true" compare="4" fixed_key="0x10">
          <vertex shader="lit" options="o"><define name="A" value="1"/></vertex>
          <fragment shader="lit"><bind shader_parameter="Map" parameter="map"/>
            <bind_global shader_parameter="T" global="Time"/></fragment>
          <render_state>0xFF000101 0xFFFF00FF 0 0 0 0 0 0 0 0 0 0 0 0 0</render_state>
          <varying name="uv"/><semantic name="TEXCOORD"/><fixed_state>1 2 3</fixed_state>
        </pass>
      </technique>
    </programmable>
  </effect>
  <effect id="ff">
    <fixed_function>
      <param name="d" type="color">255 255 255 255</param>
      <technique name="t">
        <pass>
          <vertex_state light_count="1" normalize="true" shade_model="Smooth" tex_gen0="Sphere Map"/>
          <pixel_state alpha_test="true" alpha_func="greater" active_units="2" clip_planes="0 5">
            <tex_env unit="0" mode="Combine" rgb_combine="Interpolate" rgb_source2="Constant"
                     alpha_operand1="1 - Source Alpha" rgb_scale="2"/>
            <tex_env unit="1" mode="Replace"/>
          </pixel_state>
          <bind shader_parameter="diffuse_color" parameter="d"/>
        </pass>
      </technique>
    </fixed_function>
  </effect>
  <material id="m" effect="#fx" word="2"><param name="tint" type="color">1 2 3 4</param></material>
  <material id="far" effect="#fx2" file="lib.bdae"/>
  <geometry id="g" compressed="true">
    <stream semantic="position" components="3" quantized="short">0 0 0, 1 0 0, 0 1 0</stream>
    <stream semantic="texcoord0" components="2">0 0, 1 0, 0 1</stream>
    <group material="m" primitive="triangles" inputs="0 1">0 1 2</group>
  </geometry>
  <light id="l" type="spot" color1="255 255 255 255" attenuation="1 0 0" outer_cone="30"/>
  <camera id="c" projection="orthographic" half_height="5" target="#n"/>
  <visual_scene id="s" name="scene">
    <node id="n" name="n" position="1 2 3" euler="0 90 0" scale="1 1 1" visible="true">
      <instance_geometry url="#g" layer="1"><bind_material material="#m"/></instance_geometry>
      <instance_light url="#l"/><instance_camera url="#c"/>
      <instance_node url="#k"/><instance_node url="#x" file="other.bdae"/>
      <extra>1 2 3 4 5 6 7 8</extra>
      <node id="k" rotation="0 0 0 1"/>
    </node>
  </visual_scene>
  <external_file path="other.bdae"/>
  <binding node="#n" target="hand"/>
  <node_link node="n"><link node="k" value="0.5" flag="true"/></node_link>
</bdae>
)"));
    seed("small.xml", std::string("<bdae><light id=\"l\" type=\"point\"/></bdae>"));
    seed("clips_and_events.xml", std::string(R"(<bdae>
  <clip_library start="0" end="900"><clip name="walk" start="0" end="900"/></clip_library>
  <animation_events>
    <event time="600" name="moveend"/><event time="150" name="movestart"/>
    <event time="600" name="switch"/>
  </animation_events>
</bdae>
)"));
}

}  // namespace

std::span<const Target> bdaeCompileSeeds() {
    static const Target targets[] = {
        {"fuzz_bdae_source", bdaeSourceSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
