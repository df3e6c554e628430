// The level demo's camera as the objects see it: their shakes reach the
// player camera, and world points project onto the screen through the
// scene's active camera (the objects' screen rectangles, the focus blur's
// centre and the dock picking read them).
#include "demo_level_camera.h"

#include <gtest/gtest.h>

#include "game_camera.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

using Vec3 = vertix::core::vector3df;

TEST(DemoLevelCamera, ShakesReachThePlayerCamera) {
    CRecordingGameCamera controller;
    CDemoLevelCamera camera(nullptr, &controller, 640, 480);
    camera.Shake(400, 7, 3);
    camera.Shake(-1, -1, -1);
    EXPECT_EQ(controller.Calls(),
              (std::vector<std::string>{"Shake(400,7,3,0)", "Shake(700,1000,20,0)"}));
    // Without a controller the request goes nowhere, and nothing breaks.
    CDemoLevelCamera alone(nullptr, nullptr, 640, 480);
    alone.Shake(400, 7, 3);
}

TEST(DemoLevelCamera, ProjectsThroughTheActiveCamera) {
    vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
    CDemoLevelCamera camera(scene.get(), nullptr, 640, 480);
    int32_t x = -7;
    int32_t y = -7;
    EXPECT_FALSE(camera.ProjectToScreen(Vec3(0, 100, 0), x, y)) << "no active camera";

    // Looking along +y with z up from the origin.
    vertix::Ref<vertix::scene::CCameraSceneNode> eye(
        new vertix::scene::CCameraSceneNode(-1, Vec3(0, 0, 0), Vec3(0, 100, 0)));
    eye->setUpVector(Vec3(0, 0, 1));
    eye->setAspect(640.0f / 480.0f);
    eye->recomputeAbsoluteTransform(false, true);
    eye->updateView();
    scene->getRootSceneNode()->addChild(eye.get());
    scene->setCurrentCamera(eye.get());
    EXPECT_FALSE(
        CDemoLevelCamera(scene.get(), nullptr, 0, 0).ProjectToScreen(Vec3(0, 100, 0), x, y))
        << "no screen";

    ASSERT_TRUE(camera.ProjectToScreen(Vec3(0, 100, 0), x, y));
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
    // Up in the world is up on the screen (smaller y); one side of the view
    // lands on one side of the screen and the other on the other.
    int32_t ux = 0, uy = 0, lx = 0, ly = 0, rx = 0, ry = 0;
    ASSERT_TRUE(camera.ProjectToScreen(Vec3(0, 100, 20), ux, uy));
    ASSERT_TRUE(camera.ProjectToScreen(Vec3(-20, 100, 0), lx, ly));
    ASSERT_TRUE(camera.ProjectToScreen(Vec3(20, 100, 0), rx, ry));
    EXPECT_LT(uy, 240);
    EXPECT_NE(lx < 320, rx < 320);
    EXPECT_NEAR(lx + rx, 640, 2);
    EXPECT_FALSE(camera.ProjectToScreen(Vec3(0, -100, 0), x, y)) << "behind the camera";
    scene->getRootSceneNode()->removeChild(eye.get());
}

}  // namespace
