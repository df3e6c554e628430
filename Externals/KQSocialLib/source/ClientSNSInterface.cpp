#include "KQSocialLib/ClientSNSInterface.h"

#include <algorithm>

#include "KQSocialLib/KQWTManager.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SNSWrapperBase.h"
#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

std::mutex gInstanceLock;
ClientSNSInterface* gInstance = nullptr;

std::mutex gHooksLock;
std::function<bool(const char*, std::string&)> gResourceReader;
std::function<void()> gDeferredAppLinkHandler;

// Types that may be queued more than once per network.
bool RepeatableType(int32_t type) {
    static const int32_t kTypes[] = {3, 6, 8, 12, 19, 22, 28, 31, 33, 35, 37, 48, 49, 53};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

bool Finished(const SNSRequestState* request) {
    return request->m_state == SNS_REQUEST_STATE_DONE ||
           request->m_state == SNS_REQUEST_STATE_ERROR;
}

// A handler that calls one backend operation.
template <void (SNSWrapperBase::*Operation)(SNSRequestState&)>
void Call(SNSWrapperBase* backend, SNSRequestState& request) {
    (backend->*Operation)(request);
}

void Ignore(SNSWrapperBase*, SNSRequestState& request) {
    SNSWrapperBase::ignoreRequest(request);
}

}  // namespace

int32_t ClientSNSInterface::s_platform = 1;
std::map<int32_t, std::set<int32_t>> ClientSNSInterface::s_supportedByPlatform;
std::set<int32_t> ClientSNSInterface::s_supportedSNS;
std::map<int32_t, bool> ClientSNSInterface::s_snsInitialized;

ClientSNSInterface* ClientSNSInterface::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (gInstance == nullptr)
        gInstance = new ClientSNSInterface();
    return gInstance;
}

void ClientSNSInterface::destroyInstance() {
    ClientSNSInterface* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        gone = gInstance;
        gInstance = nullptr;
    }
    // Deleted outside the instance lock: the facade's own lock is taken by
    // updates that ask for the instance while they hold it, so holding both
    // here in the other order could deadlock against one.
    delete gone;
    std::lock_guard<std::mutex> lock(gInstanceLock);
    s_platform = 1;
    s_supportedByPlatform.clear();
    s_supportedSNS.clear();
    s_snsInitialized.clear();
}

// The platform stays as set: a program chooses it before the first use.
ClientSNSInterface::ClientSNSInterface() = default;

ClientSNSInterface::~ClientSNSInterface() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_backends.clear();
    for (SNSRequestState* request : m_requests)
        delete request;
    m_requests.clear();
    KQWTManager::DestroyInstance();
}

void ClientSNSInterface::setPlatform(int32_t platform) {
    s_platform = platform;
}

int32_t ClientSNSInterface::getPlatform() {
    return s_platform;
}

void ClientSNSInterface::setResourceReader(
    std::function<bool(const char* name, std::string& text)> reader) {
    std::lock_guard<std::mutex> lock(gHooksLock);
    gResourceReader = std::move(reader);
}

bool ClientSNSInterface::loadConfigFile() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(gHooksLock);
        if (!gResourceReader || !gResourceReader("snsconfig.json", text))
            text.clear();
    }
    if (text.empty())
        return false;
    return parseSnsConfig(text, s_platform);
}

bool ClientSNSInterface::loadConfigAndCreateBackends() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!loadConfigFile())
        return false;
    s_supportedSNS = s_supportedByPlatform[s_platform];
    for (auto it = s_supportedSNS.begin(); it != s_supportedSNS.end();) {
        const int32_t network = *it;
        SNSBackendEntry entry;
        std::unique_ptr<SNSWrapperBase> backend;
        if (FindSNSBackend(network, entry))
            backend = entry.create();
        if (!backend) {
            // Marked in the file but not built into this program.
            it = s_supportedSNS.erase(it);
            continue;
        }
        s_snsInitialized[network] = false;
        SocialLibLog(0, 3, "%s is a supported SNS.", getSNSName(network).c_str());
        m_backends[network] = std::move(backend);
        ++it;
    }
    return true;
}

SNSRequestState* ClientSNSInterface::NewRequest(int32_t network, SNSRequestHandler handler,
                                                int32_t type, int32_t responseKind) {
    return new SNSRequestState(network, std::move(handler), type, responseKind,
                               SNS_REQUEST_STATE_QUEUED);
}

void ClientSNSInterface::initSNS(int32_t network, int32_t apiVersion, bool autoLogIn) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_configLoaded) {
        m_configLoaded = true;
        if (!loadConfigAndCreateBackends()) {
            addErrorRequest(network, SNS_REQUEST_TYPE_INIT,
                            "ERROR: The Initialization from the snsconfig has failed ");
            return;
        }
    }
    if (isDuplicateRequest(network, SNS_REQUEST_TYPE_INIT)) {
        addErrorRequest(network, SNS_REQUEST_TYPE_INIT,
                        "ERROR: Duplicate request " + getRequestTypeName(SNS_REQUEST_TYPE_INIT) +
                            " for SNS " + getSNSName(network));
        return;
    }
    if (!isSNSSupported(network)) {
        addErrorRequest(network, SNS_REQUEST_TYPE_INIT,
                        "ERROR: You didn't mark SNS " + getSNSName(network) +
                            " in snsconfig.json as being supported!\n");
        return;
    }
    if (network == CLIENT_SNS_FACEBOOK && apiVersion <= 1) {
        addErrorRequest(network, SNS_REQUEST_TYPE_INIT,
                        "Please specify a version for Facebook API supported by the library\n");
        return;
    }
    SNSRequestState* request =
        NewRequest(network, &Call<&SNSWrapperBase::init>, SNS_REQUEST_TYPE_INIT, SNS_RESPONSE_NONE);
    request->m_intResult = apiVersion;
    request->m_boolValue = false;
    m_backends[network]->setAutoLogInDisabled(!autoLogIn);
    appendRequest(request);
}

void ClientSNSInterface::RunCompletions() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_completionLock);
        tasks.swap(m_tasks);
    }
    for (std::function<void()>& task : tasks)
        if (task)
            task();
    std::vector<std::pair<int32_t, std::function<void(SNSRequestState&)>>> taken;
    {
        std::lock_guard<std::mutex> lock(m_completionLock);
        taken.swap(m_completions);
    }
    for (auto& [requestId, finish] : taken) {
        const int32_t id = requestId;
        auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                  [id](SNSRequestState* r) { return r->m_requestId == id; });
        if (found != m_requests.end() && finish)
            finish(**found);
    }
}

bool ClientSNSInterface::update() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    RunCompletions();
    updateAllSNS();
    // Requests a caller marked done are freed once no backend works on them.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        SNSRequestState* request = *it;
        if (request->m_isDone && request->m_state != SNS_REQUEST_STATE_RUNNING) {
            delete request;
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    SNSRequestState* head = getCurrentRequestState();
    if (head == nullptr)
        return false;
    if (Finished(head))
        return true;
    if (head->m_state == SNS_REQUEST_STATE_QUEUED && !KQWTManager::GetInstance()->IsBusy()) {
        head->m_state = SNS_REQUEST_STATE_RUNNING;
        SocialLibLogRequest(3, head);
        SNSWrapperBase* backend = getBackend(head->m_network);
        if (backend == nullptr)
            SNSWrapperBase::requestNotSupported(*head);
        else if (head->m_callback)
            head->m_callback(backend, *head);
    }
    return false;
}

void ClientSNSInterface::updateAllSNS() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    KQWTManager::GetInstance()->Update();
    for (int32_t network = 0; network < CLIENT_SNS_COUNT; ++network)
        if (isSNSSupported(network))
            if (SNSWrapperBase* backend = getBackend(network))
                backend->update();
}

bool ClientSNSInterface::isSNSSupported(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return s_supportedSNS.count(network) != 0;
}

bool ClientSNSInterface::hasSNSBeenInitialized(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = s_snsInitialized.find(network);
    return found != s_snsInitialized.end() && found->second;
}

void ClientSNSInterface::setSNSInitialized(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    s_snsInitialized[network] = true;
}

bool ClientSNSInterface::isSNSInitialized(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!SocialLibIsNetworkReachable() || !isSNSSupported(network) ||
        !hasSNSBeenInitialized(network))
        return false;
    SNSWrapperBase* backend = getBackend(network);
    return backend != nullptr && backend->isLoggedIn();
}

bool ClientSNSInterface::needsAutoLogIn(int32_t network, int32_t requestType) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSWrapperBase* backend = getBackend(network);
    return backend != nullptr && backend->isAutoLogInDisabled() &&
           !backend->isAutoLogInTriggered() && requestType != SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN;
}

bool ClientSNSInterface::handleOpenURL(int32_t network, const std::string& url,
                                       const std::string& source) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (url.empty())
        return false;
    if (!m_configLoaded) {
        if (!loadConfigAndCreateBackends())
            return false;
        m_configLoaded = true;
    }
    SNSWrapperBase* backend = getBackend(network);
    return backend != nullptr && backend->handleOpenURL(url, source);
}

std::string ClientSNSInterface::getServerCredential(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!hasSNSBeenInitialized(network) || !isSNSInitialized(network))
        return {};
    return getBackend(network)->getAuthToken();
}

int32_t ClientSNSInterface::getPermissionForRequest(int32_t network, int32_t type) {
    if (network == CLIENT_SNS_FACEBOOK) {
        switch (type) {
            case 3:
            case 6:
            case 45:
                return SNS_PERMISSION_USER_FRIENDS;
            case 18:
                return SNS_PERMISSION_USER_LIKES;
            case 26:
            case 27:
            case 30:
            case 35:
            case 46:
            case 47:
            case 56:
            case 66:
                return SNS_PERMISSION_PUBLISH_ACTIONS;
            default:
                break;
        }
    }
    if (network == CLIENT_SNS_GAME_API && type == 4)
        return SNS_PERMISSION_GAME_API;
    return SNS_PERMISSION_NONE;
}

uint64_t ClientSNSInterface::getCalendarTimeMs() {
    return SocialLibGetTimeMs();
}

void ClientSNSInterface::fetchDeferredAppLink(bool enabled) {
    if (!enabled)
        return;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(gHooksLock);
        handler = gDeferredAppLinkHandler;
    }
    if (handler)
        handler();
}

void ClientSNSInterface::setDeferredAppLinkHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(gHooksLock);
    gDeferredAppLinkHandler = std::move(handler);
}

bool ClientSNSInterface::validateRequest(int32_t network, int32_t type) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::string& name = getSNSName(network);
    std::string message;
    if (!isSNSSupported(network))
        message = "ERROR: You didn't mark SNS " + name + " in snsconfig.json as being supported!\n";
    else if (!hasSNSBeenInitialized(network))
        message = "ERROR: SNS " + name +
                  " was never initialized using initSNS() or initialization failed function!\n";
    else if (needsAutoLogIn(network, type))
        message = "ERROR: You need to call TriggerAutoLogIn for " + name +
                  " after initSNS to allow any request!\n";
    else if (isDuplicateRequest(network, type) && !RepeatableType(type))
        message = "ERROR: Duplicate request " + getRequestTypeName(type) + " for SNS " + name;
    else
        return true;
    addErrorRequest(network, type, message);
    return false;
}

void ClientSNSInterface::addErrorRequest(int32_t network, int32_t type,
                                         const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* request = NewRequest(network, &Ignore, type, SNS_RESPONSE_TEXT);
    request->setError(message);
    appendRequest(request);
}

void ClientSNSInterface::appendRequest(SNSRequestState* request) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_requests.push_back(request);
    SocialLibLogRequest(3, request);
}

void ClientSNSInterface::insertRequestByPriority(SNSRequestState* request) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (request->m_priority > 0) {
        for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
            if ((*it)->m_state == SNS_REQUEST_STATE_QUEUED &&
                (*it)->m_priority < request->m_priority) {
                m_requests.insert(it, request);
                SocialLibLogRequest(3, request);
                return;
            }
        }
    }
    appendRequest(request);
}

void ClientSNSInterface::pushRequestFront(SNSRequestState* request) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_requests.push_front(request);
}

void ClientSNSInterface::insertRequestAfterHead(SNSRequestState* request) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_requests.empty())
        m_requests.push_back(request);
    else
        m_requests.insert(std::next(m_requests.begin()), request);
}

SNSRequestState* ClientSNSInterface::getCurrentRequestState() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (SNSRequestState* request : m_requests)
        if (!request->m_isDone)
            return request;
    return nullptr;
}

bool ClientSNSInterface::isCurrentRequest(int32_t network, int32_t type) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    return head != nullptr && head->m_network == network && head->m_requestType == type;
}

bool ClientSNSInterface::isDuplicateRequest(int32_t network, int32_t type) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return std::any_of(m_requests.begin(), m_requests.end(), [&](SNSRequestState* r) {
        return r->m_network == network && r->m_requestType == type;
    });
}

SNSRequestState* ClientSNSInterface::getCurrentLoginRequestState(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (SNSRequestState* request : m_requests)
        if (request->m_network == network && request->m_requestType == SNS_REQUEST_TYPE_LOGIN &&
            !request->m_isDone)
            return request;
    return nullptr;
}

void ClientSNSInterface::removeQueuedRequests(int32_t type, int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        SNSRequestState* request = *it;
        if (request->m_requestType == type && request->m_network == network &&
            request->m_state == SNS_REQUEST_STATE_QUEUED) {
            delete request;
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
}

bool ClientSNSInterface::popCurrentRequest() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    if (head == nullptr || !Finished(head))
        return false;
    m_requests.remove(head);
    delete head;
    return true;
}

size_t ClientSNSInterface::queuedRequestCount() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_requests.size();
}

std::string ClientSNSInterface::getCurrentRequestText() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    return head != nullptr ? head->m_resultString : std::string();
}

std::vector<std::string> ClientSNSInterface::getCurrentRequestStringList() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    return head != nullptr ? head->m_stringList : std::vector<std::string>();
}

std::map<std::string, SNSUserData> ClientSNSInterface::getCurrentRequestUserData() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    return head != nullptr ? head->m_userData : std::map<std::string, SNSUserData>();
}

CDynamicMemoryStream ClientSNSInterface::getCurrentRequestBinary() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SNSRequestState* head = getCurrentRequestState();
    return head != nullptr ? head->m_resultStream : CDynamicMemoryStream();
}

void ClientSNSInterface::getUid(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_UID))
        return;
    appendRequest(NewRequest(network, &Call<&SNSWrapperBase::getUid>, SNS_REQUEST_TYPE_UID,
                             SNS_RESPONSE_TEXT));
}

void ClientSNSInterface::getUserData(int32_t network, const std::vector<std::string>& ids,
                                     bool pictures, int32_t option) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_USER_DATA))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::getUserData>,
                                          SNS_REQUEST_TYPE_USER_DATA, SNS_RESPONSE_USER_DATA);
    request->writeParamCount(2);
    request->writeStringListParam(ids);
    request->writeIntParam(option);
    request->m_boolValue = pictures;
    if (ids.size() > kMaxUserDataIds)
        request->setError(
            "ClientSNSInterface ERROR: Because getUserData returns raw image data it is "
            "currently capped to 100 requests at a time, consider splitting the number of friends "
            "data you load at a time into smaller sizes! If you only want Usernames then use "
            "getUserNames instead which isn't capped.");
    appendRequest(request);
}

void ClientSNSInterface::getUserAvatar(int32_t network, const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_USER_AVATAR))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::getUserAvatar>,
                                          SNS_REQUEST_TYPE_USER_AVATAR, SNS_RESPONSE_AVATAR);
    request->writeParamCount(1);
    request->writeStringParam(id);
    appendRequest(request);
}

void ClientSNSInterface::getFriendsData(int32_t network, int32_t filter, int32_t offset,
                                        int32_t limit, bool pictures, int32_t option) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_FRIENDS_DATA))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::getFriendsData>,
                                          SNS_REQUEST_TYPE_FRIENDS_DATA, SNS_RESPONSE_USER_DATA);
    request->writeParamCount(4);
    request->writeIntParam(filter);
    request->writeIntParam(offset);
    request->writeIntParam(limit);
    request->writeIntParam(option);
    request->m_boolValue = pictures;
    request->m_intResult = filter;
    appendRequest(request);
}

void ClientSNSInterface::postPhotoToWallWithoutDialog(int32_t network, const std::string& message,
                                                      const std::string& photo) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG))
        return;
    SNSRequestState* request =
        NewRequest(network, &Call<&SNSWrapperBase::postPhotoToWallWithoutDialog>,
                   SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, SNS_RESPONSE_NONE);
    request->writeParamCount(1);
    request->writeStringParam(message);
    request->m_resultString = photo;
    appendRequest(request);
}

void ClientSNSInterface::sendGameRequestToFriends(int32_t network,
                                                  const std::vector<std::string>& recipients,
                                                  const std::string& message,
                                                  const std::string& data) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_GAME_REQUEST))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::sendGameRequestToFriends>,
                                          SNS_REQUEST_TYPE_GAME_REQUEST, SNS_RESPONSE_NONE);
    request->writeParamCount(3);
    request->writeStringListParam(recipients);
    request->writeStringParam(message);
    request->writeStringParam(data);
    request->m_priority = 1;
    insertRequestByPriority(request);
}

void ClientSNSInterface::login(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_LOGIN))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::login>,
                                          SNS_REQUEST_TYPE_LOGIN, SNS_RESPONSE_NONE);
    request->m_priority = 2;
    insertRequestByPriority(request);
}

void ClientSNSInterface::logout(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_LOGOUT))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::logout>,
                                          SNS_REQUEST_TYPE_LOGOUT, SNS_RESPONSE_NONE);
    request->m_priority = 2;
    insertRequestByPriority(request);
}

void ClientSNSInterface::postLeaderboardScore(int32_t network, const std::string& leaderboard,
                                              int32_t score, bool makeDefault, int32_t option) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE))
        return;
    SNSRequestState* request =
        NewRequest(network, &Call<&SNSWrapperBase::postLeaderboardScore>,
                   SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE, SNS_RESPONSE_NONE);
    request->writeParamCount(4);
    request->writeStringParam(leaderboard);
    request->writeIntParam(score);
    request->writeBoolParam(makeDefault);
    request->writeIntParam(option);
    appendRequest(request);
}

void ClientSNSInterface::gotAchievement(int32_t network, const std::string& achievement) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::gotAchievement>,
                                          SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, SNS_RESPONSE_NONE);
    request->writeParamCount(1);
    request->writeStringParam(achievement);
    appendRequest(request);
}

void ClientSNSInterface::TriggerAutoLogIn(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN))
        return;
    appendRequest(NewRequest(network, &Call<&SNSWrapperBase::triggerAutoLogIn>,
                             SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN, SNS_RESPONSE_NONE));
}

void ClientSNSInterface::requestPermissions(int32_t network, int32_t permission) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!validateRequest(network, SNS_REQUEST_TYPE_REQUEST_PERMISSIONS))
        return;
    SNSRequestState* request = NewRequest(network, &Call<&SNSWrapperBase::requestPermissions>,
                                          SNS_REQUEST_TYPE_REQUEST_PERMISSIONS, SNS_RESPONSE_NONE);
    request->writeParamCount(1);
    request->writeIntParam(permission);
    request->m_requestedPermission = permission;
    appendRequest(request);
}

void ClientSNSInterface::postCompletion(int32_t requestId,
                                        std::function<void(SNSRequestState&)> finish) {
    std::lock_guard<std::mutex> lock(m_completionLock);
    m_completions.emplace_back(requestId, std::move(finish));
}

void ClientSNSInterface::postTask(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_completionLock);
    m_tasks.push_back(std::move(task));
}

void ClientSNSInterface::setViewCallbacks(std::function<void(int32_t)> willOpen,
                                          std::function<void(int32_t)> didClose) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_viewWillOpen = std::move(willOpen);
    m_viewDidClose = std::move(didClose);
}

void ClientSNSInterface::notifyView(bool opening, int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::function<void(int32_t)>& callback = opening ? m_viewWillOpen : m_viewDidClose;
    if (callback)
        callback(network);
}

SNSWrapperBase* ClientSNSInterface::getBackend(int32_t network) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = m_backends.find(network);
    return found == m_backends.end() ? nullptr : found->second.get();
}

}  // namespace sociallib
