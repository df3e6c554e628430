/*
 * Turns queued social requests into Facebook log-ins, Graph calls and dialogs, and writes the
 * outcome back into each request. FacebookiOS shapes the call, its paths and parameters;
 * FacebookiOSImpl runs it on the main run loop and interprets the answer. Work that leaves the
 * calling function carries the request's id, and its result returns through FacebookPost, which
 * gives the completion the SNSRequestState to fill. Questions the current access token can answer
 * are settled at once, without that trip. m_requestingPermission is shared between
 * requestPermissions and loginResponded, and lets a request that stopped for a permission start
 * again after the log-in.
 */
#include "KQSocialLib/FacebookSNSWrapper.h"

#include <climits>
#include <fstream>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/FacebookGApiHandler.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"

namespace sociallib {

using platform::social::FacebookClient;
using platform::social::FacebookDialogOutcome;
using platform::social::FacebookDialogScript;
using platform::social::FacebookError;
using platform::social::FacebookGraphParameters;
using platform::social::FacebookGraphValue;
using platform::social::FacebookLoginResult;

namespace {

const char* const kTokenInvalid = "Access token invalid!\n";

// Callers keep the id across the asynchronous gap instead of a reference to the request. The state
// to write is the one handed to finish, so a completion must not capture the SNSRequestState it
// started from.
void FacebookPost(int32_t requestId, std::function<void(SNSRequestState&)> finish) {
    ClientSNSInterface::getInstance()->postCompletion(requestId, std::move(finish));
}

// Empty pieces are dropped, so "a,,b," gives "a" and "b", and an empty text gives an empty list.
// EncodedIds walks its text the same way but keeps the empty pieces.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        // With no comma left, find returns npos and the minimum turns it into text.size(). The
        // last piece then ends there, start becomes size + 1 and the loop stops.
        const size_t end = std::min(text.find(',', start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Ids go into paths and "?ids=" lists as data: each one percent-encoded, the
// commas between them kept.
std::string EncodedIds(const std::string& ids) {
    std::string text;
    size_t start = 0;
    while (start <= ids.size()) {
        const size_t end = std::min(ids.find(',', start), ids.size());
        // True for each piece but the first, because start is at least 1 after one round. For
        // "12,34" the second round begins at 3 and puts the comma back before "34".
        if (start > 0)
            text += ',';
        text += FacebookClient::PercentEncode(ids.substr(start, end - start));
        start = end + 1;
    }
    return text;
}

FacebookGraphParameters Fields(const std::string& fields) {
    return {{"fields", FacebookGraphValue::Text(fields)}};
}

// The one edge serves as both height and width, so 50 asks for
// "picture.type(square).height(50).width(50)" in the middle of the field list.
std::string UserFields(int32_t edge) {
    const std::string picture = "picture.type(square).height(" + std::to_string(edge) + ").width(" +
                                std::to_string(edge) + ")";
    return "id,name,first_name,last_name,gender," + picture + ",updated_time";
}

}  // namespace

// ---- The bridge ----

bool FacebookiOSImpl::buildPermissions(std::vector<std::string>& permissions) {
    // Names are appended, so whatever the caller already put in the vector stays. The false
    // returned is the publish flag that login passes on to logIn: the first log-in asks for read
    // permissions.
    for (const std::string& name : SplitCommas("email,user_friends"))
        permissions.push_back(name);
    return false;
}

// Serves both the plain log-in and requests for further permissions; the two differ in the list,
// the publish flag and whether m_requestingPermission was set beforehand. The view-open notice
// goes out here, before the main loop takes over, and loginResponded sends the matching close.
void FacebookiOSImpl::logIn(int32_t requestId, const std::vector<std::string>& permissions,
                            bool publish) {
    if (m_fbWrapper != nullptr)
        SNSWrapperBase::notifyViewWillOpen(CLIENT_SNS_FACEBOOK);
    // Needs this object to be owned by a shared_ptr, which the FacebookiOS constructor sees to
    // with make_shared. The copy in the lambdas keeps the bridge alive until the log-in has been
    // answered, even if the FacebookiOS that started it is gone.
    std::shared_ptr<FacebookiOSImpl> self = shared_from_this();
    platform::RunLoop::Main().Perform([self, requestId, permissions, publish] {
        FacebookClient::LogIn(permissions, publish,
                              [self, requestId](const FacebookLoginResult& result,
                                                const std::optional<FacebookError>& error) {
                                  FacebookPost(requestId,
                                               [self, result, error](SNSRequestState& r) {
                                                   self->loginResponded(&r, result, error);
                                               });
                              });
    });
}

// Settles a request in one of four ways: failed, cancelled by the user, run again after a
// permission was asked for, or done. The first match wins, so an error takes precedence over a
// cancelled result.
void FacebookiOSImpl::loginResponded(SNSRequestState* request, const FacebookLoginResult& result,
                                     const std::optional<FacebookError>& error) {
    if (request == nullptr)
        return;
    // The flag is copied and cleared before the outcome is looked at. A failed or cancelled
    // permission log-in therefore doesn't leave it set, which would make the next plain log-in run
    // its request again.
    const bool resume = m_requestingPermission;
    m_requestingPermission = false;
    if (error) {
        setError(*error, request);
    } else if (result.cancelled) {
        // A cancel shares the ERROR state with real failures; m_cancelled is what tells them
        // apart. No error text is set here, so m_resultString keeps what the request already held.
        request->m_state = SNS_REQUEST_STATE_ERROR;
        request->m_cancelled = true;
        request->m_userInteraction = true;
    } else if (m_fbWrapper != nullptr && resume &&
               request->m_requestType != SNS_REQUEST_TYPE_REQUEST_PERMISSIONS) {
        // The request stopped to ask for a permission: it runs again from
        // its start, and its permission test now finds the answer.
        if (request->m_callback)
            request->m_callback(m_fbWrapper, *request);
    } else {
        // Reached by a plain log-in, by a request whose whole purpose was to ask for permissions,
        // and when no wrapper is set. Running a permission request again would only open the
        // log-in a second time.
        request->m_state = SNS_REQUEST_STATE_DONE;
        request->m_cancelled = false;
        request->m_userInteraction = true;
    }
    // A photo post left by its permission log-in keeps no photo bytes in
    // its text: the game would otherwise read them as the error's text.
    if (request->m_requestType == SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG &&
        request->m_state == SNS_REQUEST_STATE_ERROR && request->m_cancelled)
        request->m_resultString.clear();
    if (m_fbWrapper != nullptr)
        SNSWrapperBase::notifyViewDidClose(CLIENT_SNS_FACEBOOK);
}

// Pass a null request to get the answer alone; otherwise a refusal also leaves its error text in
// the request, and the caller can simply return. A permission that was never asked for counts as
// declined here, while getPermissionStatus tells the two apart.
bool FacebookiOSImpl::hasPermission(const std::string& permission, SNSRequestState* request) {
    const std::optional<platform::social::FacebookAccessToken> token =
        FacebookClient::CurrentAccessToken();
    if (!token) {
        if (request != nullptr)
            request->setError(kTokenInvalid);
        return false;
    }
    if (token->granted.count(permission) != 0)
        return true;
    if (request != nullptr)
        request->setError("Declined permission: " + permission + "!\n");
    return false;
}

// Sends one Graph call and returns before it is answered. The request's type must already be set,
// since the copy taken here carries it to handleRequestResponse, which picks the parser by it.
void FacebookiOSImpl::startGraphApiRequest(SNSRequestState& request, const std::string& path,
                                           const FacebookGraphParameters& parameters,
                                           const std::string& method) {
    const int32_t requestId = request.m_requestId;
    // The answer is parsed on the library's worker into this copy (pictures
    // are fetched there too); the completion hands its results over.
    auto scratch = std::make_shared<SNSRequestState>(request);
    // All captures are copies, because the caller's path and parameters may be gone by the time
    // the main loop runs this. The bridge itself isn't captured, so the answer doesn't depend on
    // its lifetime.
    platform::RunLoop::Main().Perform([requestId, scratch, path, parameters, method] {
        FacebookClient::StartGraphRequest(
            path, parameters, method,
            [requestId, scratch](const Json::Value& answer,
                                 const std::optional<FacebookError>& error) {
                // Parsing writes to the scratch copy alone. The live request is changed later,
                // inside the posted completion, so the worker never touches it.
                handleRequestResponse(scratch.get(), answer, error);
                FacebookPost(requestId,
                             [scratch](SNSRequestState& r) { r.takeResultsOf(*scratch); });
            });
    });
}

// Picks the parser by request type, not by the path that was called. A new kind of Graph request
// needs a case here as well as a method that sends it, or its successful answer ends in the
// default error.
void FacebookiOSImpl::handleRequestResponse(SNSRequestState* request, const Json::Value& answer,
                                            const std::optional<FacebookError>& error) {
    if (request == nullptr)
        return;
    // An error skips the parsers altogether, so they run on answers that came without one.
    if (error) {
        setError(*error, request);
        return;
    }
    using H = FacebookGApiHandler;
    switch (request->m_requestType) {
        case SNS_REQUEST_TYPE_FRIENDS:
            H::parseFriendsIdResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_FRIENDS_DATA:
            H::parseFriendsDataResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_USER_DATA:
            H::parseSpecificFriendsDataResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_USER_NAMES:
            H::parseSpecificFriendsNameResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_NAME:
            H::parseNameResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_AVATAR:
            H::parsePictureResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_COVER_IMAGE:
            H::parseCoverImageResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_LIKE_OBJECT:
            H::parseLikeObjectResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_FRIEND_LIKES:
            H::parseFriendLikesResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG:
            H::parsePostToWallWithoutDialogResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG:
            H::parsePostPhotoToWallWithoutDialogResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_POST_OPEN_GRAPH_ACTION:
            H::parsePostOpenGraphResponse(answer, request);
            break;
        // These two have no data to take from the answer: arriving without an error is the whole
        // result.
        case SNS_REQUEST_TYPE_GOT_ACHIEVEMENT:
        case SNS_REQUEST_TYPE_RESET_ACHIEVEMENT:
            request->m_state = SNS_REQUEST_STATE_DONE;
            break;
        // Both kinds of request read a "/scores" path, so one parser covers them.
        case SNS_REQUEST_TYPE_USER_SCORE:
        case SNS_REQUEST_TYPE_APP_SCORES:
            H::parseGetScoreResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_UPDATE_USER_SCORE:
        case SNS_REQUEST_TYPE_DELETE_USER_SCORE:
            H::parseSetScoreResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_APP:
            H::parseAppDetailsResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS:
            H::parseGetAchievementsResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_UPLOAD_VIDEO:
            H::parseUploadVideoToWallWithoutDialogResponse(answer, request);
            break;
        case SNS_REQUEST_TYPE_GET_USER_LOCALE:
            H::parseLocaleResponse(answer, request);
            break;
        default:
            request->setError("Unhandled request type!\n");
            break;
    }
}

// Builds the text from the localized description, then a space and the user info as a query
// string, and falls back to the error code when that leaves nothing readable. Both the Graph
// answers and the log-in and dialog outcomes report their failures through it.
void FacebookiOSImpl::setError(const FacebookError& error, SNSRequestState* request) {
    if (request == nullptr)
        return;
    std::string message = error.localizedDescription;
    if (!error.userInfo.empty()) {
        std::string info = FacebookClient::QueryString(error.userInfo);
        // A server may echo the token it was sent; it never reaches the
        // game's logs through an error text.
        const std::optional<platform::social::FacebookAccessToken> token =
            FacebookClient::CurrentAccessToken();
        // The test for an empty token matters for the loop below: an empty string is found at
        // every position and erasing it removes nothing, so the search would never end.
        if (token && !token->tokenString.empty()) {
            // The token is looked for as it stands and percent-encoded, since the query string may
            // hold either form.
            for (const std::string& form :
                 {token->tokenString, FacebookClient::PercentEncode(token->tokenString)}) {
                // The search goes on from the same position, because the erase moves the following
                // text there. With "ab" as the form, "1abab2" becomes "1ab2" and then "12";
                // stepping past the position would miss the second copy.
                for (size_t at = info.find(form); at != std::string::npos; at = info.find(form, at))
                    info.erase(at, form.size());
            }
        }
        message += " " + info;
        request->m_errorCode = error.code;
    }
    // Spaces count as nothing because an empty description joined to an info text that was erased
    // completely leaves a single " ". An empty message with code 5 ends as "The request failed
    // with error 5!" after the prefix.
    if (message.find_first_not_of(' ') == std::string::npos)
        // An error the service gave no text for still says what failed.
        message =
            "Facebook SNS Error: The request failed with error " + std::to_string(error.code) + "!";
    request->setError(message);
}

void FacebookiOSImpl::shareResponded(SNSRequestState* request,
                                     const FacebookDialogScript& outcome) {
    dialogResponded(request, outcome, false);
}

void FacebookiOSImpl::gameRequestResponded(SNSRequestState* request,
                                           const FacebookDialogScript& outcome) {
    dialogResponded(request, outcome, true);
}

// Common end of the share and game request dialogs. They differ in one thing: a completed game
// request has results to parse, while a completed share is just marked done.
void FacebookiOSImpl::dialogResponded(SNSRequestState* request, const FacebookDialogScript& outcome,
                                      bool gameRequest) {
    if (request == nullptr)
        return;
    if (outcome.outcome == FacebookDialogOutcome::kCancel) {
        request->m_state = SNS_REQUEST_STATE_ERROR;
        request->m_cancelled = true;
        request->m_userInteraction = true;
    } else if (outcome.outcome == FacebookDialogOutcome::kError) {
        setError(outcome.error, request);
    } else {
        // Parsing comes first, so the DONE written below stands whatever state the parser leaves
        // behind.
        if (gameRequest)
            FacebookGApiHandler::parseGameRequestResponse(outcome.results, request);
        request->m_state = SNS_REQUEST_STATE_DONE;
        request->m_cancelled = false;
        request->m_userInteraction = true;
    }
    // Sent for cancel, error and success alike, so the open notice given before the dialog is
    // matched however it ends.
    if (m_fbWrapper != nullptr)
        SNSWrapperBase::notifyViewDidClose(CLIENT_SNS_FACEBOOK);
}

// ---- The Graph requests ----

FacebookiOS::FacebookiOS() : m_impl(std::make_shared<FacebookiOSImpl>()) {}

// Finishes at once, with no trip through the main loop. Besides its own request it may add a
// second one, which tells the game about a session that already exists.
void FacebookiOS::init(SNSRequestState& request) {
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    if (m_impl) {
        facade->setSNSInitialized(CLIENT_SNS_FACEBOOK);
        request.m_state = SNS_REQUEST_STATE_DONE;
    } else {
        request.m_state = SNS_REQUEST_STATE_ERROR;
    }
    if (FacebookClient::CurrentAccessToken()) {
        auto* login = new SNSRequestState(
            CLIENT_SNS_FACEBOOK, [](SNSWrapperBase* b, SNSRequestState& r) { b->login(r); },
            SNS_REQUEST_TYPE_LOGIN, SNS_RESPONSE_NONE, SNS_REQUEST_STATE_QUEUED);
        // The request is created as QUEUED and switched to DONE before it is inserted, so it goes
        // in as an answered log-in. m_userInteraction is false because no dialog was shown, unlike
        // the true that loginResponded sets.
        login->m_state = SNS_REQUEST_STATE_DONE;
        login->m_userInteraction = false;
        facade->insertRequestAfterHead(login);
    }
}

void FacebookiOS::setWrapper(FacebookSNSWrapper* wrapper) {
    m_impl->setWrapper(wrapper);
}

void FacebookiOS::login(SNSRequestState& request) {
    std::vector<std::string> permissions;
    const bool publish = FacebookiOSImpl::buildPermissions(permissions);
    m_impl->logIn(request.m_requestId, permissions, publish);
}

void FacebookiOS::logout(SNSRequestState& request) {
    const int32_t requestId = request.m_requestId;
    platform::RunLoop::Main().Perform([requestId] {
        // Whether there was a token must be remembered before LogOut; asked afterwards, a
        // successful log-out would look the same as having had no session.
        const bool hadToken = FacebookClient::CurrentAccessToken().has_value();
        if (hadToken)
            FacebookClient::LogOut();
        FacebookPost(requestId, [hadToken](SNSRequestState& r) {
            if (hadToken)
                r.m_state = SNS_REQUEST_STATE_DONE;
            else
                r.setError(kTokenInvalid);
        });
    });
}

bool FacebookiOS::isLoggedIn() {
    return FacebookClient::CurrentAccessToken().has_value();
}

// Answered from the token without a network call, so the request is already DONE or in error on
// return. getAppid works the same way.
void FacebookiOS::getUid(SNSRequestState& request) {
    const auto token = FacebookClient::CurrentAccessToken();
    if (!token) {
        request.setError(kTokenInvalid);
        return;
    }
    request.m_resultString = token->userId;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void FacebookiOS::getAppid(SNSRequestState& request) {
    const auto token = FacebookClient::CurrentAccessToken();
    if (!token) {
        request.setError(kTokenInvalid);
        return;
    }
    request.m_resultString = token->appId;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

std::string FacebookiOS::getAccessToken() {
    const auto token = FacebookClient::CurrentAccessToken();
    return token ? token->tokenString : std::string();
}

// Returns -1 without a token, 1 for granted, 0 for declined and 2 for a permission in neither
// list. The granted list is looked at first, so it decides if a name is in both.
int32_t FacebookiOS::getPermissionStatus(const std::string& permission) {
    const auto token = FacebookClient::CurrentAccessToken();
    if (!token)
        return -1;
    if (token->granted.count(permission) != 0)
        return 1;
    if (token->declined.count(permission) != 0)
        return 0;
    return 2;
}

void FacebookiOS::hasPermission(SNSRequestState& request, const std::string& permission) {
    const int32_t status = getPermissionStatus(permission);
    // Without a token the two result fields keep their earlier values, and the request still ends
    // as DONE. With one, m_boolValue is true for status 1 alone: declined (0) and undecided (2)
    // both give false.
    if (status != -1) {
        request.m_permissionStatus = status;
        request.m_boolValue = status == 1;
    }
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void FacebookiOS::requestPermissions(SNSRequestState& request, const std::string& permissions,
                                     bool read) {
    // Must be set before logIn, since loginResponded reads it to decide whether to resume. A
    // request of another type that comes through here has its callback run again once the log-in
    // succeeds.
    m_impl->m_requestingPermission = true;
    m_impl->logIn(request.m_requestId, SplitCommas(permissions), !read);
}

bool FacebookiOS::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    return FacebookClient::OpenURL(url, sourceApplication);
}

bool FacebookiOS::canShowNativeShareDialog() {
    return FacebookClient::CanShowNativeShareDialog();
}

// Common path of most Graph methods. A null permission skips the local check altogether. If the
// check fails, hasPermission has already put the error into the request, so returning is enough
// and no call is sent.
void FacebookiOS::graph(SNSRequestState& request, const char* permission, const std::string& path,
                        const FacebookGraphParameters& parameters, const std::string& method) {
    if (permission != nullptr && !FacebookiOSImpl::hasPermission(permission, &request))
        return;
    m_impl->startGraphApiRequest(request, path, parameters, method);
}

void FacebookiOS::getName(SNSRequestState& request) {
    graph(request, nullptr, "me", Fields("name,first_name,last_name"), "GET");
}

// The type is placed inside the field expression as given: "large" asks for "picture.type(large)".
void FacebookiOS::getAvatar(SNSRequestState& request, const std::string& pictureType) {
    graph(request, nullptr, "me", Fields("picture.type(" + pictureType + ")"), "GET");
}

void FacebookiOS::getCoverImage(SNSRequestState& request) {
    graph(request, nullptr, "me", Fields("cover"), "GET");
}

void FacebookiOS::getUserLocale(SNSRequestState& request) {
    graph(request, nullptr, "me", Fields("locale"), "GET");
}

void FacebookiOS::getFriends(SNSRequestState& request, int32_t limit) {
    FacebookGraphParameters parameters = Fields("id");
    parameters["limit"] = FacebookGraphValue::Text(std::to_string(limit));
    graph(request, "user_friends", "me/friends", parameters, "GET");
}

// Pages through the same edge as getFriends, but asks for the full user fields where getFriends
// takes ids alone. An offset of 50 with a limit of 25 skips the first 50 friends and asks for the
// next 25.
void FacebookiOS::getFriendsData(SNSRequestState& request, int32_t offset, int32_t limit,
                                 int32_t edge) {
    FacebookGraphParameters parameters = Fields(UserFields(edge));
    parameters["offset"] = FacebookGraphValue::Text(std::to_string(offset));
    parameters["limit"] = FacebookGraphValue::Text(std::to_string(limit));
    graph(request, "user_friends", "me/friends", parameters, "GET");
}

// The path names no node and starts with the query itself: ids "12,34" give "?ids=12,34". One call
// thus covers several users, and the fields travel separately as a parameter.
void FacebookiOS::getUserData(SNSRequestState& request, const std::string& ids, int32_t edge) {
    graph(request, nullptr, "?ids=" + EncodedIds(ids), Fields(UserFields(edge)), "GET");
}

void FacebookiOS::getUserNames(SNSRequestState& request, const std::string& ids) {
    graph(request, nullptr, "?ids=" + EncodedIds(ids), Fields("id,name"), "GET");
}

// The token is needed here for the app id that forms the path, not just as proof of a log-in.
void FacebookiOS::getAppDetails(SNSRequestState& request) {
    const auto token = FacebookClient::CurrentAccessToken();
    if (!token) {
        request.setError(kTokenInvalid);
        return;
    }
    graph(request, nullptr, EncodedIds(token->appId), {}, "GET");
}

void FacebookiOS::getUserScore(SNSRequestState& request, const std::string& userId) {
    graph(request, nullptr, userId.empty() ? "me/scores" : EncodedIds(userId) + "/scores", {},
          "GET");
}

// An empty user id means the whole app, whose id comes from the token. In getUserScore the same
// empty id means the logged-in user, "me/scores".
void FacebookiOS::getAppScores(SNSRequestState& request, const std::string& userId) {
    if (!userId.empty()) {
        graph(request, nullptr, EncodedIds(userId) + "/scores", {}, "GET");
        return;
    }
    const auto token = FacebookClient::CurrentAccessToken();
    if (!token) {
        request.setError("The access token is invalid!\n");
        return;
    }
    graph(request, nullptr, EncodedIds(token->appId) + "/scores", {}, "GET");
}

// Shares its path and permission with deleteUserScore; the HTTP method and the score parameter
// tell them apart.
void FacebookiOS::updateUserScore(SNSRequestState& request, int32_t score) {
    graph(request, "publish_actions", "me/scores",
          {{"score", FacebookGraphValue::Text(std::to_string(score))}}, "POST");
}

void FacebookiOS::deleteUserScore(SNSRequestState& request) {
    graph(request, "publish_actions", "me/scores", {}, "DELETE");
}

void FacebookiOS::getFriendLikes(SNSRequestState& request, const std::string& userId) {
    graph(request, nullptr, EncodedIds(userId) + "/likes",
          Fields("can_post,created_time,cover,description,id,link,name,talking_about_count,"
                 "website,category"),
          "GET");
}

void FacebookiOS::likeObject(SNSRequestState& request, const std::string& objectId) {
    graph(request, nullptr, EncodedIds(objectId) + "/likes", {}, "POST");
}

// Apart from the action and the caption, empty arguments are sent as empty texts and not left out.
// An empty caption is replaced by a fixed one.
void FacebookiOS::postMessageToWallWithoutDialog(
    SNSRequestState& request, const std::string& message, const std::string& link,
    const std::string& name, const std::string& picture, const std::string& description,
    const std::string& actionName, const std::string& caption) {
    FacebookGraphParameters parameters = {
        {"link", FacebookGraphValue::Text(link)},
        {"name", FacebookGraphValue::Text(name)},
        {"picture", FacebookGraphValue::Text(picture)},
        {"caption", FacebookGraphValue::Text(caption.empty() ? "by Halvorin" : caption)},
        {"description", FacebookGraphValue::Text(description)},
        {"message", FacebookGraphValue::Text(message)},
    };
    // The action button is a nested dictionary that reuses the post's own link. Without a name the
    // whole entry is omitted.
    if (!actionName.empty())
        parameters["actions"] =
            FacebookGraphValue::Dictionary({{"name", actionName}, {"link", link}});
    graph(request, "publish_actions", "me/feed", parameters, "POST");
}

void FacebookiOS::postPhotoToWallWithoutDialog(SNSRequestState& request, const std::string& image,
                                               const std::string& message) {
    graph(request, "publish_actions", "me/photos",
          {{"picture", FacebookGraphValue::Bytes(image)},
           {"message", FacebookGraphValue::Text(message)}},
          "POST");
}

// Namespace and action are encoded separately so that the colon between them stays literal: "ns"
// and "act" give "me/ns:act". The object type becomes the parameter's key, with the object's URL
// as its value.
void FacebookiOS::postOpenGraphAction(SNSRequestState& request, const std::string& nameSpace,
                                      const std::string& action, const std::string& objectUrl,
                                      const std::string& objectType) {
    graph(request, "publish_actions",
          "me/" + FacebookClient::PercentEncode(nameSpace) + ":" +
              FacebookClient::PercentEncode(action),
          {{objectType, FacebookGraphValue::Text(objectUrl)}}, "POST");
}

// Checks the permission before touching the disk, so a refused upload reads no file. That is also
// why the call at the end goes straight to startGraphApiRequest and not through graph.
void FacebookiOS::uploadVideo(SNSRequestState& request, const std::string& path,
                              const std::string& title, const std::string& description,
                              const std::string& contentType, const std::string& privacy) {
    if (!FacebookiOSImpl::hasPermission("publish_actions", &request))
        return;
    // The path names a file of the bundle: an absolute path or a step out
    // of the bundle ("..") never reads anything else.
    bool inside = !path.empty() && path[0] != '/';
    size_t start = 0;
    // Compares whole path components, not substrings: "a/../b" is refused at its second component,
    // while "a..b" passes because the component isn't exactly "..".
    while (inside && start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            inside = false;
        start = end + 1;
    }
    // For "clips/intro.mp4" the file is "intro.mp4", its dot is at 5 and the extension is "mp4",
    // which makes the parameter key "video.mp4". A path ending in a slash leaves an empty file
    // name, and a name such as ".mp4" has its dot at 0; both are turned down below.
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    std::string bytes;
    bool read = false;
    if (inside && !file.empty() && dot != 0) {
        // Opening at the end makes tellg return the file's size; a failed open gives -1 and fails
        // the test that follows.
        std::ifstream in(platform::BundlePath() + "/" + path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        // The cap is checked before the buffer is allocated, so an oversized file costs no memory.
        if (size >= 0 && static_cast<int64_t>(size) <= kFacebookVideoCap) {
            bytes.resize(static_cast<size_t>(size));
            // The stream still stands at its end after the size query; without this seek the read
            // would get nothing. A short read puts the stream in a failed state, so read becomes
            // true only if the full size arrived.
            in.seekg(0);
            read = static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(size)));
        }
    }
    if (!read) {
        request.setError("Invalid Path or File!\n");
        return;
    }
    // The bytes are moved into the map to spare a second copy of the video, so the local string
    // must not be used after this.
    FacebookGraphParameters parameters = {
        {"title", FacebookGraphValue::Text(title)},
        {"video." + extension, FacebookGraphValue::Bytes(std::move(bytes))},
        {"description", FacebookGraphValue::Text(description)},
    };
    if (!privacy.empty())
        parameters["privacy"] = FacebookGraphValue::Text(privacy);
    if (!contentType.empty())
        parameters["contentType"] = FacebookGraphValue::Text(contentType);
    m_impl->startGraphApiRequest(request, "me/videos", parameters, "POST");
}

void FacebookiOS::getUserAchievements(SNSRequestState& request, const std::string& userId) {
    graph(request, nullptr,
          userId.empty() ? "me/achievements" : EncodedIds(userId) + "/achievements",
          Fields("id,from,publish_time,application,likes,data,comments"), "GET");
}

// Differs from resetAchievement in the HTTP method alone; the URL identifies the achievement in
// both.
void FacebookiOS::gotAchievement(SNSRequestState& request, const std::string& url) {
    graph(request, "publish_actions", "me/achievements",
          {{"achievement", FacebookGraphValue::Text(url)}}, "POST");
}

void FacebookiOS::resetAchievement(SNSRequestState& request, const std::string& url) {
    graph(request, "publish_actions", "me/achievements",
          {{"achievement", FacebookGraphValue::Text(url)}}, "DELETE");
}

// Opens a share dialog instead of posting through the Graph API, so no publish permission is
// checked. The open notice sent here is paired with the close in dialogResponded.
void FacebookiOS::postMessageToWall(SNSRequestState& request, const std::string& link,
                                    const std::string& name, const std::string& picture,
                                    const std::string& description, bool native) {
    if (m_impl->getWrapper() != nullptr)
        SNSWrapperBase::notifyViewWillOpen(CLIENT_SNS_FACEBOOK);
    platform::social::FacebookShareContent content;
    // Keeps a text only if it begins with a lower-case http or https scheme; anything else becomes
    // empty, for the link and the picture alike.
    const auto url = [](const std::string& text) {
        return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ? text
                                                                               : std::string();
    };
    content.contentUrl = url(link);
    content.title = name;
    content.imageUrl = url(picture);
    content.description = description;
    content.native = native;
    const int32_t requestId = request.m_requestId;
    // The lambdas hold the bridge and the id, neither this object nor the request, because the
    // dialog may be answered long after this method has returned.
    std::shared_ptr<FacebookiOSImpl> impl = m_impl;
    platform::RunLoop::Main().Perform([impl, requestId, content] {
        FacebookClient::ShowShareDialog(
            content, [impl, requestId](const FacebookDialogScript& outcome) {
                FacebookPost(requestId, [impl, outcome](SNSRequestState& r) {
                    impl->shareResponded(&r, outcome);
                });
            });
    });
}

void FacebookiOS::sendGameRequestToFriends(SNSRequestState& request, const std::string& recipients,
                                           const std::string& message, const std::string& title) {
    if (m_impl->getWrapper() != nullptr)
        SNSWrapperBase::notifyViewWillOpen(CLIENT_SNS_FACEBOOK);
    platform::social::FacebookGameRequestContent content;
    content.message = message;
    content.title = title;
    // Either the filter or the recipient list is filled, never both: naming no one offers the
    // friends who don't use the app yet.
    if (recipients.empty())
        content.filter = "app_non_users";
    else
        content.recipients = SplitCommas(recipients);
    const int32_t requestId = request.m_requestId;
    std::shared_ptr<FacebookiOSImpl> impl = m_impl;
    platform::RunLoop::Main().Perform([impl, requestId, content] {
        FacebookClient::ShowGameRequestDialog(
            content, [impl, requestId](const FacebookDialogScript& outcome) {
                FacebookPost(requestId, [impl, outcome](SNSRequestState& r) {
                    impl->gameRequestResponded(&r, outcome);
                });
            });
    });
}

// Takes no request and passes an empty callback, so nothing is reported back to the game from
// here.
void FacebookiOS::fetchDeferredAppLink() {
    platform::RunLoop::Main().Perform([] { FacebookClient::FetchDeferredAppLink([] {}); });
}

}  // namespace sociallib
