// The decoders of outside text: the three base64 forms, percent-decoding,
// XTEA and XXTEA decryption, the scrambled container and the trace's URL
// split. The first byte picks one, the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqwebtools/codec.h"
#include "kqwebtools/scrambled_data.h"
#include "trace.h"

// Runs one decoder per input and traps when a result breaks its size promise, which the fuzzer
// records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    // The remainder is 0 to 7, and 7 falls to the default branch; a first byte of 11 picks case 3.
    switch (data[0] % 8) {
        case 0:
        case 1: {
            const bool lenient = data[0] % 8 == 1;
            // The extra byte keeps the pointer usable when the decoded size is 0. It also means
            // that writing one byte too many stays inside the vector, so the comparison below has
            // to catch it.
            std::vector<uint8_t> out(kqwebtools::Base64DecodedSize(text, lenient) + 1);
            const size_t written = kqwebtools::Base64Decode(text, out.data(), lenient);
            if (written > kqwebtools::Base64DecodedSize(text, lenient)) {
                __builtin_trap();
            }
            break;
        }
        case 2: {
            std::vector<uint8_t> out(kqwebtools::Base64UrlDecodedSize(text) + 1);
            if (kqwebtools::Base64UrlDecode(text, out.data()) >
                kqwebtools::Base64UrlDecodedSize(text)) {
                __builtin_trap();
            }
            break;
        }
        case 3: {
            // Digits come first, so '0' is 0 here, unlike in the library's own two alphabets.
            static const char kAlphabet[65] =
                "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
            std::vector<uint8_t> out(kqwebtools::Base64DecodedSize(text) + 1);
            if (kqwebtools::Base64DecodeWithAlphabet(text, out.data(), kAlphabet) >
                kqwebtools::Base64DecodedSize(text)) {
                __builtin_trap();
            }
            break;
        }
        case 4: {
            std::string out;
            kqwebtools::UrlDecode(text, out);
            break;
        }
        case 5: {
            // Exactly as large as the input, since decryption never needs more. Both ciphers get
            // the same text: 12 bytes are refused by XTEA, which wants multiples of 8, but
            // accepted by XXTEA.
            std::vector<uint8_t> out(text.size());
            kqwebtools::XteaDecrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                    out.data(), out.size(), key);
            kqwebtools::XxteaDecrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                     out.data(), out.size(), key);
            break;
        }
        case 6: {
            // The first 8 bytes become the two seeds. Shorter input leaves the remaining seed
            // bytes zero, and 8 bytes or fewer make an empty container.
            int32_t seeds[2] = {0, 0};
            std::memcpy(seeds, text.data(),
                        text.size() < sizeof seeds ? text.size() : sizeof seeds);
            kqwebtools::ScrambledData scrambled;
            scrambled.Set(text.size() > 8 ? text.substr(8) : std::string(), seeds[0], seeds[1]);
            if (scrambled.Decode().size() > scrambled.DecodedSize()) {
                __builtin_trap();
            }
            break;
        }
        default: {
            // Nothing is checked afterwards; this branch only looks for crashes while the URL is
            // split.
            Json::Value request(Json::objectValue);
            kqwebtools::SplitTraceUrl(text, request);
            break;
        }
    }
    return 0;
}
