// A backend whose answers a test writes: a network's user id, token,
// friends, user records, avatars and game-request recipients, which request
// types fail or are cancelled, and how many facade updates a request takes
// before it is answered. Programs register it for the networks they script.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KQSocialLib/SNSWrapperBase.h"

namespace sociallib {

struct SNSNetworkScript {
    // INIT marks the network initialised; false leaves it pending.
    bool initialised = true;
    bool loggedIn = false;
    std::string uid;
    std::string token;
    std::vector<std::string> friends;
    // Records by id; their pictures go out only when a request asks.
    std::map<std::string, SNSUserData> users;
    std::map<std::string, std::vector<uint8_t>> avatars;
    // As Game Center: a user's picture only after a user-data answer that
    // listed the user.
    bool avatarNeedsUserData = false;
    // As Game Center: the friends' data answers records under the friends'
    // ids, every one of them (GameKit pages nothing), and no id list.
    bool friendsAsRecordsOnly = false;
    std::vector<std::string> gameRequestRecipients;
    std::map<int32_t, std::string> errors;
    std::set<int32_t> cancels;
    // Updates a request takes before it is answered (at least 1).
    int32_t turns = 1;
};

class ScriptedSNSWrapper : public SNSWrapperBase {
public:
    explicit ScriptedSNSWrapper(int32_t network, SNSNetworkScript script);

    void init(SNSRequestState& request) override { Start(request); }
    void getUid(SNSRequestState& request) override { Start(request); }
    void getFriendsData(SNSRequestState& request) override { Start(request); }
    void getUserData(SNSRequestState& request) override { Start(request); }
    void getUserAvatar(SNSRequestState& request) override { Start(request); }
    void postPhotoToWallWithoutDialog(SNSRequestState& request) override { Start(request); }
    void sendGameRequestToFriends(SNSRequestState& request) override { Start(request); }
    void login(SNSRequestState& request) override { Start(request); }
    void logout(SNSRequestState& request) override { Start(request); }
    void gotAchievement(SNSRequestState& request) override { Start(request); }
    void postLeaderboardScore(SNSRequestState& request) override { Start(request); }
    bool isLoggedIn() override { return m_loggedIn; }
    std::string getAccessToken() override { return m_script.token; }
    std::string getAuthToken() override { return m_script.token; }
    void update() override;

private:
    void Start(SNSRequestState& request);
    void Run(SNSRequestState& request);

    int32_t m_network;
    SNSNetworkScript m_script;
    bool m_loggedIn;
    int32_t m_running = -1;
    std::set<std::string> m_usersRead;
    int32_t m_turnsLeft = 0;
};

// Registers a scripted backend for the network (replacing its entry).
void RegisterScriptedSNSBackend(int32_t network, const SNSNetworkScript& script);

}  // namespace sociallib
