// The sampler selector and the kernel parameter sizes: every combination of
// the three sampler properties gives the object of its own row, values
// outside the modes give none.
#include "vertix/opencl/sampler.h"

#include <set>
#include <typeindex>

#include <gtest/gtest.h>

namespace vertix::opencl::cpp {
namespace {

TEST(OpenCLSampler, EachCombinationSelectsTheObjectOfItsRow) {
    // Both sets collect over the whole loop, so their final sizes show whether two combinations
    // share a class or a function.
    std::set<std::type_index> classes;
    std::set<const void*> floatFunctions;
    for (bool normalized : {true, false}) {
        for (int32_t addressing = ESA_NONE; addressing <= ESA_MIRRORED_REPEAT; ++addressing) {
            for (int32_t filter : {ESF_NEAREST, ESF_LINEAR}) {
                const std::unique_ptr<ISampler> s = getSampler(normalized, addressing, filter);
                ASSERT_NE(s, nullptr) << normalized << " " << addressing << " " << filter;
                // Normalisation moves by 1, addressing by 2 and the filter by 10. Unnormalised
                // with 0x1134 and 0x1141 gives 1 + 8 + 10 = 19, the last row.
                EXPECT_EQ(
                    getSamplerRow(normalized, addressing, filter),
                    (normalized ? 0 : 1) + 2 * (addressing - 0x1130) + 10 * (filter - 0x1140));
                const ISampler& object = *s;
                // Applied to a reference to a polymorphic object, typeid gives the class it really
                // has and not ISampler.
                classes.insert(std::type_index(typeid(object)));
                floatFunctions.insert(reinterpret_cast<const void*>(s->getFloatSample2f()));
                // Pure getters; another object of the class answers the same.
                const std::unique_ptr<ISampler> twin = getSampler(normalized, addressing, filter);
                // s is still alive, so a second object must have another address, while the
                // functions it returns are the same.
                EXPECT_NE(twin.get(), s.get());
                EXPECT_EQ(twin->getFloatSample2f(), s->getFloatSample2f());
                EXPECT_EQ(twin->getUIntSample4i(), s->getUIntSample4i());
                EXPECT_NE(reinterpret_cast<const void*>(s->getFloatSample2f()),
                          reinterpret_cast<const void*>(s->getIntSample4i()));
            }
        }
    }
    // Two normalisations, five addressing modes and two filters make 20, with none shared.
    EXPECT_EQ(classes.size(), 20u);
    EXPECT_EQ(floatFunctions.size(), 20u);
    EXPECT_EQ(getSamplerRow(true, 0x1130, 0x1141), 10);
    EXPECT_EQ(getSamplerRow(false, 0x1134, 0x1141), 19);
}

TEST(OpenCLSampler, ModesOutsideTheTableGiveNoObject) {
    const struct {
        int32_t addressing;
        int32_t filter;
    } cases[] = {{0x1135, 0x1140}, {0x112F, 0x1140}, {0x1130, 0x1142}, {0x1130, 0}, {-1, -1}};
    // The values lie just past either end of the addressing modes, just past the filters, or far
    // from both. A row of -1 goes with a null object.
    for (const auto& c : cases) {
        EXPECT_EQ(getSampler(true, c.addressing, c.filter), nullptr);
        EXPECT_EQ(getSampler(false, c.addressing, c.filter), nullptr);
        EXPECT_EQ(getSamplerRow(true, c.addressing, c.filter), -1);
    }
}

TEST(OpenCLParameterSize, ValueSizesFollowTheTypeTable) {
    // Codes without an entry, here 61, -1 and 255, must give size 0.
    const struct {
        int32_t code;
        uint32_t size;
    } cases[] = {{0, 1},    {1, 1},  {3, 3},   {6, 16},  {7, 1},   {13, 2},  {18, 32},
                 {19, 2},   {25, 4}, {27, 12}, {30, 64}, {31, 4},  {37, 8},  {42, 128},
                 {48, 128}, {49, 4}, {51, 12}, {54, 64}, {55, 16}, {56, 36}, {57, 64},
                 {58, 8},   {59, 8}, {60, 8},  {61, 0},  {-1, 0},  {255, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(getParameterSize(c.code), c.size) << c.code;
    }
}

}  // namespace
}  // namespace vertix::opencl::cpp
