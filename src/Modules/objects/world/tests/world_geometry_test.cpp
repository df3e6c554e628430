// The 4×4 inverse checked by its product with the matrix, its singularity
// threshold, and the Euler angles of rotation matrices.
#include "world_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertix/core/quaternion.h"

namespace {

using vertix::core::matrix4;

matrix4 Make(std::initializer_list<float> values) {
    matrix4 m;
    int i = 0;
    for (float v : values) {
        m[i++] = v;
    }
    return m;
}

TEST(InvertMatrix4, InverseTimesMatrixIsTheIdentity) {
    matrix4 rotation = vertix::core::quaternion(0.2f, -0.4f, 0.1f, 0.88f).normalize().getMatrix();
    rotation.setTranslation(Vec3(120, -40, 9));
    const matrix4 cases[] = {
        matrix4(),
        Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, -200, 30, 1}),  // translation
        Make({2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}),     // scale
        rotation,
        Make({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3}),                  // general, det 98
        Make({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}),                  // permutation
        Make({0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.02f}),  // det 1.6e-7
    };
    for (const matrix4& m : cases) {
        matrix4 inverse;
        ASSERT_TRUE(InvertMatrix4(m, inverse)) << m[0];
        const matrix4 product = m * inverse;
        const matrix4 other = inverse * m;
        for (int i = 0; i < 16; ++i) {
            const float identity = i % 5 == 0 ? 1.0f : 0.0f;
            EXPECT_NEAR(product[i], identity, 2e-5f) << "element " << i;
            EXPECT_NEAR(other[i], identity, 2e-5f) << "element " << i;
        }
    }
}

TEST(InvertMatrix4, SingularMatricesLeaveTheOutputAsItWas) {
    const matrix4 cases[] = {
        Make({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}),  // a zero row
        Make({1, 2, 3, 4, 2, 4, 6, 8, 5, 6, 7, 8, 9, 1, 2, 3}),  // two rows in proportion
        Make({0.005f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f}),  // det 5e-9
        Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    for (const matrix4& m : cases) {
        matrix4 out = Make({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        const matrix4 before = out;
        EXPECT_FALSE(InvertMatrix4(m, out));
        EXPECT_EQ(out, before);
    }
}

TEST(InvertMatrix4, DeterminantThresholdIsOneHundredMillionth) {
    // diag(1, 1, 1, d): the determinant is d as the double sum sees it; the
    // float nearest 1e-8 lies just below the bound.
    matrix4 m;
    m[15] = 1e-8f;
    matrix4 out;
    EXPECT_EQ(InvertMatrix4(m, out), static_cast<double>(1e-8f) > 1e-8);
    m[15] = 2e-8f;
    EXPECT_TRUE(InvertMatrix4(m, out));
    EXPECT_NEAR(out[15], 5e7f, 1.0f);
    m[15] = 5e-9f;
    EXPECT_FALSE(InvertMatrix4(m, out));
}

TEST(InvertMatrix4, OutputMayBeTheInput) {
    matrix4 m = Make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1});
    ASSERT_TRUE(InvertMatrix4(m, m));
    EXPECT_EQ(m, Make({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1}));
}

TEST(MatrixToEulerDegrees, AnglesOfRotationMatrices) {
    struct Case {
        matrix4 m;
        Vec3 degrees;
    };
    const Case cases[] = {
        {matrix4(), Vec3(0, 0, 0)},
        // m1 = -1: a quarter turn the other way about z, raised into [0, 360).
        {Make({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), Vec3(0, 0, 270)},
        {Make({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), Vec3(0, 0, 90)},
        // A quarter turn about x.
        {Make({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}), Vec3(90, 0, 0)},
        // m2 = 1: pitch at the pole, x folded into z.
        {Make({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}), Vec3(0, 270, 0)},
        {Make({0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1}), Vec3(0, 90, 270)},
        // m2 past 1 (rounding) is clamped rather than a NaN.
        {Make({0, 0, 1.0000001f, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}), Vec3(0, 270, 0)},
    };
    for (const Case& c : cases) {
        const Vec3 angles = MatrixToEulerDegrees(c.m);
        EXPECT_NEAR(angles.x, c.degrees.x, 1e-3f) << c.m[0] << " " << c.m[1] << " " << c.m[2];
        EXPECT_NEAR(angles.y, c.degrees.y, 1e-3f);
        EXPECT_NEAR(angles.z, c.degrees.z, 1e-3f);
    }
}

}  // namespace
