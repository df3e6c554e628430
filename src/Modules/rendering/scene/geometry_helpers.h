// Geometry shared by objects, the HUD, the camera, physics and rendering:
// facing frames, HUD marker projection, 2D angles, 4x4 products, box
// transforms, ray-triangle tests and triangle counts. Matrices are sixteen
// floats with the translation in elements 12..14 (the engine's layout);
// boxes are min x, y, z then max x, y, z; z is up.
#pragma once

#include <cstdint>
#include <vector>

namespace vertix::scene {
class ISceneNode;
class ICameraSceneNode;
}  // namespace vertix::scene

// Normalises forward and up, makes right = forward x up and up = right x
// forward, nudging a parallel up first so that the frame stays defined.
void OrthonormalizeFacing(float forward[3], float up[3], float right[3]);

// What WorldToScreen projects with: the camera's matrices and the viewport.
struct SScreenView {
    float projection[16];
    float view[16];
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
// The camera's matrices over a width x height viewport at the origin.
SScreenView MakeScreenView(vertix::scene::ICameraSceneNode* camera, int32_t width, int32_t height);

struct SScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// Edge codes written when the point is clamped to the margins.
enum EScreenEdge : int32_t { kEdgeBottom = 0, kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 3 };

// The point's pixel position; a point off screen or behind the camera is
// pulled along the line from the centre onto the margin rectangle (`marginX`
// from the sides, `marginY` from top and bottom) and `edge` says which side.
SScreenPoint WorldToScreen(const SScreenView& view, const float point[3], int32_t& edge,
                           int32_t marginX, int32_t marginY);

struct SAngles2D {
    float smaller;
    float counterClockwise;
    float clockwise;
};
// Normalises both (x, y) directions in place; angles in radians.
SAngles2D AngleBetween2D(float a[2], float b[2]);

// out = the transform that applies B first, then A. `out` may alias either.
void MultiplyMatrix4(float out[16], const float a[16], const float b[16]);

// Möller-Trumbore with a small tolerance on the edges; t may be negative.
bool IntersectRayTriangle(const float triangle[9], const float origin[3], const float direction[3],
                          float& u, float& v, float& t, float epsilon);
// The same test with the corners apart, for callers whose points are not
// laid out as one array of nine.
bool IntersectRayTriangle(const float a[3], const float b[3], const float c[3],
                          const float origin[3], const float direction[3], float& u, float& v,
                          float& t, float epsilon);

// Triangles drawn by the mesh nodes of the subtree.
uint32_t CountSubtreeTriangles(const vertix::scene::ISceneNode* node);

// A list of collision shape definitions (the records of a shape file); the
// accessors do not check the index.
template <typename T>
struct ShapeDefList {
    std::vector<T> items;
    uint32_t GetCount() const { return static_cast<uint32_t>(items.size()); }
    const T& GetAt(uint32_t index) const { return items[index]; }
};
