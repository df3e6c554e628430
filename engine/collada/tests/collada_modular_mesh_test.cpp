// Modular skinned meshes written by our writer and read back: a character of
// exchangeable parts built by scene construction, parts switched through the
// node's attributes and through a forwarding factory over a game's factory,
// the grouping of parts under materials and joint budgets, the layout of
// combined buffers and their joint palette, the shared combined-buffer cache,
// the build lock on the main thread and damaged modular records.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_modular.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_skin.h"
#include "scene_file_fixture.h"
#include "stub_driver.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_forwarding_factory.h"
#include "vertix/collada/collada_modular_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/mesh.h"
#include "vertix/task_threads.h"
#include "vertix/video/null_objects.h"

namespace vertix::collada {
namespace {

using Matrix = std::array<float, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class CModularBufferDriver : public video::test::CStubDriver {
public:
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        return Ref<video::IBuffer>(new video::CNullBuffer(this, d));
    }
};

// A quad of 4 vertices `width` wide at height y; each part of the character
// is one such quad, so a part shows as 2 triangles.
kqtools::BdaeGeometry quad(const std::string& name, float y, float width) {
    kqtools::BdaeGeometry g;
    g.name = name;
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.values = {0, y, 0, width, y, 0, 0, y + 1, 0, width, y + 1, 0};
    kqtools::BdaeVertexStream normals;
    normals.semantic = 1;
    for (int i = 0; i < 4; ++i) {
        normals.values.insert(normals.values.end(), {0, 0, 1});
    }
    g.streams = {positions, normals};
    kqtools::BdaePrimitiveGroup group;
    group.indices = {0, 1, 2, 1, 3, 2};
    g.groups = {group};
    return g;
}

kqtools::BdaeSkin quadSkin(const std::string& name, const std::string& source) {
    kqtools::BdaeSkin skin;
    skin.name = name;
    skin.source = source;
    skin.joints = {"spine"};
    skin.inverseBindMatrices = {kIdentity};
    skin.influencesPerVertex = 1;
    const kqtools::BdaeSkinVertex v{{0, 0, 0, 0}, {1, 0, 0, 0}};
    skin.vertices = {v, v, v, v};
    return skin;
}

kqtools::BdaeModuleVariant variant(const std::string& controller) {
    kqtools::BdaeModuleVariant v;
    v.controller = controller;
    return v;
}

// The hero: legs (short, long; long shown), a torso (shown) and a hat
// (nothing shown), plus one empty slot past the records.
kqtools::BdaeModularMesh hero() {
    kqtools::BdaeModularMesh mesh;
    mesh.id = "hero";
    mesh.modules = {{"legs", "legsLong", {variant("legsShort"), variant("legsLong")}},
                    {"torso", "torso", {variant("torso")}},
                    {"hat", "", {variant("hat")}}};
    mesh.extraSlots = 1;
    mesh.renderingLayer = 3;
    return mesh;
}

// A game's factory: it counts the skins it builds and has its own answers
// to two questions the forwarding factory does not forward.
class CGameFactory : public CColladaFactory {
public:
    Ref<scene::IMesh> createSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* record, CRootSceneNode* root) override {
        ++skinsBuilt;
        return CColladaFactory::createSkinnedMesh(db, driver, record, root);
    }
    SBufferCreationParams getIndexBufferParams(CColladaDatabase&,
                                               const SControllerRecord*) override {
        return {1, 1, 1};
    }
    SBufferCreationParams getVertexBufferParams(CColladaDatabase&,
                                                const SGeometryRecord*) override {
        return {3, 0, 2};
    }
    uint64_t getLevelOfDetailMask(CColladaDatabase&, const uint8_t*, const uint8_t*) override {
        return 5;
    }
    int skinsBuilt = 0;
};

class ModularMeshTest : public test::SceneFileTest {
protected:
    // With `stripTorso` the torso's quad is one triangle strip.
    void addHeroFile(const std::string& name,
                     const std::vector<kqtools::BdaeModularMesh>& meshes = {hero()},
                     bool stripTorso = false) {
        kqtools::BdaeSceneWriter writer;
        std::string error;
        kqtools::BdaeGeometry body = quad("body", 1, 1);
        if (stripTorso) {
            body.groups[0].primitive = 1;
            body.groups[0].indices = {0, 1, 2, 3};
        }
        ASSERT_TRUE(kqtools::writeGeometries(
            writer, {quad("shortLegs", 0, 1), quad("longLegs", 0, 2), body, quad("cap", 2, 1)},
            false, &error))
            << error;
        ASSERT_TRUE(kqtools::writeSkins(
            writer,
            {quadSkin("legsShort", "shortLegs"), quadSkin("legsLong", "longLegs"),
             quadSkin("torso", "body"), quadSkin("hat", "cap")},
            &error))
            << error;
        kqtools::writeModularMeshes(writer, meshes);
        kqtools::BdaeNode node;
        node.id = "heroNode";
        kqtools::BdaeInstance instance;
        instance.kind = kqtools::BdaeInstanceKind::ModularSkinnedMesh;
        instance.target = meshes.front().id;
        node.instances = {instance};
        kqtools::BdaeVisualScene scene;
        scene.id = "scene";
        scene.nodes = {node};
        kqtools::writeVisualScenes(writer, {scene});
        fileSystem_->add(name, build(writer));
    }

    // The modular instance record the node "heroNode" points at.
    static uint8_t* heroRecord(CColladaDatabase& db) {
        uint8_t* node = db.findSceneNode("heroNode");
        EXPECT_NE(node, nullptr);
        uint8_t* entry = node != nullptr ? db.resolve(node + 80, 8) : nullptr;
        return entry != nullptr ? db.resolve(entry + 4, kModularRecordSize) : nullptr;
    }

    static CModularSkinnedMeshSceneNode* findModularNode(scene::ISceneNode* node) {
        if (node->getType() == kTypeColladaModularSkinnedMesh) {
            return static_cast<CModularSkinnedMeshSceneNode*>(node);
        }
        for (scene::ISceneNode* child : node->getChildren()) {
            if (CModularSkinnedMeshSceneNode* found = findModularNode(child)) {
                return found;
            }
        }
        return nullptr;
    }

    static uint32_t vertexCount(const scene::IMesh& mesh) {
        uint32_t total = 0;
        for (uint32_t i = 0; i < mesh.getBufferCount(); ++i) {
            Ref<scene::CMeshBuffer> buffer = mesh.getBuffer(i);
            total += buffer != nullptr ? buffer->streams->getVertexCount() : 0;
        }
        return total;
    }

    CModularBufferDriver driver_;
};

TEST_F(ModularMeshTest, SceneConstructionBuildsTheCharacterFromItsShownParts) {
    addHeroFile("hero.bdae");
    CColladaDatabase db("hero.bdae");
    Ref<CRootSceneNode> root = constructScene(db, &driver_, 0);
    ASSERT_NE(root, nullptr);
    CModularSkinnedMeshSceneNode* node = findModularNode(root.get());
    ASSERT_NE(node, nullptr);
    CColladaModularSkinnedMesh* mesh = node->getModularMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getMeshKind(), 3u);

    ASSERT_EQ(mesh->getModuleCount(), 3u);
    EXPECT_STREQ(mesh->getModuleName(0), "legs");
    EXPECT_STREQ(mesh->getModuleName(2), "hat");
    EXPECT_EQ(mesh->getModuleName(3), nullptr);
    EXPECT_EQ(mesh->getVariantCount(0), 2);
    EXPECT_STREQ(mesh->getVariantName(0, 1), "legsLong");
    EXPECT_EQ(mesh->getVariantName(0, 2), nullptr);
    EXPECT_EQ(mesh->findVariant(0, "legsShort"), 0);
    EXPECT_EQ(mesh->findVariant(0, "hat"), -1);
    // Defaults: long legs, the torso, no hat; the extra slot stays empty.
    EXPECT_EQ(mesh->getSelectedVariant(0), 1);
    EXPECT_EQ(mesh->getSelectedVariant(1), 0);
    EXPECT_EQ(mesh->getSelectedVariant(2), -1);
    EXPECT_EQ(mesh->getSelectedVariant(3), -1);
    EXPECT_EQ(mesh->getBufferCount(), 2u);
    EXPECT_EQ(vertexCount(*mesh), 8u);

    // The factory asks for merged buffers and shares the process buffer;
    // nothing waits for a rebuild once built.
    using Mesh = CColladaModularSkinnedMesh;
    EXPECT_EQ(mesh->getSkinFlags() & (Mesh::kMergeAll | Mesh::kSharesProcessBuffer |
                                      Mesh::kRebuildNeeded | Mesh::kOwnOutput),
              Mesh::kMergeAll | Mesh::kSharesProcessBuffer);
    // The parts have no material: nothing to draw as one, each part apart.
    EXPECT_EQ(mesh->getGroupFlags(0), 0u);
    EXPECT_EQ(mesh->getGroupMembers(1), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));

    // The parts skin into world space: their union is the character's box,
    // gathered again after each animation step.
    mesh->onAnimate(0.0f);
    EXPECT_NE(mesh->getSkinFlags() & Mesh::kBoxOutOfDate, 0u);
    mesh->update();
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 0, 0, 2, 2, 0));
    EXPECT_EQ(mesh->getSkinFlags() & Mesh::kBoxOutOfDate, 0u);

    mesh->selectVariant(2, 0, true);
    EXPECT_EQ(mesh->getBufferCount(), 3u);
    mesh->onAnimate(16.0f);
    mesh->update();
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 0, 0, 2, 3, 0));
    mesh->selectVariant(0, -1, true);
    mesh->selectVariant(1, -1, true);
    mesh->selectVariant(2, -1, true);
    EXPECT_EQ(mesh->getBufferCount(), 0u);
    EXPECT_TRUE(mesh->getBoundingBox().isEmpty());
}

TEST_F(ModularMeshTest, TheNodeCarriesEachModuleAsAnEnumerationAttribute) {
    addHeroFile("hero.bdae");
    CColladaDatabase db("hero.bdae");
    Ref<CRootSceneNode> root = constructScene(db, &driver_, 0);
    ASSERT_NE(root, nullptr);
    CModularSkinnedMeshSceneNode* node = findModularNode(root.get());
    ASSERT_NE(node, nullptr);

    Ref<io::CAttributes> attributes(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(attributes->getEnum("legs"), "legsLong");
    EXPECT_STREQ(attributes->getEnum("torso"), "torso");
    EXPECT_STREQ(attributes->getEnum("hat"), "not used (-1)");
    const char* const legLiterals[] = {"legsShort", "legsLong", "not used (-1)", nullptr};
    EXPECT_EQ(attributes->getEnumIndex("legs", legLiterals), 1);

    // Short legs, a hidden torso, an unknown hat name (hidden too).
    const char* const torsoLiterals[] = {"torso", "not used (-1)", nullptr};
    const char* const hatLiterals[] = {"hat", "not used (-1)", "crown", nullptr};
    attributes->setEnum("legs", "legsShort", legLiterals);
    attributes->setEnum("torso", "not used (-1)", torsoLiterals);
    attributes->setEnum("hat", "crown", hatLiterals);
    node->deserializeAttributes(attributes.get(), nullptr);
    CColladaModularSkinnedMesh* mesh = node->getModularMesh();
    EXPECT_EQ(mesh->getSelectedVariant(0), 0);
    EXPECT_EQ(mesh->getSelectedVariant(1), -1);
    EXPECT_EQ(mesh->getSelectedVariant(2), -1);
    EXPECT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(vertexCount(*mesh), 4u);
}

TEST_F(ModularMeshTest, PartsAreSwitchedThroughAForwardingFactoryOverTheGamesFactory) {
    addHeroFile("hero.bdae");
    CGameFactory game;
    CColladaDatabase db("hero.bdae", &game);
    uint8_t* record = heroRecord(db);
    ASSERT_NE(record, nullptr);
    Ref<scene::IMesh> built = game.createModularMesh(db, &driver_, record, nullptr);
    ASSERT_NE(built, nullptr);
    auto* mesh = static_cast<CColladaModularSkinnedMesh*>(
        built->cast(core::registerTypeName("CColladaModularSkinnedMesh")));
    ASSERT_NE(mesh, nullptr);
    // The two shown parts were built by the game's factory ...
    EXPECT_EQ(game.skinsBuilt, 2);
    mesh->selectVariant(0, 0, true);
    EXPECT_EQ(game.skinsBuilt, 3);
    // ... and selecting the shown part again builds nothing.
    mesh->selectVariant(0, 0, true);
    EXPECT_EQ(game.skinsBuilt, 3);
    Ref<scene::ISceneNode> node = game.createModularSkinnedMeshSceneNode(db, mesh, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), kTypeColladaModularSkinnedMesh);
    // A plain skinned mesh gets no modular node.
    Ref<scene::IMesh> skin =
        game.createSkinnedMesh(db, &driver_, db.findController("hat"), nullptr);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(game.createModularSkinnedMeshSceneNode(db, skin.get(), nullptr), nullptr);

    // The wrapper forwards the game's answers, but not those it must leave
    // to the base factory; the module factory asks for static buffers.
    const auto* geometry = reinterpret_cast<const SGeometryRecord*>(db.findGeometry("body"));
    const auto* controller = reinterpret_cast<const SControllerRecord*>(db.findController("hat"));
    CForwardingColladaFactory wrapper(&game);
    EXPECT_EQ(wrapper.getVertexBufferParams(db, geometry).usage, 3u);
    const SBufferCreationParams base =
        CColladaFactory::getDefault().getIndexBufferParams(db, controller);
    EXPECT_EQ(wrapper.getIndexBufferParams(db, controller).usage, base.usage);
    EXPECT_NE(wrapper.getIndexBufferParams(db, controller).usage, 1u);
    EXPECT_EQ(wrapper.getLevelOfDetailMask(db, nullptr, nullptr),
              CColladaFactory::getDefault().getLevelOfDetailMask(db, nullptr, nullptr));
    CModuleFactory parts(&game);
    EXPECT_EQ(parts.getVertexBufferParams(db, geometry).usage, 9u);
    EXPECT_EQ(parts.getVertexBufferParams(db, geometry).bindFlags, 6u);
    EXPECT_EQ(parts.getVertexBufferParams(db, controller).bindAfterCreate, 2u);
    EXPECT_TRUE(parts.isSharingProcessBuffer(db, geometry));
    EXPECT_TRUE(parts.isSharingProcessBuffer(db, controller));
}

// A game factory whose modular meshes keep skinned storage of their own.
class COwnOutputFactory : public CColladaFactory {
public:
    using CColladaFactory::isSharingProcessBuffer;
    bool isSharingProcessBuffer(CColladaDatabase&, const SModularMeshData*) override {
        return false;
    }
};

// Legs (a triangle list) and torso (a strip) dressed alike: one combined
// buffer of 8 vertices whose indices are one triangle list, the torso's
// moved after the legs' 4 vertices and its joint after the legs' joint;
// each part skinned into its range of the group's storage, lent by the
// driver for a draw or the mesh's own.
TEST_F(ModularMeshTest, PartsOfOneMaterialAreSkinnedIntoOneCombinedBuffer) {
    addHeroFile("hero.bdae", {hero()}, true);
    COwnOutputFactory ownOutput;
    for (CColladaFactory* factory :
         {static_cast<CColladaFactory*>(nullptr), static_cast<CColladaFactory*>(&ownOutput)}) {
        SCOPED_TRACE(factory == nullptr ? "lent storage" : "own storage");
        CColladaDatabase db("hero.bdae", factory);
        uint8_t* record = heroRecord(db);
        ASSERT_NE(record, nullptr);
        Ref<scene::IMesh> built = db.getFactory()->createModularMesh(db, &driver_, record, nullptr);
        ASSERT_NE(built, nullptr);
        auto* mesh = static_cast<CColladaModularSkinnedMesh*>(
            built->cast(core::registerTypeName("CColladaModularSkinnedMesh")));
        ASSERT_NE(mesh, nullptr);
        // The long legs are 2 wide at y 0..1, the torso 1 wide at y 1..2.
        Ref<video::CMaterial> cloth(new video::CMaterial(nullptr, 0));
        mesh->getVariantMesh(0)->setMaterial(0, cloth, nullptr);
        mesh->getVariantMesh(1)->setMaterial(0, cloth, nullptr);
        mesh->setMergeBuffers(false);
        mesh->setMergeBuffers(true);
        mesh->onAnimate(0.0f);
        mesh->update();
        ASSERT_EQ(mesh->getBufferCount(), 1u);
        EXPECT_EQ(mesh->getGroupFlags(0), kModularGroupProcessor);
        Ref<scene::CMeshBuffer> combined = mesh->getBuffer(0);
        ASSERT_NE(combined, nullptr);
        EXPECT_EQ(combined->vertexCount, 8u);
        EXPECT_EQ(combined->primitiveType, video::EPT_TRIANGLES);
        ASSERT_EQ(combined->indexCount, 12u);
        ASSERT_EQ(combined->indexType, video::EIT_16BIT);
        std::vector<uint16_t> indices(12);
        std::memcpy(indices.data(), combined->indexBuffer->getClientData(), 24);
        EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 6, 5, 7}));

        // Without a material technique every stream the parts have is
        // read: joint indices and weights static, one palette.
        const video::CVertexStreams& streams = *combined->streams;
        const uint8_t joints = streams.findStream(video::EVA_SKIN_INDICES);
        ASSERT_NE(joints, 255);
        const video::SVertexStream& jointStream = streams.getStream(joints);
        const auto* jointBytes = static_cast<const uint8_t*>(jointStream.buffer->getClientData());
        ASSERT_NE(jointBytes, nullptr);
        for (uint32_t v = 0; v < 8; ++v) {
            EXPECT_EQ(jointBytes[jointStream.offset + v * jointStream.stride], v < 4 ? 0 : 1)
                << "vertex " << v;
        }
        EXPECT_EQ(mesh->getMemberJointBase(0, 1), 1u);

        // The unbound joint skins with the identity: the bind positions.
        const bool own = factory != nullptr;
        EXPECT_EQ((mesh->getSkinFlags() & CColladaModularSkinnedMesh::kOwnOutput) != 0, own);
        EXPECT_EQ(mesh->getBufferBits(), own ? 1u : 0u);
        const uint32_t answer = mesh->beginBuffer(EBP_DRAW, &driver_, 0);
        EXPECT_EQ(answer, own ? uint32_t(EBB_DRAW) : uint32_t(EBB_DRAW_AND_END));
        const uint8_t p = streams.findStream(video::EVA_POSITION);
        const video::SVertexStream& position = streams.getStream(p);
        ASSERT_NE(position.buffer, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(position.buffer->getClientData());
        ASSERT_NE(bytes, nullptr);
        const float expected[8][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0},
                                      {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
        for (uint32_t v = 0; v < 8; ++v) {
            float at[3];
            std::memcpy(at, bytes + position.offset + v * position.stride, 12);
            EXPECT_EQ(std::vector<float>(at, at + 3),
                      std::vector<float>(expected[v], expected[v] + 3))
                << "vertex " << v;
        }
        const size_t pool = driver_.getClientBufferPoolSize();
        mesh->endBuffer(&driver_, 0);
        // Lent storage goes back to the driver after the draw.
        EXPECT_EQ(driver_.getClientBufferPoolSize(), own ? pool : pool + 1);
        EXPECT_EQ(streams.getStream(p).buffer == nullptr, !own);
    }
}

TEST(ModularCombinedBuffers, JointIndexBasesNeverWrapPastOneByte) {
    video::CMaterial* material = reinterpret_cast<video::CMaterial*>(uintptr_t(16));
    // Shader-skinned buffers without a joint budget: 100 + 100 joints share
    // one palette; a third 100 would need indices up to 299.
    std::vector<SModularMemberInfo> members;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        members.push_back({slot, 0, material, 100, false, ~0u});
    }
    std::vector<SModularGroup> groups = groupModularBuffers(members, true);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].members.size(), 2u);
    EXPECT_EQ(groups[0].usedJoints, 200u);
    EXPECT_EQ(groups[0].flags, 2u);
    EXPECT_EQ(groups[1].members.size(), 1u);
    EXPECT_EQ(groups[1].usedJoints, 100u);

    // A joint budget splits sooner; processor-skinned buffers merge without
    // one; other materials never share a group.
    members = {{0, 0, material, 30, false, 40}, {1, 0, material, 30, false, 40}};
    EXPECT_EQ(groupModularBuffers(members, true).size(), 2u);
    members = {{0, 0, material, 200, true}, {1, 0, material, 200, true}};
    EXPECT_EQ(groupModularBuffers(members, false).size(), 1u);
    members = {{0, 0, material, 1, true}, {1, 0, material + 1, 1, true}};
    EXPECT_EQ(groupModularBuffers(members, true).size(), 2u);
    EXPECT_TRUE(groupModularBuffers({}, true).empty());

    // The second member's indices move up by the first member's joints; an
    // index that would pass 255 refuses the whole member, untouched.
    std::vector<uint8_t> indices = {0, 1, 2, 3, 5, 0, 0, 0};
    EXPECT_TRUE(rebaseJointIndices(indices.data(), 2, 4, 100));
    EXPECT_EQ(indices, (std::vector<uint8_t>{100, 101, 102, 103, 105, 100, 100, 100}));
    indices = {0, 0, 0, 0, 60, 0, 0, 0};
    EXPECT_FALSE(rebaseJointIndices(indices.data(), 2, 4, 200));
    EXPECT_EQ(indices, (std::vector<uint8_t>{0, 0, 0, 0, 60, 0, 0, 0}));
    EXPECT_FALSE(rebaseJointIndices(indices.data(), 2, 4, 256));
}

TEST(ModularCombinedBuffers, GroupsFollowSkinningMaterialAndJointBudget) {
    auto* cloth = reinterpret_cast<video::CMaterial*>(uintptr_t(16));
    auto* felt = reinterpret_cast<video::CMaterial*>(uintptr_t(32));
    // Materials 16 and 48 draw alike (bit 4 decides below), 32 otherwise.
    auto* clothToo = reinterpret_cast<video::CMaterial*>(uintptr_t(48));
    const ModularMaterialMatch match = [](video::CMaterial* a, video::CMaterial* b) {
        return ((reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b)) & 16) == 0;
    };
    struct SCase {
        const char* what;
        std::vector<SModularMemberInfo> members;
        bool mergeAll;
        // Per group: members, flags, budget, used joints.
        std::vector<std::array<uint32_t, 4>> groups;
    };
    const SCase cases[] = {
        {"shader parts share a palette while the array holds them",
         {{0, 0, cloth, 10, false, 32}, {1, 0, cloth, 20, false, 32}, {2, 0, cloth, 3, false, 32}},
         true,
         {{2, kModularGroupShader, 32, 30}, {1, kModularGroupShader, 32, 3}}},
        {"a part that exceeds the array alone starts a group of its own",
         {{0, 0, cloth, 33, false, 32}, {1, 0, cloth, 1, false, 32}},
         true,
         {{1, kModularGroupShader, 32, 33}, {1, kModularGroupShader, 32, 1}}},
        {"processor and shader parts never share a group",
         {{0, 0, cloth, 4, true}, {1, 0, cloth, 4, false, 64}, {2, 0, cloth, 4, true}},
         true,
         {{2, kModularGroupProcessor, ~0u, 0}, {1, kModularGroupShader, 64, 4}}},
        {"processor parts merge without a joint limit",
         {{0, 0, cloth, 200, true}, {1, 0, cloth, 200, true}},
         false,
         {{2, kModularGroupProcessor, ~0u, 0}}},
        {"without merging everything, shader parts stay apart",
         {{0, 0, cloth, 1, false, 8}, {1, 0, cloth, 1, false, 8}},
         false,
         {{1, 0, ~0u, 0}, {1, 0, ~0u, 0}}},
        {"unmergeable parts are drawn on their own",
         {{0, 0, cloth, 1, true, ~0u, false}, {1, 0, cloth, 1, true}, {2, 0, cloth, 1, true}},
         true,
         {{1, 0, ~0u, 0}, {2, kModularGroupProcessor, ~0u, 0}}},
        {"matching materials share, others do not",
         {{0, 0, cloth, 1, true}, {1, 0, felt, 1, true}, {2, 0, clothToo, 1, true}},
         true,
         {{2, kModularGroupProcessor, ~0u, 0}, {1, kModularGroupProcessor, ~0u, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SModularGroup> groups = groupModularBuffers(c.members, c.mergeAll, match);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].members.size(), c.groups[g][0]) << "group " << g;
            EXPECT_EQ(groups[g].flags, c.groups[g][1]) << "group " << g;
            EXPECT_EQ(groups[g].jointBudget, c.groups[g][2]) << "group " << g;
            EXPECT_EQ(groups[g].usedJoints, c.groups[g][3]) << "group " << g;
        }
    }
}

TEST(ModularCombinedBuffers, TheStaticLayoutPacksWhatTheMaterialReads) {
    using video::EVA_COLOR0;
    using video::EVA_NORMAL;
    using video::EVA_POSITION;
    using video::EVA_SKIN_INDICES;
    using video::EVA_SKIN_WEIGHTS;
    using video::EVA_TEXCOORD0;
    auto bits = [](std::initializer_list<uint32_t> attributes) {
        uint32_t mask = 0;
        for (uint32_t a : attributes) {
            mask |= 1u << a;
        }
        return mask;
    };
    // Required, what the members have, processor or shader -> A, S, D.
    const uint32_t members =
        bits({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES});
    struct SMaskCase {
        uint32_t required;
        bool processor;
        uint32_t available, statics, dynamics;
    };
    const SMaskCase maskCases[] = {
        // The processor writes position and normal; the colour nobody has
        // stays a stream without data.
        {bits({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0}), true,
         bits({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0}), bits({EVA_TEXCOORD0}),
         bits({EVA_POSITION, EVA_NORMAL, EVA_COLOR0})},
        // A skinning shader reads bind-pose positions and the skin streams.
        {bits({EVA_POSITION, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}), false,
         bits({EVA_POSITION, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}),
         bits({EVA_POSITION, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}), 0},
        // Positions only on the processor: no static attribute at all.
        {bits({EVA_POSITION}), true, bits({EVA_POSITION}), 0, bits({EVA_POSITION})},
    };
    for (const SMaskCase& c : maskCases) {
        const SModularGroupMasks m = modularGroupMasks(c.required, members, c.processor);
        EXPECT_EQ(m.available, c.available) << std::hex << c.required;
        EXPECT_EQ(m.statics, c.statics) << std::hex << c.required;
        EXPECT_EQ(m.dynamics, c.dynamics) << std::hex << c.required;
    }

    // Member a: 2 texture coordinates, a colour of 4 floats, one weight;
    // member b: 3 texture coordinates, two weights, no colour.
    Ref<video::CVertexStreams> a = video::CVertexStreams::allocateFromMask(
        bits({EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}));
    Ref<video::CVertexStreams> b = video::CVertexStreams::allocateFromMask(
        bits({EVA_POSITION, EVA_TEXCOORD0, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}));
    auto setCount = [](video::CVertexStreams& s, uint32_t attribute, uint8_t type, uint8_t count) {
        video::SVertexStream& stream = s.getStream(s.findStream(attribute));
        stream.type = type;
        stream.count = count;
    };
    setCount(*a, EVA_TEXCOORD0, video::EVVT_SHORT, 2);
    setCount(*a, EVA_COLOR0, video::EVVT_FLOAT, 4);
    setCount(*a, EVA_SKIN_WEIGHTS, video::EVVT_FLOAT, 1);
    setCount(*a, EVA_SKIN_INDICES, video::EVVT_UBYTE, 4);
    setCount(*b, EVA_TEXCOORD0, video::EVVT_FLOAT, 3);
    setCount(*b, EVA_SKIN_WEIGHTS, video::EVVT_FLOAT, 2);
    setCount(*b, EVA_SKIN_INDICES, video::EVVT_UBYTE, 4);
    const SModularStaticLayout layout = layoutModularStatics(
        bits({EVA_TEXCOORD0, EVA_COLOR0, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES}), {a.get(), b.get()});
    // texcoord0: 3 floats at 0; colour: 4 bytes at 12; weights: 2 floats at
    // 16; indices: 4 bytes at 24; stride 28.
    const std::vector<std::array<uint32_t, 4>> expected = {
        {EVA_TEXCOORD0, video::EVVT_FLOAT, 3, 0},
        {EVA_COLOR0, video::EVVT_UBYTE, 4, 12},
        {EVA_SKIN_WEIGHTS, video::EVVT_FLOAT, 2, 16},
        {EVA_SKIN_INDICES, video::EVVT_UBYTE, 4, 24}};
    ASSERT_EQ(layout.slots.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.slots[i].attribute, expected[i][0]) << i;
        EXPECT_EQ(layout.slots[i].type, expected[i][1]) << i;
        EXPECT_EQ(layout.slots[i].count, expected[i][2]) << i;
        EXPECT_EQ(layout.slots[i].offset, expected[i][3]) << i;
    }
    EXPECT_EQ(layout.stride, 28u);
    // A material that needs no static attribute gets no static layout.
    EXPECT_EQ(layoutModularStatics(0, {a.get()}).stride, 0u);
    EXPECT_TRUE(layoutModularStatics(0, {a.get()}).slots.empty());
}

TEST(ModularCombinedBuffers, TheMainThreadRunsGraphicsTasksWhileWaitingToBuild) {
    ASSERT_TRUE(kqf::Thread::IsMainThread());
    // A loader thread holds the build lock until a graphics task it queued
    // has run: only the waiting main thread can run it.
    std::mutex lock;
    std::atomic<bool> locked{false};
    std::atomic<bool> ran{false};
    std::thread loader([&] {
        std::lock_guard<std::mutex> held(lock);
        locked = true;
        class CMark : public kqf::Task {
        public:
            explicit CMark(std::atomic<bool>& ran) : kqf::Task(false), ran_(ran) {}
            void Run() override { ran_ = true; }

        private:
            std::atomic<bool>& ran_;
        } task(ran);
        kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->Push(&task, true);
        task.Wait(0);
    });
    while (!locked) {
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> held = lockModularBuild(lock);
    EXPECT_TRUE(held.owns_lock());
    EXPECT_TRUE(ran);
    held.unlock();
    loader.join();
}

TEST(ModularCombinedBuffers, TheCacheSharesEqualCombinationsUntilTheirLastUser) {
    CModularBufferCache& cache = CModularBufferCache::instance();
    SCombinedBufferKey key{0x1234, {0x3}, {modularNameHash("legsLong"), modularNameHash("hat")}};
    SCombinedBufferKey other = key;
    other.nameHashes[0] = modularNameHash("legsShort");
    EXPECT_NE(modularNameHash("legsLong"), modularNameHash("legsShort"));
    EXPECT_EQ(modularNameHash(""), 0u);
    // The fold of one character: 0 ^ (0 + 0 + 'a' + 0x9E3779B9).
    EXPECT_EQ(modularNameHash("a"), uint32_t('a' + 0x9E3779B9u));

    EXPECT_EQ(cache.acquire(key), nullptr);
    Ref<IRefCounted> buffers(new scene::CMeshBuffer());
    EXPECT_EQ(cache.insert(key, buffers), buffers);
    EXPECT_EQ(cache.acquire(key), buffers);
    EXPECT_EQ(cache.getUseCount(key), 2u);
    EXPECT_EQ(cache.acquire(other), nullptr);
    // A second builder that lost the race gets the first one's buffers.
    Ref<IRefCounted> late(new scene::CMeshBuffer());
    EXPECT_EQ(cache.insert(key, late), buffers);
    cache.release(key);
    cache.release(key);
    EXPECT_EQ(cache.getUseCount(key), 1u);
    cache.release(key);
    EXPECT_EQ(cache.getUseCount(key), 0u);
    EXPECT_EQ(cache.acquire(key), nullptr);
    cache.release(key);
}

TEST_F(ModularMeshTest, DamagedModularRecordsReadAsEmptyModules) {
    struct SCase {
        const char* what;
        uint32_t moduleField;  // offset in module record 0, or ~0u: the instance record
        uint32_t offset;
        int32_t value;
        uint32_t modules;
        int32_t legVariants;
    };
    const SCase cases[] = {
        {"module count past the image", ~0u, kModularModuleCount, 0x7FFFFFFF, 0, -1},
        {"negative module count", ~0u, kModularModuleCount, -3, 0, -1},
        {"module bytes wrap 32 bits", ~0u, kModularModuleCount, 0x0AAAAAAB, 0, -1},
        {"variant bytes wrap 32 bits", 0, kModuleVariantCount, 0x20000001, 3, 0},
        {"modules leave the image", ~0u, kModularModules, 0x7FFFFFF0, 0, -1},
        {"huge empty-slot count", ~0u, kModularExtraSlots, -1, 3, 2},
        {"variant count past the image", 0, kModuleVariantCount, 0x10000000, 3, 0},
        {"negative variant count", 0, kModuleVariantCount, -1, 3, 0},
        {"variant slots leave the image", 0, kModuleVariants, -0x10000000, 3, 0},
    };
    addHeroFile("hero.bdae");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CColladaDatabase db("hero.bdae");
        uint8_t* record = heroRecord(db);
        ASSERT_NE(record, nullptr);
        uint8_t* target = record;
        if (c.moduleField != ~0u) {
            target = db.resolve(record + kModularModules, 3 * kModuleRecordSize);
            ASSERT_NE(target, nullptr);
        }
        int32_t saved = 0;
        std::memcpy(&saved, target + c.offset, 4);
        std::memcpy(target + c.offset, &c.value, 4);
        Ref<scene::IMesh> built = db.getFactory()->createModularMesh(db, &driver_, record, nullptr);
        ASSERT_NE(built, nullptr);
        auto* mesh = static_cast<CColladaModularSkinnedMesh*>(
            built->cast(core::registerTypeName("CColladaModularSkinnedMesh")));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getModuleCount(), c.modules);
        EXPECT_EQ(mesh->getVariantCount(0), c.legVariants);
        if (c.legVariants <= 0) {
            EXPECT_EQ(mesh->getSelectedVariant(0), -1);
            EXPECT_EQ(mesh->getVariantName(0, 0), nullptr);
        }
        built = nullptr;
        std::memcpy(target + c.offset, &saved, 4);
    }
}

}  // namespace
}  // namespace vertix::collada
