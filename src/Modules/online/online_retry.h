// A game-server request that must eventually be taken (the pending play
// time, the birth date): after a failure it is sent again from a later
// main-thread step, waiting 1 s after the first failure and twice as long
// after each further one, never more than 30 s, so that a server that keeps
// refusing is not asked again on every frame. Owned by whoever started the
// send; an answer that arrives after the owner deleted it is dropped.
// Update runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "online_manager.h"

class CRetriedRequest {
public:
    static constexpr int64_t kFirstPauseMs = 1000;
    static constexpr int64_t kLongestPauseMs = 30000;

    // Sends the request once through `send`, which hands its completion to
    // the online manager. `onSuccess` runs once, after the first result 0.
    using Send = std::function<void(COnlineManager::ResultCompletion)>;
    void Start(Send send, std::function<void()> onSuccess, int64_t nowMs);
    // Sends again when a failure's pause is over.
    void Update(int64_t nowMs);
    // Started and not yet taken.
    bool IsActive() const { return static_cast<bool>(mState->send); }
    int32_t Attempts() const { return mState->attempts; }
    // The pause after the next failure.
    int64_t NextPauseMs() const { return mState->pauseMs; }

private:
    struct State {
        Send send;
        std::function<void()> onSuccess;
        int64_t nowMs = 0;
        int64_t dueMs = -1;
        int64_t pauseMs = kFirstPauseMs;
        int32_t attempts = 0;
        bool waiting = false;
        // Bumped by each Start, so that the answer of an older send is ignored.
        uint32_t generation = 0;
    };
    static void SendOnce(const std::shared_ptr<State>& state);

    // Shared with the completions in flight, which hold it weakly.
    std::shared_ptr<State> mState = std::make_shared<State>();
};
