#include "lod_group_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

using vertix::Ref;
using vertix::scene::CEmptySceneNode;
using vertix::scene::ISceneNode;

// Rule files written into a temporary folder and read through the engine's
// file system, as the game reads the shipped one.
class LodGroupSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDir = std::filesystem::temp_directory_path() /
               ("lod_rules_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mDir);
        mFiles = Ref<vertix::io::CFileSystem>(new vertix::io::CFileSystem(nullptr));
        ASSERT_TRUE(mFiles->addFolderArchive(mDir.string().c_str(), false, true));
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    bool Load(const std::string& groups) {
        std::ofstream(mDir / "rules.xml") << "<?xml version=\"1.0\"?>\n<attributes>\n"
                                          << groups << "</attributes>\n";
        return set.Load(mFiles.get(), "rules.xml");
    }

    std::filesystem::path mDir;
    Ref<vertix::io::CFileSystem> mFiles;
    CLodGroupSet set;
};

const char* GroupOf(const CLodGroupSet& set, const char* model) {
    const SLodGroupRule* group = set.FindGroup(model);
    return group != nullptr ? group->name.c_str() : "none";
}

TEST_F(LodGroupSetTest, HigherPriorityIsTriedFirst) {
    ASSERT_TRUE(Load(R"(
<group name="a_cars"><int name="Priority" value="1"/><string name="Regex" value="car"/>
  <int name="FloorLOD" value="2"/><float name="Measure" value="1"/><int name="Range" value="5"/></group>
<group name="b_big"><int name="Priority" value="5"/><string name="Regex" value="car_big"/></group>
)"));
    EXPECT_STREQ(GroupOf(set, "car_big_01.bdae"), "b_big");
    EXPECT_STREQ(GroupOf(set, "car_small.bdae"), "a_cars");
    EXPECT_STREQ(GroupOf(set, "tree.bdae"), "none");
    EXPECT_STREQ(GroupOf(set, nullptr), "none");
}

// Groups are visited in byte order of their names ("B" before "a"), and a
// key a group lacks comes from the group visited before it.
TEST_F(LodGroupSetTest, MissingKeysCarryOverInNameOrder) {
    ASSERT_TRUE(Load(R"(
<group name="a"><int name="Priority" value="1"/></group>
<group name="B"><int name="Priority" value="3"/><string name="Regex" value="^tree"/>
  <int name="FloorLOD" value="3"/><float name="Measure" value="100"/><int name="VerticalLOD" value="1"/>
  <vector2d name="Range" value="1,2"/></group>
<group name="__UNGROUPED__"><int name="FloorLOD" value="9"/></group>
)"));
    ASSERT_EQ(set.Groups().size(), 2u);
    const SLodGroupRule& b = set.Groups()[0];
    const SLodGroupRule& a = set.Groups()[1];
    EXPECT_EQ(b.name, "B");
    // A missing Hysteresis repeats the scaled ranges.
    EXPECT_EQ(b.ranges, (std::vector<float>{100, 200}));
    EXPECT_EQ(b.hysteresis, (std::vector<float>{100, 200}));
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.priority, 1);
    EXPECT_EQ(a.levelCount, 3);
    EXPECT_EQ(a.vertical, 1);
    // The pattern carried over too: "a" takes trees only, and the
    // higher-priority "B" answers first.
    EXPECT_STREQ(GroupOf(set, "tree_01.bdae"), "B");
    EXPECT_STREQ(GroupOf(set, "rock.bdae"), "none");
    // "a" got no Range of its own: zeros.
    EXPECT_EQ(a.ranges, (std::vector<float>{0, 0}));
}

// The type of Range follows the level count; a value of another type counts
// as missing.
TEST_F(LodGroupSetTest, RangeTypeFollowsTheLevelCount) {
    ASSERT_TRUE(Load(R"(
<group name="two"><int name="Priority" value="0"/><int name="FloorLOD" value="2"/>
  <int name="Range" value="7"/><int name="Hysteresis" value="1"/></group>
<group name="four"><int name="FloorLOD" value="4"/><float name="Measure" value="10"/><vector3d name="Range" value="1,2,3"/>
  <vector3d name="Hysteresis" value="0.5,0.5,1"/></group>
<group name="wrong"><int name="FloorLOD" value="3"/><int name="Range" value="4"/></group>
)"));
    ASSERT_EQ(set.Groups().size(), 3u);
    for (const SLodGroupRule& g : set.Groups()) {
        if (g.name == "two") {
            EXPECT_EQ(g.ranges, (std::vector<float>{70}));
            EXPECT_EQ(g.hysteresis, (std::vector<float>{10}));
        } else if (g.name == "four") {
            EXPECT_EQ(g.ranges, (std::vector<float>{10, 20, 30}));
            EXPECT_EQ(g.hysteresis, (std::vector<float>{5, 5, 10}));
        } else {
            EXPECT_EQ(g.ranges, (std::vector<float>{0, 0}));
        }
    }
}

// An empty pattern takes every model; a pattern that does not compile takes
// none rather than all.
TEST_F(LodGroupSetTest, EmptyPatternTakesEveryModel) {
    ASSERT_TRUE(Load(R"(
<group name="all"><int name="Priority" value="0"/><string name="Regex" value=""/>
  <int name="FloorLOD" value="2"/><float name="Measure" value="1"/></group>
<group name="broken"><int name="Priority" value="9"/><string name="Regex" value="[abc"/></group>
)"));
    EXPECT_STREQ(GroupOf(set, "anything.bdae"), "all");
    EXPECT_STREQ(GroupOf(set, "b.bdae"), "all");
}

// The first group that cannot be built ends the load with an error naming
// the file and the group; the groups before it stay, in name order. The
// starting values are defined, so a first group with no FloorLOD is one.
TEST_F(LodGroupSetTest, BadLevelCountStopsTheLoadAndNamesTheGroup) {
    EXPECT_FALSE(Load(R"(
<group name="a"><int name="Priority" value="1"/><int name="FloorLOD" value="2"/></group>
<group name="b"><int name="Priority" value="7"/><int name="FloorLOD" value="3"/></group>
<group name="c"><int name="FloorLOD" value="5"/></group>
<group name="d"><int name="FloorLOD" value="2"/></group>
)"));
    ASSERT_EQ(set.Groups().size(), 2u);
    EXPECT_EQ(set.Groups()[0].name, "a");
    EXPECT_EQ(set.Groups()[1].name, "b");
    EXPECT_NE(set.LastError().find("rules.xml"), std::string::npos);
    EXPECT_NE(set.LastError().find("group c"), std::string::npos);

    CLodGroupSet fresh;
    std::ofstream(mDir / "bare.xml") << "<attributes><group name=\"x\"/></attributes>";
    EXPECT_FALSE(fresh.Load(mFiles.get(), "bare.xml"));
    EXPECT_TRUE(fresh.Groups().empty());
    EXPECT_NE(fresh.LastError().find("FloorLOD 0"), std::string::npos);
}

TEST_F(LodGroupSetTest, MissingFileLeavesTheTableAsItWas) {
    EXPECT_FALSE(set.Load(mFiles.get(), "absent.xml"));
    EXPECT_FALSE(set.Load(nullptr, "rules.xml"));
    EXPECT_TRUE(set.Groups().empty());
}

Ref<ISceneNode> Node(const char* name, ISceneNode* parent) {
    Ref<ISceneNode> node(new CEmptySceneNode(-1));
    node->setName(name);
    if (parent != nullptr) {
        parent->addChildNow(node.get());
    }
    return node;
}

std::vector<std::string> ChildNames(ISceneNode* node) {
    std::vector<std::string> names;
    for (ISceneNode* child : node->getChildren()) {
        names.push_back(child->getName());
    }
    return names;
}

TEST(StripHigherLods, KeepsOnlyTheMostDetailedLevel) {
    Ref<ISceneNode> root = Node("model", nullptr);
    Node("lod_00", root.get());
    Ref<ISceneNode> level1 = Node("lod_01", root.get());
    for (const char* name : {"lod_02", "lod01", "lod00_a", "body"}) {
        Node(name, root.get());
    }
    // A coarse level nested in a removed one goes with it.
    Node("lod_03", level1.get());
    StripHigherLods(root.get());
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"lod_00", "lod00_a", "body"}));
}

// Records the selector handed to each model's LOD nodes.
class RecordingLodSet : public CLodGroupSet {
public:
    std::vector<std::pair<size_t, CLodSelector*>> attached;

protected:
    void AttachSelector(const std::vector<Ref<ISceneNode>>& nodes,
                        CLodSelector* selector) override {
        attached.emplace_back(nodes.size(), selector);
    }
};

TEST_F(LodGroupSetTest, ModelsOfOneGroupShareOneSelector) {
    std::ofstream(mDir / "rules.xml") << R"(<attributes>
<group name="props"><int name="Priority" value="1"/><string name="Regex" value="^crate"/>
  <int name="FloorLOD" value="3"/><float name="Measure" value="2"/><vector2d name="Range" value="10,20"/></group>
</attributes>)";
    RecordingLodSet lods;
    ASSERT_TRUE(lods.Load(mFiles.get(), "rules.xml"));
    auto model = [](const std::string&) {
        Ref<ISceneNode> root = Node("root", nullptr);
        Ref<ISceneNode> lod = Node("objlod_body", root.get());
        Node("lod_00", lod.get());
        Node("lod_01", lod.get());
        return root;
    };
    EXPECT_EQ(lods.SelectorCount(), 0u);
    Ref<ISceneNode> first = lods.LoadModel(model, "crate_a.bdae");
    Ref<ISceneNode> second = lods.LoadModel(model, "crate_b.bdae");
    ASSERT_EQ(lods.attached.size(), 2u);
    EXPECT_EQ(lods.attached[0].first, 1u);
    EXPECT_EQ(lods.attached[0].second, lods.attached[1].second);
    EXPECT_EQ(lods.SelectorCount(), 1u);
    EXPECT_EQ(lods.attached[0].second->LevelCount(), 3);
    EXPECT_EQ(lods.attached[0].second->getThresholds(), (std::vector<float>{20, 40}));

    // No group takes it: stripped to its first level, no selector made.
    Ref<ISceneNode> other = lods.LoadModel(model, "tree.bdae");
    EXPECT_EQ(lods.attached.size(), 2u);
    EXPECT_EQ(ChildNames(other.get()), (std::vector<std::string>{"objlod_body"}));
    EXPECT_EQ(ChildNames(*other->getChildren().begin()), (std::vector<std::string>{"lod_00"}));
    // A factory that yields nothing gives nothing.
    EXPECT_FALSE(lods.LoadModel([](const std::string&) { return Ref<ISceneNode>(); }, "x"));
}

}  // namespace
