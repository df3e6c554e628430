// Feeds arbitrary bytes, up to the package cap and beyond, as a downloaded
// asset package: it unpacks whole into its folder or leaves nothing, and no
// file lands outside the folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "PopUpsLib/internal/AssetPackage.h"

namespace {

std::string PackageRoot() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/popup_package_fuzz";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = PackageRoot();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    std::filesystem::create_directories(root + "/work", error);
    std::string why;
    const bool installed = popups::InstallAssetPackage(
        std::string_view(reinterpret_cast<const char*>(data), size), root + "/work/", "asset", why);
    if (installed != std::filesystem::exists(root + "/work/asset/index.html", error))
        std::abort();
    // Nothing beside the asset's folder: no partial copy, no escaped entry.
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.path().filename() != "work")
            std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(root + "/work", error)) {
        if (entry.path().filename() != "asset")
            std::abort();
    }
    std::filesystem::remove_all(root, error);
    return 0;
}
