// Masking of secrets in texts that reach a log or a trace: the value of every
// query, form or JSON member whose name holds "password", "token", "secret",
// "transfer_code", "federation_credentials" or "anon_credentials"
// (access_token, old_password ...), of the device identifiers (see
// IsDeviceIdName), of a "username" that names the device account
// ("iphone:..."), and the values of the Authorization, Cookie and
// Set-Cookie headers.
#pragma once

#include <string>

namespace kqwebtools {

inline constexpr const char* kMaskedValue = "***";

// True when a member or header of that name carries a secret.
bool IsSecretName(const std::string& name);
// True for the members that identify the device ("mac", "idfa", "idfv",
// "device_id", "gdid", "hardware_id", "cdid", names compared case-blind):
// logs never show them either.
bool IsDeviceIdName(const std::string& name);
// The text (a URL, a form body or JSON) with every secret value replaced by
// "***"; the rest is kept byte for byte.
std::string MaskSecrets(const std::string& text);
// The header's value, or "***" when the header carries a secret.
std::string MaskHeaderValue(const std::string& name, const std::string& value);

}  // namespace kqwebtools
