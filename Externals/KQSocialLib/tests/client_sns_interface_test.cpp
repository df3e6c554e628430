// The social library's facade over its scripted backend: the INIT report,
// the requests it refuses, the one-at-a-time queue, each request's results,
// and the failures (errors, cancels, the 100-id limit).
#include "KQSocialLib/ClientSNSInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sociallib;

// Each test starts with a new facade, so scripts, queued requests and log-in states do not carry
// over.
class ClientSnsInterface : public ::testing::Test {
protected:
    void SetUp() override { sns = ClientSNSInterface::getInstance(); }
    void TearDown() override { ClientSNSInterface::destroyInstance(); }
    // Runs the queue until the current request is finished; a copy of it,
    // popped.
    SNSRequestState Next(int limit = 10) {
        // The limit keeps a stalled queue from hanging the test: after ten updates without a
        // finished request a default-constructed state comes back, and the caller's checks run on
        // that.
        for (int i = 0; i < limit; ++i) {
            if (sns->update()) {
                // Copied before the pop, because the pointer refers to the queue's head and the
                // pop removes it.
                SNSRequestState done = *sns->getCurrentRequestState();
                sns->popCurrentRequest();
                return done;
            }
        }
        return SNSRequestState();
    }
    // Account "100" with three friends, and a record with two picture bytes for each of the four
    // ids. The script leaves loggedIn at false, so a test that needs an account logs in or sets
    // it.
    static SNSNetworkScript Facebook() {
        SNSNetworkScript script;
        script.uid = "100";
        script.token = "fb-token";
        script.friends = {"1", "2", "3"};
        for (const char* id : {"1", "2", "3", "100"}) {
            SNSUserRecord record;
            record.fields = {{"id", id}, {"name", std::string("User ") + id}, {"picture", "p"}};
            record.hasImage = true;
            record.image = {0xFF, 0xD8};
            script.users[id] = record;
        }
        return script;
    }
    ClientSNSInterface* sns = nullptr;
};

TEST_F(ClientSnsInterface, ANetworkReportsItsInitialisationAndRefusesWhatItCannotTake) {
    sns->logIn(CLIENT_SNS_FACEBOOK);
    EXPECT_EQ(sns->queuedRequests(), 0u) << "an unscripted network is not supported";
    EXPECT_FALSE(sns->handleOpenURL(CLIENT_SNS_FACEBOOK, "fb://x", "app"));

    // Setting a script queues the network's INIT by itself. That is the one request counted below,
    // since the log-in made before INIT has run is dropped.
    sns->setScript(CLIENT_SNS_FACEBOOK, Facebook());
    EXPECT_FALSE(sns->isSNSInitialized(CLIENT_SNS_FACEBOOK));
    sns->logIn(CLIENT_SNS_FACEBOOK);
    EXPECT_EQ(sns->queuedRequests(), 1u) << "refused before the INIT has run";
    const SNSRequestState init = Next();
    EXPECT_EQ(init.requestType, SNS_REQUEST_TYPE_INIT);
    EXPECT_EQ(init.state, SNS_STATE_DONE);
    EXPECT_TRUE(sns->isSNSInitialized(CLIENT_SNS_FACEBOOK));
    EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_FACEBOOK), "") << "no token before the log-in";

    // Of these three the first is queued, the second repeats it, and the third names a network
    // without a script.
    sns->logIn(CLIENT_SNS_FACEBOOK);
    sns->logIn(CLIENT_SNS_FACEBOOK);
    sns->logIn(CLIENT_SNS_GAME_CENTER);
    EXPECT_EQ(sns->queuedRequests(), 1u) << "a duplicate and an unsupported network";
    EXPECT_EQ(Next().state, SNS_STATE_DONE);
    EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_FACEBOOK), "fb-token");
    EXPECT_TRUE(sns->handleOpenURL(CLIENT_SNS_FACEBOOK, "fb://x", "app"));
    EXPECT_FALSE(sns->handleOpenURL(CLIENT_SNS_FACEBOOK, "", "app"));
    EXPECT_FALSE(sns->update()) << "an empty queue has nothing finished";
}

TEST_F(ClientSnsInterface, RequestsAnswerFromTheScriptOneAtATime) {
    SNSNetworkScript script = Facebook();
    script.loggedIn = true;
    script.turns = 3;
    script.gameRequestRecipients = {"2", "3"};
    script.avatars["1"] = {1, 2, 3};
    sns->setScript(CLIENT_SNS_FACEBOOK, script);
    // INIT takes the script's three turns like other requests, so two updates report nothing and
    // the third reports it finished.
    EXPECT_FALSE(sns->update());
    EXPECT_FALSE(sns->update());
    EXPECT_TRUE(sns->update()) << "three updates a request";
    sns->popCurrentRequest();

    sns->getUid(CLIENT_SNS_FACEBOOK);
    // With two friends a page, page 1 holds "1" and "2", which leaves "3" alone on page 2.
    sns->getFriendsData(CLIENT_SNS_FACEBOOK, 2, 2, 2, 0, 0);
    sns->getUserData(CLIENT_SNS_FACEBOOK, {"1", "9"}, 0, 0);
    sns->getUserAvatar(CLIENT_SNS_FACEBOOK, "1");
    // The list passed here is empty; the recipients in the answer come from the script. The photo
    // request after it is queued despite its empty bytes and fails when it runs, so six requests
    // are waiting.
    sns->sendGameRequestToFriends(CLIENT_SNS_FACEBOOK, {}, "UI_PN_BackToGame", "");
    sns->postPhotoToWallWithoutDialog(CLIENT_SNS_FACEBOOK, {}, "");
    EXPECT_EQ(sns->queuedRequests(), 6u);

    EXPECT_EQ(Next().text, "100");
    const SNSRequestState friends = Next();
    EXPECT_EQ(friends.texts, (std::vector<std::string>{"3"})) << "page 2 of two a page";
    ASSERT_EQ(friends.users.count("3"), 1u);
    // The record's name is "User 3", so its first word is "User".
    EXPECT_EQ(friends.users.at("3").FirstWord(), "User");
    const SNSRequestState users = Next();
    ASSERT_EQ(users.users.size(), 1u) << "an unknown id has no record";
    EXPECT_FALSE(users.users.at("1").hasImage) << "flag 0: no picture bytes";
    EXPECT_EQ(Next().bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Next().texts, (std::vector<std::string>{"2", "3"}));
    const SNSRequestState photo = Next();
    EXPECT_EQ(photo.state, SNS_STATE_ERROR) << "no photo bytes";

    sns->getUserData(CLIENT_SNS_FACEBOOK, {"1"}, 1, 0);
    EXPECT_TRUE(Next().users.at("1").hasImage) << "flag 1: the picture's bytes too";
}

TEST_F(ClientSnsInterface, FailuresCarryTheirMessagesAndFlags) {
    SNSNetworkScript script = Facebook();
    script.cancels = {SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_TYPE_GAME_REQUEST};
    script.errors[SNS_REQUEST_TYPE_LOGOUT] = "com.facebook.sdk error 5";
    sns->setScript(CLIENT_SNS_FACEBOOK, script);
    Next();
    // Being logged out does not keep a request from the queue; it fails when its turn comes.
    sns->getUid(CLIENT_SNS_FACEBOOK);
    sns->logIn(CLIENT_SNS_FACEBOOK);
    sns->logOut(CLIENT_SNS_FACEBOOK);
    const SNSRequestState uid = Next();
    EXPECT_EQ(uid.state, SNS_STATE_ERROR) << "not logged in";
    // A cancelled log-in ends in the error state too. The loginCancelled flag is what tells it
    // from other failures.
    const SNSRequestState login = Next();
    EXPECT_EQ(login.state, SNS_STATE_ERROR);
    EXPECT_TRUE(login.loginCancelled);
    EXPECT_EQ(login.errorMessage, "User canceled");
    const SNSRequestState logout = Next();
    // The scripted error text arrives unchanged.
    EXPECT_EQ(logout.errorMessage, "com.facebook.sdk error 5");

    // More than 100 ids are refused at once, without the request's turns.
    script.loggedIn = true;
    script.cancels.clear();
    // With five turns a request, a refusal seen after a single update cannot have waited for them.
    // INIT takes the five turns as well, which fits within the ten updates Next allows.
    script.turns = 5;
    sns->setScript(CLIENT_SNS_GAME_CENTER, script);
    Next();
    // The same id 101 times: the limit counts entries, not distinct ids. Removing one below gives
    // exactly 100, which is accepted.
    std::vector<std::string> ids(101, "1");
    sns->getUserData(CLIENT_SNS_GAME_CENTER, ids, 0, 0);
    EXPECT_TRUE(sns->update());
    EXPECT_EQ(sns->getCurrentRequestState()->state, SNS_STATE_ERROR);
    sns->popCurrentRequest();
    ids.pop_back();
    sns->getUserData(CLIENT_SNS_GAME_CENTER, ids, 0, 0);
    EXPECT_EQ(Next().state, SNS_STATE_DONE) << "100 ids are taken";
}

}  // namespace
