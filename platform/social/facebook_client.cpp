/*
 * Answers log-ins and dialogs from queued scripts, while Graph requests go out over HTTP. LogIn
 * and the two Show functions note what was asked, take the next script and reply on the main run
 * loop; the Take functions hand those notes out once. StartGraphRequest replies from its own
 * thread instead. The access token is kept in the keychain as packed text and read back whenever
 * it is needed, so it is not covered by gFacebookLock, which guards the script queues and the
 * notes.
 */
#include "platform/social/facebook_client.h"

#include <json/reader.h>
#include <json/writer.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "kqwebtools/direct_transfer.h"
#include "kqwebtools/json.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "percent_encoding.h"

namespace platform::social {

namespace {

constexpr const char* kTokenService = "FacebookAccessToken";
// A Graph answer is JSON text of modest size: anything past these is
// refused as a wrong answer before JsonCpp sees it (it recurses per level).
constexpr size_t kGraphAnswerCap = 16u << 20;
constexpr int kGraphDepthCap = 64;

std::mutex gFacebookLock;
std::deque<FacebookLoginOutcome> gLoginScripts;
std::deque<FacebookDialogScript> gDialogScripts;
// The three notes below hold only the latest request of their kind; a second one replaces the
// first if nobody took it in between.
std::optional<std::pair<std::vector<std::string>, bool>> gLoginAsked;
std::optional<FacebookGameRequestContent> gGameRequestShown;
std::optional<FacebookShareContent> gShareShown;

// Reads, updates and deletes go through this query, and SetCurrentAccessToken adds its item under
// the same service and account. If the two drifted apart, a stored token could no longer be found.
KeychainQuery TokenQuery() {
    KeychainQuery query;
    query.service = std::string(kTokenService);
    query.account = std::string(kTokenService);
    return query;
}

// Turns "a%2Cb" into "a,b". A percent sign without two hex digits after it is copied through as it
// stands, so a cut-off "%4" at the end survives unchanged.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test needs two characters after the percent sign: "%41" has size 3, and at i = 0 the
        // sum 2 is still below 3.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been consumed; for "%4z" the parse stops after one, and
            // the percent sign is taken literally.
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

std::string JoinSet(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + FacebookClient::PercentEncode(name);
    return text;
}

// Undoes JoinSet. The text is split before the names are decoded, so a comma that was encoded
// inside a name is not mistaken for a separator. Empty pieces are skipped: "a,,b" gives a and b.
std::set<std::string> SplitSet(const std::string& text) {
    std::set<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        // The last name has no comma after it; find then gives npos, which the minimum turns into
        // the end of the text.
        const size_t end = std::min(text.find(',', start), text.size());
        if (end > start)
            names.insert(PercentDecode(text.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

// The token as one keychain value: "key=value" lines, values encoded.
std::string PackToken(const FacebookAccessToken& token) {
    return "token=" + FacebookClient::PercentEncode(token.tokenString) +
           "\nuser=" + FacebookClient::PercentEncode(token.userId) +
           "\napp=" + FacebookClient::PercentEncode(token.appId) +
           "\ngranted=" + JoinSet(token.granted) + "\ndeclined=" + JoinSet(token.declined) + "\n";
}

// Reads the lines written by PackToken in whatever order they come. Lines without an equals sign
// are skipped, a repeated key keeps its last value, and a missing key reads as empty. Only a
// missing or empty token text makes the whole value count as no token.
std::optional<FacebookAccessToken> UnpackToken(const std::string& text) {
    std::map<std::string, std::string> entries;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        // Splitting at the first equals sign leaves any later one in the value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            entries[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    if (entries["token"].empty())
        return std::nullopt;
    FacebookAccessToken token;
    token.tokenString = PercentDecode(entries["token"]);
    token.userId = PercentDecode(entries["user"]);
    token.appId = PercentDecode(entries["app"]);
    token.granted = SplitSet(entries["granted"]);
    token.declined = SplitSet(entries["declined"]);
    return token;
}

bool ParseGraphAnswer(const std::string& text, Json::Value& out) {
    // The depth is measured on the raw text first, counting no further than needed to know that
    // the cap is passed.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kGraphDepthCap) > kGraphDepthCap)
        return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // The reader's own limit sits a little above the cap, 72 against 64, so the check above
    // decides. JsonCpp throws when its stack limit is passed, rather than answering false.
    builder["stackLimit"] = kGraphDepthCap + 8;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

std::string NestedJson(const std::map<std::string, std::string>& nested) {
    Json::Value object(Json::objectValue);
    for (const auto& [key, value] : nested)
        object[key] = value;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, object);
}

// Null becomes an empty text, while numbers and booleans take JsonCpp's text form, so a code of
// 190 reads "190".
std::string GraphErrorText(const Json::Value& value) {
    if (value.isString())
        return value.asString();
    if (value.isNumeric() || value.isBool())
        return value.asString();
    return std::string();
}

// Builds error 5 with the status in userInfo, then adds the plain members of the answer's "error"
// object under an "error." prefix. A body of {"error":{"code":190}} adds "error.code" as "190".
// Nested objects and arrays are left out, and a body that is not such JSON leaves just the status.
FacebookError HttpError(long status, const std::string& body) {
    FacebookError error;
    error.code = 5;
    error.localizedDescription =
        "The operation couldn\xE2\x80\x99t be completed. (com.facebook.sdk error 5.)";
    error.userInfo["com.facebook.sdk:HTTPStatusCode"] = std::to_string(status);
    Json::Value answer;
    if (ParseGraphAnswer(body, answer) && answer.isObject()) {
        static const char kError[] = "error";
        // JsonCpp's find takes the key as a begin and end pointer; subtracting 1 leaves out the
        // terminating zero.
        const Json::Value* inner = answer.find(kError, kError + sizeof kError - 1);
        if (inner != nullptr && inner->isObject())
            for (auto member = inner->begin(); member != inner->end(); ++member)
                if (!member->isObject() && !member->isArray())
                    error.userInfo["error." + member.name()] = GraphErrorText(*member);
    }
    return error;
}

}  // namespace

std::string FacebookClient::PercentEncode(const std::string& text) {
    return platform::social_detail::PercentEncodeUnreserved(text);
}

// The map keeps its keys sorted, so equal dictionaries give equal text. Entries a=1 and b=x y
// become "a=1&b=x%20y".
std::string FacebookClient::QueryString(const std::map<std::string, std::string>& dictionary) {
    std::string text;
    for (const auto& [key, value] : dictionary)
        text += (text.empty() ? "" : "&") + PercentEncode(key) + "=" + PercentEncode(value);
    return text;
}

std::optional<FacebookAccessToken> FacebookClient::CurrentAccessToken() {
    KeychainItem item;
    if (KeychainCopyMatching(TokenQuery(), item) != kKeychainSuccess)
        return std::nullopt;
    return UnpackToken(item.value);
}

void FacebookClient::SetCurrentAccessToken(const std::optional<FacebookAccessToken>& token) {
    if (!token) {
        KeychainDelete(TokenQuery());
        return;
    }
    KeychainItem item;
    item.service = kTokenService;
    item.account = kTokenService;
    item.value = PackToken(*token);
    // Adding fails when an item is already stored under this service and account, and the update
    // then replaces its value. The result of the update is not reported to the caller.
    if (KeychainAdd(item) != kKeychainSuccess) {
        KeychainChanges changes;
        changes.value = item.value;
        KeychainUpdate(TokenQuery(), changes);
    }
}

void FacebookClient::ScriptLogIn(FacebookLoginOutcome outcome) {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    gLoginScripts.push_back(outcome);
}

// Drops the notes as well as the scripts, so nothing asked earlier shows up in a later Take call.
void FacebookClient::ClearScripts() {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    gLoginScripts.clear();
    gDialogScripts.clear();
    gLoginAsked.reset();
    gGameRequestShown.reset();
    gShareShown.reset();
}

std::optional<std::pair<std::vector<std::string>, bool>> FacebookClient::TakeLogInAsked() {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    auto taken = std::move(gLoginAsked);
    // Moving from an optional leaves it engaged with a moved-from value, so the reset is what
    // makes the next call answer nothing.
    gLoginAsked.reset();
    return taken;
}

void FacebookClient::LogIn(
    const std::vector<std::string>& permissions, bool publish,
    std::function<void(const FacebookLoginResult&, const std::optional<FacebookError>&)> done) {
    // An empty script queue means the user cancels.
    FacebookLoginOutcome outcome = FacebookLoginOutcome::kCancel;
    {
        std::lock_guard<std::mutex> lock(gFacebookLock);
        gLoginAsked = std::make_pair(permissions, publish);
        if (!gLoginScripts.empty()) {
            outcome = gLoginScripts.front();
            gLoginScripts.pop_front();
        }
    }
    // The callback is captured by value because the call returns before it runs. Outcome and
    // permissions are fixed at this point, but the token is read and stored only on the queued
    // turn.
    RunLoop::Main().Perform([permissions, outcome, done] {
        FacebookLoginResult result;
        std::optional<FacebookError> error;
        if (outcome == FacebookLoginOutcome::kCancel) {
            result.cancelled = true;
        } else if (outcome == FacebookLoginOutcome::kError) {
            error = FacebookError{
                2,
                "The operation couldn\xE2\x80\x99t be completed. (com.facebook.sdk error 2.)",
                {{"com.facebook.sdk:ErrorLoginFailedReason",
                  "com.facebook.sdk:SystemLoginDisallowedWithoutError"}}};
        } else {
            // A log-in adds to the stored token rather than starting over, so permissions from
            // earlier log-ins stay. Only a token without text takes its identity from the
            // settings.
            FacebookAccessToken token = CurrentAccessToken().value_or(FacebookAccessToken{});
            if (token.tokenString.empty()) {
                token.tokenString = GetSetting("facebook.tokenString", "EAAB-stub-token");
                token.userId = GetSetting("facebook.userId", "100001");
                token.appId = GetSetting("facebook.appId", "1234567890");
            }
            // A name is kept in one set at a time. If "email" was declined before and is granted
            // now, it leaves declined as it enters granted.
            for (const std::string& name : permissions) {
                if (outcome == FacebookLoginOutcome::kGrant) {
                    token.granted.insert(name);
                    token.declined.erase(name);
                } else {
                    token.declined.insert(name);
                    token.granted.erase(name);
                }
            }
            SetCurrentAccessToken(token);
            result.granted = token.granted;
            result.declined = token.declined;
        }
        if (done)
            done(result, error);
    });
}

void FacebookClient::LogOut() {
    SetCurrentAccessToken(std::nullopt);
}

// Settings and token are read on the calling thread, so a log-out after this call does not change
// the request. The callback runs on the worker thread, not on the main run loop, and must do its
// own hand-over.
void FacebookClient::StartGraphRequest(
    const std::string& path, const FacebookGraphParameters& parameters, const std::string& method,
    std::function<void(const Json::Value&, const std::optional<FacebookError>&)> done) {
    const std::string base = GetSetting("facebook.graphBaseUrl", "https://graph.facebook.invalid/");
    const std::string caFile = GetSetting("http.caFile", "");
    const std::string token = CurrentAccessToken().value_or(FacebookAccessToken{}).tokenString;
    // The thread is detached and outlives this call, so everything it uses is captured by value.
    std::thread([base, caFile, token, path, parameters, method, done] {
        std::map<std::string, std::string> texts;
        bool multipart = false;
        for (const auto& [key, value] : parameters) {
            if (value.raw)
                multipart = true;
            else
                texts[key] = value.isNested ? NestedJson(value.nested) : value.text;
        }
        // The stored token is written last and replaces an "access_token" passed by the caller.
        if (!token.empty())
            texts["access_token"] = token;
        const std::string query = QueryString(texts);
        std::string url = base + (base.empty() || base.back() == '/' ? "" : "/") + path;
        const bool inQuery = method != "POST";
        // A path may bring its own query: "me?fields=id" is continued with "&", plain "me" with
        // "?".
        if (inQuery && !query.empty())
            url += (path.find('?') == std::string::npos ? "?" : "&") + query;

        kqwebtools::DirectRequest request;
        request.url = url;
        // Any method other than POST and DELETE is sent as GET. Raw parameters travel only in a
        // POST; the others carry just the text ones in the address.
        request.method = method == "POST" || method == "DELETE" ? method : "GET";
        request.caFile = caFile;
        request.maxBodyBytes = kGraphAnswerCap;
        request.totalTimeoutMs = 10000;
        // One raw parameter turns the whole POST into a multipart body, so the text parameters and
        // the token must go in as parts too. Without one, the query string itself is the body.
        if (method == "POST" && multipart) {
            for (const auto& [key, text] : texts)
                request.parts.push_back({key, text, {}, {}});
            for (const auto& [key, value] : parameters) {
                if (value.raw)
                    request.parts.push_back({key, value.text, key, "application/octet-stream"});
            }
        } else if (method == "POST") {
            request.body = query;
        }
        kqwebtools::DirectResponse response;
        kqwebtools::PerformDirect(request, response);
        const std::string& body = response.body;
        const int64_t status = response.status;
        Json::Value answer;
        std::optional<FacebookError> error;
        // The order matters: without a transport there is no status to judge, and a failed status
        // is reported as such even when its body is valid JSON.
        if (response.error != 0) {
            error = FacebookError{response.transportCode, response.transportText, {}};
        } else if (status < 200 || status >= 300) {
            error = HttpError(status, body);
        } else if (!ParseGraphAnswer(body, answer)) {
            error = FacebookError{
                3,
                "The operation couldn\xE2\x80\x99t be completed. (com.facebook.sdk error 3.)",
                {{"com.facebook.sdk:ErrorReason", "The answer is not JSON"}}};
            // Clears whatever the reader left behind, so an error never comes with a half-read
            // answer.
            answer = Json::Value();
        }
        if (done)
            done(answer, error);
    }).detach();
}

bool FacebookClient::CanShowNativeShareDialog() {
    return GetSettingBool("facebook.nativeShare", true);
}

void FacebookClient::ScriptDialog(const FacebookDialogScript& script) {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    gDialogScripts.push_back(script);
}

namespace {

// Takes gFacebookLock itself, so callers must have released it. Share and game request dialogs
// draw on the same queue, in the order they are shown; an empty queue gives a default script.
FacebookDialogScript NextDialog() {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    FacebookDialogScript script;
    if (!gDialogScripts.empty()) {
        script = gDialogScripts.front();
        gDialogScripts.pop_front();
    }
    return script;
}

}  // namespace

void FacebookClient::ShowShareDialog(const FacebookShareContent& content,
                                     std::function<void(const FacebookDialogScript&)> done) {
    {
        // The block ends the lock before NextDialog takes it again; holding on to it would
        // deadlock.
        std::lock_guard<std::mutex> lock(gFacebookLock);
        gShareShown = content;
    }
    const FacebookDialogScript script = NextDialog();
    RunLoop::Main().Perform([script, done] {
        if (done)
            done(script);
    });
}

void FacebookClient::ShowGameRequestDialog(const FacebookGameRequestContent& content,
                                           std::function<void(const FacebookDialogScript&)> done) {
    {
        std::lock_guard<std::mutex> lock(gFacebookLock);
        gGameRequestShown = content;
    }
    const FacebookDialogScript script = NextDialog();
    RunLoop::Main().Perform([script, done] {
        if (done)
            done(script);
    });
}

std::optional<FacebookGameRequestContent> FacebookClient::TakeGameRequestShown() {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    auto taken = std::move(gGameRequestShown);
    gGameRequestShown.reset();
    return taken;
}

std::optional<FacebookShareContent> FacebookClient::TakeShareShown() {
    std::lock_guard<std::mutex> lock(gFacebookLock);
    auto taken = std::move(gShareShown);
    gShareShown.reset();
    return taken;
}

bool FacebookClient::OpenURL(const std::string& url, const std::string&) {
    const std::optional<FacebookAccessToken> token = CurrentAccessToken();
    const std::string appId = token ? token->appId : GetSetting("facebook.appId", "1234567890");
    return url.rfind("fb" + appId + "://", 0) == 0;
}

void FacebookClient::FetchDeferredAppLink(std::function<void()> done) {
    RunLoop::Main().Perform([done] {
        if (done)
            done();
    });
}

}  // namespace platform::social
