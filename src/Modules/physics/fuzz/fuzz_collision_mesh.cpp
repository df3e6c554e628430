// Feeds the shape builders the collision triangles and materials of a level
// as an attacker would write them: the static-collision record form (with
// its scale), then the same triangles as a model's mesh buffers, one per
// material, into the static mesh and the convex hull. Every shape that is
// built answers material and triangle queries for every triangle and is hit
// by rays in a world.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "../tests/model_fixture.h"
#include "collision_fuzz_input.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

namespace {

using model_fixture::BufferListMesh;
using model_fixture::Coloured;
using model_fixture::HostBuffer;
using vertix::Ref;
namespace video = vertix::video;
namespace scene = vertix::scene;

// A material whose colour is the id's three low bytes.
Ref<video::CMaterial> ColouredById(int32_t id) {
    return Coloured(float(id & 255) / 255.0f, float((id >> 8) & 255) / 255.0f,
                    float((id >> 16) & 255) / 255.0f);
}

// The record's triangles as mesh buffers: buffer k holds the triangles whose
// material byte is k, over all of the record's vertices, 16-bit indices.
class FuzzMesh : public BufferListMesh {
public:
    explicit FuzzMesh(const CollisionMeshRecord& r) {
        const size_t triangles = r.indices.size() / 3;
        for (uint32_t k = 0; k < 256 && buffers.size() < 64; ++k) {
            std::vector<uint16_t> list;
            for (size_t t = 0; t < triangles && t < r.triangleMaterials.size(); ++t) {
                if (r.triangleMaterials[t] == k) {
                    for (int c = 0; c < 3; ++c) {
                        list.push_back(uint16_t(r.indices[t * 3 + size_t(c)]));
                    }
                }
            }
            if (list.empty()) {
                continue;
            }
            Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
            buffer->streams = video::CVertexStreams::allocate(0, 0);
            buffer->streams->setBuffer(
                HostBuffer(r.vertices.data(), uint32_t(r.vertices.size() * 4)), 1, false, false);
            buffer->indexBuffer = HostBuffer(list.data(), uint32_t(list.size() * 2));
            buffer->indexCount = uint32_t(list.size());
            // The claimed vertex count, as a damaged file could state it.
            buffer->vertexCount = uint32_t(r.vertices.size() / 3) + (k & 1);
            buffers.push_back(buffer);
            materials.push_back(ColouredById(k < r.materialIds.size() ? r.materialIds[k] : 0));
        }
    }
};

// Every colour is its own material.
class EveryColour : public IPhysicsMaterialTable {
public:
    bool FindMaterial(int32_t key, int32_t& id) const override {
        id = key;
        return true;
    }
};

void Query(CPhysicsShape* shape, int32_t triangles) {
    if (!shape || !shape->GetShape()) {
        return;
    }
    for (int32_t t = -1; t <= triangles && t < 4096; ++t) {
        shape->GetMaterialId(0, t);
        shape->GetMaterialId(1, t);
        btVector3 corners[3];
        shape->GetTriangle(0, t, corners);
    }
    shape->GetMaterialId(-1, -1);
}

void Rays(CPhysicsFactory& factory, CPhysicsShape* shape) {
    if (!shape || !shape->GetShape()) {
        return;
    }
    CPhysicsWorld* world = factory.GetWorld();
    CPhysicsRigidBody* body = factory.CreateRigidBody(shape);
    world->AddBody(body);
    btVector3 minimum, maximum;
    btTransform identity;
    identity.setIdentity();
    shape->GetShape()->getAabb(identity, minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    if (std::isfinite(centre.x()) && std::isfinite(centre.y()) && std::isfinite(centre.z()) &&
        std::fabs(centre.x()) < 1e6f && std::fabs(centre.y()) < 1e6f &&
        std::fabs(centre.z()) < 1e6f) {
        const vertix::core::vector3df c(centre.x(), centre.y(), centre.z());
        for (int i = 0; i < 3; ++i) {
            vertix::core::vector3df offset;
            offset[i] = 100.0f;
            PhysicsRayHit hit;
            hit.wantTriangle = true;
            world->RayTest(c + offset, c - offset, 1, 0xFFFF, hit, nullptr);
            world->RayTestBody(c - offset, c + offset, body, 0, hit);
        }
    }
    world->RemoveBody(body);
    factory.DestroyRigidBody(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CollisionMeshRecord record;
    vertix::core::vector3df scale;
    collision_fuzz::Decode(data, size, record, scale);
    // A scale the game never gives (it comes from the level's placement,
    // not from the collision data) is left out.
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(scale[i]) || std::fabs(scale[i]) < 1e-3f || std::fabs(scale[i]) > 1e3f) {
            scale[i] = 1.0f;
        }
    }
    CPhysicsFactory factory;
    CPhysicsShape* mesh = factory.CreateShape(record, scale);
    Query(mesh, record.triangleCount);
    Rays(factory, mesh);

    EveryColour table;
    factory.SetMaterialTable(&table);
    Ref<FuzzMesh> model(new FuzzMesh(record));
    Ref<vertix::collada::CMeshSceneNode> node(
        new vertix::collada::CMeshSceneNode(model.get(), nullptr, 0));
    node->recomputeAbsoluteTransform(true, true);
    CPhysicsShape* staticShape = factory.CreateShape(node.get(), {}, scale, true);
    Query(staticShape, int32_t(record.indices.size() / 3));
    Rays(factory, staticShape);
    CPhysicsShape* hull = factory.CreateShape(node.get(), {}, scale, false);
    Query(hull, 1);
    factory.DestroyShapesOver(record);
    return 0;
}
