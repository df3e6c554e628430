// The physics debug lines of a Bullet box world drawn through the video
// driver's 3D line draw on an OpenGL ES 3.0 context, against a golden
// picture (VERTIX_WRITE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <btBulletCollisionCommon.h>

#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "physics_debug_lines.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "scene_gl_support.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::video::test::kSize;

class DebugLinesGL : public vertix::video::test::GLFlatColourFixture {
protected:
    DebugLinesGL() : GLFlatColourFixture("game-debug-lines") {}
};

TEST_F(DebugLinesGL, BoxWorldLinesNearTheCamera) {
    // Three boxes in a row; the camera's reach covers the first two only.
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    world->GetGroundBody()->GetRigidBody()->setCollisionFlags(
        world->GetGroundBody()->GetRigidBody()->getCollisionFlags() |
        btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
    std::vector<CPhysicsRigidBody*> boxes;
    for (float x : {-30.0f, 0.0f, 30.0f}) {
        CPhysicsRigidBody* box = factory.CreateRigidBody(factory.CreateShape(0, 0, 20, 20, 20));
        box->SetPosition({x, 0, 0});
        world->AddBody(box);
        boxes.push_back(box);
    }

    Ref<vertix::scene::CCameraSceneNode> camera(new vertix::scene::CCameraSceneNode(
        -1, vertix::core::vector3df(-20, -80, 50), vertix::core::vector3df(0, 0, 0)));
    camera->setUpVector(vertix::core::vector3df(0, 0, 1));
    camera->setAspect(1.0f);
    camera->recomputeAbsoluteTransform(false, true);
    camera->updateView();
    driver->setTransform(vertix::video::ETS_PROJECTION, camera->getProjectionMatrix(), 0);
    driver->setTransform(vertix::video::ETS_VIEW, camera->getViewMatrix(), 0);
    driver->setTransform(vertix::video::ETS_WORLD, vertix::core::matrix4(), 0);

    driver->setClearColor(vertix::video::SColor(0, 0, 0, 255));
    driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
    driver->commitRenderTarget();
    Ref<vertix::video::CMaterial> material(new vertix::video::CMaterial(renderer_, 0));
    ASSERT_TRUE(material->setParameter(0, 0, vertix::video::SColor(255, 255, 0, 255)));
    ASSERT_TRUE(driver->setMaterial(material.get()));

    CDriverLineTarget target(driver.get());
    CPhysicsDebugLines lines(&target);
    lines.SetCamera({-20, -80, 50});
    lines.maxDistance = 170.0f;
    world->SetDebugDrawer(&lines);
    lines.Begin();
    world->DebugDraw();
    const int32_t drawn = lines.LineCount();
    lines.Flush();
    world->SetDebugDrawer(nullptr);
    for (CPhysicsRigidBody* box : boxes) {
        world->RemoveBody(box);
    }
    // Edges whose start lies within the reach: all of the near box's, some
    // of the middle one's, none of the far one's.
    EXPECT_GT(drawn, 12);
    EXPECT_LT(drawn, 36);

    const std::vector<uint32_t> pixels = screenshot();
    size_t lit = 0;
    for (uint32_t p : pixels) {
        lit += (p & 0xFFFFFFu) != 0;
    }
    EXPECT_GT(lit, 40u);
    vertix::video::test::ExpectLikeGolden(std::string(KQ_WORLD_TEST_DATA) + "/debug_lines.png",
                                          pixels, kSize, kSize, kSize * kSize / 100);
}

}  // namespace
