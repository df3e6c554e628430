/*
 * Prints log messages to stderr as single lines prefixed with the program name, dropping those
 * below the lowest level.
 */
#include "vertix/stderr_logger.h"

#include <cstdio>

namespace vertix {

void CStderrLogger::log(const char* text, int32_t level) {
    print(text, nullptr, level);
}

void CStderrLogger::log(const char* text, const char* hint, int32_t level) {
    print(text, hint, level);
}

void CStderrLogger::logf(int32_t level, const char* format, va_list args) {
    char line[1024];
    // Text beyond 1023 characters is cut and still terminated. Formatting comes first; the level
    // is tested in print.
    std::vsnprintf(line, sizeof line, format, args);
    print(line, nullptr, level);
}

void CStderrLogger::print(const char* text, const char* hint, int32_t level) const {
    if (level < lowestLevel_) {
        return;
    }
    std::fprintf(stderr, "%s: %s%s%s\n", program_, text, hint ? " " : "", hint ? hint : "");
}

}  // namespace vertix
