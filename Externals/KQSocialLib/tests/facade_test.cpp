/*
 * Tests the facade's configuration loading, its checks on requests and its queue, mostly with a
 * backend that leaves requests running until the test finishes them. A test queues requests, calls
 * update to start the head or to learn that it has finished, reads the result and pops it. The
 * configuration comes from a reader the fixture installs and is loaded once per facade instance,
 * so a case that needs another one destroys the instance first. The last test posts completions
 * from a second thread and checks where they run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KQSocialLib/CannedSNSWrappers.h"
#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/KQWTManager.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/reachability.h"

using namespace sociallib;

namespace {

// A backend that leaves every request running until the test finishes it,
// and records which operations ran.
class HeldBackend : public SNSWrapperBase {
public:
    // Static because the facade creates the backends through a factory and the test never holds
    // one. It points at the running fixture's list and is null between tests.
    static std::vector<std::string>* calls;
    void init(SNSRequestState& request) override {
        // INIT is the operation this backend completes itself. It must also mark the network
        // initialised, because the facade refuses other requests for a network that is not.
        ClientSNSInterface::getInstance()->setSNSInitialized(request.m_network);
        request.m_state = SNS_REQUEST_STATE_DONE;
    }
    void getUid(SNSRequestState& request) override { Hold("getUid", request); }
    void login(SNSRequestState& request) override { Hold("login", request); }
    void logout(SNSRequestState& request) override { Hold("logout", request); }
    void getUserData(SNSRequestState& request) override { Hold("getUserData", request); }
    void sendGameRequestToFriends(SNSRequestState& request) override {
        Hold("sendGameRequestToFriends", request);
    }
    bool isLoggedIn() override { return true; }
    std::string getAuthToken() override { return "token-4"; }

private:
    // Notes the name and leaves the request's state alone, so the request stays running until a
    // test writes a final state into it.
    void Hold(const char* name, SNSRequestState&) {
        if (calls != nullptr)
            calls->push_back(name);
    }
};
std::vector<std::string>* HeldBackend::calls = nullptr;

class SocialFacade : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        RegisterCannedSNSBackends();
        availabilityCalls_ = 0;
        // An entry holds a factory, an optional availability check and an optional receiver for
        // the network's settings. Null for the last two means there is nothing to ask and nothing
        // to pass on.
        RegisterSNSBackend(CLIENT_SNS_FACEBOOK,
                           {[] { return std::make_unique<HeldBackend>(); }, nullptr, nullptr});
        // Asked while the configuration loads, so a test must set gameCenterAvailable_ before
        // that.
        RegisterSNSBackend(CLIENT_SNS_GAME_CENTER, {[] { return std::make_unique<HeldBackend>(); },
                                                    [this] {
                                                        ++availabilityCalls_;
                                                        return gameCenterAvailable_;
                                                    },
                                                    nullptr});
        // Records each setting the loader passes on as "key=value".
        RegisterSNSBackend(CLIENT_SNS_SINA_WEIBO,
                           {[] { return std::make_unique<HeldBackend>(); }, nullptr,
                            [this](const std::string& key, const std::string& value) {
                                sina_.push_back(key + "=" + value);
                            }});
        RegisterSNSBackend(CLIENT_SNS_GAME_API,
                           {[] { return std::make_unique<HeldBackend>(); }, nullptr, nullptr});
        HeldBackend::calls = &calls_;
        SetConfig(
            R"({"snsConfig":{"iPhone":{"Test":{},"Ldap":{},"Facebook":{},"GameCenter":{}}}})");
    }
    void TearDown() override {
        // The facade goes first, while the registry entries and the call list its backends use
        // still exist. The entries are then removed because two of them hold lambdas that point
        // into this fixture.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        for (int32_t network : {4, 5, 10, 11})
            UnregisterSNSBackend(network);
        HeldBackend::calls = nullptr;
        KQWTManager::DestroyInstance();
        // Undoes the offline state that one of the tests sets.
        platform::ResetNetwork();
    }
    // Makes the reader serve this text for "snsconfig.json"; an empty text stands for a missing
    // file. It has no effect on a facade that has already loaded its configuration.
    void SetConfig(const std::string& text) {
        config_ = text;
        ClientSNSInterface::setResourceReader([this](const char* name, std::string& out) {
            if (std::string(name) != "snsconfig.json" || config_.empty())
                return false;
            out = config_;
            return true;
        });
    }
    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }
    // Initialises the networks and pops their INIT requests.
    void Ready(std::initializer_list<int32_t> networks) {
        // All the INITs are queued before any is run, so the loop below pops one finished request
        // for each network. It waits without a limit and relies on init finishing its request.
        for (int32_t network : networks)
            Facade()->initSNS(network, 4, true);
        for (size_t i = 0; i < networks.size(); ++i) {
            while (!Facade()->update()) {
            }
            ASSERT_EQ(Facade()->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_DONE)
                << Facade()->getCurrentRequestState()->m_resultString;
            Facade()->popCurrentRequest();
        }
    }
    // A refused request is finished at once; one the backend answers at
    // once needs a second update.
    std::string Pop() {
        // The second update runs only when the first one reports nothing finished.
        EXPECT_TRUE(Facade()->update() || Facade()->update());
        // Read before the pop, since the text belongs to the head of the queue.
        std::string text = Facade()->getCurrentRequestText();
        EXPECT_TRUE(Facade()->popCurrentRequest());
        return text;
    }

    std::string config_;
    std::vector<std::string> calls_;
    std::vector<std::string> sina_;
    int availabilityCalls_ = 0;
    bool gameCenterAvailable_ = true;
};

}  // namespace

TEST_F(SocialFacade, ConfigurationCases) {
    // The platform number picks the section that is read: 0 is Win32, 1 iPhone and 3 Android.
    // "loaded" is the expected return value, and "supported" lists the network numbers in
    // ascending order, as the scan below finds them.
    struct Case {
        const char* name;
        int32_t platform;
        std::string text;
        bool loaded;
        std::vector<int32_t> supported;
    };
    // Facebook appears twice and must still count as one supported network; the names Steam and
    // Other add nothing. GameAPI counts in the Android section but not in the iPhone one.
    const std::string both = R"("GameAPI":{},"Facebook":{},"Facebook":{},"Steam":{},"Other":{})";
    // An empty section and a missing one differ: the first loads with no networks, the second is a
    // failure. A network with no registered backend is skipped without failing the load, so
    // Twitter drops out and Ldap (3) remains.
    const Case cases[] = {
        {"iPhone", 1, R"({"snsConfig":{"iPhone":{)" + both + "}}}", true, {4}},
        {"Android adds GameAPI", 3, R"({"snsConfig":{"Android":{)" + both + "}}}", true, {4, 11}},
        {"Win32 section", 0, R"({"snsConfig":{"Win32":{"Test":{}}}})", true, {2}},
        {"platform 8 has no section", 8, R"({"snsConfig":{"Win32":{"Test":{}}}})", false, {}},
        {"no snsConfig", 1, R"({"other":{}})", false, {}},
        {"no section", 1, R"({"snsConfig":{"Android":{"Test":{}}}})", false, {}},
        {"not JSON", 1, "{\"snsConfig\":", false, {}},
        {"missing file", 1, "", false, {}},
        {"too deep", 1, std::string(100, '[') + std::string(100, ']'), false, {}},
        {"empty section", 1, R"({"snsConfig":{"iPhone":{}}})", true, {}},
        {"no backend for Twitter",
         1,
         R"({"snsConfig":{"iPhone":{"Twitter":{},"Ldap":{}}}})",
         true,
         {3}},
    };
    for (const Case& c : cases) {
        // The platform is set after the old instance is destroyed, because destroying it also puts
        // the platform back to its default.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setPlatform(c.platform);
        SetConfig(c.text);
        EXPECT_EQ(Facade()->loadConfigAndCreateBackends(), c.loaded) << c.name;
        std::vector<int32_t> supported;
        // Scans all the network numbers, so a network that is supported by mistake fails the
        // comparison too.
        for (int32_t network = 0; network < CLIENT_SNS_COUNT; ++network)
            if (Facade()->isSNSSupported(network)) {
                supported.push_back(network);
                EXPECT_NE(Facade()->getBackend(network), nullptr);
                // Loading creates the backends but initialises none of them; that takes an INIT
                // request.
                EXPECT_FALSE(Facade()->hasSNSBeenInitialized(network));
            }
        EXPECT_EQ(supported, c.supported) << c.name;
    }
}

TEST_F(SocialFacade, AvailabilityAndSinaWeiboSettings) {
    SetConfig(R"({"snsConfig":{"iPhone":{"GameCenter":{},"GameCenter":{},
        "SinaWeibo":{"appID":"key-1","appSecret":""}}}})");
    gameCenterAvailable_ = false;
    ASSERT_TRUE(Facade()->loadConfigAndCreateBackends());
    EXPECT_EQ(availabilityCalls_, 2);  // once for each time the key is met
    EXPECT_FALSE(Facade()->isSNSSupported(5));
    EXPECT_TRUE(Facade()->isSNSSupported(10));
    // The empty appSecret is not passed on.
    EXPECT_EQ(sina_, (std::vector<std::string>{"appID=key-1"}));

    sina_.clear();
    ClientSNSInterface::destroyInstance();
    ClientSNSInterface::setPlatform(3);
    SetConfig(R"({"snsConfig":{"Android":{"SinaWeibo":{"appID":"k","appSecret":"s"}}}})");
    ASSERT_TRUE(Facade()->loadConfigAndCreateBackends());
    // In the Android section the same network is read, but its settings are not passed on.
    EXPECT_TRUE(sina_.empty());
    // This brings back the default platform, which is why the iPhone section is read next without
    // another setPlatform.
    ClientSNSInterface::destroyInstance();
    SetConfig(R"({"snsConfig":{"iPhone":{"SinaWeibo":{"appID":7,"appSecret":"s"}}}})");
    ASSERT_TRUE(Facade()->loadConfigAndCreateBackends());
    // A setting that is not a string is skipped by itself: the number 7 is dropped and the secret
    // still arrives.
    EXPECT_EQ(sina_, (std::vector<std::string>{"appSecret=s"}));
}

TEST_F(SocialFacade, InitRefusals) {
    struct Case {
        const char* name;
        std::string config;
        int32_t network;
        int32_t version;
        std::string text;
    };
    // Copied now because SetConfig overwrites config_ in the cases below.
    const std::string standard = config_;
    // Each refusal becomes a finished request in the queue, with its reason as the text. For
    // Facebook version 1 is refused, while version 2 passes further down.
    const Case cases[] = {
        {"config fails", "", 4, 4, "ERROR: The Initialization from the snsconfig has failed "},
        {"not supported", config_, 7, 4,
         "ERROR: You didn't mark SNS CLIENT_SNS_TWITTER in snsconfig.json as being supported!\n"},
        {"Facebook API 1", config_, 4, 1,
         "Please specify a version for Facebook API supported by the library\n"},
    };
    for (const Case& c : cases) {
        ClientSNSInterface::destroyInstance();
        SetConfig(c.config);
        Facade()->initSNS(c.network, c.version, true);
        EXPECT_EQ(Pop(), c.text) << c.name;
    }
    // A failed load is not repeated: the next INIT finds nothing supported.
    ClientSNSInterface::destroyInstance();
    SetConfig("");
    Facade()->initSNS(4, 4, true);
    Pop();
    SetConfig(standard);
    Facade()->initSNS(4, 4, true);
    EXPECT_EQ(Pop(),
              "ERROR: You didn't mark SNS CLIENT_SNS_FACEBOOK in snsconfig.json as being "
              "supported!\n");

    ClientSNSInterface::destroyInstance();
    SetConfig(standard);
    // The second INIT is queued while the first still waits, so it is refused as a duplicate but
    // takes a place of its own. The first one succeeds with an empty text.
    Facade()->initSNS(4, 2, true);
    Facade()->initSNS(4, 2, true);
    ASSERT_EQ(Facade()->queuedRequestCount(), 2u);
    EXPECT_EQ(Pop(), "");
    EXPECT_EQ(Pop(), "ERROR: Duplicate request INIT for SNS CLIENT_SNS_FACEBOOK");
    EXPECT_TRUE(Facade()->hasSNSBeenInitialized(4));
}

TEST_F(SocialFacade, ValidationOrderAndTexts) {
    // Supported but not initialised.
    Facade()->initSNS(2, 4, true);
    Pop();
    Facade()->getUid(4);
    EXPECT_EQ(Pop(),
              "ERROR: SNS CLIENT_SNS_FACEBOOK was never initialized using initSNS() or "
              "initialization failed function!\n");
    // Twitter is neither supported nor initialised. The text shows that support is checked first.
    Facade()->getUid(7);
    EXPECT_EQ(Pop(),
              "ERROR: You didn't mark SNS CLIENT_SNS_TWITTER in snsconfig.json as being "
              "supported!\n");
    // An INIT that asked for no automatic log-in holds every request but
    // TRIGGER_AUTO_LOGIN.
    Facade()->initSNS(5, 4, false);
    Pop();
    Facade()->getUid(5);
    EXPECT_EQ(Pop(),
              "ERROR: You need to call TriggerAutoLogIn for CLIENT_SNS_GAME_CENTER after initSNS "
              "to allow any request!\n");
    // This request passes the check that held back the UID. The backend does not override the
    // operation, so the base class refuses it once it is started: the first update starts it and
    // the one in Pop reports it.
    Facade()->TriggerAutoLogIn(5);
    EXPECT_FALSE(Facade()->update());
    EXPECT_EQ(Pop(),
              "ERROR: CLIENT_SNS_GAME_CENTER does not support request or it hasn't been "
              "implemented yet: TRIGGER_AUTO_LOGIN!\n");
    Ready({4});
    Facade()->getUid(4);
    Facade()->getUid(4);
    // Unlike the second UID, a second user-data request with other ids is accepted, so all four
    // are in the queue and two are left after the pops.
    Facade()->getUserData(4, {"a"}, false, 0);
    Facade()->getUserData(4, {"b"}, false, 0);
    ASSERT_EQ(Facade()->queuedRequestCount(), 4u);
    // One update starts the head alone, so a single call is recorded.
    Facade()->update();
    EXPECT_EQ(calls_, (std::vector<std::string>{"getUid"}));
    // The duplicate went in behind, failed, and waits its turn.
    Facade()->getCurrentRequestState()->m_state = SNS_REQUEST_STATE_DONE;
    Pop();
    EXPECT_EQ(Pop(), "ERROR: Duplicate request UID for SNS CLIENT_SNS_FACEBOOK");
    EXPECT_EQ(Facade()->queuedRequestCount(), 2u);
}

TEST_F(SocialFacade, PriorityInsertion) {
    Ready({4});
    Facade()->getUid(4);
    Facade()->update();  // the UID runs and holds the head
    Facade()->getUserData(4, {"a"}, false, 0);
    Facade()->getUserData(4, {"b"}, false, 0);
    // Step by step, by request type: the queue is 2, 8, 8 and the game request makes it 2, 48, 8,
    // 8. LOGIN (20) goes in behind the running UID, the repeated LOGIN is refused and put at the
    // end, LOGOUT (21) follows the first LOGIN, and the second game request lands behind the
    // first.
    Facade()->sendGameRequestToFriends(4, {"r"}, "m", "");
    Facade()->login(4);
    Facade()->login(4);
    Facade()->logout(4);
    Facade()->sendGameRequestToFriends(4, {"r"}, "m", "");
    std::vector<int32_t> types;
    // The requests are finished by hand and popped without update, so the types come out in pure
    // queue order and no backend runs in between.
    for (int i = 0; i < 8; ++i) {
        SNSRequestState* head = Facade()->getCurrentRequestState();
        ASSERT_NE(head, nullptr);
        types.push_back(head->m_requestType);
        // The refused LOGIN already carries its error state, which is left as it is; a failed
        // request can be popped just like a done one.
        if (head->m_state != SNS_REQUEST_STATE_ERROR)
            head->m_state = SNS_REQUEST_STATE_DONE;
        ASSERT_TRUE(Facade()->popCurrentRequest());
    }
    // UID kept its place; LOGIN and LOGOUT came before the game requests,
    // which came before the user data; the refused LOGIN was appended.
    EXPECT_EQ(types, (std::vector<int32_t>{2, 20, 21, 48, 48, 8, 8, 20}));
}

TEST_F(SocialFacade, RunningHeadAndBusyTransportBlockTheQueue) {
    Ready({4, 2});
    Facade()->getUid(4);
    Facade()->getUid(2);
    // The Test network would answer at once, but its request waits because the running head
    // belongs to Facebook. One queue serves all networks.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Facade()->update());
    EXPECT_EQ(Facade()->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_RUNNING);
    Facade()->removeQueuedRequests(SNS_REQUEST_TYPE_UID, 4);  // a running head stays
    EXPECT_EQ(Facade()->queuedRequestCount(), 2u);
    // A running head cannot be popped; it needs a final state first.
    EXPECT_FALSE(Facade()->popCurrentRequest());
    Facade()->getCurrentRequestState()->m_state = SNS_REQUEST_STATE_DONE;
    EXPECT_TRUE(Facade()->popCurrentRequest());
    // While the transport is busy, update does not start the head, which stays queued. Once it is
    // free, one update starts the request and the next reports it.
    KQWTManager::GetInstance()->SetBusy(true);
    EXPECT_FALSE(Facade()->update());
    EXPECT_EQ(Facade()->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_QUEUED);
    KQWTManager::GetInstance()->SetBusy(false);
    EXPECT_FALSE(Facade()->update());
    EXPECT_EQ(Pop(), "TesterMan");
    // An empty queue is no error: update and pop return false, the head is null and the text is
    // empty.
    EXPECT_FALSE(Facade()->update());
    EXPECT_FALSE(Facade()->popCurrentRequest());
    EXPECT_EQ(Facade()->getCurrentRequestState(), nullptr);
    EXPECT_EQ(Facade()->getCurrentRequestText(), "");
}

TEST_F(SocialFacade, UserDataCapAndHelpers) {
    Ready({4});
    // One id above the limit and exactly at it. The first request is refused without reaching the
    // backend and is finished at the first update.
    Facade()->getUserData(4, std::vector<std::string>(101, "id"), false, 0);
    Facade()->getUserData(4, std::vector<std::string>(100, "id"), true, 0);
    EXPECT_TRUE(Facade()->update());
    SNSRequestState* refused = Facade()->getCurrentRequestState();
    EXPECT_EQ(refused->m_state, SNS_REQUEST_STATE_ERROR);
    // Finding the text at position 0 means the message starts with it; the rest is left open.
    EXPECT_EQ(refused->m_resultString.rfind("ClientSNSInterface ERROR: Because getUserData", 0),
              0u);
    Facade()->popCurrentRequest();
    EXPECT_FALSE(Facade()->update());
    SNSRequestState* accepted = Facade()->getCurrentRequestState();
    EXPECT_EQ(accepted->m_state, SNS_REQUEST_STATE_RUNNING);
    // The third argument of getUserData travels to the backend in this flag.
    EXPECT_TRUE(accepted->m_boolValue);
    EXPECT_EQ(accepted->m_responseKind, SNS_RESPONSE_USER_DATA);

    // Helpers of the backends.
    Facade()->login(4);
    // Finds the LOGIN while the user-data request is still the head, as the next check shows.
    EXPECT_EQ(Facade()->getCurrentLoginRequestState(4)->m_requestType, SNS_REQUEST_TYPE_LOGIN);
    EXPECT_TRUE(Facade()->isCurrentRequest(4, SNS_REQUEST_TYPE_USER_DATA));
    // These two requests are handed to the queue and not deleted here.
    auto* front = new SNSRequestState(4, nullptr, SNS_REQUEST_TYPE_NAME, 1, 0);
    Facade()->pushRequestFront(front);
    EXPECT_EQ(Facade()->getCurrentRequestState(), front);
    auto* second = new SNSRequestState(4, nullptr, SNS_REQUEST_TYPE_APP_ID, 1, 0);
    Facade()->insertRequestAfterHead(second);
    // Marking the head done makes the next query move past it to the request inserted behind it,
    // which comes ahead of the user data and the LOGIN.
    front->m_isDone = true;
    EXPECT_EQ(Facade()->getCurrentRequestState(), second);

    EXPECT_EQ(Facade()->getServerCredential(4), "token-4");
    platform::NetworkState offline;
    // No flags means no connection. The network then reports as not initialised and gives no
    // credential, although its INIT succeeded earlier.
    offline.flags = 0;
    platform::SetNetwork(offline);
    EXPECT_FALSE(Facade()->isSNSInitialized(4));
    EXPECT_EQ(Facade()->getServerCredential(4), "");
    EXPECT_EQ(Facade()->getServerCredential(5), "");

    // The permission depends on the network and the request type together: type 6 needs the
    // friends permission on Facebook (4) and none on Game Center (5).
    EXPECT_EQ(Facade()->getPermissionForRequest(4, 6), SNS_PERMISSION_USER_FRIENDS);
    EXPECT_EQ(Facade()->getPermissionForRequest(4, 18), SNS_PERMISSION_USER_LIKES);
    EXPECT_EQ(Facade()->getPermissionForRequest(4, 66), SNS_PERMISSION_PUBLISH_ACTIONS);
    EXPECT_EQ(Facade()->getPermissionForRequest(11, 4), SNS_PERMISSION_GAME_API);
    EXPECT_EQ(Facade()->getPermissionForRequest(5, 6), SNS_PERMISSION_NONE);
}

TEST_F(SocialFacade, HandleOpenUrlLoadsTheConfigurationOnlyForAUrl) {
    // An empty URL is turned away before the configuration is loaded, so Facebook is still
    // unsupported afterwards.
    EXPECT_FALSE(Facade()->handleOpenURL(4, "", "app"));
    EXPECT_FALSE(Facade()->isSNSSupported(4));
    EXPECT_FALSE(Facade()->handleOpenURL(4, "fb://x", "app"));  // the held backend says no
    EXPECT_TRUE(Facade()->isSNSSupported(4));
}

TEST_F(SocialFacade, CompletionsFromOtherThreadsRunOnTheUpdatingThread) {
    Ready({4});
    Facade()->getUid(4);
    Facade()->update();
    // Read here on the updating thread, so the worker needs just the number and never touches the
    // request itself.
    const int32_t id = Facade()->getCurrentRequestState()->m_requestId;
    const std::thread::id main = std::this_thread::get_id();
    // 0 means not run yet, 1 the updating thread, 2 the worker, and 3 the completion whose request
    // does not exist. Atomic, because a completion run on the worker would write it while the loop
    // below reads it.
    std::atomic<int> ranOn{0};
    std::thread worker([&] {
        // No request has this id, so the completion must be dropped without being run.
        Facade()->postCompletion(id + 1000, [&](SNSRequestState&) { ranOn = 3; });  // gone
        Facade()->postCompletion(id, [&](SNSRequestState& request) {
            ranOn = std::this_thread::get_id() == main ? 1 : 2;
            request.m_resultString = "uid-4";
            request.m_state = SNS_REQUEST_STATE_DONE;
        });
    });
    // The facade's queries stay usable while the worker posts.
    while (ranOn == 0) {
        // The completion runs inside update, so the loop ends only after it has been delivered.
        // This also keeps the variables it holds by reference alive until then.
        Facade()->update();
        Facade()->isSNSSupported(4);
    }
    worker.join();
    EXPECT_EQ(ranOn, 1);
    // The completion wrote both the text and the final state, so the request now pops like one its
    // backend finished.
    EXPECT_EQ(Pop(), "uid-4");
}
