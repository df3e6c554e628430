/*
 * Ends requests addressed to the Game API network at once, without calling out to a service. Plain
 * operations go straight to the not-supported error, while the score, achievement and leaderboard
 * operations pass through LoginGuarded, which asks isLoggedIn first. As that answer is a constant
 * false, they end with the not-logged-in error. The one piece of work for another network is
 * onApplicationDidBecomeActive, which looks at the facade's current request and fails a Facebook
 * log-in that is still open.
 */
#include "KQSocialLib/GameAPISNSWrapper.h"

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"

namespace sociallib {

void GameAPISNSWrapper::init(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getUid(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getFriends(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getFriendsData(SNSRequestState& request) {
    requestNotSupported(request);
}

// The permission questions read their three ints and, as nothing would
// ever answer them, end with the not-supported error rather than staying
// at the head of the queue for good.
void GameAPISNSWrapper::hasPermission(SNSRequestState& request) {
    // The first read rewinds the parameters, so the reads start at the front whatever was consumed
    // before.
    request.rewindAndReadInt();
    request.readInt();
    request.readInt();
    requestNotSupported(request);
}
void GameAPISNSWrapper::requestPermissions(SNSRequestState& request) {
    // Shares the reads and the refusal, as both questions carry the same parameters.
    hasPermission(request);
}

void GameAPISNSWrapper::getUserData(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getUserNames(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getName(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getAvatar(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getAppid(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::likeObject(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::reservedOperation1(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::postMessageToWall(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::postPhotoToWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::postMessageToFriendsWall(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::postMessageToFriendsWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::sendGameRequestToFriends(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::login(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::triggerAutoLogIn(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::logout(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::getAppDetails(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::reservedOperation5(SNSRequestState& request) {
    requestNotSupported(request);
}
void GameAPISNSWrapper::reservedOperation6(SNSRequestState& request) {
    requestNotSupported(request);
}

// The log-in check comes before the parameters are touched, so a refused request keeps its read
// position. The flag matters only past that check: an operation that passes false returns there
// with the request's state unchanged.
void GameAPISNSWrapper::LoginGuarded(SNSRequestState& request, bool readsParameters) {
    if (!isLoggedIn()) {
        userNotLoggedIn(request);
        return;
    }
    if (!readsParameters)
        return;
    request.rewindAndReadInt();
    requestNotSupported(request);
}

void GameAPISNSWrapper::gotAchievement(SNSRequestState& request) {
    LoginGuarded(request, true);
}
void GameAPISNSWrapper::postLeaderboardScore(SNSRequestState& request) {
    LoginGuarded(request, true);
}
void GameAPISNSWrapper::showAchievements(SNSRequestState& request) {
    LoginGuarded(request, false);
}
void GameAPISNSWrapper::incrementAchievement(SNSRequestState& request) {
    LoginGuarded(request, true);
}
void GameAPISNSWrapper::resetAchievements(SNSRequestState& request) {
    LoginGuarded(request, true);
}
void GameAPISNSWrapper::showLeaderboardByID(SNSRequestState& request) {
    LoginGuarded(request, true);
}
void GameAPISNSWrapper::reservedOperation8(SNSRequestState& request) {
    LoginGuarded(request, true);
}

// This constant decides the outcome of each LoginGuarded caller. Returning true would change their
// error from not logged in to not supported, and showAchievements would then no longer end its
// request here.
bool GameAPISNSWrapper::isLoggedIn() {
    return false;
}

// The user switched away from a Facebook log-in and came back without
// finishing it: nothing else would ever end that request.
void GameAPISNSWrapper::onApplicationDidBecomeActive() {
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    // The question is about Facebook's log-in, not one of this network's own requests, so another
    // request at the head of the queue is left alone.
    if (!facade->isCurrentRequest(CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_LOGIN))
        return;
    SNSRequestState* login = facade->getCurrentRequestState();
    // A log-in that completed before the game became active again keeps its result and is not
    // turned into an error.
    if (!login || login->m_state == SNS_REQUEST_STATE_DONE)
        return;
    login->m_resultString = "Facebook iOS SNS ERROR: User bypassed login with multi-tasking.\n";
    login->m_responseKind = SNS_RESPONSE_TEXT;
    login->m_state = SNS_REQUEST_STATE_ERROR;
}

// There is no log-in to take a token from, so both token getters return an empty string.
std::string GameAPISNSWrapper::getAccessToken() {
    return std::string();
}
std::string GameAPISNSWrapper::getAuthToken() {
    return std::string();
}

void RegisterGameAPIBackend() {
    // The factory makes a new wrapper for each call. The slot Game Center fills with its
    // availability check is null here.
    RegisterSNSBackend(CLIENT_SNS_GAME_API,
                       SNSBackendEntry{[] { return std::make_unique<GameAPISNSWrapper>(); },
                                       nullptr, nullptr});
}

}  // namespace sociallib
