#include "online_manager.h"

#include <utility>

namespace {

COnlineManager* gOnlineManager = nullptr;

}  // namespace

COnlineManager::COnlineManager() {
    gOnlineManager = this;
}

COnlineManager::~COnlineManager() {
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
    mLoginAttempts = 0;
    mLoginSteps = 0;
    mLoginState = ONLINE_LOGIN_STATE_LOGIN;
}

void COfflineOnlineManager::Update(int32_t /*deltaMs*/) {
    if (!mRefused) {
        return;
    }
    // Taken out first: the completion may start the next upload.
    ProfileCompletion completion = std::move(mRefused);
    mRefused = nullptr;
    completion(ONLINE_RESULT_OFFLINE, Json::Value(Json::objectValue), mRefusedContext);
}

void COfflineOnlineManager::UploadProfile(const Json::Value& /*document*/, bool /*force*/,
                                          ProfileCompletion completion, void* context) {
    mRefused = std::move(completion);
    mRefusedContext = context;
}
