// The cipher and codec layers of the CRM action file.
#include "crm/crm_action_file.h"

#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"

namespace {

// DES lives in OpenSSL 3's legacy provider, which the process's default
// context does not load; a context of our own keeps it from leaking into
// the TLS and store code.
struct DesContext {
    OSSL_LIB_CTX* library = nullptr;
    // Stays null when any step of the set-up fails; CrmDesEcb tests it and refuses to work.
    EVP_CIPHER* des = nullptr;
};

// The set-up runs once per process, even with several threads calling at the same time. A failure
// is kept as well: later calls get the same context with a null cipher and do not try again.
const DesContext& Context() {
    static DesContext context;
    static std::once_flag once;
    std::call_once(once, [] {
        context.library = OSSL_LIB_CTX_new();
        if (context.library == nullptr)
            return;
        // Loading a provider by hand stops OpenSSL from loading the default one by itself, so both
        // are named here.
        if (OSSL_PROVIDER_load(context.library, "legacy") == nullptr ||
            OSSL_PROVIDER_load(context.library, "default") == nullptr)
            return;
        context.des = EVP_CIPHER_fetch(context.library, "DES-ECB", nullptr);
    });
    return context;
}

// Each byte gets the low bit that makes its count of ones odd.
void SetOddParity(uint8_t key[8]) {
    // DES ignores the low bit of each key byte, so two keys that differ only there encipher alike.
    // Example: 0x43 is masked to 0x42, which has two ones, so the low bit is set and 0x43 results;
    // 0x41 is masked to 0x40, whose single one is already odd, and stays 0x40.
    for (int i = 0; i < 8; ++i) {
        uint8_t byte = key[i] & 0xFE;
        int ones = 0;
        for (int bit = 1; bit < 8; ++bit)
            ones += (byte >> bit) & 1;
        key[i] = byte | ((ones % 2 == 0) ? 1 : 0);
    }
}

}  // namespace

std::string CrmActionFileKey() {
    std::string key = platform::GetSetting("crm.actionFileKey", kCrmActionFileDefaultKey);
    // A setting that is present but empty falls back to the default just as a missing one does.
    if (key.empty())
        key = kCrmActionFileDefaultKey;
    key.resize(8, '\0');
    return key;
}

bool CrmDesEcb(const std::string& key, const uint8_t* bytes, size_t size, bool encrypt,
               std::vector<uint8_t>& out) {
    const DesContext& context = Context();
    // EVP_CipherUpdate takes its length as an int, hence the upper bound; it also leaves room for
    // the extra block added to the output below.
    if (context.des == nullptr || size % 8 != 0 || size > size_t(INT32_MAX - 8))
        return false;
    uint8_t keyBytes[8] = {};
    // A shorter key keeps the zero bytes of the initialiser at its end, and bytes past the eighth
    // are dropped.
    std::memcpy(keyBytes, key.data(), std::min<size_t>(key.size(), 8));
    SetOddParity(keyBytes);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                         EVP_CIPHER_CTX_free);
    if (!cipher)
        return false;
    // One block more than the input, the room OpenSSL may ask for on an update; the resize at the
    // end cuts the buffer to what was really written.
    out.assign(size + 8, 0);
    int written = 0;
    int last = 0;
    // The order matters: padding can only be switched off once the cipher is set, and before any
    // data goes in. With padding on, enciphering would add a block and deciphering would expect
    // one. Empty input skips the update and succeeds with an empty result.
    const bool ok =
        EVP_CipherInit_ex2(cipher.get(), context.des, keyBytes, nullptr, encrypt ? 1 : 0,
                           nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(cipher.get(), 0) == 1 &&
        (size == 0 || EVP_CipherUpdate(cipher.get(), out.data(), &written, bytes,
                                       static_cast<int>(size)) == 1) &&
        EVP_CipherFinal_ex(cipher.get(), out.data() + written, &last) == 1;
    // The key copy is wiped before the result is looked at, so the failing path clears it too.
    OPENSSL_cleanse(keyBytes, sizeof keyBytes);
    if (!ok)
        return false;
    out.resize(size_t(written) + size_t(last));
    return true;
}

// JsonCpp reports too deep a nesting by throwing, which this build cannot
// catch, so the depth is measured before it parses, by the scan every reader
// of outside text shares (strings and comments skipped as JsonCpp does).
bool NestingWithin(const char* begin, const char* end, int limit) {
    return kqwebtools::JsonNestingDepth(begin, static_cast<size_t>(end - begin), limit) <= limit;
}

bool ParseCrmJson(const char* begin, const char* end, Json::Value& out) {
    // 64 levels stay far below the reader's own stackLimit of 1000, the depth at which it would
    // throw.
    if (!NestingWithin(begin, end, 64))
        return false;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = 1000;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value value;
    if (!reader->parse(begin, end, &value, &errors))
        return false;
    // The result is handed over only after a full parse, so a failure leaves the caller's value as
    // it was.
    out = std::move(value);
    return true;
}

bool EncryptCrmData(const Json::Value& document, std::string& out, const std::string& key) {
    const std::string text = Json::StyledWriter().write(document);
    if (text.empty())
        return false;
    std::vector<uint8_t> plain(text.begin(), text.end());
    // Rounds up to whole blocks: 13 bytes become 16, while 16 stay 16 and get no zero byte at all.
    // DecryptCrmData therefore also stops at the end of the buffer.
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    std::vector<uint8_t> cipher;
    if (!CrmDesEcb(key, plain.data(), plain.size(), true, cipher))
        return false;
    return kqwebtools::Base64EncodeBuffer(cipher.data(), cipher.size(), out, 2147483647);
}

bool DecryptCrmData(const std::string& text, Json::Value& out, const std::string& key) {
    if (text.empty())
        return false;
    // Without a zero byte find gives npos, and substr then takes the whole text.
    const std::string base64 = text.substr(0, text.find('\0'));
    const size_t size = kqwebtools::Base64DecodedSize(base64, false);
    // Checked before anything is allocated: at least one block, whole blocks only, and never more
    // bytes than the Base64 text has characters.
    if (size < 8 || size % 8 != 0 || size > base64.size())
        return false;
    std::vector<uint8_t> cipher(size + 3);
    const size_t decoded = kqwebtools::Base64Decode(base64, cipher.data(), false);
    if (decoded != size)
        return false;
    std::vector<uint8_t> plain;
    if (!CrmDesEcb(key, cipher.data(), size, false, plain))
        return false;
    size_t length = 0;
    // The scan drops the zero padding, which the JSON reader would otherwise refuse as extra text
    // after the document.
    while (length < plain.size() && plain[length] != 0)
        ++length;
    const char* begin = reinterpret_cast<const char*>(plain.data());
    return ParseCrmJson(begin, begin + length, out);
}

bool ReadCrmActionText(const std::string& text, Json::Value& out, const std::string& key) {
    Json::Value document;
    // The object test matters, since Base64 text made of digits alone is also a valid JSON number;
    // such a text must go on to the deciphering below.
    if (ParseCrmJson(text.data(), text.data() + text.size(), document) && document.isObject()) {
        out = std::move(document);
        return true;
    }
    if (!DecryptCrmData(text, document, key) || !document.isObject())
        return false;
    out = std::move(document);
    return true;
}
