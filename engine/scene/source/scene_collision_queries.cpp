/*
 * Answers three kinds of spatial question about a scene: how pixels and world points map to each
 * other, which node a ray meets, and what triangles stop a ray or a moving ellipsoid. Screen
 * picking turns the pixel into a ray through the camera frustum, then walks the node tree testing
 * bounding boxes. The slide works in a space scaled by the radius, where the ellipsoid is a unit
 * sphere, and passes its state from step to step in one context object. The ray-triangle test and
 * the slide share the member buffer triangles_, so a new query overwrites the triangles of the
 * last.
 */
#include "vertix/scene/scene_collision_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vertix/core/vector4d.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

using core::vector3df;

namespace {

// The largest finite float, used as the starting value of a nearest-so-far search so that the
// first real candidate is below it.
constexpr float kFarAway = 3.4028235e38f;

// A zero vector comes back unchanged instead of being divided by zero, so callers can get a zero
// direction and must cope with it.
vector3df unitOf(const vector3df& v) {
    vector3df u = v;
    const float length = v.getLength();
    return length != 0.0f ? u / length : u;
}

// Takes world values into the space where the ellipsoid has radius 1: (10, 4, 2) with radius (2,
// 4, 1) becomes (5, 1, 2). There is no zero check here; slideEllipsoid rejects zero radii before
// calling.
vector3df divide(const vector3df& a, const vector3df& b) {
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

// The point the three planes share; the origin when they do not meet in one.
vector3df meetingPoint(const core::plane3df& p1, const core::plane3df& p2,
                       const core::plane3df& p3) {
    // Solves normal·p + d = 0 for the three planes at once with cross products. For x = 2, y = 3
    // and z = 4 (d of -2, -3 and -4) the denominator is 1 and the sum is (2, 3, 4).
    const vector3df c23 = p2.normal.crossProduct(p3.normal);
    const float denominator = p1.normal.dotProduct(c23);
    // Zero means the normals lie in one plane, as when two of the planes are parallel.
    if (denominator == 0.0f) {
        return {};
    }
    const vector3df sum = c23 * -p1.d + p3.normal.crossProduct(p1.normal) * -p2.d +
                          p1.normal.crossProduct(p2.normal) * -p3.d;
    return sum / denominator;
}

// Whether p (on the triangle's plane) lies inside the triangle: on the inner
// side of all three edges.
bool insideTriangle(const core::triangle3df& t, const vector3df& p) {
    const vector3df n = t.getNormal();
    const vector3df corners[3] = {t.pointA, t.pointB, t.pointC};
    // The limit is slightly below zero so that a point on an edge still counts as inside after
    // rounding. It scales with the normal's squared length to stay in proportion to the products
    // it is compared with.
    const float tolerance = -1e-6f * n.getLengthSQ();
    for (int i = 0; i < 3; ++i) {
        const vector3df& a = corners[i];
        const vector3df& b = corners[(i + 1) % 3];
        if ((b - a).crossProduct(p - a).dotProduct(n) < tolerance) {
            return false;
        }
    }
    return true;
}

// The real roots of a x^2 + b x + c = 0 in ascending order.
bool quadraticRoots(float a, float b, float c, float& r1, float& r2) {
    // Without the square term the equation is linear and has one root, returned twice. With b zero
    // too there is no single answer, which is the case for a corner test with zero velocity.
    if (a == 0.0f) {
        if (b == 0.0f) {
            return false;
        }
        r1 = r2 = -c / b;
        return true;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f) {
        return false;
    }
    const float root = std::sqrt(discriminant);
    r1 = (-b - root) / (2.0f * a);
    r2 = (-b + root) / (2.0f * a);
    // A negative a reverses the order: a = -1, b = 0, c = 4 gives 2 and then -2. The edge test in
    // testSweptSphereTriangle passes such values and relies on ascending roots.
    if (r1 > r2) {
        std::swap(r1, r2);
    }
    return true;
}

// The part of the segment [s, s + d·t], t in 0..1, inside the box; false
// when nothing is left.
bool segmentCrossesBox(const vector3df& s, const vector3df& d, const core::aabbox3df& box) {
    // The range low..high shrinks axis by axis to the part of the segment between both faces. If x
    // allows 0.2..0.4 and y allows 0.5..0.9, low becomes 0.5 and high stays 0.4, so the segment
    // misses.
    float low = 0.0f;
    float high = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // No movement on this axis means no division is possible: the start is either between the
        // faces for the whole segment or outside them for all of it.
        if (d[axis] == 0.0f) {
            if (s[axis] < box.minEdge[axis] || s[axis] > box.maxEdge[axis]) {
                return false;
            }
            continue;
        }
        float t0 = (box.minEdge[axis] - s[axis]) / d[axis];
        float t1 = (box.maxEdge[axis] - s[axis]) / d[axis];
        // When d is negative the segment reaches the maximum face first, so the two times arrive
        // swapped.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        low = std::max(low, t0);
        high = std::min(high, t1);
        if (low > high) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Either pointer may be null; the methods that use them check first and return a fallback.
CSceneCollisionQueries::CSceneCollisionQueries(CSceneManager* manager, video::IVideoDriver* driver)
    : manager_(manager), driver_(driver) {}

CSceneCollisionQueries::~CSceneCollisionQueries() = default;

// Swapping with an empty temporary gives the memory back, which clear() would not do. The next
// triangle query grows the buffer again through resize.
void CSceneCollisionQueries::releaseTriangleBuffer() {
    std::vector<core::triangle3df>().swap(triangles_);
}

// Supplies the size for the overloads that take none. With no driver or render target it is 0 by
// 0, which screenToRay handles by using the far plane's top left corner.
core::vector2d<int32_t> CSceneCollisionQueries::viewportSize() const {
    video::IRenderTarget* target = driver_ != nullptr ? driver_->getCurrentRenderTarget() : nullptr;
    if (target == nullptr) {
        return {0, 0};
    }
    const core::rect<int32_t>& viewport = target->getViewport();
    return {viewport.getWidth(), viewport.getHeight()};
}

// ---- Screen and world ----

core::line3d<float> CSceneCollisionQueries::screenToRay(const core::vector2d<int32_t>& pos,
                                                        const core::vector2d<int32_t>& screenSize,
                                                        ICameraSceneNode* camera) {
    // The zero segment answers when there is no camera to look through.
    const core::line3d<float> zero(0, 0, 0, 0, 0, 0);
    if (manager_ == nullptr) {
        return zero;
    }
    if (camera == nullptr) {
        camera = manager_->getActiveCamera();
    }
    if (camera == nullptr) {
        return zero;
    }
    const SCameraFrustum& f = camera->getFrustum();
    const core::plane3df* planes = f.planes;
    // Three corners of the far plane are enough: the steps from the top left to the top right and
    // to the bottom left span the whole rectangle.
    const vector3df leftUp =
        meetingPoint(planes[SCameraFrustum::EP_FAR], planes[SCameraFrustum::EP_TOP],
                     planes[SCameraFrustum::EP_LEFT]);
    const vector3df rightUp =
        meetingPoint(planes[SCameraFrustum::EP_FAR], planes[SCameraFrustum::EP_TOP],
                     planes[SCameraFrustum::EP_RIGHT]);
    const vector3df leftDown =
        meetingPoint(planes[SCameraFrustum::EP_FAR], planes[SCameraFrustum::EP_BOTTOM],
                     planes[SCameraFrustum::EP_LEFT]);
    // An empty screen would divide by zero: its pixels all map to the corner.
    const float u = screenSize.x > 0 ? static_cast<float>(pos.x) / screenSize.x : 0.0f;
    const float v = screenSize.y > 0 ? static_cast<float>(pos.y) / screenSize.y : 0.0f;
    const vector3df across = rightUp - leftUp;
    const vector3df down = leftDown - leftUp;
    core::line3d<float> ray(0, 0, 0, 0, 0, 0);
    // The end point is interpolated on the far plane. Pixel (200, 300) on an 800 by 600 screen
    // gives u = 0.25 and v = 0.5: a quarter of the way across and halfway down.
    ray.end = leftUp + across * u + down * v;
    ray.start = f.cameraPosition;
    // Orthogonal rays must run parallel instead of fanning out from the camera, so the start moves
    // by the same offset from the centre as the end. At the centre, where u and v are 0.5, the
    // shift is zero.
    if (camera->isOrthogonal()) {
        ray.start += across * (u - 0.5f) + down * (v - 0.5f);
    }
    return ray;
}

core::line3d<float> CSceneCollisionQueries::screenToRay(const core::vector2d<int32_t>& pos,
                                                        ICameraSceneNode* camera) {
    return screenToRay(pos, viewportSize(), camera);
}

// Two marker results stand for failure: -1000 in both coordinates when the manager, driver or
// camera is missing, and -10000 when the point has a negative clip w.
core::vector2d<int32_t> CSceneCollisionQueries::worldToScreen(
    const vector3df& pos, const core::vector2d<int32_t>& screenSize, ICameraSceneNode* camera) {
    if (manager_ == nullptr || driver_ == nullptr) {
        return {-1000, -1000};
    }
    if (camera == nullptr) {
        camera = manager_->getActiveCamera();
    }
    if (camera == nullptr) {
        return {-1000, -1000};
    }
    // World to clip space: the view first, then the projection.
    const core::matrix4 m = camera->getProjectionMatrix() * camera->getViewMatrix();
    const core::vector4d<float> clip = m.transformVect(core::vector4d<float>(pos, 1.0f));
    // For a perspective projection a negative w means the point is behind the camera; dividing by
    // it would mirror the point onto the screen.
    if (clip.w < 0.0f) {
        return {-10000, -10000};
    }
    // A w of zero has no reciprocal, so the coordinates are left unscaled.
    const float s = clip.w == 0.0f ? 1.0f : 1.0f / clip.w;
    const int32_t halfWidth = screenSize.x / 2;
    const int32_t halfHeight = screenSize.y / 2;
    const float x = static_cast<float>(halfWidth) * s * clip.x;
    const float y = static_cast<float>(halfHeight) * s * clip.y;
    // Clip y grows upwards and screen y downwards, hence the subtraction. On 800 by 600, clip x =
    // 1, y = 1, w = 2 gives offsets of 200 and 150, so the pixel is (600, 150).
    return {halfWidth + static_cast<int32_t>(std::lround(x)),
            halfHeight - static_cast<int32_t>(std::lround(y))};
}

core::vector2d<int32_t> CSceneCollisionQueries::worldToScreen(const vector3df& pos,
                                                              ICameraSceneNode* camera) {
    return worldToScreen(pos, viewportSize(), camera);
}

// ---- Picking ----

Ref<ISceneNode> CSceneCollisionQueries::pickNodeAtScreen(const core::vector2d<int32_t>& pos,
                                                         int32_t idBitMask, bool noDebugObjects,
                                                         ICameraSceneNode* camera) {
    return pickNodeAtScreen(pos, viewportSize(), idBitMask, noDebugObjects, camera);
}

Ref<ISceneNode> CSceneCollisionQueries::pickNodeAtScreen(const core::vector2d<int32_t>& pos,
                                                         const core::vector2d<int32_t>& screenSize,
                                                         int32_t idBitMask, bool noDebugObjects,
                                                         ICameraSceneNode* camera) {
    const core::line3d<float> ray = screenToRay(pos, screenSize, camera);
    // screenToRay reports a missing camera or manager as a zero segment, so equal ends mean there
    // is nothing to look along.
    if (ray.start == ray.end) {
        return nullptr;
    }
    return pickNodeByRay(ray, idBitMask, noDebugObjects, nullptr);
}

// Tests the descendants of root but not root itself. A null root means the manager's root node,
// and the result is null when no box is hit.
Ref<ISceneNode> CSceneCollisionQueries::pickNodeByRay(const core::line3d<float>& ray,
                                                      int32_t idBitMask, bool noDebugObjects,
                                                      ISceneNode* root) {
    if (root == nullptr && manager_ != nullptr) {
        root = manager_->getRootSceneNode();
    }
    if (root == nullptr) {
        return nullptr;
    }
    float best = kFarAway;
    ISceneNode* result = nullptr;
    pickChildren(root, ray, idBitMask, noDebugObjects, best, result);
    return Ref<ISceneNode>(result);
}

// Depth-first walk in which best and result are references shared by all levels, so a hit deep in
// one branch competes with hits in the others.
void CSceneCollisionQueries::pickChildren(ISceneNode* node, const core::line3d<float>& ray,
                                          int32_t idBitMask, bool noDebugObjects, float& best,
                                          ISceneNode*& result) {
    for (ISceneNode* child : node->getChildren()) {
        // An invisible node takes its whole subtree out of the search, since the recursion below
        // is skipped as well.
        if (!child->isVisible()) {
            continue;
        }
        // A rejected node cannot be picked itself, but its children are still visited. A mask of 0
        // accepts every ID; otherwise one common bit is enough: mask 6 accepts ID 4 and rejects ID
        // 1.
        const bool rejected = (noDebugObjects && child->isDebugObject()) ||
                              (idBitMask != 0 && (idBitMask & child->getID()) == 0);
        if (!rejected) {
            core::matrix4 inverse;
            if (!child->getAbsoluteMatrix().getInverse(inverse)) {
                // A singular transform hides the whole subtree.
                continue;
            }
            // The ray is moved into the node's local space, where its bounding box is aligned with
            // the axes as segmentCrossesBox requires.
            const vector3df start = inverse.transformVect(ray.start);
            const vector3df end = inverse.transformVect(ray.end);
            const core::aabbox3df& box = child->getBoundingBox();
            if (!box.isEmpty() && segmentCrossesBox(start, end - start, box)) {
                // Boxes are ranked by their farthest corner, which favours a small object over a
                // large box around it. Seen from the origin, a box of 2..4 on each axis scores 48,
                // while one of -10..10 scores 300, so the inner one wins.
                float d = 0.0f;
                for (int corner = 0; corner < 8; ++corner) {
                    // The three bits of corner choose the maximum or minimum per axis: corner 5 is
                    // binary 101, so maximum x, minimum y, maximum z.
                    const vector3df c((corner & 1) ? box.maxEdge.x : box.minEdge.x,
                                      (corner & 2) ? box.maxEdge.y : box.minEdge.y,
                                      (corner & 4) ? box.maxEdge.z : box.minEdge.z);
                    d = std::max(d, c.getDistanceFromSQ(start));
                }
                // The strict comparison keeps the earlier node on a tie, and a parent is tested
                // before its children.
                if (d < best) {
                    best = d;
                    result = child;
                }
            }
        }
        pickChildren(child, ray, idBitMask, noDebugObjects, best, result);
    }
}

Ref<ISceneNode> CSceneCollisionQueries::pickNodeInViewDirection(ICameraSceneNode* camera,
                                                                int32_t idBitMask,
                                                                bool noDebugObjects) {
    // Unlike screenToRay, a null camera is not replaced by the active one here.
    if (camera == nullptr) {
        return nullptr;
    }
    core::line3d<float> ray(0, 0, 0, 0, 0, 0);
    ray.start = camera->getSortPosition();
    // The ray points at the camera's target but is as long as the far distance, so nodes beyond
    // the target can be found too.
    ray.end = ray.start + unitOf(camera->getTarget() - ray.start) * camera->getZFar();
    return pickNodeByRay(ray, idBitMask, noDebugObjects, nullptr);
}

// ---- Triangles ----

bool CSceneCollisionQueries::findFirstTriangleHit(const core::line3d<float>& ray,
                                                  const ITriangleSource* source, vector3df& point,
                                                  core::triangle3df& triangle) {
    if (source == nullptr) {
        return false;
    }
    const uint32_t total = source->countTriangles();
    if (total == 0) {
        return false;
    }
    triangles_.resize(total);
    // The box around the segment is handed to the source as the region of interest. The triangles
    // that come back are still tested one by one.
    core::aabbox3df box(ray.start);
    box.addInternalPoint(ray.end);
    uint32_t count = 0;
    source->collectTriangles(triangles_.data(), total, count, box, nullptr);
    // Keeps the loop inside the buffer even if the source reports more triangles than it was given
    // room for.
    count = std::min(count, total);

    float best = kFarAway;
    const float lengthSQ = ray.getLengthSQ();
    const vector3df direction = unitOf(ray.end - ray.start);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const core::triangle3df& t = triangles_[i];
        // Cheap rejection: if the segment and the triangle do not overlap on some axis they cannot
        // meet, and the plane maths is skipped.
        bool apart = false;
        for (int axis = 0; axis < 3 && !apart; ++axis) {
            const float lo = std::min({t.pointA[axis], t.pointB[axis], t.pointC[axis]});
            const float hi = std::max({t.pointA[axis], t.pointB[axis], t.pointC[axis]});
            apart = std::min(ray.start[axis], ray.end[axis]) > hi ||
                    std::max(ray.start[axis], ray.end[axis]) < lo;
        }
        if (apart || (t.pointA.getDistanceFromSQ(ray.start) >= best &&
                      t.pointB.getDistanceFromSQ(ray.start) >= best &&
                      t.pointC.getDistanceFromSQ(ray.start) >= best)) {
            continue;
        }
        const core::plane3df plane = t.getPlane();
        const float along = plane.normal.dotProduct(direction);
        // The ray runs parallel to the plane, or has no length and thus a zero direction; both
        // would divide by zero below.
        if (along == 0.0f) {
            continue;
        }
        // Moving one unit along the ray changes the plane distance by along. A start 6 in front
        // with along = -0.5 gives 12. The value is negative when the plane lies behind the start.
        const float distance = -plane.getDistanceTo(ray.start) / along;
        const vector3df hit = ray.start + direction * distance;
        if (!insideTriangle(t, hit)) {
            continue;
        }
        const float fromStart = hit.getDistanceFromSQ(ray.start);
        // Being nearer than the full length to both ends confines the hit to the segment. On a
        // segment of length 10, a hit 1 behind the start passes the first check (1 < 100) but
        // fails the second (121). Hits exactly on an end are excluded.
        if (fromStart < best && fromStart < lengthSQ && hit.getDistanceFromSQ(ray.end) < lengthSQ) {
            best = fromStart;
            point = hit;
            triangle = t;
            found = true;
        }
    }
    return found;
}

// Sweeps a unit sphere from basePoint along velocity against one triangle, both already in
// radius-scaled space. Times run from 0 to 1 over the velocity, and the context changes only when
// the contact is nearer than the one it holds.
void testSweptSphereTriangle(SSlideContext& context, const core::triangle3df& triangle) {
    const core::plane3df plane = triangle.getPlane();
    // Triangles facing along the movement are passed through, and those without a normal have no
    // plane to test.
    if (plane.normal.getLengthSQ() == 0.0f || plane.normal.dotProduct(context.direction) > 0.0f) {
        return;
    }
    const vector3df& base = context.basePoint;
    const vector3df& velocity = context.velocity;
    const float s = plane.getDistanceTo(base);
    const float nv = plane.normal.dotProduct(velocity);
    bool embedded = false;
    float t0 = 0.0f;
    // Moving parallel to the plane keeps the distance constant. At 1 or more the sphere never cuts
    // the plane; below that it does so all the way, leaving only corners and edges to hit.
    if (std::fabs(nv) <= 1e-6f) {
        if (std::fabs(s) >= 1.0f) {
            return;
        }
        embedded = true;
    } else {
        // The times at which the centre is 1 behind and 1 in front of the plane. With s = 3 and nv
        // = -4 they are 1 and 0.5, swapped to 0.5..1; outside 0..1 the sweep never touches the
        // plane.
        t0 = (-1.0f - s) / nv;
        float t1 = (1.0f - s) / nv;
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        if (t0 > 1.0f || t1 < 0.0f) {
            return;
        }
        t0 = std::max(t0, 0.0f);
    }

    bool found = false;
    float t = 1.0f;
    vector3df point;
    if (!embedded) {
        const vector3df onPlane = base - plane.normal + velocity * t0;
        if (insideTriangle(triangle, onPlane)) {
            found = true;
            t = t0;
            point = onPlane;
        }
    }
    // A contact inside the face happens when the sphere first reaches the plane, so no corner or
    // edge can come earlier and their tests are skipped.
    if (!found) {
        const float velocitySQ = velocity.getLengthSQ();
        const vector3df corners[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
        // The first corner touched inside the sweep ends the corner search.
        for (const vector3df& corner : corners) {
            float r1 = 0.0f;
            float r2 = 0.0f;
            // Solves for the time when the centre is exactly 1 from the corner. A centre 3 away
            // approaching with speed 4 gives 16r² - 24r + 8 = 0, so r1 = 0.5 is the touch and r2 =
            // 1 the exit.
            if (!quadraticRoots(velocitySQ, 2.0f * velocity.dotProduct(base - corner),
                                corner.getDistanceFromSQ(base) - 1.0f, r1, r2)) {
                continue;
            }
            const float r = (r1 > 0.0f && r1 < 1.0f) ? r1 : r2;
            if (r > 0.0f && r < 1.0f) {
                found = true;
                t = r;
                point = corner;
                break;
            }
        }
        for (int i = 0; i < 3; ++i) {
            const vector3df& from = corners[i];
            const vector3df edge = corners[(i + 1) % 3] - from;
            const vector3df baseToVertex = from - base;
            const float edgeSQ = edge.getLengthSQ();
            const float edgeDotVelocity = edge.dotProduct(velocity);
            const float edgeDotBase = edge.dotProduct(baseToVertex);
            // The same condition as for corners, but against the endless line through the edge,
            // multiplied by edgeSQ to avoid divisions. That makes a zero or negative, and f below
            // checks that the contact lies on the edge itself.
            const float a = edgeSQ * -velocitySQ + edgeDotVelocity * edgeDotVelocity;
            const float b = edgeSQ * (2.0f * velocity.dotProduct(baseToVertex)) -
                            2.0f * edgeDotVelocity * edgeDotBase;
            const float c =
                edgeSQ * (1.0f - baseToVertex.getLengthSQ()) + edgeDotBase * edgeDotBase;
            float r1 = 0.0f;
            float r2 = 0.0f;
            if (edgeSQ == 0.0f || !quadraticRoots(a, b, c, r1, r2)) {
                continue;
            }
            for (float r : {r1, r2}) {
                // An edge must beat the current t, which is the corner's time if one was found and
                // 1 otherwise.
                if (r <= 0.0f || r >= t) {
                    continue;
                }
                // Projects the sphere's centre at time r onto the edge, 0 being its start and 1
                // its end. On an edge of length 4, a centre 3 along it gives 12 / 16 = 0.75.
                const float f = (edgeDotVelocity * r - edgeDotBase) / edgeSQ;
                if (f >= 0.0f && f <= 1.0f) {
                    found = true;
                    t = r;
                    point = from + edge * f;
                    break;
                }
            }
        }
    }
    if (!found) {
        return;
    }
    const float distance = t * velocity.getLength();
    if (!context.found || distance < context.nearest) {
        context.nearest = distance;
        context.intersection = point;
        context.triangle = triangle;
        context.found = true;
        // Counts how often a nearer contact was recorded, not how many triangles were touched;
        // slideEllipsoid only compares it with zero.
        ++context.triangleHits;
    }
}

// Moves p along v up to the first contact, bends what is left of the movement along the surface
// and calls itself with that. Both p and v are in radius-scaled space, while the context also
// holds the world values for the triangle query.
vector3df CSceneCollisionQueries::slideStep(SSlideContext& context, uint32_t depth,
                                            const vector3df& p, const vector3df& v) {
    // Limits the slide to six sweeps, so a tight corner cannot keep it bouncing; the movement
    // still left is dropped.
    if (depth >= 6) {
        return p;
    }
    const float veryClose = context.slidingSpeed;
    context.velocity = v;
    context.direction = unitOf(v);
    context.basePoint = p;
    // The nearest contact is reset for each sweep, but triangleHits is not: it adds up over the
    // recursion until slideEllipsoid clears it.
    context.found = false;
    context.nearest = kFarAway;

    // The query region is in world units and covers the move plus the radius on each side. The
    // matrix applies the same scaling as divide: with radius 2, a wall at x = 10 arrives at x = 5.
    core::aabbox3df box(context.worldPosition);
    box.addInternalPoint(context.worldPosition + context.worldVelocity);
    box.minEdge -= context.radius;
    box.maxEdge += context.radius;
    core::matrix4 toEllipsoid;
    toEllipsoid[0] = 1.0f / context.radius.x;
    toEllipsoid[5] = 1.0f / context.radius.y;
    toEllipsoid[10] = 1.0f / context.radius.z;
    const uint32_t total = context.source->countTriangles();
    triangles_.resize(total);
    uint32_t count = 0;
    if (total != 0) {
        context.source->collectTriangles(triangles_.data(), total, count, box, &toEllipsoid);
    }
    count = std::min(count, total);
    for (uint32_t i = 0; i < count; ++i) {
        testSweptSphereTriangle(context, triangles_[i]);
    }
    if (!context.found) {
        return p + v;
    }

    vector3df base = p;
    vector3df intersection = context.intersection;
    // Stops short of the contact by veryClose so that the next sweep does not begin on the
    // surface: nearest 0.8 and a margin of 0.1 move it 0.7. The contact point is pulled back
    // equally, which keeps the normal below unchanged. If already closer than the margin, the
    // position stays as it is.
    if (veryClose <= context.nearest) {
        const vector3df direction = unitOf(v);
        base = p + direction * (context.nearest - veryClose);
        intersection -= direction * veryClose;
    }
    // The normal runs from the contact to the sphere's centre, not from the triangle, so sliding
    // round edges and corners works as it does on faces.
    const vector3df normal = unitOf(base - intersection);
    const core::plane3df slidePlane(intersection, normal);
    const vector3df destination = p + v;
    // Dropping the destination onto the plane removes the movement into the surface. Ignoring the
    // margin, a centre at (0, 3, 0) moving (4, -4, 0) over a floor at y = 0 touches at (2, 0, 0);
    // the destination (4, -1, 0) becomes (4, 0, 0), leaving (2, 0, 0) to slide.
    const vector3df projected = destination - normal * slidePlane.getDistanceTo(destination);
    const vector3df newVelocity = projected - intersection;
    if (newVelocity.getLength() < veryClose) {
        return base;
    }
    return slideStep(context, depth + 1, base, newVelocity);
}

vector3df CSceneCollisionQueries::slideEllipsoid(const ITriangleSource* source,
                                                 const vector3df& position, const vector3df& radius,
                                                 const vector3df& velocity,
                                                 core::triangle3df& triangle, bool& falling,
                                                 const vector3df& gravity, float slidingSpeed) {
    // Set before the early return, so the caller gets a defined value even when nothing is moved.
    falling = false;
    if (source == nullptr || radius.x == 0.0f || radius.y == 0.0f || radius.z == 0.0f) {
        return position;
    }
    SSlideContext context;
    context.radius = radius;
    context.worldVelocity = velocity;
    context.worldPosition = position;
    context.slidingSpeed = slidingSpeed;
    context.source = source;
    vector3df p = slideStep(context, 0, divide(position, radius), divide(velocity, radius));
    bool anyHit = context.triangleHits != 0;

    // Gravity gets its own sweep, starting where the first one ended. The world position must be
    // refreshed for it, or the triangle query would look around the old place.
    if (gravity != vector3df(0.0f, 0.0f, 0.0f)) {
        context.worldPosition = p * radius;
        context.worldVelocity = gravity;
        // Cleared so that falling reflects the gravity sweep alone; hits of the first sweep are
        // already kept in anyHit. Without gravity, falling stays false.
        context.triangleHits = 0;
        p = slideStep(context, 0, p, divide(gravity, radius));
        falling = context.triangleHits == 0;
        anyHit = anyHit || context.triangleHits != 0;
    }
    // The triangle is the one recorded last, scaled back to world units. With no hit in either
    // sweep the caller's triangle is left untouched.
    if (anyHit) {
        triangle.pointA = context.triangle.pointA * radius;
        triangle.pointB = context.triangle.pointB * radius;
        triangle.pointC = context.triangle.pointC * radius;
    }
    return p * radius;
}

}  // namespace vertix::scene
