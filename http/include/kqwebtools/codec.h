// Codecs and digests of the web tools: number texts, three base64 forms
// (standard with optional line breaks, a URL-safe form with its own bit order,
// and one with a caller-given alphabet), percent-encoding, MD5 and SHA-256 as
// upper-case hexadecimal, the XTEA and XXTEA block ciphers over caller
// buffers, and the device's Ethernet adapter addresses. All stateless.
//
// The decoders check no characters (a character outside the alphabet counts
// as 0 unless the lenient form skips it); callers that must refuse such text
// check it themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kqf/md5.h"

namespace kqwebtools {

std::string ToString(bool value);
std::string ToString(unsigned int value);
std::string ToString(int value);
// Fixed notation with exactly `precision` decimals.
std::string ToString(int precision, double value);

// The RFC 4648 alphabet.
extern const char kBase64Alphabet[65];

// Standard base64 with "=" padding, appended to `out`. With a line length
// other than 0, "\r\n" goes after every `lineLength` characters of the whole
// output string (what it held before included), never at its end. False, and
// nothing appended, without input.
bool Base64Encode(const uint8_t* bytes, size_t length, std::string& out, int lineLength = 0);
bool Base64EncodeBuffer(const uint8_t* bytes, size_t length, std::string& out, int lineLength = 0);
// The byte count the text decodes to (trailing "=" ignored; the lenient form
// does not count characters outside the alphabet).
size_t Base64DecodedSize(const std::string& text, bool lenient = false);
// Decodes into `out` (room for Base64DecodedSize bytes); the bytes written.
// The lenient form skips every character outside the alphabet.
size_t Base64Decode(const std::string& text, uint8_t* out, bool lenient = false);
size_t Base64DecodeBuffer(const char* text, size_t length, uint8_t* out, bool lenient = false);

// The URL-safe form: symbols a-z A-Z 0-9 "_" "-", bits taken from the low end
// of each little-endian 24-bit group, no padding.
bool Base64UrlEncode(const uint8_t* bytes, size_t length, std::string& out);
size_t Base64UrlDecodedSize(const std::string& text);
size_t Base64UrlDecode(const std::string& text, uint8_t* out);

// The standard form in the caller's 64 characters (distinct, below 128, no
// "="), without line breaks.
bool Base64EncodeWithAlphabet(const uint8_t* bytes, size_t length, std::string& out,
                              const char* alphabet);
size_t Base64DecodeWithAlphabet(const std::string& text, uint8_t* out, const char* alphabet);

// Percent-encodes every byte but A-Z a-z 0-9 "-" "." "_" "~", with upper-case
// digits; appended to `out`.
bool UrlEncode(const std::string& text, std::string& out);
std::string UrlEncode(const std::string& text);
// Every "%" with two characters after it becomes one byte (the characters are
// not checked); everything else, "+" included, is copied.
bool UrlDecode(const std::string& text, std::string& out);

// Digests as upper-case hexadecimal, without a terminating zero: 32
// characters for MD5, 64 for SHA-256. False without input or output.
bool Md5(const uint8_t* bytes, size_t length, char* out);
bool Sha256(const uint8_t* bytes, size_t length, char* out);

struct Md5Context {
    kqf::MD5 digest;
};
void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const uint8_t* bytes, int length);
void Md5Final(Md5Context& context, uint8_t digest[16]);

// XTEA over 8-byte blocks (ECB), each two little-endian words; the last block
// is zero-padded. Input and output may be the same buffer.
size_t XteaPaddedSize(size_t length);
bool XteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                 const uint32_t key[4]);
// The length must be a non-zero multiple of 8; the padding stays.
bool XteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                 const uint32_t key[4]);

// XXTEA over the whole buffer as one block of little-endian words (at least
// 8 bytes), zero-padded to a multiple of 4.
size_t XxteaPaddedSize(size_t length);
bool XxteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]);
// The length must be a non-zero multiple of 4 (at least 8).
bool XxteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]);

// Appends (name, "AA:BB:CC:DD:EE:FF") for every Ethernet adapter; false when
// the system's interface list cannot be read.
bool GetAdapterMacAddresses(std::vector<std::pair<std::string, std::string>>& adapters);
// The address of the adapter at `index` of that list.
bool GetMacAddress(int index, std::string& out);

}  // namespace kqwebtools
