// The readable forms of particle emitters, forces, particle programs and
// particle systems: what the source says reaches the scene file, the forces
// are linked to the emitters they name, and malformed forms are refused.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/memory_read_file.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

const char* const kParticleSource = R"(<bdae>
  <image id="dot" file="dot.png"/>
  <emitter id="smoke"/>
  <emitter id="trail" mesh="#hull"/>
  <force id="wind" kind="wind" emitter="#smoke" strength="2.5"/>
  <force id="pull" kind="gravity" emitter="#smoke" local="true"/>
  <particle_program id="prog" name="fx.sparks"/>
  <particle_system id="fx" program="#prog">
    <override name="rate" type="float">1.5</override>
    <override name="count" type="int2">3 4</override>
    <override name="bytes" type="char3">1 2 3</override>
    <override name="sampler" type="sampler" normalized="false" addressing="0x1133" filter="0x1141"/>
    <override name="texture" type="image" image="#dot"/>
  </particle_system>
  <visual_scene id="main">
    <node id="a"><instance_emitter url="#smoke" layer="2"/></node>
    <node id="b"><instance_force url="#wind"/><instance_force url="#pull"/></node>
    <node id="c"><instance_particle_system url="#fx"/></node>
  </visual_scene>
</bdae>
)";

TEST(ParticleSource, ParticlesReachTheFileAndForcesLinkToTheirEmitter) {
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kParticleSource, "particles.xml", source, &error))
        << error;
    ASSERT_EQ(source.emitters.size(), 2u);
    EXPECT_EQ(source.emitters[0].shapeKind, 0u);
    EXPECT_EQ(source.emitters[1].shapeKind, 7u);
    EXPECT_EQ(source.emitters[1].meshSource, "hull");
    ASSERT_EQ(source.forces.size(), 2u);
    EXPECT_EQ(source.forces[0].kind, 1);
    EXPECT_EQ(source.forces[0].emitter, "smoke");
    EXPECT_FLOAT_EQ(source.forces[0].strength, 2.5f);
    EXPECT_TRUE(source.forces[1].localSpace);
    ASSERT_EQ(source.particleSystems.size(), 1u);
    const auto& overrides = source.particleSystems[0].overrides;
    ASSERT_EQ(overrides.size(), 5u);
    EXPECT_EQ(overrides[0].type, 8u);
    EXPECT_EQ(overrides[0].value.size(), 4u);
    EXPECT_EQ(overrides[1].value.size(), 8u);
    EXPECT_EQ(overrides[2].value, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(overrides[3].value.size(), 12u);
    EXPECT_EQ(overrides[3].value[0], 0);
    int32_t addressing = 0;
    std::memcpy(&addressing, overrides[3].value.data() + 4, 4);
    EXPECT_EQ(addressing, 0x1133);
    EXPECT_EQ(overrides[4].image, "dot");
    const auto& instances = source.visualScenes.at(0).nodes;
    EXPECT_EQ(instances.at(0).instances.at(0).kind, kqtools::BdaeInstanceKind::ParticleSystem);
    EXPECT_EQ(instances.at(1).instances.at(0).kind, kqtools::BdaeInstanceKind::Force);
    EXPECT_EQ(instances.at(2).instances.at(0).kind, kqtools::BdaeInstanceKind::ParticleSystemV3);

    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "particles.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);
    EXPECT_EQ(db.getTable(kRootParticlePrograms, kParticleProgramSize).count, 1);
    EXPECT_EQ(db.getTable(kRootParticleSystems, kParticleSystemSize).count, 1);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    auto* smoke = CParticleSystemEmitterSceneNode::from(root->findEmitter("smoke"));
    ASSERT_NE(smoke, nullptr);
    const std::vector<CForceSceneNode*> forces = smoke->getForces();
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_STREQ(forces[0]->getUID(), "wind");
    EXPECT_EQ(forces[0]->getForceKind(), EFK_WIND);
    EXPECT_STREQ(forces[1]->getUID(), "pull");
    EXPECT_EQ(forces[1]->getLocalSpace(), 1);
    auto* trail = CParticleSystemEmitterSceneNode::from(root->findEmitter("trail"));
    ASSERT_EQ(trail, nullptr) << "not placed";
    const uint8_t* record = db.getTable(kRootParticleEmitters, kParticleEmitterRecordSize).at(1);
    ASSERT_NE(record, nullptr);
    Ref<CParticleSystemEmitterSceneNode> unplaced(
        new CParticleSystemEmitterSceneNode(db, record, 0, nullptr));
    EXPECT_EQ(unplaced->getShapeKind(), 7u);
    EXPECT_STREQ(unplaced->getShapeSourceName(), "hull");
}

TEST(ParticleSource, MalformedParticleFormsAreRefused) {
    const char* const bad[] = {
        R"(<bdae><force id="f" kind="storm"/></bdae>)",
        R"(<bdae><force id="f" kind="wind" emitter="#nobody"/></bdae>)",
        R"(<bdae><emitter id="e"/><emitter id="e"/></bdae>)",
        R"(<bdae><emitter id="e" shape="1" mesh="#hull"/></bdae>)",
        R"(<bdae><emitter id="e" mesh="hull"/></bdae>)",
        R"(<bdae><particle_program id="p"/></bdae>)",
        R"(<bdae><particle_system id="s" program="#none"/></bdae>)",
        R"(<bdae><particle_program id="p" name="x"/><particle_system id="s" program="#p">
             <override name="v" type="float3">1 2</override></particle_system></bdae>)",
        R"(<bdae><particle_program id="p" name="x"/><particle_system id="s" program="#p">
             <override name="v" type="image" image="#none"/></particle_system></bdae>)",
        R"(<bdae><particle_program id="p" name="x"/><particle_system id="s" program="#p">
             <override name="v" type="technique"/></particle_system></bdae>)",
        R"(<bdae><force id="f" kind="wind"/><visual_scene id="m"><node>
             <instance_force url="#f"><bind_material material="#m"/></instance_force>
             </node></visual_scene></bdae>)",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        kqtools::BdaeScene scene;
        std::string error;
        EXPECT_FALSE(kqtools::parseBdaeSource(text, "bad.xml", scene, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
