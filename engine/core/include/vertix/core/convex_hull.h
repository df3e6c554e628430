// Convex hull of a set of 3D points (Quickhull), with its faces, edges and
// vertices and an inside test. Flat sets get a planar hull: the outline
// polygon in the points' plane, triangulated. The shadow-map code builds the
// hull of points taken from the camera's view volume and fits the light's
// projection to it.
#pragma once

#include <cstdint>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"

namespace vertix::core {

struct SConvexHullData;

// Owns its hull data; a new computation frees the previous one. The input
// points are borrowed: they must outlive the queries, since vertex numbers
// are indexes into the caller's array.
class CConvexHull {
public:
    struct SFace {
        uint32_t vertices[3];
        vector3df normal;  // unit length, pointing out of the hull
        float offset;      // normal · any point of the face
    };

    CConvexHull() = default;
    CConvexHull(const CConvexHull&) = delete;
    CConvexHull& operator=(const CConvexHull&) = delete;
    virtual ~CConvexHull();

    // Answers true when a hull was built. `faceLimit` bounds how many faces are
    // processed (−1: no limit). Fewer than 3 points, coincident or collinear
    // points, points with non-finite coordinates and sets of more than 65536
    // points give false.
    bool compute(const vector3df* first, const vector3df* end, int faceLimit);

    uint32_t getFaceCount() const;
    // False when the index is out of range.
    bool getFace(uint32_t index, SFace& out) const;

    // Edges in ascending order of their key (larger << 16 | smaller).
    uint32_t getEdgeCount() const;
    bool getEdge(uint32_t index, uint32_t& a, uint32_t& b) const;

    // Distinct vertex numbers used by the faces, ascending.
    uint32_t getVertexCount() const;
    uint32_t getVertex(uint32_t index) const;

    // False for a flat hull; otherwise true when the point lies on the inner
    // side of every face (true when there are no faces).
    bool containsPoint(const vector3df& point) const;

    bool isPlanar() const;

private:
    void release();

    SConvexHullData* data = nullptr;
};

struct SConvexHull2DData;

// The planar variant: the convex outline of points that lie in one plane,
// as a loop of edges. CConvexHull uses it for flat sets.
class CConvexHull2D {
public:
    CConvexHull2D() = default;
    CConvexHull2D(const CConvexHull2D&) = delete;
    CConvexHull2D& operator=(const CConvexHull2D&) = delete;
    virtual ~CConvexHull2D();

    // Points are taken as lying in the plane with unit normal `normal`.
    // Answers false when they do not span an area.
    bool compute(const vector3df* points, uint32_t count, const vector3df& normal);

    // The outline in loop order: edge i runs from getLoopVertex(i) to
    // getLoopVertex(i + 1), the last edge back to the first vertex.
    uint32_t getLoopSize() const;
    uint32_t getLoopVertex(uint32_t index) const;

private:
    SConvexHull2DData* data = nullptr;
};

// Merges points that lie within a tolerance of each other, over a 16 × 16 × 16
// grid of cells; points close together but in neighbouring cells stay apart.
class CPointWelder {
public:
    // `uniqueToInput` receives, for each distinct point, the input index that
    // introduced it; `inputToUnique` (count entries) the distinct number of
    // every input point. Both arrays need room for `count` entries. `bounds`
    // may be null (the points' own box is used). Answers the distinct count.
    uint32_t weld(uint32_t* uniqueToInput, uint32_t* inputToUnique, const vector3df* points,
                  uint32_t count, const aabbox3df* bounds, float tolerance);

private:
    uint32_t cellCount[4096];
    uint32_t cellStart[4096];
};

}  // namespace vertix::core
