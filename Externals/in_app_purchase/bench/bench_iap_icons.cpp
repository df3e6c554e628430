// Twenty icons fetched through the asset service, updated at 60 frames a
// second as the store drives it, beside what a user of libcurl would write:
// one multi handle with the twenty transfers. Both run against the same
// loopback fake with the project's CA and peer verification; the bytes each
// road fetched are checked equal before anything is timed. Counters: the
// requests the fake saw, the TLS handshakes (distinct client ports) and the
// wall time.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "bench_once.h"
#include "fake_https.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "kqwebtools/kqwebtools.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "service/assets/crm/iap_assets_crm_service.h"

namespace {

constexpr int kIcons = 20;
// Serves both as the client's id and as the last part of the fake's config path, so the two always
// agree.
constexpr const char* kClient = "1875:55555:1.0.0:ios:appstore";

// Depends on i alone, so the fake's route and the later check can each generate the same bytes.
// Lengths differ by 97 per icon, from 4,096 for icon 0 to 5,939 for icon 19, so bodies that were
// swapped cannot compare equal.
std::string IconBytes(int i) {
    std::string bytes(4096 + i * 97, '\0');
    uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 1;
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string Name(int i) {
    return "icon_" + std::to_string(i) + ".png";
}

// The fake, the online client and the store, made once for the whole run.
struct World {
    fake_services::FakeHttpsServer server;
    std::string ca;
    std::string host;
    std::shared_ptr<Nimbra> client;
    std::shared_ptr<iap::Store> store;

    // The order counts: the server must be running before its port can go into host, and the CA
    // file, routes and locator setting are in place before the client is created. Any failed step
    // that is checked aborts the run.
    World() {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp ? tmp : "/tmp") + "/bench_iap_icons_XXXXXX";
        // mkdtemp() replaces the X characters in place, so from here on root names the directory
        // that was really created.
        if (mkdtemp(root.data()) == nullptr || !server.Start())
            std::abort();
        platform::SetSandboxRoot(root);
        ca = root + "/ca.pem";
        server.WriteCaFile(ca);
        kqwebtools::SetDefaultCaFile(ca.c_str());
        host = "127.0.0.1:" + std::to_string(server.Port());
        fake_services::Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kClient;
        // Both addresses lead back to the fake. The "silvek" base ends in /loc, under which the
        // locate route below answers with the same host again, where the icon routes are.
        config.body = "{\"silvek\": \"" + server.BaseUrl() + "/loc\", \"auth\": \"" + host + "\"}";
        server.AddRoute(config);
        fake_services::Route locate;
        locate.method = "GET";
        locate.path = "/loc/locate/asset";
        locate.body = host;
        server.AddRoute(locate);
        for (int i = 0; i < kIcons; ++i) {
            fake_services::Route icon;
            icon.method = "GET";
            icon.path = std::string("/assets/c/") + Name(i);
            icon.body = IconBytes(i);
            server.AddRoute(icon);
        }
        platform::SetSetting("info.ServiceLocatorHost", host);
        client = Nimbra::CreateInstance(kClient);
        client->RefreshDeviceRecords();
        client->StartThread();
        std::string response;
        if (client->InitializeWithDataCenter("", &response, false, {}, nullptr) != 0)
            std::abort();
        // The store is handed a weak pointer; the client member of this struct holds a shared one
        // for as long as the World exists.
        store = iap::Store::CreateSingleInstance(std::weak_ptr<Nimbra>(client));
    }
};

World& TheWorld() {
    static World* world = new World;  // lives to the process's end, past the client's statics
    return *world;
}

// The twenty icons through the service at 60 updates a second.
std::vector<std::string> ThroughTheService() {
    World& world = TheWorld();
    auto service = std::make_shared<iap::AssetsCRMService>();
    if (service->Initialize("AssetsCRMService", R"({"client_id":"c","save_path":"/s/"})",
                            world.store.get()) != 0)
        std::abort();
    std::vector<std::string> bodies(kIcons);
    std::vector<int32_t> ids(kIcons);
    // StartRequest() fills in ids[i]. Results are matched by that id below, so they may arrive in
    // any order and still land at their icon's index.
    for (int i = 0; i < kIcons; ++i)
        service->StartRequest("download_icons", Name(i).c_str(), 1, ids[i]);
    int done = 0;
    auto next = std::chrono::steady_clock::now();
    while (done < kIcons) {
        service->Update();
        iap::EventPtr event;
        // Takes every event that is ready, so several icons finished in one frame do not wait for
        // later frames.
        while (service->PopEvent(event) == 0) {
            const auto* result = event.As<iap::ResultEvent>();
            for (int i = 0; i < kIcons; ++i)
                if (ids[i] == result->m_requestId) {
                    std::string encoded;
                    // The image travels as percent-encoded text inside the event's JSON and has to
                    // be decoded before it can be compared with the raw bytes.
                    kqwebtools::JsonReader(result->m_data)["icon_data"].ReadString(encoded);
                    kqwebtools::UrlDecode(encoded, bodies[i]);
                }
            ++done;
        }
        // The deadline advances from the previous deadline, not from the current time, so a slow
        // update does not shift later frames. The sleep also follows the last event, which makes
        // the measured time a whole number of frames when updates keep up: five passes take about
        // 83 ms.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return bodies;
}

// libcurl may deliver a body in several pieces, hence the append. Returning anything but the
// number of bytes offered would make it fail the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same twenty through one curl multi handle.
std::vector<std::string> ThroughCurlMulti(long* connects) {
    World& world = TheWorld();
    CURLM* multi = curl_multi_init();
    std::vector<std::string> bodies(kIcons);
    std::vector<CURL*> easies;
    for (int i = 0; i < kIcons; ++i) {
        CURL* easy = curl_easy_init();
        // The string may end with this pass of the loop, because libcurl copies string options.
        const std::string url = world.server.BaseUrl() + "/assets/c/" + Name(i);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, world.ca.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
        // The vector already has its full size, so this address stays valid throughout the
        // transfers.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    // Starts at 1 only to enter the loop; curl_multi_perform() then sets the number of unfinished
    // transfers.
    int running = 1;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        // Waits up to 100 ms for socket activity instead of spinning, and is skipped once
        // everything has finished.
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    *connects = 0;
    for (CURL* easy : easies) {
        long made = 0;
        // Gives the new connections this transfer had to open, 0 if it reused one. It must be read
        // before the handle is cleaned up.
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &made);
        *connects += made;
        // Each easy handle leaves the multi handle before it is destroyed, and the multi handle
        // goes last.
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return bodies;
}

void CheckEqual() {
    // The static makes the comparison run once for both benchmarks. Each road is held against the
    // generated bytes, not just against the other, so two equally wrong results would not pass.
    static const bool checked = [] {
        long connects = 0;
        const std::vector<std::string> mine = ThroughTheService();
        const std::vector<std::string> theirs = ThroughCurlMulti(&connects);
        for (int i = 0; i < kIcons; ++i)
            if (mine[i] != IconBytes(i) || theirs[i] != IconBytes(i)) {
                std::fprintf(stderr, "icon %d differs\n", i);
                std::abort();
            }
        return true;
    }();
    (void)checked;
}

// The server's log keeps growing, so before marks where the timed part begins. The counters are
// totals over all iterations, not values per pass.
void Count(benchmark::State& state, size_t before) {
    const std::vector<fake_services::RecordedRequest> requests = TheWorld().server.Requests();
    std::set<int> ports;
    size_t icons = 0;
    for (size_t i = before; i < requests.size(); ++i) {
        // Transfers sharing a connection come from the same client port, and the set counts that
        // port once.
        ports.insert(requests[i].remotePort);
        // rfind() with position 0 is a prefix test; it leaves out requests such as the locate
        // call, which count only towards the total.
        icons += requests[i].path.rfind("/assets/", 0) == 0 ? 1 : 0;
    }
    state.counters["requests"] = static_cast<double>(requests.size() - before);
    state.counters["icon_requests"] = static_cast<double>(icons);
    state.counters["tls_handshakes"] = static_cast<double>(ports.size());
}

void BM_IconsThroughAssetService(benchmark::State& state) {
    CheckEqual();
    // Read after CheckEqual(), so the requests made by the check, and by the setup it triggers,
    // are not counted.
    const size_t before = TheWorld().server.Requests().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(ThroughTheService());
    Count(state, before);
}
// Most of the time goes into sleeping and waiting for the network, which CPU time would not show,
// hence real time.
BENCHMARK(BM_IconsThroughAssetService)
    ->Iterations(kqbench::Iterations(3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IconsThroughCurlMulti(benchmark::State& state) {
    CheckEqual();
    const size_t before = TheWorld().server.Requests().size();
    long connects = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ThroughCurlMulti(&connects));
    Count(state, before);
    // ThroughCurlMulti() resets the number on each call, so this is the last pass alone, while the
    // counters set by Count() cover all passes.
    state.counters["curl_connects"] = static_cast<double>(connects);
}
BENCHMARK(BM_IconsThroughCurlMulti)
    ->Iterations(kqbench::Iterations(3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
