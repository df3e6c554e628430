// The lobby rooms client's manager: one initialisation per process, the
// callbacks on its own thread, the whole-client reset.
#include "Nimbra/HalcetManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "lobby_fake.h"

namespace {

// Shared by the test's thread and the manager's thread, so every field is used under the mutex
// once requests are running. Entries in calls and threads with the same index belong to the same
// callback.
struct ManagerCalls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    bool startAnother = false;

    // Asks the condition before sleeping, so a callback that came before the wait is not missed.
    // It returns false after 10 seconds, and more calls than asked for also count as done.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return calls.size() >= count; });
    }
};

void RecordManagerCall(HalcetRequest* request, void* userData, uint64_t) {
    auto* log = static_cast<ManagerCalls*>(userData);
    bool another;
    {
        // The flag is read and cleared in one step, so one callback alone starts another request;
        // left set, each callback would start the next. The lock ends with this block because
        // std::mutex cannot be locked twice by one thread, should a callback run inside the call
        // below.
        std::lock_guard<std::mutex> lock(log->mutex);
        another = log->startAnother;
        log->startAnother = false;
    }
    // A lobby call from inside a callback: no lobby lock is held here.
    if (another) {
        HalcetRequest next = HalcetManager::GetInstance()->GetGameController()->Authorize(
            20, RecordManagerCall, userData, 0);
        next.Release();
    }
    // Recorded and signalled last, under the lock: the waiting test may end
    // (and the log with it) as soon as the lock is let go.
    std::lock_guard<std::mutex> lock(log->mutex);
    log->calls.push_back(std::to_string(request->GetType()) + "/" +
                         std::to_string(request->GetState()) + "/" +
                         std::to_string(request->GetErrorCode()));
    log->threads.push_back(std::this_thread::get_id());
    log->changed.notify_all();
}

TEST(HalcetManagerCycle, InitializesOnceAndCallsBackOnItsOwnThread) {
    HalcetManager::SetCycleSleepForTesting(5);
    HalcetManager* manager = HalcetManager::GetInstance();
    ASSERT_EQ(manager, HalcetManager::GetInstance());
    ASSERT_EQ(manager->Initialize("1234:game:1.0"), 0);
    HalcetGameController* controller = manager->GetGameController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(manager->GetMatchmaker(), nullptr);
    // A second call with another id still returns 0, but the first id and the first controller
    // stay.
    EXPECT_EQ(manager->Initialize("other:client"), 0);
    EXPECT_EQ(manager->GetClientId(), "1234:game:1.0");
    EXPECT_EQ(manager->GetGameController(), controller) << "a second call creates nothing";
    EXPECT_EQ(HalcetManager::GetShared(), nullptr);

    ManagerCalls log;
    // Set before Login, since the callback runs on another thread and may read it at once.
    log.startAnother = true;
    LobbyMember nobody;
    HalcetRequest login = controller->Login(nobody, RecordManagerCall, &log, 0);
    login.Release();  // the game lets go at once
    ASSERT_TRUE(log.WaitFor(2));
    std::lock_guard<std::mutex> lock(log.mutex);
    // The Login callback calls Authorize before it records itself. That 17 still comes before 15
    // shows that the inner callback did not run inside Authorize, but later on the same thread.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"17/3/0", "15/3/0"}));
    EXPECT_NE(log.threads[0], std::this_thread::get_id());
    EXPECT_EQ(log.threads[0], log.threads[1]);
}

TEST(HalcetManagerCycle, AWholeClientResetFailsBothConnectionsRequestsWithSeven) {
    HalcetManager::SetCycleSleepForTesting(5);
    HalcetManager* manager = HalcetManager::GetInstance();
    ASSERT_EQ(manager->Initialize("1234:game:1.0"), 0);
    // The fake accepts and never greets, which holds the controller at kGreetingDue with its
    // request open.
    LobbyFakeServer fake("manager_reset", R"({"connections": [[{"silence": true}]]})");
    ASSERT_NE(fake.Port(), 0);
    ManagerCalls log;
    Json::Value at;
    at["room_id"] = "r";
    at["controller_host"] = "127.0.0.1";
    at["controller_port"] = fake.Port();
    LobbyRoom room;
    room.Parse(at);
    manager->GetGameController()->CreateConnection(room, RecordManagerCall, &log, 0).Release();
    // Queued on the lobby connection, which nothing starts: it waits there.
    manager->GetLobbyConnection()->Queue(40, Json::Value(), RecordManagerCall, &log, 0).Release();
    // Waits up to about 2 seconds (400 times 5 ms) for the controller to be connected and waiting.
    // The assertion after the loop tells arrival from running out of time.
    for (int i = 0;
         i < 400 && manager->GetGameController()->GetState() != HalcetGameController::kGreetingDue;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(manager->GetGameController()->GetState(), HalcetGameController::kGreetingDue);
    manager->RequestReset(RecordManagerCall, &log, 5);
    ASSERT_TRUE(log.WaitFor(3));
    std::lock_guard<std::mutex> lock(log.mutex);
    // The order is part of the check: the lobby connection's request fails first, then the game
    // controller's, both with 7, and the reset reports its own success last.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"40/3/7", "16/3/7", "22/2/0"}));
    EXPECT_EQ(manager->GetGameController()->GetState(), HalcetGameController::kIdle);
}

}  // namespace
