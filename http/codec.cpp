/*
 * Turns bytes and numbers into text and back: base64 with several alphabets, percent-encoding, hex
 * digests, the XTEA and XXTEA ciphers, and the hardware addresses of network adapters. The base64
 * encoders and the percent functions append to the caller's string, while the base64 decoders and
 * the ciphers write into a buffer the caller has sized. The base64 decoders take no capacity, so
 * the room has to come from the matching size function beforehand. One-shot digests write bare hex
 * characters with no terminating zero. Shared state is limited to lookup tables that are built on
 * first use and only read afterwards.
 */
#include "kqwebtools/codec.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

#include "kqf/md5.h"
#include "kqwebtools/result.h"
#include "lib_alloc.h"
#include "platform/network_adapters.h"

namespace kqwebtools {

// A character's position is its 6-bit value, 'A' being 0 and '/' 63. The 65th element holds the
// terminating zero, which the table builder uses as an end mark.
const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Lower case comes first here, so 'a' is 0, '_' is 62 and '-' is 63. The order differs from the
// usual URL-safe base64, and text in one form does not decode as the other.
const char kUrlSafeAlphabet[65] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
const char kUpperHex[] = "0123456789ABCDEF";

// Every decoder reads through a table of all 256 byte values, so that no byte
// of the text can index outside it. Unknown characters are -1.
struct DecodeTable {
    int8_t values[256];
    explicit DecodeTable(const char* alphabet) {
        // Filling each byte with 0xFF makes every int8_t entry -1, so a character the loop below
        // does not reach stays marked as unknown.
        std::memset(values, -1, sizeof values);
        // An alphabet shorter than 64 characters ends the loop at its zero, leaving the higher
        // values without a character. If a character occurs twice, its later position wins.
        for (int i = 0; i < 64 && alphabet[i] != '\0'; ++i) {
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        }
    }
};

const DecodeTable& StandardTable() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even when several threads arrive together.
    static const DecodeTable table(kBase64Alphabet);
    return table;
}

const DecodeTable& UrlSafeTable() {
    static const DecodeTable table(kUrlSafeAlphabet);
    return table;
}

// Only trailing "=" are dropped. One in the middle of the text, or one followed by a line break,
// stays and is handled as a character outside the table.
size_t WithoutPadding(const char* text, size_t length) {
    while (length > 0 && text[length - 1] == '=') {
        --length;
    }
    return length;
}

// Four symbols carry three bytes; a rest of three carries two and a rest of two carries one. Seven
// symbols give 3 + 2 = 5 bytes, while a single left-over symbol holds only 6 bits and gives none.
// The decoders write exactly this many, so the two must change together.
size_t SizeForSymbols(size_t symbols) {
    const size_t rest = symbols % 4;
    return symbols / 4 * 3 + (rest == 3 ? 2 : rest == 2 ? 1 : 0);
}

void EncodeGroups(const uint8_t* bytes, size_t length, std::string& out, const char* alphabet) {
    // Written in place into the grown text: large receipts are encoded per
    // frame, and a character at a time costs a check and a possible move.
    const size_t start = out.size();
    // Each started group of three bytes takes four characters, padding included: 4 bytes give (4 +
    // 2) / 3 * 4 = 8. The loop and the tail below fill this room completely.
    out.resize(start + (length + 2) / 3 * 4);
    char* at = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               static_cast<uint32_t>(bytes[i + 1]) << 8 |
                               static_cast<uint32_t>(bytes[i + 2]);
        at[0] = alphabet[(group >> 18) & 63];
        at[1] = alphabet[(group >> 12) & 63];
        at[2] = alphabet[(group >> 6) & 63];
        at[3] = alphabet[group & 63];
        at += 4;
    }
    // One or two bytes remain. The absent ones count as zero bits and their symbols become "=":
    // the single byte 0x4D gives the values 19 and 16, which is "TQ==" in the standard alphabet.
    if (i < length) {
        const size_t left = length - i;
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
        at[0] = alphabet[(group >> 18) & 63];
        at[1] = alphabet[(group >> 12) & 63];
        at[2] = left > 1 ? alphabet[(group >> 6) & 63] : '=';
        at[3] = '=';
    }
}

// Decodes the symbols' values big-endian, as standard base64 orders them;
// characters outside the table count as 0, or are skipped when lenient.
size_t DecodeGroups(const char* text, size_t length, uint8_t* out, const DecodeTable& table,
                    bool lenient) {
    size_t written = 0;
    uint32_t group = 0;
    int symbols = 0;
    for (size_t i = 0; i < length; ++i) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be a
        // negative index.
        int value = table.values[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            if (lenient) {
                continue;
            }
            // A strict decode lets the unknown character take a symbol's place, so the count of
            // symbols stays equal to the count of characters, as the strict size calculation
            // assumes.
            value = 0;
        }
        group = group << 6 | static_cast<uint32_t>(value);
        if (++symbols == 4) {
            out[written++] = static_cast<uint8_t>(group >> 16);
            out[written++] = static_cast<uint8_t>(group >> 8);
            out[written++] = static_cast<uint8_t>(group);
            group = 0;
            symbols = 0;
        }
    }
    // Three symbols are 18 bits, of which the lowest 2 are filler, hence the shifts by 10 and 2.
    // Two symbols are 12 bits with 4 of filler: "TQ" gives 19 * 64 + 16 = 1232, and 1232 >> 4 is
    // 0x4D again. One symbol writes nothing.
    if (symbols == 3) {
        out[written++] = static_cast<uint8_t>(group >> 10);
        out[written++] = static_cast<uint8_t>(group >> 2);
    } else if (symbols == 2) {
        out[written++] = static_cast<uint8_t>(group >> 4);
    }
    return written;
}

// Breaks go between lines and never after the last one: 10 characters at a length of 4 become 4, 4
// and 2 with two breaks. A length of zero or less turns breaking off, which also keeps the
// division by step below from dividing by zero.
void InsertLineBreaks(std::string& text, int lineLength) {
    if (lineLength <= 0 || text.size() <= static_cast<size_t>(lineLength)) {
        return;
    }
    const auto step = static_cast<size_t>(lineLength);
    std::string broken;
    broken.reserve(text.size() + text.size() / step * 2);
    for (size_t at = 0; at < text.size(); at += step) {
        if (at != 0) {
            broken += "\r\n";
        }
        // The append stops at the end of the text by itself, so a short last line needs no special
        // case.
        broken.append(text, at, step);
    }
    text.swap(broken);
}

// Lower case is tested first because it lies above upper case, which lies above the digits; 'F'
// gives 70 - 65 + 10 = 15.
int HexValue(unsigned char c) {
    int value;
    if (c >= 'a') {
        value = c - 'a' + 10;
    } else if (c >= 'A') {
        value = c - 'A' + 10;
    } else {
        value = c - '0';
    }
    // The mask holds the result to 0..15 whatever the character was, so two results always combine
    // into one byte.
    return value & 0x0F;
}

// Writes exactly 2 * count characters, high half first, and no terminating zero. The caller
// provides the room and ends the string itself.
void WriteHex(const uint8_t* bytes, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kUpperHex[bytes[i] >> 4];
        out[2 * i + 1] = kUpperHex[bytes[i] & 15];
    }
}

// n has to lie in 1..31. With 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateRight(uint32_t x, int n) {
    return x >> n | x << (32 - n);
}

// --- SHA-256 (FIPS 180-4) ---

const uint32_t kSha256Constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Lives in raw memory from LibAlloc, where no constructor runs, so Sha256 has to set the fields
// before using them.
struct Sha256Context {
    uint32_t state[8];
    uint64_t count;
    uint8_t buffer[64];
};

// Folds one 64-byte block into the running state. Blocks have to be passed in message order,
// because each starts from the state the previous one left.
void Sha256Block(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // The words are read big-endian, as SHA-256 defines them, whatever the byte order of the
        // machine. The ciphers below use little-endian words, so readWord would not do here.
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
               static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 |
               static_cast<uint32_t>(block[4 * i + 3]);
    }
    // Each further word is built from four earlier ones, the oldest 16 places back, so the words
    // have to be filled in rising order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kSha256Constants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The variables move along by one place, starting at h, so that each takes its neighbour's
        // value before that is overwritten. t1 and t2 are computed earlier because they need the
        // old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds' result is added to the state the block began with, not stored over it; this
    // carries the earlier blocks into the digest. The additions wrap at 32 bits by design.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// --- XTEA ---

constexpr uint32_t kTeaDelta = 0x9E3779B9u;

// Each of the 32 turns changes v0 from v1 and then v1 from the new v0. The sum grows between the
// two halves, so they use different key words; the masks with 3 keep the key index within 0..3.
void XteaEncipherBlock(uint32_t v[2], const uint32_t key[4]) {
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < 32; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += kTeaDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void XteaDecipherBlock(uint32_t v[2], const uint32_t key[4]) {
    // Starts from the sum the encipherment ended with: 32 times the delta, wrapped to 32 bits, is
    // 0xC6EF3720. The loop then undoes the steps in exact reverse order, v1 before v0, and the sum
    // is back at 0 after the last turn.
    uint32_t v0 = v[0], v1 = v[1], sum = kTeaDelta * 32;
    for (int i = 0; i < 32; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kTeaDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// --- XXTEA ---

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

// The amount by which word p changes, made from its two neighbours: y is the following word and z
// the preceding one. It does not depend on word p itself, which is why subtracting the same amount
// reverses the addition.
uint32_t xxteaMix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e,
                  const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Both directions take four words a turn with the rest one at a time: on a
// large block (a sealed configuration is a megabyte) the loop's own test
// was most of an instrumented build's time.
void xxteaEncipher(std::vector<uint32_t>& v, const uint32_t key[4]) {
    const size_t n = v.size();
    uint32_t* w = v.data();
    // Short blocks get more rounds: 2 words give 6 + 26 = 32, and 53 words or more give 6. There
    // must be at least two words; none at all would divide by zero, and the callers' minimum of 8
    // bytes rules that out.
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = 0;
    // The block is treated as a ring, so the word before the first one is the last.
    uint32_t z = w[n - 1];
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        // The last step of a turn reads w[p + 4], hence the strict test. With n = 10 the turns
        // start at 0 and 4, the single loop does word 8, and word 9 is left for the line after it,
        // which wraps round to w[0].
        for (; p + 4 < n; p += 4) {
            // z has to pick up the new value of each word at once, since the next word is mixed
            // with its already changed predecessor. The four steps are therefore a chain and
            // cannot be reordered.
            z = w[p] += xxteaMix(sum, w[p + 1], z, p, e, key);
            z = w[p + 1] += xxteaMix(sum, w[p + 2], z, p + 1, e, key);
            z = w[p + 2] += xxteaMix(sum, w[p + 3], z, p + 2, e, key);
            z = w[p + 3] += xxteaMix(sum, w[p + 4], z, p + 3, e, key);
        }
        for (; p < n - 1; ++p) {
            z = w[p] += xxteaMix(sum, w[p + 1], z, p, e, key);
        }
        z = w[n - 1] += xxteaMix(sum, w[0], z, n - 1, e, key);
    }
}

void xxteaDecipher(std::vector<uint32_t>& v, const uint32_t key[4]) {
    const size_t n = v.size();
    uint32_t* w = v.data();
    const uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    // The product wraps at 32 bits just as the repeated additions of the encipherment do, so this
    // is the sum of its last round.
    uint32_t sum = rounds * kXxteaDelta;
    uint32_t y = w[0];
    for (uint32_t r = 0; r < rounds; ++r) {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        // Runs from the last word down. With n = 10 the turns start at 9 and 5 and cover words 9
        // to 2, the single loop does word 1, and word 0 follows with the last word as its
        // predecessor.
        for (; p > 4; p -= 4) {
            // y is the following word, already restored, while w[p - 1] is still enciphered. These
            // are the same two values the encipherment had when it changed word p.
            y = w[p] -= xxteaMix(sum, y, w[p - 1], p, e, key);
            y = w[p - 1] -= xxteaMix(sum, y, w[p - 2], p - 1, e, key);
            y = w[p - 2] -= xxteaMix(sum, y, w[p - 3], p - 2, e, key);
            y = w[p - 3] -= xxteaMix(sum, y, w[p - 4], p - 3, e, key);
        }
        for (; p > 0; --p) {
            y = w[p] -= xxteaMix(sum, y, w[p - 1], p, e, key);
        }
        y = w[0] -= xxteaMix(sum, y, w[n - 1], 0, e, key);
        sum -= kXxteaDelta;
    }
}

// Expects length <= size, with size a multiple of 4 and at least 8; both callers check this. The
// source is copied completely before anything is written, so destination may be the same buffer.
bool xxteaBlock(const uint8_t* source, size_t length, uint8_t* destination, size_t size,
                const uint32_t key[4], bool encipher) {
    std::vector<uint32_t> words(size / 4, 0);
    // Bytes past length stay zero and are enciphered with the rest. The original length is not
    // stored with the result.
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

}  // namespace

// --- Number texts ---

std::string ToString(bool value) {
    // The stream takes the global C++ locale, so in the number overloads below digit grouping and
    // the decimal point follow it.
    std::ostringstream text;
    text << (value ? "true" : "false");
    return text.str();
}

std::string ToString(unsigned int value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string ToString(int value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The precision comes first and the value second; ToString(2, 3.14159) gives "3.14" in the classic
// locale. A negative precision counts as 0, and fixed notation keeps large values out of exponent
// form.
std::string ToString(int precision, double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(precision < 0 ? 0 : precision) << value;
    return text.str();
}

// --- Base64 ---

bool Base64EncodeBuffer(const uint8_t* bytes, size_t length, std::string& out, int lineLength) {
    if (bytes == nullptr || length == 0) {
        return false;
    }
    EncodeGroups(bytes, length, out, kBase64Alphabet);
    // Breaks are counted over the whole output, what it held before included.
    InsertLineBreaks(out, lineLength);
    return true;
}

bool Base64Encode(const uint8_t* bytes, size_t length, std::string& out, int lineLength) {
    return Base64EncodeBuffer(bytes, length, out, lineLength);
}

// Gives the exact number of bytes a decode with the same lenient flag writes. A strict decode
// counts the "\r\n" of broken lines as two symbols, so text with line breaks needs lenient in both
// calls; sizing with lenient and decoding without it could write past the buffer.
size_t Base64DecodedSize(const std::string& text, bool lenient) {
    const size_t length = WithoutPadding(text.data(), text.size());
    size_t symbols = length;
    if (lenient) {
        symbols = 0;
        for (size_t i = 0; i < length; ++i) {
            symbols += StandardTable().values[static_cast<unsigned char>(text[i])] >= 0 ? 1 : 0;
        }
    }
    return SizeForSymbols(symbols);
}

// out needs room for Base64DecodedSize bytes. A result of 0 stands for missing arguments as well
// as for text too short to hold a byte.
size_t Base64DecodeBuffer(const char* text, size_t length, uint8_t* out, bool lenient) {
    if (text == nullptr || length == 0 || out == nullptr) {
        return 0;
    }
    return DecodeGroups(text, WithoutPadding(text, length), out, StandardTable(), lenient);
}

size_t Base64Decode(const std::string& text, uint8_t* out, bool lenient) {
    return Base64DecodeBuffer(text.data(), text.size(), out, lenient);
}

// Packs the bytes little-endian, the first byte in the lowest bits and the lowest six bits written
// first, unlike EncodeGroups. The byte 0x4D is 77: 77 & 63 = 13 gives 'n' and 77 >> 6 = 1 gives
// 'b', so the text is "nb".
bool Base64UrlEncode(const uint8_t* bytes, size_t length, std::string& out) {
    if (bytes == nullptr || length == 0) {
        return false;
    }
    out.reserve(out.size() + (length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        const uint32_t group = static_cast<uint32_t>(bytes[i]) |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) << 16 : 0);
        // No "=" is written, so the number of symbols alone tells the decoder how many bytes the
        // last group has: two symbols for one byte, three for two.
        const int symbols = left >= 3 ? 4 : left == 2 ? 3 : 2;
        for (int s = 0; s < symbols; ++s) {
            out += kUrlSafeAlphabet[(group >> (6 * s)) & 63];
        }
    }
    return true;
}

// Every character before the trailing "=" counts, known or not, because the decoder below also
// gives unknown ones a place as 0.
size_t Base64UrlDecodedSize(const std::string& text) {
    return SizeForSymbols(WithoutPadding(text.data(), text.size()));
}

size_t Base64UrlDecode(const std::string& text, uint8_t* out) {
    if (out == nullptr || text.empty()) {
        return 0;
    }
    const DecodeTable& table = UrlSafeTable();
    // Trailing "=" are not symbols: the decoded size leaves them out, and the
    // caller's buffer is only that large.
    const size_t length = WithoutPadding(text.data(), text.size());
    size_t written = 0;
    for (size_t i = 0; i < length; i += 4) {
        const size_t symbols = length - i < 4 ? length - i : 4;
        if (symbols < 2) {
            break;  // a single last symbol carries no whole byte
        }
        uint32_t group = 0;
        for (size_t s = 0; s < symbols; ++s) {
            const int value = table.values[static_cast<unsigned char>(text[i + s])];
            group |= static_cast<uint32_t>(value < 0 ? 0 : value) << (6 * s);
        }
        // n symbols carry n - 1 whole bytes, lowest first. For "nb" the group is 13 | 1 << 6 = 77,
        // and the one byte written is 0x4D.
        for (size_t b = 0; b < symbols - 1; ++b) {
            out[written++] = static_cast<uint8_t>(group >> (8 * b));
        }
    }
    return written;
}

// Keeps the standard bit order and the "=" padding, and changes only the characters. The alphabet
// has to hold at least 64 of them, since any value up to 63 may be looked up.
bool Base64EncodeWithAlphabet(const uint8_t* bytes, size_t length, std::string& out,
                              const char* alphabet) {
    if (bytes == nullptr || length == 0 || alphabet == nullptr) {
        return false;
    }
    EncodeGroups(bytes, length, out, alphabet);
    return true;
}

size_t Base64DecodeWithAlphabet(const std::string& text, uint8_t* out, const char* alphabet) {
    if (out == nullptr || alphabet == nullptr || text.empty()) {
        return 0;
    }
    // The table is rebuilt on each call, as the alphabet may differ from one call to the next.
    const DecodeTable table(alphabet);
    return DecodeGroups(text.data(), WithoutPadding(text.data(), text.size()), out, table, false);
}

// --- Percent-encoding ---

bool UrlEncode(const std::string& text, std::string& out) {
    // The unreserved characters stay; every other byte becomes "%XX". The
    // size is counted first so that the text grows once.
    static const auto kKept = [] {
        std::array<bool, 256> kept{};
        for (int c = 0; c < 256; ++c) {
            kept[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                           (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                                           c == '_' || c == '~';
        }
        return kept;
    }();
    size_t escaped = 0;
    for (const char c : text) {
        escaped += kKept[static_cast<unsigned char>(c)] ? 0 : 1;
    }
    const size_t start = out.size();
    // An escaped byte takes three characters instead of one, hence two extra for each: "a b" needs
    // 3 + 2 = 5 for "a%20b". The count above and the writing below must use the same table, or the
    // pointer would miss the end of the text.
    out.resize(start + text.size() + 2 * escaped);
    char* at = out.data() + start;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kKept[byte]) {
            *at++ = c;
        } else {
            at[0] = '%';
            at[1] = kUpperHex[byte >> 4];
            at[2] = kUpperHex[byte & 15];
            at += 3;
        }
    }
    return true;
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    UrlEncode(text, out);
    return out;
}

// Appends to out, which has to be a different string from text, since each append would otherwise
// lengthen the text being read. A "+" is copied as it is, matching the encoder, which writes a
// space as "%20".
bool UrlDecode(const std::string& text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": "%41" has 3 left and becomes 'A', while "%4" at the
        // end of the text is copied literally.
        if (text[i] == '%' && text.size() - i > 2) {
            const int high = HexValue(static_cast<unsigned char>(text[i + 1]));
            const int low = HexValue(static_cast<unsigned char>(text[i + 2]));
            out += static_cast<char>(high << 4 | low);
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

// --- Digests ---

// The digest itself is the framework's; this is only the library's interface
// to it (int lengths, raw bytes out, upper-case hex).
void Md5Init(Md5Context& context) {
    // Assigning a fresh digest drops whatever was hashed before, so a context can be used again
    // after Md5Final.
    context.digest = kqf::MD5();
}

// Pieces may be of any size and are hashed as one message in call order. An empty or missing piece
// changes nothing.
void Md5Update(Md5Context& context, const uint8_t* bytes, int length) {
    if (length <= 0 || bytes == nullptr) {
        return;
    }
    context.digest.Update(bytes, static_cast<size_t>(length));
}

void Md5Final(Md5Context& context, uint8_t digest[16]) {
    context.digest.Finalize();
    std::memcpy(digest, context.digest.Digest(), 16);
}

// Writes 32 hex characters to out without a terminating zero. Empty input is refused, not given
// the digest of an empty message.
bool Md5(const uint8_t* bytes, size_t length, char* out) {
    if (bytes == nullptr || length == 0 || out == nullptr) {
        return false;
    }
    kqf::MD5 digest;
    digest.Update(bytes, length);
    digest.Finalize();
    WriteHex(digest.Digest(), 16, out);
    return true;
}

// Writes 64 hex characters to out without a terminating zero. It returns false, with out
// untouched, for empty input or when the working memory cannot be had.
bool Sha256(const uint8_t* bytes, size_t length, char* out) {
    if (bytes == nullptr || length == 0 || out == nullptr) {
        return false;
    }
    auto* context = static_cast<Sha256Context*>(LibAlloc(sizeof(Sha256Context)));
    if (context == nullptr) {
        return false;
    }
    static const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(context->state, kInitial, sizeof kInitial);
    context->count = 0;
    size_t done = 0;
    // Whole blocks are hashed straight from the input; only the last 0 to 63 bytes go through the
    // buffer. Comparing the remaining length avoids an addition that could overflow.
    for (; length - done >= 64; done += 64) {
        Sha256Block(context->state, bytes + done);
    }
    const size_t rest = length - done;
    std::memset(context->buffer, 0, sizeof context->buffer);
    std::memcpy(context->buffer, bytes + done, rest);
    context->buffer[rest] = 0x80;
    // The last 8 bytes of the final block belong to the length. With 55 bytes left the 0x80 lands
    // at 55 and everything fits; with 56 it would stand where the length goes, so this block is
    // hashed first and an empty one takes the length.
    if (rest >= 56) {
        Sha256Block(context->state, context->buffer);
        std::memset(context->buffer, 0, sizeof context->buffer);
    }
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) {
        // The length is stored in bits and big-endian, its lowest byte last: a 3-byte message puts
        // 24 into byte 63.
        context->buffer[63 - i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    Sha256Block(context->state, context->buffer);
    uint8_t digest[32];
    for (int i = 0; i < 32; ++i) {
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (24 - 8 * (i % 4)));
    }
    // The working state says much about the input: wiped before it goes back.
    volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(context);
    for (size_t i = 0; i < sizeof(Sha256Context); ++i) {
        wipe[i] = 0;
    }
    LibFree(context);
    WriteHex(digest, 32, out);
    return true;
}

// --- Ciphers ---

size_t XteaPaddedSize(size_t length) {
    return (length + 7) / 8 * 8;
}

bool XteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                 const uint32_t key[4]) {
    // The check against SIZE_MAX - 7 has to come before XteaPaddedSize, whose addition would
    // otherwise wrap to a small size that any capacity satisfies.
    if (source == nullptr || length == 0 || destination == nullptr || key == nullptr ||
        length > SIZE_MAX - 7 || capacity < XteaPaddedSize(length)) {
        return false;
    }
    for (size_t at = 0; at < length; at += 8) {
        uint8_t block[8] = {};
        // A short last block is filled with zeros. The block is copied before its output is
        // written, so source and destination may be the same buffer.
        std::memcpy(block, source + at, length - at < 8 ? length - at : 8);
        uint32_t words[2] = {readWord(block), readWord(block + 4)};
        XteaEncipherBlock(words, key);
        writeWord(destination + at, words[0]);
        writeWord(destination + at + 4, words[1]);
    }
    return true;
}

// Returns the padded length's worth of bytes; the zeros added to a short last block are not
// removed, so the caller has to know the original length.
bool XteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                 const uint32_t key[4]) {
    if (source == nullptr || length == 0 || length % 8 != 0 || destination == nullptr ||
        key == nullptr || capacity < length) {
        return false;
    }
    for (size_t at = 0; at < length; at += 8) {
        uint32_t words[2] = {readWord(source + at), readWord(source + at + 4)};
        XteaDecipherBlock(words, key);
        writeWord(destination + at, words[0]);
        writeWord(destination + at + 4, words[1]);
    }
    return true;
}

size_t XxteaPaddedSize(size_t length) {
    return (length + 3) / 4 * 4;
}

bool XxteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]) {
    // XXTEA mixes each word with its neighbours and needs two words, hence the minimum of 8 bytes.
    // The upper limit keeps the rounding in XxteaPaddedSize from wrapping.
    if (source == nullptr || destination == nullptr || key == nullptr || length < 8 ||
        length > SIZE_MAX - 3) {
        return false;
    }
    const size_t size = XxteaPaddedSize(length);
    if (capacity < size) {
        return false;
    }
    return xxteaBlock(source, length, destination, size, key, true);
}

bool XxteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]) {
    // Enciphered data is always whole words, so any other length is refused. As nothing is padded
    // here, the length also serves as the block size.
    if (length < 8 || length % 4 != 0 || capacity < length || source == nullptr ||
        destination == nullptr || key == nullptr) {
        return false;
    }
    return xxteaBlock(source, length, destination, length, key, false);
}

// --- Network adapters ---

bool GetAdapterMacAddresses(std::vector<std::pair<std::string, std::string>>& adapters) {
    std::vector<platform::LinkAddress> links;
    if (!platform::ListLinkAddresses(links)) {
        return false;
    }
    for (const platform::LinkAddress& link : links) {
        if (!link.ethernet || link.address.size() != 6) {
            continue;
        }
        std::string name = link.name;
        if (name.empty()) {
            char fallback[40];
            // The number is the entry's position in the caller's list, not among all links: a
            // nameless adapter added to an empty list becomes "Adapter 0".
            std::snprintf(fallback, sizeof fallback, "Adapter %lu",
                          static_cast<unsigned long>(adapters.size()));
            name = fallback;
        }
        // Six pairs of digits, five colons and the terminating zero make 18.
        char address[18];
        std::snprintf(address, sizeof address, "%02X:%02X:%02X:%02X:%02X:%02X", link.address[0],
                      link.address[1], link.address[2], link.address[3], link.address[4],
                      link.address[5]);
        Log(5, "Adapter Name: %s", name.c_str());
        Log(5, "Mac Address: %s", address);
        adapters.emplace_back(name, address);
    }
    return true;
}

// The index counts only the adapters kept by the filter above, starting at 0. On failure out keeps
// its value.
bool GetMacAddress(int index, std::string& out) {
    std::vector<std::pair<std::string, std::string>> adapters;
    if (!GetAdapterMacAddresses(adapters)) {
        return false;
    }
    if (index >= 0 && static_cast<size_t>(index) < adapters.size()) {
        out = adapters[static_cast<size_t>(index)].second;
        return true;
    }
    Log(3, "Index %d is out of bound (size = %u)", index, static_cast<unsigned>(adapters.size()));
    return false;
}

}  // namespace kqwebtools
