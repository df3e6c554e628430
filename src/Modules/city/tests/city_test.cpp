// The train registry's lifetime.
#include <gtest/gtest.h>

#include "city_manager.h"
#include "city_objects.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"

namespace {

class CityManagerTest : public ::testing::Test {
protected:
    void TearDown() override { CCityManager::Shutdown(); }
};

TEST_F(CityManagerTest, ADestroyedTrainHeadLeavesTheList) {
    CCityManager& city = CCityManager::GetInstance();
    {
        CAmbientTrain head(30008);
        ASSERT_TRUE(city.RegisterTrain(&head));
        ASSERT_EQ(city.Trains().size(), 1u);
    }
    // Starting would reach the freed head if it were still listed.
    EXPECT_TRUE(city.Trains().empty());
    EXPECT_FALSE(city.SetTrainsRunning(-1, true));
}

}  // namespace
