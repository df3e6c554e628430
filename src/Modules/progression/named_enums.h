// The game's named integer constants: enumerations of (value name, value)
// pairs read once at start-up from "Constants.bin", looked up both ways
// afterwards. The tables are process-wide and read-only once loaded (main
// thread at start-up, any reader after).
//
// "Constants.bin", little-endian, texts as an int32 byte length and bytes:
//   int32 enumeration count (0 or less: none)
//   per enumeration: name, int32 value count, per value: name, int32 value
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixed_string128.h"

namespace vertix::io {
class CFileSystem;
}

class MemStream;

// Reads the file through the file system into both tables, merging into what
// is loaded. A file that cannot be opened or ends early keeps every pair read
// before the damage and answers false (with a message naming the file).
bool LoadNamedEnums(vertix::io::CFileSystem* fileSystem, const char* fileName);
// The same over a stream; `name` is for the message.
bool LoadNamedEnums(MemStream& stream, const char* name);
// The value of the name in the enumeration, or -1 when either is missing
// (logged once per missing pair).
int32_t GetEnumValue(const FixedString128& enumeration, const FixedString128& valueName);
int32_t GetEnumValue(const char* enumeration, const char* valueName);
// The name of the value in the enumeration, or the empty name when missing
// (logged once per missing pair).
FixedString128 GetEnumValueName(const FixedString128& enumeration, int32_t value);
FixedString128 GetEnumValueName(const char* enumeration, int32_t value);
// The values present in the enumeration strictly between `low` and `high`,
// in increasing order (none when the enumeration is missing); a wide range
// costs only the values it holds.
std::vector<int32_t> GetEnumValuesBetween(const char* enumeration, int32_t low, int32_t high);
// Empties both tables (shutdown).
void ClearNamedEnums();
// The number of enumerations loaded (tests).
size_t NamedEnumCount();
