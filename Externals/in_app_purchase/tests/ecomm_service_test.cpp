// The e-commerce service: its settings and request table, the answers it
// gives without the server, and its requests against the loopback fake of
// the e-commerce server (form bodies byte for byte, headers and nonces,
// error bodies, verification answers, the pending-items cache over a
// purchase, and a purchase credited once across restarts between its steps).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Utilities/log_dispatcher.h"
#include "fake_ecomm.h"
#include "fake_server_suite.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "object/transaction/iap_transaction_info.h"
#include "platform/bundle.h"
#include "platform/storekit.h"
#include "service/common/iap_pending_items.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"
#include "support/capture.h"
#include "utils/Utils.h"

namespace {

using iap::KQEcommCRMService;

// This id has to match in two places: the fake serves the client's configuration at "/config/"
// plus this text, and StartClient or CreateInstance is given the same text. If one changes alone,
// the client asks for a route that does not exist. It is separate from the "client_id" inside
// Settings, which is what the forms carry as fcid.
constexpr const char* kEcommClientId = "1875:55555:1.0.0:ios:appstore";
// Goes into store.cacheKey wherever these tests run a service, including the child processes of
// the crash test. The restarted child reads the cache file that the aborted one wrote, so both
// must run under the same key.
constexpr const char* kEcommKey = "00112233445566778899aabbccddeeff";

// The App Store's receipt of one purchase: its transaction and product.
std::string Receipt(const std::string& transaction, const std::string& product = "gems") {
    // The JSON is put together by plain concatenation, so the arguments must not hold quotes or
    // backslashes. Receipt("7000") encodes {"transaction_identifier":"7000","product_id":"gems"}.
    // An empty product still leaves the member present, with an empty text, which one row of the
    // refusal test relies on.
    const std::string json = R"({"transaction_identifier":")" + transaction +
                             R"(","product_id":")" + product + "\"}";
    std::string out;
    // Base64 can hold "+", "/" and "=". The expected forms place this text after "rdata=" exactly
    // as it is made here, so the requests carry such a receipt without percent-encoding it.
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(json.data()), json.size(), out);
    return out;
}

// A restored transaction's record: its receipt names the purchase it
// restores.
std::string RestoreRecord(const std::string& transaction, const std::string& original,
                          const std::string& product = "gems") {
    // The record's item_id and the receipt's product come from the same argument, so the two agree
    // by construction. A test that wants a mismatch has to get it from the purchase named by
    // `original`, for example a restore of "pack" that names a transaction bought as "gems".
    const std::string json = R"({"transaction_identifier":")" + transaction +
                             R"(","original_transaction_identifier":")" + original +
                             R"(","product_id":")" + product + "\"}";
    std::string receipt;
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(json.data()), json.size(), receipt);
    return std::string(R"({"payment_state":2,"transaction_state":0,"process_count":0,)") +
           R"("item_id":")" + product + R"(","transaction_receipt":")" + receipt +
           R"(","transaction_identifier":")" + transaction + R"(","isIOS6":true})";
}

std::string Settings(const std::string& savePath, const std::string& extra = "") {
    // Several values hold a space, "&" or "+" on purpose, so that a missing encoding shows up in
    // the forms: "tok+en" has to arrive as tok%2Ben and "c id&x" as c%20id%26x. `extra` is pasted
    // in before the closing brace, so it must start with a comma. Because the last value of a
    // repeated key counts, it can also replace a member given above.
    return R"({"QVX_shortcode":"qvx","client_id":"c id&x","product_id":"p1","app_version":"1.2",)"
           R"("federation_dc":"eu","access_token":"tok+en","federation_credential":"fed cred",)"
           R"("anonymous_credential":"anon cred","halvorin_id":"h1","device_uuid":"DEV-1",)"
           R"("save_path":")" +
           savePath + "\"" + extra + "}";
}

struct Outcome {
    // The 1 in `started` and `code` marks "nothing happened yet". No table here expects 1 as a
    // real answer, so a code still at 1 after Pop means that no event came, and tests compare
    // against it for exactly that.
    int32_t started = 1;
    int32_t code = 1;
    std::string message;
    std::string data;
    std::string result;
    int32_t requestId = 0;
};

Outcome Pop(KQEcommCRMService& service, Outcome outcome) {
    iap::EventPtr event;
    // Takes at most one event. With an empty queue the outcome goes back as it came in, its code
    // still 1, so a request that ended without an event or ran out of time shows as a wrong code
    // and not as a stale success.
    if (service.PopEvent(event) != 0)
        return outcome;
    const auto* result = event.As<iap::ResultEvent>();
    kqwebtools::JsonReader reader(result->m_result);
    // Members missing from the result leave the outcome's defaults in place. That is why a success
    // without iap_error_string compares equal to an empty message. Tests that must tell an absent
    // message from an empty one read `result` through TextOf instead.
    reader["iap_error"].ReadInt(outcome.code);
    reader["iap_error_string"].ReadString(outcome.message);
    // The texts are copied out here because `result` points into the event, which is released when
    // this function returns.
    outcome.data = result->m_data;
    outcome.result = result->m_result;
    // Overwrites the id the caller had filled in from StartRequest. A test that wants the id as
    // StartRequest left it must save it before calling Pop, as EcommOffline::Start does.
    outcome.requestId = result->m_requestId;
    return outcome;
}

int IntOf(const std::string& json, const char* name) {
    // 12345 stands for "absent". It stays when the read sets nothing, and the tables use the same
    // number where a result must not carry the member, as with ecomm_error in the error body test.
    int32_t value = 12345;
    kqwebtools::JsonReader(json)[name].ReadInt(value);
    return value;
}
std::string TextOf(const std::string& json, const char* name) {
    std::string value = "<absent>";
    kqwebtools::JsonReader(json)[name].ReadString(value);
    return value;
}
bool BoolOf(const std::string& json, const char* name) {
    // An absent member reads as false, so EXPECT_FALSE on this helper passes both for a false
    // value and for a missing one. EXPECT_TRUE needs the member to be there and true.
    bool value = false;
    kqwebtools::JsonReader(json)[name].ReadBool(value);
    return value;
}
// A catalogue item whose first billing method carries the content id.
std::string FullItem(const std::string& contentId, const std::string& entryId) {
    // The content id sits inside the first billing method and not at the top level. With an empty
    // contentId the member is left out entirely, which gives an item the cache files under the
    // empty id. The text ends in the item's own closing brace, and the bundle test inserts further
    // members just before that last character.
    return R"({"entry_id":")" + entryId +
           R"(","item":"gems","name":"Bag","description":"gems","locale":"en_US=USD","sku":1001,)"
           R"("quantity":500,"billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
           R"("currency_symbol":"$","price":0.99,"display_price":"$0.99")" +
           (contentId.empty() ? std::string() : R"(,"content_id":")" + contentId + "\"") + "}]}";
}
std::string JsonOf(const std::string& json, const char* name) {
    kqwebtools::JsonReader reader(json);
    const kqwebtools::JsonReader member = reader[name];
    // ToString ends its text with a newline, so expected values compared with this helper need one
    // too. The marker for a missing member carries the newline for the same reason.
    return member.IsValid() ? member.ToString() : std::string("<absent>\n");
}

// ---------------------------------------------------------------------------
// Settings, result and the request table, without a server.

TEST(EcommSettings, ReadsTheKeysInOrderAndClearsOnTheFirstFailure) {
    struct Case {
        const char* extra;  // replaces members of the good settings
        int32_t code;
        const char* statementKey;
    };
    // The rows separate three situations. A null client_id fails with -100003, a value of the
    // wrong type fails with -100002, and a null federation_credential is accepted and changes
    // nothing.
    const Case cases[] = {
        {R"(,"client_id":null)", -100003, "client_id"},
        {R"(,"federation_credential":7)", -100002, "federation_credential"},
        {R"(,"save_path":3)", -100002, "save_path"},
        {R"(,"federation_credential":null)", 0, nullptr},
    };
    for (const Case& row : cases) {
        KQEcommCRMService::CreationSettings settings;
        // These three values are planted before the read so that the checks can tell "cleared"
        // from "never touched". Without them an empty cache path after a failure would say nothing
        // about whether the read had reset it.
        settings.m_cachePath.Set("/old/tcache.bin");
        settings.m_documentsPath = "/docs/";
        settings.m_federationCredential.Set("kept");
        // The parser keeps a repeated key's last value, so the row replaces it.
        kqwebtools::JsonReader reader(Settings("/save", row.extra));
        std::string log = iap::testing::CaptureStdout(
            [&] { EXPECT_EQ(settings.read(reader), row.code) << row.extra; });
        if (row.code == 0) {
            EXPECT_EQ(settings.m_cachePath.Get(), "/save/tcache.bin");
            // The settings text names no no_fed, yet the field ends as "0". The request forms
            // depend on this default: it is what they send as federation_offline=0.
            EXPECT_EQ(settings.m_noFed, "0");
            EXPECT_EQ(settings.m_federationCredential.Get(), "kept") << "null leaves it as it was";
            continue;
        }
        // The expected text stops right after the key's closing quote. That pins the failing key
        // exactly, while leaving open how the rest of the logged statement reads.
        EXPECT_NE(log.find("KQEcommCRMService::CreationSettings parse failed [" +
                           std::to_string(row.code) +
                           "] on : reader >> "
                           "kqwebtools::JsonReader::ByName(\"" +
                           row.statementKey + "\""),
                  std::string::npos)
            << log;
        // The access token and the data center were valid in the input, so their being unset shows
        // that a failure wipes what had been read and does not leave half of the new settings
        // behind.
        EXPECT_TRUE(settings.m_clientId.empty() && !settings.m_access_token.IsSet() &&
                    !settings.m_federationDC.IsSet() && settings.m_QVXShortCode.empty());
        EXPECT_EQ(settings.m_cachePath.Get(), "/old/tcache.bin") << "the cache path stays";
        EXPECT_EQ(settings.m_documentsPath, "/docs/");
    }
    // A client_id that is missing altogether gives -100002, while the null one in the table above
    // gives -100003. Callers can tell the two apart by the code.
    KQEcommCRMService::CreationSettings missing;
    kqwebtools::JsonReader noClient(R"({"QVX_shortcode":"q"})");
    iap::testing::CaptureStdout([&] { EXPECT_EQ(missing.read(noClient), -100002); });
    KQEcommCRMService::CreationSettings doubled;
    kqwebtools::JsonReader slash(Settings("/save/"));
    EXPECT_EQ(doubled.read(slash), 0);
    // The path is joined as save_path plus "/tcache.bin" with no check for a slash that is already
    // there, so "/save/" becomes "/save//tcache.bin".
    EXPECT_EQ(doubled.m_cachePath.Get(), "/save//tcache.bin");
}

TEST(EcommSettings, UpdateTakesItsOwnNames) {
    KQEcommCRMService::CreationSettings settings;
    // Update has its own list of names, which differs from the keys read at creation. The product
    // is "PID" here, and "product_id" and "save_path" are refused with -10002. A known name with a
    // value of the wrong type gives -100002 instead.
    const struct {
        const char* name;
        kqwebtools::Variant value;
        int32_t code;
    } cases[] = {
        {"PID", kqwebtools::Variant(std::string("p2")), 0},
        {"product_id", kqwebtools::Variant(std::string("p3")), -10002},
        {"access_token", kqwebtools::Variant(std::string("t")), 0},
        {"federation_dc", kqwebtools::Variant(kqwebtools::Variant::kInt, "4"), -100002},
        {"save_path", kqwebtools::Variant(std::string("/x")), -10002},
        {"no_fed", kqwebtools::Variant(std::string("1")), 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(settings.Update({row.name, row.value}), row.code) << row.name;
    // The rows run on one settings object, so the state after the loop also shows that refused
    // rows left no trace: "p3" did not replace "p2", the number did not set the data center, and
    // the cache path is still unset.
    EXPECT_EQ(settings.m_productID, "p2");
    EXPECT_TRUE(settings.m_access_token.IsSet());
    EXPECT_FALSE(settings.m_federationDC.IsSet());
    EXPECT_EQ(settings.m_noFed, "1");
    EXPECT_FALSE(settings.m_cachePath.IsSet());
}

TEST(EcommResult, ReadsAndWritesItsFiveOptionalFields) {
    KQEcommCRMService::ResultEcomm only;
    // A null optional field counts as unset: it is accepted while reading and left out when
    // writing, so reading and writing this input drops the member.
    ASSERT_EQ(only.FromJson(R"({"iap_error":0,"ecomm_transaction_seconds":null})"), 0);
    EXPECT_FALSE(only.m_ecommTransactionSeconds.IsSet());
    EXPECT_EQ(only.ToJson(), "{\"iap_error\":0}\n");

    KQEcommCRMService::ResultEcomm typed;
    const std::string log = iap::testing::CaptureStdout([&] {
        EXPECT_EQ(typed.FromJson(R"({"iap_error":3,"iap_error_string":"s","ecomm_error":"12",)"
                                 R"("ecomm_error_message":"m"})"),
                  -100002);
    });
    // The fields read before the bad one keep their values here. This is the opposite of
    // CreationSettings, which clears itself on a failure, so a caller must go by the returned code
    // and not by whether fields are filled.
    EXPECT_EQ(typed.m_errorCode, 3);
    EXPECT_EQ(typed.m_errorString.Get(), "s");
    EXPECT_FALSE(typed.m_ecommErrorMessage.IsSet()) << "later fields are not read";
    // 0xfffe795e is -100002 printed as an unsigned 32-bit number (4294967296 - 100002 =
    // 4294867294). The settings log the same code in decimal, so a search through the log needs
    // both spellings.
    EXPECT_NE(log.find("KQEcommCRMService::ResultEcomm parse failed [0xfffe795e] on : reader >> "
                       "kqwebtools::JsonReader::ByName(\"ecomm_error\", m_ecommError)"),
              std::string::npos)
        << log;

    KQEcommCRMService::ResultEcomm base;
    // The text has no iap_error, which the base fields require. They are read first, so the valid
    // ecomm_error behind them is not reached.
    iap::testing::CaptureStdout([&] { EXPECT_EQ(base.FromJson(R"({"ecomm_error":1})"), -100002); });
    EXPECT_FALSE(base.m_ecommError.IsSet()) << "the base failed first";

    KQEcommCRMService::ResultEcomm message;
    message.m_errorCode = -11002;
    message.m_ecommErrorMessage.Set("wait");
    // Unset fields are left out, and the members come out sorted by name, with ecomm_error_message
    // ahead of iap_error whatever the order of the assignments above.
    EXPECT_EQ(message.ToJson(), "{\"ecomm_error_message\":\"wait\",\"iap_error\":-11002}\n");
}

// A service with no online client: what it answers without the server.
class EcommOffline : public ::testing::Test {
protected:
    void SetUp() override {
        root = platform::testing::MakeTempFolder("ecomm-offline");
        platform::SetSandboxRoot(root);
        // The settings are emptied before the key is set, since the reset would otherwise drop the
        // key again. The service is created here but not initialized, because one test asks it
        // questions before Initialize.
        platform::ResetSettings();
        platform::SetSetting("store.cacheKey", kEcommKey);
        service = std::make_shared<KQEcommCRMService>();
    }
    void TearDown() override {
        // The service goes first, so that nothing still holds files in the folder when it is
        // removed. The error code overload keeps a failed removal from throwing out of the
        // teardown.
        service.reset();
        platform::ResetSettings();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void Init() {
        iap::testing::CaptureStdout([&] {
            // The null store is what makes this service an offline one. The ASSERT sits in a
            // lambda, so on a failure it leaves the lambda and not the test, and the checks that
            // follow would still run.
            ASSERT_EQ(service->Initialize("KQEcommCRMService", Settings(root).c_str(), nullptr), 0);
        });
    }
    Outcome Start(const char* name, const char* data, int32_t requestId = 77) {
        Outcome outcome;
        outcome.requestId = requestId;
        // Update is not called here. An event found afterwards was therefore raised inside
        // StartRequest itself, which is what "answers at once" means in these tests.
        log += iap::testing::CaptureStdout(
            [&] { outcome.started = service->StartRequest(name, data, 9, outcome.requestId); });
        // Pop replaces requestId with the one in the event, so the id StartRequest gave the caller
        // is kept aside and put back. The tests compare that one: 41 stays 41 when the request is
        // refused.
        const int32_t given = outcome.requestId;
        Outcome popped = Pop(*service, outcome);
        popped.started = outcome.started;
        popped.requestId = given;
        return popped;
    }
    std::string Cache() { return root + "/tcache.bin"; }

    std::string root;
    std::shared_ptr<KQEcommCRMService> service;
    std::string log;
};

TEST_F(EcommOffline, KnowsItsNineNamesAndRefusesTheRest) {
    for (const char* name :
         {"check_limitations", "pre_buy_registration", "verify_transaction",
          "reprocess_transaction", "end_transaction", "get_non_consumables", "restore_transactions",
          "restore_subscriptions", "verify_subscription"})
        EXPECT_TRUE(service->IsRequestSupported(name)) << name << " before Initialize";
    EXPECT_FALSE(service->IsRequestSupported("get_transaction"));
    int32_t id = 5;
    // Before Initialize the answer is -10003, although IsRequestSupported already knows the name.
    // Support is a matter of the name table, starting is a matter of state.
    EXPECT_EQ(service->StartRequest("check_limitations", nullptr, 1, id), -10003);
    Init();
    // An unknown name and missing data both return -10002 from StartRequest, but they differ in
    // what else happens. The unknown name leaves no event and no log line, while missing data also
    // queues an event and logs its message.
    for (const char* name : {"get_transaction", ""}) {
        const Outcome outcome = Start(name, "{}");
        EXPECT_EQ(outcome.started, -10002);
        EXPECT_EQ(outcome.code, 1) << "no event for " << name;
    }
    EXPECT_EQ(log, "") << "an unknown name is not logged";
    for (const char* name : {"pre_buy_registration", "verify_transaction", "reprocess_transaction",
                             "end_transaction", "verify_subscription"}) {
        const Outcome outcome = Start(name, nullptr, 41);
        EXPECT_EQ(outcome.started, -10002);
        EXPECT_EQ(outcome.code, -10002);
        EXPECT_EQ(outcome.message, "[" + std::string(name) + "] requires data");
        EXPECT_EQ(outcome.requestId, 41) << "the caller's id, untouched";
        EXPECT_NE(log.find("[KQEcommCRMService] [" + std::string(name) + "] requires data"),
                  std::string::npos);
    }
    // Asking for the next id does not use it up: the call says 1, and the request started right
    // after it still gets 1. It also shows that the seven refused starts above took no id.
    EXPECT_EQ(service->GetNextRequestId(), 1) << "no id used";
    int32_t made = 0;
    // check_limitations accepts null data at this point, unlike the five names above. Without
    // items it fails later, once the request runs.
    EXPECT_EQ(service->StartRequest("check_limitations", nullptr, 1, made), 0);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(service->IsRequestRunning(1));
    EXPECT_EQ(service->CancelRequest(1), 0);
    // The cancelled request is still held by the service until Update takes it out, so the check
    // for events has to come after this call to mean something.
    service->Update();
    EXPECT_FALSE(service->HasEvents()) << "a cancelled request ends without an event";
    EXPECT_EQ(service->Shutdown(nullptr), 0);
    // A second Shutdown answers 0 like the first, so a caller may shut down without tracking
    // whether it already did.
    EXPECT_EQ(service->Shutdown(nullptr), 0);
}

TEST_F(EcommOffline, AnUnpaidVerificationAnswersAtOnceFromTheRecord) {
    Init();
    iap::testing::CaptureStdout(
        [&] { ASSERT_EQ(iap::SaveItemInfoToCache(FullItem("gems", "gems_1"), Cache()), 0); });
    // A negative payment_state is answered from the record without a request. An error of 0
    // becomes -301 while an existing one such as -7 is kept, and process_count goes up by one (4
    // becomes 5, a missing one becomes 1). The item is attached for verify_transaction when the
    // cache knows it; reprocess_transaction leaves it out although "gems" is cached.
    const struct {
        const char* name;
        const char* data;
        int error;
        int processCount;
        bool item;
    } cases[] = {
        {"verify_transaction",
         R"({"payment_state":-2,"error":0,"process_count":4,"item_id":"gems"})", -301, 5, true},
        {"verify_transaction", R"({"payment_state":-1,"error":-7,"item_id":"gems"})", -7, 1, true},
        {"verify_transaction", R"({"payment_state":-1,"error":0,"item_id":"other"})", -301, 1,
         false},
        {"reprocess_transaction", R"({"payment_state":-2,"error":0,"item_id":"gems"})", -301, 1,
         false},
        {"verify_transaction", "not json", -10000, 1, false},
    };
    int32_t expectedId = 1;
    for (const auto& row : cases) {
        const Outcome outcome = Start(row.name, row.data);
        EXPECT_EQ(outcome.started, 0) << row.data;
        // The request itself succeeds with code 0, even for input that is not JSON. The failure is
        // told inside the record, by transaction_state -3 and its error, so a caller that looks at
        // the event's code alone would miss it.
        EXPECT_EQ(outcome.code, 0);
        // The ids run 1 to 5 over the rows without a gap, so a request that is answered at once
        // uses up its id just like one that goes to the server.
        EXPECT_EQ(outcome.requestId, expectedId++) << "an id is used";
        EXPECT_EQ(IntOf(outcome.data, "transaction_state"), -3);
        EXPECT_EQ(IntOf(outcome.data, "error"), row.error) << row.data;
        EXPECT_EQ(IntOf(outcome.data, "process_count"), row.processCount);
        EXPECT_EQ(JsonOf(outcome.data, "item") != "<absent>\n", row.item) << outcome.data;
        if (row.item)
            EXPECT_EQ(TextOf(JsonOf(outcome.data, "item"), "entry_id"), "gems_1");
    }
}

TEST_F(EcommOffline, ClosingAFailedPaymentEmptiesItsEntryAndAnEmptyIdErasesNothing) {
    Init();
    const std::string gems = FullItem("gems", "gems_1");
    // An item without a content id is stored under the empty id. A close whose record names no
    // item looks up that same empty id, so without a guard it would erase this unrelated entry.
    const std::string bare = FullItem("", "bare");
    iap::testing::CaptureStdout([&] {
        iap::SaveItemInfoToCache(gems, Cache());
        iap::SaveItemInfoToCache(bare, Cache());
    });
    std::string found;
    // No content id: the entry of an item without one must stay.
    Outcome outcome = Start("end_transaction", R"({"payment_state":-1,"transaction_state":-1})");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(iap::ReadItemInfoFromCache("", Cache(), found), 0) << "the bare entry stays";
    // A failed payment: its entry goes, the input comes back unchanged.
    const char* failed = R"({"payment_state":-1,"transaction_state":2,"item_id":"gems"})";
    // Both sides matter here: the payment failed and the record is to be closed, so the cached
    // item has no further use. The data coming back is the input text itself, not a rebuilt
    // record.
    outcome = Start("end_transaction", failed);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.data, failed);
    EXPECT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), found), iap::kCacheEmpty);
    // A cancelled payment closed at once also lets its entry go.
    iap::testing::CaptureStdout([&] { iap::SaveItemInfoToCache(gems, Cache()); });
    outcome =
        Start("end_transaction", R"({"payment_state":-2,"transaction_state":-1,"item_id":"gems"})");
    EXPECT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), found), iap::kCacheEmpty);
    // A deferred payment closes at once too, but is still under way: its
    // approval comes later as a purchase of its own, verified against the
    // entry, which stays.
    iap::testing::CaptureStdout([&] { iap::SaveItemInfoToCache(gems, Cache()); });
    outcome =
        Start("end_transaction", R"({"payment_state":-5,"transaction_state":-3,"item_id":"gems"})");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), found), 0);
    // A paid transaction in state 2 closes at once and keeps its entry.
    iap::testing::CaptureStdout([&] { iap::SaveItemInfoToCache(gems, Cache()); });
    outcome =
        Start("end_transaction", R"({"payment_state":0,"transaction_state":2,"item_id":"gems"})");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), found), 0);
    // Receipts are never logged, under any of their names.
    Start(
        "end_transaction",
        R"({"transaction_state":-1,"transaction_receipt":"RCPT1","app_receipt":"RCPT2","store_certificate":"RCPT3"})");
    // The three receipt values share the prefix RCPT, so one search covers them. The log has been
    // collected since the start of the test, which extends the check to the earlier closes as
    // well.
    EXPECT_EQ(log.find("RCPT"), std::string::npos) << log;
}

TEST_F(EcommOffline, APaidVerificationChecksTheCrashMarkerFirst) {
    platform::SetSetting("store.crashTests", "on");
    Init();
    const std::string marker = platform::DocumentsPath() + "/crash_after_billing.txt";
    std::filesystem::create_directories(platform::DocumentsPath());
    // The stream is a temporary, so the file is closed and on disk by the end of this statement,
    // before the requests below look for it.
    std::ofstream(marker) << "x";
    // Reprocessing a paid record never looks at the marker.
    int32_t id = 0;
    // This request runs in the test process itself. If reprocessing did look at the marker, the
    // whole test program would abort here and not just this check.
    iap::testing::CaptureStdout([&] {
        EXPECT_EQ(service->StartRequest("reprocess_transaction", R"({"payment_state":0})", 1, id),
                  0);
    });
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The console prints to standard output, so the death is told by its signal.
    EXPECT_EXIT(service->StartRequest("verify_transaction", R"({"payment_state":0})", 1, id),
                ::testing::KilledBySignal(SIGABRT), "");
}

TEST(EcommItem, AssemblesTheCachedItemWithTheAnswer) {
    // With a cached bundle the server's info elements take the place of the bundle's elements
    // index by index, keeping replaced_quantity from the cache; a third info element without a
    // cached partner is dropped. An info object is merged into the item instead. A bundle without
    // info becomes null, and with nothing cached the answer's own members make the item.
    const struct {
        const char* cached;
        const char* answer;
        const char* item;
        bool bundle;
    } cases[] = {
        {R"({"content_id":"pack","bundle":[{"id":1,"replaced_quantity":2},{"id":2}]})",
         R"({"status":"delivered","transaction_id":"t","info":[{"q":10},{"q":20},{"q":30}]})",
         R"({"bundle":[{"q":10,"replaced_quantity":2},{"q":20}],"content_id":"pack","transaction_id":"t"})",
         true},
        {R"({"content_id":"gems"})", R"({"transaction_id":"t","info":{"quantity":5}})",
         R"({"content_id":"gems","quantity":5,"transaction_id":"t"})", false},
        {R"({"content_id":"pack","bundle":[{"id":1}]})", R"({"transaction_id":"t"})",
         R"({"bundle":null,"content_id":"pack","transaction_id":"t"})", true},
        {"", R"({"transaction_id":"t","content_id":"server"})",
         R"({"content_id":"server","transaction_id":"t"})", false},
    };
    for (const auto& row : cases) {
        kqwebtools::StringPairList members;
        // The return value says whether the cached item had a bundle, not whether the merge found
        // anything. The third row returns true although its bundle ends up as null.
        EXPECT_EQ(iap::AssembleVerifiedItem(row.cached, row.answer, members), row.bundle);
        kqwebtools::JsonWriter writer;
        writer.WriteObjectMap(members);
        EXPECT_EQ(writer.ToString(), std::string(row.item) + "\n") << row.answer;
    }
}

TEST(EcommNonce, EveryNonceHas64DistinctCharactersAndNoneRepeats) {
    // The list holds 66 characters: 26 + 26 letters, 10 digits and 4 marks. A nonce of 64
    // different characters therefore leaves out exactly two of them.
    const std::string allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 1000; ++i) {
        const std::string nonce = iap::MakeEcommNonce();
        ASSERT_EQ(nonce.size(), 64u);
        // Putting the characters into a set drops repeats, so a size of 64 proves that none occurs
        // twice within the nonce.
        EXPECT_EQ(std::set<char>(nonce.begin(), nonce.end()).size(), 64u) << nonce;
        for (char c : nonce) {
            EXPECT_NE(allowed.find(c), std::string::npos) << nonce;
            used.insert(c);
        }
        EXPECT_TRUE(seen.insert(nonce).second) << "reused " << nonce;
    }
    // Since one nonce can show 64 characters at most, reaching 66 takes at least two nonces with
    // different gaps. A generator that skipped the same two characters each time would fail here.
    EXPECT_EQ(used.size(), 66u) << "every character turns up";
}

// ---------------------------------------------------------------------------
// Against the fake.

class EcommService : public FakeClientSuite<EcommService> {
protected:
    static void SetUpTestSuite() { StartFake("store_ecomm_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        // The order of the steps matters. The configuration route has to exist before StartClient,
        // whose client asks for it, and the store needs the running client. The service comes last
        // because it is initialized with the store.
        OpenSandbox("store-ecomm");
        fake_services::Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kEcommClientId;
        // Two of these addresses matter to the service: crm_iap, which carries the path from
        // CrmPath(), and ecomm_api_root. A later test leaves out the second one to see the service
        // give up waiting.
        config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
                      "\", \"crm_iap\": \"" + server_->BaseUrl() + CrmPath() +
                      "\", \"ecomm_api_root\": \"" + host_ + "\"}";
        server_->AddRoute(config);
        ecomm = std::make_unique<fake_services::FakeEcomm>(*server_, CrmPath());
        // These tests' receipts are made here, charged by no StoreKit
        // stand-in; the strict rows hand the fake a queue file.
        ecomm->ChargeEveryReceipt();
        StartClient(kEcommClientId);
        platform::SetSetting("store.cacheKey", kEcommKey);
        // The store gets only a weak reference, so the client stays owned by the suite and can be
        // stopped while the store object is being replaced.
        store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client_));
        ASSERT_TRUE(store);
        Make();
    }
    void TearDown() override {
        // Taken down against the order of SetUp. The service holds the store as a raw pointer and
        // must go before it; the client stops before the fake it talks to is destroyed.
        service.reset();
        store.reset();
        StopClient();
        ecomm.reset();
        CloseSandbox();
    }
    void Make(const std::string& extra = "") {
        // The assignment releases a previous service only after the new one has been constructed.
        // A test that plays a restart therefore resets `service` itself before calling this, so
        // that the old one is gone first.
        service = std::make_shared<KQEcommCRMService>();
        log += iap::testing::CaptureStdout([&] {
            ASSERT_EQ(service->Initialize("KQEcommCRMService", Settings(root_, extra).c_str(),
                                          store.get()),
                      0);
        });
    }
    Outcome Run(const char* request, const std::string& data) {
        Outcome outcome;
        log += iap::testing::CaptureStdout([&] {
            // Starts the request and drives it by calling Update in a loop until an event is there
            // or 15 seconds of real time have passed. A refused start skips the loop, but Pop
            // still runs and picks up the event some refusals raise. On a timeout the code stays
            // 1.
            outcome.started = service->StartRequest(request, data.c_str(), 5, outcome.requestId);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (outcome.started == 0 && !service->HasEvents() &&
                   std::chrono::steady_clock::now() < end) {
                service->Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        return Pop(*service, outcome);
    }
    // Virtual so that EcommServiceSlash can run the same fixture below another path. It is called
    // from SetUp and not from a constructor, so the override takes effect.
    virtual std::string CrmPath() const { return "/ecomm"; }
    std::string Cache() { return root_ + "/tcache.bin"; }
    // Hands the fake a StoreKit queue file listing these charges (a JSON
    // array of "charge <id> <product>" texts); its path.
    std::string HandCharges(const std::string& charges) {
        const std::string queue = root_ + "/queue.json";
        std::ofstream file(queue, std::ios::binary);
        file << R"({"next_id":3,"transactions":[],"charges":)" << charges << "}";
        // Closed explicitly so that the content is written out before the fake is given the path.
        // Handing over the file also ends the leniency set in SetUp: from here on a receipt must
        // match a listed charge.
        file.close();
        ecomm->SetChargesFile(queue);
        return queue;
    }
    std::string LastForm() {
        const auto exchanges = ecomm->Exchanges();
        // The marker keeps back() from being called on an empty list and makes "nothing was sent"
        // readable in a failed comparison.
        return exchanges.empty() ? std::string("<none>") : exchanges.back().form;
    }
    static std::string Paid(const std::string& transaction, const std::string& item = "gems") {
        // The item goes both into item_id and into the receipt's product, so the fake sees a
        // consistent purchase. The app_receipt is a different text from the transaction receipt,
        // which lets the tests tell which of the two ended up as store_certificate.
        return R"({"payment_state":0,"transaction_state":0,"process_count":0,"item_id":")" + item +
               R"(","transaction_receipt":")" + Receipt(transaction, item) +
               R"(","app_receipt":"APPRCPT","transaction_identifier":")" + transaction +
               R"(","isIOS6":true,"billing_name":"ios"})";
    }

    std::unique_ptr<fake_services::FakeEcomm> ecomm;
    std::shared_ptr<iap::Store> store;
    std::shared_ptr<KQEcommCRMService> service;
    std::string log;
};

// Every record the console hands the platform's log dispatcher.
class DispatchedText : public icp::LogListener {
public:
    // Messages are joined into one text, so a test can search the whole run at once. Together with
    // Accepts returning true this sees records regardless of their level or source.
    void OnRecord(const icp::LogRecord& record) override { text += record.message + "\n"; }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::string text;
};

// The item has a content_id but no billing_methods, so registering it leaves nothing that a lookup
// of "gems" would find. Its members are already in sorted order, which lets the form test write
// down the item text the service will encode.
constexpr const char* kBuyInput =
    R"({"item":{"content_id":"gems","price":"0.99","user_data":{"location":"appstore"}},)"
    R"("billing":{"name":"ios"}})";

TEST_F(EcommService, SendsEachFormByteForByte) {
    // The listener has to be in place before the first request, since records dispatched earlier
    // would not reach it. The captured standard output and this listener are two separate ways out
    // for a secret, and both are searched below.
    icp::testing::SetLogDispatcherEnabled(true);
    auto dispatched = std::make_shared<DispatchedText>();
    icp::testing::AddLogListener("ecomm", dispatched);
    const std::string hw = iap::GetHardwareMachine();
    // The machine name depends on where the test runs. When it is empty the pair is left out of
    // the form altogether, so the expected text leaves it out too.
    const std::string tail =
        "&fcid=c%20id%26x&federation_dc=eu" + (hw.empty() ? "" : "&hw_machine=" + hw);
    const std::string ids =
        "&cdid=h1&device_id=DEV-1&federation_credentials=fed%20cred&anon_credentials=anon%20cred"
        "&federation_offline=0";
    std::string cinfo;
    const std::string itemText =
        R"({"content_id":"gems","price":"0.99","user_data":{"location":"appstore"}})"
        "\n";
    // The item is encoded from its rewritten JSON text, which ends in a newline, so the newline is
    // part of what is encoded here. Leaving it out would change the end of cinfo and fail the
    // comparison.
    kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(itemText.data()), itemText.size(),
                             cinfo);
    const std::string receipt = Receipt("1000+1/2");
    // The whole body is compared, so the order of the pairs counts as well, and it differs by
    // action: the registration puts the ids before fcid, the others after it. Token, client id and
    // credentials are percent-encoded, while cid, rdata and cinfo go out as they are. A record
    // with isIOS6 false and no app_receipt sends an empty receipt_id in place of rdata.
    const struct {
        const char* request;
        std::string input;
        std::string form;
    } cases[] = {
        {"pre_buy_registration", kBuyInput,
         "action=pre_transaction&shop=ios&token=tok%2Ben&cinfo=" + cinfo + "&started_from_store=1" +
             ids + tail},
        {"pre_buy_registration",
         R"({"item":{"content_id":"gems","user_data":{"location":"AppStore"}}})", ""},
        {"verify_transaction", Paid("1000+1/2", "gems+1/="),
         "action=transaction&shop=ios&token=tok%2Ben&inc_pre=1&fcid=c%20id%26x&cid=gems+1/"
         "=&rdata=" +
             Receipt("1000+1/2", "gems+1/=") + ids + "&federation_dc=eu" + (hw.empty() ? "" : "&hw_machine=" + hw)},
        {"end_transaction", Paid("1000+1/2"),
         "action=end_transaction&shop=ios&token=tok%2Ben&content_id=gems&rdata=" + receipt +
             "&fcid=c%20id%26x" + ids + "&federation_dc=eu" +
             (hw.empty() ? "" : "&hw_machine=" + hw)},
        {"end_transaction", R"({"item_id":"gems","transaction_receipt":"R","isIOS6":false})",
         "action=end_transaction&shop=ios&token=tok%2Ben&content_id=gems&receipt_id=&fcid=c%20id%"
         "26x" +
             ids + "&federation_dc=eu" + (hw.empty() ? "" : "&hw_machine=" + hw)},
        {"check_limitations",
         R"({"items":[{"billing_methods":[{"name":"ios"}]},{"billing_methods":[{"name":"other"}]}]})",
         "action=check_limit&shop=ios"},
        {"check_limitations", R"({"items":[{"billing_methods":[{"type":"ios"}]}]})",
         "action=check_limit&shop="},
    };
    for (const auto& row : cases) {
        // Emptied for each row, so that LastForm cannot return the previous row's form when a
        // request was not sent.
        ecomm->ClearExchanges();
        Run(row.request, row.input);
        // An empty expected form marks the row that is checked by its parts. "AppStore" differs
        // from "appstore" in case and must not count as a start from the store.
        if (row.form.empty()) {
            const std::string form = LastForm();
            EXPECT_EQ(form.find("started_from_store"), std::string::npos) << "only \"appstore\"";
            EXPECT_NE(form.find("&shop=&"), std::string::npos) << "no billing: an empty shop";
            continue;
        }
        EXPECT_EQ(LastForm(), row.form) << row.request;
    }
    // The log's payloads hold no token, credential or receipt; the bodies did.
    ASSERT_NE(dispatched->text.find("pre_transaction"), std::string::npos) << "records came";
    for (const char* secret :
         {"tok%2Ben", "tok+en", "fed%20cred", "anon%20cred", "APPRCPT", receipt.c_str()}) {
        // The token and credentials are searched in encoded form, and the token in its plain form
        // too, because a log line written before encoding would show the other spelling.
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(dispatched->text.find(secret), std::string::npos) << secret;
    }
    // The dispatcher is shared by the whole program, so the listener is removed here once its text
    // has been searched; later tests start without it.
    icp::testing::ResetLogDispatcher();
    // A pair with an empty value ("shop=" without billing, "receipt_id=")
    // goes into the body only, never into a logged payload.
    int payloads = 0;
    for (size_t at = 0; (at = log.find("\"payload\":\"", at)) != std::string::npos; ++payloads) {
        // 11 is the length of the searched text "payload":" with its quotes and colon, so `at` now
        // stands on the first character of the value. The value runs to the next quote, and the
        // search goes on from there.
        at += 11;
        const std::string payload = log.substr(at, log.find('"', at) - at);
        // Finds a pair with nothing after its equals sign, either before the next "&" or at the
        // end. "shop=&x=1" matches, "shop=ios" does not.
        static const std::regex emptyPair("(^|&)[a-z_]+=(&|$)");
        EXPECT_FALSE(std::regex_search(payload, emptyPair)) << payload;
    }
    // One payload per row of the table at the least. Without this count the loop above would pass
    // just as well on a log that holds no payloads.
    EXPECT_GE(payloads, 7);
    // The device's identifiers (cdid) are masked in the log.
    EXPECT_NE(log.find("content_id=gems&cdid=***"), std::string::npos)
        << "the closing payload names the content after the client";
}

TEST_F(EcommService, RefusesRawValuesThatWouldAddPairs) {
    // These are the values that go into the form unencoded, each with a character that would end
    // or break the pair: "&", "#", a space and a line break. In "gems&admin=1" the rest would be
    // read as a pair of its own. The \n in the raw string is a JSON escape that the parser turns
    // into a real line break.
    const struct {
        const char* request;
        std::string input;
    } cases[] = {
        {"verify_transaction",
         R"({"payment_state":0,"item_id":"gems&admin=1","transaction_receipt":"R"})"},
        {"end_transaction", R"({"item_id":"gems#x","transaction_receipt":"R"})"},
        {"pre_buy_registration", R"({"item":{},"billing":{"name":"ios extra"}})"},
        {"check_limitations", R"({"items":[{"billing_methods":[{"name":"ios\n"}]}]})"},
        {"restore_transactions", "RCPT&action=transaction"},
        {"restore_subscriptions", "RCPT#x"},
    };
    for (const auto& row : cases) {
        const Outcome outcome = Run(row.request, row.input);
        EXPECT_EQ(outcome.code, -10002) << row.input;
        EXPECT_EQ(outcome.message,
                  "[" +
                      std::string(row.request == std::string("end_transaction") ? "end_transaction"
                                                                                : row.request) +
                      "] invalid form value");
    }
    // Checked once after the loop: the refusal happens before a request is made, so the fake has
    // seen none of the six.
    EXPECT_TRUE(ecomm->Exchanges().empty()) << "nothing was sent";
}

TEST_F(EcommService, SendsTheHeadersAndAFreshNonceEachTime) {
    // The limits question and the registration differ in their headers: the first carries no nonce
    // and asks for version 1.3 of the format, the second carries one and asks for 1.5. The
    // registration is sent twice with the same input, so a nonce derived from the content alone
    // would repeat.
    Run("check_limitations", R"({"items":[{"billing_methods":[{"name":"ios"}]}]})");
    Run("pre_buy_registration", kBuyInput);
    Run("pre_buy_registration", kBuyInput);
    const auto exchanges = ecomm->Exchanges();
    ASSERT_EQ(exchanges.size(), 3u);
    for (const auto& exchange : exchanges)
        EXPECT_EQ(exchange.status, 200) << exchange.answer;
    auto header = [](const fake_services::FakeEcomm::Exchange& exchange, const char* name) {
        for (const auto& [key, value] : exchange.headers)
            if (key == name)
                return value;
        return std::string("<absent>");
    };
    EXPECT_EQ(header(exchanges[0], "X-App-Nounce"), "<absent>");
    EXPECT_EQ(header(exchanges[0], "Accept"), "application/com.halvorin.ecomm.crm-v1.3+json");
    EXPECT_EQ(header(exchanges[1], "Accept"), "application/com.halvorin.ecomm.crm-v1.5+json");
    EXPECT_EQ(header(exchanges[1], "X-App"), "qvx");
    EXPECT_EQ(header(exchanges[1], "X-App-Version"), "1.2");
    EXPECT_EQ(header(exchanges[1], "X-App-Product-Id"), "p1");
    EXPECT_NE(header(exchanges[1], "X-App-Nounce"), header(exchanges[2], "X-App-Nounce"));
    EXPECT_EQ(log.find(header(exchanges[1], "X-App-Nounce")), std::string::npos)
        << "the nonce is not logged";
}

TEST_F(EcommService, ReadsErrorBodiesAsTheServerWroteThem) {
    using Answer = fake_services::FakeEcomm::Answer;
    // The rows show how status and body decide together. A readable error body gives -11002 with
    // the server's code and code_str; an unreadable one, or a code of the wrong type, gives
    // -11006; 500 gives -11005 even when its body could be read. A 201 is treated as an error too,
    // and "{}" gives -11002 with no message.
    const struct {
        int status;
        const char* body;
        int32_t code;
        const char* message;
        int ecommError;  // 12345: absent
        bool inputBack;
        int recordError;
    } cases[] = {
        {404,
         R"({"code":12,"code_str":"LIMIT","message":"later","seconds_before_next_transaction":30})",
         -11002, "LIMIT", 12, false, 12},
        {404, "{}", -11002, "<absent>", 12345, false, 0},
        {403, "not json", -11006, "[end_transaction] Failed to parse ecomm response", 12345, true,
         0},
        {400, R"({"code":"12"})", -11006, "[end_transaction] Failed to parse ecomm response", 12345,
         true, 0},
        {500, R"({"code":12})", -11005, "[end_transaction] Internal Server Error", 12345, true, 0},
        {201, R"({"status":"1"})", -11002, "<absent>", 12345, false, 0},
        {204, "", -11006, "[end_transaction] Failed to parse ecomm response", 12345, true, 0},
    };
    const std::string input = Paid("2000");
    for (const auto& row : cases) {
        Answer answer;
        answer.status = row.status;
        answer.body = row.body;
        // Scripted before the request starts, for one action. The scripted status and body then
        // take the place of the fake's own answer for that request.
        ecomm->Script("end_transaction", answer);
        // The close needs a known transaction at the fake; the scripted
        // answer replaces whatever it would say.
        const Outcome outcome = Run("end_transaction", input);
        EXPECT_EQ(outcome.code, row.code) << row.status << " " << row.body;
        EXPECT_EQ(TextOf(outcome.result, "iap_error_string"), row.message) << row.body;
        EXPECT_EQ(IntOf(outcome.result, "ecomm_error"), row.ecommError) << row.body;
        // Two different shapes of data come back. After -11006 and -11005 it is the input byte for
        // byte; after -11002 it is a record with transaction_state -3 and the server's code as its
        // error, or 0 when there was none.
        if (row.inputBack)
            EXPECT_EQ(outcome.data, input) << row.body;
        else
            EXPECT_EQ(IntOf(outcome.data, "transaction_state"), -3) << row.body;
        if (!row.inputBack)
            EXPECT_EQ(IntOf(outcome.data, "error"), row.recordError) << row.body;
        if (row.ecommError == 12)
            EXPECT_EQ(IntOf(outcome.result, "ecomm_transaction_seconds"), 30);
    }
    // A 200 without a body, a cut body, a closed connection, a slow answer.
    Answer empty;
    empty.body = "";
    // A success without a body has a message of its own and is not taken for an empty list of
    // limits.
    ecomm->Script("check_limit", empty);
    Outcome outcome =
        Run("check_limitations", R"({"items":[{"billing_methods":[{"name":"ios"}]}]})");
    EXPECT_EQ(outcome.code, -11006);
    EXPECT_EQ(outcome.message, "[check_limitations] Could not get request data");
    Answer cut;
    cut.body = R"({"enabled":true,"more":"xxxxxxxxxxxxxxxxxxxxxxxx"})";
    // The body breaks off after 5 bytes. This counts as a failed connection and not as a parse
    // error, and the record comes back with transaction_state -1, where a server error leaves -3.
    cut.cutAfter = 5;
    ecomm->Script("check_limit", cut);
    outcome = Run("check_limitations", R"({"items":[{"billing_methods":[{"name":"ios"}]}]})");
    EXPECT_EQ(outcome.message, "[check_limitations] Connection failed");
    EXPECT_EQ(IntOf(outcome.data, "transaction_state"), -1) << outcome.data;
    Answer closed;
    closed.cutAfter = 0;
    ecomm->Script("pre_transaction", closed);
    outcome = Run("pre_buy_registration", kBuyInput);
    EXPECT_EQ(outcome.message, "[pre_buy_registration] Connection failed");
    // A registration that fails on the connection still hands the item back, so the caller knows
    // which purchase it belonged to.
    EXPECT_EQ(TextOf(JsonOf(outcome.data, "item"), "content_id"), "gems") << outcome.data;
    Answer slow;
    slow.stallMs = 400;
    slow.body = "plain text, not JSON";
    ecomm->Script("check_limit", slow);
    outcome = Run("check_limitations", R"({"items":[{"billing_methods":[{"name":"ios"}]}]})");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.data, "plain text, not JSON") << "the limits' body is passed on unread";
    // An empty text gets past StartRequest and fails once the request runs, with a code but no
    // message. That makes it the one failure here for which a caller has no text to show.
    outcome = Run("check_limitations", "");
    EXPECT_EQ(outcome.code, -10006) << "no items: nothing to ask";
    EXPECT_EQ(TextOf(outcome.result, "iap_error_string"), "<absent>") << "and no message";
}

// The clock the next test moves by hand.
int64_t g_handClockMs = 0;
void HandClock(int64_t& seconds, int64_t& microseconds) {
    // Splits milliseconds into whole seconds and the rest in microseconds. 1700000019999 gives
    // 1700000019 seconds and 999 * 1000 = 999000 microseconds. The modulo is taken before the
    // multiplication, so the second part stays below one million.
    seconds = g_handClockMs / 1000;
    microseconds = g_handClockMs % 1000 * 1000;
}

TEST_F(EcommService, APurchaseBehindADrippingLimitsQuestionFailsOneDeadlineAfterItsStart) {
    // The limits' question drips a byte a second for ten minutes and holds
    // the service's one transfer; the purchase's first step, started at the
    // same moment, waits behind it. Both end as timed out at the deadline
    // (store.requestTimeoutS, 20 s) counted from their start, not from the
    // moment their transfer gets going.
    fake_services::FakeEcomm::Answer drip;
    drip.body = std::string(600, ' ');
    drip.dripBytes = 1;
    drip.dripIntervalMs = 1000;
    ecomm->Script("check_limit", drip);
    g_handClockMs = 1'700'000'000'000;
    // Installed before the requests are started, so their start times are taken from this clock as
    // well. Started on the real clock, their age would be measured between two unrelated times.
    iap::SetTimeOfDayForTesting(&HandClock);
    const int64_t tap = g_handClockMs;
    int32_t limits = 0;
    int32_t purchase = 0;
    // Keyed by request id, because both requests can end in the same Update and the test should
    // not depend on which event comes first.
    std::map<int32_t, Outcome> ended;
    // Each round is one Update, then all events it raised, then a real pause of a millisecond so
    // that the transfer can move. The pauses do not bring the deadline nearer: that depends on the
    // hand clock alone.
    auto step = [&](int times) {
        log += iap::testing::CaptureStdout([&] {
            for (int i = 0; i < times; ++i) {
                service->Update();
                while (service->HasEvents()) {
                    const Outcome outcome = Pop(*service, Outcome());
                    ended[outcome.requestId] = outcome;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    ASSERT_EQ(service->StartRequest("check_limitations",
                                    R"({"items":[{"billing_methods":[{"name":"ios"}]}]})", 5,
                                    limits),
              0);
    ASSERT_EQ(service->StartRequest("pre_buy_registration", kBuyInput, 6, purchase), 0);
    step(50);
    // One millisecond short of the 20 seconds. Fifty rounds pass here without an end, so the end
    // seen after the next move is due to that last millisecond.
    g_handClockMs = tap + 19'999;
    step(50);
    EXPECT_TRUE(ended.empty()) << "nothing ends before the deadline";
    g_handClockMs = tap + 20'000;
    // A single Update at exactly 20,000 ms has to end both requests, which shows that the deadline
    // is already reached at equality.
    step(1);
    // Put back before the first ASSERT below, since a failed ASSERT leaves the test at once and
    // later tests would then run on a clock that stands still.
    iap::SetTimeOfDayForTesting(nullptr);
    ASSERT_EQ(ended.count(purchase), 1u) << "the purchase ends at its deadline";
    EXPECT_EQ(ended[purchase].code, -100008);
    EXPECT_EQ(ended[purchase].message, "[pre_buy_registration] Connection failed");
    EXPECT_EQ(TextOf(JsonOf(ended[purchase].data, "item"), "content_id"), "gems")
        << ended[purchase].data;
    ASSERT_EQ(ended.count(limits), 1u);
    EXPECT_EQ(ended[limits].code, -100008);
    EXPECT_EQ(IntOf(ended[limits].data, "transaction_state"), -1) << ended[limits].data;
    // The purchase failed while waiting for its turn, so the server has not heard of it and holds
    // nothing that would have to be closed.
    for (const auto& exchange : ecomm->Exchanges())
        EXPECT_NE(exchange.action, "pre_transaction") << "the purchase was never sent";
}

TEST_F(EcommService, PreRegistrationNeedsTheTextOneAndKeepsTheItem) {
    using Answer = fake_services::FakeEcomm::Answer;
    // The status must be the text "1". The number 1 and a missing status are read as a broken
    // answer (-11006), while "0" is a readable refusal (-11003) whose message differs by its final
    // period. On success the input comes back unchanged, on these failures the data is empty.
    const struct {
        const char* body;
        int32_t code;
        const char* message;
    } cases[] = {
        {R"({"status":1})", -11006, "[pre_buy_registration] Ecomm response failed to parse"},
        {"{}", -11006, "[pre_buy_registration] Ecomm response failed to parse"},
        {R"({"status":"0"})", -11003, "[pre_buy_registration] Ecomm response failed to parse."},
        {R"({"status":"1"})", 0, ""},
    };
    for (const auto& row : cases) {
        Answer answer;
        answer.body = row.body;
        ecomm->Script("pre_transaction", answer);
        const Outcome outcome = Run("pre_buy_registration", kBuyInput);
        EXPECT_EQ(outcome.code, row.code) << row.body;
        EXPECT_EQ(outcome.message, row.message);
        EXPECT_EQ(outcome.data, row.code == 0 ? kBuyInput : "") << row.body;
    }
    std::string cached;
    ASSERT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), cached), iap::kCacheEmpty)
        << "an item without billing methods is never matched";
    // Python's own Base64 and JSON read the item the server was sent.
    const std::string cinfo = fake_services::RawFormValue(LastForm(), "cinfo").value_or("");
    // The value is placed between single quotes for the shell. Base64 has no quote among its
    // characters, so it stays one argument. The validate flag makes Python refuse characters
    // outside the alphabet, which it would otherwise skip, and the assertion checks the newline at
    // the end of the text.
    const std::string command =
        "python3 -c 'import base64,json,sys; t=base64.b64decode(sys.argv[1], validate=True); "
        "assert t.endswith(b\"\\n\"); print(json.loads(t)[\"user_data\"][\"location\"], "
        "json.loads(t)[\"price\"])' '" +
        cinfo + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zeroed so that the comparison below reads an empty text, and not leftover memory, when
    // Python printed nothing.
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose waits for Python and returns its exit status; a failed decoding or assertion there
    // shows up here as a value other than 0.
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_TRUE(read);
    EXPECT_STREQ(line, "appstore 0.99\n");
    // An error body: the record with the server's waiting time.
    Answer refused;
    refused.status = 403;
    refused.body = R"({"code":7,"code_str":"WAIT","seconds_before_next_transaction":60})";
    ecomm->Script("pre_transaction", refused);
    const Outcome outcome =
        Run("pre_buy_registration", R"({"process_count":2,"item":{"content_id":"gems"}})");
    EXPECT_EQ(outcome.code, -11002);
    // The server's seconds_before_next_transaction reaches the record under a shorter name. The
    // count of attempts goes from 2 to 3, as it does for a verification that fails.
    EXPECT_EQ(IntOf(outcome.data, "seconds_before_transaction"), 60);
    EXPECT_EQ(IntOf(outcome.data, "payment_state"), -1);
    EXPECT_EQ(IntOf(outcome.data, "process_count"), 3);
}

TEST_F(EcommService, AFailedCacheSaveStopsThePurchaseBeforeThePayment) {
    // A folder where the cache file should be: nothing can be written there.
    std::filesystem::create_directories(Cache() + ".tmp");
    std::filesystem::create_directories(Cache());
    const Outcome outcome = Run("pre_buy_registration", R"({"item":)" + FullItem("gems", "g") +
                                                            R"(,"billing":{"name":"ios"}})");
    // The cache's own code is passed on, both as the event's code and as the error in the record.
    // Registering comes before the payment, so a purchase whose item could not be kept is stopped
    // while no money has moved.
    EXPECT_EQ(outcome.code, iap::kCacheCannotOpen);
    EXPECT_EQ(outcome.message, "[pre_buy_registration] Could not save item info");
    EXPECT_EQ(IntOf(outcome.data, "error"), iap::kCacheCannotOpen) << outcome.data;
}

TEST_F(EcommService, VerificationFollowsTheAnswerAndItsHeader) {
    // "delivered" leads to state 3 and "refused" to state 0, and both count as a successful
    // request. The isios6 header picks the certificate: "true" or no header takes the
    // transaction's receipt, "false" the app receipt, and another text leaves it empty. The
    // missing header is the one case that is logged.
    const struct {
        const char* status;  // the fake's verdict for a new transaction
        std::optional<std::string> isIos6;
        int state;
        const char* certificate;
        bool headerLine;
    } cases[] = {
        {"delivered", std::nullopt, 3, "receipt", true},
        {"refused", std::string("false"), 0, "APPRCPT", false},
        {"delivered", std::string("maybe"), 3, "", false},
        {"delivered", std::string("true"), 3, "receipt", false},
    };
    int n = 0;
    for (const auto& row : cases) {
        ecomm->SetVerifyStatus(row.status);
        ecomm->SetIsIos6(row.isIos6);
        // A new transaction for each row (300, 301 and so on), because the status set above is the
        // fake's verdict for a transaction it has not seen yet.
        const std::string transaction = "30" + std::to_string(n++);
        log.clear();
        const Outcome outcome = Run("verify_transaction", Paid(transaction));
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(IntOf(outcome.data, "transaction_state"), row.state) << row.status;
        EXPECT_EQ(
            TextOf(outcome.data, "store_certificate"),
            std::string(row.certificate) == "receipt" ? Receipt(transaction) : row.certificate);
        EXPECT_EQ(log.find("isios6 header missing") != std::string::npos, row.headerLine);
        // The verification succeeds with code 0 although no item was registered. The record's
        // error and error_string report the gap, so a caller has to look at both levels.
        EXPECT_EQ(IntOf(outcome.data, "error"), iap::kCacheEmpty) << "nothing was registered";
        EXPECT_EQ(TextOf(outcome.data, "error_string"),
                  "[verify_transaction] Missing cached item info");
        EXPECT_EQ(TextOf(JsonOf(outcome.data, "item"), "transaction_id"),
                  TextOf(outcome.data, "transaction_id"));
    }
    using Answer = fake_services::FakeEcomm::Answer;
    // A transaction id that is a number or an empty text makes the whole answer invalid, even with
    // the status "delivered". Without a usable id a game could not tell a repeated delivery from a
    // new one.
    for (const char* body : {R"({"status":"delivered","transaction_id":7})",
                             R"({"status":"delivered","transaction_id":""})"}) {
        Answer answer;
        answer.body = body;
        ecomm->Script("transaction", answer);
        const Outcome outcome = Run("verify_transaction", Paid("399"));
        EXPECT_EQ(outcome.code, -11006);
        EXPECT_EQ(outcome.message, "[verify_transaction] Ecomm response no-valid");
        EXPECT_EQ(IntOf(outcome.data, "transaction_state"), -3);
    }
    // A registered bundle merged with the server's "info".
    iap::testing::CaptureStdout([&] {
        std::string bundle = FullItem("pack", "pack_1");
        // size() - 1 is the position of the item's closing brace, so the bundle becomes its last
        // member.
        bundle.insert(bundle.size() - 1,
                      R"(,"bundle":[{"item":"gem","quantity":1,"replaced_quantity":2},)"
                      R"({"item":"coin","quantity":1}])");
        ASSERT_EQ(iap::SaveItemInfoToCache(bundle, Cache()), 0);
    });
    // Three elements answer a cached bundle of two. The first two replace their partners, so the
    // quantities 10 and 5 are the server's while replaced_quantity 2 survives from the cache, and
    // the third has no partner and disappears.
    ecomm->SetInfo(R"([{"item":"gem","quantity":10},{"item":"coin","quantity":5},{"item":"x"}])");
    Outcome bundled = Run("verify_transaction", Paid("398", "pack"));
    ASSERT_EQ(bundled.code, 0) << bundled.message;
    EXPECT_EQ(JsonOf(JsonOf(bundled.data, "item"), "bundle"),
              R"([{"item":"gem","quantity":10,"replaced_quantity":2},{"item":"coin","quantity":5}])"
              "\n");
    EXPECT_EQ(TextOf(JsonOf(bundled.data, "item"), "entry_id"), "pack_1");
    // The info and the extra members stay set on the fake until they are changed, so the info is
    // cleared here to keep it out of the restore checks that follow.
    ecomm->SetInfo("");
    ecomm->SetVerifyExtra(R"({"restore":true,"renewable":true})");
    Outcome outcome = Run("verify_transaction", Paid("400"));
    EXPECT_FALSE(BoolOf(outcome.data, "restore")) << "a renewable restore is no restore";
    ecomm->SetVerifyExtra(R"({"restore":true})");
    outcome = Run("verify_transaction", Paid("401"));
    EXPECT_TRUE(BoolOf(outcome.data, "restore"));
    // A server error attaches the cached item unless its code forbids it.
    iap::testing::CaptureStdout(
        [&] { iap::SaveItemInfoToCache(FullItem("gems", "gems_1"), Cache()); });
    // Both codes fail with -11002 and pass the server's code on in the record. With -1 the cached
    // item is attached; with -21 the record says "item":null although the cache holds it.
    for (const int code : {-1, -21}) {
        Answer answer;
        answer.status = 409;
        answer.body = R"({"code":)" + std::to_string(code) + R"(,"code_str":"NO"})";
        ecomm->Script("transaction", answer);
        outcome = Run("verify_transaction", Paid("402"));
        EXPECT_EQ(outcome.code, -11002);
        EXPECT_EQ(IntOf(outcome.data, "error"), code);
        EXPECT_EQ(TextOf(outcome.data, "store_certificate"), "APPRCPT");
        EXPECT_EQ(outcome.data.find("\"item\":null") != std::string::npos, code == -21)
            << outcome.data;
    }
}

// The cache over one purchase: registered, read by the verification (twice:
// the transaction is delivered again after a restart), gone once closed; and
// the credit a game gives once per transaction id whatever is replayed.
TEST_F(EcommService, APurchaseIsCreditedOnceAcrossRestartsAndARepeatedDelivery) {
    const std::string buy =
        R"({"item":)" + FullItem("gems", "gems_1") + R"(,"billing":{"name":"ios"}})";
    // Plays the game's side: insert reports true only for an id not seen before, so a second
    // delivery of the same transaction finds its id taken and adds no credit.
    std::set<std::string> credited;
    int credits = 0;
    auto credit = [&](const Outcome& verified) {
        if (verified.code == 0 && IntOf(verified.data, "transaction_state") == 3 &&
            credited.insert(TextOf(verified.data, "transaction_id")).second)
            ++credits;
    };
    // Each step may be followed by a restart: the service and store go and
    // come back with only their files; the platform reports the paid
    // transaction again until it is closed.
    const char* steps[] = {"pre_buy", "verify", "verify", "end", "end"};
    // Restarts after a different step each round. With crashAfter 1 the service is replaced before
    // step 2, so the second verification runs on a new one. With 4 there is no following step, and
    // that round goes through without a restart.
    for (int crashAfter = 0; crashAfter < 5; ++crashAfter) {
        ecomm->SetVerifyStatus("delivered");
        const std::string transaction = "50" + std::to_string(crashAfter);
        // Each round is a purchase of its own with its own transaction, 500 to 504, so the credits
        // are counted afresh.
        credited.clear();
        credits = 0;
        ASSERT_EQ(Run("pre_buy_registration", buy).code, 0);
        std::string cached;
        ASSERT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), cached), 0);
        for (int step = 1; step < 5; ++step) {
            if (step - 1 == crashAfter) {
                // The new service has seen nothing of this purchase. It can find the item only in
                // the cache file, which the check for entry_id "gems_1" depends on.
                service.reset();
                Make();
            }
            if (std::string(steps[step]) == "verify") {
                const Outcome verified = Run("verify_transaction", Paid(transaction));
                ASSERT_EQ(verified.code, 0) << verified.message;
                EXPECT_EQ(TextOf(JsonOf(verified.data, "item"), "entry_id"), "gems_1")
                    << "the cached item is found on every delivery";
                credit(verified);
            } else {
                EXPECT_EQ(Run("end_transaction", Paid(transaction)).code, 0);
            }
        }
        // Two successful verifications reached the game, yet one credit was given. It is the
        // transaction id, the same in both answers, that holds the count at one.
        EXPECT_EQ(credits, 1) << "restart after step " << crashAfter;
        EXPECT_EQ(ecomm->Verified(transaction), 2);
        EXPECT_EQ(ecomm->Closed(transaction), 2) << "a second close answers \"1\" again";
        EXPECT_EQ(iap::ReadItemInfoFromCache("gems", Cache(), cached), iap::kCacheEmpty)
            << "the closed purchase leaves the cache";
    }
}

TEST_F(EcommService, WaitsForBothUrlsAndGivesUpAfterTheSetting) {
    // The configuration is read by the client, so a changed one needs a new client. Service and
    // store are dropped before the client is stopped, then built again in the order SetUp uses.
    server_->ClearRoutes();
    fake_services::Route config;
    config.method = "GET";
    config.path = std::string("/config/") + kEcommClientId;
    // The same configuration as in SetUp without ecomm_api_root. The service then has one of its
    // two addresses, which is not enough to start a request.
    config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
                  "\", \"crm_iap\": \"" + server_->BaseUrl() + "/ecomm\"}";
    server_->AddRoute(config);
    service.reset();
    store.reset();
    StopClient();
    StartClient(kEcommClientId);
    store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client_));
    Make();
    // Shortens the wait to 300 ms, far below the 15 seconds Run allows, so the answer comes from
    // the service giving up and not from the test's own time limit.
    platform::SetSetting("store.locatorWaitMs", "300");
    const Outcome outcome = Run("end_transaction", Paid("600"));
    EXPECT_EQ(outcome.code, -11001);
    EXPECT_EQ(outcome.message, "[end_transaction]Could not start request without kq ecommerce url");
    EXPECT_EQ(IntOf(outcome.data, "transaction_state"), -1);
    EXPECT_TRUE(ecomm->Exchanges().empty()) << "without the API root nothing is sent";
}

}  // namespace

namespace {

// A purchase interrupted by a real abort between each pair of its steps.
// The test process keeps the fake server (and so the server's ledger) and
// starts the test program again for each run, so that no online client's
// threads are ever forked: the first run ends at the crash point, the
// second restarts from the files alone (the pending-items cache, the game's
// ledger of credited transactions, the platform's record of a closed
// transaction).
enum class Crash { kAfterRegister = 0, kAfterVerify, kAfterCredit, kAfterEnd, kNone };

bool Exists(const std::string& root, const std::string& name) {
    return std::filesystem::exists(root + "/" + name);
}
// Written beside the target and renamed: a crash leaves the old or the new.
void WriteFile(const std::string& root, const std::string& name, const std::string& text) {
    const std::string path = root + "/" + name;
    {
        // The inner block ends the stream's life, which writes out its buffer before the rename.
        // Renaming earlier could put a file in place that is still incomplete.
        std::ofstream file(path + ".part", std::ios::trunc);
        file << text;
    }
    std::rename((path + ".part").c_str(), path.c_str());
}
std::string ReadFile(const std::string& root, const std::string& name) {
    std::ifstream file(root + "/" + name);
    std::stringstream text;
    // A file that does not exist yet gives an empty text, since nothing is read from it. The first
    // run depends on that: its ledger starts out as the empty text.
    text << file.rdbuf();
    return text.str();
}

Outcome RunRequest(KQEcommCRMService& service, const char* request, const std::string& data) {
    // The same loop as EcommService::Run, as a free function because the child process uses it
    // without a fixture. The output is not captured here; the child's standard output is turned
    // off as a whole.
    Outcome outcome;
    outcome.started = service.StartRequest(request, data.c_str(), 5, outcome.requestId);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (outcome.started == 0 && !service.HasEvents() && std::chrono::steady_clock::now() < end) {
        service.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Pop(service, outcome);
}

// The fake refuses what the server would: a receipt for another product
// than the item verified, and a transaction it charged for another item;
// neither reaches its ledger as a new purchase.
TEST_F(EcommService, TheFakeRefusesAReceiptForAnotherItem) {
    // These records are written by hand because Paid would make item and receipt agree. The first
    // names "pack" while its receipt says "gems"; the second has a receipt whose product is empty.
    const struct {
        std::string input;
        const char* transaction;
        int verified;
    } rows[] = {
        // A receipt of "gems" sent as the purchase of "pack".
        {R"({"payment_state":0,"transaction_state":0,"process_count":0,"item_id":"pack",)"
         R"("transaction_receipt":")" + Receipt("810", "gems") + R"(","isIOS6":true})",
         "810", 0},
        // A receipt without a product.
        {R"({"payment_state":0,"transaction_state":0,"process_count":0,"item_id":"gems",)"
         R"("transaction_receipt":")" + Receipt("811", "") + R"(","isIOS6":true})",
         "811", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.transaction);
        const Outcome outcome = Run("verify_transaction", row.input);
        EXPECT_NE(outcome.code, 0);
        EXPECT_NE(IntOf(outcome.data, "transaction_state"), 3) << outcome.data;
        EXPECT_EQ(ecomm->Verified(row.transaction), row.verified);
    }
    // Verified for "gems", the same transaction cannot be passed off as
    // another item's later.
    ASSERT_EQ(Run("verify_transaction", Paid("812")).code, 0);
    EXPECT_EQ(ecomm->Verified("812"), 1);
    // Here record and receipt both say "pack", so they agree with each other. What gives the
    // forgery away is the fake's memory of transaction 812 as a purchase of "gems". The count
    // stays at 1, so a refused attempt does not count as a verification.
    std::string forged = Paid("812", "pack");
    const Outcome again = Run("verify_transaction", forged);
    EXPECT_NE(again.code, 0);
    EXPECT_EQ(ecomm->Verified("812"), 1);
    // A restore's receipt names the purchase it restores: only one the
    // server verified, for the same item, is restored ("gems" stands for a
    // product that stays owned here).
    ecomm->SetRestorable({"gems", "pack"});
    // All three restores have new transaction ids of their own, so it is the original they name
    // that decides: 899 is unknown, 812 was bought as "gems" and not as "pack", and the last one
    // fits in both respects.
    const struct {
        std::string input;
        const char* transaction;
        bool accepted;
    } restores[] = {
        {RestoreRecord("820", "899", "gems"), "820", false},  // never bought
        {RestoreRecord("821", "812", "pack"), "821", false},  // bought as another item
        {RestoreRecord("822", "812", "gems"), "822", true},
    };
    for (const auto& row : restores) {
        SCOPED_TRACE(row.transaction);
        const Outcome outcome = Run("verify_transaction", row.input);
        EXPECT_EQ(outcome.code == 0, row.accepted) << outcome.data;
        EXPECT_EQ(ecomm->Verified(row.transaction), row.accepted ? 1 : 0);
    }
}

// Handed the StoreKit stand-in's queue, the fake delivers only what the
// App Store charged, and one payment to one account: a receipt never
// charged, a restore of it, and a delivered one sent under another account
// are refused; the same account's retry is answered as the first.
TEST_F(EcommService, TheFakeDeliversOnlyChargedPaymentsAndEachToOneAccount) {
    const std::string queue = HandCharges(R"(["charge 830 gems","charge 833 pack"])");
    // The rows build on each other, and `verified` is the running total for the transaction. For
    // 830 it goes 1, 2, stays at 2 when another account tries, and reaches 3 when the first
    // account returns, so their order must be kept.
    const struct {
        const char* what;
        std::string input;
        const char* transaction;
        const char* account;
        bool delivered;
        int verified;
    } rows[] = {
        {"never charged", Paid("831"), "831", "fed cred", false, 0},
        {"charged for another product", Paid("833"), "833", "fed cred", false, 0},
        {"a restore of the uncharged one", RestoreRecord("832", "831"), "832", "fed cred", false,
         0},
        {"charged", Paid("830"), "830", "fed cred", true, 1},
        {"the same account's retry", Paid("830"), "830", "fed cred", true, 2},
        {"another account", Paid("830"), "830", "other cred", false, 2},
        {"back on the first account", Paid("830"), "830", "fed cred", true, 3},
    };
    std::string first;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Changes the account on the running service, so the rows differ in the credential sent
        // and not in the state of the service or the store.
        ASSERT_EQ(service->UpdateSettings(
                      {"federation_credential", kqwebtools::Variant(std::string(row.account))}),
                  0);
        const Outcome outcome = Run("verify_transaction", row.input);
        EXPECT_EQ(outcome.code == 0, row.delivered) << outcome.data;
        EXPECT_EQ(IntOf(outcome.data, "transaction_state") == 3, row.delivered) << outcome.data;
        EXPECT_EQ(ecomm->Verified(row.transaction), row.verified);
        if (row.delivered) {
            const std::string id = TextOf(outcome.data, "transaction_id");
            EXPECT_FALSE(id.empty());
            if (first.empty())
                first = id;
            // Successful rows have to answer with the id of the first delivery. A retry that got a
            // new id would look like a second purchase to a game that credits once per id.
            EXPECT_EQ(id, first);
        }
    }
    // Three accepted verifications, one delivery: the fake counts the answers and the goods
    // separately, and the ledger holds a single entry.
    EXPECT_EQ(ecomm->Delivered("830"), 1);
    EXPECT_EQ(ecomm->LedgerSize(), 1u);
    // A queue that cannot be read vouches for nothing, and neither does a
    // fake handed none (the program's default without --storekit-queue).
    std::remove(queue.c_str());
    EXPECT_NE(Run("verify_transaction", Paid("834")).code, 0);
    EXPECT_EQ(ecomm->Verified("834"), 0);
    ecomm->SetChargesFile("");
    EXPECT_NE(Run("verify_transaction", Paid("835")).code, 0);
    EXPECT_EQ(ecomm->Verified("835"), 0);
}

std::string TransactionOfRecord(const std::string& record) {
    // The rows do not list their transaction separately, so it is read back from the record to
    // serve as the key under which a delivery id is remembered.
    return TextOf(record, "transaction_identifier");
}

// The fake's account is the player's game account: the anonymous
// credential a purchase was made under stays valid once a social network is
// linked, and the linked network's credential speaks for it. A consumable
// is never restored; a non-consumable's restore is delivered once per
// purchase and account, a later restore answered as the first.
TEST_F(EcommService, TheFakeKnowsALinkedAccountAndRestoresOnlyNonConsumablesOnce) {
    HandCharges(R"(["charge 840 gems","charge 850 suit"])");
    ecomm->SetRestorable({"suit"});
    // The order of the rows carries the story. The second sends both credentials and so ties
    // facebook:1 to the account of anonymous:A; that is why the third, with facebook:1 alone, is
    // answered as the same player. The ledger grows to 2 with the suit, to 3 with A's restore and
    // to 4 with B's, and repeats add nothing.
    const struct {
        const char* what;
        std::string input;
        const char* anonymous;
        const char* federation;
        bool delivered;
        const char* sameAs;  // the delivery this one must answer as, or null
        size_t ledger;
    } rows[] = {
        {"charged, anonymous", Paid("840"), "anonymous:A", "", true, nullptr, 1},
        {"retry after a Facebook link", Paid("840"), "anonymous:A", "facebook:1", true, "840", 1},
        {"retry under the linked network only", Paid("840"), "", "facebook:1", true, "840", 1},
        {"another player", Paid("840"), "anonymous:B", "", false, nullptr, 1},
        {"no account at all", Paid("840"), "", "", false, nullptr, 1},
        {"a restore of the consumable", RestoreRecord("841", "840", "gems"), "anonymous:A", "",
         false, nullptr, 1},
        {"a restore of it from another player", RestoreRecord("842", "840", "gems"), "anonymous:B",
         "", false, nullptr, 1},
        {"a suit, charged", Paid("850", "suit"), "anonymous:A", "", true, nullptr, 2},
        {"the suit restored", RestoreRecord("851", "850", "suit"), "anonymous:A", "", true, nullptr,
         3},
        {"restored again", RestoreRecord("852", "850", "suit"), "anonymous:A", "", true, "851", 3},
        {"restored for another player", RestoreRecord("853", "850", "suit"), "anonymous:B", "",
         true, nullptr, 4},
    };
    std::map<std::string, std::string> ids;  // the row's transaction -> delivery id
    std::set<std::string> deliveries;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The anonymous credential is fixed at the service's creation.
        std::string settings = Settings(root_);
        // 11 is the length of "anon cred" with its two quotes. The replacement brings its own
        // quotes, so the settings stay valid JSON, and an empty text stands for a player without
        // an anonymous credential.
        settings.replace(settings.find("\"anon cred\""), 11,
                         std::string("\"") + row.anonymous + "\"");
        service = std::make_shared<KQEcommCRMService>();
        log += iap::testing::CaptureStdout([&] {
            ASSERT_EQ(service->Initialize("KQEcommCRMService", settings.c_str(), store.get()), 0);
        });
        // The service is new in each row and starts with the federation credential from Settings,
        // so it has to be replaced every time, also by the empty text for a player without a
        // linked network.
        ASSERT_EQ(service->UpdateSettings(
                      {"federation_credential", kqwebtools::Variant(std::string(row.federation))}),
                  0);
        const Outcome outcome = Run("verify_transaction", row.input);
        EXPECT_EQ(outcome.code == 0, row.delivered) << outcome.data;
        EXPECT_EQ(ecomm->LedgerSize(), row.ledger);
        if (!row.delivered)
            continue;
        const std::string id = TextOf(outcome.data, "transaction_id");
        EXPECT_FALSE(id.empty());
        // A row that repeats an earlier delivery must return that one's id, which an earlier pass
        // of this loop stored. Other accepted rows must bring an id not seen before, and the
        // insert checks that against the deliveries so far.
        if (row.sameAs != nullptr)
            EXPECT_EQ(id, ids[row.sameAs]);
        else
            EXPECT_TRUE(deliveries.insert(id).second) << "a new delivery";
        ids[TransactionOfRecord(row.input)] = id;
    }
    EXPECT_EQ(ecomm->Delivered("840"), 1);
    EXPECT_EQ(ecomm->Verified("840"), 3);
    EXPECT_EQ(ecomm->Verified("841"), 0);
    EXPECT_EQ(ecomm->Verified("852"), 0) << "answered as the first restore";
    // Two, although 851 was sent once: the later restore 852 was answered from the first restore
    // and counted there, which is also why 852 itself stands at 0.
    EXPECT_EQ(ecomm->Verified("851"), 2);
}

std::string CrashPaid() {
    // The transaction is fixed at 7000, since the platform reports the same unfinished purchase
    // again after a restart. Both processes must present the same one for the ledger check to mean
    // anything.
    return R"({"payment_state":0,"transaction_state":0,"process_count":0,"item_id":"gems",)"
           R"("transaction_receipt":")" +
           Receipt("7000") + R"(","transaction_identifier":"7000","isIOS6":true})";
}

// The purchase from wherever the files in `root` say it stands; false when
// a step failed. `crash` ends the process at its point.
bool PurchaseSteps(const std::string& root, Crash crash) {
    // The child has no fixture and brings up its own client. Everything it needs to know about an
    // earlier run comes from the files "registered", "ledger" and "closed" in `root` and from the
    // item cache.
    std::shared_ptr<Nimbra> client = Nimbra::CreateInstance(kEcommClientId);
    client->RefreshDeviceRecords();
    client->StartThread();
    std::string response;
    if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0)
        return false;
    auto store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client));
    auto service = std::make_shared<KQEcommCRMService>();
    bool ok = service->Initialize("KQEcommCRMService", Settings(root).c_str(), store.get()) == 0;
    // The marker file makes a restarted run skip the registration. The item for the verification
    // then has to come from the cache that the aborted run left behind.
    if (ok && !Exists(root, "registered")) {
        ok =
            RunRequest(*service, "pre_buy_registration",
                       R"({"item":)" + FullItem("gems", "gems_1") + R"(,"billing":{"name":"ios"}})")
                .code == 0;
        WriteFile(root, "registered", "1");
    }
    // abort runs no destructors and flushes nothing, so what survives is what had reached the
    // files by now. A plain return would let the service and the store shut down in order and
    // would test much less.
    if (crash == Crash::kAfterRegister)
        std::abort();
    if (ok && !Exists(root, "closed")) {
        const Outcome verified = RunRequest(*service, "verify_transaction", CrashPaid());
        ok = verified.code == 0 && TextOf(JsonOf(verified.data, "item"), "entry_id") == "gems_1";
        if (crash == Crash::kAfterVerify)
            std::abort();
        const std::string id = TextOf(verified.data, "transaction_id");
        const std::string ledger = ReadFile(root, "ledger");
        if (ok && IntOf(verified.data, "transaction_state") == 3 &&
            ledger.find(id + "\n") == std::string::npos)
            WriteFile(root, "ledger", ledger + id + "\n");
        if (crash == Crash::kAfterCredit)
            std::abort();
        // The order matters: credit into the ledger first, then the close at the server. After a
        // crash between the two the transaction is delivered again and the ledger prevents a
        // second credit. Closed first, a crash in between would lose the credit for good.
        if (ok && RunRequest(*service, "end_transaction", CrashPaid()).code == 0)
            WriteFile(root, "closed", "1");
        if (crash == Crash::kAfterEnd)
            std::abort();
    }
    // The service goes before the store it points to, and the store before the client library is
    // shut down. The last reference to the client is let go at the very end.
    service.reset();
    store.reset();
    Nimbra::Shutdown();
    client.reset();
    return ok;
}

// One run of the steps in a process of its own, started by the test below
// with its sandbox, fake and crash point in the environment.
TEST(EcommCrashRun, RunsThePurchaseStepsItIsGiven) {
    const char* root = std::getenv("IAP_CRASH_ROOT");
    // In a normal run of the whole program the variables are not set and this test skips itself.
    // Only the copy started by RunSteps gets past this line.
    if (root == nullptr)
        GTEST_SKIP() << "started only by EcommCrash";
    platform::SetSandboxRoot(root);
    platform::SetSetting("info.ServiceLocatorHost", std::getenv("IAP_CRASH_HOST"));
    platform::SetSetting("store.cacheKey", kEcommKey);
    // The fake's certificate is signed by an authority made for the tests, so the child needs its
    // file to accept the connection. The path comes from the parent, which created it.
    kqwebtools::SetDefaultCaFile(std::getenv("IAP_CRASH_CA"));
    Nimbra::SetPassSleepForTesting(1);
    // A false result fails this test, and the test program then ends with a status other than 0.
    // That status is all the parent gets to see of the run.
    EXPECT_TRUE(PurchaseSteps(root, static_cast<Crash>(std::atoi(std::getenv("IAP_CRASH_STEP")))));
}

class EcommCrash : public FakeClientSuite<EcommCrash>, public ::testing::WithParamInterface<Crash> {
protected:
    // Uses a certificate file name of its own, apart from the one of EcommService, so the two
    // suites do not write over each other's file.
    static void SetUpTestSuite() { StartFake("store_ecomm_crash_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        // No client, store or service is created in this process: the children bring their own.
        // The parent holds the fake, whose ledger has to outlive both runs.
        OpenSandbox("store-ecomm-crash");
        fake_services::Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kEcommClientId;
        config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\", \"auth\": \"" + host_ +
                      "\", \"crm_iap\": \"" + server_->BaseUrl() +
                      "/ecomm\", \"ecomm_api_root\": \"" + host_ + "\"}";
        server_->AddRoute(config);
        ecomm = std::make_unique<fake_services::FakeEcomm>(*server_, "/ecomm");
        // The steps' receipt is made here, charged by no StoreKit stand-in.
        ecomm->ChargeEveryReceipt();
    }
    void TearDown() override {
        ecomm.reset();
        CloseSandbox();
    }
    // The test program again, running only the steps; its exit status.
    int RunSteps(Crash crash) {
        // The variables are appended to a copy of the environment for the child alone, so the test
        // process's own environment stays as it was and its EcommCrashRun test is still skipped.
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
            variables.push_back(*entry);
        variables.push_back("IAP_CRASH_ROOT=" + root_);
        variables.push_back("IAP_CRASH_HOST=" + host_);
        variables.push_back("IAP_CRASH_CA=" + *caFile_);
        variables.push_back("IAP_CRASH_STEP=" + std::to_string(static_cast<int>(crash)));
        // Filled only after the last string has been added. A growing vector moves its strings,
        // and pointers taken earlier could then point at memory that is gone.
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        // execve finds the end of the list by this null pointer.
        envp.push_back(nullptr);
        // On Linux this path leads to the program that is running, so the child starts the same
        // build wherever the file lies. Both texts are kept as std::string because argv takes
        // pointers to characters that may be changed.
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=EcommCrashRun.*";
        char* argv[] = {program.data(), filter.data(), nullptr};
        // Writes out what is waiting in the output buffer, so the forked copy starts with an empty
        // one and no line can appear twice.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            // Between fork and execve the child makes system calls only. The parent's other
            // threads do not exist in the copy, so a lock one of them held, such as the
            // allocator's, would stay locked there.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            execve(argv[0], argv, envp.data());
            // Reached only when execve failed. _exit leaves without running the exit handlers
            // copied from the parent, and the status 127 satisfies neither check of the test.
            _exit(127);
        }
        int status = -1;
        // Blocks until the child has ended, so the crashed and the restarted run cannot overlap on
        // the same files. The fake goes on answering meanwhile.
        waitpid(child, &status, 0);
        return status;
    }

    std::unique_ptr<fake_services::FakeEcomm> ecomm;
};

TEST_P(EcommCrash, APurchaseIsCreditedOnceAcrossACrashBetweenSteps) {
    const int crashed = RunSteps(GetParam());
    // Only a death by SIGABRT counts as the intended crash. A run that failed earlier would end
    // with a normal exit status, and without this check the test would go on to restart a purchase
    // that was never interrupted at its point.
    ASSERT_TRUE(WIFSIGNALED(crashed) && WTERMSIG(crashed) == SIGABRT) << "status " << crashed;
    const int restarted = RunSteps(Crash::kNone);
    ASSERT_TRUE(WIFEXITED(restarted) && WEXITSTATUS(restarted) == 0) << "status " << restarted;
    EXPECT_EQ(ReadFile(root_, "ledger"), "ec-1\n") << "credited once";
    EXPECT_TRUE(Exists(root_, "closed"));
    EXPECT_EQ(ecomm->Delivered("7000"), 1);
    // After kAfterRegister the first run had not verified yet, and after kAfterEnd the "closed"
    // file lets the second run skip the step, so both give 1. With the two points in between, both
    // runs verify and the count is 2, while Delivered stays at 1.
    EXPECT_EQ(ecomm->Verified("7000"),
              GetParam() == Crash::kAfterEnd || GetParam() == Crash::kAfterRegister ? 1 : 2);
    std::string cached;
    EXPECT_EQ(iap::ReadItemInfoFromCache("gems", root_ + "/tcache.bin", cached), iap::kCacheEmpty)
        << "the closed purchase left the cache";
}

// kNone is left out because the first run of each case has to abort; it is used for the restart
// only.
INSTANTIATE_TEST_SUITE_P(Steps, EcommCrash,
                         ::testing::Values(Crash::kAfterRegister, Crash::kAfterVerify,
                                           Crash::kAfterCredit, Crash::kAfterEnd));

// ---------------------------------------------------------------------------
// The restores, the non-consumables and the subscription check.

// The app receipt on the stand-in: 4 bytes (1 past a multiple of 3) whose
// Base64 holds "+", "/" and "=".
constexpr char kReceiptBytes[] = "\xFB\xFF\xBF\xFB";
// The form a restored record carries in store_certificate. kReceiptSent below is the same text
// with "+" written as %2B, "/" as %2F and "=" as %3D, so the tests can tell which spelling ended
// up where.
constexpr const char* kReceiptBase64 = "+/+/+w==";
// What the receipt getter hands the restore: the Base64, percent-encoded.
constexpr const char* kReceiptSent = "%2B%2F%2B%2F%2Bw%3D%3D";

void WriteAppReceipt() {
    const std::string path = platform::storekit::AppStoreReceiptPath();
    // The sandbox starts without the receipt's folder, and opening a stream does not create one,
    // so without this the write would fail silently.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The length is given explicitly because the array also holds the terminating zero, which does
    // not belong to the receipt.
    std::ofstream(path, std::ios::binary) << std::string(kReceiptBytes, 4);
}

std::string Query(const fake_services::FakeEcomm& ecomm) {
    const auto exchanges = ecomm.Exchanges();
    // Path and pairs are joined into one text, so a single comparison covers both the address and
    // the order of its pairs.
    return exchanges.empty() ? std::string("<none>")
                             : exchanges.back().path + "?" + exchanges.back().form;
}

TEST_F(EcommService, SendsTheRestoreAndListFormsAndLogsNoReceiptOrCredential) {
    WriteAppReceipt();
    const std::string hw = iap::GetHardwareMachine();
    const std::string credentials =
        "&federation_credentials=fed%20cred&anon_credentials=anon%20cred&hdidfv=";
    const std::string head = "action=restore";
    const std::string rest = "&shop=ios&token=tok%2Ben&fcid=c%20id%26x&rdata=" +
                             std::string(kReceiptSent) + "&federation_dc=eu";
    // no_fed decides about federation_offline: "0" and "1" are sent as they are, and an empty one
    // drops the pair. The subscriptions' restore adds one pair to the same form. Pairs without a
    // value, such as hdidfv, are part of the expected text.
    const struct {
        const char* request;
        const char* noFed;
        std::string sent;
    } cases[] = {
        {"restore_transactions", "0", "/ecomm?" + head + rest + "&federation_offline=0" + credentials},
        {"restore_transactions", "", "/ecomm?" + head + rest + credentials},
        {"restore_subscriptions", "1",
         "/ecomm?" + head + "&subscriptions=1" + rest + "&federation_offline=1" + credentials},
        {"get_non_consumables", "0", "/ecomm/purchases/?non_consumables=&hdidfv=&imei=&account_id="},
        {"verify_subscription", "0",
         "/ecomm/subscriptions/?fcid=c%20id%26x&device_id=DEV-1&federation_credentials=fed%20cred"
         "&anon_credentials=anon%20cred&federation_dc=eu" +
             (hw.empty() ? "" : "&hw_machine=" + hw)},
    };
    for (const auto& row : cases) {
        // The setting stays on the service from row to row, so it is set for each of them, also
        // where the request does not send it.
        ASSERT_EQ(service->UpdateSettings({"no_fed", kqwebtools::Variant(std::string(row.noFed))}),
                  0);
        // The subscription check wants JSON as its input. The restores get the receipt already
        // percent-encoded and put it after rdata= without encoding it again; a second encoding
        // would turn %2B into %252B.
        const Outcome outcome = Run(row.request, row.request == std::string("verify_subscription")
                                                     ? std::string("{}")
                                                     : std::string(kReceiptSent));
        EXPECT_EQ(outcome.code, 0) << row.request << " " << outcome.result;
        EXPECT_EQ(Query(*ecomm), row.sent) << row.request;
    }
    // The records name the requests; the receipt and the secrets stay out.
    EXPECT_NE(log.find("restore_subscriptions"), std::string::npos);
    // In the log fcid follows shop directly: the token between them is left out altogether and not
    // just masked.
    EXPECT_NE(log.find("\"payload\":\"action=restore&subscriptions=1&shop=ios&fcid="),
              std::string::npos)
        << log;
    // Both spellings of the receipt are searched, and the name "rdata" as well, so not even an
    // empty or masked receipt pair may appear.
    for (const char* secret : {kReceiptSent, kReceiptBase64, "tok%2Ben", "fed%20cred",
                               "anon%20cred", "rdata"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The same server below a path that ends in "/".
class EcommServiceSlash : public EcommService {
protected:
    std::string CrmPath() const override { return "/ecomm/"; }
};

TEST_F(EcommServiceSlash, TheListAddsNoSecondSlashAndTheCheckAlwaysOne) {
    Run("get_non_consumables", "");
    // Cut at the question mark, since the path alone is of interest here.
    EXPECT_EQ(Query(*ecomm).substr(0, Query(*ecomm).find('?')), "/ecomm/purchases/");
    Run("verify_subscription", "{}");
    // The doubled slash is expected. The two requests build their address differently: the list
    // checks for a slash at the end of the base, the subscription check puts its own in front in
    // either case.
    EXPECT_EQ(Query(*ecomm).substr(0, Query(*ecomm).find('?')), "/ecomm//subscriptions/");
}

TEST_F(EcommService, RestoresPlaceEachUsableElementAtItsIndex) {
    WriteAppReceipt();
    using Answer = fake_services::FakeEcomm::Answer;
    const std::string good = R"({"status":"delivered","item_id":"gems","transaction_id":"ec-9"})";
    // An element that cannot be used leaves a null at its index when a usable one follows, so
    // [bad, good] gives two entries. After the last usable one nothing is added, so [good, bad]
    // gives one. With no usable element, or no array at all, the result is the text null and not
    // an empty list. A body cut short is the one that fails.
    const struct {
        const char* action;
        std::string body;
        int32_t code;
        // The result: the text exactly, or, for an array, the transaction
        // ids element by element ("-" for a hole).
        std::string text;
        std::vector<std::string> ids;
        const char* logged;
    } cases[] = {
        {"restore", "[]", 0, "null\n", {}, nullptr},
        {"restore", R"([{"transaction_id":"a"},)" + good + "]", 0, "", {"-", "ec-9"},
         "[Store][Restore] contentId missing."},
        {"restore", "[" + good + R"(,{"item_id":"gems"}])", 0, "", {"ec-9"},
         "[Store][Restore] Ecomm id missing."},
        {"restore", R"([7,"x",null])", 0, "null\n", {}, nullptr},
        {"restore", R"({"0":)" + good + "}", 0, "null\n", {}, nullptr},
        {"restore", "42", 0, "null\n", {}, nullptr},
        {"restore", R"([{"item_id":"gems","transaction_id":"ec-8)", -11006,
         "[restore_transactions] Ecomm response failed to parse", {},
         "[KQEcommCRMService] [restore_transactions] Ecomm response failed to parse"},
        {"restore_subscriptions", "[]", 0, "null\n", {}, nullptr},
        {"restore_subscriptions", R"([{"status":"delivered"}])", 0, "null\n", {},
         "[Store][Restore Subscriptions] Ecomm id missing."},
    };
    for (const auto& row : cases) {
        Answer answer;
        answer.body = row.body;
        ecomm->Script(row.action, answer);
        // Emptied for each row, so that an expected line cannot come from a row before.
        log.clear();
        const Outcome outcome = Run(
            row.action == std::string("restore") ? "restore_transactions" : "restore_subscriptions",
            kReceiptSent);
        EXPECT_EQ(outcome.code, row.code) << row.body;
        // Rows with a text compare it exactly. The others go through the ids, because a full
        // record also holds a timestamp that changes from run to run.
        if (!row.text.empty()) {
            EXPECT_EQ(outcome.data, row.text) << row.body;
        } else {
            kqwebtools::JsonReader result(outcome.data);
            ASSERT_TRUE(result.GetValue().isArray()) << outcome.data;
            ASSERT_EQ(result.size(), row.ids.size()) << outcome.data;
            for (uint32_t i = 0; i < row.ids.size(); ++i) {
                if (row.ids[i] == "-")
                    EXPECT_TRUE(result.GetValue()[i].isNull()) << outcome.data;
                else
                    EXPECT_EQ(TextOf(result[i].ToString(), "transaction_id"), row.ids[i]);
            }
        }
        if (row.logged != nullptr)
            EXPECT_NE(log.find(row.logged), std::string::npos) << row.body << log;
        if (row.logged != nullptr && std::string(row.logged).find("Subscriptions] Ecomm") !=
                                         std::string::npos)
            EXPECT_EQ(log.find("contentId missing"), std::string::npos)
                << "the transaction id is read first";
    }
}

TEST_F(EcommService, ARestoredRecordCarriesTheReceiptAndItsItem) {
    WriteAppReceipt();
    using Answer = fake_services::FakeEcomm::Answer;
    // The element's own members win over those in info: quantity 7 beats 5, while the name comes
    // from info. An info array becomes the bundle, and an info text is dropped. "delivered" gives
    // state 3; another status or none gives 2.
    const struct {
        std::string element;
        int state;
        const char* item;
    } cases[] = {
        {R"({"status":"delivered","item_id":"gems","transaction_id":"t1","info":{"quantity":5,"name":"Bag"},"quantity":7})",
         3, R"({"item_id":"gems","name":"Bag","quantity":7,"transaction_id":"t1"})"},
        {R"({"status":"refunded","item_id":"pack","transaction_id":"t2","info":[{"q":1},{"q":2}]})",
         2, R"({"bundle":[{"q":1},{"q":2}],"item_id":"pack","transaction_id":"t2"})"},
        {R"({"item_id":"gems","transaction_id":"t3","info":"text"})", 2,
         R"({"item_id":"gems","transaction_id":"t3"})"},
    };
    for (const auto& row : cases) {
        Answer answer;
        answer.body = "[" + row.element + "]";
        ecomm->Script("restore", answer);
        const Outcome outcome = Run("restore_transactions", kReceiptSent);
        ASSERT_EQ(outcome.code, 0);
        const std::string record = kqwebtools::JsonReader(outcome.data)[0u].ToString();
        // The request's input was the percent-encoded receipt, yet the record holds the plain
        // Base64. A record kept in the sent spelling could not be passed on as a receipt without
        // decoding it first.
        EXPECT_EQ(TextOf(record, "store_certificate"), kReceiptBase64) << "plain Base64";
        EXPECT_EQ(TextOf(record, "billing_type"), "ios");
        EXPECT_EQ(TextOf(record, "billing_name"), "ios");
        EXPECT_EQ(IntOf(record, "payment_state"), 2);
        EXPECT_EQ(IntOf(record, "transaction_state"), row.state) << row.element;
        EXPECT_EQ(IntOf(record, "error"), -201);
        EXPECT_TRUE(BoolOf(record, "restore"));
        EXPECT_FALSE(BoolOf(record, "subscription"));
        EXPECT_NE(TextOf(record, "timestamp"), "") << record;
        EXPECT_EQ(JsonOf(record, "item"), std::string(row.item) + "\n") << row.element;
        // The store reads it back as a restored purchase of that item.
        iap::PendingTransactionInfo back;
        // Closes the circle: what the service writes must be accepted by the type that reads
        // pending transactions, including the restore flag.
        EXPECT_EQ(back.FromJson(record), 0) << record;
        EXPECT_TRUE(back.m_restore);
    }
    // The fake's own answer: the purchase its ledger verified.
    Run("verify_transaction", Paid("5000"));
    // Nothing is scripted this time, so the fake answers from its ledger, which holds the one
    // purchase verified just before.
    const Outcome restored = Run("restore_transactions", kReceiptSent);
    EXPECT_EQ(TextOf(kqwebtools::JsonReader(restored.data)[0u].ToString(), "transaction_id"), "ec-1")
        << restored.data;
    // No receipt on the device: every element is logged and left out.
    std::filesystem::remove(platform::storekit::AppStoreReceiptPath());
    log.clear();
    // The input still carries a receipt, but the file on the device is gone, and the elements are
    // left out. So the certificate in a record comes from the file and not from the request's
    // input.
    const Outcome bare = Run("restore_transactions", kReceiptSent);
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.data, "null\n");
    EXPECT_NE(log.find("[Store][Restore] receipt missing."), std::string::npos) << log;
}

TEST_F(EcommService, RestoresOnlyCompleteSubscriptions) {
    WriteAppReceipt();
    // Kept without its braces, and with no comma inside a value, because `without` cuts a member
    // out from its name to the next comma.
    const std::string full =
        R"("subscription":true,"subscription_duration":30,"remaining_duration":-2,)"
        R"("purchase_date":1700000000,"expiration_time":1702592000,"id":"sub-1")";
    auto element = [](const std::string& info) {
        return R"({"status":"delivered","item_id":"vip","transaction_id":"s1","level":3,"info":)" +
               info + "}";
    };
    auto without = [&](const std::string& member, const std::string& replacement) {
        std::string info = full;
        // The quotes belong to the search: without them "subscription" would also be found inside
        // "subscription_duration".
        const size_t at = info.find("\"" + member + "\"");
        const size_t end = info.find(',', at);
        // Replaces the member from its name up to the next comma. "id" comes last and has no comma
        // after it, so the cut then runs to the end of the text.
        info.replace(at, (end == std::string::npos ? info.size() : end) - at, replacement);
        return "{" + info + "}";
    };
    // Each row spoils one member and names the line that must be logged for it. The types are
    // strict: the text "true" is no boolean, 1700000000.5 and a quoted number are no timestamps,
    // and an info in an array is not looked into. A negative remaining_duration is accepted, as
    // the first row shows.
    const struct {
        std::string element;
        const char* logged;  // null: restored
    } cases[] = {
        {element("{" + full + "}"), nullptr},
        {element(without("subscription", R"("subscription":false)")),
         "[Restore Subscriptions] item not a subscription!"},
        {element(without("subscription", R"("subscription":"true")")),
         "[Restore Subscriptions] item not a subscription!"},
        {element("[" + std::string("{") + full + "}]"),
         "[Restore Subscriptions] item not a subscription!"},
        {element(without("subscription_duration", R"("subscription_duration":null)")),
         "[Restore Subscriptions] duration missing."},
        {element(without("remaining_duration", R"("x":0)")),
         "[Restore Subscriptions] remaining duration missing."},
        {element(without("purchase_date", R"("purchase_date":1700000000.5)")),
         "[Restore Subscriptions] purchase timestamp missing."},
        {element(without("purchase_date", R"("purchase_date":"1700000000")")),
         "[Restore Subscriptions] purchase timestamp missing."},
        {element(without("expiration_time", R"("y":1)")),
         "[Restore Subscriptions] expiration timestamp missing."},
        {element(without("id", R"("id":5)")), "[Restore Subscriptions] id missing."},
        {R"({"transaction_id":"s1","info":{)" + full + "}}",
         "[Store][Restore Subscriptions] contentId missing."},
    };
    for (const auto& row : cases) {
        fake_services::FakeEcomm::Answer answer;
        answer.body = "[" + row.element + "]";
        ecomm->Script("restore_subscriptions", answer);
        log.clear();
        const Outcome outcome = Run("restore_subscriptions", kReceiptSent);
        EXPECT_EQ(outcome.code, 0) << row.element;
        if (row.logged != nullptr) {
            EXPECT_EQ(outcome.data, "null\n") << row.element;
            EXPECT_NE(log.find(row.logged), std::string::npos) << row.element;
            continue;
        }
        const std::string record = kqwebtools::JsonReader(outcome.data)[0u].ToString();
        EXPECT_TRUE(BoolOf(record, "subscription")) << record;
        EXPECT_TRUE(BoolOf(record, "restore"));
        EXPECT_EQ(IntOf(record, "error"), -201);
        EXPECT_EQ(IntOf(record, "transaction_state"), 3);
        // The item joins the members of info with those of the element, including ones the service
        // has no special use for, such as level. The status is left out; it shows in the record's
        // transaction_state instead.
        EXPECT_EQ(JsonOf(record, "item"),
                  R"({"expiration_time":1702592000,"id":"sub-1","item_id":"vip","level":3,)"
                  R"("purchase_date":1700000000,"remaining_duration":-2,"subscription":true,)"
                  R"("subscription_duration":30,"transaction_id":"s1"})"
                  "\n");
        EXPECT_NE(log.find("[Store][Restore Subscriptions] contentId found: vip."),
                  std::string::npos);
    }
}

TEST_F(EcommService, RestoreAndListFailuresKeepTheirDataAndReportTheirCodes) {
    using Answer = fake_services::FakeEcomm::Answer;
    // An empty status or body leaves that part to the fake's own answer. cutAfter counts the bytes
    // sent before the connection breaks off, with -1 for a complete answer.
    struct Case {
        const char* request;
        const char* scriptKey;
        std::optional<int> status;
        std::optional<std::string> body;
        int64_t cutAfter;
        int stallMs;
        int32_t code;      // 1: any failure code of the connection
        std::string data;  // "<input>": the request's input
        const char* message;
    };
    // What comes back as data depends on the request. The restores pass on the server's body even
    // when it cannot be read. The list passes on the error's title, or the request's input when
    // there is no title, and a fixed text when the connection fails.
    const Case cases[] = {
        {"restore_transactions", "restore", 500, "oops", -1, 0, -11005, "oops",
         "[restore_transactions] Internal Server Error"},
        {"restore_subscriptions", "restore_subscriptions", 404, R"({"code":4,"code_str":"NONE"})",
         -1, 0, -11002, R"({"code":4,"code_str":"NONE"})", "NONE"},
        {"restore_transactions", "restore", 403, "<html>", -1, 0, -11006, "<html>",
         "[restore_transactions] Failed to parse ecomm response"},
        {"restore_transactions", "restore", std::nullopt, "[]", 1, 0, 1,
         "[restore_transactions] Connection failed", "[restore_transactions] Connection failed"},
        {"restore_transactions", "restore", std::nullopt, "[]", -1, 300, 0, "null\n", ""},
        {"get_non_consumables", "purchases", std::nullopt, "[]", -1, 0, 0,
         "{\"restore_items_cc\":[]}\n", ""},
        {"get_non_consumables", "purchases", std::nullopt, R"({"a":1})", -1, 250, 0,
         "{\"restore_items_cc\":{\"a\":1}}\n", ""},
        {"get_non_consumables", "purchases", std::nullopt, "not json", -1, 0, -11006, "",
         "[get_non_consumables] Ecomm response failed to parse"},
        {"get_non_consumables", "purchases", 404, R"({"title":"Nothing bought"})", -1, 0, -11002,
         "Nothing bought", ""},
        {"get_non_consumables", "purchases", 404, R"({"detail":"x"})", -1, 0, -11002, "<input>",
         "[get_non_consumables] Ecomm response failed to parse"},
        {"get_non_consumables", "purchases", 500, R"({"title":"Down"})", -1, 0, -11005, "Down",
         "[get_non_consumables] Internal Server Error"},
        {"get_non_consumables", "purchases", 502, "<html>", -1, 0, -11006, "<input>",
         "[get_non_consumables] Ecomm response failed to parse"},
        {"get_non_consumables", "purchases", std::nullopt, "[1,2,3,4,5,6]", 3, 0, 1,
         "connection error", "[get_non_consumables] Connection failed"},
        {"get_non_consumables", "purchases", std::nullopt, "[]", 0, 0, 1, "connection error",
         "[get_non_consumables] Connection failed"},
    };
    const std::string input = "input text";
    for (const Case& row : cases) {
        Answer answer;
        answer.status = row.status;
        answer.body = row.body;
        answer.cutAfter = row.cutAfter;
        answer.stallMs = row.stallMs;
        ecomm->Script(row.scriptKey, answer);
        const std::string data =
            row.request == std::string("get_non_consumables") ? input : std::string(kReceiptSent);
        const Outcome outcome = Run(row.request, data);
        // The exact code depends on how the connection broke. It must not be 0, and it must not be
        // 1 either, since 1 is what Outcome holds when no event came at all.
        if (row.code == 1)
            EXPECT_TRUE(outcome.code != 0 && outcome.code != 1) << outcome.result;
        else
            EXPECT_EQ(outcome.code, row.code) << row.request << " " << outcome.result;
        EXPECT_EQ(outcome.data, row.data == "<input>" ? data : row.data) << row.request;
        EXPECT_EQ(outcome.message, row.message) << row.request << " " << outcome.result;
    }
    // The log is not emptied between the rows, so these lines may come from whichever row made the
    // request. The three requests name their waiting time in three different ways.
    EXPECT_NE(log.find("[CRM] Waiting time for restore transactions : "), std::string::npos);
    EXPECT_NE(log.find("[EcommCRM] Waiting time for restore subscriptions : "),
              std::string::npos);
    EXPECT_NE(log.find("[get_non_consumables] Waiting time for validating receipt : "),
              std::string::npos);
    // The fake's own list: what its ledger delivered.
    Run("verify_transaction", Paid("5100"));
    const Outcome owned = Run("get_non_consumables", "");
    // The list comes back under a member of its own, restore_items_cc, and not as the bare array
    // the server sent.
    EXPECT_EQ(owned.data,
              "{\"restore_items_cc\":[{\"item_id\":\"gems\",\"transaction_id\":\"ec-1\"}]}\n");
}

TEST_F(EcommService, VerifiesASubscriptionWithThePurchasesOwnIds) {
    using Answer = fake_services::FakeEcomm::Answer;
    const std::string purchase =
        R"({"subscription":{"productId":"vip","orderId":"o-1","purchaseToken":"pt"}})";
    struct Case {
        std::string input;
        std::optional<int> status;
        std::optional<std::string> body;
        int32_t code;
        std::string data;  // "<input>": the input
        const char* message;
    };
    // The ids come from the purchase (productId, orderId, purchaseToken) and the period and
    // renewals from the server. What is missing or of the wrong type gets a default: -1 for
    // numbers, an empty text for ids, true for auto_renewing. A status of 1 is not true, so it
    // counts as inactive, with code 0 and empty data. The second row leaves the answer to the
    // fake.
    const Case cases[] = {
        {purchase, std::nullopt, R"({"status":true,"period":30})", 0,
         R"({"auto_renewing":true,"content_id":"vip","is_active":true,"next_billing_time":"",)"
         R"("order_id":"o-1","period":30,"purchase_token":"pt","renewal_count":-1})"
         "\n",
         ""},
        {R"({"subscription":{"autoRenewing":false,"productId":7}})", std::nullopt, std::nullopt, 0,
         R"({"auto_renewing":false,"content_id":"","is_active":true,)"
         R"("next_billing_time":"2027-01-30 00:00:00+0000","order_id":"","period":30,)"
         R"("purchase_token":"","renewal_count":2})"
         "\n",
         ""},
        {"[1]", std::nullopt, R"({"status":true,"renewal_count":"2"})", 0,
         R"({"auto_renewing":true,"content_id":"","is_active":true,"next_billing_time":"",)"
         R"("order_id":"","period":-1,"purchase_token":"","renewal_count":-1})"
         "\n",
         ""},
        {purchase, std::nullopt, R"({"status":1,"period":30})", 0, "",
         "[verify_subscription] Status inactive"},
        {purchase, std::nullopt, "[true", -11006, "",
         "[verify_subscription] Ecomm response failed to parse"},
        {purchase, 400, R"({"code":9,"code_str":"EXPIRED"})", -11002, "",
         "[verify_subscription] Ecomm response failed with Bad request"},
        {purchase, 500, "{}", -11005, "<input>", "[verify_subscription] Internal Server Error"},
        {purchase, 404, R"({"code":"9"})", -11006, "<input>",
         "[verify_subscription] Failed to parse ecomm response"},
    };
    for (const Case& row : cases) {
        Answer answer;
        answer.status = row.status;
        answer.body = row.body;
        ecomm->Script("subscriptions", answer);
        const Outcome outcome = Run("verify_subscription", row.input);
        EXPECT_EQ(outcome.code, row.code) << row.input << " " << outcome.result;
        EXPECT_EQ(outcome.data, row.data == "<input>" ? row.input : row.data) << outcome.result;
        EXPECT_EQ(outcome.message, row.message) << outcome.result;
        // The server's own code is passed on in the result for a readable error body, here 9 next
        // to the service's -11002.
        if (row.code == -11002)
            EXPECT_EQ(IntOf(outcome.result, "ecomm_error"), 9);
    }
    // The table above left its exchanges behind, so they are cleared to make the final check speak
    // about the refused request alone.
    ecomm->ClearExchanges();
    const Outcome refused = Run("verify_subscription", "not json");
    // Input that is not JSON is refused outright here, whereas verify_transaction takes such input
    // and answers with a record. Valid JSON of another kind, like "[1]" in the table, is let
    // through.
    EXPECT_EQ(refused.code, -10002);
    EXPECT_EQ(refused.data, "");
    EXPECT_EQ(refused.message, "[verify_subscription] Could not parse request input data");
    EXPECT_TRUE(ecomm->Exchanges().empty()) << "nothing was sent";
}

TEST_F(EcommService, TheSubscriptionCheckRefusesADeviceIdThatWouldAddPairs) {
    // The repeated device_uuid replaces the one in Settings, since the last value of a key counts.
    // The input "{}" is valid on its own, so the refusal can come only from the device id, which
    // would otherwise add the pair admin=1 to the query.
    Make(R"(,"device_uuid":"DEV&admin=1")");
    const Outcome outcome = Run("verify_subscription", "{}");
    EXPECT_EQ(outcome.code, -10002);
    EXPECT_EQ(outcome.message, "[verify_subscription] invalid form value");
    EXPECT_TRUE(ecomm->Exchanges().empty());
}

}  // namespace
