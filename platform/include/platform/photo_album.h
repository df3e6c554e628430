// The device's photo album. This machine has none, so the stand-in copies
// each image into the sandbox's "album" folder (created on first use) and
// keeps a record of the calls for the tests and the demo.
#pragma once

#include <string>
#include <vector>

namespace platform {

// <root>/album, without a trailing slash.
std::string PhotoAlbumPath();
// Copies the image file into the album under its own file name; false (with
// nothing recorded) when the file cannot be read or the copy fails.
bool SaveImageToPhotoAlbum(const std::string& imagePath);
// The source paths of the images saved so far, oldest first.
std::vector<std::string> PhotoAlbumCalls();
void ClearPhotoAlbumCalls();

}  // namespace platform
