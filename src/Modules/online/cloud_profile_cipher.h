// The cipher of the cloud profile the game keeps on its lobby game server:
// the profile document is enciphered with a key made from the access token
// and a time stamp and signed with the digest of its plain text. The format
// is the server's, so its weaknesses (a digest of the plain text, ECB
// blocks, a key known to whoever holds the token) are kept as they are.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Results: 0, -1 the block cipher refused, -2 the encoding refused
// (enciphering) or the signature differs (deciphering), -3 not a JSON
// document.

// The three key-derivation constants the lobby game server shares. They
// come from the settings online.profileKeyC1 to C3 (decimal or 0x hex,
// 32 bits; placeholders by default) and are never written to a log.
struct CloudProfileKeys {
    uint32_t c1;
    uint32_t c2;
    uint32_t c3;
};
CloudProfileKeys ReadCloudProfileKeys();

// The 128-bit key of one call: the MD5 text of the key text read as eight
// little-endian words, mixed with the time stamp and the constants.
void DeriveCloudProfileKey(const std::string& keyText, int32_t timeStamp,
                           const CloudProfileKeys& constants, uint32_t key[4]);

// The document written compactly with a line feed, enciphered into
// URL-safe base64 and signed (upper-case SHA-256 of that text). On failure
// both outputs are empty.
int32_t EncipherCloudProfile(const std::string& keyText, int32_t timeStamp,
                             const Json::Value& document, std::string* signature,
                             std::string* enciphered);
// The reverse; `document` is written only on success.
int32_t DecipherCloudProfile(const std::string& keyText, int32_t timeStamp,
                             const std::string& enciphered, const std::string& signature,
                             Json::Value* document);

// A profile whose sealed text would not leave room in one lobby frame for
// the rest of its request, or for the server's own members in the reply that
// serves it back, travels packed: the document becomes the one member
// "_packed", its compact text deflated (zlib) and written in URL-safe
// base64. Still a JSON document, so the server keeps it as it keeps any.
// Nothing of the document is left out: what the profile carries (the
// credited transaction ids among it) comes back whole.
inline constexpr const char* kPackedProfileMember = "_packed";
// {"_packed": text}; false when deflating fails.
bool PackCloudProfile(const Json::Value& document, Json::Value* packed);
// A document holding "_packed" becomes the packed document, the members
// beside "_packed" (merged into the server's copy after it) winning over
// the packed ones. 0 (also for a document that is not packed), -4 when the
// packed text is damaged or inflates past 1 MiB; `document` is then left
// as it was.
int32_t UnpackCloudProfile(Json::Value* document);
