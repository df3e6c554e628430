/*
 * Builds convex hulls of 3D point sets by growing a tetrahedron outwards, and also finds planar
 * outlines and welds near-equal points. The main computation queues faces, each holding the
 * outside points it has claimed. The furthest of these becomes the eye, the faces it sees are cut
 * away, and new faces join the rim of the hole to it. A set that is flat within tolerance is
 * projected, welded, outlined in 2D and cut into a strip of triangles instead. All stages share
 * one data record, which must have its points, vertex flags and interior point set before a face
 * is made, because faces are oriented by that interior point. Queries read the finished record and
 * build their edge and vertex lists on first use.
 */
#include "vertix/core/convex_hull.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace vertix::core {

namespace {

constexpr float kThird = 0.33333334f;
// Edge keys pack two vertex numbers as 16-bit values.
constexpr uint32_t kMaxPoints = 65536;

// Faces and 2D edges start open. They become final when no outside point is left to process, yet a
// final one can still turn removed when a later eye point sees it, so lists of final items are
// filtered at the end.
enum EFaceState : uint8_t { FACE_OPEN = 0, FACE_REMOVED = 1, FACE_FINAL = 2 };

struct SEdge;

// One triangle of the hull. Its normal points away from the interior point, and a point p lies
// outside when normal·p exceeds offset. The record is reused after removal, so makeFace has to
// reset each field that the build reads.
struct SFaceRec {
    uint32_t v[3] = {};
    vector3df centroid;
    vector3df normal;
    float offset = 0.0f;
    SEdge* edges[3] = {};
    // Points outside this face that wait to be processed. A point sits in the list of at most one
    // face, the one that claimed it in assignPoint.
    std::vector<uint32_t> conflict;
    uint8_t state = FACE_OPEN;
    bool gathered = false;
    // Number of the eye search that last tested this face; the visible flag means something only
    // while this equals the current search's number.
    uint32_t stamp = 0;
    bool visible = false;
};

// An undirected hull edge with the faces on its two sides. When just one side is taken, the face
// is in faces[0], an order that detachFace restores.
struct SEdge {
    uint32_t a = 0;
    uint32_t b = 0;
    SFaceRec* faces[2] = {};
};

// Gives both directions of an edge the same key: (2, 5) and (5, 2) both become 5 << 16 | 2 =
// 327682. Vertex numbers must stay below 65536, which the size check in compute ensures.
uint32_t edgeKey(uint32_t a, uint32_t b) {
    const uint32_t hi = std::max(a, b) & 0xFFFFu;
    const uint32_t lo = std::min(a, b) & 0xFFFFu;
    return hi << 16 | lo;
}

vector3df unit(vector3df v) {
    v.normalize();
    return v;
}

// The live edges by key. Open addressing with linear probing: a hull of a
// few dozen points makes and drops hundreds of edges, and a tree would
// allocate a node for each. Erasing shifts the following entries back, so
// no probe sequence is ever broken by a hole.
class CEdgeTable {
public:
    SEdge* find(uint32_t key) const {
        if (slots.empty()) {
            return nullptr;
        }
        // The loop ends because the table is at most half full, so each probe run meets an empty
        // slot.
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (slots[i].edge == nullptr) {
                return nullptr;
            }
            if (slots[i].key == key) {
                return slots[i].edge;
            }
        }
    }

    // The key must not be present.
    void insert(uint32_t key, SEdge* edge) {
        // Grows before the table would pass half full: 64 slots take 32 edges, and the 33rd
        // doubles them to 128. The very first insert turns the empty table into one of 64 slots.
        if (2 * (live + 1) > slots.size()) {
            grow();
        }
        size_t i = home(key);
        while (slots[i].edge != nullptr) {
            i = (i + 1) & mask();
        }
        slots[i] = SSlot{key, edge};
        ++live;
    }

    void erase(uint32_t key) {
        if (slots.empty()) {
            return;
        }
        size_t i = home(key);
        while (slots[i].edge != nullptr && slots[i].key != key) {
            i = (i + 1) & mask();
        }
        if (slots[i].edge == nullptr) {
            return;
        }
        --live;
        // Backward shift: move up each following entry whose home does not
        // lie in the cyclic range (hole, entry].
        size_t hole = i;
        for (size_t j = (hole + 1) & mask(); slots[j].edge != nullptr; j = (j + 1) & mask()) {
            const size_t h = home(slots[j].key);
            // An entry may stay only if a search from its home slot doesn't cross the hole. With
            // the hole at 5 and the entry at 7, home 6 stays but home 5 moves. Wrapped in 64
            // slots, with the hole at 62 and the entry at 1, homes 63 and 0 stay while home 62
            // moves.
            const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (!stays) {
                slots[hole] = slots[j];
                hole = j;
            }
        }
        // The last hole ends the probe run, so it must be emptied, or the moved entry would be
        // found in two places.
        slots[hole] = SSlot{};
    }

    // The live edges in ascending order of key.
    template <typename F>
    void forEachInKeyOrder(F&& f) const {
        // Sorting a copy makes the order independent of the slot layout and of the table's size.
        // Edge (1, 2) with key 131073 comes before (0, 3) with key 196608, as the larger vertex
        // number decides first.
        std::vector<std::pair<uint32_t, SEdge*>> sorted;
        sorted.reserve(live);
        for (const SSlot& s : slots) {
            if (s.edge != nullptr) {
                sorted.emplace_back(s.key, s.edge);
            }
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& entry : sorted) {
            f(entry.second);
        }
    }

private:
    struct SSlot {
        uint32_t key = 0;
        SEdge* edge = nullptr;
    };

    // Works as a modulo only because the slot count is a power of two; it must not be used while
    // the table is empty.
    size_t mask() const { return slots.size() - 1; }
    size_t home(uint32_t key) const { return (key * 2654435761u >> 7) & mask(); }

    void grow() {
        std::vector<SSlot> old;
        old.swap(slots);
        slots.assign(old.empty() ? 64 : 2 * old.size(), SSlot{});
        // insert counts the entries again, so the count has to restart at zero. The doubled table
        // has room for all of them, so insert doesn't call back into grow here.
        live = 0;
        for (const SSlot& s : old) {
            if (s.edge != nullptr) {
                insert(s.key, s.edge);
            }
        }
    }

    std::vector<SSlot> slots;  // a power of two entries, at most half full
    size_t live = 0;
};

}  // namespace

struct SConvexHullData {
    // Borrowed from the caller, not copied. It is read only while the hull is being computed; the
    // queries work from faces and lists stored here.
    const vector3df* points = nullptr;
    uint32_t count = 0;
    // Set to 1 once a point has become a corner of some face and never cleared, even if a later
    // face encloses that corner. It keeps such points from being claimed again, but is no list of
    // the final vertices.
    std::vector<uint8_t> hullVertex;
    // Reference point for orienting faces: inside the first tetrahedron, or off the plane for flat
    // sets.
    vector3df interior;

    // A deque leaves its elements in place when it grows at the end, so raw pointers to faces and
    // edges stay valid for the life of this record.
    std::deque<SFaceRec> facePool;
    std::vector<SFaceRec*> freeFaces;
    std::deque<SEdge> edgePool;
    std::vector<SEdge*> freeEdges;
    CEdgeTable edgeMap;
    // chooseLoop's working room, kept between the steps of one computation
    // so that each new eye point does not allocate its tables again.
    mutable std::vector<std::pair<uint32_t, uint32_t>> incident;  // (vertex, horizon edge)
    mutable std::vector<uint8_t> used;

    std::vector<SFaceRec*> finalFaces;
    bool planar = false;

    // Built on the first query after a computation.
    bool edgesBuilt = false;
    std::vector<uint32_t> edgeArray;  // pairs
    bool verticesBuilt = false;
    std::vector<uint32_t> vertexArray;

    // Returns the one shared record for an edge, so that two faces naming the same vertex pair end
    // up linked as neighbours through it.
    SEdge* findOrCreateEdge(uint32_t a, uint32_t b) {
        const uint32_t key = edgeKey(a, b);
        if (SEdge* found = edgeMap.find(key)) {
            return found;
        }
        SEdge* e;
        if (!freeEdges.empty()) {
            e = freeEdges.back();
            freeEdges.pop_back();
            *e = SEdge();
        } else {
            e = &edgePool.emplace_back();
        }
        e->a = a;
        e->b = b;
        edgeMap.insert(key, e);
        return e;
    }

    // Creates or recycles a face, orients it outwards and links it to its three edges. The points
    // array, hullVertex and interior must be set first.
    SFaceRec* makeFace(uint32_t a, uint32_t b, uint32_t c) {
        SFaceRec* f;
        if (!freeFaces.empty()) {
            f = freeFaces.back();
            freeFaces.pop_back();
            // Keeps the list's capacity, so a recycled face can often take its points without a
            // new allocation.
            f->conflict.clear();
        } else {
            f = &facePool.emplace_back();
        }
        const vector3df& pa = points[a];
        const vector3df& pb = points[b];
        const vector3df& pc = points[c];
        f->centroid = (pa + pb + pc) * kThird;
        f->normal = unit((pb - pa).crossProduct(pc - pa));
        f->offset = f->normal.dotProduct(f->centroid);
        f->v[0] = a;
        f->v[1] = b;
        f->v[2] = c;
        // Orientation always follows the interior point.
        if (f->offset < f->normal.dotProduct(interior)) {
            f->normal = -f->normal;
            f->offset = -f->offset;
            // Swapping two corners reverses the winding, so that it still agrees with the negated
            // normal. This has to happen before the edges are linked, since edges[i] joins v[i] to
            // its successor.
            std::swap(f->v[1], f->v[2]);
        }
        f->state = FACE_OPEN;
        f->gathered = false;
        f->stamp = 0;
        f->visible = false;
        for (int i = 0; i < 3; ++i) {
            hullVertex[f->v[i]] = 1;
        }
        for (int i = 0; i < 3; ++i) {
            SEdge* e = findOrCreateEdge(f->v[i], f->v[(i + 1) % 3]);
            if (e->faces[0] == nullptr) {
                e->faces[0] = f;
            } else {
                e->faces[1] = f;
            }
            f->edges[i] = e;
        }
        return f;
    }

    // Unlinks a face from its edges and drops the edges that no face uses any more. The face
    // record itself is not released here; the caller decides when its memory may be reused.
    void detachFace(SFaceRec* f) {
        for (SEdge*& e : f->edges) {
            if (e->faces[0] == f) {
                e->faces[0] = nullptr;
            }
            if (e->faces[1] == f) {
                e->faces[1] = nullptr;
            }
            // The remaining face must move to the first slot, because the test below takes an
            // empty first slot to mean that the edge is unused.
            if (e->faces[0] == nullptr && e->faces[1] != nullptr) {
                e->faces[0] = e->faces[1];
                e->faces[1] = nullptr;
            }
            if (e->faces[0] == nullptr) {
                edgeMap.erase(edgeKey(e->a, e->b));
                freeEdges.push_back(e);
            }
            e = nullptr;
        }
    }

    // The first face with a cosine above 0.1 takes the point at once; else the
    // face with the largest cosine above 0.001; else the point is inside.
    void assignPoint(uint32_t p, SFaceRec* const* faces, size_t n) {
        SFaceRec* best = nullptr;
        float bestCos = 0.001f;
        for (size_t i = 0; i < n; ++i) {
            SFaceRec* f = faces[i];
            // The cosine is measured from the centroid, so the thresholds don't depend on the
            // model's size: 0.1 is about 5.7 degrees above the face's plane and 0.001 about 0.06
            // degrees.
            const float c = unit(points[p] - f->centroid).dotProduct(f->normal);
            if (c > 0.1f) {
                f->conflict.push_back(p);
                return;
            }
            if (c > bestCos) {
                bestCos = c;
                best = f;
            }
        }
        // A point that no face takes is dropped for good, as nothing keeps it for a later try.
        if (best != nullptr) {
            best->conflict.push_back(p);
        }
    }

    bool computePlanar(const vector3df& normal);
    void chooseLoop(const std::vector<SEdge*>& horizon, std::vector<uint32_t>& loop) const;
};

namespace {

bool isFinite(const vector3df& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct SExtremes {
    uint32_t maxIdx[3] = {};
    uint32_t minIdx[3] = {};
    aabbox3df box;
};

// Finds the points with the largest and smallest coordinate on each axis, and the bounding box. It
// needs at least one point; on ties the lowest index stays, as the comparisons are strict.
SExtremes findExtremes(const vector3df* pts, uint32_t n) {
    SExtremes e;
    e.box.reset(pts[0]);
    for (uint32_t i = 1; i < n; ++i) {
        for (int a = 0; a < 3; ++a) {
            if (pts[i][a] > pts[e.maxIdx[a]][a])
                e.maxIdx[a] = i;
            if (pts[i][a] < pts[e.minIdx[a]][a])
                e.minIdx[a] = i;
        }
        e.box.addInternalPoint(pts[i]);
    }
    return e;
}

// Of the pairs (largest z, smallest z), (largest y, smallest y), (largest x,
// smallest x) the one furthest apart; z only when strictly largest, then y
// when strictly larger than x. Answers the squared distance.
float firstEdge(const vector3df* pts, const SExtremes& e, uint32_t& p1, uint32_t& p2) {
    float d[3];
    for (int a = 0; a < 3; ++a) {
        d[a] = pts[e.maxIdx[a]].getDistanceFromSQ(pts[e.minIdx[a]]);
    }
    int axis;
    // With squared distances (1, 9, 9) z is not strictly largest and y beats x, so y is taken;
    // with (4, 4, 1) x is taken.
    if (d[2] > d[1] && d[2] > d[0]) {
        axis = 2;
    } else if (d[1] > d[0]) {
        axis = 1;
    } else {
        axis = 0;
    }
    p1 = e.minIdx[axis];
    p2 = e.maxIdx[axis];
    return d[axis];
}

}  // namespace

CConvexHull::~CConvexHull() {
    release();
}

// The hull owns its data record, so every earlier result is gone after this call.
void CConvexHull::release() {
    delete data;
    data = nullptr;
}

// Builds the hull of the range [first, end). The previous result is released first, so a failed
// call leaves an empty hull, not the old one. The points must stay in place until the call
// returns.
bool CConvexHull::compute(const vector3df* first, const vector3df* end, int faceLimit) {
    release();
    if (first == nullptr || end <= first) {
        return false;
    }
    const size_t n64 = static_cast<size_t>(end - first);
    if (n64 < 3 || n64 > kMaxPoints) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(n64);
    // A NaN compares false with everything, so it would upset the searches for extreme points
    // below; the whole set is refused instead.
    for (uint32_t i = 0; i < n; ++i) {
        if (!isFinite(first[i])) {
            return false;
        }
    }

    const SExtremes ex = findExtremes(first, n);
    // The tolerance follows the size of the set: a box diagonal of 10 gives 0.001. Its floor of
    // 1e-5 keeps it above zero when all points coincide, so that the next test refuses them.
    const float eps = std::max(1e-4f * ex.box.getExtent().getLength(), 1e-5f);

    uint32_t p1, p2;
    if (firstEdge(first, ex, p1, p2) < eps * eps) {
        return false;
    }
    const vector3df dir = first[p2] - first[p1];
    uint32_t p3 = 0;
    float best = -1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        if (i == p1 || i == p2) {
            continue;
        }
        // The squared length of this cross product is the squared distance from the line times the
        // squared length of dir. As dir is fixed, the largest value belongs to the point furthest
        // from the line.
        const float v = (first[i] - first[p1]).crossProduct(dir).getLengthSQ();
        if (v > best) {
            best = v;
            p3 = i;
        }
    }
    if (best < eps * eps) {
        return false;  // all points on a line
    }

    auto* d = new SConvexHullData;
    data = d;
    d->points = first;
    d->count = n;
    d->hullVertex.assign(n, 0);

    const vector3df planeNormal = unit((first[p2] - first[p1]).crossProduct(first[p3] - first[p1]));
    const float planeOffset = planeNormal.dotProduct(first[p1]);
    // The fourth corner is the point furthest from the plane of the first three, on either side of
    // it.
    uint32_t p4 = 0;
    best = -1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float v = std::fabs(planeNormal.dotProduct(first[i]) - planeOffset);
        if (v > best) {
            best = v;
            p4 = i;
        }
    }
    if (best < eps) {
        if (!d->computePlanar(planeNormal)) {
            release();
            return false;
        }
        return true;
    }

    // The mean of the four corners lies inside the tetrahedron and stays inside while the hull
    // grows. It must be set before the first makeFace call.
    d->interior = (first[p1] + first[p2] + first[p3] + first[p4]) * 0.25f;
    SFaceRec* initial[4] = {d->makeFace(p1, p2, p3), d->makeFace(p1, p2, p4),
                            d->makeFace(p2, p3, p4), d->makeFace(p3, p1, p4)};
    for (SFaceRec* f : initial) {
        if (unit(f->centroid - d->interior).dotProduct(f->normal) < 0.01f) {
            // A sliver tetrahedron: the set is as good as flat.
            auto* flat = new SConvexHullData;
            flat->points = first;
            flat->count = n;
            flat->hullVertex.assign(n, 0);
            delete d;
            data = d = flat;
            if (!d->computePlanar(planeNormal)) {
                release();
                return false;
            }
            return true;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!d->hullVertex[i]) {
            d->assignPoint(i, initial, 4);
        }
    }

    std::deque<SFaceRec*> queue(initial, initial + 4);
    std::vector<SFaceRec*> visible;
    std::vector<SEdge*> horizon;
    std::vector<uint32_t> loop;
    std::vector<uint32_t> orphans;
    std::vector<SFaceRec*> created;
    uint32_t stamp = 0;
    int64_t iterations = 0;

    while (!queue.empty()) {
        SFaceRec* f = queue.front();
        queue.pop_front();
        if (f->state == FACE_REMOVED) {
            // The queue still held a pointer to this record until now. Recycling it at the moment
            // of removal would have let this old queue entry process whichever new face took its
            // place.
            d->freeFaces.push_back(f);
            continue;
        }
        // The limit counts processed faces, not faces in the result. A limit of 0 leaves the four
        // faces of the tetrahedron; once it is reached, all remaining open faces become final as
        // they are. A negative value means no limit.
        const bool limitReached = faceLimit >= 0 && iterations >= faceLimit;
        ++iterations;
        // The eye: the outside point furthest along the face's normal.
        int64_t eye = -1;
        float eyeDist = 0.0f;
        if (!limitReached) {
            for (uint32_t p : f->conflict) {
                if (d->hullVertex[p]) {
                    continue;
                }
                // The face's offset is the same for each of its points, so leaving it out doesn't
                // change which one is furthest.
                const float v = first[p].dotProduct(f->normal);
                if (eye < 0 || v > eyeDist) {
                    eye = p;
                    eyeDist = v;
                }
            }
        }
        if (eye < 0) {
            f->state = FACE_FINAL;
            f->conflict.clear();
            d->finalFaces.push_back(f);
            continue;
        }
        const vector3df& e = first[eye];

        // The visible region, breadth first from this face.
        ++stamp;
        visible.clear();
        horizon.clear();
        f->stamp = stamp;
        f->visible = true;
        visible.push_back(f);
        // Indexed on purpose: the list grows inside the loop, which could invalidate iterators.
        for (size_t i = 0; i < visible.size(); ++i) {
            SFaceRec* vf = visible[i];
            for (SEdge* edge : vf->edges) {
                SFaceRec* other = edge->faces[0] == vf ? edge->faces[1] : edge->faces[0];
                if (other == nullptr) {
                    horizon.push_back(edge);  // an open border closes here
                    continue;
                }
                if (other->stamp != stamp) {
                    other->stamp = stamp;
                    // The slightly negative limit also counts faces seen edge-on as visible, so
                    // faces nearly coplanar with the eye are replaced along with the rest.
                    other->visible = unit(e - other->centroid).dotProduct(other->normal) > -0.001f;
                    if (other->visible) {
                        visible.push_back(other);
                        continue;
                    }
                }
                // Reached for a face tested now or earlier in this search. Each edge between a
                // visible and a hidden face is met once, from its visible side, so it enters the
                // horizon once.
                if (!other->visible) {
                    horizon.push_back(edge);
                }
            }
        }

        // Must run before the visible faces are detached, because that can put horizon edges on
        // the free list, where makeFace may overwrite them. The loop keeps vertex numbers, not
        // edge pointers.
        d->chooseLoop(horizon, loop);

        orphans.clear();
        // Collects the points of the removed faces before their lists are cleared. The eye is left
        // out as it becomes a corner of the new faces.
        for (SFaceRec* vf : visible) {
            for (uint32_t p : vf->conflict) {
                if (p != static_cast<uint32_t>(eye)) {
                    orphans.push_back(p);
                }
            }
            vf->conflict.clear();
            vf->state = FACE_REMOVED;
            d->detachFace(vf);
        }
        // The processed face is not in the queue any more: it can be reused now.
        d->freeFaces.push_back(f);

        created.clear();
        for (size_t i = 0; i + 1 < loop.size(); i += 2) {
            created.push_back(d->makeFace(loop[i], loop[i + 1], static_cast<uint32_t>(eye)));
        }
        // Orphans are offered to the new faces only; those that none of them takes count as inside
        // and are not looked at again.
        for (uint32_t p : orphans) {
            if (!d->hullVertex[p]) {
                d->assignPoint(p, created.data(), created.size());
            }
        }
        for (SFaceRec* nf : created) {
            queue.push_back(nf);
        }
    }

    // Faces that became final and were later seen from an eye point are gone.
    std::vector<SFaceRec*> gathered;
    for (SFaceRec* f : d->finalFaces) {
        if (f->state == FACE_FINAL && !f->gathered) {
            f->gathered = true;
            gathered.push_back(f);
        }
    }
    d->finalFaces.swap(gathered);
    return true;
}

// Chains the horizon into the loop of edges that the new faces are built on;
// `loop` receives vertex pairs. When the horizon is a set of simple cycles
// every edge is taken. When a vertex lies on more than two horizon edges the
// visible region touches itself there; the closed path from the first vertex
// of degree two or less that encloses the largest area is taken.
void SConvexHullData::chooseLoop(const std::vector<SEdge*>& horizon,
                                 std::vector<uint32_t>& loop) const {
    loop.clear();
    // Each vertex's horizon edges, in ascending order of vertex and, for one
    // vertex, of edge index: one sorted array instead of a tree of lists.
    incident.clear();
    for (uint32_t i = 0; i < horizon.size(); ++i) {
        incident.emplace_back(horizon[i]->a, i);
        incident.emplace_back(horizon[i]->b, i);
    }
    std::sort(incident.begin(), incident.end());
    // The entries [first, last) of vertex v.
    auto edgesOf = [&](uint32_t v) {
        // Edge index 0 is the smallest second value, so this search lands on the vertex's first
        // entry.
        const auto first =
            std::lower_bound(incident.begin(), incident.end(), std::pair<uint32_t, uint32_t>(v, 0));
        auto last = first;
        while (last != incident.end() && last->first == v) {
            ++last;
        }
        return std::pair(first, last);
    };
    // Calls f(vertex, degree) for each vertex in ascending order until f
    // answers false.
    auto forEachVertex = [&](auto&& f) {
        for (size_t i = 0; i < incident.size();) {
            size_t j = i + 1;
            while (j < incident.size() && incident[j].first == incident[i].first) {
                ++j;
            }
            if (!f(incident[i].first, j - i)) {
                return;
            }
            i = j;
        }
    };
    bool simple = true;
    forEachVertex([&](uint32_t, size_t degree) {
        simple = simple && degree == 2;
        return simple;
    });
    auto allEdges = [&] {
        loop.clear();
        for (SEdge* e : horizon) {
            loop.push_back(e->a);
            loop.push_back(e->b);
        }
    };
    // With two edges at each vertex the horizon falls into separate cycles. Edges (4,7), (9,4),
    // (7,9) give the pairs 4-7, 7-9, 9-4; a further cycle is appended after it, so the loop must
    // be read as pairs and not as one chain.
    if (simple) {
        used.assign(horizon.size(), 0);
        for (uint32_t s = 0; s < horizon.size(); ++s) {
            if (used[s]) {
                continue;
            }
            uint32_t edge = s;
            uint32_t from = horizon[s]->a;
            while (!used[edge]) {
                used[edge] = 1;
                const uint32_t to = horizon[edge]->a == from ? horizon[edge]->b : horizon[edge]->a;
                loop.push_back(from);
                loop.push_back(to);
                const auto next = edgesOf(to).first;
                // Of the two edges at this vertex, take the one that we did not arrive by.
                edge = next[0].second == edge ? next[1].second : next[0].second;
                from = to;
            }
        }
        return;
    }

    uint32_t start = 0;
    bool found = false;
    forEachVertex([&](uint32_t v, size_t degree) {
        if (degree <= 2) {
            start = v;
            found = true;
        }
        return !found;
    });
    if (!found) {
        allEdges();
        return;
    }

    // Depth-first over simple paths from the start vertex, bounded so that a
    // pathological horizon cannot stall the build.
    std::vector<uint32_t> path{start};
    std::vector<uint8_t> edgeUsed(horizon.size(), 0);
    std::vector<uint32_t> bestPath;
    float bestScore = 0.0f;
    // At most 65536 calls do any work; after that the search unwinds and the best path found so
    // far is used.
    uint32_t budget = 1u << 16;
    auto score = [&](const std::vector<uint32_t>& p) {
        vector3df c;
        for (uint32_t v : p) {
            c += points[v];
        }
        c /= static_cast<float>(p.size());
        float s = 0.0f;
        for (size_t i = 0; i < p.size(); ++i) {
            const vector3df& a = points[p[i]];
            const vector3df& b = points[p[(i + 1) % p.size()]];
            // Adds the square of twice the area of the triangle between each side and the mean
            // point. The sum serves only to rank paths: a unit square scores 4 · 0.25 = 1, and one
            // with sides of 2 scores 4 · 4 = 16.
            s += (c - a).crossProduct(c - b).getLengthSQ();
        }
        return s;
    };
    auto onPath = [&](uint32_t v) { return std::find(path.begin(), path.end(), v) != path.end(); };
    auto dfs = [&](auto&& self, uint32_t at) -> void {
        if (budget == 0) {
            return;
        }
        --budget;
        const auto [first, last] = edgesOf(at);
        for (auto entry = first; entry != last; ++entry) {
            const uint32_t ei = entry->second;
            if (edgeUsed[ei]) {
                continue;
            }
            const uint32_t to = horizon[ei]->a == at ? horizon[ei]->b : horizon[ei]->a;
            if (to == start) {
                // A closed path needs three vertices. As the score must also be strictly above the
                // best, which starts at zero, a path without area is never chosen and a tie keeps
                // the earlier one.
                if (path.size() >= 3) {
                    const float s = score(path);
                    if (s > bestScore) {
                        bestScore = s;
                        bestPath = path;
                    }
                }
                continue;
            }
            if (onPath(to)) {
                continue;
            }
            // The edge and the vertex are marked only for the recursion and restored after it, so
            // that other paths can use them.
            edgeUsed[ei] = 1;
            path.push_back(to);
            self(self, to);
            path.pop_back();
            edgeUsed[ei] = 0;
        }
    };
    dfs(dfs, start);
    if (bestPath.empty()) {
        // No closed path encloses an area: every horizon edge gets a face,
        // which always closes the hull.
        allEdges();
        return;
    }
    for (size_t i = 0; i < bestPath.size(); ++i) {
        loop.push_back(bestPath[i]);
        loop.push_back(bestPath[(i + 1) % bestPath.size()]);
    }
}

uint32_t CConvexHull::getFaceCount() const {
    return data ? static_cast<uint32_t>(data->finalFaces.size()) : 0;
}

// Faces come in the order in which they became final. An index out of range leaves the output
// untouched.
bool CConvexHull::getFace(uint32_t index, SFace& out) const {
    if (index >= getFaceCount()) {
        return false;
    }
    const SFaceRec* f = data->finalFaces[index];
    for (int i = 0; i < 3; ++i) {
        out.vertices[i] = f->v[i];
    }
    out.normal = f->normal;
    out.offset = f->offset;
    return true;
}

uint32_t CConvexHull::getEdgeCount() const {
    if (data == nullptr) {
        return 0;
    }
    // Although the method is const, the first call after a computation writes to the shared
    // record, so threads must not make that call at the same time. For a flat set the list
    // includes the diagonals of the triangulation: a square gives 5 edges.
    if (!data->edgesBuilt) {
        data->edgesBuilt = true;
        data->edgeMap.forEachInKeyOrder([&](const SEdge* e) {
            data->edgeArray.push_back(e->a);
            data->edgeArray.push_back(e->b);
        });
    }
    return static_cast<uint32_t>(data->edgeArray.size() / 2);
}

bool CConvexHull::getEdge(uint32_t index, uint32_t& a, uint32_t& b) const {
    // The count call also builds the list, so it must come before the array is read.
    if (index >= getEdgeCount()) {
        return false;
    }
    a = data->edgeArray[2 * index];
    b = data->edgeArray[2 * index + 1];
    return true;
}

uint32_t CConvexHull::getVertexCount() const {
    if (data == nullptr) {
        return 0;
    }
    if (!data->verticesBuilt) {
        data->verticesBuilt = true;
        // Collected from the final faces and not from hullVertex, whose flags also cover corners
        // that later faces enclosed. Sorting brings the shared corners together for unique to
        // remove.
        for (const SFaceRec* f : data->finalFaces) {
            data->vertexArray.insert(data->vertexArray.end(), f->v, f->v + 3);
        }
        std::sort(data->vertexArray.begin(), data->vertexArray.end());
        data->vertexArray.erase(std::unique(data->vertexArray.begin(), data->vertexArray.end()),
                                data->vertexArray.end());
    }
    return static_cast<uint32_t>(data->vertexArray.size());
}

// Answers 0 for an index out of range, which is also a valid point number, so callers have to
// check the count first.
uint32_t CConvexHull::getVertex(uint32_t index) const {
    return index < getVertexCount() ? data->vertexArray[index] : 0;
}

bool CConvexHull::containsPoint(const vector3df& point) const {
    if (data == nullptr || data->planar) {
        return data == nullptr;
    }
    for (const SFaceRec* f : data->finalFaces) {
        // There is no tolerance: a point exactly on a face counts as inside, and the test relies
        // on all normals pointing outwards.
        if (f->normal.dotProduct(point) - f->offset > 0.0f) {
            return false;
        }
    }
    return true;
}

bool CConvexHull::isPlanar() const {
    return data != nullptr && data->planar;
}

// ---------------------------------------------------------------------------
// Flat sets.

bool SConvexHullData::computePlanar(const vector3df& n) {
    vector3df centroid;
    for (uint32_t i = 0; i < count; ++i) {
        centroid += points[i];
    }
    centroid /= static_cast<float>(count);
    const float c = n.dotProduct(centroid);
    std::vector<vector3df> projected(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Moves each point along n onto the plane through the centroid. With n = (0, 0, 1) and
        // heights 1.0 and 1.2, both end up at 1.1.
        projected[i] = points[i] - n * (n.dotProduct(points[i]) - c);
    }

    std::vector<uint32_t> uniqueToInput(count);
    std::vector<uint32_t> inputToUnique(count);
    auto welder = std::make_unique<CPointWelder>();
    // Points that differ only in height now coincide, so they are welded before the outline is
    // computed.
    const uint32_t distinct = welder->weld(uniqueToInput.data(), inputToUnique.data(),
                                           projected.data(), count, nullptr, 1e-5f);
    std::vector<vector3df> welded(distinct);
    for (uint32_t i = 0; i < distinct; ++i) {
        welded[i] = projected[uniqueToInput[i]];
    }

    CConvexHull2D outline;
    if (!outline.compute(welded.data(), distinct, n)) {
        return false;
    }
    const uint32_t m = outline.getLoopSize();
    std::vector<uint32_t> v(m);
    interior = vector3df();
    for (uint32_t i = 0; i < m; ++i) {
        // The outline numbers welded points; this maps them back to the caller's numbering, with
        // the first input point standing for each welded group.
        v[i] = uniqueToInput[outline.getLoopVertex(i)];
    }
    // Each edge counts both of its ends, so every corner counts twice.
    for (uint32_t i = 0; i < m; ++i) {
        interior += points[v[i]] + points[v[(i + 1) % m]];
    }
    // Shifted by n because a point in the plane would leave the orientation test in makeFace to
    // rounding. As faces turn away from this point, all of them face along -n.
    interior = interior / static_cast<float>(2 * m) + n;

    // Zigzag triangulation from both ends of the loop. The corners are kept in
    // order of age, so that each new vertex drops the oldest and the strip
    // always alternates between the loop's two sides.
    uint32_t corners[3];
    corners[0] = v[0];
    const bool frontFirst = (m % 2) == 0;
    if (frontFirst) {
        corners[1] = v[1];
        corners[2] = v[m - 1];
    } else {
        corners[1] = v[m - 1];
        corners[2] = v[1];
    }
    finalFaces.push_back(makeFace(corners[0], corners[1], corners[2]));
    uint32_t front = 2;
    uint32_t back = m - 2;
    bool takeFront = frontFirst;
    int oldest = 0;
    // For six corners the strip is (0,1,5), (2,1,5), (2,4,5), (2,4,3): m - 2 triangles. For three
    // corners front is 2 and back is 1, so the loop doesn't run at all.
    while (front <= back) {
        const uint32_t next = takeFront ? v[front++] : v[back--];
        takeFront = !takeFront;
        corners[oldest] = next;
        oldest = (oldest + 1) % 3;
        finalFaces.push_back(makeFace(corners[0], corners[1], corners[2]));
    }
    for (SFaceRec* f : finalFaces) {
        f->state = FACE_FINAL;
    }
    planar = true;
    return true;
}

// ---------------------------------------------------------------------------
// Planar hull.

namespace {

// A directed side of the outline, linked into a ring by prev and next. Its b is the a of the next
// side, which lets the final walk read a alone.
struct SEdge2D {
    uint32_t a = 0;
    uint32_t b = 0;
    vector3df normal;
    float offset = 0.0f;
    std::vector<uint32_t> conflict;
    SEdge2D* prev = nullptr;
    SEdge2D* next = nullptr;
    uint8_t state = FACE_OPEN;
    bool queued = false;
};

}  // namespace

struct SConvexHull2DData {
    std::vector<uint32_t> loop;
};

CConvexHull2D::~CConvexHull2D() {
    delete data;
}

// Finds the outline of points lying in the plane that is perpendicular to normal. It works like
// the 3D build, but the sides an eye sees form one run in the ring, which two new sides replace.
bool CConvexHull2D::compute(const vector3df* pts, uint32_t n, const vector3df& normal) {
    delete data;
    data = nullptr;
    if (pts == nullptr || n < 3) {
        return false;
    }
    const SExtremes ex = findExtremes(pts, n);
    const float eps = 1e-5f * ex.box.getExtent().getLength();
    uint32_t p1, p2;
    // The tolerance has no floor here: if all points coincide both sides of the first test are
    // zero, and only p1 == p2 catches the case.
    if (firstEdge(pts, ex, p1, p2) < eps * eps || p1 == p2) {
        return false;
    }
    const vector3df dir = pts[p2] - pts[p1];
    uint32_t p3 = 0;
    float best = -1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        if (i == p1 || i == p2) {
            continue;
        }
        const float v = (pts[i] - pts[p1]).crossProduct(dir).getLengthSQ();
        if (v > best) {
            best = v;
            p3 = i;
        }
    }
    if (best < eps * eps) {
        return false;
    }
    const vector3df interior = (pts[p1] + pts[p2] + pts[p3]) * kThird;

    std::deque<SEdge2D> pool;
    auto makeEdge = [&](uint32_t a, uint32_t b) {
        SEdge2D* e = &pool.emplace_back();
        e->a = a;
        e->b = b;
        e->normal = unit((pts[b] - pts[a]).crossProduct(normal));
        e->offset = e->normal.dotProduct(pts[a]);
        // Only the normal is turned, unlike in makeFace. Swapping the ends would break the ring,
        // in which each side starts where the previous one ends.
        if (e->normal.dotProduct(interior) - e->offset > 0.0f) {
            e->normal = -e->normal;
            e->offset = -e->offset;
        }
        return e;
    };
    auto dist = [&](const SEdge2D* e, uint32_t p) {
        return e->normal.dotProduct(pts[p]) - e->offset;
    };

    SEdge2D* e0 = makeEdge(p1, p2);
    SEdge2D* e1 = makeEdge(p2, p3);
    SEdge2D* e2 = makeEdge(p3, p1);
    e0->next = e1;
    e1->next = e2;
    e2->next = e0;
    e0->prev = e2;
    e1->prev = e0;
    e2->prev = e1;
    SEdge2D* initial[3] = {e0, e1, e2};
    for (uint32_t i = 0; i < n; ++i) {
        if (i == p1 || i == p2 || i == p3) {
            continue;
        }
        for (SEdge2D* e : initial) {
            if (dist(e, i) > eps) {
                e->conflict.push_back(i);
                break;
            }
        }
    }

    std::deque<SEdge2D*> queue(initial, initial + 3);
    std::vector<SEdge2D*> finals;
    std::vector<uint32_t> orphans;
    while (!queue.empty()) {
        SEdge2D* e = queue.front();
        queue.pop_front();
        if (e->state == FACE_REMOVED) {
            continue;
        }
        if (e->conflict.empty()) {
            e->state = FACE_FINAL;
            finals.push_back(e);
            continue;
        }
        uint32_t eye = e->conflict[0];
        float bestDist = 0.0f;
        for (uint32_t p : e->conflict) {
            const float dp = dist(e, p);
            // A later point must win by more than the tolerance. With eps 0.1, distances 0.5, 0.55
            // and 0.7 pick the first, keep it, then pick the third.
            if (dp > bestDist + eps) {
                bestDist = dp;
                eye = p;
            }
        }
        // The chain of edges that the eye sees, around this one.
        SEdge2D* first = e;
        SEdge2D* last = e;
        // Both walks stop when they would meet the other end of the run, so they finish even if
        // every side is visible.
        while (first->prev != last && dist(first->prev, eye) > eps) {
            first = first->prev;
        }
        while (last->next != first && dist(last->next, eye) > eps) {
            last = last->next;
        }
        orphans.clear();
        SEdge2D* before = first->prev;
        SEdge2D* after = last->next;
        for (SEdge2D* r = first;; r = r->next) {
            for (uint32_t p : r->conflict) {
                if (p != eye) {
                    orphans.push_back(p);
                }
            }
            r->conflict.clear();
            r->state = FACE_REMOVED;
            if (r == last) {
                break;
            }
        }
        // The new sides run from the start of the removed run to the eye and from the eye to its
        // end, so the direction of the ring is kept.
        SEdge2D* na = makeEdge(first->a, eye);
        SEdge2D* nb = makeEdge(eye, last->b);
        na->next = nb;
        nb->prev = na;
        if (before == last) {
            // The whole loop was visible: cannot happen for a point outside a
            // convex polygon, but keep the loop closed if rounding says so.
            na->prev = nb;
            nb->next = na;
        } else {
            na->prev = before;
            before->next = na;
            nb->next = after;
            after->prev = nb;
        }
        for (uint32_t p : orphans) {
            if (dist(na, p) > eps) {
                na->conflict.push_back(p);
            } else if (dist(nb, p) > eps) {
                nb->conflict.push_back(p);
            }
        }
        queue.push_back(na);
        queue.push_back(nb);
    }

    SEdge2D* start = nullptr;
    // A side that became final may have been removed by a later eye, so the walk must begin at one
    // that is still in the ring.
    for (SEdge2D* f : finals) {
        if (f->state == FACE_FINAL) {
            start = f;
            break;
        }
    }
    if (start == nullptr) {
        return false;
    }
    data = new SConvexHull2DData;
    SEdge2D* e = start;
    // Each step adds one corner, in the direction p1, p2, p3 of the first triangle; the winding is
    // therefore not tied to the normal. The size test bounds the walk if the ring does not return
    // to its start.
    do {
        data->loop.push_back(e->a);
        e = e->next;
    } while (e != start && data->loop.size() <= n);
    return data->loop.size() >= 3;
}

uint32_t CConvexHull2D::getLoopSize() const {
    return data ? static_cast<uint32_t>(data->loop.size()) : 0;
}

uint32_t CConvexHull2D::getLoopVertex(uint32_t index) const {
    return index < getLoopSize() ? data->loop[index] : 0;
}

// ---------------------------------------------------------------------------
// Welding.

uint32_t CPointWelder::weld(uint32_t* uniqueToInput, uint32_t* inputToUnique,
                            const vector3df* points, uint32_t count, const aabbox3df* bounds,
                            float tolerance) {
    if (count == 0) {
        return 0;
    }
    aabbox3df box;
    if (bounds != nullptr) {
        box = *bounds;
    } else {
        box.reset(points[0]);
        for (uint32_t i = 1; i < count; ++i) {
            box.addInternalPoint(points[i]);
        }
    }
    const vector3df extent = box.getExtent();
    const float largest = std::max({extent.x, extent.y, extent.z});
    // Keeps the cells of a thin axis from shrinking to nothing, and no cell is narrower than the
    // tolerance. With extents of 10, 10 and 0 and tolerance 0.001 the least extent is 0.1, so the
    // cells measure 0.625, 0.625 and 0.00625.
    const float least = std::max({0.01f * largest, 1e-5f, 16.0f * tolerance});
    float cellSize[3];
    for (int a = 0; a < 3; ++a) {
        cellSize[a] = std::max(extent[a], least) / 16.0f;
    }
    auto cellOf = [&](const vector3df& p) {
        uint32_t cell = 0;
        for (int a = 0; a < 3; ++a) {
            const float f = (p[a] - box.minEdge[a]) / cellSize[a];
            // NaN and points outside given bounds land in the border cells.
            const uint32_t k = !(f >= 0.0f) ? 0u : (f >= 15.0f ? 15u : static_cast<uint32_t>(f));
            // Four bits per axis give 16³ = 4096 cells: steps 2, 0 and 15 on x, y and z make cell
            // 2 + 15 · 256 = 3842.
            cell |= k << (4 * a);
        }
        return cell;
    };

    // The tables belong to the welder and keep their values between calls, so the counts must be
    // cleared first.
    std::fill(std::begin(cellCount), std::end(cellCount), 0u);
    std::vector<uint32_t> cells(count);
    for (uint32_t i = 0; i < count; ++i) {
        cells[i] = cellOf(points[i]);
        ++cellCount[cells[i]];
    }
    uint32_t sum = 0;
    for (uint32_t c = 0; c < 4096; ++c) {
        // Running sums give each cell its own stretch of filed: counts 2, 0, 3 start at 0, 2, 2. A
        // stretch is as long as the cell has points, so its distinct points always fit.
        cellStart[c] = sum;
        sum += cellCount[c];
        cellCount[c] = 0;  // now the fill level of the cell
    }

    std::vector<uint32_t> filed(count);  // distinct numbers, grouped by cell
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t cell = cells[i];
        const vector3df& p = points[i];
        bool merged = false;
        for (uint32_t k = 0; k < cellCount[cell]; ++k) {
            const uint32_t u = filed[cellStart[cell] + k];
            // Compares with the first point of the group and not with its last member, so groups
            // can't creep. Within one cell and with tolerance 1, x values 0, 0.8 and 1.6 give two
            // groups, because 1.6 is measured from 0.
            const vector3df& q = points[uniqueToInput[u]];
            if (std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance &&
                std::fabs(p.z - q.z) <= tolerance) {
                inputToUnique[i] = u;
                merged = true;
                break;
            }
        }
        if (!merged) {
            uniqueToInput[distinct] = i;
            inputToUnique[i] = distinct;
            filed[cellStart[cell] + cellCount[cell]++] = distinct;
            ++distinct;
        }
    }
    return distinct;
}

}  // namespace vertix::core
