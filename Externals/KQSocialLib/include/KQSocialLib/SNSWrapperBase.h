// The base of every network backend of the social library. The facade owns
// one per supported network and runs each queued request by calling the
// one operation that serves its type; every operation has a default here
// (most refuse the request with a message naming the network and the
// type), so a backend overrides only what its network can do.
#pragma once

#include <cstdint>
#include <string>

#include "KQSocialLib/SNSRequestState.h"

namespace sociallib {

class SNSWrapperBase {
public:
    SNSWrapperBase() = default;
    SNSWrapperBase(const SNSWrapperBase&) = delete;
    SNSWrapperBase& operator=(const SNSWrapperBase&) = delete;
    virtual ~SNSWrapperBase();

    // The operations, in their fixed order. A request operation ends the
    // request (state 2 or 4) before it returns or later, exactly once.
    virtual void init(SNSRequestState& request);
    virtual void getUid(SNSRequestState& request);
    virtual void getUserLocale(SNSRequestState& request);
    virtual void getFriends(SNSRequestState& request);
    virtual void getFriendsData(SNSRequestState& request);
    virtual void getBilateralFriends(SNSRequestState& request);
    virtual void getBilateralFriendsData(SNSRequestState& request);
    virtual void addFriend(SNSRequestState& request);
    virtual void hasPermission(SNSRequestState& request);
    virtual void requestPermissions(SNSRequestState& request);
    virtual void getUserData(SNSRequestState& request);
    virtual void getUserNames(SNSRequestState& request);
    virtual void getName(SNSRequestState& request);
    virtual void getCountry(SNSRequestState& request);
    virtual void getAvatar(SNSRequestState& request);
    virtual void getUserAvatar(SNSRequestState& request);
    virtual void getCoverImage(SNSRequestState& request);
    virtual void getAppid(SNSRequestState& request);
    virtual void likeApplication(SNSRequestState& request);
    virtual void likeObject(SNSRequestState& request);
    virtual void getFriendLikes(SNSRequestState& request);
    virtual void reservedOperation1(SNSRequestState& request);
    virtual bool isNativeShareUnavailable();
    virtual void postMessageToWall(SNSRequestState& request);
    virtual void postMessageToWallWithoutDialog(SNSRequestState& request);
    virtual void postPhotoToWallWithoutDialog(SNSRequestState& request);
    virtual void postMessageToFriendsWall(SNSRequestState& request);
    virtual void postMessageToFriendsWallWithoutDialog(SNSRequestState& request);
    virtual void reservedOperation2(SNSRequestState& request);
    virtual void uploadVideo(SNSRequestState& request);
    virtual void postOpenGraphAction(SNSRequestState& request);
    virtual void sendGameRequestToFriends(SNSRequestState& request);
    virtual void login(SNSRequestState& request);
    virtual void triggerAutoLogIn(SNSRequestState& request);
    virtual void reservedOperation3(SNSRequestState& request);
    virtual void logout(SNSRequestState& request);
    virtual void retrievePassword(SNSRequestState& request);
    virtual void sendMessageTo(SNSRequestState& request);
    virtual void issueAchievementChallenge(SNSRequestState& request);
    virtual void selectAchievementChallengeablePlayers(SNSRequestState& request);
    virtual void gotAchievement(SNSRequestState& request);
    virtual void gotMultipleAchievements(SNSRequestState& request);
    virtual void issueLeaderboardChallenge(SNSRequestState& request);
    virtual void selectLeaderboardChallengeablePlayers(SNSRequestState& request);
    virtual void getLeaderboardRows(SNSRequestState& request);
    virtual void postLeaderboardScore(SNSRequestState& request);
    virtual void getUserLeaderboardRank(SNSRequestState& request);
    virtual void getUserLeaderboardScore(SNSRequestState& request);
    virtual void getLeaderboards(SNSRequestState& request);
    virtual void getAppDetails(SNSRequestState& request);
    virtual void getUserScore(SNSRequestState& request);
    virtual void getAppScores(SNSRequestState& request);
    virtual void updateUserScore(SNSRequestState& request);
    virtual void reservedOperation4(SNSRequestState& request);
    virtual void deleteUserScore(SNSRequestState& request);
    virtual void getUserAchievements(SNSRequestState& request);
    virtual void getNumberOfMatches(SNSRequestState& request);
    virtual bool isLoggedIn();
    virtual void update();
    virtual void onApplicationDidBecomeActive();
    virtual bool handleOpenURL(const std::string& url, const std::string& sourceApplication);
    virtual std::string getAccessToken();
    virtual std::string getAuthToken();
    virtual void reservedOperation5(SNSRequestState& request);
    virtual void reservedOperation6(SNSRequestState& request);
    virtual void showAchievements(SNSRequestState& request);
    virtual void reservedOperation7(SNSRequestState& request);
    virtual void incrementAchievement(SNSRequestState& request);
    virtual void resetAchievements(SNSRequestState& request);
    virtual void resetAchievement(SNSRequestState& request);
    virtual void showLeaderboardByID(SNSRequestState& request);
    virtual void reservedOperation8(SNSRequestState& request);
    virtual void reservedOperation9(SNSRequestState& request);
    virtual void reservedOperation10(SNSRequestState& request);
    virtual void reservedOperation11(SNSRequestState& request);
    virtual void reservedOperation12(SNSRequestState& request);
    virtual void setTextOption(const std::string& text);
    virtual void reservedOperation13(SNSRequestState& request);
    virtual void reservedOperation14(SNSRequestState& request);
    virtual void setApiVersion(int32_t version);

    bool isAutoLogInDisabled() const { return m_autoLogInDisabled; }
    void setAutoLogInDisabled(bool disabled) { m_autoLogInDisabled = disabled; }
    bool isAutoLogInTriggered() const { return m_autoLogInTriggered; }
    void setAutoLogInTriggered(bool triggered) { m_autoLogInTriggered = triggered; }

    // The shared reports: each ends the request with state 4, response
    // kind 1 and its own text.
    static void requestNotSupported(SNSRequestState& request);
    static void snsNotSupported(SNSRequestState& request);
    static void isHtmlNotSupported(SNSRequestState& request);
    static void stringToIntFailed(SNSRequestState& request);
    static void userNotLoggedIn(SNSRequestState& request);
    static void autoLogInNotAllowed(SNSRequestState& request);
    static void autoLogInDisabled(SNSRequestState& request);
    // The operation of a request the facade ended before queuing.
    static void ignoreRequest(SNSRequestState& request);

    // Tell the facade's view callbacks (when set) that a view of this
    // backend is about to open, or has closed.
    static void notifyViewWillOpen(int32_t network);
    static void notifyViewDidClose(int32_t network);

protected:
    static void EmptySuccess(SNSRequestState& request);

    bool m_autoLogInDisabled = false;
    bool m_autoLogInTriggered = false;
};

}  // namespace sociallib
