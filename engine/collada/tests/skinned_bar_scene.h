// A bar from y = -1 to 1 facing the camera "eye", skinned to the joints
// "hip" (its lower end) and "knee" (its middle): the scene source, the skin
// added to it in code and the shaders that draw it flat.
#pragma once

#include <string>

#include "kqtools/bdae_scene.h"
#include "scene_gl_fixture.h"

namespace vertix::collada::test {

// The bar's scene source: `effects` (more effect elements) before the
// effect "flat", the bar's material "bar" on "flat" tinted `tint` ("r g b a").
inline std::string skinnedBarSource(const char* tint, const char* effects = "") {
    return std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") + effects +
           kFlatEffectSource +
           R"(  <material id="bar" effect="#flat">
    <param name="Tint" type="colorf">)" +
           tint + R"(</param>
  </material>
  <geometry id="bar">
    <stream semantic="position" components="3">
      -0.25 -1 0,  0.25 -1 0,  -0.25 0 0,  0.25 0 0,  -0.25 1 0,  0.25 1 0
    </stream>
    <stream semantic="normal" components="3">
      0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1
    </stream>
    <group material="surface">
      0 2 1 1 2 3 2 4 3 3 4 5
    </group>
  </geometry>
)" + kEyeSceneOpening +
           R"(    <node id="hip" name="hip" scope_id="hip" position="0 -1 0">
      <node id="knee" name="knee" scope_id="knee" position="0 1 0"/>
    </node>
    <node id="skin" name="skin">
      <instance_geometry url="#bar"><bind_material material="#bar"/></instance_geometry>
    </node>
  </visual_scene>
</bdae>
)";
}

// Adds the skin "barSkin" of the bar (the lower two vertices on the hip,
// the middle two on both joints, the upper two on the knee) to `source` and
// turns the skin node's instance into the skin controller's; returns it.
inline kqtools::BdaeInstance& addBarSkin(kqtools::BdaeScene& source) {
    kqtools::BdaeSkin skin;
    skin.name = "barSkin";
    skin.source = "bar";
    skin.joints = {"hip", "knee"};
    // Hip at (0, -1, 0), knee at the origin in the bind pose.
    skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1},
                                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    skin.influencesPerVertex = 2;
    const kqtools::BdaeSkinVertex hip{{0, 0, 0, 0}, {1, 0, 0, 0}};
    const kqtools::BdaeSkinVertex both{{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}};
    const kqtools::BdaeSkinVertex knee{{1, 0, 0, 0}, {1, 0, 0, 0}};
    skin.vertices = {hip, hip, both, both, knee, knee};
    skin.jointBoxes = {{-0.25f, 0, 0, 0.25f, 1, 0}, {-0.25f, 0, 0, 0.25f, 1, 0}};
    source.skins.push_back(skin);
    kqtools::BdaeInstance& instance = source.visualScenes.at(0).nodes.at(2).instances.at(0);
    instance.kind = kqtools::BdaeInstanceKind::Controller;
    instance.target = "barSkin";
    return instance;
}

// The shader "flat" for the bar: the tint, darker where the normal turns
// away from the view axis.
inline constexpr const char* kBarVertexShader = R"(
attribute vec4 Position;
attribute vec3 Normal;
uniform mat4 WorldViewProjectionMatrix;
varying float lit;
void main() {
    lit = abs(normalize(Normal).z);
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

inline const std::string kBarFragmentShader = litTintFragmentShader("0.4 + 0.6 * lit");

}  // namespace vertix::collada::test
