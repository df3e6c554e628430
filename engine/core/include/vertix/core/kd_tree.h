// A three-dimensional k-d tree over identified points, built once and then
// asked for the points nearest to a position. Every inner node holds its
// split point, so a tree over n points has at most 2n − 1 nodes. The
// lightmap baker builds one over its sample points.
#pragma once

#include <cstdint>

namespace vertix::core {

// The input of a build.
class IKdTreePointSource {
public:
    virtual ~IKdTreePointSource() = default;
    virtual void getPoint(uint32_t index, int32_t& id, float& x, float& y, float& z) const = 0;
    virtual uint32_t getPointCount() const = 0;
};

struct SKdTreeData;

// Owns its tree data (none before the first build).
class CKdTree {
public:
    // One input record of buildFromArray: 16 bytes.
    struct SPoint {
        int32_t id;
        float x, y, z;
    };

    // Answers false to reject a point found by a search.
    using FilterFn = bool (*)(int32_t id, void* userData, float distanceSq);

    CKdTree() = default;
    CKdTree(const CKdTree&) = delete;
    CKdTree& operator=(const CKdTree&) = delete;
    virtual ~CKdTree();

    void buildFromArray(const SPoint* first, const SPoint* end);

    // Frees the previous data, then builds over the source's points; with no
    // points the tree stays empty. Ids index the tree's position table, so
    // points with negative ids cannot be stored and are left out.
    void build(const IKdTreePointSource& source);

    // Writes up to `capacity` ids of the points nearest to `query` (3 floats),
    // nearest first, closer than `maxDistance` and accepted by `filter` (may
    // be null); answers how many were written. Equal distances keep the order
    // in which the points were met.
    uint32_t findNearest(int32_t* outIds, uint32_t capacity, const float* query, FilterFn filter,
                         void* userData, float maxDistance) const;

    // For diagnostics and tests: nodes used, 0 without data.
    uint32_t getNodeCount() const;

private:
    void buildNode(uint32_t node, uint32_t first, uint32_t end, float* bounds, uint32_t depth);

    SKdTreeData* data = nullptr;
};

}  // namespace vertix::core
