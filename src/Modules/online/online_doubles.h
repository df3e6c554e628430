// Scripted stand-ins for the online edges, for tests: each records what the
// game asked of it and answers when the test says so. (HTTP needs none: its
// tests run the web tools against tools/fake_services.)
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "online_manager.h"

// An online session whose state the test sets and whose requests wait until
// the test completes them.
class CScriptedOnlineManager final : public COnlineManager {
public:
    struct ProfileUpload {
        Json::Value document;
        bool force;
        ProfileCompletion completion;
        void* context;
    };
    struct PlayTimeUpload {
        int32_t seconds;
        ResultCompletion completion;
    };
    // A social request: its kind (85 or 96), network and photo bytes.
    struct SocialRequest {
        int32_t kind;
        int32_t network;
        std::vector<uint8_t> photo;
        ReplyCompletion completion;
    };

    void StartThread() override { ++threadStarts; }
    void Update(int32_t deltaMs) override { updates.push_back(deltaMs); }
    void SendKeepAlive(std::function<void()> completion) override;
    void UploadPlayTime(int32_t seconds, ResultCompletion completion) override;
    void UploadProfile(const Json::Value& document, bool force, ProfileCompletion completion,
                       void* context) override;
    void OnResume() override { ++resumes; }
    // Sent (0) unless the test refuses the next one with `refuseSocial`.
    int32_t SendPhotoShare(int32_t network, std::vector<uint8_t> photo,
                           ReplyCompletion completion) override;
    int32_t SendSocialLogIn(int32_t network, ReplyCompletion completion) override;
    void OnServerCopyApplied() override { ++serverCopiesApplied; }
    // The server copy's check before an upload: made at once unless the
    // test holds it (then FinishServerCopyCheck makes it).
    void CheckServerCopy() override {
        ++serverCopyChecksAsked;
        if (!holdServerCopyChecks)
            CountServerCopyCheck();
    }
    void FinishServerCopyCheck() { CountServerCopyCheck(); }
    // The logged-in account the save's cloud records are kept for.
    std::string CloudAccount() override { return account; }
    std::string account;
    int serverCopyChecksAsked = 0;
    bool holdServerCopyChecks = false;

    // A ready, logged-in session whose second service is ready.
    void LogIn();
    void SetReadyFlag(bool ready) { SetReady(ready); }
    void SetLogin(int32_t state) { SetLoginState(state); }
    void SetSecondService(int32_t state) { SetSecondServiceState(state); }
    void SetQuestion(bool asked, bool checking) { SetServerCopyQuestion(asked, checking); }
    void SetCloudCheck(bool done) { SetCloudCheckDone(done); }
    void SetServicesReady(bool ready) { SetServicesInitialised(ready); }

    // Complete the oldest waiting request of each kind; false when none waits.
    bool CompleteProfileUpload(int32_t result, const Json::Value& response);
    bool CompletePlayTimeUpload(int32_t result);
    bool AnswerKeepAlive();
    bool AnswerSocialRequest(int32_t result, const Json::Value& response);

    std::deque<ProfileUpload> profileUploads;
    std::deque<PlayTimeUpload> playTimeUploads;
    std::deque<std::function<void()>> keepAlives;
    std::deque<SocialRequest> socialRequests;
    int32_t refuseSocial = 0;
    // Every upload ever asked for, answered or not.
    int32_t profileUploadCount = 0;
    int32_t playTimeUploadCount = 0;
    int32_t keepAliveCount = 0;
    int32_t threadStarts = 0;
    int32_t resumes = 0;
    int32_t serverCopiesApplied = 0;
    std::vector<int32_t> updates;
};
