/*
 * Turns social requests into calls on one library object shared by the whole backend. A typical
 * method reads its arguments from the request in their stored order, checks that the library is
 * configured and a user is logged in, and then hands the values over. A failed check finishes the
 * request at once with an error text, while a request that is handed over keeps its current state
 * here. A few requests are answered on the spot, without the library.
 */
#include "KQSocialLib/KQLiveKQSocialLib.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SNSRequestState.h"
#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

KQLiveKQSocialLib* Lib() {
    return KQLiveKQSocialLib::getInstance();
}

// Marks the request as finished with a text answer. It does not stop the caller, which has to
// return by itself afterwards.
void Fail(SNSRequestState& request, const char* message) {
    request.m_state = SNS_REQUEST_STATE_ERROR;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_resultString = message;
}

// When this gives false the request already holds its error, so callers just return. In chained
// checks the first failure ends the chain, so a later check can't overwrite its message.
bool Configured(SNSRequestState& request) {
    if (Lib()->isConfigured())
        return true;
    Fail(request, "KQLiveSNSWrapper ERROR: Server wasn't ever configed successfully!\n");
    return false;
}

bool LoggedIn(SNSRequestState& request) {
    if (Lib()->isLoggedIn())
        return true;
    Fail(request, "KQLiveSNSWrapper ERROR: No user is currently logged in!\n");
    return false;
}

// An empty list fails just like a list of two or more, so callers may use front() once this has
// given true.
bool OneUser(SNSRequestState& request, const std::vector<std::string>& users) {
    if (users.size() == 1)
        return true;
    Fail(request,
         "KQLiveSNSWrapper ERROR: KQLive getUserData only supports one user at a time, if you "
         "want multiple requests queue them yourself!\n");
    return false;
}

// A leaderboard id as a number; false (with the conversion error) for a
// text that is not one.
bool LeaderboardNumber(SNSRequestState& request, const std::string& text, int32_t& number) {
    number = SocialLibAtoi(text.c_str());
    // A result of 0 is ambiguous, so it counts as an id only when the text is exactly "0"; an
    // empty text that converts to 0 is refused.
    if (number == 0 && text != "0") {
        SNSWrapperBase::stringToIntFailed(request);
        return false;
    }
    return true;
}

}  // namespace

void KQLiveSNSWrapper::init(SNSRequestState& request) {
    if (KQWTServerConfig::IsServerConfigured()) {
        // Configured already (by an earlier INIT): nothing is sent, and the
        // INIT is finished rather than left running.
        request.m_state = SNS_REQUEST_STATE_DONE;
        return;
    }
    // The operation is set before the request goes out, the same order as in login.
    Lib()->setOperation(0, 4);
    Lib()->requestServerConfig();
}

void KQLiveSNSWrapper::getUid(SNSRequestState& request) {
    if (Configured(request) && LoggedIn(request))
        Lib()->answerUserName();
}

void KQLiveSNSWrapper::getName(SNSRequestState& request) {
    // The user name serves as both id and name, so the two requests share one answer.
    getUid(request);
}

void KQLiveSNSWrapper::getFriends(SNSRequestState& request) {
    // Used for request types that carry no filter of their own.
    int32_t filter = 2;
    request.rewindAndReadInt();
    if (request.m_requestType == SNS_REQUEST_TYPE_FRIENDS ||
        request.m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA) {
        request.readInt();
        filter = request.readInt();
    }
    int32_t offset = 0;
    int32_t count = 0;
    // Only this type carries a page and a page size; the others keep offset and count at 0.
    if (request.m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA) {
        request.readInt();
        const int32_t page = request.readInt();
        request.readInt();
        const int32_t size = request.readInt();
        count = size;
        // Page 3 with size 20 starts at offset 60. The product is formed in 64 bits because two
        // large 32-bit values would overflow a signed multiplication.
        if (size != 0)
            offset = static_cast<int32_t>(static_cast<int64_t>(page) * size);
    }
    // Stored before the checks, so the filter is there even on a request that fails.
    request.m_intResult = filter;
    if (!Configured(request) || !LoggedIn(request))
        return;
    const bool withAvatar = !request.m_boolValue;
    // Filters 0 and 1 lead to the same call, which isn't told which one was asked; only
    // m_intResult keeps them apart.
    if (filter == 0 || filter == 1)
        Lib()->getFriendsWithPlayState(offset, count, withAvatar);
    else if (filter == 2)
        Lib()->getFriends(offset, count, withAvatar);
    else
        // Another filter sends nothing; finished with an error instead of
        // staying running.
        Fail(request, "KQLiveSNSWrapper ERROR: unknown friends filter!\n");
}

void KQLiveSNSWrapper::getFriendsData(SNSRequestState& request) {
    getFriends(request);
}

void KQLiveSNSWrapper::addFriend(SNSRequestState& request) {
    if (!Configured(request) || !LoggedIn(request))
        return;
    // Reading starts again at the front, and the integer ahead of a value is read and dropped just
    // to reach that value. Leaving out one such read would shift everything after it.
    request.rewindAndReadInt();
    request.readInt();
    const std::string name = request.readString();
    Lib()->addFriend(name.c_str());
}

void KQLiveSNSWrapper::getUserData(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    // The list is read before the checks because OneUser needs it.
    const std::vector<std::string> users = request.readStringList();
    if (!LoggedIn(request) || !OneUser(request, users))
        return;
    Lib()->requestUserInfo(users.front());
}

// Each user id is its own display name here, so the request finishes at once without configuration
// or login. The map is cleared first so that names from an earlier answer don't remain, and an
// empty list gives an empty map.
void KQLiveSNSWrapper::getUserNames(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    const std::vector<std::string> users = request.readStringList();
    request.m_stringMap.clear();
    for (const std::string& user : users)
        request.m_stringMap.emplace(user, user);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void KQLiveSNSWrapper::getCountry(SNSRequestState& request) {
    if (!Configured(request) || !LoggedIn(request))
        return;
    request.rewindAndReadInt();
    request.readInt();
    const std::string a = request.readString();
    request.readInt();
    const std::string b = request.readString();
    request.readInt();
    const bool flag = request.readBool();
    Lib()->getCountry(a.c_str(), b.c_str(), flag);
}

void KQLiveSNSWrapper::getAvatar(SNSRequestState& request) {
    if (Configured(request) && LoggedIn(request))
        Lib()->requestMyAvatar();
}

void KQLiveSNSWrapper::getAppid(SNSRequestState& request) {
    // Like the two requests after it, this one is turned down before any configuration or login
    // check.
    requestNotSupported(request);
}

void KQLiveSNSWrapper::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}

void KQLiveSNSWrapper::postMessageToWall(SNSRequestState& request) {
    requestNotSupported(request);
}

void KQLiveSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState& request) {
    if (!Configured(request) || !LoggedIn(request))
        return;
    request.rewindAndReadInt();
    std::string text;
    // Five strings are stored and each read replaces the one before, so only the fifth is posted.
    for (int i = 0; i < 5; ++i) {
        request.readInt();
        text = request.readString();
    }
    Lib()->postOnMyWall(text.c_str());
}

void KQLiveSNSWrapper::sendGameRequestToFriends(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    const std::vector<std::string> to = request.readStringList();
    request.readInt();
    const std::string a = request.readString();
    request.readInt();
    const std::string b = request.readString();
    // The user count is tested before the login, so a request failing both reports the user count.
    if (!Configured(request) || !OneUser(request, to) || !LoggedIn(request))
        return;
    // The texts are passed in the opposite order to the one they are read in: the second read goes
    // first.
    Lib()->sendMessage(to.front(), 8, b, a);
}

void KQLiveSNSWrapper::login(SNSRequestState& request) {
    // Only configuration is required, since a login naturally comes before there is a logged-in
    // user.
    if (!Configured(request))
        return;
    Lib()->setOperation(2, 4);
    Lib()->login();
}

void KQLiveSNSWrapper::logout(SNSRequestState& request) {
    // There is no login check, so a logout without a user still reaches the library.
    if (Configured(request))
        Lib()->logout();
}

void KQLiveSNSWrapper::retrievePassword(SNSRequestState& request) {
    if (Configured(request))
        Lib()->retrievePassword();
}

void KQLiveSNSWrapper::sendMessageTo(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    const std::string a = request.readString();
    request.readInt();
    const std::vector<std::string> to = request.readStringList();
    request.readInt();
    const std::string b = request.readString();
    request.readInt();
    // The flag plays no part in the choice below, but it has to be read to reach the kind stored
    // behind it.
    request.readBool();
    request.readInt();
    const int32_t kind = request.readInt();
    // Kind 1 becomes mode 8 and any other kind becomes mode 2, so an unknown kind goes out as a
    // direct message. Mode 8 takes the same path as sendGameRequestToFriends.
    const int32_t mode = kind == 1 ? 8 : 2;
    if (!Configured(request) || !OneUser(request, to) || !LoggedIn(request))
        return;
    if (mode == 2)
        Lib()->sendDirectMessage(to.front(), b, a);
    else
        Lib()->sendMessage(to.front(), 8, b, a);
}

void KQLiveSNSWrapper::gotAchievement(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    // The facade writes the achievement as its text.
    const int32_t achievement = SocialLibAtoi(request.readString().c_str());
    // The arguments are read first, but nothing is awarded unless the library is configured; login
    // is not checked here.
    if (Configured(request))
        Lib()->awardTrophy(achievement);
}

void KQLiveSNSWrapper::getLeaderboardRows(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    int32_t leaderboard = 0;
    // The id is converted before the configuration check, so a bad id gives the conversion error
    // even on an unconfigured library.
    if (!LeaderboardNumber(request, request.readString(), leaderboard))
        return;
    // All four numbers must be read to reach the flag behind them; the first three are passed on,
    // in stored order.
    int32_t values[4];
    for (int32_t& value : values) {
        request.readInt();
        value = request.readInt();
    }
    request.readInt();
    const bool withTexts = request.readBool();
    if (Configured(request))
        Lib()->getLeaderboardRows(leaderboard, values[0], values[1], values[2], withTexts);
}

void KQLiveSNSWrapper::postLeaderboardScore(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    int32_t leaderboard = 0;
    if (!LeaderboardNumber(request, request.readString(), leaderboard))
        return;
    // The score follows the id, so it is only read once the id has proved to be a number.
    request.readInt();
    const int32_t score = request.readInt();
    if (Configured(request))
        Lib()->postLeaderboardScore(leaderboard, score);
}

void KQLiveSNSWrapper::getUserLeaderboardRank(SNSRequestState& request) {
    // No leaderboard id is taken from the request; the call concerns the current player only.
    if (Configured(request))
        Lib()->getCurrentPlayerLeaderboardRank();
}

void KQLiveSNSWrapper::getUserLeaderboardScore(SNSRequestState& request) {
    if (Configured(request))
        Lib()->getCurrentPlayerLeaderboardScore();
}

bool KQLiveSNSWrapper::isLoggedIn() {
    return Lib()->isLoggedIn();
}

void KQLiveSNSWrapper::update() {
    Lib()->update();
}

std::string KQLiveSNSWrapper::getAuthToken() {
    return Lib()->getPassword();
}

// Makes the backend available under its client id. The factory builds a new wrapper on each call,
// yet all wrappers work on the same library object, so they share its login and configuration.
void RegisterKQLiveBackend() {
    RegisterSNSBackend(CLIENT_SNS_KQLIVE,
                       SNSBackendEntry{[] { return std::make_unique<KQLiveSNSWrapper>(); },
                                       nullptr, nullptr});
}

}  // namespace sociallib
