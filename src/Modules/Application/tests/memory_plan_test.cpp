// The memory plan of each stage: the budgets over outside content and the
// game's own memory fit the stage's figure together, and none falls under
// what the shipped content needs.
#include <gtest/gtest.h>

#include "memory_plan.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

TEST(MemoryPlan, EveryStageHoldsAllItsBudgetsAtOnce) {
    const struct {
        const char* deviceClass;
        int32_t profileMiB;  // the device profile's figure, 0 for none
        int64_t textureMiB;  // the texture policy's budget on that stage
        int64_t stageMiB;
    } stages[] = {
        {"Iphone4", 0, 48, kIphone4StageMiB}, {"Iphone4", 400, 48, 400},
        {"Iphone5", 0, 96, kIphone5StageMiB}, {"Iphone5", 768, 96, 768},
        {"Ipad", 0, 96, kIpadStageMiB},       {"Ipad", 400, 48, 400},
        {"unknown", 0, 96, kIphone5StageMiB},
    };
    for (const auto& s : stages) {
        SCOPED_TRACE(std::string(s.deviceClass) + " " + std::to_string(s.profileMiB));
        const int64_t stage = StageMemoryBytes(s.deviceClass, s.profileMiB);
        EXPECT_EQ(stage, s.stageMiB * kMiB);
        const SMemoryPlan plan = PlanMemory(stage, s.textureMiB * kMiB);
        EXPECT_LE(plan.Sum(), stage) << DescribeMemoryPlan(plan);
        EXPECT_EQ(plan.textureBytes, s.textureMiB * kMiB);
        // The shipped movies decode 1.65 Mpx, the level archive inflates to
        // 0.7 MB: the floors hold them.
        EXPECT_GE(plan.moviePixelBytes, 4 * 2 * 1000 * 1000);
        EXPECT_GE(plan.inflatedBytes, 4 * kMiB);
        EXPECT_GE(plan.soundBytes, 4 * kMiB);
        EXPECT_GE(plan.stringBytes, 4 * kMiB);
    }
    // A figure too small for the fixed shares still leaves the floors, and
    // says so by passing the figure.
    const SMemoryPlan tiny = PlanMemory(64 * kMiB, 48 * kMiB);
    EXPECT_GT(tiny.Sum(), 64 * kMiB);
    EXPECT_EQ(tiny.moviePixelBytes, 8 * kMiB);
}

}  // namespace
