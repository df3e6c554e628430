/*
 * Plays a Twitter client over three kinds of state: one session record in the platform keychain,
 * scripted outcomes in queues behind a mutex, and settings read anew for each signed call. Log-in
 * and composer calls take their outcome at once and answer on a later turn of the main run loop. A
 * REST call builds its OAuth parameters, signature and header on the calling thread, then hands
 * copies to a detached thread that does the transfer and runs the completion. A session has to be
 * stored before a signed call, since its token and secret go into the signature.
 */
#include "platform/social/twitter_client.h"

#include <json/reader.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "kqwebtools/direct_transfer.h"
#include "kqwebtools/json.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "percent_encoding.h"

namespace platform::social {

namespace {

// Serves as both service and account of the keychain item, so there is a single session record and
// storing a new session replaces the old one.
constexpr const char* kSessionService = "TwitterSession";
constexpr size_t kTwitterAnswerCap = 16u << 20;

// Guards the two script queues and the composer record below. The session is not under it; that
// goes straight to the keychain.
std::mutex gTwitterLock;
std::deque<std::pair<TwitterLoginOutcome, TwitterSession>> gTwitterLogins;
std::deque<bool> gTwitterComposers;
std::optional<std::string> gComposerShown;

KeychainQuery SessionQuery() {
    KeychainQuery query;
    query.service = std::string(kSessionService);
    query.account = std::string(kSessionService);
    return query;
}

// Undoes Encode for the stored session fields. A '%' without two hex digits after it is kept as it
// stands, so "%41" gives "A" while "%zz" stays "%zz".
std::string TwitterDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Sixteen random bytes become 32 lowercase hex digits, high half first: 0x3f gives "3f". A fresh
// value goes into each signed call, so two equal calls within the same second still differ.
std::string Nonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::to_string(std::time(nullptr));
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

}  // namespace

std::string TwitterClient::Encode(const std::string& text) {
    return platform::social_detail::PercentEncodeUnreserved(text);
}

std::string TwitterClient::Signature(const std::string& method, const std::string& url,
                                     const std::map<std::string, std::string>& parameters,
                                     const std::string& consumerSecret,
                                     const std::string& tokenSecret) {
    // Keys are encoded before they go into the map because OAuth orders parameters by their
    // encoded form, and the map's order is the order they are joined in.
    std::map<std::string, std::string> encoded;
    for (const auto& [key, value] : parameters)
        encoded[Encode(key)] = Encode(value);
    std::string joined;
    for (const auto& [key, value] : encoded)
        joined += (joined.empty() ? "" : "&") + key + "=" + value;
    // The joined parameters are encoded a second time here, as OAuth requires. A value "a b" is
    // first "a%20b" and appears in the base string as "a%2520b"; its "=" becomes "%3D". The URL
    // must come without its query, whose parameters are already in the map.
    const std::string base = method + "&" + Encode(url) + "&" + Encode(joined);
    // The "&" stays even when the token secret is empty; the key is then the encoded consumer
    // secret followed by "&".
    const std::string key = Encode(consumerSecret) + "&" + Encode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &length);
    // Room for the largest digest in base64 plus the terminating zero that EVP_EncodeBlock writes.
    // A SHA-1 digest of 20 bytes gives 28 characters.
    unsigned char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(text), written > 0 ? written : 0);
}

// Nothing to prepare: the session is read from the keychain whenever it is needed.
void TwitterClient::Start() {}

std::optional<TwitterSession> TwitterClient::CurrentSession() {
    KeychainItem item;
    if (KeychainCopyMatching(SessionQuery(), item) != kKeychainSuccess)
        return std::nullopt;
    std::vector<std::string> fields;
    size_t start = 0;
    // The "<=" lets a value that ends in a newline yield its last, empty field, so a session with
    // an empty token secret still reads back as four fields. When no newline is left, min turns
    // npos into the end of the text.
    while (start <= item.value.size()) {
        const size_t end = std::min(item.value.find('\n', start), item.value.size());
        fields.push_back(TwitterDecode(item.value.substr(start, end - start)));
        start = end + 1;
    }
    // A record with fewer than four fields or an empty user id counts as no session; the other
    // fields may be empty.
    if (fields.size() < 4 || fields[0].empty())
        return std::nullopt;
    return TwitterSession{fields[0], fields[1], fields[2], fields[3]};
}

void TwitterClient::SetCurrentSession(const std::optional<TwitterSession>& session) {
    if (!session) {
        KeychainDelete(SessionQuery());
        return;
    }
    KeychainItem item;
    item.service = kSessionService;
    item.account = kSessionService;
    // Each field is encoded so that a newline inside it becomes "%0A" and cannot be taken for a
    // separator. The order must match the field indexes in CurrentSession.
    item.value = Encode(session->userId) + "\n" + Encode(session->userName) + "\n" +
                 Encode(session->authToken) + "\n" + Encode(session->authTokenSecret);
    // Adding fails when the item already exists, so a second log-in gets its value in through the
    // update.
    if (KeychainAdd(item) != kKeychainSuccess) {
        KeychainChanges changes;
        changes.value = item.value;
        KeychainUpdate(SessionQuery(), changes);
    }
}

void TwitterClient::ScriptLogIn(TwitterLoginOutcome outcome, const TwitterSession& session) {
    std::lock_guard<std::mutex> lock(gTwitterLock);
    gTwitterLogins.emplace_back(outcome, session);
}

void TwitterClient::ScriptComposer(bool posted) {
    std::lock_guard<std::mutex> lock(gTwitterLock);
    gTwitterComposers.push_back(posted);
}

void TwitterClient::ClearScripts() {
    std::lock_guard<std::mutex> lock(gTwitterLock);
    gTwitterLogins.clear();
    gTwitterComposers.clear();
    gComposerShown.reset();
}

void TwitterClient::LogIn(
    std::function<void(const std::optional<TwitterSession>&, const std::optional<TwitterError>&)>
        done) {
    // With no script queued the log-in ends as cancelled. The outcome is taken here, not on the
    // run loop, so that log-ins started one after another get their outcomes in call order.
    std::pair<TwitterLoginOutcome, TwitterSession> script{TwitterLoginOutcome::kCancel, {}};
    {
        std::lock_guard<std::mutex> lock(gTwitterLock);
        if (!gTwitterLogins.empty()) {
            script = gTwitterLogins.front();
            gTwitterLogins.pop_front();
        }
    }
    RunLoop::Main().Perform([script, done] {
        std::optional<TwitterSession> session;
        std::optional<TwitterError> error;
        switch (script.first) {
            case TwitterLoginOutcome::kSession:
                session = script.second;
                // Stored before the completion runs, so that code in it can already make signed
                // calls.
                SetCurrentSession(session);
                break;
            case TwitterLoginOutcome::kError:
                error = TwitterError{-1009, "The Internet connection appears to be offline."};
                break;
            case TwitterLoginOutcome::kCancel:
                error = TwitterError{1, "User canceled login flow."};
                break;
            case TwitterLoginOutcome::kNothing:
                // The completion still runs, with neither a session nor an error.
                break;
        }
        if (done)
            done(session, error);
    });
}

// Clears the session only if it belongs to this user; a log-out for another id leaves the keychain
// as it is.
void TwitterClient::LogOut(const std::string& userId) {
    const std::optional<TwitterSession> session = CurrentSession();
    if (session && session->userId == userId)
        SetCurrentSession(std::nullopt);
}

void TwitterClient::SendSigned(
    const std::string& method, const std::string& path,
    const std::map<std::string, std::string>& parameters,
    std::function<void(const std::optional<std::string>&, const std::optional<TwitterError>&)>
        done) {
    const std::optional<TwitterSession> session = CurrentSession();
    if (!session) {
        // Without a session the completion runs right here, on the caller's thread and before
        // SendSigned returns.
        if (done)
            done(std::nullopt, TwitterError{401, "Request failed: unauthorized (401) no session"});
        return;
    }
    std::string base = GetSetting("twitter.apiBaseUrl", "https://api.twitter.invalid");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string url = base + path;
    const std::string caFile = GetSetting("http.caFile", "");
    const std::string consumerKey =
        GetSetting("twitter.consumerKey", "twitter-consumer-key-placeholder");
    const std::string consumerSecret =
        GetSetting("twitter.consumerSecret", "twitter-consumer-secret-placeholder");
    std::map<std::string, std::string> oauth = {
        {"oauth_consumer_key", consumerKey},
        {"oauth_nonce", Nonce()},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", std::to_string(std::time(nullptr))},
        {"oauth_token", session->authToken},
        {"oauth_version", "1.0"},
    };
    // The signature covers the call's own parameters together with the OAuth ones, while the
    // header carries only the latter. It is added to the header set afterwards because it cannot
    // cover itself.
    std::map<std::string, std::string> signedParameters = parameters;
    signedParameters.insert(oauth.begin(), oauth.end());
    oauth["oauth_signature"] =
        Signature(method, url, signedParameters, consumerSecret, session->authTokenSecret);
    std::string header = "Authorization: OAuth ";
    bool first = true;
    for (const auto& [key, value] : oauth) {
        // Encoding matters for the signature above all: its base64 text can hold "+", "/" and "=",
        // which go out as "%2B", "%2F" and "%3D".
        header += (first ? "" : ", ") + Encode(key) + "=\"" + Encode(value) + "\"";
        first = false;
    }
    std::string query;
    for (const auto& [key, value] : parameters)
        query += (query.empty() ? "" : "&") + Encode(key) + "=" + Encode(value);
    // Everything is captured by value, since the detached thread outlives this call and its
    // locals.
    std::thread([url, query, header, method, caFile, done] {
        kqwebtools::DirectRequest request;
        request.url = method == "GET" && !query.empty() ? url + "?" + query : url;
        request.method = method == "POST" ? "POST" : "GET";
        request.headers.push_back(header);
        if (method == "POST")
            request.body = query;
        request.caFile = caFile;
        request.maxBodyBytes = kTwitterAnswerCap;
        request.totalTimeoutMs = 10000;
        kqwebtools::DirectResponse response;
        kqwebtools::PerformDirect(request, response);
        const std::string& body = response.body;
        const int64_t status = response.status;
        // A transport failure is looked at first, because the status means something only once an
        // answer has arrived.
        if (response.error != 0) {
            done(std::nullopt, TwitterError{response.transportCode, response.transportText});
        } else if (status < 200 || status >= 300) {
            done(std::nullopt,
                 TwitterError{status, "Request failed: (" + std::to_string(status) + ")"});
        } else {
            done(body, std::nullopt);
        }
    }).detach();
}

namespace {

std::string TwitterText(const Json::Value& object, const char* key) {
    // JsonCpp's find may only be called on an object, so an answer such as a list has to be turned
    // away first. A missing member and one that is not a string both read as empty text.
    if (!object.isObject())
        return std::string();
    const Json::Value* found = object.find(key, key + std::strlen(key));
    return found != nullptr && found->isString() ? found->asString() : std::string();
}

std::optional<TwitterUser> UserFromAnswer(const std::string& text) {
    Json::Value answer;
    // Measured before parsing because the reader recurses with the nesting; text nested deeper
    // than 64 levels is refused.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), 64) > 64)
        return std::nullopt;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors))
        return std::nullopt;
    TwitterUser user;
    user.userId = TwitterText(answer, "id_str");
    user.screenName = TwitterText(answer, "screen_name");
    user.profileImageURL = TwitterText(answer, "profile_image_url_https");
    if (user.userId.empty())
        return std::nullopt;
    // The other sizes are derived from the last "_normal" in the address: "p_normal.jpg" gives
    // "p_mini.jpg" and "p.jpg". Without that suffix both stay empty.
    const std::string suffix = "_normal";
    const size_t at = user.profileImageURL.rfind(suffix);
    if (at != std::string::npos) {
        user.profileImageMiniURL = user.profileImageURL;
        user.profileImageMiniURL.replace(at, suffix.size(), "_mini");
        user.profileImageLargeURL = user.profileImageURL;
        user.profileImageLargeURL.erase(at, suffix.size());
    }
    return user;
}

}  // namespace

void TwitterClient::LoadUser(
    const std::string& userId,
    std::function<void(const std::optional<TwitterUser>&, const std::optional<TwitterError>&)>
        done) {
    SendSigned(
        "GET", "/1.1/users/show.json", {{"user_id", userId}},
        [done](const std::optional<std::string>& data, const std::optional<TwitterError>& error) {
            // No data means SendSigned has supplied the error, which is passed on unchanged. A 2xx
            // answer can still fail below when it holds no user id.
            if (!data) {
                done(std::nullopt, error);
                return;
            }
            const std::optional<TwitterUser> user = UserFromAnswer(*data);
            if (!user)
                done(std::nullopt, TwitterError{3840, "The user record could not be read."});
            else
                done(user, std::nullopt);
        });
}

void TwitterClient::ShowComposer(const std::string& text, const std::string& link,
                                 size_t imageBytes, std::function<void(bool)> done) {
    bool posted = false;
    {
        std::lock_guard<std::mutex> lock(gTwitterLock);
        // Only the latest composer is remembered; showing another before the record is taken
        // overwrites it.
        gComposerShown = text + "\n" + link + "\n" + std::to_string(imageBytes);
        if (!gTwitterComposers.empty()) {
            posted = gTwitterComposers.front();
            gTwitterComposers.pop_front();
        }
    }
    RunLoop::Main().Perform([posted, done] {
        if (done)
            done(posted);
    });
}

std::optional<std::string> TwitterClient::TakeComposerShown() {
    std::lock_guard<std::mutex> lock(gTwitterLock);
    auto taken = std::move(gComposerShown);
    // A moved-from optional still counts as holding a value, so without the reset a second take
    // would return a leftover text instead of nothing.
    gComposerShown.reset();
    return taken;
}

bool TwitterClient::OpenURL(const std::string& url, const std::string&) {
    // True only when the prefix stands at the very start: searching backwards from position 0
    // cannot match further in. The source application plays no part.
    return url.rfind("twitterkit-", 0) == 0;
}

}  // namespace platform::social
