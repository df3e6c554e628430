#include <climits>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/FacebookSNSWrapper.h"
#include "KQSocialLib/SNSBackendRegistry.h"

namespace sociallib {

namespace {

// The parameter readers: the count, then a tag before each value.
void FacebookRewind(SNSRequestState& request) {
    request.rewindAndReadInt();
}

int32_t FacebookInt(SNSRequestState& request) {
    request.readInt();
    return request.readInt();
}

std::string FacebookText(SNSRequestState& request) {
    request.readInt();
    return request.readString();
}

std::vector<std::string> FacebookList(SNSRequestState& request) {
    request.readInt();
    return request.readStringList();
}

std::string FacebookJoin(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

const char* const kDeclinedText =
    "The user has to be informed about why the game needs this permission and if he accepts a "
    "call must be made to \"void ClientSNSInterface::requestPermissions(ClientSNSEnum "
    "sns,SNS_PERMISSION permission);\"";

}  // namespace

FacebookSNSWrapper::~FacebookSNSWrapper() = default;

const char* FacebookSNSWrapper::pictureType(int32_t size) {
    switch (size) {
        case PICTURE_SMALL:
            return "small";
        case PICTURE_LARGE:
            return "large";
        default:
            return "normal";
    }
}

int32_t FacebookSNSWrapper::pictureEdge(int32_t size) {
    switch (size) {
        case PICTURE_LARGE:
            return 200;
        case PICTURE_NORMAL:
            return 100;
        default:
            return 50;
    }
}

void FacebookSNSWrapper::initPermissionNames() {
    const std::pair<int32_t, const char*> names[] = {
        {SNS_PERMISSION_UNKNOWN_ERROR, "unknown_error"},
        {SNS_PERMISSION_NONE, "no_permission_required"},
        {SNS_PERMISSION_USER_FRIENDS, "user_friends"},
        {SNS_PERMISSION_USER_LIKES, "user_likes"},
        {SNS_PERMISSION_PUBLISH_ACTIONS, "publish_actions"},
        {SNS_PERMISSION_USER_GAMES_ACTIVITY, "user_games_activity"},
    };
    for (const auto& [value, name] : names)
        m_permissionNames.emplace(value, name);
}

std::string FacebookSNSWrapper::getPermissionName(int32_t permission) const {
    auto found = m_permissionNames.find(permission);
    if (found != m_permissionNames.end())
        return found->second;
    found = m_permissionNames.find(SNS_PERMISSION_UNKNOWN_ERROR);
    return found != m_permissionNames.end() ? found->second : "unknown_error";
}

bool FacebookSNSWrapper::checkPermissionForRequest(SNSRequestState& request) {
    const int32_t permission = ClientSNSInterface::getInstance()->getPermissionForRequest(
        CLIENT_SNS_FACEBOOK, request.m_requestType);
    const bool appScores = request.m_requestType == SNS_REQUEST_TYPE_APP_SCORES;
    if (permission == SNS_PERMISSION_NONE && !appScores)
        return true;
    const std::string name = getPermissionName(permission);
    const int32_t status = FacebookiOS::getPermissionStatus(name);
    if (status == 2) {
        m_facebook->requestPermissions(request, name, isReadPermission(permission));
        return false;
    }
    // The scores of the application's players are asked whatever the
    // player answered before.
    if (appScores)
        return true;
    if (status == 0) {
        request.setPermissionError(0, kDeclinedText);
        return false;
    }
    if (status == 1)
        return true;
    request.setError("This is a developer error. THis case should not be accesed in any case");
    return false;
}

bool FacebookSNSWrapper::refusedLoggedOut(SNSRequestState& request) {
    if (isLoggedIn())
        return false;
    userNotLoggedIn(request);
    return true;
}

void FacebookSNSWrapper::init(SNSRequestState& request) {
    initPermissionNames();
    m_apiVersion = request.m_intResult;
    m_facebook.reset();
    m_facebook = std::make_unique<FacebookiOS>();
    m_facebook->init(request);
    m_facebook->setWrapper(this);
}

void FacebookSNSWrapper::getUid(SNSRequestState& request) {
    if (!refusedLoggedOut(request))
        m_facebook->getUid(request);
}

void FacebookSNSWrapper::getUserLocale(SNSRequestState& request) {
    if (!refusedLoggedOut(request))
        m_facebook->getUserLocale(request);
}

void FacebookSNSWrapper::getFriends(SNSRequestState& request) {
    FacebookRewind(request);
    const int32_t filter = FacebookInt(request);
    FacebookList(request);
    const int32_t limit = FacebookInt(request);
    if (refusedLoggedOut(request))
        return;
    if (filter != FRIEND_ALL) {
        request.setError(
            "This functionality has been deprecated by Facebook - use implicit FRIEND_ALL");
        return;
    }
    if (checkPermissionForRequest(request))
        m_facebook->getFriends(request, limit);
}

void FacebookSNSWrapper::getFriendsData(SNSRequestState& request) {
    FacebookRewind(request);
    const int32_t filter = FacebookInt(request);
    const int32_t page = FacebookInt(request);
    const int32_t size = FacebookInt(request);
    const int32_t picture = FacebookInt(request);
    if (refusedLoggedOut(request))
        return;
    if (filter != FRIEND_ALL) {
        request.setError(
            "This functionality has been deprecated by Facebook - use FRIEND_ALL (default) ");
        return;
    }
    // The offset is computed wide: a page past what 32 bits hold is refused
    // rather than wrapped to some other page.
    const int64_t offset = size != 0 ? static_cast<int64_t>(page) * size : 0;
    if (offset > INT32_MAX || offset < INT32_MIN) {
        requestNotSupported(request);
        return;
    }
    if (checkPermissionForRequest(request))
        m_facebook->getFriendsData(request, static_cast<int32_t>(offset), size,
                                   pictureEdge(picture));
}

void FacebookSNSWrapper::hasPermission(SNSRequestState& request) {
    if (refusedLoggedOut(request))
        return;
    FacebookRewind(request);
    request.readInt();
    if (request.m_requestedPermission == SNS_PERMISSION_NONE) {
        request.m_resultString = "No Permission Required for Request";
        request.m_boolValue = false;
        request.m_state = SNS_REQUEST_STATE_ERROR;
        return;
    }
    m_facebook->hasPermission(request, getPermissionName(request.m_requestedPermission));
}

void FacebookSNSWrapper::requestPermissions(SNSRequestState& request) {
    if (refusedLoggedOut(request))
        return;
    FacebookRewind(request);
    request.readInt();
    request.readInt();
    m_facebook->requestPermissions(request, getPermissionName(request.m_requestedPermission),
                                   isReadPermission(request.m_requestedPermission));
}

void FacebookSNSWrapper::getUserData(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string ids = FacebookJoin(FacebookList(request));
    const int32_t picture = FacebookInt(request);
    if (!refusedLoggedOut(request))
        m_facebook->getUserData(request, ids, pictureEdge(picture));
}

void FacebookSNSWrapper::getUserNames(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string ids = FacebookJoin(FacebookList(request));
    if (!refusedLoggedOut(request))
        m_facebook->getUserNames(request, ids);
}

void FacebookSNSWrapper::getName(SNSRequestState& request) {
    if (!refusedLoggedOut(request))
        m_facebook->getName(request);
}

void FacebookSNSWrapper::getAvatar(SNSRequestState& request) {
    FacebookRewind(request);
    const int32_t size = FacebookInt(request);
    if (!refusedLoggedOut(request))
        m_facebook->getAvatar(request, pictureType(size));
}

void FacebookSNSWrapper::getCoverImage(SNSRequestState& request) {
    if (!refusedLoggedOut(request))
        m_facebook->getCoverImage(request);
}

void FacebookSNSWrapper::getAppid(SNSRequestState& request) {
    m_facebook->getAppid(request);
}

void FacebookSNSWrapper::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}

void FacebookSNSWrapper::likeObject(SNSRequestState& request) {
    FacebookRewind(request);
    m_facebook->likeObject(request, FacebookText(request));
}

void FacebookSNSWrapper::getFriendLikes(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string user = FacebookText(request);
    if (checkPermissionForRequest(request))
        m_facebook->getFriendLikes(request, user);
}

bool FacebookSNSWrapper::isNativeShareUnavailable() {
    return !FacebookiOS::canShowNativeShareDialog();
}

void FacebookSNSWrapper::postMessageToWall(SNSRequestState& request) {
    FacebookRewind(request);
    std::string texts[7];
    for (std::string& text : texts)
        text = FacebookText(request);
    const bool native = FacebookiOS::canShowNativeShareDialog();
    if (!isLoggedIn() && !native) {
        userNotLoggedIn(request);
        return;
    }
    request.m_userInteraction = true;
    m_facebook->postMessageToWall(request, texts[1], texts[2], texts[3], texts[4], native);
}

void FacebookSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState& request) {
    FacebookRewind(request);
    std::string t[7];
    for (std::string& text : t)
        text = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->postMessageToWallWithoutDialog(request, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

void FacebookSNSWrapper::postPhotoToWallWithoutDialog(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string message = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->postPhotoToWallWithoutDialog(request, request.m_resultString, message);
}

void FacebookSNSWrapper::postMessageToFriendsWall(SNSRequestState& request) {
    requestNotSupported(request);
}

void FacebookSNSWrapper::postMessageToFriendsWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}

void FacebookSNSWrapper::uploadVideo(SNSRequestState& request) {
    FacebookRewind(request);
    std::string t[5];
    for (std::string& text : t)
        text = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->uploadVideo(request, t[0], t[1], t[2], t[3], t[4]);
}

void FacebookSNSWrapper::postOpenGraphAction(SNSRequestState& request) {
    FacebookRewind(request);
    std::string t[4];
    for (std::string& text : t)
        text = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->postOpenGraphAction(request, t[0], t[1], t[2], t[3]);
}

void FacebookSNSWrapper::sendGameRequestToFriends(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string recipients = FacebookJoin(FacebookList(request));
    const std::string message = FacebookText(request);
    const std::string title = FacebookText(request);
    if (refusedLoggedOut(request))
        return;
    request.m_userInteraction = true;
    m_facebook->sendGameRequestToFriends(request, recipients, message, title);
}

void FacebookSNSWrapper::login(SNSRequestState& request) {
    request.m_userInteraction = true;
    m_facebook->login(request);
}

void FacebookSNSWrapper::logout(SNSRequestState& request) {
    m_facebook->logout(request);
}

void FacebookSNSWrapper::gotAchievement(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string url = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->gotAchievement(request, url);
}

void FacebookSNSWrapper::getAppDetails(SNSRequestState& request) {
    m_facebook->getAppDetails(request);
}

void FacebookSNSWrapper::getUserScore(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string user = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->getUserScore(request, user);
}

void FacebookSNSWrapper::getAppScores(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string user = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->getAppScores(request, user);
}

void FacebookSNSWrapper::updateUserScore(SNSRequestState& request) {
    FacebookRewind(request);
    const int32_t score = FacebookInt(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->updateUserScore(request, score);
}

void FacebookSNSWrapper::deleteUserScore(SNSRequestState& request) {
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->deleteUserScore(request);
}

void FacebookSNSWrapper::getUserAchievements(SNSRequestState& request) {
    FacebookRewind(request);
    std::string user = FacebookText(request);
    if (user.empty())
        user = "me";
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->getUserAchievements(request, user);
}

void FacebookSNSWrapper::resetAchievement(SNSRequestState& request) {
    FacebookRewind(request);
    const std::string url = FacebookText(request);
    if (refusedLoggedOut(request) || !checkPermissionForRequest(request))
        return;
    m_facebook->resetAchievement(request, url);
}

bool FacebookSNSWrapper::isLoggedIn() {
    return FacebookiOS::isLoggedIn();
}

bool FacebookSNSWrapper::handleOpenURL(const std::string& url,
                                       const std::string& sourceApplication) {
    if (url.empty())
        return false;
    return FacebookiOS::handleOpenURL(url, sourceApplication);
}

std::string FacebookSNSWrapper::getAccessToken() {
    return FacebookiOS::getAccessToken();
}

std::string FacebookSNSWrapper::getAuthToken() {
    return getAccessToken();
}

void RegisterFacebookBackend() {
    RegisterSNSBackend(
        CLIENT_SNS_FACEBOOK,
        SNSBackendEntry{[] { return std::make_unique<FacebookSNSWrapper>(); }, nullptr, nullptr});
    ClientSNSInterface::setDeferredAppLinkHandler([] { FacebookiOS::fetchDeferredAppLink(); });
}

}  // namespace sociallib
