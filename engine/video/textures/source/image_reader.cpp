/*
 * Reports why an image is refused and returns false, so that a reader can log and fail in one
 * return statement.
 */
#include "vertix/video/image_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "vertix/logger.h"

namespace vertix::video {

bool refuseImage(io::IReadFile* file, const char* format, ...) {
    // A longer message is cut to fit, with its terminating zero.
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    logf(ELL_ERROR, "loading %s: %s", file ? file->getFileName() : "", reason);
    return false;
}

bool refuseLowResMipmap(io::IReadFile* file, const char* formatName) {
    return refuseImage(file, "%s Format does not support loading of low res mipmap", formatName);
}

bool textureFitsSingleLevel(io::IReadFile* file, const ITexture* texture, uint32_t width,
                            uint32_t height, const char* formatName) {
    // Without a texture, or with one that has no state, the answer is false and nothing is logged.
    if (texture == nullptr || !texture->hasState()) {
        return false;
    }
    // A depth of 0 counts as 1.
    if (texture->getWidth() != width || texture->getHeight() != height ||
        std::max(texture->getDepth(), 1u) != 1) {
        return refuseLowResMipmap(file, formatName);
    }
    return true;
}

}  // namespace vertix::video
