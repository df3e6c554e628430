// The arithmetic of offscreen rendering: the 4x4 product, the post-process
// target size, the camera inside a target and the uv matrix of bitmap masks.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/render/render_target_math.h"

namespace swf {
namespace {

// p · A for a row vector p (translation in the fourth row).
void transformRow(const float p[4], const float a[16], float out[4]) {
    for (int c = 0; c < 4; ++c) {
        out[c] = p[0] * a[c] + p[1] * a[4 + c] + p[2] * a[8 + c] + p[3] * a[12 + c];
    }
}

TEST(RenderTargetMath, MultiplyMatrix4PutsXOnTheLeft) {
    // X scales x by 2, U translates x by 5: X·U applied to a row vector
    // scales first, then translates.
    float x[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float u[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    float out[16];
    MultiplyMatrix4(out, u, x);
    const float p[4] = {3, 0, 0, 1};
    float q[4];
    transformRow(p, out, q);
    EXPECT_FLOAT_EQ(q[0], 11.0f);
    // The other order translates, then scales; the output may alias U.
    MultiplyMatrix4(u, x, u);
    transformRow(p, u, q);
    EXPECT_FLOAT_EQ(q[0], 16.0f);
}

TEST(RenderTargetMath, PoolTargetsArePowersOfTwoAtLeastThePass) {
    struct Case {
        int64_t in;
        int32_t out;
    } cases[] = {{1024, 1024}, {768, 1024},  {1136, 2048},
                 {640, 1024},  {1, 1},       {0, 1},
                 {-5, 1},      {1025, 2048}, {int64_t{1} << 40, 1 << 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(nextPowerOfTwo(c.in), c.out) << c.in;
    }
}

TEST(RenderTargetMath, TargetCameraMapsTheScreenAreaOntoTheViewport) {
    float proj[16], view[16], world[16];
    targetCamera(1024, 768, 1024, std::cos(3.14159265f / 4), proj, view, world);
    float vp[16];
    MultiplyMatrix4(vp, proj, view);
    struct Corner {
        float x, y, ndcX, ndcY;
    } corners[] = {{0, 0, -1, 1}, {1024, 0, 1, 1}, {0, 768, -1, -1}, {512, 384, 0, 0}};
    for (const Corner& c : corners) {
        const float p[4] = {c.x, c.y, 0, 1};
        float q[4];
        transformRow(p, vp, q);
        ASSERT_NE(q[3], 0.0f);
        EXPECT_NEAR(q[0] / q[3], c.ndcX, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(q[1] / q[3], c.ndcY, 1e-5) << c.x << "," << c.y;
        EXPECT_GT(q[2] / q[3], -1.0f);
        EXPECT_LT(q[2] / q[3], 1.0f);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(world[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
}

TEST(RenderTargetMath, MaskUvMatrix) {
    const Rect r{10, 110, 20, 70};
    Matrix m;
    m.m02 = 5;
    m.m12 = 7;
    float uv[16];
    // Equal rectangles and matrices: the content's coordinates are the mask's.
    maskUvMatrix(r, r, m, m, uv);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(uv[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // Equal, both stretched wider than high: still the same coordinates.
    Matrix stretched = m;
    stretched.m00 = 1.25f;
    maskUvMatrix(r, r, stretched, stretched, uv);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(uv[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // A mask twice as wide as the content covers half of it in u; a mask
    // placed 50 pixels further right starts half a content width later.
    const Rect wide{10, 210, 20, 70};
    Matrix shifted = m;
    shifted.m02 += 50;
    maskUvMatrix(wide, r, shifted, m, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[5], 1.0f);
    const float p[4] = {0.5f, 0.5f, 0, 1};
    float q[4];
    transformRow(p, uv, q);
    EXPECT_FLOAT_EQ(q[0], 0.0f);  // (0.5 - 0.5) * 0.5
    EXPECT_FLOAT_EQ(q[1], 0.5f);
    // A content rectangle without area gives zeros, never NaN or infinity.
    const Rect flat{10, 10, 20, 20};
    maskUvMatrix(r, flat, shifted, m, uv);
    for (float v : uv) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
}  // namespace swf
