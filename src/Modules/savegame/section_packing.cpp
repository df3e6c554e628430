/*
 * Turns a section's raw bytes into a base64 text and back, and keeps a document text in a masked
 * file. Packing deflates, appends the CRC, enciphers in place and then adds the trailer in clear.
 * Unpacking starts from that trailer, because the key and the size limits come from it, and then
 * undoes the steps in reverse. The save file functions take any text and do not look at its
 * content. Both directions share the device identity, which must be set before a device-bound call
 * and must be the same one at packing and unpacking.
 */
#include "section_packing.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "kqwebtools/codec.h"

namespace {

// --- Device identity ---

bool gHasDeviceIdentity = false;
// Meaningful only while gHasDeviceIdentity is true. packingKey reads it without looking at the
// flag, so each function that asks for a device-bound key checks the flag first.
std::array<uint8_t, 16> gDeviceIdentity{};

// --- Little-endian words ---

uint32_t readWord(const uint8_t* bytes) {
    // The casts come before the shifts because a uint8_t would be promoted to a signed int, and a
    // top byte of 0x80 or more would reach its sign bit. The bytes 78 56 34 12 read as 0x12345678.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeWord(uint8_t* bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// --- The web tools' cipher over a block in place; `size` is a multiple of 4
// of at least 8 ---

void xxteaBytes(uint8_t* bytes, size_t size, const std::array<uint32_t, 4>& key, bool encipher) {
    if (encipher) {
        kqwebtools::XxteaEncrypt(bytes, size, bytes, size, key.data());
    } else {
        kqwebtools::XxteaDecrypt(bytes, size, bytes, size, key.data());
    }
}

// --- The key of one packed text ---
//
// Fixed for good: every save ever written is read back with these functions,
// so they never change. Each word mixes the trailer's time, lengths and a
// constant through a 32-bit finaliser; a device-bound key is then XORed with
// the device identity's four little-endian words.

uint32_t finalise(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The words are chained, so t reaches all four, p the last three and r the last two. The sums wrap
// at 32 bits, which is part of the result. Packing and unpacking must pass the same three values
// or the block does not decipher.
std::array<uint32_t, 4> packingKey(uint32_t t, uint32_t p, uint32_t r, bool deviceBound) {
    std::array<uint32_t, 4> key;
    key[0] = finalise(t ^ 0x5A17C0DEu);
    key[1] = finalise((p + 0x3C6EF372u) ^ key[0]);
    key[2] = finalise((r ^ 0xA54FF53Au) + key[1]);
    key[3] = finalise((t + p + r) ^ 0x510E527Fu ^ key[2]);
    if (deviceBound) {
        for (int i = 0; i < 4; ++i) {
            // Identity bytes 4i to 4i + 3 go into word i. This comes after the chain, so the
            // identity does not spread from one word to the next.
            key[static_cast<size_t>(i)] ^= readWord(gDeviceIdentity.data() + 4 * i);
        }
    }
    return key;
}

// --- Base64, RFC 4648 alphabet with "=" padding and no line breaks ---

void base64Encode(const uint8_t* bytes, size_t size, std::string& out) {
    kqwebtools::Base64EncodeWithAlphabet(bytes, size, out, kqwebtools::kBase64Alphabet);
}

// Trailing "=" are ignored; any other character outside the alphabet, or a
// lone last character, fails.
// The web tools' decoder checks nothing, so a save is checked here first.
bool base64Decode(const std::string& text, std::vector<uint8_t>& bytes) {
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '=') {
        --length;
    }
    // A remainder of 1 is a lone character holding six bits, too few for a byte: 5 characters
    // fail, while 6 give 4 bytes.
    bool valid = length % 4 != 1;
    for (size_t i = 0; valid && i < length; ++i) {
        // strchr also matches the alphabet's terminating zero, so a zero byte inside the text has
        // to be ruled out separately.
        valid = std::strchr(kqwebtools::kBase64Alphabet, text[i]) != nullptr && text[i] != '\0';
    }
    if (!valid) {
        bytes.clear();
        return false;
    }
    bytes.assign(kqwebtools::Base64DecodedSize(text), 0);
    const size_t count =
        kqwebtools::Base64DecodeWithAlphabet(text, bytes.data(), kqwebtools::kBase64Alphabet);
    bytes.resize(count);
    return true;
}

// --- Save file masks (fixed for good, like the key) ---

constexpr uint32_t kLengthMask = 0x6B3D9A51u;

// Takes the top byte of a product that wraps at 32 bits. The offset counts from the start of the
// text, not of the file: offset 0 gives 0x7F and offset 1 gives 0x1D.
uint8_t firstMask(size_t offset) {
    return static_cast<uint8_t>((static_cast<uint32_t>(offset) * 2654435761u + 0x7F4A7C15u) >> 24);
}

// Takes bits 13 to 20 of the wrapped sum, so offset 0 gives 0x2F.
uint8_t secondMask(size_t offset) {
    return static_cast<uint8_t>((static_cast<uint32_t>(offset) * 40503u + 0x2545F491u) >> 13);
}

// The most raw bytes a deflate stream of `deflated` bytes can give (1032 to
// 1 is deflate's limit).
int64_t inflateBound(int64_t deflated) {
    // Computed in 64 bits because a large stream length times 1032 does not fit in 32. A stream of
    // 8 bytes may claim at most 8 * 1032 + 64 = 8320 raw bytes.
    return deflated * 1032 + 64;
}

}  // namespace

void SetSaveDeviceIdentity(const uint8_t identity[16]) {
    // The parameter is a plain pointer despite its [16], so the caller must supply 16 readable
    // bytes.
    std::memcpy(gDeviceIdentity.data(), identity, gDeviceIdentity.size());
    gHasDeviceIdentity = true;
}

void ClearSaveDeviceIdentity() {
    gDeviceIdentity.fill(0);
    gHasDeviceIdentity = false;
}

bool CipherPackedBlock(uint8_t* block, size_t size, int32_t r, int32_t p, uint32_t t,
                       bool deviceBound, bool encipher) {
    // XXTEA works on whole 32-bit words and needs at least two of them, hence the size rules.
    if (block == nullptr || size < 8 || size % 4 != 0 || (deviceBound && !gHasDeviceIdentity)) {
        return false;
    }
    xxteaBytes(block, size,
               packingKey(t, static_cast<uint32_t>(p), static_cast<uint32_t>(r), deviceBound),
               encipher);
    return true;
}

int32_t SaveCrc32(const uint8_t* bytes, int32_t length) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    if (bytes == nullptr || length <= 0) {
        // The loop would give the same for no bytes, since ~0xFFFFFFFF is 0. An empty section can
        // therefore pass a null pointer.
        return 0;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return static_cast<int32_t>(~crc);
}

bool PackSectionBytes(const uint8_t* raw, int32_t length, bool deviceBound, std::string& out,
                      int64_t time) {
    if (length < 0 || (raw == nullptr && length > 0) || (deviceBound && !gHasDeviceIdentity)) {
        return false;
    }
    const uLong bound = compressBound(static_cast<uLong>(length));
    // Room for the CRC, the rounding up to a multiple of 4 and the 16-byte trailer: a bound of 113
    // gives 120 + 16 = 136. The vector starts zeroed, which supplies the fill between p and e.
    const size_t capacity = ((bound + 4 + 3) & ~static_cast<size_t>(3)) + 16;
    std::vector<uint8_t> work(capacity, 0);
    uLongf deflated = bound;
    // Gives compress a valid pointer when an empty section passes null. Even no input deflates to
    // a real stream, so an empty section still packs into a text that unpacks.
    static const uint8_t kNothing = 0;
    if (compress(work.data(), &deflated, raw != nullptr ? raw : &kNothing,
                 static_cast<uLong>(length)) != Z_OK) {
        return false;
    }
    const uint32_t p = static_cast<uint32_t>(deflated) + 4;
    writeWord(work.data() + deflated, static_cast<uint32_t>(SaveCrc32(raw, length)));
    // With 21 deflated bytes, p is 25, e is 28 and the whole block is 44 bytes.
    const uint32_t e = (p + 3) & ~3u;
    // Only the low 32 bits of the time are kept. The key uses this same cut value, so the reader
    // can rebuild it from the trailer.
    const uint32_t t = static_cast<uint32_t>(time);
    const uint32_t r = static_cast<uint32_t>(length);
    // Covers the first e bytes only. The trailer is written afterwards and stays readable, as its
    // words are needed to build the key.
    xxteaBytes(work.data(), e, packingKey(t, p, r, deviceBound), true);
    writeWord(work.data() + e, r);
    writeWord(work.data() + e + 4, p);
    writeWord(work.data() + e + 8, e);
    writeWord(work.data() + e + 12, t);
    base64Encode(work.data(), e + 16, out);
    return true;
}

bool PackSectionBytes(const uint8_t* raw, int32_t length, bool deviceBound, std::string& out) {
    return PackSectionBytes(raw, length, deviceBound, out,
                            static_cast<int64_t>(std::time(nullptr)));
}

int32_t UnpackSectionBytes(const std::string& text, bool deviceBound, std::vector<uint8_t>& bytes,
                           int32_t maxBytes) {
    bytes.clear();
    std::vector<uint8_t> data;
    // More than 19 bytes means the 16-byte trailer has data before it, so d - 16 below cannot
    // wrap.
    if (!base64Decode(text, data) || data.size() <= 19) {
        return -1;
    }
    if (deviceBound && !gHasDeviceIdentity) {
        return -1;
    }
    const size_t d = data.size();
    const uint8_t* trailer = data.data() + d - 16;
    // A stored count of 2^31 or more turns negative here and is refused by the range checks below.
    const int32_t r = static_cast<int32_t>(readWord(trailer));
    const int32_t p = static_cast<int32_t>(readWord(trailer + 4));
    const int32_t e = static_cast<int32_t>(readWord(trailer + 8));
    const uint32_t t = readWord(trailer + 12);
    // Every count is checked against the data before anything is allocated
    // for it.
    if (e < 8 || e % 4 != 0 || static_cast<size_t>(e) != d - 16 || p < 4 || p > e || r < 0 ||
        r > inflateBound(p - 4) || r > maxBytes) {
        return -1;
    }
    xxteaBytes(data.data(), static_cast<size_t>(e),
               packingKey(t, static_cast<uint32_t>(p), static_cast<uint32_t>(r), deviceBound),
               false);
    // The CRC follows the deflate stream directly, at bytes 21 to 24 when p is 25. The cipher step
    // reports nothing about a wrong key; that shows up as an inflate or CRC failure.
    const uint32_t crc = readWord(data.data() + p - 4);
    // The extra byte keeps the buffer non-empty when r is 0; uncompress is still told r.
    std::vector<uint8_t> raw(static_cast<size_t>(r) + 1);
    uLongf size = static_cast<uLongf>(r);
    // uncompress accepts a stream that ends early and lowers size to what it produced, so the size
    // is compared as well.
    if (uncompress(raw.data(), &size, data.data(), static_cast<uLong>(p - 4)) != Z_OK ||
        size != static_cast<uLongf>(r) || static_cast<uint32_t>(SaveCrc32(raw.data(), r)) != crc) {
        return -1;
    }
    raw.resize(static_cast<size_t>(r));
    bytes = std::move(raw);
    return 0;
}

std::string SaveFilePath(const std::string& folder, const std::string& name) {
    return folder + "/ud_" + name + ".sav";
}

std::vector<uint8_t> BuildSaveFileBytes(const std::string& text) {
    const size_t length = text.size();
    // A text of 3 bytes makes 10: the length word, the copy at 4 to 6 and the second copy at 7 to
    // 9.
    std::vector<uint8_t> bytes(4 + 2 * length);
    writeWord(bytes.data(), static_cast<uint32_t>(length) ^ kLengthMask);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t masked = static_cast<uint8_t>(text[i]) ^ firstMask(i);
        bytes[4 + i] = masked;
        // The second copy carries both masks. An "A" (0x41) at offset 0 is stored as 0x3E in the
        // first copy and 0x11 in the second.
        bytes[4 + length + i] = masked ^ secondMask(i);
    }
    return bytes;
}

void ParseSaveFileBytes(const uint8_t* data, size_t size, std::string& text) {
    text.clear();
    if (data == nullptr || size < 4) {
        return;
    }
    const int32_t length = static_cast<int32_t>(readWord(data) ^ kLengthMask);
    // Only the first copy has to fit, so a file cut short inside the second copy still reads
    // whole.
    if (length < 0 || static_cast<size_t>(length) > size - 4) {
        return;
    }
    text.resize(static_cast<size_t>(length));
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(data[4 + i] ^ firstMask(i));
    }
}

bool WriteSaveFile(const std::string& path, const std::string& text, std::string* error) {
    auto fail = [&](const char* what, const std::string& file) {
        if (error != nullptr) {
            *error = std::string(what) + " " + file;
        }
        return false;
    };
    const std::string temporary = path + ".tmp";
    const std::vector<uint8_t> bytes = BuildSaveFileBytes(text);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return fail("cannot create", temporary);
    }
    // The order matters: fwrite fills the stdio buffer, fflush hands it to the system and fsync
    // puts it on the disk. The first failure skips the rest.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // Runs even after a failed write so that the handle is released, and its own failure counts as
    // a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return fail("cannot write", temporary);
    }
    // Comes after the flush and the close, so that path does not come to name a file whose bytes
    // are still on their way.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot replace", path);
    }
    return true;
}

bool ReadSaveFile(const std::string& path, std::string& text) {
    text.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // The size is known before anything is read; a file that grows while
    // it is read stops at the bound all the same.
    struct stat info {};
    // If fstat fails, this check is passed over and the bound inside the loop does the work.
    if (fstat(fileno(file), &info) == 0 && info.st_size > kMaxSaveFileBytes) {
        std::fprintf(stderr,
                     "[save] %s is %lld bytes, more than the %lld a save file may be: it is "
                     "not read\n",
                     path.c_str(), static_cast<long long>(info.st_size),
                     static_cast<long long>(kMaxSaveFileBytes));
        std::fclose(file);
        return true;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        if (bytes.size() + got > static_cast<size_t>(kMaxSaveFileBytes)) {
            std::fprintf(stderr, "[save] %s grew past %lld bytes while read: it is not read\n",
                         path.c_str(), static_cast<long long>(kMaxSaveFileBytes));
            std::fclose(file);
            return true;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    // An empty file arrives here with size 0 and leaves the text empty.
    ParseSaveFileBytes(bytes.data(), bytes.size(), text);
    return true;
}
