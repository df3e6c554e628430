// Nodes attached and detached from worker threads: the requests wait on the
// scene-node task queue until the main thread runs it, and the graph only
// ever changes on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/task_threads.h"

namespace vertix::scene {
namespace {

size_t countChildren(ISceneNode* node) {
    size_t count = 0;
    for (ISceneNode* child : node->getChildren()) {
        (void)child;
        ++count;
    }
    return count;
}

// Runs the scene-node queue on this thread until it is empty.
void drainSceneNodeTasks() {
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<SCENE_NODE_TASK>();
    while (queue->RunOne()) {
    }
}

TEST(SceneNodeThreads, WorkerRequestsRunOnTheMainThread) {
    // The test runner's thread is the main thread of the framework.
    ASSERT_TRUE(kqf::Thread::IsMainThread());
    Ref<CSceneManager> manager(new CSceneManager(nullptr, nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode();
    drainSceneNodeTasks();

    constexpr int kWorkers = 4;
    constexpr int kNodesEach = 25;
    std::vector<std::vector<Ref<ISceneNode>>> made(kWorkers);
    std::atomic<int> workersDone{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kNodesEach; ++i) {
                Ref<ISceneNode> node(new CEmptySceneNode(w * 100 + i));
                root->addChildOnMainThread(node.get());
                made[w].push_back(node);
            }
            workersDone.fetch_add(1, std::memory_order_release);
        });
    }
    // The main thread keeps running the queue while the workers post to it.
    while (workersDone.load(std::memory_order_acquire) < kWorkers) {
        drainSceneNodeTasks();
        std::this_thread::yield();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    drainSceneNodeTasks();
    EXPECT_EQ(countChildren(root), static_cast<size_t>(kWorkers * kNodesEach));
    for (const std::vector<Ref<ISceneNode>>& nodes : made) {
        for (const Ref<ISceneNode>& node : nodes) {
            EXPECT_EQ(node->getParent(), root);
            EXPECT_EQ(node->getSceneManager(), manager.get());
        }
    }

    // Detaching from workers: nothing changes until the queue runs.
    workers.clear();
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (const Ref<ISceneNode>& node : made[w]) {
                node->removeOnMainThread();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(countChildren(root), static_cast<size_t>(kWorkers * kNodesEach));
    drainSceneNodeTasks();
    EXPECT_EQ(countChildren(root), 0u);
    for (const std::vector<Ref<ISceneNode>>& nodes : made) {
        for (const Ref<ISceneNode>& node : nodes) {
            EXPECT_EQ(node->getParent(), nullptr);
            // The requests let go of the nodes once they ran.
            EXPECT_EQ(node->getReferenceCount(), 1);
        }
    }
}

// Moves its node one unit along x per call.
class CThreadStepAnimator : public ISceneNodeAnimator {
public:
    void applyAnimation(ISceneNode* node, float) override {
        ++calls;
        node->setPosition(node->getPosition() + core::vector3df(1.0f, 0.0f, 0.0f));
    }
    Ref<ISceneNodeAnimator> clone() override { return nullptr; }
    int calls = 0;
};

TEST(SceneNodeThreads, ParallelAnimationRunsSubtreesOnCpuWorkers) {
    ASSERT_TRUE(kqf::Thread::IsMainThread());
    Ref<CSceneManager> manager(new CSceneManager(nullptr, nullptr, nullptr));
    manager->setParallelAnimation(true);
    ISceneNode* root = manager->getRootSceneNode();
    root->setPosition(core::vector3df(0.0f, 10.0f, 0.0f));
    root->recomputeAbsoluteTransform(true, true);
    std::vector<Ref<CThreadStepAnimator>> animators;
    std::vector<Ref<ISceneNode>> leaves;
    for (int i = 0; i < 8; ++i) {
        Ref<CEmptySceneNode> top(new CEmptySceneNode(i));
        root->addChild(top.get());
        for (int j = 0; j < 4; ++j) {
            Ref<CEmptySceneNode> leaf(new CEmptySceneNode(100 * i + j));
            top->addChild(leaf.get());
            Ref<CThreadStepAnimator> animator(new CThreadStepAnimator());
            leaf->addAnimator(animator.get());
            animators.push_back(animator);
            leaves.push_back(leaf);
        }
    }

    // Two workers of the general CPU queue help while the main thread waits.
    kqf::TaskManager* cpu = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&] {
            while (!stop.load(std::memory_order_acquire)) {
                if (!cpu->RunOne()) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int frame = 1; frame <= 3; ++frame) {
        manager->advanceAnimation(0, 16.0f);
        // Every subtree is done when the call returns.
        for (const Ref<ISceneNode>& leaf : leaves) {
            EXPECT_EQ(leaf->getAbsoluteMatrix().getTranslation(),
                      core::vector3df(static_cast<float>(frame), 10.0f, 0.0f));
        }
    }
    stop.store(true, std::memory_order_release);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const Ref<CThreadStepAnimator>& animator : animators) {
        EXPECT_EQ(animator->calls, 3);
    }
}

TEST(SceneNodeThreads, RequestsOnTheMainThreadTakeEffectAtOnce) {
    ASSERT_TRUE(kqf::Thread::IsMainThread());
    Ref<CEmptySceneNode> parent(new CEmptySceneNode(1));
    Ref<CEmptySceneNode> child(new CEmptySceneNode(2));
    parent->addChildOnMainThread(child.get());
    EXPECT_EQ(child->getParent(), parent.get());
    parent->removeAllOnMainThread();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(kqf::TaskManager::GetInstance<SCENE_NODE_TASK>()->GetQueuedCount(), 0);
}

}  // namespace
}  // namespace vertix::scene
