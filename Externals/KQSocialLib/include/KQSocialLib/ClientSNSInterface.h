// The social-network library as the game's social back end uses it: one
// facade object for the process that takes requests for a network
// (Facebook 4, Game Center 5), runs them one at a time from its request
// queue and reports each as finished (state 2) or failed (state 4) until
// the caller pops it. The backend behind it here is scripted: what each
// network answers (its user id, token, friends, user records, avatars) and
// which request types fail or are cancelled come from an SNSNetworkScript.
// Everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sociallib {

enum ClientSNSEnum : int32_t { CLIENT_SNS_FACEBOOK = 4, CLIENT_SNS_GAME_CENTER = 5 };

enum SNSRequestType : int32_t {
    SNS_REQUEST_TYPE_UID = 2,
    SNS_REQUEST_TYPE_FRIENDS_DATA = 6,
    SNS_REQUEST_TYPE_USER_DATA = 8,
    SNS_REQUEST_TYPE_USER_AVATAR = 12,
    SNS_REQUEST_TYPE_LOGIN = 20,
    SNS_REQUEST_TYPE_LOGOUT = 21,
    SNS_REQUEST_TYPE_INIT = 25,
    SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG = 27,
    SNS_REQUEST_TYPE_POST_OPEN_GRAPH_ACTION = 30,
    SNS_REQUEST_TYPE_GOT_ACHIEVEMENT = 35,
    SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE = 40,
    SNS_REQUEST_TYPE_GAME_REQUEST = 48,
};

enum SNSState : int32_t { SNS_STATE_WAITING = 0, SNS_STATE_DONE = 2, SNS_STATE_ERROR = 4 };

// One user of a network: text fields by name ("name", "id", "picture") and
// the picture's bytes when they came with it.
struct SNSUserRecord {
    std::map<std::string, std::string> fields;
    bool hasImage = false;
    std::vector<uint8_t> image;
    std::string Field(const std::string& name) const;
    // The text of "name" up to its first blank.
    std::string FirstWord() const;
};

// A request and, once finished, its results.
struct SNSRequestState {
    int32_t network = 0;
    int32_t requestType = 0;
    int32_t state = SNS_STATE_WAITING;
    int32_t requestId = 0;
    bool userCancelled = false;
    bool loginCancelled = false;
    std::string errorMessage;
    // Results: a user id; user records by id; image bytes; texts (friends'
    // ids on Game Center, a game request's recipients).
    std::string text;
    std::map<std::string, SNSUserRecord> users;
    std::vector<uint8_t> bytes;
    std::vector<std::string> texts;
    // Parameters.
    std::vector<std::string> ids;
    int32_t page = 0;
    int32_t limit = 0;
    int32_t flag = 0;
    int32_t score = 0;
    std::string argument;
};

// What one network of the scripted backend answers.
struct SNSNetworkScript {
    // The network reports its initialisation (an INIT request) once the
    // script is set.
    bool initialised = true;
    bool loggedIn = false;
    std::string uid;
    std::string token;
    // Friends in order; their records come from `users` (Facebook).
    std::vector<std::string> friends;
    std::map<std::string, SNSUserRecord> users;
    std::map<std::string, std::vector<uint8_t>> avatars;
    std::vector<std::string> gameRequestRecipients;
    // Request types that fail with this message, and those the user cancels.
    std::map<int32_t, std::string> errors;
    std::set<int32_t> cancels;
    // Updates a request takes before it finishes (at least 1).
    int32_t turns = 1;
};

class ClientSNSInterface {
public:
    // The most ids one user-data request takes.
    static constexpr size_t kMaxUserIds = 100;

    static ClientSNSInterface* getInstance();
    static void destroyInstance();

    // Installs (or replaces) a network's script; an unscripted network is
    // not supported.
    void setScript(int32_t network, const SNSNetworkScript& script);
    bool isSNSSupported(int32_t network) const;
    bool isSNSInitialized(int32_t network) const;
    std::string getAccessToken(int32_t network) const;
    static const char* networkName(int32_t network);

    // The requests. Each is refused without effect for a network that is
    // not supported or not initialised, and while a request of the same
    // network and type is queued.
    void getUid(int32_t network);
    void getFriendsData(int32_t network, int32_t kind, int32_t page, int32_t limit, int32_t,
                        int32_t);
    void getUserData(int32_t network, const std::vector<std::string>& ids, int32_t flag, int32_t);
    void getUserAvatar(int32_t network, const std::string& id);
    void logIn(int32_t network);
    void logOut(int32_t network);
    void postPhotoToWallWithoutDialog(int32_t network, const std::vector<uint8_t>& photo,
                                      const std::string& text);
    void gotAchievement(int32_t network, const std::string& achievement);
    void postLeaderboardScore(int32_t network, const std::string& leaderboard, int32_t score,
                              int32_t, int32_t);
    void sendGameRequestToFriends(int32_t network, const std::vector<std::string>& recipients,
                                  const std::string& message, const std::string& title);
    // An opened URL handed to a network: false for an empty URL or a
    // network the library cannot serve.
    bool handleOpenURL(int32_t network, const std::string& url, const std::string& source);

    // Runs the current request; true when it has finished (with or without
    // an error) and waits to be read and popped.
    bool update();
    SNSRequestState* getCurrentRequestState();
    void popCurrentRequest();
    size_t queuedRequests() const { return queue_.size(); }

private:
    struct Network {
        SNSNetworkScript script;
        bool initialised = false;
        bool loggedIn = false;
    };
    ClientSNSInterface() = default;
    SNSRequestState* Queue(int32_t network, int32_t type);
    void Run(SNSRequestState& request);
    void Fail(SNSRequestState& request, const std::string& message);

    std::map<int32_t, Network> networks_;
    std::deque<std::unique_ptr<SNSRequestState>> queue_;
    int32_t turnsLeft_ = 0;
    bool started_ = false;
    int32_t nextId_ = 0;
};

}  // namespace sociallib
