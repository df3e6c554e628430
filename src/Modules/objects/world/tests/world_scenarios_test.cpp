// The scripted scenarios against their golden traces.
#include "world_scenarios.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened yields an empty string, which the tests turn into a hint to create
// it.
std::string ReadGolden(const char* name) {
    // Binary mode matches the way the traces are written, so line ends compare unchanged.
    std::ifstream file(std::string(KQ_WORLD_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(WorldScenarios, GridQueryEdgeCasesMatchTheGoldenTrace) {
    const std::string golden = ReadGolden("grid_query.trace.txt");
    // The assertion ends the test here, before the scenario is run against nothing.
    ASSERT_FALSE(golden.empty()) << "run scripts/update_world_golden";
    EXPECT_EQ(RunGridQueryScenario(), golden);
}

TEST(WorldScenarios, LightCycleMatchesTheGoldenTrace) {
    const std::string golden = ReadGolden("light_cycle.trace.txt");
    ASSERT_FALSE(golden.empty()) << "run scripts/update_world_golden";
    EXPECT_EQ(RunLightCycleScenario(), golden);
}

}  // namespace
