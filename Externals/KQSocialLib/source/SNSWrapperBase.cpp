/*
 * Gives a social network backend a default answer for requests it does not handle itself. A
 * request arrives as an SNSRequestState that is changed in place, so the caller learns the outcome
 * from m_state and the text from m_resultString. The request defaults finish at once: the larger
 * part end in an error with a message, while a few simple getters end as done with an empty text.
 * Backends can call the message helpers themselves, as ScriptedSNSWrapper does with
 * userNotLoggedIn. The two view notifications go another way, to the shared ClientSNSInterface.
 */
#include "KQSocialLib/SNSWrapperBase.h"

#include "KQSocialLib/ClientSNSInterface.h"

namespace sociallib {

namespace {

// Common ending of the error helpers below. It replaces any earlier result text, and sets the
// response kind so that the message is marked as the thing to read.
void Report(SNSRequestState& request, const std::string& text) {
    request.m_state = SNS_REQUEST_STATE_ERROR;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_resultString = text;
}

}  // namespace

SNSWrapperBase::~SNSWrapperBase() = default;

// The string is cleared because the request may still hold text, which would otherwise pass for
// the answer. Unlike Report, this leaves m_responseKind as it was.
void SNSWrapperBase::EmptySuccess(SNSRequestState& request) {
    request.m_resultString.clear();
    request.m_state = SNS_REQUEST_STATE_DONE;
}

// Takes network and type from the request itself, so one helper serves all the methods below.
// Calling it after a request has been finished would turn a success back into an error.
void SNSWrapperBase::requestNotSupported(SNSRequestState& request) {
    Report(request, "ERROR: " + getSNSName(request.m_network) +
                        " does not support request or it hasn't been implemented yet: " +
                        getRequestTypeName(request.m_requestType) + "!\n");
}

// Leaves out the request type: the refusal concerns the network as a whole, so each request to it
// gets the same text.
void SNSWrapperBase::snsNotSupported(SNSRequestState& request) {
    Report(request, "ERROR: You didn't mark SNS " + getSNSName(request.m_network) +
                        " in snsConfig.json as being supported or Device/OS Firmware doesn't "
                        "currently support it!\n");
}

// Does not look at the flag; the caller must have found it set on a request that cannot take it.
void SNSWrapperBase::isHtmlNotSupported(SNSRequestState& request) {
    Report(request, "ERROR: " + getSNSName(request.m_network) +
                        " SNS doesn't support the isHtml flag for request: " +
                        getRequestTypeName(request.m_requestType) + "!\n");
}

// The value that failed to convert is not part of the message, which gives the network and request
// type alone.
void SNSWrapperBase::stringToIntFailed(SNSRequestState& request) {
    Report(request, "ERROR: " + getSNSName(request.m_network) +
                        " SNS parameter conversion from string to Int failed for request : " +
                        getRequestTypeName(request.m_requestType) + "!\n");
}

// Does not check the login itself: the caller decides, and must then return, as
// ScriptedSNSWrapper::Run does. Carrying on could overwrite the error with done.
void SNSWrapperBase::userNotLoggedIn(SNSRequestState& request) {
    Report(request, "ERROR: User is not logged into " + getSNSName(request.m_network) +
                        " SNS so they can't make request : " +
                        getRequestTypeName(request.m_requestType) + "!\n");
}

void SNSWrapperBase::autoLogInNotAllowed(SNSRequestState& request) {
    Report(request, "ERROR: The auto logIn was already triggerd or not required for " +
                        getSNSName(request.m_network) + " SNS so the request : " +
                        getRequestTypeName(request.m_requestType) + " can't be made!\n");
}

// The one error text that uses nothing from the request, so it does not tell which network or
// request was turned down.
void SNSWrapperBase::autoLogInDisabled(SNSRequestState& request) {
    Report(request,
           "ERROR: auto logIn was disabled, you need to call 'TriggerAutoLogIn' before any "
           "other request!\n");
}

// Leaves the state as it was. Whoever calls this must finish the request in some other way, or
// code waiting for done or error goes on waiting.
void SNSWrapperBase::ignoreRequest(SNSRequestState&) {}

// True reports an opening and false, in notifyViewDidClose, a close. A backend should send both
// with the same network number, so that the facade hears of the end as well.
void SNSWrapperBase::notifyViewWillOpen(int32_t network) {
    ClientSNSInterface::getInstance()->notifyView(true, network);
}

void SNSWrapperBase::notifyViewDidClose(int32_t network) {
    ClientSNSInterface::getInstance()->notifyView(false, network);
}

// Fails by default, so a backend has to supply its own. The canned ones show the order: mark the
// network through setSNSInitialized, then finish the request, so that whoever sees it done finds
// the network already marked.
void SNSWrapperBase::init(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUid(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserLocale(SNSRequestState& request) {
    requestNotSupported(request);
}

// Neither this nor getFriendsData falls back on the other: a backend that supplies one still
// answers the other with an error.
void SNSWrapperBase::getFriends(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getFriendsData(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getBilateralFriends(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getBilateralFriendsData(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::addFriend(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::hasPermission(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::requestPermissions(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserData(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserNames(SNSRequestState& request) {
    requestNotSupported(request);
}

// From here to getUserAvatar, and again in getAppid, the default is success with an empty text.
// Callers have to test m_resultString for emptiness, since the done state alone does not show that
// a value was found.
void SNSWrapperBase::getName(SNSRequestState& request) {
    EmptySuccess(request);
}

void SNSWrapperBase::getCountry(SNSRequestState& request) {
    EmptySuccess(request);
}

void SNSWrapperBase::getAvatar(SNSRequestState& request) {
    EmptySuccess(request);
}

void SNSWrapperBase::getUserAvatar(SNSRequestState& request) {
    EmptySuccess(request);
}

// Ends the run of empty successes: a missing cover image is an error, a missing avatar is not.
// Callers see the difference in m_state.
void SNSWrapperBase::getCoverImage(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getAppid(SNSRequestState& request) {
    EmptySuccess(request);
}

void SNSWrapperBase::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::likeObject(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getFriendLikes(SNSRequestState& request) {
    requestNotSupported(request);
}

// The reserved operations fail like the named ones, so a request that reaches one still comes to
// an end and carries a message.
void SNSWrapperBase::reservedOperation1(SNSRequestState& request) {
    requestNotSupported(request);
}

// Phrased in the negative, so a backend that does offer native sharing must return false.
bool SNSWrapperBase::isNativeShareUnavailable() {
    return true;
}

void SNSWrapperBase::postMessageToWall(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postMessageToWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postPhotoToWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postMessageToFriendsWall(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postMessageToFriendsWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation2(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::uploadVideo(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postOpenGraphAction(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::sendGameRequestToFriends(SNSRequestState& request) {
    requestNotSupported(request);
}

// Agrees with isLoggedIn below, which stays false. A backend that supplies login needs its own
// isLoggedIn too, or it goes on reporting false after a successful login.
void SNSWrapperBase::login(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::triggerAutoLogIn(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation3(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::logout(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::retrievePassword(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::sendMessageTo(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::issueAchievementChallenge(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::selectAchievementChallengeablePlayers(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::gotAchievement(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::gotMultipleAchievements(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::issueLeaderboardChallenge(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::selectLeaderboardChallengeablePlayers(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getLeaderboardRows(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::postLeaderboardScore(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserLeaderboardRank(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserLeaderboardScore(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getLeaderboards(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getAppDetails(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserScore(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getAppScores(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::updateUserScore(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation4(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::deleteUserScore(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getUserAchievements(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::getNumberOfMatches(SNSRequestState& request) {
    requestNotSupported(request);
}

bool SNSWrapperBase::isLoggedIn() {
    return false;
}

// Empty because the defaults answer within the request call and leave nothing to carry on. A
// backend that answers later can do so from here, as ScriptedSNSWrapper does by counting its
// turns.
void SNSWrapperBase::update() {}

void SNSWrapperBase::onApplicationDidBecomeActive() {}

bool SNSWrapperBase::handleOpenURL(const std::string&, const std::string&) {
    return false;
}

// Having no token is shown by an empty string, here and in getAuthToken, and not by an error.
std::string SNSWrapperBase::getAccessToken() {
    return {};
}

std::string SNSWrapperBase::getAuthToken() {
    return {};
}

void SNSWrapperBase::reservedOperation5(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation6(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::showAchievements(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation7(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::incrementAchievement(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::resetAchievements(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::resetAchievement(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::showLeaderboardByID(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation8(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation9(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation10(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation11(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation12(SNSRequestState& request) {
    requestNotSupported(request);
}

// Drops the text. With no request to put an error on, the caller gets no sign that the option had
// no effect; the same goes for setApiVersion.
void SNSWrapperBase::setTextOption(const std::string&) {}

void SNSWrapperBase::reservedOperation13(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::reservedOperation14(SNSRequestState& request) {
    requestNotSupported(request);
}

void SNSWrapperBase::setApiVersion(int32_t) {}

}  // namespace sociallib
