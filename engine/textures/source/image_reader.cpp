/*
 * Gives image readers one way to log why a file is refused and return false in the same statement.
 */
#include "vertix/video/image_reader.h"

#include <cstdarg>
#include <cstdio>

#include "vertix/logger.h"

namespace vertix::video {

bool refuseImage(io::IReadFile* file, const char* format, ...) {
    // vsnprintf cuts a longer reason to 511 characters and still ends it with a zero.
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

}  // namespace vertix::video
