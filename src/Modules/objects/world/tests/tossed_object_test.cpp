// The tossed object's launch against hand-computed velocities and its stop
// on contact.
#include "tossed_object.h"

#include <gtest/gtest.h>

#include <memory>

#include "game_random.h"
#include "motion_component.h"

namespace {

// Three residues decide a row: 1080 % 100 is 80 and 2147483610 % 100 is 10, so the second row
// gives the same (30, −40) as the first.
TEST(TossedObject, ScatterVelocityFromTwoDraws) {
    struct Row {
        int32_t first, second;
        Vec3 velocity;
    };
    // Draws of 0 and 0 give (−50, −50), whose unit vector has components of 1/√2, so each side of
    // the push is about −56.57.
    const float diagonal = 80.0f / std::sqrt(2.0f);
    const Row rows[] = {
        {80, 10, Vec3(48, -64, 0)},            // (30, −40) normalised × 80
        {1080, 2147483610, Vec3(48, -64, 0)},  // only the draws mod 100 count
        {50, 150, Vec3(0, 0, 0)},              // (0, 0): no push at all
        {0, 0, Vec3(-diagonal, -diagonal, 0)},
        {99, 50, Vec3(80, 0, 0)},
    };
    for (const Row& row : rows) {
        const Vec3 v = CTossedObject::ScatterVelocity(row.first, row.second, 80.0f);
        EXPECT_NEAR(v.x, row.velocity.x, 1e-4f) << row.first << " " << row.second;
        EXPECT_NEAR(v.y, row.velocity.y, 1e-4f) << row.first << " " << row.second;
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(TossedObject, InitLaunchesUpwardsWithTheNextTwoDraws) {
    CTossedObject object(CTossedObject::kTypeId);
    object.motion = std::make_unique<CMotionComponent>(&object);
    // Seeding twice with one value lets the test read ahead the two numbers that Init will draw.
    // Nothing else may draw between the second seeding and Init.
    SeedGameRand(1234);
    const int32_t first = GameRand();
    const int32_t second = GameRand();
    SeedGameRand(1234);
    object.Init();

    EXPECT_EQ(object.motion->fallSpeed, -200.0f);
    EXPECT_EQ(object.motion->fallAcc, 1000.0f);
    const float dx = static_cast<float>(first % 100 - 50);
    const float dy = static_cast<float>(second % 100 - 50);
    // This length divides the expected values below, so a new seed must not yield two draws that
    // are both 50 mod 100.
    const float length = std::sqrt(dx * dx + dy * dy);
    const Vec3 velocity = object.motion->GetVelocity();
    EXPECT_NEAR(velocity.x, 80.0f * dx / length, 1e-3f);
    EXPECT_NEAR(velocity.y, 80.0f * dy / length, 1e-3f);
    EXPECT_EQ(velocity.z, 0.0f);
    // Exactly two draws were taken.
    const int32_t third = GameRand();
    SeedGameRand(1234);
    GameRand();
    GameRand();
    EXPECT_EQ(third, GameRand());
}

TEST(TossedObject, ContactStopsItOnEveryLaterUpdate) {
    CTossedObject object(CTossedObject::kTypeId);
    object.motion = std::make_unique<CMotionComponent>(&object);
    object.motion->SetSpeed(80.0f);
    object.Update(16);
    EXPECT_EQ(object.motion->GetSpeed(), 80.0f);

    // Each contact flag is set alone in turn, so a stop that looked at only one of them would
    // fail.
    for (bool ground : {true, false}) {
        object.motion->ground.hit = ground;
        object.motion->side.hit = !ground;
        for (int k = 0; k < 2; ++k) {
            // The speed is restored before each update; the second pass thus shows that the stop
            // repeats for as long as the flag stays set.
            object.motion->SetSpeed(80.0f);
            object.Update(16);
            EXPECT_EQ(object.motion->GetSpeed(), 0.0f);
        }
    }
}

}  // namespace
