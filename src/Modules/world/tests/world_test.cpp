/*
 * Runs a real CWorld against settings tables, physics bodies and contacts, and reads the results
 * back through its public calls. Tests feed settings in by adopting a parsed or hand-built table;
 * the level's physics and debug values take effect at the next world.Update. Tests that move
 * bodies follow one order: Update supplies the frame time, StepPhysics starts the step, and
 * WaitForPhysics must return before positions or contacts are read. The rest query the world
 * directly, with segment tests, material lookups and debug lines.
 */
#include "world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "fixed_string128.h"
#include "param_group_set.h"
#include "physics_debug_drawer.h"
#include "physics_debug_lines.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

namespace {

using vertix::core::vector3df;

// The reader is built on text's own buffer. It is a local, so it goes away before text does, and a
// temporary string is a valid argument.
std::unique_ptr<CParamGroupSet> TableFromXml(const std::string& text) {
    auto table = std::make_unique<CParamGroupSet>();
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "table.xml", false));
    table->LoadFromXml(file.get());
    return table;
}

// A settings manager, the world, and boxes made through the world's factory.
class WorldBodies : public testing::Test {
protected:
    // The sizes are full edge lengths centred on the position: a box at z 300 has its top at 350,
    // which the segment test relies on. The body is not yet in the collision world; a test that
    // needs it there calls AddBody itself.
    CPhysicsRigidBody* Box(uint16_t group, uint16_t mask, const vector3df& at) {
        CPhysicsFactory* factory = world.GetPhysicsFactory();
        CPhysicsRigidBody* body =
            factory->CreateRigidBody(factory->CreateShape(0, 0, 100, 100, 100));
        body->SetPosition(at);
        body->SetCollisionFilter(group, mask);
        return body;
    }

    // Declaration order matters: settings is constructed before the world and destroyed after it,
    // so it exists for the world's whole lifetime.
    CSettingsManager settings;
    CWorld world;
};

TEST_F(WorldBodies, TheCollisionWorldIsMadeOnceWithoutGravityOrSubStepsAndWithTheListener) {
    EXPECT_EQ(CWorld::GetInstance(), &world);
    CPhysicsWorld* collision = world.GetCollisionWorld();
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(world.GetCollisionWorld(), collision);
    EXPECT_EQ(collision, world.GetPhysicsFactory()->GetWorld());
    // No sub-steps and no gravity let the motion tests expect plain velocity times time from a
    // single step.
    EXPECT_EQ(collision->GetMaxSubSteps(), 0u);
    EXPECT_EQ(collision->GetGravity(), vector3df(0, 0, 0));
    EXPECT_EQ(collision->GetContactListener(), &world.ContactListener());
}

// The rule is one-sided: maskA & groupB. In the fourth row 0x10 & 0x10 meets although B's mask is
// 0; with the bodies swapped it would be 0 & 256, no meeting. The listener is exercised directly
// here, on bodies that are in no world of the test's own adding.
TEST(WorldContactListener, PairsMeetWhenTheFirstMaskSharesABitWithTheSecondGroup) {
    struct Row {
        uint16_t groupA, maskA, groupB, maskB;
        bool meet;
    };
    const Row rows[] = {
        {1, 0x37, 2, 0x37, true},    // mask A 0x37 has group B's bit 2
        {1, 0x37, 8, 0x37, false},   // 8 is not in 0x37
        {1, 0, 1, 0xFFFF, false},    // A masks nothing
        {256, 0x10, 0x10, 0, true},  // only A's mask and B's group count
        {0xFFFF, 0xFFFF, 0, 0xFFFF, false},
    };
    CPhysicsFactory factory;
    CPhysicsShape* shape = factory.CreateShape(0, 0, 1, 1, 1);
    CWorldContactListener listener;
    for (const Row& row : rows) {
        CPhysicsRigidBody* a = factory.CreateRigidBody(shape);
        CPhysicsRigidBody* b = factory.CreateRigidBody(shape);
        a->SetCollisionFilter(row.groupA, row.maskA);
        b->SetCollisionFilter(row.groupB, row.maskB);
        // Both entry points have to give the same answer for every row.
        EXPECT_EQ(listener.NeedsCollision(a, b), row.meet) << row.groupB << " " << row.maskA;
        EXPECT_EQ(listener.ShouldCollide(a, b), row.meet) << row.groupB << " " << row.maskA;
    }
}

TEST_F(WorldBodies, TheListenerKeepsPairsTheMasksForbidOutOfTheStep) {
    CPhysicsWorld* collision = world.GetCollisionWorld();
    // The pairs get their narrow phase in the step only with the switch off.
    collision->SetNearCallbackSwitch(false);
    // Two overlapping boxes: only the pair whose masks allow it gets a
    // contact manifold from the step.
    CPhysicsRigidBody* a = Box(2, 4, vector3df(0, 0, 0));
    // a and b allow each other in both directions (4 & 4 and 2 & 2), so the one-sided rule passes
    // whichever body comes first.
    CPhysicsRigidBody* b = Box(4, 2, vector3df(10, 0, 0));
    // All three boxes overlap, being 100 wide and only 10 apart. Only the filter can therefore
    // keep c out: 8 shares no bit with 2 or 4 in either direction.
    CPhysicsRigidBody* c = Box(8, 8, vector3df(0, 10, 0));
    for (CPhysicsRigidBody* body : {a, b, c}) {
        body->SetMotionType(CPhysicsRigidBody::kDynamic);
        body->SetMass(1.0f);
        collision->AddBody(body);
    }
    world.Update(33);
    world.StepPhysics();
    world.WaitForPhysics();
    bool ab = false;
    for (const PhysicsManifoldRecord& record : collision->GetContacts()) {
        // The order of the two bodies in a record is not assumed, so both are accepted.
        const bool isAB =
            (record.bodyA == a && record.bodyB == b) || (record.bodyA == b && record.bodyB == a);
        ab = ab || isAB;
        EXPECT_TRUE(isAB) << "a pair with box c met";
    }
    // Without this check the loop would also pass on an empty contact list.
    EXPECT_TRUE(ab);
}

TEST_F(WorldBodies, UpdateReadsTheLevelsPhysicsSettingsEveryFrame) {
    // The switch is set to false because it starts out true; a value equal to the default would
    // not show that it was read.
    settings.AdoptTable("LevelSettings", TableFromXml(R"xml(<attributes>
        <group name="Physics">
          <bool name="NoNearCallBackWhileProcessingAllOverLappingPairs" value="false"/>
        </group>
        <group name="Debug">
          <bool name="DrawPhysics" value="true"/>
          <float name="DrawPhysicsMaxDist" value="2500"/>
        </group></attributes>)xml"));
    CPhysicsWorld* collision = world.GetCollisionWorld();
    EXPECT_TRUE(collision->GetNearCallbackSwitch());  // before the first read
    world.Update(16);
    EXPECT_FALSE(collision->GetNearCallbackSwitch());
    EXPECT_TRUE(world.IsDrawPhysicsOn());
    EXPECT_FLOAT_EQ(world.GetDrawPhysicsMaxDist(), 2500.0f);

    // A table without the keys: the debug view goes off (false and 0), the
    // switch keeps the value it had.
    settings.AdoptTable("LevelSettings", std::make_unique<CParamGroupSet>());
    world.Update(16);
    EXPECT_FALSE(collision->GetNearCallbackSwitch());
    EXPECT_FALSE(world.IsDrawPhysicsOn());
    EXPECT_EQ(world.GetDrawPhysicsMaxDist(), 0.0f);
}

TEST_F(WorldBodies, ThePhysicsStepsOncePerUpdateByTheFrameTime) {
    CPhysicsWorld* collision = world.GetCollisionWorld();
    CPhysicsRigidBody* body = Box(1, 0xFFFF, vector3df(0, 0, 0));
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    body->SetMass(1.0f);
    collision->AddBody(body);
    body->SetLinearVelocity(vector3df(100, 0, 0));

    world.StepPhysics();  // no update yet: nothing moves
    world.WaitForPhysics();
    EXPECT_EQ(body->GetPosition().x, 0.0f);
    world.Update(250);
    world.StepPhysics();
    world.StepPhysics();  // the second call waits for the next update
    world.WaitForPhysics();
    // 100 units a second for 0.25 s is 25. A second step from the repeated call would have given
    // 50.
    EXPECT_NEAR(body->GetPosition().x, 25.0f, 0.01f);  // one step of 250 ms
    EXPECT_FALSE(world.IsPhysicsRunning());
}

TEST_F(WorldBodies, SegmentTestsPassThroughTheBodiesTheObjectsName) {
    CPhysicsWorld* collision = world.GetCollisionWorld();
    // The segment runs down the z axis and meets near at 350 to 250, then far at 150 to 50, then
    // low at -150 to -250.
    CPhysicsRigidBody* near = Box(2, 0xFFFF, vector3df(0, 0, 300));
    CPhysicsRigidBody* far = Box(2, 0xFFFF, vector3df(0, 0, 100));
    CPhysicsRigidBody* low = Box(4, 0xFFFF, vector3df(0, 0, -200));
    collision->AddBody(near);
    collision->AddBody(far);
    collision->AddBody(low);
    ICollisionWorld& queries = world.CollisionQueries();
    vector3df hit, normal;
    const vector3df from(0, 0, 1000), to(0, 0, -1000);
    // The 2 selects the groups that can be hit: near and far are in group 2, low is in group 4.
    // Further down, 6 (2 | 4) admits all three and 8 admits none.
    ASSERT_TRUE(queries.RayTest(from, to, 1, 2, hit, normal));
    EXPECT_NEAR(hit.z, 350.0f, 0.01f);
    // The segment comes from above and enters through the top face, so the normal points up.
    EXPECT_NEAR(normal.z, 1.0f, 1e-4f);
    ASSERT_TRUE(queries.RayTestIgnoring(from, to, 1, 2, hit, normal, near, nullptr));
    EXPECT_NEAR(hit.z, 150.0f, 0.01f);
    // Both ignored: the low box is what remains.
    ASSERT_TRUE(queries.RayTestIgnoring(from, to, 1, 6, hit, normal, near, far));
    EXPECT_NEAR(hit.z, -150.0f, 0.01f);
    EXPECT_FALSE(queries.SegmentHits(from, to, 1, 8));
    // Ignoring far changes nothing here, as near still blocks the segment.
    EXPECT_TRUE(queries.SegmentHitsIgnoring(from, to, 1, 2, far, nullptr));
    EXPECT_FALSE(queries.IsStepping());
}

// Each odd entry covers one case: a value outside any group, a colour channel above 255, an id
// above 16 bits, and a group with no colour.
constexpr const char* kMaterials = R"xml(<?xml version="1.0"?>
<attributes>
  <int name="stray" value="4"/>
  <group name="Concrete"><vector3d name="RGB" value="128,128,128"/><int name="real" value="1"/></group>
  <group name="Grass"><vector3d name="RGB" value="64,160,48"/><int name="real" value="2"/></group>
  <group name="Wide"><vector3d name="RGB" value="300,1,2"/><int name="real" value="70000"/></group>
  <group name="Broken"><int name="real" value="9"/></group>
</attributes>)xml";

TEST_F(WorldBodies, TheColourTableComesFromTheMaterialsFileOnce) {
    settings.AdoptTable("bullet_materials", TableFromXml(kMaterials));
    // The getter is called without an explicit load before it, so it has to deliver the filled
    // table by itself.
    const std::map<int32_t, int32_t>& table = world.GetPhysicsMaterialTable();
    // Channels are masked to a byte; a group without RGB is skipped.
    const std::map<int32_t, int32_t> expected = {{128 | 128 << 8 | 128 << 16, 1},
                                                 {64 | 160 << 8 | 48 << 16, 2},
                                                 {(300 & 255) | 1 << 8 | 2 << 16, 70000}};
    EXPECT_EQ(table, expected);
    // A second read changes nothing even when the file did.
    settings.AdoptTable("bullet_materials", std::make_unique<CParamGroupSet>());
    world.LoadBulletMaterials();
    EXPECT_EQ(world.GetPhysicsMaterialTable(), expected);

    uint8_t rgb[3] = {0, 0, 0};
    ASSERT_TRUE(world.GetMaterialColour(2, rgb));
    EXPECT_EQ(rgb[0], 64);
    EXPECT_EQ(rgb[1], 160);
    EXPECT_EQ(rgb[2], 48);
    // Material ids are 16-bit for the debug view: 70000 answers as 4464.
    ASSERT_TRUE(world.GetMaterialColour(uint16_t(70000), rgb));
    // The entry is stored under 70000 yet found by 4464, so the lookup narrows the stored id as
    // well. Ids 65536 apart would look the same to it.
    EXPECT_EQ(rgb[0], 300 & 255);
    EXPECT_FALSE(world.GetMaterialColour(3, rgb));

    // The debug view colours the layer's lines through the table.
    uint8_t viaWorld[3] = {0, 0, 0};
    // The collision world has its own lookup; it must reach the same table, where id 1 is the grey
    // of Concrete.
    EXPECT_TRUE(world.GetCollisionWorld()->LookUpMaterialColour(1, viaWorld));
    EXPECT_EQ(viaWorld[0], 128);
}

TEST_F(WorldBodies, TheDemosMaterialsFileGivesItsTwoSurfaces) {
    const std::string path =
        std::string(KQ_SOURCE_DIR) + "/content/demo/settings/bullet_materials.xml";
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr) << path;
    std::string text;
    char buffer[4096];
    size_t n;
    // Only the n bytes just read are appended, since the last chunk is usually partial: a file of
    // 5000 bytes arrives as 4096 and then 904.
    while ((n = std::fread(buffer, 1, sizeof(buffer), stream)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(stream);
    settings.AdoptTable("bullet_materials", TableFromXml(text));
    // The whole map is compared, so adding a surface to the demo's file means extending this list.
    const std::map<int32_t, int32_t> expected = {{128 | 128 << 8 | 128 << 16, 1},
                                                 {64 | 160 << 8 | 48 << 16, 2}};
    EXPECT_EQ(world.GetPhysicsMaterialTable(), expected);
}

TEST_F(WorldBodies, DebugLinesAreCollectedOnlyWhileDrawPhysicsIsOn) {
    CPhysicsWorld* collision = world.GetCollisionWorld();
    collision->AddBody(Box(1, 1, vector3df(0, 0, 0)));
    world.Update(16);
    // Null means the view is off. An empty collection, as at the end of this test, means it is on
    // with nothing in reach.
    EXPECT_EQ(world.CollectDebugLines(vector3df(0, 0, 0)), nullptr);

    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& debug = table->GetOrCreateGroup("Debug");
    debug.SetBool(FixedString128("DrawPhysics"), true);
    debug.SetFloat(FixedString128("DrawPhysicsMaxDist"), 400.0f);
    settings.AdoptTable("LevelSettings", std::move(table));
    // The adopted values reach the debug view only through this update.
    world.Update(16);
    CPhysicsDebugLines* lines = world.CollectDebugLines(vector3df(0, 0, 0));
    ASSERT_NE(lines, nullptr);
    EXPECT_GT(lines->LineCount(), 0);
    // From far away the box's lines are beyond the reach.
    lines = world.CollectDebugLines(vector3df(5000, 0, 0));
    ASSERT_NE(lines, nullptr);
    // The box reaches to x 50, so it is 4950 away from the viewpoint against a limit of 400.
    EXPECT_EQ(lines->LineCount(), 0);
}

}  // namespace
