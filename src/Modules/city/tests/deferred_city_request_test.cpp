// Deferred road-link requests against a recording city: when they fire,
// with which nodes and state, and what stays pending.
#include "deferred_city_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "city_manager.h"

namespace {

using vertix::core::vector3df;

// Keeps the calls in the order they arrive, so the tests can check the firing order as well as the
// arguments.
class RecordingLinks : public ICityRoadLinks {
public:
    struct Call {
        std::array<int32_t, 4> nodes;
        int32_t state;
        bool operator==(const Call&) const = default;
    };
    void LinkRoadNodes(const std::array<int32_t, 4>& nodes, int32_t state) override {
        calls.push_back({nodes, state});
    }
    std::vector<Call> calls;
};

class DeferredCityRequestTest : public ::testing::Test {
protected:
    void SetUp() override { SetCityRoadLinks(&links); }
    // Unhooks the recorder before the fixture's members are destroyed, so no pointer to a dead
    // recorder stays behind.
    void TearDown() override { SetCityRoadLinks(nullptr); }

    RecordingLinks links;
    CDeferredCityRequestList list;
};

// The hero has not moved, and a distance of 0 already meets the threshold of 0. Registering alone
// must not fire, and the second update shows that a fired request is gone.
TEST_F(DeferredCityRequestTest, DistanceZeroFiresOnTheNextUpdate) {
    const vector3df hero(10, 20, 30);
    RegisterDeferredCityRequest(list, {4, 3, 2, 1}, 0, hero);
    EXPECT_TRUE(links.calls.empty());
    UpdateDeferredCityRequests(list, hero);
    EXPECT_EQ(links.calls, (std::vector<RecordingLinks::Call>{{{4, 3, 2, 1}, 0}}));
    EXPECT_EQ(list.Size(), 0u);
    UpdateDeferredCityRequests(list, hero);
    EXPECT_EQ(links.calls.size(), 1u);
}

// The hero moves sqrt(60² + 80²) = 100, which meets 50 and 100 but not 500. The request that stays
// sits between the two that fire, so removing the first during the pass must not skip the third.
TEST_F(DeferredCityRequestTest, TwoFireInOneFrameAndTheThirdStays) {
    const vector3df origin(0, 0, 0);
    RegisterDeferredCityRequest(list, {1, 1, 1, 1}, 50, origin);
    RegisterDeferredCityRequest(list, {2, 2, 2, 2}, 500, origin);
    RegisterDeferredCityRequest(list, {3, 3, 3, 3}, 100, origin);
    UpdateDeferredCityRequests(list, vector3df(60, 80, 0));  // 100 away
    EXPECT_EQ(links.calls,
              (std::vector<RecordingLinks::Call>{{{1, 1, 1, 1}, 0}, {{3, 3, 3, 3}, 0}}));
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Requests().front()->nodes, (std::array<int32_t, 4>{2, 2, 2, 2}));
    EXPECT_EQ(list.Requests().front()->list, &list);
}

TEST_F(DeferredCityRequestTest, OnlyThePositionAtTheUpdateCounts) {
    RegisterDeferredCityRequest(list, {5, 6, 7, 8}, 10, vector3df(0, 0, 0));
    // Far away and back again between two frames: nothing happens.
    UpdateDeferredCityRequests(list, vector3df(0, 0, 9.5f));
    EXPECT_TRUE(links.calls.empty());
    // Exactly on the distance is far enough.
    UpdateDeferredCityRequests(list, vector3df(0, 10, 0));
    EXPECT_EQ(links.calls.size(), 1u);
    EXPECT_EQ(list.Size(), 0u);
}

// With no recorder set, the request reaches the city manager itself. State 0 is stored there as
// false under the four nodes in their given order. The manager is shut down beforehand so that the
// map holds this link alone.
TEST_F(DeferredCityRequestTest, FiresIntoTheCityManagerWithTheLinkOff) {
    SetCityRoadLinks(nullptr);
    CCityManager::Shutdown();
    RegisterDeferredCityRequest(list, {9, 8, 7, 6}, 0, vector3df());
    UpdateDeferredCityRequests(list, vector3df());
    const std::map<std::array<int32_t, 4>, bool> expected = {{{9, 8, 7, 6}, false}};
    EXPECT_EQ(CCityManager::GetInstance().RoadLinks(), expected);
    CCityManager::Shutdown();
}

}  // namespace
