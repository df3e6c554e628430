// The Facebook network (4) over the Facebook client library's stand-in:
// the bridge that logs in, answers permission questions from the access
// token, starts Graph requests and applies their answers and the dialogs'
// outcomes to the request that asked; the Graph requests themselves (path,
// parameters, method per request type); and the backend that reads each
// request's parameters, tests the log-in and the permission it needs
// (asking for a permission never asked through a log-in, after which the
// request runs again from its start) and calls one Graph operation. Every
// answer reaches its request by id through the facade's completion queue;
// Graph answers are parsed on the library's worker into a copy of the
// request, whose results the completion then takes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/social/facebook_client.h"

namespace sociallib {

class FacebookSNSWrapper;

// The most bytes of a video the backend uploads.
inline constexpr int64_t kFacebookVideoCap = int64_t(64) << 20;

enum FacebookPictureSize : int32_t { PICTURE_SMALL = 0, PICTURE_LARGE = 1, PICTURE_NORMAL = 2 };

class FacebookiOSImpl : public std::enable_shared_from_this<FacebookiOSImpl> {
public:
    void setWrapper(FacebookSNSWrapper* wrapper) { m_fbWrapper = wrapper; }
    FacebookSNSWrapper* getWrapper() const { return m_fbWrapper; }

    // The default log-in permissions ("email", "user_friends"); false: they
    // are read permissions.
    static bool buildPermissions(std::vector<std::string>& permissions);
    void logIn(int32_t requestId, const std::vector<std::string>& permissions, bool publish);
    void loginResponded(SNSRequestState* request,
                        const platform::social::FacebookLoginResult& result,
                        const std::optional<platform::social::FacebookError>& error);
    // True when the current token holds the permission; otherwise the
    // request (when given) carries the reason.
    static bool hasPermission(const std::string& permission, SNSRequestState* request);
    void startGraphApiRequest(SNSRequestState& request, const std::string& path,
                              const platform::social::FacebookGraphParameters& parameters,
                              const std::string& method);
    static void handleRequestResponse(SNSRequestState* request, const Json::Value& answer,
                                      const std::optional<platform::social::FacebookError>& error);
    // The description, then (with user info) one blank and the user info as
    // a query, the code kept; an access token in it is cut out.
    static void setError(const platform::social::FacebookError& error, SNSRequestState* request);
    void shareResponded(SNSRequestState* request,
                        const platform::social::FacebookDialogScript& outcome);
    void gameRequestResponded(SNSRequestState* request,
                              const platform::social::FacebookDialogScript& outcome);

    bool m_requestingPermission = false;

private:
    void dialogResponded(SNSRequestState* request,
                         const platform::social::FacebookDialogScript& outcome, bool gameRequest);

    FacebookSNSWrapper* m_fbWrapper = nullptr;
};

class FacebookiOS {
public:
    FacebookiOS();

    void init(SNSRequestState& request);
    void setWrapper(FacebookSNSWrapper* wrapper);
    void login(SNSRequestState& request);
    void logout(SNSRequestState& request);
    static bool isLoggedIn();
    void getUid(SNSRequestState& request);
    void getAppid(SNSRequestState& request);
    static std::string getAccessToken();
    void hasPermission(SNSRequestState& request, const std::string& permission);
    // 1 granted, 0 declined, 2 never asked, -1 no access token.
    static int32_t getPermissionStatus(const std::string& permission);
    void requestPermissions(SNSRequestState& request, const std::string& permissions, bool read);
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication);
    static bool canShowNativeShareDialog();
    void getName(SNSRequestState& request);
    void getAvatar(SNSRequestState& request, const std::string& pictureType);
    void getCoverImage(SNSRequestState& request);
    void getUserLocale(SNSRequestState& request);
    void getFriends(SNSRequestState& request, int32_t limit);
    void getFriendsData(SNSRequestState& request, int32_t offset, int32_t limit, int32_t edge);
    void getUserData(SNSRequestState& request, const std::string& ids, int32_t edge);
    void getUserNames(SNSRequestState& request, const std::string& ids);
    void getAppDetails(SNSRequestState& request);
    void getUserScore(SNSRequestState& request, const std::string& userId);
    void getAppScores(SNSRequestState& request, const std::string& userId);
    void updateUserScore(SNSRequestState& request, int32_t score);
    void deleteUserScore(SNSRequestState& request);
    void getFriendLikes(SNSRequestState& request, const std::string& userId);
    void likeObject(SNSRequestState& request, const std::string& objectId);
    void postMessageToWallWithoutDialog(SNSRequestState& request, const std::string& message,
                                        const std::string& link, const std::string& name,
                                        const std::string& picture, const std::string& description,
                                        const std::string& actionName, const std::string& caption);
    void postPhotoToWallWithoutDialog(SNSRequestState& request, const std::string& image,
                                      const std::string& message);
    void postOpenGraphAction(SNSRequestState& request, const std::string& nameSpace,
                             const std::string& action, const std::string& objectUrl,
                             const std::string& objectType);
    void uploadVideo(SNSRequestState& request, const std::string& path, const std::string& title,
                     const std::string& description, const std::string& contentType,
                     const std::string& privacy);
    void getUserAchievements(SNSRequestState& request, const std::string& userId);
    void gotAchievement(SNSRequestState& request, const std::string& url);
    void resetAchievement(SNSRequestState& request, const std::string& url);
    void postMessageToWall(SNSRequestState& request, const std::string& link,
                           const std::string& name, const std::string& picture,
                           const std::string& description, bool native);
    void sendGameRequestToFriends(SNSRequestState& request, const std::string& recipients,
                                  const std::string& message, const std::string& title);
    static void fetchDeferredAppLink();

    FacebookiOSImpl& impl() { return *m_impl; }

private:
    // Starts the Graph request once the permission (when named) is held.
    void graph(SNSRequestState& request, const char* permission, const std::string& path,
               const platform::social::FacebookGraphParameters& parameters,
               const std::string& method);

    std::shared_ptr<FacebookiOSImpl> m_impl;
};

class FacebookSNSWrapper : public SNSWrapperBase {
public:
    ~FacebookSNSWrapper() override;

    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getUserLocale(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getFriendsData(SNSRequestState& request) override;
    void hasPermission(SNSRequestState& request) override;
    void requestPermissions(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getCoverImage(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void likeObject(SNSRequestState& request) override;
    void getFriendLikes(SNSRequestState& request) override;
    bool isNativeShareUnavailable() override;
    void postMessageToWall(SNSRequestState& request) override;
    void postMessageToWallWithoutDialog(SNSRequestState& request) override;
    void postPhotoToWallWithoutDialog(SNSRequestState& request) override;
    void postMessageToFriendsWall(SNSRequestState& request) override;
    void postMessageToFriendsWallWithoutDialog(SNSRequestState& request) override;
    void uploadVideo(SNSRequestState& request) override;
    void postOpenGraphAction(SNSRequestState& request) override;
    void sendGameRequestToFriends(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    void gotAchievement(SNSRequestState& request) override;
    void getAppDetails(SNSRequestState& request) override;
    void getUserScore(SNSRequestState& request) override;
    void getAppScores(SNSRequestState& request) override;
    void updateUserScore(SNSRequestState& request) override;
    void deleteUserScore(SNSRequestState& request) override;
    void getUserAchievements(SNSRequestState& request) override;
    void resetAchievement(SNSRequestState& request) override;
    bool isLoggedIn() override;
    void onApplicationDidBecomeActive() override {}
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication) override;
    std::string getAccessToken() override;
    std::string getAuthToken() override;
    void setTextOption(const std::string& text) override { m_textOption = text; }
    void setApiVersion(int32_t version) override { m_apiVersion = version; }

    // The permission model.
    void initPermissionNames();
    std::string getPermissionName(int32_t permission) const;
    static bool isReadPermission(int32_t permission) {
        return permission != SNS_PERMISSION_PUBLISH_ACTIONS;
    }
    // True when the request may go on now; false when it has been ended
    // or waits for a permission log-in.
    bool checkPermissionForRequest(SNSRequestState& request);

    // The picture type and square edge of a picture size parameter.
    static const char* pictureType(int32_t size);
    static int32_t pictureEdge(int32_t size);

    int32_t apiVersion() const { return m_apiVersion; }
    FacebookiOS* facebook() { return m_facebook.get(); }
    const std::map<int32_t, std::string>& permissionNames() const { return m_permissionNames; }

private:
    bool refusedLoggedOut(SNSRequestState& request);

    std::unique_ptr<FacebookiOS> m_facebook;
    int32_t m_apiVersion = 0;
    std::string m_textOption;
    std::map<int32_t, std::string> m_permissionNames;
};

void RegisterFacebookBackend();

}  // namespace sociallib
