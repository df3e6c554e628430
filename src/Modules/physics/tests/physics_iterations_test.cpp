/*
 * Checks how a character's kind selects an iteration group and how that group's values are read
 * from the PhyIters settings table. Tables are parsed from XML text and adopted by a local
 * settings manager, after which ReadPhysicsIterations fills a caller's structure in place. A
 * capturing logger records the warnings about absent keys. It is installed before the manager is
 * created and removed after the manager is gone.
 */
#include "physics_iterations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "capturing_logger.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

// The table is loaded before the function returns, so the text needs to live only for the length
// of the call. The caller gets ownership and moves it into the manager.
std::unique_ptr<CParamGroupSet> TableFromText(const std::string& text) {
    auto table = std::make_unique<CParamGroupSet>();
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "PhyIters.xml", false));
    table->LoadFromXml(file.get());
    return table;
}

TEST(PhysicsIterationGroups, TheFirstMatchingKindWins) {
    struct Case {
        bool hero, projectile, vehicle, pedestrian;
        PhysicsIterationGroup expected;
        const char* name;
    };
    // A staircase: each row clears one more flag but leaves the lower ones set, so the expected
    // group has to win against all that rank below it. With projectile, vehicle and pedestrian all
    // true, for example, the result is kBulletWeapon.
    const Case cases[] = {
        {true, true, true, true, PhysicsIterationGroup::kMainCharacter, "Iter_MC"},
        {false, true, true, true, PhysicsIterationGroup::kBulletWeapon, "Iter_BulletWeapon"},
        {false, false, true, true, PhysicsIterationGroup::kVehicle, "Iter_Vehicle"},
        {false, false, false, true, PhysicsIterationGroup::kPedestrian, "Iter_Pedestrian"},
        {false, false, false, false, PhysicsIterationGroup::kDefault, "Iter_Default"},
    };
    for (const Case& c : cases) {
        const PhysicsIterationGroup group =
            SelectPhysicsIterationGroup(c.hero, c.projectile, c.vehicle, c.pedestrian);
        EXPECT_EQ(group, c.expected) << c.name;
        // These names are also the group names in the XML table, so changing one would detach the
        // group from its settings.
        EXPECT_STREQ(PhysicsIterationGroupName(group), c.name);
    }
}

// The demo's table as the game ships it: every group carries all five keys,
// so reading it says nothing, and the hero steps 50 units.
TEST(PhysicsIterationGroups, TheDemoTableHasEveryKeyOfEveryGroup) {
    std::ifstream in(KQ_SOURCE_DIR "/content/demo/settings/PhyIters.xml");
    // Stops here if the table cannot be opened, before an empty text is parsed.
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    {
        // ReadPhysicsIterations is not handed a manager, so this one must stay alive for as long
        // as values are read.
        CSettingsManager manager;
        manager.AdoptTable("PhyIters", TableFromText(text.str()));
        // Relies on the groups being numbered from 0 without gaps and on kDefault being the last.
        for (int g = 0; g <= static_cast<int>(PhysicsIterationGroup::kDefault); ++g) {
            PhysicsIterations values;
            // The value -99 marks a field as not yet read. The fifth value, the bool
            // useShapeConvexTest, has no such spare value, so a missing key for it would show only
            // in the warning check at the end.
            values.penetration = -99;
            values.downPenetration = -99;
            values.move = -99;
            values.stepHeight = -99.0f;
            ReadPhysicsIterations(static_cast<PhysicsIterationGroup>(g), values);
            EXPECT_NE(values.penetration, -99) << g;
            EXPECT_NE(values.downPenetration, -99) << g;
            EXPECT_NE(values.move, -99) << g;
            EXPECT_NE(values.stepHeight, -99.0f) << g;
        }
        PhysicsIterations hero;
        ReadPhysicsIterations(PhysicsIterationGroup::kMainCharacter, hero);
        EXPECT_EQ(hero.stepHeight, 50.0f);
    }
    vertix::setLogger(nullptr);
    EXPECT_TRUE(logger->linesAt(vertix::ELL_WARNING).empty()) << logger->all();
}

// A group that lacks a key keeps the controller's value for it and names
// the key once, however often it is read; present keys are read as given.
TEST(PhysicsIterationGroups, AMissingKeyKeepsTheValueAndWarnsOnce) {
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    {
        CSettingsManager manager;
        // The group has four of the five keys; DownPenetration is left out.
        manager.AdoptTable("PhyIters", TableFromText(R"(<attributes><group name="Iter_Vehicle">
            <int name="Penetration" value="3"/><int name="Move" value="5"/>
            <float name="StepHeight" value="12.5"/><bool name="UseShapeConvexTest" value="true"/>
            </group></attributes>)"));
        for (int i = 0; i < 3; ++i) {
            // A fresh structure for each pass, so the 7 that survives is the value set just below
            // and not a leftover of the previous read.
            PhysicsIterations values;
            values.downPenetration = 7;
            ReadPhysicsIterations(PhysicsIterationGroup::kVehicle, values);
            EXPECT_EQ(values.penetration, 3);
            EXPECT_EQ(values.downPenetration, 7);
            EXPECT_EQ(values.move, 5);
            EXPECT_EQ(values.stepHeight, 12.5f);
            EXPECT_TRUE(values.useShapeConvexTest);
        }
    }
    vertix::setLogger(nullptr);
    const auto warnings = logger->linesAt(vertix::ELL_WARNING);
    // Three reads, one warning. The assertion also guards the indexing below.
    ASSERT_EQ(warnings.size(), 1u) << logger->all();
    EXPECT_NE(warnings[0].find("Iter_Vehicle"), std::string::npos);
    EXPECT_NE(warnings[0].find("DownPenetration"), std::string::npos);
}

}  // namespace
