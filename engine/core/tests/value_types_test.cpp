/*
 * Pins down the arithmetic and conventions of the engine's small value types, from vectors,
 * matrices and quaternions to boxes, planes, colours and the vertex attribute names. Expected
 * results are worked out by hand, with a tolerance where rounding may enter. Two helpers build a
 * translation and a quarter turn, and the matrix tests compose their products from these. The
 * tests share no state and can run in any order.
 */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/dimension2d.h"
#include "vertix/core/line2d.h"
#include "vertix/core/line3d.h"
#include "vertix/core/matrix2.h"
#include "vertix/core/matrix3.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/plane3d.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/rect.h"
#include "vertix/core/triangle3d.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/video/color.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::core {
namespace {

CMatrix4<float> translation(float x, float y, float z) {
    CMatrix4<float> m;
    m.setTranslation({x, y, z});
    return m;
}

// Rotation of 90 degrees about z for row vectors: x axis goes to y.
CMatrix4<float> rotationZ90() {
    // Starts from the default matrix, the identity, and replaces its upper left two by two block.
    // Row 0 is where the x axis goes, (0, 1, 0), and row 1 where the y axis goes, (-1, 0, 0).
    CMatrix4<float> m;
    m(0, 0) = 0;
    m(0, 1) = 1;
    m(1, 0) = -1;
    m(1, 1) = 0;
    return m;
}

TEST(ValueTypes, VectorArithmetic) {
    const vector3df a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, vector3df(5, 7, 9));
    EXPECT_EQ(b - a, vector3df(3, 3, 3));
    EXPECT_EQ(a * 2.0f, vector3df(2, 4, 6));
    EXPECT_FLOAT_EQ(a.dotProduct(b), 32.0f);
    EXPECT_EQ(vector3df(1, 0, 0).crossProduct({0, 1, 0}), vector3df(0, 0, 1));
    EXPECT_FLOAT_EQ(vector3df(3, 4, 0).getLength(), 5.0f);
    vector3df n(0, 0, 5);
    EXPECT_EQ(n.normalize(), vector3df(0, 0, 1));
    vector3df zero;
    // A zero vector has no direction; it has to stay zero, where a plain division by its length
    // would give NaN.
    EXPECT_EQ(zero.normalize(), vector3df(0, 0, 0));
    EXPECT_EQ(vector2di(3, 4).getLengthSQ(), 25);
    EXPECT_EQ(vector4df(1, 2, 3, 4).dotProduct({1, 1, 1, 1}), 10.0f);
}

TEST(ValueTypes, RectAndDimension) {
    const rect<int> r(10, 20, 30, 25);
    EXPECT_EQ(r.getWidth(), 20);
    EXPECT_EQ(r.getHeight(), 5);
    // The lower right corner itself counts as inside, so x = 31 is the first whole column beyond
    // the edge.
    EXPECT_TRUE(r.isPointInside({30, 25}));
    EXPECT_FALSE(r.isPointInside({31, 25}));
    // Built from a position and a size: (1, 2) plus 3 by 4 ends at (4, 6).
    EXPECT_EQ(rect<int>(vector2di(1, 2), dimension2d<int>(3, 4)), rect<int>(1, 2, 4, 6));
}

TEST(ValueTypes, MatrixProductAppliesRightOperandFirst) {
    const CMatrix4<float> t = translation(10, 0, 0);
    const CMatrix4<float> r = rotationZ90();
    // r * t: translate first, then rotate: (1,0,0) -> (11,0,0) -> (0,11,0).
    const vector3df p = (r * t).transformVect(vector3df(1, 0, 0));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 11.0f, 1e-6f);
    // t * r: rotate first, then translate: (1,0,0) -> (0,1,0) -> (10,1,0).
    const vector3df q = (t * r).transformVect(vector3df(1, 0, 0));
    EXPECT_NEAR(q.x, 10.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
    // Element rule: element 4c + r is the sum over k of a[4k + r] * b[4c + k].
    CMatrix4<float> a, b;
    // a counts up from 1 to 16 and b down from 16 to 1, so swapped operands show up. Element 0 of
    // a * b is 1*16 + 5*15 + 9*14 + 13*13 = 386, while b * a would give 80 there.
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>(16 - i);
    }
    const CMatrix4<float> ab = a * b;
    for (int c = 0; c < 4; ++c) {
        for (int rr = 0; rr < 4; ++rr) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + rr] * b[4 * c + k];
            EXPECT_FLOAT_EQ(ab[4 * c + rr], sum);
        }
    }
}

TEST(ValueTypes, MatrixInverse) {
    const CMatrix4<float> m = rotationZ90() * translation(1, 2, 3);
    CMatrix4<float> inv;
    ASSERT_TRUE(m.getInverse(inv));
    const CMatrix4<float> id = m * inv;
    for (int i = 0; i < 16; ++i) {
        // The diagonal elements of a flat 4 by 4 array are 0, 5, 10 and 15, hence the test for
        // multiples of 5.
        EXPECT_NEAR(id[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
    }
    CMatrix4<float> singular;
    // One zero on the diagonal makes the determinant zero. The output starts as a recognisable
    // translation, to show that a failed inversion leaves it unwritten.
    singular[0] = 0;
    CMatrix4<float> untouched = translation(7, 7, 7);
    EXPECT_FALSE(singular.getInverse(untouched));
    EXPECT_EQ(untouched, translation(7, 7, 7));
    EXPECT_TRUE(CMatrix4<float>().isIdentity());
    EXPECT_FALSE(m.isIdentity());
    EXPECT_TRUE(CMatrix3<float>().isIdentity());
    EXPECT_EQ(CMatrix2<float>()[3], 1.0f);
}

TEST(ValueTypes, QuaternionMatrixAndProduct) {
    EXPECT_TRUE(quaternion().getMatrix().isIdentity());
    // A quaternion holds the sine and cosine of half the angle; for 45 degrees both are sqrt(0.5),
    // so z and w are equal.
    const float h = std::sqrt(0.5f);
    const quaternion qz(0, 0, h, h);  // 90 degrees about z
    const vector3df p = qz.getMatrix().transformVect(vector3df(1, 0, 0));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    const quaternion twice = qz * qz;  // 180 degrees about z
    EXPECT_NEAR(twice.z, 1.0f, 1e-6f);
    EXPECT_NEAR(twice.w, 0.0f, 1e-6f);
    EXPECT_NEAR((qz * qz.getConjugate()).w, 1.0f, 1e-6f);
}

TEST(ValueTypes, BoxPlaneTriangleLine) {
    aabbox3df box;
    EXPECT_TRUE(box.isEmpty());
    // The empty box is inside out: every ordinary point lies below its minimum and above its
    // maximum, so the first point added becomes both edges.
    EXPECT_EQ(box.minEdge.x, FLT_MAX);
    EXPECT_EQ(box.maxEdge.z, -FLT_MAX);
    box.addInternalPoint({1, 2, 3});
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.minEdge, box.maxEdge);
    box.addInternalPoint({-1, 5, 0});
    EXPECT_EQ(box, aabbox3df(-1, 2, 0, 1, 5, 3));
    EXPECT_TRUE(box.isPointInside({1, 5, 3}));
    EXPECT_FALSE(box.isPointInside({1, 5, 3.01f}));
    EXPECT_EQ(box.getCenter(), vector3df(0, 3.5f, 1.5f));

    const plane3df def;
    EXPECT_EQ(def.normal, vector3df(0, 1, 0));
    EXPECT_TRUE(std::signbit(def.d));

    const triangle3df tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const plane3df pl = tri.getPlane();
    EXPECT_EQ(pl.normal, vector3df(0, 0, 1));
    // The plane goes through the origin, so d is zero, and the sign bit shows that it is minus
    // zero. An equality check could not tell the two zeros apart.
    EXPECT_TRUE(std::signbit(pl.d));
    // Two equal corners span no area, so the cross product of the edges is zero and the normal
    // must stay zero, not become NaN.
    const plane3df degenerate = triangle3df({1, 1, 1}, {1, 1, 1}, {2, 2, 2}).getPlane();
    EXPECT_EQ(degenerate.normal, vector3df(0, 0, 0));
    // The arguments are a point and a normal: the plane is z = 5, so z = 7 lies 2 in front of it.
    EXPECT_FLOAT_EQ(plane3df(vector3df(0, 0, 5), vector3df(0, 0, 1)).getDistanceTo({0, 0, 7}),
                    2.0f);

    EXPECT_EQ(line2d<float>().end, vector2df(1, 1));
    EXPECT_EQ(line3d<float>().end, vector3df(1, 1, 1));
    EXPECT_FLOAT_EQ(line3d<float>(0, 0, 0, 0, 3, 4).getLength(), 5.0f);
}

TEST(ValueTypes, ColourChannels) {
    // Red is the lowest byte and alpha the highest, so the number reads alpha FF, blue 80, green
    // 00, red FF from left to right.
    const video::SColor c(0xFF8000FFu);
    EXPECT_EQ(c.getRed(), 0xFFu);
    EXPECT_EQ(c.getGreen(), 0x00u);
    EXPECT_EQ(c.getBlue(), 0x80u);
    EXPECT_EQ(c.getAlpha(), 0xFFu);
    EXPECT_EQ(video::SColor(0xCC, 0x4C, 0x7F, 0xFF).color, 0xFF7F4CCCu);
    video::SColor s;
    s.setGreen(0x12);
    s.setAlpha(0x34);
    EXPECT_EQ(s.color, 0x34001200u);
    // Every byte survives the round trip through floats.
    for (uint32_t v = 0; v < 256; ++v) {
        // v and 255 - v are never equal for a whole v, so swapping two neighbouring channels would
        // be noticed for every value.
        const video::SColor in(v, 255 - v, v, 255 - v);
        EXPECT_EQ(video::SColorf(in).toSColor(), in) << v;
    }
    EXPECT_FLOAT_EQ(video::SColorf(video::SColor(0, 0, 255, 128)).a, 128.0f / 255.0f);
    // Out-of-range channels wrap modulo 256 after truncation; NaN gives 0.
    EXPECT_EQ(video::SColorf(1.5f, 0, NAN, 1).toSColor(), video::SColor(126, 0, 0, 255));
}

TEST(ValueTypes, VertexAttributeTable) {
    EXPECT_STREQ(video::VertexAttributeNames[video::EVA_POSITION], "position");
    EXPECT_STREQ(video::VertexAttributeNames[video::EVA_TEXCOORD13], "texcoord13");
    EXPECT_STREQ(video::VertexAttributeNames[video::EVA_NORMAL], "normal");
    EXPECT_STREQ(video::VertexAttributeNames[video::EVA_BINORMAL0 + 3], "binormal3");
    EXPECT_STREQ(video::VertexAttributeNames[video::EVA_INSTANCE_ID], "instance_id");
}

}  // namespace
}  // namespace vertix::core
