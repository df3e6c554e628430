/*
 * Formats trace text into a fixed buffer for one replaceable sink; with none set, nothing is
 * formatted.
 */
#include "game_trace.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

GameTraceSink gTraceSink;

}  // namespace

void SetGameTraceSink(GameTraceSink sink) {
    gTraceSink = std::move(sink);
}

bool GameTraceOn() {
    return static_cast<bool>(gTraceSink);
}

void GameTrace(const char* format, ...) {
    if (!gTraceSink) {
        return;
    }
    char line[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminating null.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gTraceSink(line);
}
