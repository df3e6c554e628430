// The sampler selector: every combination of the three sampler properties
// gives the object of its own row; values outside the modes give none.
#include "vertix/opencl/sampler.h"

#include <set>
#include <typeindex>

#include <gtest/gtest.h>

namespace vertix::opencl::cpp {
namespace {

TEST(OpenCLSampler, EachCombinationSelectsTheObjectOfItsRow) {
    // Collects the dynamic class of each object, to prove that no two combinations share one.
    std::set<std::type_index> classes;
    for (bool normalized : {true, false}) {
        for (int32_t addressing = ESA_NONE; addressing <= ESA_MIRRORED_REPEAT; ++addressing) {
            for (int32_t filter : {ESF_NEAREST, ESF_LINEAR}) {
                const std::unique_ptr<ISampler> s = getSampler(normalized, addressing, filter);
                // Stops the test on null, since the checks below dereference the pointer.
                ASSERT_NE(s, nullptr) << normalized << " " << addressing << " " << filter;
                EXPECT_EQ(s->hasNormalizedCoords(), normalized);
                EXPECT_EQ(s->getAddressingMode(), addressing);
                EXPECT_EQ(s->getFilterMode(), filter);
                // Coordinates choose between neighbouring rows, each addressing mode spans 2 rows
                // and each filter 10. For false, 0x1134 and 0x1141 that is 1 + 2 * 4 + 10 = 19,
                // the last row.
                EXPECT_EQ(s->getRow(), (normalized ? 0u : 1u) + 2u * uint32_t(addressing - 0x1130) +
                                           10u * uint32_t(filter - 0x1140));
                // typeid applied to a reference to a polymorphic object gives its actual class,
                // not ISampler.
                const ISampler& object = *s;
                classes.insert(std::type_index(typeid(object)));
            }
        }
    }
    // 2 coordinate kinds * 5 addressing modes * 2 filters.
    EXPECT_EQ(classes.size(), 20u);
    EXPECT_EQ(getSampler(true, 0x1130, 0x1141)->getRow(), 10u);
    EXPECT_EQ(getSampler(false, 0x1134, 0x1141)->getRow(), 19u);
}

TEST(OpenCLSampler, ModesOutsideTheTableGiveNoObject) {
    // One past the last addressing mode; the next two lines try one below the first and one past
    // the last filter.
    EXPECT_EQ(getSampler(true, 0x1135, 0x1140), nullptr);
    EXPECT_EQ(getSampler(true, 0x112F, 0x1140), nullptr);
    EXPECT_EQ(getSampler(true, 0x1130, 0x1142), nullptr);
    EXPECT_EQ(getSampler(false, 0x1130, 0), nullptr);
}

}  // namespace
}  // namespace vertix::opencl::cpp
