#include "online_doubles.h"

#include <utility>

namespace {

std::weak_ptr<CScriptedNimbra> gScriptedNimbra;

}  // namespace

// --- CScriptedNimbra ---

void CScriptedNimbra::Install() {
    Nimbra::SetFactory([](const std::string& clientId) {
        auto client = std::make_shared<CScriptedNimbra>(clientId);
        gScriptedNimbra = client;
        return std::shared_ptr<Nimbra>(client);
    });
}

void CScriptedNimbra::Uninstall() {
    Nimbra::SetFactory(nullptr);
    gScriptedNimbra.reset();
}

std::shared_ptr<CScriptedNimbra> CScriptedNimbra::Current() {
    return gScriptedNimbra.lock();
}

int32_t CScriptedNimbra::Initialize() {
    mInitialized = initializeResult == 0;
    return initializeResult;
}

int32_t CScriptedNimbra::RequestServerTime(ServerTimeCompletion completion) {
    ++serverTimeRequests;
    if (!mInitialized) {
        return NIMBRA_NOT_INITIALIZED;
    }
    if (serverTimeAcceptance == 0) {
        mWaiting.push_back(std::move(completion));
    }
    return serverTimeAcceptance;
}

bool CScriptedNimbra::AnswerServerTime(int32_t result, int64_t serverSeconds) {
    if (mWaiting.empty()) {
        return false;
    }
    ServerTimeCompletion completion = std::move(mWaiting.front());
    mWaiting.pop_front();
    completion(result, serverSeconds);
    return true;
}

// --- CScriptedOnlineManager ---

void CScriptedOnlineManager::SendKeepAlive(std::function<void()> completion) {
    ++keepAliveCount;
    keepAlives.push_back(std::move(completion));
}

void CScriptedOnlineManager::UploadPlayTime(int32_t seconds, ResultCompletion completion) {
    ++playTimeUploadCount;
    playTimeUploads.push_back({seconds, std::move(completion)});
}

void CScriptedOnlineManager::UploadProfile(const Json::Value& document, bool force,
                                           ProfileCompletion completion, void* context) {
    ++profileUploadCount;
    profileUploads.push_back({document, force, std::move(completion), context});
}

void CScriptedOnlineManager::LogIn() {
    SetReady(true);
    SetLoginState(ONLINE_LOGIN_STATE_LOGGED_IN);
    SetSecondServiceState(ONLINE_SECOND_SERVICE_READY);
    SetServerCopyQuestion(false, false);
}

bool CScriptedOnlineManager::CompleteProfileUpload(int32_t result, const Json::Value& response) {
    if (profileUploads.empty()) {
        return false;
    }
    ProfileUpload upload = std::move(profileUploads.front());
    profileUploads.pop_front();
    if (upload.completion) {
        upload.completion(result, response, upload.context);
    }
    return true;
}

bool CScriptedOnlineManager::CompletePlayTimeUpload(int32_t result) {
    if (playTimeUploads.empty()) {
        return false;
    }
    PlayTimeUpload upload = std::move(playTimeUploads.front());
    playTimeUploads.pop_front();
    if (upload.completion) {
        upload.completion(result);
    }
    return true;
}

bool CScriptedOnlineManager::AnswerKeepAlive() {
    if (keepAlives.empty()) {
        return false;
    }
    std::function<void()> completion = std::move(keepAlives.front());
    keepAlives.pop_front();
    if (completion) {
        completion();
    }
    return true;
}
