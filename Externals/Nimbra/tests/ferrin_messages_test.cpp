// The messaging interface against the stateful messages fake: the inbox's
// data-centre messages (only the service's own, on the secured transport,
// move the client), the list forms' parser status, the sends' payload,
// fields and credentials, endpoints and lists, and answers that go wrong.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_messages.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kFerrinClientId = "1234:game:1.0";
constexpr const char* kDevice = "iphone:device";

class FerrinMessagesTest : public FakeClientSuite<FerrinMessagesTest> {
protected:
    static void SetUpTestSuite() { StartFake("ferrin_messages_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("ferrin-messages");
        AnswerConfig(kFerrinClientId, {"auth", "message"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        messages_ = std::make_unique<fake_services::FakeMessages>(*server_, &FakeTokenOwner);
        StartClient(kFerrinClientId);
    }
    void TearDown() override {
        StopClient();
        messages_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    std::vector<RecordedRequest> Sent(const std::string& method, const std::string& prefix) {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.method == method && request.path.rfind(prefix, 0) == 0)
                out.push_back(request);
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    static std::vector<std::string> Bodies(const NimbraRequest& request) {
        std::vector<NimbraResponse> list;
        request.GetResponseList(&list);
        std::vector<std::string> out;
        for (const NimbraResponse& message : list)
            out.push_back(message.value["body"].asString());
        return out;
    }
    static std::string SelectedDataCenter() {
        DataCenterEntry entry;
        return ReadSelectedDataCenter(&entry) == 1 ? entry.name : std::string();
    }
    Nimbra_Ferrin& Messages() { return client_->Messages(); }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeMessages> messages_;
};

constexpr const char* kSwitchToFr =
    R"({"type": "gift", "gift_type": "alter_DC", "action": "switch", "dataCenterName": "FR", "body": "dc"})";

TEST_F(FerrinMessagesTest, OnlyTheServicesSecuredMessagesMoveTheDataCentre) {
    const struct {
        const char* name;
        const char* transport;  // where the switch lies
        int32_t readFrom;
        const char* switchMessage;
        bool deleteFlag;
        std::vector<std::string> handedBack;
        const char* selected;
        size_t deletions;
    } cases[] = {
        {"secured, kept on the server", "secured", 3, kSwitchToFr, false, {"a", "b"}, "FR", 1},
        {"secured, deleted by the read", "secured", 3, kSwitchToFr, true, {"a", "b"}, "FR", 0},
        // Any player can write to the inbox: its data-centre messages are
        // messages like any other.
        {"inbox", "inbox", 2, kSwitchToFr, false, {"dc", "a", "b"}, "", 0},
        {"secured with a sender",
         "secured",
         3,
         R"({"type": "gift", "gift_type": "alter_DC", "action": "switch", "dataCenterName": "FR",
             "body": "dc", "from": "facebook:mallory"})",
         false,
         {"dc", "a", "b"},
         "",
         0},
        {"secured without an id", "secured", 3, nullptr, false, {"a", "b"}, "FR", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeychainStore::GetInstance().RemoveDefault("SELECTED_DC");
        std::string id;
        if (c.switchMessage != nullptr)
            id = messages_->Deliver(kDevice, c.transport, c.switchMessage);
        messages_->Deliver(kDevice, c.transport, R"({"body": "a", "from": "facebook:bob"})");
        messages_->Deliver(kDevice, c.transport, R"({"body": "b", "from": "facebook:bob"})");
        std::string retrieve = std::string(R"({"accountType": 20, "transport": )") +
                               std::to_string(c.readFrom) +
                               (c.deleteFlag ? R"(, "delete": true})" : "}");
        if (c.switchMessage == nullptr) {
            // A switch whose "id" is no text cannot be deleted.
            Route route;
            route.method = "GET";
            route.path = "/messages/secured/me";
            route.body = R"([{"type": "gift", "gift_type": "alter_DC", "action": "switch",
                             "dataCenterName": "FR", "id": 7}, {"body": "a"}, {"body": "b"}])";
            server_->AddRoute(route);
        }
        server_->ClearRequests();
        NimbraRequest request = RequestWith(3505, retrieve.c_str());
        EXPECT_EQ(Messages().RunRequest(request), 0);
        EXPECT_EQ(request.GetResponseCode(), 0);
        EXPECT_EQ(Bodies(request), c.handedBack);
        EXPECT_EQ(SelectedDataCenter(), c.selected);
        const std::vector<RecordedRequest> deletions = Sent("DELETE", "/messages/");
        ASSERT_EQ(deletions.size(), c.deletions);
        if (c.deletions == 1) {
            EXPECT_EQ(deletions[0].path, "/messages/secured/me/" + id);
            EXPECT_EQ(messages_->Inbox(kDevice, c.transport).find("alter_DC"), std::string::npos);
        }
        server_->ClearRoutes();
        accounts_->Install();
        messages_->Install();
        // Emptied for the next case.
        NimbraRequest drain =
            RequestWith(3505, (std::string(R"({"accountType": 20, "delete": true, "transport": )") +
                               std::to_string(c.readFrom) + "}")
                                  .c_str());
        Messages().RunRequest(drain);
    }
}

TEST_F(FerrinMessagesTest, TheArgumentFormHandsBackEveryMessage) {
    messages_->Deliver(kDevice, "secured", kSwitchToFr);
    messages_->Deliver(kDevice, "secured", R"({"body": "a"})");
    std::vector<NimbraResponse> list;
    EXPECT_EQ(Messages().RetrieveMessages(20, 3, &list, false, false, {}, nullptr), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].value["gift_type"].asString(), "alter_DC");
    EXPECT_EQ(list[0].messageType, 1);
    EXPECT_EQ(SelectedDataCenter(), "");
    EXPECT_TRUE(Sent("DELETE", "/messages/").empty());

    // Queued, the same.
    std::mutex mutex;
    std::condition_variable signal;
    int32_t queued = 1;
    std::vector<NimbraResponse> later;
    auto done = [&](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(mutex);
        queued = status;
        signal.notify_all();
    };
    ASSERT_EQ(Messages().RetrieveMessages(20, 3, &later, true, true, done, nullptr), 0);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10), [&] { return queued != 1; }));
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(later.size(), 2u);
    EXPECT_EQ(messages_->Inbox(kDevice, "secured"), "[]");
}

TEST_F(FerrinMessagesTest, ListFormsReturnTheParsersStatusAndRefuseUnknownTransports) {
    const struct {
        const char* body;
        int32_t status;
    } answers[] = {
        {"<html>oops", -12}, {"[1, 2", -12}, {"", -12}, {"null", 0}, {R"({"body": "one"})", 0},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.body);
        Route route;
        route.method = "GET";
        route.path = "/messages/inbox/me";
        route.body = a.body;
        server_->AddRoute(route);
        NimbraRequest request = RequestWith(3505, R"({"accountType": 20, "transport": 2})");
        EXPECT_EQ(Messages().RunRequest(request), a.status);
        EXPECT_EQ(request.GetResponseCode(), a.status);
    }
    server_->ClearRequests();
    for (const char* params :
         {R"({"accountType": 20, "transport": 8})", R"({"accountType": 20, "transport": -1})",
          R"({"accountType": 20, "transport": 2.5})",
          R"({"accountType": 20, "transport": 2, "delete": 1})"}) {
        SCOPED_TRACE(params);
        NimbraRequest request = RequestWith(3505, params);
        EXPECT_EQ(Messages().RunRequest(request), -22);
    }
    std::vector<NimbraResponse> list;
    EXPECT_EQ(Messages().RetrieveMessages(20, 8, &list, false, false, {}, nullptr), -22);
    EXPECT_TRUE(Sent("GET", "/messages/").empty());
}

TEST_F(FerrinMessagesTest, SendsCarryThePayloadOrTheFieldsAndEveryMessageItsSender) {
    MessageFields fields;
    fields.body = "hello";
    fields.from = "ignored by the service";
    fields.extras["gift"] = "coins 5";
    const char payload[] = "{\"aps\": 1}\0tail";
    EXPECT_EQ(Messages().SendMessageToUser(20, 2, "bob", 0, "", 0, &fields, payload,
                                           sizeof payload - 1, true, false, {}, nullptr),
              0);
    EXPECT_EQ(Messages().SendMessageToUser(20, 2, "bob", 0, "", 0, &fields, payload, 0, false,
                                           false, {}, nullptr),
              0);
    const std::vector<RecordedRequest> sends = Sent("POST", "/messages/inbox/facebook:bob");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(FormField(sends[0].body, "payload"), "{\"aps\": 1}");
    EXPECT_EQ(FormField(sends[0].body, "body"), "");
    EXPECT_EQ(FormField(sends[0].body, "alert_mabrel"), "True");
    EXPECT_EQ(FormField(sends[1].body, "payload"), "");
    EXPECT_EQ(FormField(sends[1].body, "body"), "hello");
    EXPECT_EQ(FormField(sends[1].body, "gift"), "coins 5");
    EXPECT_EQ(sends[1].body.find("alert_mabrel"), std::string::npos);
    // The service stamps the sender whatever "from" said.
    const std::string inbox = messages_->Inbox("facebook:bob", "inbox");
    EXPECT_NE(inbox.find("\"from\":\"iphone:device\""), std::string::npos) << inbox;

    // Nobody but the service writes to the secured transport.
    NimbraRequest secured = RequestWith(
        3503, R"({"accountType": 20, "transport": 3, "username": "bob", "credential_type": 0,
                  "payload": "x"})");
    EXPECT_EQ(Messages().RunRequest(secured), 403);

    // Several receivers: the styled text of the array; anything else -22.
    Json::Value credentials(Json::arrayValue);
    credentials.append("facebook:bob");
    credentials.append("facebook:carol");
    EXPECT_EQ(Messages().SendMessageToUsers(20, credentials, nullptr, "hi", 2, false, {}, nullptr),
              0);
    const std::vector<RecordedRequest> multicast = Sent("POST", "/messages/inbox/multicast");
    ASSERT_EQ(multicast.size(), 1u);
    EXPECT_EQ(FormField(multicast[0].body, "credentials"),
              "[ \"facebook:bob\", \"facebook:carol\" ]\n");
    EXPECT_NE(messages_->Inbox("facebook:carol", "inbox").find("\"payload\":\"hi\""),
              std::string::npos);
    Json::Value object(Json::objectValue);
    object["a"] = "facebook:bob";
    EXPECT_EQ(Messages().SendMessageToUsers(20, object, nullptr, "hi", 2, false, {}, nullptr), -22);
    NimbraRequest notArray =
        RequestWith(3504, R"({"accountType": 20, "credentials": {"a": "b"}, "payload": "x"})");
    EXPECT_EQ(Messages().RunRequest(notArray), -22);
    // An account that never signed in is refused before anything is queued.
    EXPECT_NE(Messages().DeleteMessage(0, 2, "m1", true, {}, nullptr), 0);
    EXPECT_EQ(Messages().DeleteMessage(20, 2, "", false, {}, nullptr), -22);
}

TEST_F(FerrinMessagesTest, EndpointsAndListsAreKeptPerAccount) {
    EXPECT_EQ(Messages().RegisterEndpoint(20, "a1b2", 1, false, {}, nullptr), 0);
    NimbraRequest devices = RequestWith(3511, R"({"accountType": 20, "transport": 1})");
    EXPECT_EQ(Messages().RunRequest(devices), 0);
    std::vector<NimbraResponse> list;
    devices.GetResponseList(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value.asString(), "a1b2");
    EXPECT_EQ(list[0].messageType, 3);
    NimbraRequest unregister = RequestWith(3502, R"({"accountType": 20, "transport": 1})");
    EXPECT_EQ(Messages().RunRequest(unregister), 0);
    NimbraRequest again = RequestWith(3511, R"({"accountType": 20, "transport": 1})");
    EXPECT_EQ(Messages().RunRequest(again), 0);
    again.GetResponseList(&list);
    EXPECT_TRUE(list.empty());

    // A preset token needs no account type and runs no authorization.
    NimbraRequest subscribe = RequestWith(3509, R"({"name": "news", "unsubscribe": false})");
    subscribe.SetAccessToken("tok-alice");
    server_->ClearRequests();
    EXPECT_EQ(Messages().RunRequest(subscribe), 0);
    EXPECT_TRUE(Sent("POST", "/authorize").empty());
    NimbraRequest show = RequestWith(3510, "{}");
    show.SetAccessToken("tok-alice");
    EXPECT_EQ(Messages().RunRequest(show), 0);
    show.GetResponseList(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value.asString(), "news");
    EXPECT_EQ(list[0].messageType, 2);
}

// The remaining argument forms, run now and queued, against the same state
// as their request forms; an empty message id or list name sends nothing.
TEST_F(FerrinMessagesTest, ArgumentFormsOfDevicesListsAndSingleMessages) {
    ASSERT_EQ(Messages().RegisterEndpoint(20, "a1b2", 1, false, {}, nullptr), 0);
    std::vector<NimbraResponse> devices;
    EXPECT_EQ(Messages().ListRegisteredDevices(20, 1, &devices, false, {}, nullptr), 0);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].value.asString(), "a1b2");
    EXPECT_EQ(devices[0].messageType, 3);
    EXPECT_EQ(Messages().UnregisterDevices(20, 1, false, {}, nullptr), 0);
    devices.clear();
    EXPECT_EQ(Messages().ListRegisteredDevices(20, 1, &devices, false, {}, nullptr), 0);
    EXPECT_TRUE(devices.empty());

    EXPECT_EQ(Messages().SubscribeToList(20, "news", false, {}, nullptr), 0);
    EXPECT_EQ(Messages().SubscribeToList(20, "sport", false, {}, nullptr), 0);
    std::vector<NimbraResponse> lists;
    EXPECT_EQ(Messages().ShowSubscriptions(20, &lists, false, {}, nullptr), 0);
    EXPECT_EQ(lists.size(), 2u);

    const std::string first = messages_->Deliver(kDevice, "inbox", R"({"body": "one"})");
    const std::string second = messages_->Deliver(kDevice, "inbox", R"({"body": "two"})");
    messages_->Deliver(kDevice, "inbox", R"({"body": "three"})");
    std::vector<NimbraResponse> one;
    EXPECT_EQ(Messages().RetrieveMessage(20, 2, second, &one, true, false, {}, nullptr), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].value["body"].asString(), "two");
    EXPECT_EQ(one[0].messageType, 1);
    EXPECT_EQ(Messages().DeleteMessages(20, 2, first + "," + second, false, {}, nullptr), 0);
    const std::vector<RecordedRequest> deletes = Sent("DELETE", "/messages/inbox/me");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].target.find("msgids=" + first + "%2C" + second), std::string::npos)
        << deletes[0].target;
    Json::Value left;
    Json::Reader().parse(messages_->Inbox(kDevice, "inbox"), left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["body"].asString(), "three");

    server_->ClearRequests();
    EXPECT_EQ(Messages().RetrieveMessage(20, 2, "", &one, false, false, {}, nullptr), -22);
    EXPECT_EQ(Messages().UpdateListSubscription(20, "", true, false, {}, nullptr), -22);
    EXPECT_EQ(Messages().UnsubscribeFromList(20, "", true, {}, nullptr), -22);
    EXPECT_TRUE(Sent("POST", "/lists/").empty());
    EXPECT_TRUE(Sent("GET", "/messages/").empty());

    // Queued: the shorthand's record leaves the list, and the inbox empties
    // with no ids given.
    std::mutex mutex;
    std::condition_variable signal;
    std::vector<int32_t> statuses;
    auto done = [&](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        signal.notify_all();
    };
    ASSERT_EQ(Messages().UnsubscribeFromList(20, "sport", true, done, nullptr), 0);
    ASSERT_EQ(Messages().DeleteMessages(20, 2, "", true, done, nullptr), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            signal.wait_for(lock, std::chrono::seconds(10), [&] { return statuses.size() == 2; }));
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0}));
    ASSERT_EQ(Sent("POST", "/lists/sport/me/unsubscribe").size(), 1u);
    lists.clear();
    EXPECT_EQ(Messages().ShowSubscriptions(20, &lists, false, {}, nullptr), 0);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].value.asString(), "news");
    EXPECT_EQ(messages_->Inbox(kDevice, "inbox"), "[]");
}

TEST_F(FerrinMessagesTest, AnswersThatGoWrongFailTheRetrieval) {
    messages_->Deliver(kDevice, "inbox", R"({"body": "a"})");
    const struct {
        const char* name;
        int status;
        int64_t cutAfter;
        int stallMs;
    } cases[] = {
        {"cut", 200, 4, 0},
        {"server error", 500, -1, 0},
        {"slow and cut", 200, 3, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.method = "GET";
        route.path = "/messages/inbox/me";
        route.status = c.status;
        route.body = R"([{"body": "a"}, {"body": "b"}])";
        route.cutAfter = c.cutAfter;
        route.stallMs = c.stallMs;
        server_->AddRoute(route);
        NimbraRequest request = RequestWith(3505, R"({"accountType": 20, "transport": 2})");
        request.TransferState().maxRetries = 0;
        EXPECT_NE(Messages().RunRequest(request), 0);
        EXPECT_TRUE(Bodies(request).empty());
    }
}

}  // namespace
