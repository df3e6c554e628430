// Every line of the "[storage]" table of tests/data/interfaces.txt, in both
// forms, in one session against the stateful storage, transactions and
// feeds fakes: what the service receives, byte for byte, and the status the
// caller gets. Then what the table cannot show: entity tags and 304, the
// device's location in a profile, the record lists of each form, the two
// dispatch switches, the gifts' token and the feeds' raw answers.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <PlatformBaseInterface/PlatformBase.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_feeds.h"
#include "fake_server_suite.h"
#include "fake_storage.h"
#include "fake_transactions.h"
#include "interface_table.h"
#include "platform/keychain.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "python_json.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kStorageClientId = "1234:game:1.0";

std::vector<ServiceCallRow> ReadStorageRows() {
    return ReadServiceCallRows("storage", true);
}

// JSON reads every small number as a signed one: "name#u" marks the
// unsigned ones the operations ask for.
Json::Value StorageUnsigned(const Json::Value& in) {
    Json::Value out(Json::objectValue);
    for (const std::string& key : in.getMemberNames()) {
        const size_t mark = key.rfind("#u");
        if (mark != std::string::npos && mark + 2 == key.size())
            out[key.substr(0, mark)] = static_cast<Json::UInt>(in[key].asUInt());
        else
            out[key] = in[key];
    }
    return out;
}

NimbraRequest StorageRequest(int32_t type, const std::string& json) {
    Json::Value params;
    EXPECT_EQ(kqwebtools::ParseJson(json.data(), json.size(), params), 0) << json;
    params = StorageUnsigned(params);
    NimbraRequest request;
    request.SetRequestType(type);
    for (const std::string& key : params.getMemberNames()) {
        if (key == "@token") {
            request.SetAccessToken(params[key].asString());
        } else if (key == "@map") {
            std::map<std::string, std::string> map;
            for (const std::string& name : params[key].getMemberNames())
                map[name] = params[key][name].asString();
            request.SetStringMap(map);
        } else {
            request[key] = params[key];
        }
    }
    return request;
}

bool StorageDataAnswer(int32_t type) {
    return type == 1002 || type == 1003 || type == 1006 || type == 1501 || type == 1502;
}

class StorageRowsTest : public FakeClientSuite<StorageRowsTest> {
protected:
    static void SetUpTestSuite() { StartFake("storage_rows_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("storage-rows");
        AnswerConfig(kStorageClientId, {"auth", "storage", "transaction", "feeds"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        storage_ = std::make_unique<fake_services::FakeStorage>(*server_, &FakeTokenOwner);
        transactions_ =
            std::make_unique<fake_services::FakeTransactions>(*server_, &FakeTokenOwner);
        feeds_ = std::make_unique<fake_services::FakeFeeds>(*server_, &FakeTokenOwner);
    }
    void Start(std::weak_ptr<platformbase::PlatformServices> services = {}) {
        client_ = Nimbra::CreateInstance(kStorageClientId, services);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
    }
    void TearDown() override {
        StopClient();
        feeds_.reset();
        transactions_.reset();
        storage_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // The requests to the services themselves, in order.
    std::vector<RecordedRequest> ServiceRequests() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            for (const char* prefix :
                 {"/data/", "/profiles", "/transactions/", "/feeds", "/promos"})
                if (request.path.rfind(prefix, 0) == 0)
                    out.push_back(request);
        return out;
    }
    std::vector<RecordedRequest> Authorizations() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path == "/authorize")
                out.push_back(request);
        return out;
    }
    static std::string FormOf(const RecordedRequest& request) {
        return request.method == "POST" ? request.body : request.query;
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeStorage> storage_;
    std::unique_ptr<fake_services::FakeTransactions> transactions_;
    std::unique_ptr<fake_services::FakeFeeds> feeds_;
};

TEST_F(StorageRowsTest, EveryStorageRowReachesTheServiceAsWritten) {
    Start();
    const std::vector<ServiceCallRow> rows = ReadStorageRows();
    ASSERT_GT(rows.size(), 40u);
    std::set<std::pair<int32_t, bool>> forms;
    auto send = [&](const ServiceCallRow& row, int32_t* status) {
        forms.insert({row.type, row.queued});
        std::vector<NimbraResponse> list;
        void* data = nullptr;
        int32_t size = -1;
        if (row.queued) {
            Json::Value inputs;
            ASSERT_EQ(kqwebtools::ParseJson(row.inputs.data(), row.inputs.size(), inputs), 0);
            NimbraAsyncRequest call(row.type, {}, nullptr);
            call.params = StorageUnsigned(inputs);
            if (StorageDataAnswer(row.type)) {
                call.output1 = &data;
                call.output2 = &size;
            } else if (row.type != 1007) {
                call.output1 = &list;
            }
            std::string response;
            const bool ran = client_->RunArgumentForm(call, &response, status);
            std::free(data);
            ASSERT_TRUE(ran);
        } else {
            NimbraRequest request = StorageRequest(row.type, row.inputs);
            ASSERT_TRUE(client_->RunRequestForm(request, status));
            EXPECT_EQ(request.GetResponseCode(), *status);
        }
    };
    RunServiceCallRows(rows, *server_, "-", true, send, [&] { return ServiceRequests(); });
    // Every request form and every argument form is in the table.
    for (int32_t type = 1001; type <= 1020; ++type) {
        if (type != 1003)
            EXPECT_TRUE(forms.count({type, false})) << type;
        if (type != 1010 && type != 1014 && type != 1019 && type != 1020)
            EXPECT_TRUE(forms.count({type, true})) << type;
    }
    for (int32_t type : {8501, 8502, 8503, 1501, 1502})
        EXPECT_TRUE(forms.count({type, false})) << type;
    for (int32_t type : {1501, 1502})
        EXPECT_TRUE(forms.count({type, true})) << type;
}

TEST_F(StorageRowsTest, EntityTagsMakeWritesConditionalAndRereadsAnswer304WithoutABody) {
    Start();
    Nimbra_Quoril& storage = client_->Storage();
    ASSERT_EQ(storage.SetData("save", "one", 20, 0, "", kStoragePrivate), 0);
    const std::string tag = storage_->Tag("iphone:device", "save");
    ASSERT_FALSE(tag.empty());

    // A current tag: the write goes through with If-Match, and the tag
    // changes; the old one is then refused.
    server_->ClearRequests();
    ASSERT_EQ(storage.SetDataCheckEtag("save", tag, "two", 20, 0, "me", kStorageNoVisibility), 0);
    ASSERT_EQ(ServiceRequests().size(), 1u);
    EXPECT_EQ(ServiceRequests()[0].Header("If-Match"), tag);
    EXPECT_EQ(storage_->Data("iphone:device", "save"), "two");
    EXPECT_EQ(storage.SetDataCheckEtag("save", tag, "three", 20, 0, "", kStorageNoVisibility), 412);
    EXPECT_EQ(storage_->Data("iphone:device", "save"), "two");
    const std::string current = storage_->Tag("iphone:device", "save");

    // A read with the current tag: 304 and nothing handed back, in both
    // forms; an empty tag is an ordinary read with no header.
    void* data = reinterpret_cast<void*>(0x1);
    int32_t size = 99;
    server_->ClearRequests();
    EXPECT_EQ(storage.GetDataCheckEtag("save", current, &data, &size, 20, 0, ""), 304);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ServiceRequests()[0].Header("If-None-Match"), current);
    NimbraRequest conditional = StorageRequest(
        1006, R"({"accountType": 20, "key": "save", "credential": "me", "e-tag": ""})");
    conditional["e-tag"] = current;
    EXPECT_EQ(storage.RunRequest(conditional), 304);
    EXPECT_EQ(conditional.GetResponseKind(), 2);
    std::string body = "unset";
    conditional.GetResponseAsString(&body);
    EXPECT_EQ(body, "");

    server_->ClearRequests();
    EXPECT_EQ(storage.GetDataCheckEtag("save", "", &data, &size, 20, 0, ""), 0);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 3), "two");
    std::free(data);
    EXPECT_EQ(ServiceRequests()[0].Header("If-None-Match"), "");
    // The tag went out as the caller gave it: a stale one reads in full.
    EXPECT_EQ(storage.GetDataCheckEtag("save", tag, &data, &size, 20, 0, ""), 0);
    EXPECT_EQ(size, 3);
    std::free(data);

    // The plain text read of the request form, and the argument forms'
    // refusals before anything is sent.
    NimbraRequest text =
        StorageRequest(1002, R"({"accountType": 20, "key": "save", "credential": "me"})");
    EXPECT_EQ(storage.RunRequest(text), 0);
    EXPECT_EQ(text.GetResponseKind(), 3);
    text.GetResponseAsString(&body);
    EXPECT_EQ(body, "two");
    server_->ClearRequests();
    EXPECT_EQ(storage.SetData("", "x", 20, 0, "", 1), -22);
    EXPECT_EQ(storage.SetData("k", "", 20, 0, "", 1), -22);
    EXPECT_EQ(storage.SetData("k", "x", 20, 0, "", 5), -22);
    EXPECT_EQ(storage.SetData("k", "x", 20, 0, "", -1), -22);
    EXPECT_EQ(storage.GetData("", &data, &size, 20, 0, ""), -22);
    EXPECT_EQ(storage.DeleteData("", 20), -22);
    EXPECT_EQ(storage.GetDataWithToken("", "t", &data, &size), -22);
    EXPECT_EQ(storage.SetData("k", "x", 0, 0, "", 1), -19);
    EXPECT_TRUE(ServiceRequests().empty());
}

TEST_F(StorageRowsTest, TheTwoSwitchesAndTheTokenReadOfTheArgumentForms) {
    Start();
    Nimbra_Quoril& storage = client_->Storage();
    ASSERT_EQ(storage.SetData("mine", "v", 20, 0, "", kStoragePrivate), 0);
    // 1003 has no request form.
    NimbraRequest text;
    text.SetRequestType(1003);
    int32_t status = 0;
    ASSERT_TRUE(client_->RunRequestForm(text, &status));
    EXPECT_EQ(status, -1996);
    EXPECT_EQ(text.GetResponseCode(), -1996);

    // The token read checks no account: queued for an account that is not
    // signed in, it completes with what the service says of the token.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int32_t, int32_t>> calls;  // type, status
    };
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t type, const std::string&, int32_t s, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->calls.emplace_back(type, s);
        done->signal.notify_all();
    };
    std::string token;
    ASSERT_EQ(client_->GetAccessToken(20, &token), 0);
    void* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(storage.GetDataWithToken("mine", token, &data, &size, true, completion, nullptr), 0);
    void* other = nullptr;
    int32_t otherSize = 0;
    ASSERT_EQ(
        storage.GetDataWithToken("mine", "unknown", &other, &otherSize, true, completion, nullptr),
        0);
    // The matchers' list runs through the request form with its own type.
    std::vector<NimbraResponse> matchers;
    ASSERT_EQ(storage.CreateMatcher(20, "lvl", "lvl"), 0);
    EXPECT_EQ(storage.CreateMatcher(20, "", "lvl"), -22);
    EXPECT_EQ(storage.DeleteMatcher(20, "", true, completion, nullptr), -22);
    ASSERT_EQ(storage.ListMatchers(20, &matchers, true, completion, nullptr), 0);
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return done->calls.size() == 3; }));
        std::multiset<std::pair<int32_t, int32_t>> calls(done->calls.begin(), done->calls.end());
        EXPECT_EQ(calls,
                  (std::multiset<std::pair<int32_t, int32_t>>{{1002, 0}, {1002, 401}, {1014, 0}}));
    }
    ASSERT_EQ(size, 1);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 1), "v");
    std::free(data);
    // The refusal's own body is handed back as it came.
    std::free(other);
    ASSERT_EQ(matchers.size(), 1u);
    EXPECT_EQ(matchers[0].messageType, 22);
    EXPECT_EQ(matchers[0].value["name"].asString(), "lvl");
}

TEST_F(StorageRowsTest, ProfilesCarryTheDeviceFixOnlyWithoutASelector) {
    // The platform's location stand-in grants and fixes from its settings.
    platform::SetSetting("location.authorization", "4");
    platform::SetSetting("location.fix", "48.5,2.25,35,10");
    std::shared_ptr<platformbase::PlatformServices> services =
        platformbase::PlatformServices::GetInstance();
    ASSERT_NE(services->GetGeoLocation(), nullptr);
    services->GetGeoLocation()->Start();
    for (int i = 0; i < 500 && !services->GetGeoLocation()->HasLocation(); ++i)
        platform::RunLoop::Main().RunOnce(0.01);
    ASSERT_TRUE(services->GetGeoLocation()->HasLocation());
    Start(services);
    Nimbra_Quoril& storage = client_->Storage();
    auto sentObject = [&]() {
        const std::vector<RecordedRequest> sent = ServiceRequests();
        return sent.empty() ? std::string()
                            : fake_services::FormField(FormOf(sent.back()), "object");
    };

    // Request form: the text is read, the fix set and written back compactly.
    server_->ClearRequests();
    NimbraRequest write = StorageRequest(
        1007,
        R"({"accountType": 20, "object": "{\"name\": \"Dev\", \"location\": 3}", "credential": "me", "visibility": 0})");
    EXPECT_EQ(storage.RunRequest(write), 0);
    EXPECT_EQ(sentObject(), "{\"location\":{\"lat\":48.5,\"lon\":2.25},\"name\":\"Dev\"}\n");
    EXPECT_EQ(PythonJson(sentObject(), root_),
              R"({"location": {"lat": 48.5, "lon": 2.25}, "name": "Dev"})");
    // Visibility 0 asks for one scope text holding both scopes.
    const std::vector<RecordedRequest> asked = Authorizations();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(fake_services::FormField(asked.back().body, "scope"), "storage storage_restricted");
    EXPECT_EQ(storage_->ProfileVisibility("iphone:device"), "private");

    // With a selector nothing is added; a text that is no JSON object goes
    // out as it came.
    NimbraRequest field = StorageRequest(
        1007,
        R"({"accountType": 20, "object": "{\"x\": 1}", "credential": "me", "selector": "gear"})");
    EXPECT_EQ(storage.RunRequest(field), 0);
    EXPECT_EQ(sentObject(), "{\"x\": 1}");
    NimbraRequest odd =
        StorageRequest(1007, R"({"accountType": 20, "object": "[1, 2]", "credential": "me"})");
    storage.RunRequest(odd);
    EXPECT_EQ(sentObject(), "[1, 2]");

    // Argument form: the styled text, and the caller's own value gains the fix.
    Json::Value mine(Json::objectValue);
    mine["name"] = "Dev";
    ASSERT_EQ(storage.SetProfile(20, mine, kStoragePublic, "me", "", ""), 0);
    EXPECT_EQ(mine["location"]["lat"].asDouble(), 48.5);
    EXPECT_EQ(sentObject(),
              "{\n\t\"location\" : \n\t{\n\t\t\"lat\" : 48.5,\n\t\t\"lon\" : 2.25\n\t},\n\t"
              "\"name\" : \"Dev\"\n}\n");
    EXPECT_EQ(PythonJson(storage_->Profile("iphone:device"), root_),
              R"({"location": {"lat": 48.5, "lon": 2.25}, "name": "Dev"})");
    Json::Value level(7);
    ASSERT_EQ(storage.SetProfile(20, level, kStorageNoVisibility, "me", "lvl", ""), 0);
    EXPECT_EQ(level, Json::Value(7));
    EXPECT_EQ(sentObject(), "7\n");
    services->GetGeoLocation()->Stop();
}

TEST_F(StorageRowsTest, RecordListsOfEachFormAndTheirFailures) {
    Start();
    Nimbra_Quoril& storage = client_->Storage();
    storage_->PutProfile("iphone:device", R"({"a": 1, "lvl": 3})");
    storage_->PutProfile("facebook:ann", R"({"a": 2})");

    // An array answer: one record per element in the request form, one
    // holding the array in the argument form.
    Route array;
    array.method = "GET";
    array.path = "/profiles/me/myprofile";
    array.contentType = "application/json";
    array.body = R"([{"a": 1}, {"a": 2}])";
    server_->AddRoute(array);
    NimbraRequest read =
        StorageRequest(1008, R"({"accountType": 20, "credential": "me", "include_fields": ""})");
    EXPECT_EQ(storage.RunRequest(read), 0);
    std::vector<NimbraResponse> records;
    read.GetResponseList(&records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].messageType, 22);
    EXPECT_EQ(PythonJson(kqwebtools::JsonText(records[0].value), root_), R"({"a": 1})");
    EXPECT_EQ(PythonJson(kqwebtools::JsonText(records[1].value), root_), R"({"a": 2})");
    records.clear();
    EXPECT_EQ(storage.GetProfile(20, &records, "me", "", ""), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].value.isArray());
    EXPECT_EQ(records[0].messageType, 22);
    EXPECT_EQ(PythonJson(kqwebtools::JsonText(records[0].value), root_),
              PythonJson(array.body, root_));

    // A preset token serves a queued request without an account type.
    std::string token;
    ASSERT_EQ(client_->GetAccessToken(20, &token), 0);
    std::mutex mutex;
    std::condition_variable changed;
    int32_t queued = 1;
    std::vector<NimbraResponse> queuedRecords;
    NimbraRequest preset = StorageRequest(1008, R"({"credential": "me", "include_fields": ""})");
    preset.SetAccessToken(token);
    preset.SetRunAsynchronous(
        [&](NimbraRequest done) {
            std::lock_guard<std::mutex> lock(mutex);
            done.GetResponseList(&queuedRecords);
            queued = done.GetResponseCode();
            changed.notify_all();
        },
        nullptr, false);
    server_->ClearRequests();
    EXPECT_EQ(storage.RunRequest(preset), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return queued != 1; }));
    }
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(queuedRecords.size(), 2u);
    ASSERT_EQ(ServiceRequests().size(), 1u);
    EXPECT_EQ(ServiceRequests()[0].query, "access_token=" + token);

    // The visibility description is one record of type 23.
    records.clear();
    ASSERT_EQ(storage.SetProfileVisibility(20, Json::Value("public")), 0);
    EXPECT_EQ(storage.GetProfileVisibility(20, &records), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].messageType, 23);
    EXPECT_EQ(records[0].value["profile"].asString(), "\"public\"\n");

    // Answers that are no records: the whole-answer forms give -12, the
    // list forms the parser's status (they used to give the REST status,
    // 0, with nothing read), the request forms the same; none adds any.
    const struct {
        const char* body;
        int32_t whole;
        int32_t list;
    } wrong[] = {{"<html>", -12, -12}, {"", -12, -22}, {"[{\"a\": ", -12, -12}};
    storage.CreateMatcher(20, "has a", "a");
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.body);
        for (const char* path :
             {"/profiles/me/myprofile", "/profiles", "/profiles/matchers/has a/matches",
              "/profiles/me/myprofile/visibility"}) {
            Route route;
            route.method = "GET";
            route.path = path;
            route.body = c.body;
            server_->AddRoute(route);
        }
        std::vector<NimbraResponse> none;
        EXPECT_EQ(storage.GetProfile(20, &none, "me", "", ""), c.whole);
        EXPECT_EQ(storage.GetProfileVisibility(20, &none), c.whole);
        EXPECT_EQ(storage.GetProfiles(20, &none, "iphone:device", ""), c.list);
        EXPECT_EQ(storage.GetMatches(20, &none, "has a", "", 0, nullptr), c.list);
        NimbraRequest many = StorageRequest(
            1018, R"({"accountType": 20, "credentials": "a", "include_fields": ""})");
        EXPECT_EQ(storage.RunRequest(many), c.list);
        many.GetResponseList(&none);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(StorageRowsTest, GiftsSendTheirOwnTokenAndPurchasesAreNeverRetried) {
    Start();
    std::string token;
    ASSERT_EQ(client_->Authorize("transaction storage config", 20, false, {}, nullptr), 0);
    ASSERT_EQ(client_->GetAccessToken(20, &token), 0);
    Nimbra_Tessin& transactions = client_->Transactions();
    // A token the caller left in the request is replaced by the one the
    // token step gave.
    NimbraRequest gift = StorageRequest(
        8502,
        R"({"accountType": 20, "item": "gem", "quantity": 3, "pointcut_action_id": "pc9", "access_token": "stale"})");
    server_->ClearRequests();
    EXPECT_EQ(transactions.RunRequest(gift), 0);
    ASSERT_EQ(ServiceRequests().size(), 1u);
    EXPECT_EQ(ServiceRequests()[0].body,
              "access_token=" + token + "&pointcut_action_id=pc9&item=gem&quantity=3");
    // Delivered twice, the gift is credited once.
    NimbraRequest again = StorageRequest(
        8502, R"({"accountType": 20, "item": "gem", "quantity": 3, "pointcut_action_id": "pc9"})");
    EXPECT_EQ(transactions.RunRequest(again), 0);
    EXPECT_EQ(transactions_->Credited("iphone:device", "gem"), 3);
    // A preset token is what the gift sends.
    NimbraRequest preset = StorageRequest(
        8503, R"({"@token": "tok-ann", "bundle": "b", "pointcut_action_id": "pc1"})");
    server_->ClearRequests();
    EXPECT_EQ(transactions.RunRequest(preset), 0);
    EXPECT_EQ(ServiceRequests()[0].body, "access_token=tok-ann&pointcut_action_id=pc1&bundle=b");
    EXPECT_EQ(transactions_->Credited("facebook:ann", "b"), 1);

    // A failing purchase is sent once: a retry could buy twice.
    Route busy;
    busy.method = "POST";
    busy.path = "/transactions/me";
    busy.status = 503;
    server_->AddRoute(busy);
    server_->ClearRequests();
    NimbraRequest buy = StorageRequest(
        8501, R"({"accountType": 20, "item": "sword", "quantity": 1, "prices": "p"})");
    EXPECT_EQ(transactions.RunRequest(buy), 503);
    EXPECT_EQ(ServiceRequests().size(), 1u);
}

TEST_F(StorageRowsTest, FeedsHandBackRawBytesAndPromotionsNeedACredential) {
    Start();
    Nimbra_Brevan& feeds = client_->Feeds();
    void* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(feeds.GetFeeds(20, &data, &size, "2015", "07", "", 0, 0, "en", 0, false, {}, nullptr),
              0);
    ASSERT_NE(data, nullptr);
    const std::string body(static_cast<const char*>(data), static_cast<size_t>(size));
    std::free(data);
    EXPECT_EQ(PythonJson(body, root_),
              R"([{"date": "2015-07-14", "lang": "en", "title": "Summer event"}, )"
              R"({"date": "2015-07-20", "lang": "en", "title": "New district"}])");

    // A failed transfer still hands back what the manager made of it.
    Route down;
    down.method = "GET";
    down.path = "/feeds";
    down.status = 404;
    down.body = "down";
    server_->AddRoute(down);
    EXPECT_EQ(feeds.GetFeeds(20, &data, &size, "", "", "", 0, 0, "", 0, false, {}, nullptr), 404);
    const std::string failed(static_cast<const char*>(data), size > 0 ? size : 0);
    std::free(data);
    EXPECT_EQ(failed, "404");
    down.body = "";
    server_->AddRoute(down);
    NimbraRequest empty;
    empty.SetRequestType(1501);
    empty["accountType"] = 20;
    EXPECT_EQ(feeds.RunRequest(empty), 404);
    EXPECT_EQ(empty.GetResponseKind(), 2);

    // Promotions name the player and this device; an account that is not
    // signed in fails before anything is sent, in both forms.
    ASSERT_EQ(feeds.GamePromosRequest(20, &data, &size, "en", 1, false, {}, nullptr), 0);
    const std::string promos(static_cast<const char*>(data), static_cast<size_t>(size));
    std::free(data);
    Json::Value list;
    ASSERT_EQ(kqwebtools::ParseJson(promos.data(), promos.size(), list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["endpoint"].asString(), client_->GetDeviceInfo().deviceId);
    EXPECT_EQ(list[0]["credential"].asString().rfind("iphone:", 0), 0u);
    server_->ClearRequests();
    EXPECT_EQ(feeds.GamePromosRequest(0, &data, &size, "en", 1, true, {}, nullptr), -19);
    NimbraRequest promo;
    promo.SetRequestType(1502);
    promo["accountType"] = 0;
    EXPECT_NE(feeds.RunRequest(promo), 0);
    EXPECT_TRUE(ServiceRequests().empty());
}

}  // namespace
