// Level-of-detail trees built from two scene files made by our writer (the
// tree, and the file that holds its selector): the tree's shape, the level
// shown as the camera moves, trees reduced by the factory's mask, and
// damaged tree records refused without reading past the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_factory_records.h"
#include "scene_file_fixture.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_lod_tree.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/lod_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;
using kqtools::BdaeLodTree;

// Replaces the factory's level mask with a fixed word, whatever database or records it is asked
// about. Bit N set keeps level N, so 0x5 keeps levels 0 and 2; with the default word every level
// stays.
class CTreeMaskFactory : public CColladaFactory {
public:
    uint64_t getLevelOfDetailMask(CColladaDatabase&, const uint8_t*, const uint8_t*) override {
        return word;
    }
    uint64_t word = kAllLevelsOfDetail;
};

// A three-level tree: "coarse" stands for everything at level 2; expanded,
// it shows "keep" and two child trees "mid0"/"mid1" (level 1), each with one
// child tree "fine0"/"fine1" (level 0).
BdaeLodTree threeLevelTree() {
    // Built from the leaves up, because push_back stores a copy: "fine" must be complete before it
    // goes into "mid", and "mid" before it goes into "top". A change made to either after its push
    // would not reach the tree.
    BdaeLodTree top;
    top.node = node("coarse");
    top.levelNodes = {node("keep")};
    for (int i = 0; i < 2; ++i) {
        BdaeLodTree mid;
        mid.node = node("mid" + std::to_string(i));
        BdaeLodTree fine;
        fine.node = node("fine" + std::to_string(i));
        mid.children.push_back(fine);
        top.children.push_back(mid);
    }
    return top;
}

// A null node becomes the text "(null)", so a failed comparison prints something readable instead
// of dereferencing null. The node's own name must not be null, since it is turned into a
// std::string.
std::string nameOf(const Ref<scene::ISceneNode>& node) {
    return node ? node->getName() : std::string("(null)");
}

std::vector<std::string> namesOf(const std::vector<Ref<scene::ISceneNode>>& nodes) {
    std::vector<std::string> names;
    for (const Ref<scene::ISceneNode>& n : nodes) {
        names.push_back(nameOf(n));
    }
    return names;
}

class LODTreeTest : public SceneFileTest {
protected:
    // The base fixture is set up first and torn down last, so the scene manager lives entirely
    // within its lifetime.
    void SetUp() override {
        SceneFileTest::SetUp();
        scenes_ = Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, nullptr));
    }
    // The constructed roots and the camera hang under the manager's root node. They are detached
    // while the manager still exists, then the fixture drops its own references, the manager last.
    void TearDown() override {
        scenes_->getRootSceneNode()->removeAllNow();
        camera_ = nullptr;
        scenes_ = nullptr;
        SceneFileTest::TearDown();
    }

    // Writes the selector file (unless `withSelector` is false) and the tree
    // file, whose node "t" holds one tree instance.
    void writeFiles(const BdaeLodTree& tree, bool withSelector = true,
                    const std::string& name = "tree.bdae",
                    const std::vector<float>& thresholds = {3.0f, 6.0f}) {
        if (withSelector) {
            BdaeSceneWriter selectors;
            kqtools::BdaeLodSelector selector;
            selector.name = "lod";
            // N thresholds separate N + 1 levels: the default {3, 6} gives three levels, and {3,
            // 6, 9} gives four. The margins list is sized to match, one entry of 1.0 per
            // threshold.
            selector.thresholds = thresholds;
            selector.margins.assign(thresholds.size(), 1.0f);
            kqtools::writeLodSelectors(selectors, {selector});
            kqtools::writeVisualScenes(selectors, {sceneOf({node("unused")})});
            fileSystem_->add("selectors.bdae", build(selectors));
        }
        BdaeSceneWriter writer;
        BdaeInstance lod = instance(BdaeInstanceKind::LodTree, "lod");
        // The instance names its selector's file even when that file was not written by this call.
        // With `withSelector` false, the tree refers to whatever "selectors.bdae" an earlier call
        // left in the file system, or to nothing.
        lod.file = "selectors.bdae";
        lod.tree.push_back(tree);
        kqtools::writeVisualScenes(writer, {sceneOf({node("t", {lod})})});
        fileSystem_->add(name, build(writer));
    }

    // Loads "tree.bdae" whatever other names were written, so tests that use another file name
    // open it themselves. The root is put under the manager's root so that the transform update in
    // shownAfterFrame reaches it; a second call adds another root beside the first.
    Ref<CRootSceneNode> construct(CColladaFactory* factory = nullptr) {
        Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, "tree.bdae", factory);
        if (root) {
            scenes_->getRootSceneNode()->addChild(root.get());
        }
        return root;
    }

    // The tree instance's node under "t".
    static scene::CLODSceneNode* lodOf(CRootSceneNode* root) {
        scene::ISceneNode* t = root ? root->getFirstChild() : nullptr;
        scene::ISceneNode* lod = t ? t->getFirstChild() : nullptr;
        return lod != nullptr && lod->getType() == scene::kTypeLOD
                   ? static_cast<scene::CLODSceneNode*>(lod)
                   : nullptr;
    }

    // The first call creates the camera and makes it current; later calls only move it. The
    // transform is recomputed before updateView so that the view is made from the new position.
    // The tests place the eye on the z axis, so z is its distance from the origin.
    void look(const core::vector3df& eye) {
        if (!camera_) {
            camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(-1, eye, {0, 0, 0}));
            scenes_->getRootSceneNode()->addChild(camera_.get());
            scenes_->setCurrentCamera(camera_.get());
        }
        camera_->setPosition(eye);
        camera_->recomputeAbsoluteTransform(false, true);
        camera_->updateView();
    }

    // The names of the LOD node's visible children after the next frame.
    std::vector<std::string> shownAfterFrame(scene::CLODSceneNode* lod) {
        scenes_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        CTimer::tick();
        lod->advanceAnimation(0.0f);
        std::vector<std::string> shown;
        for (scene::ISceneNode* child : lod->getChildren()) {
            if (child->isVisible(0)) {
                shown.push_back(child->getName());
            }
        }
        return shown;
    }

    Ref<scene::CSceneManager> scenes_;
    // Stays null until the first look() of a test.
    Ref<scene::CCameraSceneNode> camera_;
};

TEST_F(LODTreeTest, TheTreeIsBuiltInEntryOrderAndShowsTheLevelTheCameraNeeds) {
    writeFiles(threeLevelTree());
    Ref<CRootSceneNode> root = construct();
    ASSERT_NE(root, nullptr);
    scene::CLODSceneNode* lod = lodOf(root.get());
    ASSERT_NE(lod, nullptr);
    // The node's selector and the controller the root shares under the name "lod" must be the same
    // object, not two equal ones.
    EXPECT_EQ(static_cast<IRefCounted*>(lod->getSelector()), root->findSharedController("lod"));
    EXPECT_EQ(lod->getSelector()->getLODCount(), 3u);

    scene::SLODTreeNode* top = lod->getLevelTree();
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_EQ(nameOf(top->merged), "coarse name");
    EXPECT_EQ(namesOf(top->details), std::vector<std::string>{"keep name"});
    ASSERT_EQ(top->subtrees.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        scene::SLODTreeNode* mid = top->subtrees[i];
        EXPECT_EQ(mid->parent, top);
        EXPECT_EQ(nameOf(mid->merged), "mid" + std::to_string(i) + " name");
        ASSERT_EQ(mid->subtrees.size(), 1u);
        EXPECT_EQ(mid->subtrees[0]->parent, mid);
        EXPECT_EQ(nameOf(mid->subtrees[0]->merged), "fine" + std::to_string(i) + " name");
        EXPECT_TRUE(mid->subtrees[0]->subtrees.empty());
    }
    std::vector<Ref<scene::ISceneNode>> list;
    // The first argument is the level of the tree's top, the second the level wanted. For level 0
    // the walk takes "keep" from the expanded top, passes through both mids and ends at the fine
    // nodes; for level 1 it stops at the mids.
    collectLODLevelNodes(2, 0, top, list);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"keep name", "fine0 name", "fine1 name"}));
    list.clear();
    collectLODLevelNodes(2, 1, top, list);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"keep name", "mid0 name", "mid1 name"}));

    // Far, middle, near and far again: each level shows exactly its nodes.
    look({0, 0, 20});
    EXPECT_EQ(shownAfterFrame(lod), std::vector<std::string>{"coarse name"});
    EXPECT_EQ(lod->getCurrentLevel(), 2);
    // 4.5 lies between 3 + 1 and 6 - 1, clear of both thresholds by more than their margin, so
    // level 1 is expected even when coming from the far level.
    look({0, 0, 4.5f});
    EXPECT_EQ(shownAfterFrame(lod),
              (std::vector<std::string>{"keep name", "mid0 name", "mid1 name"}));
    look({0, 0, 1});
    EXPECT_EQ(shownAfterFrame(lod),
              (std::vector<std::string>{"keep name", "fine0 name", "fine1 name"}));
    EXPECT_EQ(lod->getCurrentLevel(), 0);
    look({0, 0, 20});
    EXPECT_EQ(shownAfterFrame(lod), std::vector<std::string>{"coarse name"});
}

TEST_F(LODTreeTest, AMaskBuildsAReducedChainOfTheKeptLevels) {
    writeFiles(threeLevelTree());
    CTreeMaskFactory factory;
    factory.word = 0x5;  // levels 0 and 2
    Ref<CRootSceneNode> root = construct(&factory);
    ASSERT_NE(root, nullptr);
    scene::CLODSceneNode* lod = lodOf(root.get());
    ASSERT_NE(lod, nullptr);
    // The reduced selector is shared under a name that carries the mask in decimal, here 5, so it
    // stays apart from the full "lod" selector. Two kept levels give it a level count of 2.
    IRefCounted* reduced = root->findSharedController("lod_5_0");
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(static_cast<IRefCounted*>(lod->getSelector()), reduced);
    EXPECT_EQ(lod->getSelector()->getLODCount(), 2u);

    // The reduced tree is a chain with one link per kept level, coarsest first: the top link
    // stands for level 2 and its only subtree for level 0. The dropped level 1 leaves no link
    // behind.
    scene::SLODTreeNode* first = lod->getLevelTree();
    ASSERT_NE(first->merged, nullptr);
    ASSERT_EQ(first->subtrees.size(), 1u);
    scene::SLODTreeNode* second = first->subtrees[0];
    EXPECT_EQ(second->parent, first);
    EXPECT_TRUE(second->subtrees.empty());
    ASSERT_NE(second->merged, nullptr);
    // Each link's merged node is a group, even when it holds a single node, so the names are read
    // from its children.
    const auto names = [](scene::ISceneNode* group) {
        std::vector<std::string> out;
        for (scene::ISceneNode* child : group->getChildren()) {
            out.push_back(child->getName());
        }
        return out;
    };
    EXPECT_EQ(names(first->merged.get()), std::vector<std::string>{"coarse name"});
    EXPECT_EQ(names(second->merged.get()),
              (std::vector<std::string>{"keep name", "fine0 name", "fine1 name"}));

    // Extra bits above the level count keep every level: the full tree.
    CTreeMaskFactory every;
    // 0x1F covers bits 0 to 4 while the tree has levels 0 to 2. Two subtrees under the top show
    // that the branching tree was kept rather than a chain, and no selector is registered under
    // the mask's decimal value, 31.
    every.word = 0x1F;
    Ref<CRootSceneNode> full = construct(&every);
    scene::CLODSceneNode* whole = lodOf(full.get());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getLevelTree()->subtrees.size(), 2u);
    EXPECT_EQ(full->findSharedController("lod_31_0"), nullptr);

    // A mask that keeps none of the levels builds nothing.
    CTreeMaskFactory none;
    // Only bit 32 is set, so the low 32 bits, where the bits of levels 0 to 2 lie, are all zero.
    // The scene root is still made; just the LOD node is absent.
    none.word = 0x100000000ull;
    Ref<CRootSceneNode> empty = construct(&none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(lodOf(empty.get()), nullptr);
}

// The names of the visible named nodes under `node` (groups are looked
// through), sorted.
void visibleNames(scene::ISceneNode* node, std::vector<std::string>& out) {
    for (scene::ISceneNode* child : node->getChildren()) {
        if (!child->isVisible(0)) {
            continue;
        }
        const std::string name = child->getName() != nullptr ? child->getName() : "";
        if (!name.empty()) {
            out.push_back(name);
        }
        visibleNames(child, out);
    }
}

std::vector<std::string> sortedVisibleNames(scene::ISceneNode* node) {
    std::vector<std::string> out;
    visibleNames(node, out);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(LODTreeTest, LevelNodesOfSeveralKeptLevelsShowAtEachOfThem) {
    // Levels 1 and 0 of three: "keep" (shown whenever the top is expanded)
    // belongs to both, and a node has one parent.
    writeFiles(threeLevelTree());
    CTreeMaskFactory factory;
    // Bits 0 and 1 keep the two finer levels and drop the coarsest one.
    factory.word = 0x3;
    Ref<CRootSceneNode> root = construct(&factory);
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* t = root->getFirstChild();
    ASSERT_NE(t, nullptr);
    // Here the first child of "t" is not the LOD node but a node holding it together with "keep",
    // so lodOf would return null. Were "keep" placed in the group of one level, it would vanish
    // whenever the other level showed.
    scene::ISceneNode* holder = t->getFirstChild();
    ASSERT_NE(holder, nullptr);
    scene::ISceneNode* first = holder->getFirstChild();
    ASSERT_TRUE(first != nullptr && first->getType() == scene::kTypeLOD);
    auto* lod = static_cast<scene::CLODSceneNode*>(first);
    EXPECT_EQ(lod->getSelector()->getLODCount(), 2u);

    look({0, 0, 20});
    // Called for the frame step alone; the names are gathered from the holder below, because
    // "keep" lies outside the LOD node.
    shownAfterFrame(lod);
    // Distance 20 would select level 2 in the full tree. With that level dropped, the coarsest one
    // left is reduced level 1, which shows the mids.
    EXPECT_EQ(lod->getCurrentLevel(), 1);
    EXPECT_EQ(sortedVisibleNames(holder),
              (std::vector<std::string>{"keep name", "mid0 name", "mid1 name"}));
    look({0, 0, 1});
    shownAfterFrame(lod);
    EXPECT_EQ(lod->getCurrentLevel(), 0);
    EXPECT_EQ(sortedVisibleNames(holder),
              (std::vector<std::string>{"fine0 name", "fine1 name", "keep name"}));
}

TEST_F(LODTreeTest, EveryKeptLevelOfAReducedTreeShowsWhatItShowsInTheFullTree) {
    // Four levels: "cN" stands for the tree at level N; expanded, a tree node
    // shows its level node "kN" and its child tree.
    BdaeLodTree tree;
    // `at` points into the tree being built. Each children vector receives exactly one element, so
    // it never grows again and the pointer stays valid. Level 0 ends the chain with neither a
    // level node nor a child.
    BdaeLodTree* at = &tree;
    for (int level = 3; level >= 0; --level) {
        at->node = node("c" + std::to_string(level));
        if (level > 0) {
            at->levelNodes = {node("k" + std::to_string(level))};
            at->children.emplace_back();
            at = &at->children.back();
        }
    }
    writeFiles(tree, true, "tree.bdae", {3.0f, 6.0f, 9.0f});
    // Lists each node's own name as well as the visible names below it, because a full tree yields
    // the named nodes directly while a reduced one yields groups around them. Sorting makes the
    // two comparable.
    const auto names = [](const std::vector<Ref<scene::ISceneNode>>& nodes) {
        std::vector<std::string> out;
        for (const Ref<scene::ISceneNode>& n : nodes) {
            out.push_back(n->getName() != nullptr ? n->getName() : "");
            std::vector<std::string> inner;
            visibleNames(n.get(), inner);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // What each level shows in the full tree.
    Ref<CRootSceneNode> whole = construct();
    scene::CLODSceneNode* full = lodOf(whole.get());
    ASSERT_NE(full, nullptr);
    std::vector<std::string> expected[4];
    for (int level = 0; level < 4; ++level) {
        std::vector<Ref<scene::ISceneNode>> list;
        collectLODLevelNodes(3, level, full->getLevelTree(), list);
        expected[level] = names(list);
    }
    // Pins one level by hand, so that the comparisons below cannot pass merely because all lists
    // are empty. At level 1 the nodes above are expanded and show k3 and k2, while c1 stands for
    // the rest, so k1 is missing.
    ASSERT_EQ(expected[1], (std::vector<std::string>{"c1 name", "k2 name", "k3 name"}));

    // Each mask keeps two or three of the four levels, with gaps in various places: 0xB keeps 3, 1
    // and 0, while 0x9 keeps only the two ends.
    for (uint32_t mask : {0xBu, 0x3u, 0x5u, 0x9u, 0xCu, 0x6u, 0xEu}) {
        CTreeMaskFactory factory;
        factory.word = mask;
        Ref<CRootSceneNode> root = construct(&factory);
        ASSERT_NE(root, nullptr);
        scene::ISceneNode* made = root->getFirstChild()->getFirstChild();
        ASSERT_NE(made, nullptr) << mask;
        // Either the reduced LOD node, or an empty node holding it first and,
        // after it, what every kept level shows.
        scene::ISceneNode* lod = made;
        // Names shown beside the LOD node whatever its level. For mask 0x3, for example, k2 and k3
        // appear at both kept levels.
        std::vector<std::string> always;
        if (made->getType() != scene::kTypeLOD) {
            lod = made->getFirstChild();
            for (scene::ISceneNode* child : made->getChildren()) {
                if (child != lod) {
                    always.push_back(child->getName() != nullptr ? child->getName() : "");
                }
            }
        }
        ASSERT_TRUE(lod != nullptr && lod->getType() == scene::kTypeLOD) << mask;
        scene::SLODTreeNode* reduced = static_cast<scene::CLODSceneNode*>(lod)->getLevelTree();
        // Kept levels from coarsest to finest, the order of the reduced chain. Mask 0xB gives {3,
        // 1, 0}, so m is 3 and j = 1 compares reduced level 1 with full level 1, while j = 0
        // compares reduced level 2 with full level 3.
        std::vector<int32_t> kept;
        for (int32_t level = 3; level >= 0; --level) {
            if ((mask & (1u << level)) != 0) {
                kept.push_back(level);
            }
        }
        const auto m = static_cast<int32_t>(kept.size());
        for (int32_t j = 0; j < m; ++j) {
            // Reduced level m - 1 - j stands for kept level j.
            std::vector<Ref<scene::ISceneNode>> list;
            collectLODLevelNodes(m - 1, m - 1 - j, reduced, list);
            std::vector<std::string> shown = names(list);
            shown.insert(shown.end(), always.begin(), always.end());
            std::sort(shown.begin(), shown.end());
            // Groups are nameless.
            shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
            EXPECT_EQ(shown, expected[kept[j]]) << "mask " << mask << " level " << kept[j];
        }
    }
}

// The tree record of node "t" in the loaded tree file.
uint8_t* treeRecordOf(CColladaDatabase& db) {
    uint8_t* record = db.findSceneNode("t");
    const uint8_t* entry =
        record ? db.resolve(record + kNodeInstances, kInstanceEntrySize) : nullptr;
    return entry ? db.resolve(entry + 4, kLODTreeRecordSize) : nullptr;
}

TEST_F(LODTreeTest, DamagedTreeRecordsAreRefusedWithoutOverrun) {
    writeFiles(threeLevelTree(), true, "counts.bdae");
    writeFiles(threeLevelTree(), false, "cycle.bdae");
    // Taken before any tree is built and compared at the end. The roots below are not added to the
    // scene manager, so each block's end releases them, and a tree node leaked on a refused path
    // would show up in the count.
    const uint32_t live = scene::SLODTreeNode::getLiveCount();
    {
        // Counts far beyond the file: no level nodes and no child trees.
        CColladaDatabase db = CColladaDatabase::openWithFlags("counts.bdae", kLoadDefault);
        uint8_t* tree = treeRecordOf(db);
        ASSERT_NE(tree, nullptr);
        // Still positive as a signed 32-bit count, so a check for negative values alone would miss
        // it. An entry takes at least 8 bytes, a link at offset 4 included, so count times size is
        // at least 2^33 and does not fit in 32 bits.
        const int32_t huge = 0x40000000;
        std::memcpy(tree + kLODTreeLevelCount, &huge, sizeof huge);
        std::memcpy(tree + kLODTreeChildCount, &huge, sizeof huge);
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        scene::CLODSceneNode* lod = lodOf(root.get());
        ASSERT_NE(lod, nullptr);
        // Bad counts cost the tree only its lists; the node that stands for the whole is still
        // built.
        EXPECT_EQ(nameOf(lod->getLevelTree()->merged), "coarse name");
        EXPECT_TRUE(lod->getLevelTree()->details.empty());
        EXPECT_TRUE(lod->getLevelTree()->subtrees.empty());
    }
    {
        // A child entry that leads back to the top record: not built again.
        CColladaDatabase db = CColladaDatabase::openWithFlags("cycle.bdae", kLoadDefault);
        uint8_t* tree = treeRecordOf(db);
        ASSERT_NE(tree, nullptr);
        // The selector link of the tree file without a selector file is
        // empty: point it at the selector of the first file.
        CColladaDatabase other = CColladaDatabase::openWithFlags("selectors.bdae", kLoadDefault);
        ASSERT_NE(other.findController("lod"), nullptr);
        // The link written next leaves this file's own data, so the selector's file is added to
        // its dependencies first.
        db.getFile()->getDependencies().emplace_back(other.getFile());
        // Links are stored relative to the address of the link field itself: target minus field.
        // The back link below is computed the same way, from offset 4 of the child entry to the
        // top record.
        const int32_t link =
            static_cast<int32_t>(other.findController("lod") - (tree + kLODTreeSelector));
        std::memcpy(tree + kLODTreeSelector, &link, sizeof link);
        const STable children =
            db.getTableAt(tree + kLODTreeChildCount, tree + kLODTreeChildren, kInstanceEntrySize);
        ASSERT_EQ(children.count, 2);
        // Only the second child is redirected, so the first one can show that an intact sibling is
        // still built.
        const int32_t back = static_cast<int32_t>(tree - (children.at(1) + 4));
        std::memcpy(children.at(1) + 4, &back, sizeof back);
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        scene::CLODSceneNode* lod = lodOf(root.get());
        ASSERT_NE(lod, nullptr);
        ASSERT_EQ(lod->getLevelTree()->subtrees.size(), 2u);
        EXPECT_EQ(nameOf(lod->getLevelTree()->subtrees[0]->merged), "mid0 name");
        // The refused child keeps its place among the subtrees but has no merged node, so the
        // positions of its siblings do not shift.
        EXPECT_EQ(lod->getLevelTree()->subtrees[1]->merged, nullptr);
        EXPECT_FALSE(linesAt(3).empty());
    }
    EXPECT_EQ(scene::SLODTreeNode::getLiveCount(), live);
}

TEST_F(LODTreeTest, WithoutTheSelectorFileNothingIsBuilt) {
    writeFiles(threeLevelTree(), false);
    // The missing selector file does not fail the load: the root and node "t" exist, and only the
    // instance under "t" is left out.
    Ref<CRootSceneNode> root = construct();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getFirstChild(), nullptr);
    EXPECT_EQ(root->getFirstChild()->getFirstChild(), nullptr);
}

}  // namespace
