/*
 * Answers the social library's Game Center requests by turning them into GameKit calls and posting
 * the outcomes back. GameCenterSNSWrapper reads a request's parameters, in most operations after
 * checking the log-in, and hands them through free functions to the one shared
 * GameCenterKQSocialLib object. GameKit answers later, so callbacks keep the request's id and
 * reach the request through the facade's postCompletion. The wrapper's init has to run first: it
 * creates the client, whose authentication supplies the player, the access token and the
 * achievement cache. Log-ins and log-outs that no request asked for are put into the facade's
 * queue as new requests.
 */
#include "KQSocialLib/GameCenterKQSocialLib.h"

#include <json/json.h>

#include <mutex>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "kqwebtools/codec.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/composers.h"
#include "platform/user_defaults.h"

namespace sociallib {

namespace {

// Guards the two globals below and nothing else. The achievement cache has its own lock inside the
// client.
std::mutex gLock;
// A borrowed pointer: this code does not delete it, so whoever sets it has to keep the controller
// alive while Game Center views may be shown.
platform::ViewController* gGameViewController = nullptr;
// Shared ownership lets a caller or a pending callback finish with the client it holds even when
// init has put a new one here.
std::shared_ptr<GameCenterKQSocialLib> gInstance;

const char* const kNotAuthenticatedText =
    "GameCenterKQSocialLib:onAuthenticateHandler: ERROR: Player wasn't authenticated!";

std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string text;
    kqwebtools::Base64Encode(bytes.data(), bytes.size(), text, 0);
    return text;
}

// Sets the text, the kind and the state together, but leaves m_errorCode alone, so a code stored
// earlier by setError survives a later call.
void Fail(SNSRequestState& request, const std::string& text) {
    request.m_resultString = text;
    request.m_responseKind = SNS_RESPONSE_TEXT;
    request.m_state = SNS_REQUEST_STATE_ERROR;
}

// Wraps a member function of the backend base class as a request handler. The call goes through
// the base pointer, so the virtual override of the actual backend runs.
SNSRequestHandler Operation(void (SNSWrapperBase::*operation)(SNSRequestState&)) {
    return [operation](SNSWrapperBase* backend, SNSRequestState& request) {
        (backend->*operation)(request);
    };
}

}  // namespace

// Starts an asynchronous count of the turn-based matches. The request id travels with the call,
// and the delegate hands it back to the facade to find the request that is waiting.
void GCEncoding::getNumberOfMatches(int32_t requestId) {
    GCEncodingDelegate* delegate = m_delegate;
    platform::social::LoadTurnBasedMatches(
        [delegate, requestId](uint64_t count, std::optional<platform::social::GKError> error) {
            if (!delegate)
                return;
            if (error) {
                delegate->GKEncodingDidFailWithError(*error, requestId);
                return;
            }
            // The key must match the one GKEncodingDidFinishWithResult looks up, or the count is
            // reported as missing. The map lives on this stack frame, so the delegate must copy
            // what it needs before returning.
            const std::map<std::string, int64_t> result = {
                {"numberMatches", static_cast<int64_t>(count)}};
            delegate->GKEncodingDidFinishWithResult(&result, requestId);
        });
}

void GameCenterKQSocialLib::setGameViewControoler(platform::ViewController* controller) {
    std::lock_guard<std::mutex> lock(gLock);
    gGameViewController = controller;
}

platform::ViewController* GameCenterKQSocialLib::gameViewController() {
    std::lock_guard<std::mutex> lock(gLock);
    return gGameViewController;
}

// Builds the name under which the last player's id is stored. Changing the prefix or the ending
// hides the id saved earlier, and the next log-in is then marked as a change of player.
std::string GameCenterKQSocialLib::playerIdKey() {
    return platform::GetSetting("social.defaultsPrefix", "com.veld2") + ".GCSocialLib_PlayerID";
}

// Returns true when the id differs from the stored one, and also when none was stored, so the
// first log-in on a device counts as a change. An unchanged id is not written again. The log-in
// request carries the result as m_playerChanged.
bool GameCenterKQSocialLib::storePlayerId(const std::string& playerId) {
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    const std::optional<std::string> stored = defaults.StringForKey(playerIdKey());
    if (stored && *stored == playerId)
        return false;
    defaults.SetString(playerIdKey(), playerId);
    defaults.Synchronize();
    return true;
}

// Builds an error of the library's own in the shape of a platform error. The message goes under
// error_msg, which setError appends to the description: the log-in message gives "The operation
// couldn't be completed. (...) You weren't previously logged in".
platform::social::GKError GameCenterKQSocialLib::libraryError(
    const std::optional<std::string>& message) {
    platform::social::GKError error;
    error.domain = kErrorDomain;
    error.code = kErrorCode;
    error.localizedDescription = "The operation couldn't be completed. (" +
                                 std::string(kErrorDomain) + " error " +
                                 std::to_string(kErrorCode) + ".)";
    if (message)
        error.userInfo["error_msg"] = *message;
    return error;
}

std::shared_ptr<GameCenterKQSocialLib> GameCenterKQSocialLib::instance() {
    std::lock_guard<std::mutex> lock(gLock);
    return gInstance;
}

// Replaces the shared client. The object has to be made as a shared_ptr because its methods call
// shared_from_this. Dropping the previous client may run its destructor inside this lock, so the
// destructor must not take gLock.
std::shared_ptr<GameCenterKQSocialLib> GameCenterKQSocialLib::init() {
    auto made = std::make_shared<GameCenterKQSocialLib>();
    std::lock_guard<std::mutex> lock(gLock);
    gInstance = made;
    return made;
}

// The encoder gets this object as its delegate, which brings match counts back to the two
// GKEncoding methods further down.
GameCenterKQSocialLib::GameCenterKQSocialLib() : gcEncoding(std::make_unique<GCEncoding>(this)) {}

GameCenterKQSocialLib::~GameCenterKQSocialLib() {
    gcEncoding->setDelegate(nullptr);
}

// Starts the log-in, or repeats its outcome when the player is already logged in. Either way the
// result ends up in onAuthenticateHandler, run as a task of the facade. With no local player at
// all it returns without an answer.
void GameCenterKQSocialLib::authenticateLocalPlayer() {
    localPlayer = platform::social::GKLocalPlayer::LocalPlayer();
    if (!localPlayer)
        return;
    std::shared_ptr<GameCenterKQSocialLib> self = shared_from_this();
    // The known result is posted instead of handled here, so onAuthenticateHandler does not change
    // the request queue from inside the caller's own request. The strong pointer keeps the client
    // alive until the task has run.
    if (isLoggedIn) {
        ClientSNSInterface::getInstance()->postTask(
            [self] { self->onAuthenticateHandler(std::nullopt); });
        return;
    }
    // GameKit keeps the handler and may call it again whenever the log-in changes. The player
    // belongs to this client, so a strong pointer in the handler could keep the client alive
    // through itself.
    std::weak_ptr<GameCenterKQSocialLib> weak = self;
    localPlayer->SetAuthenticateHandler(
        [weak](platform::ViewController* view, std::optional<platform::social::GKError> error) {
            std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
            if (!me)
                return;
            // An error or a missing view is a final answer. A view without an error means that
            // GameKit wants its log-in screen shown, and the handler is called again once the user
            // is finished with it.
            if (error || !view) {
                // The log-in screen from an earlier call is taken down before the result is
                // handled, and the pointer is cleared so that it is not dismissed twice.
                if (me->authVC) {
                    me->DismissModalViewController(me->authVC);
                    me->authVC = nullptr;
                }
                // Processed where the facade updates (the requests live
                // there), not on the thread GameKit answers on.
                ClientSNSInterface::getInstance()->postTask([me, error] {
                    // The order matters: onAuthenticateHandler compares against the old isLoggedIn
                    // to tell a new log-in from a repeated answer. Were the flag set first, a
                    // player logging in again under the id still in m_uid would be taken for a
                    // repeat and get no log-in request.
                    me->onAuthenticateHandler(error);
                    me->isLoggedIn = me->localPlayer && me->localPlayer->IsAuthenticated();
                });
                return;
            }
            me->isLoggedIn = me->localPlayer && me->localPlayer->IsAuthenticated();
            me->authVC = view;
            // Remembered until the final answer, where NewLogin copies it into m_userInteraction,
            // so listeners can tell a log-in the user took part in from a silent one.
            me->m_isManualLogin = true;
            me->authVCModalStyle = 6;
            me->PresentModalViewController(view);
        });
}

SNSRequestState* GameCenterKQSocialLib::NewLogin(bool authenticated) {
    (void)authenticated;
    // The request is allocated here and passed on to the facade's queue; this class does not
    // delete it. Its operation is the wrapper's login, which refuses, so the callers move the
    // state on from QUEUED before they queue it.
    auto* login = new SNSRequestState(CLIENT_SNS_GAME_CENTER, Operation(&SNSWrapperBase::login),
                                      SNS_REQUEST_TYPE_LOGIN, SNS_RESPONSE_NONE,
                                      SNS_REQUEST_STATE_QUEUED);
    login->m_userInteraction = m_isManualLogin;
    return login;
}

// Turns an authentication result into request changes, in one of four ways. An open INIT or auto
// log-in trigger is completed and a log-in request carries the result. A waiting LOGIN is answered
// directly. With neither, a player who is new to the client gets a log-in request at the front of
// the queue. A lost log-in, known by m_uid still being set, produces a log-out request. It must
// run as a facade task, since it edits the queue.
void GameCenterKQSocialLib::onAuthenticateHandler(
    const std::optional<platform::social::GKError>& error) {
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    SNSRequestState* current = facade->getCurrentRequestState();
    const bool startUp = facade->isCurrentRequest(CLIENT_SNS_GAME_CENTER, SNS_REQUEST_TYPE_INIT) ||
                         facade->isCurrentRequest(CLIENT_SNS_GAME_CENTER,
                                                  SNS_REQUEST_TYPE_TRIGGER_AUTO_LOGIN);
    const bool loginAnswer =
        facade->isCurrentRequest(CLIENT_SNS_GAME_CENTER, SNS_REQUEST_TYPE_LOGIN);
    const bool authenticated = localPlayer && localPlayer->IsAuthenticated();
    const std::string playerId = localPlayer ? localPlayer->PlayerId() : std::string();
    // Kept apart from other failures so that m_cancelled can show that the user backed out.
    const bool cancelled = error && error->code == platform::social::kGKErrorCancelled;

    // A start-up request that has already ended is not answered a second time, and it does not
    // fall back to being treated as an unexpected log-in unless the player is authenticated.
    if (startUp && current && current->m_state != SNS_REQUEST_STATE_DONE &&
        current->m_state != SNS_REQUEST_STATE_ERROR) {
        SNSRequestState* login = NewLogin(authenticated);
        if (authenticated) {
            m_uid = playerId;
            login->m_state = SNS_REQUEST_STATE_RUNNING;
            login->m_playerChanged = storePlayerId(playerId);
            // The log-in must be in the queue before updateAccessToken runs, as that method asks
            // the facade for the current log-in. It stays RUNNING until the identity signature
            // arrives and ends it.
            facade->insertRequestAfterHead(login);
            loadAchievements();
            updateAccessToken();
        } else {
            m_uid.reset();
            // Start-up without a player is reported by a log-in request that is already failed
            // when it is queued, and m_uid is cleared to match.
            setError(libraryError(std::string("You weren't previously logged in")), login);
            if (cancelled)
                login->m_cancelled = true;
            facade->insertRequestAfterHead(login);
        }
        // The start-up request itself succeeds whether or not the player is logged in; the
        // log-in's outcome is carried by the request inserted behind it.
        current->m_state = SNS_REQUEST_STATE_DONE;
    } else if (loginAnswer && current) {
        if (error)
            setError(*error, current);
        if (authenticated) {
            m_uid = playerId;
            loadAchievements();
            // Success does not end the request here. updateAccessToken does so once the signature
            // is there, or fails it when the player has no id.
            updateAccessToken();
        } else {
            // Replaces the text setError may have stored a moment ago, while the platform's error
            // code stays on the request.
            Fail(*current, kNotAuthenticatedText);
            if (cancelled)
                current->m_cancelled = true;
        }
    } else if (authenticated) {
        // A repeated answer for the same player changes nothing. Otherwise this is a log-in or a
        // change of player that happened outside the game's requests.
        if (!(isLoggedIn && m_uid && *m_uid == playerId)) {
            m_uid = playerId;
            // Achievements still waiting in the queue were earned by the previous player, and left
            // there they would be reported for the new one. They are removed before the new log-in
            // goes to the front.
            facade->removeQueuedRequests(SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, CLIENT_SNS_GAME_CENTER);
            facade->removeQueuedRequests(SNS_REQUEST_TYPE_GOT_MULTIPLE_ACHIEVEMENTS,
                                         CLIENT_SNS_GAME_CENTER);
            SNSRequestState* login = NewLogin(true);
            login->m_state = SNS_REQUEST_STATE_RUNNING;
            login->m_playerChanged = storePlayerId(playerId);
            facade->pushRequestFront(login);
            loadAchievements();
            updateAccessToken();
        }
    } else if (m_uid) {
        // Clearing m_uid first makes this a one-time event: the next unauthenticated answer finds
        // no uid and adds no second log-out.
        m_uid.reset();
        // The log-out has already happened on the platform, so the request is created DONE and
        // merely announces it.
        auto* logout = new SNSRequestState(CLIENT_SNS_GAME_CENTER,
                                           Operation(&SNSWrapperBase::logout),
                                           SNS_REQUEST_TYPE_LOGOUT, SNS_RESPONSE_NONE,
                                           SNS_REQUEST_STATE_DONE);
        facade->pushRequestFront(logout);
        // A GameKit callback may be filling the cache at this moment, so it is cleared under its
        // lock. The previous player's progress must not be the base for the next player's
        // increments.
        std::lock_guard<std::mutex> lock(achievementsLock);
        achievementsDictionary.clear();
        m_accessToken.reset();
    }
    // Reset after the branches above, since NewLogin reads it; the next answer counts as silent
    // unless a log-in screen is shown again.
    m_isManualLogin = false;
}

// Fetches the identity signature that serves as the access token and ends the current log-in with
// the outcome. With no log-in in progress it does nothing, so the token is renewed together with a
// log-in.
void GameCenterKQSocialLib::updateAccessToken() {
    SNSRequestState* login =
        ClientSNSInterface::getInstance()->getCurrentLoginRequestState(CLIENT_SNS_GAME_CENTER);
    if (!login)
        return;
    if (!localPlayer || localPlayer->PlayerId().empty()) {
        Fail(*login, "Error: you don't have an uid");
        return;
    }
    // The callback keeps the id and not the request pointer, because the facade may have removed
    // the request by the time GameKit answers.
    const int32_t requestId = login->m_requestId;
    std::shared_ptr<GameCenterKQSocialLib> self = shared_from_this();
    localPlayer->GenerateIdentityVerificationSignature(
        [self, requestId](const std::string& url, const std::vector<uint8_t>& signature,
                          const std::vector<uint8_t>& salt, uint64_t timestamp,
                          std::optional<platform::social::GKError> error) {
            ClientSNSInterface* facade = ClientSNSInterface::getInstance();
            if (error) {
                const platform::social::GKError failure = *error;
                facade->postCompletion(requestId, [failure](SNSRequestState& request) {
                    // Fail does not store a code, so the platform's error code is set separately.
                    request.m_errorCode = failure.code;
                    Fail(request, failure.localizedDescription);
                });
                return;
            }
            Json::Value token(Json::objectValue);
            token["publicKeyUrl"] = url;
            token["signature"] = Base64(signature);
            token["salt"] = Base64(salt);
            // Written as text because JSON readers that keep numbers as doubles lose digits of
            // large 64-bit values.
            token["timestamp"] = std::to_string(timestamp);
            Json::StreamWriterBuilder writer;
            // An empty indentation gives the whole token on one line.
            writer["indentation"] = "";
            const std::string text = Json::writeString(writer, token);
            // Posted ahead of the completion, so that with tasks handled in order the token is in
            // place when the log-in is seen as done. The write goes through the facade because its
            // other changes to m_accessToken happen there too.
            facade->postTask([self, text] { self->m_accessToken = text; });
            facade->postCompletion(requestId, [](SNSRequestState& request) {
                request.m_state = SNS_REQUEST_STATE_DONE;
            });
        });
}

// Copies a platform error into a request as text and code and ends it as failed. A null request is
// ignored, which lets callers pass the current request without checking that there is one.
void GameCenterKQSocialLib::setError(const platform::social::GKError& error,
                                     SNSRequestState* request) {
    if (!request)
        return;
    request->m_resultString = error.localizedDescription;
    request->m_errorCode = error.code;
    auto message = error.userInfo.find("error_msg");
    if (message != error.userInfo.end())
        request->m_resultString += " " + message->second;
    // A description that is empty or just spaces counts as no text. Code 3 with no description and
    // no error_msg becomes "GameCenter Error: The request failed with error 3!".
    if (request->m_resultString.find_first_not_of(' ') == std::string::npos)
        // An error the platform gave no text for still says what failed.
        request->m_resultString =
            "GameCenter Error: The request failed with error " + std::to_string(error.code) + "!";
    request->m_responseKind = SNS_RESPONSE_TEXT;
    request->m_state = SNS_REQUEST_STATE_ERROR;
}

void GameCenterKQSocialLib::sendError(const std::optional<std::string>& message) {
    // Applies to whichever request is current, so it is meant for failures that belong to the
    // running request and not for late answers.
    setError(libraryError(message), ClientSNSInterface::getInstance()->getCurrentRequestState());
}

// Shows a view over the game's own controller, and does nothing when either is missing. The
// orientation is recorded here because DismissModalViewController sets it back, so the two calls
// belong together.
void GameCenterKQSocialLib::PresentModalViewController(platform::ViewController* controller) {
    platform::ViewController* game = gameViewController();
    if (!game || !controller)
        return;
    // The game hears about the view just when a backend is attached; the matching close notice has
    // the same condition.
    if (m_gameCenterWrapper)
        SNSWrapperBase::notifyViewWillOpen(CLIENT_SNS_GAME_CENTER);
    gameOrientation = platform::Application::Shared().StatusBarOrientation();
    platform::social::PresentViewController(*game, *controller, true, nullptr);
}

// Undoes PresentModalViewController: it sends the close notice, restores the saved orientation and
// then takes the view down. Dismissal goes through the game's controller, which presented the
// view, so the argument is merely checked for null.
void GameCenterKQSocialLib::DismissModalViewController(platform::ViewController* controller) {
    platform::ViewController* game = gameViewController();
    if (!game || !controller)
        return;
    if (m_gameCenterWrapper)
        SNSWrapperBase::notifyViewDidClose(CLIENT_SNS_GAME_CENTER);
    platform::Application::Shared().SetStatusBarOrientation(static_cast<int32_t>(gameOrientation),
                                                           false);
    platform::social::DismissViewController(*game, true, nullptr);
}

// Fills the cache with the player's progress in the background. No request waits for it, so a
// failure is dropped and the cache stays as it was.
void GameCenterKQSocialLib::loadAchievements() {
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::LoadAchievements(
        [weak](std::optional<std::map<std::string, double>> loaded,
               std::optional<platform::social::GKError> error) {
            std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
            if (!me || error || !loaded)
                return;
            // GameKit may answer on another thread, hence the lock. Loaded values overwrite
            // entries of the same name, and entries absent from the answer are kept.
            std::lock_guard<std::mutex> lock(me->achievementsLock);
            for (const auto& [identifier, percent] : *loaded)
                me->achievementsDictionary[identifier] = percent;
        });
}

void GameCenterKQSocialLib::GKEncodingDidFinishWithResult(
    const std::map<std::string, int64_t>* result, int32_t requestId) {
    std::optional<int64_t> matches;
    // The count is copied out before the completion is posted, because the map belongs to the
    // caller and is gone by the time the completion runs. A null map and a map without the key
    // both leave the optional empty.
    if (result) {
        auto found = result->find("numberMatches");
        if (found != result->end())
            matches = found->second;
    }
    const bool present = result != nullptr;
    ClientSNSInterface::getInstance()->postCompletion(
        requestId, [present, matches](SNSRequestState& request) {
            if (!present)
                Fail(request, "Game Center error: the current request got a nil result.");
            // The id alone does not prove what kind of request it is, so a count is not written
            // into a request of another type.
            if (request.m_requestType != SNS_REQUEST_TYPE_NUMBER_OF_MATCHES)
                return;
            if (matches) {
                request.m_intResult = static_cast<int32_t>(*matches);
                request.m_state = SNS_REQUEST_STATE_DONE;
            } else {
                Fail(request,
                     "Game Center error: the current request got a nil result as number of "
                     "matches.");
            }
        });
}

// Besides failing the request, this drops the access token. Both changes are posted so that they
// happen where the facade updates, and the token is skipped if the client has gone by then.
void GameCenterKQSocialLib::GKEncodingDidFailWithError(const platform::social::GKError& error,
                                                       int32_t requestId) {
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    ClientSNSInterface::getInstance()->postTask([weak] {
        if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
            me->m_accessToken.reset();
    });
    ClientSNSInterface::getInstance()->postCompletion(
        requestId, [error](SNSRequestState& request) { setError(error, &request); });
}

namespace {

const char* const kNoPlayerText = "GameCenterKQSocialLib ERROR: Player is not authenticated!\n";

// Tests network and type together. Answers arrive long after the call, and this check keeps a late
// one from writing into a request it was not made for.
bool IsGameCenter(const SNSRequestState& request, int32_t type) {
    return request.m_network == CLIENT_SNS_GAME_CENTER && request.m_requestType == type;
}

}  // namespace

// Answered on the spot from the local player, with no GameKit call. A missing player and an empty
// id are treated alike and fail the request.
void GameCenterKQSocialLib::gameCenterKQSocialLib_getUid(SNSRequestState& request) {
    if (!IsGameCenter(request, SNS_REQUEST_TYPE_UID))
        return;
    const std::string id = localPlayer ? localPlayer->PlayerId() : std::string();
    if (id.empty()) {
        request.m_state = SNS_REQUEST_STATE_ERROR;
        return;
    }
    request.m_resultString = id;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void GameCenterKQSocialLib::gameCenterKQSocialLib_getName(SNSRequestState& request) {
    if (!IsGameCenter(request, SNS_REQUEST_TYPE_NAME))
        return;
    // A player without an alias differs from one whose alias is empty: the first fails the
    // request, the second completes it with an empty name.
    const std::optional<std::string> alias =
        localPlayer ? localPlayer->Alias() : std::optional<std::string>();
    if (!alias) {
        request.m_state = SNS_REQUEST_STATE_ERROR;
        return;
    }
    request.m_resultString = *alias;
    request.m_state = SNS_REQUEST_STATE_DONE;
}

// The common end of both avatar requests, which is why it accepts either type. An error, an answer
// with no photo and a failed encoding each end the request as failed; otherwise the photo is
// stored in the result stream as PNG data.
void GameCenterKQSocialLib::onPhoto(SNSRequestState& request,
                                    const std::optional<platform::Image>& photo,
                                    const std::optional<platform::social::GKError>& error) {
    if (!IsGameCenter(request, SNS_REQUEST_TYPE_AVATAR) &&
        !IsGameCenter(request, SNS_REQUEST_TYPE_USER_AVATAR))
        return;
    if (error) {
        setError(*error, &request);
        return;
    }
    if (!photo) {
        // Nothing would ever end the request otherwise.
        Fail(request, "GameCenterKQSocialLib ERROR: the photo answer had neither a photo nor an "
                      "error!\n");
        return;
    }
    std::vector<uint8_t> png;
    if (!platform::EncodePng(*photo, png) || png.empty()) {
        Fail(request, "Game Center error: UIImagePNGRepresentation returns null.");
        return;
    }
    // The stream is built from the address and size of a local buffer, which exists just until
    // this function returns.
    request.m_resultStream = CDynamicMemoryStream(png.data(), png.size());
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void GameCenterKQSocialLib::gameCenterKQSocialLib_getAvatar(SNSRequestState& request,
                                                            int32_t sizeFlag) {
    if (!localPlayer || !localPlayer->IsAuthenticated()) {
        Fail(request, kNoPlayerText);
        return;
    }
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    localPlayer->LoadPhotoForSize(
        sizeFlag == 0 ? 0 : 1,
        [weak, requestId](std::optional<platform::Image> photo,
                          std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [weak, photo, error](SNSRequestState& answered) {
                    if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
                        me->onPhoto(answered, photo, error);
                });
        });
}

// Loads another player's photo by way of the player object that an earlier user-data request left
// in otherPlayers. Returns false without touching the request when the id is missing or was not
// loaded, and the caller then reports the error. A true result means an answer will follow.
bool GameCenterKQSocialLib::gameCenterKQSocialLib_getUserAvatar(
    SNSRequestState& request, const std::optional<std::string>& playerId) {
    if (!playerId)
        return false;
    auto found = otherPlayers.find(*playerId);
    if (found == otherPlayers.end())
        return false;
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    found->second->LoadPhotoForSize(
        1, [weak, requestId](std::optional<platform::Image> photo,
                             std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [weak, photo, error](SNSRequestState& answered) {
                    if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
                        me->onPhoto(answered, photo, error);
                });
        });
    return true;
}

// Serves both friend requests with one GameKit call; the type of the request, looked at when the
// answer arrives, decides the form of the result. FRIENDS gets a list of ids and FRIENDS_DATA gets
// a map keyed by id.
void GameCenterKQSocialLib::gameCenterKQSocialLib_getFriends(SNSRequestState& request) {
    if (!localPlayer || !localPlayer->IsAuthenticated()) {
        Fail(request, kNoPlayerText);
        return;
    }
    const int32_t requestId = request.m_requestId;
    localPlayer->LoadFriends([requestId](
                                 std::optional<std::vector<platform::social::GKFriendEntry>> list,
                                 std::optional<platform::social::GKError> error) {
        ClientSNSInterface::getInstance()->postCompletion(
            requestId, [list, error](SNSRequestState& answered) {
                const bool data = IsGameCenter(answered, SNS_REQUEST_TYPE_FRIENDS_DATA);
                if (!data && !IsGameCenter(answered, SNS_REQUEST_TYPE_FRIENDS))
                    return;
                if (error)
                    setError(*error, &answered);
                std::vector<std::string> ids;
                if (list) {
                    answered.m_stringList.clear();
                    answered.m_userData.clear();
                    for (const platform::social::GKFriendEntry& entry : *list) {
                        // Entries of this kind are left out of both forms of the answer.
                        if (entry.kind == platform::social::GKFriendEntry::kOther)
                            continue;
                        // The entry supplies no name that is used here, so the player id stands in
                        // as the name. Display names come from a user-data request for these ids.
                        if (data)
                            answered.m_userData.emplace(entry.playerId,
                                                        SNSUserData({{"name", entry.playerId}}));
                        else
                            ids.push_back(entry.playerId);
                    }
                }
                // For FRIENDS_DATA the local list is still empty, so this leaves the string list
                // empty and the result is in m_userData.
                answered.m_stringList = std::move(ids);
                // An error without a list answered nothing: it stays an error.
                if (!(error && !list))
                    answered.m_state = SNS_REQUEST_STATE_DONE;
            });
    });
}

// Looks up players by id for both the user-data and the user-names request. They differ in
// strictness: user data skips a null player, while names treat it as a failure. In both, a player
// with an empty id or no alias fails the whole request.
void GameCenterKQSocialLib::gameCenterKQSocialLib_getUserData(
    SNSRequestState& request, const std::vector<std::string>& ids) {
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::GKPlayer::LoadPlayersForIdentifiers(
        ids, [weak, requestId](
                 std::optional<std::vector<std::shared_ptr<platform::social::GKPlayer>>> players,
                 std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(requestId, [weak, players, error](
                                                                             SNSRequestState& r) {
                std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
                const bool userData = IsGameCenter(r, SNS_REQUEST_TYPE_USER_DATA);
                if (!me || (!userData && !IsGameCenter(r, SNS_REQUEST_TYPE_USER_NAMES)))
                    return;
                if (error)
                    setError(*error, &r);
                if (userData) {
                    r.m_userData.clear();
                    // A missing list is handled as an empty one, so the loop needs no separate
                    // check.
                    for (const auto& player : players.value_or(
                             std::vector<std::shared_ptr<platform::social::GKPlayer>>{})) {
                        if (!player)
                            continue;
                        if (player->PlayerId().empty() || !player->Alias()) {
                            Fail(r, "Error: A user has a null id or alias");
                            return;
                        }
                        // Keeps the player object for later avatar requests, which have no other
                        // source for it. An id seen before keeps its first object. The names
                        // branch does not store players, so it does not prepare for avatars.
                        me->otherPlayers.emplace(player->PlayerId(), player);
                        r.m_userData.emplace(
                            player->PlayerId(),
                            SNSUserData({{"isFriend", player->IsFriend() ? "true" : "false"},
                                         {"id", player->PlayerId()},
                                         {"name", *player->Alias()}}));
                    }
                } else {
                    r.m_stringMap.clear();
                    for (const auto& player : players.value_or(
                             std::vector<std::shared_ptr<platform::social::GKPlayer>>{})) {
                        if (!player || player->PlayerId().empty() || !player->Alias()) {
                            // Names collected before the bad entry are discarded, so a failed
                            // request does not carry half an answer.
                            r.m_stringMap.clear();
                            Fail(r, "Error: no player connected");
                            return;
                        }
                        r.m_stringMap.emplace(player->PlayerId(), *player->Alias());
                    }
                }
                // An error that came together with a list still ends as done, with the error's
                // text and code left on the request. An error alone keeps the failed state from
                // setError.
                if (!(error && !players))
                    r.m_state = SNS_REQUEST_STATE_DONE;
            });
        });
}

// This and the functions after it connect the wrapper to the client. They hold a shared pointer
// for the length of the call, so a replacement by init cannot destroy the client in the middle of
// it.
void GameCenterGetUid(SNSRequestState& request) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_getUid(request);
}

void GameCenterGetName(SNSRequestState& request) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_getName(request);
}

void GameCenterGetAvatar(SNSRequestState& request, int32_t sizeFlag) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_getAvatar(request, sizeFlag);
}

void GameCenterGetUserAvatar(SNSRequestState& request, const std::string& playerId) {
    std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance();
    if (!client)
        return;
    // A false answer means the player was not loaded before. The type is checked as well, so the
    // message lands on a user-avatar request and no other.
    if (!client->gameCenterKQSocialLib_getUserAvatar(request, playerId) &&
        IsGameCenter(request, SNS_REQUEST_TYPE_USER_AVATAR))
        Fail(request, "Error: you should call getUserData before trying to get a user's avatar");
}

void GameCenterGetFriends(SNSRequestState& request) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_getFriends(request);
}

void GameCenterGetUserData(SNSRequestState& request, const std::vector<std::string>& ids) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_getUserData(request, ids);
}

// Returns the cached percentage, adding the identifier at 0 when it is unknown. The read can
// therefore change the map and needs the lock like a write; an existing value is not overwritten.
double GameCenterKQSocialLib::getAchievementForIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(achievementsLock);
    return achievementsDictionary.emplace(identifier, 0.0).first->second;
}

// Reports the given achievements as fully reached, at 100 percent each. An empty list is refused
// here, before GameKit is asked.
void GameCenterKQSocialLib::gameCenterKQSocialLib_gotAchievement(
    SNSRequestState& request, const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) {
        Fail(request, "Game Center error: no achievements ids");
        return;
    }
    std::vector<std::pair<std::string, double>> unlocked;
    for (const std::string& identifier : identifiers)
        unlocked.emplace_back(identifier, 100.0);
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::ReportAchievements(
        unlocked, [weak, unlocked, requestId](std::optional<platform::social::GKError> error) {
            std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
            if (!me)
                return;
            // The cache follows GameKit: it takes the new values after a successful report, so a
            // failed one leaves the earlier progress as the base for increments.
            if (!error) {
                std::lock_guard<std::mutex> lock(me->achievementsLock);
                for (const auto& [identifier, percent] : unlocked)
                    me->achievementsDictionary[identifier] = percent;
            }
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [error](SNSRequestState& answered) {
                    answered.m_responseKind = SNS_RESPONSE_TEXT;
                    if (error) {
                        answered.m_resultString =
                            "Game Center error: " + error->localizedDescription;
                        answered.m_errorCode = error->code;
                        answered.m_state = SNS_REQUEST_STATE_ERROR;
                    } else {
                        // The text begins with the same words as the failure text, so the state
                        // and not the text tells the two apart.
                        answered.m_resultString =
                            "Game Center error: posted the achievements with no error";
                        answered.m_state = SNS_REQUEST_STATE_DONE;
                    }
                });
        });
}

// The common end of increments and resets. An error is stored in whatever request has the id,
// while success completes just the listed Game Center types.
void GameCenterKQSocialLib::onReportAchievementDone(
    int32_t requestId, const std::optional<platform::social::GKError>& error) {
    ClientSNSInterface::getInstance()->postCompletion(requestId, [error](SNSRequestState& r) {
        if (error) {
            setError(*error, &r);
            return;
        }
        if (IsGameCenter(r, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT) ||
            IsGameCenter(r, SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT) ||
            IsGameCenter(r, SNS_REQUEST_TYPE_RESET_ACHIEVEMENTS))
            r.m_state = SNS_REQUEST_STATE_DONE;
    });
}

void GameCenterKQSocialLib::gameCenterKQSocialLib_incrementAchievement(
    SNSRequestState& request, const std::string& identifier, double progress) {
    // No clamping: GameKit is given what the sum is.
    const double percent = getAchievementForIdentifier(identifier) + progress;
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::ReportAchievements(
        {{identifier, percent}},
        [weak, identifier, percent, requestId](std::optional<platform::social::GKError> error) {
            std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
            if (!me)
                return;
            me->onReportAchievementDone(requestId, error);
            // The new total is cached only after GameKit took it. With 40 stored and a progress of
            // 25, 65 is reported and then stored; had the report failed, 40 would remain.
            if (!error) {
                std::lock_guard<std::mutex> lock(me->achievementsLock);
                me->achievementsDictionary[identifier] = percent;
            }
        });
}

// The cache is emptied before GameKit is asked and stays empty if the reset fails. The inner block
// releases the lock first, so it is not held during the platform call.
void GameCenterKQSocialLib::gameCenterKQSocialLib_resetAchievements(SNSRequestState& request) {
    {
        std::lock_guard<std::mutex> lock(achievementsLock);
        achievementsDictionary.clear();
    }
    const int32_t requestId = request.m_requestId;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::ResetAchievements(
        [weak, requestId](std::optional<platform::social::GKError> error) {
            if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
                me->onReportAchievementDone(requestId, error);
        });
}

// Shows the challenge sheet in stages: resolve the ids to players, build the sheet from those
// found, present it, and complete the request after it has been dismissed. Each failure on the way
// ends the request with its own text.
void GameCenterKQSocialLib::ShowChallengeSheet(int32_t requestId,
                                               const std::vector<std::string>& players) {
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    platform::social::GKPlayer::LoadPlayersForIdentifiers(
        players,
        [weak, requestId](
            std::optional<std::vector<std::shared_ptr<platform::social::GKPlayer>>> found,
            std::optional<platform::social::GKError> error) {
            std::shared_ptr<GameCenterKQSocialLib> me = weak.lock();
            ClientSNSInterface* facade = ClientSNSInterface::getInstance();
            if (!me)
                return;
            if (error) {
                const platform::social::GKError failure = *error;
                facade->postCompletion(requestId,
                                       [failure](SNSRequestState& r) { setError(failure, &r); });
                return;
            }
            if (!found) {
                facade->postCompletion(requestId, [](SNSRequestState& r) {
                    Fail(r, "Game Center error: there are no players to retrieve");
                });
                return;
            }
            platform::ViewController* game = gameViewController();
            // With nothing to show the sheet on, the request would stay running.
            if (!game) {
                facade->postCompletion(requestId, [](SNSRequestState& r) {
                    Fail(r, "GameCenterKQSocialLib ERROR: no game view controller to present the "
                            "challenge from!\n");
                });
                return;
            }
            std::vector<std::string> ids;
            // Null entries are left out, so the sheet may name fewer players than were asked for.
            for (const auto& player : *found)
                if (player)
                    ids.push_back(player->PlayerId());
            // The client owns the sheet because presenting takes it by reference, and it has to
            // exist while it is on screen. The next challenge replaces it.
            me->challengeSheet_ = std::make_unique<platform::social::GKChallengeSheet>(
                ids, [game, requestId] {
                    // Sent or cancelled alike: the request ends once the sheet is gone.
                    platform::social::DismissViewController(*game, true, [requestId] {
                        ClientSNSInterface::getInstance()->postCompletion(
                            requestId,
                            [](SNSRequestState& r) { r.m_state = SNS_REQUEST_STATE_DONE; });
                    });
                });
            // Presented directly and not through PresentModalViewController, so no open notice is
            // sent and no orientation is saved; the dismissal above matches that.
            platform::social::PresentViewController(*game, *me->challengeSheet_, true, nullptr);
        });
}

void GameCenterKQSocialLib::gameCenterKQSocialLib_issueAchievementChallenge(
    SNSRequestState& request, const std::string& identifier,
    const std::vector<std::string>& players, const std::string& message) {
    // Called for its side effect: an identifier not yet in the cache is entered at 0.
    getAchievementForIdentifier(identifier);
    // Below system version 8.0 the challenge is handed over in one call and the request is done at
    // once. From 8.0 on it needs the sheet, and the request stays open until that closes.
    if (!platform::Device::SystemVersionAtLeast(8, 0)) {
        platform::social::IssueChallenge(players, message);
        request.m_state = SNS_REQUEST_STATE_DONE;
        return;
    }
    ShowChallengeSheet(request.m_requestId, players);
}

void GameCenterKQSocialLib::gameCenterKQSocialLib_issueLeaderboardChallenge(
    int32_t requestId, const platform::social::GKScoreEntry& score,
    const std::vector<std::string>& players, const std::string& message) {
    (void)score;
    if (!platform::Device::SystemVersionAtLeast(8, 0)) {
        platform::social::IssueChallenge(players, message);
        // This runs after the score was loaded, when just the id is at hand, so even the immediate
        // success goes through the facade.
        ClientSNSInterface::getInstance()->postCompletion(
            requestId, [](SNSRequestState& r) { r.m_state = SNS_REQUEST_STATE_DONE; });
        return;
    }
    ShowChallengeSheet(requestId, players);
}

// Asks GameKit which of the given players can be challenged and returns their ids in the string
// list. On an error the list the request had is left unchanged.
void GameCenterKQSocialLib::gameCenterKQSocialLib_selectAchievementChallengeablePlayers(
    SNSRequestState& request, const std::string& identifier,
    const std::vector<std::string>& players) {
    getAchievementForIdentifier(identifier);
    const int32_t requestId = request.m_requestId;
    platform::social::SelectChallengeablePlayers(
        identifier, players,
        [requestId](std::vector<std::string> chosen, std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [chosen, error](SNSRequestState& r) {
                    if (error) {
                        setError(*error, &r);
                        return;
                    }
                    r.m_stringList = chosen;
                    r.m_state = SNS_REQUEST_STATE_DONE;
                });
        });
}

void GameCenterKQSocialLib::onLeaderboardChallengeablePlayers(
    int32_t requestId, const std::optional<std::vector<platform::social::GKScoreEntry>>& scores,
    int64_t challengeScore, const std::optional<platform::social::GKError>& error) {
    // The player's id is copied now, so the completion does not have to reach back into the client
    // when it runs later.
    const std::string localId = localPlayer ? localPlayer->PlayerId() : std::string();
    const bool hasPlayer = localPlayer != nullptr;
    ClientSNSInterface::getInstance()->postCompletion(
        requestId, [hasPlayer, localId, scores, challengeScore, error](SNSRequestState& r) {
            if (!hasPlayer) {
                r.m_resultString = "GameCenter error: localPlayer is null";
                r.m_state = SNS_REQUEST_STATE_ERROR;
                return;
            }
            if (error) {
                setError(*error, &r);
                return;
            }
            r.m_stringList.clear();
            // Keeps the players whose score is strictly below the challenge score: against 500, a
            // 499 is kept and a 500 is dropped. Entries without an id and the local player's own
            // entry are dropped too. A missing list gives an empty result, which still counts as
            // success.
            for (const platform::social::GKScoreEntry& entry :
                 scores.value_or(std::vector<platform::social::GKScoreEntry>{}))
                if (entry.value < challengeScore && !entry.playerId.empty() &&
                    entry.playerId != localId)
                    r.m_stringList.push_back(entry.playerId);
            r.m_state = SNS_REQUEST_STATE_DONE;
        });
}

// Opens the Game Center screen on one leaderboard. No request is passed in, as the wrapper
// completes it without waiting for the user to close the screen.
void GameCenterKQSocialLib::gameCenterKQSocialLib_showLeaderboardByID(
    const std::string& identifier) {
    // The client owns the view while it is shown, since presenting it passes a bare pointer.
    // Opening another screen replaces the object.
    gameCenterView_ = std::make_unique<platform::social::GKGameCenterViewController>();
    gameCenterView_->viewState = 0;
    gameCenterView_->leaderboardTimeScope = 0;
    gameCenterView_->leaderboardCategory = identifier;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    // The client owns the view and the view owns this callback, so a strong pointer here would
    // form a cycle and neither would be freed.
    gameCenterView_->didFinish = [weak](platform::social::GKGameCenterViewController& view) {
        if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
            me->DismissModalViewController(&view);
    };
    PresentModalViewController(gameCenterView_.get());
}

// Same course as the leaderboard screen, with view state 1 in place of 0 and no category to
// select.
void GameCenterKQSocialLib::showAchievements() {
    gameCenterView_ = std::make_unique<platform::social::GKGameCenterViewController>();
    gameCenterView_->viewState = 1;
    std::weak_ptr<GameCenterKQSocialLib> weak = shared_from_this();
    gameCenterView_->didFinish = [weak](platform::social::GKGameCenterViewController& view) {
        if (std::shared_ptr<GameCenterKQSocialLib> me = weak.lock())
            me->DismissModalViewController(&view);
    };
    PresentModalViewController(gameCenterView_.get());
}

// Joins ids with commas for the functions that take them as one string, so an id must not contain
// a comma. Two ids a and b give "a,b", and an empty list gives an empty string.
std::string GameCenterJoinPlayers(const std::vector<std::string>& players) {
    std::string joined;
    for (size_t i = 0; i < players.size(); ++i)
        joined += (i ? "," : "") + players[i];
    return joined;
}

void GameCenterGotAchievements(SNSRequestState& request, const std::vector<std::string>& ids) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_gotAchievement(request, ids);
}

void GameCenterIncrementAchievement(SNSRequestState& request, const std::string& id,
                                    double progress) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_incrementAchievement(request, id, progress);
}

void GameCenterIssueAchievementChallenge(SNSRequestState& request, const std::string& id,
                                         const std::string& joinedPlayers,
                                         const std::string& message) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_issueAchievementChallenge(
            request, id, GameCenterSplitPlayers(joinedPlayers), message);
}

void GameCenterSelectAchievementChallengeablePlayers(SNSRequestState& request,
                                                     const std::string& id,
                                                     const std::string& joinedPlayers) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_selectAchievementChallengeablePlayers(
            request, id, GameCenterSplitPlayers(joinedPlayers));
}

void GameCenterPostLeaderboardScore(SNSRequestState& request, const std::string& id,
                                    int32_t score, bool makeDefault, uint32_t context) {
    platform::social::GKScoreReport report;
    report.category = id;
    report.value = static_cast<int64_t>(score);
    // The context arrives as an unsigned 32-bit value and is widened without a sign: a parameter
    // of -1 is sent as 4294967295.
    report.context = static_cast<uint64_t>(context);
    report.shouldSetDefaultLeaderboardCalled = makeDefault;
    const int32_t requestId = request.m_requestId;
    platform::social::ReportScore(report, [requestId](std::optional<platform::social::GKError> e) {
        ClientSNSInterface::getInstance()->postCompletion(requestId, [e](SNSRequestState& r) {
            if (e)
                GameCenterKQSocialLib::setError(*e, &r);
            else
                r.m_state = SNS_REQUEST_STATE_DONE;
        });
    });
}

// Loads the leaderboard descriptions into the request. They need no client object, so the call
// works directly on the request id.
void GameCenterGetLeaderboards(SNSRequestState& request) {
    const int32_t requestId = request.m_requestId;
    platform::social::LoadLeaderboards(
        [requestId](std::optional<std::vector<platform::social::GKLeaderboardInfo>> list,
                    std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [list, error](SNSRequestState& r) {
                    // A failed list keeps the answer the request had.
                    if (error) {
                        GameCenterKQSocialLib::setError(*error, &r);
                        return;
                    }
                    r.m_leaderboards.clear();
                    for (const platform::social::GKLeaderboardInfo& board :
                         list.value_or(std::vector<platform::social::GKLeaderboardInfo>{})) {
                        // The answer may hold entries that are not leaderboards, and these are
                        // passed over.
                        if (!board.isLeaderboard)
                            continue;
                        SNSLeaderboard record;
                        // A missing identifier, title or group becomes an empty string, so readers
                        // of the record need not handle absence.
                        record.m_identifier = board.identifier.value_or("");
                        record.m_title = board.title.value_or("");
                        record.m_groupIdentifier = board.groupIdentifier.value_or("");
                        r.m_leaderboards.push_back(record);
                    }
                    r.m_state = SNS_REQUEST_STATE_DONE;
                });
        });
}

namespace {

// The first step of both leaderboard challenge flows: the local player's
// own score; `then` runs with it on the facade's updating thread.
void WithOwnScore(SNSRequestState& request, const std::string& leaderboard,
                  std::function<void(int32_t requestId, const platform::social::GKScoreEntry&)>
                      then) {
    std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance();
    if (!client || !client->localPlayer) {
        request.m_resultString = "GameCenter error: localPlayer is null";
        request.m_state = SNS_REQUEST_STATE_ERROR;
        return;
    }
    platform::social::GKScoreQuery query;
    // Naming the local player alone limits the answer to that player's score, which is why the
    // first entry can be used below.
    query.playerIds = {client->localPlayer->PlayerId()};
    query.timeScope = 2;
    query.category = leaderboard;
    // GameKit counts ranks from 1, so the range starts there and not at 0.
    query.rangeLocation = 1;
    query.rangeLength = 100;
    const int32_t requestId = request.m_requestId;
    platform::social::LoadScores(
        query, [requestId, then](std::optional<std::vector<platform::social::GKScoreEntry>> scores,
                                 std::optional<platform::social::GKError> error) {
            ClientSNSInterface::getInstance()->postCompletion(
                requestId, [requestId, then, scores, error](SNSRequestState& r) {
                    const char* const prefix =
                        "GameCenter error from loadScoresWithCompletionHandler: ";
                    if (error) {
                        r.m_resultString = prefix + error->localizedDescription;
                        r.m_errorCode = error->code;
                        r.m_state = SNS_REQUEST_STATE_ERROR;
                        return;
                    }
                    // No list and an empty list mean the same here: the player has no score on
                    // this leaderboard, and there is nothing to base a challenge on.
                    if (!scores || scores->empty()) {
                        r.m_resultString = std::string(prefix) + "couldn't get the user's score";
                        r.m_state = SNS_REQUEST_STATE_ERROR;
                        return;
                    }
                    // Hands over the id and the score while the request is still open; the
                    // continuation has to end it.
                    then(requestId, scores->front());
                });
        });
}

}  // namespace

void GameCenterSelectLeaderboardChallengeablePlayers(SNSRequestState& request,
                                                     const std::string& id) {
    // Two loads in a row: the player's own score sets the limit, then the friends' scores are
    // loaded and filtered against it in onLeaderboardChallengeablePlayers. The client is looked up
    // again for the second answer, as it may have been replaced in between.
    WithOwnScore(request, id, [id](int32_t requestId, const platform::social::GKScoreEntry& own) {
        // The challenge score travels as a 32-bit number.
        const int64_t challenge = static_cast<int32_t>(own.value);
        platform::social::GKScoreQuery friends;
        friends.playerScope = 1;
        friends.category = id;
        friends.rangeLocation = 1;
        friends.rangeLength = 100;
        platform::social::LoadScores(
            friends,
            [requestId, challenge](std::optional<std::vector<platform::social::GKScoreEntry>> list,
                                   std::optional<platform::social::GKError> error) {
                if (std::shared_ptr<GameCenterKQSocialLib> client =
                        GameCenterKQSocialLib::instance())
                    client->onLeaderboardChallengeablePlayers(requestId, list, challenge, error);
            });
    });
}

void GameCenterIssueLeaderboardChallenge(SNSRequestState& request, const std::string& id,
                                         const std::string& joinedPlayers,
                                         const std::string& message) {
    // Split before the score is loaded, so the callback owns its own copy of the ids and does not
    // depend on the caller's strings.
    const std::vector<std::string> players = GameCenterSplitPlayers(joinedPlayers);
    WithOwnScore(request, id,
                 [players, message](int32_t requestId, const platform::social::GKScoreEntry& own) {
                     if (std::shared_ptr<GameCenterKQSocialLib> client =
                             GameCenterKQSocialLib::instance())
                         client->gameCenterKQSocialLib_issueLeaderboardChallenge(requestId, own,
                                                                                 players, message);
                 });
}

// Needs both the GameKit class and system version 4.1 or later. The comparison goes through
// CompareVersions because plain text order would put 10.0 before 4.1.
bool GameCenterIsAvailable() {
    return platform::social::GameKitHasLocalPlayerClass() &&
           platform::Device::CompareVersions(platform::Device::SystemVersion(), "4.1") >= 0;
}

// Makes a new client and normally starts the log-in at once. With automatic log-in disabled the
// client stays idle until triggerAutoLogIn calls GameCenterAuthenticate.
void GameCenterCreate(bool autoLogInDisabled) {
    std::shared_ptr<GameCenterKQSocialLib> made = GameCenterKQSocialLib::init();
    if (!autoLogInDisabled)
        made->authenticateLocalPlayer();
}

bool GameCenterIsLoggedIn() {
    std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance();
    return client && client->gameCenterKQSocialLib_isLoggedIn();
}

void GameCenterAuthenticate() {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->authenticateLocalPlayer();
}

void GameCenterSetGameViewController(platform::ViewController* controller) {
    // A null controller is ignored, so the one set earlier stays in use.
    if (controller)
        GameCenterKQSocialLib::setGameViewControoler(controller);
}

void GameCenterSetWrapper(GameCenterSNSWrapper* wrapper) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->SetWrapper(wrapper);
}

// Returns an empty string when there is no client or the signature has not arrived yet, so callers
// cannot tell these two apart.
std::string GameCenterGetAccessToken() {
    std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance();
    return client && client->m_accessToken ? *client->m_accessToken : std::string();
}

void GameCenterGetNumberOfMatches(int32_t requestId) {
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gcEncoding->getNumberOfMatches(requestId);
}

// Reverses GameCenterJoinPlayers and keeps empty parts: "a,,b" gives a, an empty id and b. An
// empty string gives a list with one empty id, not an empty list.
std::vector<std::string> GameCenterSplitPlayers(const std::string& joined) {
    std::vector<std::string> players;
    size_t start = 0;
    for (;;) {
        const size_t comma = joined.find(',', start);
        // At the last part comma is npos, and the oversized length is cut to the end of the string
        // by substr.
        players.push_back(joined.substr(start, comma - start));
        if (comma == std::string::npos)
            return players;
        start = comma + 1;
    }
}

void GameCenterSNSWrapper::notAuthenticated(SNSRequestState& request) {
    Fail(request, "GameCenterSNSWrapper ERROR: Player is not authenticated!\n");
}

// Returns true when it has ended the request, and the caller must then return without touching it
// further.
bool GameCenterSNSWrapper::refusedUnauthenticated(SNSRequestState& request) {
    if (isLoggedIn())
        return false;
    notAuthenticated(request);
    return true;
}

// The client has to be created before the wrapper is attached, because GameCenterSetWrapper does
// nothing without one. The network is marked as initialised without waiting for the log-in, and an
// INIT that started one is completed later by onAuthenticateHandler.
void GameCenterSNSWrapper::init(SNSRequestState& request) {
    GameCenterCreate(isAutoLogInDisabled());
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_GAME_CENTER);
    if (isAutoLogInDisabled())
        autoLogInDisabled(request);
    GameCenterSetWrapper(this);
}

namespace {

// Rewinds the parameters and reads the first one's tag; the value follows.
void SkipToFirstValue(SNSRequestState& request) {
    // The first number is the parameter count. Each value has a tag in front of it, which explains
    // the single readInt calls between the values in the methods below.
    request.rewindAndReadInt();
    request.readInt();
}

}  // namespace

void GameCenterSNSWrapper::getUid(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    GameCenterGetUid(request);
}

// Reads the filter from the two request types that carry one and treats others as asking for all
// friends. Only the full list is offered, so another filter ends as not supported, but after the
// log-in check.
void GameCenterSNSWrapper::getFriends(SNSRequestState& request) {
    int32_t filter = FRIEND_ALL;
    if (request.m_requestType == SNS_REQUEST_TYPE_FRIENDS ||
        request.m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA) {
        SkipToFirstValue(request);
        filter = request.readInt();
    }
    if (refusedUnauthenticated(request))
        return;
    if (filter != FRIEND_ALL) {
        snsNotSupported(request);
        return;
    }
    GameCenterGetFriends(request);
}

void GameCenterSNSWrapper::getFriendsData(SNSRequestState& request) {
    getFriends(request);
}

// There is no log-in check here, unlike in most of the methods around it; a failure comes back as
// GameKit's own error.
void GameCenterSNSWrapper::getUserData(SNSRequestState& request) {
    SkipToFirstValue(request);
    GameCenterGetUserData(request, request.readStringList());
}

// The same call serves both requests, and the type decides when the answer arrives whether full
// data or just names are stored.
void GameCenterSNSWrapper::getUserNames(SNSRequestState& request) {
    getUserData(request);
}

void GameCenterSNSWrapper::getName(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    GameCenterGetName(request);
}

void GameCenterSNSWrapper::getAvatar(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    GameCenterGetAvatar(request, request.readInt());
}

void GameCenterSNSWrapper::getUserAvatar(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    // Works for players that an earlier user-data request has loaded; for others the request fails
    // with a text saying so.
    GameCenterGetUserAvatar(request, request.readString());
}

// The parameters are read in the order they were written: identifier, players, message, with a tag
// to skip before the second and third. Leaving out one skip would shift the reads that follow.
void GameCenterSNSWrapper::issueAchievementChallenge(SNSRequestState& request) {
    SkipToFirstValue(request);
    const std::string id = request.readString();
    request.readInt();
    const std::vector<std::string> players = request.readStringList();
    request.readInt();
    const std::string message = request.readString();
    GameCenterIssueAchievementChallenge(request, id, GameCenterJoinPlayers(players), message);
}

void GameCenterSNSWrapper::selectAchievementChallengeablePlayers(SNSRequestState& request) {
    SkipToFirstValue(request);
    const std::string id = request.readString();
    request.readInt();
    const std::vector<std::string> players = request.readStringList();
    GameCenterSelectAchievementChallengeablePlayers(request, id, GameCenterJoinPlayers(players));
}

// Uses the not-logged-in error of the base class, not this class's own text. The single identifier
// is passed on as a list of one, so it takes the same path as several.
void GameCenterSNSWrapper::gotAchievement(SNSRequestState& request) {
    if (!isLoggedIn()) {
        userNotLoggedIn(request);
        return;
    }
    SkipToFirstValue(request);
    GameCenterGotAchievements(request, {request.readString()});
}

void GameCenterSNSWrapper::gotMultipleAchievements(SNSRequestState& request) {
    SkipToFirstValue(request);
    // An empty list is not checked here, as the client refuses it.
    GameCenterGotAchievements(request, request.readStringList());
}

void GameCenterSNSWrapper::issueLeaderboardChallenge(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    const std::string id = request.readString();
    request.readInt();
    const std::vector<std::string> players = request.readStringList();
    request.readInt();
    const std::string message = request.readString();
    // Checked before joining, because an empty list joined and split again comes back as one empty
    // id and would no longer look empty.
    if (players.empty()) {
        Fail(request, "No players to challenge were passed to the function");
        return;
    }
    GameCenterIssueLeaderboardChallenge(request, id, GameCenterJoinPlayers(players), message);
}

void GameCenterSNSWrapper::selectLeaderboardChallengeablePlayers(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    GameCenterSelectLeaderboardChallengeablePlayers(request, request.readString());
}

// The values are read into locals one by one because the order in which function arguments are
// evaluated is not fixed, and the stream must be read as written: identifier, score, default flag,
// context.
void GameCenterSNSWrapper::postLeaderboardScore(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    const std::string id = request.readString();
    request.readInt();
    const int32_t score = request.readInt();
    request.readInt();
    const bool makeDefault = request.readBool();
    request.readInt();
    const uint32_t context = static_cast<uint32_t>(request.readInt());
    GameCenterPostLeaderboardScore(request, id, score, makeDefault, context);
}

void GameCenterSNSWrapper::getLeaderboards(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    GameCenterGetLeaderboards(request);
}

// The request is done as soon as the screen has been asked for; it does not wait for the user to
// close it.
void GameCenterSNSWrapper::showAchievements(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->showAchievements();
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void GameCenterSNSWrapper::incrementAchievement(SNSRequestState& request) {
    if (!isLoggedIn()) {
        userNotLoggedIn(request);
        return;
    }
    SkipToFirstValue(request);
    const std::string id = request.readString();
    request.readInt();
    // The value can be read inside the call because it is the one read left, so evaluation order
    // does not matter.
    GameCenterIncrementAchievement(request, id, request.readDouble());
}

void GameCenterSNSWrapper::resetAchievements(SNSRequestState& request) {
    if (!isLoggedIn()) {
        userNotLoggedIn(request);
        return;
    }
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_resetAchievements(request);
}

void GameCenterSNSWrapper::showLeaderboardByID(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    SkipToFirstValue(request);
    // The identifier is read before the client is looked up and is not checked against the known
    // leaderboards.
    const std::string id = request.readString();
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        client->gameCenterKQSocialLib_showLeaderboardByID(id);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void GameCenterSNSWrapper::getAppid(SNSRequestState& request) {
    requestNotSupported(request);
}

void GameCenterSNSWrapper::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}

void GameCenterSNSWrapper::postMessageToWall(SNSRequestState& request) {
    requestNotSupported(request);
}

// A direct log-in is refused, since the player logs in through GameKit's authentication. Log-in
// requests made by the client name this operation but are already past the queued state.
void GameCenterSNSWrapper::login(SNSRequestState& request) {
    requestNotSupported(request);
}

void GameCenterSNSWrapper::logout(SNSRequestState& request) {
    requestNotSupported(request);
}

// Allowed once, and just when automatic log-in was disabled at start-up; otherwise init has
// started the log-in already. On success the request stays open until onAuthenticateHandler
// completes it as a start-up request.
void GameCenterSNSWrapper::triggerAutoLogIn(SNSRequestState& request) {
    if (!isAutoLogInDisabled() || isAutoLogInTriggered()) {
        autoLogInNotAllowed(request);
        return;
    }
    GameCenterAuthenticate();
    setAutoLogInTriggered(true);
}

void GameCenterSNSWrapper::getNumberOfMatches(SNSRequestState& request) {
    if (refusedUnauthenticated(request))
        return;
    // Just the id is passed on; the client's GKEncoding methods find the request again and end it.
    GameCenterGetNumberOfMatches(request.m_requestId);
}

bool GameCenterSNSWrapper::isLoggedIn() {
    return GameCenterIsLoggedIn();
}

std::string GameCenterSNSWrapper::getAccessToken() {
    return GameCenterGetAccessToken();
}

std::string GameCenterSNSWrapper::getAuthToken() {
    // Game Center has a single token, so both getters return the same signature text.
    return getAccessToken();
}

GameCenterSNSWrapper::~GameCenterSNSWrapper() {
    // The client object outlives the backend: it must not call a backend
    // that is gone.
    if (std::shared_ptr<GameCenterKQSocialLib> client = GameCenterKQSocialLib::instance())
        if (client->m_gameCenterWrapper == this)
            client->SetWrapper(nullptr);
}

// Supplies the availability check along with the factory, so the facade can find out whether Game
// Center exists on the device before making a backend.
void RegisterGameCenterBackend() {
    RegisterSNSBackend(CLIENT_SNS_GAME_CENTER,
                       SNSBackendEntry{[] { return std::make_unique<GameCenterSNSWrapper>(); },
                                       GameCenterIsAvailable, nullptr});
}

}  // namespace sociallib
