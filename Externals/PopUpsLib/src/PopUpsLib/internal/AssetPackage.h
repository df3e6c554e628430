// A downloaded pop-up asset: a zip holding "index.html", "config.json" and
// the files the page uses. It is unpacked into a temporary folder beside the
// asset's and renamed into place, so the library never sees half an asset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace popups {

// Caps on what one package may hold once unpacked.
inline constexpr uint64_t kMaxPackageBytes = 16u << 20;
inline constexpr uint64_t kMaxPackageEntries = 4096;

// An asset id that names one folder: not empty, no "/", "\", NUL or "..",
// and not "." itself.
bool IsPlainAssetId(std::string_view id);
// A zip entry name that stays inside its folder: relative, no "..", no "\"
// or NUL, no empty piece but a trailing "/" for a folder.
bool IsSafeEntryName(std::string_view name);

// Checks the package and writes its files under `folder` (which must not
// exist yet). False with `error` saying why; nothing is left behind then.
bool UnpackAssetPackage(std::string_view bytes, const std::string& folder, std::string& error);
// Unpacks into `<workDirectory><id>.part` and renames it to
// `<workDirectory><id>`, replacing an older copy.
bool InstallAssetPackage(std::string_view bytes, const std::string& workDirectory,
                         const std::string& id, std::string& error);

}  // namespace popups
