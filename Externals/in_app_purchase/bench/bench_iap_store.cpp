// The store's icon hash check (each cached icon read whole, then hashed)
// beside the road a user of OpenSSL would take: the file streamed through
// EVP SHA-256 in 64 KiB reads. 200 icons of 64 KiB and one 5 MiB file, both
// roads checked to give the same digest before anything is timed. Beside
// them, the HTTP library's percent-decoding of an icon body beside
// curl_easy_unescape, checked equal first.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "iap_store/iap_icon_files.h"
#include "kqwebtools/codec.h"

namespace {

// The folder is made once, on the first call, and every later call gets the same path. mkdtemp
// writes the unique suffix over the six X characters in place, so it needs a writable buffer from
// path.data().
std::string Folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp ? tmp : "/tmp") + "/bench_iap_store_XXXXXX";
        if (mkdtemp(path.data()) == nullptr)
            std::abort();
        return path;
    }();
    return folder;
}

// The bytes come from a linear generator modulo 2^32, so a given seed gives the same file on every
// run. The top byte of the state is taken because the low bits of such a generator repeat after
// short periods. Seed 1 first becomes 1015568748, whose top byte is 0x3C.
std::string Write(const std::string& name, size_t size, uint32_t seed) {
    const std::string path = Folder() + "/" + name;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, size, file) != size)
        std::abort();
    // Closing flushes the buffered bytes, so a reader that opens the path afterwards sees the
    // whole file.
    std::fclose(file);
    return path;
}

// Seeds 1 to 200 give each icon its own content. The files are written on the first call, which
// the benchmarks make in their check pass, so the writing stays out of the timed loop.
const std::vector<std::string>& Icons() {
    static const std::vector<std::string> icons = [] {
        std::vector<std::string> paths;
        for (uint32_t i = 0; i < 200; ++i)
            paths.push_back(Write("icon_" + std::to_string(i) + ".png", 64 * 1024, i + 1));
        return paths;
    }();
    return icons;
}

const std::string& Large() {
    static const std::string path = Write("ios_instore_items", 5 * 1024 * 1024, 7);
    return path;
}

// The vector starts empty on each call, so growing it to the file's size is part of the measured
// cost.
std::string StoreDigest(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!iap::ReadIconFile(path, bytes))
        std::abort();
    return iap::IconDigest(bytes);
}

std::string StreamedDigest(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        std::abort();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<unsigned char> buffer(64 * 1024);
    // fread gives 0 at the end of the file, which ends the loop. The 5 MiB file takes 80 full
    // reads, an icon a single one.
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
        EVP_DigestUpdate(context, buffer.data(), got);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    // CheckEqual compares texts, so these digits must be upper case like those of IconDigest.
    // SHA-256 gives 32 bytes, hence 64 characters, high half first: 0x3C becomes "3" then "C".
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

void CheckEqual(const std::string& path) {
    if (StoreDigest(path) != StreamedDigest(path)) {
        std::fprintf(stderr, "the two digests of %s differ\n", path.c_str());
        std::abort();
    }
}

// Only the loop over state is timed; the check pass before it also reads every icon once by each
// road.
void BM_IconsReadWholeAndHashed(benchmark::State& state) {
    for (const std::string& icon : Icons())
        CheckEqual(icon);
    for (auto _ : state)
        for (const std::string& icon : Icons())
            benchmark::DoNotOptimize(StoreDigest(icon));
    // iterations() is a 64-bit count and stands first, so the whole product is computed in 64
    // bits. One iteration counts 13,107,200 bytes.
    state.SetBytesProcessed(state.iterations() * 200 * 64 * 1024);
}
BENCHMARK(BM_IconsReadWholeAndHashed);

void BM_IconsStreamedThroughEvp(benchmark::State& state) {
    for (const std::string& icon : Icons())
        CheckEqual(icon);
    for (auto _ : state)
        for (const std::string& icon : Icons())
            benchmark::DoNotOptimize(StreamedDigest(icon));
    state.SetBytesProcessed(state.iterations() * 200 * 64 * 1024);
}
BENCHMARK(BM_IconsStreamedThroughEvp);

void BM_LargeReadWholeAndHashed(benchmark::State& state) {
    CheckEqual(Large());
    for (auto _ : state)
        benchmark::DoNotOptimize(StoreDigest(Large()));
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_LargeReadWholeAndHashed);

void BM_LargeStreamedThroughEvp(benchmark::State& state) {
    CheckEqual(Large());
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamedDigest(Large()));
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_LargeStreamedThroughEvp);

// A 64 KiB icon percent-encoded byte for byte, as the asset service sends it.
const std::string& EncodedIcon() {
    // Each byte becomes three characters, so the text is 196,608 long. With seed 3 the first byte
    // is 0x3C and the text starts with "%3C".
    static const std::string text = [] {
        std::string out;
        uint32_t seed = 3;
        static const char* const kHex = "0123456789ABCDEF";
        for (int i = 0; i < 64 * 1024; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const auto byte = static_cast<uint8_t>(seed >> 24);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        return out;
    }();
    return text;
}

// The decoded bytes may include zeros, so the string is built from the returned length and not up
// to a terminator. The buffer belongs to libcurl and goes back through curl_free once copied; that
// copy is part of the timing.
std::string CurlDecoded(CURL* curl, const std::string& text) {
    int length = 0;
    char* decoded = curl_easy_unescape(curl, text.data(), static_cast<int>(text.size()), &length);
    std::string out(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return out;
}

void BM_UrlDecode(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    std::string ours;
    kqwebtools::UrlDecode(EncodedIcon(), ours);
    if (ours != CurlDecoded(curl, EncodedIcon()))
        std::abort();
    curl_easy_cleanup(curl);
    // The output string is new in each iteration, so its allocation is timed, as libcurl's own
    // allocation is on the other road.
    for (auto _ : state) {
        std::string out;
        kqwebtools::UrlDecode(EncodedIcon(), out);
        benchmark::DoNotOptimize(out);
    }
    // The rate counts the encoded characters read, not the 65,536 bytes they decode to. Both
    // decoding benchmarks must count alike to be comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(EncodedIcon().size()));
}
BENCHMARK(BM_UrlDecode);

void BM_CurlEasyUnescape(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    for (auto _ : state)
        benchmark::DoNotOptimize(CurlDecoded(curl, EncodedIcon()));
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(EncodedIcon().size()));
}
BENCHMARK(BM_CurlEasyUnescape);

}  // namespace

BENCHMARK_MAIN();
