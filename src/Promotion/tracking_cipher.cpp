#include "tracking_cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <mutex>

namespace promo {
namespace {

struct CipherContext {
    OSSL_LIB_CTX* library = nullptr;
    EVP_CIPHER* des = nullptr;
};

// Made once: a private library context with the legacy provider (for DES)
// and the default one (for padding and the rest).
const CipherContext& Context() {
    static CipherContext context;
    static std::once_flag once;
    std::call_once(once, [] {
        context.library = OSSL_LIB_CTX_new();
        if (context.library == nullptr) {
            return;
        }
        if (OSSL_PROVIDER_load(context.library, "legacy") == nullptr ||
            OSSL_PROVIDER_load(context.library, "default") == nullptr) {
            return;
        }
        context.des = EVP_CIPHER_fetch(context.library, "DES-ECB", nullptr);
    });
    return context;
}

std::optional<std::vector<uint8_t>> Run(const std::string& key, const std::vector<uint8_t>& data,
                                        bool encrypt) {
    const CipherContext& context = Context();
    if (context.des == nullptr || key.empty()) {
        return std::nullopt;
    }
    uint8_t keyBytes[9] = {};
    std::memcpy(keyBytes, key.data(), std::min<size_t>(key.size(), 8));
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    if (cipher == nullptr) {
        return std::nullopt;
    }
    std::vector<uint8_t> out(data.size() + 8);
    int written = 0;
    int last = 0;
    const bool ok =
        data.size() <= static_cast<size_t>(INT32_MAX - 8) &&
        EVP_CipherInit_ex2(cipher, context.des, keyBytes, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
        EVP_CipherUpdate(cipher, out.data(), &written, data.data(),
                         static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(cipher, out.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(cipher);
    if (!ok) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(written + last));
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncryptTracking(const std::string& key,
                                                    const std::vector<uint8_t>& data) {
    return Run(key, data, true);
}

std::optional<std::vector<uint8_t>> DecryptTracking(const std::string& key,
                                                    const std::vector<uint8_t>& data) {
    return Run(key, data, false);
}

std::string EncodeBase64(const std::vector<uint8_t>& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < data.size() ? data[i + 1] : 0;
        const uint32_t c = i + 2 < data.size() ? data[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        text.push_back(kAlphabet[(triple >> 18) & 63]);
        text.push_back(kAlphabet[(triple >> 12) & 63]);
        text.push_back(i + 1 < data.size() ? kAlphabet[(triple >> 6) & 63] : '=');
        text.push_back(i + 2 < data.size() ? kAlphabet[triple & 63] : '=');
    }
    return text;
}

}  // namespace promo
