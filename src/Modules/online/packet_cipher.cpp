/*
 * Encrypts and decrypts packet bodies with AES-128-CBC through OpenSSL, and reads the key and
 * vector from the platform settings. PacketEncrypt and PacketDecrypt share runCipher, which
 * differs between them by one flag. LoadPacketKey must have succeeded before its result is used as
 * a key, since it leaves the output untouched on failure.
 */
#include "packet_cipher.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "platform/settings.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool runCipher(bool encrypt, const PacketKey& key, const uint8_t* input, int32_t length,
               uint8_t* output) {
    if (length < 0 || input == nullptr || output == nullptr) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    // A length of 92 becomes 96, so both buffers must reach 4 bytes past the length given.
    const int64_t rounded = (static_cast<int64_t>(length) + 15) / 16 * 16;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) {
        return false;
    }
    // Whole blocks only and no padding: the frame's own zero fill is the
    // padding the server expects. OpenSSL allows input == output exactly.
    int written = 0;
    // The chain stops at the first call that fails. With padding off, OpenSSL holds no block back,
    // so one update yields the whole output and no final call is needed. Nor is a wrong key
    // noticed when decrypting: the result is then meaningless bytes and true.
    const bool ok =
        EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.key, key.iv, encrypt ? 1 : 0) ==
            1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_CipherUpdate(context, output, &written, input, static_cast<int>(rounded)) == 1 &&
        written == rounded;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

}  // namespace

bool LoadPacketKey(PacketKey* out) {
    const std::string keyText = platform::GetSetting("gameServer.packetKey", "");
    const std::string ivText = platform::GetSetting("gameServer.packetIv", "");
    // Filled apart from *out, which is assigned once both settings have passed.
    PacketKey key;
    // The exact size is checked first, so the pairs read below lie inside the text.
    if (keyText.size() != 2 * PACKET_KEY_BYTES) {
        std::fprintf(stderr, "[online] gameServer.packetKey is not 32 hexadecimal digits\n");
        return false;
    }
    for (int i = 0; i < PACKET_KEY_BYTES; ++i) {
        const int hi = hexDigit(keyText[2 * i]);
        const int lo = hexDigit(keyText[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            std::fprintf(stderr, "[online] gameServer.packetKey is not 32 hexadecimal digits\n");
            return false;
        }
        // Two digits make a byte: "3f" gives 3 << 4 | 15, which is 63.
        key.key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    if (ivText.size() != PACKET_KEY_BYTES) {
        std::fprintf(stderr, "[online] gameServer.packetIv is not 16 decimal digits\n");
        return false;
    }
    for (int i = 0; i < PACKET_KEY_BYTES; ++i) {
        if (ivText[i] < '0' || ivText[i] > '9') {
            std::fprintf(stderr, "[online] gameServer.packetIv is not 16 decimal digits\n");
            return false;
        }
        // The character's code itself is the byte: '7' gives 0x37, not 7.
        key.iv[i] = static_cast<uint8_t>(ivText[i]);
    }
    *out = key;
    return true;
}

bool PacketEncrypt(const PacketKey& key, const uint8_t* input, int32_t length, uint8_t* output) {
    return runCipher(true, key, input, length, output);
}

bool PacketDecrypt(const PacketKey& key, const uint8_t* input, int32_t length, uint8_t* output) {
    return runCipher(false, key, input, length, output);
}
