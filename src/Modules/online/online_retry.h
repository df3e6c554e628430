// A game-server request that must eventually be taken (the pending play
// time, the birth date): after a failure it is sent again from a later
// main-thread step, waiting 1 s after the first failure and twice as long
// after each further one, never more than 30 s, so that a server that keeps
// refusing is not asked again on every frame. Owned by whoever started the
// send; Update runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>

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
    bool IsActive() const { return static_cast<bool>(mSend); }
    int32_t Attempts() const { return mAttempts; }
    // The pause after the next failure.
    int64_t NextPauseMs() const { return mPauseMs; }

private:
    void SendOnce();

    Send mSend;
    std::function<void()> mOnSuccess;
    int64_t mNowMs = 0;
    int64_t mDueMs = -1;
    int64_t mPauseMs = kFirstPauseMs;
    int32_t mAttempts = 0;
    bool mWaiting = false;
    // Bumped by each Start, so that a completion of an older send is ignored.
    uint32_t mGeneration = 0;
};
