// The store's icon files: read whole (one read of the size the file system
// reports, as the hash check wants it) and their digest text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iap {

// The whole file; false when it cannot be opened or sized.
bool ReadIconFile(const std::string& path, std::vector<uint8_t>& out);
// SHA-256 as 64 upper-case hexadecimal digits; empty for no bytes.
std::string IconDigest(const std::vector<uint8_t>& bytes);

}  // namespace iap
