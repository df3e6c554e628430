// The motion part: the throttle ramp, brake requests, steering and yaw, the
// one-frame delay of the push, the wheels and the pose it gives the car.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle_fixture.h"

namespace {

class VehicleMotionTest : public ::testing::Test, public TrafficFixture {
protected:
    void SetUp() override {
        car = Car(60.0f);
        motion = car->GetMotionPart();
        driver = car->GetDrivingPart();
        driver->mode = CVehicleDriver::kDriving;
    }
    void Step(uint32_t flags, int32_t ms = 100) {
        motion->flags = flags;
        motion->Update(ms);
    }
    CVehicle* car = nullptr;
    CVehicleMotion* motion = nullptr;
    CVehicleDriver* driver = nullptr;
};

// The throttle counts up in steps of 0.05 and adds speed only from 0.5 on:
// ten accelerating frames leave the car at rest, the eleventh moves it.
TEST_F(VehicleMotionTest, TheThrottleRampsBeforeTheSpeedGrows) {
    for (int i = 0; i < 10; ++i) {
        Step(CVehicleMotion::kAccelerate);
        EXPECT_EQ(motion->speed, 0.0f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(motion->throttle, 0.5f);
    Step(CVehicleMotion::kAccelerate);
    EXPECT_NEAR(motion->speed, 0.5f * 800.0f * 0.036f * 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(motion->settings.brake, 0.1f);
    for (int i = 0; i < 200; ++i) {
        Step(CVehicleMotion::kAccelerate);
    }
    EXPECT_FLOAT_EQ(motion->throttle, 1.0f);
    EXPECT_FLOAT_EQ(motion->speed, 60.0f);
}

// A stop request (-1) stops the car in one update and a later positive
// request in the same frame cannot weaken it; after accelerating the
// leftover request of 0.1 barely slows the car.
TEST_F(VehicleMotionTest, BrakeRequestsAndTheStopRequest) {
    motion->speed = 40.0f;
    motion->settings.brake = 0.1f;
    Step(CVehicleMotion::kBrake);
    EXPECT_NEAR(motion->speed, 40.0f - 0.1f * 0.036f * 0.1f, 1e-5f);

    const struct {
        float before;
        float request;
        bool force;
        float after;
    } cases[] = {
        {5.0f, 3.0f, false, 5.0f},     {5.0f, 8.0f, false, 8.0f},     {5.0f, -1.0f, false, -1.0f},
        {-1.0f, 500.0f, false, -1.0f}, {-1.0f, 500.0f, true, 500.0f}, {-1.0f, -2.0f, false, -2.0f},
        {5.0f, 3.0f, true, 3.0f},
    };
    for (const auto& c : cases) {
        motion->settings.brake = c.before;
        motion->RequestBrake(c.request, c.force);
        EXPECT_EQ(motion->settings.brake, c.after) << c.before << " then " << c.request;
    }
    motion->settings.brake = 0.0f;
    motion->RequestBrake(-1.0f, false);
    motion->RequestBrake(500.0f, false);
    Step(CVehicleMotion::kBrake);
    EXPECT_EQ(motion->speed, 0.0f);
    EXPECT_EQ(motion->throttle, 0.0f);
}

// Steering is smoothed (0.75 now, 0.25 before) and clamped to 0.65; the turn
// factor reaches 3.5 above 50 km/h, so full steering turns 2.275 rad/s.
TEST_F(VehicleMotionTest, SteeringTurnsTheCarByTheTurnFactor) {
    const struct {
        float speed;
        float steering;
        float previous;
        float yawRate;
    } cases[] = {
        {55.0f, 2.0f, 2.0f, 0.65f * 3.5f},
        {55.0f, -2.0f, -2.0f, -0.65f * 3.5f},
        {1.5f, 0.5f, 0.5f, 0.0f},
        {26.0f, 0.4f, 0.0f, 0.3f * 24.0f * 0.072916664f},
    };
    for (const auto& c : cases) {
        motion->SetPose(Vec3(), Vec3(), true);
        motion->speed = c.speed;
        driver->steering = c.steering;
        driver->previousSteering = c.previous;
        Step(0, 1000);
        const float turned = motion->angles.z > CVehicleMotion::kTwoPi / 2
                                 ? motion->angles.z - CVehicleMotion::kTwoPi
                                 : motion->angles.z;
        EXPECT_NEAR(turned, c.yawRate, 1e-4f) << "speed " << c.speed;
        EXPECT_LE(std::fabs(motion->steering), 0.65f);
    }
}

// The push set by one update moves the car in the next one.
TEST_F(VehicleMotionTest, ThePushMovesTheCarInTheNextUpdate) {
    motion->SetPose(Vec3(0, 0, 0), Vec3(), true);
    motion->speed = 36.0f;
    Step(0, 1000);
    EXPECT_EQ(motion->position.y, 0.0f);
    Step(0, 1000);
    EXPECT_NEAR(motion->position.y, 36.0f * kSpeedFactor, 0.01f);
    EXPECT_NEAR(car->position.y, motion->position.y, 1e-3f);
    EXPECT_FLOAT_EQ(motion->position.z, driver->roadHeight + 2.0f);
}

// The object's rotation is q = qZ · qY · qX: its forward and up are the
// motion part's own Y and Z axes for any three angles.
TEST_F(VehicleMotionTest, RotationQuaternionMatchesTheAxes) {
    const Vec3 angles(0.3f, -0.4f, 2.0f);
    motion->SetAngles(angles, false);
    const vertix::core::quaternion q = CVehicleMotion::EulerQuaternion(motion->angles);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const Vec3 forward(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w);
    const Vec3 up(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y);
    EXPECT_NEAR((forward - motion->axisY).getLength(), 0.0f, 1e-5f);
    EXPECT_NEAR((up - motion->axisZ).getLength(), 0.0f, 1e-5f);
    // Every stored angle lies in [0, 2π), also for far-off inputs.
    motion->SetAngles(Vec3(-7.0f, 1e9f, INFINITY), false);
    for (float a : {motion->angles.x, motion->angles.y, motion->angles.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, CVehicleMotion::kTwoPi);
    }
}

// Rolling wheels stay within ±2π; a wheel radius of 0 gives no spin, never
// NaN; behind the camera the wheels stop turning while the car moves on.
TEST_F(VehicleMotionTest, WheelsSpinWithTheDistanceAndNeverGoNaN) {
    motion->SetPose(Vec3(), Vec3(), true);
    motion->speed = 50.0f;
    for (int i = 0; i < 50; ++i) {
        Step(0, 100);
        EXPECT_LE(std::fabs(motion->frontWheelSpin), CVehicleMotion::kTwoPi);
    }
    EXPECT_NE(motion->rearWheelSpin, 0.0f);

    car->inFront = false;
    const float spin = motion->rearWheelSpin;
    const float y = motion->position.y;
    Step(0, 100);
    EXPECT_EQ(motion->rearWheelSpin, spin);
    EXPECT_GT(motion->position.y, y);

    car->inFront = true;
    for (float radius : {0.0f, -5.0f}) {
        motion->settings.wheelRadius = radius;
        Step(0, 100);
        EXPECT_FALSE(std::isnan(motion->frontWheelSpin));
        EXPECT_EQ(motion->rearWheelSpin, spin);
    }
}

// The police part hears 3 from 31 km/h on, 2 below; nothing moves while the
// driver does not drive.
TEST_F(VehicleMotionTest, PoliceStateAndIdleDriver) {
    const struct {
        float speed;
        int32_t state;
    } cases[] = {{30.9f, 2}, {31.0f, 3}, {0.0f, 2}};
    for (const auto& c : cases) {
        motion->speed = c.speed;
        Step(0, 0);
        EXPECT_EQ(car->GetPolicePart()->state, c.state) << c.speed;
    }
    driver->mode = CVehicleDriver::kStopped;
    motion->speed = 40.0f;
    motion->position = Vec3(1, 2, 3);
    Step(CVehicleMotion::kAccelerate, 1000);
    Step(CVehicleMotion::kAccelerate, 1000);
    EXPECT_EQ(motion->position, Vec3(1, 2, 3));
    EXPECT_EQ(motion->speed, 40.0f);
}

}  // namespace
