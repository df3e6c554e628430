// The online client's shared small pieces: its plain log channel, the key
// names every request and answer shares, credential names and time helpers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// One line on standard output per call, dropped when its level is above the
// client's maximum. There is no lock: lines from two threads may interleave.
// A program may take the lines instead (SetLineSink).
class NimbraLog {
public:
    // Prints "[NIMBRA_<level name>] " and the formatted message, then a newline.
    NimbraLog(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Receives each line that passes the level, whole and without its
    // newline, in place of standard output; null restores the output. Called
    // on the thread that logs.
    using LineSink = void (*)(uint32_t level, const char* line);
    static void SetLineSink(LineSink sink);

    static void SetLevel(uint32_t level);
    static uint32_t GetLevel();
    static void SetIndentation(uint32_t tabs);
    // Level 0 has an empty name; anything above 5 prints as "VERBOSE".
    static const char* LevelName(uint32_t level);
};

// The credential name of an account type as URLs and JSON carry it; "" for an
// account type outside 0-21. The device's anonymous account (20) is "iphone".
std::string CredentialTypeToString(int32_t accountType);

// Replaces *out with "%Y-%m-%d %H:%M:%SZ" of the UTC time; unchanged when the
// time cannot be formatted.
void FormatUtcTimestamp(time_t seconds, std::string* out);

// Wall-clock milliseconds since 1970, from the client's wall clock.
int64_t GetTimeMilliseconds();
