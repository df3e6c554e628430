/*
 * Builds Bullet collision shapes from element descriptions, plain primitives, collision mesh
 * records or ready Bullet shapes, and answers material and triangle queries on them. Each builder
 * fills a new CPhysicsShape and points the top Bullet shape's user pointer back at it. Record data
 * passes ValidateRecord before BuildMesh gives Bullet raw pointers into it, and those pointers
 * stay in use for as long as the shape lives. Material and triangle queries read the arrays that
 * BuildMesh noted, so they need no lookup through Bullet. Teardown runs in the reverse direction:
 * Bullet shapes first, then the edge map and mesh interface they refer to.
 */
#include "physics_shape.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btMaterial.h>
#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexMaterialArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <type_traits>

#include "physics_shape_materials.h"
#include "vertix/logger.h"

// The material table is handed to Bullet as its own btMaterial entries:
// friction, restitution, then the material id in the first padding int.
// That layout is 16 bytes only with single-precision scalars.
static_assert(std::is_same_v<btScalar, float>, "the physics layer needs Bullet with float scalars");
static_assert(sizeof(btMaterial) == 16, "btMaterial is the 16-byte material table entry");

// Channels are cut to whole steps and packed by bit position: (1.0, 0.5, 0.0) gives r 255, g 127,
// b 0, so the key is 127 * 256 + 255 = 32767. A red of 2.0 gives 510, whose bit 8 is ORed into the
// lowest green bit. The shifts are done unsigned so that a large or negative channel never shifts
// a signed value.
int32_t PhysicsMaterialKey(float red, float green, float blue) {
    // The products are truncated toward zero; red keeps its upper bits.
    const int32_t r = int32_t(red * 255.0f);
    const int32_t g = int32_t(green * 255.0f);
    const int32_t b = int32_t(blue * 255.0f);
    return int32_t((uint32_t(b) << 16) | ((uint32_t(g) & 255u) << 8) | uint32_t(r));
}

namespace {

// These two type values decide the static_casts in DeleteShape and GetMeshShape, so they must
// match the classes BuildMesh creates.
constexpr int kScaledTriangleMesh = SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;  // 22
constexpr int kMultimaterialMesh = MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE;  // 26

// The rotation of a quaternion of any length; false (and nothing written)
// for a zero or non-finite one, which has no rotation to give.
bool BasisFromQuaternion(const vertix::core::quaternion& q, btMatrix3x3& basis) {
    // The negated comparison also catches NaN, which fails every comparison. The quaternion needs
    // no normalising, because setRotation divides by the squared length itself; that division is
    // why zero has to be refused first.
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) {
        return false;
    }
    basis.setRotation(btQuaternion(q.x, q.y, q.z, q.w));
    return true;
}

btCollisionShape* MakeElementShape(const ShapeElement& element) {
    switch (element.kind) {
        case ShapeElement::kBox:
            return new btBoxShape(btVector3(element.sizes[0], element.sizes[1], element.sizes[2]) *
                                  0.5f);
        case ShapeElement::kSphere:
            return new btSphereShape(element.sizes[0]);
        case ShapeElement::kCapsule:
            return new btCapsuleShapeZ(element.sizes[0], element.sizes[1]);
        case ShapeElement::kCylinder:
            return new btCylinderShapeZ(
                btVector3(element.sizes[0], element.sizes[0], element.sizes[1] * 0.5f));
        case ShapeElement::kConvexHull:
            // Bullet copies the points, so the description may go away afterwards. The empty test
            // keeps points[0] from being read when there is none.
            return new btConvexHullShape(element.points.empty() ? nullptr : &element.points[0].x,
                                         int(element.points.size()),
                                         int(sizeof(vertix::core::vector3df)));
        default:
            return nullptr;
    }
}

// Deletes a shape with everything below it. Neither a compound nor the scaled mesh wrapper deletes
// its children in Bullet, so they are freed here; a child must therefore have no other owner.
void DeleteShape(btCollisionShape* shape) {
    if (!shape) {
        return;
    }
    if (shape->isCompound()) {
        auto* compound = static_cast<btCompoundShape*>(shape);
        // Child 0 is taken until none is left, because a removal reorders the remaining children
        // and a running index would skip some. Each child is detached before it is deleted, so the
        // compound never holds a dead pointer.
        while (compound->getNumChildShapes() > 0) {
            btCollisionShape* child = compound->getChildShape(0);
            compound->removeChildShapeByIndex(0);
            DeleteShape(child);
        }
    } else if (shape->getShapeType() == kScaledTriangleMesh) {
        delete static_cast<btScaledBvhTriangleMeshShape*>(shape)->getChildShape();
    }
    delete shape;
}

bool Finite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// A collision record is outside data: every count, index and material byte
// is checked against the arrays before Bullet sees a pointer into them.
bool ValidateRecord(const CollisionMeshRecord& record) {
    const char* name = record.name.c_str();
    // The sign is tested first, since the count is converted to unsigned below and a negative one
    // would become huge.
    if (record.triangleCount <= 0) {
        vertix::logf(vertix::ELL_ERROR, "collision mesh %s: %d triangles, refused", name,
                     record.triangleCount);
        return false;
    }
    if (record.triangleCount > CPhysicsShape::kMaxTriangles) {
        vertix::logf(vertix::ELL_ERROR, "collision mesh %s: %d triangles, more than %d, refused",
                     name, record.triangleCount, CPhysicsShape::kMaxTriangles);
        return false;
    }
    const uint64_t triangles = uint64_t(record.triangleCount);
    // Only too few entries are refused. Longer arrays pass, and the surplus is neither checked nor
    // read. The product is formed in 64 bits.
    if (uint64_t(record.indices.size()) < triangles * 3) {
        vertix::logf(vertix::ELL_ERROR, "collision mesh %s: %zu indices for %d triangles, refused",
                     name, record.indices.size(), record.triangleCount);
        return false;
    }
    if (uint64_t(record.triangleMaterials.size()) < triangles) {
        vertix::logf(vertix::ELL_ERROR,
                     "collision mesh %s: %zu material bytes for %d triangles, refused", name,
                     record.triangleMaterials.size(), record.triangleCount);
        return false;
    }
    if (record.materialIds.empty() || record.materialIds.size() > CPhysicsShape::kMaxMaterials) {
        vertix::logf(vertix::ELL_ERROR, "collision mesh %s: %zu materials, refused", name,
                     record.materialIds.size());
        return false;
    }
    // Whole vertices only: 11 floats make 3 vertices and the last two floats are ignored. The
    // upper limit lets FromCollisionMesh narrow the count to int32.
    const uint64_t vertexCount = uint64_t(record.vertices.size()) / 3;
    if (vertexCount == 0 || vertexCount > uint64_t(INT32_MAX)) {
        vertix::logf(vertix::ELL_ERROR, "collision mesh %s: %llu vertices, refused", name,
                     (unsigned long long)vertexCount);
        return false;
    }
    if (!Finite(record.vertices.data(), size_t(vertexCount * 3))) {
        vertix::logf(vertix::ELL_ERROR,
                     "collision mesh %s: a vertex is not a finite number, refused", name);
        return false;
    }
    // GetTriangle later indexes the vertex array without a check of its own and relies on this
    // loop.
    for (uint64_t i = 0; i < triangles * 3; ++i) {
        const int32_t index = record.indices[i];
        if (index < 0 || uint64_t(index) >= vertexCount) {
            vertix::logf(vertix::ELL_ERROR,
                         "collision mesh %s: triangle %llu names vertex %d of %llu, refused", name,
                         (unsigned long long)(i / 3), index, (unsigned long long)vertexCount);
            return false;
        }
    }
    for (uint64_t i = 0; i < triangles; ++i) {
        if (record.triangleMaterials[i] >= record.materialIds.size()) {
            vertix::logf(vertix::ELL_ERROR,
                         "collision mesh %s: triangle %llu names material %u of %zu, refused", name,
                         (unsigned long long)i, unsigned(record.triangleMaterials[i]),
                         record.materialIds.size());
            return false;
        }
    }
    return true;
}

}  // namespace

btCollisionShape* BuildShapeFromDescription(const ShapeDescription& description) {
    std::vector<btCollisionShape*> shapes;
    // Runs parallel to shapes, so a skipped element does not shift the pairing. With kinds box,
    // unknown, sphere, made[1] is the third element, matching shapes[1].
    std::vector<const ShapeElement*> made;
    for (const ShapeElement& element : description.elements) {
        if (btCollisionShape* shape = MakeElementShape(element)) {
            shapes.push_back(shape);
            made.push_back(&element);
        }
    }
    if (shapes.empty()) {
        return nullptr;
    }
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    if (shapes.size() == 1) {
        const ShapeElement& element = *made[0];
        // A lone element within 0.01 units of the origin on each axis, and within 0.01 radians on
        // each Euler angle, is returned bare. Such a small offset is dropped: a sphere at x =
        // 0.005 ends up exactly at the origin.
        const bool placed = std::fabs(element.position.x) <= 0.01f &&
                            std::fabs(element.position.y) <= 0.01f &&
                            std::fabs(element.position.z) <= 0.01f;
        bool turned = false;
        if (BasisFromQuaternion(element.rotation, basis)) {
            btScalar yaw = 0, pitch = 0, roll = 0;
            basis.getEulerZYX(yaw, pitch, roll);
            turned = std::fabs(yaw) > 0.01f || std::fabs(pitch) > 0.01f || std::fabs(roll) > 0.01f;
        }
        if (placed && !turned) {
            return shapes[0];
        }
    }
    auto* compound = new btCompoundShape(true, int(shapes.size()));
    for (size_t i = 0; i < shapes.size(); ++i) {
        const ShapeElement& element = *made[i];
        btTransform transform;
        transform.setIdentity();
        // A failed call leaves basis as it was, holding the previous element's rotation, so it has
        // to be reset to identity here. The logged number counts the shapes built, not the
        // elements of the description.
        if (!BasisFromQuaternion(element.rotation, basis)) {
            vertix::logf(vertix::ELL_WARNING,
                         "shape element %zu: zero rotation quaternion, kept unrotated", i);
            basis.setIdentity();
        }
        transform.setBasis(basis);
        transform.setOrigin(btVector3(element.position.x, element.position.y, element.position.z));
        compound->addChildShape(transform, shapes[i]);
    }
    return compound;
}

// The mesh shape keeps plain pointers to the edge map and the mesh interface without owning them,
// so it is deleted before both. The material table and index vectors are members and go only after
// this body has run. The record is not owned and stays untouched.
CPhysicsShape::~CPhysicsShape() {
    DeleteShape(shape);
    delete triangleInfoMap;
    delete meshInterface;
}

std::unique_ptr<CPhysicsShape> CPhysicsShape::FromDescription(const ShapeDescription& description,
                                                              int32_t defaultMaterial) {
    std::unique_ptr<CPhysicsShape> result(new CPhysicsShape());
    result->shape = BuildShapeFromDescription(description);
    result->defaultMaterial = defaultMaterial;
    // With no usable element the object is still returned, but its GetShape() is null, so a caller
    // has to test that too. The back pointer stays valid when the unique_ptr is moved, because the
    // object itself does not move.
    if (result->shape) {
        result->shape->setUserPointer(result.get());
    }
    return result;
}

std::unique_ptr<CPhysicsShape> CPhysicsShape::FromPrimitive(int32_t kind, int32_t defaultMaterial,
                                                            float s1, float s2, float s3) {
    std::unique_ptr<CPhysicsShape> result(new CPhysicsShape());
    result->defaultMaterial = defaultMaterial;
    // Box sizes are full lengths, as in a description. The capsule takes its height from s3 and
    // ignores s2; the cylinder passes s1 and s2 as its x and y half extents and halves only s3.
    switch (kind) {
        case 0:
            result->shape = new btBoxShape(btVector3(s1, s2, s3) * 0.5f);
            break;
        case 1:
            result->shape = new btSphereShape(s1);
            break;
        case 2:
            result->shape = new btCapsuleShapeZ(s1, s3);
            break;
        case 3:
            result->shape = new btCylinderShapeZ(btVector3(s1, s2, s3 * 0.5f));
            break;
        default:
            break;
    }
    if (result->shape) {
        result->shape->setUserPointer(result.get());
    }
    return result;
}

// The destructor will also delete the children of a compound or of a scaled mesh passed in here.
// No mesh arrays are noted, so meshTriangleCount stays 0 and triangle queries on such a shape
// fail; SetPartMaterials can still give it materials by part.
std::unique_ptr<CPhysicsShape> CPhysicsShape::FromBulletShape(btCollisionShape* shape,
                                                              int32_t defaultMaterial) {
    std::unique_ptr<CPhysicsShape> result(new CPhysicsShape());
    result->shape = shape;
    result->defaultMaterial = defaultMaterial;
    if (shape) {
        shape->setUserPointer(result.get());
    }
    return result;
}

std::unique_ptr<CPhysicsShape> CPhysicsShape::FromCollisionMesh(
    const CollisionMeshRecord& record, const vertix::core::vector3df& scale) {
    if (!ValidateRecord(record)) {
        return nullptr;
    }
    std::unique_ptr<CPhysicsShape> result(new CPhysicsShape());
    result->defaultMaterial = -1;
    result->record = &record;
    result->materials = std::make_unique<CPhysicsShapeMaterials>();
    // Append is used instead of IndexOf because the triangle bytes are positions in the record's
    // list. For ids 5, 5, 7 a byte of 2 must reach 7; merging the duplicates would leave only two
    // entries and put 2 past the end.
    for (int32_t id : record.materialIds) {
        result->materials->Append(id);
    }
    result->triangleMaterials.assign(record.triangleMaterials.begin(),
                                     record.triangleMaterials.begin() + record.triangleCount);
    if (!result->BuildMesh(record.vertices.data(), int32_t(record.vertices.size() / 3),
                           record.indices.data(), record.triangleCount, scale, false)) {
        return nullptr;
    }
    return result;
}

// The materials table and triangleMaterials must be filled before the call and must not grow after
// it: the mesh interface keeps their data pointers, and a reallocation would leave Bullet reading
// freed memory. The same holds for the vertex and index arrays.
bool CPhysicsShape::BuildMesh(const float* vertexBase, int32_t vertexCount,
                              const int32_t* indexBase, int32_t triangleCount,
                              const vertix::core::vector3df& scale, bool alwaysWrap) {
    meshVertices = vertexBase;
    meshIndices = indexBase;
    meshVertexCount = vertexCount;
    meshTriangleCount = triangleCount;
    // Bullet takes writable pointers but only reads through them here.
    meshInterface = new btTriangleIndexVertexMaterialArray(
        triangleCount, const_cast<int32_t*>(indexBase), 3 * int(sizeof(int32_t)), vertexCount,
        const_cast<float*>(vertexBase), 3 * int(sizeof(float)), int(materials->table.size()),
        reinterpret_cast<unsigned char*>(materials->table.data()), int(sizeof(btMaterial)),
        triangleMaterials.data(), int(sizeof(int32_t)));
    // The last flag builds the bounding tree at once, in the constructor, so the vertices have to
    // be final by now.
    auto* mesh = new btMultimaterialTriangleMeshShape(meshInterface, true, true);
    if (alwaysWrap || scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f) {
        shape = new btScaledBvhTriangleMeshShape(mesh, btVector3(scale.x, scale.y, scale.z));
    } else {
        shape = mesh;
    }
    shape->setUserPointer(this);
    triangleInfoMap = new btTriangleInfoMap();
    // The edge data is made for the inner, unscaled mesh, which also stores the map's pointer. The
    // map therefore has to outlive the mesh.
    btGenerateInternalEdgeInfo(mesh, triangleInfoMap);
    return true;
}

const btMultimaterialTriangleMeshShape* CPhysicsShape::GetMeshShape() const {
    const btCollisionShape* top = shape;
    if (top && top->getShapeType() == kScaledTriangleMesh) {
        top = static_cast<const btScaledBvhTriangleMeshShape*>(top)->getChildShape();
    }
    if (top && top->getShapeType() == kMultimaterialMesh) {
        return static_cast<const btMultimaterialTriangleMeshShape*>(top);
    }
    return nullptr;
}

// Part materials win over triangle materials, and there the triangle index only has to be
// non-negative: with parts {4, 9}, a hit on (1, 300) gives 9. Otherwise the triangle's entry
// selects a table row, whose first padding int is the id. Whatever fails a range check falls back
// to the default, which is -1 for meshes made from a record or a static model.
int32_t CPhysicsShape::GetMaterialId(int32_t partId, int32_t triangleIndex) const {
    if (partId == -1 && triangleIndex == -1) {
        return defaultMaterial;
    }
    if (partId >= 0 && size_t(partId) < partMaterials.size() && triangleIndex >= 0) {
        return partMaterials[size_t(partId)];
    }
    // Our meshes have one part. The per-triangle index is read from our own
    // int32 array, bounded by the triangle count, never through Bullet's
    // lookup of a byte array as int32.
    if (!GetMeshShape() || partId != 0 || triangleIndex < 0 || triangleIndex >= meshTriangleCount) {
        return defaultMaterial;
    }
    const int32_t entry = triangleMaterials[size_t(triangleIndex)];
    if (entry < 0 || size_t(entry) >= materials->table.size()) {
        return defaultMaterial;
    }
    return materials->table[size_t(entry)].pad[0];
}

std::vector<int32_t> CPhysicsShape::GetMaterialIds() const {
    std::vector<int32_t> ids;
    if (materials) {
        for (const btMaterial& entry : materials->table) {
            ids.push_back(entry.pad[0]);
        }
    }
    return ids;
}

bool CPhysicsShape::GetTriangle(int32_t partId, int32_t triangleIndex, btVector3 corners[3]) const {
    if (!GetMeshShape() || partId != 0 || triangleIndex < 0 || triangleIndex >= meshTriangleCount) {
        return false;
    }
    btVector3 scale(1, 1, 1);
    if (shape->getShapeType() == kScaledTriangleMesh) {
        scale = static_cast<const btScaledBvhTriangleMeshShape*>(shape)->getLocalScaling();
    }
    for (int c = 0; c < 3; ++c) {
        // Triangle 2 uses indices 6, 7 and 8, and vertex 4 starts at float 12. Both mesh builders
        // have already checked these indices against the vertex count.
        const int32_t index = meshIndices[size_t(triangleIndex) * 3 + size_t(c)];
        const float* v = meshVertices + size_t(index) * 3;
        corners[c] = btVector3(v[0], v[1], v[2]) * scale;
    }
    return true;
}

bool CPhysicsShape::GetWorldTriangle(int32_t partId, int32_t triangleIndex,
                                     const btTransform& transform, btVector3 corners[3]) const {
    if (!GetTriangle(partId, triangleIndex, corners)) {
        return false;
    }
    // The corners already carry the wrapper's scale, so the transform adds only rotation and
    // position.
    for (int c = 0; c < 3; ++c) {
        corners[c] = transform * corners[c];
    }
    return true;
}
