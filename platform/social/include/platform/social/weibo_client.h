// The Sina Weibo client library as our own stand-in: application
// registration (made to fail by the setting "weibo.registerFails"), the
// authorisation request (recorded; nobody logs in here, so a test or a
// demo answers it by opening a URL of this stand-in's own callback form
//   weibo-stub://auth?access_token=TOKEN&uid=UID&expires_in=SECONDS&state=STATE
// with the request's state value given back, and no access_token for a
// cancelled log-in), and the REST calls, made
// over real HTTP(S) through libcurl to the setting "weibo.apiBaseUrl" with
// the peer verified against "http.caFile". Answers come on the main run
// loop; an answer body past 16 MB fails the call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform::social {

struct WeiboAuthorizeAnswer {
    std::optional<std::string> accessToken;
    std::string userId;
    // Seconds since the epoch.
    int64_t expirationDate = 0;
    // The state value the callback carries back (empty: none).
    std::string state;
};

struct WeiboAuthorizeRequest {
    std::string redirectUri;
    std::string scope;
    // Given back unchanged in the callback, so that the application can
    // tell its own log-in's answer from a URL someone else opened.
    std::string state;
    std::map<std::string, std::string> userInfo;
};

struct WeiboError {
    int64_t code = 0;
    std::string localizedDescription;
    // Empty: the error carries no user info.
    std::map<std::string, std::string> userInfo;
};

class WeiboClient {
public:
    static bool RegisterApp(const std::string& appId);
    static void SendAuthorizeRequest(const WeiboAuthorizeRequest& request);
    // The last request sent since the last take, taken (tests read it).
    static std::optional<WeiboAuthorizeRequest> TakeAuthorizeRequest();
    // A URL of the callback form hands its answer to `answer` and is taken
    // (true); any other URL is not this library's (false).
    static bool HandleOpenURL(const std::string& url,
                              const std::function<void(const WeiboAuthorizeAnswer&)>& answer);
    // GET or POST of `path` under the API's base URL with the parameters
    // (a query, or a form body for POST). `finished` gets the answer text of
    // a 2xx status, `failed` a transport failure or another status.
    static void SendRequest(const std::string& path, const std::string& method,
                            const std::map<std::string, std::string>& parameters,
                            std::function<void(const std::string& text)> finished,
                            std::function<void(const WeiboError& error)> failed);
};

}  // namespace platform::social
