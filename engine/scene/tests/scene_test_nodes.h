// Small node classes for the scene-graph tests: a drawable node that records
// what the scene manager asks of it, and an animator that counts its calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"

namespace vertix::scene::test {

// One draw call as a node saw it: who, which pass, which data.
struct SDraw {
    // Equality is memberwise, so a test can compare a recorded log with an expected one entry by
    // entry.
    std::string name;
    int32_t pass;
    uint64_t data;
    bool operator==(const SDraw&) const = default;
};

// A node with a box that registers itself in a chosen pass when asked and
// appends every draw to a shared log.
class CProbeNode : public ISceneNode {
public:
    // A null log turns recording off, and a negative pass turns registration off. The node keeps
    // only the raw log pointer, so the log must outlive the last draw.
    CProbeNode(const char* name, std::vector<SDraw>* log, int32_t pass = ESNRP_SOLID,
               uint64_t data = 0)
        : ISceneNode(0, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                     core::vector3df(1.0f, 1.0f, 1.0f)),
          log_(log),
          pass_(pass),
          data_(data) {
        setName(name);
    }

    void render(uint64_t data) override {
        if (log_ != nullptr) {
            // The pass comes from the manager at draw time, not from pass_, so a log entry shows
            // the pass really being drawn. A node without a manager records -1.
            const int32_t pass = getSceneManager() ? getSceneManager()->getCurrentPass() : -1;
            log_->push_back({getName(), pass, data});
        }
    }
    bool registerItem(uint32_t item) override {
        ++registrations;
        lastItem = item;
        // The two lines above run first, so a call counts even when no manager or a negative pass
        // keeps the node from being registered.
        if (getSceneManager() != nullptr && pass_ >= 0) {
            getSceneManager()->getRegistrationTarget()->addToRenderPass(this, nullptr, material,
                                                                        data_, pass_);
        }
        return descend;
    }
    void acceptVisitor(ISceneNodeVisitor& visitor) override {
        ++visits;
        visitor.visit(this, 0);
    }
    const core::aabbox3df& getBoundingBox() const override { return box; }
    uint32_t getType() const override { return type; }
    Ref<ISceneNode> clone() override { return nullptr; }
    void onVisibilityChanged(bool visible) override { visibilityLog.push_back(visible); }
    int32_t getRenderSortKey(uint64_t) const override { return sortKey; }

    core::aabbox3df box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t type = makeTypeCode('p', 'r', 'b', 'e');
    // Null until a test sets it, and handed to addToRenderPass as it is.
    Ref<video::CMaterial> material;
    int32_t sortKey = -1;
    bool descend = true;
    int registrations = 0;
    int visits = 0;
    uint32_t lastItem = 0xFFFFFFFFu;
    std::vector<bool> visibilityLog;

private:
    std::vector<SDraw>* log_;
    int32_t pass_;
    uint64_t data_;
};

class CCountingAnimator : public ISceneNodeAnimator {
public:
    void applyAnimation(ISceneNode* node, float timeMs) override {
        ++applied;
        lastNode = node;
        lastTime = timeMs;
        // A call with a null node still counts and still overwrites lastNode and lastTime; only
        // the move is skipped.
        if (node != nullptr && move) {
            node->setPosition(node->getPosition() + core::vector3df(1.0f, 0.0f, 0.0f));
        }
    }
    // Shares lastTime with applyAnimation, so that field holds the time of whichever call came
    // last.
    void onAbsoluteTime(float timeMs) override {
        ++absolute;
        lastTime = timeMs;
    }
    Ref<ISceneNodeAnimator> clone() override {
        // The copy is a fresh animator: its counters start at zero, and move and copyable return
        // to their defaults instead of following this object.
        return copyable ? Ref<ISceneNodeAnimator>(new CCountingAnimator()) : nullptr;
    }
    void onAttach(ISceneNode*) override { ++attached; }
    void onDetach(ISceneNode*) override { ++detached; }

    int applied = 0;
    int absolute = 0;
    int attached = 0;
    int detached = 0;
    float lastTime = -1.0f;
    // Not an owning reference: compare it, but don't follow it once the node may be gone.
    ISceneNode* lastNode = nullptr;
    bool move = false;
    bool copyable = true;
};

}  // namespace vertix::scene::test
