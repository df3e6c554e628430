// Collision shapes of the physics layer. A CPhysicsShape holds one Bullet
// shape together with everything that shape reads while it lives (the mesh
// arrays, the per-triangle material indices, the mesh interface and the
// inner-edge map), and answers which physics material a hit on it touched.
// The physics factory builds and owns every shape; bodies only refer to one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

class btCollisionShape;
class btTriangleIndexVertexMaterialArray;
struct btTriangleInfoMap;
class btVector3;
class btTransform;
class CPhysicsShapeMaterials;

namespace vertix::scene {
class ISceneNode;
}

// The 24-bit key of a material colour (each channel in 0..1): blue in bits 16
// to 23, green in 8 to 15, red below. Red is not masked: a red above 1 spills
// into the green bits, as the material files expect.
int32_t PhysicsMaterialKey(float red, float green, float blue);

// One element of a shape description.
struct ShapeElement {
    enum Kind : int32_t { kBox = 0, kSphere = 1, kCapsule = 2, kCylinder = 3, kConvexHull = 4 };
    int32_t kind = kBox;
    vertix::core::vector3df position;
    vertix::core::quaternion rotation;
    // Box: full sizes along x, y, z. Sphere: radius. Capsule, cylinder: radius, height.
    float sizes[3] = {0.0f, 0.0f, 0.0f};
    // Convex hull: its points.
    std::vector<vertix::core::vector3df> points;
};

struct ShapeDescription {
    std::vector<ShapeElement> elements;
};

// A static-collision mesh as the level's collision file gives it. A shape
// built over it keeps pointers into its vertex and index arrays, so the
// record outlives every shape built over it (CPhysicsFactory::DestroyShapesOver).
struct CollisionMeshRecord {
    std::string name;  // for messages only
    int32_t triangleCount = 0;
    std::vector<float> vertices;             // three per vertex
    std::vector<int32_t> indices;            // three per triangle
    std::vector<int32_t> materialIds;        // the record's material list
    std::vector<uint8_t> triangleMaterials;  // per triangle: index into materialIds
};

// The world's table from colour key to material id (the physics-materials
// file); a colour that is not in it gives material 0.
class IPhysicsMaterialTable {
public:
    virtual ~IPhysicsMaterialTable() = default;
    // False when the key has no entry.
    virtual bool FindMaterial(int32_t key, int32_t& materialId) const = 0;
};

class CPhysicsShape {
public:
    // A mesh's material index is one byte per triangle in the files, so one
    // mesh holds at most this many distinct materials.
    static constexpr size_t kMaxMaterials = 256;
    // The quantized tree keeps a triangle index in 21 bits.
    static constexpr int32_t kMaxTriangles = 1 << 21;

    virtual ~CPhysicsShape();
    CPhysicsShape(const CPhysicsShape&) = delete;
    CPhysicsShape& operator=(const CPhysicsShape&) = delete;

    // The five ways of building. A shape that cannot be built is null (the
    // mesh forms log why).
    static std::unique_ptr<CPhysicsShape> FromDescription(const ShapeDescription& description,
                                                          int32_t defaultMaterial);
    static std::unique_ptr<CPhysicsShape> FromCollisionMesh(const CollisionMeshRecord& record,
                                                            const vertix::core::vector3df& scale);
    // Kinds 0 to 3; any other kind gives a shape without a Bullet shape.
    static std::unique_ptr<CPhysicsShape> FromPrimitive(int32_t kind, int32_t defaultMaterial,
                                                        float s1, float s2, float s3);
    static std::unique_ptr<CPhysicsShape> FromSceneNode(vertix::scene::ISceneNode* root,
                                                        const vertix::core::matrix4& reference,
                                                        const vertix::core::vector3df& scale,
                                                        bool isStatic,
                                                        const IPhysicsMaterialTable* table);
    // Takes ownership of a ready Bullet shape.
    static std::unique_ptr<CPhysicsShape> FromBulletShape(btCollisionShape* shape,
                                                          int32_t defaultMaterial);

    // The material of a hit on (part, triangle); (-1, -1) and every hit on a
    // shape without triangle materials give the default material.
    virtual int32_t GetMaterialId(int32_t partId, int32_t triangleIndex) const;

    btCollisionShape* GetShape() const { return shape; }
    int32_t GetDefaultMaterial() const { return defaultMaterial; }
    void SetDefaultMaterial(int32_t material) { defaultMaterial = material; }
    // The record a mesh shape points into, or null.
    const CollisionMeshRecord* GetRecord() const { return record; }
    // The distinct material ids of a mesh, in table order.
    std::vector<int32_t> GetMaterialIds() const;
    // One material per sub-part for a mesh whose parts are each of one
    // material (the static collision's ground and walls): a hit on a part
    // listed here answers its id.
    void SetPartMaterials(std::vector<int32_t> ids) { partMaterials = std::move(ids); }

    // A mesh triangle's corners in the shape's own space, the scaled
    // wrapper's scale applied; false when the shape has no such triangle.
    bool GetTriangle(int32_t partId, int32_t triangleIndex, btVector3 corners[3]) const;
    // The same in world space, for a shape placed at `transform`.
    bool GetWorldTriangle(int32_t partId, int32_t triangleIndex, const btTransform& transform,
                          btVector3 corners[3]) const;

private:
    CPhysicsShape() = default;
    // Builds the mesh shape over the arrays now held (way 2 points into the
    // record, way 4 into the shape's own vectors).
    bool BuildMesh(const float* vertexBase, int32_t vertexCount, const int32_t* indexBase,
                   int32_t triangleCount, const vertix::core::vector3df& scale, bool alwaysWrap);
    void CollectMeshTriangles(vertix::scene::ISceneNode* node, const vertix::core::matrix4& toShape,
                              const IPhysicsMaterialTable* table, bool& ok);
    void CollectHullPoints(vertix::scene::ISceneNode* node, const vertix::core::matrix4& toShape,
                           const IPhysicsMaterialTable* table);
    // The mesh shape inside the top shape (type 26), or null.
    const class btMultimaterialTriangleMeshShape* GetMeshShape() const;

    btCollisionShape* shape = nullptr;
    std::unique_ptr<CPhysicsShapeMaterials> materials;
    btTriangleIndexVertexMaterialArray* meshInterface = nullptr;
    btTriangleInfoMap* triangleInfoMap = nullptr;
    std::vector<int32_t> indices;
    std::vector<float> vertices;
    // One per triangle, widened from the files' byte so that Bullet's own
    // lookup, which reads an int32 per triangle, never reads past the array.
    std::vector<int32_t> triangleMaterials;
    int32_t defaultMaterial = 0;
    std::vector<int32_t> partMaterials;
    const CollisionMeshRecord* record = nullptr;
    // Mesh arrays as Bullet reads them (the record's or the vectors above).
    const float* meshVertices = nullptr;
    const int32_t* meshIndices = nullptr;
    int32_t meshVertexCount = 0;
    int32_t meshTriangleCount = 0;
};

// Builds the Bullet shape of a description: one primitive at the origin
// without rotation is itself, anything else a compound; null when empty.
btCollisionShape* BuildShapeFromDescription(const ShapeDescription& description);
