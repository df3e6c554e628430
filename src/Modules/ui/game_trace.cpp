/*
 * Formats each printf-style trace line into a 256-byte stack buffer, so longer lines are cut at
 * 255 characters, and hands it to the one process-wide sink.
 */
#include "game_trace.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

GameTraceSink gGameTraceSink;

}  // namespace

void SetGameTraceSink(GameTraceSink sink) {
    gGameTraceSink = std::move(sink);
}

bool GameTraceOn() {
    return static_cast<bool>(gGameTraceSink);
}

void GameTrace(const char* format, ...) {
    if (!gGameTraceSink) {
        return;
    }
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gGameTraceSink(line);
}
