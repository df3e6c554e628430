// Occluders on hand-computed scenes: the unit box [0, 1]^3 as the occluder,
// seen from cameras whose occlusion volumes are worked out by hand.
#include "dynamic_occluder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kqtools/occluder_writer.h"
#include "vertix/io/read_file.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;

aabbox3df Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return aabbox3df(vector3df(x0, y0, z0), vector3df(x1, y1, z1));
}

// A camera at `eye` looking along `direction` (unit): w is the depth along
// it; the view is a cube of half-size 1000 around the camera.
SOcclusionView Camera(const vector3df& eye, const vector3df& direction, float sizeFactor = 0) {
    SOcclusionView context;
    context.viewProjection[3] = direction.x;
    context.viewProjection[7] = direction.y;
    context.viewProjection[11] = direction.z;
    context.viewProjection[15] = -direction.dotProduct(eye);
    context.cameraPosition = eye;
    const float r = 1000.0f;
    const vector3df axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float c = axes[i].dotProduct(eye);
        context.frustumPlanes[2 * i] = {axes[i], -(c + r)};
        context.frustumPlanes[2 * i + 1] = {axes[i] * -1.0f, c - r};
    }
    context.frustumBox = Box(eye.x - r, eye.y - r, eye.z - r, eye.x + r, eye.y + r, eye.z + r);
    context.sizeFactor = sizeFactor;
    return context;
}

CDynamicOccluder UnitOccluder(const kqtools::OccluderRecord& record) {
    CDynamicOccluder occluder;
    vector3df corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = {record.corners[i][0], record.corners[i][1], record.corners[i][2]};
    }
    occluder.SetCorners(1, corners);
    return occluder;
}

CDynamicOccluder UnitOccluder() {
    return UnitOccluder(kqtools::occluderFromBox({0, 0, 0}, {1, 1, 1}));
}

// Every face of the written box has a unit normal along an axis, pointing
// away from the centre: each corner of its edges lies half a unit out along it.
TEST(DynamicOccluder, FacesPointOutOfTheBox) {
    const kqtools::OccluderRecord record = kqtools::occluderFromBox({0, 0, 0}, {1, 1, 1});
    CDynamicOccluder occluder = UnitOccluder(record);
    ASSERT_EQ(occluder.GetFaces().size(), 6u);
    const vector3df center(0.5f, 0.5f, 0.5f);
    vector3df sum;
    for (const SOccluderFace& face : occluder.GetFaces()) {
        EXPECT_FLOAT_EQ(face.normal.getLength(), 1.0f);
        sum = sum + face.normal;
        for (int e = 0; e < 4; ++e) {
            if (e > 0) {
                EXPECT_LT(face.edges[e - 1].key, face.edges[e].key);
            }
            for (uint16_t index : {face.edges[e].first, face.edges[e].second}) {
                const auto& c = record.corners[index];
                EXPECT_FLOAT_EQ(face.normal.dotProduct(vector3df(c[0], c[1], c[2]) - center), 0.5f);
            }
        }
    }
    EXPECT_EQ(sum, vector3df(0, 0, 0));
    EXPECT_EQ(occluder.GetBoundingBox().minEdge, vector3df(0, 0, 0));
    EXPECT_EQ(occluder.GetBoundingBox().maxEdge, vector3df(1, 1, 1));
    EXPECT_EQ(occluder.GetCenter(), center);
}

// Seen from above the top face: 1 face plane and 4 silhouette planes. The
// silhouette through the top face's edges (4 below the camera) widens to
// x, y in [-0.375, 1.375] at z = -2 (7 below) and [-0.5, 1.5] at z = -3.
TEST(DynamicOccluder, HidesWhatLiesBehindItsSilhouette) {
    CDynamicOccluder occluder = UnitOccluder();
    occluder.Update(Camera({0.5f, 0.5f, 5}, {0, 0, -1}));
    ASSERT_TRUE(occluder.IsActive());
    EXPECT_EQ(occluder.GetPlanesInUse(), 5u);
    EXPECT_FLOAT_EQ(occluder.GetDistanceSq(), 16.0f);
    EXPECT_FLOAT_EQ(occluder.GetSizeMeasure(), 0.75f / 4.5f);

    struct {
        const char* name;
        aabbox3df box;
        bool hidden;
    } const cases[] = {
        {"behind", Box(0.4f, 0.4f, -3, 0.6f, 0.6f, -2), true},
        {"in-front", Box(0.4f, 0.4f, 2, 0.6f, 0.6f, 3), false},
        {"through-the-top-face", Box(0.4f, 0.4f, 0.5f, 0.6f, 0.6f, 1.5f), false},
        {"beside-the-footprint-in-its-shadow", Box(1.2f, 0.4f, -3, 1.3f, 0.6f, -2), true},
        {"sticks-out-of-the-shadow", Box(1.2f, 0.4f, -3, 1.4f, 0.6f, -2), false},
        {"other-side", Box(-1.4f, 0.4f, -3, -1.2f, 0.6f, -2), false},
        {"wide-behind", Box(-0.3f, -0.3f, -3, 1.3f, 1.3f, -2), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(occluder.OccludesBox(c.box), c.hidden) << c.name;
    }
}

// Three faces turn to a camera off the box's corner: their three shared
// edges are skipped and the six outline edges give planes.
TEST(DynamicOccluder, ThreeFacesGiveNinePlanes) {
    CDynamicOccluder occluder = UnitOccluder();
    const vector3df eye(5, 5, 5);
    const vector3df toward = (vector3df(0.5f, 0.5f, 0.5f) - eye) * (1.0f / std::sqrt(60.75f));
    occluder.Update(Camera(eye, toward));
    ASSERT_TRUE(occluder.IsActive());
    EXPECT_EQ(occluder.GetPlanesInUse(), 9u);
    EXPECT_FLOAT_EQ(occluder.GetDistanceSq(), 48.0f);
    // Straight behind the box, on the line through the camera and the centre.
    EXPECT_TRUE(occluder.OccludesBox(Box(-1.1f, -1.1f, -1.1f, -0.9f, -0.9f, -0.9f)));
    EXPECT_FALSE(occluder.OccludesBox(Box(-1.1f, -1.1f, 3, -0.9f, -0.9f, 4)));
}

// A wall far wider than the view, seen face on: every edge of its face lies
// outside the view (the first, near plane is not consulted), so it hides
// with its face plane alone.
TEST(DynamicOccluder, AFaceWhoseEdgesAreAllOutOfViewStillHides) {
    const kqtools::OccluderRecord wall = kqtools::occluderFromBox({-100, -100, 0}, {100, 100, 1});
    CDynamicOccluder occluder = UnitOccluder(wall);
    SOcclusionView context = Camera({0, 0, 5}, {0, 0, -1});
    context.frustumPlanes[0] = {{0, 0, 1}, -4.9f};
    context.frustumPlanes[1] = {{1, 0, 0}, -10};
    context.frustumPlanes[2] = {{-1, 0, 0}, -10};
    context.frustumPlanes[3] = {{0, 1, 0}, -10};
    context.frustumPlanes[4] = {{0, -1, 0}, -10};
    context.frustumPlanes[5] = {{0, 0, -1}, -1000};
    context.frustumBox = Box(-10, -10, -1000, 10, 10, 4.9f);
    occluder.Update(context);
    ASSERT_TRUE(occluder.IsActive());
    EXPECT_EQ(occluder.GetPlanesInUse(), 1u);
    EXPECT_TRUE(occluder.OccludesBox(Box(-5, -5, -3, 5, 5, -2)));
    EXPECT_FALSE(occluder.OccludesBox(Box(-5, -5, 2, 5, 5, 3)));
    EXPECT_FLOAT_EQ(occluder.GetDistanceSq(), 16.0f);

    // Moved out of view, the face box no longer keeps it active.
    context.frustumBox = Box(500, 500, -1000, 510, 510, 4.9f);
    context.frustumPlanes[1] = {{1, 0, 0}, -510};
    context.frustumPlanes[2] = {{-1, 0, 0}, 500};
    occluder.Update(context);
    EXPECT_FALSE(occluder.IsActive());
}

TEST(DynamicOccluder, IsInactiveWhenItCannotHideAnything) {
    // Behind the camera: w is at most 1.
    CDynamicOccluder behind = UnitOccluder();
    behind.Update(Camera({0.5f, 0.5f, 5}, {0, 0, 1}));
    EXPECT_FALSE(behind.IsActive());
    EXPECT_EQ(behind.GetSizeMeasure(), -1.0f);

    // Too small on screen: s = 0.75 is not above 1 * 4.5; the measure stays.
    CDynamicOccluder small = UnitOccluder();
    small.Update(Camera({0.5f, 0.5f, 5}, {0, 0, -1}, 1.0f));
    EXPECT_FALSE(small.IsActive());
    EXPECT_FLOAT_EQ(small.GetSizeMeasure(), 0.75f / 4.5f);

    // A camera inside the box sees no face from outside (w held at 10).
    CDynamicOccluder inside = UnitOccluder();
    SOcclusionView context = Camera({0.5f, 0.5f, 0.5f}, {0, 0, 0});
    context.viewProjection[15] = 10.0f;
    inside.Update(context);
    EXPECT_FALSE(inside.IsActive());

    // Out of view: the frustum box lies elsewhere.
    CDynamicOccluder away = UnitOccluder();
    SOcclusionView far = Camera({0.5f, 0.5f, 5}, {0, 0, -1});
    far.frustumBox = Box(100, 100, 100, 200, 200, 200);
    away.Update(far);
    EXPECT_FALSE(away.IsActive());

    CDynamicOccluder disabled = UnitOccluder();
    disabled.SetEnabled(false);
    disabled.Update(Camera({0.5f, 0.5f, 5}, {0, 0, -1}));
    EXPECT_FALSE(disabled.IsActive());
}

// The face order must be a strict weak ordering for the sort to be defined:
// irreflexive, transitive, with transitive equivalence. Normals of a turned
// box are where an order by "every component smaller" breaks the last rule.
TEST(DynamicOccluder, TheFaceOrderIsAStrictWeakOrdering) {
    const vector3df normals[] = {{0.1f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.7f}, {0.3f, 0.0f, 0.9f},
                                 {1, 0, 0},          {-1, 0, 0},         {0, 1, 0},
                                 {0, 0, -1},         {0.1f, 0.2f, 0.3f}};
    std::vector<SOccluderFace> faces;
    for (const vector3df& n : normals) {
        SOccluderFace face;
        face.normal = n;
        faces.push_back(face);
    }
    auto less = [](const SOccluderFace& a, const SOccluderFace& b) {
        return OccluderFaceOrder(a, b);
    };
    auto same = [&](const SOccluderFace& a, const SOccluderFace& b) {
        return !less(a, b) && !less(b, a);
    };
    for (const SOccluderFace& a : faces) {
        EXPECT_FALSE(less(a, a));
        for (const SOccluderFace& b : faces) {
            for (const SOccluderFace& c : faces) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (same(a, b) && same(b, c)) {
                    EXPECT_TRUE(same(a, c));
                }
            }
        }
    }
}

}  // namespace
