// Writers of the engine's archive formats: PAK archives, zip archives (plain
// or masked, stored or deflated entries) and checksum manifests with their
// ".crc" and ".dyn.crc" lists. Tests build their fixtures with these, and the
// packer program builds the demo content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct ArchiveEntry {
    // Names use '/' between folders; a zip folder entry ends in '/' and has no data.
    std::string name;
    std::vector<uint8_t> data;
    // Zip only: deflate the data rather than store it.
    bool deflate = false;
};

// Builds a PAK archive: the header, the entries' data in order, then the
// directory. False (with `error` filled) when a name does not fit its 56 bytes
// or the archive would not fit the format's 32-bit offsets.
bool buildPak(const std::vector<ArchiveEntry>& entries, std::vector<uint8_t>& out,
              std::string* error = nullptr);

struct ZipOptions {
    // Masked headers, names and small entries, as the engine's masked variant.
    bool masked = false;
    // Writes sizes and CRC-32 after each entry's data (general-purpose bit 3),
    // as streaming zip writers do.
    bool dataDescriptors = false;
};

// Builds a zip archive without an archive comment. False (with `error`) when
// an entry can't be deflated or the archive exceeds the format's limits.
bool buildZip(const std::vector<ArchiveEntry>& entries, const ZipOptions& options,
              std::vector<uint8_t>& out, std::string* error = nullptr);

// The CRC-32 of a file's whole content as the checksum registry stores it.
int32_t fileChecksum(const void* data, size_t size);

struct ManifestRecord {
    // The name exactly as a file stream is later asked to open it.
    std::string name;
    int32_t checksum = 0;
};

// The scrambled manifest: one "tag name checksum" record per line, then the end
// marker, scrambled with `key`.
std::vector<uint8_t> buildManifest(const std::vector<ManifestRecord>& records, int32_t key,
                                   const std::string& tag = "crc");
// The ".crc" list: one name per line.
std::string buildCrcList(const std::vector<std::string>& names);
// The ".dyn.crc" list: "name checksum" per line.
std::string buildDynamicCrcList(const std::vector<ManifestRecord>& records);

// Whole-file helpers for the tools and tests.
bool writeBytes(const std::string& path, const void* data, size_t size);
bool readBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace kqtools
