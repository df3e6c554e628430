// The lobby rooms client: one object for the process that finds a game room
// through the matchmaker and opens the TCP connection to that room's game
// controller, whose socket the game's own request layer then uses. It owns
// the matchmaker, the lobby connection and the game-controller connection,
// and runs the "Halcet Manager Thread": each cycle delivers finished lobby
// requests to their callbacks, performs a requested whole-client reset and
// advances both connections, then sleeps 100 ms. Made on first use and
// never destroyed; its thread runs to the end of the process.
#pragma once

#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/HalcetGameController.h"
#include "Nimbra/HalcetLobbyConnection.h"
#include "Nimbra/HalcetRequest.h"
#include "Nimbra/LobbyRooms.h"

class Nimbra;

class HalcetManager {
public:
    static constexpr int kThreadPriority = 2;
    static constexpr const char* kThreadName = "Halcet Manager Thread";

    static HalcetManager* GetInstance();
    // The process-wide weak slot the game's shutdown clears; nothing here
    // fills it.
    static std::shared_ptr<HalcetManager> GetShared();
    static void Release();

    // Always 0; only the first call in the process does anything (a second
    // one with another client id keeps the first).
    int32_t Initialize(const std::string& clientId);
    // Read by the game's request threads, which may poll before the first
    // Initialize has made the connections.
    HalcetGameController* GetGameController() {
        return controller_.load(std::memory_order_acquire);
    }
    HalcetMatchmaker* GetMatchmaker() { return matchmaker_.get(); }
    HalcetLobbyConnection* GetLobbyConnection() { return lobby_.load(std::memory_order_acquire); }
    HalcetCompletionQueue& Completions() { return completions_; }
    const std::string& GetClientId() const { return clientId_; }

    // One cycle: deliver, reset, lobby connection, game controller.
    void Update();
    // The whole-client reset, which nothing in the game requests: both
    // connections' queued requests fail with code 7, then type 22 is reported.
    void RequestReset(HalcetRequestCallback callback, void* userData, uint64_t value);
    // The pause between cycles (100 ms; tests shorten it).
    static void SetCycleSleepForTesting(int milliseconds);

private:
    HalcetManager() = default;
    ~HalcetManager() = default;
    static void ThreadMain(void* data, void* argument);
    void ProcessReset();

    std::weak_ptr<Nimbra> client_;
    std::unique_ptr<HalcetMatchmaker> matchmaker_;
    std::atomic<HalcetLobbyConnection*> lobby_{nullptr};
    std::atomic<HalcetGameController*> controller_{nullptr};
    std::string clientId_;
    int threadPriority_ = 0;
    std::unique_ptr<kqwebtools::Thread> thread_;
    std::atomic<bool> running_{false};
    HalcetCompletionQueue completions_;
    kqwebtools::Mutex resetLock_;
    bool resetPending_ = false;
    HalcetRequestCallback resetCallback_ = nullptr;
    void* resetUserData_ = nullptr;
    uint64_t resetValue_ = 0;
};
