// A logger for the command-line tools: each message at or above its level as
// one line "PROGRAM: text[ hint]" on the standard error, where a user and the
// program tests read why a file was refused. Wide texts are dropped. Counted
// like every engine object; the tool that installs it keeps it alive.
#pragma once

#include "vertix/logger.h"

namespace vertix {

class CStderrLogger final : public ILogger {
public:
    // `program` must outlive the logger (a literal).
    CStderrLogger(const char* program, int32_t lowestLevel)
        : program_(program), lowestLevel_(lowestLevel) {}

    int32_t getLogLevel() const override { return lowestLevel_; }
    // The level is the tool's choice, fixed when it is made.
    void setLogLevel(int32_t) override {}
    void log(const char* text, int32_t level) override;
    void log(const char* text, const char* hint, int32_t level) override;
    void log(const wchar_t*, int32_t) override {}
    void log(const wchar_t*, const wchar_t*, int32_t) override {}
    void logf(int32_t level, const char* format, va_list args) override;

private:
    void print(const char* text, const char* hint, int32_t level) const;

    const char* program_;
    int32_t lowestLevel_;
};

}  // namespace vertix
