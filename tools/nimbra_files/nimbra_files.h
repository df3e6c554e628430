// Writes and describes the device user id's entries in a sandbox: the old
// generation ("HALVORIN_KQUID" in the user defaults and the old keychain
// item), the current one ("KQ_KQUN" and "KQ_PS" in the private keychain, the
// shared keychain and the user defaults) and the id file of an earlier
// build, so that a run can start from any of them. The enciphered entries
// use the client's own functions and key setting ("online.userIdKey").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nimbra_files {

using UserId = std::array<uint8_t, 16>;

// 32 hex digits.
bool ParseId(const std::string& text, UserId& id);
std::string IdText(const UserId& id);

// Where the old entries are written.
enum OldPlaces : int { kOldDefaults = 1, kOldKeychain = 2 };
bool WriteOldEntries(const UserId& id, int places);

enum NewPlaces : int { kNewPrivate = 1, kNewShared = 2, kNewDefaults = 4 };
bool WriteNewEntries(const UserId& id, const std::string& password, int places);

// Library/NimbraDeviceIdentity.dat holding the 16 bytes.
bool WriteAdoptedIdFile(const UserId& id);

// One line per place: what it holds, the ids decoded, passwords only by
// their length and whether they are derived from the id (never the text).
std::string Describe();

}  // namespace nimbra_files
