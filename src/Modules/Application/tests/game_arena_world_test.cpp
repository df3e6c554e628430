// The game's arena world on live objects: a wave enemy takes the wave's hit
// points, attack power and score value; a boss, given no damage, keeps its
// own attacks.
#include <gtest/gtest.h>

#include <memory>

#include "arena_world.h"
#include "combat.h"
#include "enemy_objects.h"
#include "game_arena_world.h"
#include "object_manager.h"
#include "ruckvane_manager.h"
#include "system_popups.h"

namespace {

constexpr int32_t kEnemyType = 40000;

TEST(GameArenaWorld, AWaveEnemyTakesTheWavesHitPointsDamageAndScore) {
    CGameObjectManager objects;
    objects.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        return std::make_unique<CEnemy>(typeId);
    });
    auto* wave = dynamic_cast<CEnemy*>(objects.CreateObject(kEnemyType));
    auto* boss = dynamic_cast<CEnemy*>(objects.CreateObject(kEnemyType));
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(boss, nullptr);
    for (CEnemy* enemy : {wave, boss}) {
        enemy->combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
    }
    boss->SetAttackPower(70);

    IArenaWorld& world = GameArenaWorld();
    world.SetCombatValues(wave->id, 300, 45, 40);
    world.SetCombatValues(boss->id, 900, -1, 500);
    EXPECT_EQ(wave->GetAttackPower(), 45);
    EXPECT_FLOAT_EQ(static_cast<CCharacterCombat*>(wave->combat.get())->hp, 300.0f);
    EXPECT_EQ(world.ObjectScoreValue(wave->id), 40);
    EXPECT_EQ(boss->GetAttackPower(), 70);
    EXPECT_EQ(world.ObjectScoreValue(boss->id), 500);
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
}

// The score that found no server asks whether to send it again: the
// system popups' box, whose second button gives the match up.
TEST(GameArenaWorld, TheTimeOutQuestionIsAConfirmBoxThatCanEndTheMatch) {
    CSystemPopupManager popups;
    CRuckvaneManager arena;
    arena.active = true;
    GameArenaWorld().ShowRetryQuestion("UI_Request_TimeOut", "Yes", "No");
    EXPECT_TRUE(popups.IsDialogOpen());
    popups.CloseConfirmBox(1);
    EXPECT_FALSE(popups.IsDialogOpen());
    EXPECT_FALSE(arena.IsActive());
}

}  // namespace
