// The running quest's ring course: which ring may be flown now, and when the
// whole course is passed.
#include <gtest/gtest.h>

#include <set>

#include "quest_service.h"

namespace {

// Each row is one call: passed holds the ids the test's predicate answers true for, and name
// serves both as failure text and as the source of the generated test name.
struct RouteCase {
    const char* name;
    std::vector<int32_t> course;
    std::set<int32_t> passed;
    int32_t ring;
    bool current;
};

class RingCourseTest : public ::testing::TestWithParam<RouteCase> {};

// The predicate reads only the row's own set, so no case depends on the test installed through
// SetRingPassedTest.
TEST_P(RingCourseTest, ARingIsCurrentOnceEveryRingBeforeItIsPassed) {
    const RouteCase& c = GetParam();
    QuestState quest;
    quest.ringCourse = c.course;
    const auto passed = [&c](int32_t id) { return c.passed.count(id) != 0; };
    EXPECT_EQ(quest.IsCurrentRouteObject(c.ring, passed), c.current) << c.name;
}

// Being off the course is not the same as having no course: ring 9 is current while rings 1 to 3
// are open, but ring 5 on an empty course is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingCourseTest,
    ::testing::Values(RouteCase{"empty course", {}, {}, 5, false},
                      RouteCase{"first ring", {1, 2, 3}, {}, 1, true},
                      RouteCase{"second ring, first open", {1, 2, 3}, {}, 2, false},
                      RouteCase{"second ring, first passed", {1, 2, 3}, {1}, 2, true},
                      RouteCase{"last ring, middle open", {1, 2, 3}, {1}, 3, false},
                      RouteCase{"a passed ring stays current", {1, 2, 3}, {1, 2}, 1, true},
                      RouteCase{"not on the course, rings open", {1, 2, 3}, {}, 9, true},
                      RouteCase{"not on the course, all passed", {1, 2}, {1, 2}, 9, true}),
    [](const ::testing::TestParamInfo<RouteCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // GoogleTest accepts only letters, digits and underscores here, so "first ring"
            // becomes "first_ring". Names must still differ after this replacement. The cast
            // matters because std::isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(RingCourse, TheCourseIsDoneWhenEveryRingIsPassed) {
    QuestState quest;
    std::set<int32_t> passed;
    // Captured by reference, so each later assignment to passed is seen without rebuilding the
    // predicate.
    const auto test = [&passed](int32_t id) { return passed.count(id) != 0; };
    EXPECT_TRUE(quest.AreAllRingsPassed(test)) << "an empty course";
    quest.ringCourse = {4, 7};
    EXPECT_FALSE(quest.AreAllRingsPassed(test));
    passed = {7};
    EXPECT_FALSE(quest.AreAllRingsPassed(test));
    passed = {4, 7};
    EXPECT_TRUE(quest.AreAllRingsPassed(test));
}

TEST(RingCourse, WithoutTheGamesTestNoRingIsPassed) {
    // The installed test outlives this case, so it is cleared at both ends.
    SetRingPassedTest(nullptr);
    EXPECT_FALSE(IsRingPassed(4));
    SetRingPassedTest([](int32_t id) { return id == 4; });
    EXPECT_TRUE(IsRingPassed(4));
    EXPECT_FALSE(IsRingPassed(5));
    SetRingPassedTest(nullptr);
}

}  // namespace
