// Ring courses on a live object manager: the graded pass through a ring,
// the marker of a course's last ring, the staggered arming of the rings
// ahead and the ring's motion.
#include "waypoint_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bosses/boss_korrin.h"
#include "camera_service.h"
#include "graph_instance.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "variant.h"

namespace {

class RingFocusLog final : public IGameCamera {
public:
    void FocusOnTarget(const CameraFocusRequest& request) override {
        requests.push_back(request);
    }
    std::vector<CameraFocusRequest> requests;
};

class RingHost final : public IRingHost {
public:
    void SetMiniMapTarget(int32_t objectId, int32_t kind) override {
        log.push_back("target " + std::to_string(objectId) + " " + std::to_string(kind));
    }
    void RemoveMiniMapTarget(int32_t objectId, int32_t kind) override {
        log.push_back("remove " + std::to_string(objectId) + " " + std::to_string(kind));
    }
    void PlayMiniMapTargetAnimation(int32_t objectId, int32_t kind) override {
        log.push_back("animate " + std::to_string(objectId) + " " + std::to_string(kind));
    }
    void StopMiniMapTargetAnimation(int32_t objectId, int32_t kind) override {
        log.push_back("stop " + std::to_string(objectId) + " " + std::to_string(kind));
    }
    void ShowPassGrade(int32_t grade) override { log.push_back("grade " + std::to_string(grade)); }
    bool IsCurrentRouteObject(const CGameObject&) override { return current; }
    bool CameraView(Vec3& eye, Vec3& target) override {
        eye = Vec3();
        target = Vec3(0.0f, 100.0f, 0.0f);
        return true;
    }
    SceneNodeRef FindHeroBone(const CGameObject&) override {
        ++boneLookups;
        return SceneNodeRef();
    }
    Vec3 NodeWorldPosition(const SceneNodeRef&) override { return Vec3(); }

    std::vector<std::string> log;
    bool current = false;
    int32_t boneLookups = 0;
};

class WaypointRingTest : public testing::Test {
protected:
    void SetUp() override {
        ResetRingTuning();
        CBossKorrin::ResetChase();
        // The game hands the rings the boss's chase.
        SetRingChaseHooks({CBossKorrin::RegisterChaseObject, CBossKorrin::AddChaseTime});
        SetRingHost(&host);
        world.manager->Services().gameCamera = &camera;
        SetNumber(CWaypointRing::kRadiusKey, 30);
        SetNumber(CWaypointRing::kArmCountKey, 3);
        SetNumber(CWaypointRing::kRingTimeKey, 2000);
        SetNumber(CWaypointRing::kDelayStepKey, 500);
        SetNumber(CWaypointRing::kFramingTimeKey, 800);
        SetNumber(CWaypointRing::kViewConeKey, 30);
        auto hero = std::make_unique<CGameObject>(20000);
        hero->id = kPlayerObjectId;
        world.manager->RegisterObject(std::move(hero));
    }
    void TearDown() override {
        world.manager->DestroyAllObjects();
        SetRingHost(nullptr);
        SetRingChaseHooks({});
        ResetRingTuning();
        CBossKorrin::ResetChase();
    }
    void SetNumber(int32_t key, int32_t value) {
        auto& numbers = world.manager->Numbers();
        auto it = std::find_if(numbers.begin(), numbers.end(),
                               [&](const ObjectNumber& n) { return n.id == key; });
        if (it == numbers.end()) {
            ObjectNumber number;
            number.id = key;
            numbers.push_back(number);
            it = numbers.end() - 1;
        }
        it->value = value;
    }
    template <class T = CWaypointRing>
    T* Add(int32_t id, int32_t next, const Vec3& at = Vec3(), bool active = false) {
        auto node = std::make_unique<T>(std::is_same_v<T, CWaypointRing> ? 140008 : 40009);
        node->id = id;
        node->nextId = next;
        node->position = at;
        node->homePosition = at;
        node->active = active ? 1 : 0;
        return static_cast<T*>(world.manager->RegisterObject(std::move(node)));
    }
    CGameObject* Hero() { return world.manager->GetPlayer(); }
    int32_t Condition(CWaypointRing& ring, int32_t id) {
        CGraphState state(nullptr);
        return ring.EvaluateCondition(state, id, {});
    }
    void Action(CWaypointRing& ring, int32_t id) { ring.ExecuteAction(nullptr, id, 0, 0, 0, ""); }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> sounds;
        for (const std::string& line : world.log) {
            if (line.rfind("sound.Play", 0) == 0) {
                sounds.push_back(line);
            }
        }
        return sounds;
    }

    ObjectWorld world;
    RingHost host;
    RingFocusLog camera;
};

// The ring faces -y; its radius is 30 (key 35 × the third scale 1). The
// hero moves from y = 10 to y = -10 at the given offset across the ring.
TEST_F(WaypointRingTest, APassIsGradedByWhereItCrossesTheRing) {
    CWaypointRing* ring = Add(1, -1);
    struct Case {
        Vec3 from;
        Vec3 to;
        int32_t answer;
        const char* shown;  // the grade on the rating widget, "" for none
        const char* sound;
    };
    const Case cases[] = {
        {{0, 10, 0}, {0, -10, 0}, 1, "grade 3", "ev_sfx_waypoint_success"},
        {{19.9f, 10, 0}, {19.9f, -10, 0}, 1, "grade 3", "ev_sfx_waypoint_success"},
        // Exactly two thirds of the radius is good, not perfect.
        {{20, 10, 0}, {20, -10, 0}, 1, "grade 1", "ev_sfx_waypoint_success"},
        {{0, 29.9f, 10}, {0, 29.9f, -10}, 0, "", ""},  // along the plane: never crosses
        {{29.9f, 10, 0}, {29.9f, -10, 0}, 1, "grade 1", "ev_sfx_waypoint_success"},
        // On the rim is a miss: shown and heard, but the condition is false.
        {{30, 10, 0}, {30, -10, 0}, 0, "grade 0", "ev_sfx_waypoint_miss"},
        {{0, 45, 10}, {45, -10, 0}, 0, "grade 0", "ev_sfx_waypoint_miss"},
        // Farther than twice the radius: not looked at.
        {{61, 10, 0}, {61, -10, 0}, 0, "", ""},
        // Standing still, staying on one side, or ending on the plane.
        {{5, -3, 0}, {5, -3, 0}, 0, "", ""},
        {{5, 10, 0}, {5, 2, 0}, 0, "", ""},
        {{5, 10, 0}, {5, 0, 0}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + " " + std::to_string(c.from.y) + " → " +
                     std::to_string(c.to.x) + " " + std::to_string(c.to.y));
        host.log.clear();
        world.log.clear();
        Hero()->previousPosition = c.from;
        Hero()->position = c.to;
        EXPECT_EQ(Condition(*ring, 216), c.answer);
        EXPECT_EQ(host.log, std::string(c.shown).empty()
                                ? std::vector<std::string>{}
                                : std::vector<std::string>{c.shown});
        const std::vector<std::string> sounds = Sounds();
        if (std::string(c.sound).empty()) {
            EXPECT_TRUE(sounds.empty());
        } else {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_NE(sounds[0].find(c.sound), std::string::npos) << sounds[0];
        }
    }
    // The hero's bone is looked for on every test while it is not found.
    EXPECT_EQ(host.boneLookups, static_cast<int32_t>(std::size(cases)));
}

TEST_F(WaypointRingTest, TheRadiusIsTheTuningNumberTimesTheThirdScale) {
    CWaypointRing* ring = Add(1, -1);
    ring->scale = Vec3(1.0f, 1.0f, 2.0f);
    Hero()->previousPosition = Vec3(50, 10, 0);
    Hero()->position = Vec3(50, -10, 0);
    EXPECT_EQ(ring->GradePass(), CWaypointRing::kGood);
    // The radius number is read once for the run.
    SetNumber(CWaypointRing::kRadiusKey, 1);
    EXPECT_EQ(ring->GradePass(), CWaypointRing::kGood);
    ring->scale = Vec3(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(ring->GradePass(), CWaypointRing::kMiss);
}

// Action 387 looks only at the object after the next one: that ring is
// armed, and it is the course's last when no ring follows it directly.
TEST_F(WaypointRingTest, PassingARingArmsTheOneAfterTheNext) {
    struct Case {
        bool wayPointAfterThird;
        int32_t thirdKind;
    };
    for (const Case c : {Case{false, 32}, Case{true, 10}}) {
        SCOPED_TRACE(c.wayPointAfterThird ? "a way-point after the third ring" : "rings only");
        host.log.clear();
        CWaypointRing* a = Add(1, 2, Vec3(), true);
        Add(2, 3);
        CWaypointRing* third = Add(3, 4);
        if (c.wayPointAfterThird) {
            Add<CWaypoint>(4, 5);
        } else {
            Add(4, 5);
        }
        Add(5, -1);
        Action(*a, 387);
        EXPECT_TRUE(a->passed);
        EXPECT_EQ(host.log, std::vector<std::string>{"animate 2 32"});
        EXPECT_EQ(AsRing(world.manager->GetObject(2))->active, 0);
        EXPECT_EQ(third->active, 1);
        EXPECT_EQ(third->markerKind, c.thirdKind);
        world.manager->DestroyAllObjects();
        auto hero = std::make_unique<CGameObject>(20000);
        hero->id = kPlayerObjectId;
        world.manager->RegisterObject(std::move(hero));
    }
    // A ring followed by a plain way-point and then the end: nothing is armed.
    CWaypointRing* last = Add(7, 8, Vec3(), true);
    Add<CWaypoint>(8, -1);
    const IChaseRing& asked = *last;
    EXPECT_FALSE(asked.IsPassed());
    Action(*last, 387);
    // The pursuit boss sees the pass.
    EXPECT_TRUE(asked.IsPassed());
}

// A ring that runs the pursuit graph joins the bosses' chase at its start,
// once; a ring of another graph does not.
TEST_F(WaypointRingTest, APursuitRingJoinsTheBossesChaseOnce) {
    CWaypointRing* pursuit = Add(1, -1);
    CWaypointRing* plain = Add(2, -1);
    for (CWaypointRing* ring : {pursuit, plain}) {
        ring->graph = std::make_unique<CStateGraphInstance>(*ring, nullptr);
    }
    // The graphs' files are not there; the names are what the ring asks.
    pursuit->graph->Load(CWaypointRing::kPursuitGraph);
    plain->graph->Load("ring_course.graphml");
    pursuit->Init();
    pursuit->Init();
    plain->Init();
    EXPECT_TRUE(pursuit->pursuitRing);
    EXPECT_FALSE(plain->pursuitRing);
    EXPECT_EQ(CBossKorrin::ChaseObjectIds(), std::vector<int32_t>{1});
}

TEST_F(WaypointRingTest, ArmingStaggersTheRingsAheadAndFramesTheFirst) {
    CWaypointRing* start = Add(1, 2, Vec3(), true);
    // 60° off the camera's view (cos 0.5, inside 0 < F·G < cos 30°).
    CWaypointRing* first = Add(2, 3, Vec3(86.6025f, 50.0f, 0.0f));
    Add<CWaypoint>(3, 4);
    CWaypointRing* second = Add(4, 5);
    CWaypointRing* third = Add(5, 6);
    CWaypointRing* fourth = Add(6, -1);
    third->active = 1;
    third->activationDelay = 77;
    Action(*start, 388);
    EXPECT_TRUE(start->passed);
    EXPECT_EQ(CBossKorrin::ChaseTime(), 2000);
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(first->activationDelay, 0);
    EXPECT_EQ(second->active, 1);
    EXPECT_EQ(second->activationDelay, 500);
    // An armed ring keeps its delay, and it still counts.
    EXPECT_EQ(third->activationDelay, 77);
    EXPECT_EQ(fourth->active, 0);
    ASSERT_EQ(camera.requests.size(), 1u);
    const CameraFocusRequest& request = camera.requests[0];
    EXPECT_EQ(request.targetId, 2);
    EXPECT_EQ(request.timeMs, 801);
    EXPECT_TRUE(request.keepPlayer);
    EXPECT_EQ(request.distance, 800.0f);
    EXPECT_EQ(request.angle, 180.0f);
    EXPECT_EQ(request.blend, 0.5f);

    // The ring counts its delay down only while active; 217 opens below 1.
    EXPECT_EQ(Condition(*second, 217), 0);
    second->Update(499);
    EXPECT_EQ(Condition(*second, 217), 0);
    second->Update(1);
    EXPECT_EQ(Condition(*second, 217), 1);
    fourth->activationDelay = 5;
    fourth->Update(100);
    EXPECT_EQ(fourth->activationDelay, 5);

    // A ring in view (or behind the camera) is not framed; the ring time
    // stops at its cap.
    camera.requests.clear();
    CWaypointRing* again = Add(10, 11, Vec3(), true);
    Add(11, -1, Vec3(0.0f, 100.0f, 0.0f));
    Action(*again, 388);
    EXPECT_TRUE(camera.requests.empty());
    EXPECT_EQ(CBossKorrin::ChaseTime(), 2000);
}

TEST_F(WaypointRingTest, AWalkThatLoopsWithoutRingsEnds) {
    CWaypointRing* start = Add(1, 2, Vec3(), true);
    Add<CWaypoint>(2, 3);
    Add<CWaypoint>(3, 2);
    Action(*start, 388);
    EXPECT_TRUE(start->passed);
    // A course that loops back to its start arms each ring once.
    CWaypointRing* loop = Add(5, 6, Vec3(), true);
    CWaypointRing* other = Add(6, 5);
    SetNumber(CWaypointRing::kArmCountKey, 5);
    Action(*loop, 388);
    EXPECT_EQ(other->active, 1);
}

TEST_F(WaypointRingTest, AnOrbitingRingJumpsToItsCircleThenTurns) {
    CWaypointRing* ring = Add(1, -1, Vec3(10.0f, 20.0f, 30.0f), true);
    CAttributeRecord1071800164 motionRecord;
    motionRecord.firstValue = 2;    // orbit
    motionRecord.secondValue = 0;   // about the facing axis (0, -1, 0)
    motionRecord.firstFloat = 90;   // degrees a second
    motionRecord.secondFloat = -1;  // the radius number
    EXPECT_TRUE(ring->ApplyWaypointRecord(motionRecord));
    ring->Update(16);
    // On the circle along the third axis (-1, 0, 0), at the radius number.
    EXPECT_NEAR(ring->position.x, 10.0f - 30.0f, 1e-4f);
    EXPECT_NEAR(ring->position.y, 20.0f, 1e-4f);
    EXPECT_NEAR(ring->position.z, 30.0f, 1e-4f);
    // The range was taken once; a later number does not change it.
    SetNumber(CWaypointRing::kRadiusKey, 5);
    ring->Update(1000);
    const Vec3 offset = ring->position - ring->homePosition;
    EXPECT_NEAR(offset.getLength(), 30.0f, 1e-3f);
    EXPECT_NEAR(offset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(offset.z), 30.0f, 1e-3f);
    // A passed ring stops.
    ring->passed = true;
    const Vec3 stopped = ring->position;
    ring->Update(1000);
    EXPECT_EQ(ring->position, stopped);
}

TEST_F(WaypointRingTest, ASwingingRingTurnsBackBeyondItsRange) {
    CWaypointRing* ring = Add(1, -1, Vec3(), true);
    ring->motion = std::make_unique<CMotionComponent>(ring);
    CAttributeRecord1071800164 motionRecord;
    motionRecord.firstValue = 1;     // swing
    motionRecord.secondValue = 0;    // along the facing axis (0, -1, 0)
    motionRecord.firstFloat = 100;   // units a second
    motionRecord.secondFloat = 50;   // turns back beyond this
    ring->ApplyWaypointRecord(motionRecord);
    std::vector<float> ys;
    for (int i = 0; i < 8; ++i) {
        ring->Update(100);
        ys.push_back(ring->position.y);
    }
    // Out to -60 (past the range), then back toward the spawn.
    const std::vector<float> want = {-10, -20, -30, -40, -50, -60, -50, -40};
    ASSERT_EQ(ys.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(ys[i], want[i], 1e-3f) << i;
    }
    EXPECT_EQ(ring->motion->GetMaxSpeed(), 200.0f);
    ring->motion.reset();
}

TEST_F(WaypointRingTest, MarkersAndTheCurrentRingGoThroughTheHost) {
    CWaypointRing* ring = Add(4, -1);
    Action(*ring, 163);
    ring->markerKind = CWaypointRing::kLastMarkerKind;
    Action(*ring, 164);
    Action(*ring, 389);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"target 4 32", "stop 4 10", "remove 4 10"}));
    EXPECT_EQ(Condition(*ring, 215), 0);
    host.current = true;
    EXPECT_EQ(Condition(*ring, 215), 1);
    SetRingHost(nullptr);
    EXPECT_EQ(Condition(*ring, 215), 0);
    EXPECT_TRUE(ring->IsRingChallenge());
}

}  // namespace
