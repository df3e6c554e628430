// The server session's request catalogue: each operation writes its
// parameters, opcode and target into one request and queues a copy.
#include <chrono>
#include <climits>
#include <cstdio>

#include "cloud_profile_cipher.h"
#include "server_online_manager.h"
#include "sns_server_manager.h"

namespace {

// An empty list goes out as null, as the servers expect.
Json::Value StringArray(const std::vector<std::string>& texts) {
    if (texts.empty())
        return Json::Value();
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts)
        array.append(text);
    return array;
}

Json::Value Object() {
    return Json::Value(Json::objectValue);
}

bool HasString(const COnlineRequest& request, const char* key) {
    return request.params.isObject() && request.params[key].isString();
}

}  // namespace

int32_t CServerOnlineManager::Queue(int32_t opcode, int32_t target, Json::Value params,
                                    Callback callback, void* userData, void* extra) {
    COnlineRequest request;
    request.params = std::move(params);
    request.SetOpcode(opcode);
    request.SetCallback(std::move(callback));
    request.userData = userData;
    request.extra = extra;
    request.target = target;
    QueueRequest(request);
    return 0;
}

Json::Value CServerOnlineManager::TokenParams() {
    Json::Value params = Object();
    params["token"] = GetAccessToken();
    return params;
}

std::string CServerOnlineManager::GetCurrentLeaderboardName() const {
    if (!lobbyProfile_.isObject())
        return std::string();
    const Json::Value& leaderboard = lobbyProfile_["leaderboard"];
    if (!leaderboard.isObject() || leaderboard.empty())
        return std::string();
    // JsonCpp keeps an object's members in ascending name order.
    return leaderboard.getMemberNames().front();
}

void CServerOnlineManager::AddLeaderboardName(Json::Value& params) const {
    const std::string name = GetCurrentLeaderboardName();
    if (!name.empty())
        params["leaderboardname"] = name;
}

// --- Target 1 ---

int32_t CServerOnlineManager::Login(int32_t accountType, const std::string& userName,
                                    const std::string& password, bool fullScope, Callback callback,
                                    void* userData, void* extra) {
    Json::Value params = Object();
    params["accountType"] = accountType;
    params["username"] = userName;
    params["password"] = password;
    params["scope"] = fullScope ? kLoginScope : "";
    return Queue(60, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::LinkCredential(const std::string& userName,
                                             const std::string& password, int32_t credentialType,
                                             int32_t linkTo, const std::string& ifExists,
                                             Callback callback, void* userData, void* extra) {
    Json::Value params = Object();
    params["username"] = userName;
    params["password"] = password;
    params["credential_type"] = credentialType;
    params["credentialsToLinkTo"] = linkTo;
    params["if_exists"] = ifExists;
    linkingCredential_ = true;
    if (halce_ != nullptr)
        halce_->StartLogin();
    return Queue(61, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::DeleteMessages(const std::string& messageId, Callback callback,
                                             void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["msgid"] = messageId;
    return Queue(64, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::GetInboxMessages(Callback callback, void* userData, void* extra) {
    Json::Value params = Object();
    params["transport"] = 2;
    params["delete"] = false;
    return Queue(65, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::GetSecuredMessages(bool deleteThem, Callback callback, void* userData,
                                                 void* extra) {
    Json::Value params = Object();
    params["transport"] = 3;
    params["delete"] = deleteThem;
    return Queue(67, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::AcceptRequest(COnlineRequest& request) {
    request.SetOpcode(68);
    request.target = COnlineRequest::kFederation;
    if (!HasString(request, "request_id"))
        return kMissingParameter;
    QueueRequest(request);
    return 0;
}

int32_t CServerOnlineManager::DeleteRequest(const std::string& requestId, Callback callback,
                                            void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["request_id"] = requestId;
    return Queue(70, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::GetFriendList(int32_t offset, int32_t limit, Callback callback,
                                            void* userData, void* extra) {
    Json::Value params = Object();
    params["offset"] = offset;
    params["limit"] = limit;
    return Queue(71, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::AddFriend(COnlineRequest& request) {
    request.SetOpcode(72);
    request.target = COnlineRequest::kFederation;
    if (!HasString(request, "target_credential"))
        return kMissingParameter;
    QueueRequest(request);
    return 0;
}

int32_t CServerOnlineManager::ImportFriend(const std::string& fromCredential,
                                           const std::string& secret, Callback callback,
                                           void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["from_credential"] = fromCredential;
    params["secret"] = secret;
    return Queue(73, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RedeemCoupon(const std::string& code, Callback callback,
                                           void* userData, void* extra) {
    Json::Value params = Object();
    params["coupon_code"] = code;
    return Queue(76, COnlineRequest::kFederation, std::move(params), std::move(callback), userData,
                 extra);
}

// --- Target 2 ---

#define KQ_LOBBY_TOKEN_ONLY(Name, opcode)                                                          \
    int32_t CServerOnlineManager::Name(Callback callback, void* userData, void* extra) {           \
        return Queue(opcode, COnlineRequest::kLobby, TokenParams(), std::move(callback), userData, \
                     extra);                                                                       \
    }
KQ_LOBBY_TOKEN_ONLY(RequestDailyScores, 16)
KQ_LOBBY_TOKEN_ONLY(RequestGiftList, 21)
KQ_LOBBY_TOKEN_ONLY(SendDailyGoalsPanel, 41)
KQ_LOBBY_TOKEN_ONLY(SendDailyGoalStep, 42)
KQ_LOBBY_TOKEN_ONLY(RequestArenaEntry, 46)
KQ_LOBBY_TOKEN_ONLY(SendKeepAliveRequest, 48)
KQ_LOBBY_TOKEN_ONLY(SendFirstLoginNotice, 53)
#undef KQ_LOBBY_TOKEN_ONLY

int32_t CServerOnlineManager::InitLobbyProfile(Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["area"] = area_;
    params["datacenter"] = dataCenter_;
    return Queue(kOpLobbyProfile, COnlineRequest::kLobby, std::move(params), std::move(callback),
                 userData, extra);
}

int32_t CServerOnlineManager::RequestLeaderboardPage(Callback callback, void* userData,
                                                     void* extra) {
    Json::Value params = TokenParams();
    params["limit"] = 20;
    AddLeaderboardName(params);
    return Queue(10, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestLeaderboardEntry(const std::string& credential,
                                                      Callback callback, void* userData,
                                                      void* extra) {
    Json::Value params = TokenParams();
    params["credential"] = credential;
    AddLeaderboardName(params);
    return Queue(15, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestOwnLeaderboardEntry(Callback callback, void* userData,
                                                         void* extra) {
    return RequestLeaderboardEntry(GetCurrentCredential(), std::move(callback), userData, extra);
}

int32_t CServerOnlineManager::PostLeaderboardScore(int32_t score, Callback callback, void* userData,
                                                   void* extra) {
    Json::Value params = TokenParams();
    params["score"] = score;
    params["display_name"] = GetDisplayName();
    params["credential"] = GetCurrentCredential();
    AddLeaderboardName(params);
    return Queue(17, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestGiftBoxes(Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["credential"] = GetCurrentCredential();
    return Queue(18, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestUserProfile(const std::string& credential, Callback callback,
                                                 void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["credential"] = credential;
    return Queue(19, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestUserProfiles(const std::vector<std::string>& credentials,
                                                  Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["credentials"] = StringArray(credentials);
    return Queue(20, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SendGift(const std::vector<std::string>& ids,
                                       const std::string& credential, Callback callback,
                                       void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["id"] = StringArray(ids);
    params["credential"] = credential;
    std::string social;
    if (sns_ != nullptr && sns_->IsLoggedIn(CSnsServerManager::kFacebook))
        social = sns_->GetDisplayName(CSnsServerManager::kFacebook);
    else if (sns_ != nullptr && sns_->IsLoggedIn(CSnsServerManager::kGameCenter))
        social = sns_->GetDisplayName(CSnsServerManager::kGameCenter);
    else if (!userName_.empty())
        social = userName_;
    else
        social = "Friend";
    params["social_name"] = social;
    return Queue(22, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::AcceptGift(const std::string& messageId, Callback callback,
                                         void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["msgid"] = messageId;
    return Queue(23, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SetBirthday(int32_t year, int32_t month, int32_t day,
                                          Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    Json::Value& birthday = params["birthday"] = Json::Value(Json::arrayValue);
    birthday.append(year);
    birthday.append(month);
    birthday.append(day);
    return Queue(38, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::RequestDailyGoals(int32_t chapter, Callback callback, void* userData,
                                                void* extra) {
    Json::Value params = TokenParams();
    params["chapter"] = chapter;
    return Queue(40, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

void CServerOnlineManager::RequestDailyGoals(int32_t chapter, ReplyCompletion completion) {
    RequestDailyGoals(
        chapter,
        [completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result, response.result == 0 ? response.response : Json::Value());
        },
        nullptr, nullptr);
}

void CServerOnlineManager::ReportDailyGoalStage(ReplyCompletion completion) {
    SendDailyGoalStep(
        [completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result, response.response);
        },
        nullptr, nullptr);
}

void CServerOnlineManager::SendBirthday(int32_t year, int32_t month, int32_t day,
                                        ResultCompletion completion) {
    SetBirthday(
        year, month, day,
        [completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result);
        },
        nullptr, nullptr);
}

void CServerOnlineManager::SendPendingTime(int64_t value, ResultCompletion completion) {
    // The request carries a 32-bit time: a longer one is sent at its limit.
    const int32_t time = value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    ReportPlayTime(
        time,
        [completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result);
        },
        nullptr, nullptr);
}

int32_t CServerOnlineManager::ReportPlayTime(int32_t time, Callback callback, void* userData,
                                             void* extra) {
    Json::Value params = TokenParams();
    params["time"] = time;
    return Queue(51, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::ClaimMessageItem(
    const std::string& messageId, const std::vector<std::pair<std::string, std::string>>& items,
    Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    Json::Value item;
    for (const auto& [key, value] : items)
        item[key] = value;
    params["item"] = item;
    params["msgid"] = messageId;
    return Queue(52, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::FetchCloudProfile(Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    profileToken_ = params["token"].asString();
    return Queue(58, COnlineRequest::kLobby, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::UploadCloudProfile(const Json::Value& document, bool set,
                                                 Callback callback, void* userData, void* extra) {
    Json::Value params = TokenParams();
    const int32_t timeStamp =
        static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
    const std::string token = params["token"].asString();
    auto seal = [&](const Json::Value& sealed) {
        std::string signature;
        std::string enciphered;
        const int32_t result =
            profileCipher_ ? profileCipher_(token, timeStamp, sealed, &signature, &enciphered)
                           : EncipherCloudProfile(token, timeStamp, sealed, &signature, &enciphered);
        params["profile"] = std::move(enciphered);
        params["s"] = std::move(signature);
        params["t"] = timeStamp;
        return result;
    };
    // The body as the lobby's request carries it, with room left for the
    // server's own members when it serves the profile back.
    auto fits = [&] {
        const int64_t body = static_cast<int64_t>(params.toStyledString().size() + 3) / 4 * 4;
        return body <= CRequest::kMaxBody - kProfileReplyReserve;
    };
    int32_t ciphered = seal(document);
    bool packed = false;
    if (ciphered == 0 && !fits()) {
        // Packed it replaces the server's copy whole: a copy the server
        // merged it into would keep members it no longer carries.
        Json::Value smaller;
        ciphered = PackCloudProfile(document, &smaller) ? seal(smaller) : -2;
        packed = true;
        if (ciphered == 0 && fits()) {
            std::printf("[online] the cloud profile goes up packed (a body of %zu bytes)\n",
                        params.toStyledString().size());
            std::fflush(stdout);
        } else if (ciphered == 0) {
            std::printf("[online] the cloud profile does not fit one lobby frame even packed (a "
                        "body of %zu bytes, at most %d): it stays on this device only\n",
                        params.toStyledString().size(),
                        CRequest::kMaxBody - kProfileReplyReserve);
            std::fflush(stdout);
            ciphered = ONLINE_RESULT_TOO_LONG;
        }
    }
    // A packed copy on the server is replaced too, or its packed members
    // would stay under the ones merged beside it.
    params["operation"] = set || packed || serverCopyPacked_.load() ? "set" : "merge";
    COnlineRequest request;
    request.params = std::move(params);
    request.SetOpcode(59);
    request.SetCallback([this, packed, callback = std::move(callback)](const COnlineResponse& r) {
        if (r.result == 0)
            serverCopyPacked_.store(packed);
        if (callback)
            callback(r);
    });
    request.userData = userData;
    request.extra = extra;
    request.target = COnlineRequest::kLobby;
    if (ciphered != 0) {
        // Already finished: the thread passes it to the main thread unsent.
        request.result = ciphered;
        request.SetState(COnlineRequest::kDone);
    }
    QueueRequest(request);
    return 0;
}

int32_t CServerOnlineManager::RequestKeyValue(const std::string& key, Callback callback,
                                              void* userData, void* extra) {
    Json::Value params = TokenParams();
    params["key"] = key;
    return Queue(kOpLeaderboardInfo, COnlineRequest::kLobby, std::move(params), std::move(callback),
                 userData, extra);
}

// --- Target 3 ---

int32_t CServerOnlineManager::SnsLogout(int32_t network, Callback callback, void* userData,
                                        void* extra) {
    Json::Value params = Object();
    params["socialType"] = network;
    return Queue(77, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsLogin(int32_t network, Callback callback, void* userData,
                                       void* extra) {
    Json::Value params = Object();
    params["socialType"] = network;
    return Queue(78, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsGetFriends(int32_t network, int32_t page, int32_t limit,
                                            Callback callback, void* userData, void* extra) {
    Json::Value params = Object();
    params["socialType"] = network;
    params["page"] = page;
    params["limit"] = limit;
    return Queue(79, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsGetUserData(int32_t network,
                                             const std::vector<std::string>& credentials,
                                             Callback callback, void* userData, void* extra) {
    Json::Value params = Object();
    params["socialType"] = network;
    params["credentials"] = StringArray(credentials);
    return Queue(80, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsGetUserDataByCredential(const std::string& credential,
                                                         Callback callback, void* userData,
                                                         void* extra) {
    const size_t colon = credential.find(':');
    const std::string type = colon == std::string::npos ? credential : credential.substr(0, colon);
    const std::string id = colon == std::string::npos ? credential : credential.substr(colon + 1);
    Json::Value params = Object();
    if (type == "facebook")
        params["socialType"] = CSnsServerManager::kFacebook;
    else if (type == "gamecenter")
        params["socialType"] = CSnsServerManager::kGameCenter;
    params["id"] = id;
    return Queue(81, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsSendGameRequest(COnlineRequest& request) {
    request.SetOpcode(84);
    request.target = COnlineRequest::kSocial;
    QueueRequest(request);
    return 0;
}

int32_t CServerOnlineManager::SnsPostPhoto(int32_t network, int32_t byteCount, Callback callback,
                                           void* userData, void* photo) {
    Json::Value params = Object();
    params["socialType"] = network;
    params["dataSize"] = byteCount;
    return Queue(85, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 photo);
}

int32_t CServerOnlineManager::SnsUnlockAchievement(const std::string& achievement,
                                                   Callback callback, void* userData, void* extra) {
    Json::Value params = Object();
    params["achievement"] = achievement;
    return Queue(87, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}

int32_t CServerOnlineManager::SnsPostScore(int32_t score, Callback callback, void* userData,
                                           void* extra) {
    Json::Value params = Object();
    params["score"] = score;
    params["leaderboardId"] = "Leaderboard_ABS";
    return Queue(88, COnlineRequest::kSocial, std::move(params), std::move(callback), userData,
                 extra);
}
