// Helpers shared by the library's tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kqwebtools/result.h"

namespace kqwebtools_test {

// The folder for the tests' files: TMPDIR when it is set, else /tmp.
inline std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr ? dir : "/tmp";
}

// Polls `done` every millisecond for at most `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (done()) {
            return true;
        }
        kqwebtools::Sleep(1);
    }
    return done();
}

// Collects the library's log lines while it is installed.
class CapturingSink final : public kqwebtools::LogSink {
public:
    CapturingSink() { kqwebtools::SetLogSink(this); }
    ~CapturingSink() override { kqwebtools::SetLogSink(nullptr); }

    void Write(int level, const char* format, va_list arguments) override {
        char line[4096];
        std::vsnprintf(line, sizeof line, format, arguments);
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::to_string(level) + " " + line);
    }

    // The lines that contain `part`, in order.
    std::vector<std::string> Matching(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kqwebtools_test
