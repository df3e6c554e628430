// Way-point chains on a live object manager: their records, the chain walks
// (loops and lassos), the segment sampling and the route points.
#include "waypoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Walks look their nodes up by id, so tests of chains and next points register nodes with the
// manager, while tests of records and segment sampling mostly use a free-standing node. Each test
// has a fresh manager, so ids may repeat from one test to the next.
class WaypointTest : public testing::Test {
protected:
    // Id, position and next id are filled in before registration, which hands ownership to the
    // manager. The returned pointer is only borrowed.
    template <class T = CWaypoint>
    T* Add(int32_t id, const Vec3& at, int32_t next, int32_t typeId = 40009) {
        auto node = std::make_unique<T>(typeId);
        node->id = id;
        node->position = at;
        node->nextId = next;
        return static_cast<T*>(manager.RegisterObject(std::move(node)));
    }

    CGameObjectManager manager;
};

void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(WaypointTest, RecordsFillTheFieldsTheyName) {
    CWaypoint point(40009);
    CAttributeRecord169392910 info;
    info.text = "photo";
    info.firstValue = 2500;
    info.texts = {"line_a"};
    info.secondValue = 7;
    EXPECT_TRUE(point.ApplyWaypointRecord(info));
    info.texts = {"line_b"};
    // The second record repeats the scalar values but carries a new text: names grows by one
    // entry, while name and the two info values are simply set again.
    EXPECT_TRUE(point.ApplyWaypointRecord(info));
    EXPECT_EQ(point.name, "photo");
    EXPECT_EQ(point.names, (std::vector<std::string>{"line_a", "line_b"}));
    EXPECT_EQ(point.infoValue1, 2500);
    EXPECT_EQ(point.infoValue2, 7);

    CAttributeRecord1693384758 link;
    link.firstValue = 12;
    link.firstFlag = true;
    link.secondValue = 1;
    link.thirdValue = 250;
    EXPECT_TRUE(point.ApplyWaypointRecord(link));
    EXPECT_EQ(point.GetNextWaypointId(), 12);
    EXPECT_EQ(point.curved, 1);
    EXPECT_EQ(point.SpeedOrDefault(), 250);
    EXPECT_TRUE(point.linkFlag);

    // The short link leaves the speed as it was.
    CAttributeRecord297555802 shortLink;
    shortLink.firstValue = 13;
    shortLink.secondValue = 0;
    EXPECT_TRUE(point.ApplyWaypointRecord(shortLink));
    EXPECT_EQ(point.nextId, 13);
    EXPECT_EQ(point.curved, 0);
    // The long link had set this flag, so the short link must clear it, not just leave it alone.
    EXPECT_FALSE(point.linkFlag);
    EXPECT_EQ(point.speedValue, 250);

    // This record type belongs to route points; a way-point answers false for it.
    EXPECT_FALSE(point.ApplyWaypointRecord(CAttributeRecord1304457712()));
    EXPECT_FALSE(point.IsRingChallenge());
}

TEST_F(WaypointTest, BranchDrawsOnlyPositiveCandidates) {
    CWaypointBranch branch(40028);
    CAttributeRecord1913126020 list;
    // Zero and negative ids are both dropped. The record still counts as applied, and a branch
    // left without candidates answers -1 instead of drawing from an empty list.
    list.values = {0, -3};
    EXPECT_TRUE(branch.ApplyWaypointRecord(list));
    EXPECT_TRUE(branch.candidates.empty());
    EXPECT_EQ(branch.GetNextWaypointId(), -1);

    list.values = {5, -1, 7};
    branch.ApplyWaypointRecord(list);
    ASSERT_EQ(branch.candidates, (std::vector<int32_t>{5, 7}));
    // Seeding twice with the same number makes the branch's draw equal to the one taken here. The
    // expected index is that draw modulo the two candidates, so no particular random value is
    // written into the test.
    SeedGameRand(11);
    const int first = GameRand();
    SeedGameRand(11);
    EXPECT_EQ(branch.GetNextWaypointId(), branch.candidates[static_cast<size_t>(first) % 2]);
}

TEST_F(WaypointTest, ActivateSwitchesTheMotionComponentOff) {
    CWaypoint* point = Add(1, Vec3(0, 0, 0), -1);
    point->motion = std::make_unique<CMotionComponent>(point);
    // The component must start enabled, or the check after Activate would prove nothing.
    ASSERT_TRUE(point->motion->IsEnabled());
    point->Activate();
    EXPECT_FALSE(point->motion->IsEnabled());
    // Without a motion component the way-point activates all the same.
    Add(2, Vec3(0, 0, 0), -1)->Activate();
}

TEST_F(WaypointTest, ChainWalksEndAtMissingAndRevisitedNodes) {
    // A three-node loop and a lasso 10, 11, 12, 11.
    Add(1, Vec3(0, 0, 0), 2);
    Add(2, Vec3(100, 0, 0), 3);
    Add(3, Vec3(100, 100, 0), 1);
    Add(10, Vec3(0, 0, 0), 11);
    Add(11, Vec3(10, 0, 0), 12);
    Add(12, Vec3(10, 10, 0), 11);
    Add(20, Vec3(0, 0, 0), 99);  // 99 names no object

    // A stop of -1 names no node, so only a missing or revisited node ends that walk.
    struct Case {
        int32_t start;
        int32_t stop;
        size_t points;
    };
    // The start node's own position is the first point. From 2 with stop 1 the walk takes 2, 3 and
    // 1. From 10 it takes 10, 11 and 12, then meets 11 again. From 20 only the start remains,
    // because 99 is not found.
    const Case cases[] = {
        {1, -1, 3},                // the loop: each node once
        {1, 3, 3},                 // the stop node is appended and ends the walk
        {2, 1, 3},   {10, -1, 3},  // the lasso ends where it meets 11 again
        {20, -1, 1},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> points;
        CWaypoint::CollectChainPoints(*manager.GetObject(c.start), points, c.stop);
        EXPECT_EQ(points.size(), c.points) << c.start << " stop " << c.stop;
    }

    // The smooth path of the lasso samples start point, 10, 11, 12 once.
    std::vector<Vec3> points;
    std::vector<int32_t> nodes;
    // The extra start point adds a leading pair, from (-5, 0, 0) to node 10, but no id to the node
    // list. The link from 12 back to 11 adds no pair.
    CWaypoint::BuildSmoothPath(*static_cast<CWaypoint*>(manager.GetObject(10)), points,
                               Vec3(-5, 0, 0), &nodes);
    EXPECT_EQ(nodes, (std::vector<int32_t>{10, 11, 12}));
    // Straight pairs of lengths 5, 10 and 10: 7 + 12 + 12 points.
    EXPECT_EQ(points.size(), 31u);
}

TEST_F(WaypointTest, StraightSegmentsStopShortOfTheirEnd) {
    CWaypoint node(40009);
    struct Case {
        float length;
        bool thin;
        size_t count;
        float step;
    };
    // The count is the whole part of length + 1, and count + 1 points are spaced length / (count +
    // 1) apart. Length 9 gives count 10 and 11 points, the last about 8.18 along, so the next
    // segment can begin at the end point without doubling it. Thinning divides a large count by
    // 100: 251 becomes 2, while the 100 from length 99.5 stays whole.
    const Case cases[] = {
        {0.5f, false, 2, 0.25f},           // count 1
        {0.0f, false, 2, 0.0f},            // a zero difference stays unnormalised
        {9.0f, false, 11, 9.0f / 11.0f},   // count 10
        {250.0f, true, 3, 250.0f / 3.0f},  // 251 / 100
        {99.5f, true, 101, 99.5f / 101.0f},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> points;
        const Vec3 a(10, 20, 30);
        const Vec3 b(10 + c.length, 20, 30);
        CWaypoint::SampleSegment(node, points, a, b, b, c.thin);
        ASSERT_EQ(points.size(), c.count) << c.length;
        for (size_t i = 0; i < points.size(); ++i) {
            ExpectNear(points[i], Vec3(10 + c.step * static_cast<float>(i), 20, 30));
        }
    }
    // A length that is no number yields nothing.
    std::vector<Vec3> points;
    CWaypoint::SampleSegment(node, points, Vec3(0, 0, 0), Vec3(NAN, 0, 0), Vec3(0, 0, 0), false);
    EXPECT_TRUE(points.empty());
}

TEST_F(WaypointTest, CurvedSegmentsFollowTheHermiteCurveWithBothEnds) {
    CWaypoint node(40009);
    node.curved = 1;
    const Vec3 a(0, 0, 0);
    const Vec3 b(250, 0, 0);
    // The point after the segment shapes its end: F in the sum below is half of e - a, and the
    // slope at a is half of d. The middle point comes to (125, -15.625, 0), bowed away from e.
    // Thinning leaves count 2, so r runs 0, 0.5, 1 and, unlike a straight segment, b itself is
    // included.
    const Vec3 e(250, 250, 0);
    std::vector<Vec3> points;
    CWaypoint::SampleSegment(node, points, a, b, e, true);
    ASSERT_EQ(points.size(), 3u);
    ExpectNear(points[0], a);
    ExpectNear(points[2], b);
    // r = 0.5: A + d/4 + (2d - F)/4 + (F - 1.5d)/8 with d = (250, 0, 0) and
    // F = (125, 125, 0).
    ExpectNear(points[1], Vec3(62.5f + 93.75f - 31.25f, -31.25f + 15.625f, 0));
}

TEST_F(WaypointTest, SpeedsFollowEachPointWithTheDefaultForZero) {
    CWaypoint node(40009);
    std::vector<Vec3> points;
    std::vector<int32_t> speeds;
    CWaypoint::SampleSegmentWithSpeeds(node, speeds, points, Vec3(0, 0, 0), Vec3(300, 0, 0),
                                       Vec3(300, 0, 0), true);
    EXPECT_EQ(points.size(), 4u);
    // A new node's speed is zero, which stands for the default of 100.
    EXPECT_EQ(speeds, (std::vector<int32_t>(4, 100)));
    node.speedValue = 40;
    // Both lists are appended to, not cleared: length 1 adds three points to the four already
    // there, and three speeds of 40 beside them.
    CWaypoint::SampleSegmentWithSpeeds(node, speeds, points, Vec3(0, 0, 0), Vec3(1, 0, 0),
                                       Vec3(1, 0, 0), true);
    EXPECT_EQ(speeds.size(), points.size());
    EXPECT_EQ(speeds.back(), 40);
}

TEST_F(WaypointTest, PathWithEndsTakesTheStartNodesCurveForEveryPair) {
    CWaypoint* start = Add(1, Vec3(100, 0, 0), 2);
    // Only the second node is curved. If its own flag were used for the last pair, that pair would
    // reach x = 300; the point count would be no different, so the check on the last point is what
    // tells them apart.
    Add(2, Vec3(200, 0, 0), -1)->curved = 1;
    std::vector<Vec3> points;
    CWaypoint::BuildPathWithEnds(*start, points, {Vec3(0, 0, 0)}, Vec3(300, 0, 0));
    // Three straight pairs of length 100: 102 points each.
    EXPECT_EQ(points.size(), 306u);
    ExpectNear(points.front(), Vec3(0, 0, 0));
    EXPECT_LT(points.back().x, 300.0f);

    // A zero end point is left out.
    points.clear();
    // The origin therefore cannot serve as an end point, though it is accepted as a leading point.
    // Two pairs remain, 2 × 102 points.
    CWaypoint::BuildPathWithEnds(*start, points, {Vec3(0, 0, 0)}, Vec3(0, 0, 0));
    EXPECT_EQ(points.size(), 204u);
}

TEST_F(WaypointTest, RoutePointsFindTheirNextPointAndAnimations) {
    auto owned = std::make_unique<CRoutePoint>(50003);
    owned->id = 5;
    CRoutePoint* point = static_cast<CRoutePoint*>(manager.RegisterObject(std::move(owned)));
    CAttributeRecord1304457712 link;
    // The first value is the next id. The other five are stored in a different order: the record's
    // second, fifth, sixth, third and fourth values become values[0] to values[4].
    link.values = {6, 2, 5, 6, 3, 4};
    point->ApplyRoutePointRecord(link);
    EXPECT_EQ(point->nextId, 6);
    EXPECT_EQ(std::vector<int32_t>(point->values, point->values + 5),
              (std::vector<int32_t>{2, 3, 4, 5, 6}));
    // The next point is looked up at each call, not when the record is applied, so points may be
    // registered in any order.
    EXPECT_EQ(point->GetNextPoint(), nullptr);  // 6 is not placed yet

    auto next = std::make_unique<CRoutePoint>(50003);
    next->id = 6;
    CGameObject* nextPoint = manager.RegisterObject(std::move(next));
    EXPECT_EQ(point->GetNextPoint(), nextPoint);

    CAttributeRecord1659154800 names;
    names.texts = {"walk", "idle"};
    point->ApplyRoutePointRecord(names);
    ASSERT_NE(point->GetAnimationName(1), nullptr);
    EXPECT_EQ(*point->GetAnimationName(1), "idle");
    // An index past the end or below zero gives null, so callers must check before dereferencing;
    // AnimationOr returns the given fallback instead.
    EXPECT_EQ(point->GetAnimationName(2), nullptr);
    EXPECT_EQ(point->GetAnimationName(-1), nullptr);
    EXPECT_EQ(point->AnimationOr(2, CRoutePoint::kDefaultIdleAnimation), "combat_idle_loop");

    // A next id below 1 has no next point.
    link.values[0] = 0;
    point->ApplyRoutePointRecord(link);
    EXPECT_EQ(point->GetNextPoint(), nullptr);
}

TEST_F(WaypointTest, RoutePointAndMarkerOnlyCountTheirLifeDown) {
    CRoutePoint point(50003);
    CPassiveMarker marker(20001);
    point.Update(100);
    // A negative time is left untouched by Update, so an object with -1 never counts down.
    EXPECT_EQ(point.timeBeforeSleep, -1);
    point.timeBeforeSleep = 150;
    marker.timeBeforeSleep = 150;
    point.Update(100);
    marker.Update(100);
    EXPECT_EQ(point.timeBeforeSleep, 50);
    // Only 50 remains when 100 is taken off. The result stops at 0, which keeps a life that has
    // run out distinct from the -1 that does not count.
    point.Update(100);
    marker.Update(200);
    EXPECT_EQ(point.timeBeforeSleep, 0);
    EXPECT_EQ(marker.timeBeforeSleep, 0);
}

}  // namespace
