/*
 * Sends a request until it is answered with 0, spacing the tries with growing pauses. Start makes
 * the first try, a failed answer notes when the next one is due, and Update makes it. The state
 * has no lock, so answers must arrive on the thread that calls Update.
 */
#include "online_retry.h"

#include <utility>

void CRetriedRequest::Start(Send send, std::function<void()> onSuccess, int64_t nowMs) {
    State& state = *mState;
    state.send = std::move(send);
    state.onSuccess = std::move(onSuccess);
    state.nowMs = nowMs;
    state.pauseMs = kFirstPauseMs;
    state.attempts = 0;
    state.dueMs = -1;
    ++state.generation;
    SendOnce(mState);
}

void CRetriedRequest::Update(int64_t nowMs) {
    State& state = *mState;
    state.nowMs = nowMs;
    if (state.send && !state.waiting && state.dueMs >= 0 && nowMs >= state.dueMs) {
        state.dueMs = -1;
        SendOnce(mState);
    }
}

void CRetriedRequest::SendOnce(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    state.waiting = true;
    ++state.attempts;
    const uint32_t generation = state.generation;
    std::weak_ptr<State> weak = shared;
    // The completion may run inside the send (a session that refuses at
    // once) or from a later step; either way the next try waits.
    Send send = state.send;
    // A local copy is called because a completion run inside the send may clear state.send, the
    // very function being executed.
    send([weak, generation](int32_t result) {
        std::shared_ptr<State> alive = weak.lock();
        if (!alive || generation != alive->generation || !alive->send) {
            return;
        }
        alive->waiting = false;
        if (result == 0) {
            // Both are cleared before done runs, so that it may call Start again.
            alive->send = nullptr;
            std::function<void()> done = std::move(alive->onSuccess);
            alive->onSuccess = nullptr;
            if (done) {
                done();
            }
            return;
        }
        // Counted from the last step's clock. The pauses run 1000, 2000, 4000, 8000, 16000 and
        // then 30000, as 32000 passes the cap.
        alive->dueMs = alive->nowMs + alive->pauseMs;
        alive->pauseMs =
            alive->pauseMs * 2 > kLongestPauseMs ? kLongestPauseMs : alive->pauseMs * 2;
    });
}
