// The readable form of modular skinned meshes: modules, variants with their
// bound materials and the node instance, read and refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"

namespace kqtools {
namespace {

const char* const kModularSource = R"(<bdae>
  <effect id="flat">
    <programmable>
      <technique name="main">
        <pass><vertex shader="flat"/><fragment shader="flat"/></pass>
      </technique>
    </programmable>
  </effect>
  <material id="cloth" effect="#flat"/>
  <material id="felt" effect="#flat"/>
  <geometry id="legs">
    <stream semantic="position" components="3">0 0 0, 1 0 0, 0 1 0</stream>
    <group material="surface">0 1 2</group>
  </geometry>
  <skin id="short" source="#legs" influences="1">
    <joint scope_id="hip"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0" weights="1"/>
  </skin>
  <skin id="long" source="#legs" influences="1">
    <joint scope_id="hip"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0" weights="1"/>
    <vertex joints="0" weights="1"/>
  </skin>
  <modular_mesh id="hero" empty_slots="2" layer="3">
    <module name="legs" shown="#long">
      <variant controller="#short"><bind_material material="#cloth"/></variant>
      <variant controller="#long"><bind_material material="#felt"/></variant>
    </module>
    <module name="hat"/>
  </modular_mesh>
  <visual_scene id="main">
    <node id="heroNode"><instance_modular_mesh url="#hero"/></node>
  </visual_scene>
</bdae>
)";

TEST(ModularMeshSource, ModulesVariantsAndTheInstanceAreRead) {
    BdaeScene scene;
    std::string error;
    ASSERT_TRUE(parseBdaeSource(kModularSource, "hero.xml", scene, &error)) << error;
    ASSERT_EQ(scene.modularMeshes.size(), 1u);
    const BdaeModularMesh& hero = scene.modularMeshes[0];
    EXPECT_EQ(hero.id, "hero");
    EXPECT_EQ(hero.extraSlots, 2u);
    EXPECT_EQ(hero.renderingLayer, 3u);
    ASSERT_EQ(hero.modules.size(), 2u);
    EXPECT_EQ(hero.modules[0].name, "legs");
    EXPECT_EQ(hero.modules[0].shown, "long");
    ASSERT_EQ(hero.modules[0].variants.size(), 2u);
    EXPECT_EQ(hero.modules[0].variants[1].controller, "long");
    ASSERT_EQ(hero.modules[0].variants[1].materials.size(), 1u);
    EXPECT_EQ(hero.modules[0].variants[1].materials[0].material, "felt");
    EXPECT_EQ(hero.modules[0].variants[1].materials[0].index, 1);
    EXPECT_TRUE(hero.modules[1].shown.empty());
    const BdaeInstance& instance = scene.visualScenes.at(0).nodes.at(0).instances.at(0);
    EXPECT_EQ(instance.kind, BdaeInstanceKind::ModularSkinnedMesh);
    EXPECT_EQ(instance.target, "hero");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeBdaeScene(scene, {}, bytes, &error)) << error;
}

TEST(ModularMeshSource, MistakesAreRefused) {
    struct SCase {
        const char* from;
        const char* to;
    };
    const SCase cases[] = {
        {R"(shown="#long")", R"(shown="#hat")"},
        {R"(shown="#long")", R"(shown="#short2")"},
        {R"(<variant controller="#short">)", R"(<variant controller="#legs">)"},
        {R"(url="#hero")", R"(url="#villain")"},
        {R"(<module name="hat"/>)", R"(<module name="hat"><part/></module>)"},
        {R"(empty_slots="2")", R"(empty_slots="-2")"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = kModularSource;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
        BdaeScene scene;
        std::string error;
        EXPECT_FALSE(parseBdaeSource(text, "hero.xml", scene, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kqtools
