// Text utilities of the platform core package: percent-encoding of URL
// parts, the MD5 digest as hexadecimal text, the XXTEA string cipher keyed by
// a UUID text, UTC time texts and a decimal-digit count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace icp {

// The MD5 state of RFC 1321. Built from a text, it holds that text's digest.
class Md5Digest {
public:
    Md5Digest() { Init(); }
    explicit Md5Digest(const std::string& text);

    void Init();
    void Update(const uint8_t* data, size_t length);
    // Does nothing once finalised.
    void Finalize();
    bool IsFinalized() const { return finalized_; }
    // The 16 bytes of the digest; zero before finalising.
    const uint8_t* Digest() const { return digest_; }
    // Lower-case hexadecimal; empty before finalising.
    std::string HexDigest() const;

    // 32-bit words from little-endian bytes (`length` a multiple of 4), and back.
    static void DecodeWords(uint32_t* words, const uint8_t* bytes, size_t length);
    static void EncodeWords(uint8_t* bytes, const uint32_t* words, size_t length);

private:
    void Transform(const uint8_t block[64]);

    bool finalized_ = false;
    uint8_t buffer_[64] = {};
    uint32_t count_[2] = {0, 0};  // bits, low word first
    uint32_t state_[4] = {};
    uint8_t digest_[16] = {};
};

// The lower-case hex digest of `text`'s bytes.
std::string Md5Hex(std::string text);
std::string Md5HexText(const std::string& text);
// Sets `out` to Md5HexText(text); always 0.
int ParseVersionTriple(const std::string& text, std::string& out);

// Digits, letters and "-._~" stay; every other byte becomes "%XX" (upper case).
void PercentEncode(const std::string& text, std::string& out);

struct XxteaKey {
    uint32_t words[4] = {0, 0, 0, 0};
};
// 0 on success, 1 when `plain` and `out` are one object. The output is the
// input padded with zero bytes to a multiple of 4 and at least 8 bytes; the
// padding is not removed on decryption.
int XxteaEncryptString(const std::string& plain, std::string& out, const XxteaKey& key);
// 0 on success; 1 when the texts are one object, or when a non-empty cipher
// text is shorter than 8 bytes or not a multiple of 4 (then `out` is untouched).
int XxteaDecryptString(const std::string& cipher, std::string& out, const XxteaKey& key);

// 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits elsewhere.
bool IsUuidText(const std::string& text);
// Fills `key` from the UUID's four 8-digit groups, most significant digit
// first: 0. 1, key untouched, when the text is not a UUID.
int ParseUuidKey(const std::string& text, XxteaKey& key);

// strftime of the UTC time `seconds` into a buffer of 4 x format length + 30
// bytes; empty when the result does not fit.
std::string FormatTime(int32_t seconds, const std::string& format);
// "%Y-%m-%d %H:%M:%SZ".
std::string FormatUtcTime(int32_t seconds);
int64_t CurrentTimeSeconds();
int CountDecimalDigits(uint64_t value);

}  // namespace icp
