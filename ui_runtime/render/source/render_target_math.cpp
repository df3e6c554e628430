/*
 * Builds the 4x4 matrices for drawing into an off-screen target and for laying a mask over its
 * content. Matrices are flat arrays read as four rows, with translation in elements 12 to 14, so
 * points multiply as row vectors from the left. The functions share no state; results go to arrays
 * the caller owns.
 */
#include "ui/render/render_target_math.h"

#include <cmath>
#include <cstring>

namespace swf {

// Computes X times U, so a point passes through X first and U second.
void MultiplyMatrix4(float out[16], const float U[16], const float X[16]) {
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += X[row * 4 + k] * U[k * 4 + col];
            }
            r[row * 4 + col] = sum;
        }
    }
    // Going through r lets out be the same array as U or X, which maskUvMatrix relies on.
    std::memcpy(out, r, sizeof(r));
}

// Rounds up: 100 gives 128, 64 stays 64, and zero or negative input gives 1. The cap at 2^30 keeps
// the cast in range.
int32_t nextPowerOfTwo(int64_t value) {
    int64_t p = 1;
    while (p < value && p < (int64_t{1} << 30)) {
        p <<= 1;
    }
    return static_cast<int32_t>(p);
}

namespace {

// Far plane of the camera inside a target: deep enough for any 3D-placed clip.
constexpr float kTargetFar = 200000.0f;

void setIdentity4(float m[16]) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1;
}

// atan2(m10, d·m00) with d the sign of the determinant: the rotation of a
// matrix whose mirroring is carried by its x axis.
double matrixAngle(const Matrix& x) {
    const double d = (double(x.m00) * x.m11 - double(x.m10) * x.m01) < 0 ? -1.0 : 1.0;
    return std::atan2(double(x.m10), d * x.m00);
}

}  // namespace

void targetCamera(float width, float height, float focalLength, float cosHalfFov,
                  float projection[16], float view[16], float world[16]) {
    std::memset(projection, 0, sizeof(float) * 16);
    // The cosine serves directly as the near plane distance.
    const float n = cosHalfFov;
    projection[0] = finiteOrZero(2.0 * focalLength / width);
    projection[5] = finiteOrZero(-2.0 * focalLength / height);
    projection[10] = finiteOrZero((double(n) + kTargetFar) / (double(n) - kTargetFar));
    projection[11] = -1;
    projection[14] = finiteOrZero(2.0 * n * kTargetFar / (double(n) - kTargetFar));
    setIdentity4(view);
    view[10] = -1;
    view[12] = -width / 2;
    view[13] = -height / 2;
    // A point at z = 0 ends up with w = focalLength, cancelling the factor in the projection: x
    // from 0 to width maps to -1 to 1, and y = 0 lands at +1, the top.
    view[14] = -focalLength;
    setIdentity4(world);
}

void maskUvMatrix(const Rect& rm, const Rect& rc, const Matrix& m, const Matrix& k, float out[16]) {
    const double theta = matrixAngle(k) - matrixAngle(m);
    // The mask's own scale per axis: a mask stretched wider than high covers
    // its stretched width, not its height's scale times its width.
    const double w = std::sqrt(double(m.m00) * m.m00 + double(m.m01) * m.m01);
    const double h = std::sqrt(double(m.m10) * m.m10 + double(m.m11) * m.m11);
    double kx = std::sqrt(double(k.m00) * k.m00 + double(k.m01) * k.m01);
    if (double(k.m00) * k.m11 - double(k.m01) * k.m10 < 0) {
        // A mirrored content matrix makes cw negative, matching matrixAngle, which leaves the flip
        // on the x axis.
        kx = -kx;
    }
    const double cw = (double(rc.xMax) - rc.xMin) * kx;
    const double ch =
        (double(rc.yMax) - rc.yMin) * std::sqrt(double(k.m10) * k.m10 + double(k.m11) * k.m11);

    float s[16], t[16], r[16];
    setIdentity4(s);
    s[0] = finiteOrZero(cw / (w * (double(rm.xMax) - rm.xMin)));
    s[5] = finiteOrZero(ch / (h * (double(rm.yMax) - rm.yMin)));
    const Point mp = m.transform(rm.xMin, rm.yMin);
    const Point kp = k.transform(rc.xMin, rc.yMin);
    setIdentity4(t);
    // Offsets are fractions of the content size because scaling follows. Unrotated, with content
    // 50 wide at 20 and a mask 100 wide at 10, t is 0.2 and s is 0.5, so u = 0 gives 0.1.
    t[12] = finiteOrZero(-(double(mp.x) - kp.x) / cw);
    t[13] = finiteOrZero(-(double(mp.y) - kp.y) / ch);
    setIdentity4(r);
    r[0] = static_cast<float>(std::cos(theta));
    r[1] = static_cast<float>(std::sin(theta));
    r[4] = static_cast<float>(-std::sin(theta));
    r[5] = static_cast<float>(std::cos(theta));

    setIdentity4(out);
    // Each call puts its new matrix in front, so coordinates are rotated, then shifted, then
    // scaled.
    MultiplyMatrix4(out, out, s);
    MultiplyMatrix4(out, out, t);
    MultiplyMatrix4(out, out, r);
}

}  // namespace swf
