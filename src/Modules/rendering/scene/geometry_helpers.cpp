/*
 * Geometry maths for scene and interface code: building a perpendicular facing frame, projecting
 * world points to pixels or to a screen edge, measuring 2D angles, testing rays against triangles
 * and counting a subtree's triangles. The functions share no state; results depend only on the
 * arguments. Projection takes two steps: a view is captured from a camera, then any number of
 * points go through it. Vectors and matrices cross the interface as plain float arrays, some of
 * them rewritten in place.
 */
#include "geometry_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render/render_target_math.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/video/vertex_streams.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Slack on the barycentric limits 0 and 1, so that rounding does not let a ray slip between two
// triangles that share an edge.
constexpr float kEdgeTolerance = -1.1920929e-6f;
constexpr float kSumTolerance = 1.0000012f;

struct SVec3 {
    float x, y, z;
};

SVec3 Load3(const float* v) {
    return {v[0], v[1], v[2]};
}
void Store3(const SVec3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
SVec3 Sub(const SVec3& a, const SVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const SVec3& a, const SVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// x cross y gives z; swapping the operands negates the result, so the order at each call matters.
SVec3 Cross(const SVec3& a, const SVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero.
SVec3 Normalised(const SVec3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) {
        return v;
    }
    return {v.x / length, v.y / length, v.z / length};
}
bool IsZero(const SVec3& v) {
    return std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f;
}

// Half away from zero, kept inside the int range for points near the
// camera plane whose projection runs off to huge values.
int32_t RoundToPixel(double value) {
    // Only NaN differs from itself. It has to go before the cast, as converting NaN to an integer
    // is undefined and clamp would let it through.
    if (!(value == value)) {
        return 0;
    }
    value = std::clamp(value, -1.0e9, 1.0e9);
    return static_cast<int32_t>(std::round(value));
}

int32_t TruncateToPixel(double value) {
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9));
}

// Triangles drawn from n indices; the engine's primitive count answers
// quads as one each and lines as primitives too, neither of which is wanted
// in a triangle budget.
uint32_t TriangleCount(uint32_t type, uint32_t n) {
    // Integer division drops incomplete primitives: 7 quad strip indices give 2 * (5 / 2) = 4
    // triangles, 10 quad indices give 2 * (10 / 4) = 4.
    switch (type) {
        case vertix::video::EPT_TRIANGLE_STRIP:
        case vertix::video::EPT_TRIANGLE_FAN:
            return n > 2 ? n - 2 : 0;
        case vertix::video::EPT_TRIANGLES:
            return n / 3;
        case vertix::video::EPT_QUAD_STRIP:
            return n > 2 ? 2 * ((n - 2) / 2) : 0;
        case vertix::video::EPT_QUADS:
            return 2 * (n / 4);
        default:
            return 0;
    }
}

}  // namespace

void OrthonormalizeFacing(float forwardIo[3], float upIo[3], float rightOut[3]) {
    SVec3 forward = Normalised(Load3(forwardIo));
    SVec3 up = Normalised(Load3(upIo));
    // Parallel or opposite vectors have no usable cross product, so up is tilted first. With both
    // at (0, 1, 0), up becomes about (0.447, 0.894, 0), right comes out as (0, 0, -1) and the
    // final up as (1, 0, 0).
    if (std::fabs(std::fabs(Dot(forward, up)) - 1.0f) <= 1e-6f) {
        const SVec3 original = up;
        up.x += 0.5f;
        up = Normalised(up);
        // Along x the nudge changes nothing; then nudge z instead, or the
        // frame would come out with a zero up and right along forward.
        if (std::fabs(std::fabs(Dot(forward, up)) - 1.0f) <= 1e-6f) {
            up = Normalised({original.x, original.y, original.z + 0.5f});
        }
    }
    SVec3 right = Normalised(Cross(forward, up));
    up = Normalised(Cross(right, forward));
    // Right is still zero here if forward or up came in as zero; the x axis takes its place.
    if (Dot(right, right) <= 0.0001f) {
        right = {1.0f, 0.0f, 0.0f};
    }
    if (std::fabs(Dot(up, forward)) >= 0.05f) {
        if (!IsZero(up)) {
            forward = Normalised(Cross(up, right));
        } else {
            up = Normalised(Cross(right, forward));
        }
    }
    Store3(forward, forwardIo);
    Store3(up, upIo);
    Store3(right, rightOut);
}

// Copies the matrices, so later camera movement does not reach the view. The camera must not be
// null and its matrices must already be current.
SScreenView MakeScreenView(vertix::scene::ICameraSceneNode* camera, int32_t width, int32_t height) {
    SScreenView view;
    std::memcpy(view.projection, camera->getProjectionMatrix().pointer(), sizeof(view.projection));
    std::memcpy(view.view, camera->getViewMatrix().pointer(), sizeof(view.view));
    view.right = width;
    view.bottom = height;
    return view;
}

// The result is relative to the view's own corner, since left and top only enter the size. A point
// inside the margins returns its pixel and leaves edge untouched; otherwise the result lies where
// the line from the centre to the point crosses the margin rectangle, and edge names that side.
SScreenPoint WorldToScreen(const SScreenView& view, const float point[3], int32_t& edge,
                           int32_t marginX, int32_t marginY) {
    const int32_t width = view.right - view.left;
    const int32_t height = view.bottom - view.top;
    const int32_t hw = width / 2;
    const int32_t hh = height / 2;
    float m[16];
    MultiplyMatrix4(m, view.projection, view.view);
    const double px = point[0], py = point[1], pz = point[2];
    const double w = m[3] * px + m[7] * py + m[11] * pz + m[15];
    // A point in the camera plane has w = 0; dividing by 1 instead keeps the result finite.
    const double inv = w == 0.0 ? 1.0 : 1.0 / w;
    const int32_t sx = RoundToPixel((m[0] * px + m[4] * py + m[8] * pz + m[12]) * hw * inv);
    const int32_t sy = RoundToPixel((m[1] * px + m[5] * py + m[9] * pz + m[13]) * hh * inv);
    const bool inFront = w >= 0.0;
    // 64-bit so that a projection at the pixel clamp cannot overflow.
    double x, y;
    if (inFront) {
        x = static_cast<double>(hw) + sx;
        y = static_cast<double>(hh) - sy;
    } else {
        // Dividing by a negative w flips both axes, so they are mirrored back here and the marker
        // stays on the side where the point really lies.
        x = static_cast<double>(width) - hw - sx;
        y = static_cast<double>(height) + sy - hh;
    }
    const double a = marginX, b = marginY;
    if (a <= x && x <= width - a && b <= y && y <= height - b) {
        if (inFront) {
            return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        }
        // Behind the camera a point must never read as on screen: push it
        // out along its direction from the centre.
        double dx = x - hw, dy = y - hh;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0) {
            dx /= length;
            dy /= length;
        }
        // hw + hh is never less than the distance from centre to corner: for 1280 x 720 it is 1000
        // against about 734.
        x = hw + dx * (hw + hh);
        y = hh + dy * (hw + hh);
    }
    const double cx = hw, cy = hh;
    const double tx = x - cx, ty = y - cy;
    // Side lines first.
    {
        const double lineX = x < cx ? a : width - a;
        edge = x < cx ? kEdgeLeft : kEdgeRight;
        if (std::fabs(tx) > 1e-6) {
            // s is the fraction of the way from centre to point at which the side line is met. In
            // 1280 x 720 with margins of 20, the point (2000, 500) gives s = 620 / 1360 and iy =
            // 423.8, hence (1260, 423) on the right edge.
            const double s = (lineX - cx) / tx;
            const double iy = cy + s * ty;
            if (s >= 0.0 && s <= 1.0 && iy >= b && iy <= height - b) {
                return {TruncateToPixel(lineX), TruncateToPixel(iy)};
            }
        }
    }
    // The side line was missed within its height, so the edge set above is overwritten.
    const double lineY = y < cy ? b : height - b;
    edge = y < cy ? kEdgeTop : kEdgeBottom;
    if (std::fabs(ty) > 1e-6) {
        const double s = (lineY - cy) / ty;
        const double ix = cx + s * tx;
        if (s >= 0.0 && s <= 1.0 && ix >= a && ix <= width - a) {
            return {TruncateToPixel(ix), TruncateToPixel(lineY)};
        }
    }
    return {0, 0};
}

// Both input arrays are normalised in place, so the caller's vectors change; a zero vector stays
// as it is and counts as angle 0.
SAngles2D AngleBetween2D(float a[2], float b[2]) {
    for (float* v : {a, b}) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        if (length != 0.0f) {
            v[0] /= length;
            v[1] /= length;
        }
    }
    float angleA = std::atan2(a[1], a[0]);
    float angleB = std::atan2(b[1], b[0]);
    if (angleA < 0.0f) {
        angleA += kTwoPi;
    }
    if (angleB < 0.0f) {
        angleB += kTwoPi;
    }
    // Turns run from a to b. With a at 90 degrees and b at 0, counter-clockwise is 270 and
    // clockwise 90. Equal angles give a full turn counter-clockwise and 0 clockwise, so the
    // smallest is still 0.
    const float counterClockwise = (angleB > angleA ? angleB : angleB + kTwoPi) - angleA;
    const float clockwise = angleA + (angleB > angleA ? kTwoPi : 0.0f) - angleB;
    return {std::min(counterClockwise, clockwise), counterClockwise, clockwise};
}

// One product for the whole program: the UI runtime's has the same layout and
// order (its first operand is applied last).
void MultiplyMatrix4(float out[16], const float a[16], const float b[16]) {
    swf::MultiplyMatrix4(out, a, b);
}

bool IntersectRayTriangle(const float triangle[9], const float origin[3], const float direction[3],
                          float& u, float& v, float& t, float epsilon) {
    return IntersectRayTriangle(triangle, triangle + 3, triangle + 6, origin, direction, u, v, t,
                                epsilon);
}

// Möller-Trumbore test that accepts both faces of the triangle. On a miss u, v and t keep their
// old values.
bool IntersectRayTriangle(const float a[3], const float b[3], const float c[3],
                          const float origin[3], const float direction[3], float& u, float& v,
                          float& t, float epsilon) {
    const SVec3 p0 = Load3(a);
    const SVec3 e1 = Sub(Load3(b), p0);
    const SVec3 e2 = Sub(Load3(c), p0);
    const SVec3 d = Load3(direction);
    const SVec3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    // The determinant nears zero when the ray runs parallel to the plane or the triangle has no
    // area. It scales with the direction's length and the triangle's size, and is compared with
    // epsilon squared.
    if (std::fabs(det) <= epsilon * epsilon) {
        return false;
    }
    const SVec3 s = Sub(Load3(origin), p0);
    const float hitU = Dot(s, p) / det;
    if (hitU < kEdgeTolerance) {
        return false;
    }
    const SVec3 q = Cross(s, e1);
    const float hitV = Dot(d, q) / det;
    if (hitV < kEdgeTolerance || hitU + hitV > kSumTolerance) {
        return false;
    }
    // u weighs corner b and v corner c. t counts in lengths of direction and may be negative, for
    // a hit behind the origin, so callers who want only hits ahead must check it.
    u = hitU;
    v = hitV;
    t = Dot(e2, q) / det;
    return true;
}

uint32_t CountSubtreeTriangles(const vertix::scene::ISceneNode* node) {
    if (node == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    // The type check makes the static_cast valid. Other node types add nothing themselves, but
    // their children are still visited; visibility is not considered.
    if (node->getType() == vertix::scene::kTypeMesh) {
        const auto* meshNode = static_cast<const vertix::scene::CMeshSceneNode*>(node);
        if (const vertix::scene::IMesh* mesh = meshNode->getMesh()) {
            for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
                if (vertix::Ref<vertix::scene::CMeshBuffer> buffer = mesh->getBuffer(i)) {
                    count += TriangleCount(buffer->primitiveType, buffer->indexCount);
                }
            }
        }
    }
    for (const vertix::scene::ISceneNode* child : node->getChildren()) {
        count += CountSubtreeTriangles(child);
    }
    return count;
}
