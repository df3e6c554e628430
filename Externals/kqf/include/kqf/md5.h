// MD5 digest (RFC 1321) with a lower-case hexadecimal result; used for
// identifiers derived from text and for texture data checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kqf {

class MD5 {
public:
    MD5();
    // Digests `text` and finalises at once.
    explicit MD5(const char* text);

    void Update(const void* bytes, size_t length);
    void Finalize();
    // 32 lower-case hexadecimal digits; empty until finalised.
    std::string HexDigest() const;
    const uint8_t* Digest() const { return digest; }

private:
    void Init();
    void Transform(const uint8_t block[64]);

    bool finalized;
    uint8_t buffer[64];
    uint32_t count[2];  // message length in bits, low word first
    uint32_t state[4];
    uint8_t digest[16];
};

std::string MD5Hex(const char* text);

// The 64 steps of RFC 1321 over one block already read as 16 words, added
// into `state`: the one block transform, for MD5 states kept outside MD5.
void Md5Rounds(uint32_t state[4], const uint32_t words[16]);

}  // namespace kqf
