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
#include "vertix/video/c2d_drawer.h"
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

// The debug view's material against the scene's depth: the depth buffer is
// cleared to the depth halfway between a box near the camera (on the left)
// and one far from it (on the right), as if the scene stood between them.
// The driver's untextured 2D material draws both boxes' outlines over it;
// its depth-tested copy only the near box's.
class DebugLinesDepthGL : public vertix::video::test::GLDrawerFixture {
protected:
    DebugLinesDepthGL() : GLDrawerFixture("game-debug-lines-depth") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(vertix::video::installBuiltIn2DRenderers(driver.get())) << logger_->all();
        drawerDevice_->drawer =
            Ref<vertix::video::C2DDrawer>(new vertix::video::C2DDrawer(driver.get()));
    }

    // The lit pixels of the left and right halves after drawing the two
    // boxes' outlines with `material`.
    std::pair<size_t, size_t> DrawBoxes(bool depthTested) {
        CPhysicsFactory factory;
        CPhysicsWorld* world = factory.GetWorld();
        world->GetGroundBody()->GetRigidBody()->setCollisionFlags(
            world->GetGroundBody()->GetRigidBody()->getCollisionFlags() |
            btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
        const vertix::core::vector3df nearCentre(-12, -50, 0), farCentre(60, 150, 0);
        std::vector<CPhysicsRigidBody*> boxes;
        for (const vertix::core::vector3df& at : {nearCentre, farCentre}) {
            // The far box is larger, to cover a few of the 32 x 32 pixels.
            const float size = at == nearCentre ? 8.0f : 40.0f;
            CPhysicsRigidBody* box =
                factory.CreateRigidBody(factory.CreateShape(0, 0, size, size, size));
            box->SetPosition({at.x, at.y, at.z});
            world->AddBody(box);
            boxes.push_back(box);
        }
        Ref<vertix::scene::CCameraSceneNode> camera(new vertix::scene::CCameraSceneNode(
            -1, vertix::core::vector3df(0, -80, 0), vertix::core::vector3df(0, 0, 0)));
        camera->setUpVector(vertix::core::vector3df(0, 0, 1));
        camera->setAspect(1.0f);
        camera->recomputeAbsoluteTransform(false, true);
        camera->updateView();
        driver->setTransform(vertix::video::ETS_PROJECTION, camera->getProjectionMatrix(), 0);
        driver->setTransform(vertix::video::ETS_VIEW, camera->getViewMatrix(), 0);
        driver->setTransform(vertix::video::ETS_WORLD, vertix::core::matrix4(), 0);

        auto depthOf = [&](const vertix::core::vector3df& p) {
            const vertix::core::vector3df v = camera->getViewMatrix().transformVect(p);
            const vertix::core::vector4d<float> clip = camera->getProjectionMatrix().transformVect(
                vertix::core::vector4d<float>(v.x, v.y, v.z, 1.0f));
            return (clip.z / clip.w + 1.0f) * 0.5f;
        };
        driver->getFramebufferState().clearDepth = (depthOf(nearCentre) + depthOf(farCentre)) / 2;
        driver->setFramebufferStateDirty();
        driver->setClearColor(vertix::video::SColor(0, 0, 0, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
        driver->commitRenderTarget();

        vertix::video::CMaterial* flat = driver->get2DMaterial(nullptr, true);
        EXPECT_NE(flat, nullptr);
        Ref<vertix::video::CMaterial> copy = DepthTestedCopy(flat);
        EXPECT_NE(copy, nullptr);
        driver->setMaterial(depthTested ? copy.get() : flat);
        CDriverLineTarget target(driver.get());
        CPhysicsDebugLines lines(&target);
        lines.SetCamera({0, -80, 0});
        lines.maxDistance = 1000.0f;
        world->SetDebugDrawer(&lines);
        lines.Begin();
        world->DebugDraw();
        EXPECT_EQ(lines.LineCount(), 24);
        lines.Flush();
        world->SetDebugDrawer(nullptr);
        for (CPhysicsRigidBody* box : boxes) {
            world->RemoveBody(box);
        }
        const std::vector<uint32_t> pixels = screenshot();
        std::pair<size_t, size_t> lit{0, 0};
        for (size_t i = 0; i < pixels.size(); ++i) {
            if ((pixels[i] & 0xFFFFFFu) != 0) {
                (int(i % kSize) < kSize / 2 ? lit.first : lit.second) += 1;
            }
        }
        return lit;
    }
};

TEST_F(DebugLinesDepthGL, LinesBehindTheSceneAreHiddenOnlyByTheDepthTestedCopy) {
    const std::pair<size_t, size_t> flat = DrawBoxes(false);
    EXPECT_GT(flat.first, 8u);
    EXPECT_GT(flat.second, 3u);
    const std::pair<size_t, size_t> tested = DrawBoxes(true);
    EXPECT_GT(tested.first, 8u);
    EXPECT_EQ(tested.second, 0u);
}

}  // namespace
