/*
 * Plays the online session for tests by queueing each request with its completion instead of
 * sending it. The game side appends to a queue, and the test later takes the oldest entry from the
 * front and supplies the result, so replies come exactly when and in the order the test wants.
 * Nothing here answers by itself, apart from a social request that is refused at once.
 */
#include "online_doubles.h"

#include <utility>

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
    // The document is copied into the queue, but the context stays a bare pointer, so it must live
    // until the upload is completed.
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
    // The entry leaves the queue before its completion runs, so a completion that uploads again or
    // completes another upload works on the remaining entries and never meets this one twice.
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

int32_t CScriptedOnlineManager::SendPhotoShare(int32_t network, std::vector<uint8_t> photo,
                                               ReplyCompletion completion) {
    if (refuseSocial != 0) {
        // Reading the refusal also clears it, so it hits one request of either social kind. With
        // refuseSocial at -3 the next call returns -3, queues nothing and drops its completion;
        // the call after that returns 0 and is queued.
        return std::exchange(refuseSocial, 0);
    }
    socialRequests.push_back(
        {kRequestPhotoShare, network, std::move(photo), std::move(completion)});
    return 0;
}

int32_t CScriptedOnlineManager::SendSocialLogIn(int32_t network, ReplyCompletion completion) {
    if (refuseSocial != 0) {
        return std::exchange(refuseSocial, 0);
    }
    socialRequests.push_back({kRequestSocialLogIn, network, {}, std::move(completion)});
    return 0;
}

// Both social kinds share one queue, so the oldest request is answered whichever kind it is.
bool CScriptedOnlineManager::AnswerSocialRequest(int32_t result, const Json::Value& response) {
    if (socialRequests.empty()) {
        return false;
    }
    SocialRequest request = std::move(socialRequests.front());
    socialRequests.pop_front();
    if (request.completion) {
        request.completion(result, response);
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
