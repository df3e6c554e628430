// 1,000 reads of a 100-entry leaderboard's top from the in-process HTTPS
// fake, made by four caller threads through the client's leaderboard
// interface (its token cache, its service manager, its parser), beside what
// a user would write without the client: plain libcurl with one reused easy
// handle per thread, the one token fetched once, and JsonCpp parsing each
// answer. Both verify the peer with the same CA and reuse their
// connections; both must read the same entries before either is timed.
// p50/p99 are per read; "http" counts the requests the fake saw per run of
// 1,000 reads, "authorize" the token requests among them.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "bench_once.h"
#include "bench_support.h"
#include "fake_accounts.h"
#include "fake_https.h"
#include "fake_leaderboards.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

constexpr int kReads = 1000;
constexpr int kThreads = 4;
constexpr int kEntries = 100;
constexpr const char* kBoard = "bench";
constexpr const char* kBenchClientId = "1234:bench:1.0";

using nimbra_bench::Clock;
using nimbra_bench::Milliseconds;
using nimbra_bench::Percentile;

// An entry as both roads compare it.
struct Entry {
    std::string name;
    int64_t score = 0;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> EntriesOf(const Json::Value& list) {
    std::vector<Entry> out;
    for (const Json::Value& item : list)
        if (item.isObject() && item["name"].isString() && item["score"].isIntegral())
            out.push_back({item["name"].asString(), item["score"].asInt64()});
    return out;
}

std::string BenchTokenOwner(const std::string& token) {
    return token.rfind("at-", 0) == 0 ? "iphone:device" : std::string();
}

// The fake, its accounts and board, and a client signed in on them.
struct Fixture {
    fake_services::FakeHttpsServer server;
    std::unique_ptr<fake_services::FakeAccounts> accounts;
    std::unique_ptr<fake_services::FakeLeaderboards> boards;
    std::shared_ptr<Nimbra> client;
    std::string caFile;
    std::string url;
    std::string token;
    bool ready = false;

    Fixture() {
        if (!nimbra_bench::StartFake(server, 1000000))
            return;
        const std::string dir = nimbra_bench::TempFolder();
        caFile = dir + "/bench_leaderboard_ca.pem";
        nimbra_bench::TrustFake(server, caFile);
        const std::string sandbox = dir + "/bench_leaderboard_sandbox";
        std::filesystem::remove_all(sandbox);
        std::filesystem::create_directories(sandbox);
        platform::SetSandboxRoot(sandbox);
        platform::SetSetting("info.ServiceLocatorHost", nimbra_bench::HostOf(server));
        nimbra_bench::AnswerConfig(server, kBenchClientId, {"auth", "leaderboard"});
        accounts = std::make_unique<fake_services::FakeAccounts>(server, "bench");
        boards = std::make_unique<fake_services::FakeLeaderboards>(server, &BenchTokenOwner);
        client = Nimbra::CreateInstance(kBenchClientId);
        if (!client)
            return;
        // A shipped game logs nothing per message; the peer prints nothing.
        NimbraLog::SetLevel(0);
        client->RefreshDeviceRecords();
        client->StartThread();
        std::string response;
        if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0)
            return;
        RetryPolicy::GetInstance()->Load(R"({"retries": {}})");
        Nimbra_Tarsel& tarsel = client->Leaderboards();
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "p" + std::to_string(i);
            if (tarsel.PostArbitraryEntry(20, kBoard, "facebook:" + name, name, name, 1000 + i * 7,
                                          false, "", "", "", nullptr, false, {}, nullptr) != 0)
                return;
        }
        // One read gives the token the plain road uses for all of its reads.
        std::vector<NimbraResponse> warm;
        if (tarsel.RetriveTopOfLeaderboard(20, kBoard, &warm, false, 0, kEntries, "", false, {},
                                           nullptr) != 0 ||
            client->GetAccessToken(20, &token) != 0)
            return;
        url = server.BaseUrl() + "/leaderboards/desc/" + kBoard + "?access_token=" + token +
              "&limit=" + std::to_string(kEntries);
        ready = true;
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

struct InterfaceRun {
    bool Read(std::vector<Entry>* entries) {
        std::vector<NimbraResponse> list;
        if (Shared().client->Leaderboards().RetriveTopOfLeaderboard(
                20, kBoard, &list, false, 0, kEntries, "", false, {}, nullptr) != 0)
            return false;
        Json::Value array(Json::arrayValue);
        for (NimbraResponse& item : list)
            array.append(std::move(item.value));
        *entries = EntriesOf(array);
        return entries->size() == static_cast<size_t>(kEntries);
    }
};

// One easy handle per thread, reused, so its connection stays open.
struct CurlRun {
    CURL* easy = curl_easy_init();
    std::string body;
    std::unique_ptr<Json::CharReader> reader;

    CurlRun() {
        Json::CharReaderBuilder builder;
        builder["stackLimit"] = 64;
        reader.reset(builder.newCharReader());
        nimbra_bench::SetUpEasy(easy, Shared().url, Shared().caFile, &body);
    }
    ~CurlRun() { curl_easy_cleanup(easy); }

    bool Read(std::vector<Entry>* entries) {
        body.clear();
        long code = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200)
            return false;
        Json::Value root;
        std::string errors;
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) ||
            !root.isArray())
            return false;
        *entries = EntriesOf(root);
        return entries->size() == static_cast<size_t>(kEntries);
    }
};

template <typename Run>
void Measure(benchmark::State& state) {
    if (!Shared().ready) {
        state.SkipWithError("the fake or the client did not start");
        return;
    }
    {
        // Both roads must read the same entries before either is timed.
        std::vector<Entry> mine;
        std::vector<Entry> theirs;
        if (!InterfaceRun().Read(&mine) || !CurlRun().Read(&theirs) || mine != theirs) {
            state.SkipWithError("the two roads read different entries");
            return;
        }
    }
    std::vector<double> latencies;
    double requests = 0;
    double authorizations = 0;
    for (auto _ : state) {
        Shared().server.ClearRequests();
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        std::mutex lock;
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&] {
                Run run;
                std::vector<double> mine;
                std::vector<Entry> entries;
                while (next.fetch_add(1) < kReads) {
                    const Clock::time_point start = Clock::now();
                    if (!run.Read(&entries)) {
                        ++failed;
                        continue;
                    }
                    mine.push_back(Milliseconds(start, Clock::now()));
                }
                std::lock_guard<std::mutex> guard(lock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread& caller : callers)
            caller.join();
        if (failed != 0) {
            state.SkipWithError("a read failed");
            return;
        }
        for (const fake_services::RecordedRequest& request : Shared().server.Requests()) {
            ++requests;
            authorizations += request.path == "/authorize" ? 1 : 0;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["req/s"] =
        benchmark::Counter(static_cast<double>(kReads) * runs, benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["http"] = requests / runs;
    state.counters["authorize"] = authorizations / runs;
}

void BM_LeaderboardInterfaceTop100(benchmark::State& state) {
    Measure<InterfaceRun>(state);
}
void BM_CurlJsonCppTop100(benchmark::State& state) {
    Measure<CurlRun>(state);
}

BENCHMARK(BM_LeaderboardInterfaceTop100)
    ->Iterations(kqbench::Iterations(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlJsonCppTop100)
    ->Iterations(kqbench::Iterations(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The client's threads end before the process does.
    Nimbra::Shutdown();
    return 0;
}
