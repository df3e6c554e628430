// The NPC car on waypoint chains of an object manager with recording
// services: its stops, loops and follow paths, its speeds, hits and sounds,
// and a seeded chase of a police car after a stolen car.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "camera_service.h"
#include "game_random.h"
#include "graph_instance.h"
#include "npc_car.h"
#include "object_components.h"
#include "object_doubles.h"
#include "path_node.h"
#include "vertix/timer.h"

namespace {

constexpr int32_t kStolenType = 130000;

class ShakeCamera : public IGameCamera {
public:
    explicit ShakeCamera(TestLog& log) : log(log) {}
    void Shake(int32_t ms, int32_t strength, int32_t second, bool) override {
        log.push_back("gameCamera.Shake " + std::to_string(ms) + " " + std::to_string(strength) +
                      " " + std::to_string(second));
    }
    TestLog& log;
};

class NpcCarTest : public ::testing::Test {
protected:
    NpcCarTest() : camera(world.log) { world.manager->Services().gameCamera = &camera; }
    ~NpcCarTest() override { CNpcCar::ClearIdSlot(); }

    CNpcCar* Car(const Vec3& at, int32_t type = kStolenType) {
        return static_cast<CNpcCar*>(world.Create(type, at));
    }
    // A waypoint at `at` that names `next` as its successor.
    CPathNode* Waypoint(int32_t id, const Vec3& at, int32_t next) {
        auto node = std::make_unique<CPathNode>(70020);
        node->id = id;
        node->position = at;
        node->successorId = next;
        return static_cast<CPathNode*>(world.manager->RegisterObject(std::move(node)));
    }
    CGameObject* Hero(const Vec3& at) { return world.Create(object_type::kPlayer, at); }
    // Frames of `ms` until the car's path is used up or `limit` frames ran.
    static int32_t DriveUntilStopped(CNpcCar& car, int32_t ms, int32_t limit = 2000) {
        int32_t frames = 0;
        while (car.Path().size() >= 2 && frames < limit) {
            car.Update(ms);
            ++frames;
        }
        return frames;
    }
    bool Logged(const std::string& prefix) const {
        for (const std::string& line : world.log) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    ObjectWorld world;
    ShakeCamera camera;
};

TEST_F(NpcCarTest, WaypointChainsEndAtTheirEndAGapOrAReturn) {
    // 1 -> 2 -> 3 -> 4 -> 2 (a ring that does not pass 1), 5 -> 6 -> 5,
    // 7 -> 8 -> (9 missing).
    Waypoint(1, Vec3(0, 0, 0), 2);
    Waypoint(2, Vec3(100, 0, 0), 3);
    Waypoint(3, Vec3(200, 0, 0), 4);
    Waypoint(4, Vec3(300, 0, 0), 2);
    Waypoint(5, Vec3(0, 500, 0), 6);
    Waypoint(6, Vec3(0, 600, 0), 5);
    Waypoint(7, Vec3(0, 900, 0), 8);
    Waypoint(8, Vec3(0, 1000, 0), 9);
    struct Case {
        int32_t first;
        int32_t end;
        size_t points;
    };
    const Case cases[] = {
        {1, 3, 3},   // up to and including the end
        {1, 1, 1},   // the first is the end
        {5, -1, 2},  // back at the first
        {7, -1, 2},  // a missing successor
        {1, -1, 4},  // a ring behind the first: each waypoint once
    };
    for (const Case& row : cases) {
        std::vector<Vec3> points;
        CollectWaypointChain(*FindLiveObject(row.first), points, row.end);
        EXPECT_EQ(points.size(), row.points) << row.first << " to " << row.end;
    }
}

TEST_F(NpcCarTest, ConditionsReportTheWholeSpeedAndArrival) {
    CNpcCar* car = Car(Vec3());
    CGraphState state(nullptr);
    const struct {
        float speed;
        int32_t reported;
    } cases[] = {{487.9f, 487},
                 {0.99f, 0},
                 {-12.5f, -12},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 0},
                 {3e9f, std::numeric_limits<int32_t>::max()}};
    for (const auto& row : cases) {
        car->speed = row.speed;
        EXPECT_EQ(car->EvaluateCondition(state, 400, {}), row.reported) << row.speed;
    }
    EXPECT_EQ(car->EvaluateCondition(state, 399, {}), 0);
    car->arrived = true;
    EXPECT_EQ(car->EvaluateCondition(state, 399, {}), 1);
}

// A straight chain 6000 long driven at 1000 a second: where each kind of car
// halts, and whether it arrives.
TEST_F(NpcCarTest, WhereCarsStopOnTheirWay) {
    Waypoint(11, Vec3(0, 2000, 0), 12);
    Waypoint(12, Vec3(0, 6000, 0), -1);
    struct Case {
        int32_t type;
        bool scripted;
        float minY;
        float maxY;
        bool arrived;
        const char* what;
    };
    const Case cases[] = {
        {CNpcCar::kPoliceType, true, 3600.0f, 3700.0f, false, "police: 2400 short"},
        {CNpcCar::kPoliceType, false, 3600.0f, 3700.0f, false, "police, not scripted"},
        {kStolenType, false, 5000.0f, 5100.0f, true, "within 1000 unscripted"},
        {kStolenType, true, 5900.0f, 6000.0f, true, "scripted: at the last point"},
    };
    for (const Case& row : cases) {
        CNpcCar* car = Car(Vec3(0, 0, 0), row.type);
        ASSERT_NE(CNpcCar::SetupFromText(std::to_string(car->id) + "|11|12|1000"), nullptr);
        EXPECT_EQ(car->Path().size(), 3u);
        EXPECT_FALSE(car->loop);
        car->scripted = row.scripted;
        DriveUntilStopped(*car, 50);
        EXPECT_TRUE(car->Path().empty()) << row.what;
        EXPECT_GE(car->position.y, row.minY) << row.what;
        EXPECT_LE(car->position.y, row.maxY) << row.what;
        EXPECT_EQ(car->arrived, row.arrived) << row.what;
        EXPECT_EQ(car->speed, 0.0f) << row.what;
        EXPECT_EQ(car->segment, 0) << row.what;
        EXPECT_EQ(car->segmentDistance, 0) << row.what;
    }
}

TEST_F(NpcCarTest, ALoopingCarJumpsBackToItsFirstPoint) {
    CNpcCar* car = Car(Vec3(0, 0, 0));
    car->SetVisible(true);
    car->SetPath({Vec3(0, 0, 0), Vec3(0, 300, 0), Vec3(300, 300, 0)});
    car->speed = 1000.0f;
    ASSERT_TRUE(car->loop);
    float farthestX = 0.0f;
    bool back = false;
    for (int i = 0; i < 20; ++i) {
        car->Update(100);
        farthestX = std::max(farthestX, car->position.x);
        if (farthestX > 0.0f && car->position.x == 0.0f && car->position.y == 0.0f) {
            back = true;
            break;
        }
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(car->Path().size(), 3u);
    EXPECT_FALSE(car->arrived);
}

TEST_F(NpcCarTest, AFollowerThatBrakesToAHaltHaltsItsLeader) {
    Waypoint(21, Vec3(0, 5000, 0), -1);
    CNpcCar* lead = Car(Vec3(0, 1000, 0));
    CNpcCar* follower = Car(Vec3(0, 0, 0));
    ASSERT_NE(CNpcCar::SetupFromText(std::to_string(lead->id) + "|21|21|800"), nullptr);
    ASSERT_NE(CNpcCar::SetupFromText(std::to_string(follower->id) + "|" + std::to_string(lead->id) +
                                     "|500"),
              nullptr);
    // The follower takes the leader's speed and its path, 500 short.
    EXPECT_EQ(follower->speed, 800.0f);
    EXPECT_EQ(follower->leader, lead->id);
    ASSERT_EQ(follower->Path().size(), 3u);
    EXPECT_NEAR(follower->Path().back().y, 4500.0f, 0.01f);
    follower->StartTimedStop(0.5f);
    EXPECT_FLOAT_EQ(follower->acceleration, -1600.0f);
    for (int i = 0; i < 10 && follower->acceleration != 0.0f; ++i) {
        lead->Update(100);
        follower->Update(100);
    }
    EXPECT_EQ(follower->speed, 0.0f);
    EXPECT_EQ(follower->acceleration, 0.0f);
    EXPECT_EQ(lead->speed, 0.0f);
}

TEST_F(NpcCarTest, AFollowPathEndsTheGapShortOfTheLeadersEnd) {
    CNpcCar* lead = Car(Vec3(0, 0, 0));
    lead->SetPath({Vec3(0, 0, 0), Vec3(0, 1000, 0), Vec3(600, 1000, 0)});
    struct Case {
        int32_t gap;
        std::vector<Vec3> path;
    };
    const Case cases[] = {
        {100, {Vec3(0, 0, 0), Vec3(0, 1000, 0), Vec3(500, 1000, 0)}},
        // A gap as long as the last stretch: the last point but one ends it.
        {600, {Vec3(0, 0, 0), Vec3(0, 1000, 0)}},
        {900, {Vec3(0, 0, 0), Vec3(0, 1000, 0)}},
    };
    for (const Case& row : cases) {
        std::vector<Vec3> out;
        CNpcCar::BuildFollowPath(*lead, row.gap, out);
        ASSERT_EQ(out.size(), row.path.size()) << row.gap;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].getDistanceFrom(row.path[i]), 0.0f, 0.01f) << row.gap;
        }
    }
    std::vector<Vec3> none;
    CNpcCar::BuildFollowPath(*Car(Vec3()), 100, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(NpcCarTest, TheSegmentStartsAgainWhenThePathIsReplacedOrEmptied) {
    Waypoint(31, Vec3(0, 1000, 0), 32);
    Waypoint(32, Vec3(0, 2000, 0), -1);
    CNpcCar* car = Car(Vec3(0, 0, 0));
    car->target = 31;
    car->lastWaypoint = 32;
    car->SetPath({Vec3(), Vec3(0, 10, 0), Vec3(0, 20, 0), Vec3(0, 30, 0), Vec3(0, 40, 0)});
    car->segment = 3;
    car->segmentDistance = 7;
    car->RebuildPath();
    EXPECT_EQ(car->Path().size(), 3u);
    EXPECT_EQ(car->segment, 0);
    EXPECT_EQ(car->segmentDistance, 0);
    // A car left in its last segment by a stop is not sent past the end of
    // the next path it is given.
    car->SetVisible(true);
    car->speed = 1000.0f;
    car->loop = false;
    car->scripted = true;
    DriveUntilStopped(*car, 100);
    EXPECT_TRUE(car->Path().empty());
    car->SetPath({Vec3(0, 0, 0), Vec3(0, 50, 0)});
    EXPECT_EQ(car->segment, 0);
    car->speed = 10.0f;
    car->Update(100);
    EXPECT_NEAR(car->position.y, 1.0f, 0.01f);
}

TEST_F(NpcCarTest, SetUpTextsByTheirNumberOfParts) {
    Waypoint(41, Vec3(0, 3000, 0), -1);
    CNpcCar* car = Car(Vec3(0, 0, 0));
    car->SetVisible(false);
    car->active = 0;
    // Two parts: only shown and set rolling.
    ASSERT_EQ(CNpcCar::SetupFromText(std::to_string(car->id) + "|41"), car);
    EXPECT_TRUE(car->HasFlags(1));
    EXPECT_EQ(car->active, 1);
    EXPECT_TRUE(car->scripted);
    EXPECT_TRUE(car->Path().empty());
    EXPECT_EQ(car->target, -1);
    EXPECT_TRUE(car->loop);
    // Four parts: the chain from the car's position.
    ASSERT_EQ(CNpcCar::SetupFromText(std::to_string(car->id) + "|41|41|650"), car);
    EXPECT_EQ(car->Path().size(), 2u);
    EXPECT_EQ(car->speed, 650.0f);
    EXPECT_EQ(car->target, 41);
    EXPECT_FALSE(car->loop);
    // A text that names no car, or is no list of numbers, does nothing.
    for (const std::string& text : {std::string("999999|41|41|1"), std::string(""),
                                    std::string("|"), std::to_string(car->id) + "|x"}) {
        EXPECT_EQ(CNpcCar::SetupFromText(text), nullptr) << text;
    }
    int32_t slot = 9;
    CNpcCar::SetupFromTextUnlessSkipped(&slot, std::to_string(car->id), true);
    EXPECT_EQ(slot, 9);
    CNpcCar::SetupFromTextUnlessSkipped(&slot, std::to_string(car->id), false);
    EXPECT_EQ(slot, car->id);
}

TEST_F(NpcCarTest, HeroDistanceSetsTheSpeedOnlyOutsideTheBand) {
    CGameObject* hero = Hero(Vec3(0, 0, 0));
    CNpcCar* car = Car(Vec3(0, 0, 0));
    car->heroSpeedsOn = true;
    car->nearSpeed = 300;
    car->nearDistance = 1000;
    car->farDistance = 4000;
    car->farSpeed = 1500;
    const struct {
        float distance;
        float speed;
    } cases[] = {{500.0f, 300.0f}, {2500.0f, 777.0f}, {4000.0f, 777.0f}, {6000.0f, 1500.0f}};
    for (const auto& row : cases) {
        car->speed = 777.0f;
        car->SetPosition(hero->position + Vec3(row.distance, 0, 0));
        car->Update(16);
        EXPECT_EQ(car->speed, row.speed) << row.distance;
    }
}

TEST_F(NpcCarTest, RampsKeepWholeSpeedsAndEndAtTheirSpeed) {
    CNpcCar* car = Car(Vec3());
    car->speed = 100.0f;
    car->acceleration = 333.0f;
    car->rampActive = true;
    car->rampDuration = 100;
    car->speedAfterRamp = 900;
    car->UpdateSpeedRamp(50);  // 100 + 16.65
    EXPECT_EQ(car->speed, 116.0f);
    car->UpdateSpeedRamp(50);  // elapsed 100: not past the duration yet
    EXPECT_EQ(car->speed, 132.0f);
    EXPECT_TRUE(car->rampActive);
    car->UpdateSpeedRamp(1);
    EXPECT_FALSE(car->rampActive);
    EXPECT_EQ(car->speed, 900.0f);
    EXPECT_EQ(car->acceleration, 0.0f);
    EXPECT_EQ(car->rampElapsed, 0);
    // A speed that is not finite is never kept.
    car->rampActive = true;
    car->rampDuration = 1000;
    car->acceleration = std::numeric_limits<float>::infinity();
    car->UpdateSpeedRamp(16);
    EXPECT_EQ(car->speed, 0.0f);
}

TEST_F(NpcCarTest, HitsExplodeTheCarByItsMode) {
    struct Case {
        int32_t mode;
        bool explodes;
        int32_t life;
        bool smoke;
    };
    const Case cases[] = {
        {0, false, -1, false}, {1, true, 0, false}, {2, true, 2500, true}, {3, false, -1, false}};
    for (const Case& row : cases) {
        CNpcCar* car = Car(Vec3(100, 0, 0));
        // The smoke hangs on the body node of the car's model.
        SceneNodeRef model = MakeNode("car");
        SceneNodeRef body = MakeNode("car_body");
        model->addChild(body.get());
        car->sceneNode = model;
        car->combat = std::make_unique<CCombat>(car);
        car->combat->combatValue = 50;
        car->explosionMode = row.mode;
        car->speed = 700.0f;
        world.log.clear();
        car->combat->ApplyHit(HitRecord());
        EXPECT_EQ(Logged("effects.Spawn visual car_explosive "), row.explodes) << row.mode;
        EXPECT_EQ(Logged("gameCamera.Shake 1000 -1 -1"), row.explodes) << row.mode;
        EXPECT_EQ(Logged("effects.Spawn visual car_explosive_smoke on car_body loop"), row.smoke)
            << row.mode;
        EXPECT_EQ(Logged("sound.Play ev_sfx_explosion_car"), row.smoke) << row.mode;
        EXPECT_EQ(car->timeBeforeSleep, row.life) << row.mode;
        EXPECT_EQ(car->combat->combatValue, row.explodes ? 0 : 50) << row.mode;
        EXPECT_EQ(car->speed, row.smoke ? 0.0f : 700.0f) << row.mode;
    }
}

TEST_F(NpcCarTest, TheEngineAndSirenFollowTheSpeed) {
    Hero(Vec3(0, 0, 0));
    CNpcCar* police = Car(Vec3(0, 0, 0), CNpcCar::kPoliceType);
    EXPECT_EQ(police->engineEvent, "ev_sfx_npc_car_cop_aggro");
    EXPECT_EQ(police->sirenEvent, "ev_sfx_npc_police_siren_1");
    EXPECT_EQ(Car(Vec3())->sirenEvent, "");
    world.log.clear();
    police->speed = 0.0f;
    police->Update(16);
    EXPECT_TRUE(police->sounds.empty());
    police->speed = 800.0f;
    police->Update(16);
    EXPECT_TRUE(Logged("sound.Play ev_sfx_npc_police_siren_1"));
    EXPECT_TRUE(Logged("sound.Play ev_sfx_npc_car_cop_aggro"));
    world.log.clear();
    police->speed = 300.0f;
    police->Update(16);
    EXPECT_TRUE(Logged("sound.SendState"));
    EXPECT_FALSE(Logged("sound.Play"));
}

// A police car set up behind a stolen car on one waypoint chain through the
// streets, run on the engine's clock in frames the game's seeded generator
// draws: the stolen car drives to the end and arrives, the police car keeps
// behind it all the way and pulls up 2400 short of the end.
TEST_F(NpcCarTest, APoliceCarChasesAStolenCarToItsArrival) {
    SeedGameRand(20261219);
    Hero(Vec3(0, -3000, 0));
    Waypoint(51, Vec3(2000, 0, 0), 52);
    Waypoint(52, Vec3(2000, 6000, 0), 53);
    Waypoint(53, Vec3(8000, 6000, 0), 54);
    Waypoint(54, Vec3(8000, 12000, 0), -1);
    CNpcCar* stolen = Car(Vec3(1500, 0, 0));
    CNpcCar* police = Car(Vec3(0, 0, 0), CNpcCar::kPoliceType);
    ASSERT_NE(CNpcCar::SetupFromText(std::to_string(stolen->id) + "|51|54|1500"), nullptr);
    ASSERT_NE(CNpcCar::SetupFromText(std::to_string(police->id) + "|51|54|1500"), nullptr);

    vertix::CTimer::setTime(0);
    uint64_t last = vertix::CTimer::getTime();
    int32_t frames = 0;
    float closest = 1e9f;
    while (!stolen->arrived && frames < 5000) {
        vertix::CTimer::setTime(last + 25 + static_cast<uint64_t>(GameRand() % 16));
        const auto ms = static_cast<int32_t>(vertix::CTimer::getTime() - last);
        last = vertix::CTimer::getTime();
        stolen->Update(ms);
        police->Update(ms);
        if (!police->Path().empty()) {
            closest = std::min(closest, police->position.getDistanceFrom(stolen->position));
        }
        ++frames;
    }
    EXPECT_TRUE(stolen->arrived);
    EXPECT_NEAR(stolen->position.getDistanceFrom(Vec3(8000, 12000, 0)), 0.0f, 60.0f);
    // The chase took its time: 18500 units at 1500 a second.
    EXPECT_NEAR(static_cast<double>(last), 12330.0, 400.0);
    // The police car kept its distance behind (1500 along the way, never
    // less than half of that across a corner) and stopped short without
    // arriving.
    EXPECT_GT(closest, 750.0f);
    EXPECT_TRUE(police->Path().empty());
    EXPECT_FALSE(police->arrived);
    EXPECT_EQ(police->speed, 0.0f);
    EXPECT_NEAR(police->position.getDistanceFrom(Vec3(8000, 12000, 0)), 2400.0f, 60.0f);
}

}  // namespace
