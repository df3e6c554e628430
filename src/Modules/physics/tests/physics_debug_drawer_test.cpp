/*
 * Checks the adapter that turns Bullet's debug drawing calls into calls on the game's sink, with
 * vectors passed as plain floats. A recording sink keeps what arrives, first from direct calls on
 * the adapter and then from a whole world drawing one box. The adapter and the world are given
 * only a pointer to the sink, so the sink has to outlive its use by them.
 */
#include "physics_debug_drawer.h"

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"

namespace {

// Records every call, contact points and texts included.
class RecordingSink : public IPhysicsDebugSink {
public:
    struct Line {
        PhysicsVec3 from;
        PhysicsVec3 to;
        PhysicsVec3 colour;
    };

    void drawLine(const PhysicsVec3& from, const PhysicsVec3& to,
                  const PhysicsVec3& colour) override {
        lines.push_back({from, to, colour});
    }
    void drawContactPoint(const PhysicsVec3& point, const PhysicsVec3& normal, float distance,
                          int32_t lifetime, const PhysicsVec3& colour) override {
        // A contact reuses Line: from holds the point and to holds the normal.
        contact = {point, normal, colour};
        contactDistance = distance;
        contactLifetime = lifetime;
    }
    void draw3dText(const PhysicsVec3& location, const std::string& text) override {
        textAt = location;
        // The parameter hides the member of the same name, so this-> is required.
        this->text = text;
    }
    void reportErrorWarning(const std::string& text) override { warning = text; }

    // Lines accumulate, while contact, text and warning hold only the latest call. A test that
    // draws twice has to clear the lines or count on from the earlier ones.
    std::vector<Line> lines;
    Line contact{};
    float contactDistance = 0;
    int32_t contactLifetime = 0;
    PhysicsVec3 textAt{};
    std::string text;
    std::string warning;
};

TEST(PhysicsDebugDrawer, PassesEveryCallToTheSinkAsPlainFloats) {
    RecordingSink sink;
    CPhysicsDebugDrawer drawer(&sink);
    drawer.drawLine(btVector3(1.5f, -2, 3), btVector3(4, 5, -6.25f), btVector3(0.25f, 0.5f, 1));
    ASSERT_EQ(sink.lines.size(), 1u);
    // The inner parentheses keep the commas of the braces from splitting the macro's arguments.
    // Exact comparison works because these values are exactly representable as floats.
    EXPECT_EQ(sink.lines[0].from, (PhysicsVec3{1.5f, -2, 3}));
    EXPECT_EQ(sink.lines[0].to, (PhysicsVec3{4, 5, -6.25f}));
    EXPECT_EQ(sink.lines[0].colour, (PhysicsVec3{0.25f, 0.5f, 1}));

    // The two-colour line is the library's own: it draws with the first.
    drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[1].colour, (PhysicsVec3{1, 0, 0}));

    drawer.drawContactPoint(btVector3(1, 2, 3), btVector3(0, 0, 1), -0.5f, 7, btVector3(1, 1, 0));
    EXPECT_EQ(sink.contact.from, (PhysicsVec3{1, 2, 3}));
    EXPECT_EQ(sink.contact.to, (PhysicsVec3{0, 0, 1}));
    EXPECT_EQ(sink.contact.colour, (PhysicsVec3{1, 1, 0}));
    EXPECT_EQ(sink.contactDistance, -0.5f);
    EXPECT_EQ(sink.contactLifetime, 7);

    drawer.draw3dText(btVector3(9, 8, 7), "label");
    EXPECT_EQ(sink.textAt, (PhysicsVec3{9, 8, 7}));
    EXPECT_EQ(sink.text, "label");
    drawer.reportErrorWarning("careful");
    EXPECT_EQ(sink.warning, "careful");
    drawer.reportErrorWarning(nullptr);
    // The text was "careful" before, so an empty string shows that the null call did reach the
    // sink. A std::string must not be built from a null pointer, so the adapter has to substitute
    // an empty text.
    EXPECT_EQ(sink.warning, "");
}

TEST(PhysicsDebugDrawer, AlwaysAsksForWireframeAndNormals) {
    RecordingSink sink;
    CPhysicsDebugDrawer drawer(&sink);
    // 16385 is DBG_DrawWireframe (1) plus DBG_DrawNormals (16384).
    EXPECT_EQ(drawer.getDebugMode(), 16385);
    drawer.setDebugMode(btIDebugDraw::DBG_NoDebug);
    EXPECT_EQ(drawer.getDebugMode(), 16385);
    drawer.setDebugMode(btIDebugDraw::DBG_DrawAabb);
    // Asking for boxes (2) is ignored and not merged in, which would have given 16387.
    EXPECT_EQ(drawer.getDebugMode(), 16385);
}

// The world wraps the game's sink in the adapter: the library's box drawing
// arrives at the sink as the box's twelve edges in world space; a null sink
// leaves the collision world with no drawer at all.
TEST(PhysicsDebugDrawer, TheWorldDrawsThroughTheSink) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // Hides the ground body, so that the twelve lines counted below belong to the box alone. The
    // flag is added to the existing ones to leave the body's other behaviour as it was.
    world->GetGroundBody()->GetRigidBody()->setCollisionFlags(
        world->GetGroundBody()->GetRigidBody()->getCollisionFlags() |
        btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
    CPhysicsRigidBody* box = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 4, 6));
    box->SetPosition({10, 0, 0});
    world->AddBody(box);

    RecordingSink sink;
    world->SetDebugDrawer(&sink);
    ASSERT_NE(world->GetDynamicsWorld()->getDebugDrawer(), nullptr);
    EXPECT_EQ(world->GetDynamicsWorld()->getDebugDrawer()->getDebugMode(), 16385);
    world->DebugDraw();
    ASSERT_EQ(sink.lines.size(), 12u);
    float minX = 1e9f, maxX = -1e9f, maxZ = -1e9f;
    for (const auto& line : sink.lines) {
        for (const PhysicsVec3& p : {line.from, line.to}) {
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            maxZ = std::max(maxZ, p[2]);
        }
    }
    // The sizes are full extents: a width of 2 around x = 10 spans 9 to 11, and a height of 6
    // around z = 0 reaches 3.
    EXPECT_NEAR(minX, 9.0f, 1e-4f);
    EXPECT_NEAR(maxX, 11.0f, 1e-4f);
    EXPECT_NEAR(maxZ, 3.0f, 1e-4f);

    // The sink is declared after the factory and so is destroyed before the world; detaching it
    // here leaves the world no pointer to it.
    world->SetDebugDrawer(nullptr);
    EXPECT_FALSE(world->HasDebugDrawer());
    EXPECT_EQ(world->GetDynamicsWorld()->getDebugDrawer(), nullptr);
    // Drops the twelve lines of the first drawing, which would otherwise hide whether the second
    // one drew something.
    sink.lines.clear();
    world->DebugDraw();
    EXPECT_TRUE(sink.lines.empty());
    world->RemoveBody(box);
}

}  // namespace
