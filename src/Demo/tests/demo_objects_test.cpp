/*
 * Checks how one group of an XML settings table becomes the type, records and components of a game
 * object, and how the flat ground answers segment tests. TableOf parses XML held in memory, so no
 * file on disk is needed. Each group found in the table then goes through ReadRecords, which fills
 * a fresh ObjectClassRecords whose members stay unset where the group has nothing for them.
 */
#include "demo_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game_object.h"
#include "object_components.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "vertix/io/read_file.h"

namespace {

std::unique_ptr<CParamGroupSet> TableOf(const std::string& xml) {
    auto table = std::make_unique<CParamGroupSet>();
    // The memory file reads the caller's string, which outlives it: the file is a local and is
    // gone before this function returns.
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        xml.data(), static_cast<int64_t>(xml.size()), "DemoObjects.xml", false);
    table->LoadFromXml(file.get());
    return table;
}

TEST(DemoObjects, RecordsOfTheTableGroups) {
    const std::unique_ptr<CParamGroupSet> table = TableOf(R"(<?xml version="1.0"?>
<attributes>
  <group name="crate">
    <int name="Type" value="30002"/>
    <string name="Name" value="crate"/>
    <string name="Model" value="crate.bdae"/>
    <float name="X" value="-4"/><float name="Y" value="1"/><float name="Z" value="0.5"/>
    <float name="Yaw" value="30"/>
    <float name="Scale" value="3"/>
  </group>
  <group name="character">
    <int name="Type" value="30004"/>
    <string name="Graph" value="demo_character.graphml"/>
    <bool name="RunGraph" value="true"/>
    <string name="Clip" value="idle"/>
    <bool name="Visible" value="false"/>
  </group>
  <group name="broken">
    <string name="Model" value="crate.bdae"/>
  </group>
</attributes>)");

    // Shared by the reads below. It holds 30002 after the crate, so the later check for 30004
    // shows that the second read wrote it.
    int32_t type = 0;
    ObjectClassRecords crate;
    std::string error;
    ASSERT_TRUE(CDemoObjects::ReadRecords(*table->FindGroup("crate"), type, crate, error));
    EXPECT_EQ(type, 30002);
    ASSERT_TRUE(crate.name && crate.model && crate.placement);
    EXPECT_EQ(crate.name->names[0], "crate");
    EXPECT_EQ(crate.model->fileName, "crate.bdae");
    EXPECT_FALSE(crate.graph);
    EXPECT_EQ(crate.placement->position, Vec3(-4, 1, 0.5f));
    // Yaw is the turn about z, the up axis, and the single Scale value fills all three axes.
    EXPECT_EQ(crate.placement->rotation, Vec3(0, 0, 30));
    EXPECT_EQ(crate.placement->scale, Vec3(3, 3, 3));
    EXPECT_EQ(crate.placement->visible, 1);
    EXPECT_FALSE(crate.components);

    ObjectClassRecords character;
    ASSERT_TRUE(CDemoObjects::ReadRecords(*table->FindGroup("character"), type, character, error));
    EXPECT_EQ(type, 30004);
    ASSERT_TRUE(character.graph);
    EXPECT_EQ(character.graph->graphs, std::vector<std::string>{"demo_character.graphml"});
    EXPECT_TRUE(character.graph->run);
    EXPECT_FALSE(character.model);
    // A group without X, Y or Z still gets a placement, here hidden and at scale 1.
    EXPECT_EQ(character.placement->visible, 0);
    EXPECT_EQ(character.placement->scale, Vec3(1, 1, 1));
    // The clip makes the animation component, which lands in its slot.
    ASSERT_TRUE(character.components);
    CGameObject owner(30004);
    for (auto& component : character.components(owner)) {
        EXPECT_TRUE(owner.AttachComponent(std::move(component)));
    }
    EXPECT_NE(owner.animation, nullptr);

    ObjectClassRecords broken;
    EXPECT_FALSE(CDemoObjects::ReadRecords(*table->FindGroup("broken"), type, broken, error));
    EXPECT_EQ(error, "it has no Type");
}

// The second row goes from z -10 to 10 and meets the ground at z 2 after 12/20 of its length, so x
// is 4 * 0.6 = 2.4. A segment of no length lying on the ground is no hit, but one that starts on
// it and goes down is.
TEST(DemoObjects, FlatGroundIsHitWhereASegmentCrossesIt) {
    CFlatGround ground(2.0f);
    const struct {
        Vec3 from, to;
        bool hits;
        Vec3 at;
    } rows[] = {
        {{1, 2, 52}, {1, 2, -48}, true, {1, 2, 2}}, {{0, 0, -10}, {4, 0, 10}, true, {2.4f, 0, 2}},
        {{0, 0, 5}, {0, 0, 3}, false, {}},          {{0, 0, 2}, {0, 0, 2}, false, {}},
        {{0, 0, 2}, {0, 0, -5}, true, {0, 0, 2}},
    };
    for (const auto& row : rows) {
        Vec3 hit;
        Vec3 normal;
        EXPECT_EQ(ground.RayTest(row.from, row.to, 1, 2, hit, normal), row.hits);
        EXPECT_EQ(ground.SegmentHits(row.from, row.to, 1, 2), row.hits);
        if (row.hits) {
            EXPECT_EQ(hit, row.at);
        }
    }
}

}  // namespace
