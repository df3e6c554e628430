// The Twitter network (7) over the Twitter client library's stand-in: the
// log-in and its session, the ids the player follows page by page, user
// records and names by id (one id through the user load, more through one
// lookup of at most 100), the player's own name and avatar from a user
// cached until the log-out, and a post through the composer. Every answer
// reaches its request by id through the facade's completion queue.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/social/twitter_client.h"

namespace sociallib {

// Paging of the followed ids stops here, failing the request, as it does
// when the service hands back a cursor it gave before.
inline constexpr int kTwitterMaxPages = 1000;

class TwitteriOSKQSocialLib {
public:
    static void setError(const platform::social::TwitterError& error, SNSRequestState& request);
    static void setErrorMessage(const char* message, SNSRequestState& request);
    void setCurrentUser(const std::optional<platform::social::TwitterUser>& user) {
        m_currentUser = user;
    }
    const std::optional<platform::social::TwitterUser>& getCurrentUser() const {
        return m_currentUser;
    }

private:
    std::optional<platform::social::TwitterUser> m_currentUser;
};

class TwitterSNSWrapper : public SNSWrapperBase {
public:
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    bool isLoggedIn() override;
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication) override;

    // The avatar URL of a size code: 0 "_mini", 1 without the suffix, 2 the
    // URL as it is, any other code none.
    static std::string avatarUrlFromJsonUrl(const std::string& url, int32_t size);
    static std::string avatarUrlForUser(const std::optional<platform::social::TwitterUser>& user,
                                        int32_t size);

    // The answers as the requests take them (tests and the fuzzer feed
    // answers here too): a page of followed ids (true when a next page was
    // asked for), and the lookup answer into user records or names.
    static bool HandleFriendsPage(SNSRequestState& request, const std::optional<std::string>& data,
                                  const std::optional<platform::social::TwitterError>& error,
                                  std::set<std::string>& seenCursors, std::string& nextCursor);
    static void HandleLookup(SNSRequestState& request, const std::optional<std::string>& data,
                             const std::optional<platform::social::TwitterError>& error,
                             bool names);
};

void RegisterTwitterBackend();

}  // namespace sociallib
