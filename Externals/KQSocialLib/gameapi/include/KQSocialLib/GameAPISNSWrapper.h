// The Game API network (11): on this platform no service stands behind it.
// It never logs in, refuses nearly every request as not supported (its INIT
// too, so the network is never initialised), refuses its score and
// achievement requests as not logged in, and fails a Facebook log-in the
// user left unfinished by switching away from the game.
#pragma once

#include "KQSocialLib/SNSWrapperBase.h"

namespace sociallib {

class GameAPISNSWrapper : public SNSWrapperBase {
public:
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getFriendsData(SNSRequestState& request) override;
    void hasPermission(SNSRequestState& request) override;
    void requestPermissions(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void likeObject(SNSRequestState& request) override;
    void reservedOperation1(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void postPhotoToWallWithoutDialog(SNSRequestState& request) override;
    void postMessageToFriendsWall(SNSRequestState& request) override;
    void postMessageToFriendsWallWithoutDialog(SNSRequestState& request) override;
    void sendGameRequestToFriends(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void triggerAutoLogIn(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    void gotAchievement(SNSRequestState& request) override;
    void postLeaderboardScore(SNSRequestState& request) override;
    void getAppDetails(SNSRequestState& request) override;
    bool isLoggedIn() override;
    void onApplicationDidBecomeActive() override;
    std::string getAccessToken() override;
    std::string getAuthToken() override;
    void reservedOperation5(SNSRequestState& request) override;
    void reservedOperation6(SNSRequestState& request) override;
    void showAchievements(SNSRequestState& request) override;
    void incrementAchievement(SNSRequestState& request) override;
    void resetAchievements(SNSRequestState& request) override;
    void showLeaderboardByID(SNSRequestState& request) override;
    void reservedOperation8(SNSRequestState& request) override;

private:
    // Refuses as not logged in (always, here); logged in, an operation that
    // reads its parameters would refuse it as not supported.
    void LoginGuarded(SNSRequestState& request, bool readsParameters);
};

void RegisterGameAPIBackend();

}  // namespace sociallib
