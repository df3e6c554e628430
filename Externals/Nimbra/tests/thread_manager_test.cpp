// The worker queues: order, one call per service at a time, cancels, refused
// threads and tear-down, driven by explicit updates.
#include "Nimbra/ThreadManager.h"

#include <gtest/gtest.h>
#include <kqwebtools/result.h>
#include <kqwebtools/test_hooks.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Nimbra/NimbraDispatch.h"

namespace {

// Records the order operations run in; a type listed in `blocked` waits on
// the gate until the test opens it.
class RecordingOperations : public INimbraOperations {
public:
    bool RunRequestForm(NimbraRequest& request, int32_t* status) override {
        Enter(request.GetRequestType(), request.GetPriority());
        *status = 0;
        return request.GetRequestType() != 4999;
    }
    bool RunArgumentForm(NimbraAsyncRequest& call, std::string* response,
                         int32_t* status) override {
        Enter(call.requestType, 50);
        *response = "done";
        *status = 0;
        return true;
    }
    void Enter(int32_t type, int32_t priority) {
        std::unique_lock<std::mutex> lock(mutex);
        order.push_back(type * 100 + priority);
        ++active[ServiceGroupOfType(type)];
        maxActive = std::max(maxActive, TotalActive());
        changed.notify_all();
        changed.wait(lock, [&] { return blocked != type || open; });
        --active[ServiceGroupOfType(type)];
        if (onRun && type == onRunType) {
            auto run = onRun;
            lock.unlock();
            run();
        }
    }
    int TotalActive() const {
        int total = 0;
        for (int count : active)
            total += count;
        return total;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitActive(int total) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return TotalActive() >= total; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> order;
    int active[18] = {};
    int maxActive = 0;
    int32_t blocked = -1;
    bool open = false;
    int32_t onRunType = -1;
    std::function<void()> onRun;
};

class ThreadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        operations = std::make_shared<RecordingOperations>();
        NimbraDispatch::SetOperations(operations);
        manager = ThreadManager::GetInstance();
    }
    void TearDown() override {
        operations->Open();
        ThreadManager::Release();
        NimbraDispatch::SetOperations({});
        kqwebtools::testing::SetThreadStartFilter(nullptr);
    }
    // Updates until every queue is empty and idle (bounded, for a hang).
    void RunUntilIdle() {
        for (int pass = 0; pass < 5000; ++pass) {
            manager->Update();
            bool idle = true;
            for (int32_t i = 0; i < ThreadManager::kQueueCount; ++i) {
                ThreadManager::Queue& queue = manager->QueueAt(i);
                idle = idle && queue.RunningCount() == 0 && queue.PendingCount() == 0;
            }
            if (idle)
                return;
            kqwebtools::Sleep(1);
        }
        FAIL() << "queues did not drain";
    }
    void WaitFinished(int32_t queue) {
        // A finished worker keeps its slot until reaped; poll its return.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard<std::mutex> lock(operations->mutex);
                if (operations->TotalActive() == 0)
                    break;
            }
            kqwebtools::Sleep(1);
        }
        kqwebtools::Sleep(5);
        (void)queue;
    }
    NimbraRequest* Request(int32_t type, int32_t priority, NimbraCompletionCallback done = {}) {
        auto* request = new NimbraRequest();
        request->SetRequestType(type);
        request->SetPriority(priority);
        if (done)
            request->SetRunAsynchronous(std::move(done), nullptr, false);
        return request;
    }

    std::shared_ptr<RecordingOperations> operations;
    ThreadManager* manager = nullptr;
};

TEST_F(ThreadManagerTest, RunsOneServiceInOrderWithPriorityAmongTheWaiting) {
    operations->blocked = 2501;
    manager->AddAsyncCall(new NimbraAsyncRequest(2501, nullptr, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(2502, nullptr, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(2503, nullptr, nullptr));
    manager->Update();
    ASSERT_TRUE(operations->WaitActive(1));
    manager->AddRequest(Request(2509, 60));
    manager->AddRequest(Request(2511, 40));
    // While the first runs, no second call of the service starts.
    manager->Update();
    manager->Update();
    EXPECT_EQ(manager->QueueAt(10).RunningCount(), 1);
    EXPECT_EQ(manager->QueueAt(10).PendingCount(), 4u);
    operations->Open();
    RunUntilIdle();
    const std::vector<int32_t> expected = {250150, 250960, 250250, 250350, 251140};
    EXPECT_EQ(operations->order, expected);
    EXPECT_EQ(operations->maxActive, 1);
}

TEST_F(ThreadManagerTest, ServicesRunAtTheSameTime) {
    operations->blocked = 2501;
    manager->AddAsyncCall(new NimbraAsyncRequest(2501, nullptr, nullptr));
    manager->Update();
    ASSERT_TRUE(operations->WaitActive(1));
    // The accounts call is held; the storage call runs beside it.
    std::atomic<int32_t> status{-1};
    manager->AddAsyncCall(new NimbraAsyncRequest(
        1001, [&](int32_t, const std::string&, int32_t s, void*) { status = s; }, nullptr));
    manager->Update();
    for (int i = 0; i < 5000 && status.load() == -1; ++i)
        kqwebtools::Sleep(1);
    EXPECT_EQ(status.load(), 0);
    {
        std::lock_guard<std::mutex> lock(operations->mutex);
        EXPECT_EQ(operations->order.size(), 2u);
    }
    operations->Open();
    RunUntilIdle();
}

TEST_F(ThreadManagerTest, CancelledRequestAtTheHeadCompletesWithoutAWorker) {
    std::vector<int32_t> statuses;
    std::mutex statusMutex;
    auto done = [&](NimbraRequest r) {
        std::lock_guard<std::mutex> lock(statusMutex);
        statuses.push_back(r.GetRequestType() * 1000 + r.GetResponseCode());
    };
    NimbraRequest* cancelled = Request(1001, 50, done);
    NimbraRequest caller(*cancelled);
    manager->AddRequest(cancelled);
    manager->AddRequest(Request(1002, 50, done));
    caller.Cancel();
    manager->Update();
    // The next call started in the same update.
    EXPECT_EQ(manager->QueueAt(1).RunningCount(), 1);
    EXPECT_EQ(manager->QueueAt(1).PendingCount(), 0u);
    RunUntilIdle();
    // The next call runs on its worker while the cancelled one completes,
    // so the two completions come in either order.
    std::sort(statuses.begin(), statuses.end());
    const std::vector<int32_t> expected = {1001 * 1000 + 606, 1002 * 1000 + 0};
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(caller.GetResponseCode(), 606);
}

TEST_F(ThreadManagerTest, CancelQueueLeavesTheRunningCallAndCompletesTheRest) {
    operations->blocked = 7501;
    std::vector<int32_t> statuses;
    auto record = [&](int32_t type, const std::string&, int32_t s, void*) {
        statuses.push_back(type * 1000 + s);
    };
    manager->AddAsyncCall(new NimbraAsyncRequest(7501, record, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(7502, record, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(7503, record, nullptr));
    manager->Update();
    ASSERT_TRUE(operations->WaitActive(1));
    manager->CancelQueue(7500);
    const std::vector<int32_t> cancelled = {7502606, 7503606};
    EXPECT_EQ(statuses, cancelled);
    operations->Open();
    RunUntilIdle();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2], 7501000);
}

TEST_F(ThreadManagerTest, ProfileCallsCancelByTypeAndCountUntilReaped) {
    std::vector<int32_t> statuses;
    std::mutex statusMutex;
    // The calls of different queues complete on their own workers.
    auto record = [&](int32_t type, const std::string&, int32_t s, void*) {
        std::lock_guard<std::mutex> lock(statusMutex);
        statuses.push_back(type * 1000 + s);
    };
    for (int32_t type : {1001, 1025, 1002, 1030, 1003}) {
        manager->AddAsyncCall(new NimbraAsyncRequest(type, record, nullptr));
    }
    manager->AddAsyncCall(new NimbraAsyncRequest(3001, record, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(3002, record, nullptr));
    EXPECT_TRUE(ThreadManager::HasProfileCalls());
    ThreadManager::CancelProfileCalls();
    const std::vector<int32_t> cancelled = {1025606, 1030606, 3001606};
    EXPECT_EQ(statuses, cancelled);
    EXPECT_FALSE(ThreadManager::HasProfileCalls());
    RunUntilIdle();
    const std::vector<int32_t> order = {100150, 100250, 100350, 300250};
    std::vector<int32_t> seen;
    {
        std::lock_guard<std::mutex> lock(operations->mutex);
        seen = operations->order;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, order);

    // A finished profile call counts until an update reaps it. Its worker
    // thread ends a moment after the operation returns (longer on a loaded
    // machine), and only an update after that collects it: the updates go
    // on until one has, within five seconds.
    manager->AddAsyncCall(new NimbraAsyncRequest(1024, nullptr, nullptr));
    manager->Update();
    WaitFinished(1);
    EXPECT_EQ(manager->QueueAt(1).RunningCount(), 1);
    EXPECT_TRUE(ThreadManager::HasProfileCalls());
    for (int pass = 0; pass < 5000 && ThreadManager::HasProfileCalls(); ++pass) {
        manager->Update();
        if (ThreadManager::HasProfileCalls())
            kqwebtools::Sleep(1);
    }
    EXPECT_FALSE(ThreadManager::HasProfileCalls());
    EXPECT_EQ(manager->QueueAt(1).RunningCount(), 0);
}

TEST_F(ThreadManagerTest, RefusedThreadKeepsItsCallQueued) {
    kqwebtools::testing::SetThreadStartFilter(
        [](const char* name) { return std::strcmp(name, "Thread from ThreadManager") != 0; });
    std::atomic<int32_t> status{-1};
    manager->AddAsyncCall(new NimbraAsyncRequest(
        4501, [&](int32_t, const std::string&, int32_t s, void*) { status = s; }, nullptr));
    for (int i = 0; i < 3; ++i)
        manager->Update();
    EXPECT_EQ(status.load(), -1);
    EXPECT_EQ(manager->QueueAt(6).PendingCount() + manager->QueueAt(6).RunningCount(), 1u);
    kqwebtools::testing::SetThreadStartFilter(nullptr);
    RunUntilIdle();
    EXPECT_EQ(status.load(), 0);
}

TEST_F(ThreadManagerTest, CancelledCompletionMayQueueAgain) {
    // The completion runs with no lock held, so it can queue without deadlock.
    int32_t requeued = 0;
    manager->AddAsyncCall(new NimbraAsyncRequest(
        5001,
        [&](int32_t, const std::string&, int32_t s, void*) {
            if (s == 606) {
                ThreadManager::GetInstance()->AddAsyncCall(
                    new NimbraAsyncRequest(5002, nullptr, nullptr));
                ThreadManager::GetInstance()->CancelQueue(5000);
                ++requeued;
            }
        },
        nullptr));
    manager->CancelQueue(5000);
    EXPECT_EQ(requeued, 1);
    EXPECT_EQ(manager->QueueAt(8).PendingCount(), 0u);
}

// The client's thread updates the queues as fast as its pass sleep allows and
// passes over idle ones without locking: calls queued and cancelled from
// other threads at any moment must still be started, reaped and completed.
TEST_F(ThreadManagerTest, AnUpdatingThreadTakesCallsQueuedFromOtherThreads) {
    // Stopped on every way out of the test, a failed assertion included.
    struct Updater {
        explicit Updater(ThreadManager* manager)
            : thread([this, manager] {
                  while (running) {
                      manager->Update();
                      std::this_thread::sleep_for(std::chrono::microseconds(100));
                  }
              }) {}
        ~Updater() {
            running = false;
            thread.join();
        }
        std::atomic<bool> running{true};
        std::thread thread;
    } updater(manager);
    std::atomic<int32_t> completed{0};
    std::atomic<int32_t> cancelled{0};
    auto count = [&](int32_t, const std::string&, int32_t s, void*) {
        ++(s == 606 ? cancelled : completed);
    };
    // The updater runs idle passes before, between and after the calls.
    kqwebtools::Sleep(5);
    const int32_t types[] = {1001, 2501, 3001, 4501};
    std::vector<std::thread> producers;
    for (int32_t type : types) {
        producers.emplace_back([&, type] {
            for (int i = 0; i < 20; ++i) {
                manager->AddAsyncCall(new NimbraAsyncRequest(type, count, nullptr));
                if (i % 5 == 0)
                    kqwebtools::Sleep(1);
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    for (int i = 0; i < 10000 && completed < 80; ++i)
        kqwebtools::Sleep(1);
    EXPECT_EQ(completed.load(), 80);

    // Calls held behind a running one and then cancelled leave the queue
    // idle; a call queued after that still runs.
    {
        std::lock_guard<std::mutex> lock(operations->mutex);
        operations->blocked = 7501;
    }
    manager->AddAsyncCall(new NimbraAsyncRequest(7501, count, nullptr));
    ASSERT_TRUE(operations->WaitActive(1));
    manager->AddAsyncCall(new NimbraAsyncRequest(7502, count, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(7503, count, nullptr));
    manager->CancelQueue(7500);
    EXPECT_EQ(cancelled.load(), 2);
    operations->Open();
    for (int i = 0; i < 5000 && completed < 81; ++i)
        kqwebtools::Sleep(1);
    kqwebtools::Sleep(10);
    manager->AddAsyncCall(new NimbraAsyncRequest(7504, count, nullptr));
    for (int i = 0; i < 5000 && completed < 82; ++i)
        kqwebtools::Sleep(1);
    EXPECT_EQ(completed.load(), 82);

    // The updater alone collects every finished worker.
    bool idle = false;
    for (int i = 0; i < 5000 && !idle; ++i) {
        idle = true;
        for (int32_t q = 0; q < ThreadManager::kQueueCount; ++q) {
            ThreadManager::Queue& queue = manager->QueueAt(q);
            idle = idle && queue.RunningCount() == 0 && queue.PendingCount() == 0 &&
                   queue.IsIdle();
        }
        if (!idle)
            kqwebtools::Sleep(1);
    }
    EXPECT_TRUE(idle);
}

TEST(ThreadManagerLifetime, ReleaseWaitsForWorkersAndCompletesEveryPendingCall) {
    auto operations = std::make_shared<RecordingOperations>();
    operations->blocked = 2001;
    NimbraDispatch::SetOperations(operations);
    ThreadManager* manager = ThreadManager::GetInstance();
    std::vector<int32_t> statuses;
    std::mutex statusMutex;
    auto record = [&](int32_t type, const std::string&, int32_t s, void*) {
        std::lock_guard<std::mutex> lock(statusMutex);
        statuses.push_back(type * 1000 + s);
    };
    manager->AddAsyncCall(new NimbraAsyncRequest(2001, record, nullptr));
    manager->Update();
    ASSERT_TRUE(operations->WaitActive(1));
    manager->AddAsyncCall(new NimbraAsyncRequest(2002, record, nullptr));
    manager->AddAsyncCall(new NimbraAsyncRequest(9001, record, nullptr));
    std::thread opener([&] {
        kqwebtools::Sleep(20);
        operations->Open();
    });
    ThreadManager::Release();
    opener.join();
    std::sort(statuses.begin(), statuses.end());
    const std::vector<int32_t> expected = {2001000, 2002606, 9001606};
    EXPECT_EQ(statuses, expected);
    ThreadManager* fresh = ThreadManager::GetInstance();
    for (int32_t i = 0; i < ThreadManager::kQueueCount; ++i) {
        EXPECT_EQ(fresh->QueueAt(i).PendingCount(), 0u);
    }
    ThreadManager::Release();
    NimbraDispatch::SetOperations({});
}

TEST(ThreadManagerLifetime, ReleasedFromItsOwnWorkerDoesNotWaitForItself) {
    auto operations = std::make_shared<RecordingOperations>();
    std::atomic<bool> released{false};
    operations->onRunType = 6501;
    operations->onRun = [&] {
        ThreadManager::Release();
        released = true;
    };
    NimbraDispatch::SetOperations(operations);
    std::atomic<int32_t> status{-1};
    ThreadManager* manager = ThreadManager::GetInstance();
    manager->AddAsyncCall(new NimbraAsyncRequest(
        6501, [&](int32_t, const std::string&, int32_t s, void*) { status = s; }, nullptr));
    manager->Update();
    for (int i = 0; i < 5000 && status.load() == -1; ++i)
        kqwebtools::Sleep(1);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(status.load(), 0);
    NimbraDispatch::SetOperations({});
}

TEST(NimbraDispatch, WithoutAClientOrOperationCallsEndWithMinus1996) {
    NimbraDispatch::SetOperations({});
    int32_t status = 0;
    NimbraAsyncRequest call(
        2501, [&](int32_t, const std::string&, int32_t s, void*) { status = s; }, nullptr);
    NimbraDispatch::DispatchAsyncCall(nullptr, &call);
    EXPECT_EQ(status, -1996);

    auto operations = std::make_shared<RecordingOperations>();
    NimbraDispatch::SetOperations(operations);
    NimbraRequest unknown;
    unknown.SetRequestType(4999);
    unknown.SetAsync(true);
    int32_t seen = 0;
    unknown.SetRunAsynchronous([&](NimbraRequest r) { seen = r.GetResponseCode(); }, nullptr,
                               false);
    EXPECT_EQ(NimbraDispatch::DispatchRequest(nullptr, &unknown), 0);
    EXPECT_EQ(seen, -1996);
    EXPECT_FALSE(unknown.IsAsync());

    bool ran = false;
    NimbraAsyncRequest task(
        kNimbraGenericTaskType, [&](int32_t, const std::string&, int32_t s, void*) { status = s; },
        nullptr);
    task.task = [&] { ran = true; };
    NimbraDispatch::DispatchAsyncCall(nullptr, &task);
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    NimbraDispatch::SetOperations({});
}

}  // namespace
