/*
 * Stands in for a photo album with a folder under the home path: saving copies the image there and
 * logs the source path, and the log can be read back or cleared.
 */
#include "platform/photo_album.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/bundle.h"

namespace platform {

namespace {

std::mutex g_albumMutex;
std::vector<std::string> g_albumCalls;

}  // namespace

std::string PhotoAlbumPath() {
    const std::string path = HomePath() + "/album";
    std::error_code error;
    // The error is dropped here; if the folder is missing, the copy in SaveImageToPhotoAlbum fails
    // and returns false.
    std::filesystem::create_directories(path, error);
    return path;
}

bool SaveImageToPhotoAlbum(const std::string& imagePath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path source(imagePath);
    if (!fs::is_regular_file(source, error)) {
        return false;
    }
    // Only the file name is kept, so a/x.png and b/x.png share one target and the later save
    // replaces the earlier.
    const fs::path target = fs::path(PhotoAlbumPath()) / source.filename();
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_albumMutex);
    // Reached only after a successful copy, so failed saves are not logged.
    g_albumCalls.push_back(imagePath);
    return true;
}

std::vector<std::string> PhotoAlbumCalls() {
    std::lock_guard<std::mutex> lock(g_albumMutex);
    return g_albumCalls;
}

void ClearPhotoAlbumCalls() {
    std::lock_guard<std::mutex> lock(g_albumMutex);
    g_albumCalls.clear();
}

}  // namespace platform
