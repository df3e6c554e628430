// A friends answer of 100 users with 30 KB pictures behind a fake with 20 ms
// of latency per picture, over verified HTTPS on 127.0.0.1: the Graph
// parser's fetches one after another, as the network's answers are read,
// beside what a user of libcurl would write instead, a multi handle with 8
// connections. Both are checked to deliver the same bytes per user before
// anything is timed.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "KQSocialLib/FacebookGApiHandler.h"
#include "bench_once.h"
#include "fake_https.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"

namespace {

constexpr int kUsers = 100;

struct PictureFake {
    fake_services::FakeHttpsServer server;
    std::string caFile;
    std::string answer;
    std::vector<std::string> urls;
    std::map<std::string, std::string> bodies;

    PictureFake() {
        if (!server.Start())
            std::abort();
        const char* tmp = std::getenv("TMPDIR");
        caFile = std::string(tmp != nullptr ? tmp : "/tmp") + "/graph_pictures_ca.pem";
        if (!server.WriteCaFile(caFile))
            std::abort();
        platform::SetSetting("http.caFile", caFile);
        answer = "{\"data\":[";
        for (int i = 0; i < kUsers; ++i) {
            const std::string id = std::to_string(1000 + i);
            fake_services::Route route;
            route.method = "GET";
            route.path = "/pic/" + id + ".png";
            route.contentType = "image/png";
            route.stallMs = 20;
            route.body.assign(30 * 1024, static_cast<char>('a' + i % 26));
            route.body.replace(0, id.size(), id);
            server.AddRoute(route);
            urls.push_back(server.BaseUrl() + route.path);
            bodies[id] = route.body;
            answer += std::string(i ? "," : "") + "{\"id\":\"" + id + "\",\"name\":\"Friend " + id +
                      "\",\"picture\":{\"data\":{\"url\":\"" + urls.back() + "\"}}}";
        }
        answer += "]}";
    }
};

PictureFake& Fake() {
    static PictureFake* fake = new PictureFake();
    return *fake;
}

std::map<std::string, std::string> Serial() {
    Json::Value value;
    const std::string& text = Fake().answer;
    kqwebtools::ParseJson(text.data(), text.size(), value);
    sociallib::SNSRequestState request(
        sociallib::CLIENT_SNS_FACEBOOK, nullptr, sociallib::SNS_REQUEST_TYPE_FRIENDS_DATA,
        sociallib::SNS_RESPONSE_NONE, sociallib::SNS_REQUEST_STATE_RUNNING);
    request.m_boolValue = true;
    sociallib::FacebookGApiHandler::parseFriendsDataResponse(value, &request);
    std::map<std::string, std::string> out;
    for (const auto& [id, user] : request.m_userData) {
        const std::vector<uint8_t> bytes = user.m_picture.bytes();
        out[id] = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

size_t Append(char* data, size_t size, size_t count, void* context) {
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

std::map<std::string, std::string> Multi() {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 8L);
    std::vector<std::string> bodies(Fake().urls.size());
    std::vector<CURL*> easies;
    for (size_t i = 0; i < Fake().urls.size(); ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, Fake().urls[i].c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, Fake().caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    int running = 1;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : easies) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < bodies.size(); ++i)
        out[std::to_string(1000 + i)] = bodies[i];
    return out;
}

void CheckEqual() {
    static const bool checked = [] {
        const auto serial = Serial();
        if (serial != Multi() || serial != Fake().bodies) {
            std::fprintf(stderr, "graph_pictures_bench: the two fetches differ\n");
            std::abort();
        }
        return true;
    }();
    (void)checked;
}

void BM_GraphPicturesSerial(benchmark::State& state) {
    CheckEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(Serial());
}
BENCHMARK(BM_GraphPicturesSerial)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kqbench::Iterations(3));

void BM_GraphPicturesCurlMulti8(benchmark::State& state) {
    CheckEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(Multi());
}
BENCHMARK(BM_GraphPicturesCurlMulti8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kqbench::Iterations(3));

}  // namespace

BENCHMARK_MAIN();
