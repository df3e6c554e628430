/*
 * Builds small scene trees and objects in memory and checks the helpers that mark and search them,
 * convert matrices to quaternions and show cutscene captions. TestNode supplies what the tree
 * walks read: a type code, a name and materials with named techniques. The mask tests read results
 * back through PassBits, after calling the switches on an object whose sceneNode is the tree's
 * root. The caption test hands a HUD to the manager and compares the calls that reach its tips
 * widget, in order.
 */
#include "object_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game_object.h"
#include "object_manager.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::scene::ISceneNode;
using vertix::video::CMaterial;
using vertix::video::CMaterialRenderer;

// Makes one default technique for each name first, so that every name given to setTechniqueNames
// has an entry to belong to.
Ref<CMaterialRenderer> MakeRenderer(const std::vector<std::string>& techniques) {
    Ref<CMaterialRenderer> renderer(
        new CMaterialRenderer(std::vector<vertix::video::STechnique>(techniques.size()),
                              std::vector<uint8_t>(), nullptr));
    renderer->setTechniqueNames(techniques);
    return renderer;
}

// A scene node of a chosen type code with materials of chosen techniques.
class TestNode : public vertix::scene::CEmptySceneNode {
public:
    // Each inner list becomes one material with a renderer of its own: {{"VelMap"}, {"Default"}}
    // gives two materials, {} gives none.
    TestNode(const char* name, uint32_t type,
             const std::vector<std::vector<std::string>>& materials)
        : CEmptySceneNode(-1), mType(type) {
        setName(name);
        for (const std::vector<std::string>& techniques : materials) {
            mMaterials.emplace_back(new CMaterial(MakeRenderer(techniques), 0));
        }
    }
    uint32_t getType() const override { return mType; }
    uint32_t getMaterialCount() const override { return static_cast<uint32_t>(mMaterials.size()); }
    // An index past the end gives an empty Ref.
    Ref<CMaterial> getMaterial(uint32_t index) override {
        return index < mMaterials.size() ? mMaterials[index] : Ref<CMaterial>();
    }

private:
    uint32_t mType;
    std::vector<Ref<CMaterial>> mMaterials;
};

// Passing another type code gives a node that has materials but does not count as a mesh.
Ref<TestNode> Mesh(const char* name, const std::vector<std::vector<std::string>>& materials,
                   uint32_t type = vertix::collada::kTypeColladaMesh) {
    return Ref<TestNode>(new TestNode(name, type, materials));
}

// Returns -1 for a node without a mask, which keeps that case apart from a mask whose bits are all
// clear.
int32_t PassBits(ISceneNode& node) {
    CRenderPassMask* mask = GetRenderPassMask(node);
    return mask != nullptr ? mask->passBits : -1;
}

TEST(RenderPassMask, StartsWithItsDefaultsAndMergesBitsBIntoC) {
    CRenderPassMask* mask = CRenderPassMask::Create();
    EXPECT_EQ(mask->getReferenceCount(), 1);
    EXPECT_EQ(mask->passBits, 0);
    EXPECT_EQ(mask->bitsB, 0);
    EXPECT_EQ(mask->bitsC, 1);
    EXPECT_EQ(mask->value4, -1);
    EXPECT_EQ(mask->kind, 14);
    EXPECT_EQ(mask->value6, 0);
    CRenderPassMask* other = CRenderPassMask::Create();
    other->passBits = 0x10;
    other->bitsB = 0x6;
    other->bitsC = 0x100;
    other->kind = 3;
    other->value6 = 9;
    mask->bitsB = 0x1;
    // The other mask's bitsC of 0x100 must not arrive. bitsC ends as its own 0x1 joined with the
    // merged B bits: 0x1 | 0x6 = 0x7.
    mask->Merge(*other);
    EXPECT_EQ(mask->passBits, 0x10);
    EXPECT_EQ(mask->bitsB, 0x7);
    EXPECT_EQ(mask->bitsC, 0x7);
    EXPECT_EQ(mask->kind, 3);
    EXPECT_EQ(mask->value6, 9);
    // Merging a mask into itself must leave the bits as they are.
    mask->Merge(*mask);
    EXPECT_EQ(mask->bitsC, 0x7);
    // Create hands its caller one reference, so each of the two masks needs one Drop.
    other->Drop();
    mask->Drop();
}

TEST(RenderPassRequest, VelocityMapSwitchesOnlyMeshesWhoseMaterialsAllHaveTheTechnique) {
    CGameObjectManager manager;
    CGameObject object(30000);
    Ref<TestNode> root = Mesh("root", {{"Default", "VelMap", "VelMapMask"}});
    Ref<TestNode> partial = Mesh("partial", {{"VelMap"}, {"Default"}});
    Ref<TestNode> skinned =
        Mesh("skinned", {{"VelMap", "VelMapMask"}}, vertix::collada::kTypeColladaSkinnedMesh);
    // With no materials there is none that lacks the technique, so this mesh counts as having it
    // and is switched.
    Ref<TestNode> bare = Mesh("bare", {});
    Ref<TestNode> empty = Mesh("empty", {{"VelMap"}}, vertix::scene::kTypeEmpty);
    // skinned hangs below partial, so the walk has to go on under a mesh that is itself left
    // unswitched.
    root->addChild(partial.get());
    partial->addChild(skinned.get());
    root->addChild(bare.get());
    root->addChild(empty.get());
    object.sceneNode = root;

    SetRenderPassMask(*root, CRenderPassMask::Create());
    // The node holds its own reference, so the one from Create is given back here. The mask stays
    // alive and is used again on the next line.
    GetRenderPassMask(*root)->Drop();
    GetRenderPassMask(*root)->passBits = 0x40;
    object.SetVelocityMapPass(true);
    // The old 0x40 is replaced, not joined: a plain OR would give 0x44.
    EXPECT_EQ(PassBits(*root), 0x04);
    EXPECT_EQ(PassBits(*skinned), 0x04);
    EXPECT_EQ(PassBits(*bare), 0x04);
    // A material without the technique keeps the bits, but the mesh still
    // gets a mask; a node that is no mesh gets none.
    EXPECT_EQ(PassBits(*partial), 0);
    EXPECT_EQ(PassBits(*empty), -1);
    object.SetVelocityMapPass(false);
    EXPECT_EQ(PassBits(*root), 0x40);

    // 0x13 shares no bit with the expected 72 (0x48), so a leftover bit would show. Switching the
    // mask off then leaves 0, not the earlier 0x13.
    GetRenderPassMask(*root)->passBits = 0x13;
    object.SetVelocityMapMask(true);
    EXPECT_EQ(PassBits(*root), 72);
    EXPECT_EQ(PassBits(*partial), 0);
    object.SetVelocityMapMask(false);
    EXPECT_EQ(PassBits(*root), 0);
    object.sceneNode.reset();
    // Without a visual node nothing happens.
    object.SetVelocityMapPass(true);
}

TEST(SceneNodeWalk, CollectsByNamePrefixDepthFirst) {
    Ref<TestNode> root = Mesh("dummy_a", {});
    Ref<TestNode> b = Mesh("b", {});
    Ref<TestNode> c = Mesh("dummy_c", {});
    Ref<TestNode> d = Mesh("dummy_d", {});
    root->addChild(b.get());
    b->addChild(d.get());
    root->addChild(c.get());
    SceneNodeCollector collector{"dummy_", {}};
    // The result counts the nodes visited, not those collected: b is counted among the four but is
    // not in the list. dummy_d comes before dummy_c because b's subtree is finished before root's
    // next child.
    EXPECT_EQ(CollectNodesByNamePrefix(collector, root.get()), 4);
    ASSERT_EQ(collector.nodes.size(), 3u);
    EXPECT_EQ(collector.nodes[0].get(), root.get());
    EXPECT_EQ(collector.nodes[1].get(), d.get());
    EXPECT_EQ(collector.nodes[2].get(), c.get());
    SceneNodeCollector none{"", {}};
    EXPECT_EQ(CollectNodesByNamePrefix(none, root.get()), 4);
    EXPECT_TRUE(none.nodes.empty());
    // The node's name is only the beginning of this prefix, so it is no match.
    SceneNodeCollector longer{"dummy_a_long", {}};
    CollectNodesByNamePrefix(longer, root.get());
    EXPECT_TRUE(longer.nodes.empty());
    EXPECT_EQ(CollectNodesByNamePrefix(collector, nullptr), 0);

    SceneNodeCollector technique{"VelMap", {}};
    Ref<TestNode> with = Mesh("with", {{"VelMap"}});
    CollectNodesWithTechnique(technique, with.get());
    // b has no materials and is collected all the same, by the same rule as the bare mesh in the
    // velocity map test.
    CollectNodesWithTechnique(technique, b.get());
    ASSERT_EQ(technique.nodes.size(), 2u);
    // One reference is the local Ref, the other is held by the collector.
    EXPECT_EQ(with->getReferenceCount(), 2);
}

TEST(QuaternionFromMatrix, NegatesTheVectorPartAndNormalises) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, float>> elements;  // set on the identity
        vertix::core::quaternion expected;
    };
    // Sine and cosine of 45 degrees, half of the 90 degree turn.
    const float h = std::sqrt(0.5f);
    const Row rows[] = {
        {"identity", {}, {0, 0, 0, 1}},
        {"90 degrees about z", {{0, 0}, {5, 0}, {1, 1}, {4, -1}}, {0, 0, h, h}},
        // Trace -1: the first element is the largest.
        {"180 degrees about x", {{5, -1}, {10, -1}}, {-1, 0, 0, 0}},
        {"180 degrees about y", {{0, -1}, {10, -1}}, {0, -1, 0, 0}},
        {"180 degrees about z", {{0, -1}, {5, -1}}, {0, 0, -1, 0}},
        // A scaled rotation still comes back of unit length.
        {"scaled identity", {{0, 3}, {5, 3}, {10, 3}}, {0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        // Starts afresh for each row, since a row lists only the elements that differ from the
        // identity.
        vertix::core::matrix4 m;
        for (auto [index, value] : row.elements) {
            m[index] = value;
        }
        const vertix::core::quaternion q = QuaternionFromMatrix(m);
        // A quaternion and its negation describe the same rotation, but the signs are compared
        // too: (1, 0, 0, 0) would fail the row about x.
        EXPECT_NEAR(q.x, row.expected.x, 1e-5f) << row.what;
        EXPECT_NEAR(q.y, row.expected.y, 1e-5f) << row.what;
        EXPECT_NEAR(q.z, row.expected.z, 1e-5f) << row.what;
        EXPECT_NEAR(q.w, row.expected.w, 1e-5f) << row.what;
    }
}

// A tips widget that writes what it is asked to a log.
class RecordingTips : public IHudTipLines {
public:
    void AddLine(int32_t slot, const std::string& name, const std::string& text, int32_t first,
                 int32_t second) override {
        // Writes the arguments in call order, separated by spaces, so one string comparison covers
        // them all.
        log.push_back("add " + std::to_string(slot) + " " + name + " " + text + " " +
                      std::to_string(first) + " " + std::to_string(second));
    }
    void Skip() override { log.push_back("skip"); }
    void KeepOnlySlot(int32_t slot) override { log.push_back("keep " + std::to_string(slot)); }
    std::vector<std::string> log;
};

class TipsHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t /*widget*/) const override { return false; }
    void ShowWidget(int32_t /*widget*/, int32_t /*displayMs*/) override {}
    IHudTipLines* GetTipsWidget() override { return tips; }
    // Not owned. Null stands for a HUD without a tips widget.
    IHudTipLines* tips = nullptr;
};

TEST(CutsceneCaptions, OpenShowsACaptionAndCloseClearsByItsFirstFiveLetters) {
    RecordingTips tips;
    TipsHud hud;
    ObjectServices services;
    services.hud = &hud;
    // Only the manager receives the services, yet the object reaches the HUD, so the manager has
    // to be there before captions are played.
    CGameObjectManager manager(services);
    CGameObject object(30000);
    // No tips widget: nothing to show.
    object.PlayCutsceneCaptions("open_intro");
    hud.tips = &tips;
    struct Row {
        const char* text;
        std::vector<std::string> log;
    };
    // "open_intro" shows what follows "open_". "closed" clears just as "close" does, since five
    // letters decide, while "clos" is one letter short and "open" lacks the underscore.
    const Row rows[] = {
        {"open_intro", {"add -2 CUTSCENE intro 1000000 0", "skip"}},
        {"closed", {"keep -3"}},
        {"close", {"keep -3"}},
        {"open", {}},
        {"clos", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        // The rows share one widget, so calls from the row before must be removed first.
        tips.log.clear();
        object.PlayCutsceneCaptions(row.text);
        EXPECT_EQ(tips.log, row.log) << row.text;
    }
}

}  // namespace
