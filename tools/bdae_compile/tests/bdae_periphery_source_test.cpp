// The readable forms of billboards, coronas and command records: what the
// source says reaches the scene file and is built back by the engine.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_billboard_scene_node.h"
#include "vertix/collada/collada_command_scene_node.h"
#include "vertix/collada/collada_coronas_scene_node.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

// The spots node instances marker before spawn, the reverse of the order in which the two commands
// are declared, so a mixed-up index shows as swapped texts. The marker command has neither a
// geometry nor a text2 and covers the left-out forms.
const char* const kSource = R"(<bdae>
  <geometry id="quad">
    <stream semantic="position" components="3">-1 -1 0, 1 -1 0, 1 1 0</stream>
    <group>0 1 2</group>
  </geometry>
  <coronas id="flare" name="lamp flare" width="2" height="3" rotation_rate="0.5" base_angle="0.25"/>
  <command id="spawn" geometry="#quad" text1="enemy" text2="count=3"/>
  <command id="marker" text1="here"/>
  <visual_scene id="main">
    <node id="sign">
      <billboard mode="axial" facing="camera_axes" front="1 0 0" up="0 0 1"/>
      <node id="face"/>
    </node>
    <node id="lamp"><instance_coronas url="#flare"/></node>
    <node id="spots"><instance_command url="#marker"/><instance_command url="#spawn"/></node>
  </visual_scene>
</bdae>
)";

// Turns a scene node into its concrete class through the type name registered with the engine. T
// and typeName must name the same class: the static_cast relies on the string, and the compiler
// can't check the pair. A null node gives null, so a missing child fails an ASSERT_NE in the
// caller instead of being dereferenced.
template <class T>
T* as(scene::ISceneNode* node, const char* typeName) {
    return node ? static_cast<T*>(node->getObjectOfType(core::registerTypeName(typeName)))
                : nullptr;
}

// Follows one source through three stages: the parsed records, the written scene file opened
// again, and the nodes built from it. ASSERT guards the steps whose results later lines index or
// dereference; EXPECT checks the plain values.
TEST(PeripherySource, BillboardsCoronasAndCommandsReachTheBuiltScene) {
    core::SConstString::TPool::initHeap();
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kSource, "periphery.xml", source, &error)) << error;
    ASSERT_EQ(source.coronas.size(), 1u);
    ASSERT_EQ(source.commands.size(), 2u);
    // The reference "#quad" is kept without its hash.
    EXPECT_EQ(source.commands[0].geometry, "quad");
    EXPECT_TRUE(source.commands[1].geometry.empty());
    const auto& spots = source.visualScenes.at(0).nodes.at(2).instances;
    ASSERT_EQ(spots.size(), 2u);
    // An instance holds the place of its command in source.commands. There spawn is 0 and marker
    // is 1, and the node asks for marker first, hence 1 and then 0.
    EXPECT_EQ(spots[0].commandIndex, 1);
    EXPECT_EQ(spots[1].commandIndex, 0);

    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "periphery.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    std::vector<scene::ISceneNode*> top;
    for (scene::ISceneNode* n : root->getChildren()) {
        top.push_back(n);
    }
    ASSERT_EQ(top.size(), 3u);

    // The billboard is asked of the sign node's own object, while the coronas and commands below
    // are sought among the children of their nodes.
    auto* sign = as<CBillboardSceneNode>(top[0], "collada::CBillboardSceneNode");
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->getSettings().mode, kBillboardAxial);
    EXPECT_EQ(sign->getSettings().facing, kBillboardFaceCameraAxes);
    EXPECT_EQ(sign->getSettings().front, core::vector3df(1, 0, 0));
    EXPECT_EQ(sign->getSettings().up, core::vector3df(0, 0, 1));

    auto* flare = as<CCoronasSceneNode>(top[1]->getFirstChild(), "collada::CCoronasSceneNode");
    ASSERT_NE(flare, nullptr);
    EXPECT_STREQ(flare->getName(), "lamp flare");
    EXPECT_EQ(flare->getWidth(), 2.0f);
    EXPECT_EQ(flare->getHeight(), 3.0f);
    EXPECT_EQ(flare->getRotationRate(), 0.5f);
    EXPECT_EQ(flare->getBaseAngle(), 0.25f);

    std::vector<CCommandSceneNode*> commands;
    for (scene::ISceneNode* n : top[2]->getChildren()) {
        commands.push_back(as<CCommandSceneNode>(n, "collada::CCommandSceneNode"));
    }
    ASSERT_EQ(commands.size(), 2u);
    ASSERT_NE(commands[0], nullptr);
    ASSERT_NE(commands[1], nullptr);
    EXPECT_STREQ(commands[0]->getFirstText(), "here");
    // A text2 left out must come back as an empty string. A null pointer would fail here, since
    // EXPECT_STREQ tells null from "".
    EXPECT_STREQ(commands[0]->getSecondText(), "");
    EXPECT_STREQ(commands[1]->getFirstText(), "enemy");
    EXPECT_STREQ(commands[1]->getSecondText(), "count=3");
}

// Pairs a faulty source with a piece of text tied to the fault. In the last source the command
// follows the scene that instances it and the expected fragment is bind_material, so the forward
// reference is not what gets refused.
TEST(PeripherySource, MalformedFormsAreRefused) {
    struct Bad {
        const char* text;
        const char* fragment;
    } cases[] = {
        {R"(<bdae><visual_scene id="s"><node><billboard mode="sideways"/></node></visual_scene></bdae>)",
         "mode"},
        {R"(<bdae><visual_scene id="s"><node><billboard mode="axial"/><billboard mode="full"/></node></visual_scene></bdae>)",
         "one <billboard>"},
        {R"(<bdae><visual_scene id="s"><node><billboard mode="axial" up="0 1"/></node></visual_scene></bdae>)",
         "up"},
        {R"(<bdae><visual_scene id="s"><node><instance_command url="#none"/></node></visual_scene></bdae>)",
         "none"},
        {R"(<bdae><visual_scene id="s"><node><instance_coronas url="#none"/></node></visual_scene></bdae>)",
         "none"},
        {R"(<bdae><coronas id="a" width="wide"/></bdae>)", "width"},
        {R"(<bdae><coronas id="a"/><coronas id="a"/></bdae>)", "a"},
        {R"(<bdae><command id="c" geometry="#missing"/></bdae>)", "missing"},
        {R"(<bdae><command id="c" colour="red"/></bdae>)", "colour"},
        {R"(<bdae><visual_scene id="s"><node><instance_command url="#c"><bind_material material="#m"/></instance_command></node></visual_scene><command id="c"/></bdae>)",
         "bind_material"},
    };
    for (const Bad& bad : cases) {
        kqtools::test::expectRefused(bad.text, bad.fragment);
    }
}

}  // namespace
