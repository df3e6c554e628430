// Sealing and opening a 1 MB configuration, as the cache does with every
// download and start, beside what a user would pick instead for an
// authenticated container: OpenSSL's AES-128-GCM. Both round trips are
// checked to give the configuration back before anything is timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbra/NimbraServices.h"

namespace {

std::string Configuration() {
    std::string text = "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {";
    for (int i = 0; text.size() < (1u << 20) - 64; ++i)
        text += "\"item" + std::to_string(i) + "\": {\"price\": " + std::to_string(i % 97) +
                ", \"currency\": \"eur\"}, ";
    text += "\"last\": 0}}";
    return text;
}

const std::string& Payload() {
    static const std::string text = Configuration();
    return text;
}

const unsigned char kAesKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kIv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};

bool GcmSeal(const std::string& plain, std::vector<unsigned char>* out) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    out->assign(plain.size() + 16, 0);
    int length = 0;
    bool ok =
        EVP_EncryptInit_ex(context, EVP_aes_128_gcm(), nullptr, kAesKey, kIv) == 1 &&
        EVP_EncryptUpdate(context, out->data(), &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context, out->data() + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out->data() + plain.size()) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

bool GcmOpen(const std::vector<unsigned char>& sealed, std::string* out) {
    if (sealed.size() < 16)
        return false;
    const size_t size = sealed.size() - 16;
    out->assign(size, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    std::vector<unsigned char> tag(sealed.end() - 16, sealed.end());
    bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_gcm(), nullptr, kAesKey, kIv) == 1 &&
              EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out->data()), &length,
                                sealed.data(), static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out->data()) + length,
                                  &length) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

void CheckBothRoundTrips() {
    std::vector<uint8_t> sealed;
    std::string opened;
    std::vector<unsigned char> gcm;
    std::string gcmOpened;
    if (Nimbra_Ambrol::SealBlob(Payload(), &sealed) != 0 ||
        Nimbra_Ambrol::OpenSealedBlob(sealed, &opened) != 0 || opened != Payload() ||
        !GcmSeal(Payload(), &gcm) || !GcmOpen(gcm, &gcmOpened) || gcmOpened != Payload()) {
        std::fprintf(stderr, "config_seal_bench: a round trip does not give the payload back\n");
        std::abort();
    }
}

void BM_SealedBlobRoundTrip(benchmark::State& state) {
    CheckBothRoundTrips();
    for (auto _ : state) {
        std::vector<uint8_t> sealed;
        std::string opened;
        Nimbra_Ambrol::SealBlob(Payload(), &sealed);
        Nimbra_Ambrol::OpenSealedBlob(sealed, &opened);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Payload().size()));
}

void BM_AesGcmRoundTrip(benchmark::State& state) {
    CheckBothRoundTrips();
    for (auto _ : state) {
        std::vector<unsigned char> sealed;
        std::string opened;
        GcmSeal(Payload(), &sealed);
        GcmOpen(sealed, &opened);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Payload().size()));
}

BENCHMARK(BM_SealedBlobRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesGcmRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
