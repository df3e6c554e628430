// The pending-items cache as a purchase flow uses it: 100 saves, then 100
// reads and 100 erases, the list growing to 100 items and shrinking again.
// Beside it, the record's sealing (XXTEA and MD5) against what a user of
// OpenSSL would pick, EVP AES-128-GCM over the same documents; both round
// trips are checked to give the document back before anything is timed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/common/iap_pending_items.h"

namespace {

std::string CacheFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp ? tmp : "/tmp") + "/bench_iap_cache_XXXXXX";
        if (mkdtemp(path.data()) == nullptr)
            std::abort();
        return path;
    }();
    return folder;
}

std::string Item(int i) {
    const std::string id = "content_" + std::to_string(i);
    return R"({"entry_id":")" + id +
           R"(","item":"coins","name":"Bag","description":"500 coins","locale":"en_US=USD",)"
           R"("sku":1001,"quantity":500,"billing_methods":[{"type":"ios","name":"ios",)"
           R"("currency":"USD","currency_symbol":"$","price":4.99,"display_price":"$4.99",)"
           R"("content_id":")" +
           id + "\"}]}";
}

std::string Document(int items) {
    std::string text = "{\"items\":[";
    for (int i = 0; i < items; ++i)
        text += (i ? "," : "") + Item(i);
    return text + "]}";
}

bool AesRoundTrip(const std::string& text, const unsigned char key[16], std::string& back) {
    unsigned char iv[12];
    RAND_bytes(iv, sizeof iv);
    std::vector<unsigned char> cipher(text.size() + 16);
    unsigned char tag[16];
    int length = 0;
    int total = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_gcm(), nullptr, key, iv);
    EVP_EncryptUpdate(context, cipher.data(), &length,
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    total = length;
    EVP_EncryptFinal_ex(context, cipher.data() + total, &length);
    total += length;
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(context);
    std::vector<unsigned char> plain(static_cast<size_t>(total) + 16);
    context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_gcm(), nullptr, key, iv);
    EVP_DecryptUpdate(context, plain.data(), &length, cipher.data(), total);
    int plainLength = length;
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag);
    const bool ok = EVP_DecryptFinal_ex(context, plain.data() + plainLength, &length) > 0;
    plainLength += length;
    EVP_CIPHER_CTX_free(context);
    back.assign(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(plainLength));
    return ok;
}

bool StoreRoundTrip(const std::string& text, std::string& back) {
    std::string cipher;
    return iap::EncodeCacheText(text, cipher) == 0 && iap::DecodeCacheText(cipher, back) == 0;
}

void BM_PendingItemsFlow(benchmark::State& state) {
    const std::string path = CacheFolder() + "/tcache.bin";
    // The store's console prints every cache step; the report shares its
    // stream, so standard output goes to /dev/null only while timing.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    for (auto _ : state) {
        std::remove(path.c_str());
        for (int i = 0; i < 100; ++i)
            iap::SaveItemInfoToCache(Item(i), path);
        std::string out;
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(
                iap::ReadItemInfoFromCache("content_" + std::to_string(i), path, out));
        for (int i = 0; i < 100; ++i)
            iap::EraseItemInfoFromCache("content_" + std::to_string(i), path);
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}
BENCHMARK(BM_PendingItemsFlow)->Unit(benchmark::kMillisecond);

void CheckRoundTrips(const std::string& text, const unsigned char key[16]) {
    std::string ours;
    std::string theirs;
    if (!StoreRoundTrip(text, ours) || ours != text || !AesRoundTrip(text, key, theirs) ||
        theirs != text)
        std::abort();
}

void BM_SealXxteaMd5(benchmark::State& state) {
    const std::string text = Document(static_cast<int>(state.range(0)));
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CheckRoundTrips(text, key);
    for (auto _ : state) {
        std::string back;
        benchmark::DoNotOptimize(StoreRoundTrip(text, back));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SealXxteaMd5)->Arg(1)->Arg(10)->Arg(100);

void BM_SealAes128Gcm(benchmark::State& state) {
    const std::string text = Document(static_cast<int>(state.range(0)));
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CheckRoundTrips(text, key);
    for (auto _ : state) {
        std::string back;
        benchmark::DoNotOptimize(AesRoundTrip(text, key, back));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SealAes128Gcm)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
