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
