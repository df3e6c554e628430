#include "KQSocialLib/ClientSNSInterface.h"

#include <algorithm>

namespace sociallib {

namespace {

std::unique_ptr<ClientSNSInterface>& Instance() {
    static std::unique_ptr<ClientSNSInterface> instance;
    return instance;
}

}  // namespace

std::string SNSUserRecord::Field(const std::string& name) const {
    auto found = fields.find(name);
    return found != fields.end() ? found->second : std::string();
}

std::string SNSUserRecord::FirstWord() const {
    const std::string name = Field("name");
    return name.substr(0, name.find(' '));
}

ClientSNSInterface* ClientSNSInterface::getInstance() {
    if (!Instance())
        Instance().reset(new ClientSNSInterface());
    return Instance().get();
}

void ClientSNSInterface::destroyInstance() {
    Instance().reset();
}

const char* ClientSNSInterface::networkName(int32_t network) {
    switch (network) {
        case CLIENT_SNS_FACEBOOK:
            return "CLIENT_SNS_FACEBOOK";
        case CLIENT_SNS_GAME_CENTER:
            return "CLIENT_SNS_GAME_CENTER";
        default:
            return "";
    }
}

void ClientSNSInterface::setScript(int32_t network, const SNSNetworkScript& script) {
    Network& entry = networks_[network];
    entry.script = script;
    entry.script.turns = std::max(script.turns, 1);
    entry.loggedIn = script.loggedIn;
    entry.initialised = false;
    if (script.initialised) {
        auto request = std::make_unique<SNSRequestState>();
        request->network = network;
        request->requestType = SNS_REQUEST_TYPE_INIT;
        request->requestId = nextId_++;
        queue_.push_back(std::move(request));
    }
}

bool ClientSNSInterface::isSNSSupported(int32_t network) const {
    return networks_.count(network) != 0;
}

bool ClientSNSInterface::isSNSInitialized(int32_t network) const {
    auto found = networks_.find(network);
    return found != networks_.end() && found->second.initialised;
}

std::string ClientSNSInterface::getAccessToken(int32_t network) const {
    auto found = networks_.find(network);
    if (found == networks_.end() || !found->second.initialised || !found->second.loggedIn)
        return {};
    return found->second.script.token;
}

SNSRequestState* ClientSNSInterface::Queue(int32_t network, int32_t type) {
    if (!isSNSInitialized(network))
        return nullptr;
    for (const auto& queued : queue_)
        if (queued->network == network && queued->requestType == type)
            return nullptr;
    auto request = std::make_unique<SNSRequestState>();
    request->network = network;
    request->requestType = type;
    request->requestId = nextId_++;
    queue_.push_back(std::move(request));
    return queue_.back().get();
}

void ClientSNSInterface::getUid(int32_t network) {
    Queue(network, SNS_REQUEST_TYPE_UID);
}

void ClientSNSInterface::getFriendsData(int32_t network, int32_t kind, int32_t page, int32_t limit,
                                        int32_t, int32_t) {
    if (SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_FRIENDS_DATA)) {
        request->flag = kind;
        request->page = page;
        request->limit = limit;
    }
}

void ClientSNSInterface::getUserData(int32_t network, const std::vector<std::string>& ids,
                                     int32_t flag, int32_t) {
    SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_USER_DATA);
    if (request == nullptr)
        return;
    request->ids = ids;
    request->flag = flag;
    // Refused before it runs: the networks take at most 100 ids a call.
    if (ids.size() > kMaxUserIds)
        Fail(*request, "ERROR: more than 100 ids in one user data request");
}

void ClientSNSInterface::getUserAvatar(int32_t network, const std::string& id) {
    if (SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_USER_AVATAR))
        request->ids = {id};
}

void ClientSNSInterface::logIn(int32_t network) {
    Queue(network, SNS_REQUEST_TYPE_LOGIN);
}

void ClientSNSInterface::logOut(int32_t network) {
    Queue(network, SNS_REQUEST_TYPE_LOGOUT);
}

void ClientSNSInterface::postPhotoToWallWithoutDialog(int32_t network,
                                                      const std::vector<uint8_t>& photo,
                                                      const std::string& text) {
    if (SNSRequestState* request =
            Queue(network, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG)) {
        request->bytes = photo;
        request->argument = text;
    }
}

void ClientSNSInterface::gotAchievement(int32_t network, const std::string& achievement) {
    if (SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT))
        request->argument = achievement;
}

void ClientSNSInterface::postLeaderboardScore(int32_t network, const std::string& leaderboard,
                                              int32_t score, int32_t, int32_t) {
    if (SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE)) {
        request->argument = leaderboard;
        request->score = score;
    }
}

void ClientSNSInterface::sendGameRequestToFriends(int32_t network,
                                                  const std::vector<std::string>& recipients,
                                                  const std::string& message, const std::string&) {
    if (SNSRequestState* request = Queue(network, SNS_REQUEST_TYPE_GAME_REQUEST)) {
        request->ids = recipients;
        request->argument = message;
    }
}

bool ClientSNSInterface::handleOpenURL(int32_t network, const std::string& url,
                                       const std::string&) {
    return !url.empty() && isSNSSupported(network);
}

void ClientSNSInterface::Fail(SNSRequestState& request, const std::string& message) {
    request.state = SNS_STATE_ERROR;
    request.errorMessage = message;
}

void ClientSNSInterface::Run(SNSRequestState& request) {
    Network& network = networks_[request.network];
    const SNSNetworkScript& script = network.script;
    const int32_t type = request.requestType;
    if (type == SNS_REQUEST_TYPE_INIT) {
        network.initialised = true;
        request.state = SNS_STATE_DONE;
        return;
    }
    if (script.cancels.count(type) != 0) {
        request.userCancelled = type != SNS_REQUEST_TYPE_LOGIN;
        request.loginCancelled = type == SNS_REQUEST_TYPE_LOGIN;
        Fail(request, "User canceled");
        return;
    }
    if (auto error = script.errors.find(type); error != script.errors.end()) {
        Fail(request, error->second);
        return;
    }
    const bool needsLogin = type != SNS_REQUEST_TYPE_LOGIN && type != SNS_REQUEST_TYPE_LOGOUT;
    if (needsLogin && !network.loggedIn) {
        Fail(request, "ERROR: not logged in");
        return;
    }
    switch (type) {
        case SNS_REQUEST_TYPE_UID:
            request.text = script.uid;
            break;
        case SNS_REQUEST_TYPE_LOGIN:
            network.loggedIn = true;
            break;
        case SNS_REQUEST_TYPE_LOGOUT:
            network.loggedIn = false;
            break;
        case SNS_REQUEST_TYPE_FRIENDS_DATA: {
            const size_t limit = request.limit > 0 ? static_cast<size_t>(request.limit) : 0;
            const size_t page = request.page > 1 ? static_cast<size_t>(request.page - 1) : 0;
            const size_t first = std::min(script.friends.size(), page * limit);
            const size_t last = std::min(script.friends.size(), first + limit);
            for (size_t i = first; i < last; ++i) {
                const std::string& id = script.friends[i];
                request.texts.push_back(id);
                if (auto user = script.users.find(id); user != script.users.end())
                    request.users[id] = user->second;
            }
            break;
        }
        case SNS_REQUEST_TYPE_USER_DATA:
            for (const std::string& id : request.ids) {
                auto user = script.users.find(id);
                if (user == script.users.end())
                    continue;
                SNSUserRecord record = user->second;
                // Flag 1 asks for the pictures' bytes too.
                if (request.flag != 1) {
                    record.hasImage = false;
                    record.image.clear();
                }
                request.users[id] = record;
            }
            break;
        case SNS_REQUEST_TYPE_USER_AVATAR: {
            auto avatar = script.avatars.find(request.ids.empty() ? "" : request.ids[0]);
            if (avatar == script.avatars.end()) {
                Fail(request, "ERROR: no avatar for this user");
                return;
            }
            request.bytes = avatar->second;
            break;
        }
        case SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG:
            if (request.bytes.empty()) {
                Fail(request, "ERROR: no photo");
                return;
            }
            break;
        case SNS_REQUEST_TYPE_GAME_REQUEST:
            request.texts = script.gameRequestRecipients;
            break;
        default:
            break;
    }
    request.state = SNS_STATE_DONE;
}

bool ClientSNSInterface::update() {
    if (queue_.empty())
        return false;
    SNSRequestState& front = *queue_.front();
    if (front.state != SNS_STATE_WAITING)
        return true;
    if (!started_) {
        started_ = true;
        turnsLeft_ = networks_[front.network].script.turns;
    }
    if (--turnsLeft_ > 0)
        return false;
    Run(front);
    return true;
}

SNSRequestState* ClientSNSInterface::getCurrentRequestState() {
    return queue_.empty() ? nullptr : queue_.front().get();
}

void ClientSNSInterface::popCurrentRequest() {
    if (queue_.empty())
        return;
    queue_.pop_front();
    started_ = false;
}

}  // namespace sociallib
