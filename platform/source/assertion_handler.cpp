#include "platform/assertion_handler.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

struct AssertionLog {
    std::mutex mutex;
    std::vector<std::string> texts;
};

AssertionLog& AssertionLogOf() {
    static auto* log = new AssertionLog();
    return *log;
}

}  // namespace

void ReportAssertion(const std::string& text) {
    std::fprintf(stderr, "[platform] assertion: %s\n", text.c_str());
    AssertionLog& log = AssertionLogOf();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.texts.push_back(text);
}

void ReportAssertion(const char* function, const char* file, int line, const char* condition) {
    ReportAssertion(std::string(function) + " " + file + ":" + std::to_string(line) + " " +
                    condition);
}

std::vector<std::string> RecordedAssertions() {
    AssertionLog& log = AssertionLogOf();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.texts;
}

void ClearRecordedAssertions() {
    AssertionLog& log = AssertionLogOf();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.texts.clear();
}

}  // namespace platform
