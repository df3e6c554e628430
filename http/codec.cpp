#include "kqwebtools/codec.h"

#include <cstring>
#include <vector>

namespace kqwebtools {

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

uint32_t readWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeWord(uint8_t* bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

constexpr uint32_t kXxteaDelta = 0x9E3779B9u;

uint32_t xxteaMix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e,
                  const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

void xxteaEncipher(std::vector<uint32_t>& v, const uint32_t key[4]) {
    const size_t n = v.size();
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += xxteaMix(sum, y, z, p, e, key);
        }
        const uint32_t y = v[0];
        z = v[n - 1] += xxteaMix(sum, y, z, n - 1, e, key);
    }
}

void xxteaDecipher(std::vector<uint32_t>& v, const uint32_t key[4]) {
    const size_t n = v.size();
    const uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = rounds * kXxteaDelta;
    uint32_t y = v[0];
    for (uint32_t r = 0; r < rounds; ++r) {
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = n - 1; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= xxteaMix(sum, y, z, p, e, key);
        }
        const uint32_t z = v[n - 1];
        y = v[0] -= xxteaMix(sum, y, z, 0, e, key);
        sum -= kXxteaDelta;
    }
}

bool xxteaBlock(const uint8_t* source, size_t length, uint8_t* destination, size_t size,
                const uint32_t key[4], bool encipher) {
    std::vector<uint32_t> words(size / 4, 0);
    std::vector<uint8_t> padded(size, 0);
    std::memcpy(padded.data(), source, length);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = readWord(padded.data() + 4 * i);
    }
    if (encipher) {
        xxteaEncipher(words, key);
    } else {
        xxteaDecipher(words, key);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        writeWord(destination + 4 * i, words[i]);
    }
    return true;
}

size_t unpaddedLength(const std::string& text) {
    size_t size = text.size();
    while (size > 0 && text[size - 1] == '=') {
        --size;
    }
    return size;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

bool Base64EncodeWithAlphabet(const uint8_t* bytes, size_t length, std::string& out,
                              const char* alphabet) {
    if (bytes == nullptr || length == 0 || alphabet == nullptr) {
        return false;
    }
    out.reserve(out.size() + (length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) : 0);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? alphabet[group & 63] : '=';
    }
    return true;
}

size_t Base64DecodedSize(const std::string& text) {
    return unpaddedLength(text) * 3 / 4;
}

int64_t Base64DecodeWithAlphabet(const std::string& text, uint8_t* out, const char* alphabet) {
    const size_t size = unpaddedLength(text);
    if (size % 4 == 1 || alphabet == nullptr) {
        return -1;
    }
    int values[256];
    for (int& v : values) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = i;
    }
    int64_t count = 0;
    uint32_t group = 0;
    int bits = 0;
    for (size_t i = 0; i < size; ++i) {
        const int value = values[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            return -1;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[count++] = static_cast<uint8_t>(group >> bits);
        }
    }
    return count;
}

size_t XxteaPaddedSize(size_t length) {
    return (length + 3) / 4 * 4;
}

bool XxteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]) {
    const size_t size = XxteaPaddedSize(length);
    if (length < 8 || capacity < size || source == nullptr || destination == nullptr) {
        return false;
    }
    return xxteaBlock(source, length, destination, size, key, true);
}

bool XxteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]) {
    if (length < 8 || length % 4 != 0 || capacity < length || source == nullptr ||
        destination == nullptr) {
        return false;
    }
    return xxteaBlock(source, length, destination, length, key, false);
}

}  // namespace kqwebtools
