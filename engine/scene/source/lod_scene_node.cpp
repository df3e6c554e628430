#include "vertix/scene/lod_scene_node.h"

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"

namespace vertix::scene {

// --- level tree pool ---

namespace {

// Tree nodes come in blocks (the first of 32, each next one twice as large)
// and go back onto a free list; blocks live until process exit.
struct SLodTreePool {
    // Nodes are handed out by address, so a block must not be resized once it is built.
    std::vector<std::vector<SLODTreeNode>*> blocks;
    std::vector<SLODTreeNode*> free;
    uint32_t live = 0;

    ~SLodTreePool() {
        for (std::vector<SLODTreeNode>* b : blocks) {
            delete b;
        }
    }
    SLODTreeNode* take() {
        if (free.empty()) {
            // Sizes run 32, 64, 128: the 33rd node in use at once adds the second block. Nodes
            // come out as destroy left them, which is why it has to empty them.
            const size_t size = blocks.empty() ? 32 : blocks.back()->size() * 2;
            blocks.push_back(new std::vector<SLODTreeNode>(size));
            for (SLODTreeNode& n : *blocks.back()) {
                free.push_back(&n);
            }
        }
        SLODTreeNode* n = free.back();
        free.pop_back();
        ++live;
        return n;
    }
    void give(SLODTreeNode* n) {
        --live;
        free.push_back(n);
    }
};

SLodTreePool& lodTreePool() {
    static SLodTreePool pool;
    return pool;
}

}  // namespace

SLODTreeNode* SLODTreeNode::create(SLODTreeNode* parent) {
    SLODTreeNode* n = lodTreePool().take();
    n->parent = parent;
    return n;
}

// Frees the branch from the leaves up and drops its references, so pooled nodes keep no scene
// nodes alive. The parent's subtrees list isn't touched; a caller who destroys an inner node must
// remove that entry too.
void SLODTreeNode::destroy(SLODTreeNode* node) {
    if (node == nullptr) {
        return;
    }
    for (SLODTreeNode* s : node->subtrees) {
        destroy(s);
    }
    node->subtrees.clear();
    node->details.clear();
    node->merged = nullptr;
    node->parent = nullptr;
    lodTreePool().give(node);
}

SLODTreeNode* SLODTreeNode::addSubtree() {
    SLODTreeNode* s = create(this);
    subtrees.push_back(s);
    return s;
}

uint32_t SLODTreeNode::getLiveCount() {
    return lodTreePool().live;
}

// --- node ---

CLODSceneNode::CLODSceneNode(ILODSelector* selector, int32_t id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      selector_(selector),
      tree_(SLODTreeNode::create(nullptr)) {}

CLODSceneNode::~CLODSceneNode() {
    SLODTreeNode::destroy(tree_);
}

void CLODSceneNode::adoptLevelTree() {
    removeAll();
    std::vector<SLODTreeNode*> pending{tree_};
    while (!pending.empty()) {
        SLODTreeNode* t = pending.back();
        pending.pop_back();
        if (t->merged) {
            addChild(t->merged.get());
        }
        for (const Ref<ISceneNode>& d : t->details) {
            if (d) {
                addChild(d.get());
            }
        }
        // Pushed in reverse because the stack pops the last entry first; children are thus added
        // in tree order.
        for (auto it = t->subtrees.rbegin(); it != t->subtrees.rend(); ++it) {
            pending.push_back(*it);
        }
    }
    box_.makeEmpty();
    if (tree_->merged) {
        box_ = tree_->merged->getWorldBoundingBox();
    }
}

bool CLODSceneNode::registerItem(uint32_t item) {
    (void)item;
    // The node draws nothing itself; its children are the visible part.
    return true;
}

void CLODSceneNode::showAllLevels() {
    for (ISceneNode* child : getChildren()) {
        child->setVisible(true);
    }
}

void CLODSceneNode::growBox(ISceneNode* node) {
    box_.addInternalBox(node->getWorldBoundingBox());
}

// Depth counts down from the root, so level 0 is the most detailed. With three levels and target
// 1, the root at depth 2 shows its details, and its subtrees at depth 1 show their merged nodes
// and stop.
void CLODSceneNode::showLevel(int32_t depth, int32_t target, SLODTreeNode* node) {
    if (depth == target) {
        if (node->merged) {
            node->merged->setVisible(true);
            growBox(node->merged.get());
        }
        return;
    }
    for (const Ref<ISceneNode>& d : node->details) {
        if (d) {
            d->setVisible(true);
            growBox(d.get());
        }
    }
    for (SLODTreeNode* s : node->subtrees) {
        showLevel(depth - 1, target, s);
    }
}

void CLODSceneNode::advanceAnimation(float timeMs) {
    const uint32_t frame = CTimer::getFrameCount();
    // Several calls in one frame choose a level only once, while the base class still advances on
    // each call.
    if (frame != lastFrame_) {
        box_.makeEmpty();
        // The box passed to the selector covers what is visible under the previous level.
        for (ISceneNode* child : getChildren()) {
            if (child->isVisible(0)) {
                growBox(child);
            }
        }
        ICameraSceneNode* camera =
            sceneManager_ != nullptr ? sceneManager_->getActiveCamera() : nullptr;
        int32_t level = 0;
        if (camera != nullptr && selector_) {
            // The limit of -1 switches off the distance cut-off in CDistanceLODSelector.
            level = int32_t(selector_->selectLOD(camera, box_, uint32_t(currentLevel_), -1.0f));
        }
        if (level != currentLevel_) {
            const int32_t n = selector_ ? int32_t(selector_->getLODCount()) : 1;
            // Emptied again because showLevel grows the box from the nodes it turns on, and the
            // old level's extent must not remain.
            box_.makeEmpty();
            for (ISceneNode* child : getChildren()) {
                child->setVisible(false);
            }
            showLevel(n - 1, level, tree_);
            currentLevel_ = level;
        }
        lastFrame_ = frame;
    }
    ISceneNode::advanceAnimation(timeMs);
}

void* CLODSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CLODSceneNode");
    return id == own ? static_cast<void*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
