// The global device id interface's request forms against the stateful gdid
// fake: what each form sends, how the answers of 8001 and 8004 are read,
// the checks before anything is sent, the lifecycle the client drives, and
// answers that go wrong.
#include <gtest/gtest.h>

#include <thread>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_gdid.h"
#include "fake_server_suite.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::FormField;
using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kGdidClientId = "1234:game:1.0";

class GdidInterfaceTest : public FakeClientSuite<GdidInterfaceTest> {
protected:
    static void SetUpTestSuite() { StartFake("gdid_interface_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("gdid-interface");
        AnswerConfig(kGdidClientId, {"auth", "gdid"});
        gdid_ = std::make_unique<fake_services::FakeGdid>(*server_);
        StartClient(kGdidClientId, false, false);
    }
    void TearDown() override {
        StopClient();
        gdid_.reset();
        CloseSandbox();
    }
    void Initialize() {
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        // The device identity asks for its id as soon as the client is up;
        // the tests begin after it has its answer.
        for (int i = 0; i < 2000 && Sent("/assign_global_id/").empty(); ++i)
            kqwebtools::Sleep(2);
        kqwebtools::Sleep(20);
        server_->ClearRequests();
    }
    std::vector<RecordedRequest> Sent(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path == path)
                out.push_back(request);
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const Json::Value& params) {
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    static Json::Value Parse(const char* text) {
        Json::Value value;
        Json::Reader().parse(text, value);
        return value;
    }
    int32_t Send(NimbraRequest& request) {
        Nimbra_GlobalDeviceID& gdid = client_->GlobalDeviceId();
        switch (request.GetRequestType()) {
            case 8001:
                return gdid.AssignGlobalId(request);
            case 8002:
                return gdid.UpdateDeviceId(request);
            case 8003:
                return gdid.GetDeviceId(request);
            default:
                return gdid.GetGlobalId(request);
        }
    }

    std::unique_ptr<fake_services::FakeGdid> gdid_;
};

TEST_F(GdidInterfaceTest, EachFormSendsItsDescriptorsAndReadsItsAnswer) {
    Initialize();
    const std::string cid = "cid=1234%3Agame%3A1.0&source=Nimbra_1.1";
    const struct {
        int32_t type;
        const char* params;
        const char* path;
        const char* query;  // as sent
        bool mimetype;
        const char* response;
    } cases[] = {
        // Only the required ones, and an empty descriptor is not even named.
        {8001,
         R"({"device_type": "ios", "device_version": "17", "source_version": "1.1", "idfv": ""})",
         "/assign_global_id/", "&device_type=ios&device_version=17", true, "4815162342"},
        {8004,
         R"({"device_type": "ios", "device_version": "17", "source_version": "1.1", "mac": "AA:BB"})",
         "/get_global_id/", "&device_type=ios&device_version=17&mac=AA%3ABB", true, "4815162343"},
        // Without advertising tracking the update keeps "idfa" back.
        {8002,
         R"({"global_device_id": "4815162343", "device_type": "ios", "device_version": "18",
             "source_version": "1.1", "mac": "AA:BB", "macw32": "CC DD", "idfa": "AD"})",
         "/update_device_id/",
         "&global_device_id=4815162343&device_type=ios&device_version=18&mac=AA%3ABB&macw32=CC%"
         "20DD",
         false, R"({"updated": "4815162343"})"},
        {8003,
         R"({"device_type": "ios", "device_version": "18", "global_device_id": "4815162343",
             "device_id_type": "macw32", "source_version": "1.1"})",
         "/get_device_id/",
         "&device_type=ios&device_version=18&global_device_id=4815162343&device_id_type=macw32",
         false, R"({"macw32": "CC DD"})"},
    };
    // 8004 without a known descriptor is refused by the service (404); the
    // first assign makes an id for a device known by nothing, the second
    // for the MAC.
    NimbraRequest unknown = RequestWith(
        8004, Parse(R"({"device_type": "ios", "device_version": "17", "source_version": "1.1",
                        "imei": "nobody"})"));
    EXPECT_EQ(Send(unknown), 404);
    std::string none = "x";
    EXPECT_EQ(unknown.GetResponseAsString(&none), 0);
    EXPECT_EQ(none, "");
    NimbraRequest assign = RequestWith(
        8001,
        Parse(
            R"({"device_type": "ios", "device_version": "17", "source_version": "1.1", "mac": "AA:BB"})"));
    ASSERT_EQ(Send(assign), 0);
    server_->ClearRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server_->ClearRequests();
        NimbraRequest request = RequestWith(c.type, Parse(c.params));
        ASSERT_EQ(Send(request), 0);
        EXPECT_EQ(request.GetResponseCode(), 0);
        std::string response;
        ASSERT_EQ(request.GetResponseAsString(&response), 0);
        const std::vector<RecordedRequest> sent = Sent(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query, cid + c.query);
        EXPECT_EQ(sent[0].Header("X-KQ-mimetype"), c.mimetype ? "json" : "");
        if (c.type == 8001) {
            EXPECT_FALSE(response.empty());  // an id for a device known by nothing
        } else {
            EXPECT_EQ(response, c.response);
        }
    }
    // With tracking allowed the update sends it.
    platform::SetSetting("device.advertisingTracking", "1");
    server_->ClearRequests();
    NimbraRequest update = RequestWith(8002, Parse(cases[2].params));
    ASSERT_EQ(Send(update), 0);
    ASSERT_EQ(Sent("/update_device_id/").size(), 1u);
    EXPECT_NE(Sent("/update_device_id/")[0].query.find("&idfa=AD"), std::string::npos);
}

TEST_F(GdidInterfaceTest, ChecksComeFirstAndTheManagerFollowsTheClient) {
    const char* kAssign =
        R"({"device_type": "ios", "device_version": "17", "source_version": "1"})";
    // Before the client is initialised: -21, and the request keeps no status.
    NimbraRequest early = RequestWith(8001, Parse(kAssign));
    EXPECT_EQ(client_->GlobalDeviceId().AssignGlobalId(early), -21);
    EXPECT_NE(early.GetResponseCode(), -21);
    Initialize();
    const struct {
        int32_t type;
        const char* params;
    } invalid[] = {
        {8001, R"({"device_type": "ios", "device_version": "17"})"},
        {8001,
         R"({"device_type": "ios", "device_version": "17", "source_version": "1", "mac": 5})"},
        {8001, R"({"device_type": 1, "device_version": "17", "source_version": "1"})"},
        {8002, R"({"device_type": "ios", "device_version": "17", "source_version": "1"})"},
        {8003, R"({"device_type": "ios", "device_version": "17", "source_version": "1",
                   "global_device_id": "1"})"},
        {8004, R"({"device_type": "ios", "device_version": "17", "source_version": "1",
                   "imei": true})"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.params);
        NimbraRequest request = RequestWith(c.type, Parse(c.params));
        request.SetAsync(true);  // invalid is never queued either
        EXPECT_EQ(Send(request), -22);
    }
    kqwebtools::Sleep(50);
    EXPECT_TRUE(server_->Requests().empty());

    // After a reset the forms answer -303 once they are valid, -22 first.
    client_->GlobalDeviceId().Reset();
    EXPECT_EQ(client_->GlobalDeviceId().CancelRequest(1), -303);
    NimbraRequest valid = RequestWith(8001, Parse(kAssign));
    EXPECT_EQ(Send(valid), -303);
    std::string id = "x";
    EXPECT_EQ(valid.GetResponseAsString(&id), 0);
    EXPECT_EQ(id, "");
    NimbraRequest bad = RequestWith(8001, Parse(R"({"device_type": "ios"})"));
    EXPECT_EQ(Send(bad), -22);

    // A second Initialize with another client id sends the new "cid".
    ASSERT_EQ(client_->GlobalDeviceId().Initialize("9:other"), 0);
    EXPECT_EQ(client_->GlobalDeviceId().CancelRequest(0), 0);
    NimbraRequest again = RequestWith(8001, Parse(kAssign));
    ASSERT_EQ(Send(again), 0);
    ASSERT_EQ(Sent("/assign_global_id/").size(), 1u);
    EXPECT_EQ(FormField(Sent("/assign_global_id/")[0].query, "cid"), "9:other");
    EXPECT_EQ(Sent("/assign_global_id/")[0].query.find("global_device_id"), std::string::npos);
}

struct GdidCompletion {
    std::mutex mutex;
    std::condition_variable signal;
    int calls = 0;
    int32_t status = 1;
    std::string id;
    static void Record(NimbraRequest request) {
        auto* self = static_cast<GdidCompletion*>(request.GetUserData());
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->calls;
        self->status = request.GetResponseCode();
        request.GetResponseAsString(&self->id);
        self->signal.notify_all();
    }
};

TEST_F(GdidInterfaceTest, AQueuedAssignCompletesOnceWithTheId) {
    Initialize();
    GdidCompletion done;
    NimbraRequest request = RequestWith(
        8001,
        Parse(
            R"({"device_type": "ios", "device_version": "17", "source_version": "1", "sn": "S1"})"));
    request.SetRunAsynchronous(&GdidCompletion::Record, &done, false);
    request.SetAsync(true);
    ASSERT_EQ(Send(request), 0);
    std::unique_lock<std::mutex> lock(done.mutex);
    ASSERT_TRUE(
        done.signal.wait_for(lock, std::chrono::seconds(10), [&] { return done.calls > 0; }));
    lock.unlock();
    kqwebtools::Sleep(50);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(gdid_->Descriptor(done.id, "sn"), "S1");
}

TEST_F(GdidInterfaceTest, ACancelledUpdateOrReadAnswersTheText606) {
    Initialize();
    // The service holds its answer back; the caller's cancel ends the wait.
    for (const char* path : {"/update_device_id/", "/get_device_id/"}) {
        Route slow;
        slow.method = "GET";
        slow.path = path;
        slow.stallMs = 3000;
        slow.body = "{}";
        server_->AddRoute(slow);
    }
    const struct {
        int32_t type;
        const char* params;
    } cases[] = {
        {8002, R"({"global_device_id": "1", "device_type": "ios", "device_version": "18",
                  "source_version": "1"})"},
        {8003, R"({"device_type": "ios", "device_version": "18", "global_device_id": "1",
                  "device_id_type": "mac", "source_version": "1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        NimbraRequest request = RequestWith(c.type, Parse(c.params));
        std::thread canceller([&] {
            for (int i = 0; i < 1000 &&
                            Sent(c.type == 8002 ? "/update_device_id/" : "/get_device_id/").empty();
                 ++i)
                kqwebtools::Sleep(2);
            client_->GlobalDeviceId().CancelRequest(0);
        });
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(Send(request), 606);
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
        EXPECT_EQ(request.GetResponseCode(), 606);
        std::string text;
        ASSERT_EQ(request.GetResponseAsString(&text), 0);
        EXPECT_EQ(text, "606");
    }
}

TEST_F(GdidInterfaceTest, ShutdownLetsGoOfTheDeviceIdentitysAttemptQueuedOrSent) {
    // The service holds the identity's first answer back far longer than a
    // shutdown may take; the shutdown comes while that attempt is still
    // queued, and again once it has been sent.
    Route slow;
    slow.method = "GET";
    slow.path = "/assign_global_id/";
    slow.stallMs = 20000;
    slow.body = "{\"gdid\": \"1\"}";
    server_->AddRoute(slow);
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "sent" : "queued");
        server_->ClearRequests();
        if (!client_) {
            client_ = Nimbra::CreateInstance(kGdidClientId);
            ASSERT_TRUE(client_);
            client_->StartThread();
        }
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        if (sent) {
            for (int i = 0; i < 2000 && Sent("/assign_global_id/").empty(); ++i)
                kqwebtools::Sleep(2);
            ASSERT_FALSE(Sent("/assign_global_id/").empty());
        }
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(Nimbra::Shutdown(), 1);
        client_.reset();
        // A new client once the old one has fully gone, well before the
        // held answer would have come.
        std::shared_ptr<Nimbra> next;
        while (!next && std::chrono::steady_clock::now() - began < std::chrono::seconds(15)) {
            next = Nimbra::CreateInstance(kGdidClientId);
            if (!next)
                kqwebtools::Sleep(20);
        }
        ASSERT_TRUE(next);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
        client_ = next;
        client_->StartThread();
    }
}

TEST_F(GdidInterfaceTest, AnswersThatGoWrongLeaveNoId) {
    Initialize();
    const struct {
        const char* name;
        int status;
        const char* body;
        int64_t cutAfter;
        int stallMs;
        int32_t expected;  // 1: any failure
    } cases[] = {
        {"garbage", 200, "<html>oops", -1, 0, -12},
        {"empty", 200, "", -1, 0, -12},
        {"empty list", 200, "[]", -1, 0, -24},
        {"null", 200, "null", -1, 0, -24},
        {"number id", 200, R"([{"gdid": 5}])", -1, 0, -300},
        {"no object", 200, R"(["4815162342"])", -1, 0, -300},
        {"list first", 200, R"([{"gdid": "7"}, {"gdid": "8"}])", -1, 0, 0},
        {"cut", 200, R"({"gdid": "4815162342"})", 5, 0, 1},
        {"server error", 500, R"({"gdid": "4815162342"})", -1, 0, 500},
        {"slow garbage", 200, "[1, 2", -1, 300, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.method = "GET";
        route.path = "/assign_global_id/";
        route.status = c.status;
        route.body = c.body;
        route.cutAfter = c.cutAfter;
        route.stallMs = c.stallMs;
        server_->AddRoute(route);
        NimbraRequest request = RequestWith(
            8001,
            Parse(R"({"device_type": "ios", "device_version": "17", "source_version": "1"})"));
        request.TransferState().maxRetries = 0;
        const int32_t status = Send(request);
        std::string id = "x";
        request.GetResponseAsString(&id);
        if (c.expected == 0) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(id, "7");
        } else {
            if (c.expected == 1) {
                EXPECT_NE(status, 0);
            } else {
                EXPECT_EQ(status, c.expected);
            }
            EXPECT_EQ(request.GetResponseCode(), status);
            EXPECT_EQ(id, "");
        }
    }
}

}  // namespace
