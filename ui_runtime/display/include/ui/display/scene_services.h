// What the movie runtime asks of the 3D scene when a movie is shown on a
// quad in the world: the transformation of the scene node that places the
// quad and a picking ray through a screen point. The engine implements
// both; the runtime never sees the scene graph itself.
#pragma once

#include <cstdint>

#include "ui/script/records.h"

namespace swf {

// The scene node a movie surface hangs on.
class ISceneNode {
public:
    virtual ~ISceneNode() = default;
    // The node's world matrix: 16 floats, row-vector convention, the
    // translation in the last row (elements 12, 13, 14).
    virtual const float* getAbsoluteTransformation() = 0;
};

// The scene's picking: the segment under a screen pixel, from the near
// plane to the far one.
class ScenePickingService {
public:
    virtual ~ScenePickingService() = default;
    // False when the scene cannot pick now (no camera).
    virtual bool getPickingRay(int32_t x, int32_t y, Vector3& start, Vector3& end) = 0;
};

// A movie shown on a quad of the scene: attached to a character's transform
// record, used to map the screen pointer into the movie. Owned by whoever
// placed the movie in the scene; the node, the picking service and the
// vertex array must outlive the attachment.
struct Surface3D {
    ISceneNode* node = nullptr;
    ScenePickingService* picking = nullptr;
    // The quad's two triangles in node space.
    Triangle3 triangles[2];
    // The node's vertex positions and the corners that give the movie's
    // origin, its x axis end (U) and its y axis end (V).
    const Vector3* vertices = nullptr;
    int32_t vertexCount = 0;
    uint16_t originCorner = 0, uCorner = 1, vCorner = 2;
    // The last mapping: the pointer and node transformation it was made
    // for, and its answer in movie pixels.
    uint8_t hasLast = 0;
    float lastPointer[2] = {0, 0};
    float lastTransform[16] = {};
    Point lastMapped;
};

// A point through a world matrix of the row-vector convention.
Vector3 transformByNode(const float* m, const Vector3& p);

}  // namespace swf
