// The graph conditions and actions by which an enemy finds the hero and
// takes its place in a formation, on a world of recording services with the
// demo's "EnemyForm" settings.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle_form.h"
#include "enemy_objects.h"
#include "game_random.h"
#include "graph_instance.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "settings_manager.h"
#include "variant.h"
#include "vertix/io/file_system.h"

namespace {

// The tests put a hero and one or more enemies in a fresh ObjectWorld, change an enemy through
// numbered graph actions or by setting its fields, then read the result through numbered
// conditions, public fields or the formation. A formation keeps two separate records: memberIds
// says who has joined, groundEntries says who holds a key point. An enemy can therefore be a
// member without a point, and several tests turn on that difference. The fixture's formation
// belongs to the hero, so actions by an enemy show up in HeroForm().
constexpr int32_t kEnemyType = 80001;

class EnemyActionsTest : public ::testing::Test {
public:
    EnemyActionsTest() : files(new vertix::io::CFileSystem(nullptr)) {}

    // The archive is added here and not in the constructor because a gtest ASSERT returns from its
    // function, which a constructor does not allow.
    void SetUp() override {
        // A fixed seed makes draws from the game's random generator repeat from run to run.
        SeedGameRand(11);
        ASSERT_TRUE(files->addFolderArchive(KQ_SOURCE_DIR "/content/demo/settings", false, true));
        settings = std::make_unique<CSettingsManager>(files.get());
        settings->LoadTable("EnemyForm", false);
        w.collision.hasGround = false;
        // The factory ignores which type it is asked for and makes a CEnemy even for the player's
        // id. It has to be set before the first Create, and the static_cast in Enemy() relies on
        // it.
        w.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            return std::make_unique<CEnemy>(typeId);
        });
        // The hero: the player's id, standing at the origin, with the
        // formation every hero has.
        hero = w.Create(object_type::kPlayer, Vec3());
        hero->formation = std::make_unique<CBattleForm>();
        hero->formation->Init(hero);
    }

    // The tests use enemy->combat without a null check, so every enemy made here gets one. It
    // starts without a formation, unlike the hero.
    CEnemy* Enemy(const Vec3& where) {
        auto* enemy = static_cast<CEnemy*>(w.Create(kEnemyType, where));
        auto combat = std::make_unique<CCombat>(enemy);
        combat->combatValue = 100;
        combat->maxHitPoints = 100;
        enemy->combat = std::move(combat);
        return enemy;
    }

    // Asks with an empty parameter list and a state built from nullptr, so the answer has to come
    // from the enemy and its world.
    int32_t Ask(CEnemy& enemy, int32_t condition) {
        return enemy.EvaluateCondition(state, condition, {});
    }

    // The cast holds because SetUp stores a CBattleForm in the hero; a test that replaces the
    // formation must keep that type.
    CBattleForm& HeroForm() { return *static_cast<CBattleForm*>(hero->formation.get()); }

    // Members are destroyed in reverse order: the world goes before the settings, and the file
    // system, whose raw pointer the settings were given, goes last.
    vertix::Ref<vertix::io::CFileSystem> files;
    std::unique_ptr<CSettingsManager> settings;
    ObjectWorld w;
    CGameObject* hero = nullptr;
    CGraphState state{nullptr};
};

// Returns the key point held by this id, or -1 when it has no entry. Points index groundPoints
// from 0, so tests check for >= 0 to see that one is held. Membership is not looked at.
int32_t PointOf(const CBattleForm& form, int32_t id) {
    for (const CBattleForm::KeyPointEntry& entry : form.groundEntries) {
        if (entry.memberId == id) {
            return entry.point;
        }
    }
    return -1;
}

TEST_F(EnemyActionsTest, HeroDetectionUsesOverridesAtMostRangeAndBelowHeight) {
    CEnemy* enemy = Enemy(Vec3(1500.0f, 0.0f, 0.0f));
    enemy->detectRange = 1500;
    enemy->detectHeight = 400;
    EXPECT_EQ(Ask(*enemy, 166), 1);  // exactly the range counts
    enemy->position.x = 1501.0f;
    EXPECT_EQ(Ask(*enemy, 166), 0);
    enemy->position = Vec3(100.0f, 0.0f, 400.0f);
    EXPECT_EQ(Ask(*enemy, 166), 0);  // exactly the height does not
    enemy->position.z = 399.0f;
    EXPECT_EQ(Ask(*enemy, 166), 1);
    // Overrides below 1 fall back to the record's columns; without a record
    // (no tables) those read as nothing detected.
    enemy->detectRange = 0;
    // The enemy still stands at x 100 and z 399, which was detected a moment ago, so the cleared
    // range alone turns the answer to 0.
    EXPECT_EQ(Ask(*enemy, 166), 0);
}

TEST_F(EnemyActionsTest, TargetingTheHeroTakesAKeyPointFacingTheEnemy) {
    CEnemy* enemy = Enemy(Vec3(0.0f, 600.0f, 0.0f));
    enemy->ExecuteAction(nullptr, 178, 0, 0, 0, {});
    ASSERT_EQ(enemy->combat->GetTarget(), hero);
    ASSERT_EQ(HeroForm().memberIds, std::vector<int32_t>{enemy->id});
    const int32_t point = PointOf(HeroForm(), enemy->id);
    ASSERT_GE(point, 0);
    // The point lies on the enemy's side of the hero, and the enemy is sent
    // there.
    const Vec3 offset = HeroForm().groundPoints[static_cast<size_t>(point)];
    // The hero is at the origin and the enemy at y 600, so a positive y is the enemy's half of the
    // ring.
    EXPECT_GT(offset.y, 0.0f);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kToKeyPoint);
    EXPECT_EQ(Ask(*enemy, 149), key_point_move::kToKeyPoint);
    // Joining again (170) keeps one membership; 186 gives the point back.
    enemy->ExecuteAction(nullptr, 170, 0, 0, 0, {});
    EXPECT_EQ(HeroForm().memberIds.size(), 1u);
    enemy->ExecuteAction(nullptr, 186, 0, 0, 0, {});
    EXPECT_EQ(PointOf(HeroForm(), enemy->id), -1);
    enemy->ExecuteAction(nullptr, 185, 0, 0, 0, {});
    // The enemy is still the only member, so asking again yields the same point as before.
    EXPECT_EQ(PointOf(HeroForm(), enemy->id), point);
    enemy->ExecuteAction(nullptr, 171, 0, 0, 0, {});
    EXPECT_TRUE(HeroForm().memberIds.empty());
}

TEST_F(EnemyActionsTest, ATokenHolderRetargetingOnlyJoinsTheHerosFormation) {
    CEnemy* other = Enemy(Vec3(300.0f, 0.0f, 0.0f));
    CEnemy* enemy = Enemy(Vec3(0.0f, 600.0f, 0.0f));
    // Target and role are both set before action 178. In the previous test an enemy with neither
    // was given the hero as target and a key point; here it keeps its target and gains membership
    // alone.
    enemy->combat->SetTarget(other);
    enemy->battleRole = battle_role::kAttack;
    enemy->ExecuteAction(nullptr, 178, 0, 0, 0, {});
    EXPECT_EQ(enemy->combat->GetTarget(), other);
    EXPECT_EQ(HeroForm().memberIds, std::vector<int32_t>{enemy->id});
    EXPECT_EQ(PointOf(HeroForm(), enemy->id), -1);
}

TEST_F(EnemyActionsTest, JoiningATargetWithoutFormationMakesOneItOwns) {
    CEnemy* target = Enemy(Vec3(1000.0f, 0.0f, 0.0f));
    CEnemy* enemy = Enemy(Vec3(1000.0f, 500.0f, 0.0f));
    enemy->combat->SetTarget(target);
    ASSERT_EQ(target->formation, nullptr);
    // Without a formation nothing is asked of one.
    enemy->ExecuteAction(nullptr, 189, 0, 0, 0, {});
    EXPECT_EQ(Ask(*enemy, 153), 0);
    EXPECT_EQ(target->formation, nullptr);
    // One call of 185 does the whole chain: it creates the target's formation, adds the enemy and
    // gives it a point, with no 170 before it.
    enemy->ExecuteAction(nullptr, 185, 0, 0, 0, {});
    auto* form = dynamic_cast<CBattleForm*>(target->formation.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->leader, target);
    EXPECT_EQ(form->memberIds, std::vector<int32_t>{enemy->id});
    EXPECT_GE(PointOf(*form, enemy->id), 0);
    // Without a target the actions do nothing.
    CEnemy* loner = Enemy(Vec3());
    loner->ExecuteAction(nullptr, 170, 0, 0, 0, {});
    loner->ExecuteAction(nullptr, 185, 0, 0, 0, {});
    EXPECT_EQ(loner->keyPointMoveState, key_point_move::kNone);
}

TEST_F(EnemyActionsTest, SteppingMovesToAFreeNeighbourOnTheRing) {
    CEnemy* enemy = Enemy(Vec3(0.0f, 600.0f, 0.0f));
    enemy->ExecuteAction(nullptr, 178, 0, 0, 0, {});
    const int32_t before = PointOf(HeroForm(), enemy->id);
    ASSERT_GE(before, 0);
    enemy->ExecuteAction(nullptr, 189, 0, 0, 0, {});
    const int32_t after = PointOf(HeroForm(), enemy->id);
    EXPECT_NE(after, before);
    EXPECT_GE(after, 0);
    // Targeting had set kToKeyPoint, so the step must change the move state as well as the point.
    EXPECT_NE(enemy->keyPointMoveState, key_point_move::kToKeyPoint);
}

TEST_F(EnemyActionsTest, RoleActionsAndTheConditionsThatReadThem) {
    CEnemy* enemy = Enemy(Vec3());
    struct Case {
        int32_t role;
        int32_t engage, token, assist, hold;
    };
    // Columns after the role are the answers of conditions 138, 139, 141 and 144. Exactly one is 1
    // in each row, and roles 2 and 3 share the token: role 3 gives 142 = 3, 139 = 1 and 0 for the
    // rest.
    const Case cases[] = {
        {0, 0, 0, 0, 1}, {1, 0, 0, 1, 0}, {2, 0, 1, 0, 0}, {3, 0, 1, 0, 0}, {4, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        enemy->ExecuteAction(nullptr, 176, c.role, 0, 0, {});
        EXPECT_EQ(Ask(*enemy, 142), c.role);
        EXPECT_EQ(Ask(*enemy, 138), c.engage) << c.role;
        EXPECT_EQ(Ask(*enemy, 139), c.token) << c.role;
        EXPECT_EQ(Ask(*enemy, 141), c.assist) << c.role;
        EXPECT_EQ(Ask(*enemy, 144), c.hold) << c.role;
    }
    // A role outside 0 to 4 is ignored.
    enemy->ExecuteAction(nullptr, 176, 5, 0, 0, {});
    enemy->ExecuteAction(nullptr, 176, -1, 0, 0, {});
    // The loop ended on role 4, so 4 is what must survive both rejected values.
    EXPECT_EQ(enemy->battleRole, 4);
}

TEST_F(EnemyActionsTest, EngagingRecordsTheHomeOnceAndLetsTheEnemyFight) {
    CEnemy* enemy = Enemy(Vec3(50.0f, 60.0f, 0.0f));
    EXPECT_FALSE(enemy->CanFight());
    enemy->ExecuteAction(nullptr, 557, 1, 0, 0, {});
    EXPECT_EQ(Ask(*enemy, 173), 1);
    EXPECT_TRUE(enemy->CanFight());
    // Moved before disengaging, so a home rewritten by the second 557 would read 500, 0 instead of
    // 50, 60.
    enemy->position = Vec3(500.0f, 0.0f, 0.0f);
    enemy->ExecuteAction(nullptr, 557, 0, 0, 0, {});
    EXPECT_EQ(Ask(*enemy, 173), 0);
    EXPECT_FLOAT_EQ(enemy->homePosition.x, 50.0f);
    EXPECT_FLOAT_EQ(enemy->homePosition.y, 60.0f);
}

TEST_F(EnemyActionsTest, WalkingStopsOnTheDestination) {
    CEnemy* enemy = Enemy(Vec3());
    enemy->moveDestination = Vec3(100.0f, 0.0f, 0.0f);
    enemy->WalkToDestination(100, 300.0f);  // not sent anywhere: stays
    EXPECT_FLOAT_EQ(enemy->position.x, 0.0f);
    enemy->SetKeyPointMoveState(key_point_move::kToKeyPoint);
    // Time is in milliseconds and speed in units per second: 100 ms at 300 covers 30 units.
    enemy->WalkToDestination(100, 300.0f);
    EXPECT_FLOAT_EQ(enemy->position.x, 30.0f);
    // A full second would cover 300 units and end at 330; the walk stops at 100 instead.
    enemy->WalkToDestination(1000, 300.0f);
    EXPECT_FLOAT_EQ(enemy->position.x, 100.0f);
    enemy->WalkToDestination(1000, 300.0f);
    EXPECT_FLOAT_EQ(enemy->position.x, 100.0f);
    // With a body the walk goes through the motion, its speed cut so that
    // the frame ends on the destination, and stops there.
    enemy->motion = std::make_unique<CMotionComponent>(enemy);
    enemy->position = Vec3();
    enemy->WalkToDestination(100, 300.0f);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 300.0f);
    EXPECT_FLOAT_EQ(enemy->motion->GetMoveDirection().x, 1.0f);
    // Nothing here advances the motion, so the enemy is still at the origin: 100 units left over 1
    // second gives speed 100.
    enemy->WalkToDestination(1000, 300.0f);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 100.0f);
    // Placed on the destination by hand, leaving no distance to cover, so the next walk must bring
    // the speed to 0.
    enemy->position = enemy->moveDestination;
    enemy->WalkToDestination(100, 300.0f);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 0.0f);
}

}  // namespace
