// The program's screenshot file: its path is checked before the run, so that
// a typing error does not cost a whole run, and a write that fails says why.
#pragma once

#include <cstddef>
#include <string>

namespace platform {
class Drawable;
struct Image;
}  // namespace platform

namespace veld2 {

// Makes `path` absolute against the current folder (the framework later runs
// in the bundle's folder, and a user means a relative path from where the
// program started) and checks that a PNG can be written there: its folder
// exists, is a folder this user may write in, and the path is no folder. An
// empty text when it can; otherwise why not (no file name, no newline).
std::string CheckScreenshotPath(std::string* path);

// Writes the drawable's last captured picture to `path` (absolute) as a PNG;
// an empty text on success, otherwise why nothing was written. Called with
// the drawable's GL context current: a picture that never had a colour buffer
// is explained by the largest one the context allows.
std::string WriteScreenshot(const platform::Drawable& drawable, const std::string& path);

// Puts `frame` at half size into slot `slot` of a strip of `count` slots
// side by side; the strip takes its size from the first frame it gets. A
// frame of another size than the strip's first is scaled into its slot. The
// strip is opaque, as the screen it shows (platform::MakeOpaque).
void AddStripFrame(const platform::Image& frame, size_t slot, size_t count, platform::Image& strip);

}  // namespace veld2
