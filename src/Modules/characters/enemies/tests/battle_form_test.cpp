// The attack-token formation on a world of recording services: its rings,
// delays, token loop, key points, re-forming and the settings it reads.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle_form.h"
#include "capturing_logger.h"
#include "enemy_objects.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"

namespace {

constexpr int32_t kMemberType = 80001;

// Each test changes just the fields it is about. The defaults give three rings of 8 points, so
// point p of ring r sits at index r * 8 + p.
struct FormValues {
    int32_t keyPointStep = 1;
    int32_t points = 8;
    int32_t attackTimerL = 1000;
    std::string attackTimerM = "3-4000,6-2500";
    int32_t maxAttacker = 1;
    int32_t moreEnemyRate = 0;
    float fightBackRange = 50.0f;
};

std::unique_ptr<CParamGroupSet> FormTable(const FormValues& v) {
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& g = table->GetOrCreateGroup("BattleForm");
    g.SetInt(FixedString128("KeyPointStep"), v.keyPointStep);
    // The air rings share the ground step and point count, so ground and air layouts differ only
    // in ranges and heights.
    g.SetInt(FixedString128("KeyPointStepAir"), v.keyPointStep);
    g.SetInt(FixedString128("PointsInACircle"), v.points);
    g.SetInt(FixedString128("PointsInACircleAir"), v.points);
    const char* const ranges[] = {"Range_1", "Range_2", "Range_3"};
    const char* const airRanges[] = {"RangeAir_1", "RangeAir_2", "RangeAir_3"};
    const char* const offsets[] = {"AirOffZ1", "AirOffZ2", "AirOffZ3"};
    for (int i = 0; i < 3; ++i) {
        // Ground rings lie at 100, 200 and 300, air rings at 150, 300 and 450 with heights of 40,
        // 80 and 120. The expected positions in the tests below rest on these numbers.
        g.SetFloat(FixedString128(ranges[i]), 100.0f * static_cast<float>(i + 1));
        g.SetFloat(FixedString128(airRanges[i]), 150.0f * static_cast<float>(i + 1));
        g.SetFloat(FixedString128(offsets[i]), 40.0f * static_cast<float>(i + 1));
    }
    g.SetFloat(FixedString128("DetectArc"), 0.95f);
    g.SetFloat(FixedString128("SearchArc"), 0.5f);
    g.SetInt(FixedString128("AttackTimerL"), v.attackTimerL);
    g.SetString(FixedString128("AttackTimerM"), v.attackTimerM);
    g.SetInt(FixedString128("AssistTimer"), 2000);
    g.SetInt(FixedString128("MaxAttacker"), v.maxAttacker);
    g.SetInt(FixedString128("MoreEnemyRate"), v.moreEnemyRate);
    g.SetInt(FixedString128("AttackTimerAirL"), 700);
    g.SetInt(FixedString128("AttackTimerAirM"), 1700);
    g.SetInt(FixedString128("AssistTimerAir"), 900);
    g.SetFloat(FixedString128("FightBackRange"), v.fightBackRange);
    g.SetInt(FixedString128("TokenExpireTime"), 8000);
    return table;
}

class BattleFormTest : public ::testing::Test {
public:
    void SetUp() override {
        // Delays are drawn at random, so a fixed seed makes every run draw the same sequence.
        SeedGameRand(7);
        // Destinations stay where the formation puts them.
        w.collision.hasGround = false;
        // Every type id yields a CEnemy, the owner's included. The static_casts in this fixture
        // and its tests depend on that.
        w.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            return std::make_unique<CEnemy>(typeId);
        });
        // The owner stands at the origin with the player's id, so the
        // formation's hero checks see it.
        owner = static_cast<CEnemy*>(w.Create(object_type::kPlayer, Vec3()));
        // GiveToken refuses to hand out a token while the owner lacks this flag.
        owner->flags |= object_flags::kPlayerTarget;
        owner->motion = std::make_unique<CMotionComponent>(owner);
        Configure(FormValues());
    }

    // Init reads the settings, so the table has to be adopted first and a fresh formation built
    // for it. The new formation starts without members: enemies added earlier stay in the world
    // but no longer count.
    void Configure(const FormValues& values) {
        settings.AdoptTable("EnemyForm", FormTable(values));
        form = std::make_unique<CBattleForm>();
        form->Init(owner);
    }

    // A fighting enemy at a position whose combat target is the owner.
    CEnemy* Member(const Vec3& where, int32_t id = -1) {
        CEnemy* enemy = nullptr;
        if (id == -1) {
            enemy = static_cast<CEnemy*>(w.Create(kMemberType, where));
        } else {
            auto made = std::make_unique<CEnemy>(kMemberType);
            // The id is set before registration so that the manager and AddMember both know the
            // enemy by the requested id.
            made->id = id;
            made->position = where;
            made->Init();
            // Ownership moves to the manager here. The pointer it returns is borrowed and the
            // enemy lives as long as the world keeps it.
            enemy = static_cast<CEnemy*>(w.manager->RegisterObject(std::move(made)));
        }
        auto combat = std::make_unique<CCombat>(enemy);
        combat->combatValue = 100;
        combat->maxHitPoints = 100;
        // The front test looks at the combat target, so members must share the owner as target to
        // be able to hide one another.
        combat->target = owner;
        enemy->combat = std::move(combat);
        // This and the height below make the member fit for a token. Tests clear engaged or lower
        // the height to make it unfit.
        enemy->engaged = 1;
        enemy->hitColumns.height = 1000;
        // CheckReform measures how far the target has moved from this anchor, so starting on the
        // owner means no drift yet.
        enemy->anchorPosition = owner->position;
        form->AddMember(enemy->id);
        return enemy;
    }

    std::vector<int32_t> Roles(const std::vector<CEnemy*>& enemies) const {
        std::vector<int32_t> roles;
        for (const CEnemy* e : enemies) {
            roles.push_back(e->battleRole);
        }
        return roles;
    }

    ObjectWorld w;
    CSettingsManager settings;
    // Borrowed from the world, which owns it.
    CEnemy* owner = nullptr;
    // Declared last so that it is destroyed first, while the settings and the world's objects
    // still exist.
    std::unique_ptr<CBattleForm> form;
};

// Ring points come from single-precision sine and cosine, so they are compared with a tolerance
// instead of exactly.
void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.z, want.z, 0.01f);
}

TEST_F(BattleFormTest, RingsStartRingOneHalfAMainGapRound) {
    // Three rings of 8 points, stored ring after ring.
    ASSERT_EQ(form->groundPoints.size(), 24u);
    // A KeyPointStep of 1 in the table becomes a step of 2: every second point is a main point.
    EXPECT_EQ(form->settings.step, 2);
    ExpectNear(form->groundPoints[0], Vec3(100.0f, 0.0f, 0.0f));
    // Points are 45 degrees apart, so index 2 is at 90 degrees.
    ExpectNear(form->groundPoints[2], Vec3(0.0f, 100.0f, 0.0f));
    // Ring 1 starts at (360 / 8) * 2 * 0.5 = 45 degrees.
    const float half = 200.0f * std::sqrt(0.5f);
    ExpectNear(form->groundPoints[8], Vec3(half, half, 0.0f));
    // Only the middle ring is turned; ring 2 starts at 0 degrees again.
    ExpectNear(form->groundPoints[16], Vec3(300.0f, 0.0f, 0.0f));
    // N = 7: the step is 360/7 in single precision, the start uses 360 div 7.
    FormValues seven;
    seven.points = 7;
    Configure(seven);
    // 360 div 7 is 51, so the start is 51 * 2 * 0.5 = 51 degrees. Adding the step three times
    // gives about 205.3 degrees for point 3 of ring 1. The additions are repeated in float to stay
    // close to the formation's own rounding.
    float angle = static_cast<float>(51 * 2) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        angle += 360.0f / 7.0f;
    }
    const float radians = angle * 3.14159265f / 180.0f;
    ExpectNear(form->groundPoints[7 + 3],
               Vec3(200.0f * std::cos(radians), 200.0f * std::sin(radians), 0.0f));
    // A broken table's ring size builds nothing rather than any number of
    // points.
    seven.points = 100000;
    Configure(seven);
    EXPECT_EQ(form->settings.pointsPerRing, 0);
    EXPECT_TRUE(form->groundPoints.empty());
}

TEST_F(BattleFormTest, KeyPointStepOfMinusOneMakesEveryPointMain) {
    FormValues values;
    values.keyPointStep = -1;
    Configure(values);
    // The table's -1 gives a step of 1, and with that step no side points are left.
    EXPECT_EQ(form->settings.step, 1);
    CEnemy* enemy = Member(Vec3(500.0f, 10.0f, 0.0f));
    form->TakeKeyPoint(enemy->id);
    EXPECT_TRUE(form->IsOnMainPoint(enemy->id));
    // With no settings table at all every value reads 0: no points, no hang.
    settings.UnloadTable("EnemyForm");
    // The old formation keeps what it read in Init, so the missing table only shows in a new one.
    form = std::make_unique<CBattleForm>();
    form->Init(owner);
    EXPECT_TRUE(form->groundPoints.empty());
    // The enemy was created for the previous formation but still lives in the world, so its id can
    // join this one.
    form->AddMember(enemy->id);
    form->TakeKeyPoint(enemy->id);
    form->Update(16);
    EXPECT_TRUE(form->groundEntries.empty());
}

TEST_F(BattleFormTest, AKeyMissingFromTheTableIsNamedAndReadsZero) {
    auto broken = std::make_unique<CParamGroupSet>();
    // One key is present and the rest are missing, which lets the test tell a warning about a
    // missing key from one about a key that was found.
    broken->GetOrCreateGroup("BattleForm").SetInt(FixedString128("MaxAttacker"), 3);
    settings.AdoptTable("EnemyForm", std::move(broken));
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    CBattleForm lacking;
    lacking.Init(owner);
    // Without the table at all a hero's world stays quiet.
    settings.UnloadTable("EnemyForm");
    CBattleForm absent;
    absent.Init(owner);
    // The logger is a local object, so it is taken out again before the checks and before it goes
    // out of scope.
    vertix::setLogger(nullptr);
    EXPECT_EQ(lacking.settings.maxAttackers, 3);
    EXPECT_EQ(lacking.settings.searchArc, 0.0f);
    EXPECT_EQ(lacking.tokenLifetime, 0);
    bool named = false;
    for (const std::string& line : logger.lines()) {
        named = named || line.find("\"SearchArc\"") != std::string::npos;
        // This covers both formations. The first found MaxAttacker, and the second would have
        // named it too if an absent table were reported key by key.
        EXPECT_EQ(line.find("MaxAttacker"), std::string::npos);
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(absent.settings.step, 1);
    EXPECT_TRUE(absent.groundPoints.empty());
}

TEST_F(BattleFormTest, DelayTableKeepsPiecesWithADashPastTheirStart) {
    using Pairs = std::vector<CBattleForm::TimerPair>;
    EXPECT_EQ(CBattleForm::ParseDelayTable("3-4000,6-2500"), (Pairs{{3, 4000}, {6, 2500}}));
    // Piece by piece: "-5" has its dash at the start and is dropped, "7-" reads as 7 and 0, "x"
    // and the empty piece have no dash, "8-9-10" stops at the second dash, and "12x-30" reads the
    // digits before the x.
    EXPECT_EQ(CBattleForm::ParseDelayTable("-5,7-,x,,8-9-10,12x-30"),
              (Pairs{{7, 0}, {8, 9}, {12, 30}}));
    // A number too large for 32 bits is held at the maximum instead of wrapping.
    EXPECT_EQ(CBattleForm::ParseDelayTable("99999999999-1"), (Pairs{{INT32_MAX, 1}}));
    EXPECT_TRUE(CBattleForm::ParseDelayTable("").empty());
}

// Every delay the formation can pick over many draws.
std::set<int32_t> Delays(CBattleForm& form) {
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        form.PickAttackDelay();
        seen.insert(form.attackDelay);
    }
    return seen;
}

TEST_F(BattleFormTest, AttackDelayStepsBelowTheMaximumByMemberCount) {
    for (int i = 0; i < 5; ++i) {
        Member(Vec3(300.0f, static_cast<float>(i * 10), 0.0f));
    }
    // Five members are past the threshold 3 and under 6, so the maximum is 2500. The span from
    // 1000 is 1500, which makes three steps of 500: 1000, 1500 and 2000. The maximum itself is
    // never picked.
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{1000, 1500, 2000}));
    Member(Vec3(0.0f, 300.0f, 0.0f));
    // A gone member still counts: seven ids, past the table's last threshold.
    form->memberIds.push_back(999999);
    // Past the last threshold no maximum applies and only the minimum is left.
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{1000}));
    EXPECT_EQ(form->assistDelay, 2000);

    // A span below 1000 is one step: the minimum.
    FormValues narrow;
    narrow.attackTimerM = "10-1600";
    Configure(narrow);
    Member(Vec3(300.0f, 0.0f, 0.0f));
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{1000}));
    narrow.attackTimerM = "10-3000";
    Configure(narrow);
    Member(Vec3(300.0f, 0.0f, 0.0f));
    // The span is 2000, so there are four steps and the highest pick is 2500.
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{1000, 1500, 2000, 2500}));

    // The arena's tables take over both ends.
    form->SetAttackTimerTable({{2, 400}}, {{2, 1400}});
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{400, 900}));
    // An airborne first member switches to the air timers.
    static_cast<CEnemy*>(w.manager->GetObject(form->memberIds.front()))->airborne = true;
    // The air timers, 700 and 1700, win even over the arena's tables set just above.
    EXPECT_EQ(Delays(*form), (std::set<int32_t>{700, 1200}));
    EXPECT_EQ(form->assistDelay, 900);
}

TEST_F(BattleFormTest, EmptyFormationDoesNothing) {
    // Without members Update neither counts time nor picks a delay, so even 5000 ms leaves both at
    // 0.
    form->Update(5000);
    EXPECT_EQ(form->attackElapsed, 0);
    EXPECT_EQ(form->attackDelay, 0);
}

struct TokenCase {
    int32_t maxAttacker;
    int32_t moreEnemyRate;
    int32_t expectedAttackers;
};

// Deriving from the fixture as well lets each parameter set reuse SetUp, Configure and Member.
class BattleFormTokens : public BattleFormTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(BattleFormTokens, TokenLoopTriesTheFirstAlwaysAndMoreByRate) {
    FormValues values;
    values.maxAttacker = GetParam().maxAttacker;
    values.moreEnemyRate = GetParam().moreEnemyRate;
    Configure(values);
    // Four members in four directions: each is in front on its own side.
    std::vector<CEnemy*> enemies = {
        Member(Vec3(300.0f, 0.0f, 0.0f)), Member(Vec3(0.0f, 300.0f, 0.0f)),
        Member(Vec3(-300.0f, 0.0f, 0.0f)), Member(Vec3(0.0f, -300.0f, 0.0f))};
    form->Update(16);  // picks the delay
    // Four members draw a delay of at most 2000 ms, and 200 updates of 16 ms cover 3200 ms. All
    // stand at 300, beyond the fight-back range of 50, so only the timer can start an attack.
    for (int i = 0; i < 200 && form->NoAttackInProgress(); ++i) {
        form->Update(16);
    }
    int32_t attackers = 0;
    for (const CEnemy* e : enemies) {
        attackers += e->battleRole == battle_role::kAttack ? 1 : 0;
    }
    EXPECT_EQ(attackers, GetParam().expectedAttackers);
    // Handing out a token restarts the timer; handing out none lets it run.
    EXPECT_EQ(form->attackElapsed == 0, GetParam().expectedAttackers > 0);
}

// With a rate of 100 three of the four members attack, up to the limit. With -1 the extra tries
// fail but the first still succeeds. A limit of 0 stops even the first.
INSTANTIATE_TEST_SUITE_P(Rates, BattleFormTokens,
                         ::testing::Values(TokenCase{3, 100, 3}, TokenCase{3, -1, 1},
                                           TokenCase{0, 100, 0}));

TEST_F(BattleFormTest, TheLastAttackerWaitsItsTurnUnlessAlone) {
    CEnemy* a = Member(Vec3(300.0f, 0.0f, 0.0f));
    CEnemy* b = Member(Vec3(-300.0f, 0.0f, 0.0f));
    std::vector<int32_t> picks;
    for (int cycle = 0; cycle < 6; ++cycle) {
        form->attackElapsed = form->attackDelay;  // the delay has just run out
        // GiveToken is called directly here, so the member count it relies on is set by hand. Two
        // means the last attacker has to wait.
        form->counted = 2;
        ASSERT_TRUE(form->GiveToken(true));
        picks.push_back(a->battleRole == battle_role::kAttack ? a->id : b->id);
        // Both go back to holding so that either could be picked next; only the memory of the last
        // attacker decides.
        a->battleRole = b->battleRole = battle_role::kHold;
    }
    for (size_t i = 1; i < picks.size(); ++i) {
        EXPECT_NE(picks[i], picks[i - 1]);
    }
    // Waiting more than 1000 ms past the delay forgets the last attacker.
    form->lastAttackerId = a->id;
    // With b unfit, a is the only candidate, so the result depends on whether a is still
    // remembered as last attacker.
    b->engaged = 0;
    // Exactly 1000 ms past the delay is not enough; the next check uses 1001.
    form->attackElapsed = form->attackDelay + 1000;
    EXPECT_FALSE(form->GiveToken(true));
    form->attackElapsed = form->attackDelay + 1001;
    EXPECT_TRUE(form->GiveToken(true));
    EXPECT_EQ(a->battleRole, battle_role::kAttack);
    // A single counted member may take the token twice in a row.
    a->battleRole = battle_role::kHold;
    // With no time elapsed the forgetting rule cannot apply, so success here is due to the count
    // of one.
    form->attackElapsed = 0;
    form->counted = 1;
    EXPECT_TRUE(form->GiveToken(true));
}

TEST_F(BattleFormTest, OnlyFrontMembersFitTargetsAndNoBurstTakeTheToken) {
    CEnemy* near = Member(Vec3(200.0f, 0.0f, 0.0f));
    // Seen from the owner this member is almost in line with the first: the cosine between them is
    // about 0.9999, above the 0.95 arc, so the nearer one hides it.
    CEnemy* behind = Member(Vec3(400.0f, 5.0f, 0.0f));
    near->engaged = 0;  // cannot fight, but still stands in front
    EXPECT_FALSE(form->GiveToken(true));
    EXPECT_EQ(behind->battleRole, battle_role::kHold);
    near->engaged = 1;
    owner->combat = std::make_unique<CCombat>(owner);
    // A busy owner blocks the token for everybody, however fit the members are.
    owner->combat->busy = 1;
    EXPECT_FALSE(form->GiveToken(true));
    owner->combat->busy = 0;
    owner->flags &= ~object_flags::kPlayerTarget;
    EXPECT_FALSE(form->GiveToken(true));
    owner->flags |= object_flags::kPlayerTarget;
    near->hitColumns.height = -1;  // too far below its limit
    EXPECT_FALSE(form->GiveToken(true));
    near->hitColumns.height = 1000;
    EXPECT_TRUE(form->GiveToken(true));
    EXPECT_EQ(Roles({near, behind}),
              (std::vector<int32_t>{battle_role::kAttack, battle_role::kHold}));
}

// The all-member front test bins members by direction; it must give the
// one-member scan's answer for every member, including directions near the
// vertical (close in 3D though far apart in heading), members too high to
// hide anyone, members on the target, twins, gone members, members fighting
// someone else and detection arcs from none to all.
TEST_F(BattleFormTest, FrontTestOfAllMembersMatchesTheOneByOneScan) {
    Member(Vec3(200.0f, 0.0f, 0.0f));
    Member(Vec3(400.0f, 5.0f, 0.0f));   // behind the first
    Member(Vec3(-200.0f, 0.0f, 3.0f));  // too high to hide anyone
    Member(Vec3(-400.0f, 0.0f, 1.0f));
    Member(Vec3(0.0f, 0.0f, 0.0f));  // on the target: no direction
    Member(Vec3(50.0f, 50.0f, 0.0f));
    Member(Vec3(50.0f, 50.0f, 0.0f));  // its twin
    Member(Vec3(0.3f, 0.0f, -300.0f));
    Member(Vec3(0.0f, 0.3f, -600.0f));  // nearly below as well, at a right angle in heading
    Member(Vec3(-0.2f, -0.1f, -900.0f));
    CEnemy* elsewhere = Member(Vec3(0.0f, 150.0f, 0.0f));
    elsewhere->combat->target = w.Create(kMemberType, Vec3(0.0f, 1000.0f, 0.0f));
    Member(Vec3(0.0f, -120.0f, 0.0f))->combat.reset();
    form->memberIds.push_back(987654);  // an object already gone
    std::vector<bool> front;
    form->MarkFrontMembers(front);
    // In member order: the second is hidden by the first, the twins do not hide each other, and of
    // the three nearly below only the closest is in front. The member with another target counts
    // as in front, while the one without combat and the gone id do not.
    EXPECT_EQ(front, (std::vector<bool>{true, false, true, true, true, true, true, true, false,
                                        false, true, false, false}));

    uint32_t seed = 12345;
    // A small generator of its own keeps the layout apart from the game's random numbers. Unsigned
    // overflow wraps by definition, and the top 24 bits divided by 2^24 give a float from 0 up to
    // but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 120; ++i) {
        Member(Vec3(next() * 800.0f - 400.0f, next() * 800.0f - 400.0f, next() * 8.0f - 4.0f));
    }
    // The list includes arcs no cosine can reach, such as 1.5, and NAN, because both tests must
    // agree there too.
    for (const float arc : {0.95f, 0.999f, 1.0f, 0.5f, 0.0f, -0.7f, -1.0f, 1.5f, NAN}) {
        SCOPED_TRACE(arc);
        form->settings.detectArc = arc;
        form->MarkFrontMembers(front);
        ASSERT_EQ(front.size(), form->memberIds.size());
        int hidden = 0;
        for (size_t i = 0; i < front.size(); ++i) {
            // IsFrontMember takes a position in memberIds, not an object id.
            EXPECT_EQ(front[i], form->IsFrontMember(i)) << "member " << i;
            hidden += front[i] ? 0 : 1;
        }
        if (arc == 0.95f) {
            // Guards against an empty success: both tests would also agree if nobody were ever
            // hidden.
            EXPECT_GT(hidden, 20);
        }
    }
}

TEST_F(BattleFormTest, AirGatedIdsStopAttacksWhileTheHeroIsLongInTheAir) {
    CEnemy* gated = Member(Vec3(300.0f, 0.0f, 0.0f), CBattleForm::kAirGatedFirstId + 2);
    owner->motion->fallTimeMs = 101;
    // This runs 6400 ms, while one member's delay is at most 3500 ms, so it is the gate and not
    // the timer that holds the attack back.
    for (int i = 0; i < 400; ++i) {
        form->Update(16);
    }
    EXPECT_EQ(gated->battleRole, battle_role::kHold);
    // The limit is strict: 101 ms in the air blocks the attack, 100 ms does not.
    owner->motion->fallTimeMs = 100;
    for (int i = 0; i < 400 && gated->battleRole == battle_role::kHold; ++i) {
        form->Update(16);
    }
    EXPECT_EQ(gated->battleRole, battle_role::kAttack);
}

TEST_F(BattleFormTest, FightBackGivesTheTokenAtOnceWithinRange) {
    CEnemy* close = Member(Vec3(40.0f, 0.0f, 0.0f));
    form->Update(16);  // picks a delay of at least 1000
    form->Update(16);
    form->Update(16);
    // At most 48 ms have passed, far less than the shortest delay, so the token came from being
    // within the fight-back range: 40 against 50.
    EXPECT_EQ(close->battleRole, battle_role::kAttack);
    EXPECT_EQ(form->lastAttackerId, close->id);
    EXPECT_EQ(form->attackElapsed, 0);
}

TEST_F(BattleFormTest, KeyPointsFaceTheMemberAndFreeOnRelease) {
    CEnemy* first = Member(Vec3(500.0f, 10.0f, 0.0f));
    CEnemy* second = Member(Vec3(500.0f, -10.0f, 0.0f));
    first->battleRole = battle_role::kAttack;
    form->TakeKeyPoint(first->id);
    form->TakeKeyPoint(second->id);
    ASSERT_EQ(form->groundEntries.size(), 2u);
    EXPECT_EQ(form->groundEntries[0].point, 0);  // ring 0 main point east
    // The second member stands slightly south of east, so point 7 at 315 degrees is closer to it
    // than point 1 at 45.
    EXPECT_EQ(form->groundEntries[1].point, 7);  // the main point is taken: side point at -45
    ExpectNear(first->moveDestination, Vec3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(first->keyPointMoveState, key_point_move::kToKeyPoint);
    // Taking a key point ended the attack role set above.
    EXPECT_EQ(first->battleRole, battle_role::kHold);
    EXPECT_TRUE(form->IsOnMainPoint(first->id));
    EXPECT_FALSE(form->IsOnMainPoint(second->id));

    form->ReleaseKeyPoint(first->id);
    EXPECT_EQ(form->groundEntries.size(), 1u);
    ExpectNear(first->moveDestination, Vec3());
    EXPECT_EQ(first->keyPointMoveState, key_point_move::kNone);
    // Release keeps the state it cleared as the previous one, so the last kind of move can still
    // be read.
    EXPECT_EQ(first->previousMoveState, key_point_move::kToKeyPoint);

    // A member that moves on its own is never placed.
    first->keyPointMoveState = key_point_move::kOwnMovement;
    form->TakeKeyPoint(first->id);
    EXPECT_EQ(form->groundEntries.size(), 1u);

    // A destroyed member's point is freed by the next update.
    w.manager->DestroyObject(second->id);
    form->Update(16);
    EXPECT_TRUE(form->groundEntries.empty());
    // The same update also removes the gone id from the member list.
    EXPECT_EQ(form->memberIds, std::vector<int32_t>{first->id});
}

TEST_F(BattleFormTest, AnAirborneMemberFliesAtItsRingHeight) {
    CEnemy* flyer = Member(Vec3(0.0f, 500.0f, 80.0f));
    flyer->airborne = true;
    flyer->homePosition = Vec3(0.0f, 0.0f, 20.0f);
    form->TakeKeyPoint(flyer->id);
    ASSERT_EQ(form->airEntries.size(), 1u);
    EXPECT_TRUE(form->groundEntries.empty());
    EXPECT_EQ(form->airEntries[0].point, 2);
    // The height is the home position's 20 plus the first ring's 40. The flyer's current height of
    // 80 plays no part.
    ExpectNear(flyer->moveDestination, Vec3(0.0f, 150.0f, 60.0f));
}

TEST_F(BattleFormTest, ReformAfterTheTargetLeavesTheAnchorBy30) {
    CEnemy* holder = Member(Vec3(500.0f, 0.0f, 0.0f));
    CEnemy* attacker = Member(Vec3(-500.0f, 0.0f, 0.0f));
    form->TakeKeyPoint(holder->id);
    form->TakeKeyPoint(attacker->id);
    // Set only after the key points are taken, because TakeKeyPoint puts a member back to holding.
    attacker->battleRole = battle_role::kAttack;
    owner->position = Vec3(18.0f, 24.0f, 0.0f);  // exactly 30 away
    form->CheckReform();
    EXPECT_FALSE(holder->reformed);
    EXPECT_EQ(attacker->battleRole, battle_role::kAttack);

    // Now the distance is about 30.08, just over the limit.
    owner->position = Vec3(18.0f, 24.1f, 0.0f);
    form->CheckReform();
    EXPECT_TRUE(holder->reformed);
    EXPECT_EQ(holder->anchorPosition, Vec3());
    // Point 0 keeps its offset of 100 east but is laid out around the target's new position.
    ExpectNear(holder->moveDestination, Vec3(118.0f, 24.1f, 0.0f));
    EXPECT_EQ(attacker->battleRole, battle_role::kAttackDisplaced);
    EXPECT_FALSE(attacker->reformed);
    EXPECT_EQ(form->groundEntries[1].point, -1);  // taken away, not replaced
}

TEST_F(BattleFormTest, StepToNeighbourPrefersTheInnerRing) {
    CEnemy* enemy = Member(Vec3(500.0f, 0.0f, 0.0f));
    // The entry is written directly to fix the starting point: index 9 is point 1 of ring 1, so
    // its inner neighbour is 9 - 8 = 1.
    form->groundEntries.push_back({9, enemy->id});  // ring 1
    form->StepToNeighbourPoint(enemy->id, 0);
    EXPECT_EQ(form->groundEntries[0].point, 1);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kInnerRing);
    // On ring 0 with the ring neighbours taken, only outwards is left.
    CEnemy* left = Member(Vec3());
    CEnemy* right = Member(Vec3());
    form->groundEntries.push_back({0, left->id});
    form->groundEntries.push_back({2, right->id});
    form->StepToNeighbourPoint(enemy->id, 0);
    EXPECT_EQ(form->groundEntries[0].point, 9);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kOuterRing);
    // Ring 0, point 0 wraps to the ring's last point.
    form->groundEntries = {{0, enemy->id}, {1, left->id}, {8, right->id}};
    form->StepToNeighbourPoint(enemy->id, 0);
    EXPECT_EQ(form->groundEntries[0].point, 7);
    EXPECT_EQ(enemy->keyPointMoveState, key_point_move::kPreviousOnRing);
}

TEST(BattleFormSettings, DemoTableHoldsEveryKey) {
    // Any key the reader asks for and the demo lacks would be warned about
    // and read as 0; the demo's table must hold them all.
    vertix::Ref<vertix::io::CFileSystem> files(new vertix::io::CFileSystem(nullptr));
    ASSERT_TRUE(files->addFolderArchive(KQ_SOURCE_DIR "/content/demo/settings", false, true));
    CSettingsManager demo(files.get());
    demo.LoadTable("EnemyForm", false);
    const char* const ints[] = {"KeyPointStep",       "KeyPointStepAir", "PointsInACircle",
                                "PointsInACircleAir", "AttackTimerL",    "AssistTimer",
                                "MaxAttacker",        "MoreEnemyRate",   "AttackTimerAirL",
                                "AttackTimerAirM",    "AssistTimerAir",  "TokenExpireTime"};
    for (const char* key : ints) {
        // A value of 0 could also mean a missing key, so the check is on the returned flag and not
        // on the value.
        int32_t value = 0;
        EXPECT_TRUE(
            demo.GetInt("BattleForm", FixedString128(key), value, FixedString128("EnemyForm")))
            << key;
    }
    const char* const floats[] = {"Range_1",    "Range_2",    "Range_3",   "RangeAir_1",
                                  "RangeAir_2", "RangeAir_3", "AirOffZ1",  "AirOffZ2",
                                  "AirOffZ3",   "DetectArc",  "SearchArc", "FightBackRange",
                                  "MoveDeg1",   "MoveDeg2"};
    for (const char* key : floats) {
        float value = 0.0f;
        EXPECT_TRUE(
            demo.GetFloat("BattleForm", FixedString128(key), value, FixedString128("EnemyForm")))
            << key;
    }
    for (const char* key : {"ChapterParam", "HpParam", "ApParam", "DefParam"}) {
        float value = 0.0f;
        EXPECT_TRUE(
            demo.GetFloat("AttInc", FixedString128(key), value, FixedString128("EnemyForm")))
            << key;
    }
    std::string timers;
    EXPECT_TRUE(demo.GetString("BattleForm", FixedString128("AttackTimerM"), timers,
                               FixedString128("EnemyForm")));
    // Finding the string is not enough: text without a usable pair would parse to an empty table.
    EXPECT_FALSE(CBattleForm::ParseDelayTable(timers).empty());
}

}  // namespace
