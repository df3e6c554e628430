// The hero's hand lines, walls and vault geometry, its input latching,
// engaged enemies and finishing prompt, the requests other objects leave for
// its graph and the dock queries.
#include <gtest/gtest.h>

#include <cmath>

#include "capturing_logger.h"
#include "city_objects.h"
#include "dock_manager.h"
#include "dock_point.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "hero_doubles.h"
#include "object_type_table.h"
#include "web_line.h"

namespace {

// Creates the hero through the world's own factory, so other objects can find it there by id. The
// tests never delete the returned pointer, which is good only as long as w lives.
CMainCharacter* MakeHero(HeroWorld& w, const Vec3& where = Vec3()) {
    auto* hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer, where));
    EXPECT_NE(hero, nullptr);
    // The motion component is attached by hand because the wall tests write the side contact
    // straight into hero->motion before they call the hero.
    hero->motion = std::make_unique<CMotionComponent>(hero);
    return hero;
}

TEST(HeroHandLines, EachLineTakesItsOwnHandAndMovesOnlyIntoAnEmptyHand) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w);
    auto* left = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
    auto* right = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
    // SetHandLine files a line by its own hand field, 1 for left and 0 for right, so the field has
    // to be set before the call.
    left->hand = 1;
    right->hand = 0;
    hero->SetHandLine(right);
    hero->SetHandLine(left);
    EXPECT_EQ(hero->rightHandLine, right);
    EXPECT_EQ(hero->leftHandLine, left);
    // Both hands hold a line: nothing moves, whatever the hand.
    for (int32_t hand : {0, 1, 2, -1}) {
        // The values 2 and -1 name no hand. They run through the same check as 0 and 1 to show
        // that odd input leaves both slots alone while they are full.
        hero->MoveHandLine(hand);
        EXPECT_EQ(hero->rightHandLine, right);
        EXPECT_EQ(hero->leftHandLine, left);
    }
    hero->leftHandLine = nullptr;
    // With the left slot free, the right line is taken out of its slot and put into the left one.
    // Its hand field is rewritten too, so the slot and the line keep agreeing.
    hero->MoveHandLine(1);
    EXPECT_EQ(hero->leftHandLine, right);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(right->hand, 1);
    hero->MoveHandLine(0);
    EXPECT_EQ(hero->rightHandLine, right);
    EXPECT_EQ(right->hand, 0);
    // A null line has no hand to read, so this call is the way to empty the hero's hands: both
    // slots must be null afterwards.
    hero->SetHandLine(nullptr);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->leftHandLine, nullptr);
}

TEST(HeroWalls, NormalsAreStoredNormalisedExceptTheZeroVector) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w);
    // The length of (0,3,4) is 5, so the stored normal is (0, 0.6, 0.8).
    hero->SetWallNormal(Vec3(0.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(hero->GetWallNormal().y, 0.6f);
    EXPECT_FLOAT_EQ(hero->GetWallNormal().z, 0.8f);
    // A zero vector has no length to divide by. It has to come back as plain zeros rather than
    // NaN.
    hero->SetNextWallNormal(Vec3());
    EXPECT_EQ(FormatVec(hero->GetNextWallNormal()), "(0,0,0)");
    hero->SetTurnBackDir(Vec3(-5.0f, 0.0f, 0.0f));
    EXPECT_EQ(FormatVec(hero->GetTurnBackDir()), "(-1,0,0)");
}

// IsInParkArea is called without a hero, so the answer depends on the point alone. Each bound is
// tested with a point lying exactly on it, which must count as outside.
TEST(HeroWalls, TheParkAreaExcludesItsBounds) {
    struct Case {
        Vec3 point;
        bool inside;
    };
    // The x range runs from -23161 to 9170 and the y range from 54933 to 105225, with all four
    // ends excluded. The y of 105224.5 is inside, so the coordinate must not be rounded up before
    // comparing, and the z of -9000 in the same row does not put the point outside.
    const Case cases[] = {
        {Vec3(9170.0f, 60000.0f, 0.0f), false},  {Vec3(9169.0f, 60000.0f, 0.0f), true},
        {Vec3(-23161.0f, 60000.0f, 0.0f), false}, {Vec3(-23160.0f, 60000.0f, 0.0f), true},
        {Vec3(0.0f, 54933.0f, 0.0f), false},      {Vec3(0.0f, 105225.0f, 0.0f), false},
        {Vec3(0.0f, 105224.5f, -9000.0f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMainCharacter::IsInParkArea(c.point), c.inside) << FormatVec(c.point);
    }
}

// CanSwingToWall both answers and acts: on success it places the hero at the wall and sets the
// wall move state. The table therefore checks the side effects as well as the result.
TEST(HeroWalls, ASwingLandsOnAWallHitHeadOnOrFacedHighEnoughAboveTheGround) {
    struct Case {
        const char* name;
        float height;  // above the ground
        Vec3 normal;
        Vec3 facing;
        Vec3 heading;
        bool lands;
    };
    // The dot product with the wall normal explains the rows. "Faced" has a facing of -0.5 against
    // the normal and lands, while "grazed" has only -0.2 and does not. "Head-on" faces away at +1
    // but its heading runs into the wall at -1, which is enough, even with a vertical part of 5.
    const Case cases[] = {
        // Head-on against a vertical wall even while facing away from it.
        {"head-on", 200.0f, Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(-1, 0, 5), true},
        {"too low", 199.0f, Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(-1, 0, 0), false},
        // A wall tilted upward is a floor.
        {"tilted up", 500.0f, Vec3(0.953939f, 0, 0.3f), Vec3(-1, 0, 0), Vec3(-1, 0, 0), false},
        {"faced", 500.0f, Vec3(0, 1, 0), Vec3(0, -0.5f, 0), Vec3(1, 0, 0), true},
        {"grazed", 500.0f, Vec3(0, 1, 0), Vec3(0.9f, -0.2f, 0), Vec3(1, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroWorld w;
        CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, c.height));
        // For a hero at 200 the ray starts at 201 and meets the ground at 1, a measured height of
        // exactly 200, which is accepted. At 199 the swing is refused although the hero faces and
        // heads into the wall.
        w.world.collision.groundZ = 1.0f;  // the ray starts 1 above the hero
        // The wall contact is written into the motion component by hand, standing for a touch
        // found during movement. CanSwingToWall takes the wall's normal and point from here.
        hero->motion->side.normal = c.normal;
        hero->motion->side.point = Vec3(10.0f, 20.0f, c.height);
        Vec3 heading = c.heading;
        EXPECT_EQ(hero->CanSwingToWall(c.facing, heading), c.lands);
        if (c.lands) {
            EXPECT_EQ(hero->wallMoveMode, 9);
            EXPECT_TRUE(hero->arrivedOnWallMoving);
            EXPECT_EQ(FormatVec(hero->GetNextWallNormal()), FormatVec(c.normal));
            // The hero is set 40 units off the contact along the normal. In the head-on row the
            // point (10,20,200) and normal (1,0,0) give (50,20,200).
            EXPECT_EQ(FormatVec(hero->position),
                      FormatVec(hero->motion->side.point + c.normal * 40.0f));
        } else {
            // A refused swing must leave the wall move mode at 0, or the hero would act as if
            // attached to a wall it never reached.
            EXPECT_EQ(hero->wallMoveMode, 0);
        }
    }
}

// A block from x = 100 on, `height` high; horizontal rays below its top hit
// its face and report its face triangle, whose top corner is the top.
class BlockCollision : public RecordingCollision {
public:
    explicit BlockCollision(TestLog& log) : RecordingCollision(log) {}
    // The test for a hit is simple: the ray's start must be below the top and its end must reach x
    // = 100. A ray exactly at the top misses, so a climbing caller gets free as soon as its level
    // equals the height.
    bool RayCast(const Vec3& from, const Vec3& to, int32_t, int32_t, CollisionRayHit& hit,
                 const void*) override {
        ++casts;
        if (from.z >= height || to.x < 100.0f) {
            return false;
        }
        hit.point = Vec3(100.0f, from.y, from.z);
        hit.normal = Vec3(-1.0f, 0.0f, 0.0f);
        // The triangle is filled in only when the caller asked for it and the case allows it, so
        // hasTriangle tells the caller whether it may use the corners or has to climb step by
        // step.
        if (hit.wantTriangle && triangles) {
            hit.hasTriangle = true;
            hit.triangle[0] = Vec3(100.0f, -50.0f, 0.0f);
            hit.triangle[1] = Vec3(100.0f, 50.0f, 0.0f);
            // The normal top corner lets the caller jump to the full height at once. The flat one
            // sits 2 below the ray, so following it gains nothing and the search must give up by
            // itself.
            hit.triangle[2] = Vec3(100.0f, 0.0f, flatTop ? from.z - 2.0f : height);
        }
        return true;
    }
    float height = 120.0f;
    bool triangles = true;
    // A triangle whose top lies at the ray's own level: the level would
    // never rise.
    bool flatTop = false;
    // Counts the rays so that a test can tell a search that ends from one that keeps casting.
    int32_t casts = 0;
};

TEST(HeroVault, TheRayRisesOverTheObstacleOrReportsItBlocked) {
    struct Case {
        const char* name;
        float height;
        bool triangles;
        bool flatTop;
        float startHeight;
        float maxHeight;
        bool blocked;
        Vec3 top;
    };
    // In the first row nothing is hit, so top keeps its x and y of 7 and 8 and takes only the
    // start height of 30. In "step by step" the rays at 30 to 38 hit and the one at 40 passes,
    // leaving 38. In "too high" the first level above the maximum of 100 is 102, where the search
    // stops as blocked.
    const Case cases[] = {
        {"nothing in the way", 0.0f, true, false, 30.0f, 500.0f, false, Vec3(7, 8, 30)},
        {"over by the triangle", 120.0f, true, false, 30.0f, 500.0f, false, Vec3(100, 0, 120)},
        // Without triangles the ray climbs 2 units at a time.
        // Without triangles the ray climbs 2 units at a time; the top keeps
        // the last hit's height.
        {"step by step", 40.0f, false, false, 30.0f, 500.0f, false, Vec3(100, 0, 38)},
        // A triangle may lift the level past the maximum in one step.
        {"over in one step", 900.0f, true, false, 30.0f, 500.0f, false, Vec3(100, 0, 900)},
        {"too high", 900.0f, false, false, 30.0f, 100.0f, true, Vec3(100, 0, 102)},
        {"flat triangle", 900.0f, true, true, 30.0f, 500.0f, true, Vec3(100, 0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroWorld w;
        BlockCollision collision(w.world.log);
        collision.height = c.height;
        collision.triangles = c.triangles;
        collision.flatTop = c.flatTop;
        w.world.manager->Services().collision = &collision;
        CMainCharacter* hero = MakeHero(w);
        Vec3 top(7.0f, 8.0f, 0.0f);
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // really writes the flag in both outcomes.
        bool blocked = !c.blocked;
        const Vec3 answer = hero->ComputeVaultTop(top, Vec3(0, 0, 0), Vec3(200, 0, 0), blocked,
                                                  c.startHeight, c.maxHeight);
        EXPECT_EQ(blocked, c.blocked);
        EXPECT_EQ(FormatVec(top), FormatVec(c.top));
        EXPECT_EQ(FormatVec(answer), FormatVec(c.top));
        // The longest plain climb here, from 30 to 102 in steps of 2, takes 37 rays. A bound of
        // 100 leaves room for that and still catches a search that does not settle.
        EXPECT_LT(collision.casts, 100);
    }
}

// A clip player that reports a fixed clip.
class FixedClip : public CAnimationComponent {
public:
    FixedClip(CGameObject* owner, std::string name) : CAnimationComponent(owner), name(name) {}
    // CheckCarVault depends on the clip being played, so fixing the name lets a test put the hero
    // in or out of a run without any animation data.
    std::string GetCurrentAnimationName() const override { return name; }
    std::string name;
};

TEST(HeroVault, ACarIsVaultedWithinReachAndNoHigherThanThreeMetres) {
    struct Case {
        const char* name;
        float carZ;       // the car's box is 100 high (no scene node)
        float carX;       // the car's centre; its near face is 50 closer
        int32_t frameMs;  // 0: the car has not run a frame
        Vec3 carMove;     // since its previous frame
        const char* clip;
        bool vaults;
    };
    // A roof height is carZ + 100 - 50: a carZ of 250 gives 300, the last height accepted, and 251
    // gives 301. Reach is measured to the near face, so a centre at 500 is 450 away and passes,
    // while 501 is 451 away and fails.
    const Case cases[] = {
        {"standing car", 0.0f, 250.0f, 0, Vec3(), "parkour_run", true},
        // The hero's feet are at 50.
        {"roof 301 up", 251.0f, 250.0f, 16, Vec3(), "parkour_run", false},
        {"roof 300 up", 250.0f, 250.0f, 16, Vec3(), "parkour_run", true},
        {"not running", 0.0f, 250.0f, 16, Vec3(), "idle", false},
        {"exactly 450 away", 0.0f, 500.0f, 16, Vec3(), "parkour_run", true},
        {"451 away", 0.0f, 501.0f, 16, Vec3(), "parkour_run", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroWorld w;
        CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 50.0f));
        hero->animation = std::make_unique<FixedClip>(hero, c.clip);
        auto* car = dynamic_cast<CVehicle*>(w.world.Create(30005, Vec3(c.carX, 0.0f, c.carZ)));
        ASSERT_NE(car, nullptr);
        // The previous position is worked back from the wanted movement, because the car's speed
        // comes from the difference of the two positions over the frame time.
        car->previousPosition = car->position - c.carMove;
        car->lastFrameMs = c.frameMs;
        car->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        Vec3 contact;
        // The ray is level and runs at half the height of the car's box, carZ + 50, so it meets
        // the near face wherever the car is placed.
        const bool vaults =
            hero->CheckCarVault(*car, Vec3(0, 0, c.carZ + 50), Vec3(1000, 0, c.carZ + 50), contact);
        EXPECT_EQ(vaults, c.vaults);
        // The contact is found before height and reach are judged, so it is expected for refused
        // cars too, such as x = 451 for the car at 501. The NaN check matters for the car with a
        // frame time of 0, whose speed cannot be had by division.
        if (std::string(c.clip) == "parkour_run") {
            EXPECT_FLOAT_EQ(contact.x, c.carX - 50.0f);
            EXPECT_FALSE(std::isnan(hero->GetParkourNormal().x));
        }
        if (vaults) {
            // Kind 7 and the roof height are stored on the hero for the vault that follows. The
            // stored top is the car's roof, not the height of the ray.
            EXPECT_EQ(hero->parkourKind, 7);
            EXPECT_FLOAT_EQ(hero->GetParkourTop().z, c.carZ + 100.0f);
        }
    }
}

TEST(HeroVault, ACarRunningTheHerosWayIsMetAheadAtItsSpeed) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 50.0f));
    hero->animation = std::make_unique<FixedClip>(hero, "parkour_run");
    // The hero faces +x, the direction in which the car also moves, so this is a car driving away
    // from him.
    hero->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    auto* car = dynamic_cast<CVehicle*>(w.world.Create(30005, Vec3(200.0f, 0.0f, 0.0f)));
    // 10 units in a 10 ms frame: 999.99994 units per second.
    car->previousPosition = Vec3(190.0f, 0.0f, 0.0f);
    car->lastFrameMs = 10;
    Vec3 contact;
    ASSERT_TRUE(hero->CheckCarVault(*car, Vec3(0, 0, 50), Vec3(1000, 0, 50), contact));
    EXPECT_FLOAT_EQ(hero->GetParkourNormal().x, -1.0f);
    // The near face is at 200 - 50 = 150. The meeting point is moved ahead by 0.15 seconds of the
    // car's travel, about 150 units, so the hero aims at x = 300 and not at where the car is now.
    EXPECT_NEAR(hero->GetParkourPoint().x, 150.0f + 999.99994f * 0.15f, 0.01f);
    // The top moves ahead with the point. If only one of them were shifted, the hero would climb
    // at one place and land at another.
    EXPECT_NEAR(hero->GetParkourTop().x, hero->GetParkourPoint().x, 0.001f);
    EXPECT_FLOAT_EQ(hero->forward.x, 1.0f);
    EXPECT_FLOAT_EQ(hero->forward.z, 0.0f);
}

TEST(HeroInput, TouchPointsAreSignedSixteenBitHalves) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w);
    kqf::TouchEvent ended{};
    ended.type = kqf::IET_TOUCHPAD_ENDED;
    // The low half holds x and the high half y. Here 0x0005 reads as 5 and 0xFFFF as -1, which
    // would be 65535 if the half were taken as unsigned.
    ended.position = 0xFFFF0005u;
    hero->OnInputEvent(ended);
    EXPECT_EQ(hero->touchEndedPos[0], 5);
    EXPECT_EQ(hero->touchEndedPos[1], -1);
    kqf::TouchEvent began{};
    began.type = kqf::IET_TOUCHPAD_BEGAN;
    // As a 16-bit half, -300 is 0xFED4. A negative x is paired with a positive y to show that the
    // sign of one half does not spill into the other.
    began.position = kqf::PackPosition(-300, 200);
    hero->OnInputEvent(began);
    EXPECT_EQ(hero->touchBeganPos[0], -300);
    EXPECT_EQ(hero->touchBeganPos[1], 200);
    // Neither a move nor a key press may touch the stored points, so the places where the touch
    // began and ended survive whatever comes in between.
    kqf::TouchEvent moved = began;
    moved.type = kqf::IET_TOUCHPAD_MOVED;
    moved.position = kqf::PackPosition(1, 1);
    hero->OnInputEvent(moved);
    kqf::CoreEvent key{kqf::IET_KEY_PRESSED, 0};
    hero->OnInputEvent(key);
    EXPECT_EQ(hero->touchBeganPos[0], -300);
    EXPECT_EQ(hero->touchEndedPos[0], 5);
}

TEST(HeroEngagement, AnEnemyJoinsOnceAndIsMarkedOnlyInCombat) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w);
    auto* calm = static_cast<CEnemy*>(w.world.Create(150001));
    auto* fighting = static_cast<CEnemy*>(w.world.Create(150001));
    // The hero's state flags are not yet set to combat here, so this enemy joins the set without a
    // minimap marker.
    hero->AddEngagedEnemy(*calm);
    hero->stateFlags = 1;
    hero->AddEngagedEnemy(*fighting);
    hero->AddEngagedEnemy(*fighting);
    // Adding an enemy that is already in the set does nothing further, even though combat has
    // started since. The calm enemy therefore stays unmarked.
    hero->AddEngagedEnemy(*calm);
    EXPECT_EQ(hero->engagedEnemies, (std::set<CGameObject*>{calm, fighting}));
    EXPECT_EQ(calm->engaged, 1);
    EXPECT_EQ(fighting->engaged, 1);
    // The whole log is compared, so a second marker for either enemy would fail the test as well
    // as a missing one.
    EXPECT_EQ(w.world.log, (TestLog{"minimap.SetObjectMarker " + std::to_string(fighting->id) +
                                    " 29 '' '' 0"}));
}

TEST(HeroEngagement, TheFinishingPromptNeedsTheBridgeFightCombatAndAReadyEnemy) {
    struct Case {
        const char* name;
        bool bridgeDone;
        uint32_t stateFlags;
        uint32_t enemyFlags;
        bool enemyInAir;
        bool locked;
        bool ready;
        int32_t chapter = 0;
    };
    // Mark 0x4000 counts only while the enemy is on the ground, and 0x400 counts in the air too.
    // State flag 1 means combat, and adding 0x40 to it (0x41) blocks the prompt. A running chapter
    // lifts the need for the bridge fight.
    const Case cases[] = {
        {"ready on the ground", true, 1, 0x4000, false, false, true},
        {"ground mark in the air", true, 1, 0x4000, true, false, false},
        {"any-time mark in the air", true, 1, 0x400, true, false, true},
        {"outside combat", true, 0, 0x400, false, false, false},
        {"combat with a blocking bit", true, 0x41, 0x400, false, false, false},
        {"before the bridge fight", false, 1, 0x400, false, false, false},
        {"a chapter runs", false, 1, 0x400, false, false, true, 1},
        {"swipe area locked", true, 1, 0x400, false, true, false},
        {"no mark", true, 1, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroWorld w;
        CMainCharacter* hero = MakeHero(w);
        QuestState* first = w.quests.GetQuest("MainMission001");
        QuestObjective& bridge = first->objectives["MainMission001_FightOnBridge"];
        bridge.targetCount = 1;
        // The objective counts as done when its counter reaches targetCount, so 1 of 1 is finished
        // and 0 of 1 is not.
        bridge.counter = c.bridgeDone ? 1 : 0;
        w.quests.chapter = c.chapter;
        hero->stateFlags = c.stateFlags;
        // This test sets finishBossKind, while the next one sets finishAllowed in its place. Both
        // reach a ready prompt.
        hero->finishBossKind = 1;
        w.hud.controls.GetControl(4)->locked = c.locked ? 1 : 0;
        CGameObject* enemy = w.world.Create(150001);
        enemy->flags |= c.enemyFlags;
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        // Whether the enemy is in the air is read from its motion component, which is why one is
        // attached first.
        enemy->motion->falling = c.enemyInAir;
        hero->AddEngagedEnemy(*enemy);
        EXPECT_EQ(hero->IsFinishPromptReady(), c.ready);
    }
}

TEST(HeroEngagement, TheFinishingPromptFollowsTheAttackInProgress) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w);
    w.progress.tutorialFlags = 4;  // past the tutorial: no quest needed
    hero->stateFlags = 1;
    hero->finishAllowed = 1;
    CGameObject* enemy = w.world.Create(150001);
    // The any-time mark is used so that the enemy needs no motion component: its being on the
    // ground or not makes no difference.
    enemy->flags |= 0x400;
    hero->AddEngagedEnemy(*enemy);
    // The fourth value says whether the attack may be broken off for the finish at all, and the
    // fifth whether it must have landed first. Attack 31 is refused even after a hit, while 32 is
    // refused before its hit and accepted after it.
    hero->combatInfos = {CombatInfo(30, 1, 1, 1, 0), CombatInfo(31, 1, 1, 0, 0),
                         CombatInfo(32, 1, 1, 1, 1)};
    struct Case {
        int32_t attack;
        bool hitLanded;
        bool ready;
    };
    // An id of -1 means no attack is running, so the table places no limit on the prompt.
    const Case cases[] = {{-1, false, true},  {30, false, true}, {31, true, false},
                          {32, false, false}, {32, true, true},
                          // An unknown attack reads the first record.
                          {99, false, true}};
    for (const Case& c : cases) {
        hero->currentCombatInfoId = c.attack;
        hero->hitLanded = c.hitLanded;
        EXPECT_EQ(hero->IsFinishPromptReady(), c.ready) << c.attack;
    }
    // An empty table is not searched.
    hero->combatInfos.clear();
    hero->currentCombatInfoId = 30;
    EXPECT_TRUE(hero->IsFinishPromptReady());
}

// --- Requests and docks ---

class HeroDockTest : public ::testing::Test {
protected:
    // The level settings are adopted before the dock manager is created, so the grid is in place
    // by then. It spans -5000 to 5000 on both axes, and the docks in these tests all lie well
    // inside it.
    void SetUp() override {
        hero = MakeHero(w, Vec3(0.0f, 0.0f, 0.0f));
        auto level = std::make_unique<CParamGroupSet>();
        CParamBlock& grid = level->GetOrCreateGroup("Grid");
        for (const auto& [key, value] : {std::pair<const char*, float>{"StartX", -5000.0f},
                                         {"StartY", -5000.0f},
                                         {"EndX", 5000.0f},
                                         {"EndY", 5000.0f},
                                         {"Size", 1000.0f}}) {
            grid.SetFloat(FixedString128(key), value);
        }
        w.settings.AdoptTable("LevelSettings", std::move(level));
        docks = std::make_unique<CDockManager>();
        // Docking makes the hero invulnerable and other tests set his hit points, and both live in
        // the combat component.
        hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
    }
    CDockPoint* AddDock(int32_t id, const Vec3& where) {
        auto point = std::make_unique<CDockPoint>();
        point->id = id;
        point->SetPosition(where);
        point->SetFacing(Vec3(0.0f, 1.0f, 0.0f));
        // The plain pointer is taken before the point is moved into the manager, which owns it
        // from then on. It stays usable only while the manager keeps the point.
        CDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }
    // A moving dock has its own id as well as the id of the object that carries it. The node name
    // tells apart several docks on one carrier.
    CMovingDockPoint* AddMovingDock(int32_t id, int32_t ownerId, const std::string& node) {
        auto point = std::make_unique<CMovingDockPoint>();
        point->id = id;
        point->targetId = ownerId;
        point->nodeName = node;
        point->SetPosition(Vec3(300.0f, 0.0f, 0.0f));
        CMovingDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }
    std::string Variable(const char* name) {
        return hero->GetVariableText(ScriptVarName(name));
    }

    // Members are destroyed in reverse order, so the dock manager goes before the world and its
    // objects.
    HeroWorld w;
    CMainCharacter* hero = nullptr;
    std::unique_ptr<CDockManager> docks;
};

TEST_F(HeroDockTest, AListTakesTheNearestDockTheFirstOfEqualsAndIgnoresTheGivenId) {
    AddDock(5, Vec3(10.0f, 0.0f, 0.0f));
    AddDock(12, Vec3(0.0f, 300.0f, 0.0f));
    AddDock(7, Vec3(300.0f, 0.0f, 0.0f));
    AddDock(30, Vec3(900.0f, 0.0f, 0.0f));
    // Docks 12 and 7 are both 300 away and 12 comes first in the list, so it wins over 7, and 30
    // loses at 900. Dock 5 is only 10 away but is not in the list, so the id passed first plays no
    // part.
    ASSERT_TRUE(hero->RequestMoveToDock(5, true, true, "12,7,30"));
    EXPECT_EQ(hero->dockMoveTargetId, 12);
    EXPECT_EQ(hero->dockAtId, -1);
    EXPECT_EQ(Variable("NeedMoveToDock"), "1");
    EXPECT_EQ(Variable("InstantAction"), "ToDockPoint");
    EXPECT_EQ(hero->behaviourMode, 6);
    // Ids that name nothing (or are no numbers) are passed over.
    ASSERT_TRUE(hero->RequestMoveToDock(5, true, true, "99,x,7,12"));
    EXPECT_EQ(hero->dockMoveTargetId, 7);
}

TEST_F(HeroDockTest, WithoutTheMoveFlagTheHeroIsPlacedOnTheDockAndStillRequestsIt) {
    AddDock(12, Vec3(100.0f, 200.0f, 50.0f));
    // Without the move flag the hero jumps to the dock at once, taking its position and facing.
    // The id therefore goes into dockAtId instead of dockMoveTargetId, and he is made invulnerable
    // straight away.
    ASSERT_TRUE(hero->RequestMoveToDock(12, false, false, ""));
    EXPECT_EQ(hero->dockAtId, 12);
    EXPECT_EQ(hero->dockMoveTargetId, -1);
    EXPECT_EQ(FormatVec(hero->position), "(100,200,50)");
    EXPECT_EQ(FormatVec(hero->forward), "(0,1,0)");
    EXPECT_EQ(Variable("NeedMoveToDock"), "");
    EXPECT_EQ(Variable("InstantAction"), "ToDockPoint");
    EXPECT_EQ(hero->behaviourMode, 6);
    EXPECT_EQ(w.CombatOf(*hero).invulnerable, 1);
}

TEST_F(HeroDockTest, AMovingDockIsFoundByItsOwnerAndNodeName) {
    CGameObject* helicopter = w.world.Create(150001);
    AddMovingDock(40, helicopter->id, "hook");
    // The id passed is the helicopter's, not the dock's. With the list flag off, the last argument
    // is read as a node name, and the pair leads to dock 40.
    ASSERT_TRUE(hero->RequestMoveToDock(helicopter->id, true, false, "hook"));
    EXPECT_EQ(hero->dockMoveTargetId, 40);
    // Set to a value that is no real answer, so the check shows that the query wrote the owner.
    int32_t owner = -7;
    EXPECT_EQ(hero->GetDockMoveTarget(&owner), 40);
    EXPECT_EQ(owner, helicopter->id);
}

TEST_F(HeroDockTest, RequestsNamingMissingObjectsAreRefusedAndChangeNothing) {
    AddDock(12, Vec3(100.0f, 200.0f, 50.0f));
    vertix::test::CapturingLogger logger;
    // The logger is a local object, so it has to be taken out again before the test returns. Only
    // EXPECT checks stand in between, and these do not leave the function on failure.
    vertix::setLogger(&logger);
    EXPECT_FALSE(hero->RequestMoveToDock(13, true, false, ""));
    // None of the listed ids exists. The warning still names 13, the id given as the first
    // argument, and not the last one tried.
    EXPECT_FALSE(hero->RequestMoveToDock(13, true, true, "13,14"));
    EXPECT_FALSE(hero->RequestWebDrag(424242));
    EXPECT_FALSE(hero->PlaceAtLevelStart());
    vertix::setLogger(nullptr);
    EXPECT_EQ(logger.linesAt(vertix::ELL_WARNING),
              (std::vector<std::string>{
                  "hero: dock move refused, object 13 does not exist",
                  "hero: dock move refused, object 13 does not exist",
                  "hero: web drag refused, object 424242 does not exist",
                  "hero: level start placement refused, object 20007 does not exist"}));
    // A refusal must come before any field is written. Otherwise the hero would be left half
    // docked, invulnerable or in a mode waiting for an object that is not there.
    EXPECT_EQ(hero->behaviourMode, 0);
    EXPECT_EQ(hero->dockMoveTargetId, -1);
    EXPECT_EQ(hero->pullTargetId, -1);
    EXPECT_EQ(w.CombatOf(*hero).invulnerable, 0);
    EXPECT_EQ(Variable("InstantAction"), "");
}

TEST_F(HeroDockTest, RequestsRaiseTheirGraphRequests) {
    CGameObject* crate = w.world.Create(150001);
    EXPECT_TRUE(hero->RequestWebDrag(crate->id));
    EXPECT_EQ(hero->pullTargetId, crate->id);
    EXPECT_EQ(Variable("InstantAction"), "WebDrag");
    // InstantAction holds a single request, so each new one replaces the one before, as the
    // following checks show.
    hero->RequestDive();
    EXPECT_EQ(Variable("InstantAction"), "ToDive");
    hero->RequestReadyLaunch(*crate);
    EXPECT_EQ(hero->launchObjectId, crate->id);
    EXPECT_EQ(Variable("InstantAction"), "ReadyLaunch");
    EXPECT_EQ(hero->behaviourMode, 6);
    crate->scriptValue = 5;
    // The object is looked up again through launchObjectId, so this works only after
    // RequestReadyLaunch has stored the crate's id.
    hero->ClearLaunchObjectValue();
    EXPECT_EQ(crate->scriptValue, 0);
    hero->SetHeldPickup(*crate);
    EXPECT_EQ(hero->heldPickupId, crate->id);
    EXPECT_EQ(hero->behaviourMode, 7);
    hero->RequestRespawn(77, true);
    EXPECT_EQ(hero->respawnObjectId, 77);
    EXPECT_TRUE(hero->respawnGroundSearch);
    EXPECT_EQ(hero->behaviourMode, 8);
}

TEST_F(HeroDockTest, TheLevelStartPlacesAndFacesTheHero) {
    // The level's start marker, numbered as the level numbers it.
    std::unique_ptr<CGameObjectRoot> root = MakeObjectOfType(150001);
    PlacementRecord placement;
    placement.position = Vec3(50.0f, 60.0f, 70.0f);
    placement.rotation = Vec3(0.0f, 0.0f, 90.0f);
    root->ApplyPlacement(placement);
    // PlaceAtLevelStart looks for id 20007, so the number is set by hand before the object is
    // registered and can be found by it.
    root->id = 20007;
    root->Init();
    CGameObject* marker = w.world.manager->RegisterObject(std::move(root));
    ASSERT_NE(marker, nullptr);
    // Switched on first so that the later check proves the placement turns the ground search off.
    // The marker's position is to be used as it stands.
    hero->respawnGroundSearch = true;
    ASSERT_TRUE(hero->PlaceAtLevelStart());
    EXPECT_EQ(FormatVec(hero->position), "(50,60,70)");
    EXPECT_EQ(FormatVec(hero->respawnPosition), "(50,60,70)");
    EXPECT_EQ(FormatVec(hero->homePosition), "(50,60,70)");
    EXPECT_FALSE(hero->respawnGroundSearch);
    // Headings are compared with each other and not with fixed numbers, so the test does not
    // depend on how a rotation of 90 is turned into a direction.
    EXPECT_EQ(FormatVec(hero->GetPlanarHeading()), FormatVec(marker->GetPlanarHeading()));
}

TEST_F(HeroDockTest, LimitsChaseLaneAndCarryTarget) {
    // A negative limit brings back the default, 3500 for the grab and 2200 for the vertical
    // distance. Zero is a real limit and is kept as given.
    hero->SetMaxGrabDist(-1.0f);
    hero->SetMaxVerticalDist(-5.0f);
    EXPECT_EQ(hero->maxGrabDist, 3500.0f);
    EXPECT_EQ(hero->maxVerticalDist, 2200.0f);
    hero->SetMaxGrabDist(0.0f);
    EXPECT_EQ(hero->maxGrabDist, 0.0f);
    struct Case {
        int32_t from;
        std::vector<int32_t> shifts;
        int32_t lane;
    };
    // The lane is held between -200 and 200 after each shift: 150 + 150 stops at 200. The last row
    // adds INT32_MIN to -200, which does not fit in 32 bits, so the sum must be widened or limited
    // first or it could wrap to the wrong side.
    const Case cases[] = {{0, {150, 150}, 200},
                          {0, {-500}, -200},
                          {100, {-50}, 50},
                          {0, {INT32_MAX}, 200},
                          {-200, {INT32_MIN}, -200}};
    for (const Case& c : cases) {
        hero->chaseLane = c.from;
        for (int32_t shift : c.shifts) {
            hero->ShiftChaseLane(shift);
        }
        EXPECT_EQ(hero->chaseLane, c.lane);
    }
    hero->chaseRunVariant = 3;
    hero->ResetChase();
    EXPECT_EQ(hero->chaseLane, 0);
    EXPECT_EQ(hero->chaseRunVariant, 0);
    CGameObject* crate = w.world.Create(150001);
    // The object behind the id is handed back, so a caller can use it without a second lookup. An
    // id of -1 clears the target and gives null.
    EXPECT_EQ(hero->SetCarryTarget(crate->id, 2), crate);
    EXPECT_EQ(hero->carryMode, 2);
    EXPECT_EQ(hero->SetCarryTarget(-1, 0), nullptr);
}

TEST_F(HeroDockTest, DockQueriesAnswerOwnersOnlyForLivePointsWithOwners) {
    CGameObject* helicopter = w.world.Create(150001);
    AddMovingDock(40, helicopter->id, "hook");
    AddDock(12, Vec3());
    hero->dockAtId = 40;
    hero->lastDockId = 12;
    int32_t owner = -7;
    EXPECT_EQ(hero->GetDockAt(&owner), 40);
    EXPECT_EQ(owner, helicopter->id);
    // Reset because the query before it wrote the helicopter's id here. Without this the next
    // check could not tell an untouched value from a stale one.
    owner = -7;
    EXPECT_EQ(hero->GetLastDock(&owner), 12);
    EXPECT_EQ(owner, -7);  // a fixed point has no owner
    hero->lastDockId = 99;
    // The stored id is returned even though no dock has it. Only the owner needs a live point, so
    // callers cannot take the returned id as proof that the dock exists.
    EXPECT_EQ(hero->GetLastDock(&owner), 99);
    EXPECT_EQ(owner, -7);  // no such point
    // Outside the perch state nothing is perched on.
    hero->perchDockId = 40;
    EXPECT_FALSE(hero->IsPerchedAt(-1));
    EXPECT_EQ(hero->GetPerchDock(&owner), -1);
}

TEST_F(HeroDockTest, DownMeansNoHitPointsOrTheReviveShield) {
    w.CombatOf(*hero).hp = 0.0f;
    EXPECT_TRUE(hero->IsDownOrReviving());
    w.CombatOf(*hero).hp = 10.0f;
    EXPECT_FALSE(hero->IsDownOrReviving());
    // Slot 8 is the revive shield. It counts only while it is switched on and has time left, so
    // setting the time to 0 ends it even though the switch stays at 1.
    hero->itemEffectOn[8] = 1;
    hero->itemEffectTimeLeft[8] = 4000;
    EXPECT_TRUE(hero->IsDownOrReviving());
    hero->itemEffectTimeLeft[8] = 0;
    EXPECT_FALSE(hero->IsDownOrReviving());
}

}  // namespace
