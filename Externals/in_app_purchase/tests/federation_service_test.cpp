// The federation service against the loopback fake: the content list with
// its entity tag and 304, the catalogue object merged into the input and
// kept in its enciphered disk cache, and the cache answering when the
// network does not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "fake_server_suite.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "service/common/iap_pending_items.h"
#include "service/federation/iap_federation_crm_service.h"
#include "support/capture.h"

namespace {

using iap::FederationCRMService;

// The fake's config answer and the client's start both use this id. The service's own client_id is
// the "c" in Make, and that one appears in asset paths such as "/assets/c/game_object".
constexpr const char* kFederationClientId = "1875:55555:1.0.0:ios:appstore";
// SetUp stores this as the "store.cacheKey" setting, and the catalogue test passes it to the
// Python reader. Both sides must use the same key or the cache file cannot be opened.
constexpr const char* kFederationKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Gives each test its own sandbox, client, store and service, while the fake server is shared by
// the whole suite. A test scripts the server with Answer, drives one request to its end with Run
// and compares the Outcome.
class StoreFederationService : public FakeClientSuite<StoreFederationService> {
protected:
    static void SetUpTestSuite() { StartFake("store_federation_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    // The order matters: Make writes root_ into the settings, so the sandbox comes first, and the
    // store needs a started client. The cache key is set before any service exists.
    void SetUp() override {
        OpenSandbox("store-federation");
        AnswerConfig(kFederationClientId, {"auth"});
        StartClient(kFederationClientId);
        platform::SetSetting("store.cacheKey", kFederationKey);
        store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client_));
        ASSERT_TRUE(store);
        // The token contains a space so that a test can see whether it is percent-encoded on its
        // way into the query.
        Make(R"(,"access_token":"a b")");
    }
    // Releases in the reverse order of SetUp. The service was given a raw pointer to the store, so
    // it must go before the store does.
    void TearDown() override {
        service.reset();
        store.reset();
        StopClient();
        CloseSandbox();
    }
    // Replaces the service with a new one. Tags held in memory are lost while the cache file under
    // root_ stays, which is how the tests imitate a restart. The extra text is spliced in just
    // before the closing brace, so it must be empty or begin with a comma, as in
    // ,"access_token":"t".
    void Make(const std::string& extra) {
        service = std::make_shared<FederationCRMService>();
        const std::string settings =
            R"({"client_id":"c","federation_dc":"eu","save_path":")" + root_ + "\"" + extra + "}";
        // An ASSERT inside the lambda leaves only the lambda: a failed Initialize marks the test
        // as failed, but Make still returns normally to its caller.
        log += iap::testing::CaptureStdout([&] {
            ASSERT_EQ(service->Initialize("FederationCRMService", settings.c_str(), store.get()),
                      0);
        });
    }
    // Scripts one GET answer. The status and the tag are sent exactly as given, so a 304 comes
    // back whatever tag the request carried. A null etag sends no ETag header at all, which is a
    // different case from an empty one.
    void Answer(const std::string& path, const std::string& body, int status = 200,
                const char* etag = nullptr) {
        fake_services::Route route;
        route.method = "GET";
        route.path = path;
        route.body = body;
        route.status = status;
        if (etag != nullptr)
            route.headers = {{"ETag", etag}};
        server_->AddRoute(route);
    }
    // What one request ended with. The code starts at 1, which no test expects, so a request that
    // never delivers an event cannot pass for a success.
    struct Outcome {
        int32_t code = 1;
        std::string message;
        std::string data;
        int updates = 0;
    };
    // Starts a request and calls Update about once a millisecond until an event is waiting or ten
    // seconds have passed. The count of updates tells a local answer from a network one: exactly 1
    // means the first Update already produced the event.
    Outcome Run(const char* request, const char* data) {
        Outcome outcome;
        int32_t id = 0;
        log += iap::testing::CaptureStdout([&] {
            EXPECT_EQ(service->StartRequest(request, data, 5, id), 0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!service->HasEvents() && std::chrono::steady_clock::now() < end) {
                service->Update();
                ++outcome.updates;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The event carries two texts: m_result is JSON with the code and the message, m_data is
        // the payload and is kept unparsed so that tests can compare it byte for byte.
        iap::EventPtr event;
        if (service->PopEvent(event) != 0)
            return outcome;
        const auto* result = event.As<iap::ResultEvent>();
        kqwebtools::JsonReader reader(result->m_result);
        reader["iap_error"].ReadInt(outcome.code);
        reader["iap_error_string"].ReadString(outcome.message);
        outcome.data = result->m_data;
        return outcome;
    }

    std::shared_ptr<iap::Store> store;
    std::shared_ptr<FederationCRMService> service;
    // Collects everything the service prints, over all calls of Make and Run in a test. It
    // explains failures and is itself checked, for instance for a leaked token.
    std::string log;
};

TEST_F(StoreFederationService, FetchesTheContentListWithItsTagAndReportsAnUnchangedOne) {
    // A request takes two steps: the locator answers with a host, then the content is fetched from
    // that host. Here the locator names the fake itself, so both requests land on the same server.
    Answer("/loc/locate/config", host_);
    Answer("/configs/users/me/iap", R"({"iap":{"items":[]}})", 200, "\"v1\"");
    const Outcome first = Run("get_contentlist", "");
    ASSERT_EQ(first.code, 0) << first.message << "\n" << log;
    EXPECT_EQ(first.data, R"({"iap":{"items":[]}})");
    EXPECT_EQ(service->GetContentListETag(), "\"v1\"");
    EXPECT_EQ(service->GetLocatorUrl(), server_->BaseUrl() + "/loc/");
    // The loop checks nothing if no content request was recorded. The flag turns that into a
    // failure.
    bool query = false;
    for (const fake_services::RecordedRequest& request : server_->Requests())
        if (request.path == "/configs/users/me/iap") {
            query = query || request.query == "access_token=a%20b";
            EXPECT_EQ(request.Header("If-None-Match"), "") << "the store holds no catalogue";
        }
    EXPECT_TRUE(query) << "the token goes percent-encoded in the query";
    EXPECT_EQ(log.find("access_token=a"), std::string::npos) << "the logged URL has no query";

    // Clearing the routes also drops the client config answer from SetUp, so it has to be scripted
    // again together with the locator.
    server_->ClearRoutes();
    AnswerConfig(kFederationClientId, {"auth"});
    Answer("/loc/locate/config", host_);
    Answer("/configs/users/me/iap", "", 304);
    // An unchanged list is reported through a code of its own with empty data. The caller keeps
    // the catalogue it has and must not read the empty text as an empty catalogue.
    const Outcome unchanged = Run("get_contentlist", "");
    EXPECT_EQ(unchanged.code, -13002);
    EXPECT_EQ(unchanged.message, "[get_contentlist] Ambrol Config didn't change");
    EXPECT_EQ(unchanged.data, "");
}

// Every step after the download parses and copies the catalogue again, at
// some 130 bytes a parsed value: an answer holding more values or bytes
// than a catalogue can is refused before anything parses it, and the log
// shows the start of an answer, not all of it.
TEST_F(StoreFederationService, ACatalogueLongerThanAnyStoreIsRefused) {
    // Builds an answer with the given number of equal entries: list(2, "{}") gives
    // {"prices":[{},{}]}. The wrapping adds 13 bytes and two values, the outer object and the
    // list.
    auto list = [](size_t entries, const std::string& entry) {
        std::string answer = R"({"prices":[)";
        for (size_t i = 0; i < entries; ++i)
            answer += (i == 0 ? "" : ",") + entry;
        return answer + "]}";
    };
    // Expected for both 16,383 and 87,000 entries. The larger answer is 261,012 bytes, still below
    // the 262,144 byte limit, so it is the count of values that refuses it and not the size.
    const std::string values =
        "[get_contentlist] the catalogue answer holds more than the 16384 values a catalogue may "
        "hold: refused";
    // The text alone is 262,144 characters, exactly the byte limit. Its two quotes and the 13
    // bytes around it make an answer of 262,159 bytes with only three values, so only the size
    // limit can refuse it.
    const std::string longText(256 << 10, 'x');
    struct Case {
        std::string answer;
        int32_t code;
        std::string message;
    };
    // "{}," is three bytes: 16,382 entries and the list and its object are
    // the 16,384 values a catalogue may hold, in 49 KB.
    const Case cases[] = {
        {list(16382, "{}"), 0, ""},
        {list(16383, "{}"), -10006, values},
        {list(87000, "{}"), -10006, values},
        {list(1, "\"" + longText + "\""), -10006,
         "[get_contentlist] the catalogue answer of " +
             std::to_string(list(1, "\"" + longText + "\"").size()) +
             " bytes is more than the 262144 a catalogue may be: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.size());
        server_->ClearRoutes();
        AnswerConfig(kFederationClientId, {"auth"});
        Answer("/loc/locate/config", host_);
        Answer("/configs/users/me/iap", c.answer, 200, "\"v2\"");
        // Emptied for each case, so the size check below measures one request. The smallest answer
        // here is about 49 KB, so a log under 16 KB proves that the body was cut, for accepted
        // answers too.
        log.clear();
        const Outcome outcome = Run("get_contentlist", "");
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        if (c.code != 0)
            EXPECT_EQ(outcome.message, c.message);
        EXPECT_LT(log.size(), 16384u) << "the log holds the answer's start only";
        EXPECT_NE(log.find("bytes in all>"), std::string::npos);
    }
}

TEST_F(StoreFederationService, TheContentListNeedsAnAccessToken) {
    Make("");
    // The locator is answered, so the missing token is the only thing left that can stop the
    // request.
    Answer("/loc/locate/config", host_);
    const Outcome outcome = Run("get_contentlist", "");
    EXPECT_EQ(outcome.code, -13001);
    EXPECT_EQ(outcome.message, "[get_contentlist] Cannot start request wihtout access token");
}

TEST_F(StoreFederationService, MergesTheCatalogueObjectAndServesItFromTheDiskCache) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", R"([{"id":81,"name":"coins"}])", 200, "g1");
    const Outcome first = Run("get_game_object", R"({"items":[],"game_object":"old"})");
    ASSERT_EQ(first.code, 0) << first.message << "\n" << log;
    EXPECT_EQ(first.data,
              R"({"items":[],"game_object":"old","game_object":[{"id":81,"name":"coins"}]})")
        << "appended last, even beside a member of that name";
    EXPECT_EQ(service->GetGameObjectETag(), "g1");
    for (const fake_services::RecordedRequest& request : server_->Requests())
        if (request.path == "/assets/c/game_object")
            EXPECT_EQ(request.Header("Accept-Encoding"),
                      "gzip;q=0, deflate;q=1.0, identity;q=0.5, *;q=0");
    // The object and its tag are stored in one document, so a single save replaces both and the
    // tag on disk belongs to the object beside it.
    std::ifstream file(root_ + "/gobjcache.bin", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string document;
    ASSERT_EQ(iap::DecodeCacheText(bytes.str(), document), 0);
    EXPECT_EQ(document, R"({"game_object":[{"id":81,"name":"coins"}],"etag":"g1"})");
    // An independent reader opens it under the same key.
    const std::string command = "python3 " IAP_TEST_DATA "/tcache.py open " +
                                std::string(kFederationKey) + " '" + root_ + "/gobjcache.bin'";
    // The script prints the opened document on its standard output. The path is in single quotes
    // for the shell, so root_ may hold spaces but no single quote.
    FILE* pipe = popen(command.c_str(), "r");
    std::string opened;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        opened += buffer;
    ASSERT_NE(pipe, nullptr);
    // pclose waits for the script and returns its exit status, so a script that prints the right
    // text and then fails is noticed as well.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(opened, document);

    // The tag is known: the next one never reaches the network.
    server_->ClearRequests();
    // The input differs from the first request's on purpose: the cached object is merged into the
    // input of the current request, and no earlier result is replayed.
    const Outcome cached = Run("get_game_object", R"({"items":[1]})");
    EXPECT_EQ(cached.code, 0);
    EXPECT_EQ(cached.updates, 1);
    EXPECT_EQ(cached.data, R"({"items":[1],"game_object":[{"id":81,"name":"coins"}]})");
    EXPECT_TRUE(server_->Requests().empty());

    // A new service asks with the tag from disk; a failed download falls
    // back to the cache.
    Make("");
    server_->ClearRoutes();
    AnswerConfig(kFederationClientId, {"auth"});
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "down", 500);
    server_->ClearRequests();
    const Outcome fallback = Run("get_game_object", "{}");
    // The request succeeds, yet the message still names the failed download. Success has to be
    // judged by the code and not by an empty message.
    EXPECT_EQ(fallback.code, 0);
    EXPECT_EQ(fallback.message, "[get_game_object] Http request failed");
    EXPECT_EQ(fallback.data, R"({"game_object":[{"id":81,"name":"coins"}]})");
    bool tagged = false;
    for (const fake_services::RecordedRequest& request : server_->Requests())
        tagged = tagged || request.Header("If-None-Match") == "g1";
    EXPECT_TRUE(tagged);
}

TEST_F(StoreFederationService, WithoutACacheAFailedDownloadFails) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "[1]", 200);  // no ETag: not saved
    // An untagged object is delivered here only because there is no cache to prefer. With a cached
    // object the same kind of answer loses to the cache, as the row "200 without a tag" further
    // down shows.
    const Outcome untagged = Run("get_game_object", "{}");
    EXPECT_EQ(untagged.code, 0) << "the locator step's code stays";
    EXPECT_EQ(untagged.data, R"({"game_object":[1]})");
    // The catalogue object is added as a member of the input, so an input that is an array has no
    // place for it and the request fails.
    const Outcome notObject = Run("get_game_object", "[]");
    EXPECT_EQ(notObject.code, -10006);
}

TEST_F(StoreFederationService, SettingsAreCheckedAndUpdated) {
    // Made by hand because Make insists that Initialize succeeds, and this test first wants it to
    // fail for lack of a client_id.
    auto other = std::make_shared<FederationCRMService>();
    // The log prints the same code as an unsigned 32-bit number: 4294967296 - 100002 is
    // 0xfffe795e.
    std::string printed = iap::testing::CaptureStdout([&] {
        EXPECT_EQ(other->Initialize("FederationCRMService", R"({"federation_dc":"eu",
                                    "save_path":"/x"})",
                                    store.get()),
                  -100002);
    });
    EXPECT_NE(printed.find("[0xfffe795e] on : reader >> kqwebtools::JsonReader::ByName("
                           "\"client_id\", m_clientId)"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(other->IsInitialized());
    // The same object may be initialized again after a failed attempt.
    EXPECT_EQ(other->Initialize("FederationCRMService",
                                R"({"client_id":"c","federation_dc":"eu","save_path":"/x/"})",
                                store.get()),
              0);
    // The file name is joined with a slash of its own, so a save path that already ends in one
    // gives two. POSIX systems read them as one.
    EXPECT_EQ(other->GetSettings().m_cachePath.Get(), "/x//gobjcache.bin");
    other->UpdateSettings({"no_fed", kqwebtools::Variant("1")});
    EXPECT_TRUE(other->GetSettings().m_noFed);
    other->UpdateSettings({"no_fed", kqwebtools::Variant("0")});
    EXPECT_FALSE(other->GetSettings().m_noFed);
    // A data centre that is no text keeps the old one.
    EXPECT_EQ(other->UpdateSettings({"federation_dc", kqwebtools::Variant(1, "7")}), 0);
    EXPECT_EQ(other->GetSettings().m_federationDC.Get(), "eu");
    // An unknown name returns 0, just like a value of the wrong type above. The return code does
    // not tell whether a setting was changed.
    EXPECT_EQ(other->UpdateSettings({"unknown", kqwebtools::Variant("x")}), 0);
}

// A store whose last refresh code and catalogue the test chooses.
class RefreshedStore : public iap::Store {
public:
    explicit RefreshedStore(std::weak_ptr<Nimbra> client) : Store(std::move(client)) {}
    // Reports whatever code the test has put into refresh, so the service sees the chosen outcome
    // without a real refresh having run.
    int32_t GetRefreshResult(std::string& out) override {
        out = "{}";
        return refresh;
    }
    // Clears first, so repeated calls leave the catalogue with exactly one item or none, whatever
    // the call before did.
    void SetItems(bool any) {
        m_catalogue->Clear();
        if (any)
            m_catalogue->ReadGameObject(
                R"({"items":[{"entry_id":"e","item":"coins","name":"n","description":"d",)"
                R"("locale":"en_US=USD","sku":1,"quantity":5,"billing_methods":[{"type":"ios",)"
                R"("name":"ios","currency":"USD","currency_symbol":"$","price":1,)"
                R"("display_price":"$1"}]}]})");
    }
    int32_t refresh = 0;
};

TEST_F(StoreFederationService, SendsTheContentListTagOnlyWithACatalogueAndAGoodRefresh) {
    Answer("/loc/locate/config", host_);
    Answer("/configs/users/me/iap", "{}", 200, "t1");
    auto refreshed = std::make_shared<RefreshedStore>(std::weak_ptr<Nimbra>(client_));
    service = std::make_shared<FederationCRMService>();
    // Written out here because Make always passes the fixture's own store, and this service must
    // ask the RefreshedStore.
    const std::string settings = R"({"client_id":"c","federation_dc":"eu","access_token":"t",)"
                                 R"("save_path":")" +
                                 root_ + "\"}";
    ASSERT_EQ(service->Initialize("FederationCRMService", settings.c_str(), refreshed.get()), 0);
    refreshed->SetItems(true);
    ASSERT_EQ(Run("get_contentlist", "").code, 0) << "the first request has no tag to send";
    struct Case {
        bool items;
        int32_t refresh;
        bool tagged;
    };
    // The tag goes out only if the store has items and its last refresh ended with 0 or with
    // -13002, the code for an unchanged list. In the other rows a 304 would leave the client
    // without a usable catalogue, so the full list is asked for.
    const Case cases[] = {{true, 0, true},
                          {true, -13002, true},
                          {true, -11003, false},
                          {true, -100003, false},
                          {false, 0, false}};
    for (const Case& row : cases) {
        refreshed->SetItems(row.items);
        refreshed->refresh = row.refresh;
        server_->ClearRequests();
        ASSERT_EQ(Run("get_contentlist", "").code, 0);
        // Header gives an empty text when the header is absent. This start value keeps "no request
        // was made" apart from "a request without a tag".
        std::string sent = "(none)";
        for (const fake_services::RecordedRequest& request : server_->Requests())
            if (request.path == "/configs/users/me/iap")
                sent = request.Header("If-None-Match");
        EXPECT_EQ(sent, row.tagged ? "t1" : "") << row.items << " " << row.refresh;
    }
    // The service holds a raw pointer to the local store, which is destroyed when this function
    // returns, before TearDown. The service therefore has to go first.
    service.reset();
}

TEST_F(StoreFederationService, AnUnchangedCatalogueObjectComesFromTheCache) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "", 304);
    const Outcome without = Run("get_game_object", "{}");
    EXPECT_EQ(without.code, -201) << "no cache file: the disk read's code";
    EXPECT_EQ(without.message, "[get_game_object] Cached GObject invalid");

    server_->ClearRoutes();
    AnswerConfig(kFederationClientId, {"auth"});
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "[7]", 200, "g7");
    ASSERT_EQ(Run("get_game_object", "{}").code, 0);
    Make(R"(,"access_token":"a b")");  // a new service: the tag is not known
    server_->ClearRoutes();
    AnswerConfig(kFederationClientId, {"auth"});
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "", 304);
    const Outcome with = Run("get_game_object", R"({"a":1})");
    EXPECT_EQ(with.code, 0);
    EXPECT_EQ(with.data, R"({"a":1,"game_object":[7]})");

    // Federation off: the cache answers before any request.
    Make(R"(,"access_token":"a b")");
    service->UpdateSettings({"no_fed", kqwebtools::Variant("1")});
    server_->ClearRequests();
    const Outcome off = Run("get_game_object", "{}");
    EXPECT_EQ(off.code, 0);
    EXPECT_EQ(off.updates, 1);
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(StoreFederationService, ACatalogueObjectThatCannotBeSavedKeepsTheOldTag) {
    Answer("/loc/locate/asset", host_);
    Answer("/assets/c/game_object", "[9]", 200, "z9");
    // The temporary file's place is taken: the save fails.
    ASSERT_EQ(mkdir((root_ + "/gobjcache.bin.part").c_str(), 0700), 0);
    // A directory cannot be opened for writing as a file, so the download succeeds and only the
    // save fails.
    const Outcome outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.code, 0) << "the object is delivered all the same";
    EXPECT_EQ(outcome.data, R"({"game_object":[9]})");
    EXPECT_EQ(service->GetGameObjectETag(), "")
        << "no tag without its object on disk, so the next request asks again";
    // With a known tag the second request would be answered from the disk and reach no server, as
    // in the merge test. A recorded request shows that no tag was kept.
    server_->ClearRequests();
    EXPECT_EQ(Run("get_game_object", "{}").code, 0);
    EXPECT_FALSE(server_->Requests().empty());
}

// The catalogue object's situations, case by case: what the cache holds,
// what the server answers, and what the request and the cache end with.
TEST_F(StoreFederationService, CatalogueObjectSituations) {
    struct Case {
        const char* what;
        bool cached;  // "gobjcache.bin" holds [1] under tag "c1"
        bool noFed;
        int status;
        const char* body;
        const char* etag;  // null: none
        int32_t code;
        const char* data;  // the input {} plus this object; null: empty
        // The object's text in the cache file after the request, or empty if there is no file that
        // decodes.
        const char* cacheAfter;
    };
    // A failed, untagged or malformed answer never replaces a cached object. Federation off only
    // prefers the cache: with none on disk, the second row still downloads [2] and saves it.
    // Without a cache the codes differ, -201 from the disk read after a 304 and -10006 after a
    // 500.
    const Case cases[] = {
        {"federation off, cached", true, true, 500, "", nullptr, 0, "[1]", "[1]"},
        {"federation off, no cache", false, true, 200, "[2]", "n2", 0, "[2]", "[2]"},
        {"200 with a tag", true, false, 200, "[3]", "n3", 0, "[3]", "[3]"},
        {"200 not an array", true, false, 200, "{}", "n4", 0, "[1]", "[1]"},
        {"200 without a tag", true, false, 200, "[5]", nullptr, 0, "[1]", "[1]"},
        {"304 with a cache", true, false, 304, "", nullptr, 0, "[1]", "[1]"},
        {"304 without a cache", false, false, 304, "", nullptr, -201, nullptr, ""},
        {"500 with a cache", true, false, 500, "down", nullptr, 0, "[1]", "[1]"},
        {"500 without a cache", false, false, 500, "down", nullptr, -10006, nullptr, ""},
    };
    const std::string cache = root_ + "/gobjcache.bin";
    for (const Case& row : cases) {
        // Each row starts without a cache file. The result is ignored because the file may not
        // exist.
        std::remove(cache.c_str());
        if (row.cached) {
            // A first service fills the cache from a tagged answer.
            Make(R"(,"access_token":"t")");
            server_->ClearRoutes();
            AnswerConfig(kFederationClientId, {"auth"});
            Answer("/loc/locate/asset", host_);
            Answer("/assets/c/game_object", "[1]", 200, "c1");
            ASSERT_EQ(Run("get_game_object", "{}").code, 0) << row.what;
        }
        // A new service is needed after the filling step: the first one knows the tag "c1" and
        // would answer from the disk without asking the server.
        Make(R"(,"access_token":"t")");
        if (row.noFed)
            service->UpdateSettings({"no_fed", kqwebtools::Variant("1")});
        server_->ClearRoutes();
        AnswerConfig(kFederationClientId, {"auth"});
        Answer("/loc/locate/asset", host_);
        Answer("/assets/c/game_object", row.body, row.status, row.etag);
        const Outcome outcome = Run("get_game_object", "{}");
        EXPECT_EQ(outcome.code, row.code) << row.what << ": " << outcome.message;
        EXPECT_EQ(outcome.data,
                  row.data ? std::string(R"({"game_object":)") + row.data + "}" : std::string())
            << row.what;
        // A missing file reads as no bytes, which do not decode, so object stays empty and matches
        // the rows that expect no cache.
        std::ifstream file(cache, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        std::string document;
        std::string object;
        if (iap::DecodeCacheText(bytes.str(), document) == 0) {
            kqwebtools::JsonReader reader(document);
            object = kqwebtools::JsonText(reader.GetValue()["game_object"]);
            // JsonText ends its text with one character more than the value itself. It is removed
            // so that the rest can be compared with a plain "[1]".
            object.pop_back();
        }
        EXPECT_EQ(object, row.cacheAfter) << row.what;
    }
}

}  // namespace

namespace {

// The fake's own answers to tags, compression and slowness, where the tests
// above script each status by hand.
TEST_F(StoreFederationService, FollowsTheServersTagsCompressionAndStalls) {
    // Unlike Answer, this leaves the tag to the route's etag field, which the fake compares with
    // If-None-Match to choose between 200 and 304 by itself.
    auto route = [&](const char* body) {
        fake_services::Route object;
        object.method = "GET";
        object.path = "/assets/c/game_object";
        object.body = body;
        return object;
    };
    // Reads the tag from the file and not from the service, since the file is what the next
    // service starts from.
    auto diskTag = [&] {
        std::ifstream file(root_ + "/gobjcache.bin", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        std::string document;
        iap::DecodeCacheText(bytes.str(), document);
        kqwebtools::JsonReader reader(document);
        std::string tag;
        reader["etag"].ReadString(tag);
        return tag;
    };
    // Begins a section with a new service and no recorded requests but keeps the cache file, so
    // each section inherits the object and tag of the one before. The caller still has to add the
    // object's route.
    auto fresh = [&] {
        Make(R"(,"access_token":"a b")");
        server_->ClearRoutes();
        server_->ClearRequests();
        AnswerConfig(kFederationClientId, {"auth"});
        Answer("/loc/locate/asset", host_);
    };
    // A tag the server itself compares: the second service's tag from disk
    // matches and the 304 is answered from the cache.
    fake_services::Route tagged = route(R"([{"id":1}])");
    tagged.etag = "\"t1\"";
    Answer("/loc/locate/asset", host_);
    server_->AddRoute(tagged);
    ASSERT_EQ(Run("get_game_object", "{}").code, 0) << log;
    EXPECT_EQ(diskTag(), "\"t1\"");
    fresh();
    server_->AddRoute(tagged);
    Outcome outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.data, R"({"game_object":[{"id":1}]})");

    // A tag that changes on every answer: never a 304, and the disk keeps
    // the newest object with its own tag.
    fresh();
    fake_services::Route changing = route(R"([{"id":2}])");
    changing.etag = "g";
    changing.etagChanges = true;
    server_->AddRoute(changing);
    outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.data, R"({"game_object":[{"id":2}]})");
    // The fake builds the tag from "g" and a counter, and adds the quotes: the first answer
    // carries "g-1".
    EXPECT_EQ(diskTag(), "\"g-1\"");
    for (const fake_services::RecordedRequest& request : server_->Requests())
        if (request.path == "/assets/c/game_object")
            EXPECT_EQ(request.Header("If-None-Match"), "\"t1\"") << "the old tag was asked for";

    // Compressed although the request refused gzip: the client still reads
    // the object; a body that claims gzip but is none fails the transfer and
    // the disk answers.
    fresh();
    fake_services::Route gzipped = route(R"([{"id":3}])");
    gzipped.gzip = true;
    gzipped.etag = "\"z\"";  // without a tag the object would not be taken
    server_->AddRoute(gzipped);
    outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.data, R"({"game_object":[{"id":3}]})");
    fresh();
    fake_services::Route lying = route(R"([{"id":4}])");
    // The header promises gzip while the body stays plain JSON, so decompression fails. That
    // counts as a failed transfer, and its message differs from the one for a 500 status.
    lying.headers = {{"Content-Encoding", "gzip"}};
    lying.etag = "\"l\"";
    server_->AddRoute(lying);
    outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.message, "[get_game_object] Connection failed");
    EXPECT_EQ(outcome.data, R"({"game_object":[{"id":3}]})") << "the last good object";

    // A stalled answer is waited for without blocking an update; a request
    // cancelled while the server stalls ends without an event.
    fresh();
    fake_services::Route slow = route(R"([{"id":5}])");
    slow.stallMs = 400;
    slow.etag = "\"s\"";
    server_->AddRoute(slow);
    const auto begin = std::chrono::steady_clock::now();
    outcome = Run("get_game_object", "{}");
    EXPECT_EQ(outcome.data, R"({"game_object":[{"id":5}]})");
    // The stall is 400 ms; the bound of 350 leaves some room for timing. With a pause of one
    // millisecond between updates, a count above 20 is easy to reach unless an update blocks until
    // the answer comes.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(350));
    EXPECT_GT(outcome.updates, 20) << "each update returned at once";
    fresh();
    slow.stallMs = 2000;
    server_->AddRoute(slow);
    // Run would wait for an event that must never come, so the request is driven by hand.
    // StartRequest fills in the id that CancelRequest needs.
    int32_t id = 0;
    log += iap::testing::CaptureStdout([&] {
        ASSERT_EQ(service->StartRequest("get_game_object", "{}", 1, id), 0);
        // 200 rounds of at least a millisecond let the request reach the server, and the cancel
        // then falls well inside the stall of 2000 ms.
        for (int i = 0; i < 200; ++i) {
            service->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(service->CancelRequest(id), 0);
        // One more update after the cancel gives the service its chance to raise a late event; the
        // checks below expect none.
        service->Update();
    });
    EXPECT_FALSE(service->HasEvents());
    EXPECT_FALSE(service->IsRequestRunning(id));
}

}  // namespace
