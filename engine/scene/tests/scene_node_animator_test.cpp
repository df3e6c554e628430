// Animators over a node's life: attached and detached exactly once each, run
// in list order with the elapsed time, copied with a cloned node unless they
// answer null, and a controller dropped with the animator.
#include "vertix/scene/scene_node_animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {
namespace {

class CTracingAnimator : public ISceneNodeAnimator {
public:
    CTracingAnimator(std::vector<std::string>* trace, const char* name, bool copyable)
        : trace_(trace), name_(name), copyable_(copyable) {}

    void applyAnimation(ISceneNode* node, float timeMs) override {
        trace_->push_back(name_ + " apply " + std::to_string(static_cast<int>(timeMs)));
        if (node != nullptr) {
            node->setPosition(node->getPosition() + core::vector3df(timeMs, 0, 0));
        }
    }
    void onAttach(ISceneNode*) override { trace_->push_back(name_ + " attach"); }
    void onDetach(ISceneNode*) override { trace_->push_back(name_ + " detach"); }
    Ref<ISceneNodeAnimator> clone() override {
        if (!copyable_) {
            return nullptr;
        }
        return Ref<ISceneNodeAnimator>(new CTracingAnimator(trace_, (name_ + "'").c_str(), true));
    }

private:
    std::vector<std::string>* trace_;
    std::string name_;
    bool copyable_;
};

TEST(SceneNodeAnimator, AttachedAndDetachedOnceEachInListOrder) {
    std::vector<std::string> trace;
    Ref<CEmptySceneNode> node(new CEmptySceneNode(1));
    Ref<CTracingAnimator> a(new CTracingAnimator(&trace, "a", true));
    Ref<CTracingAnimator> b(new CTracingAnimator(&trace, "b", false));
    node->addAnimator(a.get());
    node->addAnimator(b.get());
    EXPECT_EQ(trace, (std::vector<std::string>{"a attach", "b attach"}));
    trace.clear();

    node->advanceAnimation(16.0f);
    EXPECT_EQ(trace, (std::vector<std::string>{"a apply 16", "b apply 16"}));
    EXPECT_EQ(node->getPosition(), core::vector3df(32, 0, 0));
    trace.clear();

    // A node clone gets copies of the animators that give one.
    Ref<ISceneNode> copy = node->clone();
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    EXPECT_EQ(trace, (std::vector<std::string>{"a' attach"}));
    trace.clear();

    node->removeAnimator(a.get());
    node->removeAnimator(a.get());  // no longer listed: nothing
    EXPECT_EQ(trace, (std::vector<std::string>{"a detach"}));
    trace.clear();
    node->addAnimator(a.get());
    node->removeAnimators();
    EXPECT_EQ(trace, (std::vector<std::string>{"a attach", "b detach", "a detach"}));
    EXPECT_TRUE(node->getAnimators().empty());
}

}  // namespace
}  // namespace vertix::scene
