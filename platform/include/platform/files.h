// Whole-file writes that a crash cannot leave half done.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk
// and renames it over `path` (its folder made when missing): a crash leaves
// the old file or the new one. False, with the old file kept, on failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace platform
