/*
 * Turns a JSON profile into a signed, enciphered text and back, and separately packs a profile
 * into a single deflated member. Enciphering writes compact JSON, runs XTEA under a key derived
 * from the key text, the time stamp and three configured constants, and encodes the result;
 * deciphering undoes this in reverse and checks the signature before it parses. Both ends must
 * therefore use the same key text, time stamp and constants. Packing and unpacking do not touch
 * the cipher, so a caller that wants both combines them itself.
 */
#include "cloud_profile_cipher.h"

#include <json/writer.h>
#include <kqwebtools/codec.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "online_json.h"
#include "platform/settings.h"

namespace {

// Placeholders: a deployment sets the server's own values.
constexpr uint32_t kDefaultC1 = 0x9E3779B9u;
constexpr uint32_t kDefaultC2 = 0x7F4A7C15u;
constexpr uint32_t kDefaultC3 = 0x94D049BBu;

// A setting read without the settings' own refusal, which would print the
// value.
uint32_t ReadConstant(const char* key, uint32_t fallback) {
    // An empty setting counts as unset and takes the fallback silently; a malformed one takes it
    // with a message.
    const std::string text = platform::GetSetting(key, "");
    if (text.empty())
        return fallback;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // value.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // The whole text must be consumed, so "12ab" is refused. The minus sign needs its own test
    // because strtoull wraps negatives: "-18446744073709551615" would come out as 1.
    if (end != text.c_str() + text.size() || errno == ERANGE || value > 0xFFFFFFFFull ||
        text[0] == '-') {
        std::fprintf(stderr, "[online] setting %s is not a 32-bit number; the default is used\n",
                     key);
        return fallback;
    }
    return static_cast<uint32_t>(value);
}

// The bytes pass through uint8_t first, since a negative char would spread its sign over the upper
// bits. "1234" gives 0x34333231 on any host.
uint32_t Little32(const char* bytes) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

// The largest document text a packed profile may inflate to: far above
// what one frame's deflated bytes hold for any real profile, and a bound
// on what a hostile server's reply can make the game allocate.
constexpr size_t kMaxUnpackedText = size_t{1} << 20;

// An empty indentation puts everything on one line without a final newline. The signature covers
// this exact text, so changing the format changes every signature.
std::string CompactProfileText(const Json::Value& document) {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, document);
}

std::string ProfileSignature(const std::string& text) {
    // Sha256 refuses an empty text: an all-zero plain text deciphers to one.
    if (text.empty())
        return "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
    char digest[64];
    if (!kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest))
        return {};
    return std::string(digest, sizeof digest);
}

}  // namespace

CloudProfileKeys ReadCloudProfileKeys() {
    return {ReadConstant("online.profileKeyC1", kDefaultC1),
            ReadConstant("online.profileKeyC2", kDefaultC2),
            ReadConstant("online.profileKeyC3", kDefaultC3)};
}

// Works on the 32 hex characters of the MD5, not its 16 raw bytes: they are read as eight
// little-endian words. No failure is reported; `key` is always filled.
void DeriveCloudProfileKey(const std::string& keyText, int32_t timeStamp,
                           const CloudProfileKeys& constants, uint32_t key[4]) {
    char hex[32] = {};
    // Md5 refuses an empty text; the digest of nothing is still a digest.
    static const char kEmptyMd5[] = "D41D8CD98F00B204E9800998ECF8427E";
    if (keyText.empty() ||
        !kqwebtools::Md5(reinterpret_cast<const uint8_t*>(keyText.data()), keyText.size(), hex))
        std::copy(kEmptyMd5, kEmptyMd5 + 32, hex);
    uint32_t w[8];
    for (int i = 0; i < 8; ++i)
        w[i] = Little32(hex + 4 * i);
    // A negative time stamp wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
    const uint32_t t = static_cast<uint32_t>(timeStamp);
    // Each of the eight words is used once, but w[6] goes with w[1] and w[5] with w[2]. The time
    // stamp reaches only the first two key words. Any change to this mix makes profiles enciphered
    // earlier unreadable.
    key[0] = w[0] ^ w[4] ^ t;
    key[1] = w[1] ^ w[6] ^ t ^ constants.c1;
    key[2] = w[2] ^ w[5] ^ constants.c2;
    key[3] = w[3] ^ w[7] ^ constants.c3;
}

// Returns 0, -1 when the cipher step fails, or -2 when encoding or signing does. Both outputs are
// cleared first and filled only at the end, so after a failure they are empty.
int32_t EncipherCloudProfile(const std::string& keyText, int32_t timeStamp,
                             const Json::Value& document, std::string* signature,
                             std::string* enciphered) {
    signature->clear();
    enciphered->clear();
    // The newline belongs to the text that is signed and enciphered. As it is not zero, it also
    // stops DecipherCloudProfile from stripping too far.
    const std::string text = CompactProfileText(document) + "\n";
    uint32_t key[4];
    DeriveCloudProfileKey(keyText, timeStamp, ReadCloudProfileKeys(), key);
    std::vector<uint8_t> buffer(kqwebtools::XteaPaddedSize(text.size()));
    if (buffer.empty() || !kqwebtools::XteaEncrypt(reinterpret_cast<const uint8_t*>(text.data()),
                                                   text.size(), buffer.data(), buffer.size(), key))
        return -1;
    std::string encoded;
    if (!kqwebtools::Base64UrlEncode(buffer.data(), buffer.size(), encoded))
        return -2;
    // Signs the plain text without the cipher's padding, which is what the other side has after
    // removing trailing zeros.
    std::string signed_ = ProfileSignature(text);
    if (signed_.empty())
        return -2;
    *enciphered = std::move(encoded);
    *signature = std::move(signed_);
    return 0;
}

// Returns -1 for text that does not decode or decipher, -2 for a wrong signature and -3 for bad
// JSON. `document` changes only on 0.
int32_t DecipherCloudProfile(const std::string& keyText, int32_t timeStamp,
                             const std::string& enciphered, const std::string& signature,
                             Json::Value* document) {
    const size_t size = kqwebtools::Base64UrlDecodedSize(enciphered);
    // XTEA works on blocks of 8 bytes, so a decoded length such as 12 cannot be a whole message.
    if (size == 0 || size % 8 != 0)
        return -1;
    std::vector<uint8_t> bytes(size);
    const size_t decoded = kqwebtools::Base64UrlDecode(enciphered, bytes.data());
    if (decoded != size)
        return -1;
    uint32_t key[4];
    DeriveCloudProfileKey(keyText, timeStamp, ReadCloudProfileKeys(), key);
    if (!kqwebtools::XteaDecrypt(bytes.data(), bytes.size(), bytes.data(), bytes.size(), key))
        return -1;
    // Drops the zero padding: a block holding `{}`, a newline and five zeros shrinks from 8 bytes
    // to 3.
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0)
        --end;
    const std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // The comparison is exact, so a signature in lower-case hex does not match.
    if (ProfileSignature(text) != signature)
        return -2;
    Json::Value parsed;
    if (!ParseOnlineJson(text, parsed, false))
        return -3;
    *document = std::move(parsed);
    return 0;
}

bool PackCloudProfile(const Json::Value& document, Json::Value* packed) {
    const std::string text = CompactProfileText(document);
    // compressBound gives the worst case, so the buffer suffices even for text that does not
    // shrink. `length` goes into compress as the capacity and comes out as the size used, which is
    // why the encoder takes it and not deflated.size().
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::vector<uint8_t> deflated(length);
    if (compress(deflated.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
                 static_cast<uLong>(text.size())) != Z_OK)
        return false;
    std::string encoded;
    if (!kqwebtools::Base64UrlEncode(deflated.data(), length, encoded))
        return false;
    Json::Value out(Json::objectValue);
    out[kPackedProfileMember] = std::move(encoded);
    *packed = std::move(out);
    return true;
}

// Returns 0 both when there was nothing to unpack and after unpacking, and -4 for every failure,
// which leaves `document` as it was.
int32_t UnpackCloudProfile(Json::Value* document) {
    if (!document->isObject() || !document->isMember(kPackedProfileMember))
        return 0;
    const Json::Value& member = (*document)[kPackedProfileMember];
    if (!member.isString())
        return -4;
    const std::string& encoded = member.asString();
    const size_t size = kqwebtools::Base64UrlDecodedSize(encoded);
    std::vector<uint8_t> deflated(size);
    if (size == 0 || kqwebtools::Base64UrlDecode(encoded, deflated.data()) != size)
        return -4;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return -4;
    stream.next_in = deflated.data();
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::string text;
    int status = Z_OK;
    // On the heap: profiles are unpacked on the online client's workers,
    // whose stacks are 64 KiB.
    std::vector<uint8_t> chunk(16384);
    // Each round adds at most 16384 bytes, and the size is tested after the append, so the text
    // can pass the limit by no more than one chunk. Going over it replaces even Z_STREAM_END, so
    // such a profile is refused.
    while (status == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
        // A stream cut short ends in Z_BUF_ERROR: no input left to go on.
        if (text.size() > kMaxUnpackedText)
            status = Z_MEM_ERROR;
    }
    // Runs before any result is judged, so the inflater's memory is released on failure too.
    inflateEnd(&stream);
    Json::Value unpacked;
    // Input left over after the end of the stream counts as an error, as does a stream that never
    // reached its end.
    if (status != Z_STREAM_END || stream.avail_in != 0 || !ParseOnlineJson(text, unpacked, false) ||
        !unpacked.isObject())
        return -4;
    // Members beside the packed one are carried over and win: an outer "a" of 1 replaces an
    // unpacked "a" of 2.
    for (const std::string& name : document->getMemberNames()) {
        if (name != kPackedProfileMember)
            unpacked[name] = (*document)[name];
    }
    *document = std::move(unpacked);
    return 0;
}
