/*
 * Checks how CPhysicsShape turns its inputs (an element description, a primitive kind with three
 * sizes, or a collision mesh record) into Bullet shapes. Each test builds a shape through a static
 * maker or CPhysicsFactory, then casts the raw Bullet shape to the expected type and reads back
 * sizes, placement and materials. The type is asserted before the cast where a builder can choose
 * between a bare and a wrapped shape. Mesh tests start from the two-triangle square of the test
 * support header, whose material bytes index a table of ids. Refusals are observed through a null
 * shape and the text caught by a scoped logger.
 */
#include "physics_shape.h"

#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>

#include "physics_factory.h"
#include "physics_test_support.h"

using physics_test::FlatSquare;
using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// Each channel is scaled by 255 and truncated, then placed with red lowest, green 8 bits up and
// blue 16 bits up. Red at 2.0 gives 510, or 0x1FE, whose top bit lands in green's byte; green at
// 2.0 gives the same 0x1FE but is cut to 0xFE before the shift.
TEST(PhysicsMaterialKey, PacksChannelsWithRedUnmasked) {
    struct Case {
        float r, g, b;
        int32_t key;
    } cases[] = {
        {1, 0, 0, 0x0000FF},  {0, 1, 0, 0x00FF00},
        {0, 0, 1, 0xFF0000},  {0.5f, 0.5f, 0.5f, 0x7F7F7F},  // 127.5 truncated
        {2.0f, 0, 0, 510},                                   // red spills into green's bits
        {0, 2.0f, 0, 0xFE00},                                // green is masked to a byte
        {0.999f, 0, 0, 254},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhysicsMaterialKey(c.r, c.g, c.b), c.key) << c.r << " " << c.g << " " << c.b;
    }
}

// Sizes are full edge lengths, so {2, 4, 6} becomes half extents 1, 2, 3. An omitted rotation is
// the quaternion's default value, which the tests expect to count as no rotation, unlike the
// explicit {0, 0, 0, 0} used further down.
ShapeElement Box(vector3df size, vector3df at = {}, quaternion rotation = {}) {
    ShapeElement e;
    e.kind = ShapeElement::kBox;
    e.sizes[0] = size.x;
    e.sizes[1] = size.y;
    e.sizes[2] = size.z;
    e.position = at;
    e.rotation = rotation;
    return e;
}

quaternion AboutZ(float angle) {
    return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

// A single element stays a bare shape when its offset and turn are negligible, which spares a
// compound around it. The cases bracket the tolerance between 0.005 and 0.02 for both. A
// quaternion of length 2 along w still means no rotation, so its length must not force a compound.
TEST(ShapeDescription, ALonePrimitiveNearIdentityIsItselfElseACompound) {
    struct Case {
        const char* what;
        vector3df at;
        quaternion rotation;
        bool compound;
    } cases[] = {
        {"at the origin", {}, {}, false},
        {"0.005 off", {0.005f, 0, 0}, {}, false},
        {"0.02 off on y", {0, 0.02f, 0}, {}, true},
        {"turned 0.005 rad", {}, AboutZ(0.005f), false},
        {"turned 0.02 rad", {}, AboutZ(0.02f), true},
        {"identity of length 2", {}, {0, 0, 0, 2}, false},
    };
    for (const Case& c : cases) {
        ShapeDescription d;
        d.elements.push_back(Box({2, 4, 6}, c.at, c.rotation));
        std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromDescription(d, 5);
        ASSERT_TRUE(shape->GetShape()) << c.what;
        // The user pointer is the way back from a raw Bullet shape to its wrapper, so it has to be
        // set on whichever shape ends up outermost, bare or compound.
        EXPECT_EQ(shape->GetShape()->getUserPointer(), shape.get());
        // Part and triangle -1 mean that no triangle is known, which selects the shape's default
        // material.
        EXPECT_EQ(shape->GetMaterialId(-1, -1), 5);
        if (!c.compound) {
            ASSERT_EQ(shape->GetShape()->getShapeType(), BOX_SHAPE_PROXYTYPE) << c.what;
            // A bare box has no child transform to inspect, so the checks below apply to compounds
            // alone.
            continue;
        }
        ASSERT_EQ(shape->GetShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE) << c.what;
        auto* compound = static_cast<btCompoundShape*>(shape->GetShape());
        ASSERT_EQ(compound->getNumChildShapes(), 1);
        const btTransform& t = compound->getChildTransform(0);
        EXPECT_NEAR(t.getOrigin().y(), c.at.y, 1e-6f) << c.what;
        btQuaternion q;
        t.getBasis().getRotation(q);
        // A quaternion and its negative describe the same rotation, and Bullet may return either
        // sign when it extracts one from a matrix; absolute values accept both.
        EXPECT_NEAR(std::fabs(q.z()), std::fabs(c.rotation.z), 1e-5f) << c.what;
    }
}

// Six elements go in and five children come out: the unknown kind is dropped without leaving a
// gap, so the capsule, fourth in the description, becomes child 2 and later elements move down
// with it.
TEST(ShapeDescription, ElementsKeepTheirOrderSizesAndPlaces) {
    ShapeDescription d;
    d.elements.push_back(Box({2, 4, 6}, {1, 0, 0}));
    ShapeElement sphere;
    sphere.kind = ShapeElement::kSphere;
    sphere.sizes[0] = 3;
    d.elements.push_back(sphere);
    ShapeElement unknown;
    unknown.kind = 9;  // skipped
    d.elements.push_back(unknown);
    ShapeElement capsule;
    capsule.kind = ShapeElement::kCapsule;
    capsule.sizes[0] = 1;
    // This is the distance between the centres of the capsule's end caps, not its full length.
    // Bullet keeps half of it, 2, and the caps of radius 1 bring the total length to 6.
    capsule.sizes[1] = 4;
    d.elements.push_back(capsule);
    ShapeElement cylinder;
    cylinder.kind = ShapeElement::kCylinder;
    cylinder.sizes[0] = 2;
    // The cylinder's height is halved for Bullet while its radius is passed as it is, giving half
    // extents 2 in x and 5 in z.
    cylinder.sizes[1] = 10;
    cylinder.position = {0, 0, 5};
    d.elements.push_back(cylinder);
    ShapeElement hull;
    hull.kind = ShapeElement::kConvexHull;
    hull.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    d.elements.push_back(hull);

    std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromDescription(d, 0);
    ASSERT_EQ(shape->GetShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    auto* compound = static_cast<btCompoundShape*>(shape->GetShape());
    ASSERT_EQ(compound->getNumChildShapes(), 5);
    auto* box = static_cast<btBoxShape*>(compound->getChildShape(0));
    // Bullet stores a box's extents reduced by its collision margin; this getter adds the margin
    // back, so the result compares with the size asked for.
    btVector3 half = box->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(half.x(), 1);
    EXPECT_FLOAT_EQ(half.y(), 2);
    EXPECT_FLOAT_EQ(half.z(), 3);
    EXPECT_FLOAT_EQ(compound->getChildTransform(0).getOrigin().x(), 1);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(compound->getChildShape(1))->getRadius(), 3);
    auto* cap = static_cast<btCapsuleShapeZ*>(compound->getChildShape(2));
    EXPECT_EQ(cap->getUpAxis(), 2);
    EXPECT_FLOAT_EQ(cap->getRadius(), 1);
    EXPECT_FLOAT_EQ(cap->getHalfHeight(), 2);
    auto* cyl = static_cast<btCylinderShapeZ*>(compound->getChildShape(3));
    half = cyl->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(half.x(), 2);
    EXPECT_FLOAT_EQ(half.z(), 5);
    EXPECT_FLOAT_EQ(compound->getChildTransform(3).getOrigin().z(), 5);
    auto* convex = static_cast<btConvexHullShape*>(compound->getChildShape(4));
    EXPECT_EQ(convex->getNumPoints(), 4);
    EXPECT_FLOAT_EQ(convex->getUnscaledPoints()[3].z(), 1);
}

// A quaternion of length zero cannot be normalised, since that would divide by zero. The element
// keeps its offset with an exact identity basis, and the offset of 3 on x makes it a compound
// whose child transform can be read.
TEST(ShapeDescription, AZeroQuaternionIsKeptUnrotatedAndLogged) {
    physics_test::ScopedLog log;
    ShapeDescription d;
    d.elements.push_back(Box({1, 1, 1}, {3, 0, 0}, {0, 0, 0, 0}));
    std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromDescription(d, 0);
    ASSERT_EQ(shape->GetShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    const btTransform& t = static_cast<btCompoundShape*>(shape->GetShape())->getChildTransform(0);
    EXPECT_TRUE(t.getBasis() == btMatrix3x3::getIdentity());
    EXPECT_TRUE(log->saw("zero rotation quaternion"));
}

// The wrapper object itself is still returned and only its Bullet shape is null, so callers must
// test GetShape() and not just the pointer.
TEST(ShapeDescription, AnEmptyDescriptionGivesNoShape) {
    std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromDescription({}, 0);
    EXPECT_EQ(shape->GetShape(), nullptr);
}

// The arguments are kind, material and three sizes, whose meaning depends on the kind. A box
// halves all three.
TEST(PhysicsPrimitive, KindsGiveTheirSizes) {
    std::unique_ptr<CPhysicsShape> box = CPhysicsShape::FromPrimitive(0, 4, 2, 4, 6);
    btVector3 half = static_cast<btBoxShape*>(box->GetShape())->getHalfExtentsWithMargin();
    EXPECT_EQ(half, btVector3(1, 2, 3));
    EXPECT_EQ(box->GetMaterialId(0, 0), 4);

    std::unique_ptr<CPhysicsShape> sphere = CPhysicsShape::FromPrimitive(1, 0, 3, 0, 0);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(sphere->GetShape())->getRadius(), 3);

    // The middle size is ignored for a capsule, which the odd 99 shows; the height comes from the
    // third, and 8 gives a half height of 4.
    std::unique_ptr<CPhysicsShape> capsule = CPhysicsShape::FromPrimitive(2, 0, 1, 99, 8);
    auto* cap = static_cast<btCapsuleShapeZ*>(capsule->GetShape());
    EXPECT_FLOAT_EQ(cap->getRadius(), 1);
    EXPECT_FLOAT_EQ(cap->getHalfHeight(), 4);  // height s3

    // Here the first two sizes are already radii and only the third is a full height: 1, 2, 8
    // becomes half extents 1, 2, 4.
    std::unique_ptr<CPhysicsShape> cylinder = CPhysicsShape::FromPrimitive(3, 0, 1, 2, 8);
    half = static_cast<btCylinderShapeZ*>(cylinder->GetShape())->getHalfExtentsWithMargin();
    EXPECT_EQ(half, btVector3(1, 2, 4));

    EXPECT_EQ(CPhysicsShape::FromPrimitive(4, 0, 1, 1, 1)->GetShape(), nullptr);
    EXPECT_EQ(CPhysicsShape::FromPrimitive(-1, 0, 1, 1, 1)->GetShape(), nullptr);
}

// Scaling is done by a wrapper around an unscaled mesh shape, and the user pointer then sits on
// that wrapper because it is the shape a collision object holds.
TEST(CollisionMeshShape, ScaleOneIsUnwrappedAnyOtherScaleWrapped) {
    CollisionMeshRecord record = FlatSquare(10, 0);
    std::unique_ptr<CPhysicsShape> plain = CPhysicsShape::FromCollisionMesh(record, {1, 1, 1});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetShape()->getShapeType(), MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE);
    EXPECT_EQ(plain->GetShape()->getUserPointer(), plain.get());

    std::unique_ptr<CPhysicsShape> scaled = CPhysicsShape::FromCollisionMesh(record, {2, 2, 1});
    ASSERT_EQ(scaled->GetShape()->getShapeType(), SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
    auto* wrapper = static_cast<btScaledBvhTriangleMeshShape*>(scaled->GetShape());
    EXPECT_EQ(wrapper->getChildShape()->getShapeType(), MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE);
    EXPECT_EQ(scaled->GetShape()->getUserPointer(), scaled.get());

    // Triangles come back through the wrapper's scale.
    btVector3 corners[3];
    // Triangle 1 uses vertices 0, 2 and 3, so its second corner is (10, 10, 0), which the scale
    // (2, 2, 1) turns into (20, 20, 0). The record has one part and two triangles, so triangle 2
    // and part 1 are refused.
    ASSERT_TRUE(scaled->GetTriangle(0, 1, corners));
    EXPECT_EQ(corners[1], btVector3(20, 20, 0));
    EXPECT_FALSE(scaled->GetTriangle(0, 2, corners));
    EXPECT_FALSE(scaled->GetTriangle(1, 0, corners));
}

// A triangle's material takes two steps: its byte picks an entry of the id table, so triangle 1
// has byte 1 and reports 9. A fresh mesh shape uses -1 as its default.
TEST(CollisionMeshShape, ReportsEachTrianglesMaterialAndTheDefaultWithoutOne) {
    CollisionMeshRecord record = FlatSquare(10, 0, {7, 9});
    std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromCollisionMesh(record, {1, 1, 1});
    EXPECT_EQ(shape->GetMaterialId(0, 0), 7);
    EXPECT_EQ(shape->GetMaterialId(0, 1), 9);
    EXPECT_EQ(shape->GetMaterialId(-1, -1), -1);
    EXPECT_EQ(shape->GetMaterialIds(), (std::vector<int32_t>{7, 9}));
    // Out of range parts and triangles never read past the arrays.
    EXPECT_EQ(shape->GetMaterialId(0, 2), -1);
    EXPECT_EQ(shape->GetMaterialId(3, 0), -1);
    // A changed default (a body's collision group) is what a hit without a
    // triangle reports.
    shape->SetDefaultMaterial(12);
    EXPECT_EQ(shape->GetMaterialId(-1, -1), 12);
    EXPECT_EQ(shape->GetMaterialId(0, 1), 9);

    std::unique_ptr<CPhysicsShape> scaled = CPhysicsShape::FromCollisionMesh(record, {3, 3, 3});
    EXPECT_EQ(scaled->GetMaterialId(0, 1), 9);
}

TEST(CollisionMeshShape, BulletsOwnMaterialLookupReadsTheWidenedIndex) {
    // Bullet reads an int32 per triangle; with the files' byte array it would
    // read three bytes past it and name the wrong entry.
    CollisionMeshRecord record = FlatSquare(10, 0, {7, 9});
    std::unique_ptr<CPhysicsShape> shape = CPhysicsShape::FromCollisionMesh(record, {1, 1, 1});
    // The cast holds because scale 1 leaves the multimaterial mesh unwrapped. The id is read from
    // the first padding slot of Bullet's material struct.
    auto* mesh = static_cast<btMultimaterialTriangleMeshShape*>(shape->GetShape());
    EXPECT_EQ(mesh->getMaterialProperties(0, 0)->pad[0], 7);
    EXPECT_EQ(mesh->getMaterialProperties(0, 1)->pad[0], 9);
}

struct BadRecord {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(CollisionMeshRecord&);
    const char* message;
};

// Each case breaks one rule of a good record with 4 vertices, 6 indices and 2 materials. Vertex 4
// and material 2 are thus the first values past their ranges, and 257 materials is one more than a
// byte can name.
TEST(CollisionMeshShape, RefusesBadRecordsNamingThemAndLoadsTheNextOne) {
    const BadRecord cases[] = {
        {"negative count", [](CollisionMeshRecord& r) { r.triangleCount = -1; }, "-1 triangles"},
        {"no triangles", [](CollisionMeshRecord& r) { r.triangleCount = 0; }, "0 triangles"},
        {"huge count", [](CollisionMeshRecord& r) { r.triangleCount = 0x7FFFFFFF; }, "more than"},
        {"index past vertices", [](CollisionMeshRecord& r) { r.indices[4] = 4; }, "names vertex 4"},
        {"negative index", [](CollisionMeshRecord& r) { r.indices[0] = -2; }, "names vertex -2"},
        {"too few indices", [](CollisionMeshRecord& r) { r.indices.resize(5); }, "5 indices"},
        {"material past table", [](CollisionMeshRecord& r) { r.triangleMaterials[1] = 2; },
         "names material 2"},
        {"too few material bytes", [](CollisionMeshRecord& r) { r.triangleMaterials.resize(1); },
         "1 material bytes"},
        {"257 materials", [](CollisionMeshRecord& r) { r.materialIds.resize(257, 1); },
         "257 materials"},
        {"no vertices", [](CollisionMeshRecord& r) { r.vertices.clear(); }, "0 vertices"},
        {"not a number", [](CollisionMeshRecord& r) { r.vertices[2] = std::nanf(""); },
         "not a finite number"},
    };
    CPhysicsFactory factory;
    for (const BadRecord& c : cases) {
        // A new log per case keeps an earlier refusal's message from satisfying this one's checks.
        physics_test::ScopedLog log;
        CollisionMeshRecord bad = FlatSquare(10, 0);
        bad.name = "block_07.col";
        c.spoil(bad);
        EXPECT_EQ(factory.CreateShape(bad, vector3df(1, 1, 1)), nullptr) << c.what;
        EXPECT_TRUE(log->saw("collision mesh block_07.col")) << c.what << "\n" << log->all();
        EXPECT_TRUE(log->saw(c.message)) << c.what << "\n" << log->all();
        CollisionMeshRecord good = FlatSquare(10, 0);
        EXPECT_NE(factory.CreateShape(good, vector3df(1, 1, 1)), nullptr) << c.what;
        // The factory lives across all the cases while this record ends with the iteration, so the
        // shapes over it go first.
        factory.DestroyShapesOver(good);
    }
    // Exactly 256 materials are fine: every byte value names one.
    CollisionMeshRecord full = FlatSquare(10, 0);
    full.materialIds.resize(256, 1);
    // Byte 255 must be read as unsigned to reach the last entry, which holds 31 where the others
    // hold 1.
    full.triangleMaterials[1] = 255;
    full.materialIds[255] = 31;
    CPhysicsShape* shape = factory.CreateShape(full, vector3df(1, 1, 1));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetMaterialId(0, 1), 31);
}

}  // namespace
