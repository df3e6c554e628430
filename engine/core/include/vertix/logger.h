// The engine's logging front. One process-wide logger receives every engine
// message; with none installed every call here does nothing. The engine device
// installs and clears the logger; the front neither filters nor formats.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix {

// Log levels: 0 debug, 1 information, 2 warning, 3 error. getLogLevel answers
// 4 when no logger is installed.
enum E_LOG_LEVEL : int32_t { ELL_DEBUG = 0, ELL_INFORMATION = 1, ELL_WARNING = 2, ELL_ERROR = 3 };

// The engine logger: where its output goes and which levels reach it is the
// logger's own business. Counted like every engine object.
class ILogger : public IRefCounted {
public:
    virtual int32_t getLogLevel() const = 0;
    virtual void setLogLevel(int32_t level) = 0;
    virtual void log(const char* text, int32_t level) = 0;
    virtual void log(const char* text, const char* hint, int32_t level) = 0;
    virtual void log(const wchar_t* text, int32_t level) = 0;
    virtual void log(const wchar_t* text, const wchar_t* hint, int32_t level) = 0;
    virtual void logf(int32_t level, const char* format, va_list args) = 0;
};

// The installed logger, or null. Only the engine device (and tests) install one;
// installing takes no reference, the installer keeps the logger alive.
ILogger* getLogger();
void setLogger(ILogger* logger);

void log(const char* text, int32_t level);
void logWithHint(const char* text, const char* hint, int32_t level);
void logf(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInfof(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vlogf(int32_t level, const char* format, va_list args);
void setLogLevel(int32_t level);
int32_t getLogLevel();

// printf-style entry on a given logger (null: nothing happens).
void logv(ILogger* logger, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vertix
