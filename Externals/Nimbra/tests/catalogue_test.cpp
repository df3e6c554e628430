// The catalogue's REST calls against the recording loopback fake: every
// line of tests/data/catalogue.txt sent by its service's manager and
// compared with what the fake saw; then the answers that hand something
// back (texts, bytes, entity tags, event streams) and the answers that go
// wrong.
#include "Nimbra/ServiceManagers/RestCatalogue.h"

#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "fake_server_suite.h"

namespace {

using fake_services::Route;

// ReadCatalogue fills this by position in one braced list, so the order of the fields here must
// stay the order in which it lists them. The params text is compared with the query or with the
// body, depending on the method.
struct CatalogueLine {
    int lineNumber = 0;
    int32_t type = 0;
    std::string args;
    std::string method;
    std::string target;
    std::string params;
    std::string headers;
};

// Strips spaces only, so a tab at either end stays. For "  a b " the first kept index is 2 and the
// last is 4, which gives length 4 - 2 + 1 = 3 and the text "a b". Text of spaces alone returns
// early, since substr would throw on a start of npos.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A file that cannot be opened makes the first getline fail and gives an empty vector; the
// caller's check on the number of lines is what turns that into a failure.
std::vector<CatalogueLine> ReadCatalogue() {
    std::ifstream in(std::string(KQ_NIMBRA_TEST_DATA) + "/catalogue.txt");
    std::vector<CatalogueLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counted before blank and comment lines are skipped, so the number in a failure message
        // is the real line of the data file.
        ++number;
        if (text.empty() || text[0] == '#')
            continue;
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            const size_t bar = text.find(" | ", start);
            // On the last field bar is npos, so the count is larger than what is left and substr
            // stops at the end of the text. For "a | b" the bar is found at 1, the next start is
            // 4, and the second round takes "b" and leaves the loop.
            fields.push_back(Trimmed(text.substr(start, bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 3;
        }
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this
        // function returns a vector. A malformed line is reported and skipped, and the rest of the
        // file is still read.
        EXPECT_EQ(fields.size(), 6u) << "catalogue.txt:" << number;
        if (fields.size() != 6)
            continue;
        // A lone hyphen stands for an empty target, parameter list or header list. The arguments
        // and the method do not go through it, so a method column of "-22" keeps its text.
        auto dash = [](const std::string& field) { return field == "-" ? std::string() : field; };
        lines.push_back({number, std::atoi(fields[0].c_str()), fields[1], fields[2],
                         dash(fields[3]), dash(fields[4]), dash(fields[5])});
    }
    return lines;
}

// Call blocks the test thread until the exchange ends, so a second thread runs Update on the
// managers meanwhile. Managers are made on first use and live until TearDown, unless a test erases
// one; the fake server is shared by the whole suite.
class CatalogueTest : public FakeServerSuite<CatalogueTest> {
protected:
    static void SetUpTestSuite() { StartFake("nimbra_catalogue_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        // The retry policy is reached through GetInstance and so outlives a test; loading one with
        // no entries gives each test the same start.
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        server_->ClearRoutes();
        server_->ClearRequests();
        Route all;
        // The wildcard answers whatever has no route of its own. A route that a test adds later
        // for an exact path is still the one used for that path.
        all.path = "*";
        all.body = "answer";
        server_->AddRoute(all);
        // Long enough for every byte range of the catalogue.
        Route asset;
        asset.path = "/assets/1234:game/a";
        asset.body = std::string(600, 'a');
        server_->AddRoute(asset);
        // Set before the thread starts: the loop tests it first and would otherwise end at once,
        // leaving blocked calls without anyone to drive them.
        driving_ = true;
        driver_ = std::thread([this] {
            while (driving_) {
                {
                    // Held for the whole walk, because the test thread may insert a manager or
                    // erase one and the iteration must not see that happen. It is released before
                    // the sleep so that the test thread gets its turn.
                    std::lock_guard<std::mutex> lock(managersMutex_);
                    for (auto& [key, manager] : managers_)
                        manager->Update();
                }
                kqwebtools::Sleep(1);
            }
        });
    }
    // The thread is joined before the map is cleared, so no Update can be running in a manager
    // that is being destroyed; after the join the map needs no lock.
    void TearDown() override {
        driving_ = false;
        driver_.join();
        managers_.clear();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
    // The reference outlives the lock because the map's shared pointer keeps the manager alive; it
    // ends with an erase or with TearDown. The mutex is not recursive, so a caller must not hold
    // it already.
    CatalogueServiceManager& Manager(const std::string& service) {
        std::lock_guard<std::mutex> lock(managersMutex_);
        auto& slot = managers_[service];
        if (!slot) {
            // The device-id service's host comes with its scheme.
            const std::string host = service == "globalDeviceID" ? "https://" + Host() : Host();
            slot = MakeCatalogueManager(service, host, "1234:game");
        }
        return *slot;
    }
    // Picks the manager from the service named in the type's row, so a test needs only the type
    // and the arguments as JSON text. A type without a row fails the test and gives -1. When the
    // answer has bytes, out.data belongs to the caller, who releases it with free.
    int32_t Call(int32_t type, const char* args, RestOutcome* out = nullptr,
                 NimbraRequest* request = nullptr) {
        const RestCallRow* row = RestCatalogue::Find(type);
        EXPECT_NE(row, nullptr) << type;
        if (row == nullptr)
            return -1;
        Json::Value value;
        EXPECT_EQ(kqwebtools::ParseJson(args, std::strlen(args), value), 0) << args;
        return Manager(row->service).Call(type, value, request, out);
    }
    void AddRoute(const Route& route) { server_->AddRoute(route); }

    std::mutex managersMutex_;
    std::map<std::string, std::shared_ptr<CatalogueServiceManager>> managers_;
    std::atomic<bool> driving_{false};
    std::thread driver_;
};

TEST_F(CatalogueTest, EveryLineOfTheCatalogueReachesTheServerAsWritten) {
    const std::vector<CatalogueLine> lines = ReadCatalogue();
    // Without this an unreadable or nearly empty file would let the loop below pass without
    // checking much.
    ASSERT_GT(lines.size(), 50u);
    std::set<int32_t> covered;
    for (const CatalogueLine& line : lines) {
        SCOPED_TRACE("catalogue.txt:" + std::to_string(line.lineNumber));
        server_->ClearRequests();
        std::string args = line.args;
        // The port is known only at run time, so the file holds a seven-character placeholder,
        // hence the 7. One occurrence per line is replaced.
        if (const size_t port = args.find("${PORT}"); port != std::string::npos)
            args.replace(port, 7, std::to_string(server_->Port()));
        RestOutcome out;
        const int32_t status = Call(line.type, args.c_str(), &out);
        std::free(out.data);
        covered.insert(line.type);
        const auto requests = server_->Requests();
        // A method column of "-22" marks arguments that must be refused before anything is sent:
        // the status is checked, and so is the absence of a request.
        if (line.method == "-22") {
            EXPECT_EQ(status, -22);
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // A byte range is answered in part.
        if (line.headers.find("Range=") != std::string::npos)
            EXPECT_TRUE(status == 0 || status == 206) << status;
        else
            EXPECT_EQ(status, 0);
        ASSERT_EQ(requests.size(), 1u);
        const fake_services::RecordedRequest& seen = requests[0];
        EXPECT_EQ(seen.method, line.method);
        // The target is the raw request line with its escapes, so the query is cut off before the
        // comparison. Without a '?' find gives npos and the whole target stays.
        const std::string target = seen.target.substr(0, seen.target.find('?'));
        EXPECT_EQ(target, line.target);
        // POST carries the parameters in the body, the other methods carry them in the query. The
        // side not used must be empty, which catches parameters sent in both places.
        const bool inQuery = line.method != "POST";
        EXPECT_EQ(inQuery ? seen.query : seen.body, line.params);
        EXPECT_EQ(inQuery ? seen.body : seen.query, "");
        std::vector<std::string> headers;
        SplitText(line.headers, ';', headers);
        for (const std::string& header : headers) {
            // A leading '!' means that the header must be absent; the fake's Header gives empty
            // text for one it did not receive.
            if (header[0] == '!') {
                EXPECT_EQ(seen.Header(header.substr(1)), "") << header;
                continue;
            }
            // Split at the first '=' only, so a value may hold more of them: "Range=bytes=0-9"
            // gives the name Range and the value "bytes=0-9".
            const size_t eq = header.find('=');
            EXPECT_EQ(seen.Header(header.substr(0, eq)), header.substr(eq + 1)) << header;
        }
    }
    // Every row of the table is exercised by at least one line, save the
    // gift calls, which read the request (their own test) and the alerts.
    for (const RestCallRow& row : RestCatalogue::Rows()) {
        if (row.type == 8502 || row.type == 8503 || row.type == 7001 || row.type == 7002)
            continue;
        EXPECT_EQ(covered.count(row.type), 1u) << row.name;
    }
}

TEST_F(CatalogueTest, AManagerSendsOnlyItsOwnRows) {
    Json::Value args(Json::objectValue);
    // Asked of the manager directly, because the Call helper would pick the service that owns the
    // row. Another service's row and a number without one end alike, with -1996 and nothing sent.
    EXPECT_EQ(Manager("halcet").Call(5002, args, nullptr, nullptr), -1996);
    EXPECT_EQ(Manager("halcet").Call(12345, args, nullptr, nullptr), -1996);
    EXPECT_TRUE(server_->Requests().empty());
    // The data-centre and device-id hosts are never located again.
    EXPECT_FALSE(Manager("quembo").NeedsRelocation());
    EXPECT_FALSE(Manager("globalDeviceID").NeedsRelocation());
    EXPECT_TRUE(Manager("tessin").LocatesWithCredential());
    EXPECT_EQ(Manager("tessin").LocateAccountType(), 20);
}

TEST_F(CatalogueTest, GiftsReadTheirParametersFromTheRequest) {
    NimbraRequest request;
    request["access_token"] = "t";
    request["pointcut_action_id"] = "p 1";
    request["quantity"] = 3;
    request["delivery_type"] = "inbox";
    ASSERT_EQ(Call(8502, R"({"access_token": "ignored"})", nullptr, &request), 0);
    ASSERT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Requests()[0].target, "/transactions/me/gifts");
    EXPECT_EQ(server_->Requests()[0].body,
              "access_token=t&pointcut_action_id=p%201&quantity=3&delivery_type=inbox");
    NimbraRequest bundle;
    // Only a later key is set. Its separator still goes out, so the expected body begins with '&'.
    bundle["bundle"] = "b";
    ASSERT_EQ(Call(8503, "{}", nullptr, &bundle), 0);
    EXPECT_EQ(server_->Requests().back().body, "&bundle=b");
    // Without a request nothing is known: every key is left out.
    ASSERT_EQ(Call(8502, R"({"item": "x"})"), 0);
    EXPECT_EQ(server_->Requests().back().body, "");
}

TEST_F(CatalogueTest, AnswersComeBackAsTextOrBytesWhateverTheStatus) {
    Route missing;
    missing.path = "/config/9/datacenters";
    missing.status = 404;
    missing.body = "gone";
    AddRoute(missing);
    RestOutcome text;
    EXPECT_EQ(Call(9001, R"({"client_id": "9"})", &text), 404);
    EXPECT_NE(text.text.find("404"), std::string::npos) << text.text;

    RestOutcome bytes;
    EXPECT_EQ(Call(5002, R"({"raffle": "r"})", &bytes), 0);
    // Fatal, because the next line reads six bytes through the pointer. The string is built with
    // an explicit length and so does not count on a terminator.
    ASSERT_EQ(bytes.size, 6);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.data), 6), "answer");
    std::free(bytes.data);

    Route empty;
    empty.path = "/raffles/e";
    empty.body = "";
    AddRoute(empty);
    RestOutcome none;
    EXPECT_EQ(Call(5002, R"({"raffle": "e"})", &none), 0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0);
}

TEST_F(CatalogueTest, EntityTagsFollowTheirRows) {
    Route config;
    config.path = "/configs/users/me";
    config.headers = {{"Etag", "\"v2\""}};
    // One status is handed out per request, in this order, while the Etag header is the same on
    // all three. The calls below therefore depend on their order.
    config.statusSequence = {200, 304, 500};
    AddRoute(config);
    RestOutcome first;
    EXPECT_EQ(Call(6501, R"({"etag": "v1"})", &first), 0);
    EXPECT_EQ(first.etag, "\"v2\"");
    std::free(first.data);
    RestOutcome second;
    EXPECT_EQ(Call(6501, R"({"etag": "\"v2\""})", &second), 304);
    EXPECT_TRUE(second.etagSet);
    EXPECT_EQ(second.etag, "\"v2\"");
    std::free(second.data);
    // Any other status keeps the caller's and the manager's tags.
    RestOutcome third;
    // A marker value: if the failed call wrote to the tag at all, even an empty text, the
    // comparison below would show it.
    third.etag = "kept";
    EXPECT_EQ(Call(6501, R"({"etag": "\"v2\""})", &third), 500);
    EXPECT_FALSE(third.etagSet);
    EXPECT_EQ(third.etag, "kept");
    std::free(third.data);
    std::string last;
    EXPECT_EQ(Manager("ambrol").GetLastEtag(&last), 0);
    EXPECT_EQ(last, "\"v2\"");

    // The header's name is accepted in both spellings, and an answer without it leaves the tag
    // empty.
    const struct {
        const char* asset;
        fake_services::HeaderList headers;
        const char* etag;
    } assets[] = {
        {"both", {{"ETag", "upper"}}, "upper"},
        {"lower", {{"Etag", "lower"}}, "lower"},
        {"none", {}, ""},
    };
    for (const auto& a : assets) {
        Route asset;
        asset.path = std::string("/assets/1234:game/") + a.asset;
        asset.headers = a.headers;
        AddRoute(asset);
        RestOutcome out;
        const std::string args = std::string(R"({"asset": ")") + a.asset + "\"}";
        EXPECT_EQ(Call(4509, args.c_str(), &out), 0) << a.asset;
        EXPECT_EQ(out.etag, a.etag) << a.asset;
    }
    // The entity-tag check of an asset follows no redirect.
    Route moved;
    moved.path = "/assets/1234:game/moved";
    moved.redirectTo = "/assets/1234:game/both";
    AddRoute(moved);
    RestOutcome out;
    EXPECT_EQ(Call(4509, R"({"asset": "moved"})", &out), 302);
    EXPECT_EQ(server_->Requests().back().path, "/assets/1234:game/moved");
}

TEST_F(CatalogueTest, GroupFieldTagsReachTheRequestOnlyOnSuccess) {
    Route field;
    field.path = "/groups/g/fields/f";
    field.headers = {{"Etag", "7"}};
    // Both calls below share this route: the first gets 200 and the tag is written into the
    // request's parameters, the second gets 412 and the key is not even created.
    field.statusSequence = {200, 412};
    AddRoute(field);
    NimbraRequest request;
    RestOutcome out;
    EXPECT_EQ(Call(4043, R"({"group_id": "g", "field": "f", "etag": "6"})", &out, &request), 0);
    EXPECT_EQ(request.GetParamsCopy()["etag"].asString(), "7");
    EXPECT_EQ(server_->Requests().back().Header("If-Match"), "6");
    NimbraRequest refused;
    EXPECT_EQ(Call(4042, R"({"group_id": "g", "field": "f", "etag": "6"})", &out, &refused), 412);
    EXPECT_FALSE(refused.GetParamsCopy().isMember("etag"));
}

TEST_F(CatalogueTest, CallsSharingARequestAreCancelledByItsType) {
    Route stall;
    stall.path = "/data/other/k";
    // Three seconds leave room for both cancellations below while the call is still waiting for
    // its answer.
    stall.stallMs = 3000;
    AddRoute(stall);
    const struct {
        int32_t type;
        int32_t cancelled;
    } cases[] = {{1003, 1002}, {1006, 1002}, {1005, 1001}};
    for (const auto& c : cases) {
        server_->ClearRequests();
        std::atomic<int32_t> status{-1};
        std::thread caller([&] {
            RestOutcome out;
            status = Call(c.type, R"({"credential": "other", "key": "k", "data": "d"})", &out);
            std::free(out.data);
        });
        // Cancelling makes sense only once the transfer is under way, so the test waits until the
        // fake has recorded the request.
        while (server_->Requests().empty())
            kqwebtools::Sleep(5);
        // The call's own type finds nothing; the shared one ends it.
        EXPECT_EQ(Manager("quoril").CancelRequestsOfType(c.type), 0) << c.type;
        // Gives a call that was wrongly ended the time to store its status; -1 means that it has
        // not returned.
        kqwebtools::Sleep(50);
        EXPECT_EQ(status.load(), -1) << c.type;
        Manager("quoril").CancelRequestsOfType(c.cancelled);
        caller.join();
        EXPECT_EQ(status.load(), 606) << c.type;
    }
}

TEST_F(CatalogueTest, AnswersThatGoWrongEndTheCallWithAFailure) {
    const struct {
        const char* name;
        Route route;
    } cases[] = {
        {"cut",
         [] {
             Route r;
             r.body = std::string(4000, 'x');
             r.cutAfter = 100;
             return r;
         }()},
        {"slow",
         [] {
             Route r;
             r.stallMs = 3000;
             return r;
         }()},
        {"garbage status",
         [] {
             Route r;
             r.status = 599;
             r.body = "\x01\x02\xff";
             return r;
         }()},
    };
    for (const auto& c : cases) {
        Route route = c.route;
        route.path = "/raffles/r";
        AddRoute(route);
        NimbraRequest request;
        // Half a second is shorter than the three-second stall, so the slow case ends by its
        // time-out. With no retries the first failure is the result.
        request.TransferState().timeout = 0.5;
        request.TransferState().maxRetries = 0;
        RestOutcome out;
        EXPECT_NE(Call(5002, R"({"raffle": "r"})", &out, &request), 0) << c.name;
        std::free(out.data);
    }
    // A host that refuses the connection.
    CatalogueServiceManager closed("dovrel", "127.0.0.1:9", "1234:game");
    std::atomic<bool> run{true};
    std::thread driver([&] {
        while (run) {
            closed.Update();
            kqwebtools::Sleep(1);
        }
    });
    NimbraRequest request;
    request.TransferState().maxRetries = 0;
    Json::Value args;
    args["raffle"] = "r";
    EXPECT_NE(closed.Call(5002, args, &request, nullptr), 0);
    run = false;
    driver.join();
}

TEST_F(CatalogueTest, AlertsArriveOneEventAPassAndEndWithKindTwo) {
    Route alerts;
    alerts.path = "/alerts/me";
    // Events still waiting when the stream ends are not delivered: the
    // pauses let each arrive on a pass of its own.
    alerts.sse = {
        {"data: one\n\n", 100}, {"data: two\n\n", 300}, {": comment\n\n", 300}, {"", 300}};
    AddRoute(alerts);
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<int32_t, std::string>> events;
    } seen;
    Mabrel* mabrel = static_cast<Mabrel*>(&Manager("mabrel"));
    Json::Value args;
    args["access_token"] = "t";
    args["alert_types"] = "gift";
    ASSERT_EQ(mabrel->Alerts(
                  7001, args,
                  [](int32_t kind, const std::string& text, void* user) {
                      auto* s = static_cast<Seen*>(user);
                      std::lock_guard<std::mutex> lock(s->mutex);
                      s->events.emplace_back(kind, text);
                  },
                  &seen, nullptr),
              0);
    // At most 400 naps of 10 ms, about four seconds, for an ending of kind 2 to arrive.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> lock(seen.mutex);
            if (!seen.events.empty() && seen.events.back().first == 2)
                break;
        }
        kqwebtools::Sleep(10);
    }
    std::vector<std::pair<int32_t, std::string>> events;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // Swapping empties the shared list, so what is found in it later can only come from the
        // manager's destruction.
        events.swap(seen.events);
    }
    // Destroying the manager tells the last callback once more.
    {
        // The lock keeps the driver out of the manager while it is destroyed. The destructor calls
        // the callback, which takes seen.mutex, so that one must not be held here.
        std::lock_guard<std::mutex> lock(managersMutex_);
        managers_.erase("mabrel");
    }
    {
        std::vector<std::pair<int32_t, std::string>> data;
        for (const auto& e : events) {
            if (e.first == 1)
                data.push_back(e);
        }
        ASSERT_EQ(data.size(), 2u);
        EXPECT_EQ(data[0].second, "one");
        EXPECT_EQ(data[1].second, "two");
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().first, 2);
    }
    ASSERT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Requests()[0].query, "access_token=t&alert_types=gift");
    std::lock_guard<std::mutex> lock(seen.mutex);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].first, 2);
}

// The hook sees a failed or ended transfer on every pass until its answer
// is handled, and the state may move on between the base's look and the
// hook's: the callback hears one ending all the same, and the next alert
// call's callback hears its own.
TEST_F(CatalogueTest, AnAlertCallbackHearsOneEndingWhateverThePasses) {
    struct Seen {
        std::mutex mutex;
        std::vector<int32_t> kinds;
    };
    const auto record = [](int32_t kind, const std::string&, void* user) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->kinds.push_back(kind);
    };
    Mabrel* mabrel = static_cast<Mabrel*>(&Manager("mabrel"));
    // A type outside the catalogue sets the callback and sends nothing.
    Seen first, second;
    // The callback is registered before the type is looked up, so a refused call is enough to
    // install it without any transfer.
    EXPECT_EQ(mabrel->Alerts(1, Json::Value(), record, &first, nullptr), -1996);
    kqwebtools::UrlConnection failed;  // no transfer: failed (3)
    for (int pass = 0; pass < 3; ++pass) {
        mabrel->OnEventStream(failed);
    }
    // Installing a second callback starts the count of endings anew; the first one is told nothing
    // more and stays at its single 3.
    EXPECT_EQ(mabrel->Alerts(1, Json::Value(), record, &second, nullptr), -1996);
    mabrel->OnEventStream(failed);
    mabrel->OnEventStream(failed);
    {
        std::lock_guard<std::mutex> lock(managersMutex_);
        managers_.erase("mabrel");
    }
    EXPECT_EQ(first.kinds, std::vector<int32_t>({3}));
    // The manager's end tells the last callback once more.
    EXPECT_EQ(second.kinds, std::vector<int32_t>({3, 2}));
}

}  // namespace
