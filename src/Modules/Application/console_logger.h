// The engine's logger in the game: every engine message goes to the
// framework's console (and with it to the log file) as one line with the
// message's level. The application object installs it before it creates the
// engine device and removes it after the device is gone.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "vertix/logger.h"

class CConsoleLogger final : public vertix::ILogger {
public:
    int32_t getLogLevel() const override { return mLevel.load(std::memory_order_relaxed); }
    void setLogLevel(int32_t level) override { mLevel.store(level, std::memory_order_relaxed); }
    void log(const char* text, int32_t level) override;
    void log(const char* text, const char* hint, int32_t level) override;
    void log(const wchar_t* text, int32_t level) override;
    void log(const wchar_t* text, const wchar_t* hint, int32_t level) override;
    void logf(int32_t level, const char* format, va_list args) override;

    // The line a message of the level becomes: "[vertix] " and, for warnings
    // and errors, the level's name before the text.
    static std::string FormatLine(int32_t level, const std::string& text);

private:
    void write(int32_t level, const std::string& text);

    std::atomic<int32_t> mLevel{vertix::ELL_INFORMATION};
};
