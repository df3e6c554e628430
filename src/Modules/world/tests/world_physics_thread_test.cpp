// The physics step as a task on a worker of the framework's task system: it
// advances by the frame time of the moment it was pushed, the world's
// actions (the motion components' step) run on the main thread only, and
// WaitForPhysics returns with the step done.
#include "world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kqf/task_manager.h"
#include "kqf/task_thread.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"

namespace {

using vertix::core::vector3df;

// Records the thread every update runs on.
class CThreadProbe : public IPhysicsAction {
public:
    void UpdateAction(CPhysicsWorld*) override { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

TEST(WorldPhysicsTask, AWorkerStepsByThePushedFrameTimeAndTheActionsRunOnTheMainThread) {
    CSettingsManager settings;
    CWorld world;
    auto* worker = new kqf::TaskWorker<kqf::CPU_TASK>;
    ASSERT_TRUE(worker->Start(0));

    CPhysicsFactory* factory = world.GetPhysicsFactory();
    CPhysicsRigidBody* body = factory->CreateRigidBody(factory->CreateShape(0, 0, 10, 10, 10));
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    body->SetMass(1.0f);
    CPhysicsWorld* collision = world.GetCollisionWorld();
    collision->AddBody(body);
    body->SetLinearVelocity(vector3df(100, 0, 0));
    CThreadProbe probe;
    collision->AddAction(&probe);

    float expected = 0.0f;
    for (int frame = 1; frame <= 50; ++frame) {
        const int32_t ms = 10 + frame % 3;
        world.Update(ms);  // the profile's default: a worker steps
        world.StepPhysics();
        EXPECT_TRUE(world.IsPhysicsTaskPending());
        // A later frame time is not the step's: it took its own when pushed.
        world.Update(999);
        world.WaitForPhysics();
        EXPECT_FALSE(world.IsPhysicsRunning());
        EXPECT_FALSE(world.IsPhysicsTaskPending());
        expected += 100.0f * float(ms) * 0.001f;
        ASSERT_NEAR(body->GetPosition().x, expected, 0.01f) << "frame " << frame;
    }
    ASSERT_EQ(probe.threads.size(), 50u);
    for (const std::thread::id& id : probe.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_TRUE(CWorld::IsTaskSystemIdle());
    collision->RemoveAction(&probe);

    kqf::TaskDirector::ThreadList set{};
    ASSERT_TRUE(set.Add(worker));
    kqf::TaskDirector::GetInstance()->RetireThreads(set, true);
}

TEST(WorldPhysicsTask, WithoutAWorkerTheWaitRunsTheQueuedStepItself) {
    CSettingsManager settings;
    CWorld world;
    CPhysicsFactory* factory = world.GetPhysicsFactory();
    CPhysicsRigidBody* body = factory->CreateRigidBody(factory->CreateShape(0, 0, 10, 10, 10));
    body->SetMotionType(CPhysicsRigidBody::kDynamic);
    body->SetMass(1.0f);
    world.GetCollisionWorld()->AddBody(body);
    body->SetLinearVelocity(vector3df(0, 100, 0));
    world.Update(250);
    world.StepPhysics();
    world.WaitForPhysics();
    EXPECT_NEAR(body->GetPosition().y, 25.0f, 0.01f);
    EXPECT_FALSE(world.IsPhysicsRunning());
}

}  // namespace
