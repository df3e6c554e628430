// A test logger that keeps every line it is given, with its level. Engine
// threads log while tests read, so every access takes the lock. A line logged
// with a hint reads "text hint", as a console would show it.
#pragma once

#include <cstdarg>
#include <cstdint>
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
    void log(const char* text, int32_t l) override { add(text ? text : "", l); }
    void log(const char* text, const char* hint, int32_t l) override {
        std::string line = text ? text : "";
        if (hint && *hint) {
            line += std::string(" ") + hint;
        }
        add(line, l);
    }
    void log(const wchar_t*, int32_t) override {}
    void log(const wchar_t*, const wchar_t*, int32_t) override {}
    void logf(int32_t l, const char* format, va_list args) override {
        va_list sizing;
        va_copy(sizing, args);
        int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        std::string line(length > 0 ? size_t(length) : 0, '\0');
        if (length > 0) {
            std::vsnprintf(line.data(), line.size() + 1, format, args);
        }
        add(line, l);
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex);
        return captured;
    }
    // The level of each line, in the order of lines().
    std::vector<int32_t> levels() {
        std::lock_guard<std::mutex> guard(mutex);
        return capturedLevels;
    }
    // The lines logged at one level.
    std::vector<std::string> linesAt(int32_t l) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> found;
        for (size_t i = 0; i < captured.size(); ++i) {
            if (capturedLevels[i] == l) {
                found.push_back(captured[i]);
            }
        }
        return found;
    }
    // Every line, each ending in a newline: for failure messages.
    std::string all() {
        std::lock_guard<std::mutex> guard(mutex);
        std::string text;
        for (const std::string& line : captured) {
            text += line + "\n";
        }
        return text;
    }
    // Number of lines that contain the text.
    int32_t count(const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex);
        int32_t n = 0;
        for (const std::string& line : captured) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // Number of lines that are exactly the line.
    int32_t countLine(const std::string& whole) {
        std::lock_guard<std::mutex> guard(mutex);
        int32_t n = 0;
        for (const std::string& line : captured) {
            n += line == whole ? 1 : 0;
        }
        return n;
    }
    // Whether some line contains the text.
    bool saw(const std::string& text) { return count(text) > 0; }
    // Whether some line is exactly the line.
    bool sawLine(const std::string& whole) { return countLine(whole) > 0; }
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
    int32_t level = 0;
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
