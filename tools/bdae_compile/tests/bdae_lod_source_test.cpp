// The readable forms of level-of-detail selectors and instances: what the
// source says reaches the scene file's records, and malformed forms are
// refused with a fault that names them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_lod_tree.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

const char* const kLodSource = R"(<bdae>
  <geometry id="near">
    <stream semantic="position" components="3">-1 -1 0, 1 -1 0, 1 1 0</stream>
    <group>0 1 2</group>
  </geometry>
  <lod_selector id="sel" kind="projected_area">
    <level threshold="3" margin="1"/>
    <level threshold="6"/>
  </lod_selector>
  <visual_scene id="main">
    <node id="mesh">
      <instance_lod_mesh url="#sel">
        <instance_geometry url="#near"/>
        <instance_geometry url="#near"/>
      </instance_lod_mesh>
    </node>
    <node id="forest">
      <instance_lod_tree url="#trees" file="selectors.bdae">
        <node id="all"/>
        <level_node id="ground"/>
        <lod_tree><node id="left"/></lod_tree>
        <lod_tree><node id="right"/><lod_tree><node id="leaf"/></lod_tree></lod_tree>
      </instance_lod_tree>
    </node>
  </visual_scene>
</bdae>
)";

int32_t lodI32At(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The data of the first instance of node `id`, with its kind.
const uint8_t* lodInstanceOf(CColladaDatabase& db, const char* id, int32_t& kind, uint32_t size) {
    const uint8_t* record = db.findSceneNode(id);
    const uint8_t* entry =
        record ? db.resolve(record + kNodeInstances, kInstanceEntrySize) : nullptr;
    if (entry == nullptr) {
        return nullptr;
    }
    kind = lodI32At(entry);
    return db.resolve(entry + 4, size);
}

TEST(LodSource, SelectorsAndBothInstanceKindsReachTheFile) {
    core::SConstString::TPool::initHeap();
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kLodSource, "lod.xml", source, &error)) << error;
    ASSERT_EQ(source.lodSelectors.size(), 1u);
    EXPECT_EQ(source.lodSelectors[0].selectorKind, 1u);
    EXPECT_EQ(source.lodSelectors[0].thresholds, (std::vector<float>{3.0f, 6.0f}));
    EXPECT_EQ(source.lodSelectors[0].margins, (std::vector<float>{1.0f, 0.0f}));

    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "lod.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);

    const uint8_t* selector = db.findController("sel");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(lodI32At(selector + kControllerKind), 3);

    int32_t kind = 0;
    const uint8_t* mesh = lodInstanceOf(db, "mesh", kind, kLODMeshInstanceSize);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(kind, EIK_LOD_MESH);
    EXPECT_STREQ(db.getText(mesh + kLODMeshController), "#sel");
    const STable levels =
        db.getTableAt(mesh + kLODMeshEntryCount, mesh + kLODMeshEntries, kInstanceEntrySize);
    ASSERT_EQ(levels.count, 2);
    EXPECT_EQ(lodI32At(levels.at(1)), EIK_GEOMETRY);

    const uint8_t* tree = lodInstanceOf(db, "forest", kind, kLODTreeRecordSize);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(kind, EIK_LOD_TREE);
    EXPECT_STREQ(db.getText(tree + kLODTreeFile), "selectors.bdae");
    EXPECT_STREQ(db.getText(tree + kLODTreeUrl), "#trees");
    EXPECT_STREQ(db.getText(tree + kLODTreeNode + kNodeName), "all");
    EXPECT_EQ(lodI32At(tree + kLODTreeSelector), 0);
    const STable ground =
        db.getTableAt(tree + kLODTreeLevelCount, tree + kLODTreeLevels, kNodeRecordSize);
    ASSERT_EQ(ground.count, 1);
    EXPECT_STREQ(db.getText(ground.at(0) + kNodeName), "ground");
    const STable children =
        db.getTableAt(tree + kLODTreeChildCount, tree + kLODTreeChildren, kInstanceEntrySize);
    ASSERT_EQ(children.count, 2);
    const char* expected[2] = {"left", "right"};
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lodI32At(children.at(i)), EIK_LOD_TREE);
        const uint8_t* child = db.resolve(children.at(i) + 4, kLODTreeRecordSize);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(db.getText(child + kLODTreeFile), nullptr);
        EXPECT_STREQ(db.getText(child + kLODTreeNode + kNodeName), expected[i]);
        EXPECT_EQ(lodI32At(child + kLODTreeChildCount), i);
    }
    const uint8_t* right = db.resolve(children.at(1) + 4, kLODTreeRecordSize);
    const uint8_t* leafEntry = db.resolve(right + kLODTreeChildren, kInstanceEntrySize);
    ASSERT_NE(leafEntry, nullptr);
    const uint8_t* leaf = db.resolve(leafEntry + 4, kLODTreeRecordSize);
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(db.getText(leaf + kLODTreeNode + kNodeName), "leaf");
}

TEST(LodSource, LevelsAndTreeNodesBindTheirMaterials) {
    // Materials bound inside a level-of-detail mesh or tree point at their
    // records as a node's own instances do (a level without its material
    // would be built and never drawn).
    const char* const text = R"(<bdae>
  <effect id="e"><programmable><technique name="main"><pass/></technique></programmable></effect>
  <material id="first" effect="#e"/>
  <material id="paint" effect="#e"/>
  <geometry id="near">
    <stream semantic="position" components="3">-1 -1 0, 1 -1 0, 1 1 0</stream>
    <group>0 1 2</group>
  </geometry>
  <lod_selector id="sel"><level threshold="3"/></lod_selector>
  <visual_scene id="main">
    <node id="mesh">
      <instance_lod_mesh url="#sel">
        <instance_geometry url="#near"><bind_material material="#paint"/></instance_geometry>
        <instance_geometry url="#near"><bind_material material="#first"/></instance_geometry>
      </instance_lod_mesh>
    </node>
    <node id="forest">
      <instance_lod_tree url="#trees" file="selectors.bdae">
        <node id="all">
          <instance_geometry url="#near"><bind_material material="#paint"/></instance_geometry>
        </node>
        <lod_tree><node id="left">
          <instance_geometry url="#near"><bind_material material="#first"/></instance_geometry>
        </node></lod_tree>
      </instance_lod_tree>
    </node>
  </visual_scene>
</bdae>
)";
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(text, "lod.xml", source, &error)) << error;
    ASSERT_EQ(source.visualScenes.size(), 1u);
    const auto& nodes = source.visualScenes[0].nodes;
    ASSERT_EQ(nodes.size(), 2u);
    const kqtools::BdaeInstance& mesh = nodes[0].instances.at(0);
    ASSERT_EQ(mesh.levels.size(), 2u);
    EXPECT_EQ(mesh.levels[0].materials.at(0).index, 1);
    EXPECT_EQ(mesh.levels[1].materials.at(0).index, 0);
    const kqtools::BdaeLodTree& tree = nodes[1].instances.at(0).tree.at(0);
    EXPECT_EQ(tree.node.instances.at(0).materials.at(0).index, 1);
    EXPECT_EQ(tree.children.at(0).node.instances.at(0).materials.at(0).index, 0);
}

TEST(LodSource, MalformedFormsAreRefused) {
    struct Bad {
        const char* text;
        const char* fragment;
    } cases[] = {
        {R"(<bdae><lod_selector id="s"><level margin="1"/></lod_selector></bdae>)", "threshold"},
        {R"(<bdae><lod_selector id="s" kind="nearest"/></bdae>)", "kind"},
        {R"(<bdae><lod_selector id="s"><step/></lod_selector></bdae>)", "step"},
        {R"(<bdae><visual_scene id="v"><node id="n"><instance_lod_mesh url="#none"/></node></visual_scene></bdae>)",
         "none"},
        {R"(<bdae><lod_selector id="s"/><visual_scene id="v"><node id="n"><instance_lod_mesh url="#s"><instance_light url="#l"/></instance_lod_mesh></node></visual_scene></bdae>)",
         "instance_light"},
        {R"(<bdae><visual_scene id="v"><node id="n"><instance_lod_tree url="#s"><node id="a"/></instance_lod_tree></node></visual_scene></bdae>)",
         "file"},
        {R"(<bdae><visual_scene id="v"><node id="n"><instance_lod_tree url="#s" file="f"><level_node id="a"/></instance_lod_tree></node></visual_scene></bdae>)",
         "own <node>"},
        {R"(<bdae><visual_scene id="v"><node id="n"><instance_lod_tree url="#s" file="f"><node id="a"/><node id="b"/></instance_lod_tree></node></visual_scene></bdae>)",
         "one <node>"},
        {R"(<bdae><visual_scene id="v"><node id="n"><instance_lod_tree url="#s" file="f"><node id="a"/><lod_tree/></instance_lod_tree></node></visual_scene></bdae>)",
         "own <node>"},
    };
    for (const Bad& bad : cases) {
        kqtools::test::expectRefused(bad.text, bad.fragment);
    }
}

}  // namespace
