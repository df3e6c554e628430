// What building a scene does for its particle emitter nodes beyond making
// them: the animation channels that follow an emitter by name, the mesh node
// a mesh-shaped emitter emits from, and one material per bound material.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_bytes.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/particles/particle_system.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/material.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using kqtools::BdaeEmitter;
using kqtools::BdaeInstance;
using kqtools::BdaeInstanceKind;
using kqtools::BdaeNode;

// Collects what one test file contains, so that a test fills in just the parts it needs; emitLoad
// writes them all, with `nodes` as the top level of a single visual scene.
struct EmitSource {
    std::vector<BdaeEmitter> emitters;
    std::vector<kqtools::BdaeMaterial> materials;
    kqtools::BdaeAnimation animation;
    std::vector<BdaeNode> nodes;
};

// Builds the file in memory and opens it with the test's factory. The database is given a plain
// pointer, so each test declares the factory before the database, which makes it the later one to
// be destroyed.
CColladaDatabase emitLoad(const EmitSource& source, CColladaFactory* factory) {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeMaterials(writer, source.materials);
    kqtools::writeEmitters(writer, source.emitters);
    std::string error;
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    scene.nodes = source.nodes;
    kqtools::writeVisualScenes(writer, {scene});
    Ref<CBinaryResourceFile> resource =
        vertix::collada::test::buildSceneFile(writer, "emitters.bdae");
    return CColladaDatabase(resource.get(), factory);
}

BdaeNode emitNode(const std::string& id, std::vector<BdaeInstance> instances = {},
                  std::vector<BdaeNode> children = {}) {
    BdaeNode n;
    n.id = id;
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

BdaeInstance emitInstance(const std::string& emitter,
                          std::vector<kqtools::BdaeBoundMaterial> materials = {}) {
    BdaeInstance i;
    i.kind = BdaeInstanceKind::ParticleSystem;
    i.target = emitter;
    i.materials = std::move(materials);
    return i;
}

// A channel whose targets carry the given names (type 37, an emitter
// property), one sampler each.
kqtools::BdaeChannel emitChannel(const std::string& name, std::vector<std::string> targets) {
    kqtools::BdaeChannel c;
    c.name = name;
    for (const std::string& target : targets) {
        kqtools::BdaeChannelTarget t;
        t.name = target;
        t.type = 37;
        c.targets.push_back(t);
        c.samplers.emplace_back();
    }
    return c;
}

// A mesh that only has to exist.
class EmitStandInMesh : public IColladaMesh {
public:
    // Nothing here needs geometry: the tests compare the address of the mesh to learn which node
    // an emitter took it from. With zero buffers there is nothing to ask the empty getters for.
    EmitStandInMesh() : IColladaMesh(SGeometrySource{}) {}
    uint32_t getMeshKind() const override { return 0; }
    const SMeshData* getMeshData() const override { return nullptr; }
    Ref<scene::IMesh> clone() const override { return {}; }
    uint32_t getBufferCount() const override { return 0; }
    Ref<scene::CMeshBuffer> getBuffer(uint32_t) const override { return {}; }
    Ref<video::CMaterial> getMaterial(uint32_t) const override { return {}; }
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t) const override {
        return {};
    }
    void setMaterial(uint32_t, const Ref<video::CMaterial>&,
                     const Ref<video::CMaterialVertexAttributeMap>&) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return box_; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { box_ = box; }

private:
    core::aabbox3d<float> box_;
};

// Node records whose id is in `meshes` become mesh nodes (UID = the id) over
// meshes of their own; materials are counted stand-ins named as the record.
class CEmitFactory : public CColladaFactory {
public:
    // Called for node records while the scene is constructed. Ids that are not in `meshes` go on
    // to the base class and become whatever node it makes, so the rest of the tree is built as
    // usual.
    Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db,
                                           const uint8_t* nodeRecord) override {
        // The id may be null, and comparing a std::string with a null pointer is undefined, hence
        // the check before the comparison below.
        const char* id = db.getText(nodeRecord);
        for (const std::string& name : meshes) {
            if (id != nullptr && name == id) {
                Ref<EmitStandInMesh> mesh(new EmitStandInMesh());
                // Keeping a reference in `made` holds the mesh alive as long as the factory, and
                // the order of creation gives tests an index for each mesh.
                made.push_back(mesh);
                return Ref<scene::ISceneNode>(new CMeshSceneNode(mesh.get(), id));
            }
        }
        return CColladaFactory::createSceneNode(db, nodeRecord);
    }
    // Each call counts and yields a new material, so materialsMade shows whether emitters share
    // one. The name comes from the record and tells afterwards which bound material a given
    // emitter kept.
    Ref<video::CMaterial> createMaterial(CColladaDatabase&, video::IVideoDriver*,
                                         const uint8_t* record, CRootSceneNode*) override {
        ++materialsMade;
        Ref<video::CMaterial> material(new video::CMaterial(nullptr, 0));
        material->setName(CColladaDatabase::readName(record));
        return material;
    }

    // Has to be filled before constructScene, since the ids are looked up as the nodes are made.
    std::vector<std::string> meshes;
    std::vector<Ref<EmitStandInMesh>> made;
    int materialsMade = 0;
};

// The emitter nodes scene construction builds are the particle library's.
CParticleSystemEmitterSceneNode* emitterNode(scene::ISceneNode* node) {
    // The cast is unchecked: it holds because each test installs the particle nodes before
    // constructing its scene, and installing again here changes nothing about nodes already made.
    // A node for which from() returns null stays null through the cast, which lets callers skip
    // it.
    vertix::particles::installParticleNodes();
    return static_cast<CParticleSystemEmitterSceneNode*>(IParticleEmitterSceneNode::from(node));
}

CParticleSystemEmitterSceneNode* emitterOf(CRootSceneNode* root, const char* uid) {
    return emitterNode(root->findEmitter(uid));
}

// The name of a channel's first target decides what it drives: the emitter's name, an underscore
// and one of a fixed list of suffixes. "smoke_rate_value" reaches parameter 9 of "smoke", for
// example.
TEST(EmitterSetup, ChannelsNamedAfterTheEmitterDriveItsParameters) {
    EmitSource source;
    source.emitters = {{"smoke"}, {"spark"}};
    source.animation.channels = {
        emitChannel("a", {"smoke_rate_value"}),
        emitChannel("b", {"smoke_uv"}),
        emitChannel("c", {"smoke_uv"}),                   // later duplicate: the first wins
        emitChannel("d", {"SMOKE_particle_size_scale"}),  // names match exactly
        emitChannel("e", {"other", "smoke_spin_scale"}),  // only the first target counts
        emitChannel("f", {"spark_diffuse_color"}),
        emitChannel("g", {"smoke_update_rate_lod"}),
        emitChannel("h", {"smoke_rate"}),  // no suffix of the list
    };
    source.nodes = {emitNode("n1", {emitInstance("smoke")}),
                    emitNode("n2", {emitInstance("spark")})};
    vertix::particles::installParticleNodes();
    CEmitFactory factory;
    CColladaDatabase db = emitLoad(source, &factory);
    // Channels that bind to nothing are in the file too, so `a` to `h` keep the indices 0 to 7
    // that the cases below rely on.
    ASSERT_EQ(db.getChannelCount(), 8);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    CParticleSystemEmitterSceneNode* smoke = emitterOf(root.get(), "smoke");
    CParticleSystemEmitterSceneNode* spark = emitterOf(root.get(), "spark");
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(spark, nullptr);
    ASSERT_NE(smoke->getSystem(), nullptr);

    struct Case {
        CParticleSystemEmitterSceneNode* emitter;
        uint32_t id;
        int32_t channel;  // -1: none
    };
    // Parameter 25 of smoke gets channel 1, not its duplicate 2, and 107 gets channel 6. Parameter
    // 27 is bound for spark, by channel 5, but not for smoke, so a channel reaches just the
    // emitter it names. The rows with -1 check that near misses leave a parameter unbound.
    const Case cases[] = {
        {smoke, 9, 0},   {smoke, 25, 1}, {smoke, 23, -1}, {smoke, 66, -1}, {smoke, 107, 6},
        {smoke, 27, -1}, {spark, 27, 5}, {spark, 9, -1},  {smoke, 8, -1},
    };
    for (const Case& c : cases) {
        const uint8_t* expected = c.channel >= 0 ? db.getChannel(c.channel) : nullptr;
        // Compares the addresses of channel records, not their contents. Channels 1 and 2 name the
        // same target, so only the address can show that the first was taken.
        EXPECT_EQ(c.emitter->getBoundChannel(int32_t(c.id)), expected)
            << c.emitter->getUID() << " parameter " << c.id;
    }
    // The system's track parameter holds the bound channel's view.
    const auto* rate = *static_cast<const STrackView* const*>(smoke->getParameterPointer(9));
    // getParameterPointer gives the address of the slot, and the slot itself holds a pointer to
    // the view, hence the double pointer. A slot without a channel holds null, as parameter 23
    // does below.
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->channel, db.getChannel(0));
    EXPECT_EQ(*static_cast<const STrackView* const*>(smoke->getParameterPointer(23)), nullptr);
    // Binding again finds the same channels.
    smoke->bindAnimationTracks(1, 6, 2, 0);
    EXPECT_EQ(smoke->getBoundChannel(9), db.getChannel(0));
    EXPECT_EQ(smoke->getBoundChannel(107), db.getChannel(6));
}

TEST(EmitterSetup, MeshShapedEmittersTakeTheMeshOfTheNodeTheyName) {
    EmitSource source;
    // Sets both halves of a mesh emitter, the shape kind and the name of its source. An empty name
    // is allowed and finds no mesh, as the case "unnamed" expects.
    auto meshEmitter = [](const std::string& id, const std::string& mesh) {
        BdaeEmitter e(id);
        e.shapeKind = kqtools::kBdaeEmitterShapeMesh;
        e.meshSource = mesh;
        return e;
    };
    BdaeEmitter boxShaped("box");
    boxShaped.meshSource = "sail";  // not the mesh shape: ignored
    source.emitters = {meshEmitter("direct", "sail"),  meshEmitter("prefixed", "hull"),
                       meshEmitter("notMesh", "deck"), meshEmitter("missing", "mast"),
                       meshEmitter("unnamed", ""),     boxShaped};
    // All six emitters hang on "holder", the first node of the scene, so each node they name comes
    // after them. A lookup made while the emitter itself is being built would not find those nodes
    // yet.
    std::vector<BdaeInstance> emitters;
    for (const BdaeEmitter& e : source.emitters) {
        emitters.push_back(emitInstance(e.id));
    }
    // "deck" is a plain node; "ship_hull" and "ship_deck" are mesh nodes
    // under "ship"; "other_mast" lies under another parent than its prefix.
    source.nodes = {emitNode("holder", emitters), emitNode("sail"),
                    emitNode("deck", {}, {emitNode("other_mast")}),
                    emitNode("ship", {}, {emitNode("ship_hull"), emitNode("ship_deck")})};
    vertix::particles::installParticleNodes();
    CEmitFactory factory;
    // "deck" is left out on purpose: a node of that name exists but has no mesh, which the
    // "notMesh" case depends on.
    factory.meshes = {"sail", "ship_hull", "ship_deck", "other_mast"};
    CColladaDatabase db = emitLoad(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    // One mesh for each listed id; the indices in the cases below would be wrong otherwise.
    ASSERT_EQ(factory.made.size(), 4u);

    struct Case {
        const char* emitter;
        int mesh;  // made in tree order: sail, other_mast, ship_hull, ship_deck; -1 none
        const char* name;
    };
    // "hull" is no node's name, but "ship_hull" under "ship" is that parent's name, an underscore
    // and "hull", so it is taken. "deck" is found as a plain node, passed over, and "ship_deck"
    // used instead. For "mast" there is only "other_mast", whose parent is "deck" and not "other",
    // so nothing matches.
    const Case cases[] = {
        {"direct", 0, "sail"},    {"prefixed", 2, "ship_hull"}, {"notMesh", 3, "ship_deck"},
        {"missing", -1, nullptr}, {"unnamed", -1, nullptr},     {"box", -1, nullptr},
    };
    for (const Case& c : cases) {
        CParticleSystemEmitterSceneNode* emitter = emitterOf(root.get(), c.emitter);
        ASSERT_NE(emitter, nullptr) << c.emitter;
        EXPECT_EQ(emitter->getMeshSource(),
                  c.mesh >= 0 ? factory.made[size_t(c.mesh)].get() : nullptr)
            << c.emitter;
        // The name reported is that of the node found, not the one asked for: the emitter that
        // names "hull" answers "ship_hull". Where no mesh is found the name is null, not empty.
        if (c.name != nullptr) {
            EXPECT_STREQ(emitter->getMeshSourceName(), c.name) << c.emitter;
        } else {
            EXPECT_EQ(emitter->getMeshSourceName(), nullptr) << c.emitter;
        }
    }
    // The system emits from the mesh it was given.
    CParticleSystemEmitterSceneNode* direct = emitterOf(root.get(), "direct");
    EXPECT_EQ(direct->getSystem()->shapeType, 7);
    // The node and its system must agree: the system holds the same mesh object that the lookup
    // found, not a copy.
    EXPECT_EQ(direct->getSystem()->CParticleEmitter::mesh, factory.made[0].get());
    EXPECT_EQ(emitterOf(root.get(), "box")->getSystem()->shapeType, 0);
}

TEST(EmitterSetup, EachEmitterInstanceMakesItsOwnMaterialPerBoundMaterial) {
    EmitSource source;
    source.emitters = {{"smoke"}};
    kqtools::BdaeMaterial flame;
    flame.id = "flame";
    kqtools::BdaeMaterial ember;
    ember.id = "ember";
    source.materials = {flame, ember};
    vertix::particles::installParticleNodes();
    // All four nodes instance the same emitter and differ only in their bound materials. The last
    // value of each entry is the index of the material in this file, 0 for flame and 1 for ember.
    source.nodes = {emitNode("a", {emitInstance("smoke", {{"flame", "", 0}, {"ember", "", 1}})}),
                    emitNode("b", {emitInstance("smoke", {{"flame", "", 0}})}),
                    emitNode("c", {emitInstance("smoke", {{"far", "other.bdae", -1}})}),
                    emitNode("d", {emitInstance("smoke")})};
    CEmitFactory factory;
    CColladaDatabase db = emitLoad(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    // Three bound materials of this file, none shared; the other file's
    // entry (index -1) makes nothing.
    EXPECT_EQ(factory.materialsMade, 3);

    std::vector<CParticleSystemEmitterSceneNode*> emitters;
    // The four emitters have the same UID, so a search by UID could not tell them apart. Walking
    // the nodes under the root gives them in the order a, b, c, d that the indices below assume.
    for (scene::ISceneNode* holder : root->getChildren()) {
        for (scene::ISceneNode* child : holder->getChildren()) {
            if (auto* emitter = emitterNode(child)) {
                emitters.push_back(emitter);
            }
        }
    }
    // Guards the indexing that follows, and shows that an instance still gets its emitter node
    // when it has no usable material, as in "c" and "d".
    ASSERT_EQ(emitters.size(), 4u);
    ASSERT_NE(emitters[0]->getEmitterMaterial(), nullptr);
    ASSERT_NE(emitters[1]->getEmitterMaterial(), nullptr);
    // The last bound material stays.
    EXPECT_STREQ(emitters[0]->getEmitterMaterial()->getName(), "ember");
    EXPECT_STREQ(emitters[1]->getEmitterMaterial()->getName(), "flame");
    EXPECT_EQ(emitters[2]->getEmitterMaterial(), nullptr);
    EXPECT_EQ(emitters[3]->getEmitterMaterial(), nullptr);
}

}  // namespace
