// The makers' network: the KQWT transport and text protocol, the request
// texts of every component as our fake service unpacks them, the answers'
// parsers, the keep-alive, the postponed logout and the three-minute
// time-out on an injected clock, the server configuration with its saved
// copy, and the library and backend driven through the social library's
// queue against the fake over HTTPS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/KQLiveKQSocialLib.h"
#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SNSRequestState.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "fake_https.h"
#include "fake_kqwt.h"
#include "kqwebtools/result.h"

using namespace sociallib;

namespace {

// What the components report, one line each.
class Recorder : public KQWTLibraryCallbacks {
public:
    // Each report becomes one plain line, so a test compares whole strings such as "error 15 46",
    // meaning function 15 and code 46.
    void OnRequestFailed() override { lines.push_back("failed"); }
    void OnRequestError(int32_t function, int32_t code) override {
        lines.push_back("error " + std::to_string(function) + " " + std::to_string(code));
    }
    void OnRequestSuccess(int32_t function, const char* data, int32_t length) override {
        // The brackets make an empty payload visible: a success of function 97 without data reads
        // "success 97 []". A null data pointer is replaced by an empty text before the string is
        // built.
        lines.push_back("success " + std::to_string(function) + " [" +
                        std::string(data != nullptr ? data : "", static_cast<size_t>(length)) + "]");
    }
    // The two codes are kept apart from the lines, so clearing the lines in the middle of a test
    // leaves the last code readable.
    void SetErrorCode(int32_t code) override { errorCode = code; }
    void SetErrorFunction(int32_t function) override { errorFunction = function; }
    // Gives an empty string when nothing was reported, so a comparison fails with a readable
    // message instead of reading the back of an empty vector.
    std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
    std::vector<std::string> lines;
    int32_t errorCode = 0;
    int32_t errorFunction = 0;
};

// The time the injected clock returns, in seconds. It is a global so that the clock's lambda needs
// no capture. SetUp puts it back to the same start, and tests move it by adding to it, which makes
// a wait of three minutes cost no real time.
int64_t gSeconds = 1000000;

// The folder comes back without a closing slash; SetUp adds one when it builds its pattern.
std::string TempDir() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr ? dir : "/tmp";
}

// The fixture of every test: a clock the test moves, "oconf.bar" with the
// game's number and version, the saved copy in a folder of the test's own,
// and a recorder in place of the library.
class Kqwt : public ::testing::Test {
protected:
    // Replaces each outside source the transport reads: the clock, the resource file, the saved
    // copy's path and the library that receives reports. They are process-wide settings, so
    // TearDown has to undo them, or the next test would start with them.
    void SetUp() override {
        gSeconds = 1000000;
        SetSocialLibClockForTesting([] { return gSeconds; });
        KQWTConfigStore::Reset();
        oconf_ = "GameVer: 1.3.1e\r\nQPN: 5\r\n";
        // The reader captures the fixture and looks at oconf_ on each call, so a test changes the
        // file by assigning to oconf_ later on. An empty oconf_ is reported as a missing file, not
        // as an empty one.
        KQWTServerConfig::SetResourceReader([this](const char* name, std::string& text) {
            if (std::string(name) != "oconf.bar" || oconf_.empty())
                return false;
            text = oconf_;
            return true;
        });
        char pattern[512];
        snprintf(pattern, sizeof pattern, "%s/kqwtXXXXXX", TempDir().c_str());
        // mkdtemp writes the final name into the pattern itself, so dir_ may be taken from it only
        // after this call has succeeded.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        KQWTServerConfig::SetSavedFilePath(dir_ + "/serverConfig.sav");
        KQWTWebComponent::SetLibrary(&recorder_);
    }
    // The objects go before the hooks they use. Destroying the manager can still hand a cancel
    // text to a component, so the recorder stays connected until the manager is gone. The reader
    // and the recorder belong to this fixture and must be unhooked before it dies, or the global
    // settings would point at a dead object.
    void TearDown() override {
        KQLiveKQSocialLib::destroyInstanceForTesting();
        ClientSNSInterface::destroyInstance();
        KQWTManager::DestroyInstance();
        KQWTWebComponent::SetLibrary(nullptr);
        KQWTServerConfig::SetResourceReader(nullptr);
        KQWTServerConfig::SetSavedFilePath("");
        KQWTConfigStore::Reset();
        SetSocialLibClockForTesting(nullptr);
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_KQLIVE);
        std::remove((dir_ + "/serverConfig.sav").c_str());
        rmdir(dir_.c_str());
    }

    // Configures the store as the fake's configuration would, so that
    // components made afterwards talk to the fake.
    void PointAtFake() {
        // Skips the configuration request by storing its results directly. The values come back in
        // what the fake sees: the QPN 5 as "i|5", the game version as "ver|1.3.1e", and VRPHPVerNo
        // as the version 3 that the sender test reads from Versions().
        KQWTConfigStore::Insert("VirelayURLSSL", server_.BaseUrl() + fake_services::FakeKqwt::kServicePath);
        KQWTConfigStore::Insert("type", "1");
        KQWTConfigStore::Insert("VRPHPVerNo", "3");
        KQWTConfigStore::SetQPN(5);
        KQWTConfigStore::SetGameVersion("1.3.1e");
    }
    // Makes the client accept the fake's certificate by writing it to a file and naming that file
    // as the default, then adds the one account the logins use. An ASSERT that fails here ends
    // only this helper, and fake_ then stays null.
    void StartFake() {
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(server_.WriteCaFile(dir_ + "/ca.pem"));
        kqwebtools::SetDefaultCaFile((dir_ + "/ca.pem").c_str());
        fake_ = std::make_unique<fake_services::FakeKqwt>(server_);
        fake_->AddAccount("ann", "pw");
    }
    // Updates the manager until its queue is answered (real time: the
    // transfer runs on the HTTP library's workers).
    void Pump() {
        KQWTManager* manager = KQWTManager::GetInstance();
        // At most 1000 rounds with a 5 ms sleep, so a stuck transport costs about five seconds and
        // one failure instead of a hung test. The injected clock stands still meanwhile, so the
        // transport's own time-out cannot fire inside this loop.
        for (int i = 0; i < 1000; ++i) {
            manager->Update();
            // Being idle once is not enough, because handling an answer may lead to another send,
            // as with a postponed logout. One more update gives that send its chance; if the
            // manager is busy afterwards, the loop goes on until that request is answered too.
            if (!manager->IsBusy() && manager->GetState() == KQWTManager::kIdle) {
                manager->Update();
                if (!manager->IsBusy())
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the transport never went idle";
    }
    // The text of the newest request the fake received, or an empty string if none arrived. Call
    // it after Pump, since a queued request may not have reached the fake yet.
    std::string LastText() {
        const std::vector<std::string> texts = fake_->Texts();
        return texts.empty() ? std::string() : texts.back();
    }

    Recorder recorder_;
    std::string oconf_;
    std::string dir_;
    // The server is declared before the fake that is built on it. Members are destroyed in reverse
    // order, so the fake goes first and does not outlive the server it refers to.
    fake_services::FakeHttpsServer server_;
    std::unique_ptr<fake_services::FakeKqwt> fake_;
};

// A pop takes the text up to the first separator and removes exactly one separator. From "a||b" it
// takes "a" and leaves "|b", so the next pop gives an empty token: empty fields keep their place
// in an answer.
TEST_F(Kqwt, TokensPopAsTheAnswersSplit) {
    struct Case {
        std::string text;
        std::string token;
        std::string rest;
    } cases[] = {
        {"f|15|r", "f", "15|r"}, {"|a", "", "a"}, {"abc", "abc", ""},
        {"", "", ""},            {"a||b", "a", "|b"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(PopToken(text), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    // Numbers are read from the front of the token: "-12x" gives -12, and "x", which has no
    // digits, gives 0. A caller therefore can't tell a malformed number from a real 0.
    std::string numbers = "-12x|7|x|";
    EXPECT_EQ(PopTokenInt(numbers), -12);
    EXPECT_EQ(PopTokenInt(numbers), 7);
    EXPECT_EQ(PopTokenInt(numbers), 0);
    // A token longer than the cap comes back cut to kTokenCap characters, even when no separator
    // follows it.
    std::string longToken(5000, 'a');
    EXPECT_EQ(PopToken(longToken).size(), kTokenCap);
}

TEST_F(Kqwt, TheFakeUnpacksWhatTheClientPacks) {
    // Lengths 1, 2 and 3 cover each remainder of a division by three, and the thousand bytes of
    // 0xfe have the high bit set, which would show a packer that treats char as signed.
    for (const std::string& text : {std::string("a"), std::string("ab"), std::string("abc"),
                                    std::string("f|15|i|5|u|ann|"), std::string(1000, '\xfe')}) {
        char* packed = String2Blob(text.data(), text.size());
        std::string back;
        ASSERT_TRUE(fake_services::Blob2String(packed, back));
        EXPECT_EQ(back, text);
        // String2Blob hands over an array that the caller owns and has to free with delete[].
        delete[] packed;
    }
    std::string back;
    EXPECT_FALSE(fake_services::Blob2String("ab+c", back));
}

// Compares the complete text of each request, so the order of the fields, the empty ones and the
// closing separator are all fixed. The own information request, for instance, ends in "u|ann"
// without a separator, while the one about bob closes with "n|bob|".
TEST_F(Kqwt, EachSenderWritesTheTextTheServiceReads) {
    StartFake();
    PointAtFake();
    KQWTLogin login;
    KQWTUser user;
    KQWTUserFriend friends;
    KQWTLeaderboard board;
    KQWTMessage message;
    // The name is given to each component directly, because each holds its own copy and only the
    // login component would learn one from an answer. It becomes the "u|ann" part of the requests.
    for (KQWTWebComponent* c : std::initializer_list<KQWTWebComponent*>{&login, &user, &friends, &board, &message})
        c->SetUserName("ann");
    // The sender takes a pointer and a count. Starting at trophies + 2 with a count of 1 gives
    // "t|3|", and the whole array gives "t|1,2,3|".
    const int trophies[] = {1, 2, 3};
    // A board of -1 means that no board is named. For a highscore this drops the "l" field and
    // also changes the function from 110 to 0; for rows the function stays 111 and only the "l"
    // field at the end is missing.
    struct Case {
        const char* name;
        std::function<bool()> send;
        const char* text;
    } cases[] = {
        {"login", [&] { return login.SendLogin("ann", "pw", "", 1, "", "EN", true, ""); },
         "f|15|i|5|u|ann|p|pw|o|1|un|1|n|1|l|EN|kqlive|1|ver|1.3.1e|"},
        {"keep-alive", [&] { return login.SendKeepAlive(); }, "f|16|i|5|u|ann|"},
        {"push", [&] { return login.SendGetAPNSInfo(0); }, "f|83|i|5|u|ann|t|0|"},
        {"register",
         [&] { return login.sendRegister("bob", "pw", "b@x", "FR", true, nullptr, true, nullptr, true); },
         "f|11|i|5|u|bob|p|pw|e|b@x|c|FR|ef|1|o|1|ver|1.3.1e|kqlive|1|"},
        {"logout", [&] { return login.SendLogout(); }, "f|17|i|5|u|ann|"},
        {"highscore", [&] { return board.sendHighscore(900, 2, 1, false); },
         "f|110|i|5|u|ann|l|2|t|1|s|900|"},
        {"highscore without board", [&] { return board.sendHighscore(900, -1, 1, true); },
         "f|0|i|5|u|ann|t|1|s|900|"},
        {"rows", [&] { return board.sendRankGet(-1, 0, 10, 0, false, false); },
         "f|111|i|5|u|ann|p|10|t|0|x|0|c|0|"},
        {"rows of a board", [&] { return board.sendRankGet(4, 0, 10, 0, true, false); },
         "f|111|i|5|u|ann|p|10|t|0|x|0|c|1|l|4|"},
        {"user info", [&] { return user.sendGetUserInfo("bob", false); }, "f|81|i|5|u|ann|n|bob|"},
        {"own info", [&] { return user.sendGetUserInfo(nullptr, false); }, "f|81|i|5|u|ann"},
        {"avatar", [&] { return user.sendGetUserAvatar("12", true); }, "f|70|i|5|u|ann|un|12|"},
        {"picture", [&] { return user.sendGetUserAvatar("D7"); }, "f|101|i|5|u|ann|d|D7|"},
        {"country", [&] { return user.sendGetCountry("ann", nullptr, true); }, "f|53|i|5|u|ann|nf|1|"},
        {"password", [&] { return user.sendRetrievalPassword("ann"); }, "f|52|i|5|u|ann|"},
        {"one trophy", [&] { return user.sendAwardTrophy(trophies + 2, 1); }, "f|85|i|5|u|ann|t|3|"},
        {"trophies", [&] { return user.sendAwardTrophy(trophies, 3); }, "f|85|i|5|u|ann|t|1,2,3|"},
        {"state", [&] { return user.sendSetUserState(3); }, "f|97|i|5|u|ann|a|3|"},
        {"device", [&] { return user.sendAppleUserInfo("m", "dev", false, "EN"); },
         "f|115|i|5|u|Halvorin|d|dev|mac|m|s|full|l|EN|"},
        {"wall", [&] { return user.sendPostOnMyWall("hi"); }, "f|128|i|5|u|ann|m|hi|"},
        {"friends", [&] { return friends.sendGetUserFriends(0, 25, true, false); },
         "f|61|i|5|u|ann|s|0|c|25|hp|1|avt|0|"},
        {"add friend", [&] { return friends.sendAddUserFriend("bob", nullptr, false); },
         "f|59|i|5|u|ann|n|bob|"},
        {"invitation", [&] { return message.SendOnlineMessage("bob", 8, "", "", -1, false); },
         "f|77|i|5|u|ann|t|8|l||o||n|bob|"},
        {"message", [&] { return message.SendOnlineMessage("12", 2, "a", "b", 0, true); },
         "f|77|i|5|u|ann|t|2|l|a|o|b|un|12|level|0|"},
    };
    for (const Case& c : cases) {
        // Ends the test at the first send that is refused, since LastText would otherwise return
        // the previous case's text. The Pump that follows is needed as well: the transport refuses
        // a second request while one is under way.
        ASSERT_TRUE(c.send()) << c.name;
        Pump();
        EXPECT_EQ(LastText(), c.text) << c.name;
        EXPECT_EQ(fake_->Versions().back(), "3") << c.name;
    }
}

// A refused argument is reported at once through the callbacks, with the function that would have
// been sent and a code, and the sender returns false. The fake is not even started here, since
// nothing may reach the network.
TEST_F(Kqwt, SendersRefuseTheirArgumentsWithTheirCodes) {
    PointAtFake();
    KQWTLogin login;
    KQWTUser user;
    KQWTUserFriend friends;
    KQWTMessage message;
    const int one = 1;
    // The order of the cases matters. The trophy cases run while the user component has no name;
    // the first state case then sets one, so the refusals of 1 and 4 are due to the value alone. A
    // name like "a|nn" is refused because its separator would split the field in two.
    struct Case {
        const char* name;
        std::function<bool()> send;
        const char* report;
    } cases[] = {
        {"no user", [&] { return login.SendLogin("", "pw", "", 1, "", "EN", true, ""); }, "error 15 46"},
        {"no password", [&] { return login.SendLogin("ann", "", "", 1, "", "EN", true, ""); }, "error 15 47"},
        {"a separator", [&] { return login.SendLogin("a|nn", "pw", "", 1, "", "EN", true, ""); }, "error 15 -100"},
        {"register", [&] { return login.sendRegister("b", "p", nullptr, "FR", true, nullptr, true, nullptr, true); }, "error 11 -100"},
        {"password", [&] { return user.sendRetrievalPassword(""); }, "error 52 46"},
        {"country", [&] { return user.sendGetCountry(nullptr, nullptr, false); }, "error 54 -100"},
        {"trophies", [&] { return user.sendAwardTrophy(&one, 0); }, "error 85 -100"},
        {"trophies without user", [&] { return user.sendAwardTrophy(&one, 1); }, "error 85 -100"},
        {"state 1", [&] { user.SetUserName("ann"); return user.sendSetUserState(1); }, "error 97 -100"},
        {"state 4", [&] { return user.sendSetUserState(4); }, "error 97 -100"},
        {"device", [&] { return user.sendAppleUserInfo(nullptr, "d", true, "EN"); }, "error 115 98"},
        {"wall", [&] { return user.sendPostOnMyWall(nullptr); }, "error 128 98"},
        {"friends", [&] { return friends.sendGetUserFriends(0, 5, false, false); }, "error 61 -100"},
        {"message 1", [&] { return message.SendOnlineMessage("bob", 1, "a", "b", -1, false); }, "error 77 -100"},
        {"message 2", [&] { return message.SendOnlineMessage("bob", 2, "a", "", -1, false); }, "error 77 -100"},
        {"invitation", [&] { return message.SendOnlineMessage("", 8, "", "", -1, false); }, "error 77 -100"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.send()) << c.name;
        EXPECT_EQ(recorder_.Last(), c.report) << c.name;
    }
    // Refusing must happen before queuing. A request left in the queue would hold up the next
    // sender although its caller was told that it failed.
    EXPECT_EQ(KQWTManager::GetInstance()->QueuedCount(), 0u);
}

// Feeds a whole answer to a component as the manager would.
void Answer(KQWTWebComponent& component, const std::string& text) {
    // OnUpdateResponse gets a string it is free to change, so the caller's text is copied and can
    // still be printed in a failure message.
    std::string answer = text;
    component.OnUpdateResponse(-1, answer, true);
}

// The component acts on the function number inside the answer, not on the one it sent.
// "f|81|r|e|12|" is read as function 81, a reply, an error, code 12. A text that breaks this
// frame, such as one with "q" where "r" belongs, is reported as a plain failure without a
// function.
TEST_F(Kqwt, TheFramingSelectsByTheAnswersOwnFunction) {
    KQWTUser user;
    struct Case {
        const char* answer;
        const char* report;
    } cases[] = {
        {"", "failed"},
        {"404", "failed"},
        {"x|81|r|s|", "failed"},
        {"f|81|q|s|", "failed"},
        {"f|81|r|e|12|", "error 81 12"},
        {"g|52|r|s|", "success 52 []"},
        {"f|53|r|s|k|Norway|", "success 53 []"},
    };
    for (const Case& c : cases) {
        recorder_.lines.clear();
        Answer(user, c.answer);
        EXPECT_EQ(recorder_.Last(), c.report) << c.answer;
    }
    EXPECT_STREQ(user.GetInfoCountry(), "Norway");
    recorder_.lines.clear();
    // Three answers that report nothing at all: a status that is neither "s" nor "e", the bare
    // text 606, and a function this component does not handle. The second half of the test shows
    // what the transport has to do about such silence.
    Answer(user, "f|81|r|x|");
    Answer(user, "606");
    Answer(user, "f|88|r|s|");
    EXPECT_TRUE(recorder_.lines.empty());

    // Through the transport, an answer that finishes nothing would leave
    // the request that sent it running with the transport idle, and every
    // later request of every network behind it: it fails as a broken
    // connection would.
    StartFake();
    PointAtFake();
    // The real library replaces the recorder here, because it is the library that marks the
    // current request of the queue as failed.
    KQWTWebComponent::SetLibrary(KQLiveKQSocialLib::getInstance());
    KQWTUserFriend friends;
    friends.SetUserName("ann");
    for (const char* answer : {"f|17|r|s|", "f|59|r|x|", "606", "f|200|r|s|"}) {
        fake_->SetAnswer(59, answer);
        // The request is put in the queue already running and without an operation, so the queue
        // has nothing to start. The send below plays the part of the operation.
        auto* running = new SNSRequestState(CLIENT_SNS_KQLIVE, nullptr, SNS_REQUEST_TYPE_ADD_FRIEND,
                                            SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
        ClientSNSInterface::getInstance()->appendRequest(running);
        ASSERT_TRUE(friends.sendAddUserFriend("bob", nullptr, false)) << answer;
        Pump();
        EXPECT_EQ(running->m_state, SNS_REQUEST_STATE_ERROR) << answer;
        EXPECT_EQ(running->m_intResult, -2) << answer;
        EXPECT_EQ(running->m_resultString, "KQLiveKQSocialLib:ERROR: Connection failed.") << answer;
        // Takes the finished request off the queue so that the next round's request becomes the
        // current one. The checks come first, because the pointer should not be used once the
        // queue has let go of the request.
        ClientSNSInterface::getInstance()->popCurrentRequest();
    }
    // A request of another network, current while the answer arrives, is
    // not the sender's and is left to its own network.
    fake_->SetAnswer(59, "f|17|r|s|");
    ASSERT_TRUE(friends.sendAddUserFriend("bob", nullptr, false));
    // Appended after the send and before Pump, so this is the current request when the friend
    // answer arrives. Its network differs from the sender's, and that is what must keep it
    // running.
    auto* other = new SNSRequestState(CLIENT_SNS_TEST, nullptr, SNS_REQUEST_TYPE_UID,
                                      SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
    ClientSNSInterface::getInstance()->appendRequest(other);
    Pump();
    EXPECT_EQ(other->m_state, SNS_REQUEST_STATE_RUNNING);
    ClientSNSInterface::getInstance()->popCurrentRequest();
}

// Fields are found by their names. An empty value is kept as empty: in "n||sid|S|" the n is "" and
// sid is still found. The lifetime is converted on reading, so "tke|2" is returned as 120.
TEST_F(Kqwt, LoginAnswersKeepTheirValues) {
    KQWTLogin login;
    Answer(login, "f|15|r|s|u|alice|t|7|un|12|n||sid|S|tke|2|");
    EXPECT_TRUE(login.IsLoggedIn());
    EXPECT_STREQ(login.GetUserName(), "alice");
    EXPECT_EQ(login.GetT(), 7);
    EXPECT_EQ(login.GetUn(), "12");
    EXPECT_EQ(login.GetN(), "");
    EXPECT_EQ(login.GetSid(), "S");
    EXPECT_EQ(login.GetTokenLifetime(), 120);
    EXPECT_EQ(recorder_.Last(), "success 15 []");

    // When a name occurs twice the first value wins, so the user is "a". The status says success,
    // but the answer has no "t", which the shortest accepted login answer in these tests does
    // carry, so the login is reported as error 40 and nobody is logged in.
    KQWTLogin second;
    Answer(second, "f|15|r|s|u|a|u|b|n|x|");
    EXPECT_STREQ(second.GetUserName(), "a");
    EXPECT_FALSE(second.IsLoggedIn());
    EXPECT_EQ(recorder_.Last(), "error 15 40");

    // An error answer may carry more than its code: a registration refused with 48 brings a
    // suggested name, and a login refused with 206 brings two texts, of which the second may be
    // empty.
    Answer(second, "f|11|r|e|48|u|bob2|");
    EXPECT_EQ(second.GetSuggestedUserName(), "bob2");
    EXPECT_EQ(recorder_.Last(), "error 11 48");
    Answer(second, "f|15|r|e|206|one||");
    EXPECT_EQ(second.GetLoginErrorText1(), "one");
    EXPECT_EQ(second.GetLoginErrorText2(), "");
    // This answer has no field names; texts and numbers alternate. "A|3|B|" fills text 0, number 1
    // and text 2, and the missing last number reads as 0.
    Answer(second, "f|83|r|s|A|3|B|");
    EXPECT_EQ(second.GetPushText(0), "A");
    EXPECT_EQ(second.GetPushNumber1(), 3);
    EXPECT_EQ(second.GetPushText(2), "B");
    EXPECT_EQ(second.GetPushNumber3(), 0);
    // The keep-alive's answer renews the value the login left: t was 7 and is now 9.
    Answer(login, "f|16|r|s|x|9|");
    EXPECT_EQ(login.GetT(), 9);
}

// The keep-alive is due only after more than 90 seconds. At 90 exactly Update does nothing; one
// second later it sends. While that request is under way a logout is remembered instead of sent,
// and the user counts as logged in until the logout has really been answered.
TEST_F(Kqwt, KeepAliveAndThePostponedLogoutFollowTheClock) {
    StartFake();
    PointAtFake();
    KQWTLogin login;
    ASSERT_TRUE(login.SendLogin("ann", "pw", "", 1, "", "EN", true, ""));
    Pump();
    ASSERT_TRUE(login.IsLoggedIn());
    gSeconds += 90;
    EXPECT_FALSE(login.Update()) << "90 s exactly is not yet due";
    gSeconds += 1;
    EXPECT_TRUE(login.Update());
    // A logout while the keep-alive is in flight waits for its answer.
    EXPECT_FALSE(login.SendLogout());
    EXPECT_TRUE(login.IsLogoutPostponed());
    EXPECT_TRUE(login.IsLoggedIn());
    // Two rounds, because the logout can be sent only once the keep-alive's answer is in, and then
    // needs an answer of its own. The texts below prove the order: function 16 first, then 17.
    Pump();
    Pump();
    const std::vector<std::string> texts = fake_->Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2], "f|16|i|5|u|ann|");
    EXPECT_EQ(texts.back(), "f|17|i|5|u|ann|");
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_FALSE(login.IsLogoutPostponed());
}

TEST_F(Kqwt, TheTransportReportsHttpErrorsAndGivesUpAfterThreeMinutes) {
    StartFake();
    PointAtFake();
    KQWTUser user;
    user.SetUserName("ann");
    // The fake answers function 52 with HTTP status 404. The transport passes the status on as a
    // text, and since "404" has no frame the component reports a failure.
    fake_->SetStatus(52, 404);
    ASSERT_TRUE(user.sendRetrievalPassword("ann"));
    EXPECT_FALSE(user.sendRetrievalPassword("ann")) << "one request at a time";
    EXPECT_EQ(recorder_.Last(), "failed");
    EXPECT_EQ(recorder_.errorCode, -1);
    // Drops the report of the refused second send, so the "failed" checked after Pump can only
    // come from the answer to the first.
    recorder_.lines.clear();
    Pump();
    EXPECT_EQ(recorder_.Last(), "failed") << "the status delivered as text is not framed";
    fake_->SetAnswer(52, "");
    ASSERT_TRUE(user.sendRetrievalPassword("ann"));
    recorder_.lines.clear();
    Pump();
    EXPECT_EQ(recorder_.Last(), "failed") << "an empty answer";

    fake_->SetSilent(128, true);
    ASSERT_TRUE(user.sendPostOnMyWall("hi"));
    KQWTManager* manager = KQWTManager::GetInstance();
    // Updates until the transfer has really started, 50 times at most, before the clock is moved.
    // The time-out is measured on a running request, so a jump made earlier could pass without
    // effect.
    for (int i = 0; i < 50 && manager->GetState() != KQWTManager::kRunning; ++i)
        manager->Update();
    // The limit is strict: 180 seconds after the start the request still waits, and at 181 it is
    // given up and its function, 128, can be read from the manager.
    gSeconds += 180;
    manager->Update();
    EXPECT_EQ(manager->GetTimedOutFunction(), -1) << "180 s exactly is not enough";
    gSeconds += 1;
    manager->Update();
    EXPECT_EQ(manager->GetTimedOutFunction(), 128);
    EXPECT_EQ(manager->GetRequestNetwork(), 6);
    // The function that timed out is visible for a single update, so whoever wants to react has to
    // look between two updates. After that the manager is free for the next request.
    manager->Update();
    EXPECT_EQ(manager->GetTimedOutFunction(), -1) << "shown for one update only";
    EXPECT_FALSE(manager->IsBusy());
    // The next request runs again.
    recorder_.lines.clear();
    ASSERT_TRUE(user.sendSetUserState(2));
    Pump();
    EXPECT_EQ(recorder_.Last(), "success 97 []");
}

TEST_F(Kqwt, AListenerThatGoesIsAnsweredToNoOne) {
    StartFake();
    PointAtFake();
    auto user = std::make_unique<KQWTUser>();
    user->SetUserName("ann");
    ASSERT_TRUE(user->sendSetUserState(2));
    // The component dies while its request is under way. The transfer still completes, but the
    // manager must no longer call the component, and the recorder must hear nothing.
    user.reset();
    recorder_.lines.clear();
    Pump();
    EXPECT_TRUE(recorder_.lines.empty());
    // A record never answered receives the cancel text at shutdown, which
    // its component ignores.
    KQWTUser other;
    other.SetUserName("ann");
    fake_->SetSilent(97, true);
    ASSERT_TRUE(other.sendSetUserState(3));
    // Here the component outlives the manager: the request is still unanswered when the manager is
    // destroyed, so the component is told of the cancel while it still exists.
    KQWTManager::DestroyInstance();
    EXPECT_TRUE(recorder_.lines.empty());
}

TEST_F(Kqwt, LeaderboardTablesCountTheirRows) {
    KQWTLeaderboard board;
    EXPECT_EQ(board.GetRowCount(), -1);
    EXPECT_EQ(board.GetRank(), KQWTLeaderboard::kUnset);
    // Read as: "y", the own place follows; rank 3; a filler; score 1200; then rows of three
    // fields, here 5, alice and 900. The last field counts although no separator closes it.
    Answer(board, "f|111|r|s|y|3|x|1200|5|alice|900");
    EXPECT_EQ(board.GetRank(), 3);
    EXPECT_EQ(board.GetScore(), 1200);
    ASSERT_EQ(board.GetRowCount(), 1);
    EXPECT_EQ(board.GetRowFirstNumber(0), 5);
    EXPECT_STREQ(board.GetRowName(0), "alice");
    EXPECT_EQ(board.GetRowSecondNumber(0), 900);
    // An index outside the table is answered with a fixed value instead of being read: null for
    // the name, -1 for the first number and kUnset for the second, both below zero and past the
    // end.
    EXPECT_EQ(board.GetRowName(-1), nullptr);
    EXPECT_EQ(board.GetRowFirstNumber(1), -1);
    EXPECT_EQ(board.GetRowSecondNumber(1), KQWTLeaderboard::kUnset);

    // With "n" there is no own place and the rows start at once. Each answer replaces the one
    // before, so the rank of 3 is gone and reads as unset.
    Answer(board, "f|111|r|s|n|1|alice|100|2|bob|90|");
    EXPECT_EQ(board.GetRowCount(), 2);
    EXPECT_STREQ(board.GetRowName(1), "bob");
    EXPECT_EQ(board.GetRank(), KQWTLeaderboard::kUnset);

    // An own rank of -1 means unranked: the rank is unset and, with no rows following, the count
    // goes back to -1, which stands for no table and differs from an empty one.
    Answer(board, "f|111|r|s|y|-1");
    EXPECT_EQ(board.GetRank(), KQWTLeaderboard::kUnset);
    EXPECT_EQ(board.GetRowCount(), -1);
    // The answer to a posted score is read by position, and the rank is its fourth value, 17 here.
    Answer(board, "f|110|r|s|0|0|0|17");
    EXPECT_EQ(board.GetRank(), 17);
    // A marker other than "y" or "n" leaves no table, yet the answer is still reported as a
    // success. Callers have to check the row count as well.
    Answer(board, "f|111|r|s|q|1|2|3|");
    EXPECT_EQ(board.GetRowCount(), -1);
    EXPECT_EQ(recorder_.Last(), "success 111 []");
}

TEST_F(Kqwt, UserAnswersFillTheProfileAvatarsAndPicture) {
    KQWTUser user;
    // An answer without "n" is about the own avatar; one that names a user goes into separate
    // fields and leaves the own avatar as it was. In the first answer no "t" stands before the
    // address, and the address stays null.
    Answer(user, "f|70|r|s|d|X|url|Y|");
    EXPECT_STREQ(user.GetAvatarD(), "X");
    EXPECT_EQ(user.GetAvatarUrl(), nullptr);
    Answer(user, "f|70|r|s|n|bob|d|X|t|T|url|U|");
    EXPECT_STREQ(user.GetSubjectName(), "bob");
    EXPECT_STREQ(user.GetOtherAvatarD(), "X");
    EXPECT_STREQ(user.GetOtherAvatarTime(), "T");
    EXPECT_STREQ(user.GetOtherAvatarUrl(), "U");
    EXPECT_STREQ(user.GetAvatarD(), "X") << "the own avatar stays";

    // The profile's values all have the same name here, so they are told apart by position: the
    // 2nd is the user name, the 5th the country, the 8th the reputation 42, the 10th the last name
    // and the 14th the trophy total 3.
    Answer(user, "f|81|r|s|n|bob|k|v1|k|bobby|k|b@x|k|1|k|NO|k|D|k|T|k|42|k|Bob|k|Stone|k|0|k|1990|k|9|k|3|");
    EXPECT_STREQ(user.GetSubjectName(), "bob");
    EXPECT_STREQ(user.GetInfoValue1(), "v1");
    EXPECT_STREQ(user.GetInfoUserName(), "bobby");
    EXPECT_STREQ(user.GetInfoCountry(), "NO");
    EXPECT_EQ(user.GetInfoReputation(), 42.0);
    EXPECT_STREQ(user.GetInfoLastName(), "Stone");
    EXPECT_FALSE(user.IsInfoFemale());
    EXPECT_EQ(user.GetInfoTotalTrophy(), 3);
    // A shorter answer clears what it does not carry: the address and the trophy total of the
    // previous user must not show up in the profile of this one.
    Answer(user, "f|81|r|s|k|v2|k|ann|");
    EXPECT_STREQ(user.GetInfoValue1(), "v2");
    EXPECT_STREQ(user.GetInfoUserName(), "ann");
    EXPECT_STREQ(user.GetInfoEmail(), "");
    EXPECT_EQ(user.GetInfoTotalTrophy(), 0);

    Answer(user, "f|101|r|s|n|bob|P|");
    EXPECT_EQ(user.GetPicture(), nullptr);
    EXPECT_STREQ(user.GetOtherPicture(), "P");
    // The picture's text is kept as it arrived, with its leading "x"; decoding is left to the
    // backend.
    Answer(user, "f|101|r|s|xQUJD");
    EXPECT_STREQ(user.GetPicture(), "xQUJD");
    recorder_.lines.clear();
    Answer(user, "f|204|r|s|");
    EXPECT_TRUE(recorder_.lines.empty());
}

TEST_F(Kqwt, FriendListsKeepEachEntryAtItsField) {
    KQWTUserFriend friends;
    // Entries are separated by "|" and their parts by "^". The second entry stops after its name,
    // so its country reads as empty and its mark as false, without borrowing parts from the entry
    // before it.
    Answer(friends, "f|61|r|s|x|2|x|11^bob^FR^1.5,2,3^0^1^Halvorin^0^fra^pic^t1^1|12^cyd|");
    ASSERT_EQ(friends.GetFriendCount(), 2);
    EXPECT_STREQ(friends.GetFriendName(0), "bob");
    EXPECT_STREQ(friends.GetFriendLanguage(0), "fr");
    EXPECT_EQ(friends.GetFriendState(0), 1);
    EXPECT_TRUE(friends.IsFriendMarked(0));
    EXPECT_STREQ(friends.GetFriendCountry(1), "");
    EXPECT_FALSE(friends.IsFriendMarked(1));
    EXPECT_EQ(friends.GetFriendState(2), -1);
    EXPECT_EQ(friends.GetFriendName(2), nullptr);

    // The empty first field is not counted, but "cyd" does not move into its place either. Index 0
    // therefore has no name, and index 1 lies past the count of 1 and gives null.
    Answer(friends, "f|61|r|s|x|2|x||12^cyd|");
    EXPECT_EQ(friends.GetFriendCount(), 1);
    EXPECT_EQ(friends.GetFriendName(0), nullptr);
    EXPECT_EQ(friends.GetFriendName(1), nullptr);
    Answer(friends, "f|61|r|s|x|0|x|");
    EXPECT_EQ(friends.GetFriendCount(), 0);
    // A total far beyond the fields present allocates only what is there.
    Answer(friends, "f|61|r|s|x|2000000000|x|1^a|");
    EXPECT_EQ(friends.GetFriendCount(), 1);
    EXPECT_LE(friends.GetFriendTotal(), 2);
}

TEST_F(Kqwt, MessageAnswersKeepTheirTablesAndLists) {
    KQWTMessage message;
    // The number columns start after the name: column 2 of row 0 is 3, and column 1 of row 1 is 5.
    // A missing column or row reads as 0.
    Answer(message, "f|74|r|s|a^1^2^3|b^4^5|");
    EXPECT_EQ(message.GetNumber(0, 2), 3);
    EXPECT_EQ(message.GetNumber(1, 1), 5);
    EXPECT_EQ(message.GetNumber(1, 2), 0);
    EXPECT_EQ(message.GetNumber(5, 0), 0);
    // The answer announces three entries and carries two. The third exists with 0 and empty texts,
    // so a caller may walk the whole announced count. An entry is made of two numbers, four texts
    // and a flag.
    Answer(message, "f|75|r|s|x|3|x|1^2^a^b^c^d^1|3^4^e^f^g^h^0|");
    ASSERT_EQ(message.GetListCount(), 3);
    EXPECT_EQ(message.GetListEntry(0).texts[3], "d");
    EXPECT_TRUE(message.GetListEntry(0).flag);
    EXPECT_EQ(message.GetListEntry(2).first, 0);
    EXPECT_EQ(message.GetListEntry(2).texts[0], "");
    Answer(message, "f|91|r|s|77|");
    EXPECT_EQ(message.GetKeptNumber(), 77);
    Answer(message, "f|77|r|s|");
    EXPECT_EQ(recorder_.Last(), "success 77 []");
}

TEST_F(Kqwt, OconfAndTheSavedCopyReadAsTheirLines) {
    // Only the first colon splits a line, so "GameVer: 1:2" keeps "1:2", and the spaces before the
    // 7 are dropped. A line holding just a carriage return gives a pair with an empty key, whereas
    // a truly empty line ends the reading, which is why "After" is not among the three pairs.
    const auto lines = ReadKQWTKeyValueLines("GameVer: 1:2\r\n\r\nQPN:  7\n\nAfter: x\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, "1:2");
    EXPECT_EQ(lines[1].first, "");
    EXPECT_EQ(lines[2].second, "7");

    // Three numbers separated by dots, with at most one letter after the last. "10.10.10a" passes,
    // while "1.3.100" has too many digits in its last part and "1.3.1ee" a letter too many.
    for (const char* version : {"1.3.1e", "10.10.10a", "1.3.1"})
        EXPECT_TRUE(KQWTServerConfig::IsGameVersionValid(version)) << version;
    for (const char* version : {"1.3", "1.3.100", "a.3.1", "1.3.1ee", ""})
        EXPECT_FALSE(KQWTServerConfig::IsGameVersionValid(version)) << version;

    // Without the file the game number falls back to the default. If the file exists but has no
    // QPN, asking for the configuration fails with -1; a version that does not have the right form
    // fails with -2. Neither case sends anything.
    oconf_.clear();
    KQWTServerConfig missing("https://x", "1.3.1e", 0);
    EXPECT_EQ(missing.GetGameId(), KQWTServerConfig::kDefaultQPN);
    EXPECT_EQ(KQWTServerConfig::GetQPN(), 30277);
    oconf_ = "GameVer: 1.3.1e\n";
    KQWTServerConfig noQpn("https://x", "1.3.1e", 0);
    int32_t result = 0;
    EXPECT_FALSE(noQpn.GetWebConfig(result));
    EXPECT_EQ(result, -1);
    oconf_ = "QPN: 5\n";
    KQWTServerConfig badVersion("https://x", "1.3", 0);
    EXPECT_FALSE(badVersion.GetWebConfig(result));
    EXPECT_EQ(result, -2);
}

TEST_F(Kqwt, TheConfigurationIsSavedAndReadBack) {
    StartFake();
    KQWTServerConfig config(server_.BaseUrl().c_str(), "1.3.1e", 0);
    EXPECT_EQ(config.GetGameId(), 5);
    int32_t result = -9;
    // True covers two cases that the result tells apart: 0 means that the request is on its way,
    // and 1, seen further down, that the configuration is already there and nothing has to be
    // sent.
    ASSERT_TRUE(config.GetWebConfig(result));
    EXPECT_EQ(result, 0);
    Pump();
    EXPECT_EQ(LastText(), "f|1|i|5|v|1.3.1e|");
    EXPECT_EQ(fake_->Versions().back(), "") << "the configuration request carries no version";
    ASSERT_TRUE(KQWTServerConfig::IsServerConfigured());
    EXPECT_EQ(KQWTConfigStore::ServerURL(), server_.BaseUrl() + "/kqwt.php");
    EXPECT_FALSE(KQWTConfigStore::Has("configured"));
    ASSERT_TRUE(config.GetWebConfig(result));
    EXPECT_EQ(result, 1);

    // The saved copy, read by an independent reader.
    const std::string check =
        "/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read().decode(); "
        "L=d.split('\\r\\n'); assert L[0]=='GameVer: 1.3.1e', L; assert L[1]=='QPN: 5', L; "
        "import re; assert re.fullmatch(r'Date: \\d+-\\d+', L[2]), L; "
        "keys=[l.split(': ')[0] for l in L[3:] if l]; assert keys==sorted(keys)==['VRPHPVerNo','VirelayURLSSL','type'], keys\" " +
        dir_ + "/serverConfig.sav";
    EXPECT_EQ(system(check.c_str()), 0);

    // Empties the store, so the values checked next can only come from the saved file. The game
    // version is restored as a key of the store, the QPN is not.
    KQWTConfigStore::Reset();
    KQWTServerConfig again("https://x", "1.3.1e", 0);
    ASSERT_TRUE(again.loadConfigFromLocal());
    EXPECT_EQ(KQWTConfigStore::Get("GameVer"), "1.3.1e");
    EXPECT_FALSE(KQWTConfigStore::Has("QPN"));
    EXPECT_EQ(KQWTConfigStore::Get("VirelayURLSSL"), server_.BaseUrl() + "/kqwt.php");

    // Incomplete answers are refused.
    KQWTConfigStore::Reset();
    // These pairs have neither the VirelayURLSSL nor the type that a complete answer brings. The
    // answer is well formed and still refused with code 40, and the store must not count as
    // configured.
    fake_->SetConfigPairs("VirelayURL|https://x|VRPHPVerNo|3|");
    KQWTServerConfig incomplete(server_.BaseUrl().c_str(), "1.3.1e", 0);
    ASSERT_TRUE(incomplete.GetWebConfig(result));
    recorder_.lines.clear();
    Pump();
    EXPECT_EQ(recorder_.Last(), "error 1 40");
    EXPECT_FALSE(KQWTServerConfig::IsServerConfigured());
}

TEST_F(Kqwt, AConfigurationQueuedBehindARequestStartsAfterIt) {
    StartFake();
    PointAtFake();
    KQWTUser user;
    user.SetUserName("ann");
    ASSERT_TRUE(user.sendSetUserState(2));
    // Unlike the other senders, the configuration request may be queued while another one is
    // running. It has to wait its turn: the fake sees the state request first and the
    // configuration second.
    KQWTServerConfig config(server_.BaseUrl().c_str(), "1.3.1e", 0);
    int32_t result = -9;
    ASSERT_TRUE(config.GetWebConfig(result)) << "sent past the busy flag";
    EXPECT_EQ(result, 0);
    Pump();
    Pump();
    const std::vector<std::string> texts = fake_->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "f|1|i|5|v|1.3.1e|");
    EXPECT_TRUE(KQWTServerConfig::IsServerConfigured());
}

TEST_F(Kqwt, AKeepAliveThatMeetsABusyTransportFailsNothing) {
    StartFake();
    PointAtFake();
    KQWTLogin login;
    ASSERT_TRUE(login.SendLogin("ann", "pw", "", 1, "", "EN", true, ""));
    Pump();
    ASSERT_TRUE(login.IsLoggedIn());
    // Setting the flag by hand imitates a request of another component that occupies the transport
    // at the moment the keep-alive falls due.
    KQWTManager::GetInstance()->SetBusy(true);
    gSeconds += 91;
    recorder_.lines.clear();
    // The keep-alive is skipped without a report, since an error here would be taken for a failure
    // of the request that is really running. The wait starts again, so the component does not
    // retry on each update.
    EXPECT_FALSE(login.Update());
    EXPECT_TRUE(recorder_.lines.empty());
    EXPECT_FALSE(login.IsKeepAliveDue()) << "it waits another 90 s";
    KQWTManager::GetInstance()->SetBusy(false);
}

TEST_F(Kqwt, TheGameVersionComesFromOconf) {
    // The default 1.0.0 is used when the file or the entry is missing. In the last two cases only
    // a carriage return differs: after an empty line the version is not seen, after a line holding
    // "\r" it is.
    struct Case {
        const char* oconf;
        const char* version;
    } cases[] = {
        {"GameVer: 2.1.0\r\n", "2.1.0"},
        {"QPN: 5\n", "1.0.0"},
        {"", "1.0.0"},
        {"GameVer: 1:2\n", "1:2"},
        {"QPN: 5\n\nGameVer: 9.9.9\n", "1.0.0"},
        {"QPN: 5\n\r\nGameVer: 9.9.9\n", "9.9.9"},
    };
    // One library object serves all cases, so the version has to be read anew on each call instead
    // of being remembered from the first.
    KQLiveKQSocialLib lib;
    for (const Case& c : cases) {
        oconf_ = c.oconf;
        EXPECT_EQ(lib.getServerVersionNumber(), c.version) << c.oconf;
    }
}

// ---------------------------------------------------------------- the network through the queue

class KqliveNetwork : public Kqwt {
protected:
    // Builds on the base fixture but takes the recorder out again, so that reports reach the real
    // library. The server must be running before its address is handed on, and the facade is
    // dropped so that its next instance reads the configuration given here. The store is left
    // empty: the service's address has to come from INIT.
    void SetUp() override {
        Kqwt::SetUp();
        KQWTWebComponent::SetLibrary(nullptr);
        StartFake();
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"KQLive":{}}}})";
            return true;
        });
        RegisterKQLiveBackend();
        KQLiveKQSocialLib* lib = KQLiveKQSocialLib::getInstance();
        KQLiveKQSocialLib::setConfigServerBaseUrl(server_.BaseUrl());
        lib->setUserName("ann");
        lib->setPassword("pw");
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    // Updates the facade until a request is done, for at least four seconds before it gives up.
    // The state is copied before the pop, because the queue's own record is not to be used
    // afterwards. After a failure the caller receives an empty state.
    SNSRequestState Finish() {
        for (int i = 0; i < 2000; ++i) {
            if (Facade()->update()) {
                SNSRequestState done = *Facade()->getCurrentRequestState();
                Facade()->popCurrentRequest();
                return done;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "nothing finished";
        return SNSRequestState(0, nullptr, 0, 0, 0);
    }
    // A request the facade has no entry point for, queued as it would be.
    void Queue(int32_t type, void (SNSWrapperBase::*operation)(SNSRequestState&),
               const std::function<void(SNSRequestState&)>& params) {
        // The operation is captured by value, as the queue runs it in a later update when this
        // function has long returned. The parameters are written before the request is appended,
        // so it is complete when the queue first sees it.
        auto* request = new SNSRequestState(
            CLIENT_SNS_KQLIVE, [operation](SNSWrapperBase* b, SNSRequestState& r) { (b->*operation)(r); },
            type, SNS_RESPONSE_TEXT, SNS_REQUEST_STATE_QUEUED);
        params(*request);
        Facade()->appendRequest(request);
    }
    // INIT has to finish before the login, which needs the service's address. The ASSERTs leave
    // only this helper, so a test that calls it goes on even if one of them fails.
    void InitAndLogIn() {
        Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
        const SNSRequestState init = Finish();
        ASSERT_EQ(init.m_state, SNS_REQUEST_STATE_DONE) << init.m_resultString;
        Facade()->login(CLIENT_SNS_KQLIVE);
        const SNSRequestState login = Finish();
        ASSERT_EQ(login.m_state, SNS_REQUEST_STATE_DONE) << login.m_resultString;
    }
};

TEST_F(KqliveNetwork, InitLoginFriendsRowsAndLogout) {
    InitAndLogIn();
    EXPECT_TRUE(KQLiveKQSocialLib::getInstance()->isConfigured());
    EXPECT_EQ(KQLiveKQSocialLib::getInstance()->serviceUserName(), "ann");
    EXPECT_TRUE(Facade()->hasSNSBeenInitialized(CLIENT_SNS_KQLIVE));

    // The start of the page is computed: page 2 with 25 entries a page asks for "s|50|c|25|".
    Facade()->getFriendsData(CLIENT_SNS_KQLIVE, 2, 2, 25, false, 0);
    const SNSRequestState friends = Finish();
    ASSERT_EQ(friends.m_state, SNS_REQUEST_STATE_DONE) << friends.m_resultString;
    EXPECT_EQ(LastText(), "f|61|i|5|u|ann|s|50|c|25|hp|0|avt|1|");
    ASSERT_EQ(friends.m_userData.size(), 2u);
    EXPECT_EQ(friends.m_userData.at("bob").getField("currentGame"), "Halvorin");
    EXPECT_EQ(friends.m_userData.at("cyd").getField("country"), "DE");

    // With 0 in place of 2 as the first argument only the marked friends are returned, so of bob
    // and cyd just bob remains.
    Facade()->getFriendsData(CLIENT_SNS_KQLIVE, 0, 0, 10, false, 0);
    const SNSRequestState marked = Finish();
    ASSERT_EQ(marked.m_userData.size(), 1u);
    EXPECT_EQ(marked.m_userData.count("bob"), 1u);

    // The parameters are read back in the order in which they are written: the board as a text,
    // four numbers and a flag. The board "4" becomes "l|4" and the 10 becomes "p|10" in the
    // request.
    Queue(SNS_REQUEST_TYPE_GET_LEADERBOARD_ROWS, &SNSWrapperBase::getLeaderboardRows,
          [](SNSRequestState& r) {
              r.writeParamCount(6);
              r.writeStringParam("4");
              for (int value : {-3, 10, 0, 0})
                  r.writeIntParam(value);
              r.writeBoolParam(false);
          });
    const SNSRequestState rows = Finish();
    ASSERT_EQ(rows.m_state, SNS_REQUEST_STATE_DONE) << rows.m_resultString;
    EXPECT_EQ(LastText(), "f|111|i|5|u|ann|p|10|t|0|x|0|c|0|l|4|");
    ASSERT_EQ(rows.m_leaderboardRows.size(), 3u);
    EXPECT_EQ(rows.m_leaderboardRows[1].m_userName, "bob");
    EXPECT_EQ(rows.m_leaderboardRows[1].m_score, 1300);
    EXPECT_EQ(rows.m_leaderboardRows[1].m_rank, 2);

    Queue(SNS_REQUEST_TYPE_GET_USER_LEADERBOARD_RANK, &SNSWrapperBase::getUserLeaderboardRank,
          [](SNSRequestState& r) { r.writeParamCount(0); });
    EXPECT_EQ(Finish().m_intResult, 3);

    // The board arrives as a text and has to be a number. "abc" fails with the conversion error,
    // while "0" is a valid board and is sent as "l|0".
    Facade()->postLeaderboardScore(CLIENT_SNS_KQLIVE, "abc", 10, false, 0);
    EXPECT_NE(Finish().m_resultString.find("conversion from string to Int failed"), std::string::npos);
    Facade()->postLeaderboardScore(CLIENT_SNS_KQLIVE, "0", 1250, false, 0);
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(LastText(), "f|110|i|5|u|ann|l|0|t|1|s|1250|");

    Facade()->logout(CLIENT_SNS_KQLIVE);
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(LastText(), "f|17|i|5|u|ann|");
    EXPECT_FALSE(KQLiveKQSocialLib::getInstance()->isLoggedIn());
}

TEST_F(KqliveNetwork, AnAnswerThatFinishesNothingFailsItsRequestAndTheQueueGoesOn) {
    Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    for (const char* answer : {"f|17|r|s|", "606", "f|15|r|x|"}) {
        fake_->SetAnswer(15, answer);
        Facade()->login(CLIENT_SNS_KQLIVE);
        const SNSRequestState login = Finish();
        EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN) << answer;
        EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR) << answer;
        EXPECT_EQ(login.m_intResult, -2) << answer;
        EXPECT_EQ(login.m_resultString, "KQLiveKQSocialLib:ERROR: Connection failed.") << answer;
    }
    // A chain (user information, then the avatar) is not cut by its first
    // answer; its second answer that finishes nothing ends it.
    fake_->SetAnswer(15, "f|15|r|s|u|ann|t|7|n|ann|");
    Facade()->login(CLIENT_SNS_KQLIVE);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    // The first answer is sound, so the chain goes on to ask for the avatar; that answer then
    // carries function 75 instead of 70. The last text seen by the fake shows that the second step
    // was reached before the request failed.
    fake_->SetAnswer(81, "f|81|r|s|k|v|k|bobby|k|b@x|");
    fake_->SetAnswer(70, "f|75|r|s|0|1|x|");
    Facade()->getUserData(CLIENT_SNS_KQLIVE, {"bob"}, false, 0);
    const SNSRequestState data = Finish();
    EXPECT_EQ(data.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(data.m_intResult, -2);
    EXPECT_EQ(LastText(), "f|70|i|5|u|ann|n|bob|");
    // The queue goes on.
    Facade()->getFriendsData(CLIENT_SNS_KQLIVE, 2, 0, 25, false, 0);
    EXPECT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
}

// Counts and separators make no memory of their own: a table keeps the rows
// its request asked for, a list the entries it carries fields for (and no
// more than a list holds), and an answer past 1 MB is not read at all.
TEST_F(KqliveNetwork, HostileTablesAndListsKeepWhatWasAsked) {
    InitAndLogIn();
    auto rows = [this](const std::string& answer) {
        fake_->SetAnswer(111, answer);
        Queue(SNS_REQUEST_TYPE_GET_LEADERBOARD_ROWS, &SNSWrapperBase::getLeaderboardRows,
              [](SNSRequestState& r) {
                  r.writeParamCount(6);
                  r.writeStringParam("4");
                  for (int value : {0, 10, 0, 0})
                      r.writeIntParam(value);
                  r.writeBoolParam(false);
              });
        return Finish();
    };
    // The padding stays just below the cap: 12 characters of frame and 1048512 separators make
    // 1048524 bytes, so the answer is read. The separators alone would give hundreds of thousands
    // of empty rows, but the request asked for 10 and 10 are kept.
    const SNSRequestState flood = rows("f|111|r|s|n|" + std::string((1u << 20) - 64, '|'));
    EXPECT_EQ(flood.m_state, SNS_REQUEST_STATE_DONE) << flood.m_resultString;
    EXPECT_EQ(flood.m_leaderboardRows.size(), 10u);
    const SNSRequestState few = rows("f|111|r|s|n|1|ann|100|2|bob|90|");
    EXPECT_EQ(few.m_leaderboardRows.size(), 2u);
    // The connection itself stops the answer at the cap, rather than
    // taking the library's default of many megabytes before it is dropped.
    struct CapSink final : kqwebtools::LogSink {
        // Counts the log lines that name the cap. Adding the comparison's result adds 1 for a
        // match and 0 otherwise.
        void Write(int, const char* format, va_list arguments) override {
            char line[512];
            std::vsnprintf(line, sizeof line, format, arguments);
            stopped += std::string(line).find("limit of 1048576 bytes") != std::string::npos;
        }
        int stopped = 0;
    } sink;
    kqwebtools::SetLogSink(&sink);
    const SNSRequestState huge = rows("f|111|r|s|n|" + std::string(1u << 20, '|'));
    // The sink is a local object, so it is taken out of the library before the checks and well
    // before it goes out of scope.
    kqwebtools::SetLogSink(nullptr);
    EXPECT_EQ(sink.stopped, 1);
    EXPECT_EQ(huge.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(huge.m_intResult, -2);
    EXPECT_TRUE(huge.m_leaderboardRows.empty());

    // A message answered with another function's list.
    KQLiveKQSocialLib* lib = KQLiveKQSocialLib::getInstance();
    // The announced count is the same huge number in the first two cases. Without separators no
    // entry has fields, so 0 are made; with nothing but separators the list stops at its limit of
    // 4096; a plausible count of 3 is kept as announced.
    struct Case {
        std::string answer;
        int32_t entries;
    } cases[] = {
        {"f|75|r|s|0|99999999|" + std::string((1u << 20) - 64, 'A'), 0},
        {"f|75|r|s|0|99999999|" + std::string((1u << 20) - 64, '|'), 4096},
        {"f|75|r|s|0|3|x|1^2^a^b^c^d^1|3^4^e^f^g^h^0|", 3},
    };
    for (const Case& c : cases) {
        fake_->SetAnswer(77, c.answer);
        Queue(SNS_REQUEST_TYPE_SEND_MESSAGE_TO, &SNSWrapperBase::sendMessageTo,
              [](SNSRequestState& r) {
                  r.writeParamCount(5);
                  r.writeStringParam("hello");
                  r.writeStringListParam({"bob"});
                  r.writeStringParam("body");
                  r.writeBoolParam(false);
                  r.writeIntParam(1);
              });
        const SNSRequestState sent = Finish();
        // The request sent was function 77 and the answer is one of function 75, so the message
        // request fails even though the list was read. The component is then asked directly for
        // what it kept.
        EXPECT_EQ(sent.m_state, SNS_REQUEST_STATE_ERROR) << c.entries;
        ASSERT_NE(lib->messageComponent(), nullptr);
        EXPECT_EQ(lib->messageComponent()->GetListCount(), c.entries);
    }
}

TEST_F(KqliveNetwork, TheBackendRefusesWhatItCannotServe) {
    {
        // A backend used directly, before any INIT, must refuse by itself instead of sending a
        // login without an address.
        KQLiveSNSWrapper backend;
        SNSRequestState early(CLIENT_SNS_KQLIVE, nullptr, SNS_REQUEST_TYPE_LOGIN, SNS_RESPONSE_TEXT,
                              SNS_REQUEST_STATE_RUNNING);
        backend.login(early);
        EXPECT_EQ(early.m_resultString,
                  "KQLiveSNSWrapper ERROR: Server wasn't ever configed successfully!\n");
    }
    Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    // The configuration is there but nobody is logged in, which is a refusal of its own with a
    // different text.
    Facade()->getUserData(CLIENT_SNS_KQLIVE, {"17"}, false, 0);
    EXPECT_EQ(Finish().m_resultString, "KQLiveSNSWrapper ERROR: No user is currently logged in!\n");
    // The wrong password is found out by the service, so the result carries its code, 49. The
    // empty user name further down is refused by the library before anything is sent.
    KQLiveKQSocialLib::getInstance()->setPassword("wrong");
    Facade()->login(CLIENT_SNS_KQLIVE);
    const SNSRequestState refused = Finish();
    EXPECT_EQ(refused.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(refused.m_resultString, "KQLiveKQSocialLib:ERROR: Invalid username or password.");
    EXPECT_EQ(refused.m_intResult, 49);
    KQLiveKQSocialLib::getInstance()->setUserName("");
    Facade()->login(CLIENT_SNS_KQLIVE);
    EXPECT_EQ(Finish().m_resultString, "KQLiveKQSocialLib:ERROR: No username.");

    KQLiveKQSocialLib::getInstance()->setUserName("ann");
    KQLiveKQSocialLib::getInstance()->setPassword("pw");
    Facade()->login(CLIENT_SNS_KQLIVE);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    Facade()->getUserData(CLIENT_SNS_KQLIVE, {"17", "42"}, false, 0);
    EXPECT_NE(Finish().m_resultString.find("only supports one user at a time"), std::string::npos);
    // The names of several users may be asked for at once, unlike their data. The answer maps each
    // id to itself, as "42" to "42" shows.
    Queue(SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, [](SNSRequestState& r) {
        r.writeParamCount(1);
        r.writeStringListParam({"17", "42"});
    });
    const SNSRequestState names = Finish();
    EXPECT_EQ(names.m_stringMap.at("42"), "42");
    EXPECT_EQ(KQLiveSNSWrapper().getAuthToken(), "pw");
}

TEST_F(KqliveNetwork, UserDataRunsAsAChainAndThePictureDecodes) {
    InitAndLogIn();
    // Three prepared answers for one call: the user's information, then the avatar, then the
    // picture. The last text the fake received tells how far the chain went: function 70 without a
    // picture, 101 with one. The "D9" sent in the picture request comes from the avatar's answer.
    fake_->SetAnswer(81, "f|81|r|s|k|v|k|bobby|k|b@x|");
    fake_->SetAnswer(70, "f|70|r|s|n|bob|d|D9|url|https://pic|");
    fake_->SetAnswer(101, "f|101|r|s|xQUJD");
    Facade()->getUserData(CLIENT_SNS_KQLIVE, {"bob"}, false, 0);
    const SNSRequestState plain = Finish();
    ASSERT_EQ(plain.m_state, SNS_REQUEST_STATE_DONE) << plain.m_resultString;
    EXPECT_EQ(LastText(), "f|70|i|5|u|ann|n|bob|");
    EXPECT_FALSE(plain.m_userData.at("bob").m_hasPicture);
    EXPECT_EQ(plain.m_userData.at("bob").getField("username"), "bobby");
    Facade()->getUserData(CLIENT_SNS_KQLIVE, {"bob"}, true, 0);
    const SNSRequestState pictured = Finish();
    ASSERT_EQ(pictured.m_state, SNS_REQUEST_STATE_DONE) << pictured.m_resultString;
    EXPECT_EQ(LastText(), "f|101|i|5|u|ann|d|D9|");
    const SNSUserData& bob = pictured.m_userData.at("bob");
    ASSERT_TRUE(bob.m_hasPicture);
    EXPECT_EQ(bob.m_picture.getLength(), 3u);
}

TEST_F(KqliveNetwork, AnInitThatTimesOutIsServedByTheSavedCopy) {
    // A first run saves the configuration.
    Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
    ASSERT_EQ(Finish().m_state, SNS_REQUEST_STATE_DONE);
    // Imitates a restart of the game: the library, the queue, the transport and the store lose all
    // they hold, and only the file in the test's folder remains.
    KQLiveKQSocialLib::destroyInstanceForTesting();
    ClientSNSInterface::destroyInstance();
    KQWTManager::DestroyInstance();
    KQWTConfigStore::Reset();

    // The second finds the configuration script silent.
    fake_->SetSilent(1, true);
    KQLiveKQSocialLib::setConfigServerBaseUrl(server_.BaseUrl());
    Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
    for (int i = 0; i < 20; ++i)
        Facade()->update();
    // The updates before this line let the request start, so the jump of 181 seconds carries it
    // past the transport's limit of 180. INIT then has to finish from the saved file.
    gSeconds += 181;
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_DONE) << init.m_resultString;
    EXPECT_TRUE(KQLiveKQSocialLib::getInstance()->isConfigured());

    // Without a saved copy the time-out is reported as a failed INIT.
    KQLiveKQSocialLib::destroyInstanceForTesting();
    ClientSNSInterface::destroyInstance();
    KQWTManager::DestroyInstance();
    KQWTConfigStore::Reset();
    std::remove((dir_ + "/serverConfig.sav").c_str());
    KQLiveKQSocialLib::setConfigServerBaseUrl(server_.BaseUrl());
    Facade()->initSNS(CLIENT_SNS_KQLIVE, 0, true);
    for (int i = 0; i < 20; ++i)
        Facade()->update();
    gSeconds += 181;
    const SNSRequestState failed = Finish();
    EXPECT_EQ(failed.m_requestType, SNS_REQUEST_TYPE_INIT);
    EXPECT_EQ(failed.m_resultString,
              "KQLiveKQSocialLib:ERROR: ServerConfig failed! Because: Timeout.");
}

TEST_F(KqliveNetwork, ErrorTextsAndTheAvatarDeadline) {
    EXPECT_EQ(KQLiveKQSocialLib::getErrorString(-7),
              "No error string avaliable, lookup by error code: -7");
    EXPECT_EQ(KQLiveKQSocialLib::getErrorString(16464), "Same account login.");
    InitAndLogIn();
    fake_->SetSilent(70, true);
    Queue(SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
          [](SNSRequestState& r) { r.writeParamCount(0); });
    for (int i = 0; i < 20; ++i)
        Facade()->update();
    // A deadline other than 0 shows that an avatar request is waiting. It has a limit of its own,
    // reached after 15 seconds, long before the transport gives up at 180, and it is cleared once
    // the request has failed.
    EXPECT_NE(KQLiveKQSocialLib::getInstance()->avatarDeadline(), 0u);
    gSeconds += 15;
    const SNSRequestState avatar = Finish();
    EXPECT_EQ(avatar.m_resultString, "KQLiveKQSocialLib:ERROR: Avatar request timed out.");
    EXPECT_EQ(KQLiveKQSocialLib::getInstance()->avatarDeadline(), 0u);
}

TEST_F(KqliveNetwork, MessagesAreCutInvitationsNamedAndKeepAliveFailuresIgnored) {
    InitAndLogIn();
    KQLiveKQSocialLib* lib = KQLiveKQSocialLib::getInstance();
    // Both texts are one step over their limits: 65 characters are cut to 64, and 300 to 256. The
    // message is sent shortened, not refused.
    ASSERT_TRUE(lib->sendMessage("bob", 8, std::string(65, 'a'), std::string(300, 'b')));
    Pump();
    EXPECT_EQ(LastText(), "f|77|i|5|u|ann|t|8|l|" + std::string(64, 'a') + "|o|" +
                              std::string(256, 'b') + "|n|bob|");
    ASSERT_TRUE(lib->sendInvite("bob"));
    Pump();
    EXPECT_EQ(LastText(), "f|77|i|5|u|ann|t|8|l|Marbelune|o|ann has invited you to play.|n|bob|");
    // A direct message carries its two texts in Base64, so "hi" travels as "aGk=" and a separator
    // inside a text could not split the field. The invitation above is sent as plain text.
    ASSERT_TRUE(lib->sendDirectMessage("bob", "hi", "yo"));
    Pump();
    EXPECT_EQ(LastText(), "f|77|i|5|u|ann|t|2|l|aGk=|o|eW8=|n|bob|");

    auto* running = new SNSRequestState(CLIENT_SNS_KQLIVE, nullptr, SNS_REQUEST_TYPE_ADD_FRIEND,
                                        SNS_RESPONSE_TEXT, SNS_REQUEST_STATE_RUNNING);
    Facade()->appendRequest(running);
    // Function 16 is the keep-alive, which runs beside the queue. Its error is remembered as the
    // last code, but the friend request that happens to be current must not fail because of it.
    lib->OnRequestError(16, 27);
    EXPECT_EQ(running->m_state, SNS_REQUEST_STATE_RUNNING);
    EXPECT_EQ(lib->GetErrorCode(), 27);
    lib->OnRequestSuccess(16, nullptr, 0);
    EXPECT_EQ(lib->GetErrorCode(), 27) << "a keep-alive's answer keeps the last failure";
    lib->OnRequestSuccess(15, nullptr, 0);
    EXPECT_EQ(running->m_state, SNS_REQUEST_STATE_RUNNING) << "a login answer outside a LOGIN";
    // Function 59 does belong to the waiting friend request, so the same code 27 now ends it and
    // is copied into its result together with the matching text.
    lib->OnRequestError(59, 27);
    EXPECT_EQ(running->m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(running->m_resultString, "KQLiveKQSocialLib:ERROR: No response from server.");
    EXPECT_EQ(running->m_intResult, 27);
    Facade()->popCurrentRequest();
}

}  // namespace
