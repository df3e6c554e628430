// The App Store observer's encoding of the app receipt (Base64, then
// percent-encoded) beside the road a user of OpenSSL and libcurl would take:
// EVP_EncodeBlock, then curl_easy_escape; a 256 KiB receipt, both texts
// checked equal before anything is timed. Beside them, an idle update of
// the App Store billing service on the StoreKit stand-in, whose passes must
// allocate nothing: every allocation of the timed loop is counted, and one
// ends the program.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "kqwebtools/codec.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "service/ios_billing/iap_ios_billing.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};

void* Allocate(size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        std::abort();
    return block;
}

}  // namespace

// Every allocation of the program goes through here, so the idle update's
// count is exact.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}

namespace {

constexpr size_t kReceiptSize = 256 * 1024;

const std::vector<uint8_t>& Receipt() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kReceiptSize);
        uint32_t seed = 11;
        for (uint8_t& byte : out) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        // The bytes whose Base64 holds "+" and "/".
        out[0] = 0xFB;
        out[1] = 0xFF;
        out[2] = 0xBF;
        return out;
    }();
    return bytes;
}

// The observer's own road: the record's "app_receipt".
std::string ObserverText(const std::vector<uint8_t>& bytes) {
    std::string base64;
    if (!kqwebtools::Base64Encode(bytes.data(), bytes.size(), base64, 0))
        std::abort();
    return kqwebtools::UrlEncode(base64);
}

std::string LibraryText(CURL* curl, const std::vector<uint8_t>& bytes) {
    std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                       bytes.data(), static_cast<int>(bytes.size()));
    base64.resize(static_cast<size_t>(length));
    char* escaped = curl_easy_escape(curl, base64.data(), static_cast<int>(base64.size()));
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

void CheckEqual() {
    CURL* curl = curl_easy_init();
    const std::string ours = ObserverText(Receipt());
    const std::string theirs = LibraryText(curl, Receipt());
    curl_easy_cleanup(curl);
    if (ours != theirs || ours.find("%2B") == std::string::npos ||
        ours.find("%2F") == std::string::npos) {
        std::fprintf(stderr, "the observer's receipt text differs from OpenSSL's and curl's\n");
        std::abort();
    }
}

void BM_ReceiptObserverEncoding(benchmark::State& state) {
    CheckEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(ObserverText(Receipt()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReceiptSize);
}
BENCHMARK(BM_ReceiptObserverEncoding);

void BM_ReceiptEvpEncodeBlockAndCurlEscape(benchmark::State& state) {
    CheckEqual();
    CURL* curl = curl_easy_init();
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryText(curl, Receipt()));
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReceiptSize);
}
BENCHMARK(BM_ReceiptEvpEncodeBlockAndCurlEscape);

std::string Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/bench_iap_billing_XXXXXX";
    if (mkdtemp(path.data()) == nullptr)
        std::abort();
    return path;
}

void Frame(iap::IOSBilling& service) {
    platform::RunLoop::Main().RunOnce(0);
    service.Update();
}

void BM_IdleBillingUpdate(benchmark::State& state) {
    const std::string sandbox = Sandbox();
    platform::SetSandboxRoot(sandbox);
    const std::string script = sandbox + "/storekit.json";
    if (FILE* file = std::fopen(script.c_str(), "wb")) {
        std::fputs(R"({"products":[{"id":"coins_500","price":4.99,"locale":"en_US@currency=USD",)"
                   R"("title":"500 coins"}],"outcomes":{"coins_500":"purchased"}})",
                   file);
        std::fclose(file);
    }
    platform::SetSetting("storekit.script", script);
    iap::IOSBilling service;
    if (service.Initialize("IOSBilling", "{}", nullptr) != 0)
        std::abort();
    // The first passes make the observer and drain what the queue had.
    for (int i = 0; i < 10; ++i)
        Frame(service);
    // The count sees an allocation: else "none" would prove nothing.
    g_allocations.store(0);
    g_counting.store(true);
    benchmark::DoNotOptimize(std::make_unique<std::string>(64, 'x'));
    g_counting.store(false);
    if (g_allocations.load() == 0) {
        std::fprintf(stderr, "the allocation count misses allocations\n");
        std::abort();
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_counting.store(true);
        service.Update();
        g_counting.store(false);
        allocations += g_allocations.load();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    service.Shutdown(nullptr);
    if (allocations != 0) {
        std::fprintf(stderr, "an idle update allocated %llu times\n",
                     static_cast<unsigned long long>(allocations));
        std::abort();
    }
}
BENCHMARK(BM_IdleBillingUpdate);

}  // namespace

BENCHMARK_MAIN();
