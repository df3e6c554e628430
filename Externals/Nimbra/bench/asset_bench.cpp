// 2,000 asset downloads of a 1 KB body and 2,000 revalidations of a cached
// copy (answered 304) through the client's asset interface, 1 and 8 callers
// in flight, beside plain libcurl multi with 1 and 8 transfers in flight
// (with If-None-Match for the revalidations), the road a user would take
// without the client. Every road fetches the same body before it is timed;
// the fake counts the requests it answered, so no road is timed on fewer.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "bench_once.h"
#include "bench_support.h"
#include "fake_https.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

constexpr int kAssetRequests = 2000;
// Two thousand requests, fifty when run once.
const int gAssetRequests = static_cast<int>(kqbench::Size(kAssetRequests, 50));
constexpr const char* kAssetClientId = "1234:bench:1.0";
constexpr const char* kTag = "\"t1\"";

using AssetClock = nimbra_bench::Clock;
using nimbra_bench::Milliseconds;
using nimbra_bench::Percentile;

struct AssetFixture {
    fake_services::FakeHttpsServer server;
    std::string caFile;
    std::string body;
    std::shared_ptr<platformbase::PlatformServices> services;
    std::shared_ptr<Nimbra> client;
    std::atomic<int64_t> answered{0};

    AssetFixture() {
        if (!nimbra_bench::StartFake(server, 100000))
            std::abort();
        for (int i = 0; i < 1024; ++i)
            body += static_cast<char>('a' + i % 26);
        const std::string root = nimbra_bench::TempFolder() + "/bench_assets";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        platform::SetSandboxRoot(root);
        std::filesystem::create_directories(platform::CachesPath());
        caFile = root + "/ca.pem";
        nimbra_bench::TrustFake(server, caFile);
        platform::SetSetting("info.ServiceLocatorHost", nimbra_bench::HostOf(server));
        nimbra_bench::AnswerConfig(server, kAssetClientId, {"auth", "asset"});
        fake_services::Route asset;
        asset.path = "/assets/*";
        asset.contentType = "application/octet-stream";
        asset.handler = [this](const fake_services::RecordedRequest& request,
                               fake_services::Route& out) {
            ++answered;
            out.headers = {{"ETag", kTag}};
            if (request.Header("If-None-Match") == kTag) {
                out.status = 304;
                out.body.clear();
                return;
            }
            out.body = body;
        };
        server.AddRoute(asset);
        services = platformbase::PlatformServices::GetInstance();
        Nimbra::SetPassSleepForTesting(1);
        client = Nimbra::CreateInstance(kAssetClientId, services);
        // The exchanges' own log lines would be most of the time measured
        // (creation turns the full log on).
        NimbraLog::SetLevel(0);
        client->StartThread();
        std::string response;
        if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0)
            std::abort();
    }
    std::string Url(int slot) const {
        return server.BaseUrl() + "/assets/1234%3Abench%3A1.0/a" + std::to_string(slot);
    }
};

AssetFixture& Assets() {
    static AssetFixture* fixture = new AssetFixture;
    return *fixture;
}

// `count` request forms spread over `inFlight` caller threads; caller t
// asks for asset "a<t>" (its own cache location for the cached road).
size_t ClientFetch(int type, int inFlight, int count, std::vector<double>& latencies,
                   std::string* firstBody) {
    std::atomic<int> next{0};
    std::atomic<size_t> bytes{0};
    std::mutex lock;
    std::vector<std::thread> callers;
    for (int t = 0; t < inFlight; ++t) {
        callers.emplace_back([&, t] {
            std::vector<double> mine;
            while (next.fetch_add(1) < count) {
                NimbraRequest request;
                request.SetRequestType(type);
                request["asset_name"] = "a" + std::to_string(t);
                const AssetClock::time_point start = AssetClock::now();
                if (Assets().client->Assets().RunRequest(request) != 0)
                    continue;
                mine.push_back(Milliseconds(start, AssetClock::now()));
                std::string text;
                request.GetResponseAsString(&text);
                bytes += text.size();
                std::lock_guard<std::mutex> guard(lock);
                if (firstBody != nullptr && firstBody->empty())
                    *firstBody = text;
            }
            std::lock_guard<std::mutex> guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    return bytes;
}

// Plain libcurl multi: `inFlight` handles, each re-added when done; with
// `conditional` every request carries If-None-Match and expects 304.
size_t CurlFetch(int inFlight, int count, bool conditional, std::vector<double>& latencies,
                 std::string* firstBody) {
    // The client keeps its connections between calls; so does this road, in
    // a connection cache that outlives each multi handle.
    static CURLSH* share = [] {
        CURLSH* made = curl_share_init();
        curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return made;
    }();
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies(static_cast<size_t>(inFlight));
    curl_slist* headers =
        curl_slist_append(nullptr, (std::string("If-None-Match: ") + kTag).c_str());
    for (int i = 0; i < inFlight; ++i) {
        CURL* easy = curl_easy_init();
        nimbra_bench::SetUpEasy(easy, Assets().Url(i), Assets().caFile,
                                &bodies[static_cast<size_t>(i)]);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<intptr_t>(i)));
        if (conditional)
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        handles.push_back(easy);
    }
    std::vector<AssetClock::time_point> started(handles.size());
    int launched = 0;
    int done = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < handles.size() && launched < count; ++i, ++launched) {
        started[i] = AssetClock::now();
        curl_multi_add_handle(multi, handles[i]);
    }
    while (done < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            char* slot = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &slot);
            const auto i = static_cast<size_t>(reinterpret_cast<intptr_t>(slot));
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            curl_multi_remove_handle(multi, easy);
            ++done;
            latencies.push_back(Milliseconds(started[i], AssetClock::now()));
            // A 304 hands the body the caller already holds.
            bytes += code == 304 ? Assets().body.size() : bodies[i].size();
            if (firstBody != nullptr && firstBody->empty())
                *firstBody = code == 304 ? Assets().body : bodies[i];
            bodies[i].clear();
            if (launched < count) {
                started[i] = AssetClock::now();
                curl_multi_add_handle(multi, easy);
                ++launched;
            }
        }
        if (done < count)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : handles)
        curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
    return bytes;
}

template <typename Fetch>
void MeasureAssets(benchmark::State& state, Fetch fetch) {
    const int inFlight = static_cast<int>(state.range(0));
    {
        // Every road must hand back the route's body before it is timed
        // (the cached road also fills its cache here).
        std::vector<double> ignored;
        std::string first;
        fetch(inFlight, inFlight, ignored, &first);
        if (first != Assets().body) {
            state.SkipWithError("the body differs from the route's");
            return;
        }
    }
    std::vector<double> latencies;
    const int64_t before = Assets().answered.load();
    for (auto _ : state) {
        const size_t bytes = fetch(inFlight, gAssetRequests, latencies, nullptr);
        if (bytes != static_cast<size_t>(gAssetRequests) * Assets().body.size()) {
            state.SkipWithError("short bodies");
            return;
        }
    }
    state.counters["req/s"] = benchmark::Counter(
        static_cast<double>(gAssetRequests) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["answered"] = static_cast<double>(Assets().answered.load() - before) /
                                 static_cast<double>(state.iterations());
}

void BM_GetAsset1k(benchmark::State& state) {
    MeasureAssets(state, [](int n, int count, std::vector<double>& l, std::string* f) {
        return ClientFetch(4501, n, count, l, f);
    });
}
void BM_CurlMultiGet1k(benchmark::State& state) {
    MeasureAssets(state, [](int n, int count, std::vector<double>& l, std::string* f) {
        return CurlFetch(n, count, false, l, f);
    });
}
void BM_GetCachedAsset304(benchmark::State& state) {
    MeasureAssets(state, [](int n, int count, std::vector<double>& l, std::string* f) {
        return ClientFetch(4510, n, count, l, f);
    });
}
void BM_CurlMultiRevalidate304(benchmark::State& state) {
    MeasureAssets(state, [](int n, int count, std::vector<double>& l, std::string* f) {
        return CurlFetch(n, count, true, l, f);
    });
}

BENCHMARK(BM_GetAsset1k)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiGet1k)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCachedAsset304)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiRevalidate304)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
