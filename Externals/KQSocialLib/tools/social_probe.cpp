// Runs a fixed list of requests through the social library on one network
// and prints what each one answered, one request to a paragraph:
//   social_probe --net test|ldap|email|phonebook|gamecenter|kqlive [--config FILE]
//                [--contacts FILE] [--world FILE] [--oconf FILE] [--fakes]
//                [--expect TRACE]
// The configuration defaults to every platform section naming Test, Ldap
// the two address books and Game Center; the address books read their
// contacts from the fixture and the invitations they send are printed from
// the outbox; Game Center runs on the GameKit world of --world, and prints
// its token's length, never its text. The makers' network (kqlive) runs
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
#include "KQSocialLib/GameCenterKQSocialLib.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"
#include "KQSocialLib/SNSWrapperBase.h"
#include "social_probe_kqlive.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/address_book.h"
#include "platform/social/game_kit.h"
#include "platform/telephony.h"

using namespace sociallib;

namespace {

const char* const kDefaultConfig =
    R"({"snsConfig":{"iPhone":{"Test":{},"Ldap":{},"EmailPhonebook":{},"NumberPhonebook":{},)"
    R"("GameCenter":{}}}})";

// Game Center's answers beyond the text and lists: the log-in's flags, the
// count, the leaderboards and a photo's PNG size.
bool gPrintGameCenter = false;
// Leaderboard rows and numeric results (the makers' network).
bool gPrintRows = false;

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

void Print(std::string& trace, const SNSRequestState& request) {
    // The canned networks have no printable name: their number is shown.
    trace += getRequestTypeName(request.m_requestType) + " network " +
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
    }
    if (gPrintRows) {
        for (const SNSLeaderboardRowData& row : request.m_leaderboardRows)
            trace += "  row " + std::to_string(row.m_rank) + " " + row.m_userName + " " +
                     std::to_string(row.m_score) + "\n";
        if (request.m_state == SNS_REQUEST_STATE_ERROR)
            trace += "  code " + std::to_string(request.m_intResult) + "\n";
    }
    if (!gPrintGameCenter)
        return;
    if (request.m_requestType == SNS_REQUEST_TYPE_LOGIN) {
        trace += "  player changed " + std::to_string(request.m_playerChanged) +
                 ", user interaction " + std::to_string(request.m_userInteraction) +
                 ", cancelled " + std::to_string(request.m_cancelled) + "\n";
        if (SNSWrapperBase* backend =
                ClientSNSInterface::getInstance()->getBackend(CLIENT_SNS_GAME_CENTER))
            trace += "  token " + std::to_string(backend->getAccessToken().size()) + " bytes\n";
    }
    if (request.m_requestType == SNS_REQUEST_TYPE_NUMBER_OF_MATCHES)
        trace += "  matches " + std::to_string(request.m_intResult) + "\n";
    for (const SNSLeaderboard& board : request.m_leaderboards)
        trace += "  leaderboard " + board.m_identifier + " \"" + board.m_title + "\" group \"" +
                 board.m_groupIdentifier + "\"\n";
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
    for (int turn = 0; turn < 2000; ++turn) {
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
    if (!facade->validateRequest(network, type))
        return;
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
    bool finished = true;
    facade->initSNS(network, 0, true);
    finished &= Finish(facade, trace);
    facade->getUid(network);
    finished &= Finish(facade, trace);
    QueueAllFriends(facade, network);
    finished &= Finish(facade, trace);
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

}  // namespace

int main(int argc, char** argv) {
    std::string net;
    std::string configPath;
    std::string expectPath;
    std::string contactsPath;
    std::string worldPath;
    std::string oconfPath;
    bool fakes = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--fakes") == 0)
            fakes = true;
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
                            : net == "kqlive" && fakes ? CLIENT_SNS_KQLIVE
                                                  : -1;
    if (network < 0) {
        std::fprintf(stderr, "usage: social_probe --net test|ldap|email|phonebook|gamecenter|kqlive "
                             "[--config FILE] [--contacts FILE] [--world FILE] [--oconf FILE] "
                             "[--fakes] [--expect TRACE]\n");
        return 2;
    }
    std::string config = kDefaultConfig;
    if (!configPath.empty() && !ReadFile(configPath, config)) {
        std::fprintf(stderr, "social_probe: cannot read %s\n", configPath.c_str());
        return 1;
    }
    RegisterCannedSNSBackends();
    RegisterPhonebookBackends();
    RegisterGameCenterBackend();
    // The address books' device: contacts from the fixture, a carrier for
    // text messages, a game view to present the composers from and an
    // outbox beside the process.
    platform::ViewController game;
    EmailPhonebookiOSKQSocialLib::setGameViewController(&game);
    NumberPhonebookiOSKQSocialLib::setGameViewController(&game);
    GameCenterSetGameViewController(&game);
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
        std::remove(outbox.c_str());
        platform::SetSetting("social.outbox", outbox);
    }
    ClientSNSInterface::setResourceReader([config](const char* name, std::string& text) {
        if (std::strcmp(name, "snsconfig.json") != 0)
            return false;
        text = config;
        return true;
    });
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();

    std::string trace;
    bool finished = true;
    if (addressBook) {
        finished = RunAddressBook(facade, network, outbox, trace);
        std::remove(outbox.c_str());
    } else if (network == CLIENT_SNS_GAME_CENTER) {
        finished = RunGameCenter(facade, trace);
    } else if (network == CLIENT_SNS_KQLIVE) {
        std::string oconf;
        if (!oconfPath.empty() && !ReadFile(oconfPath, oconf)) {
            std::fprintf(stderr, "social_probe: cannot read %s\n", oconfPath.c_str());
            return 1;
        }
        gPrintRows = true;
        std::filesystem::create_directories(sandbox);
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
        facade->getUid(network);
        finished &= Finish(facade, trace);
        finished &= Finish(facade, trace);
    }
    ClientSNSInterface::destroyInstance();
    std::error_code removed;
    std::filesystem::remove_all(sandbox, removed);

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
        for (int line = 1;; ++line) {
            const bool moreGot = static_cast<bool>(std::getline(got, a));
            const bool moreWant = static_cast<bool>(std::getline(want, b));
            if (!moreGot && !moreWant)
                break;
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
