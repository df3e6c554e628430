/*
 * Carries queued game requests to the social library and brings its answers back. Push appends to
 * a queue; Update first handles a finished library call, then starts at most the front request,
 * which Start parks in waiting_ under the library request type that will answer it.
 * OnSnsRequestDone turns the answer into JSON, and CompleteRequest finds the parked request, fills
 * it in and marks it done. Who is logged in on each network is kept apart from this, under
 * identityLock_, and is also filled by answers no request asked for.
 */
#include "sns_server_manager.h"

#include <KQSocialLib/ClientSNSInterface.h>
#include <KQSocialLib/SNSWrapperBase.h>
#include <json/writer.h>

#include <cstdio>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraVardo.h"
#include "online_json.h"
#include "platform/bundle.h"
#include "resource_file.h"

namespace {

using sociallib::ClientSNSInterface;
using sociallib::SNSRequestState;
using sociallib::SNSUserData;

// Not owned: it points at the most recently constructed manager and is null before the first one
// exists.
CSnsServerManager* gSnsInstance = nullptr;

// The ranges are spelled out so that the result does not depend on the C locale. Path separators,
// ':' and all bytes of a multi-byte UTF-8 character fall outside them.
bool SnsSafeByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The id of a credential text: what follows its first ':' (all of it
// without one).
std::string SnsIdOf(const std::string& credential) {
    // Only the first colon splits: "facebook:123" gives "123", and "gamecenter:G:1" gives "G:1".
    const size_t colon = credential.find(':');
    return colon == std::string::npos ? credential : credential.substr(colon + 1);
}

std::string SnsStyled(const Json::Value& value) {
    return value.toStyledString();
}

}  // namespace

CSnsServerManager::CSnsServerManager(ISnsGame* game) : game_(game) {
    gSnsInstance = this;
}

// Clears the instance only if it is still this object, so destroying an older manager leaves a
// newer one reachable.
CSnsServerManager::~CSnsServerManager() {
    if (gSnsInstance == this)
        gSnsInstance = nullptr;
}

CSnsServerManager* CSnsServerManager::GetInstance() {
    return gSnsInstance;
}

// The resource reader has to be in place before initSNS, since the library gets its configuration
// through it. The outcome of each initSNS arrives later as an INIT answer in OnSnsRequestDone.
// Clearing idAsked at the end lets Update ask for each player's id once the network reports itself
// initialised.
void CSnsServerManager::Init() {
    // The library reads which networks this build serves from the bundle's
    // "snsconfig.json"; both networks the game knows are initialised.
    ClientSNSInterface::setResourceReader(
        [](const char* name, std::string& text) { return ReadResourceFileToString(name, text); });
    ClientSNSInterface* library = ClientSNSInterface::getInstance();
    library->initSNS(kFacebook, kFacebookApiVersion, true);
    library->initSNS(kGameCenter, 0, true);
    // From now on the URLs other applications open (a log-in coming back)
    // go to Facebook; until now the application ignored them.
    if (urlHandOver_ != nullptr)
        urlHandOver_(kFacebook);
    kqwebtools::ScopedMutex locked(identityLock_);
    facebook_.idAsked = false;
    gameCenter_.idAsked = false;
    initialised_ = true;
}

// Returns a pointer into state guarded by identityLock_, so the caller holds the lock for as long
// as it uses the result. Null stands for a network other than the two kept here; the getters turn
// that into false or an empty string.
const CSnsServerManager::Identity* CSnsServerManager::Known(int32_t network) const {
    if (network == kFacebook)
        return &facebook_;
    if (network == kGameCenter)
        return &gameCenter_;
    return nullptr;
}

bool CSnsServerManager::IsLoggedIn(int32_t network) const {
    kqwebtools::ScopedMutex locked(identityLock_);
    const Identity* identity = Known(network);
    return identity != nullptr && identity->loggedIn;
}

// The text is copied while the lock is held, so the caller's string is unaffected by a later
// log-in.
std::string CSnsServerManager::GetUid(int32_t network) const {
    kqwebtools::ScopedMutex locked(identityLock_);
    const Identity* identity = Known(network);
    return identity != nullptr ? identity->uid : std::string();
}

std::string CSnsServerManager::GetToken(int32_t network) const {
    kqwebtools::ScopedMutex locked(identityLock_);
    const Identity* identity = Known(network);
    return identity != nullptr ? identity->token : std::string();
}

std::string CSnsServerManager::GetDisplayName(int32_t network) const {
    kqwebtools::ScopedMutex locked(identityLock_);
    const Identity* identity = Known(network);
    return identity != nullptr ? identity->displayName : std::string();
}

// An unknown network is ignored: the check keeps it from reaching IdentityOf.
void CSnsServerManager::SetLoggedIn(int32_t network, bool loggedIn) {
    kqwebtools::ScopedMutex locked(identityLock_);
    if (Known(network) != nullptr)
        IdentityOf(network).loggedIn = loggedIn;
}

std::string CSnsServerManager::GetFacebookCredential(const std::string& id) {
    return "facebook:" + id;
}

std::string CSnsServerManager::GetGameCenterCredential(const std::string& id) {
    return "gamecenter:" + id;
}

// Every network other than Game Center gets the "facebook:" prefix, so callers check the network
// beforehand where that matters.
std::string CSnsServerManager::Credential(int32_t network, const std::string& id) const {
    return network == kGameCenter ? GetGameCenterCredential(id) : GetFacebookCredential(id);
}

// "facebook:123" becomes "facebook_123.jpg" and "../x" becomes ".._x.jpg": with the separators
// replaced, the name stays a single path component. An empty result means there is no usable name;
// AvatarPath passes it on and SaveAvatar then writes nothing.
std::string CSnsServerManager::AvatarFileName(const std::string& credential, int32_t network) {
    // The credential comes from the network: it never chooses the folder.
    std::string name = credential;
    for (char& c : name)
        if (!SnsSafeByte(static_cast<unsigned char>(c)))
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return {};
    return name + (network == kGameCenter ? ".png" : ".jpg");
}

std::string CSnsServerManager::AvatarPath(const std::string& folder, const std::string& credential,
                                          int32_t network) {
    const std::string name = AvatarFileName(credential, network);
    return name.empty() ? std::string() : folder + "/" + name;
}

// Keeps the first word and the first character of the next: "Anna Maria Lopez" gives "Anna M".
// Further spaces between the two are skipped. A name of one word keeps the joining space, so
// "Anna" gives "Anna " with a blank at the end.
std::string CSnsServerManager::ShortName(const std::string& name) {
    const std::string first = name.substr(0, name.find(' '));
    size_t at = first.size();
    while (at < name.size() && name[at] == ' ')
        ++at;
    std::string initial;
    if (at < name.size()) {
        const auto lead = static_cast<unsigned char>(name[at]);
        // The high bits of the first UTF-8 byte give the character's length, so an accented
        // initial is not cut in half: 0xC3 shifted right by 5 is 6, hence two bytes. A byte that
        // starts no valid sequence counts as one.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 1;
        initial = name.substr(at, 1);
        for (size_t i = 1; i < length && at + i < name.size(); ++i) {
            const auto next = static_cast<unsigned char>(name[at + i]);
            // A continuation byte has the form 10xxxxxx. Stopping at anything else keeps a broken
            // sequence from swallowing the character after it.
            if ((next & 0xC0) != 0x80)
                break;
            initial += static_cast<char>(next);
        }
    }
    return first + " " + initial;
}

// The queue holds a bare pointer, so the request must stay alive until its state becomes kDone.
void CSnsServerManager::Push(COnlineRequest* request) {
    queue_.push_back(request);
}

// Meant to be called again and again: each call handles at most one finished library request and
// starts at most one queued one. Answers come first, so a slot freed by one can be taken by the
// front request in the same call. While the game is terminating nothing moves, and queued requests
// stay as they are.
void CSnsServerManager::Update() {
    if (game_ != nullptr && game_->IsTerminating())
        return;
    ClientSNSInterface* library = ClientSNSInterface::getInstance();
    if (library->update()) {
        if (const SNSRequestState* done = library->getCurrentRequestState())
            OnSnsRequestDone(*done);
        // Popped only after the handler returns, because the handler works on a reference to the
        // library's current request.
        library->popCurrentRequest();
    }
    for (int32_t network : {kFacebook, kGameCenter}) {
        // The decision is made under the lock and the library is called after it is released.
        // Setting idAsked at once limits this to one question per network after Init; the answer
        // marks the player as logged in without any log-in request from the game.
        bool ask = false;
        {
            kqwebtools::ScopedMutex locked(identityLock_);
            Identity& identity = IdentityOf(network);
            if (!identity.idAsked && library->isSNSInitialized(network)) {
                identity.idAsked = true;
                ask = true;
            }
        }
        if (ask)
            library->getUid(network);
    }
    if (queue_.empty())
        return;
    COnlineRequest* front = queue_.front();
    const int32_t result = Start(*front);
    // A busy front request stays where it is and is tried again at the next call. Those behind it
    // wait too, even if their own slot is free, so requests start in the order they were pushed.
    if (result == kBusy)
        return;
    queue_.pop_front();
    std::printf("Line[%d] \"[CSnsServerManager] Request opcode %d, Request parameters %s\"\n",
                __LINE__, front->GetOpcode(), SnsStyled(front->params).c_str());
    // Zero means the request is now parked and its answer will finish it. Any other code is final
    // and finishes it here. The state is set last, after the result, and the request is not
    // touched afterwards.
    if (result != 0) {
        front->result = result;
        front->SetState(COnlineRequest::kDone);
    }
}

// Returns 0 once the library has been called, kBusy to be tried again, or an error code that ends
// the request. Each request type has a single slot in waiting_, because an answer carries only its
// type and could not be matched to one of two requests.
int32_t CSnsServerManager::Start(COnlineRequest& request) {
    ClientSNSInterface* library = ClientSNSInterface::getInstance();
    const Json::Value& params = request.params;
    const int32_t network = JsonMemberInt(params, "socialType", -1);
    auto busy = [&](int32_t type) { return waiting_.count(type) != 0; };
    auto supported = [&] { return network == kFacebook || network == kGameCenter; };
    // Called before the library, so that the request can already be found when the answer comes.
    // The key must be the type under which that answer is completed, or the request would wait for
    // ever.
    auto wait = [&](int32_t type) {
        waiting_[type] = &request;
        return 0;
    };
    switch (request.GetOpcode()) {
        case 77:
            if (busy(21))
                return kBusy;
            if (!supported())
                return kUnsupported;
            wait(21);
            library->logout(network);
            return 0;
        case 78:
            if (busy(20))
                return kBusy;
            if (!supported())
                return kUnsupported;
            wait(20);
            library->login(network);
            return 0;
        case 79:
            if (busy(6))
                return kBusy;
            if (!supported())
                return kUnsupported;
            if (!IsLoggedIn(network))
                return kNotLoggedIn;
            wait(6);
            library->getFriendsData(network, 2, JsonMemberInt(params, "page"),
                                    JsonMemberInt(params, "limit"), false, 0);
            return 0;
        case 80: {
            if (busy(8))
                return kBusy;
            if (!supported())
                return kUnsupported;
            if (!IsLoggedIn(network))
                return kNotLoggedIn;
            // Entries such as "facebook:123" are reduced to "123", and entries that are not
            // strings are skipped. Without an array the library is still asked, with an empty
            // list.
            std::vector<std::string> ids;
            const Json::Value& credentials = JsonMember(params, "credentials");
            if (credentials.isArray())
                for (const Json::Value& credential : credentials)
                    if (credential.isString())
                        ids.push_back(SnsIdOf(credential.asString()));
            wait(8);
            library->getUserData(network, ids, false, 0);
            return 0;
        }
        case 81: {
            const std::string id = JsonMemberString(params, "id");
            if (network == kGameCenter) {
                if (!IsLoggedIn(network))
                    return kNotLoggedIn;
                // The flag makes OnSnsRequestDone treat the next Game Center user data as the
                // preparation for a picture. It is therefore raised only while no request waits
                // for user data of its own and no earlier picture is still being prepared.
                if (busy(12) || busy(8) || gameCenterDataForAvatar_)
                    return kBusy;
                // Game Center gives a player's picture only once that
                // player's data was read; the library runs the two in order.
                wait(12);
                gameCenterDataForAvatar_ = true;
                library->getUserData(kGameCenter, {id}, false, 0);
                library->getUserAvatar(kGameCenter, id);
                return 0;
            }
            // For Facebook the picture comes with the user data, so the request waits in the user
            // data slot. ConvertUser saves the picture, and the answer has the same shape as that
            // of opcode 80.
            if (network == kFacebook) {
                if (!IsLoggedIn(network))
                    return kNotLoggedIn;
                if (busy(8))
                    return kBusy;
                wait(8);
                library->getUserData(kFacebook, {id}, true, 0);
                return 0;
            }
            return kUnsupported;
        }
        // This opcode does not look at "socialType": the request goes to Facebook whichever
        // network the parameters name.
        case 84:
            if (!IsLoggedIn(kFacebook))
                return kNotLoggedIn;
            if (busy(48))
                return kBusy;
            wait(48);
            library->sendGameRequestToFriends(
                kFacebook, {}, game_ != nullptr ? game_->UiText("UI_PN_BackToGame") : "", "");
            return 0;
        case 85: {
            if (!IsLoggedIn(kFacebook))
                return kNotLoggedIn;
            if (busy(27))
                return kBusy;
            // The request carries its own copy of the photo (its extra
            // pointer); "dataSize" must lie within it.
            const auto* photo = static_cast<const std::vector<uint8_t>*>(request.extra);
            const Json::Value& size = JsonMember(params, "dataSize");
            // The order of the tests matters: asUInt is used only on a value known to fit, and the
            // photo's size only after the null test. For a photo of 1000 bytes a "dataSize" of
            // 1000 passes, while 0, 1001 or a negative number does not.
            const bool sized = size.isUInt() && size.asUInt() > 0 && photo != nullptr &&
                               size.asUInt() <= photo->size();
            if (!sized || network != kFacebook)
                return kUnsupported;
            wait(27);
            // The string is built from a byte range, so zero bytes inside the picture are kept.
            library->postPhotoToWallWithoutDialog(
                kFacebook, "", std::string(photo->begin(), photo->begin() + size.asUInt()));
            return 0;
        }
        case 87:
            if (!IsLoggedIn(kGameCenter))
                return kNotLoggedIn;
            if (busy(35))
                return kBusy;
            wait(35);
            library->gotAchievement(kGameCenter, JsonMemberString(params, "achievement"));
            return 0;
        case 88:
            if (!IsLoggedIn(kGameCenter))
                return kNotLoggedIn;
            if (busy(40))
                return kBusy;
            wait(40);
            library->postLeaderboardScore(kGameCenter, JsonMemberString(params, "leaderboardId"),
                                          JsonMemberInt(params, "score"), false, 0);
            return 0;
        default:
            return kUnsupported;
    }
}

// Ends the request waiting for this type of answer. If none waits, the answer belongs to a call
// the manager made by itself, such as the id question in Update, and is dropped.
void CSnsServerManager::CompleteRequest(int32_t type, int32_t code, const Json::Value& response) {
    // A log-in request is finished by the player's id, not by the log-in answer, so a failed id
    // question has to end up in the log-in slot as well.
    if (type == sociallib::SNS_REQUEST_TYPE_UID)
        type = sociallib::SNS_REQUEST_TYPE_LOGIN;
    auto found = waiting_.find(type);
    if (found == waiting_.end())
        return;
    COnlineRequest* request = found->second;
    // The slot is freed before the request is marked done, and the state is set after result and
    // response, so whoever sees kDone finds both filled in.
    waiting_.erase(found);
    std::printf("Line[%d] \"[CSnsServerManager] Response data: %s \\n\"\n", __LINE__,
                SnsStyled(response).c_str());
    request->result = code;
    request->response = response;
    request->SetState(COnlineRequest::kDone);
}

void CSnsServerManager::SaveAvatar(const std::string& credential, int32_t network,
                                   const std::vector<uint8_t>& bytes) {
    // Without a game the pictures still go to a caches folder (the one the
    // program names, else the device's), never the working directory (the
    // application bundle, read-only).
    const std::string folder = game_ != nullptr      ? game_->CacheFolder()
                               : !cacheFolder_.empty() ? cacheFolder_
                                                       : platform::CachesPath();
    const std::string path = AvatarPath(folder, credential, network);
    bool saved = false;
    if (!path.empty()) {
        // Written aside and renamed, so a reader never sees half a picture.
        const std::string part = path + ".part";
        if (FILE* file = std::fopen(part.c_str(), "wb")) {
            const bool written =
                bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            // fclose stands first so that the file is closed even after a short write, and because
            // buffered data may fail only at that point. The rename happens only when both
            // succeeded; otherwise the partial file is removed and an earlier picture stays.
            saved =
                std::fclose(file) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
            if (!saved)
                std::remove(part.c_str());
        }
    }
    if (!saved)
        std::printf("Line[%d] \"[CSnsServerManager] Save image failed %s \\n\"\n", __LINE__,
                    path.c_str());
}

// Builds the profile the game receives and, on the way, updates shared state. A record whose id is
// the logged-in player's own supplies the full display name, while the profile of a Facebook user
// shows the short form. With an empty id neither the name nor a picture is stored.
Json::Value CSnsServerManager::ConvertUser(const SNSUserData& record, const std::string& id,
                                           int32_t network) {
    const std::string name = record.getName();
    Json::Value profile(Json::objectValue);
    profile["Image"] = record.getField(sociallib::SNS_USER_FIELD_PICTURE);
    profile["SnsUsername"] = network == kFacebook ? ShortName(name) : name;
    profile["Credential"] = Credential(network, id);
    {
        // The lock ends with this block, so the picture is written to disk without holding up
        // readers of the identity.
        kqwebtools::ScopedMutex locked(identityLock_);
        Identity& identity = IdentityOf(network);
        if (!id.empty() && id == identity.uid) {
            identity.displayName = name;
            identity.ownNamePending = false;
        }
    }
    if (!id.empty() && record.m_hasPicture)
        SaveAvatar(profile["Credential"].asString(), network, record.m_picture.bytes());
    return profile;
}

void CSnsServerManager::OnSnsRequestDone(const SNSRequestState& done) {
    ClientSNSInterface* library = ClientSNSInterface::getInstance();
    const int32_t network = done.m_network;
    // The data read before a Game Center picture answers nobody: the
    // picture's own answer, which follows, completes the request.
    const bool dataForAvatar = gameCenterDataForAvatar_ && network == kGameCenter &&
                               done.m_requestType == sociallib::SNS_REQUEST_TYPE_USER_DATA;
    // Cleared before the error test, so a failed read also ends the preparation and later picture
    // requests are not held back by it.
    if (dataForAvatar)
        gameCenterDataForAvatar_ = false;
    if (done.m_state == sociallib::SNS_REQUEST_STATE_ERROR) {
        std::printf("Line[%d] \"[CSnsServerManager] SNS ERROR: %s\\n\"\n", __LINE__,
                    done.m_resultString.c_str());
        if (dataForAvatar)
            return;
        // A refused start-up says which network it was: the error text
        // alone does not.
        if (done.m_requestType == sociallib::SNS_REQUEST_TYPE_INIT)
            std::printf("Line[%d] \"[CSnsServerManager] %s is not initialized\\n\"\n", __LINE__,
                        sociallib::getSNSName(network).c_str());
        // A cancellation is tested first and wins over the Facebook error text. Errors are passed
        // on before the network is checked, so a waiting request is ended whichever network the
        // answer names.
        int32_t code = kLibraryError;
        if (done.m_cancelled || done.m_resultString.find("User canceled") != std::string::npos)
            code = kCancelled;
        else if (done.m_resultString.find("com.facebook.sdk error 5") != std::string::npos)
            code = kFacebookError5;
        CompleteRequest(done.m_requestType, code, Json::Value());
        return;
    }
    if (network != kFacebook && network != kGameCenter)
        return;
    switch (done.m_requestType) {
        case sociallib::SNS_REQUEST_TYPE_UID: {
            std::printf("Line[%d] \"[CSnsServerManager] SNS_REQUEST_TYPE_UID Success\\n\"\n",
                        __LINE__);
            {
                // The uid is stored before the player's own data is requested, because ConvertUser
                // recognises the own record by comparing ids. The game and the library's data
                // calls come after the lock is released.
                kqwebtools::ScopedMutex locked(identityLock_);
                Identity& identity = IdentityOf(network);
                identity.uid = done.m_resultString;
                identity.token = library->getServerCredential(network);
                identity.loggedIn = true;
                identity.ownNamePending = true;
            }
            if (network == kFacebook && game_ != nullptr)
                game_->SetFacebookConnected();
            library->getUserData(network, {done.m_resultString}, true, 0);
            if (network == kGameCenter)
                library->getUserAvatar(kGameCenter, done.m_resultString);
            CompleteRequest(sociallib::SNS_REQUEST_TYPE_LOGIN, kDone, Json::Value());
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_FRIENDS_DATA: {
            std::printf(
                "Line[%d] \"[CSnsServerManager] SNS_REQUEST_TYPE_FRIENDS_DATA Success\\n\"\n",
                __LINE__);
            Json::Value list(Json::objectValue);
            if (network == kFacebook) {
                for (const auto& [id, record] : done.m_userData) {
                    Json::Value profile = ConvertUser(record, id, network);
                    list[profile["Credential"].asString()] = profile;
                }
            } else {
                // Game Center answers its friends as records under their
                // ids (it has no names to give); an id list counts as well.
                std::vector<std::string> ids = done.m_stringList;
                for (const auto& [id, record] : done.m_userData)
                    ids.push_back(id);
                // Ids from both sources are keyed by credential, so an id present in both gives a
                // single entry.
                for (const std::string& id : ids) {
                    Json::Value entry(Json::objectValue);
                    entry["Credential"] = Credential(network, id);
                    list[Credential(network, id)] = entry;
                }
            }
            Json::Value response(Json::objectValue);
            response["FriendList"] = list;
            response["TotalNumber"] = 20;
            response["Offset"] = 0;
            response["FriendType"] = network == kFacebook ? 0 : 1;
            CompleteRequest(done.m_requestType, kDone, response);
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_USER_DATA: {
            std::printf("Line[%d] \"[CSnsServerManager] SNS_REQUEST_TYPE_USER_DATA Success\\n\"\n",
                        __LINE__);
            Json::Value users(Json::objectValue);
            for (const auto& [id, record] : done.m_userData) {
                Json::Value profile = ConvertUser(record, id, network);
                users[profile["Credential"].asString()] = profile;
            }
            // The records were still converted above, which stores names and pictures; only the
            // answer to a request is left out.
            if (dataForAvatar)
                break;
            Json::Value response(Json::objectValue);
            response["FriendType"] = network == kGameCenter ? 1 : 0;
            response["User"] = users;
            CompleteRequest(done.m_requestType, kDone, response);
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_USER_AVATAR: {
            // The answer itself is not used to tell whose picture this is: the waiting request's
            // "id" is, or else the player's own uid, as asked after a log-in. The look-up must
            // precede CompleteRequest, which removes the entry.
            auto waiting = waiting_.find(sociallib::SNS_REQUEST_TYPE_USER_AVATAR);
            const std::string id = waiting != waiting_.end()
                                       ? JsonMemberString(waiting->second->params, "id")
                                       : GetUid(kGameCenter);
            const std::string credential = Credential(network, id);
            SaveAvatar(credential, network, done.m_resultStream.bytes());
            Json::Value response(Json::objectValue);
            response["User"][credential]["Credential"] = credential;
            CompleteRequest(done.m_requestType, kDone, response);
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_LOGIN: {
            // The token's length only: its text is a credential.
            sociallib::SNSWrapperBase* backend = library->getBackend(network);
            std::printf("Line[%d] \"[CSnsServerManager] %s logged in (player changed %d, token "
                        "of %zu bytes)\\n\"\n",
                        __LINE__, sociallib::getSNSName(network).c_str(),
                        done.m_playerChanged ? 1 : 0,
                        backend != nullptr ? backend->getAccessToken().size() : size_t{0});
            // Another player on this device: the previous one is signed out
            // of the accounts service first, so that the log-in that follows
            // gets a token of its own rather than the previous player's.
            if (done.m_playerChanged) {
                // The client is held weakly, so the sign-out is skipped when it no longer exists.
                // The service is given 0 for Facebook and 14 for Game Center.
                if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock())
                    client->Vardo().Logout(network == kFacebook ? 0 : 14);
            }
            // The id asked here is the one the update loop would ask as well.
            {
                // Marking the id as asked keeps Update from asking a second time. The log-in
                // request stays parked until the id arrives.
                kqwebtools::ScopedMutex locked(identityLock_);
                IdentityOf(network).idAsked = true;
            }
            library->getUid(network);
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_LOGOUT: {
            {
                // Only loggedIn changes: uid, token and display name keep their last values, so a
                // non-empty uid does not mean that the player is logged in.
                kqwebtools::ScopedMutex locked(identityLock_);
                IdentityOf(network).loggedIn = false;
            }
            if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock())
                client->Vardo().Logout(network == kFacebook ? 0 : 14);
            CompleteRequest(done.m_requestType, kDone, Json::Value());
            break;
        }
        case sociallib::SNS_REQUEST_TYPE_INIT: {
            std::printf("Line[%d] \"[CSnsServerManager] %s is initialized\\n\"\n", __LINE__,
                        sociallib::getSNSName(network).c_str());
            kqwebtools::ScopedMutex locked(identityLock_);
            IdentityOf(network).ready = true;
            break;
        }
        // These answers carry no data for the game; the result code alone reports success.
        case sociallib::SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG:
        case sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT:
        case sociallib::SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE:
            CompleteRequest(done.m_requestType, kDone, Json::Value());
            break;
        // Both types finish the request parked by opcode 84, so they are completed under the one
        // type.
        case sociallib::SNS_REQUEST_TYPE_POST_OPEN_GRAPH_ACTION:
        case sociallib::SNS_REQUEST_TYPE_GAME_REQUEST:
            CompleteRequest(sociallib::SNS_REQUEST_TYPE_GAME_REQUEST, kDone, Json::Value());
            break;
        default:
            break;
    }
}
