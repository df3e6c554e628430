// The readable form of morph controllers: what the source says reaches the
// scene file, and target geometries by name become geometry-table places.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

const char* const kMorphSource = R"(<bdae up_axis="y">
  <geometry id="tall">
    <stream semantic="position" components="3">0 0 0, 1 0 0, 0 3 0, 1 3 0</stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="quad">
    <stream semantic="position" components="3">0 0 0, 1 0 0, 0 1 0, 1 1 0</stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <morph id="grow" source="#quad" method="1">
    <target geometry="#tall" weight="0.5"/>
    <target geometry="#quad"/>
  </morph>
  <visual_scene id="main">
    <node id="shape"><instance_controller url="#grow"/></node>
  </visual_scene>
</bdae>
)";

TEST(MorphSource, MorphsAndTheirTargetsReachTheScene) {
    core::SConstString::TPool::initHeap();
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kMorphSource, "morph.xml", source, &error)) << error;
    ASSERT_EQ(source.morphs.size(), 1u);
    const kqtools::BdaeMorph& morph = source.morphs[0];
    EXPECT_EQ(morph.name, "grow");
    EXPECT_EQ(morph.source, "quad");
    EXPECT_EQ(morph.method, 1u);
    EXPECT_EQ(morph.targetGeometries, (std::vector<std::string>{"tall", "quad"}));
    EXPECT_EQ(morph.weights, (std::vector<float>{0.5f, 0.0f}));

    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "morph.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);
    const uint8_t* record = db.findController("grow");
    ASSERT_NE(record, nullptr);
    uint32_t kind = 0;
    std::memcpy(&kind, record, 4);
    EXPECT_EQ(kind, 1u) << "a morph controller";

    // The targets by name are the geometries' places in the table.
    kqtools::BdaeMorph resolved = morph;
    ASSERT_TRUE(kqtools::resolveMorphTargets(resolved, {"tall", "quad"}, &error)) << error;
    EXPECT_EQ(resolved.targets, (std::vector<uint64_t>{0, 1}));
    EXPECT_FALSE(kqtools::resolveMorphTargets(resolved, {"quad"}, &error));
    EXPECT_NE(error.find("tall"), std::string::npos) << error;
}

TEST(MorphSource, MalformedMorphsAreRefused) {
    const std::string geometry =
        R"(<geometry id="g"><stream semantic="position" components="3">0 0 0</stream><group>0 0 0</group></geometry>)";
    struct Bad {
        std::string text;
        const char* fragment;
    } cases[] = {
        {R"(<morph id="m" source="#none"/>)", "none"},
        {geometry + R"(<morph source="#g"/>)", "id"},
        {geometry + R"(<morph id="m" source="#g"><target geometry="#lost"/></morph>)", "lost"},
        {geometry + R"(<morph id="m" source="#g"><target weight="1"/></morph>)", "geometry"},
        {geometry + R"(<morph id="m" source="#g"><target geometry="#g" weight="x"/></morph>)",
         "weight"},
        {geometry + R"(<morph id="m" source="#g"><blend/></morph>)", "blend"},
        {geometry + R"(<morph id="m" source="#g"/><morph id="m" source="#g"/>)", "second"},
    };
    for (const Bad& bad : cases) {
        kqtools::test::expectRefused("<bdae>" + bad.text + "</bdae>", bad.fragment);
    }
}

}  // namespace
