/*
 * Decides whether a PNG can be written at a path, writes the drawable's last captured picture
 * there, and scales single frames into one side-by-side strip. Errors travel as text: an empty
 * string means success, and the write passes on the path check's words when that check refuses.
 * The strip's state lives in the caller's image between calls, and an empty image means that the
 * next usable frame sets the size.
 */
#include "screenshot.h"

#include <GLES2/gl2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/gl_context.h"
#include "platform/image.h"

namespace veld2 {

std::string CheckScreenshotPath(std::string* path) {
    if (path->empty()) {
        return "no file name";
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    if (error) {
        return error.message();
    }
    *path = absolute.string();
    // A trailing separator, as in shots/, leaves no last part, so this refuses it even when no
    // such folder exists yet.
    if (!absolute.has_filename()) {
        return "names a folder, not a file";
    }
    const std::string folder = absolute.parent_path().string();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return "folder \"" + folder + "\": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "\"" + folder + "\" is not a folder";
    }
    // The PNG is written under a temporary name beside the file and then
    // renamed, so the folder itself must be writable.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "folder \"" + folder + "\": " + std::strerror(errno);
    }
    // A failing stat is fine here: the file need not exist yet, and an existing plain file is
    // accepted too.
    if (::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return std::strerror(EISDIR);
    }
    return {};
}

std::string WriteScreenshot(const platform::Drawable& drawable, const std::string& path) {
    if (drawable.LastCapture().Empty()) {
        if (!drawable.HasStorage()) {
            GLint largest = 0;
            glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
            return "the screen of " + std::to_string(drawable.PixelWidth()) + "x" +
                   std::to_string(drawable.PixelHeight()) +
                   " pixels got no colour buffer (OpenGL ES allows at most " +
                   std::to_string(largest) + " pixels a side here)";
        }
        return "no frame was presented to capture";
    }
    // The folder may have gone during the run.
    std::string checked = path;
    if (std::string why = CheckScreenshotPath(&checked); !why.empty()) {
        return why;
    }
    // The drawable is const, so the alpha is changed on a copy and its capture stays as it was.
    platform::Image picture = drawable.LastCapture();
    platform::MakeOpaque(picture);
    if (!platform::WritePng(path, picture)) {
        return "the PNG could not be written";
    }
    return {};
}

void AddStripFrame(const platform::Image& frame, size_t slot, size_t count,
                   platform::Image& strip) {
    // A count of 0 ends here too, as no slot is below it, so the division by count further down
    // never sees zero.
    if (frame.Empty() || slot >= count ||
        frame.rgba.size() < size_t(frame.width) * size_t(frame.height) * 4) {
        return;
    }
    if (strip.Empty()) {
        // Four slots for a 1001x600 frame give 4 * 500 = 2000 by 300 pixels. The product is 64-bit
        // so that the limit below is tested before it is narrowed to int.
        const int64_t width = int64_t(std::max(frame.width / 2, 1)) * int64_t(count);
        const int64_t height = std::max(frame.height / 2, 1);
        // A strip wider than a PNG reader takes is not made.
        if (width > 65535) {
            return;
        }
        strip.width = int(width);
        strip.height = int(height);
        strip.rgba.assign(size_t(width) * size_t(height) * 4, 0);
        platform::MakeOpaque(strip);
    }
    const int64_t slotWidth = strip.width / int64_t(count);
    for (int64_t y = 0; y < strip.height; ++y) {
        // The nearest source row is taken without blending: with 600 rows into 300, row 299 reads
        // row 598.
        const int64_t sy = std::min<int64_t>(y * frame.height / strip.height, frame.height - 1);
        for (int64_t x = 0; x < slotWidth; ++x) {
            const int64_t sx = std::min<int64_t>(x * frame.width / slotWidth, frame.width - 1);
            const uint8_t* from = &frame.rgba[size_t((sy * frame.width + sx) * 4)];
            uint8_t* to =
                &strip.rgba[size_t((y * strip.width + int64_t(slot) * slotWidth + x) * 4)];
            std::copy(from, from + 3, to);
            to[3] = 255;
        }
    }
}

}  // namespace veld2
