// The hero's wall states and vaults on a world of boxes: running on a wall
// under the pad, what the run finds ahead (floor, ceiling, obstacle, corner),
// the transitions off the wall, the jump over an obstacle and the vaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "game_camera.h"
#include <fstream>
#include <sstream>

#include "graph_instance.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "recording_host.h"
#include "state_graph.h"
#include "states/parkour_state.h"
#include "states/wall_states.h"

namespace {

using hero_state::kUp;

// Axis-aligned boxes, each with a surface kind and the id of the object it
// belongs to (-1: the static world). A segment starting inside a box hits
// it at once.
class BoxCollision : public ICollisionWorld {
public:
    // lo must not exceed hi on any axis: the cast takes lo as the face with the negative normal,
    // and a segment parallel to a reversed axis would always miss. The defaults give a static box
    // of kind 0.
    struct Box {
        Vec3 lo;
        Vec3 hi;
        int32_t material = 0;
        int32_t objectId = -1;
    };

    // Both integer parameters are ignored here and in the two methods below, so no box can be
    // filtered out by them. On a miss hit and normal keep what the caller had in them.
    bool RayTest(const Vec3& from, const Vec3& to, int32_t, int32_t, Vec3& hit,
                 Vec3& normal) override {
        CollisionRayHit result;
        if (!Cast(from, to, result)) {
            return false;
        }
        hit = result.point;
        normal = result.normal;
        return true;
    }
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t, int32_t) override {
        CollisionRayHit result;
        return Cast(from, to, result);
    }
    // The counter moves only here, so RayTest and SegmentHits leave it alone. The last parameter
    // is ignored like the integers.
    bool RayCast(const Vec3& from, const Vec3& to, int32_t, int32_t, CollisionRayHit& hit,
                 const void*) override {
        ++casts;
        return Cast(from, to, hit);
    }

    // Slab test: along the segment, t runs from 0 at from to 1 at to, and each axis narrows the
    // span [tMin, tMax] in which the point is between the box's two faces. A box is hit if the
    // span is not empty after three axes, and the smallest tMin wins. Going from x = -55 to x = 45
    // against a face at x = 0, d is 100 and tMin becomes 0.55, with normal -x. The output is
    // written only on a hit.
    bool Cast(const Vec3& from, const Vec3& to, CollisionRayHit& out) const {
        // Any value above 1 works as "nothing yet": a hit has tMin between 0 and 1, so the first
        // box hit is always accepted and the final test against 1 tells a hit from a miss.
        float best = 2.0f;
        for (const Box& box : boxes) {
            float tMin = 0.0f;
            float tMax = 1.0f;
            Vec3 normal;
            bool miss = false;
            for (int32_t axis = 0; axis < 3 && !miss; ++axis) {
                const float f = Get(from, axis);
                const float d = Get(to, axis) - f;
                const float lo = Get(box.lo, axis);
                const float hi = Get(box.hi, axis);
                // A segment parallel to this pair of faces never crosses them, so it either lies
                // between them and the axis sets no limit, or it misses the box. Handling it here
                // also keeps the divisions below away from zero.
                if (std::fabs(d) < 1e-9f) {
                    miss = f < lo || f > hi;
                    continue;
                }
                float t1 = (lo - f) / d;
                float t2 = (hi - f) / d;
                // Moving towards +axis the segment enters through the lo face, whose normal is -1.
                // Moving the other way t1 and t2 come out reversed, and the swap marks the hi face
                // with +1.
                float side = -1.0f;
                if (t1 > t2) {
                    std::swap(t1, t2);
                    side = 1.0f;
                }
                // Strictly greater, so a segment that starts inside the box, or exactly on the
                // face it enters, leaves tMin at 0 and the normal at zero. The last axis to raise
                // tMin gives the normal, as that face is the one crossed last on the way in.
                if (t1 > tMin) {
                    tMin = t1;
                    normal = Vec3();
                    Set(normal, axis, side);
                }
                tMax = std::min(tMax, t2);
                miss = tMin > tMax;
            }
            // With equal distances the box added first is kept, so adding the same wall twice
            // changes no result.
            if (miss || tMin >= best) {
                continue;
            }
            best = tMin;
            out.point = from + (to - from) * tMin;
            // No face was crossed for a start inside the box. The normal then points back along
            // the segment, so the caller still gets a direction against its movement.
            if (normal.getLengthSQ() == 0.0f) {
                normal = from - to;
                normal.normalize();
            }
            out.normal = normal;
            out.material = box.material;
            out.objectId = box.objectId;
        }
        return best <= 1.0f;
    }

    std::vector<Box> boxes;
    int32_t casts = 0;

private:
    static float Get(const Vec3& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
    static void Set(Vec3& v, int32_t axis, float value) {
        (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
    }
};

// Builds the node record a state is constructed from. The extra value goes into the first slot,
// which the roof tests use for the variant. Records without slots cannot take one, so a non-zero
// extra fails the test there instead of being dropped silently.
template <int32_t kType>
std::unique_ptr<CGraphNodeType<kType>> WallNode(int32_t extra = 0) {
    auto node = std::make_unique<CGraphNodeType<kType>>();
    node->nodeType = kType;
    if constexpr (std::tuple_size_v<decltype(node->values)> > 0) {
        node->values[0] = extra;
    } else {
        EXPECT_EQ(extra, 0);
    }
    return node;
}

// Distance from the wall, used both for the ToWallDist setting and for the hero's starting
// positions, so a test begins with the hero already at the distance the states keep.
constexpr float kKeep = 55.0f;
constexpr float kWalk = 300.0f;
constexpr float kRun = 700.0f;
// Milliseconds, compared with the pad's integer hold time.
constexpr float kRunHold = 400.0f;

// Gives each test a fresh hero with a motion component, controllable clips, a recording camera and
// the box world as its collision. Tests drive one state directly through Enter, Update, IsFinished
// and Exit, except the last one, which runs the whole hero through a graph.
class HeroWallTest : public ::testing::Test {
protected:
    HeroWallTest() {
        CParamGroupSet* table = w.settings.FindTable(FixedString128("MCSettings"));
        CParamBlock& onWall = table->GetOrCreateGroup("OnWall");
        // Values are chosen so that the results can be told apart. The fraction in -700.9 shows
        // that the start fall speed is truncated to -700, where rounding would give -701.
        const std::pair<const char*, float> keys[] = {
            {"ToWallDist", kKeep},           {"DefaultRunSpeed", kRun},
            {"DefaultWalkSpeed", kWalk},     {"WalkToRunHoldTime", kRunHold},
            {"CheckChangeExtraDist", 30},    {"CheckChangeBackExtraDist", 30},
            {"RunToRoofMoveSpeed", 600},     {"RunToRoofUpSpeed", -700.9f},
            {"RunOutUpSpeed", -900},         {"WallJumpInitGravity", 600},
            {"WallJumpGravityAcc", 2400},    {"WallJumpGravityMax", 700},
        };
        for (const auto& [key, value] : keys) {
            onWall.SetFloat(FixedString128(key), value);
        }
        auto cameraTable = std::make_unique<CParamGroupSet>();
        CParamBlock& sides = cameraTable->GetOrCreateGroup("on_the_wall");
        sides.SetFloat(FixedString128("mc_change_side_walk"), 0.0f);
        // Seconds, turned into whole milliseconds by the state: 0.1 is 100 ms, and the 0.0109
        // below is 10.9 ms, which becomes 10 and not 11.
        sides.SetFloat(FixedString128("mc_change_side_run"), 0.1f);
        sides.SetFloat(FixedString128("camera_change_side_walk"), 0.0109f);
        sides.SetFloat(FixedString128("camera_change_side_run"), 0.0f);
        cameraTable->GetOrCreateGroup("switch").SetFloat(FixedString128("climb_to_roof"), 0.5f);
        w.settings.AdoptTable("CameraGlobalSetting", std::move(cameraTable));
        w.world.manager->Services().collision = &boxes;

        hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        auto anim = std::make_unique<ReadyClips>(hero);
        // The raw pointer is taken before ownership moves to the hero. It stays valid only while
        // the hero keeps this animation object.
        clips = anim.get();
        hero->animation = std::move(anim);
        hero->toWallDist = kKeep;
        pad = w.hud.controls.GetControl(CHudControlDriver::kPad);
        camera = dynamic_cast<CRecordingGameCamera*>(CGameCamera::GetInstance());
        // Calls recorded while the hero was being set up are dropped, so CameraCalls counts only
        // what the test itself causes.
        camera->ClearCalls();
    }

    // A wall whose face is the plane x = 0 (normal -x) and the hero on it,
    // `kKeep` off the face, facing `forward`.
    void OnWall(const Vec3& where, const Vec3& forward, int32_t material = 1) {
        // The wall ends at y = 0 and at z = 2000, which is why tests start at y = -500 for the
        // open wall, y = -50 for the corner and z = 1950 for the roof edge. The box is added to
        // the ones already there, not put in their place.
        boxes.boxes.push_back({Vec3(0, -1000, 0), Vec3(1000, 0, 2000), material, -1});
        hero->position = where;
        // The hero's up axis is the wall normal while on the wall, so his feet point at the face.
        hero->SetOrientation(forward, Vec3(-1, 0, 0), 0);
        hero->SetWallNormal(Vec3(-1, 0, 0));
    }
    void Push(float x, float y, int32_t holdMs) {
        w.hud.controls.PushPad(x, y);
        // Written after the push, so the state reads exactly this hold time however long the pad
        // was held before.
        pad->holdTime = holdMs;
    }
    int32_t CameraCalls(const std::string& prefix) const {
        // Recorded calls are texts, and rfind from position 0 matches only at the start, so the
        // arguments after the call's name do not matter.
        return static_cast<int32_t>(std::count_if(
            camera->Calls().begin(), camera->Calls().end(),
            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    HeroWorld w;
    BoxCollision boxes;
    CMainCharacter* hero = nullptr;
    ReadyClips* clips = nullptr;
    CControlBtn* pad = nullptr;
    CRecordingGameCamera* camera = nullptr;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(HeroWallMath, RotateVectorBetweenTurnsByTheShortestArc) {
    // The rotation that takes -x to +z is applied to +z and carries it on to +x.
    ExpectNear(RotateVectorBetween(Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, 0, 1)), Vec3(1, 0, 0));
    // The result has unit length whatever length goes in: 2 here and 3 below both come back as 1.
    ExpectNear(RotateVectorBetween(Vec3(0, 2, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0)), Vec3(1, 0, 0));
    // The same vector stays; zero stays zero.
    ExpectNear(RotateVectorBetween(Vec3(0, 3, 0), Vec3(1, 0, 0), Vec3(1, 0, 0)), Vec3(0, 1, 0));
    EXPECT_EQ(RotateVectorBetween(Vec3(), Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3());
}

// --- Wall run ---

TEST_F(HeroWallTest, ThePadHoldSetsTheWalkSpeedBySquareRootThenTheRunSpeed) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    // One state serves all cases below, so the speed has to follow from the current hold time and
    // flag and not from the frames before.
    state.Enter(*hero, true);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOnWall);
    struct Case {
        int32_t holdMs;
        bool arrivedMoving;
        float speed;
    };
    // Below 400 ms the speed is 300 * sqrt(hold / 400): 100 ms gives 150 and 399 ms about 299.6.
    // At exactly 400 it jumps to 700. The last case has a hold of only 50 ms but arrives in
    // motion, which overrides the curve.
    const Case cases[] = {
        {100, false, kWalk * 0.5f},  // a quarter of the hold: half the walk speed
        {399, false, kWalk * std::sqrt(399.0f / kRunHold)},
        {400, false, kRun},
        {50, true, kRun},  // arriving in motion runs on at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdMs);
        hero->arrivedOnWallMoving = c.arrivedMoving;
        Push(0.0f, 1.0f, c.holdMs);
        state.Update(16, *hero);
        EXPECT_NEAR(hero->motion->GetSpeed(), c.speed, 1e-2f);
    }
}

TEST_F(HeroWallTest, ADownwardPadMovesStraightUpDuringTheFirst149Ms) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    state.Enter(*hero, true);
    // The stand-in camera's second axis is +y, which lies in the wall's
    // plane: the pad's x turns about the wall normal onto z, so a push to
    // the left heads down the wall.
    for (const auto& [wallMs, expectUp] : {std::pair{149, true}, std::pair{150, false}}) {
        hero->wallTimeMs = wallMs;
        // The first pass may have turned the hero and moved him on, so facing and previous
        // position are put back before the second.
        hero->SetOrientation(Vec3(0, 0, 1), Vec3(-1, 0, 0), 0);
        state.lastPosition = hero->position;
        Push(-1.0f, 0.0f, 500);
        state.Update(16, *hero);
        const Vec3 direction = hero->motion->GetMoveDirection();
        SCOPED_TRACE(wallMs);
        if (expectUp) {
            ExpectNear(direction, kUp);
        } else {
            EXPECT_LT(direction.z, -0.99f);
        }
    }
}

TEST_F(HeroWallTest, HeadingDownOntoAFloorWithin248EndsTheRunOnTheFloor) {
    OnWall(Vec3(-kKeep, -500, 200), Vec3(0, 0, -1));
    // The floor's top is at z = 0, 200 below the hero and so inside the 248 limit.
    boxes.boxes.push_back({Vec3(-2000, -2000, -100), Vec3(2000, 2000, 0), 1, -1});
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    state.Enter(*hero, true);
    // The previous position is 10 above the present one, so the hero has moved down since the last
    // frame.
    state.lastPosition = hero->position + Vec3(0, 0, 10);
    state.Update(16, *hero);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kToFloor);
    EXPECT_EQ(hero->GetNextWallNormal(), kUp);
    // The velocity is the old wall normal at speed 1: he now heads away from the wall along the
    // floor.
    EXPECT_EQ(hero->motion->GetVelocity(), Vec3(-1, 0, 0));

    // A floor of a kind no hero runs on leaves the run as it is.
    boxes.boxes.back().material = 0x4;
    // Entering again puts the mode back to kOnWall, so the check below judges this run and not the
    // kToFloor left by the first half.
    state.Enter(*hero, true);
    state.lastPosition = hero->position + Vec3(0, 0, 10);
    state.Update(16, *hero);
    EXPECT_NE(hero->wallMoveMode, wall_state::kToFloor);
}

TEST_F(HeroWallTest, ACeilingAheadDropsTheHero180BelowItAndEndsTheWallMove) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    // The underside is at z = 560, 60 above the hero. The kind matters: this box has 0x20, while
    // the ledge of the next test, in much the same place with kind 2, becomes a surface to move
    // onto.
    boxes.boxes.push_back({Vec3(-300, -1000, 560), Vec3(0, 0, 600), 0x20, -1});
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    state.Enter(*hero, true);
    state.lastPosition = hero->position - Vec3(0, 0, 10);
    state.Update(16, *hero);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
    ExpectNear(hero->position, Vec3(-kKeep, -500, 560 - 180));
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
}

// A ledge standing out of the wall across the hero's way up: outside the
// park area and faster than walking, the gap beside it is jumped; in the
// park area, or walking, the ledge is another surface to move onto.
TEST_F(HeroWallTest, ALedgeIsJumpedOnlyOutsideTheParkAreaAndFasterThanWalking) {
    struct Case {
        const char* name;
        float y;
        float speed;
        int32_t mode;
    };
    // The walking case moves at exactly the walk speed of 300, which does not count as faster, so
    // the ledge is not jumped. The park area is chosen by position alone, here y = 60000 at the
    // same speed as the first case.
    const Case cases[] = {
        {"outside, running", -500.0f, 600.0f, wall_state::kJumpOver},
        {"park area", 60000.0f, 600.0f, wall_state::kOtherWall},
        {"outside, walking", -500.0f, kWalk, wall_state::kOtherWall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wall is rebuilt around each case's y, because the one OnWall makes spans only y from
        // -1000 to 0 and would not reach the park area.
        boxes.boxes.clear();
        boxes.boxes.push_back({Vec3(0, c.y - 1000, 0), Vec3(1000, c.y + 1000, 2000), 1, -1});
        boxes.boxes.push_back({Vec3(-200, c.y - 1000, 550), Vec3(0, c.y + 1000, 600), 2, -1});
        hero->position = Vec3(-kKeep, c.y, 500);
        hero->SetOrientation(Vec3(0, 0, 1), Vec3(-1, 0, 0), 0);
        hero->SetWallNormal(Vec3(-1, 0, 0));
        auto node = WallNode<26>();
        CStateWallRun state(node.get());
        state.Enter(*hero, true);
        state.lastPosition = hero->position - Vec3(0, 0, 10);
        // Set after Enter and before Update, as the choice between jumping and moving onto the
        // ledge depends on the speed the update finds.
        hero->motion->SetVelocity(Vec3(0, 0, c.speed));
        state.Update(16, *hero);
        EXPECT_EQ(hero->wallMoveMode, c.mode);
        if (c.mode == wall_state::kOtherWall) {
            // The ledge's underside faces down, so its normal becomes the next wall normal.
            ExpectNear(hero->GetNextWallNormal(), Vec3(0, 0, -1));
            EXPECT_NEAR(hero->motion->GetSpeed(), 200.0f, 1e-3f);
        }
    }
}

TEST_F(HeroWallTest, AnOutsideCornerStartsATransitionThatArrivesOnItsTarget) {
    // He runs along +y, 50 before the edge at y = 0. The face round the corner is the plane y = 0
    // with normal +y.
    OnWall(Vec3(-kKeep, -50, 500), Vec3(0, 1, 0), 0);
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    state.Enter(*hero, true);
    state.lastPosition = hero->position - Vec3(0, 10, 0);
    state.Update(16, *hero);
    // Asserted, because the transition's target is read below and means nothing without one.
    ASSERT_TRUE(state.inTransition);
    EXPECT_EQ(state.transitionKind, wall_state::kOtherWall);
    ExpectNear(hero->GetNextWallNormal(), Vec3(0, 1, 0));
    // The face found lies beyond the corner at about the keep distance.
    EXPECT_GT(state.transitionTarget.y, 0.0f);
    // Positive x is behind the plane of the old wall, so the target really lies round the corner
    // and not merely past the edge.
    EXPECT_GT(state.transitionTarget.x, 0.0f);
    // 1.5 * 700 = 1050. The pad is not pushed here, so the transition has its own speed.
    EXPECT_NEAR(hero->motion->GetSpeed(), 1.5f * kRun, 1e-2f);
    // Collision is off for the length of the move and comes back when it completes. The wall mode
    // likewise stays kOnWall until arrival, and only then takes the value of transitionKind.
    EXPECT_FALSE(hero->HasFlags(wall_state::kCollisionFlag));
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOnWall);

    // One step short of the target the speed is cut to arrive exactly.
    const Vec3 target = state.transitionTarget;
    const Vec3 toward = target - hero->position;
    hero->position = target - toward / toward.getLength() * 30.0f;
    state.Update(16, *hero);
    // Covering 30 units in a 16 ms frame takes 1875 per second, so the speed follows from the
    // remaining distance and the frame time, not from the 1050 above.
    EXPECT_NEAR(hero->motion->GetSpeed(), 30.0f / 0.016f, 0.5f);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOnWall);

    // Within 20 of it: the move completes.
    hero->position = target - toward / toward.getLength() * 19.0f;
    state.Update(16, *hero);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOtherWall);
    // Equal without tolerance: the remaining 19 units are closed by placing the hero on the
    // target.
    EXPECT_EQ(hero->position, target);
    ExpectNear(hero->motion->GetVelocity(), state.transitionEndVelocity);
    EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
}

TEST_F(HeroWallTest, NoSurfaceAnywhereLetsGoOfTheWall) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    // The wall is needed only for the hero's pose; removing its box leaves the run with nothing to
    // find.
    boxes.boxes.clear();
    auto node = WallNode<26>();
    CStateWallRun state(node.get());
    state.Enter(*hero, true);
    state.lastPosition = hero->position - Vec3(0, 0, 10);
    state.Update(16, *hero);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
    // Turned away from the wall, upright.
    EXPECT_EQ(hero->up, kUp);
    // Leaving for something other than another state of the same chain is not assumed here; what
    // is checked is that Exit with false blends the camera's up axis once and leaves collision on.
    state.Exit(*hero, false);
    EXPECT_EQ(CameraCalls("BlendToUpAxis"), 1);
    EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
}

// --- Wall transitions ---

TEST_F(HeroWallTest, RoofVariantsMoveOverTheEdgeAndOnlyTheRunOutKeepsTheCollisionFlag) {
    struct Case {
        int32_t variant;
        Vec3 moved;
        const char* clip;
        bool done;
        Vec3 forward;
    };
    // Up and along the wall; over the edge the facing turns onto the roof,
    // except that the run out only flattens it.
    const Vec3 along(0, 0.6f, 0.8f);
    // Variants 3 and 4 move 60 along +x, from 55 before the face to 5 behind it, and 40 up;
    // variant 7 goes only up. The facing (0, 0.6, 0.8) turned over the edge swaps its upward 0.8
    // for +x, while flattening drops it and rescales the rest to (0, 1, 0).
    const Case cases[] = {
        {3, Vec3(kKeep + 5, 0, 40), "wall_walk_to_roof", false, Vec3(0.8f, 0.6f, 0)},
        {4, Vec3(kKeep + 5, 0, 40), "wall_run_to_roof_air", true, Vec3(0.8f, 0.6f, 0)},
        {7, Vec3(0, 0, 40), "wall_run_to_roof_air", true, Vec3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        OnWall(Vec3(-kKeep, -500, 1950), along);
        // Cleared first, so a flag found set afterwards was set by Enter. Variants 3 and 4 turn it
        // on and variant 7 leaves it as it was.
        hero->SetFlags(wall_state::kCollisionFlag, false);
        auto node = WallNode<28>(c.variant);
        CStateWallToRoof state(node.get());
        state.Enter(*hero, true);
        ExpectNear(hero->position, Vec3(-kKeep, -500, 1950) + c.moved);
        EXPECT_EQ(clips->current, c.clip);
        // Value 117 tells whether the state is done: variants 4 and 7 are done as soon as they are
        // entered, variant 3 is not.
        EXPECT_EQ(state.HeroStateValue(117), c.done ? 1 : 0);
        EXPECT_EQ(hero->HasFlags(wall_state::kCollisionFlag), c.variant != 7);
        ExpectNear(hero->forward, c.forward);
        EXPECT_EQ(hero->up, kUp);
        EXPECT_EQ(hero->wallMoveMode, wall_state::kOtherWall);
        if (c.variant == 4) {
            // The start fall speed is the setting truncated.
            EXPECT_EQ(hero->motion->lastFallSpeed, -700.0f);
            EXPECT_NEAR(hero->motion->GetSpeed(), 600.0f, 1e-3f);
        }
        state.Exit(*hero, true);
        EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
        EXPECT_EQ(hero->afterSwingTimeMs, 0);
    }
}

TEST_F(HeroWallTest, AChangeOfSideTurnsByItsTimesInWholeMilliseconds) {
    OnWall(Vec3(-kKeep, -50, 500), Vec3(0, 1, 0));
    // The turn goes from the current wall normal to this one, so it has to be set before Enter.
    hero->SetNextWallNormal(Vec3(0, 1, 0));
    auto node = WallNode<28>(0);
    CStateWallToRoof state(node.get());
    // From "wall_idle" the walking set: hero time 0 s (never turns), camera
    // 0.0109 s = 10 ms (turns while the elapsed time is at most 10).
    clips->current = "wall_idle";
    clips->done = true;
    state.Enter(*hero, true);
    // An elapsed time of 10 still counts for the camera, so it blends once. The hero's own time is
    // 0 and his up axis stays on the old wall until Exit.
    state.Update(10, *hero);
    EXPECT_EQ(clips->current, "wall_walk");
    EXPECT_EQ(hero->up, Vec3(-1, 0, 0));
    EXPECT_EQ(CameraCalls("BlendToUpAxis"), 1);
    EXPECT_EQ(state.HeroStateValue(117), 0);
    // At 11 ms the camera time is over and the state is done. Had 10.9 been rounded to 11, a
    // second blend would be recorded here.
    state.Update(1, *hero);
    EXPECT_EQ(CameraCalls("BlendToUpAxis"), 1);
    EXPECT_EQ(state.HeroStateValue(117), 1);

    state.Exit(*hero, false);
    // Exit makes the next normal the current one and turns the hero with it: the quarter turn from
    // -x to +y takes his facing from +y to +x.
    EXPECT_EQ(hero->GetWallNormal(), Vec3(0, 1, 0));
    ExpectNear(hero->up, Vec3(0, 1, 0));
    ExpectNear(hero->forward, Vec3(1, 0, 0));

    // Running: the hero turns halfway in 50 of its 100 ms.
    OnWall(Vec3(-kKeep, -50, 500), Vec3(0, 0, 1));
    // The first half ended on the new wall, so both normals are set again to give the second run
    // the same quarter turn.
    hero->SetNextWallNormal(Vec3(0, 1, 0));
    clips->current = "wall_run";
    state.Enter(*hero, true);
    // Half of the quarter turn is 45 degrees, hence equal parts of -x and +y. The 11 ms of the
    // first run must not count, so Enter has to restart the clock.
    state.Update(50, *hero);
    ExpectNear(hero->up, Vec3(-std::sqrt(0.5f), std::sqrt(0.5f), 0));
}

TEST_F(HeroWallTest, AJumpOverFinishesOnlyBackOnAWallAndRestoresTheEntryVelocity) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    auto node = WallNode<29>();
    CStateWallJumpOver state(node.get());
    // Set before Enter, which remembers it; Exit gives exactly this velocity back after the jump.
    hero->motion->SetVelocity(Vec3(0, 0, 650));
    state.Enter(*hero, true);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kJumpOver);
    EXPECT_EQ(clips->current, "wall_run_jump_over_obstacle_start");
    // Pushed off the wall at 600, pulled back at 2400/s.
    state.Update(100, *hero);
    // -600 + 2400 * 0.1 = -360 along x, with the entry velocity still carrying the hero up.
    ExpectNear(hero->motion->GetVelocity(), Vec3(-360, 0, 650), 1e-2f);
    // The side contact is set by hand, so that time and direction are the only conditions left to
    // vary.
    hero->motion->side.hit = true;
    hero->motion->side.normal = Vec3(-1, 0, 0);
    EXPECT_FALSE(state.IsFinished(*hero));  // before 300 ms
    const Vec3 push = state.pushVelocity;
    state.pushVelocity = Vec3(10, 0, 0);
    EXPECT_FALSE(state.IsFinished(*hero));  // before 300 ms, even moving back
    // The real push is put back, so the next update continues from -360: 200 ms more add 480 and
    // give 120.
    state.pushVelocity = push;
    state.Update(200, *hero);
    ExpectNear(state.pushVelocity, Vec3(120, 0, 0), 1e-2f);
    state.pushVelocity = Vec3(-10, 0, 0);
    EXPECT_FALSE(state.IsFinished(*hero));  // still moving away from the wall
    state.pushVelocity = Vec3(10, 0, 0);
    // Finishing needs 300 ms, movement back towards the wall and a side contact together.
    // IsFinished is more than a query: it also stores the contact's normal as the wall normal.
    EXPECT_TRUE(state.IsFinished(*hero));  // moving back, touching the wall
    EXPECT_EQ(hero->GetWallNormal(), Vec3(-1, 0, 0));

    // An object touched clears the wall move without finishing.
    hero->motion->side.objectId = 77;
    // Here the same call ends the wall move as a side effect although it answers no.
    EXPECT_FALSE(state.IsFinished(*hero));
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);

    Push(0.0f, 1.0f, 100);
    state.Exit(*hero, true);
    EXPECT_EQ(hero->motion->GetVelocity(), Vec3(0, 0, 650));
    // Exit raises the hold from 100 to 400, so a wall run that follows goes on at 700. With 100 it
    // would fall back to 150 on the square root curve.
    EXPECT_EQ(pad->holdTime, static_cast<int32_t>(kRunHold));
    EXPECT_EQ(clips->current, "wall_run_jump_over_obstacle_end_to_wall_run");
}

TEST_F(HeroWallTest, AJumpOverThatDriftsAwayOrLastsTooLongLetsGoOfTheWall) {
    OnWall(Vec3(-kKeep, -500, 500), Vec3(0, 0, 1));
    auto node = WallNode<29>();
    CStateWallJumpOver state(node.get());
    state.Enter(*hero, true);
    // The push turns round after 600 / 2400 = 0.25 s, so at 400 ms it is -600 + 960 = 360 towards
    // the wall.
    state.Update(400, *hero);  // the push now points back at the wall
    // More than 200 beyond the wall's plane, with nothing to land on.
    boxes.boxes.clear();
    // Just over the limit of 200. The wall's box is gone, so no surface can end the jump as a
    // landing.
    hero->position = state.startPosition + Vec3(201, 0, 0);
    EXPECT_FALSE(state.IsFinished(*hero));
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);

    state.Enter(*hero, true);
    // Just over 1500 ms. The hero is put back at the start position below, so the distance rule
    // cannot be what ends the move.
    state.Update(1501, *hero);
    boxes.boxes.clear();
    hero->position = state.startPosition;
    EXPECT_FALSE(state.IsFinished(*hero));
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
}

// --- Vaults ---

class HeroVaultTest : public HeroWallTest {
protected:
    // Sets up a run along +y at 800 from the origin, with the obstacle described in the hero's
    // parkour fields, which the state reads on Enter. Collision is switched on so that a test can
    // see whether Enter turned it off.
    void Approach(int32_t kind, const Vec3& top, const Vec3& point) {
        hero->position = Vec3(0, 0, 0);
        hero->SetOrientation(Vec3(0, 1, 0), kUp, 0);
        // The limit is raised before any speed is set, as vaults go well beyond running: the climb
        // below needs about 1961.
        hero->motion->SetMaxSpeed(false, 5000.0f);
        hero->motion->SetVelocity(Vec3(0, 800, 0));
        hero->parkourKind = kind;
        hero->parkourTop = top;
        hero->parkourPoint = point;
        hero->parkourNormal = Vec3(0, -1, 0);
        hero->SetFlags(wall_state::kCollisionFlag, true);
    }
    // Declared before the state, because members are initialised in this order and the state is
    // built from the node.
    std::unique_ptr<CGraphNodeType<33>> node = WallNode<33>();
    CStateParkour state{node.get()};
};

TEST_F(HeroVaultTest, NoVaultKindsAreDoneAtOnceAndChangeNothing) {
    for (int32_t kind : {5, 0, 8, -1}) {
        SCOPED_TRACE(kind);
        Approach(kind, Vec3(0, 100, 90), Vec3(0, 80, 40));
        // Entering must leave speed and collision alone, and value 124 must report done at once,
        // so the graph can move on. Exit still clears the kind and returns to the run clip.
        state.Enter(*hero, true);
        EXPECT_EQ(hero->motion->GetVelocity(), Vec3(0, 800, 0));
        EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
        EXPECT_EQ(state.HeroStateValue(124), 1);
        state.Exit(*hero, true);
        EXPECT_EQ(clips->current, "run");
        EXPECT_EQ(hero->parkourKind, 0);
    }
}

TEST_F(HeroVaultTest, AClimbAimsAboveAHighTopAndGetsThereIn160Ms) {
    // The top at 200 is 80 above the 120 limit, so the aim is raised by 80 and then by 10 more, to
    // 290.
    Approach(CStateParkour::kClimb, Vec3(0, 100, 200), Vec3(0, 80, 100));
    state.Enter(*hero, true);
    // T.z + (200 - 120) + 10, pushed 20 along the approach.
    const Vec3 expected = (Vec3(0, 120, 290) - Vec3(0, 0, 0)) * 6.25f;
    // 160 ms means the distance is multiplied by 1 / 0.16 = 6.25. The path is about 313.8 long,
    // which gives about 1961.
    EXPECT_NEAR(hero->motion->GetSpeed(), expected.getLength(), 1e-2f);
    ExpectNear(hero->motion->GetMoveDirection(), expected / expected.getLength());
    EXPECT_EQ(clips->current, "run_climb_parkour_twohands");
    EXPECT_FALSE(hero->HasFlags(wall_state::kCollisionFlag));
    EXPECT_EQ(state.HeroStateValue(124), 0);
}

TEST_F(HeroVaultTest, AHurdleLiftsOnlyOverSixtyAndCoversItsPathInTheClipsTime) {
    clips->lengths["run_hurdle_left"] = 500;
    clips->lengths["run_parkour_twohands"] = 500;
    struct Case {
        int32_t kind;
        float topZ;
        float lift;
    };
    // The lift is what the top has above 60: none at exactly 60, and 100 - 60 = 40 for the second
    // case. It is applied to the position at once on Enter.
    const Case cases[] = {{CStateParkour::kHurdleLeft, 60.0f, 0.0f},
                          {CStateParkour::kTwoHandVault, 100.0f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Approach(c.kind, Vec3(0, 150, c.topZ), Vec3(0, 150, 0));
        state.Enter(*hero, true);
        EXPECT_EQ(hero->position.z, c.lift);
        // (150 + 250) / 500 ms.
        EXPECT_NEAR(hero->motion->GetSpeed(), 800.0f, 1e-3f);
        EXPECT_FALSE(hero->HasFlags(wall_state::kCollisionFlag));
    }
}

TEST_F(HeroVaultTest, AfterAHurdleTheHeroLandsTwentyOffTheGroundBelow) {
    clips->lengths["run_hurdle_right"] = 500;
    boxes.boxes.push_back({Vec3(-500, 100, -100), Vec3(500, 1000, 30), 0, -1});
    // The top of 40 is under 60, so there is no lift. The ground's surface is at z = 30.
    Approach(CStateParkour::kHurdleRight, Vec3(0, 150, 40), Vec3(0, 150, 30));
    state.Enter(*hero, true);
    state.Update(16, *hero);
    EXPECT_FALSE(hero->HasFlags(wall_state::kCollisionFlag));  // not yet 150 past
    // The obstacle is at y = 150, so 301 is just more than 150 past it. The height of 10 is below
    // the ground's surface, and the hero is raised to 30 + 20 = 50.
    hero->position = Vec3(0, 301, 10);
    state.Update(16, *hero);
    EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
    ExpectNear(hero->position, Vec3(0, 301, 50));
}

TEST_F(HeroVaultTest, AVaultWithNoClipTimeOrNoMotionIsSkippedInsteadOfDividingByZero) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t clipMs;
        Vec3 velocity;
        Vec3 top;
    };
    // Each case takes away one divisor: the clip's length, the length of the velocity that gives
    // the direction, and the distance to the top, which here equals the hero's own position.
    const Case cases[] = {
        {"clip of no length", CStateParkour::kHurdleLeft, 0, Vec3(0, 800, 0), Vec3(0, 150, 40)},
        {"standing still", CStateParkour::kTwoHandVault, 500, Vec3(), Vec3(0, 150, 40)},
        {"car top under the hero", CStateParkour::kCar, 400, Vec3(0, 800, 0), Vec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clips->lengths.clear();
        clips->lengths["run_hurdle_left"] = c.clipMs;
        clips->lengths["run_parkour_twohands"] = c.clipMs;
        Approach(c.kind, c.top, Vec3(0, 150, 30));
        // Approach has just set 800, so the case's own velocity must come after it.
        hero->motion->SetVelocity(c.velocity);
        state.Enter(*hero, true);
        EXPECT_TRUE(state.skipped);
        EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
        EXPECT_FALSE(std::isnan(hero->motion->GetSpeed()));
        EXPECT_EQ(hero->position, Vec3());
        // A skipped vault reports done, so the graph is not left waiting in it, and Exit clears
        // the kind as after a real one.
        EXPECT_EQ(state.HeroStateValue(124), 1);
        state.Exit(*hero, true);
        EXPECT_EQ(hero->parkourKind, 0);
    }
}

TEST_F(HeroVaultTest, ACarJumpStopsOnTheTopAndLeavesByItsAngle) {
    struct Case {
        const char* name;
        Vec3 normal;
        float entrySpeed;
        float leave;
    };
    // The obstacle's normal against the approach decides the leaving speed: 1700 head-on, 1100
    // along the face. An entry speed above 1100 is kept, as the third case shows.
    const Case cases[] = {
        {"head-on", Vec3(0, -1, 0), 800.0f, 1700.0f},
        {"along the face", Vec3(1, 0, 0), 800.0f, 1100.0f},
        {"along the face, faster", Vec3(1, 0, 0), 1300.0f, 1300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Approach(CStateParkour::kCar, Vec3(0, 100, 100), Vec3(0, 80, 50));
        hero->parkourNormal = c.normal;
        hero->motion->SetVelocity(Vec3(0, c.entrySpeed, 0));
        state.Enter(*hero, true);
        EXPECT_EQ(clips->current, "parkour_jump_car_1");
        // The top is about 141.4 away and is reached in 160 ms like a climb, so the speed is about
        // 884.
        EXPECT_NEAR(hero->motion->GetSpeed(), Vec3(0, 100, 100).getLength() * 6.25f, 1e-2f);
        // 10 short of the top: this frame's speed lands on it.
        hero->position = Vec3(0, 100, 90);
        state.Update(16, *hero);
        // 10 units in a 16 ms frame make 625 per second, which stops the hero on the top instead
        // of carrying him past it.
        EXPECT_NEAR(hero->motion->GetSpeed(), 10.0f / 0.016f, 1e-2f);
        // The end of the first clip starts the second phase: the hero is placed on the top,
        // collision returns and the landing clip begins.
        clips->done = true;
        state.Update(16, *hero);
        EXPECT_EQ(state.jumpPhase, 1);
        EXPECT_EQ(hero->position, Vec3(0, 100, 100));
        EXPECT_NEAR(hero->motion->GetSpeed(), c.leave, 1e-2f);
        EXPECT_EQ(clips->current, "parkour_jump_car_3");
        EXPECT_TRUE(hero->HasFlags(wall_state::kCollisionFlag));
        EXPECT_EQ(state.HeroStateValue(124), 0);  // the landing clip plays
        clips->done = true;
        // No update runs between the leaving speed above and the check below, so it is this query
        // that brings the speed down to the entry speed, for example from 1700 to 800. Asking for
        // value 124 therefore has an effect once the clip is done.
        EXPECT_EQ(state.HeroStateValue(124), 1);
        // Never faster than on entry once done.
        EXPECT_NEAR(hero->motion->GetSpeed(), c.entrySpeed, 1e-2f);
    }
}

// The node table makes the wall and vault states.
TEST_F(HeroWallTest, TheNodeTableMakesTheWallAndVaultStates) {
    // The number in each template argument is the node type, and CreateState has to pick the state
    // class from it.
    auto run = WallNode<26>();
    auto turn = WallNode<27>();
    auto roof = WallNode<28>(3);
    auto jump = WallNode<29>();
    auto hold = WallNode<30>();
    auto release = WallNode<31>();
    auto vault = WallNode<33>();
    EXPECT_NE(dynamic_cast<CStateWallRun*>(hero->CreateState(*run).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWallTurn*>(hero->CreateState(*turn).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWallToRoof*>(hero->CreateState(*roof).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWallJumpOver*>(hero->CreateState(*jump).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWallHold*>(hero->CreateState(*hold).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWallRelease*>(hero->CreateState(*release).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateParkour*>(hero->CreateState(*vault).get()), nullptr);

    // The hold and release switch gravity and the wall move.
    CStateWallHold holdState(hold.get());
    holdState.Enter(*hero, true);
    // Hold sets both mode fields on entry; on leaving, the wall move is off again.
    EXPECT_EQ(hero->wallMoveMode, wall_state::kHold);
    EXPECT_EQ(hero->moveSubMode, wall_state::kHold);
    holdState.Exit(*hero, true);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
}

// --- The demo's graph ---

// Only the wall-run start check answers, by turning the hero onto the wall
// before it; the others answer no.
class WallStartChecks : public IHeroChecks {
public:
    bool CanStartSwing(CMainCharacter&) override { return false; }
    bool CanDockNow(CMainCharacter&) override { return false; }
    // Answering yes is not enough: the states that follow read the hero's wall normal and facing,
    // so these are set here before returning. The -y normal fits the wall face at y = 0 that the
    // graph test builds.
    bool TryStartWallRun(CMainCharacter& hero) override {
        if (!wallAhead) {
            return false;
        }
        hero.SetWallNormal(Vec3(0, -1, 0));
        hero.SetOrientation(Vec3(0, 0, 1), Vec3(0, -1, 0), 0);
        return true;
    }
    bool TryAirWallAttach(CMainCharacter&) override { return false; }
    bool TryEdgeJump(CMainCharacter&) override { return false; }
    bool CheckParkourObstacle(CMainCharacter&) override { return false; }
    bool CanSwingFromJump(CMainCharacter&) override { return false; }
    int32_t CheckCounter(CMainCharacter&) override { return 0; }
    int32_t ChooseEnvironmentFinisher(CMainCharacter&) override { return 0; }
    // Switched by the test to let the hero start a wall run at a chosen frame.
    bool wallAhead = false;
};

TEST_F(HeroWallTest, TheDemoGraphRunsOntoAWallAndLetsGoWhenTheWallEnds) {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/graphs/hero.graph",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    kqtools::GraphSource source;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(text.str(), source, error)) << error;
    GraphFiles files;
    // The name has to match the one in the graph record below, by which the hero asks for the
    // graph.
    files.Add("hero.graphml", kqtools::WriteGraphFile(source));
    WallStartChecks checks;
    SetHeroChecks(&checks);
    hero->ApplyGraphRecord(GraphRecord{{"hero.graphml"}, true});
    ASSERT_NE(hero->graph, nullptr);
    // Steps the whole hero in 16 ms frames, so the graph makes the changes of state itself. The
    // counts below leave it enough frames to get there.
    const auto frames = [this](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            hero->Update(16);
        }
    };
    // A wall in front of the walking hero: face y = 0, normal -y.
    boxes.boxes.push_back({Vec3(-1000, 0, 0), Vec3(1000, 1000, 3000), 1, -1});
    hero->position = Vec3(0, -kKeep, 0);
    hero->SetOrientation(Vec3(0, 1, 0), kUp, 0);
    // The camera stands behind the hero and looks along +y, so a pad pushed up sends him towards
    // the wall.
    w.world.camera.position = Vec3(0, -600, 150);
    w.world.camera.target = Vec3(0, 400, 150);
    Push(0.0f, 1.0f, 500);
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kWalkRunDash);
    // The start check now answers yes, and the graph goes through the hold, type 30, before the
    // run, type 26.
    checks.wallAhead = true;
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 30);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kHold);
    // Closed again once the hero is on the wall, so the start check cannot put him back at the
    // beginning. Twelve frames are 192 ms.
    checks.wallAhead = false;
    frames(12);
    ASSERT_EQ(hero->CurrentLeafType(), 26);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOnWall);
    EXPECT_GT(hero->wallTimeMs, 0);

    // Running up off the wall's top: nothing ahead or below, the run lets go
    // and the graph takes the hero to the release.
    boxes.boxes.clear();
    // Far above the wall's former top at 3000, and with its box removed no cast finds a surface.
    hero->position = Vec3(0, -kKeep, 5000);
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), 31);
    EXPECT_EQ(hero->wallMoveMode, wall_state::kOff);
    // The time on the wall starts from zero for the next run, which the first 149 ms of upward
    // movement depend on.
    EXPECT_EQ(hero->wallTimeMs, 0);
    // The checks object is a local of this test, so the pointer to it is withdrawn before it goes
    // out of scope.
    SetHeroChecks(nullptr);
    hero->graph.reset();
    ClearStateGraphCache();
}

}  // namespace
