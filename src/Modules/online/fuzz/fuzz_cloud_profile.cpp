// The cloud profile's decipherment from any bytes: the input read raw as an
// enciphered text and signature, and as a plain text enciphered and signed
// as the server would, which must decipher to its JSON or fail as not JSON;
// a document that comes back must go round again unchanged (when the
// JSON writer keeps it).
#include <json/writer.h>
#include <kqwebtools/codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud_profile_cipher.h"
#include "online_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int32_t t = size > 0 ? static_cast<int32_t>(uint32_t{data[0]} * 16777619u) : 0;

    // Raw: the first 64 bytes are the signature, the rest the text.
    const size_t cut = size < 64 ? size : 64;
    Json::Value untouched(Json::arrayValue);
    Json::Value raw = untouched;
    const int32_t rawResult =
        DecipherCloudProfile("token", t, input.substr(cut), input.substr(0, cut), &raw);
    if (rawResult != 0 && raw != untouched)
        std::abort();
    if (rawResult < -3 || rawResult > 0)
        std::abort();

    // The input as the plain text the server enciphers.
    std::string plain = input;
    while (!plain.empty() && plain.back() == '\0')
        plain.pop_back();
    if (!plain.empty()) {
        uint32_t key[4];
        DeriveCloudProfileKey("token", t, ReadCloudProfileKeys(), key);
        std::vector<uint8_t> buffer(kqwebtools::XteaPaddedSize(plain.size()));
        std::string text;
        char digest[64];
        if (!kqwebtools::XteaEncrypt(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                     buffer.data(), buffer.size(), key) ||
            !kqwebtools::Base64UrlEncode(buffer.data(), buffer.size(), text) ||
            !kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                digest))
            std::abort();
        Json::Value document = untouched;
        const int32_t result =
            DecipherCloudProfile("token", t, text, std::string(digest, 64), &document);
        Json::Value expected;
        const bool json = ParseOnlineJson(plain, expected, false);
        if (result != (json ? 0 : -3))
            std::abort();
        if (!json && document != untouched)
            std::abort();
        // Bytes that are not UTF-8 come back from the JSON writer as U+FFFD:
        // the round trip is checked for the documents the writer keeps.
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        Json::Value rewritten;
        if (json && ParseOnlineJson(Json::writeString(compact, document), rewritten, false) &&
            rewritten == document) {
            std::string signature, again;
            if (EncipherCloudProfile("token", t, document, &signature, &again) != 0)
                std::abort();
            Json::Value back;
            if (DecipherCloudProfile("token", t, again, signature, &back) != 0 || back != document)
                std::abort();
        }
    }
    return 0;
}
