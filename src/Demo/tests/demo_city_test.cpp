#include "demo_city.h"

#include <gtest/gtest.h>

#include "camera_mode_stack.h"
#include "game_camera.h"

namespace {

// The level demo's follow mode must put the camera where the flight puts
// it, looking at the same point: the screenshot and the fog's path assume
// the flight's view.
TEST(DemoCityFollow, FollowModeReproducesTheFlightView) {
    float now = 0.0f;
    CFollowCameraMode follow(
        [&now](float position[3], float& yaw) {
            CDemoCity::FollowedPoint(now, position, yaw);
            return true;
        },
        CDemoCity::FollowDistance(), CDemoCity::kFlightHeight);
    for (float t : {0.0f, 1.5f, 4.5f, 9.0f, 20.0f}) {
        now = t;
        vertix::core::vector3df eye;
        vertix::core::vector3df target;
        CDemoCity::FlightPoint(t, eye, target);
        SCameraState state;
        follow.Update(state, 0, 16);
        EXPECT_NEAR(state.position[0], eye.x, 0.05f) << t;
        EXPECT_NEAR(state.position[1], eye.y, 0.05f) << t;
        EXPECT_NEAR(state.position[2], eye.z, 0.05f) << t;
        SCameraState extra;
        float offset[3];
        float up[3];
        follow.GetView(state.position, extra, offset, up);
        EXPECT_NEAR(state.position[0] + offset[0], target.x, 0.05f) << t;
        EXPECT_NEAR(state.position[1] + offset[1], target.y, 0.05f) << t;
        EXPECT_NEAR(state.position[2] + offset[2], target.z, 0.05f) << t;
        EXPECT_EQ(up[2], 1.0f);
    }
}

}  // namespace
