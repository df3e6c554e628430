// The enemy object: made by type id through the factory, bound to its
// record, scaled to the chapter, refused without a record, leaving the
// formations on sleep, the shadow-mapping profile read once, and target
// picking by faction.
#include <gtest/gtest.h>

#include <memory>

#include "battle_form.h"
#include "combat.h"
#include "enemy_objects.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "quest_service.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

class EnemyObject : public EnemyTableFiles {
protected:
    void SetUp() override {
        EnemyTableFiles::SetUp();
        UseFactors(10.0f, 1.0f, 1.0f, 1.0f);
        tables_ = std::make_unique<EnemyDataTables>();
        FillDemoEnemyTables(*tables_);
        tables_->chapterParam = 10.0f;
        world_.manager->Services().quests = &quests_;
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        tables_.reset();
        EnemyTableFiles::TearDown();
    }
    CEnemy* Make(int32_t typeId, ObjectClassRecords records = {}) {
        return dynamic_cast<CEnemy*>(world_.Create(typeId, Vec3(), std::move(records)));
    }
    // A class that gives its objects a character combat component.
    static ObjectClassRecords Fighting() {
        ObjectClassRecords records;
        records.components = [](CGameObject& object) {
            std::vector<std::unique_ptr<CObjectComponent>> made;
            made.push_back(std::make_unique<CCharacterCombat>(&object, nullptr));
            return made;
        };
        return records;
    }

    ObjectWorld world_;
    CQuestService quests_;
    std::unique_ptr<EnemyDataTables> tables_;
};

TEST_F(EnemyObject, InitBindsTheRecordAndScalesGuardAndHitPointsToTheChapter) {
    quests_.chapter = 5;
    CEnemy* enemy = Make(150005, Fighting());
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(enemy->Record(), nullptr);
    EXPECT_EQ(enemy->Record()->TypeId(), 150005);
    EXPECT_EQ(enemy->chapter, 5);
    // The record's armed column replaces what the attributes said.
    EXPECT_TRUE(enemy->armed);
    EXPECT_TRUE(enemy->guardIntact);
    // Guard: 50 * 0.5 + 10; hit points: min(320 * 0.5 + 40, 320).
    EXPECT_EQ(enemy->guardPoints, 35);
    auto* combat = dynamic_cast<CCharacterCombat*>(enemy->combat.get());
    ASSERT_NE(combat, nullptr);
    EXPECT_EQ(combat->hp, 200.0f);
    EXPECT_EQ(combat->maxHp, 200.0f);
    EXPECT_EQ(combat->baseMaxHp, 200.0f);
    // The hero's fight reads the record's columns through these.
    EXPECT_EQ(enemy->hitColumns.arc, 70);
    EXPECT_EQ(enemy->hitColumns.range, 190);
    EXPECT_EQ(enemy->GetHitMaterial(), 1);
    EXPECT_EQ(enemy->moveConeNear, 0.8f);
    EXPECT_EQ(enemy->moveConeFar, 0.3f);
    // The status word is 64 bits and starts at 1.
    EXPECT_EQ(enemy->stateFlags, uint64_t{1});
    static_assert(sizeof(enemy->stateFlags) == 8);
}

TEST_F(EnemyObject, AttributeValuesAboveZeroAreKeptUnscaled) {
    quests_.chapter = 5;
    CEnemy* enemy = dynamic_cast<CEnemy*>(CreateGameObject(150005).release());
    ASSERT_NE(enemy, nullptr);
    std::unique_ptr<CEnemy> owned(enemy);
    // Guard points 7, hit points 42, no linked object, no faction, stuns on.
    enemy->ApplyFormationRecord({7, 42, -1, 0}, true);
    enemy->combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
    enemy->Init();
    EXPECT_EQ(enemy->guardPoints, 7);
    EXPECT_EQ(static_cast<CCharacterCombat&>(*enemy->combat).hp, 42.0f);
    EXPECT_TRUE(enemy->stunEnabled);
    EXPECT_EQ(enemy->formation, nullptr);
}

// The data profile gives a spawned enemy its row's values back over the
// class's: guard 35 and hit points 200 at chapter 5 in place of 7 and 42,
// and the row's sight and leash ranges (read below 1) in place of the
// class's; on an enemy with no row it drops only the overrides.
TEST_F(EnemyObject, TheDataProfileTakesTheRowsValuesOverTheClasss) {
    quests_.chapter = 5;
    CEnemy* enemy = dynamic_cast<CEnemy*>(CreateGameObject(150005).release());
    ASSERT_NE(enemy, nullptr);
    std::unique_ptr<CEnemy> owned(enemy);
    enemy->ApplyFormationRecord({7, 42, -1, 0}, true);
    enemy->ApplyValuesRecord({900, 800, 0, 700, 600});
    enemy->attackPowerOverride = 55;
    enemy->combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
    enemy->Init();
    auto& combat = static_cast<CCharacterCombat&>(*enemy->combat);
    ASSERT_EQ(combat.hp, 42.0f);
    combat.hp = 3.0f;
    enemy->armed = false;

    enemy->ApplyDataProfile();
    EXPECT_EQ(enemy->guardPoints, 35);
    EXPECT_EQ(combat.hp, 200.0f);
    EXPECT_EQ(combat.maxHp, 200.0f);
    EXPECT_EQ(enemy->combat->maxHitPoints, 200);
    EXPECT_TRUE(enemy->armed);
    EXPECT_EQ(enemy->hitColumns.range, 190);
    EXPECT_LT(enemy->detectRange, 1);
    EXPECT_LT(enemy->detectHeight, 1);
    EXPECT_LT(enemy->leashRange, 1);
    EXPECT_LT(enemy->leashHeight, 1);
    EXPECT_EQ(enemy->attackPowerOverride, 0);
    // Twice is the same as once.
    enemy->ApplyDataProfile();
    EXPECT_EQ(combat.hp, 200.0f);
    EXPECT_EQ(enemy->guardPoints, 35);

    // 40010 has no row in the demo tables: the overrides go, the hit points
    // stay.
    CEnemy bare(40010);
    bare.ApplyFormationRecord({7, 42, -1, 0}, true);
    bare.combat = std::make_unique<CCharacterCombat>(&bare, nullptr);
    bare.combat->combatValue = 42;
    bare.ApplyDataProfile();
    EXPECT_EQ(bare.Record(), nullptr);
    EXPECT_EQ(bare.guardPoints, 0);
    EXPECT_EQ(bare.hitPointsOverride, 0);
    EXPECT_EQ(bare.combat->combatValue, 42);
}

TEST_F(EnemyObject, ATypeWithoutARecordIsRefusedWithALogLine) {
    // 40010 is an enemy type the demo tables lack.
    EXPECT_EQ(world_.Create(40010), nullptr);
    EXPECT_TRUE(Logged("type 40010 has no row in EnemyData.bin"));
    // Without tables (no level) the factory makes it, with no record.
    tables_.reset();
    CEnemy* loose = Make(40010);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->Record(), nullptr);
}

TEST_F(EnemyObject, EverySleepTimeLeavesTheTargetsAndTheHerosFormations) {
    CGameObject* hero = world_.Create(20000);
    ASSERT_NE(hero, nullptr);
    hero->formation = std::make_unique<CBattleForm>();
    CEnemy* leader = Make(40000, Fighting());
    leader->ApplyFormationRecord({0, 0, -1, 2}, false);
    ASSERT_NE(leader->formation, nullptr);
    CEnemy* enemy = Make(40000, Fighting());
    for (int32_t ms : {-1, 5000, 0}) {
        hero->formation->memberIds = {enemy->id, 77};
        leader->formation->memberIds = {enemy->id};
        enemy->combat->SetTarget(leader);
        enemy->SetSleepTime(ms);
        EXPECT_EQ(hero->formation->memberIds, std::vector<int32_t>{77}) << ms;
        EXPECT_TRUE(leader->formation->memberIds.empty()) << ms;
        EXPECT_EQ(enemy->timeBeforeSleep, ms);
    }
}

TEST_F(EnemyObject, ShadowMappingIsReadFromTheProfileOncePerProcess) {
    auto profile = std::make_unique<CParamGroupSet>();
    profile->GetOrCreateGroup("Device").SetBool(FixedString128("EnemyShadowMapping"), false);
    settings_.AdoptTable("DeviceProfile", std::move(profile));
    CEnemy::ResetShadowMappingCache();
    EXPECT_EQ(Make(40000)->castShadow, 0);
    // A changed profile does not reach enemies made later in the process.
    settings_.FindTable(FixedString128("DeviceProfile"))
        ->GetOrCreateGroup("Device")
        .SetBool(FixedString128("EnemyShadowMapping"), true);
    EXPECT_EQ(Make(40000)->castShadow, 0);
    CEnemy::ResetShadowMappingCache();
    EXPECT_EQ(Make(40000)->castShadow, 1);
}

TEST_F(EnemyObject, EnemiesOfTwoFactionsPickEachOtherAndFactionZeroNever) {
    auto make = [&](int32_t faction, float x) {
        CEnemy* enemy = Make(40000, Fighting());
        enemy->faction = faction;
        enemy->position = Vec3(x, 0.0f, 0.0f);
        enemy->SetFlags(object_flags::kPlayerTarget, true);
        return enemy;
    };
    CEnemy* red = make(1, 0.0f);
    CEnemy* blue = make(2, 300.0f);
    CEnemy* neutral = make(0, 150.0f);
    red->PickTarget(-1.0f);
    blue->PickTarget(-1.0f);
    neutral->PickTarget(-1.0f);
    EXPECT_EQ(red->combat->GetTarget(), blue);
    EXPECT_EQ(blue->combat->GetTarget(), red);
    EXPECT_EQ(neutral->combat->GetTarget(), nullptr);
    // A hostile mark wins at once, whatever the faction.
    CEnemy* marked = make(0, 900.0f);
    marked->combat->hostileMark = 1;
    neutral->PickTarget(-1.0f);
    EXPECT_EQ(neutral->combat->GetTarget(), marked);
    // Out of range: nothing new is picked.
    neutral->combat->SetTarget(nullptr);
    neutral->PickTarget(100.0f);
    EXPECT_EQ(neutral->combat->GetTarget(), nullptr);
}

// The start effects are stopped by the same list that started them: the
// effect file is the list's name part on both ways ("sp" picks the special
// list), not its second part.
TEST_F(EnemyObject, AnEffectListStartsAndStopsItsEffectsOnTheirLists) {
    CEnemy* enemy = Make(40000);
    ASSERT_NE(enemy, nullptr);
    enemy->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(0));
    const std::string list = "n-n-l-vfx_aura.bdae;sp-n-l-vfx_steam.bdae;n-n-n-";
    enemy->ApplyEffectList(list);
    EXPECT_TRUE(enemy->HasEffect("vfx_aura.bdae"));
    EXPECT_FALSE(enemy->HasEffect("vfx_steam.bdae"));
    ASSERT_EQ(enemy->modelEffects.size(), 1u);
    EXPECT_EQ(enemy->modelEffects.begin()->second.effectName, "vfx_steam.bdae");
    enemy->StopEffectList(list);
    EXPECT_FALSE(enemy->HasEffect("vfx_aura.bdae"));
    EXPECT_TRUE(enemy->modelEffects.empty());
    enemy->sceneNode = nullptr;
}

}  // namespace
