// 1,000 GETs of a 1 KB body from the in-process HTTPS fake, through the web
// tools and through plain libcurl multi (the road a user would take without
// them), one and eight requests in flight; and one GET on a warm connection
// beside libcurl easy and multi. Both verify the peer with the same
// CA and reuse their connections; both bodies are checked equal first.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fake_https.h"
#include "kqwebtools/kqwebtools.h"

namespace {

constexpr int kRequests = 1000;

struct Fixture {
    fake_services::FakeHttpsServer server;
    std::string caFile;
    std::string url;
    std::string body;

    Fixture() {
        fake_services::ServerOptions options;
        options.keepAliveMaxCount = 100000;
        if (!server.Start(options)) {
            std::abort();
        }
        for (int i = 0; i < 1024; ++i) {
            body += static_cast<char>('a' + i % 26);
        }
        fake_services::Route route;
        route.path = "/1k";
        route.body = body;
        route.contentType = "application/octet-stream";
        server.AddRoute(route);
        const char* tmp = std::getenv("TMPDIR");
        caFile = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench_http_ca.pem";
        server.WriteCaFile(caFile);
        url = server.BaseUrl() + "/1k";
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- the web tools, the client driving the update pass ---

struct WebToolsRun {
    kqwebtools::KqWebTools tools;
    std::vector<kqwebtools::UrlConnection> connections;

    explicit WebToolsRun(int inFlight) {
        kqwebtools::KqWebTools::CreationSettings settings;
        settings.ownUpdateThread = false;
        settings.defaultGroupMinWorkers = inFlight;
        tools.Initialize(settings);
        kqwebtools::UrlConnection::CreationSettings connection;
        connection.caFile = Shared().caFile;
        connection.sendAcceptEncoding = false;
        for (int i = 0; i < inFlight; ++i) {
            connections.push_back(tools.CreateUrlConnection(connection));
        }
    }

    // Runs `count` GETs; appends each latency and returns the bytes received.
    size_t Fetch(int count, std::vector<double>& latencies, std::string* firstBody) {
        const int inFlight = static_cast<int>(connections.size());
        std::vector<Clock::time_point> started(connections.size());
        std::vector<bool> busy(connections.size(), false);
        int launched = 0;
        int done = 0;
        size_t bytes = 0;
        while (done < count) {
            for (int i = 0; i < inFlight; ++i) {
                if (busy[i] && !connections[i].IsRunning()) {
                    busy[i] = false;
                    ++done;
                    latencies.push_back(Milliseconds(started[i], Clock::now()));
                    std::string text;
                    connections[i].GetUrlResponse().GetDataAsString(text);
                    bytes += text.size();
                    if (firstBody != nullptr && firstBody->empty()) {
                        *firstBody = text;
                    }
                }
                if (!busy[i] && launched < count) {
                    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
                    request.SetUrl(Shared().url);
                    started[i] = Clock::now();
                    connections[i].StartRequest(request);
                    busy[i] = true;
                    ++launched;
                }
            }
            tools.Update();
            // The client polls; it leaves the processor to the workers and
            // the server between two looks.
            std::this_thread::yield();
        }
        return bytes;
    }
};

// --- plain libcurl multi ---

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct CurlRun {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies;

    explicit CurlRun(int inFlight) : bodies(static_cast<size_t>(inFlight)) {
        for (int i = 0; i < inFlight; ++i) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, Shared().url.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, Shared().caFile.c_str());
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[static_cast<size_t>(i)]);
            curl_easy_setopt(easy, CURLOPT_PRIVATE,
                             reinterpret_cast<char*>(static_cast<intptr_t>(i)));
            handles.push_back(easy);
        }
    }
    ~CurlRun() {
        for (CURL* easy : handles) {
            curl_easy_cleanup(easy);
        }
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
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                char* slot = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &slot);
                const auto i = static_cast<size_t>(reinterpret_cast<intptr_t>(slot));
                curl_multi_remove_handle(multi, easy);
                ++done;
                latencies.push_back(Milliseconds(started[i], Clock::now()));
                bytes += bodies[i].size();
                if (firstBody != nullptr && firstBody->empty()) {
                    *firstBody = bodies[i];
                }
                if (launched < count) {
                    bodies[i].clear();
                    started[i] = Clock::now();
                    curl_multi_add_handle(multi, easy);
                    ++launched;
                }
            }
            if (done < count) {
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
        return bytes;
    }
};

template <typename Run>
void Measure(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    Run run(inFlight);
    {
        // Both roads must fetch the same body before either is timed.
        std::vector<double> ignored;
        std::string first;
        run.Fetch(inFlight, ignored, &first);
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

void BM_KqWebToolsGet1k(benchmark::State& state) {
    Measure<WebToolsRun>(state);
}
void BM_CurlMultiGet1k(benchmark::State& state) {
    Measure<CurlRun>(state);
}

BENCHMARK(BM_KqWebToolsGet1k)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiGet1k)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- one GET over a warm connection ---
// The latency of a single request once the TLS session is up: the web
// tools (the request handed to a worker and its answer back to the client's
// update pass), libcurl's easy call on the calling thread, and libcurl
// multi driven by the caller. Each fetches the body once before timing and
// must get the route's.

std::string FetchOnce(WebToolsRun& run) {
    kqwebtools::UrlConnection& connection = run.connections[0];
    kqwebtools::UrlRequest request = run.tools.CreateUrlRequest();
    request.SetUrl(Shared().url);
    connection.StartRequest(request);
    while (connection.IsRunning()) {
        run.tools.Update();
        std::this_thread::yield();
    }
    std::string text;
    connection.GetUrlResponse().GetDataAsString(text);
    return text;
}

void BM_KqWebToolsOneGet(benchmark::State& state) {
    WebToolsRun run(1);
    if (FetchOnce(run) != Shared().body) {
        state.SkipWithError("the body differs from the route's");
        return;
    }
    for (auto _ : state) {
        if (FetchOnce(run).size() != Shared().body.size()) {
            state.SkipWithError("short body");
            return;
        }
    }
}

void BM_CurlEasyOneGet(benchmark::State& state) {
    CurlRun run(1);
    CURL* easy = run.handles[0];
    std::string& body = run.bodies[0];
    const auto fetch = [&] {
        body.clear();
        return curl_easy_perform(easy) == CURLE_OK ? body : std::string();
    };
    if (fetch() != Shared().body) {
        state.SkipWithError("the body differs from the route's");
        return;
    }
    for (auto _ : state) {
        if (fetch().size() != Shared().body.size()) {
            state.SkipWithError("short body");
            return;
        }
    }
}

void BM_CurlMultiOneGet(benchmark::State& state) {
    CurlRun run(1);
    std::vector<double> ignored;
    std::string first;
    run.Fetch(1, ignored, &first);
    if (first != Shared().body) {
        state.SkipWithError("the body differs from the route's");
        return;
    }
    for (auto _ : state) {
        if (run.Fetch(1, ignored, nullptr) != Shared().body.size()) {
            state.SkipWithError("short body");
            return;
        }
    }
}

// libcurl easy on a worker thread of our own, woken by a condition
// variable and polled as the web tools' client polls: the same two thread
// hand-offs with nothing around them, so that the web tools' figure beside
// it is what the library adds to them.
void BM_CurlEasyOnWorkerOneGet(benchmark::State& state) {
    CurlRun run(1);
    CURL* easy = run.handles[0];
    std::string& body = run.bodies[0];
    std::mutex mutex;
    std::condition_variable wake;
    bool handed = false;
    bool stop = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return handed || stop; });
            if (stop) {
                return;
            }
            handed = false;
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK) {
                body.clear();
            }
            done.store(true);
        }
    });
    const auto fetch = [&] {
        done.store(false);
        {
            std::lock_guard<std::mutex> lock(mutex);
            handed = true;
        }
        wake.notify_one();
        while (!done.load()) {
            std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(mutex);
        return body;
    };
    if (fetch() != Shared().body) {
        state.SkipWithError("the body differs from the route's");
    } else {
        for (auto _ : state) {
            if (fetch().size() != Shared().body.size()) {
                state.SkipWithError("short body");
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}

BENCHMARK(BM_KqWebToolsOneGet)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlEasyOnWorkerOneGet)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlEasyOneGet)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlMultiOneGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
