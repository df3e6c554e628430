/*
 * Turns a shape's paths into triangles, line strips and soft edge fringes in a MeshSet.
 * tessellateShape sorts paths into collectors by fill and line style, flattening curves on the
 * way; tessFlush feeds a collector's contours to a TessTarget, and tessEmit hands the result to
 * the set. Triangle targets go through the GLU tessellator, whose callbacks fill the target, while
 * boundary targets copy their points directly. The flushes share one static vertex pool, so a
 * polygon must end before the next flush resets it. Coordinates arrive at twenty units to a pixel
 * and leave in pixels.
 */
#include "ui/display/shape_tessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/display/shape_definition.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// The tessellator keeps pointers to the vertices it was given until the
// polygon ends, so they live in a fixed pool that never moves.
constexpr int32_t kTessPoolSize = 8192;
// One mesh addresses its vertices with 16-bit indices, and a primitive
// counts them in 16 bits.
constexpr size_t kTessMaxMeshVertices = 65535;
// Halving a curve divides its error by four; past this depth the error of
// any finite curve is below every tolerance a display asks for, and the
// limit keeps a non-finite coordinate from recursing for ever.
constexpr int32_t kTessMaxFlattenDepth = 16;
// Largest gap per axis, in shape units, at which two path ends still count as the same point for
// joining.
constexpr float kTessJoinTolerance = 1e-4f;
constexpr double kTessPi = 3.14159265358979323846;

// These equal OpenGL's own primitive numbers. The range test in tessEndPrimitive relies on their
// order, which runs on through strip (5) to fan (6).
enum : GLenum { kTessLineLoop = 2, kTessLineStrip = 3, kTessTriangles = 4 };

// GLU reads positions as three doubles, and the address of this struct doubles as the vertex
// handle that tessOnVertex gets back.
struct TessPoolVertex {
    GLdouble xyz[3];
};

struct TessVertexPool {
    TessPoolVertex vertices[kTessPoolSize];
    int32_t count = 0;
    bool overflowed = false;
    // Handed out once the pool is full, so that the library always gets a
    // valid vertex; the flush that needed it is then dropped.
    TessPoolVertex spare;

    // Only the counters go back; old coordinates stay until take() overwrites them. Calling this
    // while a polygon is open would let new vertices overwrite ones GLU still points to.
    void reset() {
        count = 0;
        overflowed = false;
    }
    TessPoolVertex* take(double x, double y) {
        TessPoolVertex* v = &spare;
        if (count < kTessPoolSize) {
            v = &vertices[count++];
        } else {
            overflowed = true;
        }
        v->xyz[0] = x;
        v->xyz[1] = y;
        v->xyz[2] = 0;
        return v;
    }
};

TessVertexPool& tessPool() {
    static TessVertexPool pool;
    return pool;
}

bool gFillEdgeAntialiasing = false;
bool gLineOutlining = false;

struct CollectedContour {
    bool leftFill = false;
    std::vector<Point> points;
};

// Gathers the flattened contours of one fill or line style until a flush. The points are in shape
// units, and `last` is the pen position from which the next edge starts.
struct PathCollector {
    bool fill = true;
    int32_t styleIndex = 0;
    float tolerance = 1;
    std::vector<CollectedContour> contours;
    bool leftFill = false;
    std::vector<Point> current;
    Point last;
    // Points collected since the last flush; past the pool's size the
    // flush is skipped and collecting stops early.
    int32_t pointCount = 0;

    // Strictly greater, so exactly 8192 points still fit; the 8193rd is counted but not stored,
    // and that marks the collector full.
    bool full() const { return pointCount > kTessPoolSize; }
    void append(const Point& p) {
        ++pointCount;
        if (!full()) {
            current.push_back(p);
        }
        last = p;
    }
    void clear() {
        contours.clear();
        current.clear();
        pointCount = 0;
    }
};

// Receives the output of one tessellator. `current` holds the primitive being built, and the out
// arrays gather finished primitives until tessEmit passes them on. With `boundary` set the points
// become lines, or a fringe if `fringe` is set too.
struct TessTarget {
    GLenum primitiveType = 0;
    std::vector<Point> current;
    std::vector<Point> outVertices;
    std::vector<uint16_t> outIndices;
    bool boundary = false;
    bool fringe = false;
    bool leftFill = false;
    bool tooLarge = false;
    float tolerance = 1;
    GLUtesselator* tess = nullptr;
};

bool tessSamePoint(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

bool tessNearPoint(const Point& a, const Point& b) {
    return std::fabs(a.x - b.x) <= kTessJoinTolerance && std::fabs(a.y - b.y) <= kTessJoinTolerance;
}

Point tessMidpoint(const Point& a, const Point& b) {
    return Point{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

// The end step of a primitive: its vertices join the output and become
// triangle indices (lists, strips and fans); line strips and loops give
// points only, a loop closed by its first vertex again.
void tessEndPrimitive(TessTarget& t) {
    // Indices are relative to the whole mesh, so those of a later primitive start after the
    // vertices already there. A strip of four vertices at base 10 gives 10, 11, 12 and 11, 12, 13.
    const size_t base = t.outVertices.size();
    const size_t n = t.current.size();
    const GLenum type = t.primitiveType;
    // Points and separate lines fall below the range, as does the initial type 0, and are dropped.
    if (type < kTessLineLoop || type > GL_TRIANGLE_FAN) {
        t.current.clear();
        return;
    }
    t.outVertices.insert(t.outVertices.end(), t.current.begin(), t.current.end());
    if (type == kTessLineLoop && n > 0) {
        t.outVertices.push_back(t.current.front());
    }
    // Past this size the 16-bit casts below would wrap round, but tessEmit discards a mesh with
    // this flag, so wrapped indices never reach the set.
    if (t.outVertices.size() > kTessMaxMeshVertices) {
        t.tooLarge = true;
    }
    auto index = [base](size_t i) { return static_cast<uint16_t>(base + i); };
    if (type == kTessTriangles) {
        for (size_t i = 0; i < n; ++i) {
            t.outIndices.push_back(index(i));
        }
    } else if (type == GL_TRIANGLE_STRIP) {
        for (size_t i = 2; i < n; ++i) {
            t.outIndices.insert(t.outIndices.end(), {index(i - 2), index(i - 1), index(i)});
        }
    } else if (type == GL_TRIANGLE_FAN) {
        for (size_t i = 2; i < n; ++i) {
            t.outIndices.insert(t.outIndices.end(), {index(0), index(i - 1), index(i)});
        }
    }
    t.current.clear();
}

void GLAPIENTRY tessOnBegin(GLenum type, void* data) {
    // `data` is the target that tessBeginPolygon gave to GLU, which passes it to each of the _DATA
    // callbacks.
    TessTarget& t = *static_cast<TessTarget*>(data);
    t.primitiveType = type;
    t.current.clear();
}

void GLAPIENTRY tessOnVertex(void* vertex, void* data) {
    // The handle is the pool vertex given to gluTessVertex or made by tessOnCombine; both come
    // from the pool, so one cast serves both. The division by 20 turns shape units into pixels.
    const GLdouble* xyz = static_cast<TessPoolVertex*>(vertex)->xyz;
    static_cast<TessTarget*>(data)->current.push_back(
        Point{static_cast<float>(xyz[0] / 20), static_cast<float>(xyz[1] / 20)});
}

// GLU calls this where edges cross or vertices coincide and it needs a new vertex. The neighbours
// and weights go unused because a vertex carries nothing but its position. These extra vertices
// also use up the pool, so a path that fitted when collected can still overflow it here.
void GLAPIENTRY tessOnCombine(GLdouble position[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                              void** out, void* /*data*/) {
    *out = tessPool().take(position[0], position[1]);
}

// Errors of the library are ignored: what it emitted before stays.
void GLAPIENTRY tessOnError(GLenum /*error*/, void* /*data*/) {}

void GLAPIENTRY tessOnEnd(void* data) {
    tessEndPrimitive(*static_cast<TessTarget*>(data));
}

// On failure `tess` stays null, which the clean-up in tessellateShape tests for. No edge flag
// callback is set, which leaves GLU free to send strips and fans as well as plain triangles.
bool tessOpen(TessTarget& t, GLenum winding, bool boundaryOnly) {
    t.tess = gluNewTess();
    if (t.tess == nullptr) {
        return false;
    }
    gluTessProperty(t.tess, GLU_TESS_WINDING_RULE, winding);
    gluTessProperty(t.tess, GLU_TESS_BOUNDARY_ONLY, boundaryOnly ? GL_TRUE : GL_FALSE);
    gluTessCallback(t.tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&tessOnBegin));
    gluTessCallback(t.tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&tessOnVertex));
    gluTessCallback(t.tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&tessOnCombine));
    gluTessCallback(t.tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&tessOnError));
    gluTessCallback(t.tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&tessOnEnd));
    return true;
}

Point tessUnit(float dx, float dy) {
    const double length = std::sqrt(double{dx} * dx + double{dy} * dy);
    // Written as a negation so that a NaN length also gives the zero vector. Callers read a zero
    // vector as "no direction", as at the ends of a line or between repeated points.
    if (!(length > 0)) {
        return Point{0, 0};
    }
    return Point{static_cast<float>(dx / length), static_cast<float>(dy / length)};
}

double tessAngle(const Point& v) {
    return std::atan2(double{v.y}, double{v.x});
}

double tessLengthSquared(const Point& v) {
    return double{v.x} * v.x + double{v.y} * v.y;
}

// A ring of triangles from the contour out to a copy pushed 1.8 tolerances
// outwards, inner vertices opaque and outer ones transparent.
void tessBuildFringe(const TessTarget& t, MeshSet& set, int32_t slot) {
    std::vector<Point> p(t.outVertices);
    // A repeated closing point would give an edge of no length at the seam; the ring is closed by
    // the modulo indexing below instead.
    if (p.size() >= 2 && tessSamePoint(p.front(), p.back())) {
        p.pop_back();
    }
    const size_t n = p.size();
    // Also keeps n = 0 away from the modulo below. The ring needs n + 1 pairs, whose indices must
    // fit in 16 bits.
    if (n < 2 || 2 * (n + 1) > kTessMaxMeshVertices) {
        return;
    }
    // Together with the negative r below this selects the side away from the fill. For an edge
    // running along +x at tolerance 1, a left fill puts the outer vertex at y + 1.8 and a right
    // fill at y - 1.8.
    const double turn = t.leftFill ? -kTessPi / 2 : kTessPi / 2;
    std::vector<Point> vertices;
    std::vector<uint8_t> alphas;
    std::vector<uint16_t> indices;
    vertices.reserve(2 * (n + 1));
    // The first pair is made twice, at i = 0 and i = n, so that the last quad can use k + 2 and k
    // + 3 like the others. Four points give 10 vertices and 24 indices.
    for (size_t i = 0; i <= n; ++i) {
        const size_t a = i % n;
        const Point& prev = p[(a + n - 1) % n];
        const Point& next = p[(a + 1) % n];
        const Point d1 = tessUnit(p[a].x - prev.x, p[a].y - prev.y);
        const Point d2 = tessUnit(next.x - p[a].x, next.y - p[a].y);
        const Point m{(d1.x + d2.x) / 2, (d1.y + d2.y) / 2};
        const double theta = tessAngle(m) + turn;
        double s = 1;
        // Dividing by the cosine of half the bend keeps the outer edges at a constant distance: at
        // a right angle s is 0.707 and 1.8 grows to about 2.55. Where the path nearly turns back
        // on itself, m shrinks towards zero and s stays 1, since the corner would otherwise shoot
        // far out; the limit caps the stretch at about 45 times.
        if (tessLengthSquared(d1) > 0 && tessLengthSquared(m) > 0.0005) {
            s = std::cos(std::fabs(tessAngle(m) - tessAngle(d1)));
        }
        const double r = -1.8 * t.tolerance / s;
        vertices.push_back(p[a]);
        alphas.push_back(1);
        vertices.push_back(Point{static_cast<float>(p[a].x + r * std::cos(theta)),
                                 static_cast<float>(p[a].y + r * std::sin(theta))});
        alphas.push_back(0);
    }
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<uint16_t>(2 * i);
        indices.insert(indices.end(), {k, static_cast<uint16_t>(k + 1),
                                       static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 1),
                                       static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 2)});
    }
    if (FillMesh* mesh = set.meshAt(slot)) {
        mesh->addFringe(vertices.data(), alphas.data(), static_cast<int32_t>(vertices.size()),
                        indices.data(), static_cast<int32_t>(indices.size()), false);
    }
}

void tessBeginPolygon(TessTarget& t) {
    gluTessBeginPolygon(t.tess, &t);
    // No vertices of a boundary target go to GLU, so no begin callback arrives to set the type and
    // empty the list; it is done by hand here.
    if (t.boundary) {
        t.primitiveType = kTessLineStrip;
        t.current.clear();
    }
}

void tessEmit(TessTarget& t, MeshSet& set, int32_t slot) {
    // GLU does its work inside this call: the begin, vertex, combine and end callbacks run before
    // it returns, so the overflow flag is final only afterwards.
    gluTessEndPolygon(t.tess);
    if (t.boundary) {
        tessEndPrimitive(t);
    }
    if (tessPool().overflowed || t.tooLarge) {
        logError("error: a shape's mesh needs more than %d vertices; it is not drawn\n",
                 tessPool().overflowed ? kTessPoolSize : static_cast<int>(kTessMaxMeshVertices));
    } else if (!t.boundary) {
        if (!t.outVertices.empty()) {
            if (FillMesh* mesh = set.meshAt(slot)) {
                mesh->addTriangles(t.outVertices.data(), static_cast<int32_t>(t.outVertices.size()),
                                   t.outIndices.data(), static_cast<int32_t>(t.outIndices.size()));
            }
        }
    } else if (t.outVertices.size() >= 2) {
        if (t.fringe) {
            tessBuildFringe(t, set, slot);
        } else {
            set.addLineStrip(slot, t.outVertices.data(),
                             static_cast<int32_t>(t.outVertices.size()));
        }
    }
    // A boundary flush emits once per closed contour, so the output must be empty again before the
    // next one starts.
    t.outVertices.clear();
    t.outIndices.clear();
    t.tooLarge = false;
}

// Joins an open sub-path to another one it meets end to end, so that a
// fill split over several paths reaches the tessellator as one outline.
void tessJoinContours(std::vector<CollectedContour>& contours) {
    // Runs from the back because a joined contour is erased at ci: only contours already visited
    // move down, and the indices still to come remain valid.
    for (size_t ci = contours.size(); ci-- > 0;) {
        std::vector<Point>& c = contours[ci].points;
        if (c.empty()) {
            continue;
        }
        bool joined = false;
        for (size_t di = 0; di < contours.size() && !joined; ++di) {
            std::vector<Point>& d = contours[di].points;
            if (di == ci || d.empty()) {
                continue;
            }
            std::vector<Point> merged;
            // The four cases cover both directions of each path, and the shared point is kept
            // once. With c = A B: d = B C gives A B C, d = C B gives C B A, d = C A gives C A B,
            // and d = A C gives B A C.
            if (tessNearPoint(c.back(), d.front())) {
                merged.assign(c.begin(), c.end() - 1);
                merged.insert(merged.end(), d.begin(), d.end());
            } else if (tessNearPoint(c.back(), d.back())) {
                merged = d;
                merged.insert(merged.end(), c.rbegin() + 1, c.rend());
            } else if (tessNearPoint(d.back(), c.front())) {
                merged.assign(d.begin(), d.end() - 1);
                merged.insert(merged.end(), c.begin(), c.end());
            } else if (tessNearPoint(d.front(), c.front())) {
                merged.assign(c.rbegin(), c.rend() - 1);
                merged.insert(merged.end(), d.begin(), d.end());
            } else {
                continue;
            }
            d.swap(merged);
            joined = true;
        }
        if (joined) {
            contours.erase(contours.begin() + static_cast<std::ptrdiff_t>(ci));
        }
    }
}

void tessFlush(PathCollector& c, TessTarget& t, MeshSet& set, int32_t slot) {
    // The collector is left as it is; the caller clears it after its last flush, because a fill
    // may be flushed a second time for its fringe.
    if (c.full()) {
        logError("error: a shape's path needs more than %d vertices; it is not drawn\n",
                 kTessPoolSize);
        return;
    }
    if (c.fill) {
        tessJoinContours(c.contours);
    }
    TessVertexPool& pool = tessPool();
    // Reset once per flush, not per emitted contour, so an overflow also drops the contours that
    // follow it in this flush.
    pool.reset();
    t.outVertices.clear();
    t.outIndices.clear();
    t.tooLarge = false;
    tessBeginPolygon(t);
    gluTessBeginContour(t.tess);
    for (const CollectedContour& contour : c.contours) {
        const std::vector<Point>& points = contour.points;
        if (points.empty()) {
            continue;
        }
        const bool closed = tessSamePoint(points.front(), points.back());
        // GLU closes a contour itself, so a fill leaves out the repeated end point. A line keeps
        // it, since a strip without it would lack its last segment.
        const size_t n = points.size() - (c.fill && closed ? 1 : 0);
        t.leftFill = contour.leftFill;
        for (size_t i = 0; i < n; ++i) {
            TessPoolVertex* v = pool.take(points[i].x, points[i].y);
            if (t.boundary) {
                t.current.push_back(Point{points[i].x / 20, points[i].y / 20});
            } else {
                gluTessVertex(t.tess, v->xyz, v);
            }
        }
        // Only a closed contour ends the GLU contour. Points of an open one run on into the next
        // contour's, and the final end call closes what is left.
        if (closed) {
            gluTessEndContour(t.tess);
            if (t.boundary) {
                tessEmit(t, set, slot);
                tessBeginPolygon(t);
            }
            gluTessBeginContour(t.tess);
        }
    }
    gluTessEndContour(t.tess);
    tessEmit(t, set, slot);
}

// The start point must already be collected; only end points are appended, in curve order. p0 is
// taken by value because the caller passes c.last, which append() overwrites.
void tessFlatten(PathCollector& c, Point p0, Point k, const Point& p2, int32_t depth) {
    for (;;) {
        if (c.full()) {
            return;
        }
        // m is the middle of the chord and q the curve's point at its middle, so their distance
        // measures the error. From (0,0) by control (10,10) to (20,0) it is 5, then 1.25, then
        // 0.3125; at tolerance 1 that makes four segments.
        const Point m = tessMidpoint(p0, p2);
        const Point q = tessMidpoint(m, k);
        if (depth >= kTessMaxFlattenDepth ||
            c.tolerance > std::fabs(m.x - q.x) + std::fabs(m.y - q.y)) {
            c.append(p2);
            return;
        }
        // The first half recurses and the second continues in the loop, which keeps the points in
        // order and the stack no deeper than the depth limit.
        tessFlatten(c, p0, tessMidpoint(p0, k), q, depth + 1);
        p0 = q;
        k = tessMidpoint(k, p2);
        ++depth;
    }
}

void tessCollect(PathCollector& c, const ShapePath& path, bool leftFill) {
    c.leftFill = leftFill;
    c.current.clear();
    c.append(Point{path.startX, path.startY});
    for (const ShapeEdge& e : path.edges) {
        const Point anchor{e.anchorX, e.anchorY};
        // An edge whose control point equals its anchor is a straight line.
        if (e.controlX == e.anchorX && e.controlY == e.anchorY) {
            c.append(anchor);
        } else {
            tessFlatten(c, c.last, Point{e.controlX, e.controlY}, anchor, 0);
        }
    }
    if (!c.current.empty()) {
        c.contours.push_back(CollectedContour{leftFill, std::move(c.current)});
        c.current.clear();
    }
}

// The closed outline of a line contour `width` pixels wide: one side
// forward, the other back, bevelled on the outside of each bend.
void tessOutline(CollectedContour& contour, float widthPixels) {
    const std::vector<Point>& p = contour.points;
    // Half the width in shape units, after rounding down to whole pixels: a width of 3.7 becomes 3
    // pixels, or 60 units, and h is 30.
    const double h = std::floor(widthPixels) * 20 / 2;
    std::vector<Point> sides[2];
    const size_t n = p.size();
    for (size_t k = 0; k < n; ++k) {
        // At either end the missing neighbour is the point itself, which gives a zero direction;
        // the offset then follows the one real segment and the line ends square.
        const Point& prev = p[k == 0 ? 0 : k - 1];
        const Point& next = p[k + 1 < n ? k + 1 : k];
        const Point d1 = tessUnit(p[k].x - prev.x, p[k].y - prev.y);
        const Point d2 = tessUnit(next.x - p[k].x, next.y - p[k].y);
        const Point m{(d1.x + d2.x) / 2, (d1.y + d2.y) / 2};
        // The directions cancel where the path turns straight back, and both are zero for a lone
        // point; neither leaves a direction to offset along.
        if (m.x == 0 && m.y == 0) {
            continue;
        }
        const double a1 = tessAngle(d1) + kTessPi / 2;
        const double a2 = tessAngle(d2) + kTessPi / 2;
        const double am = tessAngle(m) + kTessPi / 2;
        double s = 1;
        if (tessLengthSquared(d1) > 0 && tessLengthSquared(m) > 0.0005) {
            s = std::cos(std::fabs(am - a1));
        }
        // The sign of the turn tells which side is on the outside. Going along +x and then +y with
        // h = 10, a corner at (0,0) gets the outer points (0,-10) and (10,0), and the single inner
        // point (-10,10).
        const int outer = std::sin(a2 - a1) < 0 ? 1 : 0;
        auto offset = [&](double r, double angle) {
            return Point{static_cast<float>(p[k].x + r * std::cos(angle)),
                         static_cast<float>(p[k].y + r * std::sin(angle))};
        };
        for (int l = 0; l < 2; ++l) {
            const double r = l == 0 ? -h : h;
            if (tessLengthSquared(d2) != 0 && tessLengthSquared(d1) != 0 && l == outer) {
                sides[l].push_back(offset(r, a1));
                sides[l].push_back(offset(r, a2));
            } else {
                sides[l].push_back(offset(r / s, am));
            }
        }
    }
    std::vector<Point> outline(sides[0]);
    outline.insert(outline.end(), sides[1].rbegin(), sides[1].rend());
    // Repeating the first point exactly makes tessFlush treat the outline as closed.
    if (!outline.empty()) {
        outline.push_back(outline.front());
    }
    contour.points.swap(outline);
}

}  // namespace

// The setters only store the switch, which is read during tessellateShape; sets built earlier keep
// their meshes until their shape is tessellated again.
void setFillEdgeAntialiasing(bool on) {
    gFillEdgeAntialiasing = on;
}
bool getFillEdgeAntialiasing() {
    return gFillEdgeAntialiasing;
}
void setLineOutlining(bool on) {
    gLineOutlining = on;
}
bool getLineOutlining() {
    return gLineOutlining;
}

void tessellateShape(MeshSet& set, const ShapeDefinition& shape, float tolerance) {
    TessTarget fillTriangles, lineStrips, outlineTriangles, fringe;
    lineStrips.boundary = true;
    fringe.boundary = true;
    fringe.fringe = true;
    TessTarget* targets[4] = {&fillTriangles, &lineStrips, &outlineTriangles, &fringe};
    // Outlines use the nonzero rule because a stroke may cross itself, and the odd rule would
    // leave a hole at the overlap. The chain stops at the first failure; then nothing is added to
    // the set, and the loop at the end deletes those that did open.
    const bool opened = tessOpen(fillTriangles, GLU_TESS_WINDING_ODD, false) &&
                        tessOpen(lineStrips, GLU_TESS_WINDING_ODD, true) &&
                        tessOpen(outlineTriangles, GLU_TESS_WINDING_NONZERO, false) &&
                        tessOpen(fringe, GLU_TESS_WINDING_ODD, true);
    if (opened) {
        if (gFillEdgeAntialiasing || gLineOutlining) {
            tolerance *= 0.8f;
        }
        // A tolerance of zero, below it or not a number would flatten
        // curves for ever.
        const float collectTolerance = tolerance > 0 && std::isfinite(tolerance) ? tolerance : 1.0f;
        for (TessTarget* t : targets) {
            t->tolerance = collectTolerance;
        }
        const SwfArray<FillStyle>& fills = shape.fillStyles();
        const SwfArray<LineStyle>& lines = shape.lineStyles();
        const SwfArray<ShapePath>& paths = shape.paths();
        const int32_t fillCount = fills.size();
        const int32_t lineCount = lines.size();
        // One fill collector exists even without fill styles, so paths that name fill 1 still
        // produce a mesh.
        std::vector<PathCollector> fillCollectors(static_cast<size_t>(std::max(fillCount, 1)));
        std::vector<PathCollector> lineCollectors(static_cast<size_t>(lineCount));
        for (size_t i = 0; i < fillCollectors.size(); ++i) {
            fillCollectors[i].styleIndex = static_cast<int32_t>(i);
            fillCollectors[i].tolerance = collectTolerance;
        }
        for (size_t i = 0; i < lineCollectors.size(); ++i) {
            lineCollectors[i].fill = false;
            lineCollectors[i].styleIndex = static_cast<int32_t>(i);
            lineCollectors[i].tolerance = collectTolerance;
        }
        // Only the collectors a path reached are visited, in style order, so
        // that a shape with many styles and many paths costs what it draws.
        std::vector<int32_t> touchedFills;
        auto collectFill = [&](int32_t index, const ShapePath& path, bool leftFill) {
            PathCollector& c = fillCollectors[static_cast<size_t>(index)];
            // True only before a collector's first contour since its last flush, so an index
            // enters the list once per group.
            if (c.contours.empty() && !c.full()) {
                touchedFills.push_back(index);
            }
            tessCollect(c, path, leftFill);
        };
        auto flushFills = [&]() {
            std::sort(touchedFills.begin(), touchedFills.end());
            for (int32_t index : touchedFills) {
                PathCollector& c = fillCollectors[static_cast<size_t>(index)];
                const int32_t j = c.styleIndex;
                tessFlush(c, fillTriangles, set, j);
                // Bitmap fills get no fringe. fillCount is tested first because with no styles
                // there is no fills[j] to read.
                if (gFillEdgeAntialiasing &&
                    (fillCount == 0 || !FillStyle::isBitmapFill(fills[j].type))) {
                    tessFlush(c, fringe, set, j);
                }
                c.clear();
            }
            touchedFills.clear();
        };
        set.addLayer();
        const int32_t pathCount = paths.size();
        for (int32_t k = 0; k < pathCount; ++k) {
            const ShapePath& path = paths[k];
            if (path.edges.empty()) {
                continue;
            }
            // A path flagged newShape opens a new group. If path 3 of five has the flag, the fills
            // of paths 0 to 2 are flushed after path 2, and paths 3 and 4 go to a new layer.
            const bool nextStartsSet = k + 1 < pathCount && paths[k + 1].newShape != 0;
            const bool endsGroup = nextStartsSet || k + 1 == pathCount;
            // Indices past the style arrays, and the -1 a path has after
            // a new style set, name no style: they add nothing.
            const int32_t collectorFills = static_cast<int32_t>(fillCollectors.size());
            // Style numbers count from one, and zero means none: fill 3 uses collector 2. One path
            // may feed two fills, one on each side.
            if (path.leftFill > 0 && path.leftFill <= collectorFills) {
                collectFill(path.leftFill - 1, path, true);
            }
            if (path.rightFill > 0 && path.rightFill <= collectorFills) {
                collectFill(path.rightFill - 1, path, false);
            }
            if (path.lineStyle > 0 && path.lineStyle <= lineCount) {
                tessCollect(lineCollectors[static_cast<size_t>(path.lineStyle - 1)], path, false);
            }
            if (endsGroup) {
                flushFills();
            }
            // Line collectors are flushed after every path, so only this
            // path's own can hold anything.
            if (path.lineStyle > 0 && path.lineStyle <= lineCount) {
                PathCollector& c = lineCollectors[static_cast<size_t>(path.lineStyle - 1)];
                const int32_t j = c.styleIndex;
                // A full collector skips outlining and goes to the branch below, where tessFlush
                // reports it. An outline can hold nearly three times the path's points, which
                // pointCount does not include; the pool's overflow flag catches that in tessEmit.
                if (gLineOutlining && !c.contours.empty() && !c.full()) {
                    tessOutline(c.contours.back(), lines[j].lineWidth());
                    // Copied first, since the list is then refilled from what was one of its own
                    // elements. Outline meshes use the slots after the fills, while plain strips
                    // are numbered by line style alone.
                    const CollectedContour outline = c.contours.back();
                    c.contours.assign(1, outline);
                    tessFlush(c, outlineTriangles, set, fillCount + j);
                    tessFlush(c, fringe, set, fillCount + j);
                } else if (!c.contours.empty() || c.full()) {
                    tessFlush(c, lineStrips, set, j);
                }
                c.clear();
            }
            if (nextStartsSet) {
                set.addLayer();
            }
        }
        // Fills of a last group that ends in paths without edges.
        flushFills();
    }
    for (TessTarget* t : targets) {
        if (t->tess != nullptr) {
            gluDeleteTess(t->tess);
        }
    }
}

}  // namespace swf
