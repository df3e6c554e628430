#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "capturing_logger.h"

// The hook as the program's Boost sees it (declared by Boost only where
// exceptions are off, which tests are not).
namespace boost {
[[noreturn]] void throw_exception(const std::exception& e);
}

namespace {

// Prints each line to stderr, where the death test reads it.
class StderrLogger : public vertix::test::CapturingLogger {
public:
    void log(const char* text, int32_t level) override {
        std::fprintf(stderr, "[%s at level %d]\n", text, level);
    }
};

TEST(BoostThrowHookDeathTest, LogsExceptionAsAWarningAndStops) {
    EXPECT_DEATH(
        {
            StderrLogger logger;
            vertix::setLogger(&logger);
            boost::throw_exception(std::runtime_error("bad cast"));
        },
        "\\[Exception at level 2\\]");
}

}  // namespace
