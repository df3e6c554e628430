// Shapes built from a model's scene-node tree.
#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "model_fixture.h"
#include "physics_shape.h"
#include "physics_test_support.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

namespace {

using namespace model_fixture;
using vertix::Ref;
using vertix::core::vector3df;
namespace video = vertix::video;
namespace scene = vertix::scene;

// Material table backed by a map. A key it lacks returns false and leaves id untouched; the shape
// then falls back to material 0, as the tests below expect.
class KeyTable : public IPhysicsMaterialTable {
public:
    bool FindMaterial(int32_t key, int32_t& id) const override {
        auto it = ids.find(key);
        if (it == ids.end()) {
            return false;
        }
        id = it->second;
        return true;
    }
    std::map<int32_t, int32_t> ids;
};

// Builds a two-node model with one triangle per buffer, so triangle numbers follow buffer order:
// the root's red and green are 0 and 1, the child's red and blue are 2 and 3. Blue has no entry in
// the table unless a test adds one before building its shape.
class ModelShape : public ::testing::Test {
protected:
    ModelShape() {
        table.ids[PhysicsMaterialKey(1, 0, 0)] = 5;
        table.ids[PhysicsMaterialKey(0, 1, 0)] = 6;
        // The root shows two buffers: red, then green over vertices of its own.
        root = Node({Triangle(0, 0, 1, 0, 0), Triangle(10, 1, 0, 1, 0)});
        // A child 100 along x: red again, then a colour the table lacks.
        child = Node({Triangle(0, 2, 1, 0, 0), Triangle(0, 3, 0, 0, 1)}, {100, 0, 0});
        root->addChild(child.get());
        // Has to come after addChild: the shape is built from the nodes' absolute transforms, and
        // the child's 100 along x must already be in them.
        root->recomputeAbsoluteTransform(true, true);
    }

    KeyTable table;
    Ref<vertix::collada::CMeshSceneNode> root;
    Ref<vertix::collada::CMeshSceneNode> child;
};

TEST_F(ModelShape, AStaticMeshIsAlwaysWrappedWithOneEntryPerColour) {
    std::unique_ptr<CPhysicsShape> shape =
        CPhysicsShape::FromSceneNode(root.get(), {}, {1, 1, 1}, true, &table);
    ASSERT_TRUE(shape && shape->GetShape());
    // The scaling wrapper is there even at scale 1, so code that wants the triangle mesh itself
    // has to go through getChildShape.
    ASSERT_EQ(shape->GetShape()->getShapeType(), SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<btScaledBvhTriangleMeshShape*>(shape->GetShape())
                  ->getChildShape()
                  ->getShapeType(),
              MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE);
    EXPECT_EQ(shape->GetShape()->getUserPointer(), shape.get());
    // One entry per colour in order of first use: red gives 5, green 6 and the unknown blue 0. The
    // child's red shares the first entry, which is why triangle 2 reads 5 again below.
    EXPECT_EQ(shape->GetMaterialIds(), (std::vector<int32_t>{5, 6, 0}));
    const int32_t expected[] = {5, 6, 5, 0};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(shape->GetMaterialId(0, t), expected[t]) << t;
    }
    // A mesh has no single material, so a query that names no triangle returns -1. A hull answers
    // the same query with a material.
    EXPECT_EQ(shape->GetMaterialId(-1, -1), -1);

    // The second buffer's triangle is made of its own vertices; the child's
    // are placed by its node.
    btVector3 corners[3];
    ASSERT_TRUE(shape->GetTriangle(0, 1, corners));
    EXPECT_EQ(corners[0], btVector3(10, 0, 1));
    EXPECT_EQ(corners[1], btVector3(11, 0, 1));
    ASSERT_TRUE(shape->GetTriangle(0, 3, corners));
    EXPECT_EQ(corners[2], btVector3(100, 1, 3));
}

TEST_F(ModelShape, TheReferenceTransformationAndTheScaleApply) {
    vertix::core::matrix4 reference;
    reference[12] = 100;  // the model's own place: its child lands at 0
    std::unique_ptr<CPhysicsShape> shape =
        CPhysicsShape::FromSceneNode(root.get(), reference, {2, 2, 2}, true, &table);
    btVector3 corners[3];
    ASSERT_TRUE(shape->GetTriangle(0, 2, corners));
    // The child's second corner stands at (101, 0, 2). Taking off the reference gives (1, 0, 2),
    // and the scale then doubles it to (2, 0, 4).
    EXPECT_EQ(corners[1], btVector3(2, 0, 4));
    // Without a table every colour is material 0.
    std::unique_ptr<CPhysicsShape> plain =
        CPhysicsShape::FromSceneNode(root.get(), {}, {1, 1, 1}, true, nullptr);
    EXPECT_EQ(plain->GetMaterialIds(), (std::vector<int32_t>{0}));
}

TEST_F(ModelShape, AHullReportsTheLastBuffersMaterialForEveryHit) {
    // Gives blue, the colour of the last buffer, a material of its own, so that 8 can be told
    // apart from the fallback 0.
    table.ids[PhysicsMaterialKey(0, 0, 1)] = 8;
    std::unique_ptr<CPhysicsShape> shape =
        CPhysicsShape::FromSceneNode(root.get(), {}, {1, 1, 2}, false, &table);
    ASSERT_EQ(shape->GetShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    auto* hull = static_cast<btConvexHullShape*>(shape->GetShape());
    // Four triangles of three corners each: corners are added as they come, without merging.
    EXPECT_EQ(hull->getNumPoints(), 12);
    // The last corner (100, 1, 3) with z doubled. Bullet's unscaled points already contain the
    // scale, so it is applied to the points themselves and not left to the hull's local scaling.
    EXPECT_EQ(hull->getUnscaledPoints()[11], btVector3(100, 1, 6));
    EXPECT_EQ(shape->GetMaterialId(-1, -1), 8);
    // A hull has no triangles to tell apart, so the arguments make no difference.
    EXPECT_EQ(shape->GetMaterialId(0, 0), 8);
}

// Scene files may store positions as 16-bit integers with a scale and an
// offset (the fixed-function driver keeps them so): the shape is built from
// the dequantised points.
TEST(ModelShapeQuantised, ShortPositionsAreDequantised) {
    const int16_t positions[9] = {0, 0, 10, 100, 0, 10, 0, 100, 10};
    const uint16_t indices[3] = {0, 1, 2};
    Ref<TestMesh> mesh(new TestMesh({}));
    Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
    buffer->streams = video::CVertexStreams::allocate(0, 0);
    buffer->streams->setBuffer(HostBuffer(positions, sizeof positions), 1, false, false);
    video::SVertexStream& stream = buffer->streams->getStream(0);
    stream.type = video::EVVT_SHORT;
    // Three 16-bit coordinates of two bytes each, tightly packed.
    stream.stride = 6;
    // The flag marks the positions as quantised, and the other stream flags are kept. Without it
    // the raw integers would count as the coordinates.
    buffer->streams->setFlags(buffer->streams->getFlags() |
                              video::CVertexStreams::kQuantizedPosition);
    // Three scales followed by three offsets, one per axis.
    const float record[6] = {0.5f, 0.25f, 2.0f, 1.0f, -1.0f, 3.0f};
    std::memcpy(buffer->streams->getDequantization(), record, sizeof record);
    buffer->indexBuffer = HostBuffer(indices, sizeof indices);
    buffer->indexCount = 3;
    buffer->vertexCount = 3;
    mesh->buffers.push_back(buffer);
    mesh->materials.push_back(Coloured(1, 0, 0));
    Ref<vertix::collada::CMeshSceneNode> node(
        new vertix::collada::CMeshSceneNode(mesh.get(), nullptr, 0, {}));
    node->recomputeAbsoluteTransform(true, true);
    std::unique_ptr<CPhysicsShape> shape =
        CPhysicsShape::FromSceneNode(node.get(), {}, {1, 1, 1}, true, nullptr);
    ASSERT_TRUE(shape && shape->GetShape());
    btVector3 corners[3];
    ASSERT_TRUE(shape->GetTriangle(0, 0, corners));
    // Each coordinate is raw value times scale plus offset: z is 10 * 2 + 3 = 23, x of the second
    // corner is 100 * 0.5 + 1 = 51, and y of the third is 100 * 0.25 - 1 = 24.
    EXPECT_EQ(corners[0], btVector3(1, -1, 23));
    EXPECT_EQ(corners[1], btVector3(51, -1, 23));
    EXPECT_EQ(corners[2], btVector3(1, 24, 23));
}

TEST(ModelShapeRefusals, MoreThan256ColoursOrABadIndexAreRefused) {
    KeyTable table;
    std::vector<BufferSource> many;
    // 257 buffers of different colours, with ids from 1000 to 1256, are one more than a shape
    // accepts.
    for (int i = 0; i < 257; ++i) {
        many.push_back(Triangle(float(i), 0, float(i) / 255.0f, float(i % 7) / 7.0f, 0));
        table.ids[PhysicsMaterialKey(float(i) / 255.0f, float(i % 7) / 7.0f, 0)] = 1000 + i;
    }
    {
        // The block ends this log before the one further down is opened, so each sees only its own
        // messages.
        physics_test::ScopedLog log;
        Ref<vertix::collada::CMeshSceneNode> node = Node(many);
        EXPECT_EQ(CPhysicsShape::FromSceneNode(node.get(), {}, {1, 1, 1}, true, &table), nullptr);
        EXPECT_TRUE(log->saw("more than 256 materials")) << log->all();
    }
    // Leaves exactly 256 colours, the largest number still accepted. The last triangle, 255, must
    // then report 1000 + 255 = 1255.
    many.pop_back();
    Ref<vertix::collada::CMeshSceneNode> node = Node(many);
    std::unique_ptr<CPhysicsShape> shape =
        CPhysicsShape::FromSceneNode(node.get(), {}, {1, 1, 1}, true, &table);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetMaterialId(0, 255), 1255);

    physics_test::ScopedLog log;
    BufferSource nan = Triangle(0, 0, 1, 0, 0);
    // With three floats per position, index 4 is the y of the second vertex.
    nan.positions[4] = std::nanf("");
    Ref<vertix::collada::CMeshSceneNode> strange = Node({nan});
    EXPECT_EQ(CPhysicsShape::FromSceneNode(strange.get(), {}, {1, 1, 1}, true, &table), nullptr);
    EXPECT_TRUE(log->saw("not a finite point")) << log->all();
    // The hull leaves such a corner out.
    std::unique_ptr<CPhysicsShape> hull =
        CPhysicsShape::FromSceneNode(strange.get(), {}, {1, 1, 1}, false, &table);
    // Three corners less the one that is not finite. The static mesh refuses the whole model for
    // the same corner, since a triangle cannot lose one.
    EXPECT_EQ(static_cast<btConvexHullShape*>(hull->GetShape())->getNumPoints(), 2);

    BufferSource bad = Triangle(0, 0, 1, 0, 0);
    // The triangle has vertices 0 to 2, so 3 is the first index out of range and tests the exact
    // bound.
    bad.indices[2] = 3;
    Ref<vertix::collada::CMeshSceneNode> broken = Node({bad});
    EXPECT_EQ(CPhysicsShape::FromSceneNode(broken.get(), {}, {1, 1, 1}, true, &table), nullptr);
    EXPECT_TRUE(log->saw("past its vertices")) << log->all();
}

}  // namespace
