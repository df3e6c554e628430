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
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/particles/particle_emitter_record.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

const char* const kParticleSource = R"(<bdae>
  <image id="dot" file="dot.png"/>
  <emitter id="smoke"/>
  <emitter id="trail" mesh="#hull"/>
  <force id="wind" name="Wind" kind="wind" strength="2.5" shape="1" turbulence="0.5"/>
  <force id="pull" kind="gravity" absolute="true"/>
  <particle_program id="prog" name="fx.sparks"/>
  <particle_system id="fx" program="#prog">
    <override name="rate" type="float">1.5</override>
    <override name="count" type="int2">3 4</override>
    <override name="bytes" type="char3">1 2 3</override>
    <override name="sampler" type="sampler" normalized="false" addressing="0x1133" filter="0x1141"/>
    <override name="texture" type="image" image="#dot"/>
  </particle_system>
  <visual_scene id="main">
    <node id="a"><instance_emitter url="#smoke" layer="2"><force_ref url="#b"/></instance_emitter></node>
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
    EXPECT_EQ(source.forces[0].name, "Wind");
    ASSERT_EQ(source.forces[0].values.size(), 3u);
    EXPECT_EQ(source.forces[0].values[0].name, "strength");
    EXPECT_EQ(source.forces[0].values[0].values, std::vector<double>{2.5});
    EXPECT_TRUE(source.forces[1].isAbsolute);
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
    EXPECT_EQ(instances.at(0).instances.at(0).forces, (std::vector<std::string>{"b"}));
    EXPECT_EQ(instances.at(1).instances.at(0).kind, kqtools::BdaeInstanceKind::Force);
    EXPECT_EQ(instances.at(2).instances.at(0).kind, kqtools::BdaeInstanceKind::ParticleSystemV3);

    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "particles.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);
    EXPECT_EQ(db.getTable(kRootParticlePrograms, kParticleProgramSize).count, 1);
    EXPECT_EQ(db.getTable(kRootParticleSystems, kParticleSystemSize).count, 1);
    particles::installParticleNodes();
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    // The emitter instance names node "b", whose two force instances act on
    // the emitter.
    auto* smoke = IParticleEmitterSceneNode::from(root->findEmitter("smoke"));
    ASSERT_NE(smoke, nullptr);
    const std::vector<CForceSceneNode*> forces = smoke->getForces();
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_STREQ(forces[0]->getUID(), "wind");
    EXPECT_EQ(forces[0]->getForceKind(), EFK_WIND);
    EXPECT_STREQ(forces[1]->getUID(), "pull");
    EXPECT_TRUE(forces[1]->getIsAbsolute());
    // The wind's block: strength, decay, shape at 8, turbulence at 12.
    const uint8_t* block = db.resolve(forces[0]->getRecord() + kForceRecordParameters, 24);
    ASSERT_NE(block, nullptr);
    float strength = 0.0f, turbulence = 0.0f;
    int32_t windShape = 0;
    std::memcpy(&strength, block, 4);
    std::memcpy(&windShape, block + 8, 4);
    std::memcpy(&turbulence, block + 12, 4);
    EXPECT_FLOAT_EQ(strength, 2.5f);
    EXPECT_EQ(windShape, 1);
    EXPECT_FLOAT_EQ(turbulence, 0.5f);
    EXPECT_EQ(root->findEmitter("trail"), nullptr) << "not placed";
    const uint8_t* record = db.getTable(kRootParticleEmitters, kParticleEmitterRecordSize).at(1);
    ASSERT_NE(record, nullptr);
    uint32_t shape = 0;
    std::memcpy(&shape, record + particles::kEmitterRecordShapeKind, 4);
    EXPECT_EQ(shape, 7u);
    EXPECT_STREQ(db.getText(db.resolve(record + particles::kEmitterRecordShapeData, 8)), "hull");
}

TEST(ParticleSource, EmitterSettingsByNameFillTheWholeRecord) {
    const char* const text = R"(<bdae>
  <emitter id="sparks" name="Sparks" system_name="fx" shape="5" shape_values="1 2 3"
           rate="30" size="0.5 0.5 1" baseColor="255 160 40 255" seed="0xFFFFFFFF"
           maxParticles="-1" flipU="-1" fixedBounds="-1 -2 -3 1 2 3" trimming_file="ring.outline"
           orientationMode="3" centreVertex="1"/>
  <emitter id="rocks" renderer="meshes" geometry="#rock"/>
  <emitter id="trail" renderer="ribbons" spareCount="70000"/>
</bdae>
)";
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(text, "emitters.xml", source, &error)) << error;
    ASSERT_EQ(source.emitters.size(), 3u);
    EXPECT_EQ(source.emitters[0].renderer.size(), 2u);
    EXPECT_EQ(source.emitters[1].rendererMesh, "rock");
    Ref<CBinaryResourceFile> resource = kqtools::test::loadWrittenScene(source, "emitters.bdae");
    ASSERT_NE(resource.get(), nullptr);
    CColladaDatabase db(resource.get(), nullptr);
    const STable table = db.getTable(kRootParticleEmitters, kParticleEmitterRecordSize);
    ASSERT_EQ(table.count, 3);
    const uint8_t* r = table.at(0);
    auto f32 = [](const uint8_t* at) {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    };
    auto u32 = [](const uint8_t* at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    };
    EXPECT_STREQ(db.getText(r + 0), "sparks");
    EXPECT_STREQ(db.getText(r + 8), "Sparks");
    EXPECT_STREQ(db.getText(r + 384), "fx");
    EXPECT_STREQ(db.getText(r + 472), "ring.outline");
    EXPECT_EQ(std::vector<uint8_t>(r + 20, r + 24), (std::vector<uint8_t>{255, 160, 40, 255}));
    EXPECT_EQ(u32(r + 56), 0xFFFFFFFFu);
    EXPECT_EQ(u32(r + 60), 0xFFFFFFFFu);
    EXPECT_EQ(u32(r + 64), 5u);
    EXPECT_FLOAT_EQ(f32(r + 72), 30.0f);
    EXPECT_FLOAT_EQ(f32(r + 120), 1.0f);
    EXPECT_EQ(r[332], 0xFF);
    EXPECT_FLOAT_EQ(f32(r + 444), -1.0f);
    EXPECT_FLOAT_EQ(f32(r + 464), 3.0f);
    const uint8_t* shape = db.resolve(r + 68, 12);
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(f32(shape + 8), 3.0f);
    const uint8_t* quads = db.resolve(r + 108, 28);
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads[0], 3);
    EXPECT_EQ(quads[3], 1);
    const uint8_t* rocks = table.at(1);
    EXPECT_EQ(rocks[104], 1);
    EXPECT_STREQ(db.getText(db.resolve(rocks + 108, 8)), "#rock");
    const uint8_t* trail = db.resolve(table.at(2) + 108, 20);
    ASSERT_NE(trail, nullptr);
    uint16_t spare;
    std::memcpy(&spare, trail, 2);
    EXPECT_EQ(spare, 70000 & 0xFFFF);
    // Nothing given: no shape or renderer data.
    EXPECT_EQ(u32(rocks + 68), 0u);
    EXPECT_EQ(u32(table.at(2) + 68), 0u);
}

TEST(ParticleSource, MalformedParticleFormsAreRefused) {
    const char* const bad[] = {
        R"(<bdae><force id="f" kind="storm"/></bdae>)",
        R"(<bdae><force id="f" kind="wind" emitter="#nobody"/></bdae>)",
        R"(<bdae><force id="f" kind="gravity" bounce="1"/></bdae>)",
        R"(<bdae><force id="f" kind="vortex" spare4="1"/></bdae>)",
        R"(<bdae><emitter id="e"/><emitter id="e"/></bdae>)",
        R"(<bdae><emitter id="e" shape="1" mesh="#hull"/></bdae>)",
        R"(<bdae><emitter id="e" mesh="hull"/></bdae>)",
        R"(<bdae><emitter id="e" speeed="1"/></bdae>)",
        R"(<bdae><emitter id="e" size="1 2"/></bdae>)",
        R"(<bdae><emitter id="e" rate="fast"/></bdae>)",
        R"(<bdae><emitter id="e" shape_values="1 2 3 4"/></bdae>)",
        R"(<bdae><emitter id="e" geometry="#rock"/></bdae>)",
        R"(<bdae><emitter id="e" renderer="ribbons" centreVertex="1"/></bdae>)",
        R"(<bdae><emitter id="e" renderer="sprites"/></bdae>)",
        R"(<bdae><emitter id="e"/><visual_scene id="m"><node id="n">
             <instance_emitter url="#e"><force_ref url="#nowhere"/></instance_emitter>
             </node></visual_scene></bdae>)",
        R"(<bdae><force id="f" kind="wind"/><visual_scene id="m"><node id="n">
             <instance_force url="#f"><force_ref url="#n"/></instance_force>
             </node></visual_scene></bdae>)",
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
