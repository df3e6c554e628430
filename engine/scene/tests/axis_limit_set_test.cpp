// Axis limit sets: the default groups and how a scene record narrows them.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "vertix/scene/axis_limit_set.h"

namespace vertix::scene {
namespace {

// Compared with EXPECT_EQ, so it must be the exact float the set stores, not merely close to it.
constexpr float kAxisPi = 3.1415927f;

TEST(AxisLimitSet, KindOneStartsWithTheDefaultGroups) {
    Ref<CAxisLimitSet> set(new CAxisLimitSet("arm", 1));
    // ASSERT rather than EXPECT, because the lines below dereference axes that exist only if the
    // groups do.
    ASSERT_EQ(set->getGroups().size(), 3u);
    EXPECT_EQ(set->getName(), "arm");
    const CAxisLimitSet::SAxis* hinge = set->getAxis(1, 0);
    ASSERT_NE(hinge, nullptr);
    EXPECT_TRUE(hinge->enabled);
    EXPECT_EQ(hinge->rangeMin, 0.0f);
    EXPECT_EQ(hinge->rangeMax, kAxisPi);
    EXPECT_EQ(hinge->direction, core::vector3df(0, 1, 0));
    EXPECT_FALSE(set->getAxis(1, 1)->enabled);
    EXPECT_FALSE(set->getAxis(1, 2)->enabled);
    EXPECT_EQ(set->getAxis(2, 2)->limitMin, -kAxisPi);
    EXPECT_EQ(set->getAxis(2, 2)->flag, 0);
    // Groups and axes both run from 0 to 2, and an index of 3 in either position yields null.
    EXPECT_EQ(set->getAxis(3, 0), nullptr);
    EXPECT_EQ(set->getAxis(0, 3), nullptr);
    EXPECT_TRUE(Ref<CAxisLimitSet>(new CAxisLimitSet("other", 2))->getGroups().empty());
}

TEST(AxisLimitSet, RecordsNarrowEnabledAxesWithinTheirRange) {
    std::map<std::pair<uint32_t, uint32_t>, SAxisDescription> descriptions;
    // Length 2 on purpose, so that the unit direction checked later proves normalisation.
    descriptions[{0, 1}] = {1, core::vector3df(0, 2, 0)};
    descriptions[{1, 1}] = {1, core::vector3df(1, 0, 0)};
    descriptions[{1, 0}] = {1, core::vector3df(0, 0, 0)};
    descriptions[{2, 0}] = {2, core::vector3df(0, 0, 1)};  // wrong kind
    // The lookup returns pointers into the map, so descriptions must outlive its use and keep its
    // entries.
    const AxisDescriptionLookup lookup = [&](uint32_t g, uint32_t a) -> const SAxisDescription* {
        auto it = descriptions.find({g, a});
        return it == descriptions.end() ? nullptr : &it->second;
    };
    SAxisLimitRecord record;
    record.name = "shoulder";
    record.entries = {
        {0, 1, true, 7, -1.0f, 2.0f},   // inside the range
        {1, 1, true, 1, -0.5f, 0.5f},   // a disabled axis: nothing
        {1, 0, true, 2, -1.0f, 10.0f},  // wider than 0..pi: clipped; zero direction kept
        {2, 0, true, 3, -0.1f, 0.1f},   // description of another kind
        {0, 2, true, 4, -0.2f, 0.2f},   // no description
        {0, 0, false, 5, -0.3f, 0.3f},  // entry not enabled
        {9, 0, true, 6, -0.3f, 0.3f},   // no such group
    };
    Ref<CAxisLimitSet> set = buildAxisLimitSet(record, lookup);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getName(), "shoulder");

    const CAxisLimitSet::SAxis* limited = set->getAxis(0, 1);
    // -1 to 2 lies inside -pi to pi, so the limits are taken unchanged and the range itself is not
    // touched.
    EXPECT_EQ(limited->limitMin, -1.0f);
    EXPECT_EQ(limited->limitMax, 2.0f);
    EXPECT_EQ(limited->rangeMin, -kAxisPi);
    EXPECT_EQ(limited->rangeMax, kAxisPi);
    EXPECT_EQ(limited->flag, 7);
    EXPECT_EQ(limited->direction, core::vector3df(0, 1, 0));  // normalised

    // The entry and its description are both valid here; the axis being disabled is enough to keep
    // the defaults.
    const CAxisLimitSet::SAxis* disabled = set->getAxis(1, 1);
    EXPECT_EQ(disabled->flag, 0);
    EXPECT_EQ(disabled->limitMin, -kAxisPi);
    EXPECT_EQ(disabled->direction, core::vector3df(0, 1, 0));

    const CAxisLimitSet::SAxis* clipped = set->getAxis(1, 0);
    // Intersecting -1 to 10 with 0 to pi raises the lower limit to 0 and cuts the upper one to pi.
    // The flag is still copied from the entry.
    EXPECT_EQ(clipped->limitMin, 0.0f);
    EXPECT_EQ(clipped->limitMax, kAxisPi);
    EXPECT_EQ(clipped->direction, core::vector3df(0, 1, 0));
    EXPECT_EQ(clipped->flag, 2);

    // Three different reasons for skipping, in order: a description of another kind, no
    // description, and an entry that is not enabled. All must leave the default flag and limit.
    for (auto [g, a] : {std::pair<uint32_t, uint32_t>{2, 0}, {0, 2}, {0, 0}}) {
        EXPECT_EQ(set->getAxis(g, a)->flag, 0) << g << a;
        EXPECT_EQ(set->getAxis(g, a)->limitMax, kAxisPi);
    }

    // Only the kind changes and the entries stay the same, so the null result comes from the kind
    // alone.
    record.kind = 2;
    EXPECT_EQ(buildAxisLimitSet(record, lookup), nullptr);
}

}  // namespace
}  // namespace vertix::scene
