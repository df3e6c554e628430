/*
 * Serves one network's requests through the KQWT web components: a public method makes the
 * component it needs, sends a web function and returns, and the outcome arrives later in one of
 * the OnRequest callbacks. Those callbacks carry a function number and no request, so the handlers
 * look up the facade's current request, check its network and type, and write the results and the
 * final state into it. A request may need several round trips and stays running between them.
 * update() has to be called repeatedly, because it drives the login component and turns time-outs
 * into failures. Before function 1 has succeeded, a failure counts as a failed configuration.
 */
#include "KQSocialLib/KQLiveKQSocialLib.h"

#include <mutex>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSRequestState.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "kqwebtools/codec.h"

namespace sociallib {

namespace {

constexpr int32_t kNet = CLIENT_SNS_KQLIVE;
constexpr const char* kPrefix = "KQLiveKQSocialLib:ERROR: ";
constexpr const char* kNotLoggedIn = "KQLiveKQSocialLib:ERROR: User is not currently logged in.";
// The clock moves in whole seconds, so the real wait is a little under this: armed at 100.9 s the
// deadline is 115000, reached at 115.0 s, 14.1 s later.
constexpr uint64_t kAvatarWaitMs = 15000;

// Held while gInstance is read or replaced; it covers neither the instance's members nor the
// settings below.
std::mutex gInstanceLock;
KQLiveKQSocialLib* gInstance = nullptr;
bool gFactoryFails = false;
std::string gBaseUrl;
std::string gLoginD;

// The facade's current request of whatever network, or null. Callers that write to it check the
// network first, directly or through IsCurrent.
SNSRequestState* Current() {
    return ClientSNSInterface::getInstance()->getCurrentRequestState();
}

// A true answer also proves that Current() is not null, and the handlers rely on that when they
// dereference it without another test.
bool IsCurrent(int32_t type) {
    SNSRequestState* request = Current();
    return request != nullptr && request->m_network == kNet && request->m_requestType == type;
}

// Ends the current request as done when its type is listed. An answer that meets a request of
// another type or network changes nothing here.
void Finish(std::initializer_list<int32_t> types) {
    SNSRequestState* request = Current();
    if (request == nullptr || request->m_network != kNet)
        return;
    for (int32_t type : types)
        if (request->m_requestType == type) {
            request->m_state = SNS_REQUEST_STATE_DONE;
            return;
        }
}

// Constructing a std::string from a null pointer is undefined, so component texts that may be null
// pass through here.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// The identifier of a USER_DATA request: its first id.
std::string RequestedUser(SNSRequestState& request) {
    // Rewinds on every call because one USER_DATA request is read several times: in onUserInfo,
    // then again in onAvatar or onPicture. Two integers come before the list of ids and are
    // skipped.
    request.rewindAndReadInt();
    request.readInt();
    const std::vector<std::string> ids = request.readStringList();
    return ids.empty() ? std::string() : ids.front();
}

// Builds the field map of a user answer. The requested id fills both "id" and "name"; the
// service's own user name goes to "username".
std::map<std::string, std::string> UserFields(const std::string& id, const KQWTUser& user) {
    std::map<std::string, std::string> fields;
    auto put = [&](const char* key, const char* value) {
        // Null and empty values get no entry, so a reader sees an absent field and not an empty
        // one.
        if (value != nullptr && value[0] != '\0')
            fields.emplace(key, value);
    };
    fields.emplace("id", id);
    fields.emplace("name", id);
    fields.emplace("gender", user.IsInfoFemale() ? "f" : "m");
    put("username", user.GetInfoUserName());
    put("email", user.GetInfoEmail());
    put("country", user.GetInfoCountry());
    put("imageChangeTimeStr", user.GetAvatarTime());
    char number[64];
    // Six decimals are written, so 4.5 becomes "4.500000"; a text longer than 63 characters is cut
    // by snprintf.
    snprintf(number, sizeof number, "%f", user.GetInfoReputation());
    fields.emplace("reputation", number);
    put("first_name", user.GetInfoFirstName());
    put("last_name", user.GetInfoLastName());
    put("birthday", user.GetInfoBirthday());
    fields.emplace("totalTrophy", std::to_string(user.GetInfoTotalTrophy()));
    put("picture", user.GetOtherAvatarUrl());
    return fields;
}

}  // namespace

// ---------------------------------------------------------------- instance

KQLiveKQSocialLib* KQLiveKQSocialLib::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (gInstance == nullptr) {
        gInstance = new KQLiveKQSocialLib();
        // Registered under the same lock that creates it, so no other caller of getInstance
        // receives an instance the components have not been told of.
        KQWTWebComponent::SetLibrary(gInstance);
    }
    return gInstance;
}

void KQLiveKQSocialLib::destroyInstanceForTesting() {
    KQLiveKQSocialLib* gone = nullptr;
    {
        // The lock covers just the pointer swap. The mutex is not recursive, so deleting under it
        // would deadlock if anything in the destruction called getInstance.
        std::lock_guard<std::mutex> lock(gInstanceLock);
        gone = gInstance;
        gInstance = nullptr;
    }
    // Has to come before the delete, or the component layer would be left holding a pointer to a
    // destroyed object.
    KQWTWebComponent::SetLibrary(nullptr);
    delete gone;
}

void KQLiveKQSocialLib::setComponentFactoryFailsForTesting(bool fails) {
    // Components that already exist stay in their slots; the switch affects later creations.
    gFactoryFails = fails;
}

void KQLiveKQSocialLib::setConfigServerBaseUrl(const std::string& url) {
    // Read when createServerConfig makes the component. A configuration component that already
    // exists is not given the new address, so this is to be set before the first
    // requestServerConfig.
    gBaseUrl = url;
}

std::string KQLiveKQSocialLib::configServerBaseUrl() {
    return gBaseUrl;
}

void KQLiveKQSocialLib::setLoginDText(const std::string& text) {
    // Read at each login(), so a change takes effect with the next one.
    gLoginD = text;
}

KQLiveKQSocialLib::KQLiveKQSocialLib() = default;
KQLiveKQSocialLib::~KQLiveKQSocialLib() = default;

// Codes -2 and 41 are set by this class, for a failed transport and a time-out; the others come in
// through OnRequestError. An unlisted code is shown as its number, so 12 ends the default text
// with "12".
std::string KQLiveKQSocialLib::getErrorString(int code) {
    switch (code) {
    case -2: return "Connection failed.";
    case 27: return "No response from server.";
    case 41: return "Timeout.";
    case 46: return "No username.";
    case 47: return "No password.";
    case 49: return "Invalid username or password.";
    case 67: return "Username doesn't exist.";
    case 16398: return "Too many players.";
    case 16464: return "Same account login.";
    default: return "No error string avaliable, lookup by error code: " + std::to_string(code);
    }
}

std::string KQLiveKQSocialLib::getServerVersionNumber() {
    SocialLibLog(0, 3, "%s",
                 "[KQLiveKQSocialLib] load config - KQLiveKQSocialLib::getServerVersionNumber() \n");
    // Stays the answer when the resource cannot be read, is empty or has no "GameVer" key. If the
    // key comes up more than once, the last value wins.
    std::string result = "1.0.0";
    std::string text;
    if (!KQWTServerConfig::ReadResource(KQWTServerConfig::kOconfFile, text) || text.empty()) {
        SocialLibLog(0, 3, "%s", "[KQLiveKQSocialLib] load config - oconf.bar not found \n");
        return result;
    }
    for (const auto& [key, value] : ReadKQWTKeyValueLines(text))
        if (key == "GameVer")
            result = value;
    return result;
}

// A component made into its slot, unless a test makes creation fail.
template <typename T, typename... Args>
static void MakeComponent(std::unique_ptr<T>& slot, Args&&... args) {
    // When creation is made to fail, the slot keeps what it had, normally null. That is why
    // callers test the slot a second time after calling a creator.
    if (!gFactoryFails)
        slot = std::make_unique<T>(std::forward<Args>(args)...);
}

void KQLiveKQSocialLib::createServerConfig() {
    MakeComponent(m_pKQVirelaySereverConfig, gBaseUrl.c_str(), getServerVersionNumber().c_str(), 0);
}
void KQLiveKQSocialLib::createLogin() { MakeComponent(m_cLogin); }
void KQLiveKQSocialLib::createUser() { MakeComponent(m_cUser); }
void KQLiveKQSocialLib::createUserFriend() { MakeComponent(m_cUserFriend); }
void KQLiveKQSocialLib::createMessage() { MakeComponent(m_cMessage); }
void KQLiveKQSocialLib::createLeaderboard() { MakeComponent(m_cLeaderboard); }

// Only a request of this network is finished by its outcomes: a request
// of another network may be current while a keep-alive is answered.
SNSRequestState* KQLiveKQSocialLib::currentOwn() {
    SNSRequestState* request = Current();
    return request != nullptr && request->m_network == kNet ? request : nullptr;
}

// Ends this network's current request as an error with the given text, and does nothing when there
// is none. Without withCode, m_intResult keeps its value; with it, the last recorded error code
// replaces it.
void KQLiveKQSocialLib::failCurrent(const std::string& text, bool withCode) {
    SNSRequestState* request = currentOwn();
    if (request == nullptr)
        return;
    request->m_resultString = text;
    request->m_responseKind = SNS_RESPONSE_TEXT;
    request->m_state = SNS_REQUEST_STATE_ERROR;
    if (withCode)
        request->m_intResult = m_lastErrorCode;
}

// ---------------------------------------------------------------- session

bool KQLiveKQSocialLib::requestServerConfig() {
    if (!m_pKQVirelaySereverConfig)
        createServerConfig();
    if (!m_pKQVirelaySereverConfig) {
        failCurrent("m_pKQVirelaySereverConfig in null");
        return false;
    }
    // The call requires this output, but its value is not used; the method answers with the call's
    // return value alone.
    int32_t result = 0;
    return m_pKQVirelaySereverConfig->GetWebConfig(result);
}

bool KQLiveKQSocialLib::login() {
    // All four components are made before the login is sent, because the answer, function 15,
    // hands the user name to the friend and message components only if they exist by then. A
    // missing login component is the one that fails the request here.
    if (!m_cLogin)
        createLogin();
    if (!m_cUser)
        createUser();
    if (!m_cUserFriend)
        createUserFriend();
    if (!m_cMessage)
        createMessage();
    if (!m_cLogin) {
        // Failed with its text rather than left running for ever.
        failCurrent("m_cLogin in null");
        return false;
    }
    return m_cLogin->SendLogin(m_userName, m_password, "", 1, gLoginD, "EN", true, "");
}

bool KQLiveKQSocialLib::registerUser() {
    if (!m_cLogin)
        createLogin();
    if (!m_cLogin)
        return false;
    // An empty email or country is passed as null, not as an empty text. False with no login
    // component leaves the current request as it was, so the caller learns of it from the return
    // value.
    return m_cLogin->sendRegister(m_userName.c_str(), m_password.c_str(),
                                  m_email.empty() ? nullptr : m_email.c_str(),
                                  m_country.empty() ? nullptr : m_country.c_str(), m_emailFlag,
                                  nullptr, true, nullptr, true);
}

bool KQLiveKQSocialLib::requestAPNSInfo() {
    if (!m_cLogin)
        createLogin();
    if (!m_cLogin)
        return false;
    return m_cLogin->SendGetAPNSInfo(0);
}

void KQLiveKQSocialLib::logout() {
    // While logged in, the request stays running until function 17 is answered. Otherwise it fails
    // at once, with the last recorded error code in m_intResult.
    if (m_cLogin && m_cLogin->IsLoggedIn()) {
        m_cLogin->SendLogout();
        return;
    }
    failCurrent(kNotLoggedIn, true);
}

void KQLiveKQSocialLib::closeSession(bool force) {
    // force sends the logout even when nobody is logged in, but a login component must still
    // exist. The two operation markers are set in either case.
    if ((force || (m_cLogin && m_cLogin->IsLoggedIn())) && m_cLogin)
        m_cLogin->SendLogout();
    m_currentOperation = 4;
    m_nextOperation = 4;
}

bool KQLiveKQSocialLib::isLoggedIn() const {
    return m_cLogin && m_cLogin->IsLoggedIn();
}

void KQLiveKQSocialLib::sendAppleUserInfo() {
    // Function 115 answers this report and ends the INIT or LOGIN that was left running for it.
    if (!m_cUser)
        createUser();
    if (!m_cUser)
        return;
    m_cUser->sendAppleUserInfo(m_deviceAddress.c_str(), m_deviceText.c_str(), m_freeVersion,
                               m_deviceLanguage.c_str());
}

// ---------------------------------------------------------------- driver

void KQLiveKQSocialLib::update() {
    if (m_cLogin)
        m_cLogin->Update();
    KQWTManager* manager = KQWTManager::GetInstance();
    const int32_t function = manager->GetTimedOutFunction();
    // -1 means nothing timed out. The network is compared because a timed-out function may belong
    // to another network's request.
    if (function != -1 && manager->GetRequestNetwork() == kNet) {
        // A saved configuration gets the first chance to stand in for the missing answer; the
        // time-out is reported when there is no configuration component or it declines.
        if (!(m_pKQVirelaySereverConfig && m_pKQVirelaySereverConfig->UseSavedConfig(function)))
            OnRequestTimeout(function);
    }
    // 0 means that no wait is armed. Successes and failures alike reset the deadline, so it
    // expires only when no outcome at all has come in since requestMyAvatar.
    if (m_avatarDeadline != 0 && SocialLibGetTimeMs() >= m_avatarDeadline) {
        SNSRequestState* request = Current();
        if (request != nullptr && request->m_network == kNet &&
            request->m_requestType == SNS_REQUEST_TYPE_AVATAR &&
            request->m_state == SNS_REQUEST_STATE_RUNNING) {
            request->m_state = SNS_REQUEST_STATE_ERROR;
            request->m_resultString = std::string(kPrefix) + "Avatar request timed out.";
            m_avatarDeadline = 0;
        }
    }
}

// Built from the last recorded code: 41 gives "KQLiveKQSocialLib:ERROR: Timeout."
std::string KQLiveKQSocialLib::failureText() const {
    return kPrefix + getErrorString(m_lastErrorCode);
}

// Takes both text and number from m_lastErrorCode, so the caller must store the code before
// calling.
void KQLiveKQSocialLib::reportOnCurrent() {
    SNSRequestState* request = currentOwn();
    if (request == nullptr)
        return;
    request->m_resultString = failureText();
    request->m_responseKind = SNS_RESPONSE_TEXT;
    request->m_state = SNS_REQUEST_STATE_ERROR;
    request->m_intResult = m_lastErrorCode;
}

void KQLiveKQSocialLib::OnRequestFailed() {
    // A transport failure names neither a function nor a server code, so fixed values are
    // recorded: -2 reads "Connection failed."
    m_lastErrorCode = -2;
    m_lastFunction = -1;
    m_avatarDeadline = 0;
    if (currentOwn() != nullptr) {
        reportOnCurrent();
        return;
    }
    // With no request of this network to blame, a failure after configuration is dropped. Before
    // it, an INIT error is added to the facade so that the game still hears of it.
    if (m_configured)
        return;
    ClientSNSInterface::getInstance()->addErrorRequest(
        kNet, SNS_REQUEST_TYPE_INIT,
        std::string(kPrefix) + "ServerConfig failed! Because: " + getErrorString(m_lastErrorCode));
}

// Names the running request a send belongs to, or -1 for none. OnAnswerDelivered compares such an
// id with the current request, so a late answer does not fail a request that started after it.
int32_t KQLiveKQSocialLib::SendingRequestId(int32_t function) {
    // The keep-alive is the session's, not the request's that happens to run.
    if (function == 16)
        return -1;
    SNSRequestState* request = currentOwn();
    return request != nullptr && request->m_state == SNS_REQUEST_STATE_RUNNING ? request->m_requestId
                                                                              : -1;
}

// An answer that finished nothing (another function's answer, "606", an
// unknown status, a success that the table ignores, a failure ignored once
// configured) would leave its request running with the transport idle, and
// every later request of every network queued behind it: it fails as the
// transport failing would.
void KQLiveKQSocialLib::OnAnswerDelivered(int32_t requestId) {
    // Meant for after the handlers have run and with no follow-up send under way: onUserInfo and
    // onAvatar leave their request running on purpose while the next answer is awaited, and a call
    // at that point would fail it.
    SNSRequestState* request = currentOwn();
    if (request == nullptr || request->m_requestId != requestId ||
        request->m_state != SNS_REQUEST_STATE_RUNNING)
        return;
    SocialLibLog(0, 3, "%s", "KQLiveKQSocialLib: an answer left its request running; failed");
    OnRequestFailed();
}

void KQLiveKQSocialLib::OnRequestTimeout(int32_t function) {
    reportFailure(function, 41);
}

void KQLiveKQSocialLib::OnRequestError(int32_t function, int32_t code) {
    reportFailure(function, code);
}

// A time-out or an error answer: once configured, the keep-alive's and the
// device report's are ignored; before, the configuration has failed.
void KQLiveKQSocialLib::reportFailure(int32_t function, int32_t code) {
    // Stored first, because both failConfiguration and reportOnCurrent build their text from this
    // code.
    m_lastErrorCode = code;
    m_lastFunction = function;
    m_avatarDeadline = 0;
    if (!m_configured) {
        failConfiguration();
        return;
    }
    // An ignored 115 leaves its INIT or LOGIN running. After an error answer, OnAnswerDelivered
    // then ends that request with code -2, not with the code recorded here.
    if (function != 16 && function != 115)
        reportOnCurrent();
}

void KQLiveKQSocialLib::failConfiguration() {
    const std::string text =
        std::string(kPrefix) + "ServerConfig failed! Because: " + getErrorString(m_lastErrorCode);
    // The INIT that asked for the configuration is finished with the
    // failure; left running, it would hold the queue for ever.
    if (IsCurrent(SNS_REQUEST_TYPE_INIT)) {
        failCurrent(text, true);
        return;
    }
    // Reached when the failure comes while no INIT of this network is current; the facade gets a
    // separate INIT error instead.
    ClientSNSInterface::getInstance()->addErrorRequest(kNet, SNS_REQUEST_TYPE_INIT, text);
}

void KQLiveKQSocialLib::OnRequestSuccess(int32_t function, const char*, int32_t) {
    // A keep-alive success does not wipe the last error, so a later failCurrent with its code
    // still reports the failure that came before.
    if (function != 16) {
        m_lastErrorCode = 0;
        m_lastFunction = function;
    }
    m_avatarDeadline = 0;
    switch (function) {
    case 1:
        // Set before the device report is sent, so that a failure of the report is not taken for a
        // failed configuration.
        m_configured = true;
        ClientSNSInterface::getInstance()->setSNSInitialized(kNet);
        // Without a device text INIT ends here; with one it stays running until function 115 is
        // answered.
        if (m_deviceText.empty())
            Finish({SNS_REQUEST_TYPE_INIT});
        else
            sendAppleUserInfo();
        break;
    case 15: {
        if (!IsCurrent(SNS_REQUEST_TYPE_LOGIN))
            break;
        if (!m_cLogin) {
            failCurrent("m_cLogin in null");
            break;
        }
        // Cut to 99 bytes; the shortened name is what the user, friend and message components
        // receive and what awardTrophy checks.
        m_serviceUserName = Text(m_cLogin->GetUserName()).substr(0, 99);
        m_gameId = static_cast<int32_t>(m_cLogin->GetGameId());
        if (m_cUserFriend)
            m_cUserFriend->SetUserName(m_serviceUserName.c_str());
        if (!m_cUser)
            createUser();
        if (!m_cUser) {
            failCurrent("m_cUser in null");
            break;
        }
        m_cUser->SetUserName(m_serviceUserName.c_str());
        if (m_cMessage) {
            m_cMessage->SetUserName(m_serviceUserName.c_str());
            m_cMessage->SetGameId(m_gameId);
        }
        // The login is finished here or, when a device report goes out, by function 115. The type
        // check at the top of this case guarantees that Current() is not null.
        if (m_deviceText.empty())
            Current()->m_state = SNS_REQUEST_STATE_DONE;
        else
            sendAppleUserInfo();
        break;
    }
    case 17: Finish({SNS_REQUEST_TYPE_LOGOUT}); break;
    case 52: Finish({SNS_REQUEST_TYPE_RETREIVE_PASSWORD}); break;
    case 53: onCountry(); break;
    case 59: Finish({SNS_REQUEST_TYPE_ADD_FRIEND}); break;
    case 61: onFriendList(); break;
    case 70: onAvatar(); break;
    // Messages and game requests share one web function, so either type may be waiting for this
    // answer.
    case 77: Finish({SNS_REQUEST_TYPE_SEND_MESSAGE_TO, SNS_REQUEST_TYPE_GAME_REQUEST}); break;
    case 81: onUserInfo(); break;
    case 85: Finish({SNS_REQUEST_TYPE_GOT_ACHIEVEMENT}); break;
    case 101: onPicture(); break;
    case 110: Finish({SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE}); break;
    case 111: onRows(); break;
    case 115: Finish({SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_TYPE_INIT}); break;
    case 128: Finish({SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG}); break;
    default: break;
    }
}

// ---------------------------------------------------------------- social data

void KQLiveKQSocialLib::answerUserName() {
    // NAME and UID have the same answer, read from the login component without sending anything;
    // the component is made if it is missing.
    if (!IsCurrent(SNS_REQUEST_TYPE_NAME) && !IsCurrent(SNS_REQUEST_TYPE_UID))
        return;
    if (!m_cLogin)
        createLogin();
    if (!m_cLogin) {
        failCurrent("m_cLogin in null");
        return;
    }
    SNSRequestState* request = Current();
    request->m_resultString = m_cLogin->GetN();
    request->m_state = SNS_REQUEST_STATE_DONE;
}

// Makes the component if missing, or fails the request and returns from the enclosing method, so
// the code after it may dereference the member. `failure` is the value to return and is left blank
// in void methods.
#define KQLIVE_NEED(member, creator, text, failure) \
    if (!member)                                    \
        creator();                                  \
    if (!member) {                                  \
        failCurrent(text);                          \
        return failure;                             \
    }

void KQLiveKQSocialLib::requestUserInfo(const std::string& user) {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", )
    m_cUser->sendGetUserInfo(user.c_str(), false);
}

void KQLiveKQSocialLib::requestUserAvatar(const std::string& user) {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", )
    m_cUser->sendGetUserAvatar(user.c_str(), false);
}

void KQLiveKQSocialLib::requestMyAvatar() {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", )
    if (!m_cLogin) {
        failCurrent("m_cLogin in null");
        return;
    }
    // Armed before the send: if an outcome came back during the call, its reset to 0 would
    // otherwise be overwritten by a new deadline.
    m_avatarDeadline = SocialLibGetTimeMs() + kAvatarWaitMs;
    m_cUser->sendGetUserAvatar(m_cLogin->GetN().c_str(), false);
}

bool KQLiveKQSocialLib::getCountry(const char* user, const char* n, bool nf) {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", false)
    return m_cUser->sendGetCountry(user, n, nf);
}

bool KQLiveKQSocialLib::setUserState(int state) {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", false)
    return m_cUser->sendSetUserState(state);
}

bool KQLiveKQSocialLib::postOnMyWall(const char* message) {
    KQLIVE_NEED(m_cUser, createUser, "m_cUser in null", false)
    return m_cUser->sendPostOnMyWall(message);
}

void KQLiveKQSocialLib::retrievePassword() {
    if (!m_cUser)
        createUser();
    // No text is set on this path; the request is left as it was. When the send goes out, the
    // answer to function 52 ends it.
    if (!m_cUser)
        return;
    m_cUser->sendRetrievalPassword(m_userName.c_str());
}

bool KQLiveKQSocialLib::awardTrophy(int trophy) {
    // The achievement request is done before anything is sent, so neither a false return nor the
    // way the send turns out decides its result.
    if (IsCurrent(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT))
        Current()->m_state = SNS_REQUEST_STATE_DONE;
    // Both the name given for login and the name the service returned must be known; "..." counts
    // as no name.
    if (m_userName.empty() || m_userName == "..." || m_serviceUserName.empty() ||
        m_serviceUserName == "...")
        return false;
    if (!m_cUser)
        return false;
    return m_cUser->sendAwardTrophy(&trophy, 1);
}

bool KQLiveKQSocialLib::getFriends(int start, int count, bool withAvatar) {
    KQLIVE_NEED(m_cUserFriend, createUserFriend, "m_cUserFriend in null", false)
    return m_cUserFriend->sendGetUserFriends(start, count, false, withAvatar);
}

bool KQLiveKQSocialLib::getFriendsWithPlayState(int start, int count, bool withAvatar) {
    KQLIVE_NEED(m_cUserFriend, createUserFriend, "m_cUserFriend in null", false)
    return m_cUserFriend->sendGetUserFriends(start, count, true, withAvatar);
}

bool KQLiveKQSocialLib::addFriend(const char* friendName) {
    KQLIVE_NEED(m_cUserFriend, createUserFriend, "m_cUserFriend in null", false)
    return m_cUserFriend->sendAddUserFriend(friendName, nullptr, false);
}

bool KQLiveKQSocialLib::getLeaderboardRows(int leaderboard, int start, int count, int t,
                                           bool withTexts) {
    KQLIVE_NEED(m_cLeaderboard, createLeaderboard, "m_cLeaderboard in null", false)
    if (!m_cLogin) {
        failCurrent(kNotLoggedIn, true);
        return false;
    }
    // Set before each request because the component outlives a login, and the user may have
    // changed since the last use.
    m_cLeaderboard->SetUserName(m_cLogin->GetUserName());
    // Raised to 0 before the end is computed, so the full count is kept: start -5 with count 10
    // asks for 0 to 10, and start 20 with count 10 for 20 to 30.
    if (start < 0)
        start = 0;
    return m_cLeaderboard->sendRankGet(leaderboard, start, start + count, t, withTexts, false);
}

void KQLiveKQSocialLib::postLeaderboardScore(int leaderboard, int score) {
    if (!m_cLogin) {
        failCurrent(kNotLoggedIn, true);
        return;
    }
    if (!m_cLeaderboard)
        createLeaderboard();
    if (!m_cLeaderboard)
        return;
    m_cLeaderboard->SetUserName(m_cLogin->GetUserName());
    m_cLeaderboard->sendHighscore(score, leaderboard, 1, false);
}

void KQLiveKQSocialLib::getCurrentPlayerLeaderboardRank() {
    answerFromLeaderboard(SNS_REQUEST_TYPE_GET_USER_LEADERBOARD_RANK, "getCurrentPlayerLeaderboardRank",
                          &KQWTLeaderboard::GetRank);
}

void KQLiveKQSocialLib::getCurrentPlayerLeaderboardScore() {
    answerFromLeaderboard(SNS_REQUEST_TYPE_GET_USER_LEADERBOARD_SCORE, "getCurrentPlayerLeaderboardScore",
                          &KQWTLeaderboard::GetScore);
}

// The rank or score held from the last leaderboard answer; nothing is sent.
void KQLiveKQSocialLib::answerFromLeaderboard(int32_t type, const char* operation,
                                              int32_t (KQWTLeaderboard::*value)() const) {
    // The component is made by getLeaderboardRows or postLeaderboardScore, so before either has
    // been called the request fails with a text that names the operation.
    if (!m_cLeaderboard) {
        failCurrent(std::string(kPrefix) + operation + " need to load a leaderboard first.", true);
        return;
    }
    if (IsCurrent(type)) {
        // `value` is a pointer to GetRank or GetScore, which lets both operations share this code.
        Current()->m_intResult = (m_cLeaderboard.get()->*value)();
        Current()->m_state = SNS_REQUEST_STATE_DONE;
    }
}

bool KQLiveKQSocialLib::sendMessage(const std::string& to, int kind, const std::string& first,
                                    const std::string& second) {
    KQLIVE_NEED(m_cMessage, createMessage, "m_cMessage in null", false)
    return m_cMessage->SendOnlineMessage(to, kind, first.substr(0, 64), second.substr(0, 256), -1,
                                         false);
}

bool KQLiveKQSocialLib::sendDirectMessage(const std::string& to, const std::string& first,
                                          const std::string& second) {
    KQLIVE_NEED(m_cMessage, createMessage, "m_cMessage in null", false)
    std::string a, b;
    // Both texts are Base64-encoded so that arbitrary bytes can travel as text. Unlike in
    // sendMessage nothing is cut, and the encoding adds a third: 30 bytes become 40 characters.
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(first.data()), first.size(), a);
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(second.data()), second.size(), b);
    return m_cMessage->SendOnlineMessage(to, 2, a, b, -1, false);
}

bool KQLiveKQSocialLib::sendInvite(const char* to) {
    KQLIVE_NEED(m_cMessage, createMessage, "m_cMessage in null", false)
    return m_cMessage->SendOnlineMessage(Text(to), 8, "Marbelune",
                                         m_userName + " has invited you to play.", -1, false);
}

#undef KQLIVE_NEED

// ---------------------------------------------------------------- answers

void KQLiveKQSocialLib::onCountry() {
    if (!IsCurrent(SNS_REQUEST_TYPE_GET_COUNTRY))
        return;
    SNSRequestState* request = Current();
    request->m_state = SNS_REQUEST_STATE_DONE;
    // The user's name follows two integers in the parameters and becomes the key of the answer. A
    // missing user component gives an empty country.
    request->rewindAndReadInt();
    request->readInt();
    const std::string user = request->readString();
    request->m_stringMap.emplace(user, m_cUser ? Text(m_cUser->GetInfoCountry()) : std::string());
}

void KQLiveKQSocialLib::onFriendList() {
    SNSRequestState* request = Current();
    if (request == nullptr)
        return;
    if (!m_cUserFriend) {
        failCurrent("m_cUserFriend in null");
        return;
    }
    const int32_t n = m_cUserFriend->GetFriendCount();
    // On entry m_intResult holds the caller's filter: 0 takes marked friends, 1 unmarked ones, any
    // other value all. With 5 friends of whom 2 are marked, that gives 2, 3 or 5 entries.
    const int32_t filter = request->m_intResult;
    auto takes = [&](int i) {
        if (filter == 0)
            return m_cUserFriend->IsFriendMarked(i);
        if (filter == 1)
            return !m_cUserFriend->IsFriendMarked(i);
        return true;
    };
    if (IsCurrent(SNS_REQUEST_TYPE_FRIENDS_DATA)) {
        request->m_userData.clear();
        for (int i = 0; i < n; ++i) {
            if (!takes(i))
                continue;
            std::map<std::string, std::string> fields{
                {"state", std::to_string(m_cUserFriend->GetFriendState(i))},
                {"userNumber", Text(m_cUserFriend->GetFriendUserNumber(i))},
                {"currentGame", Text(m_cUserFriend->GetFriendCurrentGame(i))},
                {"country", Text(m_cUserFriend->GetFriendCountry(i))},
                {"name", Text(m_cUserFriend->GetFriendName(i))},
                {"language", Text(m_cUserFriend->GetFriendLanguage(i))},
                {"imageChangeTimeStr", Text(m_cUserFriend->GetFriendImageTime(i))},
                {"picture", Text(m_cUserFriend->GetFriendPicture(i))}};
            // Keyed by the friend's name; of two friends with the same name the first is kept,
            // since emplace does not replace.
            request->m_userData.emplace(Text(m_cUserFriend->GetFriendName(i)), SNSUserData(fields));
        }
        request->m_state = SNS_REQUEST_STATE_DONE;
    } else if (IsCurrent(SNS_REQUEST_TYPE_FRIENDS)) {
        request->m_stringList.clear();
        for (int i = 0; i < n; ++i)
            if (takes(i))
                request->m_stringList.push_back(Text(m_cUserFriend->GetFriendName(i)));
        request->m_state = SNS_REQUEST_STATE_DONE;
    } else {
        // A request of another network also gets here, as IsCurrent matches none, but failCurrent
        // leaves it untouched.
        failCurrent("KQLive error: request unknown\n", true);
    }
}

void KQLiveKQSocialLib::onUserInfo() {
    if (!IsCurrent(SNS_REQUEST_TYPE_USER_DATA))
        return;
    SNSRequestState* request = Current();
    request->m_userData.clear();
    // First step of a USER_DATA request: the user's facts are now in the component, and the
    // request stays running while the avatar is fetched.
    requestUserAvatar(RequestedUser(*request));
}

// The current request for an answer the user component reads, with the
// component made when missing; null (the request failed when the component
// cannot be made) otherwise.
SNSRequestState* KQLiveKQSocialLib::requestWithUser() {
    // The request returned may be of any network or type, so callers check with IsCurrent before
    // they write to it.
    SNSRequestState* request = Current();
    if (request == nullptr)
        return nullptr;
    if (!m_cUser)
        createUser();
    if (!m_cUser) {
        failCurrent("m_cUser in null");
        return nullptr;
    }
    return request;
}

void KQLiveKQSocialLib::onAvatar() {
    SNSRequestState* request = requestWithUser();
    if (request == nullptr)
        return;
    // m_boolValue tells whether the picture itself is wanted. Without it USER_DATA ends here, with
    // just the picture's address among its fields; otherwise the image is requested next and
    // onPicture ends the request.
    if (IsCurrent(SNS_REQUEST_TYPE_USER_DATA) && !request->m_boolValue) {
        const std::string id = RequestedUser(*request);
        request->m_userData.emplace(id, SNSUserData(UserFields(id, *m_cUser)));
        request->m_state = SNS_REQUEST_STATE_DONE;
        return;
    }
    m_cUser->sendGetUserAvatar(m_cUser->GetOtherAvatarD());
}

void KQLiveKQSocialLib::onPicture() {
    SNSRequestState* request = requestWithUser();
    if (request == nullptr)
        return;
    const char* picture = m_cUser->GetPicture();
    CDynamicMemoryStream bytes;
    // The picture's first character is not part of its Base64 text; an
    // absent or empty picture decodes to nothing.
    if (picture != nullptr && picture[0] != '\0') {
        // Skips that first character: "xQUJD" leaves "QUJD", which decodes to the three bytes
        // "ABC".
        const std::string text(picture + 1);
        // The extra byte keeps the vector from being empty, so data() is a usable pointer even
        // when the text holds just the skipped character.
        std::vector<uint8_t> decoded(kqwebtools::Base64DecodedSize(text) + 1);
        const size_t size = kqwebtools::Base64Decode(text, decoded.data());
        bytes.write(decoded.data(), static_cast<uint32_t>(size));
    }
    if (IsCurrent(SNS_REQUEST_TYPE_AVATAR)) {
        // Emptied first, so an absent picture ends the request as done with an empty stream and
        // not with older bytes.
        request->m_resultStream = CDynamicMemoryStream();
        if (picture != nullptr)
            request->m_resultStream = bytes;
        request->m_state = SNS_REQUEST_STATE_DONE;
    } else if (IsCurrent(SNS_REQUEST_TYPE_USER_DATA)) {
        request->m_userData.clear();
        const std::string id = RequestedUser(*request);
        // The constructor that takes a picture sets m_hasPicture even for an empty one. A null
        // picture therefore takes the other branch and keeps the flag false, while an empty text
        // sets it.
        if (request->m_boolValue && picture != nullptr)
            request->m_userData.emplace(id, SNSUserData(UserFields(id, *m_cUser), bytes));
        else
            request->m_userData.emplace(id, SNSUserData(UserFields(id, *m_cUser)));
        request->m_state = SNS_REQUEST_STATE_DONE;
    }
}

void KQLiveKQSocialLib::onRows() {
    SNSRequestState* request = Current();
    if (request == nullptr)
        return;
    if (!m_cLeaderboard) {
        failCurrent("m_cLeaderboard in null");
        return;
    }
    // Rows that arrive while another kind of request is current are not copied; they stay in the
    // component, where the rank and score operations read.
    if (!IsCurrent(SNS_REQUEST_TYPE_GET_LEADERBOARD_ROWS))
        return;
    request->m_leaderboardRows.clear();
    const int32_t rows = m_cLeaderboard->GetRowCount();
    for (int i = 0; i < rows; ++i) {
        SNSLeaderboardRowData row;
        // The row's name serves as both id and display name.
        row.m_userId = Text(m_cLeaderboard->GetRowName(i));
        row.m_userName = Text(m_cLeaderboard->GetRowName(i));
        // The row's second number is the score and its first the rank; swapping them would still
        // compile.
        row.m_score = m_cLeaderboard->GetRowSecondNumber(i);
        row.m_rank = m_cLeaderboard->GetRowFirstNumber(i);
        row.m_formattedScore = Text(m_cLeaderboard->GetRowText(i));
        request->m_leaderboardRows.push_back(row);
    }
    // An answer without rows is a success too and leaves an empty list.
    request->m_state = SNS_REQUEST_STATE_DONE;
}

}  // namespace sociallib
