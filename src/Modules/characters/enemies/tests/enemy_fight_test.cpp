// An enemy's fight under its graph on the demo tables: the conditions and
// actions of the fight, the attack animation events with their results, and
// the enemy group that a crowd fights, beside a hero of recording services.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle_form.h"
#include "combat.h"
#include "enemy_effect_list.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "enemy_weapons.h"
#include "enemy_world_fixture.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hero_doubles.h"
#include "main_character.h"
#include "mem_stream.h"
#include "missile.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "variant.h"
#include "vertix/io/file_system.h"

namespace {

// The type of the plain enemies in these tests. DefeatsCountForTheirTypesTrophy counts on it too,
// as a defeat of type 40000 adds to trophy 17.
constexpr int32_t kFightStreet = 40000;
constexpr int32_t kGroupType = 40003;

// Clips whose current name, length and event times a test sets.
class FightEventClips : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    // The name is kept before the base class sees the call, so `current` and `played` hold what
    // was asked for, whatever the base does with the clip.
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        current = clip;
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    std::string GetCurrentAnimationName() const override { return current; }
    // The bind test reads this length back as the enemy's hurt timer, so a change here has to be
    // made there as well.
    int32_t GetClipDuration() const override { return 600; }
    // An event the test has not set reads as -1. A test about a span therefore sets both of its
    // events.
    int32_t GetEventTime(const std::string& event) override {
        const auto found = events.find(event);
        return found != events.end() ? found->second : -1;
    }
    std::string current;
    std::vector<std::string> played;
    std::map<std::string, int32_t> events;
};

class TrophyMenus : public IMenuService {
public:
    // A call with `add` false still makes an entry, with 0 points, because operator[] inserts the
    // key. An empty map thus shows that no progress call arrived at all, which is stronger than a
    // sum of 0.
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        points[trophy] += add ? value : 0;
    }
    std::map<int32_t, int32_t> points;
};

// Adds the recording menus to the enemy world, along with helpers that make an enemy with scripted
// clips and put numbered conditions to it. Conditions are asked through Ask, while actions are run
// on the enemy directly by their number.
class EnemyFight : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        // Set after the base set-up, so that this recorder is the menu service in place when a
        // test starts. The services hold its address, not a copy.
        world_.manager->Services().menus = &menus_;
    }
    // Swaps the fighter's animation for FightEventClips and gives it a fresh motion component, so
    // that clip times and speeds depend on the test alone. Clips() relies on this swap. An `hp` of
    // 0 makes an enemy that is dead from the start. The result is null if the world's fighter is
    // not a CEnemy.
    CEnemy* Enemy(const Vec3& where, float hp = 100.0f) {
        auto* enemy = dynamic_cast<CEnemy*>(Fighter(kFightStreet, where, 2, hp));
        if (enemy == nullptr) {
            return nullptr;
        }
        auto clips = std::make_unique<FightEventClips>(enemy);
        enemy->animation = std::move(clips);
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        return enemy;
    }
    // The cast is unchecked and holds for enemies made by Enemy(), whose animation is a
    // FightEventClips. The hero's animation is not one until a test puts it there.
    static FightEventClips& Clips(CEnemy& enemy) {
        return *static_cast<FightEventClips*>(enemy.animation.get());
    }
    // The arguments are taken by value so that a test can write them as a braced list. Conditions
    // without arguments get an empty one.
    int32_t Ask(CEnemy& enemy, int32_t id, std::vector<CVariant> args = {}) {
        return enemy.EvaluateCondition(state_, id, args);
    }
    static CCharacterCombat& Combat(CGameObject& object) {
        return *static_cast<CCharacterCombat*>(object.combat.get());
    }

    TrophyMenus menus_;
    CGraphState state_{nullptr};
};

// --- Conditions ---

TEST_F(EnemyFight, TheLeashReachesPastALongerDetectRange) {
    struct Case {
        int32_t detect;
        int32_t leash;
        float heroX;
        float heroZ;
        int32_t broken;
    };
    // The rows stand in pairs one unit to either side of a limit. The last two show that height
    // counts by itself: at 100 units away the leash still breaks at 301, while exactly 300 holds.
    const Case cases[] = {
        {3000, 2000, 3999.0f, 0.0f, 0},  // 3000 + 1000 = 4000 is the leash
        {3000, 2000, 4001.0f, 0.0f, 1},
        {1000, 2000, 1999.0f, 0.0f, 0},  // a shorter detect range changes nothing
        {1000, 2000, 2001.0f, 0.0f, 1},
        {1000, 2000, 100.0f, 301.0f, 1},  // above the leash height of 300
        {1000, 2000, 100.0f, 300.0f, 0},
    };
    for (const Case& c : cases) {
        // A new enemy for each row, because a home recorded in one row would make the first
        // question of the next row meaningless.
        CEnemy* enemy = Enemy(Vec3());
        enemy->detectRange = c.detect;
        enemy->leashRange = c.leash;
        enemy->leashHeight = 300;
        enemy->combat->SetTarget(hero_);
        EXPECT_EQ(Ask(*enemy, 155), 0) << "no home recorded yet";
        // Action 128 records the home at the enemy's place, here the origin, so `heroX` is
        // directly the distance from home. Before it runs, condition 155 answers 0 however far the
        // hero is.
        enemy->ExecuteAction(nullptr, 128, 0, 0, 0, {});
        hero_->position = Vec3(c.heroX, 0.0f, c.heroZ);
        EXPECT_EQ(Ask(*enemy, 155), c.broken) << c.detect << " " << c.heroX << " " << c.heroZ;
    }
}

TEST_F(EnemyFight, DestinationSectorsFollowTheTestOrder) {
    // Facing -y, side axis -x (the object's defaults); near cone 0.9, far 0.3.
    struct Case {
        Vec3 destination;
        int32_t sector;
    };
    // Worked example: (-80, -60) has the direction (-0.8, -0.6). Along the facing -y that is 0.6,
    // between the far cone 0.3 and the near cone 0.9, and along the side axis -x it is 0.8, so the
    // sector is 5, ahead and to that side. Straight ahead gives 1.0, past the near cone, and so
    // sector 2. A destination on the enemy itself has no direction and reads as 3, the same as
    // behind.
    const Case cases[] = {
        {Vec3(0, -100, 0), 2}, {Vec3(-80, -60, 0), 5}, {Vec3(-100, 0, 0), 1}, {Vec3(-60, 80, 0), 7},
        {Vec3(80, -60, 0), 4}, {Vec3(100, 0, 0), 0},   {Vec3(60, 80, 0), 6},  {Vec3(0, 100, 0), 3},
        {Vec3(0, 0, 0), 3},    {Vec3(-10, 100, 0), 3},  // behind, past the near cone on the side
    };
    CEnemy* enemy = Enemy(Vec3());
    enemy->moveConeNear = 0.9f;
    enemy->moveConeFar = 0.3f;
    for (const Case& c : cases) {
        // The enemy stands at the origin, so each destination is also the offset from it.
        enemy->moveDestination = c.destination;
        EXPECT_EQ(Ask(*enemy, 128), c.sector) << c.destination.x << "," << c.destination.y;
    }
}

TEST_F(EnemyFight, ATargetOutOfReachTakesTheTurnAwayUnlessItFliesWithoutAirCombat) {
    CEnemy* enemy = Enemy(Vec3());  // height limit 150
    enemy->combat->SetTarget(hero_);
    // These four values are what losing the turn has to undo. Each is set to something other than
    // its value afterwards, so that the checks below can't pass by default.
    enemy->keyPointMoveState = 2;
    enemy->battleRole = battle_role::kAttack;
    enemy->stateFlags |= enemy_state::kCounterOpen;
    enemy->motion->SetSpeed(300.0f);
    // Exactly at the height limit the target still counts as in reach, and the role stays.
    hero_->position.z = 150.0f;
    EXPECT_EQ(Ask(*enemy, 170), 0);
    EXPECT_EQ(enemy->battleRole, battle_role::kAttack);
    hero_->combat->airborne = 1;
    hero_->position.z = 400.0f;
    EXPECT_EQ(Ask(*enemy, 170), 0) << "flying hero without air combat";
    // The height of 400 has not changed since the last question. The flag alone turns the answer
    // from 0 to 1.
    hero_->flyingCombat = true;
    EXPECT_EQ(Ask(*enemy, 170), 1);
    // The move state is saved before it is cleared: 2 goes to `previousMoveState`, then the state
    // itself becomes 0.
    EXPECT_EQ(enemy->previousMoveState, 2);
    EXPECT_EQ(enemy->keyPointMoveState, 0);
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kCounterOpen, 0u);
    // An enemy moving on its own keeps its move state.
    enemy->keyPointMoveState = key_point_move::kOwnMovement;
    // The answer is still 1, so the enemy does lose its turn here. What differs is that
    // kOwnMovement is not replaced by 0.
    EXPECT_EQ(Ask(*enemy, 170), 1);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kOwnMovement);
}

TEST_F(EnemyFight, MarksAndSharesAreReadAsTheGraphNeedsThem) {
    CEnemy* enemy = Enemy(Vec3(), 50.0f);
    // 171: the down mark is cleared only while the enemy lives.
    enemy->defeated = 1;
    // Asking is not free of effects: a living enemy answers 1 once and the mark is gone, so the
    // second question gets 0.
    EXPECT_EQ(Ask(*enemy, 171), 1);
    EXPECT_EQ(Ask(*enemy, 171), 0);
    // Without hit points the mark stays, and the same question asked twice answers 1 both times.
    Combat(*enemy).hp = 0.0f;
    enemy->defeated = 1;
    EXPECT_EQ(Ask(*enemy, 171), 1);
    EXPECT_EQ(Ask(*enemy, 171), 1);
    // 176 answers once per connected attack.
    enemy->attackConnected = true;
    // Reading the connection uses it up, so a graph that asks twice for one attack hears of it
    // once.
    EXPECT_EQ(Ask(*enemy, 176), 1);
    EXPECT_EQ(Ask(*enemy, 176), 0);
    // 174 and 175: percentages, 0 for a maximum of 0 instead of dividing.
    Combat(*enemy).hp = 37.0f;
    // The two conditions share the maximum but read different values: 174 the present hit points,
    // 175 the previous ones.
    Combat(*enemy).prevHp = 80.0f;
    EXPECT_EQ(Ask(*enemy, 174), 37);
    EXPECT_EQ(Ask(*enemy, 175), 80);
    Combat(*enemy).maxHp = 0.0f;
    EXPECT_EQ(Ask(*enemy, 174), 0);
    EXPECT_EQ(Ask(*enemy, 175), 0);
    // 303 takes its mask from a text; 177 compares the last attack clip.
    CVariant mask;
    // The mask arrives as text and has to be turned into the number 64 before it is compared with
    // the state flags. The kTrapped flag set next falls under that mask, which turns the answer
    // from 0 to 1.
    mask.SetString("64");
    EXPECT_EQ(Ask(*enemy, 303, {mask}), 0);
    enemy->stateFlags |= enemy_state::kTrapped;
    EXPECT_EQ(Ask(*enemy, 303, {mask}), 1);
    EXPECT_EQ(Ask(*enemy, 165), 1);
    CVariant clip;
    clip.SetString("combat_attack01");
    // No attack has been recorded yet, so the clip name matches nothing. Once
    // `lastAttackAnimation` holds the same name the answer is 1.
    EXPECT_EQ(Ask(*enemy, 177, {clip}), 0);
    enemy->lastAttackAnimation = "combat_attack01";
    EXPECT_EQ(Ask(*enemy, 177, {clip}), 1);
    EXPECT_EQ(Ask(*enemy, 163), 0);
}

// --- Actions ---

TEST_F(EnemyFight, TheRandomValueNeverDividesByZero) {
    struct Case {
        int32_t floor;
        int32_t modulus;
        int32_t low;
        int32_t high;
    };
    // The second parameter is not a span on top of the floor: 10 and 50 give 10 to 49, not 10 to
    // 59. With a floor of 300 above the modulus of 100 the result is the floor, and so it is for a
    // modulus of 0 or below.
    const Case cases[] = {
        {300, 100, 300, 300}, {5, 0, 5, 5}, {0, 1, 0, 0}, {0, -3, 0, 0}, {10, 50, 10, 49}};
    CEnemy* enemy = Enemy(Vec3());
    for (const Case& c : cases) {
        // Repeated because the value is random and one draw could land inside the bounds by luck.
        for (int i = 0; i < 20; ++i) {
            enemy->ExecuteAction(nullptr, 206, c.floor, c.modulus, 0, {});
            EXPECT_GE(Ask(*enemy, 154), c.low) << c.floor << " " << c.modulus;
            EXPECT_LE(Ask(*enemy, 154), c.high) << c.floor << " " << c.modulus;
        }
    }
}

TEST_F(EnemyFight, DefeatsCountForTheirTypesTrophy) {
    struct Case {
        int32_t type;
        int32_t trophy;
    };
    // Two types share each of the four trophies listed here. A type without a trophy gives -1, as
    // 40030 and 0 do.
    const Case cases[] = {{40007, 18},  {150008, 18}, {50002, 16},  {150001, 16}, {150003, 15},
                          {150009, 15}, {40000, 17},  {150004, 17}, {40030, -1},  {0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CEnemy::DefeatTrophy(c.type), c.trophy) << c.type;
    }
    CEnemy* enemy = Enemy(Vec3());
    enemy->ExecuteAction(nullptr, 122, 0, 0, 0, {});
    // The whole map is compared, so the defeat has to add exactly one point to trophy 17 and leave
    // no entry for another trophy.
    EXPECT_EQ(menus_.points, (std::map<int32_t, int32_t>{{17, 1}}));
}

TEST_F(EnemyFight, BossFightKindsByType) {
    // A kind can cover several types, such as 6 for 40026, 40027 and 40029. A type without a boss
    // fight gives 0.
    const std::pair<int32_t, int32_t> cases[] = {
        {40013, 1}, {30006, 2}, {40019, 3}, {40020, 3}, {40022, 4}, {120013, 5}, {120014, 5},
        {40026, 6}, {40027, 6}, {40029, 6}, {40031, 7}, {40030, 0}, {150004, 0}};
    for (const auto& [type, kind] : cases) {
        EXPECT_EQ(CEnemy::BossFightKind(type), kind) << type;
    }
    // A plain enemy engaging leaves the hero's boss fight alone.
    hero_->bossFightKind = 3;
    CEnemy* enemy = Enemy(Vec3());
    // The enemy must really engage, which the last line checks. Otherwise the untouched 3 could
    // come from an action that did nothing.
    enemy->ExecuteAction(nullptr, 557, 1, 0, 0, {});
    EXPECT_EQ(hero_->bossFightKind, 3);
    EXPECT_TRUE(enemy->IsEngaged());
}

TEST_F(EnemyFight, StatusActionsChangeOnlyEnemies) {
    CEnemy* enemy = Enemy(Vec3());
    CEnemy* other = Enemy(Vec3(500, 0, 0));
    // Kept so that the end of the test can show every bit set on the enemy itself to be gone
    // again.
    const uint64_t before = enemy->stateFlags;
    // An id of -1 means the enemy that runs the action. The second parameter holds the bits: 430
    // sets them and 431 clears them. Condition 227 then reads 0x20, and 168 reads 0x4.
    enemy->ExecuteAction(nullptr, 430, -1, 0x20, 0, {});
    EXPECT_EQ(Ask(*enemy, 227), 1);
    enemy->ExecuteAction(nullptr, 430, other->id, 0x4, 0, {});
    EXPECT_EQ(Ask(*other, 168), 1);
    enemy->ExecuteAction(nullptr, 431, other->id, 0x4, 0, {});
    EXPECT_EQ(Ask(*other, 168), 0);
    // The hero is no enemy and an unknown id names nothing: neither changes.
    enemy->ExecuteAction(nullptr, 430, hero_->id, 0x4, 0, {});
    enemy->ExecuteAction(nullptr, 430, 987654, 0x4, 0, {});
    // Takes back the 0x20 from the first step. After that the flags equal the snapshot only if
    // neither the hero's id nor the unknown one fell back to the acting enemy.
    enemy->ExecuteAction(nullptr, 431, -1, 0x20, 0, {});
    EXPECT_EQ(enemy->stateFlags, before);
}

TEST_F(EnemyFight, RocketsAimByTheirSecondParameter) {
    CEnemy* enemy = Enemy(Vec3(0, 1000, 0));
    CEnemy* other = Enemy(Vec3(700, 700, 0));
    // Without the hero as target nothing is fired.
    enemy->ExecuteAction(nullptr, 227, -1, 0, -1, "muzzle");
    // Still -1, so `lastRocketWeapon` also tells a test whether anything was fired.
    EXPECT_EQ(enemy->lastRocketWeapon, -1);
    enemy->combat->SetTarget(hero_);
    hero_->position = Vec3(10, 20, 30);
    // `offset`, `aim` and `weapon` are the action's parameters in order. The other three are what
    // the enemy should have recorded about the shot.
    struct Case {
        int32_t offset;
        int32_t aim;
        int32_t weapon;
        Vec3 point;
        int32_t target;
        int32_t firedWeapon;
    };
    // An aim of 0 shoots at the hero's position without a target to follow, while -1 uses the same
    // point but names the hero as target. Another object's id aims at that object and targets it.
    // An offset of -1 shifts nothing, and a weapon of -1 fires weapon 4.
    const Case cases[] = {
        {-1, 0, -1, Vec3(10, 20, 30), -1, 4},
        {-1, -1, 2, Vec3(10, 20, 30), hero_->id, 2},
        // 50 along the enemy's side axis.
        {50, 0, 3, Vec3(10, 20, 30) + enemy->right * 50.0f, -1, 3},
        {-1, other->id, 1, Vec3(700, 700, 0), other->id, 1},
    };
    for (const Case& c : cases) {
        enemy->ExecuteAction(nullptr, 227, c.offset, c.aim, c.weapon, "muzzle");
        EXPECT_EQ(enemy->lastRocketWeapon, c.firedWeapon) << c.aim;
        EXPECT_EQ(enemy->lastRocketAim, c.point) << c.aim;
        EXPECT_EQ(enemy->lastRocketTarget, c.target) << c.aim;
    }
    // Aiming at the hero's grapple object needs one.
    enemy->lastRocketWeapon = -1;
    // The weapon was put back to -1 just before, so a shot fired without a grapple object would
    // show.
    enemy->ExecuteAction(nullptr, 227, -1, 1, -1, "muzzle");
    EXPECT_EQ(enemy->lastRocketWeapon, -1);
    hero_->grappleTargetId = other->id;
    enemy->ExecuteAction(nullptr, 227, -1, 1, -1, "muzzle");
    // The grapple object gives the aim point but does not become the target. In the table above
    // the same object, named by its id, became both.
    EXPECT_EQ(enemy->lastRocketAim, other->position);
    EXPECT_EQ(enemy->lastRocketTarget, -1);
}

// The rocket takes its blast, speed, life time and model from the weapons
// table; an id the table lacks still fires, with the record's defaults.
TEST_F(EnemyFight, RocketsFlyWithTheirWeaponRecord) {
    std::vector<uint8_t> bytes;
    // Writes the lowest byte first: 1800 is 0x708 and becomes 08 07 00 00. The cast to unsigned
    // keeps the shift well defined for negative values too.
    const auto put = [&bytes](int32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
    };
    // One record follows. Its first three numbers are the blast radius, speed and life time
    // expected below, and its last, 2, is the weapon id it is found by.
    put(1);
    for (const int32_t v : {250, 1800, 1500, 0, 0, 0, 2}) {
        put(v);
    }
    // Nothing below hands this table to the enemy, which finds the record without being told
    // where. Keep it declared ahead of the shots and alive until the last one.
    CEnemyWeaponTable table;
    MemStream stream(bytes);
    std::string error;
    ASSERT_TRUE(table.Read(stream, error)) << error;

    CEnemy* enemy = Enemy(Vec3(0, 1000, 0));
    enemy->combat->SetTarget(hero_);
    struct Case {
        int32_t weapon;
        float radius;
        float speed;
        int32_t life;
    };
    const Case cases[] = {{2, 250.0f, 1800.0f, 1500}, {9, 0.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        // Taken before the shot, as the id that the next created object gets. That is how the
        // rocket is found again, so nothing else may be created between this line and the action.
        const int32_t rocketId = world_.manager->NextId();
        enemy->ExecuteAction(nullptr, 227, -1, -1, c.weapon, "muzzle");
        auto* rocket = dynamic_cast<CMissile*>(world_.manager->GetObject(rocketId));
        ASSERT_NE(rocket, nullptr) << c.weapon;
        EXPECT_EQ(enemy->lastRocketWeapon, c.weapon);
        EXPECT_FLOAT_EQ(rocket->explosionRadius, c.radius) << c.weapon;
        EXPECT_FLOAT_EQ(rocket->speed, c.speed) << c.weapon;
        EXPECT_EQ(rocket->lifetimeMs, c.life) << c.weapon;
        // The hit record is the same for both rows. Kind, attacker, target and damage come from
        // the shooter and its own table row, so a weapon without a record still carries them.
        EXPECT_EQ(rocket->hitRecord.hitKind, 16);
        EXPECT_EQ(rocket->hitRecord.attackerId, enemy->id);
        EXPECT_EQ(rocket->hitRecord.targetId, hero_->id);
        EXPECT_EQ(rocket->hitRecord.damage, enemy->Record()->Int(enemy_field::kAttackPowerAdd));
        EXPECT_EQ(rocket->targetId, hero_->id);
    }
}

// --- Animation events ---

TEST_F(EnemyFight, AnEnemyWithoutATargetIgnoresEveryEvent) {
    CEnemy* enemy = Enemy(Vec3());
    enemy->attackMoveSpeed = 500.0f;
    // The log is measured after the enemy was made, as making it may log too.
    const size_t logged = world_.log.size();
    for (const char* event :
         {"attackmove", "attack", "BoundEnemy", "counterstart", "S_audio-p-EV_VO_[T][N]_DIE"}) {
        enemy->OnAnimationEvent(event);
    }
    EXPECT_EQ(enemy->attackMoveSpeed, 500.0f);
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
    EXPECT_TRUE(Clips(*enemy).played.empty());
    EXPECT_EQ(world_.log.size(), logged) << "the base handler heard it too";
    EXPECT_TRUE(menus_.points.empty());
    enemy->combat->SetTarget(hero_);
    // The same event that was ignored above now works, so the missing target was what held it
    // back. The speed is handed over rather than copied: motion gets 500 and the stored value
    // drops to 0.
    enemy->OnAnimationEvent("attackmove");
    EXPECT_EQ(enemy->motion->GetSpeed(), 500.0f);
    EXPECT_EQ(enemy->attackMoveSpeed, 0.0f);
}

TEST_F(EnemyFight, SlideTimesSkipTheMoveWhenTheSpanIsNotPositive) {
    struct Case {
        int32_t start;
        int32_t end;
        float speed;
    };
    // d = end - start; speed = 100000 / (d + 15) while d >= -14.
    const Case cases[] = {
        {100, 110, 4000.0f}, {100, 86, 100000.0f}, {100, 85, 77.0f}, {100, 60, 77.0f}};
    // With 100 to 110 the sum is 100000 / 25 = 4000. With 100 to 86 it is 100000 / 1, the shortest
    // span that still moves. One less, 85, would divide by 0, and there the 77 set beforehand has
    // to survive.
    for (const Case& c : cases) {
        CEnemy* enemy = Enemy(Vec3());
        enemy->combat->SetTarget(hero_);
        enemy->motion->SetSpeed(77.0f);
        Clips(*enemy).events = {{"movestart2", c.start}, {"moveend", c.end}};
        enemy->OnAnimationEvent("movestart2");
        EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), c.speed) << c.end - c.start;
    }
}

TEST_F(EnemyFight, ResultRulesNeedThreePartsAndConditionH) {
    // Six pieces, three rules. "d/h" has two parts, "e/h/s/t" has four and one piece is empty, so
    // these are dropped. A second part other than "h" keeps the rule but needs no connection, and
    // an empty first part keeps it with no animations.
    const std::vector<EnemyResultRule> rules = ParseEnemyResultRules(
        "a|b/h/n-n-n-fx1.bdae;c/x/n-n-n-fx2.bdae;d/h;e/h/s/t;;/h/n-n-n-fx3.bdae");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].animations, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(rules[0].needsConnection);
    EXPECT_EQ(rules[0].effects, "n-n-n-fx1.bdae");
    EXPECT_FALSE(rules[1].needsConnection);
    EXPECT_TRUE(rules[2].animations.empty());

    // The demo thug's rule: the spark after a heavy or counter attack that hit.
    CEnemy* enemy = Enemy(Vec3());
    // Counts in both effect maps, so that the check does not depend on whether the spark is tied
    // to the model or to the object.
    auto sparks = [&] {
        int32_t n = 0;
        for (const auto& [handle, entry] : enemy->modelEffects) {
            n += entry.effectName == "vfx_enemy_hit_spark.bdae" ? 1 : 0;
        }
        for (const auto& [handle, entry] : enemy->effects) {
            n += entry.effectName == "vfx_enemy_hit_spark.bdae" ? 1 : 0;
        }
        return n;
    };
    // Three runs, each changing one thing: a listed clip that did not connect, a connected clip
    // the rule does not list, and a listed clip that connected. The third alone adds a spark.
    Clips(*enemy).current = "combat_attack_heavy";
    enemy->ApplyResultEffects(false);
    EXPECT_EQ(sparks(), 0);
    Clips(*enemy).current = "combat_attack01";
    enemy->ApplyResultEffects(true);
    EXPECT_EQ(sparks(), 0);
    Clips(*enemy).current = "combat_attack_counter";
    enemy->ApplyResultEffects(true);
    EXPECT_EQ(sparks(), 1);
}

TEST_F(EnemyFight, TheCounterLaunchNeedsItsObjectAndTheRightEventOrder) {
    CEnemy* enemy = Enemy(Vec3());
    CEnemy* counter = Enemy(Vec3(0, 300, 0));
    enemy->combat->SetTarget(hero_);
    enemy->counteringObjectId = counter->id;
    // The end lies before the start, so there is no time to fly in. The launch flag is set all the
    // same, and the speed stays 0.
    Clips(*enemy).events = {{"enemyhasattackstart", 500}, {"enemyhasattackend", 200}};
    enemy->OnAnimationEvent("enemyhasattackstart");
    EXPECT_NE(enemy->stateFlags & enemy_state::kLaunched, 0u);
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f) << "start after end changes no velocity";
    Clips(*enemy).events = {{"enemyhasattackstart", 100}, {"enemyhasattackend", 200}};
    enemy->OnAnimationEvent("enemyhasattackstart");
    // At 8000 units a second the 100 ms between the events cover 800 units, more than the 300 that
    // lie between the two enemies.
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 8000.0f);
    // The end event takes back both parts of the counter, the flag and the id of the countering
    // object.
    enemy->OnAnimationEvent("enemyhasattackend");
    EXPECT_EQ(enemy->stateFlags & enemy_state::kLaunched, 0u);
    EXPECT_EQ(enemy->counteringObjectId, -1);
    // A countering object that is gone ends the counter.
    enemy->counteringObjectId = 987654;
    // The last check needs a clear flag to start from, or it could not tell a refused launch from
    // an old one.
    enemy->stateFlags &= ~enemy_state::kLaunched;
    enemy->OnAnimationEvent("enemyhasattackstart");
    EXPECT_EQ(enemy->counteringObjectId, -1);
    EXPECT_EQ(enemy->stateFlags & enemy_state::kLaunched, 0u);
}

TEST_F(EnemyFight, AFirstBindCountsTwiceAndARepeatedOneNotAtAll) {
    CEnemy* enemy = Enemy(Vec3(0, 300, 0));
    enemy->combat->SetTarget(hero_);
    enemy->keyPointMoveState = 3;
    enemy->battleRole = battle_role::kAttack;
    enemy->OnAnimationEvent("BoundEnemy");
    // One bind, two points. The enemy was not bound before, which is what makes this the first.
    EXPECT_EQ(menus_.points[12], 2);
    EXPECT_EQ(Clips(*enemy).current, "combat_hurt_new_06");
    // The timer is the length of the hurt clip, the fixed 600 of FightEventClips.
    EXPECT_EQ(enemy->hurtTimer, 600);
    EXPECT_EQ(enemy->HurtKind(), 26);
    EXPECT_NE(enemy->stateFlags & enemy_state::kBound, 0u);
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    // The enemy is still bound from the first event, so the count stays at 2.
    enemy->OnAnimationEvent("BoundEnemy");
    EXPECT_EQ(menus_.points[12], 2);
}

TEST_F(EnemyFight, LinePullWithoutTimeLeavesTheEnemyWhereItIs) {
    CEnemy* enemy = Enemy(Vec3(0, 500, 0));
    enemy->combat->SetTarget(hero_);
    // The pull is timed by the hero's clip, not the enemy's, so the hero gets scripted clips here.
    // The raw pointer is taken before the move, since `clips` is empty afterwards.
    auto clips = std::make_unique<FightEventClips>(hero_);
    FightEventClips* heroClips = clips.get();
    hero_->animation = std::move(clips);
    heroClips->events = {{"webpullstart", 300}, {"webpullend", 300}};
    enemy->OnAnimationEvent("webpullstart");
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
    // Even a pull of 300 - 300 = 0 ms puts the enemy into hurt kind 27. Only the speed is left
    // out.
    EXPECT_EQ(enemy->HurtKind(), 27);
    heroClips->events = {{"webpullstart", 300}, {"webpullend", 800}};
    enemy->OnAnimationEvent("webpullstart");
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 1000.0f);  // 500 units in 500 ms
    EXPECT_EQ(enemy->hurtTimer, 500);
}

// --- The enemy group ---

class EnemyGroupFight : public EnemyFight {
protected:
    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // Callers therefore assert on the pointer themselves before using it.
    CEnemyGroup* Group(const Vec3& where = Vec3()) {
        auto* group = dynamic_cast<CEnemyGroup*>(Fighter(kGroupType, where, 3));
        EXPECT_NE(group, nullptr);
        if (group != nullptr) {
            group->Init();
        }
        return group;
    }
    // Joins the group by id, in the order of the calls.
    // TiesKeepTheEarlierMemberButTheLaterNeighbour depends on that order.
    CEnemy* Member(CEnemyGroup& group, const Vec3& where, float hp = 100.0f) {
        CEnemy* enemy = Enemy(where, hp);
        static_cast<CBattleForm*>(group.formation.get())->AddMember(enemy->id);
        return enemy;
    }
    static CGameObject* Target(CGameObject& group) { return group.combat->GetTarget(); }
};

TEST_F(EnemyGroupFight, MembersAreChosenStrictlyWithin900AndAt100Height) {
    CEnemyGroup* group = Group();
    ASSERT_NE(group, nullptr);
    // Far out of reach, so that the hero plays no part in the choice.
    hero_->position = Vec3(50000, 0, 0);
    // Exactly 900 away is already too far. The next member, at 899 and a height of exactly 100, is
    // the one that fits.
    Member(*group, Vec3(900, 0, 0));
    CEnemy* high = Member(*group, Vec3(0, 899, 100));
    // By far the nearest at 10 units, but one unit too high, so it must not win.
    Member(*group, Vec3(0, -10, 101));
    group->ExecuteAction(nullptr, 648, 0, 0, 0, {});
    EXPECT_EQ(Target(*group), high);
    EXPECT_NE(high->stateFlags & enemy_state::kGroupEngaged, 0u);
    EXPECT_EQ(group->EvaluateCondition(state_, 465, {}), 1);
    // The new target is reported once, and asking again gives 0.
    EXPECT_EQ(group->EvaluateCondition(state_, 465, {}), 0);
}

TEST_F(EnemyGroupFight, TiesKeepTheEarlierMemberButTheLaterNeighbour) {
    CEnemyGroup* group = Group();
    ASSERT_NE(group, nullptr);
    hero_->position = Vec3(50000, 0, 0);
    // Both members are 400 away. The second would have to be nearer to replace the first, and
    // being equal is not enough.
    CEnemy* first = Member(*group, Vec3(400, 0, 0));
    Member(*group, Vec3(-400, 0, 0));
    group->ChooseTarget();
    EXPECT_EQ(Target(*group), first);
    // Beside another group, the search around takes the later of two
    // equally near fighters.
    CEnemyGroup* lonely = Group(Vec3(20000, 0, 0));
    ASSERT_NE(lonely, nullptr);
    // This group has no members, so the choice falls to the fighters around it. Both stand 300
    // away, and here an equal distance does replace the earlier find.
    Enemy(Vec3(20000, 300, 0));
    CEnemy* b = Enemy(Vec3(20000, -300, 0));
    lonely->ChooseTarget();
    CGameObject* picked = Target(*lonely);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked, b);
}

TEST_F(EnemyGroupFight, ARememberedTargetComesBackEvenDead) {
    CEnemyGroup* group = Group();
    ASSERT_NE(group, nullptr);
    hero_->position = Vec3(50000, 0, 0);
    // Dead, 5000 away and not a member, so it can come back as target only through being
    // remembered.
    CEnemy* far = Enemy(Vec3(5000, 0, 0), 0.0f);
    group->combat->SetTarget(far);
    // Action 650 remembers the present target. It has to run before the target is taken away on
    // the next line.
    group->ExecuteAction(nullptr, 650, 0, 0, 0, {});
    group->combat->SetTarget(nullptr);
    group->ChooseTarget();
    EXPECT_EQ(Target(*group), far);
    // 466 then drops it.
    EXPECT_EQ(group->EvaluateCondition(state_, 466, {}), 1);
    EXPECT_EQ(Target(*group), nullptr);
    // Nothing is left to drop, so the second question answers 0.
    EXPECT_EQ(group->EvaluateCondition(state_, 466, {}), 0);
}

TEST_F(EnemyGroupFight, HitsRefillAndAreCountedUntilTwoAreRead) {
    CEnemyGroup* group = Group();
    ASSERT_NE(group, nullptr);
    CHitInfo hit;
    // Below the maximum on purpose, to show that a hit refills the group's hit points instead of
    // lowering them.
    Combat(*group).hp = 10.0f;
    group->OnHurt(hit);
    EXPECT_EQ(Combat(*group).hp, 100.0f);
    // A count of 1 survives being read, as the second question shows. Two more hits make 3, and
    // reading that, at 2 or above, sets the count back to 0.
    EXPECT_EQ(group->EvaluateCondition(state_, 469, {}), 1);
    EXPECT_EQ(group->EvaluateCondition(state_, 469, {}), 1);
    group->OnHurt(hit);
    group->OnHurt(hit);
    EXPECT_EQ(group->EvaluateCondition(state_, 469, {}), 3);
    EXPECT_EQ(group->EvaluateCondition(state_, 469, {}), 0);
}

TEST_F(EnemyGroupFight, TheGroupHoldsItsBlowWhileTheHeroFightsItsTarget) {
    CEnemyGroup* group = Group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->HitTarget(), -1) << "no target";
    CEnemy* target = Member(*group, Vec3(200, 0, 0));
    group->combat->SetTarget(target);
    // The hero and the group now share a target, and that alone makes HitTarget answer -1. The
    // target has no target of its own afterwards, so no hit reached it.
    hero_->combat->SetTarget(target);
    EXPECT_EQ(group->HitTarget(), -1);
    EXPECT_EQ(target->combat->GetTarget(), nullptr);
    hero_->combat->SetTarget(nullptr);
    // The same blow goes through once the hero has let go, and the answer turns from -1 to 0.
    EXPECT_EQ(group->HitTarget(), 0);
    EXPECT_EQ(target->combat->GetTarget(), group) << "the hit reached the target";
}

}  // namespace
