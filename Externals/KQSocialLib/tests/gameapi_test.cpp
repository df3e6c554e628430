// The Game API network: refused at INIT so the core never lets another of
// its requests through, its operations' refusals when called directly, and
// the failed Facebook log-in the user left by switching away.
#include "KQSocialLib/GameAPISNSWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"

using namespace sociallib;

namespace {

// The fixture gives each test a fresh ClientSNSInterface that reads a fixed configuration text and
// knows the Game API backend. A test either queues a request through Facade() and collects its end
// with Finish(), or calls a GameAPISNSWrapper of its own directly, so the core's checks and the
// backend's answers can be told apart.
class GameAPI : public ::testing::Test {
protected:
    // The old instance goes first, so the one Facade() hands out next carries no requests or
    // start-up state from an earlier test.
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            // The reader ignores the name it is asked for and returns true, so the core gets this
            // text for whatever it reads. GameAPI is listed under both platforms, Test under
            // iPhone alone.
            text = R"({"snsConfig":{"iPhone":{"GameAPI":{},"Test":{}},"Android":{"GameAPI":{}}}})";
            return true;
        });
        RegisterGameAPIBackend();
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        // The platform is kept outside the instance and survives destroyInstance(). One test sets
        // it to 3, so it has to go back to 1 here or later tests would start on the wrong
        // platform.
        ClientSNSInterface::setPlatform(1);
        UnregisterSNSBackend(CLIENT_SNS_GAME_API);
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    // Turns the facade up to 20 times until update() reports that the head request has ended.
    SNSRequestState Finish() {
        for (int i = 0; i < 20; ++i)
            if (Facade()->update()) {
                // Copied before the pop, because the pointer refers to the request that the pop
                // takes off the queue.
                SNSRequestState done = *Facade()->getCurrentRequestState();
                Facade()->popCurrentRequest();
                return done;
            }
        // ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
        // result. The test goes on with the dummy state below.
        ADD_FAILURE() << "nothing finished";
        return SNSRequestState(0, nullptr, 0, 0, 0);
    }
};

TEST_F(GameAPI, InitIsRefusedAndTheCoreRefusesWhatFollows) {
    // The configuration serves the network only on the platform of its own.
    Facade()->initSNS(CLIENT_SNS_GAME_API, 0, true);
    EXPECT_NE(Finish().m_resultString.find("in snsconfig.json as being supported"),
              std::string::npos);
    // The platform changes between two instances, so the second INIT is judged from scratch and
    // not on top of the refused one.
    ClientSNSInterface::destroyInstance();
    ClientSNSInterface::setPlatform(3);
    Facade()->initSNS(CLIENT_SNS_GAME_API, 0, true);
    const SNSRequestState init = Finish();
    EXPECT_EQ(init.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(init.m_resultString, "ERROR: CLIENT_SNS_GAME_API does not support request or it "
                                   "hasn't been implemented yet: INIT!\n");
    // The refused INIT leaves the network uninitialised, and that is what stops the getUid() that
    // follows.
    EXPECT_FALSE(Facade()->hasSNSBeenInitialized(CLIENT_SNS_GAME_API));
    Facade()->getUid(CLIENT_SNS_GAME_API);
    const SNSRequestState uid = Finish();
    EXPECT_EQ(uid.m_state, SNS_REQUEST_STATE_ERROR);
    // The missing phrase is the point of this check: the backend words its refusals with "does not
    // support", so another text shows that the core answered by itself.
    EXPECT_EQ(uid.m_resultString.find("does not support"), std::string::npos) << uid.m_resultString;
}

// Calls the operations on a bare backend, past the core's initialisation check, to see the three
// kinds of answer: not supported, not logged in, and done with nothing to tell.
TEST_F(GameAPI, EachOperationRefusesAsItsKindSays) {
    GameAPISNSWrapper backend;
    struct Case {
        const char* name;
        int32_t type;
        // A pointer to a member of the base class. Calling it on the derived backend still
        // dispatches virtually, so an override in GameAPISNSWrapper is what runs.
        void (SNSWrapperBase::*operation)(SNSRequestState&);
        int32_t state;
        const char* text;
    };
    const std::string unsupported = "does not support request";
    const std::string notLoggedIn = "ERROR: User is not logged into CLIENT_SNS_GAME_API SNS";
    const std::vector<Case> cases = {
        {"name", SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, SNS_REQUEST_STATE_ERROR,
         "does not support request"},
        {"avatar", SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, SNS_REQUEST_STATE_ERROR,
         "does not support request"},
        {"app id", SNS_REQUEST_TYPE_APP_ID, &SNSWrapperBase::getAppid, SNS_REQUEST_STATE_ERROR,
         "does not support request"},
        {"permission", SNS_REQUEST_TYPE_HAS_PERMISSION, &SNSWrapperBase::hasPermission,
         SNS_REQUEST_STATE_ERROR, "does not support request"},
        {"achievement", SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement,
         SNS_REQUEST_STATE_ERROR, "ERROR: User is not logged into CLIENT_SNS_GAME_API SNS"},
        {"score", SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE, &SNSWrapperBase::postLeaderboardScore,
         SNS_REQUEST_STATE_ERROR, "ERROR: User is not logged into CLIENT_SNS_GAME_API SNS"},
        {"country", SNS_REQUEST_TYPE_GET_COUNTRY, &SNSWrapperBase::getCountry,
         SNS_REQUEST_STATE_DONE, ""},
    };
    for (const Case& c : cases) {
        // The request carries no operation and is already RUNNING, because the test makes the call
        // that the core would otherwise make.
        SNSRequestState request(CLIENT_SNS_GAME_API, nullptr, c.type, SNS_RESPONSE_NONE,
                                SNS_REQUEST_STATE_RUNNING);
        request.writeParamCount(2);
        request.writeIntParam(1);
        request.writeIntParam(2);
        (backend.*c.operation)(request);
        EXPECT_EQ(request.m_state, c.state) << c.name;
        // An empty text is found at position 0 of any string, so for the country case only the
        // state above is really checked.
        EXPECT_NE(request.m_resultString.find(c.text), std::string::npos)
            << c.name << ": " << request.m_resultString;
    }
    EXPECT_FALSE(backend.isLoggedIn());
    EXPECT_EQ(backend.getAccessToken(), "");
    EXPECT_EQ(backend.getAuthToken(), "");
}

TEST_F(GameAPI, AnUnfinishedFacebookLogInFailsWhenTheGameComesBack) {
    GameAPISNSWrapper backend;
    struct Case {
        int32_t network;
        int32_t type;
        int32_t state;
        bool failed;
    };
    // The first row alone meets all three conditions: Facebook, a log-in, still running. Each
    // later row changes one of them, in turn the state, the type and the network, and must be left
    // untouched.
    for (const Case& c : std::vector<Case>{
             {CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_STATE_RUNNING, true},
             {CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_STATE_DONE, false},
             {CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_UID, SNS_REQUEST_STATE_RUNNING, false},
             {CLIENT_SNS_TEST, SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_STATE_RUNNING, false}}) {
        // A new instance per row makes the appended request the only one in the queue.
        ClientSNSInterface::destroyInstance();
        auto* request = new SNSRequestState(c.network, nullptr, c.type, SNS_RESPONSE_NONE, c.state);
        Facade()->appendRequest(request);
        // The backend is not handed the request; it has to find it through the shared
        // ClientSNSInterface. Nothing is popped, so the pointer can still be read afterwards.
        backend.onApplicationDidBecomeActive();
        EXPECT_EQ(request->m_state, c.failed ? SNS_REQUEST_STATE_ERROR : c.state);
        EXPECT_EQ(request->m_resultString,
                  c.failed ? "Facebook iOS SNS ERROR: User bypassed login with multi-tasking.\n"
                           : "");
    }
}

}  // namespace
