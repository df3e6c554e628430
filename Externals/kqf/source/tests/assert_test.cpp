/*
 * Checks that a failing KQF_ASSERT evaluates to false, lets the caller carry on, and reports its
 * file, function and condition on stdout, once for one source line however often it fails.
 */
#include "kqf/assert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool CheckPositive(int v) {
    return KQF_ASSERT(v > 0);
}

TEST(Assert, PrintsOncePerSiteAndCarriesOn) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CheckPositive(1));
    EXPECT_FALSE(CheckPositive(-1));
    EXPECT_FALSE(CheckPositive(-2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("assert_test.cpp("), std::string::npos) << out;
    EXPECT_NE(out.find("): CheckPositive - v > 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("v > 0", out.find("v > 0") + 1), std::string::npos) << "printed twice";
}

}  // namespace
