// The e-commerce service's two hot spots beside what a user would write
// instead. The verification's item assembly (the cached item, a 200-element
// bundle merged with the answer's "info", the answer's other members) beside
// the same merge written by hand on a RapidJSON DOM; and the form's
// percent-encoding of 64 KiB values beside curl_easy_escape. Each pair is
// checked to give the same JSON or text before anything is timed.
// Debian's RapidJSON 1.1 member iterators predate C++20's reversed
// comparison operators; the baseline uses them as a user would.
#pragma clang diagnostic ignored "-Wambiguous-reversed-operator"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"

namespace {

constexpr int kBundle = 200;

const std::string& CachedItem() {
    static const std::string text = [] {
        std::string out = R"({"content_id":"pack","name":"Big pack","price":"9.99","bundle":[)";
        for (int i = 0; i < kBundle; ++i)
            out += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) +
                   (i % 3 == 0 ? R"(,"replaced_quantity":)" + std::to_string(i * 2) : "") + "}";
        return out + "]}";
    }();
    return text;
}

const std::string& Answer() {
    static const std::string text = [] {
        std::string out =
            R"({"status":"delivered","transaction_id":"ec-1","restore":false,"info":[)";
        for (int i = 0; i < kBundle; ++i)
            out += std::string(i ? "," : "") + R"({"item":"gem_)" + std::to_string(i) +
                   R"(","quantity":)" + std::to_string(i + 1) + "}";
        return out + "]}";
    }();
    return text;
}

std::string LibraryMerge() {
    kqwebtools::StringPairList members;
    iap::AssembleVerifiedItem(CachedItem(), Answer(), members);
    kqwebtools::JsonWriter writer;
    writer.WriteObjectMap(members);
    return writer.ToString();
}

// What a user of RapidJSON would write: parse both, copy the cached
// members, pair the bundle's elements with "info", add the answer's other
// members.
std::string RapidJsonMerge() {
    rapidjson::Document cached;
    cached.Parse(CachedItem().c_str());
    rapidjson::Document answer;
    answer.Parse(Answer().c_str());
    rapidjson::Document out(rapidjson::kObjectType);
    auto& allocator = out.GetAllocator();
    auto set = [&](const rapidjson::Value& name, rapidjson::Value& value) {
        auto found = out.FindMember(name);
        if (found != out.MemberEnd())
            found->value = value;
        else
            out.AddMember(rapidjson::Value(name, allocator), value, allocator);
    };
    for (auto& member : cached.GetObject()) {
        rapidjson::Value copy(member.value, allocator);
        set(member.name, copy);
    }
    const rapidjson::Value& info = answer["info"];
    const rapidjson::Value& bundle = cached["bundle"];
    rapidjson::Value merged(rapidjson::kArrayType);
    for (rapidjson::SizeType i = 0; i < info.Size() && i < bundle.Size(); ++i) {
        rapidjson::Value element(info[i], allocator);
        if (bundle[i].HasMember("replaced_quantity"))
            element.AddMember("replaced_quantity",
                              rapidjson::Value(bundle[i]["replaced_quantity"], allocator),
                              allocator);
        merged.PushBack(element, allocator);
    }
    set(rapidjson::Value("bundle"), merged);
    for (auto& member : answer.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name == "status" || name == "info")
            continue;
        rapidjson::Value copy(member.value, allocator);
        set(member.name, copy);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    out.Accept(writer);
    return buffer.GetString();
}

// Both texts as one canonical JSON form (JsonCpp orders members by name).
std::string Canonical(const std::string& text) {
    Json::Value value;
    if (kqwebtools::ParseJson(text.data(), text.size(), value) != 0)
        return "<no JSON>";
    return kqwebtools::JsonText(value);
}

void CheckMergesEqual() {
    static const bool checked = [] {
        if (Canonical(LibraryMerge()) != Canonical(RapidJsonMerge())) {
            std::fprintf(stderr, "the two merges differ\n");
            std::abort();
        }
        return true;
    }();
    (void)checked;
}

void BM_AssembleVerifiedItem(benchmark::State& state) {
    CheckMergesEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryMerge());
}
BENCHMARK(BM_AssembleVerifiedItem);

void BM_RapidJsonDomMerge(benchmark::State& state) {
    CheckMergesEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(RapidJsonMerge());
}
BENCHMARK(BM_RapidJsonDomMerge);

const std::string& FormValue() {
    static const std::string value = [] {
        std::string out(64 * 1024, '\0');
        uint32_t seed = 7;
        for (char& c : out) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        return out;
    }();
    return value;
}

void BM_AddFormField(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    char* escaped =
        curl_easy_escape(curl, FormValue().data(), static_cast<int>(FormValue().size()));
    kqwebtools::KqWebTools web;
    kqwebtools::KqWebTools::CreationSettings settings;
    settings.ownUpdateThread = false;
    settings.defaultGroupMinWorkers = 0;
    web.Initialize(settings);
    {
        kqwebtools::UrlRequest request = web.CreateUrlRequest();
        std::string payload;
        iap::KQEcommCRMService::EcommRequest::AddFormField("v", FormValue(), request, payload);
        if (payload != "v=" + std::string(escaped)) {
            std::fprintf(stderr, "the encodings differ\n");
            std::abort();
        }
        request.Release();
    }
    curl_free(escaped);
    curl_easy_cleanup(curl);
    for (auto _ : state) {
        kqwebtools::UrlRequest request = web.CreateUrlRequest();
        std::string payload;
        iap::KQEcommCRMService::EcommRequest::AddFormField("v", FormValue(), request, payload);
        benchmark::DoNotOptimize(payload);
        request.Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FormValue().size()));
    web.Terminate();
}
BENCHMARK(BM_AddFormField);

void BM_CurlEasyEscape(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        char* escaped =
            curl_easy_escape(curl, FormValue().data(), static_cast<int>(FormValue().size()));
        // The same work as the field: the pair text and the payload's copy.
        std::string payload = "v=" + std::string(escaped);
        benchmark::DoNotOptimize(payload);
        curl_free(escaped);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FormValue().size()));
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlEasyEscape);

}  // namespace

BENCHMARK_MAIN();
