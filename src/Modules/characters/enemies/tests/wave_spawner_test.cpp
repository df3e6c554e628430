// The wave spawner's trigger radius, waves, type choice and objective step,
// and the mission objects' actions, in a world of recording services whose
// factory makes plain objects for the spawned enemy types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat.h"
#include "hero_doubles.h"
#include "main_character.h"
#include "mission_objects.h"
#include "object_doubles.h"
#include "quest_service.h"
#include "wave_spawner.h"

namespace {

constexpr int32_t kSpawnerType = 80001;

// The hero stands at the origin and the spawner 60 away, inside its radius of 100, so it works
// without the hero having to move. It starts with 5 waves of 4 enemies.
class WaveSpawnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This camera looks along +y and down. With the height dropped the direction is (0, 1, 0),
        // so a hero at the origin gets its enemies at y = -1000.
        world_.camera.position = Vec3(0, -500, 300);
        world_.camera.target = Vec3(0, 0, 0);
        world_.manager->Services().quests = &quests_;
        hero_ = world_.Create(object_type::kPlayer, Vec3());
        spawner_ = dynamic_cast<CWaveSpawner*>(world_.Create(kSpawnerType, Vec3(60, 0, 0)));
        ASSERT_NE(spawner_, nullptr);
        spawner_->names[0] = FixedString("Waves");
        spawner_->names[1] = FixedString("Clear");
    }
    // The objects go here, while quests_ still lives: declared after world_, it is destroyed
    // before it.
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
    }
    // Gives every spawned enemy without one a combat component with 100 hit
    // points, as the enemy's class would.
    void Arm() {
        for (int32_t id : spawner_->spawned) {
            CGameObject* enemy = world_.manager->GetObject(id);
            // The spawner takes an enemy without a combat component for dead and would drop it in
            // its next frame.
            if (enemy != nullptr && enemy->combat == nullptr) {
                enemy->combat = std::make_unique<CCombat>(enemy);
                enemy->combat->combatValue = 100;
            }
        }
    }
    // Kills all but `alive` of the spawned enemies.
    void KillAllBut(size_t alive) {
        // The first ids in the list live on. The dead stay listed until an Update within the
        // radius removes them. Every enemy killed must be armed already, as its combat component
        // is used unchecked.
        for (size_t i = alive; i < spawner_->spawned.size(); ++i) {
            world_.manager->GetObject(spawner_->spawned[i])->combat->combatValue = 0;
        }
    }
    // Arming follows the update, so a new wave counts as alive in the next frame.
    void Step() {
        spawner_->Update(16);
        Arm();
    }
    std::vector<int32_t> SpawnedTypes() const {
        std::vector<int32_t> types;
        for (int32_t id : spawner_->spawned) {
            types.push_back(world_.manager->GetObject(id)->typeId);
        }
        return types;
    }

    ObjectWorld world_;
    CQuestService quests_;
    CGameObject* hero_ = nullptr;
    CWaveSpawner* spawner_ = nullptr;
};

TEST_F(WaveSpawnerTest, TheFirstWaveComesAtOnceBehindTheHeroAsTheCameraSeesIt) {
    Step();
    ASSERT_EQ(spawner_->spawned.size(), 4u);
    EXPECT_EQ(spawner_->wavesLeft, 4);
    // The camera looks north: the enemies stand 1000 south of the hero.
    const CGameObject* enemy = world_.manager->GetObject(spawner_->spawned[0]);
    EXPECT_NEAR(enemy->position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(enemy->position.y, -1000.0f, 1e-3f);
    // The default list of one type spawns that type only (never past it).
    EXPECT_EQ(SpawnedTypes(), (std::vector<int32_t>{40000, 40000, 40000, 40000}));
}

// Two survivors of the first wave hold the second back. With one, the list shrinks to 1, below the
// limit of 2, and four more make 5.
TEST_F(WaveSpawnerTest, ANewWaveComesOnlyWhenFewerThanTwoLive) {
    Step();
    KillAllBut(2);
    Step();
    EXPECT_EQ(spawner_->spawned.size(), 2u);
    EXPECT_EQ(spawner_->wavesLeft, 4);
    KillAllBut(1);
    Step();
    EXPECT_EQ(spawner_->spawned.size(), 5u);
    EXPECT_EQ(spawner_->wavesLeft, 3);
}

TEST_F(WaveSpawnerTest, AfterTheLastWaveItWaitsForEveryEnemyThenCountsTheObjectiveOnce) {
    // Naming the objective creates its entry; without one the spawner would find nothing to count.
    quests_.GetQuest("Waves")->objectives["Clear"];
    // The first kill finds an empty list and each later one clears the field, so every step sends
    // a wave and five use them up. The last four enemies are still alive afterwards.
    for (int wave = 0; wave < 5; ++wave) {
        KillAllBut(0);
        Step();
    }
    EXPECT_EQ(spawner_->wavesLeft, 0);
    EXPECT_EQ(spawner_->spawned.size(), 4u);
    KillAllBut(1);
    Step();
    EXPECT_EQ(quests_.FindQuest("Waves")->objectives["Clear"].counter, 0);
    EXPECT_EQ(spawner_->spawned.size(), 1u);
    KillAllBut(0);
    Step();
    EXPECT_EQ(quests_.FindQuest("Waves")->objectives["Clear"].counter, 1);
    EXPECT_EQ(spawner_->timeBeforeSleep, 0);
}

// With no waves and no enemies left, each step goes straight to the objective. The first fails for
// want of the quest, the second for want of the objective in it, and the third finds both.
TEST_F(WaveSpawnerTest, WithoutItsQuestTheSpawnerStaysAndTriesAgain) {
    spawner_->wavesLeft = 0;
    Step();
    EXPECT_NE(spawner_->timeBeforeSleep, 0);
    quests_.GetQuest("Waves");
    Step();
    EXPECT_NE(spawner_->timeBeforeSleep, 0);
    quests_.GetQuest("Waves")->objectives["Clear"];
    Step();
    EXPECT_EQ(spawner_->timeBeforeSleep, 0);
}

TEST_F(WaveSpawnerTest, TheTriggerRadiusIsAHorizontalHundred) {
    struct Case {
        Vec3 hero;
        bool works;
    };
    // The spawner is at x = 60, so a hero at -39 is 99 away and one at -41 is 101. Exactly 100
    // squares to 10000, which still passes.
    const Case cases[] = {{Vec3(-39, 0, 0), true},
                          {Vec3(-41, 0, 0), false},
                          {Vec3(60, 100, 0), true},
                          {Vec3(60, 101, 0), false},
                          // Height does not count.
                          {Vec3(60, 0, 5000), true}};
    for (const Case& c : cases) {
        // Forgets the living enemies of earlier rows, which would otherwise hold back this row's
        // wave.
        spawner_->spawned.clear();
        spawner_->wavesLeft = 5;
        hero_->position = c.hero;
        Step();
        EXPECT_EQ(spawner_->wavesLeft, c.works ? 4 : 5) << c.hero.x << " " << c.hero.y;
    }
    // Outside the radius even the dead are not cleaned up.
    KillAllBut(0);
    hero_->position = Vec3(60, 101, 0);
    Step();
    EXPECT_EQ(spawner_->spawned.size(), 4u);
}

TEST_F(WaveSpawnerTest, TypeChoiceAlternatesAPairThatShiftsAsWavesRunOut) {
    struct Case {
        std::vector<int32_t> types;
        int32_t wavesLeft;
        std::vector<int32_t> spawned;
    };
    // The number of waves left is read before this wave is taken off it. In the first row 2 - 1 -
    // 5 is below zero, so the base is 0 and the pair is the first and second.
    const Case cases[] = {
        {{40000, 40007}, 5, {40000, 40007, 40000, 40007}},
        // base = 3 - 1 - 1 = 1: the pair is the second and third.
        {{40000, 40007, 40008}, 1, {40007, 40008, 40007, 40008}},
        // One type: its partner would lie past the list; the type stands in.
        {{40008}, 3, {40008, 40008, 40008, 40008}},
    };
    for (const Case& c : cases) {
        spawner_->spawned.clear();
        spawner_->enemyTypes = c.types;
        spawner_->wavesLeft = c.wavesLeft;
        Step();
        EXPECT_EQ(SpawnedTypes(), c.spawned) << c.types.size() << " " << c.wavesLeft;
    }
}

// The list stays empty and so below two, and each step takes a wave: 5, 4, 3.
TEST_F(WaveSpawnerTest, AnEmptyWaveStillUsesUpAWave) {
    spawner_->enemiesPerWave = 0;
    Step();
    Step();
    EXPECT_EQ(spawner_->wavesLeft, 3);
    EXPECT_TRUE(spawner_->spawned.empty());
}

TEST_F(WaveSpawnerTest, ADisabledSpawnerDoesNothing) {
    spawner_->active = 0;
    Step();
    EXPECT_EQ(spawner_->wavesLeft, 5);
}

// --- Mission objects ---

class MissionObjects : public ::testing::Test {
protected:
    void SetUp() override {
        hero_ = dynamic_cast<CMainCharacter*>(world_.Create(object_type::kPlayer, Vec3()));
        ASSERT_NE(hero_, nullptr);
        auto clips = std::make_unique<ReadyClips>(hero_);
        // Taken before the move: the hero then owns the clips, while the tests still read and set
        // them through this pointer.
        clips_ = clips.get();
        clips_->current = "run";
        hero_->animation = std::move(clips);
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
    }
    // Returns null if type 140014 does not make an override, so callers check before use.
    CHeroAnimationOverride* Override(const std::string& first, const std::string& second) {
        auto* made = dynamic_cast<CHeroAnimationOverride*>(world_.Create(140014));
        if (made != nullptr) {
            made->ApplyNpcGunTexts(first, second);
        }
        return made;
    }

    ObjectWorld world_;
    CMainCharacter* hero_ = nullptr;
    ReadyClips* clips_ = nullptr;
};

TEST_F(MissionObjects, TheOverrideFillsNoneFromTheClipTheHeroPlays) {
    struct Case {
        std::string first, second;
        int32_t action;
        std::string walk, played;
    };
    // Action 674 takes the second text both as the walk and as the clip to play; 673 plays the
    // first and leaves the walk alone.
    const Case cases[] = {
        // "None" texts: the hero walks with what it plays now.
        {"None", "None", 674, "run", "run"},
        // An empty second stays empty; the first is not copied into it.
        {"None", "", 674, "", ""},
        {"", "limp", 674, "limp", "limp"},
        {"wave", "None", 673, "", "wave"},
    };
    for (const Case& c : cases) {
        // Reset before the object is made, because "None" stands for the current clip and an
        // earlier row leaves its own there, such as "limp".
        hero_->customWalkAnimation.clear();
        clips_->current = "run";
        CHeroAnimationOverride* object = Override(c.first, c.second);
        ASSERT_NE(object, nullptr);
        object->ExecuteAction(nullptr, c.action, 0, 0, 0, std::string());
        EXPECT_EQ(hero_->customWalkAnimation, c.walk) << c.first << "/" << c.second;
        EXPECT_EQ(clips_->current, c.played) << c.first << "/" << c.second;
    }
}

TEST_F(MissionObjects, TheOverrideSetsTheWalkSpeedAndANewWalk) {
    // Both texts are empty, so the speed and walk checked below come from the actions alone.
    CHeroAnimationOverride* object = Override("", "");
    ASSERT_NE(object, nullptr);
    object->ExecuteAction(nullptr, 675, 420, 0, 0, std::string());
    EXPECT_EQ(hero_->customWalkSpeed, 420);
    object->ExecuteAction(nullptr, 676, 0, 0, 0, "sneak");
    EXPECT_EQ(object->SecondAnimation(), "sneak");
    EXPECT_EQ(hero_->customWalkAnimation, "sneak");
}

TEST_F(MissionObjects, EndingTheChildTwiceEndsItOnce) {
    auto holder = std::make_unique<CScriptedChildHolder>(-1);
    holder->AddChild(70010);
    ASSERT_NE(holder->child, nullptr);
    // Kept separately because the action clears the holder's own pointer.
    CGameObject* child = holder->child;
    EXPECT_EQ(child->active, 1);
    holder->ExecuteAction(nullptr, 604, 0, 0, 0, std::string());
    EXPECT_EQ(child->timeBeforeSleep, 0);
    EXPECT_EQ(holder->child, nullptr);
    EXPECT_EQ(holder->childId, -1);
    // A marker value: a second ending that still reached the child would set it back to 0.
    child->timeBeforeSleep = 5;
    holder->ExecuteAction(nullptr, 604, 0, 0, 0, std::string());
    EXPECT_EQ(child->timeBeforeSleep, 5);
}

TEST_F(MissionObjects, TheHolderHitsItsTargetWithKind28) {
    hero_->combat = std::make_unique<CCharacterCombat>(hero_, nullptr);
    auto holder = std::make_unique<CScriptedChildHolder>(-1);
    holder->id = 777;
    // Stores hits instead of applying them. The using line for ApplyHit keeps any other overloads
    // of the base visible, which the override would hide by name.
    struct Recorder : CCombat {
        using CCombat::CCombat;
        using CCombat::ApplyHit;
        void ApplyHit(const CHitInfo& hit) override { hits.push_back(hit); }
        std::vector<CHitInfo> hits;
    };
    auto recorder = std::make_unique<Recorder>(hero_);
    Recorder* hits = recorder.get();
    hero_->combat = std::move(recorder);
    // The category 3 and the target come from the action's values; the kind, the damage of 20 and
    // the attacker's id come from the holder.
    holder->ExecuteAction(nullptr, 167, 3, kPlayerObjectId, 0, std::string());
    ASSERT_EQ(hits->hits.size(), 1u);
    EXPECT_EQ(hits->hits[0].kind, 28);
    EXPECT_EQ(hits->hits[0].category, 3);
    EXPECT_EQ(hits->hits[0].damage, 20.0f);
    EXPECT_EQ(hits->hits[0].attackerId, 777);
    EXPECT_EQ(hits->hits[0].targetId, kPlayerObjectId);
    // A negative reference is the holder's own target: none here.
    holder->ExecuteAction(nullptr, 167, 3, -1, 0, std::string());
    EXPECT_EQ(hits->hits.size(), 1u);
}

}  // namespace
