#include "online_retry.h"

#include <utility>

void CRetriedRequest::Start(Send send, std::function<void()> onSuccess, int64_t nowMs) {
    mSend = std::move(send);
    mOnSuccess = std::move(onSuccess);
    mNowMs = nowMs;
    mPauseMs = kFirstPauseMs;
    mAttempts = 0;
    mDueMs = -1;
    ++mGeneration;
    SendOnce();
}

void CRetriedRequest::Update(int64_t nowMs) {
    mNowMs = nowMs;
    if (mSend && !mWaiting && mDueMs >= 0 && nowMs >= mDueMs) {
        mDueMs = -1;
        SendOnce();
    }
}

void CRetriedRequest::SendOnce() {
    mWaiting = true;
    ++mAttempts;
    const uint32_t generation = mGeneration;
    // The completion may run inside the send (a session that refuses at
    // once) or from a later step; either way the next try waits.
    mSend([this, generation](int32_t result) {
        if (generation != mGeneration || !mSend) {
            return;
        }
        mWaiting = false;
        if (result == 0) {
            mSend = nullptr;
            std::function<void()> done = std::move(mOnSuccess);
            mOnSuccess = nullptr;
            if (done) {
                done();
            }
            return;
        }
        mDueMs = mNowMs + mPauseMs;
        mPauseMs = mPauseMs * 2 > kLongestPauseMs ? kLongestPauseMs : mPauseMs * 2;
    });
}
