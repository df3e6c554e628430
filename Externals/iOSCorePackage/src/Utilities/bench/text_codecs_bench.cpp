// PercentEncode beside libcurl's curl_easy_escape and Md5HexText beside
// OpenSSL's EVP MD5, on 64 KiB and 1 MiB of mixed text. Each pair is checked
// to give the same text before any timing.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Utilities/text_codecs.h"

namespace {

// URL-ish text with a share of bytes that need escaping, UTF-8 among them.
std::string Sample(size_t size) {
    static const char kPieces[] = "abcXYZ019-._~ /?&=%\xC3\xA9";
    std::string text(size, '\0');
    // The fixed seed gives every benchmark of one size the same text, so our side and the
    // library's side work on identical input.
    uint32_t seed = 7;
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        // The index comes from the upper bits because the low bits of such a generator repeat with
        // a short period; the minus 1 leaves out the terminating zero. Of the 21 bytes, 13 need no
        // escaping and 8 grow to three characters, so the escaped text is about 37/21 times as
        // long.
        c = kPieces[(seed >> 16) % (sizeof(kPieces) - 1)];
    }
    return text;
}

std::string CurlEscape(CURL* curl, const std::string& text) {
    // The int cast holds for the sizes used here, at most 1 MiB. A null result becomes an empty
    // text, which CheckEqual then reports as a difference.
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

std::string OpenSslMd5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For MD5 the length comes back as 16, so the loop writes 32 digits, high half first: 0xD4
    // gives "d4".
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

void CheckEqual(const std::string& ours, const std::string& theirs, const char* what) {
    if (ours != theirs) {
        std::fprintf(stderr, "%s: the two sides differ\n", what);
        std::exit(1);
    }
}

// The check and the curl handle stay outside the timed loop. Here the output string is kept
// between passes, while the curl side builds a new one in each.
void BM_PercentEncode(benchmark::State& state) {
    std::string text = Sample(static_cast<size_t>(state.range(0)));
    std::string out;
    icp::PercentEncode(text, out);
    CURL* curl = curl_easy_init();
    CheckEqual(out, CurlEscape(curl, text), "PercentEncode");
    curl_easy_cleanup(curl);
    for (auto _ : state) {
        icp::PercentEncode(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts input bytes, not the longer escaped output, so both escapers are measured by
    // the same amount.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CurlEasyEscape(benchmark::State& state) {
    std::string text = Sample(static_cast<size_t>(state.range(0)));
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        std::string out = CurlEscape(curl, text);
        benchmark::DoNotOptimize(out.data());
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5HexText(benchmark::State& state) {
    std::string text = Sample(static_cast<size_t>(state.range(0)));
    CheckEqual(icp::Md5HexText(text), OpenSslMd5Hex(text), "Md5HexText");
    for (auto _ : state)
        benchmark::DoNotOptimize(icp::Md5HexText(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslMd5(benchmark::State& state) {
    std::string text = Sample(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSslMd5Hex(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The arguments are byte counts, 65536 and 1048576, and reach each function as state.range(0).
BENCHMARK(BM_PercentEncode)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_CurlEasyEscape)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Md5HexText)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_OpenSslMd5)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
