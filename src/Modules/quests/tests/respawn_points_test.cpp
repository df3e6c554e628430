#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quest_objects.h"

namespace {

std::unique_ptr<CRespawnPoint> Point(int32_t id, float x, float y, float z) {
    auto point = std::make_unique<CRespawnPoint>(20005);
    point->id = id;
    point->position = Vec3(x, y, z);
    return point;
}

}  // namespace

// The nearest point by squared 3D distance; a point replaces the best only
// when strictly nearer, so the first registered of equally near points wins.
TEST(RespawnPoints, TheNearestPointWinsAndTheFirstOfEquallyNearOnes) {
    std::vector<std::unique_ptr<CRespawnPoint>> points;
    points.push_back(Point(1, 100, 0, 0));
    points.push_back(Point(2, -100, 0, 0));
    points.push_back(Point(3, 0, 0, 300));
    points.push_back(Point(4, 0, 50, 0));
    struct Case {
        Vec3 where;
        int32_t nearest;
    };
    const Case cases[] = {
        {Vec3(0, 0, 0), 4},   {Vec3(0, -100, 0), 1}, {Vec3(90, 0, 0), 1},
        {Vec3(-90, 0, 0), 2}, {Vec3(0, 0, 290), 3},  {Vec3(0, -1000, 0), 1},
    };
    for (const Case& c : cases) {
        CGameObject* nearest = RespawnPointList::FindNearest(c.where);
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(nearest->id, c.nearest) << c.where.x << " " << c.where.y << " " << c.where.z;
    }
    EXPECT_EQ(RespawnPointList::FindById(3), points[2].get());
    EXPECT_EQ(RespawnPointList::FindById(9), nullptr);
}

// The list owns no point: a point the object manager deletes leaves it, and
// an empty list answers null.
TEST(RespawnPoints, ADeletedPointLeavesTheListAndAnEmptyListFindsNothing) {
    EXPECT_EQ(RespawnPointList::FindNearest(Vec3(0, 0, 0)), nullptr);
    auto near = Point(1, 10, 0, 0);
    auto far = Point(2, 500, 0, 0);
    EXPECT_EQ(RespawnPointList::Count(), 2u);
    near.reset();
    EXPECT_EQ(RespawnPointList::Count(), 1u);
    EXPECT_EQ(RespawnPointList::FindNearest(Vec3(0, 0, 0)), far.get());
    const int32_t before = far->scaledFrameTime;
    far->Update(16);
    EXPECT_EQ(far->scaledFrameTime, before) << "a respawn point does not update";
    far.reset();
    EXPECT_EQ(RespawnPointList::Count(), 0u);
}
