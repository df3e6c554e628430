// The Twitter client library as our own stand-in: the session store (the
// session, with its OAuth token and secret, kept in the platform keychain),
// a log-in answered by a scripted outcome (a session, an error, a cancel, or
// neither; without a script a log-in is cancelled), the log-out, REST calls
// signed with OAuth 1.0a HMAC-SHA1 to the setting "twitter.apiBaseUrl" over
// real HTTPS (the peer verified against "http.caFile"), the consumer key
// and secret from the settings "twitter.consumerKey" and
// "twitter.consumerSecret" (placeholders by default), the user load through
// "/1.1/users/show.json", and the post composer with a scripted result.
// Completions run on a worker thread of the library (the composer's and the
// log-in's on the main run loop). Nothing here logs a token, a secret or
// the signed Authorization header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform::social {

struct TwitterSession {
    std::string userId;
    std::string userName;
    std::string authToken;
    std::string authTokenSecret;
};

struct TwitterError {
    int64_t code = 0;
    std::string localizedDescription;
};

struct TwitterUser {
    std::string userId;
    std::string screenName;
    std::string profileImageMiniURL;
    std::string profileImageURL;
    std::string profileImageLargeURL;
};

enum class TwitterLoginOutcome { kSession, kError, kCancel, kNothing };

class TwitterClient {
public:
    static void Start();
    static std::optional<TwitterSession> CurrentSession();
    static void SetCurrentSession(const std::optional<TwitterSession>& session);

    // The next log-ins' outcomes in turn; a session outcome stores
    // `session` (tests and demos).
    static void ScriptLogIn(TwitterLoginOutcome outcome, const TwitterSession& session = {});
    static void ScriptComposer(bool posted);
    static void ClearScripts();

    static void LogIn(std::function<void(const std::optional<TwitterSession>&,
                                         const std::optional<TwitterError>&)>
                          done);
    static void LogOut(const std::string& userId);

    // A signed call; `done` gets the answer bytes of a 2xx status, or no
    // bytes and the error (a transport failure, another status, a request
    // that cannot be signed without a session).
    static void SendSigned(
        const std::string& method, const std::string& path,
        const std::map<std::string, std::string>& parameters,
        std::function<void(const std::optional<std::string>&, const std::optional<TwitterError>&)>
            done);
    static void LoadUser(
        const std::string& userId,
        std::function<void(const std::optional<TwitterUser>&, const std::optional<TwitterError>&)>
            done);
    // The composer: answers on the main run loop, true when posted. The
    // shown text, link and image size are recorded.
    static void ShowComposer(const std::string& text, const std::string& link, size_t imageBytes,
                             std::function<void(bool posted)> done);
    static std::optional<std::string> TakeComposerShown();
    static bool OpenURL(const std::string& url, const std::string& sourceApplication);

    // OAuth 1.0a: the percent-encoding of RFC 3986, and the signature of a
    // call (base64 of HMAC-SHA1 over the signature base string).
    static std::string Encode(const std::string& text);
    static std::string Signature(const std::string& method, const std::string& url,
                                 const std::map<std::string, std::string>& parameters,
                                 const std::string& consumerSecret, const std::string& tokenSecret);
};

}  // namespace platform::social
