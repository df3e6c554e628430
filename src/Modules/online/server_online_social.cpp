// The server session's social log-in (connecting Facebook or Game Center to
// the player's account, or switching to the account that already owns it)
// and its composite requests, which merge several answers into the one
// list a screen shows. Every step runs on the main thread, from the
// callbacks of finished requests and of popups.
#include <json/writer.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "server_online_manager.h"

namespace {

// LoginSnsManual and LoginWithSns accept just these two networks. Any other number is completed at
// once as unsupported, before a request goes out.
constexpr int32_t kFacebookNetwork = 4;
constexpr int32_t kGameCenterNetwork = 5;
// The result a social log-in ends with when the new credential was linked and logged in but the
// alert service did not restart. It is set here, on the device, and is not a code from an answer.
constexpr int32_t kAlertRestartFailed = -10005;

// Login and LinkCredential take an account type, not a network number: network 4 gives 0, 5 gives
// 14 and any other gives 20. Type 0 is a real value here, so it must not be read as "none".
int32_t CredentialTypeOf(int32_t network) {
    return network == kFacebookNetwork ? 0 : network == kGameCenterNetwork ? 14 : 20;
}

// The value is read through a const reference, so a missing key yields null and adds nothing to
// params. A missing or non-integer member reads as 0, which a caller cannot tell from a stored 0.
int32_t ParamInt(const Json::Value& params, const char* key) {
    const Json::Value& value = params.isObject() ? params[key] : Json::Value::nullSingleton();
    return value.isInt() ? value.asInt() : 0;
}

// Only a JSON boolean counts: a number 1 or a text "true" reads as false. A flag that no step has
// set yet is therefore simply false.
bool ParamBool(const Json::Value& params, const char* key) {
    const Json::Value& value = params.isObject() ? params[key] : Json::Value::nullSingleton();
    return value.isBool() && value.asBool();
}

std::string ParamText(const Json::Value& params, const char* key) {
    const Json::Value& value = params.isObject() ? params[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

// An empty indentation makes the writer put the whole value on one line, which keeps a credential
// list to a single log entry.
std::string CompactText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The object test comes first because jsoncpp's isMember fails an assertion on an array, a text or
// a number, and answers come from outside with no fixed shape.
bool HasMember(const Json::Value& value, const char* key) {
    return value.isObject() && value.isMember(key);
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The part of a credential text before its first ':' ("facebook:123").
std::string CredentialType(const std::string& credential) {
    // A text without a colon gives an empty type, which matches neither "facebook" nor
    // "gamecenter", so the callers pass over it.
    const size_t colon = credential.find(':');
    return colon == std::string::npos ? std::string() : credential.substr(0, colon);
}

// Only the first colon divides the text: "facebook:12:3" gives "12:3". An empty result means that
// there was no colon or nothing after it, and the credential list step treats that as no linked
// account.
std::string CredentialId(const std::string& credential) {
    const size_t colon = credential.find(':');
    return colon == std::string::npos ? std::string() : credential.substr(colon + 1);
}

}  // namespace

// --- Social log-in ---

COnlineRequest* CServerOnlineManager::NewSocialLogin(Callback callback, void* userData,
                                                     void* extra) {
    // The list owns the request that stands for the whole log-in, and the steps carry the raw
    // pointer as their extra. The pointer stays good until CompleteSocialLogin takes the request
    // out, however the list grows meanwhile.
    auto login = std::make_unique<COnlineRequest>();
    login->SetOpcode(kOpSocialLogin);
    login->SetCallback(std::move(callback));
    login->userData = userData;
    login->extra = extra;
    // An empty object, not null: the steps keep their flags here (isNeedReload, isFirst,
    // isLinkParamError, isSameSNSFedAccount) and read them back when a later answer arrives.
    login->params = Json::Value(Json::objectValue);
    socialLogins_.push_back(std::move(login));
    return socialLogins_.back().get();
}

// Compares addresses and never follows the pointer, so it may be asked about a log-in that has
// already been completed and freed. Callbacks of answers and popups must ask it before they touch
// the log-in.
bool CServerOnlineManager::IsOpenSocialLogin(const COnlineRequest* login) const {
    return std::any_of(socialLogins_.begin(), socialLogins_.end(),
                       [login](const auto& open) { return open.get() == login; });
}

void CServerOnlineManager::CompleteSocialLogin(COnlineRequest* login, int32_t code,
                                               Json::Value response) {
    // A log-in that is no longer in the list is left alone, so its callback runs at most once even
    // when two paths try to finish it.
    auto open = std::find_if(socialLogins_.begin(), socialLogins_.end(),
                             [login](const auto& item) { return item.get() == login; });
    if (open == socialLogins_.end())
        return;
    // Out of the list before the callback runs: a callback that starts
    // another log-in must not find this one still open.
    std::unique_ptr<COnlineRequest> owned = std::move(*open);
    socialLogins_.erase(open);
    // Result, response and state are filled in before Complete, because the callback reads them.
    // The request is freed when this function returns, so a caller must not use its login pointer
    // afterwards.
    owned->result = code;
    owned->response = std::move(response);
    owned->SetState(COnlineRequest::kDone);
    owned->Complete();
}

// The steps of a log-in share this one callback. OnSocialLoginStep tells them apart by the
// answer's opcode and finds the log-in by its extra, so each request must be sent with the login
// as extra.
CServerOnlineManager::Callback CServerOnlineManager::SocialStep() {
    return [this](const COnlineResponse& answer) { OnSocialLoginStep(answer); };
}

void CServerOnlineManager::LoginSnsManual(int32_t network, Callback callback, void* userData,
                                          void* extra) {
    // The manual path logs in to the network first and asks for the credential list when that
    // succeeds. LoginWithSns starts at the credential list, for an identity the game already has.
    COnlineRequest* login = NewSocialLogin(std::move(callback), userData, extra);
    login->params["manual"] = true;
    login->params["socialType"] = network;
    // Only the two networks have an account type; another one would stay
    // open for ever.
    if (network != kFacebookNetwork && network != kGameCenterNetwork) {
        // The caller's callback runs inside this call, before LoginSnsManual returns.
        CompleteSocialLogin(login, ONLINE_RESULT_UNSUPPORTED, Json::Value());
        return;
    }
    login->params["credential_type"] = CredentialTypeOf(network);
    SnsLogin(network, SocialStep(), this, login);
}

int32_t CServerOnlineManager::SendPhotoShare(int32_t network, std::vector<uint8_t> photo,
                                             ReplyCompletion completion) {
    // The size travels as an int32_t, so a larger photo is refused rather than cut. On this path
    // completion is not called: the returned code is the only answer the caller gets.
    if (photo.empty() || photo.size() > static_cast<size_t>(INT32_MAX))
        return ONLINE_RESULT_UNSUPPORTED;
    // The photo is handed on as a raw pointer in extra, which owns nothing. The callback below
    // captures the shared pointer too, and that keeps the bytes alive for as long as the request
    // holds its callback.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(photo));
    const int32_t size = static_cast<int32_t>(bytes->size());
    // The const is cast away only because extra is a plain void pointer; the vector itself was
    // made const and must not be written through it.
    void* extra = const_cast<std::vector<uint8_t>*>(bytes.get());
    return SnsPostPhoto(
        network, size,
        [bytes, completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result, response.response);
        },
        nullptr, extra);
}

// The return value says nothing of the outcome: it is 0 even for an unsupported network, whose
// failure reaches completion instead, and does so before this function returns.
int32_t CServerOnlineManager::SendSocialLogIn(int32_t network, ReplyCompletion completion) {
    LoginSnsManual(
        network,
        [completion = std::move(completion)](const COnlineResponse& response) {
            completion(response.result, response.response);
        },
        nullptr, nullptr);
    return 0;
}

void CServerOnlineManager::LoginWithSns(int32_t network, Callback callback, void* userData,
                                        void* extra) {
    COnlineRequest* login = NewSocialLogin(std::move(callback), userData, extra);
    login->params["socialType"] = network;
    if (network != kFacebookNetwork && network != kGameCenterNetwork) {
        CompleteSocialLogin(login, ONLINE_RESULT_UNSUPPORTED, Json::Value());
        return;
    }
    // No network log-in comes first here, so the later steps use whatever identity the game holds
    // for this network when the answers arrive.
    Queue(kOpCredentialList, COnlineRequest::kFederation, Json::Value(Json::objectValue),
          SocialStep(), this, login);
}

void CServerOnlineManager::RelinkSns(int32_t network, Callback callback, void* userData,
                                     void* extra) {
    COnlineRequest* login = NewSocialLogin(std::move(callback), userData, extra);
    login->params["socialType"] = network;
    // Checked before the identity is read through socialGame_. The log-in is already in the list
    // by now, so it has to be completed rather than just dropped.
    if (socialGame_ == nullptr) {
        CompleteSocialLogin(login, ONLINE_RESULT_UNSUPPORTED, Json::Value());
        return;
    }
    const IOnlineSocialGame::SnsIdentity identity = socialGame_->Identity(network);
    // "relink" decides how the link step ends: with that value it registers the push endpoint and
    // completes, whereas "error" makes it log in again with the linked credential first.
    LinkCredential(identity.uid, identity.token, network == 11 ? 1 : 0, kAnonymousAccount, "relink",
                   SocialStep(), this, login);
}

// Starts at most one network per call, Facebook before Game Center. If both are wanted and logged
// in, the first call takes Facebook and leaves autoGameCenter_ set for a call made once
// socialLoginRunning_ is false again.
void CServerOnlineManager::TrySnsAutoLogin() {
    if (socialGame_ == nullptr || !socialGame_->IsSocialManagerInitialised() ||
        !socialGame_->CanStartAutoLogin() || socialLoginRunning_)
        return;
    for (const int32_t network : {kFacebookNetwork, kGameCenterNetwork}) {
        // A reference to the member, not a copy: clearing wanted below is what stops the same
        // network from being started again by a later call.
        bool& wanted = network == kFacebookNetwork ? autoFacebook_ : autoGameCenter_;
        if (!wanted || !socialGame_->Identity(network).loggedIn)
            continue;
        socialGame_->StartSnsLogin(network);
        socialGame_->ShowWaiting(0);
        socialLoginRunning_ = true;
        wanted = false;
        return;
    }
}

// Asked when the social identity belongs to another account. The popup may be answered much later,
// so the lambda holds just the pointer and the answer handler checks that the log-in is still
// open.
void CServerOnlineManager::AskNewAccount(COnlineRequest* login) {
    socialGame_->ShowConfirm("UI_NewAccountComeIn",
                             [this, login](int32_t button) { OnNewAccountAnswer(login, button); });
}

void CServerOnlineManager::OnNewAccountAnswer(COnlineRequest* login, int32_t button) {
    if (!IsOpenSocialLogin(login))
        return;
    // Button 0 goes on and any other cancels. A cancel ends with result 0 and a null response,
    // while a finished log-in gives an object, so a caller that must tell them apart has to look
    // at the response.
    if (button != 0) {
        std::printf("[COnlineManager] ONLINE_LOGIN_INGAME canceled, error code[%d]\n", 0);
        CompleteSocialLogin(login, 0, Json::Value());
        return;
    }
    // Going on needs a second confirmation, since the switch concerns the player's game data. No
    // request is sent until both questions are answered with button 0.
    socialGame_->ShowConfirm("UI_game_data_confirm", [this, login](int32_t answer) {
        OnSwitchAccountAnswer(login, answer);
    });
}

void CServerOnlineManager::OnSwitchAccountAnswer(COnlineRequest* login, int32_t button) {
    if (!IsOpenSocialLogin(login))
        return;
    // Declining the second question leads back to the first one, not out of the log-in; the player
    // cancels there.
    if (button != 0) {
        AskNewAccount(login);
        return;
    }
    // Kept on the log-in because the switch takes two more answers: the link step reads the flag
    // to reset the services, and the caller gets it in the outcome.
    login->params["isNeedReload"] = true;
    const int32_t network = ParamInt(login->params, "socialType");
    const IOnlineSocialGame::SnsIdentity identity = socialGame_->Identity(network);
    // The account in use is read before Login is asked for the other one, so that accountSwitch_
    // records the account being left and not the one being entered.
    const int32_t currentType = GetCurrentAccountType();
    const std::string current = GetCurrentCredential();
    Login(CredentialTypeOf(network), identity.uid, identity.token, true, SocialStep(), this, login);
    accountSwitch_.credentialId = CredentialId(current);
    accountSwitch_.switched = true;
    accountSwitch_.socialUserId = identity.uid;
    accountSwitch_.trackingAccountType = GetTrackingAccountId(currentType);
    const int32_t socialType = CredentialTypeOf(network);
    accountSwitch_.trackingSocialType = socialType == 0    ? 126309
                                        : socialType == 14 ? 126311
                                                           : 126307;
}

// The state machine of a log-in. A free identity goes list, link with "error", log-in, then a
// first notice for Facebook. An identity already on this account goes list, log-in, done. One
// owned by another account goes through the two questions, then log-in and a "relink" of the
// anonymous credential. Each branch sends the next request, asks the player or completes the
// log-in; otherwise the caller would wait without end.
void CServerOnlineManager::OnSocialLoginStep(const COnlineResponse& answer) {
    std::printf("[COnlineManager] resCode : [%d]\n", answer.result);
    auto* login = static_cast<COnlineRequest*>(answer.extra);
    if (!IsOpenSocialLogin(login))
        return;
    // Without the game's side the log-in cannot go on; a step that failed
    // still tells the caller why (the offline session's -10007).
    if (socialGame_ == nullptr) {
        CompleteSocialLogin(login, answer.result != 0 ? answer.result : ONLINE_RESULT_UNSUPPORTED,
                            Json::Value());
        return;
    }
    // Fetched afresh for each step. Only the relink after an account switch uses the user and
    // password.
    std::string anonymousUser;
    std::string anonymousPassword;
    std::string anonymousCredential;
    socialGame_->AnonymousAccount(&anonymousUser, &anonymousPassword, &anonymousCredential);
    const int32_t code = answer.result;
    const int32_t network = ParamInt(login->params, "socialType");
    // Read at each step and not stored with the log-in, so a step acts on the identity the game
    // holds now.
    const IOnlineSocialGame::SnsIdentity identity = socialGame_->Identity(network);

    switch (answer.opcode) {
        case 78:
            if (code != 0) {
                std::printf("[COnlineManager] ONLINE_LOGIN_SNS failed, error code[%d]\n", code);
                CompleteSocialLogin(login, code, Json::Value());
                return;
            }
            Queue(kOpCredentialList, COnlineRequest::kFederation, Json::Value(Json::objectValue),
                  SocialStep(), this, login);
            return;

        case kOpCredentialList: {
            if (code != 0) {
                std::printf("[COnlineManager] ONLINE_GET_CREDINTIAL_LIST failed, error code[%d]\n",
                            code);
                CompleteSocialLogin(login, code, Json::Value());
                return;
            }
            std::printf("[COnlineManager] ONLINE_GET_CREDINTIAL_LIST credential list:  %s \n\n",
                        CompactText(answer.response).c_str());
            std::string facebookId;
            std::string gameCenterId;
            // The credentials are the first element of the answer array, itself an array of texts.
            // Any other shape leaves both ids empty, and the log-in goes on as if nothing were
            // linked yet.
            const Json::Value& list = answer.response.isArray() && !answer.response.empty()
                                          ? answer.response[0]
                                          : Json::Value::nullSingleton();
            if (list.isArray()) {
                for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                    const std::string text = list[i].isString() ? list[i].asString() : "";
                    std::printf("[COnlineManager] ONLINE_GET_CREDINTIAL_LIST %d : %s\n",
                                static_cast<int>(i), text.c_str());
                    // If a type occurs twice in the list, the later entry wins, because each match
                    // overwrites the id.
                    const std::string type = CredentialType(text);
                    if (type == "facebook")
                        facebookId = CredentialId(text);
                    else if (type == "gamecenter")
                        gameCenterId = CredentialId(text);
                }
            }
            if (network != kFacebookNetwork && network != kGameCenterNetwork) {
                CompleteSocialLogin(login, ONLINE_RESULT_UNSUPPORTED, Json::Value());
                return;
            }
            const std::string& accountId = network == kFacebookNetwork ? facebookId : gameCenterId;
            const int32_t type = CredentialTypeOf(network);
            // The account has no credential of this network yet, so the identity is linked to it.
            // "error" asks for a conflict, not a takeover, if the identity is already in use, and
            // the link step turns that conflict into a question to the player.
            if (accountId.empty()) {
                LinkCredential(identity.uid, identity.token, type, kAnonymousAccount, "error",
                               SocialStep(), this, login);
                return;
            }
            // Game Center's identity of another account counts as this
            // one while Facebook is logged in: Facebook decides the account.
            const bool same =
                accountId == identity.uid ||
                (network == kGameCenterNetwork && socialGame_->Identity(kFacebookNetwork).loggedIn);
            // The account carries a different identity of this network, so going on means changing
            // accounts, and that needs the player's consent.
            if (!same) {
                AskNewAccount(login);
                return;
            }
            // Tells the log-in step that nothing is left to link: it completes with an empty
            // object.
            login->params["isSameSNSFedAccount"] = true;
            Login(type, identity.uid, identity.token, true, SocialStep(), this, login);
            return;
        }

        case 61: {
            // Cleared before the result is looked at, so that a conflict or a failure does not
            // leave a link marked as under way.
            linkingCredential_ = false;
            // A conflict means that another account owns the identity, and the player may switch
            // to it. With Game Center while Facebook is logged in, no switch is offered and the
            // caller gets the conflict code.
            if (code == kConflict) {
                if (network == kGameCenterNetwork &&
                    socialGame_->Identity(kFacebookNetwork).loggedIn)
                    CompleteSocialLogin(login, code, Json::Value());
                else
                    AskNewAccount(login);
                return;
            }
            if (code != 0) {
                std::printf("[COnlineManager] ONLINE_LINK_CREDENTIAL failed, error code[%d]\n",
                            code);
                CompleteSocialLogin(login, code, Json::Value());
                return;
            }
            const int32_t linkType = ParamInt(answer.params, "credential_type");
            // Type 0 is the one CredentialTypeOf gives for Facebook, so a first Facebook link sets
            // this and a Game Center link, type 14, does not. The log-in step uses it to decide
            // whether to send the first log-in notice.
            login->params["isFirst"] = linkType == 0;
            // The mode is read from the request's own parameters, since both kinds of link come
            // back under the same opcode. After an "error" link the session still has to log in
            // with the new credential, and isLinkParamError marks that log-in.
            if (ParamText(answer.params, "if_exists") == "error") {
                login->params["isLinkParamError"] = true;
                Login(linkType, identity.uid, identity.token, true, SocialStep(), this, login);
                return;
            }
            // Set only when the player agreed to switch accounts. A RelinkSns log-in never sets
            // it, so its alert service and its anonymous account are left as they are.
            const bool reload = ParamBool(login->params, "isNeedReload");
            if (reload)
                socialGame_->RestartAlertService();
            socialGame_->RegisterPushEndpoint(GetCurrentAccountType());
            if (reload)
                socialGame_->ForgetAnonymousAccount();
            // Uses the credential of the account now logged in, so it belongs after the link and
            // the log-in.
            socialGame_->SetStoreCredential(GetCurrentCredential());
            Json::Value outcome(Json::objectValue);
            outcome["isFirst"] = ParamBool(login->params, "isFirst");
            outcome["isNeedReload"] = reload;
            outcome["isReward"] = false;
            CompleteSocialLogin(login, 0, std::move(outcome));
            return;
        }

        case 60:
            if (code != 0) {
                std::printf("[COnlineManager] ONLINE_LOGIN_INGAME failed, error code[%d]\n", code);
                CompleteSocialLogin(login, code, Json::Value());
                return;
            }
            std::printf("[COnlineManager] ONLINE_LOGIN_INGAME logged in with account type %d\n",
                        CredentialTypeOf(network));
            // Three kinds of log-in end here, told apart by the flags: one after a new link, one
            // with an identity the account already had, and, with neither flag set, one after an
            // account switch.
            if (ParamBool(login->params, "isLinkParamError")) {
                if (socialGame_->RestartAlertService() != 0) {
                    socialGame_->DisconnectLobbyGame();
                    socialGame_->ShowConfirm("UI_Network_Error", nullptr);
                    // The caller still hears of it: a screen waiting for
                    // this log-in would otherwise wait for ever.
                    CompleteSocialLogin(login, kAlertRestartFailed, Json::Value());
                    return;
                }
                socialGame_->RegisterPushEndpoint(GetCurrentAccountType());
                // For a first Facebook link the outcome is not reported yet: the answer to the
                // notice comes back to this function and says whether there is a reward.
                if (ParamBool(login->params, "isFirst")) {
                    SendFirstLoginNotice(SocialStep(), this, login);
                    return;
                }
                Json::Value outcome(Json::objectValue);
                outcome["isFirst"] = ParamBool(login->params, "isFirst");
                outcome["isNeedReload"] = ParamBool(login->params, "isNeedReload");
                outcome["isReward"] = false;
                CompleteSocialLogin(login, 0, std::move(outcome));
                return;
            }
            if (ParamBool(login->params, "isSameSNSFedAccount")) {
                CompleteSocialLogin(login, 0, Json::Value(Json::objectValue));
                return;
            }
            // Logged in with the other account after the switch: its social
            // credential takes the anonymous one along.
            LinkCredential(anonymousUser, anonymousPassword, kAnonymousAccount,
                           CredentialTypeOf(network), "relink", SocialStep(), this, login);
            return;

        case 53: {
            // The reward needs a successful answer and a JSON true. A missing member or a number
            // gives none, so no coins are added on a malformed answer.
            const bool reward = code == 0 && answer.response.isObject() &&
                                answer.response["isReward"].isBool() &&
                                answer.response["isReward"].asBool();
            if (code != 0)
                std::printf("[COnlineManager] ONLINE_CHECK_FB_STATE failed, error code[%d]\n",
                            code);
            if (reward)
                socialGame_->AddRewardCoins(1000);
            // The outcome carries the three flags even when the check failed, and the failure code
            // goes with it. The account is linked and logged in by then, so isFirst still holds.
            Json::Value outcome(Json::objectValue);
            outcome["isReward"] = reward;
            outcome["isFirst"] = ParamBool(login->params, "isFirst");
            outcome["isNeedReload"] = ParamBool(login->params, "isNeedReload");
            CompleteSocialLogin(login, code, std::move(outcome));
            return;
        }

        default:
            return;
    }
}

// --- Composite requests ---

int32_t CServerOnlineManager::StartComposite(int32_t opcode, Callback callback, void* userData,
                                             void* extra, Composite** context) {
    // Outer is the request the caller sees. The answers of the inner requests are merged into its
    // response, and its callback runs once, when the composite is complete.
    auto composite = std::make_unique<Composite>();
    composite->outer = std::make_unique<COnlineRequest>();
    composite->outer->SetOpcode(opcode);
    composite->outer->SetCallback(std::move(callback));
    composite->outer->userData = userData;
    composite->outer->extra = extra;
    *context = composite.get();
    // The list takes ownership and the caller's context stays a plain pointer, which serves as the
    // extra of each inner request. The caller must set expected before it sends any of them.
    composites_.push_back(std::move(composite));
    return 0;
}

// Looks the address up without following it, so an answer that arrives after its composite was
// completed, for instance by an earlier failure, finds nothing and is dropped.
CServerOnlineManager::Composite* CServerOnlineManager::OpenComposite(void* extra) const {
    for (const auto& open : composites_) {
        if (open.get() == extra)
            return open.get();
    }
    return nullptr;
}

// Two handlers are needed because a profile answer has two uses: OnCompositeAnswer merges it into
// the rows of the list, while OnSnsFriendsAnswer adds the players to the game's stored social
// friends.
CServerOnlineManager::Callback CServerOnlineManager::CompositeStep(bool snsFriends) {
    if (snsFriends)
        return [this](const COnlineResponse& answer) { OnSnsFriendsAnswer(answer); };
    return [this](const COnlineResponse& answer) { OnCompositeAnswer(answer); };
}

void CServerOnlineManager::CompleteComposite(Composite* composite) {
    auto open = std::find_if(composites_.begin(), composites_.end(),
                             [composite](const auto& item) { return item.get() == composite; });
    if (open == composites_.end())
        return;
    // Moved out and erased before the callback, so a callback may start a new composite. The old
    // one is freed on return, and code that calls this must not touch its composite or outer
    // again.
    std::unique_ptr<Composite> owned = std::move(*open);
    composites_.erase(open);
    owned->outer->SetState(COnlineRequest::kDone);
    owned->outer->Complete();
}

int32_t CServerOnlineManager::GetSnsFriends(Callback callback, void* userData, void* extra) {
    Composite* composite = nullptr;
    StartComposite(90, std::move(callback), userData, extra, &composite);
    // One answer is expected at first; the friend list raises this to two when it leads to a
    // profile request.
    composite->expected = 1;
    SnsGetFriends(kGameCenterNetwork, 0, 0, CompositeStep(true), this, composite);
    return 0;
}

int32_t CServerOnlineManager::GetSocialFriendPage(int32_t page, int32_t pageSize, Callback callback,
                                                  void* userData, void* extra) {
    const std::vector<std::string> friends =
        socialGame_ != nullptr ? socialGame_->SocialFriends() : std::vector<std::string>();
    // Pages count from 1; the positions are worked out in 64 bits so that
    // no page number or size wraps round into the list.
    const int64_t first = static_cast<int64_t>(pageSize) * (static_cast<int64_t>(page) - 1);
    const int64_t size = static_cast<int64_t>(friends.size());
    // A page outside the list is refused here and the callback is not called, so the caller must
    // check the returned code. Page 0 with size 10 gives first -10 and is refused as well.
    if (friends.empty() || pageSize <= 0 || first < 0 || first >= size)
        return kNotOnPage;
    // With 25 friends and a page size of 10, page 3 has first 20 and end min(30, 25) = 25, so it
    // holds 5 friends.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(pageSize) * page, size);
    std::vector<std::string> credentials(friends.begin() + first, friends.begin() + end);
    Composite* composite = nullptr;
    StartComposite(91, std::move(callback), userData, extra, &composite);
    composite->expected = 2;
    // Success is settled now: the list comes from the device and the two answers only add details.
    // If either fails, the rows simply lack those details.
    composite->outer->result = 0;
    Json::Value& list = composite->outer->response["FriendList"];
    list = Json::Value(Json::objectValue);
    // One row per friend exists before any request is sent, because the merge step fills in
    // existing rows and adds none.
    for (const std::string& credential : credentials)
        list[credential]["Credential"] = credential;
    RequestUserProfiles(credentials, CompositeStep(false), this, composite);
    SnsGetUserData(kGameCenterNetwork, credentials, CompositeStep(false), this, composite);
    return 0;
}

int32_t CServerOnlineManager::GetFriendPage(int32_t offset, int32_t limit, Callback callback,
                                            void* userData, void* extra) {
    Composite* composite = nullptr;
    StartComposite(93, std::move(callback), userData, extra, &composite);
    // Only the list itself is counted here. Its answer adds one for each detail request it leads
    // to.
    composite->expected = 1;
    GetFriendList(offset, limit, CompositeStep(false), this, composite);
    return 0;
}

int32_t CServerOnlineManager::RequestFriendRequestList(Callback callback, void* userData,
                                                       void* extra) {
    return Queue(69, COnlineRequest::kFederation, Json::Value(Json::objectValue),
                 std::move(callback), userData, extra);
}

int32_t CServerOnlineManager::GetInboxAndRequests(Callback callback, void* userData, void* extra) {
    Composite* composite = nullptr;
    StartComposite(94, std::move(callback), userData, extra, &composite);
    // Both lists are counted before either is requested, so the first answer cannot pass for the
    // last. Their senders' profiles are added to the count as the lists arrive.
    composite->expected = 2;
    GetInboxMessages(CompositeStep(false), this, composite);
    RequestFriendRequestList(CompositeStep(false), this, composite);
    return 0;
}

int32_t CServerOnlineManager::GetLeaderboard(Callback callback, void* userData, void* extra) {
    Composite* composite = nullptr;
    StartComposite(95, std::move(callback), userData, extra, &composite);
    composite->expected = 1;
    RequestLeaderboardPage(CompositeStep(false), this, composite);
    return 0;
}

void CServerOnlineManager::OnCompositeAnswer(const COnlineResponse& answer) {
    Composite* composite = OpenComposite(answer.extra);
    if (composite == nullptr)
        return;
    const int32_t opcode = answer.opcode;
    // An answer of another kind returns before it is counted, so it cannot complete the composite
    // early.
    if (opcode != 10 && opcode != 19 && opcode != 20 && opcode != 65 && opcode != 69 &&
        opcode != 71 && opcode != 80)
        return;
    ++composite->received;
    COnlineRequest& outer = *composite->outer;
    // Worked out before the switch, so it holds only for branches that send nothing more. A branch
    // that raises expected must compare the two counts again.
    const bool last = composite->received == composite->expected;
    const int32_t code = answer.result;

    switch (opcode) {
        case 10: {
            outer.result = code;
            if (code != 0) {
                CompleteComposite(composite);
                return;
            }
            outer.response = answer.response;
            // An answer without a proper list is passed on unchanged with its success code; the
            // caller has to cope with the missing list.
            if (!HasMember(outer.response, "LeaderBordList") ||
                !outer.response["LeaderBordList"].isArray()) {
                CompleteComposite(composite);
                return;
            }
            // A reference into the outer response: the rows are edited in place, after the whole
            // answer was copied there.
            Json::Value& entries = outer.response["LeaderBordList"];
            std::string own;
            std::vector<std::string> gameFriends;
            std::vector<std::string> socialFriends;
            // Without the game's side own stays empty and both friend lists too, so no name is
            // replaced and IsFriend is false in each row.
            if (socialGame_ != nullptr) {
                std::string user;
                std::string password;
                socialGame_->AnonymousAccount(&user, &password, &own);
                gameFriends = socialGame_->GameFriends();
                socialFriends = socialGame_->SocialFriends();
            }
            for (Json::Value& entry : entries) {
                if (!entry.isObject())
                    continue;
                const std::string credential =
                    entry["Credential"].isString() ? entry["Credential"].asString() : "";
                // The player's own row shows the current display name in place of the one in the
                // answer. The test for an empty own keeps rows without a credential from matching
                // it.
                if (!own.empty() && credential == own)
                    entry["Username"] = GetDisplayName();
                entry["IsFriend"] =
                    Contains(gameFriends, credential) || Contains(socialFriends, credential);
            }
            CompleteComposite(composite);
            return;
        }

        case 71: {
            outer.result = code;
            if (code != 0) {
                CompleteComposite(composite);
                return;
            }
            outer.response = answer.response;
            std::vector<std::string> all;
            std::vector<std::string> facebook;
            std::vector<std::string> gameCenter;
            // Details from a social network are asked only while the player is logged in to it.
            // Other friends keep the rows they have and still get their game profile.
            const bool facebookIn =
                socialGame_ != nullptr && socialGame_->Identity(kFacebookNetwork).loggedIn;
            const bool gameCenterIn =
                socialGame_ != nullptr && socialGame_->Identity(kGameCenterNetwork).loggedIn;
            const Json::Value& list = answer.response.isObject() ? answer.response["FriendList"]
                                                                 : Json::Value::nullSingleton();
            if (list.isObject()) {
                for (const std::string& credential : list.getMemberNames()) {
                    all.push_back(credential);
                    const std::string type = CredentialType(credential);
                    if (type == "facebook" && facebookIn)
                        facebook.push_back(credential);
                    else if (type == "gamecenter" && gameCenterIn)
                        gameCenter.push_back(credential);
                }
            }
            // With 3 friends, one of them on Facebook and Facebook logged in, expected goes from 1
            // to 3: one request for the profiles and one for the Facebook data.
            if (!all.empty()) {
                ++composite->expected;
                RequestUserProfiles(all, CompositeStep(false), this, composite);
            }
            if (!facebook.empty()) {
                ++composite->expected;
                SnsGetUserData(kFacebookNetwork, facebook, CompositeStep(false), this, composite);
            }
            if (!gameCenter.empty()) {
                ++composite->expected;
                SnsGetUserData(kGameCenterNetwork, gameCenter, CompositeStep(false), this,
                               composite);
            }
            // The counts are compared afresh, since expected may have grown above. They are equal
            // only when nothing more was requested, as for an empty friend list.
            if (composite->received == composite->expected)
                CompleteComposite(composite);
            return;
        }

        case 20:
        case 80: {
            const Json::Value& users =
                answer.response.isObject() ? answer.response["User"] : Json::Value::nullSingleton();
            // A failed or malformed detail answer is not reported: the list stays as it is, the
            // answer still counts, and the composite can complete.
            if (code == 0 && users.isObject() && HasMember(outer.response, "FriendList") &&
                outer.response["FriendList"].isObject()) {
                Json::Value& friends = outer.response["FriendList"];
                for (const std::string& credential : users.getMemberNames()) {
                    const Json::Value& user = users[credential];
                    // Only friends already in the list are filled in, so a player the answer names
                    // besides them gains no row.
                    if (!friends.isMember(credential) || user.isNull() || !user.isObject())
                        continue;
                    Json::Value& entry = friends[credential];
                    if (!entry.isObject())
                        entry = Json::Value(Json::objectValue);
                    // The two answers may come in either order because they write different
                    // members: the game profile gives the five named here and the social network
                    // only SnsUsername. A member missing from the answer leaves the row's old
                    // value.
                    if (opcode == 20) {
                        for (const char* key :
                             {"Username", "Achivment", "Xp", "Chapter", "Credential"}) {
                            if (user.isMember(key))
                                entry[key] = user[key];
                        }
                    } else if (user.isMember("SnsUsername")) {
                        entry["SnsUsername"] = user["SnsUsername"];
                    }
                }
            }
            if (last)
                CompleteComposite(composite);
            return;
        }

        case 65:
        case 69: {
            const char* member = opcode == 65 ? "MessageList" : "FriendRequestList";
            // The first failure of the two lists is the one reported.
            if (outer.result == 0)
                outer.result = code;
            // A failed list adds no requests, so last still holds here. The other list is kept and
            // shown even though the result reports the failure.
            if (code != 0) {
                if (last)
                    CompleteComposite(composite);
                return;
            }
            const Json::Value& list =
                answer.response.isObject() ? answer.response[member] : Json::Value::nullSingleton();
            // Made an object only once: the second list must be added beside the first and not
            // replace it.
            if (!outer.response.isObject())
                outer.response = Json::Value(Json::objectValue);
            outer.response[member] = list;
            if (list.isObject() || list.isArray()) {
                for (const Json::Value& message : list) {
                    const Json::Value& sender =
                        message.isObject() ? message["MessageSenderId"] : Json::Value();
                    // Counted per message, not per sender: two messages from one player make two
                    // requests. With 3 inbox messages, expected goes from 2 to 5, and the
                    // composite waits for the other list and three profiles.
                    ++composite->expected;
                    // A message without a sender text still sends its request, with an empty text,
                    // so the count raised above is matched by an answer.
                    RequestUserProfile(sender.isString() ? sender.asString() : std::string(),
                                       CompositeStep(false), this, composite);
                }
            }
            if (composite->received == composite->expected)
                CompleteComposite(composite);
            return;
        }

        case 19: {
            const Json::Value& user =
                answer.response.isObject() ? answer.response["User"] : Json::Value::nullSingleton();
            if (code == 0 && user.isObject() && outer.response.isObject()) {
                const std::string sender =
                    user["Credential"].isString() ? user["Credential"].asString() : "";
                // The same player may appear in both lists and several times in each, so one
                // profile names all the matching rows. A list that has not arrived yet is skipped;
                // its own messages bring their own profile requests.
                for (const char* member : {"MessageList", "FriendRequestList"}) {
                    if (!HasMember(outer.response, member))
                        continue;
                    Json::Value& list = outer.response[member];
                    if (!list.isObject() && !list.isArray())
                        continue;
                    for (Json::Value& message : list) {
                        if (message.isObject() && message["MessageSenderId"].isString() &&
                            message["MessageSenderId"].asString() == sender)
                            message["Username"] = user["Username"];
                    }
                }
            }
            if (last)
                CompleteComposite(composite);
            return;
        }
    }
}

void CServerOnlineManager::OnSnsFriendsAnswer(const COnlineResponse& answer) {
    Composite* composite = OpenComposite(answer.extra);
    if (composite == nullptr)
        return;
    // Each answer that reaches an open composite counts, and the opcode is looked at afterwards.
    ++composite->received;
    COnlineRequest& outer = *composite->outer;
    const int32_t code = answer.result;
    if (answer.opcode == 79) {
        outer.result = code;
        if (code != 0) {
            CompleteComposite(composite);
            return;
        }
        outer.response = answer.response;
        const Json::Value& list = answer.response.isObject() ? answer.response["FriendList"]
                                                             : Json::Value::nullSingleton();
        if (list.isObject()) {
            // The list answer was the first of one; this makes it the first of two, so the
            // composite stays open until the profiles arrive. A list that is not an object adds
            // nothing and completes below.
            ++composite->expected;
            RequestUserProfiles(list.getMemberNames(), CompositeStep(true), this, composite);
        }
        if (composite->received == composite->expected)
            CompleteComposite(composite);
        return;
    }
    if (answer.opcode != 20)
        return;
    const Json::Value& users =
        answer.response.isObject() ? answer.response["User"] : Json::Value::nullSingleton();
    if (code == 0 && users.isObject() && socialGame_ != nullptr) {
        // Only the Game Center friends asked about join the list: a profile
        // answer that also holds other players would make them Game Center
        // friends, and their rows would show twice.
        const Json::Value& asked = HasMember(outer.response, "FriendList")
                                       ? outer.response["FriendList"]
                                       : Json::Value::nullSingleton();
        // Starts from the stored friends and only adds to them: a friend missing from this answer
        // is kept, and one already stored is not added twice.
        std::vector<std::string> friends = socialGame_->SocialFriends();
        for (const std::string& credential : users.getMemberNames()) {
            const Json::Value& user = users[credential];
            if (asked.isObject() && asked.isMember(credential) && user.isObject() &&
                user.isMember("Username") && !Contains(friends, credential))
                friends.push_back(credential);
        }
        socialGame_->SaveSocialFriends(friends);
    }
    if (composite->received == composite->expected) {
        // The result reported is that of the profile answer. If it fails, the caller gets its
        // code, with the friend list from the first answer still in the response.
        outer.result = code;
        CompleteComposite(composite);
    }
}
