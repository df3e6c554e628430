// 500 blocking REST GETs of a 1 KB body from the in-process HTTPS fake, made
// by four caller threads through one service manager (four connections, the
// update pass on a thread of its own), beside plain libcurl multi with four
// transfers in flight (the road a user would take without the client). Both
// verify the peer with the same CA and reuse their connections; both bodies
// are checked equal first. p50/p99 are per request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/ServiceManagers/BaseServiceManager.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "bench_support.h"
#include "fake_https.h"

namespace {

constexpr int kRequests = 500;
constexpr int kThreads = 4;

using nimbra_bench::Clock;
using nimbra_bench::Milliseconds;
using nimbra_bench::Percentile;

struct Fixture {
    fake_services::FakeHttpsServer server;
    std::string caFile;
    std::string host;
    std::string url;
    std::string body;

    Fixture() {
        if (!nimbra_bench::StartFake(server, 100000))
            std::abort();
        for (int i = 0; i < 1024; ++i)
            body += static_cast<char>('a' + i % 26);
        fake_services::Route route;
        route.path = "/1k";
        route.body = body;
        route.contentType = "application/octet-stream";
        server.AddRoute(route);
        caFile = nimbra_bench::TempFolder() + "/bench_nimbra_ca.pem";
        nimbra_bench::TrustFake(server, caFile);
        host = nimbra_bench::HostOf(server);
        url = server.BaseUrl() + "/1k";
        RetryPolicy::GetInstance()->Load(R"({"retries": {}})");
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

// The service manager with the client's pass driving it.
class ManagerRun {
public:
    ManagerRun() : manager_("bench", "bench-client", kThreads) {
        manager_.SetServiceUrl(Shared().host);
        driver_ = std::thread([this] {
            while (running_) {
                manager_.Update();
                std::this_thread::yield();
            }
        });
    }
    ~ManagerRun() {
        running_ = false;
        driver_.join();
    }

    size_t Fetch(int count, std::vector<double>& latencies, std::string* firstBody) {
        std::atomic<int> next{0};
        std::atomic<size_t> bytes{0};
        std::mutex lock;
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&] {
                std::vector<double> mine;
                while (next.fetch_add(1) < count) {
                    auto record = std::make_shared<ServiceRequest>();
                    record->method = ServiceRequest::kGet;
                    record->requestType = 3002;
                    record->scheme = "https://";
                    record->pathWithQuery = "/1k";
                    std::string text;
                    const Clock::time_point start = Clock::now();
                    if (manager_.SendRequestForText(record, text) != 0)
                        continue;
                    mine.push_back(Milliseconds(start, Clock::now()));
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

private:
    class Manager : public BaseServiceManager {
    public:
        using BaseServiceManager::BaseServiceManager;
    };
    Manager manager_;
    std::atomic<bool> running_{true};
    std::thread driver_;
};

struct CurlRun {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies;

    CurlRun() : bodies(kThreads) {
        for (int i = 0; i < kThreads; ++i) {
            CURL* easy = curl_easy_init();
            nimbra_bench::SetUpEasy(easy, Shared().url, Shared().caFile,
                                    &bodies[static_cast<size_t>(i)]);
            curl_easy_setopt(easy, CURLOPT_PRIVATE,
                             reinterpret_cast<char*>(static_cast<intptr_t>(i)));
            handles.push_back(easy);
        }
    }
    ~CurlRun() {
        for (CURL* easy : handles)
            curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }

    size_t Fetch(int count, std::vector<double>& latencies, std::string* firstBody) {
        std::vector<Clock::time_point> started(handles.size());
        int launched = 0;
        int done = 0;
        size_t bytes = 0;
        for (size_t i = 0; i < handles.size() && launched < count; ++i, ++launched) {
            bodies[i].clear();
            started[i] = Clock::now();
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
                curl_multi_remove_handle(multi, easy);
                ++done;
                latencies.push_back(Milliseconds(started[i], Clock::now()));
                bytes += bodies[i].size();
                if (firstBody != nullptr && firstBody->empty())
                    *firstBody = bodies[i];
                if (launched < count) {
                    bodies[i].clear();
                    started[i] = Clock::now();
                    curl_multi_add_handle(multi, easy);
                    ++launched;
                }
            }
            if (done < count)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        return bytes;
    }
};

template <typename Run>
void Measure(benchmark::State& state) {
    Run run;
    {
        // Both roads must fetch the same body before either is timed.
        std::vector<double> ignored;
        std::string first;
        run.Fetch(kThreads, ignored, &first);
        if (first != Shared().body) {
            state.SkipWithError("the body differs from the route's");
            return;
        }
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const size_t bytes = run.Fetch(kRequests, latencies, nullptr);
        if (bytes != static_cast<size_t>(kRequests) * Shared().body.size()) {
            state.SkipWithError("short bodies");
            return;
        }
    }
    state.counters["req/s"] = benchmark::Counter(
        static_cast<double>(kRequests) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}

void BM_ServiceManagerGet1k(benchmark::State& state) {
    Measure<ManagerRun>(state);
}
void BM_CurlMultiFourGet1k(benchmark::State& state) {
    Measure<CurlRun>(state);
}

BENCHMARK(BM_ServiceManagerGet1k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiFourGet1k)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
