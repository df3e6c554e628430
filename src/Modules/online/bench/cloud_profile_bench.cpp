// A 100 KB cloud profile through the profile cipher's three stages beside
// what a user would pick instead from OpenSSL's EVP interface. The signature
// (SHA-256 as upper-case hex) must come out equal before either is timed.
// The server's text form (its own alphabet, bits from the low end of
// little-endian groups) and block cipher (XTEA) have no library equal: they
// are timed beside EVP's standard base64 and AES-128-CTR, each road first
// checked to give its input back. The whole encipherment is timed last.
#include <benchmark/benchmark.h>

#include <kqwebtools/codec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cloud_profile_cipher.h"

namespace {

// The size of the profile text and the byte count SetBytes credits to each iteration, so a
// benchmark that works on another length would report a wrong rate.
constexpr size_t kProfileBytes = 100 * 1024;

// The generator has a fixed seed, so calling this twice in one run builds equal documents. Each
// value is one letter repeated 32 to 95 times.
Json::Value MakeProfile() {
    std::mt19937 random(111);
    Json::Value profile(Json::objectValue);
    size_t size = 0;
    for (int i = 0; size < kProfileBytes; ++i) {
        const std::string key = "_k" + std::to_string(i);
        const std::string value(32 + random() % 64, static_cast<char>('a' + random() % 26));
        profile[key] = value;
        // The 6 stands for the four quotes, the colon and the comma each member costs in compact
        // JSON, so the compact text reaches at least kProfileBytes.
        size += key.size() + value.size() + 6;
    }
    return profile;
}

// Built on the first call and kept, so later calls inside timed loops cost only a reference.
const std::string& ProfileText() {
    static const std::string text = [] {
        std::string written = MakeProfile().toStyledString();
        // The styled text has more white space than MakeProfile counted, so it is longer than the
        // target and gets cut here. The result serves as plain bytes and need not parse as JSON.
        written.resize(kProfileBytes, ' ');
        return written;
    }();
    return text;
}

const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Each digest byte gives two characters, high half first: 0xAB becomes "AB". The 32 bytes of
// SHA-256 thus make 64 characters, the form OurSha256 returns.
std::string OpenSslSha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string OurSha256(const std::string& text) {
    char digest[64];
    if (!kqwebtools::Sha256(Bytes(text), text.size(), digest))
        return {};
    // The digest array has no room for a terminator, so the length must be given.
    return std::string(digest, sizeof digest);
}

std::string OpenSslBase64(const std::string& text) {
    // Base64 turns every started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating zero. For 102400 bytes that is 34134 groups, 136536 characters and 1 more; the
    // returned count leaves the zero out, so the resize drops it.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(text),
                                        static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(std::max(written, 0)));
    return out;
}

std::string OpenSslBase64Back(const std::string& text) {
    // EVP_DecodeBlock reports 3 bytes for every 4 characters, padding included. The 136536
    // characters of the profile give 102402, and the two '=' at the end bring it back to 102400.
    std::string out(3 * (text.size() / 4) + 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(text),
                                        static_cast<int>(text.size()));
    // The decoder keeps the padding's zero bytes.
    const size_t padding =
        text.size() >= 2 ? (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=') : 0;
    out.resize(static_cast<size_t>(std::max(written, 0)) - padding);
    return out;
}

std::string OurBase64Url(const std::string& text) {
    std::string out;
    kqwebtools::Base64UrlEncode(Bytes(text), text.size(), out);
    return out;
}

constexpr uint32_t kKey[4] = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};
constexpr unsigned char kAesKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr unsigned char kAesIv[16] = {};

// The caller's vector is resized, not replaced, so a loop that passes the same one allocates only
// the first time.
bool Xtea(const std::string& text, std::vector<uint8_t>& out) {
    out.resize(kqwebtools::XteaPaddedSize(text.size()));
    return kqwebtools::XteaEncrypt(Bytes(text), text.size(), out.data(), out.size(), kKey);
}

// Counter mode XORs the input with a key stream, so the same call also deciphers, which Checked
// relies on. It is a stream mode without padding: the update writes all bytes and no final call is
// needed.
bool AesCtr(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    const bool done =
        context != nullptr &&
        EVP_EncryptInit_ex(context, EVP_aes_128_ctr(), nullptr, kAesKey, kAesIv) == 1 &&
        EVP_EncryptUpdate(context, out.data(), &length, in, static_cast<int>(size)) == 1;
    // Reached on failure too; EVP_CIPHER_CTX_free accepts a null context.
    EVP_CIPHER_CTX_free(context);
    return done && static_cast<size_t>(length) == size;
}

// Both roads agree, and both ciphers give their input back, or nothing is
// timed.
bool Checked() {
    // The checks run once, in whichever benchmark asks first, and the verdict holds for the whole
    // run: one failure skips every benchmark.
    static const bool checked = [] {
        const std::string& text = ProfileText();
        // The test for empty matters because two failed digests would both be empty and compare
        // equal.
        if (OurSha256(text) != OpenSslSha256(text) || OurSha256(text).empty()) {
            std::fprintf(stderr, "bench: the SHA-256 texts differ\n");
            return false;
        }
        const std::string ours = OurBase64Url(text);
        std::string back(kqwebtools::Base64UrlDecodedSize(ours), '\0');
        // The buffer is sized for the full decoded length, then cut to the count really written,
        // so a decode that stops early fails the comparison below.
        back.resize(kqwebtools::Base64UrlDecode(ours, reinterpret_cast<uint8_t*>(back.data())));
        if (back != text || OpenSslBase64Back(OpenSslBase64(text)) != text) {
            std::fprintf(stderr, "bench: a base64 road does not give the profile back\n");
            return false;
        }
        // The deciphered buffer has the padded size, which may exceed the text, so only its first
        // text.size() bytes are compared.
        std::vector<uint8_t> sealed, opened(kqwebtools::XteaPaddedSize(text.size()));
        if (!Xtea(text, sealed) ||
            !kqwebtools::XteaDecrypt(sealed.data(), sealed.size(), opened.data(), opened.size(),
                                     kKey) ||
            std::string(opened.begin(), opened.begin() + static_cast<long>(text.size())) != text) {
            std::fprintf(stderr, "bench: XTEA does not give the profile back\n");
            return false;
        }
        std::vector<uint8_t> aes, plain;
        if (!AesCtr(Bytes(text), text.size(), aes) || !AesCtr(aes.data(), aes.size(), plain) ||
            std::string(plain.begin(), plain.end()) != text) {
            std::fprintf(stderr, "bench: AES-128-CTR does not give the profile back\n");
            return false;
        }
        return true;
    }();
    return checked;
}

// Turns the iteration count into bytes per second. Call it after the loop, when the count is
// final.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kProfileBytes));
}

void BM_Sha256Ours(benchmark::State& state) {
    // Called ahead of the loop, so neither the check nor building the text falls into the measured
    // time. This holds for every benchmark here.
    if (!Checked())
        return state.SkipWithError("roads differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(OurSha256(ProfileText()));
    SetBytes(state);
}

void BM_Sha256OpenSsl(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSslSha256(ProfileText()));
    SetBytes(state);
}

// Allocating the output string is part of the time, as it is in BM_Base64OpenSsl, which also fills
// its buffer with zeros before encoding.
void BM_Base64UrlOurs(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(OurBase64Url(ProfileText()));
    SetBytes(state);
}

void BM_Base64OpenSsl(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSslBase64(ProfileText()));
    SetBytes(state);
}

void BM_XteaProfile(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    // Kept outside the loop so that the iterations after the first measure the cipher and not the
    // allocation.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        Xtea(ProfileText(), out);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

// Every iteration makes a new context and expands the key again, so the time is that of a complete
// call and not only of the stream.
void BM_Aes128CtrOpenSsl(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    std::vector<uint8_t> out;
    for (auto _ : state) {
        AesCtr(Bytes(ProfileText()), ProfileText().size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

void BM_EncipherCloudProfile(benchmark::State& state) {
    if (!Checked())
        return state.SkipWithError("roads differ");
    // The document is built before timing starts. Each iteration then covers writing the JSON,
    // reading the settings, deriving the key, XTEA, the text form and the signature.
    const Json::Value profile = MakeProfile();
    std::string signature, enciphered;
    for (auto _ : state) {
        EncipherCloudProfile("access-token", 1700000000, profile, &signature, &enciphered);
        benchmark::DoNotOptimize(enciphered.data());
    }
    SetBytes(state);
}

BENCHMARK(BM_Sha256Ours);
BENCHMARK(BM_Sha256OpenSsl);
BENCHMARK(BM_Base64UrlOurs);
BENCHMARK(BM_Base64OpenSsl);
BENCHMARK(BM_XteaProfile);
BENCHMARK(BM_Aes128CtrOpenSsl);
BENCHMARK(BM_EncipherCloudProfile);

}  // namespace

BENCHMARK_MAIN();
