// The promotion server's cipher: DES in ECB mode with PKCS#7 padding under
// an 8-byte key, and standard base64. The server speaks nothing else, so the
// weak cipher stays; it runs in a library context of its own so that the
// legacy provider it needs is never loaded into the context that TLS uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace promo {

// None for an empty key text or when the cipher fails. The key's first 8
// UTF-8 bytes are used (zero-padded when shorter).
std::optional<std::vector<uint8_t>> EncryptTracking(const std::string& key,
                                                    const std::vector<uint8_t>& data);
std::optional<std::vector<uint8_t>> DecryptTracking(const std::string& key,
                                                    const std::vector<uint8_t>& data);
// RFC 4648 with "=" padding, no line breaks; empty for empty data.
std::string EncodeBase64(const std::vector<uint8_t>& data);

}  // namespace promo
