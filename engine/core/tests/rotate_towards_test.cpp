/*
 * Runs a table of vector pairs through RotateTowardsVector and compares each resulting quaternion
 * with a fixed one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vertix/core/rotate_towards.h"

namespace {

using vertix::core::quaternion;
using vertix::core::RotateTowardsVector;
using vertix::core::vector3df;

TEST(RotateTowards, TakesTheShortestArcAndAFixedHalfTurn) {
    struct Case {
        const char* name;
        vector3df from;
        vector3df to;
        quaternion expected;
    };
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both sqrt(0.5).
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"equal", vector3df(3, 0, 0), vector3df(1, 0, 0), quaternion(0, 0, 0, 1)},
        // Along x the y-z part is 0: the axis is (from.z, 0, -from.x).
        {"opposite along x", vector3df(2, 0, 0), vector3df(-1, 0, 0),
         quaternion(0, 0, -1, -4.371139e-8f)},
        {"opposite along y", vector3df(0, 1, 0), vector3df(0, -5, 0),
         quaternion(0, 0, 1, -4.371139e-8f)},
        {"quarter turn", vector3df(1, 0, 0), vector3df(0, 1, 0), quaternion(0, 0, h, h)},
        {"zero stays zero", vector3df(), vector3df(0, 1, 0), quaternion(0, 0, 0, 0.70710677f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quaternion q = RotateTowardsVector(c.from, c.to);
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
        // This comparison allows only 4 ULPs, so for opposite vectors w must be about
        // -4.371139e-8, the float cosine of half of pi. A plain 0 would fail here, though it would
        // pass the 1e-6 tolerance used above.
        EXPECT_FLOAT_EQ(q.w, c.expected.w);
    }
    // Equal vectors give exactly the identity.
    EXPECT_EQ(RotateTowardsVector(vector3df(0, 0, 1), vector3df(0, 0, 1)), quaternion(0, 0, 0, 1));
}

}  // namespace
