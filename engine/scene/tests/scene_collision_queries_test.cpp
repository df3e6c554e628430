// Collision queries against hand-computed answers: screen and world mapping
// through a camera whose matrices are set by hand, picking by ray (nearest
// far corner, hidden subtrees, id masks, singular transforms), the first
// triangle a segment meets, and ellipsoids that land on, slide along and
// touch the edge of triangles.
#include "vertix/scene/scene_collision_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stub_driver.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

using core::vector3df;

// Triangles from a list: those whose box meets the query box, transformed on
// request.
class CTriangleList : public ITriangleSource {
public:
    uint32_t countTriangles() const override { return static_cast<uint32_t>(list.size()); }
    void collectTriangles(core::triangle3df* buffer, uint32_t capacity, uint32_t& count,
                          const core::aabbox3df& box,
                          const core::matrix4* transform) const override {
        count = 0;
        for (const core::triangle3df& t : list) {
            core::aabbox3df tb(t.pointA);
            tb.addInternalPoint(t.pointB);
            tb.addInternalPoint(t.pointC);
            if (count == capacity || !tb.intersectsWithBox(box)) {
                continue;
            }
            core::triangle3df out = t;
            if (transform != nullptr) {
                out.pointA = transform->transformVect(t.pointA);
                out.pointB = transform->transformVect(t.pointB);
                out.pointC = transform->transformVect(t.pointC);
            }
            buffer[count++] = out;
        }
    }
    std::vector<core::triangle3df> list;
};

// A floor at y = 0 over x, z in -10..10, facing up.
CTriangleList floorAtZero() {
    CTriangleList floor;
    floor.list.push_back({{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}});
    floor.list.push_back({{-10, 0, -10}, {10, 0, 10}, {10, 0, -10}});
    return floor;
}

class SceneCollisionQueries : public testing::Test {
protected:
    void SetUp() override {
        queries =
            Ref<CSceneCollisionQueries>(new CSceneCollisionQueries(manager.get(), driver.get()));
    }
    // A camera at the origin looking along +z: its view turns x round (the
    // right of the screen is world -x); the projection puts clip w = world z
    // with the near plane at 1 and the far plane at 10, 90 degrees wide.
    Ref<CCameraSceneNode> camera(bool orthogonal = false) {
        // Kept out of the scene, so that picking never finds the camera's
        // own (frustum) box.
        Ref<CCameraSceneNode> c(new CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(0, 0, 100)));
        c->recomputeAbsoluteTransform(true, true);
        core::matrix4 p;
        p[10] = -11.0f / 9.0f;
        p[11] = -1.0f;
        p[14] = -20.0f / 9.0f;
        p[15] = 0.0f;
        c->setProjectionMatrix(p, orthogonal);
        c->updateView();
        return c;
    }
    // A node with the box -1..1 on every axis.
    Ref<CMeshSceneNode> boxNode(int32_t id, const vector3df& position, ISceneNode* parent) {
        Ref<CMesh> mesh(new CMesh);
        mesh->setBoundingBox(core::aabbox3df(-1, -1, -1, 1, 1, 1));
        Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh.get(), id, position));
        (parent != nullptr ? parent : manager->getRootSceneNode())->addChild(node.get());
        return node;
    }

    Ref<video::test::CStubDriver> driver{new video::test::CStubDriver};
    Ref<CSceneManager> manager{new CSceneManager(driver.get(), nullptr, nullptr)};
    Ref<CSceneCollisionQueries> queries;
};

TEST_F(SceneCollisionQueries, WorldToScreenThroughTheCamera) {
    const core::vector2d<int32_t> size(100, 100);
    EXPECT_EQ(queries->worldToScreen(vector3df(0, 0, 5), size, nullptr),
              core::vector2d<int32_t>(-1000, -1000));
    Ref<CCameraSceneNode> c = camera();
    // (1, 0.5, 2): clip (-1, 0.5, w = 2); x = 50 * 0.5 * -1 = -25 and
    // y = 50 * 0.5 * 0.5 = 12.5, which rounds away from zero to 13.
    EXPECT_EQ(queries->worldToScreen(vector3df(1, 0.5f, 2), size, c.get()),
              core::vector2d<int32_t>(25, 37));
    EXPECT_EQ(queries->worldToScreen(vector3df(0, 0, -1), size, c.get()),
              core::vector2d<int32_t>(-10000, -10000));
    // The active camera stands in for a missing one.
    manager->setCurrentCamera(c.get());
    EXPECT_EQ(queries->worldToScreen(vector3df(0, 0, 4), size, nullptr),
              core::vector2d<int32_t>(50, 50));

    Ref<CSceneCollisionQueries> lonely(new CSceneCollisionQueries(nullptr, nullptr));
    EXPECT_EQ(lonely->worldToScreen(vector3df(0, 0, 4), size, c.get()),
              core::vector2d<int32_t>(-1000, -1000));
    const core::line3d<float> zero = lonely->screenToRay({1, 1}, size, c.get());
    EXPECT_EQ(zero.start, zero.end);
}

TEST_F(SceneCollisionQueries, ScreenToRayReachesTheFarPlane) {
    const core::vector2d<int32_t> size(100, 100);
    EXPECT_EQ(queries->screenToRay({10, 10}, size, nullptr).getLengthSQ(), 0.0f);
    Ref<CCameraSceneNode> c = camera();
    // Far corners: left-up (10, 10, 10), right-up (-10, 10, 10), left-down
    // (10, -10, 10). (25, 75) is u = 0.25, v = 0.75.
    core::line3d<float> ray = queries->screenToRay({25, 75}, size, c.get());
    EXPECT_NEAR(ray.start.getLength(), 0.0f, 1e-5f);
    EXPECT_NEAR(ray.end.x, 5.0f, 1e-4f);
    EXPECT_NEAR(ray.end.y, -5.0f, 1e-4f);
    EXPECT_NEAR(ray.end.z, 10.0f, 1e-4f);
    // An empty screen maps every pixel to the far left-up corner.
    ray = queries->screenToRay({25, 75}, core::vector2d<int32_t>(0, 0), c.get());
    EXPECT_NEAR(ray.end.x, 10.0f, 1e-4f);
    EXPECT_NEAR(ray.end.y, 10.0f, 1e-4f);
    // Orthographic: the start moves with the pixel as well.
    Ref<CCameraSceneNode> o = camera(true);
    ray = queries->screenToRay({25, 75}, size, o.get());
    EXPECT_NEAR(ray.start.x, 5.0f, 1e-4f);
    EXPECT_NEAR(ray.start.y, -5.0f, 1e-4f);
    EXPECT_NEAR(ray.start.z, 0.0f, 1e-4f);
}

TEST_F(SceneCollisionQueries, PickingTakesTheNearestFarCorner) {
    // Local ray starts (0, 0, -5) and (0, 0, -10): the farthest corners are
    // 38 and 123 away (squared), so the nearer box wins.
    Ref<CMeshSceneNode> near = boxNode(1, vector3df(0, 0, 5), nullptr);
    Ref<CMeshSceneNode> far = boxNode(2, vector3df(0, 0, 10), nullptr);
    Ref<CMeshSceneNode> beside = boxNode(4, vector3df(5, 0, 5), nullptr);
    // A child of the near box, further along the ray.
    Ref<CMeshSceneNode> child = boxNode(2, vector3df(0, 0, 10), near.get());
    manager->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
    const core::line3d<float> ray(0, 0, 0, 0, 0, 30);
    EXPECT_EQ(queries->pickNodeByRay(ray, 0, false, nullptr), near);
    // The id mask skips the near box but still looks at its child (z = 15).
    EXPECT_EQ(queries->pickNodeByRay(ray, 2, false, nullptr), far);
    near->setIsDebugObject(true);
    EXPECT_EQ(queries->pickNodeByRay(ray, 0, true, nullptr), far);
    near->setIsDebugObject(false);
    far->setVisible(false);
    EXPECT_EQ(queries->pickNodeByRay(ray, 2, false, nullptr), child);
    // A hidden node hides its subtree.
    near->setVisible(false);
    EXPECT_EQ(queries->pickNodeByRay(ray, 0, false, nullptr), nullptr);
    near->setVisible(true);
    // A singular transform hides the node and its subtree.
    near->setScale(vector3df(0, 1, 1));
    manager->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
    EXPECT_EQ(queries->pickNodeByRay(ray, 0, false, nullptr), nullptr);
    EXPECT_EQ(queries->pickNodeByRay(core::line3d<float>(5, 0, 0, 5, 0, 30), 0, false, nullptr),
              beside);
}

TEST_F(SceneCollisionQueries, PickingAtScreenAndInViewDirection) {
    Ref<CCameraSceneNode> c = camera();
    Ref<CMeshSceneNode> box = boxNode(1, vector3df(0, 0, 5), nullptr);
    manager->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
    const core::vector2d<int32_t> size(100, 100);
    EXPECT_EQ(queries->pickNodeAtScreen({50, 50}, size, 0, false, c.get()), box);
    EXPECT_EQ(queries->pickNodeAtScreen({0, 0}, size, 0, false, c.get()), nullptr);
    EXPECT_EQ(queries->pickNodeInViewDirection(c.get(), 0, false), box);
    EXPECT_EQ(queries->pickNodeInViewDirection(nullptr, 0, false), nullptr);
    // No camera: the zero ray picks nothing.
    EXPECT_EQ(queries->pickNodeAtScreen({50, 50}, size, 0, false, nullptr), nullptr);
}

TEST_F(SceneCollisionQueries, FirstTriangleHitAlongASegment) {
    CTriangleList walls;
    walls.list.push_back({{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}});
    walls.list.push_back({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}});
    vector3df point;
    core::triangle3df hit;
    ASSERT_TRUE(
        queries->findFirstTriangleHit(core::line3d<float>(0, 0, 0, 0, 0, 10), &walls, point, hit));
    EXPECT_EQ(point, vector3df(0, 0, 2));
    EXPECT_EQ(hit, walls.list[1]);
    // Too short to reach the first wall, beside both walls, no source.
    EXPECT_FALSE(queries->findFirstTriangleHit(core::line3d<float>(0, 0, 0, 0, 0, 1.5f), &walls,
                                               point, hit));
    EXPECT_FALSE(
        queries->findFirstTriangleHit(core::line3d<float>(5, 0, 0, 5, 0, 10), &walls, point, hit));
    EXPECT_FALSE(
        queries->findFirstTriangleHit(core::line3d<float>(0, 0, 0, 0, 0, 10), nullptr, point, hit));
    EXPECT_GE(queries->getTriangleBufferCapacity(), 2u);
    queries->releaseTriangleBuffer();
    EXPECT_EQ(queries->getTriangleBufferCapacity(), 0u);
}

TEST_F(SceneCollisionQueries, AnEllipsoidLandsOnTheFloor) {
    const CTriangleList floor = floorAtZero();
    core::triangle3df touched;
    bool falling = true;
    // Radius 2 high: dropping from 10 by 20 stops with its centre at 2.
    const vector3df end =
        queries->slideEllipsoid(&floor, vector3df(0, 10, 0), vector3df(1, 2, 1),
                                vector3df(0, -20, 0), touched, falling, vector3df(0, -1, 0), 0.0f);
    EXPECT_NEAR(end.x, 0.0f, 1e-5f);
    EXPECT_NEAR(end.y, 2.0f, 1e-5f);
    EXPECT_NEAR(end.z, 0.0f, 1e-5f);
    EXPECT_FALSE(falling);
    EXPECT_EQ(touched.pointA.y, 0.0f);
    EXPECT_EQ(touched.pointA.x, -10.0f);

    // Beside the floor nothing is touched: the ellipsoid falls.
    const vector3df away =
        queries->slideEllipsoid(&floor, vector3df(100, 10, 0), vector3df(1, 2, 1),
                                vector3df(0, -20, 0), touched, falling, vector3df(0, -1, 0), 0.0f);
    EXPECT_TRUE(falling);
    EXPECT_EQ(away, vector3df(100, -11, 0));

    // A zero radius or a missing source leaves the position alone.
    EXPECT_EQ(queries->slideEllipsoid(&floor, vector3df(1, 2, 3), vector3df(1, 0, 1),
                                      vector3df(5, 5, 5), touched, falling, vector3df(), 0.0f),
              vector3df(1, 2, 3));
    EXPECT_EQ(queries->slideEllipsoid(nullptr, vector3df(1, 2, 3), vector3df(1, 1, 1),
                                      vector3df(5, 5, 5), touched, falling, vector3df(), 0.0f),
              vector3df(1, 2, 3));
}

TEST_F(SceneCollisionQueries, AnEllipsoidSlidesAlongTheFloor) {
    const CTriangleList floor = floorAtZero();
    core::triangle3df touched;
    bool falling = false;
    // Resting on the floor and pushed down and forward: only the forward part
    // remains.
    const vector3df end =
        queries->slideEllipsoid(&floor, vector3df(0, 1, 0), vector3df(1, 1, 1), vector3df(5, -1, 0),
                                touched, falling, vector3df(), 0.0001f);
    EXPECT_NEAR(end.x, 5.0f, 1e-4f);
    EXPECT_NEAR(end.y, 1.0f, 1e-4f);
    EXPECT_NEAR(end.z, 0.0f, 1e-4f);
    EXPECT_FALSE(falling);
}

TEST_F(SceneCollisionQueries, AnEmbeddedSphereStillMeetsAnEdge) {
    // Moving along x at height 0.5 over the plane y = 0: embedded, so the
    // face is skipped; no corner is reached, the edge x = 2 is, when the
    // centre is sqrt(0.75) before it: t = (7 - sqrt(0.75)) / 10.
    SSlideContext context;
    context.basePoint = vector3df(-5, 0.5f, 0);
    context.velocity = vector3df(10, 0, 0);
    context.direction = vector3df(1, 0, 0);
    testSweptSphereTriangle(context, {{2, 0, -1}, {2, 0, 1}, {3, 0, 1}});
    ASSERT_TRUE(context.found);
    EXPECT_NEAR(context.nearest, 7.0f - std::sqrt(0.75f), 1e-4f);
    EXPECT_NEAR(context.intersection.x, 2.0f, 1e-5f);
    EXPECT_NEAR(context.intersection.z, 0.0f, 1e-5f);
    EXPECT_EQ(context.triangleHits, 1);

    // A triangle facing along the motion is not tested.
    SSlideContext away = context;
    away.found = false;
    away.triangleHits = 0;
    testSweptSphereTriangle(away, {{2, -1, 0}, {2, 1, 0}, {2, 0, 1}});
    EXPECT_FALSE(away.found);
}

}  // namespace
}  // namespace vertix::scene
