// The layers of "CRMActionData.dat": the styled JSON text padded with zero
// bytes to whole 8-byte blocks, DES in ECB mode under one 8-byte key (odd
// parity set), Base64 without line breaks. A writer in tools/ and the tests
// use these too, so that both ends share one description of the format.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The key when the setting "crm.actionFileKey" does not name one.
inline constexpr char kCrmActionFileDefaultKey[] = "Vd2CrmK8";

// The setting's value cut or zero-padded to the 8 bytes of a DES key.
std::string CrmActionFileKey();

// DES-ECB over whole blocks, no padding; false when the size is no multiple
// of 8 or the cipher is not available.
bool CrmDesEcb(const std::string& key, const uint8_t* bytes, size_t size, bool encrypt,
               std::vector<uint8_t>& out);

// Appends the file text of a document; false for an empty text.
bool EncryptCrmData(const Json::Value& document, std::string& out, const std::string& key);
// The document of a file text: Base64 (up to its first zero byte), then DES,
// then the JSON text up to its first zero byte. The document may be any
// JSON value; callers check for an object.
bool DecryptCrmData(const std::string& text, Json::Value& out, const std::string& key);
// Reads a whole action file: a plain JSON object first, else the enciphered
// form; false unless an object came out.
bool ReadCrmActionText(const std::string& text, Json::Value& out, const std::string& key);
// Parses JSON with comments, a depth cap and no trailing garbage.
bool ParseCrmJson(const char* begin, const char* end, Json::Value& out);
