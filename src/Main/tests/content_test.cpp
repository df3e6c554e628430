#include "content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturing_logger.h"
#include "vertix/logger.h"

namespace veld2 {
namespace {

// The capture keeps the first error of its scope and passes every message on
// to the logger it found, which is back in place when the scope ends.
TEST(EngineErrorCapture, KeepsTheFirstErrorAndPassesEverythingOn) {
    vertix::Ref<vertix::test::CapturingLogger> console(new vertix::test::CapturingLogger());
    vertix::setLogger(console.get());
    {
        EngineErrorCapture capture;
        vertix::logf(vertix::ELL_WARNING, "a warning %d", 1);
        EXPECT_EQ(capture.FirstError(), "");
        vertix::logf(vertix::ELL_ERROR, "Cannot open file %s", "a.vert");
        {
            EngineErrorCapture inner;  // shares the outer record
            vertix::logWithHint("second", "hint", vertix::ELL_ERROR);
            EXPECT_EQ(inner.FirstError(), "Cannot open file a.vert");
        }
        EXPECT_EQ(capture.FirstError(), "Cannot open file a.vert");
        EXPECT_NE(vertix::getLogger(), console.get());
    }
    EXPECT_EQ(vertix::getLogger(), console.get());
    EXPECT_EQ(console->lines(), (std::vector<std::string>{"a warning 1", "Cannot open file a.vert",
                                                          "second hint"}));
    // A new scope starts with no error.
    {
        EngineErrorCapture capture;
        EXPECT_EQ(capture.FirstError(), "");
    }
    vertix::setLogger(nullptr);
}

}  // namespace
}  // namespace veld2
