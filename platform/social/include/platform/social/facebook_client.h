// The Facebook client library as our own stand-in. It keeps the access
// token (its text, user id, application id, granted and declined
// permissions) in the platform keychain, never in the user defaults; logs
// in with read or publish permissions, answered by a scripted outcome
// (nobody logs in on this host: without a script a log-in is cancelled);
// makes Graph requests over real HTTPS through libcurl to the setting
// "facebook.graphBaseUrl", the peer verified against "http.caFile"; and
// shows the share and game-request dialogs, answered by scripted results.
//
// Wire form of a Graph request: GET and DELETE parameters in the query,
// POST parameters as a form, or as multipart when one of them is raw bytes
// (a photo, a video); a nested dictionary ("actions") travels as JSON text.
// Answers arrive on a worker thread of the library.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::social {

struct FacebookAccessToken {
    std::string tokenString;
    std::string userId;
    std::string appId;
    std::set<std::string> granted;
    std::set<std::string> declined;
};

struct FacebookError {
    int64_t code = 0;
    std::string localizedDescription;
    // Empty: the error carries no user info.
    std::map<std::string, std::string> userInfo;
};

// One Graph parameter: a text, raw bytes (sent as a file part) or a nested
// dictionary (sent as JSON text).
struct FacebookGraphValue {
    std::string text;
    bool raw = false;
    std::map<std::string, std::string> nested;
    bool isNested = false;

    static FacebookGraphValue Text(std::string value) {
        return {std::move(value), false, {}, false};
    }
    static FacebookGraphValue Bytes(std::string value) {
        return {std::move(value), true, {}, false};
    }
    static FacebookGraphValue Dictionary(std::map<std::string, std::string> value) {
        return {std::string(), false, std::move(value), true};
    }
};
using FacebookGraphParameters = std::map<std::string, FacebookGraphValue>;

enum class FacebookLoginOutcome { kGrant, kDecline, kCancel, kError };

struct FacebookLoginResult {
    bool cancelled = false;
    std::set<std::string> granted;
    std::set<std::string> declined;
};

enum class FacebookDialogOutcome { kComplete, kCancel, kError };

struct FacebookDialogScript {
    FacebookDialogOutcome outcome = FacebookDialogOutcome::kCancel;
    // The results of a completed dialog ({"to":[...]} for a game request).
    Json::Value results;
    FacebookError error;
};

struct FacebookGameRequestContent {
    std::string message, title;
    std::vector<std::string> recipients;
    // "app_non_users" when no recipient is named.
    std::string filter;
};

struct FacebookShareContent {
    std::string contentUrl, title, imageUrl, description;
    bool native = false;
};

class FacebookClient {
public:
    // The current token, read from the keychain; none after a log-out.
    static std::optional<FacebookAccessToken> CurrentAccessToken();
    static void SetCurrentAccessToken(const std::optional<FacebookAccessToken>& token);

    // The next log-ins' outcomes, in turn (tests and demos). A granted
    // log-in adds the asked permissions to the token (a new one of
    // "facebook.userId" and "facebook.appId" when there is none), a
    // declined one adds them to the declined set.
    static void ScriptLogIn(FacebookLoginOutcome outcome);
    static void ClearScripts();
    // Answers on the main run loop.
    static void LogIn(
        const std::vector<std::string>& permissions, bool publish,
        std::function<void(const FacebookLoginResult&, const std::optional<FacebookError>&)> done);
    static void LogOut();
    // The permissions of the last log-in asked (tests read it), taken.
    static std::optional<std::pair<std::vector<std::string>, bool>> TakeLogInAsked();

    // `done` runs on a worker thread with the parsed answer, or with an
    // error: a transport failure, another status than 2xx (the Graph
    // error object's fields as its user info) or an answer that is no JSON.
    static void StartGraphRequest(
        const std::string& path, const FacebookGraphParameters& parameters,
        const std::string& method,
        std::function<void(const Json::Value&, const std::optional<FacebookError>&)> done);

    // The setting "facebook.nativeShare" (default true).
    static bool CanShowNativeShareDialog();
    static void ScriptDialog(const FacebookDialogScript& script);
    // Answers on the main run loop; the shown content is recorded.
    static void ShowShareDialog(const FacebookShareContent& content,
                                std::function<void(const FacebookDialogScript&)> done);
    static void ShowGameRequestDialog(const FacebookGameRequestContent& content,
                                      std::function<void(const FacebookDialogScript&)> done);
    static std::optional<FacebookGameRequestContent> TakeGameRequestShown();
    static std::optional<FacebookShareContent> TakeShareShown();

    // URLs of the form "fb<appid>://authorize?..." are the library's.
    static bool OpenURL(const std::string& url, const std::string& sourceApplication);
    // The deferred app link: nothing to fetch on this host.
    static void FetchDeferredAppLink(std::function<void()> done);

    // The dictionary as a query: keys sorted, values percent-encoded
    // (unreserved characters kept).
    static std::string QueryString(const std::map<std::string, std::string>& dictionary);
    static std::string PercentEncode(const std::string& text);
};

}  // namespace platform::social
