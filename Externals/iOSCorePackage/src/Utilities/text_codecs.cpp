/*
 * Turns text into other forms: MD5 hex, percent encoding, XXTEA cipher bytes, XXTEA keys from UUID
 * text, and formatted UTC times. Md5Digest runs as Init, Update, Finalize and HexDigest, and its
 * little-endian word helpers also carry strings into and out of the cipher. The string functions
 * check and pad lengths, because the word-level cipher loops check nothing themselves. Functions
 * that return int give 0 for success and, where they can fail, 1.
 */
#include "Utilities/text_codecs.h"

#include <time.h>

#include <array>
#include <cstring>
#include <vector>

#include "kqf/md5.h"

namespace icp {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

constexpr uint32_t kXxteaDelta = 0x9E3779B9u;

// The index (p & 3) ^ e stays within 0 to 3 because e does too. With p = 6 and e = 1 it is 2 ^ 1,
// so key.words[3] is used.
inline uint32_t XxteaMix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e,
                         const XxteaKey& key) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
           ((sum ^ y) + (key.words[(p & 3) ^ e] ^ z));
}

// Bytes are read as little-endian words on every host. One to three bytes left over at the end
// would be dropped, so callers pass a multiple of four.
std::vector<uint32_t> WordsOf(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    Md5Digest::DecodeWords(words.data(), reinterpret_cast<const uint8_t*>(bytes.data()),
                           words.size() * 4);
    return words;
}

// Writes over the existing bytes and does not resize, so the string must already hold four bytes
// for each word.
void StoreWords(const std::vector<uint32_t>& words, std::string& bytes) {
    Md5Digest::EncodeWords(reinterpret_cast<uint8_t*>(bytes.data()), words.data(),
                           words.size() * 4);
}

// Needs at least two words; with none, the division below would be by zero. Short inputs get more
// rounds: 2 words give 6 + 26 = 32 rounds, 53 or more give 6.
void XxteaEncryptWords(std::vector<uint32_t>& v, const XxteaKey& key) {
    const uint32_t n = static_cast<uint32_t>(v.size());
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        uint32_t e = (sum >> 2) & 3;
        uint32_t p = 0;
        for (; p < n - 1; ++p) {
            uint32_t y = v[p + 1];
            // y is the next word before its change in this round, z the previous word after it.
            // Decryption relies on exactly this order.
            z = v[p] += XxteaMix(y, z, sum, p, e, key);
        }
        // The last word takes the first as its neighbour, already changed in this round. p has
        // reached n - 1 here and still selects the key word.
        uint32_t y = v[0];
        z = v[n - 1] += XxteaMix(y, z, sum, p, e, key);
    }
}

void XxteaDecryptWords(std::vector<uint32_t>& v, const XxteaKey& key) {
    const uint32_t n = static_cast<uint32_t>(v.size());
    uint32_t rounds = 6 + 52 / n;
    // Starts at the sum encryption ended with. The product wraps modulo 2^32 just as the repeated
    // additions did.
    uint32_t sum = rounds * kXxteaDelta;
    uint32_t y = v[0];
    while (rounds-- > 0) {
        uint32_t e = (sum >> 2) & 3;
        uint32_t p = n - 1;
        // Words are undone from last to first, so v[p - 1] is still in its encrypted state for
        // this round while y is already restored, the same pair encryption mixed in.
        for (; p > 0; --p) {
            uint32_t z = v[p - 1];
            y = v[p] -= XxteaMix(y, z, sum, p, e, key);
        }
        uint32_t z = v[n - 1];
        y = v[0] -= XxteaMix(y, z, sum, p, e, key);
        sum -= kXxteaDelta;
    }
}

// Takes both letter cases and gives -1 for any other character; IsUuidText uses the sign as its
// test.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

Md5Digest::Md5Digest(const std::string& text) {
    Init();
    Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Finalize();
}

// Makes the object ready for a new message, also after Finalize, which otherwise leaves Update
// without effect.
void Md5Digest::Init() {
    finalized_ = false;
    count_[0] = count_[1] = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(digest_, 0, sizeof(digest_));
}

void Md5Digest::Update(const uint8_t* data, size_t length) {
    if (finalized_ || length == 0)
        return;
    // count_ holds bits, so shifting by 3 gives bytes and the mask gives the fill of the current
    // block: after 70 bytes it is 6.
    size_t index = (count_[0] >> 3) & 0x3F;
    // The bit count is kept modulo 2^64, as the format defines it.
    uint64_t bits =
        (static_cast<uint64_t>(count_[1]) << 32 | count_[0]) + (static_cast<uint64_t>(length) << 3);
    count_[0] = static_cast<uint32_t>(bits);
    count_[1] = static_cast<uint32_t>(bits >> 32);
    size_t room = 64 - index;
    size_t i = 0;
    // Fills the open block first, then takes whole blocks straight from data. With index 60 and
    // length 100, 4 bytes close the block, 64 are transformed directly and 32 go to the buffer's
    // start.
    if (length >= room) {
        std::memcpy(buffer_ + index, data, room);
        Transform(buffer_);
        for (i = room; i + 63 < length; i += 64)
            Transform(data + i);
        index = 0;
    }
    std::memcpy(buffer_ + index, data + i, length - i);
}

void Md5Digest::Finalize() {
    if (finalized_)
        return;
    uint8_t bits[8];
    // The message length is saved before padding, because the Update calls below raise count_ too.
    EncodeWords(bits, count_, 8);
    size_t index = (count_[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. An index of 3 needs 53 bytes, while 56
    // needs a full 64, the most that padding has to hold.
    size_t padLength = index < 56 ? 56 - index : 120 - index;
    uint8_t padding[64] = {0x80};
    Update(padding, padLength);
    Update(bits, 8);
    EncodeWords(digest_, state_, 16);
    std::memset(buffer_, 0, sizeof(buffer_));
    count_[0] = count_[1] = 0;
    // Set last, since Update returns at once when it is true and the padding would not be
    // processed.
    finalized_ = true;
}

// Gives an empty string until Finalize has run; afterwards, 32 lowercase digits.
std::string Md5Digest::HexDigest() const {
    if (!finalized_)
        return std::string();
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kLowerHex[digest_[i] >> 4];
        text[2 * i + 1] = kLowerHex[digest_[i] & 0xF];
    }
    return text;
}

// length counts bytes, not words, and an incomplete group at the end is skipped. EncodeWords
// follows the same rule.
void Md5Digest::DecodeWords(uint32_t* words, const uint8_t* bytes, size_t length) {
    for (size_t i = 0, j = 0; j + 3 < length; ++i, j += 4) {
        words[i] = static_cast<uint32_t>(bytes[j]) | static_cast<uint32_t>(bytes[j + 1]) << 8 |
                   static_cast<uint32_t>(bytes[j + 2]) << 16 |
                   static_cast<uint32_t>(bytes[j + 3]) << 24;
    }
}

void Md5Digest::EncodeWords(uint8_t* bytes, const uint32_t* words, size_t length) {
    for (size_t i = 0, j = 0; j + 3 < length; ++i, j += 4) {
        bytes[j] = static_cast<uint8_t>(words[i]);
        bytes[j + 1] = static_cast<uint8_t>(words[i] >> 8);
        bytes[j + 2] = static_cast<uint8_t>(words[i] >> 16);
        bytes[j + 3] = static_cast<uint8_t>(words[i] >> 24);
    }
}

void Md5Digest::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    DecodeWords(x, block, 64);
    kqf::Md5Rounds(state_, x);
}

std::string Md5Hex(std::string text) {
    return Md5Digest(text).HexDigest();
}

std::string Md5HexText(const std::string& text) {
    return Md5Hex(text);
}

// Puts the MD5 hex of the whole text in out and returns 0 for every input; the text is not split
// or checked.
int ParseVersionTriple(const std::string& text, std::string& out) {
    out = Md5HexText(text);
    return 0;
}

void PercentEncode(const std::string& text, std::string& out) {
    // Sized once, then written in place: appending byte by byte dominated.
    static const auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0; c < 256; ++c) {
            // The ranges are spelled out, so the result does not depend on the locale. Bytes from
            // 128 up are all escaped.
            plain[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
        }
        return plain;
    }();
    // Must count by the same table as the writing loop, or the writes would not match the size. "a
    // b" needs 1 + 3 + 1 = 5 characters for "a%20b".
    size_t length = 0;
    for (unsigned char c : text)
        length += kPlain[c] ? 1 : 3;
    out.resize(length);
    char* write = out.data();
    for (unsigned char c : text) {
        if (kPlain[c]) {
            *write++ = static_cast<char>(c);
        } else {
            write[0] = '%';
            write[1] = kUpperHex[c >> 4];
            write[2] = kUpperHex[c & 0xF];
            write += 3;
        }
    }
}

int XxteaEncryptString(const std::string& plain, std::string& out, const XxteaKey& key) {
    if (&plain == &out)
        return 1;
    if (plain.empty()) {
        out.clear();
        return 0;
    }
    // Rounds up to whole words, at least two: 9 bytes become 12, and 3 become 8. The original
    // length is not stored, so a caller that needs it must keep it.
    size_t length = (plain.size() + 3) / 4 * 4;
    if (length < 8)
        length = 8;
    out = plain;
    out.resize(length, '\0');
    std::vector<uint32_t> words = WordsOf(out);
    XxteaEncryptWords(words, key);
    StoreWords(words, out);
    return 0;
}

int XxteaDecryptString(const std::string& cipher, std::string& out, const XxteaKey& key) {
    if (&cipher == &out)
        return 1;
    if (cipher.empty()) {
        out.clear();
        return 0;
    }
    // The cipher works on two whole words at least; anything else was not
    // made by the encryptor and would be read past its end.
    if (cipher.size() < 8 || cipher.size() % 4 != 0)
        return 1;
    out = cipher;
    std::vector<uint32_t> words = WordsOf(out);
    XxteaDecryptWords(words, key);
    StoreWords(words, out);
    // 0 means that the length was acceptable, not that the key was right. Zero padding stays in
    // out: an encrypted "abc" comes back as 8 bytes.
    return 0;
}

// Accepts hex digits of either case in groups of 8, 4, 4, 4 and 12, without braces.
bool IsUuidText(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : HexValue(text[i]) < 0)
            return false;
    }
    return true;
}

int ParseUuidKey(const std::string& text, XxteaKey& key) {
    if (!IsUuidText(text))
        return 1;
    std::string digits;
    for (char c : text) {
        if (c != '-')
            digits += c;
    }
    if (digits.size() != 32)
        return 1;
    XxteaKey parsed;
    for (int group = 0; group < 4; ++group) {
        // The first digit is the most significant, so "00010203" gives 0x00010203. This differs
        // from WordsOf, which reads bytes little-endian.
        uint32_t word = 0;
        for (int i = 0; i < 8; ++i) {
            word = word << 4 | static_cast<uint32_t>(HexValue(digits[group * 8 + i]));
        }
        parsed.words[group] = word;
    }
    key = parsed;
    return 0;
}

std::string FormatTime(int32_t seconds, const std::string& format) {
    time_t when = static_cast<time_t>(static_cast<int64_t>(seconds));
    struct tm broken {};
    if (gmtime_r(&when, &broken) == nullptr)
        return std::string();
    // An 18-character format gets 102 bytes. strftime returns 0 when the result does not fit, and
    // also for an empty format, so both give an empty string.
    std::vector<char> buffer(4 * format.size() + 30, '\0');
    size_t written = strftime(buffer.data(), buffer.size(), format.c_str(), &broken);
    if (written == 0)
        return std::string();
    return std::string(buffer.data(), written);
}

std::string FormatUtcTime(int32_t seconds) {
    static const std::string format = "%Y-%m-%d %H:%M:%SZ";
    return FormatTime(seconds, format);
}

int64_t CurrentTimeSeconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

// Zero counts as one digit. Larger values are split at 10^12: the greatest uint64_t leaves
// 18446744, so 8 + 12 = 20. The cap of 12 also keeps limit from overflowing.
int CountDecimalDigits(uint64_t value) {
    constexpr uint64_t kTrillion = 1000000000000ull;
    if (value >= kTrillion)
        return CountDecimalDigits(value / kTrillion) + 12;
    int digits = 1;
    for (uint64_t limit = 10; value >= limit && digits < 12; limit *= 10)
        ++digits;
    return digits;
}

}  // namespace icp
