/*
 * Answers the game's Twitter requests by reading the parameters off an SNSRequestState, asking
 * TwitterClient and filling the request in when the answer comes. Client callbacks don't keep a
 * reference to the request: they carry its id, and TwitterPost hands the last step to the facade's
 * completion queue. User data with its pictures is first gathered in a scratch copy, whose results
 * then move over in one step. The one piece of shared state is gTwitterLib, which init creates and
 * which caches the player's own user for getName and getAvatar until logout clears it.
 */
#include "KQSocialLib/TwitterSNSWrapper.h"

#include <json/reader.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "kqwebtools/json.h"

namespace sociallib {

using platform::social::TwitterClient;
using platform::social::TwitterError;
using platform::social::TwitterSession;
using platform::social::TwitterUser;

namespace {

// Shared by getUserData and getUserNames, which refuse an oversized id list before anything is
// sent.
const char* const kCapped =
    "TwitterSNSWrapper ERROR: All user data requests on Twitter are capped to 100!";
const char* const kEmptyIds = "FriendsIds vector is empty!";

// Guards the pointer below, not the user cached inside the object; that user is written on the
// updating thread.
std::mutex gTwitterLibLock;
std::shared_ptr<TwitteriOSKQSocialLib> gTwitterLib;

// Hands out a copy of the pointer, so a caller keeps its object alive even if init puts a new one
// in place meanwhile. The result is null until init has run.
std::shared_ptr<TwitteriOSKQSocialLib> TwitterLib() {
    std::lock_guard<std::mutex> lock(gTwitterLibLock);
    return gTwitterLib;
}

// Takes an id and not a request, because the answer arrives long after the wrapper method
// returned; the queue finds the request and runs `finish` with it.
void TwitterPost(int32_t requestId, std::function<void(SNSRequestState&)> finish) {
    ClientSNSInterface::getInstance()->postCompletion(requestId, std::move(finish));
}

// JSON of an answer, or the parser's error; nesting past 64 levels is
// refused before JsonCpp (which recurses per level) sees it.
bool TwitterParse(const std::string& text, Json::Value& out, std::string& error) {
    // The scan is told to stop caring past 64, so a result above 64 means refused: 64 nested
    // arrays still parse, 65 do not.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), 64) > 64) {
        error = "The data is nested too deeply.";
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(text.data(), text.data() + text.size(), &out, &error))
        return true;
    // Replaces the parser's own message with one fixed sentence. The bytes E2 80 99 are the UTF-8
    // right single quote; the letter t after them is no hex digit, so the escape ends where it
    // should.
    error =
        "The data couldn\xE2\x80\x99t be read because it isn\xE2\x80\x99t in the correct format.";
    return false;
}

// The decimal text of a number's 64-bit value; false for other kinds.
bool TwitterNumberText(const Json::Value& value, std::string& text) {
    // The integer kinds are tested before the double, because JsonCpp also calls an integer a
    // double, and going through one would lose digits of ids above 2^53.
    if (value.isInt64()) {
        text = std::to_string(value.asInt64());
    } else if (value.isUInt64()) {
        text = std::to_string(static_cast<int64_t>(value.asUInt64()));
    } else if (value.isDouble()) {
        const double number = value.asDouble();
        // NaN and the range ends are dealt with before the cast, since casting a double outside
        // the int64_t range is undefined. So 12.5 gives "12", and 1e20 gives the largest value,
        // 9223372036854775807.
        if (std::isnan(number))
            text = "0";
        else if (number >= 9.2233720368547758e18)
            text = std::to_string(INT64_MAX);
        else if (number <= -9.2233720368547758e18)
            text = std::to_string(INT64_MIN);
        else
            text = std::to_string(static_cast<int64_t>(number));
    } else if (value.isBool()) {
        text = value.asBool() ? "1" : "0";
    } else {
        return false;
    }
    return true;
}

// Looks a key up without creating it. The kind is tested first because JsonCpp's find may only be
// used on an object (or null). The pointer leads into `object` and is good only while that value
// lives unchanged.
const Json::Value* TwitterMember(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::strlen(key));
}

// What a user data request asks for: the ids, and the size code that avatarUrlForUser and
// avatarUrlFromJsonUrl turn into a picture address.
struct TwitterIds {
    std::vector<std::string> ids;
    int32_t size = 0;
};

// The count, a tag, the id list, a tag and the size code.
TwitterIds ReadIds(SNSRequestState& request) {
    TwitterIds read;
    // Rewinding first makes the read repeatable: getUserData reads the parameters once, and
    // HandleLookup reads them again from the scratch copy to get the size code.
    request.rewindAndReadInt();
    request.readInt();
    read.ids = request.readStringList();
    request.readInt();
    read.size = request.readInt();
    return read;
}

// Pictures are fetched where this runs: on a transfer's worker, never on
// the thread that updates the facade (each fetch may take seconds).
void InsertUser(SNSRequestState& request, const std::string& id,
                const std::map<std::string, std::string>& fields) {
    // Tested before the download, so an id that comes twice in one answer costs no second fetch;
    // the first record stays.
    if (request.m_userData.count(id) != 0)
        return;
    // m_boolValue asks for the picture's bytes along with the record. `fields` must then hold
    // "picture", because at() throws on a missing key.
    if (request.m_boolValue)
        request.m_userData.emplace(
            id, SNSUserData(fields, SocialLibDownloadUrl(fields.at("picture").c_str())));
    else
        request.m_userData.emplace(id, SNSUserData(fields));
}

// Fetches `url` on a worker of its own, then hands the bytes to `finish` on
// the updating thread.
void FetchThenPost(int32_t requestId, const std::string& url,
                   std::function<void(SNSRequestState&, const CDynamicMemoryStream&)> finish) {
    // The lambda owns copies of the id, the address and `finish`, as the detached thread runs on
    // after this function has returned.
    std::thread([requestId, url, finish] {
        const CDynamicMemoryStream bytes = SocialLibDownloadUrl(url.c_str());
        TwitterPost(requestId, [bytes, finish](SNSRequestState& r) { finish(r, bytes); });
    }).detach();
}

std::string Joined(const std::vector<std::string>& ids) {
    std::string text;
    // The comma goes in only once some text is there: "12" and "34" give "12,34", and a single id
    // stays as it is.
    for (const std::string& id : ids)
        text += (text.empty() ? "" : ",") + id;
    return text;
}

// The player's own user: the cached one, or one loaded for the session's
// user id and then cached. `finish` runs on the updating thread (through
// the facade's completion queue), where the cache is also written.
using OwnUserFinish = std::function<void(SNSRequestState&, const std::optional<TwitterUser>&,
                                         const std::optional<TwitterError>&)>;

// Calls `finish` through the queue on both paths, so a caller sees the same order of events
// whether the user was cached or had to be loaded.
void FetchCurrentUser(int32_t requestId, OwnUserFinish finish) {
    std::shared_ptr<TwitteriOSKQSocialLib> lib = TwitterLib();
    // `lib` is null before init; the user is then loaded but cached nowhere.
    if (lib && lib->getCurrentUser()) {
        const std::optional<TwitterUser> cached = lib->getCurrentUser();
        TwitterPost(requestId,
                    [cached, finish](SNSRequestState& r) { finish(r, cached, std::nullopt); });
        return;
    }
    const std::optional<TwitterSession> session = TwitterClient::CurrentSession();
    // With no session the load is still made, with an empty id, and its outcome is passed on to
    // `finish`.
    TwitterClient::LoadUser(session ? session->userId : std::string(),
                            [requestId, lib, finish](const std::optional<TwitterUser>& user,
                                                     const std::optional<TwitterError>& error) {
                                TwitterPost(
                                    requestId, [lib, finish, user, error](SNSRequestState& r) {
                                        // Two requests may load the user at the same time. The
                                        // first to finish fills the cache and the later one leaves
                                        // it alone, so both end up reporting the same cached user.
                                        if (user && lib && !lib->getCurrentUser())
                                            lib->setCurrentUser(user);
                                        // An error is passed on even if another request has cached
                                        // a user by then, which is why getName and getAvatar test
                                        // the error before the user.
                                        finish(r, lib ? lib->getCurrentUser() : user, error);
                                    });
                            });
}

}  // namespace

// Ends the request as failed. The text is picked in order: the service's own, then one already in
// m_resultString, then one made from the code, such as "... failed with error 5!" for code 5. An
// earlier text is therefore kept when the service sends none.
void TwitteriOSKQSocialLib::setError(const TwitterError& error, SNSRequestState& request) {
    if (!error.localizedDescription.empty())
        request.m_resultString = error.localizedDescription;
    else if (request.m_resultString.empty())
        // An error the service gave no text for still says what failed.
        request.m_resultString = "TwitterSNSWrapper ERROR: The request failed with error " +
                                 std::to_string(error.code) + "!";
    request.m_errorCode = error.code;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_state = SNS_REQUEST_STATE_ERROR;
}

// For failures found here and not reported by the service. Unlike setError it leaves m_errorCode
// alone.
void TwitteriOSKQSocialLib::setErrorMessage(const char* message, SNSRequestState& request) {
    request.m_resultString = message;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_state = SNS_REQUEST_STATE_ERROR;
}

// With "a_normal.png", code 0 gives "a_mini.png", code 1 gives "a.png" and code 2 leaves the
// address as it is.
std::string TwitterSNSWrapper::avatarUrlFromJsonUrl(const std::string& url, int32_t size) {
    // Every "_normal" of the address, left to right and not overlapping,
    // becomes the size's own suffix. Built in one pass: replacing in place
    // moved the rest of the text once per suffix, quadratic in a long
    // address a server sends.
    const auto replaced = [&url](const char* with) {
        static const std::string suffix = "_normal";
        std::string out;
        // The address's own length is enough room, because both replacements, "_mini" and the
        // empty text, are shorter than "_normal".
        out.reserve(url.size());
        size_t from = 0;
        for (size_t at = url.find(suffix); at != std::string::npos;
             at = url.find(suffix, from)) {
            out.append(url, from, at - from);
            out += with;
            from = at + suffix.size();
        }
        // Copies what follows the last match, or the whole address if there was none. `from` is at
        // most url.size(), so a suffix at the very end just adds nothing here.
        out.append(url, from, std::string::npos);
        return out;
    };
    switch (size) {
        case 0:
            return replaced("_mini");
        case 1:
            return replaced("");
        case 2:
            return url;
        default:
            return std::string();
    }
}

// Uses the same size codes as avatarUrlFromJsonUrl, but picks among the addresses a loaded user
// already carries and so edits no text. Without a user the address is empty.
std::string TwitterSNSWrapper::avatarUrlForUser(const std::optional<TwitterUser>& user,
                                                int32_t size) {
    if (!user)
        return std::string();
    switch (size) {
        case 0:
            return user->profileImageMiniURL;
        case 1:
            return user->profileImageLargeURL;
        case 2:
            return user->profileImageURL;
        default:
            return std::string();
    }
}

// Takes in one page of ids. True means the request goes on and the caller must ask for
// `nextCursor`; false means its state is now either done or failed, and nothing more may be asked
// for it.
bool TwitterSNSWrapper::HandleFriendsPage(SNSRequestState& request,
                                          const std::optional<std::string>& data,
                                          const std::optional<TwitterError>& error,
                                          std::set<std::string>& seenCursors,
                                          std::string& nextCursor) {
    Json::Value answer;
    std::string parseError;
    // The error may be missing as well as the data. A default TwitterError then still ends the
    // request as failed.
    if (!data) {
        TwitteriOSKQSocialLib::setError(error.value_or(TwitterError{}), request);
        return false;
    }
    if (!TwitterParse(*data, answer, parseError)) {
        TwitteriOSKQSocialLib::setError(TwitterError{3840, parseError}, request);
        return false;
    }
    // Ids are added to m_stringList, not put in its place, so the list grows from page to page.
    if (const Json::Value* ids = TwitterMember(answer, "ids"); ids != nullptr && ids->isArray()) {
        for (const Json::Value& id : *ids) {
            std::string text;
            // Ids may come as text or as numbers, and both end up as text. Entries of another kind
            // are skipped without failing the page.
            if (id.isString())
                request.m_stringList.push_back(id.asString());
            else if (id.isNumeric() && !id.isBool() && TwitterNumberText(id, text))
                request.m_stringList.push_back(text);
        }
    }
    // The cursor is likewise taken as text or number, so that 0 and "0" both end the paging, as
    // does a missing cursor.
    const Json::Value* cursor = TwitterMember(answer, "next_cursor");
    std::string next;
    if (cursor != nullptr && (cursor->isNumeric() || cursor->isString())) {
        next = cursor->isString() ? cursor->asString() : std::string();
        if (!cursor->isString())
            TwitterNumberText(*cursor, next);
    }
    if (!next.empty() && next != "0") {
        // A service that hands back a cursor it gave before, or pages
        // without end, would keep the request running for ever.
        if (!seenCursors.insert(next).second ||
            seenCursors.size() >= static_cast<size_t>(kTwitterMaxPages)) {
            // The cursor is recorded before the count is tested and the first page needs none, so
            // at most 1000 pages are fetched: the thousandth one failing to be the last ends the
            // request here.
            TwitteriOSKQSocialLib::setErrorMessage(
                "TwitterSNSWrapper ERROR: The friends ids never end (a cursor repeats or too many "
                "pages)!",
                request);
            return false;
        }
        nextCursor = next;
        return true;
    }
    request.m_responseKind = 2;
    request.m_state = SNS_REQUEST_STATE_DONE;
    return false;
}

// Reads one lookup answer, into m_stringMap when `names` is set and into m_userData otherwise. The
// user data form may download pictures inside InsertUser, so it must not run on the updating
// thread; the names form downloads nothing and may.
void TwitterSNSWrapper::HandleLookup(SNSRequestState& request,
                                     const std::optional<std::string>& data,
                                     const std::optional<TwitterError>& error, bool names) {
    Json::Value answer;
    std::string parseError;
    if (!data) {
        TwitteriOSKQSocialLib::setError(error.value_or(TwitterError{}), request);
        return;
    }
    if (!TwitterParse(*data, answer, parseError)) {
        TwitteriOSKQSocialLib::setError(TwitterError{3840, parseError}, request);
        return;
    }
    int32_t size = 0;
    // Only a user data request carries a size code. A names request ends after its id list, so
    // reading on would run past its parameters.
    if (!names)
        size = ReadIds(request).size;
    if (answer.isArray()) {
        for (const Json::Value& user : answer) {
            const Json::Value* id = TwitterMember(user, "id");
            std::string idText;
            // The id is the key of the result, so a user without a numeric one is skipped and the
            // others are still taken.
            if (id == nullptr || !id->isNumeric() || id->isBool() ||
                !TwitterNumberText(*id, idText))
                continue;
            const Json::Value* screenName = TwitterMember(user, "screen_name");
            const bool hasName = screenName != nullptr && screenName->isString();
            if (names) {
                // In names mode a user without a text name gets no entry, whereas a user record is
                // kept with an empty name.
                if (hasName)
                    request.m_stringMap.emplace(idText, screenName->asString());
                continue;
            }
            const Json::Value* picture = TwitterMember(user, "profile_image_url");
            // A missing picture gives an empty address, so the "picture" field that InsertUser
            // relies on is there in either case.
            const std::string url = picture != nullptr && picture->isString()
                                        ? avatarUrlFromJsonUrl(picture->asString(), size)
                                        : std::string();
            InsertUser(request, idText,
                       {{"id", idText},
                        {"name", hasName ? screenName->asString() : ""},
                        {"picture", url}});
        }
    }
    request.m_responseKind = names ? 6 : SNS_RESPONSE_USER_DATA;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void TwitterSNSWrapper::init(SNSRequestState& request) {
    TwitterClient::Start();
    {
        // The lock covers just the swap. The fresh object has no cached user, so a repeated init
        // also forgets the old one.
        std::lock_guard<std::mutex> lock(gTwitterLibLock);
        gTwitterLib = std::make_shared<TwitteriOSKQSocialLib>();
    }
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_TWITTER);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

// Answered at once from the session, without asking the service. A session with an empty user id
// counts as none.
void TwitterSNSWrapper::getUid(SNSRequestState& request) {
    const std::optional<TwitterSession> session = TwitterClient::CurrentSession();
    if (!session || session->userId.empty()) {
        TwitteriOSKQSocialLib::setErrorMessage("Invalid user Id!", request);
        return;
    }
    request.m_resultString = session->userId;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

namespace {

// Asks for one page and, from the completion, for the next. `seen` is shared by the callbacks of
// the whole chain, because it must outlive this call and remember the cursors of earlier pages.
void AskFriendsPage(int32_t requestId, std::shared_ptr<std::set<std::string>> seen,
                    const std::map<std::string, std::string>& parameters) {
    TwitterClient::SendSigned(
        "GET", "/1.1/friends/ids.json", parameters,
        [requestId, seen](const std::optional<std::string>& data,
                          const std::optional<TwitterError>& error) {
            // The page is handled on the updating thread because HandleFriendsPage writes straight
            // into the request.
            TwitterPost(requestId, [requestId, seen, data, error](SNSRequestState& r) {
                std::string next;
                if (TwitterSNSWrapper::HandleFriendsPage(r, data, error, *seen, next))
                    AskFriendsPage(requestId, seen, {{"cursor", next}});
            });
        });
}

}  // namespace

void TwitterSNSWrapper::getFriends(SNSRequestState& request) {
    // The first page is asked for without a cursor, and with an empty set of cursors for this
    // request alone.
    AskFriendsPage(request.m_requestId, std::make_shared<std::set<std::string>>(), {});
}

void TwitterSNSWrapper::getUserData(SNSRequestState& request) {
    const TwitterIds read = ReadIds(request);
    // Both checks come before the copy and the call, so a refused list costs no traffic. The
    // lookup takes its ids in one call, so a longer list cannot be served by it.
    if (read.ids.size() > ClientSNSInterface::kMaxUserDataIds) {
        TwitteriOSKQSocialLib::setErrorMessage(kCapped, request);
        return;
    }
    if (read.ids.empty()) {
        // The code an earlier answer left stays with the request.
        TwitteriOSKQSocialLib::setErrorMessage(kEmptyIds, request);
        return;
    }
    const int32_t requestId = request.m_requestId;
    // The answer is read into this copy where it arrives, pictures fetched
    // there too; the completion hands the results over.
    auto scratch = std::make_shared<SNSRequestState>(request);
    const int32_t size = read.size;
    // One id goes through the user load, whose user carries ready addresses for the three sizes;
    // several ids share one lookup.
    if (read.ids.size() == 1) {
        TwitterClient::LoadUser(
            read.ids[0], [requestId, size, scratch](const std::optional<TwitterUser>& user,
                                                    const std::optional<TwitterError>& error) {
                if (!user) {
                    TwitteriOSKQSocialLib::setError(error.value_or(TwitterError{}), *scratch);
                } else {
                    // The record is filed under the id the service returned, not the one that was
                    // asked for.
                    InsertUser(*scratch, user->userId,
                               {{"id", user->userId},
                                {"name", user->screenName},
                                {"picture", avatarUrlForUser(user, size)}});
                    scratch->m_responseKind = SNS_RESPONSE_USER_DATA;
                    scratch->m_state = SNS_REQUEST_STATE_DONE;
                }
                // Runs after failure and success alike, so the error written to the scratch copy
                // reaches the request too.
                TwitterPost(requestId, [scratch](SNSRequestState& r) { r.takeResultsOf(*scratch); });
            });
        return;
    }
    TwitterClient::SendSigned("GET", "/1.1/users/lookup.json", {{"user_id", Joined(read.ids)}},
                              [requestId, scratch](const std::optional<std::string>& data,
                                                   const std::optional<TwitterError>& error) {
                                  // Done before posting, on the thread the answer came on, so that
                                  // the picture downloads hold up that thread and not the facade.
                                  HandleLookup(*scratch, data, error, false);
                                  TwitterPost(requestId, [scratch](SNSRequestState& r) {
                                      r.takeResultsOf(*scratch);
                                  });
                              });
}

// Follows getUserData without a scratch copy: names need no download, so the answer is read
// directly into the request on the updating thread.
void TwitterSNSWrapper::getUserNames(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    const std::vector<std::string> ids = request.readStringList();
    if (ids.size() > ClientSNSInterface::kMaxUserDataIds) {
        TwitteriOSKQSocialLib::setErrorMessage(kCapped, request);
        return;
    }
    if (ids.empty()) {
        TwitteriOSKQSocialLib::setErrorMessage(kEmptyIds, request);
        return;
    }
    const int32_t requestId = request.m_requestId;
    if (ids.size() == 1) {
        TwitterClient::LoadUser(ids[0], [requestId](const std::optional<TwitterUser>& user,
                                                    const std::optional<TwitterError>& error) {
            TwitterPost(requestId, [user, error](SNSRequestState& r) {
                if (!user) {
                    TwitteriOSKQSocialLib::setError(error.value_or(TwitterError{}), r);
                    return;
                }
                // Filed under the returned id, with the same response kind that HandleLookup sets
                // for names, so one id and many look alike to the game.
                r.m_stringMap.emplace(user->userId, user->screenName);
                r.m_responseKind = 6;
                r.m_state = SNS_REQUEST_STATE_DONE;
            });
        });
        return;
    }
    TwitterClient::SendSigned("GET", "/1.1/users/lookup.json", {{"user_id", Joined(ids)}},
                              [requestId](const std::optional<std::string>& data,
                                          const std::optional<TwitterError>& error) {
                                  TwitterPost(requestId, [data, error](SNSRequestState& r) {
                                      HandleLookup(r, data, error, true);
                                  });
                              });
}

void TwitterSNSWrapper::getName(SNSRequestState& request) {
    FetchCurrentUser(request.m_requestId,
                     [](SNSRequestState& r, const std::optional<TwitterUser>& user,
                        const std::optional<TwitterError>& error) {
                         if (error) {
                             TwitteriOSKQSocialLib::setError(*error, r);
                             return;
                         }
                         // Neither a user nor an error gives an empty name and a finished request.
                         r.m_resultString = user ? user->screenName : std::string();
                         r.m_responseKind = SNS_RESPONSE_TEXT;
                         r.m_state = SNS_REQUEST_STATE_DONE;
                     });
}

void TwitterSNSWrapper::getAvatar(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    // Read now and captured by value, because the reference to this request must not be kept for
    // the callback.
    const int32_t size = request.readInt();
    FetchCurrentUser(
        request.m_requestId, [size](SNSRequestState& r, const std::optional<TwitterUser>& user,
                                    const std::optional<TwitterError>& error) {
            if (error) {
                TwitteriOSKQSocialLib::setError(*error, r);
                return;
            }
            // The request runs on until the picture has come.
            FetchThenPost(r.m_requestId, avatarUrlForUser(user, size),
                          [](SNSRequestState& done, const CDynamicMemoryStream& bytes) {
                              done.m_resultStream = bytes;
                              done.m_responseKind = SNS_RESPONSE_AVATAR;
                              done.m_state = SNS_REQUEST_STATE_DONE;
                          });
        });
}

// The parameters are four texts, each after a tag. The third is read only to move on to the
// fourth, which is the picture's address.
void TwitterSNSWrapper::postMessageToWall(SNSRequestState& request) {
    request.rewindAndReadInt();
    std::string texts[4];
    for (std::string& text : texts) {
        request.readInt();
        text = request.readString();
    }
    // An empty address means a post without a picture, and nothing is downloaded.
    const CDynamicMemoryStream image =
        texts[3].empty() ? CDynamicMemoryStream() : SocialLibDownloadUrl(texts[3].c_str());
    const int32_t requestId = request.m_requestId;
    TwitterClient::ShowComposer(texts[0], texts[1], image.getLength(), [requestId](bool posted) {
        TwitterPost(requestId, [posted](SNSRequestState& r) {
            // A composer closed without posting ends in the error state, and m_cancelled is what
            // tells it from a real failure.
            r.m_state = posted ? SNS_REQUEST_STATE_DONE : SNS_REQUEST_STATE_ERROR;
            r.m_cancelled = !posted;
            r.m_userInteraction = true;
        });
    });
}

// The callback has three outcomes: a session, an error, or neither. Each one must end the request.
void TwitterSNSWrapper::login(SNSRequestState& request) {
    const int32_t requestId = request.m_requestId;
    TwitterClient::LogIn([requestId](const std::optional<TwitterSession>& session,
                                     const std::optional<TwitterError>& error) {
        TwitterPost(requestId, [session, error](SNSRequestState& r) {
            if (session) {
                r.m_state = SNS_REQUEST_STATE_DONE;
                r.m_cancelled = false;
                r.m_userInteraction = true;
            } else if (error) {
                TwitteriOSKQSocialLib::setError(*error, r);
            } else {
                // Neither a session nor an error: the request would wait
                // for ever.
                TwitteriOSKQSocialLib::setErrorMessage(
                    "TwitterSNSWrapper ERROR: The log-in ended without a session or an error!", r);
            }
        });
    });
    // Set already while the log-in runs, so the game can tell that the player is busy with it
    // before any answer comes.
    request.m_userInteraction = true;
}

void TwitterSNSWrapper::logout(SNSRequestState& request) {
    if (const std::optional<TwitterSession> session = TwitterClient::CurrentSession();
        session && !session->userId.empty())
        TwitterClient::LogOut(session->userId);
    // The cached user belongs to the old log-in. Left in place, it would give the next player this
    // one's name and avatar.
    if (std::shared_ptr<TwitteriOSKQSocialLib> lib = TwitterLib())
        lib->setCurrentUser(std::nullopt);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

// Any session counts here, while getUid and logout also want a user id in it.
bool TwitterSNSWrapper::isLoggedIn() {
    return TwitterClient::CurrentSession().has_value();
}

bool TwitterSNSWrapper::handleOpenURL(const std::string& url,
                                      const std::string& sourceApplication) {
    if (url.empty())
        return false;
    return TwitterClient::OpenURL(url, sourceApplication);
}

// Gives the registry a factory for the wrapper. The last slot, where the Weibo backend puts its
// key and value handler, stays null, so no settings are taken here.
void RegisterTwitterBackend() {
    RegisterSNSBackend(
        CLIENT_SNS_TWITTER,
        SNSBackendEntry{[] { return std::make_unique<TwitterSNSWrapper>(); }, nullptr, nullptr});
}

}  // namespace sociallib
