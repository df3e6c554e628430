/*
 * Builds a k-d tree over 3D points with integer ids and answers nearest-point queries on it. build
 * copies the positions into a table indexed by id and sorts the ids once per axis; buildNode then
 * splits the range recursively and partitions all three orders, so no level sorts again. Nodes lie
 * in one flat array, and inner nodes carry a point too. findNearest walks down the query's side of
 * each split, then unwinds a stack of passed nodes and enters a far side only while it could still
 * hold a close enough point.
 */
#include "vertix/core/kd_tree.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "vertix/core/heap.h"

namespace vertix::core {

namespace {

constexpr uint32_t kLeaf = 3;
constexpr uint32_t kMaxDepth = 128;

// The two children of an inner node are adjacent, so one relative link finds both: node + link is
// the lower side, the next slot the upper. A root split on y with children at 1 and 2 stores 1 |
// (1 << 2) = 5. A leaf with one point stores 7, an empty leaf 3 with point -1.
struct SNode {
    uint32_t kindAndLink;  // bits 0-1 axis or 3 (leaf); bits 2-31 child distance or point count
    float split;
    int32_t point;
};
static_assert(sizeof(SNode) == 12);

// Borrows the caller's range. build reads it only during the call and keeps copies, so the points
// may go away afterwards.
class CArrayPointSource final : public IKdTreePointSource {
public:
    CArrayPointSource(const CKdTree::SPoint* f, const CKdTree::SPoint* e) : first(f), end(e) {}
    void getPoint(uint32_t index, int32_t& id, float& x, float& y, float& z) const override {
        const CKdTree::SPoint& p = first[index];
        id = p.id;
        x = p.x;
        y = p.y;
        z = p.z;
    }
    uint32_t getPointCount() const override {
        return first != nullptr && end > first ? static_cast<uint32_t>(end - first) : 0;
    }

private:
    const CKdTree::SPoint* first;
    const CKdTree::SPoint* end;
};

}  // namespace

struct SKdTreeData {
    std::vector<float> positions;  // 3 per id
    std::vector<SNode> nodes;
    const uint32_t* enabledBits = nullptr;
    uint32_t bitCount = 0;
    std::vector<uint32_t> bitStorage;
    // Minimum x, y, z, then maximum x, y, z. The inverted start values let the first point set
    // both ends.
    float bounds[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    uint32_t nodeCount = 0;

    // Build scratch: ids sorted by x, y and z, and the two halves of a partition.
    std::vector<int32_t> order[3];
    std::vector<int32_t> scratch;
    std::vector<int32_t> scratchHigh;

    float coord(int32_t id, uint32_t axis) const { return positions[size_t(id) * 3 + axis]; }
};

CKdTree::~CKdTree() {
    delete data;
}

void CKdTree::buildFromArray(const SPoint* first, const SPoint* end) {
    build(CArrayPointSource(first, end));
}

void CKdTree::build(const IKdTreePointSource& source) {
    delete data;
    data = nullptr;
    const uint32_t count = source.getPointCount();
    if (count == 0) {
        return;
    }
    auto* d = new SKdTreeData;
    std::vector<float> raw;
    std::vector<int32_t> ids;
    raw.reserve(size_t(count) * 3);
    ids.reserve(count);
    int32_t maxId = -1;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id;
        float p[3];
        source.getPoint(i, id, p[0], p[1], p[2]);
        // Points with a negative id are left out before they can widen the bounds; nodes use -1
        // for "no point".
        if (id < 0) {
            continue;
        }
        ids.push_back(id);
        raw.insert(raw.end(), p, p + 3);
        for (int a = 0; a < 3; ++a) {
            d->bounds[a] = std::min(d->bounds[a], p[a]);
            d->bounds[3 + a] = std::max(d->bounds[3 + a], p[a]);
        }
        maxId = std::max(maxId, id);
    }
    const uint32_t n = static_cast<uint32_t>(ids.size());
    if (n == 0) {
        delete d;
        return;
    }
    // buildNode reaches the tree through this member, so it must be set before the recursion
    // starts.
    data = d;
    // The tables are sized by the highest id, not by the point count: ids 0 and 1000 take 1001
    // slots. Unused slots keep a zero position, but no node refers to them.
    const uint32_t slots = static_cast<uint32_t>(maxId) + 1;
    d->positions.assign(size_t(slots) * 3, 0.0f);
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(&d->positions[size_t(ids[i]) * 3], &raw[size_t(i) * 3], 3 * sizeof(float));
    }
    d->bitCount = slots;
    d->bitStorage.assign((size_t(slots) + 31) / 32, 0xFFFFFFFFu);
    d->enabledBits = d->bitStorage.data();

    for (uint32_t a = 0; a < 3; ++a) {
        d->order[a] = ids;
        std::sort(d->order[a].begin(), d->order[a].end(),
                  [d, a](int32_t l, int32_t r) { return d->coord(l, a) < d->coord(r, a); });
    }
    d->scratch.resize(n);
    d->scratchHigh.resize(n);
    // Each split uses up one point, adds two nodes and leaves at least one point on its lower
    // side, so n points need at most 2n - 1 nodes. The array therefore never grows during the
    // recursion.
    d->nodes.assign(size_t(2) * n - 1, SNode{kLeaf, 0.0f, -1});
    d->nodeCount = 1;
    float bounds[6];
    std::memcpy(bounds, d->bounds, sizeof bounds);
    buildNode(0, 0, n, bounds, 0);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto& o : d->order) {
        std::vector<int32_t>().swap(o);
    }
    std::vector<int32_t>().swap(d->scratch);
    std::vector<int32_t>().swap(d->scratchHigh);
}

// Turns the range [first, end), the same set of ids in all three orders, into the subtree at node.
// Each order must be sorted by its own axis on entry.
void CKdTree::buildNode(uint32_t node, uint32_t first, uint32_t end, float* bounds,
                        uint32_t depth) {
    SKdTreeData* d = data;
    const uint32_t count = end - first;
    if (count < 2 || depth == kMaxDepth) {
        // Past the depth limit the rest of the range is left out of the tree.
        d->nodes[node] = count == 0 ? SNode{kLeaf, 0.0f, -1}
                                    : SNode{kLeaf | (1u << 2), 0.0f, d->order[0][first]};
        return;
    }
    const float dx = bounds[3] - bounds[0];
    const float dy = bounds[4] - bounds[1];
    const float dz = bounds[5] - bounds[2];
    uint32_t axis;
    // Splits across the widest extent; on a tie the later axis wins, so extents 4, 4, 1 choose y.
    if (dx > dy && dx > dz) {
        axis = 0;
    } else if (dy > dz && !(dx > dy)) {
        axis = 1;
    } else {
        axis = 2;
    }

    // The median, moved past any run of equal coordinates; another axis wins
    // when its run from the same position is shorter.
    const uint32_t half = count / 2;
    auto runAfter = [&](uint32_t a) {
        const std::vector<int32_t>& o = d->order[a];
        const float f = d->coord(o[first + half], a);
        uint32_t run = 0;
        while (first + half + run + 1 < end && d->coord(o[first + half + run + 1], a) == f) {
            ++run;
        }
        return run;
    };
    uint32_t bestRun = runAfter(axis);
    if (bestRun != 0) {
        const uint32_t next = (axis + 1) % 3;
        const uint32_t r1 = runAfter(next);
        bool done = false;
        uint32_t best = axis;
        if (r1 < bestRun) {
            best = next;
            bestRun = r1;
            done = r1 == 0;
        }
        if (!done) {
            const uint32_t after = (axis + 2) % 3;
            const uint32_t r2 = runAfter(after);
            if (r2 < bestRun) {
                best = after;
                bestRun = r2;
            }
        }
        axis = best;
    }
    // Ending on the last of the equal values makes offset the exact number of other points at or
    // below f. For 1, 2, 3, 3, 3, 4 half is 3 and the run 1, so offset is 4: four points go low,
    // one goes high.
    const uint32_t offset = half + bestRun;
    const int32_t splitId = d->order[axis][first + offset];
    const float f = d->coord(splitId, axis);

    // Stable partition of all three orders: split point, then the points at
    // or below f on the axis, then those above.
    for (uint32_t a = 0; a < 3; ++a) {
        std::vector<int32_t>& o = d->order[a];
        uint32_t low = 0;
        uint32_t high = 0;
        bool splitSeen = false;
        for (uint32_t i = first; i < end; ++i) {
            const int32_t id = o[i];
            // Only the first match is taken out. If an id was supplied twice, its second entry
            // stays in the lower part and the counts still agree.
            if (!splitSeen && id == splitId) {
                splitSeen = true;
                continue;
            }
            if (d->coord(id, axis) <= f) {
                d->scratch[low++] = id;
            } else {
                d->scratchHigh[high++] = id;
            }
        }
        o[first] = splitId;
        std::copy(d->scratch.begin(), d->scratch.begin() + low, o.begin() + first + 1);
        std::copy(d->scratchHigh.begin(), d->scratchHigh.begin() + high,
                  o.begin() + first + 1 + low);
    }

    // Both slots are claimed before recursing, because the lower subtree takes further slots from
    // the same counter.
    const uint32_t child = d->nodeCount;
    d->nodeCount += 2;
    float lower[6];
    float upper[6];
    std::memcpy(lower, bounds, sizeof lower);
    std::memcpy(upper, bounds, sizeof upper);
    lower[3 + axis] = f;
    upper[axis] = f;
    buildNode(child, first + 1, first + 1 + offset, lower, depth + 1);
    buildNode(child + 1, first + 1 + offset, end, upper, depth + 1);
    d->nodes[node] = SNode{axis | ((child - node) << 2), f, splitId};
}

uint32_t CKdTree::getNodeCount() const {
    return data ? data->nodeCount : 0;
}

// Writes up to capacity ids to outIds, nearest first, and returns how many. Points must lie
// strictly closer than maxDistance. The result is also 0 when the distance block cannot be
// allocated.
uint32_t CKdTree::findNearest(int32_t* outIds, uint32_t capacity, const float* query,
                              FilterFn filter, void* userData, float maxDistance) const {
    if (capacity == 0 || data == nullptr || data->nodeCount == 0) {
        return 0;
    }
    const SKdTreeData* d = data;
    // The tree never holds more points than nodes, so a larger capacity could
    // not be filled; clamping it keeps the distance block's size in range.
    capacity = std::min(capacity, d->nodeCount);
    auto* dist = static_cast<float*>(allocProcessBuffer(capacity * 4));
    if (dist == nullptr) {
        return 0;
    }
    float r2 = maxDistance * maxDistance;
    uint32_t kept = 0;

    auto offer = [&](int32_t id) {
        const uint32_t uid = static_cast<uint32_t>(id);
        // Id 37 is tested in word 1, bit 5.
        if (id < 0 || uid >= d->bitCount || !((d->enabledBits[uid / 32] >> (uid % 32)) & 1u)) {
            return;
        }
        const float* p = &d->positions[size_t(uid) * 3];
        const float ex = p[0] - query[0], ey = p[1] - query[1], ez = p[2] - query[2];
        const float d2 = ex * ex + ey * ey + ez * ez;
        // The filter runs last, so it sees only enabled points that would enter the list at that
        // moment. A point it accepts may still be pushed out by a closer one later.
        if (!(d2 < r2) || (filter != nullptr && !filter(id, userData, d2))) {
            return;
        }
        uint32_t at = kept;
        while (at > 0 && dist[at - 1] > d2) {
            --at;
        }
        // Shifts the farther entries up by one; in a full list the last one drops out. With
        // distances 1, 4, 9 and capacity 3, a new 2 gives 1, 2, 4.
        const uint32_t last = kept < capacity ? kept : capacity - 1;
        for (uint32_t i = last; i > at; --i) {
            dist[i] = dist[i - 1];
            outIds[i] = outIds[i - 1];
        }
        dist[at] = d2;
        outIds[at] = id;
        if (kept < capacity) {
            ++kept;
        }
        if (kept == capacity) {
            // Once the list is full, its worst distance becomes the search radius, which tightens
            // both this test and the pruning below.
            r2 = dist[capacity - 1];
        }
    };

    // Inner nodes passed on the way down; their depths strictly increase
    // from bottom to top, so the stack never holds more than the depth limit.
    uint32_t stack[kMaxDepth + 2];
    uint32_t top = 0;
    auto descend = [&](uint32_t node) {
        for (;;) {
            const SNode& nd = d->nodes[node];
            const uint32_t kind = nd.kindAndLink & 3u;
            if (kind == kLeaf) {
                if (nd.point >= 0) {
                    offer(nd.point);
                }
                return;
            }
            stack[top++] = node;
            const uint32_t child = node + (nd.kindAndLink >> 2);
            // Must match the partition in buildNode, where points equal to the split value go to
            // the lower child.
            node = query[kind] <= nd.split ? child : child + 1;
        }
    };
    descend(0);
    while (top > 0) {
        const uint32_t node = stack[--top];
        const SNode& nd = d->nodes[node];
        const uint32_t axis = nd.kindAndLink & 3u;
        const float gap = nd.split - query[axis];
        // The node's own point lies on the split plane and the far side beyond it, so both are at
        // least gap away and can be skipped together. With r2 = 4, a gap of 3 gives 9 and prunes.
        if (gap * gap > r2) {
            continue;
        }
        offer(nd.point);
        const uint32_t child = node + (nd.kindAndLink >> 2);
        // The near side was handled on the way down, so this takes the opposite child and pushes
        // its inner nodes for later unwinding.
        descend(query[axis] <= nd.split ? child + 1 : child);
    }
    releaseProcessBuffer(dist);
    return kept;
}

}  // namespace vertix::core
