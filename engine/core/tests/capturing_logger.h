// A test logger that keeps every line it is given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "vertix/logger.h"

namespace vertix::test {

class CapturingLogger : public ILogger {
public:
    int32_t getLogLevel() const override { return level; }
    void setLogLevel(int32_t l) override { level = l; }
    void log(const char* text, int32_t l) override { add(text, l); }
    void log(const char* text, const char* hint, int32_t l) override {
        add(std::string(text) + " " + hint, l);
    }
    void log(const wchar_t*, int32_t) override {}
    void log(const wchar_t*, const wchar_t*, int32_t) override {}
    void logf(int32_t l, const char* format, va_list args) override {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        add(line, l);
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex);
        return captured;
    }
    std::vector<int32_t> levels() {
        std::lock_guard<std::mutex> guard(mutex);
        return capturedLevels;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        captured.clear();
        capturedLevels.clear();
    }

private:
    void add(const std::string& line, int32_t l) {
        std::lock_guard<std::mutex> guard(mutex);
        captured.push_back(line);
        capturedLevels.push_back(l);
    }

    std::mutex mutex;
    std::vector<std::string> captured;
    std::vector<int32_t> capturedLevels;
    int32_t level = 1;
};

// Installs a capturing logger for the scope of a test.
class ScopedCapture {
public:
    ScopedCapture() : logger(new CapturingLogger) { setLogger(logger.get()); }
    ~ScopedCapture() { setLogger(nullptr); }
    CapturingLogger* operator->() { return logger.get(); }

private:
    Ref<CapturingLogger> logger;
};

}  // namespace vertix::test
