/*
 * Logs the player in to Sina Weibo, keeps that log-in between runs and sends the game's requests
 * to its web API. A wrapper method reads the parameters and checks the log-in, and the client
 * object in gClient picks the API path. Call then sends the request, HandleAnswer reads the answer
 * on a worker according to the request's type, and Post brings the results back to the updating
 * thread. A log-in takes another way: its answer comes as an opened URL and counts only with the
 * state value of the log-in in flight. init must run first, as it creates the client.
 */
#include "KQSocialLib/SinaWeiboSNSWrapper.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

namespace sociallib {

namespace {

// Guards the globals below, but not the fields of the client gClient points to. It is not
// recursive, and instance() and appId() take it, so neither may be called while it is held.
std::mutex gLock;
std::string gAppId;
std::string gAppSecret;
std::shared_ptr<SinaWeiboiOSKQSocialLib> gClient;
// Set together with gLoginState under the lock, and cleared together with it, so an answer is
// matched to the request that asked for it.
int32_t gLoginRequestId = -1;
// The state value of the log-in in flight, sent with its authorisation
// request and required back in its answer (empty: no log-in asked for).
std::string gLoginState;

// 128 random bits as hex.
std::string NewLoginState() {
    std::random_device random;
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    // Four draws of 32 bits give eight digits each, 32 characters in all.
    for (int i = 0; i < 4; ++i) {
        const uint32_t bits = random();
        // Goes from the highest four bits down, so 0x1A2B3C4D is written as "1a2b3c4d" with its
        // leading zeros kept.
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kHex[(bits >> shift) & 15];
    }
    return text;
}

const char* const kNotLoggedIn = "Sina Weibo iOS SNS Error: The user is not logged in!";

// Queues the last step of a request for the updating thread, naming the request by id because it
// may have ended by then.
void Post(int32_t requestId, std::function<void(SNSRequestState&)> finish) {
    ClientSNSInterface::getInstance()->postCompletion(requestId, std::move(finish));
}

// Completions ask this before writing, so that a log-in's result does not land in a request of
// another kind or network.
bool Is(const SNSRequestState& request, int32_t type) {
    return request.m_network == CLIENT_SNS_SINA_WEIBO && request.m_requestType == type;
}

// The kept log-in as one keychain value: "key\tvalue" lines.
std::string Pack(const std::optional<std::string>& token, const std::string& user,
                 int64_t expiry) {
    // For token "abc", user "42" and expiry 5000 the text has three lines, each a key, a tab and a
    // value. A missing token or an empty user leaves its line out, and init then finds the record
    // incomplete and restores nothing.
    std::string text;
    if (token)
        text += std::string("AccessTokenKey\t") + *token + "\n";
    if (!user.empty())
        text += "UserIDKey\t" + user + "\n";
    text += "ExpirationDateKey\t" + std::to_string(expiry) + "\n";
    return text;
}

std::map<std::string, std::string> Unpack(const std::string& text) {
    std::map<std::string, std::string> entries;
    size_t start = 0;
    while (start < text.size()) {
        // Without a closing newline find gives npos, and min turns that into the end of the text,
        // so the last line is read as well.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        // Splits at the first tab, so a value may itself hold tabs. A line with no tab is skipped,
        // and a key that comes twice keeps its later value.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            entries[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return entries;
}

// Service and account are the same fixed name that storeAuthData writes, so reading, updating and
// deleting all meet the same single item.
platform::KeychainQuery RecordQuery() {
    platform::KeychainQuery query;
    query.service = std::string(kSinaWeiboAuthRecord);
    query.account = std::string(kSinaWeiboAuthRecord);
    return query;
}

// Puts the record's name and a dot before the entry, to keep these keys apart from the game's
// other defaults.
std::string DefaultsKey(const char* entry) {
    return std::string(kSinaWeiboAuthRecord) + "." + entry;
}

// Takes an optional minus and digits, nothing else, so "12a" and " 12" are refused. After false,
// `value` may hold the digits read so far and must not be used.
bool ReadInt64(const std::string& text, int64_t& value) {
    if (text.empty())
        return false;
    value = 0;
    bool negative = text[0] == '-';
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        // The bound is tested before multiplying, so the sum cannot overflow: up to
        // 922337203685477579 times ten plus 9 still fits. The few numbers between
        // 9223372036854775799 and the type's maximum are refused as well.
        if (text[i] < '0' || text[i] > '9' || value > (INT64_MAX - 9) / 10)
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    return true;
}

// Clears `ok` on a missing or non-text field but does not set it, so a caller starts with true,
// may read several fields and tests once. `object` must be a JSON object, as FindMember requires.
std::string Text(const rapidjson::Value& object, const char* key, bool& ok) {
    auto found = object.FindMember(key);
    if (found == object.MemberEnd() || !found->value.IsString()) {
        ok = false;
        return std::string();
    }
    // Built with the length, so a zero character inside the text does not cut it short.
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

}  // namespace

// Null until init has run; later calls to init replace the client but do not take it away. The
// copy keeps the object alive for the caller.
std::shared_ptr<SinaWeiboiOSKQSocialLib> SinaWeiboiOSKQSocialLib::instance() {
    std::lock_guard<std::mutex> lock(gLock);
    return gClient;
}

std::shared_ptr<SinaWeiboiOSKQSocialLib> SinaWeiboiOSKQSocialLib::init(SNSRequestState& request) {
    auto client = std::make_shared<SinaWeiboiOSKQSocialLib>();
    {
        // Published before registration, so a client exists even if that fails and a later request
        // meets a logged-out client, not a null one.
        std::lock_guard<std::mutex> lock(gLock);
        gClient = client;
    }
    // The app id must have been set by now. A failure returns before the saved log-in is looked
    // at, which leaves the record in place for another run.
    if (!platform::social::WeiboClient::RegisterApp(SinaWeiboSNSWrapper::appId())) {
        request.setError(
            "Sina Weibo iOS SNS : The RegisterApp from SinaWeibo SDK failed ! PLease check the "
            "application ID");
        return client;
    }
    std::map<std::string, std::string> saved;
    platform::KeychainItem item;
    // The keychain comes first. The user defaults are read only if that fails, and then entry by
    // entry into the same map.
    if (platform::KeychainCopyMatching(RecordQuery(), item) == platform::kKeychainSuccess) {
        saved = Unpack(item.value);
    } else {
        platform::UserDefaults& defaults = platform::UserDefaults::Standard();
        for (const char* entry : {"AccessTokenKey", "UserIDKey", "ExpirationDateKey"})
            if (std::optional<std::string> value = defaults.StringForKey(DefaultsKey(entry)))
                saved[entry] = *value;
    }
    int64_t expiry = 0;
    // All three entries and a readable expiry are needed. Anything less counts as no saved log-in,
    // which is not an error.
    if (saved.count("AccessTokenKey") && saved.count("UserIDKey") &&
        saved.count("ExpirationDateKey") && ReadInt64(saved["ExpirationDateKey"], expiry)) {
        client->m_expirationDate = expiry;
        // Both sides are in seconds, as std::time gives them. With an expiry of 1000 the log-in is
        // still taken at 1000 and refused at 1001.
        if (expiry < static_cast<int64_t>(std::time(nullptr))) {
            request.setError(
                "Sina Weibo iOS SNS : The accessToken has expired! Please try to login again!");
            // Without this the next init would find the same expired record and fail again.
            removeAuthData();
            return client;
        }
        client->m_accessToken = saved["AccessTokenKey"];
        client->m_currentUserId = saved["UserIDKey"];
        client->initToken();
    }
    return client;
}

void SinaWeiboiOSKQSocialLib::storeAuthData() const {
    platform::KeychainItem item;
    item.service = kSinaWeiboAuthRecord;
    item.account = kSinaWeiboAuthRecord;
    item.value = Pack(m_accessToken, m_currentUserId, m_expirationDate);
    // Adding fails when the item is already there, and the update then puts the new value in its
    // place. That makes a second log-in overwrite the first.
    if (platform::KeychainAdd(item) != platform::kKeychainSuccess) {
        platform::KeychainChanges changes;
        changes.value = item.value;
        platform::KeychainUpdate(RecordQuery(), changes);
    }
}

// Clears both places init reads from. With the keychain alone emptied, init would fall back to the
// defaults and bring the old log-in back.
void SinaWeiboiOSKQSocialLib::removeAuthData() {
    platform::KeychainDelete(RecordQuery());
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    for (const char* entry : {"AccessTokenKey", "UserIDKey", "ExpirationDateKey"})
        defaults.Remove(DefaultsKey(entry));
    defaults.Synchronize();
}

void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_login(int32_t requestId) {
    platform::social::WeiboAuthorizeRequest authorize;
    // A new value for every log-in, so the answer to an earlier one no longer matches once a new
    // one has started.
    authorize.state = NewLoginState();
    {
        // Stored before the request is sent, since handleOpenURL turns away any URL while
        // gLoginState is empty.
        std::lock_guard<std::mutex> lock(gLock);
        gLoginRequestId = requestId;
        gLoginState = authorize.state;
    }
    std::string base = platform::GetSetting("weibo.apiBaseUrl", "https://api.weibo.invalid/");
    // Adds the slash only if it is missing, so the setting works with or without it and the path
    // does not run into the host name.
    if (!base.empty() && base.back() != '/')
        base += '/';
    authorize.redirectUri = base + "oauth2/default.html";
    authorize.userInfo = {{"SSO_From", "SendMessageToWeiboVIewController"},
                          {"client_id", SinaWeiboSNSWrapper::appId()}};
    platform::social::WeiboClient::SendAuthorizeRequest(authorize);
}

bool SinaWeiboiOSKQSocialLib::handleOpenURL(const std::string& url) {
    {
        // With no log-in asked for, a callback URL (another application or a
        // page may open the scheme) is not ours to take.
        std::lock_guard<std::mutex> lock(gLock);
        if (gLoginState.empty())
            return false;
    }
    // Fetched after the block above has let go of gLock, which instance() takes itself. The weak
    // pointer lets an answer lapse if init has replaced the client and nothing else holds it.
    std::weak_ptr<SinaWeiboiOSKQSocialLib> weak = instance();
    // The URL comes where the game is told of it; the log-in is read where
    // the facade updates, so the answer is taken there.
    return platform::social::WeiboClient::HandleOpenURL(
        url, [weak](const platform::social::WeiboAuthorizeAnswer& answer) {
            // Moves the answer to the updating thread, where onAuthorize may look at the current
            // request and change the log-in.
            ClientSNSInterface::getInstance()->postTask([weak, answer] {
                if (std::shared_ptr<SinaWeiboiOSKQSocialLib> client = weak.lock())
                    client->onAuthorize(answer);
            });
        });
}

void SinaWeiboiOSKQSocialLib::onAuthorize(const platform::social::WeiboAuthorizeAnswer& answer) {
    int32_t loginId;
    {
        // Only the answer of the log-in in flight, carrying its state value,
        // and only once; anything else leaves the log-in as it was.
        std::lock_guard<std::mutex> lock(gLock);
        // The empty test matters on its own: with no log-in in flight, an answer without a state
        // value would otherwise compare equal.
        if (gLoginState.empty() || answer.state != gLoginState) {
            SocialLibLog(0, 3, "%s",
                         "Sina Weibo iOS SNS : an authorisation answer no log-in asked for is ignored");
            return;
        }
        loginId = gLoginRequestId;
    }
    // Done with the lock released, since this calls into the facade. The log-in may have ended
    // while the player was away, so the id, the kind and the running state must all still fit.
    SNSRequestState* running = ClientSNSInterface::getInstance()->getCurrentRequestState();
    if (running == nullptr || running->m_requestId != loginId ||
        !Is(*running, SNS_REQUEST_TYPE_LOGIN) || running->m_state != SNS_REQUEST_STATE_RUNNING) {
        SocialLibLog(0, 3, "%s",
                     "Sina Weibo iOS SNS : an authorisation answer with no log-in running is ignored");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        // Cleared only after both checks have passed, so a stray answer cannot use up the log-in.
        // From here on a second copy of the same answer finds an empty state and is ignored.
        gLoginState.clear();
        gLoginRequestId = -1;
    }
    // Set before storeAuthData, which packs these members and not the answer.
    m_accessToken = answer.accessToken;
    m_currentUserId = answer.userId;
    m_expirationDate = answer.expirationDate;
    // An answer without a token means that the player cancelled. Nothing is saved then, and the
    // request ends as an error marked with m_cancelled.
    if (m_accessToken) {
        storeAuthData();
        isLoggedIn = true;
        Post(loginId, [](SNSRequestState& r) {
            if (Is(r, SNS_REQUEST_TYPE_LOGIN))
                r.m_state = SNS_REQUEST_STATE_DONE;
        });
    } else {
        Post(loginId, [](SNSRequestState& r) {
            if (!Is(r, SNS_REQUEST_TYPE_LOGIN))
                return;
            r.m_cancelled = true;
            r.setError("Sina Weibo iOS SNS : The user canceled the login request!");
        });
    }
}

void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_logout(SNSRequestState& request) {
    // Comes before the logged-in check, so a saved record is removed even if this run has no
    // log-in in memory.
    removeAuthData();
    if (!isLoggedIn) {
        request.setError(kNotLoggedIn);
        return;
    }
    // Nothing of the old log-in stays behind in memory either.
    isLoggedIn = false;
    m_accessToken.reset();
    m_currentUserId.clear();
    m_expirationDate = 0;
    // Another kind of request calling this would keep its own state.
    if (Is(request, SNS_REQUEST_TYPE_LOGOUT))
        request.m_state = SNS_REQUEST_STATE_DONE;
}

// Sends one API call for `request` and returns at once. The answer is handled according to the
// request's m_requestType, so `path` must be one whose answer has the fields HandleAnswer reads
// for that type.
void SinaWeiboiOSKQSocialLib::Call(SNSRequestState& request, const std::string& path,
                                   const std::string& method,
                                   const std::map<std::string, std::string>& parameters) {
    const int32_t requestId = request.m_requestId;
    // The answer is read into this copy on a worker, where the pictures it
    // names are fetched too (each fetch may take seconds, which the thread
    // that updates the facade must not wait for); the completion hands the
    // results over.
    auto scratch = std::make_shared<SNSRequestState>(request);
    platform::social::WeiboClient::SendRequest(
        path, method, parameters,
        [requestId, scratch](const std::string& text) {
            // The worker shares the scratch copy and owns its copy of the text. Posting only after
            // HandleAnswer has returned means the updating thread does not read results that are
            // still being written.
            std::thread([requestId, scratch, text] {
                HandleAnswer(*scratch, text);
                Post(requestId, [scratch](SNSRequestState& r) { r.takeResultsOf(*scratch); });
            }).detach();
        },
        [requestId](const platform::social::WeiboError& error) {
            Post(requestId, [error](SNSRequestState& r) {
                // The service's text is used only if the error also carries user info. Otherwise
                // the code is kept with a general text.
                if (!error.userInfo.empty() && !error.localizedDescription.empty()) {
                    r.setError(error.localizedDescription);
                } else {
                    r.m_errorCode = error.code;
                    r.setError("SinaWeibo Error : Delegate Did fail with error");
                }
            });
        });
}

// Turns one answer into the request's result. The order matters: first the parse, then that it is
// an object, then the API's own error, and only then the fields for the request's type. It runs on
// a worker, so the downloads below may block.
void SinaWeiboiOSKQSocialLib::HandleAnswer(SNSRequestState& request, const std::string& text) {
    rapidjson::Document answer;
    // The iterative parser keeps its own stack on the heap, so a deeply nested answer cannot
    // exhaust the worker's call stack.
    answer.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (answer.HasParseError()) {
        request.m_errorCode = answer.GetParseError();
        request.setError(rapidjson::GetParseError_En(answer.GetParseError()));
        return;
    }
    // HasMember and FindMember may only be used on an object, and everything below relies on this
    // check.
    if (!answer.IsObject()) {
        request.setError("Sina Weibo iOS SNS Error: the server's answer is not an object!");
        return;
    }
    // The API's own error object: its text, not a field the request lacks.
    if (answer.HasMember("error_code") && answer.HasMember("error") && answer["error"].IsString()) {
        const bool numbered = answer["error_code"].IsInt64();
        // A code that is not a whole number leaves m_errorCode alone, and the text then names no
        // number. With code 7 and an empty text the message says "the server's error 7 came
        // without its text!".
        if (numbered)
            request.m_errorCode = answer["error_code"].GetInt64();
        const rapidjson::Value& reason = answer["error"];
        if (reason.GetStringLength() > 0) {
            request.setError(std::string(reason.GetString(), reason.GetStringLength()));
            return;
        }
        // A failure the game shows or logs always says something.
        request.setError(numbered
                             ? "Sina Weibo iOS SNS Error: the server's error " +
                                   std::to_string(request.m_errorCode) + " came without its text!"
                             : std::string("Sina Weibo iOS SNS Error: the server's error "
                                           "came without its text!"));
        return;
    }
    const int32_t type = request.m_requestType;
    if (type == SNS_REQUEST_TYPE_FRIENDS || type == SNS_REQUEST_TYPE_BILATERAL_FRIENDS) {
        // The scratch copy may have brought an older list along; a failure below must not hand
        // that back.
        request.m_stringList.clear();
        if (!answer.HasMember("ids") || !answer["ids"].IsArray()) {
            request.setError("Sina Weibo iOS SNS Error: Could not return the correct friends ids !");
            return;
        }
        // Gathered apart and moved over at the end, so one bad id fails the request with an empty
        // list and not with half of one.
        std::vector<std::string> list;
        for (const rapidjson::Value& id : answer["ids"].GetArray()) {
            if (id.IsInt64()) {
                // The signed form is tried first; the unsigned one takes over for ids above
                // 9223372036854775807, which do not fit it.
                list.push_back(std::to_string(id.GetInt64()));
            } else if (id.IsUint64()) {
                list.push_back(std::to_string(id.GetUint64()));
            } else {
                request.setError("Sina Weibo iOS SNS Error: Could not return the correct friend id !");
                return;
            }
        }
        request.m_stringList = std::move(list);
        request.m_state = SNS_REQUEST_STATE_DONE;
    } else if (type == SNS_REQUEST_TYPE_FRIENDS_DATA ||
               type == SNS_REQUEST_TYPE_BILATERAL_FRIENDS_DATA ||
               type == SNS_REQUEST_TYPE_USER_DATA) {
        request.m_userData.clear();
        if (!answer.HasMember("users") || !answer["users"].IsArray()) {
            request.setError(
                "Sina Weibo iOS SNS Error: Could not find the field users in the server response!");
            return;
        }
        std::set<std::string> wanted;
        // A USER_DATA request gets the friends list as its answer and has to pick the asked ids
        // out of it. The two friends data requests keep every user.
        const bool onlyAsked = type == SNS_REQUEST_TYPE_USER_DATA;
        if (onlyAsked) {
            std::shared_ptr<SinaWeiboiOSKQSocialLib> client = instance();
            // The comma-joined ids that getUserData stored in the client before it sent the
            // request.
            const std::string joined = client ? client->m_friendId : std::string();
            size_t start = 0;
            // With "12,34" the rounds take "12" (start 0, comma at 2) and "34" (start 3, end at
            // 5), and start 6 ends the loop. The <= lets the last piece through the same way as
            // the others.
            while (start <= joined.size()) {
                const size_t comma = std::min(joined.find(',', start), joined.size());
                wanted.insert(joined.substr(start, comma - start));
                start = comma + 1;
            }
        }
        for (const rapidjson::Value& user : answer["users"].GetArray()) {
            // `ok` is carried through the three fields, and each is read only while the ones
            // before were fine. One user lacking a field fails the whole request.
            bool ok = user.IsObject();
            const std::string id = ok ? Text(user, "idstr", ok) : std::string();
            const std::string name = ok ? Text(user, "name", ok) : std::string();
            const std::string picture = ok ? Text(user, "profile_image_url", ok) : std::string();
            if (!ok) {
                request.setError("Sina Weibo iOS SNS Error: The NSDictionary object could not be "
                                 "correct created !");
                return;
            }
            // Skipped before the download below, so no picture is fetched for a friend nobody
            // asked about.
            if (onlyAsked && wanted.count(id) == 0)
                continue;
            // Has a flag of its own because the gender may be missing: the field is then empty and
            // the user still counts.
            bool hasGender = true;
            std::map<std::string, std::string> fields = {
                {"name", name}, {"gender", Text(user, "gender", hasGender)}, {"picture", picture}};
            if (onlyAsked)
                fields["id"] = id;
            // m_boolValue asks for the picture's bytes as well. The users are fetched one after
            // another on this worker, so a long list takes the sum of its downloads.
            if (request.m_boolValue)
                request.m_userData.emplace(
                    id, SNSUserData(fields, SocialLibDownloadUrl(picture.c_str())));
            else
                request.m_userData.emplace(id, SNSUserData(fields));
        }
        request.m_state = SNS_REQUEST_STATE_DONE;
    } else if (type == SNS_REQUEST_TYPE_NAME) {
        // Clears the old text first, so that a missing name does not leave an earlier result
        // behind.
        request.m_resultString.clear();
        bool ok = true;
        const std::string name = Text(answer, "name", ok);
        if (!ok) {
            request.setError("Sina Weibo iOS SNS Error: The name string is null or it's not a string!");
            return;
        }
        request.m_resultString = name;
        request.m_state = SNS_REQUEST_STATE_DONE;
    } else if (type == SNS_REQUEST_TYPE_AVATAR) {
        request.m_resultStream = CDynamicMemoryStream();
        bool ok = true;
        const std::string url = Text(answer, "profile_image_url", ok);
        if (!ok) {
            request.setError("Sina Weibo iOS SNS Error: The avatar url is null or it's not a string!");
            return;
        }
        // The answer only names the picture, so the request is not done until this second fetch
        // has returned.
        request.m_resultStream = SocialLibDownloadUrl(url.c_str());
        request.m_state = SNS_REQUEST_STATE_DONE;
    } else if (type == SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG) {
        // No field of the answer is needed: an object that is not the API's error means the post
        // was taken.
        request.m_state = SNS_REQUEST_STATE_DONE;
    }
}

// Asks for one page of up to 100 ids from cursor 0; HandleAnswer follows no further cursor.
void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getFriends(SNSRequestState& request) {
    if (!isLoggedIn) {
        request.setError(kNotLoggedIn);
        return;
    }
    Call(request, "2/friendships/friends/ids.json", "GET",
         {{"uid", m_currentUserId}, {"access_token", m_accessToken.value_or("")},
          {"cursor", "0"}, {"count", "100"}});
}

// Cursor and page size go to the API as the game gave them.
void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getFriendsData(SNSRequestState& request,
                                                                     int32_t cursor,
                                                                     int32_t pageSize) {
    if (!isLoggedIn) {
        request.setError(kNotLoggedIn);
        return;
    }
    Call(request, "2/friendships/friends.json", "GET",
         {{"cursor", std::to_string(cursor)}, {"count", std::to_string(pageSize)},
          {"uid", m_currentUserId}, {"access_token", m_accessToken.value_or("")}});
}

void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getBilateralFriends(
    SNSRequestState& request, int32_t page, int32_t limit, int32_t sort, bool withData) {
    if (!isLoggedIn) {
        request.setError(kNotLoggedIn);
        return;
    }
    // The two paths answer with different fields, "users" and "ids". `withData` must therefore
    // agree with the request's type, by which HandleAnswer decides which of them to read.
    Call(request,
         withData ? "2/friendships/friends/bilateral.json" : "2/friendships/friends/bilateral/ids.json",
         "GET",
         {{"page", std::to_string(page)}, {"count", std::to_string(limit)},
          {"sort", std::to_string(sort)}, {"uid", m_currentUserId},
          {"access_token", m_accessToken.value_or("")}});
}

// Serves both the uid and the name request; which one it is follows from the type, in the switch
// of getUserData.
void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getMyInfo(SNSRequestState& request) {
    sinaweiboiOSKQSocialLib_getUserData(request, m_currentUserId);
}

// Despite the `ids` parameter only USER_DATA uses it. The uid and name cases work with the
// logged-in user.
void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getUserData(SNSRequestState& request,
                                                                  const std::string& ids) {
    if (!isLoggedIn) {
        request.setError(kNotLoggedIn);
        return;
    }
    switch (request.m_requestType) {
    case SNS_REQUEST_TYPE_UID:
        if (m_currentUserId.empty()) {
            request.setError("Sina Weibo iOS SNS Error: The CurrentUserId is null ");
            return;
        }
        // Known since the log-in, so the request is finished here without a call to the API.
        request.m_resultString = m_currentUserId;
        request.m_state = SNS_REQUEST_STATE_DONE;
        return;
    case SNS_REQUEST_TYPE_USER_DATA:
        // Must be set before Call, as HandleAnswer filters the friends list by it.
        m_friendId = ids;
        Call(request, "2/friendships/friends.json", "GET",
             {{"uid", m_currentUserId}, {"access_token", m_accessToken.value_or("")}});
        return;
    case SNS_REQUEST_TYPE_NAME:
        Call(request, "2/users/show.json", "GET",
             {{"source", SinaWeiboSNSWrapper::appId()},
              {"access_token", m_accessToken.value_or("")},
              {"uid", m_currentUserId}});
        return;
    default:
        // Nothing would answer it (USER_NAMES among them).
        SNSWrapperBase::requestNotSupported(request);
        return;
    }
}

// Tests the id and the token themselves, not isLoggedIn, because both go into the call. The answer
// names the picture, and HandleAnswer downloads it.
void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_getPicture(SNSRequestState& request) {
    if (m_currentUserId.empty()) {
        request.setError("Sina Weibo iOS SNS Error: The CurrentUserId is null!");
        return;
    }
    if (!m_accessToken) {
        request.setError("Sina Weibo iOS SNS Error: The Current AccessToken is null!");
        return;
    }
    Call(request, "2/users/show.json", "GET",
         {{"source", SinaWeiboSNSWrapper::appId()}, {"access_token", *m_accessToken},
          {"uid", m_currentUserId}});
}

void SinaWeiboiOSKQSocialLib::sinaweiboiOSKQSocialLib_postToWallWithoutDialog(int32_t requestId) {
    // The upload call is built around a picture address, so a post without one fails here. The
    // failure goes through Post because this runs on the main loop, not where requests are
    // updated.
    if (dialogPictureUrl.empty()) {
        Post(requestId, [](SNSRequestState& r) {
            r.setError("Sina Weibo iOS SNS Error: The DialogPictureUrl is null!");
        });
        return;
    }
    // The text and address are copied now, so a later post that overwrites the dialog fields does
    // not change this one.
    const std::string status = dialogDescription + " " + dialogLink;
    const std::string url = dialogPictureUrl;
    // Only the id is known here. Going through the queue gives back the request itself, which Call
    // needs to make its scratch copy.
    Post(requestId, [url, status](SNSRequestState& r) {
        if (std::shared_ptr<SinaWeiboiOSKQSocialLib> client = instance())
            client->Call(r, "2/statuses/upload_url_text.json", "POST",
                         {{"url", url}, {"status", status}});
    });
}

// Has to come before init, which registers the app with this id.
void SinaWeiboSNSWrapper::SinaWeiboSetAppID(const std::string& id) {
    std::lock_guard<std::mutex> lock(gLock);
    gAppId = id;
}

void SinaWeiboSNSWrapper::SinaWeiboSetAppSecret(const std::string& secret) {
    std::lock_guard<std::mutex> lock(gLock);
    gAppSecret = secret;
}

// Returns a copy made under the lock, so a caller is not affected by a later change.
std::string SinaWeiboSNSWrapper::appId() {
    std::lock_guard<std::mutex> lock(gLock);
    return gAppId;
}

namespace {

void Say(const char* operation) {
    std::printf("weibo %s\n", operation);
}

// Rewinds to the first parameter's value.
void FirstValue(SNSRequestState& request) {
    // Skips the count and the first tag, so the next read gives the first value. Every further
    // value has a tag of its own to skip.
    request.rewindAndReadInt();
    request.readInt();
}

}  // namespace

// True means that the request has been answered and the caller must return. False also promises a
// client, since isLoggedIn is false without one; that is why the methods below use instance()
// without a null test.
bool SinaWeiboSNSWrapper::refusedLoggedOut(SNSRequestState& request) {
    if (isLoggedIn())
        return false;
    userNotLoggedIn(request);
    return true;
}

void SinaWeiboSNSWrapper::init(SNSRequestState& request) {
    SinaWeiboiOSKQSocialLib::init(request);
    // Marked as initialized even if the client reported a failure, so an expired log-in does not
    // stop the player from logging in again.
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_SINA_WEIBO);
    // A failed registration or an expired log-in stays the INIT's failure.
    if (request.m_state != SNS_REQUEST_STATE_ERROR)
        request.m_state = SNS_REQUEST_STATE_DONE;
}

void SinaWeiboSNSWrapper::getUid(SNSRequestState& request) {
    Say("getUid");
    if (!refusedLoggedOut(request))
        SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getMyInfo(request);
}

void SinaWeiboSNSWrapper::getFriends(SNSRequestState& request) {
    Say("getFriends");
    // Only a FRIENDS request carries a filter among its parameters. Another type that ends up here
    // is treated as asking for all friends.
    int32_t filter = FRIEND_ALL;
    if (request.m_requestType == SNS_REQUEST_TYPE_FRIENDS) {
        FirstValue(request);
        filter = request.readInt();
    }
    // Recorded before the refusals, so the game can read back the filter of a failed request too.
    request.m_intResult = filter;
    if (refusedLoggedOut(request))
        return;
    if (filter != FRIEND_ALL) {
        requestNotSupported(request);
        return;
    }
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getFriends(request);
}

void SinaWeiboSNSWrapper::getFriendsData(SNSRequestState& request) {
    Say("getFriendsData");
    // The values are filter, cursor and page size in that order, and the bare readInt calls
    // between them skip tags.
    FirstValue(request);
    const int32_t filter = request.readInt();
    request.readInt();
    const int32_t cursor = request.readInt();
    request.readInt();
    const int32_t size = request.readInt();
    request.m_intResult = filter;
    if (refusedLoggedOut(request))
        return;
    if (filter != FRIEND_ALL) {
        requestNotSupported(request);
        return;
    }
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getFriendsData(request, cursor,
                                                                                size);
}

void SinaWeiboSNSWrapper::getBilateralFriends(SNSRequestState& request) {
    Say("getBilateralFriends");
    askBilateral(request, false);
}

void SinaWeiboSNSWrapper::getBilateralFriendsData(SNSRequestState& request) {
    Say("getBilateralFriendsData");
    askBilateral(request, true);
}

// The page counts from 0 in the request and from 1 at the API.
void SinaWeiboSNSWrapper::askBilateral(SNSRequestState& request, bool withData) {
    // The shared part of the two bilateral requests: `withData` chooses between ids and full
    // records, and the parameters are page, size and sort order for both.
    if (refusedLoggedOut(request))
        return;
    FirstValue(request);
    const int32_t page = request.readInt();
    request.readInt();
    const int32_t size = request.readInt();
    request.readInt();
    const int32_t sort = request.readInt();
    // Widened before adding, so the largest page cannot overflow: page 0 becomes 1, while
    // 2147483647 becomes 2147483648, which no longer fits and is refused.
    const int64_t apiPage = static_cast<int64_t>(page) + 1;
    if (apiPage > INT32_MAX) {
        requestNotSupported(request);
        return;
    }
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getBilateralFriends(
        request, static_cast<int32_t>(apiPage), size, sort, withData);
}

void SinaWeiboSNSWrapper::getUserData(SNSRequestState& request) {
    Say("getUserData");
    if (refusedLoggedOut(request))
        return;
    FirstValue(request);
    std::string joined;
    // Joined with commas into the form HandleAnswer later splits again: "12" and "34" become
    // "12,34".
    for (const std::string& id : request.readStringList())
        joined += (joined.empty() ? "" : ",") + id;
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getUserData(request, joined);
}

void SinaWeiboSNSWrapper::getUserNames(SNSRequestState& request) {
    Say("getUserNames");
    // Asked first, so a logged-out player gets the log-in error and not the one for an unsupported
    // request.
    if (refusedLoggedOut(request))
        return;
    requestNotSupported(request);
}

void SinaWeiboSNSWrapper::getName(SNSRequestState& request) {
    Say("getName");
    if (!refusedLoggedOut(request))
        SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getMyInfo(request);
}

void SinaWeiboSNSWrapper::getAvatar(SNSRequestState& request) {
    Say("getAvatar");
    if (refusedLoggedOut(request))
        return;
    FirstValue(request);
    // The size is only handed back in m_intResult. The picture fetched is the profile image the
    // API names, whatever the size.
    const int32_t size = request.readInt();
    if (Is(request, SNS_REQUEST_TYPE_AVATAR))
        request.m_intResult = size;
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_getPicture(request);
}

void SinaWeiboSNSWrapper::getAppid(SNSRequestState& request) {
    Say("getAppid");
    // Needs no log-in. A request of another kind is left as it is.
    if (!Is(request, SNS_REQUEST_TYPE_APP_ID))
        return;
    request.m_resultString = appId();
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void SinaWeiboSNSWrapper::likeApplication(SNSRequestState& request) {
    Say("likeApplication");
    requestNotSupported(request);
}

void SinaWeiboSNSWrapper::postMessageToWall(SNSRequestState& request) {
    Say("postMessageToWall");
    requestNotSupported(request);
}

void SinaWeiboSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState& request) {
    Say("postMessageToWallWithoutDialog");
    if (refusedLoggedOut(request))
        return;
    std::shared_ptr<SinaWeiboiOSKQSocialLib> client = SinaWeiboiOSKQSocialLib::instance();
    // Five texts follow, each after a tag: message, link, title, picture address and description.
    // They are kept in the client because the post is put together later, on the main loop.
    FirstValue(request);
    client->dialogMsg = request.readString();
    request.readInt();
    client->dialogLink = request.readString();
    request.readInt();
    client->dialogTitle = request.readString();
    request.readInt();
    client->dialogPictureUrl = request.readString();
    request.readInt();
    client->dialogDescription = request.readString();
    const int32_t requestId = request.m_requestId;
    // The lambda holds the client itself, so the fields just written are the ones used even if
    // init swaps the client meanwhile.
    platform::RunLoop::Main().Perform(
        [client, requestId] { client->sinaweiboiOSKQSocialLib_postToWallWithoutDialog(requestId); });
}

void SinaWeiboSNSWrapper::postMessageToFriendsWall(SNSRequestState& request) {
    Say("postMessageToFriendsWall");
    requestNotSupported(request);
}

// Reads its parameters to the end and then refuses, with no log-in asked for.
void SinaWeiboSNSWrapper::sendGameRequestToFriends(SNSRequestState& request) {
    Say("sendGameRequestToFriends");
    FirstValue(request);
    request.readStringList();
    request.readInt();
    request.readString();
    request.readInt();
    request.readString();
    requestNotSupported(request);
}

void SinaWeiboSNSWrapper::login(SNSRequestState& request) {
    request.m_userInteraction = true;
    // Used without a null test, so init must have run. A log-in cannot lean on refusedLoggedOut
    // for that.
    std::shared_ptr<SinaWeiboiOSKQSocialLib> client = SinaWeiboiOSKQSocialLib::instance();
    // Checked here, where the log-in changes, before the main thread asks.
    if (client->sinaweiboiOSKQSocialLib_isLoggedIn()) {
        request.setError("Sina Weibo iOS SNS Error: The User is already logged in and a login "
                         "action is requested!");
        return;
    }
    const int32_t requestId = request.m_requestId;
    // The authorisation request is sent from the main loop. Only the id goes along, and the
    // request stays running until onAuthorize or a failure ends it.
    platform::RunLoop::Main().Perform(
        [client, requestId] { client->sinaweiboiOSKQSocialLib_login(requestId); });
}

void SinaWeiboSNSWrapper::logout(SNSRequestState& request) {
    // A log-out while logged out stays the failure the client wrote.
    SinaWeiboiOSKQSocialLib::instance()->sinaweiboiOSKQSocialLib_logout(request);
    // The client finishes only a request of the LOGOUT type itself, so this ends any other kind
    // that was used to log out.
    if (request.m_state != SNS_REQUEST_STATE_ERROR)
        request.m_state = SNS_REQUEST_STATE_DONE;
}

void SinaWeiboSNSWrapper::gotAchievement(SNSRequestState& request) {
    if (refusedLoggedOut(request))
        return;
    FirstValue(request);
    requestNotSupported(request);
}

// Also answers before init, when there is no client, and then says false.
bool SinaWeiboSNSWrapper::isLoggedIn() {
    std::shared_ptr<SinaWeiboiOSKQSocialLib> client = SinaWeiboiOSKQSocialLib::instance();
    return client && client->sinaweiboiOSKQSocialLib_isLoggedIn();
}

// The source application is not looked at; whether the URL is accepted depends on the log-in in
// flight and its state value.
bool SinaWeiboSNSWrapper::handleOpenURL(const std::string& url, const std::string&) {
    std::shared_ptr<SinaWeiboiOSKQSocialLib> client = SinaWeiboiOSKQSocialLib::instance();
    if (url.empty() || !client)
        return false;
    return client->handleOpenURL(url);
}

// Empty before init, where there is no client to ask.
std::string SinaWeiboSNSWrapper::getAccessToken() {
    std::shared_ptr<SinaWeiboiOSKQSocialLib> client = SinaWeiboiOSKQSocialLib::instance();
    return client ? client->sinaweiboiOSKQSocialLib_getAccessToken() : std::string();
}

// Returns the app secret from the settings, not a value that belongs to the player's log-in.
std::string SinaWeiboSNSWrapper::getAuthToken() {
    std::lock_guard<std::mutex> lock(gLock);
    return gAppSecret;
}

void RegisterSinaWeiboBackend() {
    RegisterSNSBackend(
        CLIENT_SNS_SINA_WEIBO,
        SNSBackendEntry{[] { return std::make_unique<SinaWeiboSNSWrapper>(); }, nullptr,
                        [](const std::string& key, const std::string& value) {
                            // The registry hands the game's settings in here one by one. Keys
                            // other than these two are ignored, and the id must arrive before init
                            // uses it.
                            if (key == "appID")
                                SinaWeiboSNSWrapper::SinaWeiboSetAppID(value);
                            else if (key == "appSecret")
                                SinaWeiboSNSWrapper::SinaWeiboSetAppSecret(value);
                        }});
}

}  // namespace sociallib
