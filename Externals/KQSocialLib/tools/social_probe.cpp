// Runs a fixed list of requests through the social library on one network
// and prints what each one answered, one request to a paragraph:
//   social_probe --net test|ldap|email|phonebook|gamecenter|facebook|weibo|twitter|kqlive
//                [--config FILE] [--contacts FILE] [--world FILE] [--oconf FILE] [--fakes]
//                [--expect TRACE]
// The configuration defaults to every platform section naming Test, Ldap
// the two address books and Game Center; the address books read their
// contacts from the fixture and the invitations they send are printed from
// the outbox; Game Center runs on the GameKit world of --world, and prints
// its token's length, never its text. Facebook, Sina Weibo and Twitter run
// against a fake of their service that --fakes starts on 127.0.0.1 (real
// HTTPS with a CA of its own), their log-ins answered by the client
// stand-ins' scripts or callback. The makers' network (kqlive) runs
// against our fake KQWT service with --fakes, its game file from --oconf.
// With --expect the trace is compared with the file and the program fails
// on the first line that differs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KQSocialLib/CannedSNSWrappers.h"
#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/FacebookSNSWrapper.h"
#include "KQSocialLib/GameCenterKQSocialLib.h"
#include "KQSocialLib/SinaWeiboSNSWrapper.h"
#include "KQSocialLib/TwitterSNSWrapper.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"
#include "KQSocialLib/SNSWrapperBase.h"
#include "social_probe_kqlive.h"
#include "fake_graph.h"
#include "fake_https.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/address_book.h"
#include "platform/social/game_kit.h"
#include "platform/telephony.h"

using namespace sociallib;

namespace {

// Empty sections are enough to name a network for the iPhone platform. The text is used only
// without --config, which replaces it whole, so the networks that run against a fake service have
// a section only if that file gives one.
const char* const kDefaultConfig =
    R"({"snsConfig":{"iPhone":{"Test":{},"Ldap":{},"EmailPhonebook":{},"NumberPhonebook":{},)"
    R"("GameCenter":{}}}})";

// Game Center's answers beyond the text and lists: the log-in's flags, the
// count, the leaderboards and a photo's PNG size.
bool gPrintGameCenter = false;
// Leaderboard rows and numeric results (the makers' network).
bool gPrintRows = false;
// Users' pictures and the result stream's photo (Facebook).
bool gPrintPictures = false;

// Reads the size straight from the PNG header without decoding: after the 8-byte signature and the
// length and type of the IHDR chunk, the width stands at byte 16 and the height at byte 20, both
// big-endian, hence the minimum of 24 bytes. A width stored as 00 00 00 32 prints as 50.
std::string PngSize(const CDynamicMemoryStream& picture) {
    const std::vector<uint8_t> head = picture.bytes();
    if (head.size() < 24)
        return "no picture (" + std::to_string(head.size()) + " bytes)";
    // Each byte is widened to uint32_t before the shift; as an int, a byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    auto big = [&head](int at) {
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
               (uint32_t(head[at + 2]) << 8) | uint32_t(head[at + 3]);
    };
    const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    return std::string(png ? "PNG " : "not PNG ") + std::to_string(big(16)) + " x " +
           std::to_string(big(20));
}

// False means only that the file could not be opened, and text is then untouched; an empty file
// gives true and an empty text. Binary mode keeps line ends as they are, which matters for the
// comparison with --expect.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// Texts are printed quoted with their line breaks shown, so a trace keeps
// one value to a line.
std::string Quoted(const std::string& text) {
    // Quotes and backslashes get a backslash in front, so a text that itself contains a backslash
    // and an n stays distinct from a real line break. Other control characters pass unchanged.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// Appends one paragraph for a finished request. Lists without content add no line, so the same
// function serves all networks, and details that only some traces contain hang on the three flags.
// main compares the trace text exactly, so a changed word, order or extra line here alters what
// the --expect files must hold.
void Print(std::string& trace, const SNSRequestState& request) {
    // The canned networks have no printable name: their number is shown.
    // A type without a printable name shows its number.
    const std::string typeName = getRequestTypeName(request.m_requestType);
    trace += (typeName.empty() ? "type " + std::to_string(request.m_requestType) : typeName) + " network " +
             std::to_string(request.m_network) + " state " + std::to_string(request.m_state) + "\n";
    trace += "  text " + Quoted(request.m_resultString) + "\n";
    for (const std::string& item : request.m_stringList)
        trace += "  item " + item + "\n";
    for (const auto& [id, name] : request.m_stringMap)
        trace += "  name " + id + " = " + name + "\n";
    for (const auto& [id, user] : request.m_userData) {
        trace += "  user " + id + "\n";
        for (const auto& [field, value] : user.m_fields)
            trace += "    " + field + " = " + value + "\n";
        if (gPrintPictures && user.m_hasPicture)
            trace += "    picture " + PngSize(user.m_picture) + "\n";
    }
    for (const SNSLeaderboardRowData& row : request.m_leaderboardRows)
        trace += "  score " + row.m_userId + " " + row.m_userName + " " + std::to_string(row.m_score) + "\n";
    for (const SNSLikeData& like : request.m_likes)
        trace += "  like " + like.m_id + " " + like.m_name + "\n";
    if (gPrintRows && request.m_state == SNS_REQUEST_STATE_ERROR)
        trace += "  code " + std::to_string(request.m_intResult) + "\n";
    if (gPrintPictures && request.m_state == SNS_REQUEST_STATE_ERROR)
        trace += "  kind " + std::to_string(request.m_responseKind) + ", permission status " +
                 std::to_string(request.m_permissionStatus) + ", cancelled " +
                 std::to_string(request.m_cancelled) + "\n";
    if (gPrintPictures && request.m_resultStream.getLength() > 0)
        trace += "  photo " + PngSize(request.m_resultStream) + "\n";
    // What follows is for Game Center alone. Its run leaves gPrintPictures off, so the photo at
    // the end is not printed a second time.
    if (!gPrintGameCenter)
        return;
    if (request.m_requestType == SNS_REQUEST_TYPE_LOGIN) {
        trace += "  player changed " + std::to_string(request.m_playerChanged) +
                 ", user interaction " + std::to_string(request.m_userInteraction) +
                 ", cancelled " + std::to_string(request.m_cancelled) + "\n";
        // The token is read from the backend, not from the request, so the facade must still exist
        // when a log-in is printed; without a backend the line is left out.
        if (SNSWrapperBase* backend =
                ClientSNSInterface::getInstance()->getBackend(CLIENT_SNS_GAME_CENTER))
            trace += "  token " + std::to_string(backend->getAccessToken().size()) + " bytes\n";
    }
    if (request.m_requestType == SNS_REQUEST_TYPE_NUMBER_OF_MATCHES)
        trace += "  matches " + std::to_string(request.m_intResult) + "\n";
    for (const SNSLeaderboard& board : request.m_leaderboards)
        trace += "  leaderboard " + board.m_identifier + " \"" + board.m_title + "\" group \"" +
                 board.m_groupIdentifier + "\"\n";
    // Reading moves the stream's position and the request is const, so a copy is read, from its
    // start. Unlike PngSize, a stream under 24 bytes prints nothing, which keeps requests that
    // have no photo free of such a line.
    CDynamicMemoryStream stream = request.m_resultStream;
    const uint32_t length = stream.getLength();
    if (length >= 24) {
        uint8_t head[24];
        stream.seek(0, 0);
        stream.read(head, sizeof head);
        auto big = [&head](int at) {
            return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
                   (uint32_t(head[at + 2]) << 8) | uint32_t(head[at + 3]);
        };
        const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
        trace += "  photo " + std::string(png ? "PNG " : "not PNG ") + std::to_string(big(16)) +
                 " x " + std::to_string(big(20)) + "\n";
    }
}

// Runs the queue (and the main loop, where the composers and the address
// book's answers arrive) until its head has finished, prints it and pops it.
bool Finish(ClientSNSInterface* facade, std::string& trace) {
    // A bounded wait: a request that does not end costs 2000 turns and leaves its own line in the
    // trace instead of hanging the program.
    for (int turn = 0; turn < 2000; ++turn) {
        // update() gives true once the head has ended. The request is printed before it is popped,
        // since the reference goes to the queue's own object. One call takes off one request, so
        // the runs call Finish once for each result they expect.
        if (facade->update()) {
            Print(trace, *facade->getCurrentRequestState());
            facade->popCurrentRequest();
            return true;
        }
        platform::RunLoop::Main().RunOnce(0.002);
    }
    trace += "no request finished\n";
    return false;
}

// Queues a request of a type without an entry point of its own, as the
// entry points do: validated, then appended with the parameters the
// backends read (friends: the filter and a list; user names: the ids).
void Queue(ClientSNSInterface* facade, int32_t network, int32_t type,
           void (SNSWrapperBase::*operation)(SNSRequestState&),
           const std::function<void(SNSRequestState&)>& parameters) {
    // A refused request is not appended here; the callers go on to their Finish all the same.
    if (!facade->validateRequest(network, type))
        return;
    // The operation runs later, from the facade's update, so the member pointer is captured by
    // copy. The writer of the parameters runs before this function returns, which is why callers
    // may capture their local lists by reference.
    auto* request = new SNSRequestState(
        network,
        [operation](SNSWrapperBase* backend, SNSRequestState& state) {
            (backend->*operation)(state);
        },
        type, SNS_RESPONSE_TEXT, SNS_REQUEST_STATE_QUEUED);
    parameters(*request);
    facade->appendRequest(request);
}

// Every friend (filter all, no ids).
void QueueAllFriends(ClientSNSInterface* facade, int32_t network) {
    // The list is written even though it is empty: the count says 2, for the filter and then the
    // ids.
    Queue(facade, network, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
          [](SNSRequestState& request) {
              request.writeParamCount(2);
              request.writeIntParam(FRIEND_ALL);
              request.writeStringListParam({});
          });
}

// The address books' run: friends, two users (one unknown), names and an
// invitation that the composer sends.
bool RunAddressBook(ClientSNSInterface* facade, int32_t network, const std::string& outbox,
                    std::string& trace) {
    // The results are joined with &=, which, unlike &&, still calls Finish after a failure, so one
    // stuck request does not keep the later steps from being tried. The other runs do the same.
    bool finished = true;
    facade->initSNS(network, 0, true);
    finished &= Finish(facade, trace);
    facade->getUid(network);
    finished &= Finish(facade, trace);
    QueueAllFriends(facade, network);
    finished &= Finish(facade, trace);
    // Both networks share this run and differ in the form of their ids: mail addresses for one,
    // telephone numbers for the other. The two numbers asked for have the same seven digits, once
    // with a blank and once without.
    const bool mail = network == CLIENT_SNS_EMAIL_PHONEBOOK;
    const std::vector<std::string> ids =
        mail ? std::vector<std::string>{"ann@work.example.org", "stranger@example.org"}
             : std::vector<std::string>{"555 0100", "5550100"};
    facade->getUserData(network, ids, false, 0);
    finished &= Finish(facade, trace);
    Queue(facade, network, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames,
          [&ids](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeStringListParam(ids);
          });
    finished &= Finish(facade, trace);
    const std::vector<std::string> to =
        mail ? std::vector<std::string>{"ann.lee@example.org", "moss@example.org"}
             : std::vector<std::string>{"+1 (555) 010-2345", "(555) 0199"};
    Queue(facade, network, SNS_REQUEST_TYPE_SEND_MESSAGE_TO, &SNSWrapperBase::sendMessageTo,
          [&to](SNSRequestState& request) {
              request.writeParamCount(5);
              request.writeStringParam("Meet me downtown!");
              request.writeStringListParam(to);
              request.writeStringParam("An invitation");
              request.writeBoolParam(false);
              request.writeIntParam(0);
          });
    finished &= Finish(facade, trace);
    // The outbox is read last, when the message's request has ended. A missing file leaves sent
    // empty and adds no line, which shows up only in the comparison with --expect.
    std::string sent;
    ReadFile(outbox, sent);
    std::istringstream lines(sent);
    for (std::string line; std::getline(lines, line);)
        trace += "outbox " + line + "\n";
    return finished;
}

// Game Center's run on the world fixture: the start-up's log-in, the
// player, friends, users and a photo, an unlock, a score, the players a
// challenge may go to, the match count and the leaderboards.
bool RunGameCenter(ClientSNSInterface* facade, std::string& trace) {
    const int32_t gc = CLIENT_SNS_GAME_CENTER;
    bool finished = true;
    facade->initSNS(gc, 0, true);
    // One initSNS, two results: the INIT itself and the log-in that belongs to Game Center's
    // start-up.
    finished &= Finish(facade, trace);
    finished &= Finish(facade, trace);
    facade->getUid(gc);
    finished &= Finish(facade, trace);
    Queue(facade, gc, SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    QueueAllFriends(facade, gc);
    finished &= Finish(facade, trace);
    facade->getUserData(gc, {"G:1000002", "G:1000004"}, false, 0);
    finished &= Finish(facade, trace);
    facade->getUserAvatar(gc, "G:1000002");
    finished &= Finish(facade, trace);
    Queue(facade, gc, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeIntParam(1);
          });
    finished &= Finish(facade, trace);
    facade->gotAchievement(gc, "ach.rooftops");
    finished &= Finish(facade, trace);
    facade->postLeaderboardScore(gc, "board.arena", 8000, false, 0);
    finished &= Finish(facade, trace);
    Queue(facade, gc, SNS_REQUEST_TYPE_SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS,
          &SNSWrapperBase::selectLeaderboardChallengeablePlayers, [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeStringParam("board.arena");
          });
    finished &= Finish(facade, trace);
    Queue(facade, gc, SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    Queue(facade, gc, SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    return finished;
}

// A square of one opaque colour, encoded as PNG and returned as a string, the type of a route's
// body. The colour's lowest byte is red: 0x3366cc gives red 0xcc, green 0x66 and blue 0x33. The
// edges used by the runs, 24, 50, 73 and 100, help to tell the pictures apart in the trace, which
// prints sizes and not colours.
std::string ProbePng(int edge, uint32_t colour) {
    platform::Image image;
    image.width = edge;
    image.height = edge;
    image.rgba.resize(static_cast<size_t>(edge) * edge * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = colour & 0xff;
        image.rgba[i + 1] = (colour >> 8) & 0xff;
        image.rgba[i + 2] = (colour >> 16) & 0xff;
        image.rgba[i + 3] = 0xff;
    }
    std::vector<uint8_t> bytes;
    platform::EncodePng(image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

void ProbeRoute(fake_services::FakeHttpsServer& server, const std::string& method,
                const std::string& path, const std::string& body,
                const std::string& type = "application/json") {
    fake_services::Route route;
    route.method = method;
    route.path = path;
    route.contentType = type;
    route.body = body;
    server.AddRoute(route);
}

// Facebook's run on the stateful Graph fake: the log-in, the player, friends and
// their data with pictures, a post whose publish permission is asked first,
// a score and the application's scores, then a permission the player
// declined, asked for again and granted.
bool RunFacebook(ClientSNSInterface* facade, fake_services::FakeHttpsServer& server,
                 std::string& trace) {
    using platform::social::FacebookClient;
    using platform::social::FacebookLoginOutcome;
    const std::string base = server.BaseUrl();
    // The fake's account data. The player's id and the application id repeat the values that main
    // puts into "facebook.userId" and "facebook.appId", and the token is the one set as
    // "facebook.tokenString" below; they have to be changed together.
    fake_services::GraphWorld world;
    world.accessToken = "probe-graph-token";
    world.appId = "1234567890";
    world.me = {"1001", "Veld Runner", "Veld", "Runner", ""};
    world.friends = {{"7", "Rook Ash", "Rook", "Ash", "male"}, {"8", "Moss Lee", "Moss", "Lee", ""}};
    world.pictureBase = base;
    // Only one friend has a score at the start; the player's 8000 is posted later in the run,
    // before the application's scores are read.
    world.scores = {{"7", 9100}};
    // The fake keeps state over the whole run, so it is a local that lives until the log-out has
    // finished.
    fake_services::FakeGraph graph(server, world);
    graph.Install();
    // The pictures, added after the Graph's routes, win over them.
    ProbeRoute(server, "GET", "/pictures/7.png", ProbePng(50, 0x3366cc), "image/png");
    ProbeRoute(server, "GET", "/pictures/8.png", ProbePng(50, 0xcc6633), "image/png");
    ProbeRoute(server, "GET", "/pictures/1001.png", ProbePng(100, 0x33cc66), "image/png");
    platform::SetSetting("facebook.tokenString", world.accessToken);
    bool finished = true;
    const int32_t fb = CLIENT_SNS_FACEBOOK;
    facade->initSNS(fb, 4, true);
    finished &= Finish(facade, trace);
    // The answer is set before the log-in starts, since no player is there to give it; the run
    // scripts each log-in it expects.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    facade->login(fb);
    finished &= Finish(facade, trace);
    facade->getUid(fb);
    finished &= Finish(facade, trace);
    Queue(facade, fb, SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    Queue(facade, fb, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeIntParam(2);
          });
    finished &= Finish(facade, trace);
    Queue(facade, fb, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
          [](SNSRequestState& request) {
              request.writeParamCount(3);
              request.writeIntParam(FRIEND_ALL);
              request.writeStringListParam({});
              request.writeIntParam(25);
          });
    finished &= Finish(facade, trace);
    facade->getFriendsData(fb, FRIEND_ALL, 0, 25, true, PICTURE_SMALL);
    finished &= Finish(facade, trace);
    // "publish_actions" was never asked: the post waits for a publish
    // log-in and then runs again.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    // One Finish covers the post, the log-in in between and the second try, because it is the same
    // request that waits.
    Queue(facade, fb, SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
          &SNSWrapperBase::postMessageToWallWithoutDialog, [](SNSRequestState& request) {
              // The count is 7 and the list has seven texts, the last two empty; an empty text
              // still has to be written to make up the count.
              request.writeParamCount(7);
              for (const char* text : {"Rooftops cleared!", "https://halvorin.example/veld2",
                                       "VELD2", "https://halvorin.example/icon.png",
                                       "A run over the city", "", ""})
                  request.writeStringParam(text);
          });
    finished &= Finish(facade, trace);
    Queue(facade, fb, SNS_REQUEST_TYPE_UPDATE_USER_SCORE, &SNSWrapperBase::updateUserScore,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeIntParam(8000);
          });
    finished &= Finish(facade, trace);
    Queue(facade, fb, SNS_REQUEST_TYPE_APP_SCORES, &SNSWrapperBase::getAppScores,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeStringParam("");
          });
    finished &= Finish(facade, trace);
    // "user_likes": declined at its first log-in, refused, asked again and
    // granted, then answered.
    const auto likes = [facade] {
        // Asked three times with the same parameter, so that just the state of the permission
        // differs between the three answers.
        Queue(facade, CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_FRIEND_LIKES, &SNSWrapperBase::getFriendLikes,
              [](SNSRequestState& request) {
                  request.writeParamCount(1);
                  request.writeStringParam("1001");
              });
    };
    // The decline is scripted for the log-in that the first request brings up. The second request
    // has no script before it, as it is to be refused without asking the player again.
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kDecline);
    likes();
    finished &= Finish(facade, trace);
    likes();
    finished &= Finish(facade, trace);
    FacebookClient::ScriptLogIn(FacebookLoginOutcome::kGrant);
    // An explicit request is what puts the declined permission to the player again; the grant has
    // to be scripted before it.
    facade->requestPermissions(fb, SNS_PERMISSION_USER_LIKES);
    finished &= Finish(facade, trace);
    likes();
    finished &= Finish(facade, trace);
    facade->logout(fb);
    finished &= Finish(facade, trace);
    return finished;
}

// Sina Weibo's run on a fake Weibo API: the log-in answered through the
// client's callback URL, the player, friends and their records with
// avatars, the player's name and a post.
bool RunWeibo(ClientSNSInterface* facade, fake_services::FakeHttpsServer& server,
              std::string& trace) {
    const std::string base = server.BaseUrl();
    // Only friend 11 has a picture here. The record of 12 names /avatars/12.png, which has no
    // route, and the run asks for the record of 11 alone.
    ProbeRoute(server, "GET", "/avatars/11.png", ProbePng(50, 0x2255aa), "image/png");
    ProbeRoute(server, "GET", "/2/friendships/friends/ids.json", R"({"ids":[11,12],"next_cursor":0})");
    ProbeRoute(server, "GET", "/2/friendships/friends.json",
               R"({"users":[{"idstr":"11","name":"Lin","gender":"f","profile_image_url":")" + base +
                   R"(/avatars/11.png"},{"idstr":"12","name":"Bao","gender":"m","profile_image_url":")" +
                   base + R"(/avatars/12.png"}]})");
    ProbeRoute(server, "GET", "/2/users/show.json", R"({"idstr":"1001","name":"Veld Runner"})");
    ProbeRoute(server, "POST", "/2/statuses/upload_url_text.json", R"({"idstr":"5001"})");
    const int32_t weibo = CLIENT_SNS_SINA_WEIBO;
    bool finished = true;
    facade->initSNS(weibo, 0, true);
    finished &= Finish(facade, trace);
    facade->login(weibo);
    // The state value is made anew for each log-in, so the callback cannot be written beforehand:
    // the facade and the main loop are turned until the client's authorize request appears, and
    // its state goes into the URL.
    bool asked = false;
    std::string state;
    for (int turn = 0; turn < 500 && !asked; ++turn) {
        facade->update();
        platform::RunLoop::Main().RunOnce(0.002);
        if (std::optional<platform::social::WeiboAuthorizeRequest> request =
                platform::social::WeiboClient::TakeAuthorizeRequest()) {
            asked = true;
            state = request->state;
        }
    }
    facade->handleOpenURL(
        weibo, "weibo-stub://auth?access_token=probe-token&uid=1001&expires_in=3600&state=" + state,
        "");
    // Without an authorize request in 500 turns the run counts as failed, and && then skips the
    // wait for the log-in.
    finished &= asked && Finish(facade, trace);
    facade->getUid(weibo);
    finished &= Finish(facade, trace);
    QueueAllFriends(facade, weibo);
    finished &= Finish(facade, trace);
    facade->getUserData(weibo, {"11"}, true, 0);
    finished &= Finish(facade, trace);
    Queue(facade, weibo, SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    Queue(facade, weibo, SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG,
          &SNSWrapperBase::postMessageToWallWithoutDialog, [base](SNSRequestState& request) {
              // The picture address must not be empty, as this network refuses a post without one,
              // so the avatar served above is used.
              request.writeParamCount(5);
              for (const std::string& text : {std::string("Rooftops cleared!"), std::string("https://halvorin.example/veld2"),
                                             std::string("VELD2"), base + "/avatars/11.png",
                                             std::string("A run over the city")})
                  request.writeStringParam(text);
          });
    finished &= Finish(facade, trace);
    // The body is cut before "&url=", where the picture's address with the fake's changing port
    // would begin; the replacement in main looks for the plain address and would miss a
    // percent-encoded one. A body without that mark is printed whole, since find then gives npos.
    for (const auto& recorded : server.Requests())
        if (recorded.method == "POST")
            trace += "posted " + recorded.body.substr(0, recorded.body.find("&url=")) + "\n";
    return finished;
}

// Twitter's run on a fake REST server: the log-in's session, the player,
// the followed ids over two pages, a lookup of records with avatars, the
// player's name and avatar, and a post through the composer.
bool RunTwitter(ClientSNSInterface* facade, fake_services::FakeHttpsServer& server,
                std::string& trace) {
    using platform::social::TwitterClient;
    const std::string base = server.BaseUrl();
    platform::SetSetting("twitter.apiBaseUrl", base);
    // The records name the pictures with "_normal", but only 7_mini.png, 8_mini.png and 1001.png
    // are served. A picture therefore reaches the trace only if the suffix was changed to suit the
    // size asked for: 7_normal.png to 7_mini.png, 1001_normal.png to 1001.png.
    ProbeRoute(server, "GET", "/avatars/7_mini.png", ProbePng(24, 0x883322), "image/png");
    ProbeRoute(server, "GET", "/avatars/8_mini.png", ProbePng(24, 0x228833), "image/png");
    ProbeRoute(server, "GET", "/avatars/1001.png", ProbePng(73, 0x332288), "image/png");
    ProbeRoute(server, "GET", "/1.1/users/show.json",
               R"({"id":1001,"id_str":"1001","screen_name":"veld_runner","profile_image_url_https":")" +
                   base + R"(/avatars/1001_normal.png"})");
    ProbeRoute(server, "GET", "/1.1/users/lookup.json",
               R"([{"id":7,"screen_name":"rook","profile_image_url":")" + base +
                   R"(/avatars/7_normal.png"},{"id":8,"screen_name":"moss","profile_image_url":")" +
                   base + R"(/avatars/8_normal.png"}])");
    fake_services::Route pages;
    pages.method = "GET";
    pages.path = "/1.1/friends/ids.json";
    pages.contentType = "application/json";
    // The first page must be asked for without "cursor=": it gives 7 and 8 and the cursor 1500. A
    // request with a cursor gets 9 and the cursor 0, which ends the list. Were the second page not
    // fetched, 9 would be missing from the trace.
    pages.handler = [](const fake_services::RecordedRequest& request, fake_services::Route& answer) {
        answer.body = request.query.find("cursor=") != std::string::npos
                          ? R"({"ids":[9],"next_cursor":0})"
                          : R"({"ids":[7,8],"next_cursor":1500})";
    };
    server.AddRoute(pages);
    const int32_t tw = CLIENT_SNS_TWITTER;
    bool finished = true;
    facade->initSNS(tw, 0, true);
    finished &= Finish(facade, trace);
    TwitterClient::ScriptLogIn(platform::social::TwitterLoginOutcome::kSession,
                               {"1001", "veld_runner", "probe-token", "probe-secret"});
    facade->login(tw);
    finished &= Finish(facade, trace);
    facade->getUid(tw);
    finished &= Finish(facade, trace);
    QueueAllFriends(facade, tw);
    finished &= Finish(facade, trace);
    facade->getUserData(tw, {"7", "8"}, true, 0);
    finished &= Finish(facade, trace);
    Queue(facade, tw, SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    Queue(facade, tw, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeIntParam(1);
          });
    finished &= Finish(facade, trace);
    TwitterClient::ScriptComposer(true);
    Queue(facade, tw, SNS_REQUEST_TYPE_POST_TO_WALL, &SNSWrapperBase::postMessageToWall,
          [](SNSRequestState& request) {
              request.writeParamCount(4);
              for (const char* text : {"Rooftops cleared!", "https://halvorin.example/veld2", "", ""})
                  request.writeStringParam(text);
          });
    finished &= Finish(facade, trace);
    // Taken after the Finish, when the composer has had its turn. If none was shown, the line has
    // an empty text instead of being missing.
    trace += "composer " + Quoted(TwitterClient::TakeComposerShown().value_or("")) + "\n";
    facade->logout(tw);
    finished &= Finish(facade, trace);
    return finished;
}

}  // namespace

int main(int argc, char** argv) {
    std::string net;
    std::string configPath;
    std::string expectPath;
    std::string contactsPath;
    std::string worldPath;
    std::string oconfPath;
    bool fakes = false;
    // --fakes takes no value, so it is looked for by itself first; the loop below stops one short
    // of the end and would miss it as the last argument.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--fakes") == 0)
            fakes = true;
    // Options are read in pairs. At --fakes the index steps back by one, so that the += 2 moves on
    // by one: with "--fakes --net weibo" i goes from 1 to 0 to 2, the place of --net. An unknown
    // option is passed over together with the word after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--fakes") == 0) {
            --i;
            continue;
        }
        if (std::strcmp(argv[i], "--net") == 0)
            net = argv[i + 1];
        else if (std::strcmp(argv[i], "--config") == 0)
            configPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect") == 0)
            expectPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--contacts") == 0)
            contactsPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--world") == 0)
            worldPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--oconf") == 0)
            oconfPath = argv[i + 1];
    }
    const int32_t network = net == "test"        ? CLIENT_SNS_TEST
                            : net == "ldap"      ? CLIENT_SNS_LDAP
                            : net == "email"     ? CLIENT_SNS_EMAIL_PHONEBOOK
                            : net == "phonebook" ? CLIENT_SNS_NUMBER_PHONEBOOK
                            : net == "gamecenter" ? CLIENT_SNS_GAME_CENTER
                            : net == "facebook"   ? CLIENT_SNS_FACEBOOK
                            : net == "weibo"      ? CLIENT_SNS_SINA_WEIBO
                            : net == "twitter"    ? CLIENT_SNS_TWITTER
                            : net == "kqlive"     ? CLIENT_SNS_KQLIVE
                                                  : -1;
    // These four need a server and run only against a fake one, so without --fakes they end at the
    // usage text with exit code 2.
    const bool served = network == CLIENT_SNS_FACEBOOK || network == CLIENT_SNS_SINA_WEIBO ||
                        network == CLIENT_SNS_TWITTER || network == CLIENT_SNS_KQLIVE;
    if (network < 0 || (served && !fakes)) {
        std::fprintf(stderr, "usage: social_probe --net test|ldap|email|phonebook|gamecenter|"
                             "facebook|weibo|twitter|kqlive "
                             "[--config FILE] [--contacts FILE] [--world FILE] [--oconf FILE] "
                             "[--fakes] [--expect TRACE]\n");
        return 2;
    }
    std::string config = kDefaultConfig;
    if (!configPath.empty() && !ReadFile(configPath, config)) {
        std::fprintf(stderr, "social_probe: cannot read %s\n", configPath.c_str());
        return 1;
    }
    // These are registered whatever --net says, before the facade is first taken; the network
    // number passed to each call then picks the one that is used.
    RegisterCannedSNSBackends();
    RegisterPhonebookBackends();
    RegisterGameCenterBackend();
    RegisterFacebookBackend();
    RegisterSinaWeiboBackend();
    RegisterTwitterBackend();
    // The address books' device: contacts from the fixture, a carrier for
    // text messages, a game view to present the composers from and an
    // outbox beside the process.
    platform::ViewController game;
    EmailPhonebookiOSKQSocialLib::setGameViewController(&game);
    NumberPhonebookiOSKQSocialLib::setGameViewController(&game);
    GameCenterSetGameViewController(&game);
    // Game Center needs --world: a missing option, an unreadable file and a parse error all end
    // here. The world is set before the facade is taken, so the start-up's log-in finds it in
    // place.
    if (network == CLIENT_SNS_GAME_CENTER) {
        platform::social::GameKitWorld world;
        std::string text;
        std::string error;
        if (worldPath.empty() || !ReadFile(worldPath, text) ||
            !platform::social::ParseGameKitWorld(text, world, error)) {
            std::fprintf(stderr, "social_probe: cannot read the GameKit world %s %s\n",
                         worldPath.c_str(), error.c_str());
            return 1;
        }
        platform::social::SetGameKitWorld(std::move(world));
        gPrintGameCenter = true;
    }
    platform::SetCarrier(platform::Carrier{std::string("Demo Mobile"), {}, {}, {}});
    const bool addressBook =
        network == CLIENT_SNS_EMAIL_PHONEBOOK || network == CLIENT_SNS_NUMBER_PHONEBOOK;
    // The probe's device is a fresh sandbox (the player remembered by Game
    // Center lives there), removed at the end.
    const char* tmp = std::getenv("TMPDIR");
    const std::string sandbox = std::string(tmp && *tmp ? tmp : "/tmp") + "/social_probe_" +
                                std::to_string(getpid());
    platform::SetSandboxRoot(sandbox);
    std::string outbox;
    if (addressBook) {
        platform::social::AddressBookSetup book;
        std::string contacts;
        std::string error;
        if (contactsPath.empty() || !ReadFile(contactsPath, contacts) ||
            !platform::social::ParseContacts(contacts, book.contacts, error)) {
            std::fprintf(stderr, "social_probe: cannot read the contacts %s %s\n",
                         contactsPath.c_str(), error.c_str());
            return 1;
        }
        platform::social::SetAddressBook(std::move(book));
        outbox = sandbox + "/outbox.jsonl";
        // A run that ended early leaves its sandbox behind, and a later process with the same id
        // would otherwise print the old messages as its own.
        std::remove(outbox.c_str());
        platform::SetSetting("social.outbox", outbox);
    }
    // The reader holds its own copy of the configuration and answers to one name only; for any
    // other file it reports failure.
    ClientSNSInterface::setResourceReader([config](const char* name, std::string& text) {
        if (std::strcmp(name, "snsconfig.json") != 0)
            return false;
        text = config;
        return true;
    });
    // The network's fake server, and the client's settings that reach it.
    fake_services::FakeHttpsServer graph;
    if (served) {
        const std::string caFile = sandbox + "/fake_ca.pem";
        std::filesystem::create_directories(sandbox);
        if (!graph.Start() || !graph.WriteCaFile(caFile)) {
            std::fprintf(stderr, "social_probe: the fake server did not start\n");
            return 1;
        }
        platform::SetSetting("http.caFile", caFile);
        platform::SetSetting("facebook.graphBaseUrl", graph.BaseUrl() + "/");
        platform::SetSetting("weibo.apiBaseUrl", graph.BaseUrl() + "/");
        platform::SetSetting("facebook.userId", "1001");
        platform::SetSetting("facebook.appId", "1234567890");
        gPrintPictures = true;
    }
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();

    std::string trace;
    bool finished = true;
    if (network == CLIENT_SNS_FACEBOOK) {
        finished = RunFacebook(facade, graph, trace);
    } else if (network == CLIENT_SNS_SINA_WEIBO) {
        finished = RunWeibo(facade, graph, trace);
    } else if (network == CLIENT_SNS_TWITTER) {
        finished = RunTwitter(facade, graph, trace);
    } else if (addressBook) {
        finished = RunAddressBook(facade, network, outbox, trace);
        std::remove(outbox.c_str());
    } else if (network == CLIENT_SNS_GAME_CENTER) {
        finished = RunGameCenter(facade, trace);
    } else if (network == CLIENT_SNS_KQLIVE) {
        // The game file is optional: without --oconf an empty text goes to the run, while a path
        // that cannot be read is an error.
        std::string oconf;
        if (!oconfPath.empty() && !ReadFile(oconfPath, oconf)) {
            std::fprintf(stderr, "social_probe: cannot read %s\n", oconfPath.c_str());
            return 1;
        }
        gPrintRows = true;
        std::filesystem::create_directories(sandbox);
        // The run gets this file's helpers as functions. The facade is fetched through a call,
        // because the reset destroys the instance and a pointer kept from before, like facade
        // above, would then dangle.
        KqliveProbeHooks hooks;
        hooks.facade = [] { return ClientSNSInterface::getInstance(); };
        hooks.finish = Finish;
        hooks.queue = Queue;
        hooks.reset = [] { ClientSNSInterface::destroyInstance(); };
        finished = RunKqliveProbe(hooks, sandbox, oconf, trace);
    } else {
        facade->initSNS(network, 2, true);
        finished &= Finish(facade, trace);
        facade->login(network);
        finished &= Finish(facade, trace);
        facade->getUid(network);
        finished &= Finish(facade, trace);
        Queue(facade, network, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
              [](SNSRequestState& request) {
                  request.writeParamCount(2);
                  request.writeIntParam(FRIEND_ALL);
                  request.writeStringListParam({});
              });
        finished &= Finish(facade, trace);
        facade->getUserData(network, {"playing_a", "playing_b"}, false, 0);
        finished &= Finish(facade, trace);
        Queue(facade, network, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames,
              [](SNSRequestState& request) {
                  request.writeParamCount(1);
                  request.writeStringListParam({"playing_a", "not_playing_d"});
              });
        finished &= Finish(facade, trace);
        Queue(facade, network, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
              [](SNSRequestState& request) { request.writeParamCount(0); });
        finished &= Finish(facade, trace);
        // The second id request while the first still waits is refused.
        facade->getUid(network);
        // Both calls are followed by a Finish, so the refusal has to appear as a finished request
        // too; otherwise the trace gets "no request finished" and the exit code is 1.
        facade->getUid(network);
        finished &= Finish(facade, trace);
        finished &= Finish(facade, trace);
    }
    // The facade goes before the server stops, so that it is not left waiting for an answer from
    // it.
    ClientSNSInterface::destroyInstance();
    // The fake's port changes from run to run: its URLs are shown by name.
    if (served)
        for (size_t at = trace.find(graph.BaseUrl()); at != std::string::npos;
             at = trace.find(graph.BaseUrl(), at))
            trace.replace(at, graph.BaseUrl().size(), "https://fake");
    // Stopped only now, since the replacement above still asks for BaseUrl().
    graph.Stop();
    // With an error_code the removal does not throw when it fails; a sandbox that was never
    // created is no error either.
    std::error_code removed;
    std::filesystem::remove_all(sandbox, removed);

    // Printed before any check, so a failed run still shows how far it came, and the output can be
    // kept as a file for --expect.
    std::fputs(trace.c_str(), stdout);
    if (!finished)
        return 1;
    if (expectPath.empty())
        return 0;
    std::string expected;
    if (!ReadFile(expectPath, expected)) {
        std::fprintf(stderr, "social_probe: cannot read %s\n", expectPath.c_str());
        return 1;
    }
    if (expected != trace) {
        std::istringstream got(trace), want(expected);
        std::string a, b;
        // Finds the first line that differs, for the message only; the exit code is 1 in any case.
        // If the texts differ just in the last line break, getline gives equal lines on both sides
        // and the loop ends without a message.
        for (int line = 1;; ++line) {
            const bool moreGot = static_cast<bool>(std::getline(got, a));
            const bool moreWant = static_cast<bool>(std::getline(want, b));
            if (!moreGot && !moreWant)
                break;
            // One text ending earlier counts as a difference even when the other's next line is
            // empty, which comparing a and b alone would miss.
            if (a != b || moreGot != moreWant) {
                std::fprintf(stderr,
                             "social_probe: line %d differs from %s:\n  got  %s\n  want %s\n", line,
                             expectPath.c_str(), a.c_str(), b.c_str());
                break;
            }
        }
        return 1;
    }
    return 0;
}
