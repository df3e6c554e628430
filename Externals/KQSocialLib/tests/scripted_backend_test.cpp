// The scripted backend the game's tests drive the facade with: a network
// without a registered backend is not supported, answers come after the
// scripted number of updates, friends are paged, pictures go out only when
// asked, and scripted errors and cancels carry their texts and flags.
#include "KQSocialLib/ScriptedSNSWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"

using namespace sociallib;

namespace {

// The configuration lists two networks, but a network also needs a registered backend. Each test
// registers its own script before initSNS, and TearDown removes both networks because the registry
// outlives the facade.
class ScriptedBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            text = R"({"snsConfig":{"iPhone":{"Facebook":{},"GameCenter":{}}}})";
            return true;
        });
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_FACEBOOK);
        UnregisterSNSBackend(CLIENT_SNS_GAME_CENTER);
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    // Runs the queue until its head has finished; a copy of it, popped.
    SNSRequestState Next(int limit = 20) {
        // The limit counts updates, not time. The longest script here takes one update to start
        // and three to answer, so 20 is ample, and a request that never finishes cannot hang the
        // test.
        for (int i = 0; i < limit; ++i)
            if (Facade()->update()) {
                // Copied before the pop, which takes the request the pointer refers to out of the
                // queue.
                SNSRequestState done = *Facade()->getCurrentRequestState();
                Facade()->popCurrentRequest();
                return done;
            }
        // This records a failure without stopping the test; the caller goes on with an empty
        // state.
        ADD_FAILURE() << "nothing finished";
        return SNSRequestState(0, nullptr, 0, 0, 0);
    }
    // The common script: three friends, and a record for each of them as well as for the player's
    // own id 100. The player is not in the friends list. Tests change their copy before
    // registering it.
    static SNSNetworkScript Facebook() {
        SNSNetworkScript script;
        script.uid = "100";
        script.token = "fb-token";
        script.friends = {"1", "2", "3"};
        const uint8_t jpeg[] = {0xFF, 0xD8};
        for (const char* id : {"1", "2", "3", "100"})
            script.users[id] =
                SNSUserData({{"id", id}, {"name", std::string("User ") + id}, {"picture", "p"}},
                            CDynamicMemoryStream(jpeg, sizeof jpeg));
        return script;
    }
};

}  // namespace

TEST_F(ScriptedBackend, InitialisesLogsInAndRefusesWhatItCannotTake) {
    RegisterScriptedSNSBackend(CLIENT_SNS_FACEBOOK, Facebook());
    // Game Center is in the configuration but has no backend, and the refusal arrives as a
    // finished request like any other answer.
    Facade()->initSNS(CLIENT_SNS_GAME_CENTER, 0, true);
    EXPECT_EQ(Next().m_resultString,
              "ERROR: You didn't mark SNS CLIENT_SNS_GAME_CENTER in snsconfig.json as being "
              "supported!\n")
        << "listed in the file but no backend registered";

    Facade()->initSNS(CLIENT_SNS_FACEBOOK, 4, true);
    // The log-in is requested while the INIT is still waiting. It is judged when it is requested,
    // not when its turn comes, so it fails although the INIT ahead of it succeeds. It has to be
    // requested again afterwards.
    Facade()->login(CLIENT_SNS_FACEBOOK);
    EXPECT_EQ(Next().m_requestType, SNS_REQUEST_TYPE_INIT);
    EXPECT_EQ(Next().m_state, SNS_REQUEST_STATE_ERROR) << "refused before the INIT had run";
    // The two questions differ: the first is answered by a completed INIT, the second also needs
    // the log-in. The credential stays empty until then too.
    EXPECT_TRUE(Facade()->hasSNSBeenInitialized(CLIENT_SNS_FACEBOOK));
    EXPECT_FALSE(Facade()->isSNSInitialized(CLIENT_SNS_FACEBOOK)) << "not logged in yet";
    EXPECT_EQ(Facade()->getServerCredential(CLIENT_SNS_FACEBOOK), "");

    // The second request of the same type is refused while the first is waiting, but it still
    // takes a place in the queue and has to be popped like the first.
    Facade()->login(CLIENT_SNS_FACEBOOK);
    Facade()->login(CLIENT_SNS_FACEBOOK);
    EXPECT_EQ(Next().m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(Next().m_resultString, "ERROR: Duplicate request LOGIN for SNS CLIENT_SNS_FACEBOOK");
    EXPECT_TRUE(Facade()->isSNSInitialized(CLIENT_SNS_FACEBOOK));
    EXPECT_EQ(Facade()->getServerCredential(CLIENT_SNS_FACEBOOK), "fb-token");
    EXPECT_FALSE(Facade()->update()) << "an empty queue has nothing finished";
}

TEST_F(ScriptedBackend, RequestsAnswerFromTheScriptAfterItsTurns) {
    SNSNetworkScript script = Facebook();
    script.loggedIn = true;
    // Three turns mean four updates: the first starts the request and the next three count down,
    // so the first three calls return false and the fourth true.
    script.turns = 3;
    script.gameRequestRecipients = {"2", "3"};
    script.avatars["1"] = {1, 2, 3};
    RegisterScriptedSNSBackend(CLIENT_SNS_FACEBOOK, script);
    Facade()->initSNS(CLIENT_SNS_FACEBOOK, 4, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Facade()->update()) << i;
    EXPECT_TRUE(Facade()->update()) << "started, then three updates";
    // The finished INIT stays at the head until it is popped.
    Facade()->popCurrentRequest();

    // All seven requests are queued before any runs, so the answers below also check the order in
    // which they are served.
    Facade()->getUid(CLIENT_SNS_FACEBOOK);
    // Page 2 with two friends a page skips 1 and 2 and leaves only 3.
    Facade()->getFriendsData(CLIENT_SNS_FACEBOOK, FRIEND_ALL, 2, 2, false, 0);
    Facade()->getUserData(CLIENT_SNS_FACEBOOK, {"1", "9"}, false, 0);
    Facade()->getUserAvatar(CLIENT_SNS_FACEBOOK, "1");
    Facade()->getUserAvatar(CLIENT_SNS_FACEBOOK, "2");
    // No recipients are given, so the answer comes from the script's gameRequestRecipients.
    Facade()->sendGameRequestToFriends(CLIENT_SNS_FACEBOOK, {}, "UI_PN_BackToGame", "");
    Facade()->postPhotoToWallWithoutDialog(CLIENT_SNS_FACEBOOK, "caption", "");

    // The game request goes ahead of the requests still waiting.
    EXPECT_EQ(Next().m_stringList, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(Next().m_resultString, "100");
    const SNSRequestState friends = Next();
    EXPECT_EQ(friends.m_stringList, (std::vector<std::string>{"3"})) << "page 2 of two a page";
    ASSERT_EQ(friends.m_userData.count("3"), 1u);
    EXPECT_EQ(friends.m_userData.at("3").getFirstName(), "User");
    const SNSRequestState users = Next();
    ASSERT_EQ(users.m_userData.size(), 1u) << "an unknown id has no record";
    EXPECT_FALSE(users.m_userData.at("1").m_hasPicture) << "no picture unless asked";
    EXPECT_EQ(Next().m_resultStream.bytes(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Next().m_state, SNS_REQUEST_STATE_ERROR) << "no avatar scripted for 2";
    EXPECT_EQ(Next().m_state, SNS_REQUEST_STATE_ERROR) << "no photo bytes";

    // The same request as before with the picture flag on: now the record carries the scripted two
    // bytes.
    Facade()->getUserData(CLIENT_SNS_FACEBOOK, {"1"}, true, 0);
    const SNSRequestState pictured = Next();
    EXPECT_TRUE(pictured.m_userData.at("1").m_hasPicture);
    EXPECT_EQ(pictured.m_userData.at("1").m_picture.bytes(), (std::vector<uint8_t>{0xFF, 0xD8}));
}

TEST_F(ScriptedBackend, FailuresCarryTheirTextsAndFlags) {
    SNSNetworkScript script = Facebook();
    // A type in cancels ends as cancelled by the user, one in errors ends with the given text. The
    // log-in being cancelled also leaves the player logged out, which makes the id request fail
    // later.
    script.cancels = {SNS_REQUEST_TYPE_LOGIN};
    script.errors[SNS_REQUEST_TYPE_LOGOUT] = "com.facebook.sdk error 5";
    RegisterScriptedSNSBackend(CLIENT_SNS_FACEBOOK, script);
    Facade()->initSNS(CLIENT_SNS_FACEBOOK, 4, true);
    // The INIT is run and popped first; the log-in would be refused if it were requested before
    // that.
    Next();
    Facade()->getUid(CLIENT_SNS_FACEBOOK);
    Facade()->login(CLIENT_SNS_FACEBOOK);
    Facade()->logout(CLIENT_SNS_FACEBOOK);
    // Log-in and log-out go ahead of the waiting id request.
    const SNSRequestState login = Next();
    EXPECT_EQ(login.m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_EQ(login.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_TRUE(login.m_cancelled);
    EXPECT_EQ(login.m_resultString, "User canceled");
    const SNSRequestState logout = Next();
    EXPECT_EQ(logout.m_resultString, "com.facebook.sdk error 5");
    const SNSRequestState uid = Next();
    EXPECT_EQ(uid.m_requestType, SNS_REQUEST_TYPE_UID);
    EXPECT_EQ(uid.m_state, SNS_REQUEST_STATE_ERROR) << "not logged in";
    // An ordinary failure leaves the flag unset, so here the flag tells a cancel from an error.
    EXPECT_FALSE(uid.m_cancelled);
}
