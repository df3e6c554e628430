// The game's side of the scripted mission prop: its hero moves reach the
// live hero and its quest target lands in the quest record of the prop's
// quest.
#include <gtest/gtest.h>

#include "game_object.h"
#include "game_props_world.h"
#include "launch_point.h"
#include "level_loading_host.h"
#include "main_character.h"
#include "mission_prop.h"
#include "object_manager.h"
#include "quest_service.h"

namespace {

class GameMissionPropHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        objects.Services().quests = &quests;
        hero = dynamic_cast<CMainCharacter*>(objects.CreateObject(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        ASSERT_EQ(CMainCharacter::Get(), hero);
        hero->position = Vec3(100.0f, 200.0f, 0.0f);
    }
    void TearDown() override { objects.DestroyAllObjects(); }

    CGameObjectManager objects;
    CQuestService quests;
    CMainCharacter* hero = nullptr;
    IMissionPropHost& host = GameMissionPropHost();
};

TEST_F(GameMissionPropHostTest, TheHeroMovesReachTheHero) {
    host.SetCarryTarget(77, 2);
    EXPECT_EQ(hero->carryTargetId, 77);
    EXPECT_EQ(hero->carryMode, 2);

    host.ApproachPoint(Vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(hero->destinationPoint, Vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(hero->destinationOrigin, Vec3(100.0f, 200.0f, 0.0f));
    EXPECT_EQ(hero->behaviourMode, 15);

    hero->pullTargetId = 5;
    host.StartWebDrag(-1);
    EXPECT_EQ(hero->pullTargetId, -1);
}

TEST_F(GameMissionPropHostTest, TheQuestTargetGoesToThePropsQuest) {
    quests.GetQuest("Q");
    CGameObject* prop = objects.CreateObject(65008);
    ASSERT_NE(prop, nullptr);
    prop->names[2] = FixedString("Q");
    host.SetQuestTarget(*prop, 42, "box");
    const QuestState* quest = quests.FindQuest("Q");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->targetId, 42);
    EXPECT_EQ(quest->targetTag, FixedString("box"));
    // A prop of no known quest changes nothing.
    prop->names[2] = FixedString("Other");
    host.SetQuestTarget(*prop, 7, "crate");
    EXPECT_EQ(quest->targetId, 42);
    EXPECT_EQ(quests.FindQuest("Other"), nullptr);
}

// The level links neighbouring launch anchors with a launch point; the
// game's hooks put it 500 units to the side of the pair, and without ground
// below 65 under their midpoint. Another kind of link stays where it is.
TEST_F(GameMissionPropHostTest, TheLevelsAnchorLinkIsALaunchPointBesideThePair) {
    CGameLevelHooks hooks;
    CGameObject* marker = objects.CreateObject(CLaunchPoint::kAnchorTypeId);
    auto* point = dynamic_cast<CLaunchPoint*>(objects.CreateObject(CLaunchPoint::kTypeId));
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(point, nullptr);
    hooks.SetLinkEnds(*point, Vec3(1650.0f, 8150.0f, 0.0f), Vec3(2250.0f, 8150.0f, 0.0f), *marker);
    EXPECT_NEAR(point->position.x, 1950.0f, 1e-2f);
    EXPECT_NEAR(point->position.y, 7650.0f, 1e-2f);
    EXPECT_NEAR(point->position.z, -65.0f, 1e-2f);
    EXPECT_EQ(point->midpoint, Vec3(1950.0f, 8150.0f, 0.0f));
    EXPECT_EQ(point->anchorB, Vec3(2250.0f, 8150.0f, 0.0f));

    CGameObject* other = objects.CreateObject(70010);
    ASSERT_NE(other, nullptr);
    other->position = Vec3(1.0f, 2.0f, 3.0f);
    hooks.SetLinkEnds(*other, Vec3(0.0f, 0.0f, 0.0f), Vec3(600.0f, 0.0f, 0.0f), *marker);
    EXPECT_EQ(other->position, Vec3(1.0f, 2.0f, 3.0f));
}

}  // namespace
