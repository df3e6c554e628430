// Checksum manifests: which data files are verified when they are opened, and
// their expected CRC-32. A manifest M comes with two plain lists on the
// device's storage, M + ".crc" (the files to verify) and M + ".dyn.crc" (the
// files the program writes itself, with their current checksums); M itself is
// scrambled with a caller's key and ends in a fixed marker. Loading fills the
// framework's checksum registry.
#pragma once

#include <cstdint>

#include "vertix/io/read_file.h"

namespace vertix::io {

// Opens the manifest by name; the engine file system passes its own open, so
// that a manifest may lie in a mounted archive.
using ManifestOpener = Ref<IReadFile> (*)(const char* name, void* context);

// Loads M + ".crc" (names to verify) and M + ".dyn.crc" (dynamic files with
// their checksums) from the device's storage into the registry. Missing lists
// register nothing.
void loadChecksumLists(const char* name);

// Loads the two lists, then reads the manifest through `open` (a disk read
// file when null) and applies it. True when the manifest was read and its end
// marker matched, also with no records. The caller holds the file system's
// lock for writing.
bool loadChecksumManifest(const char* name, int32_t key, ManifestOpener open = nullptr,
                          void* context = nullptr);

// Unscrambles the whole content of `manifest` with `key` and sets the checksum
// of every record's file in the registry. False for a null or unreadable
// file, one shorter than the end marker, or a marker that does not match.
bool applyChecksumManifest(IReadFile* manifest, int32_t key);

}  // namespace vertix::io
