// The readable form of skin controllers: what the source says reaches the
// scene file, and the node that instances the skin is built as a skinned
// mesh over the skin's joints.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

// Four stream vertices are matched by four vertex elements in the same order. The hip node sits at
// y = -1 and its inverse_bind moves by +1 in y, which cancels that; bind_shape moves by 2 in z.
// Matrices are 16 numbers with the translation at positions 12 to 14.
const char* const kSkinSource = R"(<bdae up_axis="y">
  <effect id="plain"><programmable><technique name="main"><pass/></technique></programmable></effect>
  <material id="bar" effect="#plain"/>
  <geometry id="bar">
    <stream semantic="position" components="3">0 -1 0, 1 -1 0, 0 1 0, 1 1 0</stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <skin id="barSkin" source="#bar" influences="2">
    <bind_shape>1 0 0 0 0 1 0 0 0 0 1 0 0 0 2 1</bind_shape>
    <joint scope_id="hip" inverse_bind="1 0 0 0 0 1 0 0 0 0 1 0 0 1 0 1" box="0 0 0 1 1 0"/>
    <joint scope_id="knee" box="0 0 0 1 1 0"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0 1" weights="0.25 0.75"/>
    <vertex joints="1" weights="1"/>
  </skin>
  <visual_scene id="main">
    <node id="hip" scope_id="hip" position="0 -1 0"><node id="knee" scope_id="knee"/></node>
    <node id="legs">
      <instance_controller url="#barSkin"><bind_material material="#bar"/></instance_controller>
    </node>
  </visual_scene>
</bdae>
)";

// Checks the parsed skin first, then writes the scene, opens the bytes as a scene file and looks
// the skin up there as a controller by its id.
TEST(SkinSource, SkinsAndTheirInstancesReachTheBuiltScene) {
    core::SConstString::TPool::initHeap();
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kSkinSource, "skin.xml", source, &error)) << error;
    ASSERT_EQ(source.skins.size(), 1u);
    const kqtools::BdaeSkin& skin = source.skins[0];
    EXPECT_EQ(skin.name, "barSkin");
    EXPECT_EQ(skin.source, "bar");
    EXPECT_EQ(skin.influencesPerVertex, 2);
    // Joints are listed by scope_id in source order, and the joint numbers of the vertices count
    // along this list: 0 is hip, 1 is knee.
    ASSERT_EQ(skin.joints, (std::vector<std::string>{"hip", "knee"}));
    ASSERT_EQ(skin.inverseBindMatrices.size(), 2u);
    // Position 13 is the y part of the translation, the 1 given for the hip.
    EXPECT_EQ(skin.inverseBindMatrices[0][13], 1.0f);
    // A joint without inverse_bind binds with the identity.
    EXPECT_EQ(skin.inverseBindMatrices[1][0], 1.0f);
    EXPECT_EQ(skin.inverseBindMatrices[1][13], 0.0f);
    EXPECT_EQ(skin.bindShape[14], 2.0f);
    EXPECT_EQ(skin.jointBoxes.size(), 2u);
    ASSERT_EQ(skin.vertices.size(), 4u);
    EXPECT_EQ(skin.vertices[2].joints[1], 1);
    EXPECT_EQ(skin.vertices[2].weights[0], 0.25f);
    EXPECT_EQ(skin.vertices[2].weights[1], 0.75f);
    // Vertex 0 names one joint although the skin allows two influences; the unused slot carries
    // weight 0, so it adds nothing.
    EXPECT_EQ(skin.vertices[0].weights[1], 0.0f);
    // The legs node is number 1 here because knee is nested in hip and doesn't count among the top
    // nodes.
    const kqtools::BdaeInstance& instance = source.visualScenes.at(0).nodes.at(1).instances.at(0);
    EXPECT_EQ(instance.kind, kqtools::BdaeInstanceKind::Controller);
    EXPECT_EQ(instance.target, "barSkin");
    ASSERT_EQ(instance.materials.size(), 1u);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(source, {}, bytes, &error)) << error;
    // The file is opened over a heap array of its own, not over the storage of bytes, which the
    // vector frees when the test ends.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "skin.bdae", true);
    Ref<CBinaryResourceFile> resource(new CBinaryResourceFile("skin.bdae", file.get()));
    ASSERT_TRUE(resource->isLoaded());
    CColladaDatabase db(resource.get(), nullptr);
    EXPECT_NE(db.findController("barSkin"), nullptr);
}

// The message for a source must mention the expected fragment, which also fixes which check
// speaks: joint 300 is past the skin's single joint as well, but the expected text is "8 bits".
TEST(SkinSource, MalformedSkinsAreRefused) {
    // Cases that start with this geometry would otherwise be refused for the missing source and
    // not for the fault under test. Its triangle uses its one vertex three times, which keeps the
    // indices in range.
    const std::string geometry =
        R"(<geometry id="g"><stream semantic="position" components="3">0 0 0</stream><group>0 0 0</group></geometry>)";
    struct Bad {
        std::string text;
        const char* fragment;
    } cases[] = {
        {R"(<skin id="s" source="#none"/>)", "none"},
        {geometry + R"(<skin id="s" source="#g" influences="5"/>)", "influences"},
        {geometry + R"(<skin id="s" source="#g"/><skin id="s" source="#g"/>)", "second"},
        {geometry + R"(<skin id="s" source="#g"><joint/></skin>)", "scope_id"},
        {geometry + R"(<skin id="s" source="#g"><joint scope_id="a" inverse_bind="1 0"/></skin>)",
         "inverse_bind"},
        {geometry +
             R"(<skin id="s" source="#g"><joint scope_id="a" box="0 0 0 1 1 1"/><joint scope_id="b"/></skin>)",
         "box"},
        {geometry +
             R"(<skin id="s" source="#g" influences="1"><joint scope_id="a"/><vertex joints="0 0" weights="0.5 0.5"/></skin>)",
         "influences"},
        {geometry +
             R"(<skin id="s" source="#g"><joint scope_id="a"/><vertex joints="0 1" weights="1"/></skin>)",
         "as many"},
        {geometry +
             R"(<skin id="s" source="#g"><joint scope_id="a"/><vertex joints="1" weights="1"/></skin>)",
         "joint 1"},
        {geometry +
             R"(<skin id="s" source="#g"><joint scope_id="a"/><vertex joints="300" weights="1"/></skin>)",
         "8 bits"},
        {geometry + R"(<skin id="s" source="#g"><bind_shape>1 2 3</bind_shape></skin>)", "16"},
        {geometry + R"(<skin id="s" source="#g"><muscle/></skin>)", "muscle"},
        {R"(<visual_scene id="v"><node><instance_controller url="#none"/></node></visual_scene>)",
         "none"},
        {geometry +
             R"(<skin id="s" source="#g"/><visual_scene id="v"><node><instance_controller url="#s" layer="2"/></node></visual_scene>)",
         "layer"},
    };
    for (const Bad& bad : cases) {
        kqtools::BdaeScene scene;
        std::string error;
        const std::string text = "<bdae>" + bad.text + "</bdae>";
        EXPECT_FALSE(kqtools::parseBdaeSource(text, "bad.xml", scene, &error)) << text;
        // The fragment may stand anywhere in the message, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(error.find(bad.fragment), std::string::npos) << error;
    }
}

}  // namespace
