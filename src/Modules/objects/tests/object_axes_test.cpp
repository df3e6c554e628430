#include "object_axes.h"

#include <gtest/gtest.h>

#include <cmath>

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

void ExpectAxisNear(const vector3df& actual, const vector3df& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct EulerCase {
    vector3df degrees;
    vector3df forward;
    vector3df up;
};

// Each row worked by hand from Rz·Ry·Rx applied to forward (0, -1, 0), up (0, 0, 1).
const EulerCase kEulerCases[] = {
    {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{0, 0, 90}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 180}, {0, 1, 0}, {0, 0, 1}},
    {{90, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{-90, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 90, 0}, {0, -1, 0}, {1, 0, 0}},
    {{90, 0, 90}, {0, 0, -1}, {1, 0, 0}},
    {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
    {{30, 0, 0}, {0, -0.8660254f, -0.5f}, {0, -0.5f, 0.8660254f}},
};

TEST(ObjectAxes, EulerAnglesTurnTheDefaultFrame) {
    for (const EulerCase& c : kEulerCases) {
        SCOPED_TRACE(testing::Message()
                     << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z);
        const ObjectAxes axes = AxesFromEuler(c.degrees);
        ExpectAxisNear(axes.forward, c.forward);
        ExpectAxisNear(axes.up, c.up);
    }
}

TEST(ObjectAxes, OrthonormaliseBuildsRightAsForwardCrossUp) {
    vector3df forward(0, -2, 0);
    vector3df up(0, 0.5f, 3);  // leans towards forward
    const vector3df right = Orthonormalise(forward, up);
    ExpectAxisNear(forward, {0, -1, 0});
    ExpectAxisNear(up, {0, 0, 1});
    ExpectAxisNear(right, {-1, 0, 0});
}

TEST(ObjectAxes, ParallelUpIsNudgedAlongXBeforeTheRightAxis) {
    // Without the nudge forward × up is zero and the frame collapses.
    struct Case {
        vector3df forward, up, right, upAfter;
    } const cases[] = {
        {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, 2}, {0, 0, 5}, {0, 1, 0}, {1, 0, 0}},
        // Along x the x nudge changes nothing; y takes it.
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        vector3df forward = c.forward;
        vector3df up = c.up;
        const vector3df right = Orthonormalise(forward, up);
        ExpectAxisNear(right, c.right);
        ExpectAxisNear(up, c.upAfter);
    }
}

TEST(ObjectAxes, QuaternionOfTheAxesUsesRowsMinusRightMinusForwardUp) {
    const quaternion identity = QuaternionFromAxes(kDefaultForward, kDefaultUp, kDefaultRight);
    EXPECT_NEAR(identity.w, 1.0f, 1e-7f);
    EXPECT_NEAR(identity.z, 0.0f, 1e-7f);
    // Facing +x: a quarter turn about z, (0, 0, sin 45°, cos 45°).
    const quaternion quarter = QuaternionFromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    EXPECT_NEAR(quarter.x, 0.0f, 1e-7f);
    EXPECT_NEAR(quarter.y, 0.0f, 1e-7f);
    EXPECT_NEAR(quarter.z, 0.70710678f, 1e-6f);
    EXPECT_NEAR(quarter.w, 0.70710678f, 1e-6f);
    // Every placement's quaternion turns the default frame back into its axes.
    for (const EulerCase& c : kEulerCases) {
        const quaternion q = QuaternionFromPair(c.forward, c.up);
        ExpectAxisNear(RotateByQuaternion(q, kDefaultForward), c.forward, 1e-5f);
        ExpectAxisNear(RotateByQuaternion(q, kDefaultUp), c.up, 1e-5f);
    }
}

quaternion SphericalBlend(const quaternion& a, const quaternion& b, float t) {
    const float theta = std::acos(a.dotProduct(b));
    return a * (std::sin((1 - t) * theta) / std::sin(theta)) +
           b * (std::sin(t * theta) / std::sin(theta));
}

quaternion LinearBlend(const quaternion& a, const quaternion& b, float t) {
    quaternion q = a + (b + a * -1.0f) * t;
    return q.normalize();
}

// A turn about z whose dot product with identity is `cosine`.
quaternion TurnWithCosine(float cosine) {
    return quaternion(0, 0, std::sqrt(1 - cosine * cosine), cosine);
}

void ExpectSameQuaternion(const quaternion& a, const quaternion& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
    EXPECT_FLOAT_EQ(a.w, b.w);
}

TEST(ObjectAxes, SlerpTurnsLinearBelowTheThreshold) {
    const quaternion a;
    // 1 - a·b = 0.06: the spherical form.
    const quaternion far = TurnWithCosine(0.94f);
    ExpectSameQuaternion(QuaternionSlerp(a, far, 0.3f), SphericalBlend(a, far, 0.3f));
    // 1 - a·b = 0.04: the normalised linear blend, which differs from the arc.
    const quaternion near = TurnWithCosine(0.96f);
    const quaternion blended = QuaternionSlerp(a, near, 0.3f);
    ExpectSameQuaternion(blended, LinearBlend(a, near, 0.3f));
    EXPECT_GT(std::fabs(blended.z - SphericalBlend(a, near, 0.3f).z), 1e-5f);
    // Both ends are exact.
    ExpectSameQuaternion(QuaternionSlerp(a, far, 0.0f), a);
    ExpectSameQuaternion(QuaternionSlerp(a, far, 1.0f), far);
}

TEST(ObjectAxes, SlerpTakesTheShorterArc) {
    const quaternion a;
    const quaternion b = TurnWithCosine(0.5f);
    // -b is the same rotation; a is negated so the blend does not go the long way.
    const quaternion viaNegated = QuaternionSlerp(a, b * -1.0f, 0.5f);
    const quaternion direct = QuaternionSlerp(a, b, 0.5f);
    ExpectSameQuaternion(viaNegated, direct * -1.0f);
    const vector3df turned = RotateByQuaternion(viaNegated, {1, 0, 0});
    ExpectAxisNear(turned, RotateByQuaternion(direct, {1, 0, 0}), 1e-6f);
    // Half of a 120° turn is 60°.
    ExpectAxisNear(turned, {0.5f, 0.8660254f, 0}, 1e-6f);
}

}  // namespace
