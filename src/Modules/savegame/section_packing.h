// How save sections leave the game: a section's raw bytes are packed into a
// text (deflated, protected by a CRC-32, enciphered with XXTEA under a key
// built from the trailer, closed by the trailer and base64-encoded), and the
// document of a section with a file of its own is stored in "ud_<name>.sav"
// under a position-dependent byte mask.
//
// Packed bytes before base64 (little-endian): E enciphered bytes (deflate
// stream, CRC-32 of the raw bytes, zero fill), then R (raw byte count), P
// (deflate length + 4), E (P rounded up to a multiple of 4) and T (write
// time in seconds), each an int32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 16-byte device identity that binds a device-bound section's packed
// text to this device. Until one is set, device-bound packing fails.
void SetSaveDeviceIdentity(const uint8_t identity[16]);
void ClearSaveDeviceIdentity();

// Appends the packed text of `length` raw bytes to `out` (passed empty),
// written at `time` seconds since 1970. False, with `out` unchanged, on a
// deflate or cipher error, a negative length, or a device-bound section
// without a device identity.
bool PackSectionBytes(const uint8_t* raw, int32_t length, bool deviceBound, std::string& out,
                      int64_t time);
// The same at the system clock's time.
bool PackSectionBytes(const uint8_t* raw, int32_t length, bool deviceBound, std::string& out);

// The most any section's raw bytes may be, unless the section names less:
// ours write kilobytes, and this leaves them a thousandfold.
inline constexpr int32_t kMaxSectionBytes = 4 << 20;

// The most a save file may be on the disk: a document of every section at
// its largest, masked twice. A larger file is no save of ours.
inline constexpr int64_t kMaxSaveFileBytes = int64_t{64} << 20;

// 0 with the raw bytes in `bytes`, or -1 with `bytes` empty: a text that is
// not base64 or decodes to 19 bytes or fewer, a trailer that does not fit
// the data (E not the bytes before it, P outside 4..E, R negative or more
// than a deflate stream of P - 4 bytes can hold), a cipher, inflate or
// CRC-32 failure. A device-bound text packed on another device fails, and
// so does one whose trailer claims more than `maxBytes` (the section's own
// largest), refused before anything is allocated for it: a server's copy of
// a section decides that count.
int32_t UnpackSectionBytes(const std::string& text, bool deviceBound, std::vector<uint8_t>& bytes,
                           int32_t maxBytes = kMaxSectionBytes);

// The cipher step alone: enciphers (or deciphers) the `size` bytes of a
// packed block in place under the key of the trailer (r, p, t). `size` is a
// multiple of 4 of at least 8; false otherwise, or for a device-bound block
// without a device identity. For tools that write packed texts of their own.
bool CipherPackedBlock(uint8_t* block, size_t size, int32_t r, int32_t p, uint32_t t,
                       bool deviceBound, bool encipher);

// CRC-32 as zlib and PNG compute it; 0 for a length of 0 or less.
int32_t SaveCrc32(const uint8_t* bytes, int32_t length);

// "<folder>/ud_<name>.sav".
std::string SaveFilePath(const std::string& folder, const std::string& name);

// Writes the masked document text to a temporary file beside `path`, flushes
// it to the disk and renames it over `path`, so that a failed write never
// destroys the previous file. False (the old file untouched, no temporary
// left) on any error, with the reason in `error` when given.
bool WriteSaveFile(const std::string& path, const std::string& text, std::string* error = nullptr);

// False when the file cannot be opened. A length word that unmasks to a
// negative count or to more bytes than the file holds reads as an empty
// text, and so does a file larger than kMaxSaveFileBytes (with a line; it
// is not read): the caller sets it aside as damaged rather than writing
// over it. The second copy after the text is never read.
bool ReadSaveFile(const std::string& path, std::string& text);
// The same over the bytes of a save file.
void ParseSaveFileBytes(const uint8_t* data, size_t size, std::string& text);
// The bytes WriteSaveFile stores for a text.
std::vector<uint8_t> BuildSaveFileBytes(const std::string& text);
