// Reachability flags to network status, the package's cache of the internet's
// status and the programming errors its watchers report.
#include "Utilities/connection_info.h"

#include <gtest/gtest.h>

#include "platform/assertion_handler.h"
#include "platform/reachability.h"
#include "platform_fixture.h"

namespace {

using icp::ICPReachability;
using icp::NativeConnectionInfo;

// Clears the simulated network and the recorded assertions both before and after each test, since
// both are global. The base fixture is set up first and torn down last.
class ConnectionInfoTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetNetwork();
        platform::ClearRecordedAssertions();
    }
    void TearDown() override {
        platform::ResetNetwork();
        platform::ClearRecordedAssertions();
        PlatformTest::TearDown();
    }

    static void SetFlags(uint32_t flags) {
        // Starts from the current state so that only the flags change and flagsReadable keeps its
        // value.
        platform::NetworkState state = platform::CurrentNetwork();
        state.flags = flags;
        platform::SetNetwork(state);
    }
};

// Each row pins one step of the precedence. Without the reachable flag the status is 0; with it,
// WWAN gives 2 even when a connection is required. Otherwise a required connection gives 1 only if
// it can come up on traffic or on demand with no intervention. Intervention alone, with no
// connection required, still gives 1.
TEST(ReachabilityStatus, FlagsMapInOrder) {
    constexpr uint32_t kReach = platform::kReachabilityReachable;
    constexpr uint32_t kRequired = platform::kReachabilityConnectionRequired;
    constexpr uint32_t kTraffic = platform::kReachabilityConnectionOnTraffic;
    constexpr uint32_t kIntervention = platform::kReachabilityInterventionRequired;
    constexpr uint32_t kDemand = platform::kReachabilityConnectionOnDemand;
    constexpr uint32_t kWwan = platform::kReachabilityIsWWAN;
    struct Case {
        uint32_t flags;
        int64_t status;
    } cases[] = {
        {0, 0},
        {kWwan | kRequired, 0},  // not reachable wins over everything
        {kReach, 1},
        {kReach | kWwan | kRequired, 2},
        {kReach | kRequired, 0},
        {kReach | kRequired | kTraffic | kIntervention, 0},
        {kReach | kRequired | kTraffic, 1},
        {kReach | kRequired | kDemand, 1},
        {kReach | kRequired | kDemand | kIntervention, 0},
        {kReach | kIntervention, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ICPReachability::NetworkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
    }
}

TEST_F(ConnectionInfoTest, FactoriesRefuseWhatCannotBeWatched) {
    EXPECT_EQ(ICPReachability::ReachabilityWithHostName(""), nullptr);
    // An IPv4 address structure marked with the IPv6 family, which the address factory must
    // refuse.
    sockaddr_in v6{};
    v6.sin_family = AF_INET6;
    EXPECT_EQ(ICPReachability::ReachabilityWithAddress(v6), nullptr);
    auto internet = ICPReachability::ReachabilityForInternetConnection();
    ASSERT_NE(internet, nullptr);
    EXPECT_EQ(internet->CurrentReachabilityStatus(), icp::kReachableViaWiFi);
    EXPECT_FALSE(internet->ConnectionRequired());
    SetFlags(platform::kReachabilityReachable | platform::kReachabilityConnectionRequired);
    // No Drain is needed before this check: the query reads the current flags and does not wait
    // for a change to be delivered.
    EXPECT_TRUE(internet->ConnectionRequired());
    platform::NetworkState unreadable = platform::CurrentNetwork();
    // The flags still say reachable and connection required, so the two results below show that
    // unreadable flags count as no connection and nothing required.
    unreadable.flagsReadable = false;
    platform::SetNetwork(unreadable);
    EXPECT_EQ(internet->CurrentReachabilityStatus(), icp::kNotReachable);
    EXPECT_FALSE(internet->ConnectionRequired());
    // Refusals and unreadable flags are ordinary outcomes, so no assertion may be recorded for
    // them.
    EXPECT_TRUE(platform::RecordedAssertions().empty());
}

TEST_F(ConnectionInfoTest, CacheFollowsOnlyItsOwnWatcher) {
    NativeConnectionInfo info;
    EXPECT_EQ(info.GetNetworkStatus(), icp::kReachableViaWiFi);

    // A watcher made elsewhere posts the same notification: the cache stays.
    auto host = ICPReachability::ReachabilityWithHostName("example.org");
    ASSERT_NE(host, nullptr);
    SetFlags(platform::kReachabilityReachable | platform::kReachabilityIsWWAN);
    // The network is already on WWAN here, so a cache that trusted any sender would change. It
    // must keep WiFi because the post names `host` and not its own watcher.
    platform::NotificationCenter::Default().Post(icp::kReachabilityChangedNotification, host.get());
    EXPECT_EQ(info.GetNetworkStatus(), icp::kReachableViaWiFi);

    // The change reaches the package's own watcher on the main loop.
    Drain();
    EXPECT_EQ(info.GetNetworkStatus(), icp::kReachableViaWWAN);
    SetFlags(0);
    // Changes are delivered on the main loop, so the cache holds the old status until the loop has
    // run.
    Drain();
    EXPECT_EQ(info.GetNetworkStatus(), icp::kNotReachable);
    EXPECT_TRUE(platform::RecordedAssertions().empty());
}

TEST_F(ConnectionInfoTest, ProgrammingErrorsAreReportedNotFatal) {
    // Must be alive during the post below, because its observer is what records the last expected
    // message.
    NativeConnectionInfo info;
    auto empty = ICPReachability::WithReference(nullptr);
    EXPECT_FALSE(empty->ConnectionRequired());
    EXPECT_EQ(empty->CurrentReachabilityStatus(), icp::kNotReachable);
    // Fails without a message of its own, which is why six faulty calls leave five entries in the
    // expected list.
    EXPECT_FALSE(empty->StartNotifier());
    ICPReachability::ReachabilityCallback(nullptr);
    int stranger = 0;
    ICPReachability::ReachabilityCallback(&stranger);
    platform::NotificationCenter::Default().Post(icp::kReachabilityChangedNotification, &stranger);
    std::vector<std::string> expected = {
        "connectionRequired called with NULL reachabilityRef",
        "currentNetworkStatus called with NULL SCNetworkReachabilityRef",
        "info was NULL in ReachabilityCallback",
        "info was wrong class in ReachabilityCallback",
        "Invalid parameter not satisfying: [curReach isKindOfClass:[ICPReachability class]]",
    };
    // Compares the whole list, so the order of the calls above matters and an extra assertion
    // fails the test too.
    EXPECT_EQ(platform::RecordedAssertions(), expected);
    // The post from a wrong object was reported and must not have altered the cached status.
    EXPECT_EQ(info.GetNetworkStatus(), icp::kReachableViaWiFi);
}

}  // namespace
