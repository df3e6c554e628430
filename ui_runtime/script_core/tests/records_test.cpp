/*
 * Checks the arithmetic of the value records: matrices, colour transforms, quaternions, vectors
 * and triangles. Much of it concerns input without an ordinary answer, such as NaN, a zero
 * determinant, a zero axis or a triangle without area, where each operation has a fixed fallback.
 * Invertible matrices are tested by multiplying them with their inverse and comparing the product
 * with the identity within a small tolerance.
 */
#include "ui/script/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace swf {
namespace {

TEST(Records, NonFiniteValuesAreStoredAsZero) {
    // The last two are finite as doubles but exceed the largest float, about 3.4028e38, so a plain
    // conversion could not hold them. 3.4e38 below still fits.
    const double bad[] = {std::nan(""), INFINITY, -INFINITY, 3.5e38, -1e39};
    for (double v : bad) {
        EXPECT_EQ(finiteOrZero(v), 0.0f) << v;
    }
    EXPECT_EQ(finiteOrZero(3.4e38), 3.4e38f);
    Matrix m;
    // The NaN angle makes every sine and cosine NaN, so all four cells fall back to zero.
    m.setScaleRotation(2, 2, std::nan(""));
    EXPECT_EQ(m.m00, 0.0f);
    EXPECT_EQ(m.m01, 0.0f);
    EXPECT_EQ(m.m10, 0.0f);
    EXPECT_EQ(m.m11, 0.0f);
}

TEST(Records, MatrixArithmetic) {
    Matrix flat;
    flat.m00 = 2;
    flat.m01 = 4;
    flat.m10 = 1;
    flat.m11 = 2;  // determinant 0
    flat.m02 = 5;
    flat.m12 = -7;
    // With 2 * 2 - 4 * 1 = 0 there is no true inverse. The result is an identity scale with the
    // translation negated.
    const Matrix inv = flat.inverse();
    EXPECT_EQ(inv.m00, 1.0f);
    EXPECT_EQ(inv.m01, 0.0f);
    EXPECT_EQ(inv.m02, -5.0f);
    EXPECT_EQ(inv.m12, 7.0f);

    Matrix m;
    m.setScaleRotation(2, 3, M_PI / 2);
    m.m02 = 10;
    m.m12 = 20;
    const Matrix back = m.concatenate(m.inverse());
    EXPECT_NEAR(back.m00, 1, 1e-6);
    EXPECT_NEAR(back.m01, 0, 1e-6);
    EXPECT_NEAR(back.m02, 0, 1e-5);
    EXPECT_NEAR(back.m12, 0, 1e-5);
    EXPECT_NEAR(m.rotation(), M_PI / 2, 1e-6);
    Matrix mirrored;
    mirrored.m00 = -1;  // negative determinant: m00 negated before atan2
    EXPECT_NEAR(mirrored.rotation(), 0, 1e-9);

    // The quarter turn with scales 2 and 3 maps x to 10 - 3y and y to 20 + 2x, so the unit square
    // covers 7 to 10 and 20 to 22.
    const Rect r = m.transform(Rect{0, 1, 0, 1});
    EXPECT_NEAR(r.xMin, 7, 1e-5);
    EXPECT_NEAR(r.xMax, 10, 1e-5);
    EXPECT_NEAR(r.yMin, 20, 1e-5);
    EXPECT_NEAR(r.yMax, 22, 1e-5);
    const Matrix half = Matrix::interpolate(Matrix(), m, 0.5f);
    EXPECT_NEAR(half.m02, 5, 1e-6);
}

TEST(Records, ColourTransformApplyClampsEachChannel) {
    struct Case {
        float mul, add;
        uint32_t red, expected;
    };
    const Case cases[] = {
        {2, 0, 200, 255}, {1, -300, 200, 0}, {0.5f, 10, 101, 60}, {1, 0, 0, 0}, {-1, 0, 5, 0},
    };
    for (const Case& c : cases) {
        ColorTransform t;
        t.rMul = c.mul;
        t.rAdd = c.add;
        // Red is the low byte. 101 * 0.5 + 10 = 60.5 becomes 60, so the fraction is cut off, not
        // rounded.
        EXPECT_EQ(t.apply(c.red | 0x80402000u) & 0xFF, c.expected);
        EXPECT_EQ(t.apply(c.red | 0x80402000u) >> 8, 0x804020u) << "other channels untouched";
    }
    ColorTransform a, b;
    a.rMul = 0.5f;
    a.rAdd = 10;
    b.rMul = 2;
    b.rAdd = 4;
    // The argument acts first and a second: the new offset is 10 + 0.5 * 4 = 12 and the factor 0.5
    // * 2 = 1.
    a.concatenate(b);
    EXPECT_EQ(a.rAdd, 12.0f);
    EXPECT_EQ(a.rMul, 1.0f);
    ColorTransform wild;
    wild.gMul = 3;
    wild.bAdd = -400;
    wild.clamp();
    EXPECT_EQ(wild.gMul, 1.0f);
    EXPECT_EQ(wild.bAdd, -255.0f);
}

TEST(Records, ThreeDimensionalHelpers) {
    const Quaternion none = Quaternion::fromAxisAngle(0, 0, 0, 90);
    EXPECT_EQ(none.w, 1.0f);
    // The axis need not have unit length and the angle is in degrees: the half angle is 90, so z
    // is 1 and w is 0.
    const Quaternion q = Quaternion::fromAxisAngle(0, 0, 2, 180);
    EXPECT_NEAR(q.z, 1, 1e-6);
    EXPECT_NEAR(q.w, 0, 1e-6);
    Matrix m;
    m.m02 = 3;
    m.m12 = 4;
    Matrix4 four = Matrix4::fromMatrix(m);
    // The translation sits in cells 3, 7 and 11, the last column of a matrix stored row by row.
    EXPECT_EQ(four.m[3], 3.0f);
    EXPECT_EQ(four.m[7], 4.0f);
    four.translate(1, 1, 1);
    EXPECT_EQ(four.m[3], 4.0f);
    EXPECT_EQ(four.m[11], 1.0f);
    four.rotate(q);
    const Matrix4 identity = four * four.inverse();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(identity.m[i], (i % 5 == 0) ? 1 : 0, 1e-5) << i;
    }
    Vector3 v{3, 0, 4};
    v.normalize();
    EXPECT_NEAR(v.z, 0.8, 1e-6);
    EXPECT_EQ((Point{3, 4}).length(), 5.0f);
    const Rgba mid = interpolateColor(Rgba{0, 0, 0, 0}, Rgba{255, 100, 1, 255}, 0.5f);
    // 127.5 becomes 128 and 0.5 becomes 1, so halves round up here, unlike in
    // ColorTransform::apply().
    EXPECT_EQ(mid.r, 128);
    EXPECT_EQ(mid.g, 50);
    EXPECT_EQ(mid.b, 1);
}

TEST(Records, Matrix4InverseRefusesSingularMatrices) {
    Matrix4 m;
    m.translate(3, -2, 5);
    m.rotate(Quaternion::fromAxisAngle(0, 1, 0, 30));
    // Stretching one cell means the upper part is no longer a pure rotation, so transposing it
    // would not give the inverse.
    m.m[0] *= 2;
    Matrix4 inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    const Matrix4 product = m * inverse;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;
    }
    // A flattened matrix leaves the out matrix as it was.
    Matrix4 flat;
    flat.m[10] = 0;
    Matrix4 untouched;
    untouched.m[3] = 42;
    EXPECT_FALSE(flat.getInverse(untouched));
    EXPECT_FLOAT_EQ(untouched.m[3], 42);
    // So does one that is not finite.
    Matrix4 broken;
    broken.m[0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(broken.getInverse(untouched));
    EXPECT_FLOAT_EQ(untouched.m[3], 42);
}

TEST(Records, Triangle3IntersectsTheWholeLine) {
    const Triangle3 t{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case {
        Vector3 start, direction;
        bool hit;
    };
    // The long edge is x + y = 4: (2, 2) lies on it and counts as a hit, while (3, 3) lies beyond
    // it.
    const Case cases[] = {
        {{1, 1, -5}, {0, 0, 1}, true},
        {{1, 1, 5}, {0, 0, 1}, true},   // behind the start: still on the line
        {{2, 2, -5}, {0, 0, 1}, true},  // on the long edge
        {{3, 3, -5}, {0, 0, 1}, false},
        {{-1, 1, -5}, {0, 0, 1}, false},
        {{1, 1, -5}, {1, 0, 0}, false},  // parallel to the plane
    };
    for (const Case& c : cases) {
        Vector3 at{9, 9, 9};
        EXPECT_EQ(t.intersectLine(c.start, c.direction, at), c.hit)
            << c.start.x << "," << c.start.y << "," << c.start.z;
        if (c.hit) {
            EXPECT_NEAR(at.x, c.start.x, 1e-6);
            EXPECT_NEAR(at.y, c.start.y, 1e-6);
            EXPECT_NEAR(at.z, 0, 1e-6);
        }
    }
    // A slanted line meets the plane where it crosses z = 0.
    Vector3 direction{1, 0, 1};
    direction.normalize();
    Vector3 at;
    // The line climbs one unit in z for each unit in x, so from (0, 1, -1) it reaches the plane at
    // (1, 1, 0).
    ASSERT_TRUE(t.intersectLine(Vector3{0, 1, -1}, direction, at));
    EXPECT_NEAR(at.x, 1, 1e-5);
    // A degenerate triangle is never hit.
    const Triangle3 line{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    // The line passes through the middle corner, yet three corners in a row enclose no area and
    // give no plane to meet.
    EXPECT_FALSE(line.intersectLine(Vector3{1, 1, -1}, Vector3{0, 0, 1}, at));
}

}  // namespace
}  // namespace swf
