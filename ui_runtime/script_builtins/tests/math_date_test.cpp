/*
 * Calls the script Math and Date objects through the fixture's helpers and compares the results
 * with fixed numbers, with the runtime's own random generator and clock, and with the C library's
 * calendar. The Math tests look the object up as a global and call its members by name; the Date
 * tests create an object and query it through its getters. The random test draws from the same
 * generator as the code under test, so it has to rewind that generator before comparing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/script/random_clock.h"

namespace swf {
namespace {

using MathTest = BuiltinsTest;
using DateTest = BuiltinsTest;

TEST_F(MathTest, FunctionsAndConstants) {
    const ASValue math = globalMember("Math");
    ASSERT_TRUE(math.isObject() && math.getObject());
    struct Case {
        const char* name;
        std::vector<ASValue> args;
        double expected;
    };
    // max and min behave like a single comparison that falls back to the second operand: a
    // comparison with NaN is false, so max(NaN, 1) gives 1 and max(1, NaN) gives NaN. A third
    // argument is ignored, and one argument alone gives NaN. Halves round upwards, so -2.5 becomes
    // -2.
    const Case cases[] = {
        {"round", {num(2.5)}, 3},
        {"round", {num(-2.5)}, -2},
        {"round", {num(-0.4)}, 0},
        {"max", {num(NAN), num(1)}, 1},
        {"max", {num(1), num(NAN)}, NAN},
        {"min", {num(NAN), num(1)}, 1},
        {"min", {num(1), num(NAN)}, NAN},
        {"max", {num(1), num(2), num(3)}, 2},
        {"min", {str("4"), num(9)}, 4},
        {"max", {num(1)}, NAN},
        {"atan2", {num(1), num(0)}, M_PI / 2},
        {"pow", {num(2), num(10)}, 1024},
        {"sqrt", {num(-1)}, NAN},
        {"log", {num(0)}, -INFINITY},
        {"abs", {num(-3)}, 3},
        {"abs", {}, NAN},
        {"floor", {num(-1.5)}, -2},
        {"ceil", {num(-1.5)}, -1},
        {"exp", {num(0)}, 1},
        {"cos", {num(0)}, 1},
        {"sin", {num(0)}, 0},
        {"tan", {num(0)}, 0},
        {"acos", {num(1)}, 0},
        {"asin", {num(0)}, 0},
        {"atan", {num(0)}, 0},
    };
    for (const Case& c : cases) {
        const ASValue result = callMember(math, c.name, c.args);
        ASSERT_TRUE(result.isNumber()) << c.name;
        // NaN equals nothing, itself included, so it needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(result.getNumber())) << c.name;
        } else {
            EXPECT_EQ(result.getNumber(), c.expected) << c.name;
        }
    }
    // Stored in lower case, found in any case; all hidden from enumeration.
    const struct {
        const char* name;
        double value;
    } constants[] = {{"PI", 3.141592653589793},       {"e", 2.718281828459045},
                     {"LN2", 0.6931471805599453},     {"Log2E", 1.4426950408889634},
                     {"LN10", 2.302585092994046},     {"LOG10E", 0.4342944819032518},
                     {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
    for (const auto& c : constants) {
        ASValue v;
        ASSERT_TRUE(math.getObject()->getMember(-1, c.name, v)) << c.name;
        EXPECT_EQ(v.getNumber(), c.value) << c.name;
    }
    // The 17 functions named in the table above, random and the 8 constants make 26, so an added
    // or lost member shows here.
    EXPECT_EQ(math.getObject()->memberCount(), 26);
}

TEST_F(MathTest, RandomDividesTheRuntimeGeneratorBy2To32Minus1) {
    const ASValue math = globalMember("math");
    resetRandom();
    const uint32_t first = nextRandom();
    const uint32_t second = nextRandom();
    // Rewinding replays the two values just drawn, so each script call must consume exactly one of
    // them.
    resetRandom();
    EXPECT_EQ(callMember(math, "random", {}).getNumber(), first / 4294967295.0);
    EXPECT_EQ(callMember(math, "random", {}).getNumber(), second / 4294967295.0);
    for (int i = 0; i < 1000; ++i) {
        const double v = callMember(math, "random", {}).getNumber();
        ASSERT_GE(v, 0);
        // 1 itself is allowed: the largest 32-bit value, 4294967295, divided by the same number is
        // exactly 1.
        ASSERT_LE(v, 1);
    }
}

TEST_F(DateTest, GettersReportTheSecondItWasMadeInLocalTime) {
    // The clock is read on both sides of the call, so a second that ticks over in between cannot
    // fail the test.
    const int64_t before = currentTime();
    const ASValue date = callGlobal("Date", {});
    const int64_t after = currentTime();
    ASSERT_TRUE(date.isObject() && date.getObject() && date.getObject()->is(35));
    EXPECT_TRUE(ui.host.lines.empty());

    const double time = callMember(date, "getTime", {}).getNumber();
    EXPECT_EQ(std::fmod(time, 1000), 0);
    ASSERT_GE(time / 1000, before);
    ASSERT_LE(time / 1000, after);
    // Compared with the C library's own breakdown of the same second.
    const std::time_t seconds = static_cast<std::time_t>(time / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900, so 2024 is held as 124: getYear gives that number as it is and
    // getFullYear adds 1900. Months run from 0.
    const struct {
        const char* getter;
        int expected;
    } fields[] = {
        {"getDate", local.tm_mday},
        {"getDay", local.tm_wday},
        {"getFullYear", local.tm_year + 1900},
        {"getYear", local.tm_year},
        {"getHours", local.tm_hour},
        {"getMinutes", local.tm_min},
        {"getSeconds", local.tm_sec},
        {"getMonth", local.tm_mon},
        {"getMilliseconds", 0},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(callMember(date, f.getter, {}).getNumber(), f.expected) << f.getter;
    }

    // A getter on anything but a Date leaves the result undefined.
    ASValue getter;
    ASSERT_TRUE(date.getObject()->getMember(-1, "getYear", getter));
    EXPECT_TRUE(call(getter, makeArray({}), {}).isUndefined());
}

TEST_F(DateTest, ArgumentsAreLoggedOnceAndIgnored) {
    const ASValue date = callGlobal("Date", {num(2015), num(11), num(31)});
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0], "1:Additional parameters are not supported yet\n");
    const double year = callMember(date, "getFullYear", {}).getNumber();
    EXPECT_EQ(callMember(date, "getYear", {}).getNumber(), year - 1900);
    // The 2015 passed above would fail here if it were used.
    EXPECT_GE(year, 2024);
}

}  // namespace
}  // namespace swf
