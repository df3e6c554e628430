/*
 * Holds the session's base behaviour: one global pointer to the manager in use, the login state's
 * backward steps, the server clock, and offline answers for requests a derived manager does not
 * override. Most of those answers go through a queue, so a completion does not run inside the call
 * that made the request. The base Update does not drain that queue; a derived manager has to call
 * RunDeferred for the completions to run.
 */
#include "online_manager.h"

#include <ctime>
#include <utility>

#include "kqf/thread.h"

namespace {

COnlineManager* gOnlineManager = nullptr;

}  // namespace

COnlineManager::COnlineManager() {
    gOnlineManager = this;
}

COnlineManager::~COnlineManager() {
    // A manager that SetInstance has already replaced must not clear its successor's pointer when
    // it is destroyed later.
    if (gOnlineManager == this) {
        gOnlineManager = nullptr;
    }
}

void COnlineManager::SetInstance(COnlineManager* manager) {
    gOnlineManager = manager;
}

COnlineManager* COnlineManager::GetInstance() {
    return gOnlineManager;
}

void COnlineManager::ReturnToLogin() {
    if (mLoginState != ONLINE_LOGIN_STATE_LOGGED_IN) {
        return;
    }
    // The token, the account and the login-finished mark keep their values from the earlier login;
    // IsLoggedIn turns false at once.
    mLoginAttempts = 0;
    mLoginSteps = 0;
    mLoginState = ONLINE_LOGIN_STATE_LOGIN;
}

void COnlineManager::RestartLogin() {
    if (mLoginState < 2 || mLoginState > ONLINE_LOGIN_STATE_LOGGED_IN) {
        return;
    }
    mLoginAttempts = 0;
    mLoginSteps = 0;
    mLoginState = ONLINE_LOGIN_STATE_RESTART;
}

void COnlineManager::SendBirthday(int32_t /*year*/, int32_t /*month*/, int32_t /*day*/,
                                  ResultCompletion completion) {
    // The completion is called without a test for empty, so callers must pass a real function.
    Defer([completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE); });
}

void COnlineManager::SendPendingTime(int64_t /*value*/, ResultCompletion completion) {
    Defer([completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE); });
}

void COnlineManager::RequestProgressSync(ReplyCompletion completion) {
    Defer(
        [completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE, Json::Value()); });
}

void COnlineManager::PostLeaderboardScore(int32_t /*score*/, const std::string& /*displayName*/,
                                          const std::string& /*credential*/,
                                          const std::string& /*leaderboardName*/,
                                          ReplyCompletion completion) {
    Defer(
        [completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE, Json::Value()); });
}

void COnlineManager::RequestDailyGoals(int32_t /*chapter*/, ReplyCompletion completion) {
    Defer(
        [completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE, Json::Value()); });
}

void COnlineManager::ReportDailyGoalStage(ReplyCompletion completion) {
    Defer(
        [completion = std::move(completion)] { completion(ONLINE_RESULT_OFFLINE, Json::Value()); });
}

int32_t COnlineManager::SendPhotoShare(int32_t /*network*/, std::vector<uint8_t> /*photo*/,
                                       ReplyCompletion /*completion*/) {
    return ONLINE_RESULT_OFFLINE;
}

int32_t COnlineManager::SendSocialLogIn(int32_t /*network*/, ReplyCompletion /*completion*/) {
    return ONLINE_RESULT_OFFLINE;
}

int64_t COnlineManager::ServerTime() const {
    if (mServerTimeTakenMs < 0) {
        return static_cast<int64_t>(std::time(nullptr));
    }
    // With a base of 1000 taken at 5000 ms, a local reading of 7999 ms gives 1000 + 2999 / 1000 =
    // 1002; the part second is dropped.
    return mServerTimeBase + (kqf::GetMilliseconds() - mServerTimeTakenMs) / 1000;
}

void COnlineManager::SetServerTime(int64_t serverSeconds) {
    mServerTimeBase = serverSeconds;
    mServerTimeTakenMs = kqf::GetMilliseconds();
}

int64_t COnlineManager::GetLeaderboardTimeLeft() const {
    if (mLeaderboardEnd <= 0) {
        return 0;
    }
    const int64_t left = mLeaderboardEnd - ServerTime();
    return left > 0 ? left : 0;
}

std::optional<COnlineManager::LaunchRecord> COnlineManager::TakePendingLaunchRecord(
    int64_t serverTime) {
    std::optional<LaunchRecord> record = mPendingLaunch;
    // Dropped before the age test, so a stale record is gone as well. An age of 239 seconds still
    // returns the record, 240 does not.
    mPendingLaunch.reset();
    if (record && serverTime - record->serverTime >= ONLINE_LAUNCH_RECORD_SECONDS) {
        return std::nullopt;
    }
    return record;
}

void COnlineManager::Defer(std::function<void()> completion) {
    mDeferred.push_back(std::move(completion));
}

void COnlineManager::RunDeferred() {
    // Taken out first: a completion may defer the next one.
    std::vector<std::function<void()>> due;
    // Completions deferred during the loop land in the emptied member; growing the vector being
    // walked could invalidate the loop's iterators.
    due.swap(mDeferred);
    for (auto& completion : due) {
        completion();
    }
}
