// Text and byte codecs of the web tools: percent-encoding, base64 in a given
// alphabet and the XXTEA block cipher (Wheeler and Needham's corrected block
// TEA over little-endian 32-bit words, 6 + 52 / n rounds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kqwebtools {

// The RFC 4648 alphabet.
extern const char kBase64Alphabet[65];

// Percent-encodes every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~",
// with upper-case hexadecimal digits.
std::string UrlEncode(const std::string& text);

// Appends the base64 text of the bytes in `alphabet` (64 characters), with
// "=" padding and no line breaks; false (nothing appended) without input.
bool Base64EncodeWithAlphabet(const uint8_t* bytes, size_t length, std::string& out,
                              const char* alphabet);
// The most bytes `text` decodes to (trailing "=" ignored), for sizing the
// output buffer.
size_t Base64DecodedSize(const std::string& text);
// Decodes `text` into `out` (room for Base64DecodedSize bytes): the decoded
// byte count, 0 for an empty text, -1 for a text that is not base64 in that
// alphabet (a character outside it, or a lone last character).
int64_t Base64DecodeWithAlphabet(const std::string& text, uint8_t* out, const char* alphabet);

// The length rounded up to a multiple of 4.
size_t XxteaPaddedSize(size_t length);
// Copies `length` bytes (at least 8) to `destination`, zero-pads them to
// XxteaPaddedSize(length) and enciphers them there; false when the length is
// under 8 or the capacity is too small. Source and destination may be the
// same buffer.
bool XxteaEncrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]);
// Deciphers `length` bytes (a non-zero multiple of 4, at least 8) into
// `destination`; false on a bad length or a too small capacity.
bool XxteaDecrypt(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
                  const uint32_t key[4]);

}  // namespace kqwebtools
