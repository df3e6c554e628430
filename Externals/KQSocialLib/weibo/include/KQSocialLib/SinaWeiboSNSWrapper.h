// The Sina Weibo network (10): the client object over the Weibo client
// library's stand-in, which logs in, keeps the log-in in the keychain (and
// reads one kept in the user defaults), calls the Weibo REST API and turns
// each answer into its request's result; and the backend that reads the
// requests' parameters and checks the log-in. Answers from the API reach
// their own request by id through the facade's completion queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/social/weibo_client.h"

namespace sociallib {

// The record the log-in is kept as, and its three entries.
inline constexpr const char* kSinaWeiboAuthRecord = "SinaWeiboAuthData";

class SinaWeiboiOSKQSocialLib {
public:
    // Makes the one client object: registers the application and restores
    // a kept log-in (the request is the INIT, which a failure ends).
    static std::shared_ptr<SinaWeiboiOSKQSocialLib> init(SNSRequestState& request);
    static std::shared_ptr<SinaWeiboiOSKQSocialLib> instance();

    void sinaweiboiOSKQSocialLib_login(int32_t requestId);
    void sinaweiboiOSKQSocialLib_logout(SNSRequestState& request);
    bool sinaweiboiOSKQSocialLib_isLoggedIn() const { return isLoggedIn; }
    void sinaweiboiOSKQSocialLib_getFriends(SNSRequestState& request);
    void sinaweiboiOSKQSocialLib_getFriendsData(SNSRequestState& request, int32_t cursor,
                                                int32_t pageSize);
    void sinaweiboiOSKQSocialLib_getBilateralFriends(SNSRequestState& request, int32_t page,
                                                     int32_t limit, int32_t sort,
                                                     bool withData);
    void sinaweiboiOSKQSocialLib_getMyInfo(SNSRequestState& request);
    void sinaweiboiOSKQSocialLib_getUserData(SNSRequestState& request, const std::string& ids);
    void sinaweiboiOSKQSocialLib_getPicture(SNSRequestState& request);
    void sinaweiboiOSKQSocialLib_postToWallWithoutDialog(int32_t requestId);
    std::string sinaweiboiOSKQSocialLib_getAccessToken() const {
        return m_accessToken.value_or("");
    }
    bool handleOpenURL(const std::string& url);

    // The answer of an API call, for the request of that id (tests feed
    // answers here too).
    static void HandleAnswer(SNSRequestState& request, const std::string& text);

    std::optional<std::string> m_accessToken;
    std::string m_currentUserId;
    int64_t m_expirationDate = 0;
    std::string m_friendId;
    bool isLoggedIn = false;
    std::string dialogMsg, dialogLink, dialogTitle, dialogPictureUrl, dialogDescription;

private:
    void initToken() { isLoggedIn = m_accessToken.has_value(); }
    void storeAuthData() const;
    static void removeAuthData();
    void Call(SNSRequestState& request, const std::string& path, const std::string& method,
              const std::map<std::string, std::string>& parameters);
    void onAuthorize(const platform::social::WeiboAuthorizeAnswer& answer);
};

class SinaWeiboSNSWrapper : public SNSWrapperBase {
public:
    static void SinaWeiboSetAppID(const std::string& id);
    static void SinaWeiboSetAppSecret(const std::string& secret);
    static std::string appId();

    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getFriendsData(SNSRequestState& request) override;
    void getBilateralFriends(SNSRequestState& request) override;
    void getBilateralFriendsData(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void postMessageToWallWithoutDialog(SNSRequestState& request) override;
    void postMessageToFriendsWall(SNSRequestState& request) override;
    void sendGameRequestToFriends(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    void gotAchievement(SNSRequestState& request) override;
    bool isLoggedIn() override;
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication) override;
    std::string getAccessToken() override;
    std::string getAuthToken() override;

private:
    // Refuses a request as not logged in; true when it did.
    bool refusedLoggedOut(SNSRequestState& request);
    void askBilateral(SNSRequestState& request, bool withData);
};

void RegisterSinaWeiboBackend();

}  // namespace sociallib
