/*
 * Fits a shadow camera to the viewer's frustum and the casters' boxes, and derives the matrix that
 * receivers use to look up the depth texture. Within a frame Update has to come first, since it
 * moves the camera the casters are drawn with; binding, the viewport and the drawing follow, and
 * End publishes the results. The fitting is done by free functions that pass plain world-space
 * points along, going into the light frame just to measure bounds. Boxes and frusta share one
 * corner order, so the same clipping code cuts either against the other. The body, its inputs and
 * the light-space matrix outlive the frame, which lets an unchanged view skip the clipping and a
 * failed warp fall back on the previous one.
 */
#include "shadow_map.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "geometry_helpers.h"
#include "vertix/core/convex_hull.h"
#include "vertix/core/rect.h"
#include "vertix/scene/camera_frustum.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/render_target.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace lispsm {

namespace {

// Points closer than 0.1 are one point for the hull.
constexpr float kDuplicateDistanceSq = 0.01f;
// The segment-triangle test's determinant threshold is this squared.
constexpr float kTriangleEpsilon = 1e-6f;

// A zero-length vector stays as it is.
vector3df normalised(const vector3df& v) {
    // The squares are summed in double: a float component near 1e30 would overflow when squared as
    // a float, and a tiny one would vanish to zero.
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return length > 0.0 ? v * static_cast<float>(1.0 / length) : v;
}

// ComputeWarp uses these two tests as its last gate, so that an infinity or NaN from its divisions
// doesn't reach the camera or the receivers.
bool isFinite(const vector3df& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const matrix4& m) {
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m[i])) {
            return false;
        }
    }
    return true;
}

// The faces count as inside, so a corner lying exactly on the box is kept as a body point. A NaN
// coordinate fails its comparisons and counts as outside.
bool insideInclusive(const aabbox3df& box, const vector3df& p) {
    return p.x >= box.minEdge.x && p.x <= box.maxEdge.x && p.y >= box.minEdge.y &&
           p.y <= box.maxEdge.y && p.z >= box.minEdge.z && p.z <= box.maxEdge.z;
}

// Tests a world point against the viewer's frustum in clip space, where the frustum is the cube
// from -1 to 1 on each axis.
bool insideClip(const matrix4& viewProjection, const vector3df& p) {
    const vertix::core::vector4df c = viewProjection.transformVect(
        vertix::core::vector4df(p.x, p.y, p.z, 1.0f));
    // With w equal to zero the quotients are infinite or NaN, and the range test below then
    // answers false.
    const float x = c.x / c.w;
    const float y = c.y / c.w;
    const float z = c.z / c.w;
    return x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f && z >= -1.0f && z <= 1.0f;
}

// Every edge of box `a` (corners in box order) against every face triangle
// of box `b`.
void intersectEdgesWithFaces(const vector3df a[8], const vector3df b[8],
                             std::vector<vector3df>& out) {
    // One call makes 12 x 12 = 144 segment tests. An edge that passes through the diagonal shared
    // by a face's two triangles can be reported twice, so the output may hold duplicates.
    for (const uint8_t* edge : kBoxEdges) {
        const vector3df& start = a[edge[0]];
        const vector3df direction = a[edge[1]] - start;
        for (const uint8_t* tri : kBoxTriangles) {
            vector3df hit;
            if (SegmentHitsTriangle(start, direction, b[tri[0]], b[tri[1]], b[tri[2]], hit)) {
                out.push_back(hit);
            }
        }
    }
}

// A box that is turned against the light can have its extreme in the light frame at whichever
// corner, so callers pass all eight. The result is in light coordinates, with larger z nearer the
// light.
aabbox3df boundsInFrame(const SLightFrame& frame, const vector3df* points, size_t count) {
    aabbox3df box;
    for (size_t i = 0; i < count; ++i) {
        box.addInternalPoint(frame.ToLight(points[i]));
    }
    return box;
}

}  // namespace

// The two corners of an edge differ in exactly one index bit: the first four pairs run along x,
// the next four along y, the last four along z. {1, 3} for example differs in bit 1, so it is a y
// edge.
const uint8_t kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Two triangles per face, in the order z minimum, z maximum, y minimum, y maximum, x minimum, x
// maximum. The indices hold for whatever solid follows the corner order, a frustum included.
const uint8_t kBoxTriangles[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5},
                                      {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},
                                      {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};

// Corner 5, binary 101, is for example (maximum x, minimum y, maximum z). The edge and triangle
// tables depend on this order, so the three must change together.
void BoxCorners(const aabbox3df& box, vector3df out[8]) {
    for (int i = 0; i < 8; ++i) {
        out[i] = vector3df((i & 1) ? box.maxEdge.x : box.minEdge.x,
                           (i & 2) ? box.maxEdge.y : box.minEdge.y,
                           (i & 4) ? box.maxEdge.z : box.minEdge.z);
    }
}

// For D = (0, 0, 1) this gives X = (1, 0, 0) and Y = (0, 1, 0). A zero direction would leave all
// three axes zero and collapse every point onto the origin; GetLightDirection avoids that by
// falling back on a unit vector.
SLightFrame SLightFrame::Make(const vector3df& direction, const vector3df& origin) {
    SLightFrame frame;
    frame.z = normalised(direction);
    // Near the vertical the cross product with (0, 1, 0) shrinks towards zero and X would be
    // mostly rounding error, hence the other up vector.
    const vector3df up = std::fabs(frame.z.y) > 0.99f ? vector3df(1.0f, 0.0f, 0.0f)
                                                      : vector3df(0.0f, 1.0f, 0.0f);
    frame.x = normalised(up.crossProduct(frame.z));
    // No normalising is needed here: Z and X are unit vectors at right angles, so their product
    // has length one.
    frame.y = frame.z.crossProduct(frame.x);
    frame.origin = origin;
    return frame;
}

// Three dot products are enough because the axes are orthonormal; for the same reason FromLight
// undoes this by summing the axes scaled by the coordinates.
vector3df SLightFrame::ToLight(const vector3df& p) const {
    const vector3df d = p - origin;
    return vector3df(x.dotProduct(d), y.dotProduct(d), z.dotProduct(d));
}

vector3df SLightFrame::FromLight(const vector3df& q) const {
    return origin + x * q.x + y * q.y + z * q.z;
}

// Works in the light frame, where both solids are reduced to bounds that can be intersected axis
// by axis. The camera sits on the side of the fitted box nearest the light and looks away from it.
SOrthoFit FitOrthographic(const SLightFrame& frame, const aabbox3df& focus,
                          const vector3df frustumCorners[8]) {
    vector3df focusCorners[8];
    BoxCorners(focus, focusCorners);
    const aabbox3df f = boundsInFrame(frame, focusCorners, 8);
    const aabbox3df v = boundsInFrame(frame, frustumCorners, 8);
    SOrthoFit fit;
    // Bounds that merely touch count as overlapping. When they are apart on some axis the
    // intersection would be inverted, so the whole focus box is taken instead.
    const bool overlap = f.minEdge.x <= v.maxEdge.x && v.minEdge.x <= f.maxEdge.x &&
                         f.minEdge.y <= v.maxEdge.y && v.minEdge.y <= f.maxEdge.y &&
                         f.minEdge.z <= v.maxEdge.z && v.minEdge.z <= f.maxEdge.z;
    aabbox3df& g = fit.fitted;
    if (overlap) {
        // The side toward the light keeps the focus box's extent: casters
        // outside the view still throw shadows into it.
        g.minEdge = vector3df(std::max(f.minEdge.x, v.minEdge.x), std::max(f.minEdge.y, v.minEdge.y),
                              std::max(f.minEdge.z, v.minEdge.z));
        g.maxEdge = vector3df(std::min(f.maxEdge.x, v.maxEdge.x), std::min(f.maxEdge.y, v.maxEdge.y),
                              f.maxEdge.z);
    } else {
        g = f;
    }
    // The centre in x and y lets the projection do without a sideways offset; z is the face
    // towards the light, from which depth is then measured.
    fit.position = frame.FromLight(vector3df((g.minEdge.x + g.maxEdge.x) * 0.5f,
                                             (g.minEdge.y + g.maxEdge.y) * 0.5f, g.maxEdge.z));
    fit.target = fit.position - frame.z;
    const float depth = std::fabs(g.maxEdge.z - g.minEdge.z);
    // The near distance is 1, so the far distance is the depth plus 1 and the range between the
    // planes equals the depth.
    fit.farValue = depth + 1.0f;
    matrix4& p = fit.projection;
    for (int i = 0; i < 16; ++i) {
        p[i] = 0.0f;
    }
    // The extra unit keeps the scale finite for a box without width and leaves a margin: a width
    // of 9 gives 2 / 10 = 0.2, which puts the edges at -0.9 and 0.9.
    p[0] = 2.0f / (std::fabs(g.maxEdge.x - g.minEdge.x) + 1.0f);
    p[5] = 2.0f / (std::fabs(g.maxEdge.y - g.minEdge.y) + 1.0f);
    // A box flat along the light would divide by zero: it is taken one unit
    // deep instead, so the camera never holds an infinite projection.
    const float d = depth > 0.0f ? depth : 1.0f;
    // With a depth of 10 the terms are -0.2 and -1.2: view z = -1, the near plane, maps to -1, and
    // view z = -11, the far plane, maps to 1.
    p[10] = -2.0f / d;
    p[14] = -(d + 2.0f) / d;
    p[15] = 1.0f;
    return fit;
}

// Builds the corners in view space, where the camera looks along negative z, then carries them to
// world space. The angle is the full vertical one in radians: at 90 degrees, near 1 and aspect 2
// the near end is 1 high and 2 wide on each side of the axis.
void FrustumCorners(float fovy, float aspect, float nearValue, float farValue,
                    const matrix4& inverseView, vector3df out[8]) {
    const double t = std::tan(static_cast<double>(fovy) / 2.0);
    const float hn = static_cast<float>(t * nearValue);
    const float wn = hn * aspect;
    const float hf = static_cast<float>(t * farValue);
    const float wf = hf * aspect;
    const vector3df view[8] = {{-wn, -hn, -nearValue}, {wn, -hn, -nearValue},
                               {-wn, hn, -nearValue},  {wn, hn, -nearValue},
                               {-wf, -hf, -farValue},  {wf, -hf, -farValue},
                               {-wf, hf, -farValue},   {wf, hf, -farValue}};
    for (int i = 0; i < 8; ++i) {
        out[i] = inverseView.transformVect(view[i]);
    }
}

// The direction must be the full difference of the end points, not a unit vector, since the hit
// parameter is held to 0 to 1 and 1 has to mean the far end. When the answer is false the hit
// point is left untouched.
bool SegmentHitsTriangle(const vector3df& start, const vector3df& direction, const vector3df& a,
                         const vector3df& b, const vector3df& c, vector3df& hit) {
    // The points are read where they are: copying them into arrays first
    // was most of the cost of the many tests a frame's body makes.
    static_assert(sizeof(vector3df) == 3 * sizeof(float), "a point is three packed floats");
    float u = 0.0f;
    float v = 0.0f;
    float t = 0.0f;
    if (!IntersectRayTriangle(&a.x, &b.x, &c.x, &start.x, &direction.x, u, v, t,
                              kTriangleEpsilon) ||
        t < 0.0f || t > 1.0f) {
        return false;
    }
    hit = start + direction * t;
    return true;
}

// Compacts the array in place: the write position can't pass the read position, so no unread point
// is lost. A point is compared with kept points alone: of x = 0, 0.08 and 0.16 the second is
// dropped and the third stays, being 0.16 from the first. The order of the survivors is unchanged
// and the cost grows with the square of the count.
void RemoveNearDuplicates(std::vector<vector3df>& points) {
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        bool distinct = true;
        for (size_t k = 0; k < kept && distinct; ++k) {
            distinct = points[i].getDistanceFromSQ(points[k]) > kDuplicateDistanceSq;
        }
        if (distinct) {
            points[kept++] = points[i];
        }
    }
    points.resize(kept);
}

void BuildBody(const SLightFrame& frame, const aabbox3df& focus, const aabbox3df& scene,
               const vector3df frustumCorners[8], const matrix4& viewProjection,
               std::vector<vector3df>& body) {
    // Cleared first because the caller passes the same vector each time, and the early returns
    // below must not leave an older body in it.
    body.clear();
    // The focus box, stretched along the light to the far side of the scene
    // box: whatever lies there can receive the casters' shadows.
    vector3df focusCorners[8];
    BoxCorners(focus, focusCorners);
    const aabbox3df f = boundsInFrame(frame, focusCorners, 8);
    vector3df sceneCorners[8];
    BoxCorners(scene, sceneCorners);
    // The smallest light-space z among the scene corners is the scene's far side as seen from the
    // light.
    float s = FLT_MAX;
    for (const vector3df& corner : sceneCorners) {
        s = std::min(s, frame.ToLight(corner).z);
    }
    // The stretch is made in light coordinates, where the box is aligned with the axes. If the
    // whole scene lies nearer the light than the focus box, the maximum is raised to reach it.
    const aabbox3df extendedLight(f.minEdge.x, f.minEdge.y, std::min(f.minEdge.z, s), f.maxEdge.x,
                                  f.maxEdge.y, std::max(f.maxEdge.z, s));
    vector3df extended[8];
    BoxCorners(extendedLight, extended);
    for (vector3df& corner : extended) {
        corner = frame.FromLight(corner);
    }

    std::vector<vector3df> frustumIn;
    for (int i = 0; i < 8; ++i) {
        // The test is made in the light frame, the one in which the extended box is aligned with
        // the axes, but the world-space point is what gets stored.
        if (insideInclusive(extendedLight, frame.ToLight(frustumCorners[i]))) {
            frustumIn.push_back(frustumCorners[i]);
        }
    }
    std::vector<vector3df> extendedIn;
    // Both solids are convex, so eight corners inside mean that the whole frustum is inside and no
    // edge needs testing. The same reasoning serves the extended box below.
    if (frustumIn.size() == 8) {
        body = frustumIn;
    } else {
        for (const vector3df& corner : extended) {
            if (insideClip(viewProjection, corner)) {
                extendedIn.push_back(corner);
            }
        }
        if (extendedIn.size() == 8) {
            body = extendedIn;
        } else {
            // The corners of the common part of two convex solids are either a corner of one
            // inside the other or an edge of one crossing a face of the other. Both directions are
            // needed: a narrow frustum can pierce a large face without touching an edge of that
            // box.
            intersectEdgesWithFaces(frustumCorners, extended, body);
            intersectEdgesWithFaces(extended, frustumCorners, body);
            body.insert(body.end(), extendedIn.begin(), extendedIn.end());
            body.insert(body.end(), frustumIn.begin(), frustumIn.end());
        }
    }
    // The frustum and the extended box have nothing in common. The body stays empty, and Update's
    // size test then skips the warp.
    if (body.empty()) {
        return;
    }
    // Corners and edge hits often coincide, so they are merged before the hull is built from them.
    RemoveNearDuplicates(body);

    // The hull reads the points it was built from: they are kept aside while
    // the body is rebuilt.
    const std::vector<vector3df> kept = body;
    vertix::core::CConvexHull hull;
    // If no hull can be built, the body stays as the merged points, without the cut to the scene
    // box.
    if (!hull.compute(kept.data(), kept.data() + kept.size(), -1)) {
        return;
    }
    body.clear();
    std::vector<vector3df> hullIn;
    for (uint32_t i = 0; i < hull.getVertexCount(); ++i) {
        // Hull vertices, edges and faces are indices into the kept copy, not into the body, which
        // is being refilled.
        const vector3df& p = kept[hull.getVertex(i)];
        if (insideInclusive(scene, p)) {
            hullIn.push_back(p);
        }
    }
    // All hull vertices lie in the scene box, so the hull is the answer without further cutting.
    // Unlike the light-space test above, this one needs no change of frame, the scene box being
    // aligned with the world axes.
    if (hullIn.size() == hull.getVertexCount()) {
        body = hullIn;
        return;
    }
    std::vector<vector3df> sceneIn;
    for (const vector3df& corner : sceneCorners) {
        if (hull.containsPoint(corner)) {
            sceneIn.push_back(corner);
        }
    }
    // The hull encloses the whole scene box, so the box's own corners are the body.
    if (sceneIn.size() == 8) {
        body = sceneIn;
        return;
    }
    // The second cut follows the same scheme as the first: scene edges against hull faces here,
    // then hull edges against scene faces, and finally the corners of each solid found inside the
    // other.
    for (const uint8_t* edge : kBoxEdges) {
        const vector3df& start = sceneCorners[edge[0]];
        const vector3df direction = sceneCorners[edge[1]] - start;
        for (uint32_t i = 0; i < hull.getFaceCount(); ++i) {
            vertix::core::CConvexHull::SFace face;
            hull.getFace(i, face);
            vector3df hit;
            if (SegmentHitsTriangle(start, direction, kept[face.vertices[0]],
                                    kept[face.vertices[1]], kept[face.vertices[2]], hit)) {
                body.push_back(hit);
            }
        }
    }
    for (uint32_t i = 0; i < hull.getEdgeCount(); ++i) {
        uint32_t a = 0;
        uint32_t b = 0;
        hull.getEdge(i, a, b);
        const vector3df direction = kept[b] - kept[a];
        for (const uint8_t* tri : kBoxTriangles) {
            vector3df hit;
            if (SegmentHitsTriangle(kept[a], direction, sceneCorners[tri[0]], sceneCorners[tri[1]],
                                    sceneCorners[tri[2]], hit)) {
                body.push_back(hit);
            }
        }
    }
    // These points aren't merged again, so duplicates may remain. They do no harm to the warp,
    // which just takes minima and maxima over the body.
    body.insert(body.end(), hullIn.begin(), hullIn.end());
    body.insert(body.end(), sceneIn.begin(), sceneIn.end());
}

// With near 1, far 100 and a view at right angles to the light this is (1 + 10) / 1 = 11. With a
// cosine of 0.6 the divisor is 0.8 and the result 13.75: the closer the view comes to the light's
// direction, the farther back the centre moves and the weaker the warp gets.
double OptimalNear(double nearValue, double farValue, double cosViewLight) {
    return (nearValue + std::sqrt(nearValue * farValue)) /
           std::sqrt(1.0 - cosViewLight * cosViewLight);
}

// The matrix is stored by columns. Camera-space y becomes w and is the axis of the perspective; x
// and z are the bounds across it, measured after the division by y.
matrix4 WarpProjection(double m, double left, double right, double bottom, double top,
                       double farValue) {
    matrix4 p;
    for (int i = 0; i < 16; ++i) {
        p[i] = 0.0f;
    }
    // The negative factor mirrors the axis: the left bound lands on 1 and the right bound on -1.
    // The z terms below treat bottom and top the same way.
    p[0] = static_cast<float>(-2.0 * m / (right - left));
    p[4] = static_cast<float>((left + right) / (right - left));
    // Together with the offset in element 13 this maps y = m to -1 and y = far to 1. For m = 1 and
    // far = 3 the terms are 2 and -3: y = 1 gives -1 / 1 = -1, and y = 3 gives 3 / 3 = 1.
    p[5] = static_cast<float>((farValue + m) / (farValue - m));
    p[6] = static_cast<float>((bottom + top) / (top - bottom));
    p[7] = 1.0f;
    p[10] = static_cast<float>(-2.0 * m / (top - bottom));
    p[13] = static_cast<float>(-2.0 * farValue * m / (farValue - m));
    return p;
}

// The light direction here is the one the light travels in, opposite to what GetLightDirection
// returns. The output is filled in as the work proceeds, so a false answer can leave it partly
// written.
bool ComputeWarp(const vector3df& eye, const vector3df& viewDirection, float nearValue,
                 float farValue, const vector3df& lightDirection,
                 const std::vector<vector3df>& body, SWarp& out) {
    const vector3df v = normalised(viewDirection);
    const vector3df l = normalised(lightDirection);
    const double cosine = v.dotProduct(l);
    // Along the light the warp has no direction to stretch: n_opt and the up
    // vector would not be finite.
    if (1.0 - cosine * cosine <= 0.0) {
        return false;
    }
    // Taking away the part of the view direction that runs along the light leaves the warp axis.
    // It is turned to point back against the view, so a larger coordinate on it means closer to
    // the viewer or behind.
    vector3df up = v - l * static_cast<float>(cosine);
    if (up.dotProduct(v) > 0.0f) {
        up = up * -1.0f;
    }
    up = normalised(up);
    // A zero view direction passes the cosine test with a cosine of 0 but leaves no axis, and is
    // caught here.
    if (up.getLengthSQ() == 0.0f) {
        return false;
    }
    // The warp's own frame, origin at the eye: x = (-L) x up, y = -L, z = up.
    const vector3df ax = (l * -1.0f).crossProduct(up);
    const vector3df ay = l * -1.0f;
    const vector3df az = up;
    aabbox3df bounds;
    for (const vector3df& p : body) {
        const vector3df d = p - eye;
        bounds.addInternalPoint(vector3df(ax.dotProduct(d), ay.dotProduct(d), az.dotProduct(d)));
    }
    const double nOpt = OptimalNear(nearValue, farValue, cosine);
    // The near point supplies the centre's place across the warp axis. Along that axis the centre
    // goes the optimal near distance behind the rearmost body point, so the body starts at that
    // distance.
    const vector3df nearPoint = v * nearValue;
    const vector3df centre = eye + ax * ax.dotProduct(nearPoint) + ay * ay.dotProduct(nearPoint) +
                             az * static_cast<float>(bounds.maxEdge.z + nOpt);
    out.nOpt = nOpt;
    out.position = centre;
    out.target = centre + l;
    // The camera's up is the reversed warp axis, so camera-space y grows in the viewing direction,
    // as WarpProjection needs for its division by y.
    out.up = up * -1.0f;
    out.view = vertix::scene::makeLookAtView(out.position, out.target, out.up);

    double minX = DBL_MAX;
    double maxX = -DBL_MAX;
    double minZ = DBL_MAX;
    double maxZ = -DBL_MAX;
    double maxY = -DBL_MAX;
    for (const vector3df& p : body) {
        const vector3df c = out.view.transformVect(p);
        // A point in the centre's plane has no place in the warp.
        if (c.y == 0.0f) {
            return false;
        }
        // Projects the point from the centre onto the plane at the optimal near distance: x = 4 at
        // y = 20 with a distance of 10 becomes 2.
        const double x = c.x * nOpt / c.y;
        const double z = c.z * nOpt / c.y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
        maxY = std::max(maxY, static_cast<double>(c.y));
    }
    // The bounds are widened so that the body doesn't end exactly on them: the near plane comes
    // one unit closer, the sides move out by one and the far plane by five.
    out.projection = WarpProjection(nOpt - 1.0, minX - 1.0, maxX + 1.0, minZ - 1.0, maxZ + 1.0,
                                    maxY + 5.0);
    out.lightSpace = out.projection * out.view;
    return isFinite(out.position) && isFinite(out.lightSpace);
}

}  // namespace lispsm

using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;

CLiSPShadowMap::CLiSPShadowMap(vertix::video::CLight* light, int32_t mapSize,
                               vertix::scene::CSceneManager* scene,
                               vertix::video::IVideoDriver* driver, float factor)
    : IShadowReceiverTarget(light, factor),
      mDriver(driver),
      mScene(scene),
      mWidth(mapSize),
      mHeight(mapSize) {
    // The camera is set up before the driver is looked at, so a map made without a driver still
    // has a camera that Update can fit.
    camera_->setUpVector(vector3df(0.0f, 1.0f, 0.0f));
    camera_->setAspect(1.0f);
    camera_->setZNear(1.0f);
    camera_->setProjectionMatrix(matrix4(), true);
    if (mScene != nullptr && mScene->getRootSceneNode() != nullptr) {
        mScene->getRootSceneNode()->addChild(camera_.get());
    }
    if (mDriver == nullptr) {
        return;
    }
    vertix::video::STextureDescription description;
    description.type = vertix::video::ETT_2D;
    description.pixelFormat = vertix::video::EPF_DEPTH24_STENCIL8;
    description.layout = vertix::video::ETL_LINEAR;
    description.usage = 9;
    // A size of zero or less still asks for a texture one texel wide and high.
    description.width = static_cast<uint32_t>(std::max(mapSize, 1));
    description.height = static_cast<uint32_t>(std::max(mapSize, 1));
    description.depth = 1;
    description.mipmaps = 0;
    description.renderTarget = 1;
    description.tracked = 1;
    description.memoryCategory = 0;
    setupTexture(description, mDriver);
    // Its pass clears and draws the map before every scene draw that
    // samples it.
    if (vertix::video::IRenderTarget* target = getRenderTarget()) {
        target->setRedrawnEachFrame(true);
    }
    if (texture_) {
        // Nearest filtering returns depths as they were stored, where a blend of neighbouring
        // depths would belong to no surface.
        texture_->setMagFilter(vertix::video::ETFT_NEAREST);
        texture_->setMinFilter(vertix::video::ETFT_NEAREST);
    }
    if (vertix::video::CMaterialRendererManager* renderers = mDriver->getMaterialRendererManager()) {
        // The file is loaded only when the name is unknown, so a later map reuses what an earlier
        // one loaded. If the name still can't be found the id stays -1.
        mTechniqueMapId = renderers->getTechniqueMapId(kTechniqueMapName);
        if (mTechniqueMapId == -1) {
            mDriver->loadTechniqueMaps(kTechniqueMapFile);
            mTechniqueMapId = renderers->getTechniqueMapId(kTechniqueMapName);
        }
    }
    if (vertix::video::CGlobalMaterialParameterManager* globals = mDriver->getGlobalParameters()) {
        // 0xFFFF marks a parameter without an id, and End leaves such a parameter alone.
        if (mMatrixId == 0xFFFF) {
            mMatrixId = static_cast<uint16_t>(globals->addParameter(
                kMatrixParameter, vertix::video::ESPT_CONSTANT, vertix::video::ESPVT_FLOAT4X4, 1));
        }
        if (mSamplerId == 0xFFFF) {
            mSamplerId = static_cast<uint16_t>(globals->addParameter(
                kSamplerParameter, vertix::video::ESPT_TEXTURE, vertix::video::ESPVT_SAMPLER2D, 1));
        }
    }
}

CLiSPShadowMap::~CLiSPShadowMap() = default;

// Elements 8 to 10 are the z axis of the transformation. Normalising removes any scale in it, and
// a missing light or an axis scaled to zero gives (0, 0, 1), so callers can rely on a unit vector.
vector3df CLiSPShadowMap::GetLightDirection() const {
    const matrix4* m = light_ ? light_->getTransformation() : nullptr;
    vector3df d = m != nullptr ? vector3df((*m)[8], (*m)[9], (*m)[10]) : vector3df(0.0f, 0.0f, 1.0f);
    const float length = d.getLength();
    return length > 0.0f ? d * (1.0f / length) : vector3df(0.0f, 0.0f, 1.0f);
}

// Fills the array completely: 8 vectors and 8 corners of 3 floats each, then 16 matrix elements,
// 64 in all. Whatever else BuildBody comes to depend on has to be added here and to the array's
// size, or a stale body would be reused.
void CLiSPShadowMap::SBodyInputs::Gather(const lispsm::SLightFrame& frame, const aabbox3df& focus,
                                         const aabbox3df& scene, const vector3df corners[8],
                                         const matrix4& viewProjection) {
    float* out = values;
    const auto put = [&out](const vector3df& v) {
        *out++ = v.x;
        *out++ = v.y;
        *out++ = v.z;
    };
    for (const vector3df& v : {frame.x, frame.y, frame.z, frame.origin, focus.minEdge,
                               focus.maxEdge, scene.minEdge, scene.maxEdge}) {
        put(v);
    }
    for (int i = 0; i < 8; ++i) {
        put(corners[i]);
    }
    std::memcpy(out, viewProjection.pointer(), 16 * sizeof(float));
}

// Has to be paired with End: the technique map saved here is the one End puts back, and a second
// Update in between would save the shadow map's own instead.
void CLiSPShadowMap::Update(vertix::video::IVideoDriver* driver) {
    if (driver == nullptr) {
        driver = mDriver;
    }
    mSavedTechniqueMapId = driver != nullptr ? driver->getCurrentTechniqueMap() : -1;
    vertix::scene::ICameraSceneNode* viewer =
        mScene != nullptr ? mScene->getActiveCamera() : nullptr;
    // Without casters the scene box is empty: nothing to fit, and the last
    // frame's camera and matrix stay as they were.
    if (viewer != nullptr && !mFocusBox.isEmpty() && !mSceneBox.isEmpty()) {
        matrix4 inverseView;
        if (!viewer->getViewMatrix().getInverse(inverseView)) {
            inverseView = viewer->getViewMatrix();
        }
        lispsm::FrustumCorners(viewer->getFovy(), viewer->getAspect(), viewer->getZNear(),
                               viewer->getZFar(), inverseView, mFrustumCorners);
        const vector3df direction = GetLightDirection();
        const lispsm::SLightFrame frame =
            lispsm::SLightFrame::Make(direction, (mFocusBox.minEdge + mFocusBox.maxEdge) * 0.5f);

        // The camera as the last warp left it, for a warp that fails below.
        const vector3df previousPosition = camera_->getPosition();
        const vector3df previousTarget = camera_->getTarget();
        const vector3df previousUp = camera_->getUpVector();
        const matrix4 previousProjection = camera_->getProjectionMatrix();
        const bool previousOrthogonal = camera_->isOrthogonal();
        // The near distance isn't saved with the rest because this class sets it to 1 and nothing
        // else.
        const float previousFar = camera_->getZFar();

        // The orthographic fit goes into the camera first, as the warp below takes its light
        // direction from the view that results.
        const lispsm::SOrthoFit fit = lispsm::FitOrthographic(frame, mFocusBox, mFrustumCorners);
        camera_->setPosition(fit.position);
        camera_->setTarget(fit.target);
        camera_->setUpVector(vector3df(0.0f, 1.0f, 0.0f));
        camera_->recomputeAbsoluteTransform(false, true);
        camera_->setZNear(1.0f);
        camera_->setZFar(fit.farValue);
        camera_->setProjectionMatrix(fit.projection, true);
        // The view matrix has to be current before it is inverted below.
        camera_->updateView();

        const matrix4 viewProjection = viewer->getProjectionMatrix() * viewer->getViewMatrix();
        // The body is a function of these alone, and a still camera under a
        // still sun gives the same body frame after frame.
        SBodyInputs inputs;
        inputs.Gather(frame, mFocusBox, mSceneBox, mFrustumCorners, viewProjection);
        // Comparing bytes works because the struct holds floats and no padding. Values that are
        // equal but differ in their bits, such as 0 and -0, merely cause a rebuild.
        if (!mBodyInputsValid || std::memcmp(&inputs, &mBodyInputs, sizeof(inputs)) != 0) {
            lispsm::BuildBody(frame, mFocusBox, mSceneBox, mFrustumCorners, viewProjection, mBody);
            mBodyInputs = inputs;
            mBodyInputsValid = true;
        }
        if (mBody.size() >= 2) {
            matrix4 shadowInverse;
            if (!camera_->getViewMatrix().getInverse(shadowInverse)) {
                shadowInverse = camera_->getViewMatrix();
            }
            // The third column of an inverse view is the axis pointing backwards out of the
            // camera, so its negative is the direction the camera looks in. This holds for the
            // light and for the viewer alike.
            const vector3df lightDir(-shadowInverse[8], -shadowInverse[9], -shadowInverse[10]);
            const vector3df viewDir(-inverseView[8], -inverseView[9], -inverseView[10]);
            lispsm::SWarp warp;
            if (lispsm::ComputeWarp(viewer->getSortPosition(), viewDir, viewer->getZNear(),
                                    viewer->getZFar(), lightDir, mBody, warp)) {
                camera_->setPosition(warp.position);
                camera_->setTarget(warp.target);
                camera_->setUpVector(warp.up);
                camera_->recomputeAbsoluteTransform(false, true);
                camera_->setProjectionMatrix(warp.projection, false);
                camera_->updateView();
                // The product uses the camera's own view rather than the one the warp computed, so
                // receivers look the map up with the very matrix the casters are drawn with.
                mLightSpace = warp.projection * camera_->getViewMatrix();
            } else {
                // A view along the light or a point in the warp's centre
                // plane: the map is drawn as the last good warp drew it, so
                // that it still matches the matrix the receivers keep.
                camera_->setPosition(previousPosition);
                camera_->setTarget(previousTarget);
                camera_->setUpVector(previousUp);
                camera_->recomputeAbsoluteTransform(false, true);
                camera_->setZFar(previousFar);
                camera_->setProjectionMatrix(previousProjection, previousOrthogonal);
                camera_->updateView();
            }
        }
    }
    if (driver != nullptr) {
        // Set even when the fit was skipped, so the casters are drawn with the shadow technique in
        // that case too.
        driver->setCurrentTechniqueMap(mTechniqueMapId);
    }
}

// Acts on whatever target is current, so the map's own must have been bound by Begin. Without a
// driver or a target it does nothing.
void CLiSPShadowMap::SetViewport(vertix::video::IVideoDriver* driver) {
    if (driver == nullptr) {
        driver = mDriver;
    }
    vertix::video::IRenderTarget* target =
        driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (target != nullptr) {
        vertix::core::rect<int32_t> viewport(0, 0, mWidth, mHeight);
        target->setViewport(viewport);
    }
}

void CLiSPShadowMap::End(vertix::video::IVideoDriver* driver) {
    if (driver == nullptr) {
        driver = mDriver;
    }
    // The target is released before its texture is handed to the receivers, so the texture isn't
    // offered for sampling while it is still being drawn to.
    unbind(driver);
    if (driver == nullptr) {
        return;
    }
    driver->setCurrentTechniqueMap(mSavedTechniqueMapId);
    if (vertix::video::CGlobalMaterialParameterManager* globals = driver->getGlobalParameters()) {
        if (mMatrixId != 0xFFFF) {
            // Published in each frame, even if Update kept the old matrix; receivers then go on
            // with the last good one.
            globals->setParameter(mMatrixId, 0, mLightSpace);
        }
        if (mSamplerId != 0xFFFF) {
            globals->setParameter(mSamplerId, 0, static_cast<vertix::video::ITexture*>(texture_.get()));
        }
    }
}

// The pass shares the map's camera instead of copying it, so what Update writes into the camera is
// what the pass draws with. The map is dereferenced at once and must not be null.
CLiSPShadowPass::CLiSPShadowPass(CLiSPShadowMap* map) : mMap(map) {
    camera = vertix::Ref<vertix::scene::ICameraSceneNode>(map->getCamera());
    clearColor = vertix::video::SColor(0xFF000000u);
}

void CLiSPShadowPass::begin(vertix::video::IVideoDriver* driver) {
    // The fit comes before the binding, so that the camera and technique map are settled by the
    // time anything is drawn into the target.
    mMap->Update(driver);
    mMap->Begin(driver);
}

vertix::Ref<CLiSPShadowPass> InstallSunShadow(vertix::scene::CSceneManager* scene,
                                              vertix::video::CLight* sun,
                                              vertix::video::IVideoDriver* driver,
                                              int32_t mapSize) {
    // With no scene or no sun nothing is changed, and a sun shadow installed earlier stays in
    // place.
    if (scene == nullptr || sun == nullptr) {
        return nullptr;
    }
    // One sun shadow at a time: a new level's replaces the last one's.
    const std::vector<vertix::Ref<vertix::scene::IRenderTargetPass>> passes =
        scene->getRenderTargetPasses();
    for (const vertix::Ref<vertix::scene::IRenderTargetPass>& pass : passes) {
        // The type test limits the removal to sun shadows; passes of other kinds stay.
        if (dynamic_cast<CLiSPShadowPass*>(pass.get()) != nullptr) {
            scene->removeRenderTargetPass(pass.get());
        }
    }
    // The local reference holds the map until the pass has taken its own, after which the pass
    // keeps it alive.
    vertix::Ref<CLiSPShadowMap> map(new CLiSPShadowMap(sun, mapSize, scene, driver, 0.75f));
    vertix::Ref<CLiSPShadowPass> pass(new CLiSPShadowPass(map.get()));
    scene->addRenderTargetPass(pass.get());
    return pass;
}
