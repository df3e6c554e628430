// The promotion tracker's reachability: the flag mappings as a table, the
// local Wi-Fi watcher, a held lock and unreadable flags, the flag line and
// the change notification.
#include "QVX_TRACKING/iPhoneLoadingReachability.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "kqf/device.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/run_loop.h"

namespace {

// Expected values are the status codes 0 none, 1 Wi-Fi and 2 cellular. The masks are written as
// numbers because the named constants are local to the source file.
TEST(LoadingReachability, FlagsMapToTheirLinks) {
    const struct {
        uint32_t flags;
        int32_t network;
        int32_t localWiFi;
    } rows[] = {
        {0x2, 1, 0},
        {0x2 | 0x40000, 2, 0},
        {0x2 | 0x4, 0, 0},
        {0x2 | 0x4 | 0x20, 1, 0},
        {0x2 | 0x4 | 0x8, 1, 0},
        {0x2 | 0x4 | 0x20 | 0x10, 0, 0},
        {0x2 | 0x10, 1, 0},
        {0x40000 | 0x4 | 0x20, 0, 0},
        {0x0, 0, 0},
        {0x20002, 1, 1},
        {0x20000, 0, 0},
    };
    for (const auto& row : rows) {
        // Names the failing row by its flags in decimal, so 0x20002 appears as 131074.
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(iPhoneLoadingReachability::networkStatusForFlags(row.flags), row.network);
        EXPECT_EQ(iPhoneLoadingReachability::localWiFiStatusForFlags(row.flags), row.localWiFi);
    }
    // 0x7003F is the union of all nine masks, so each letter shows in its place and no dash is
    // left.
    EXPECT_EQ(iPhoneLoadingReachability::FlagLine(0x7003F, "networkStatusForFlags"),
              "Reachability Flag Status: WR tcCiDld networkStatusForFlags\n");
    EXPECT_EQ(iPhoneLoadingReachability::FlagLine(0x20002, "localWiFiStatusForFlags"),
              "Reachability Flag Status: -R ------d localWiFiStatusForFlags\n");
}

TEST(LoadingReachability, WatchersReadTheNetworkUnlessTheLockIsHeld) {
    platform::NetworkState state;
    state.flags = 0x2 | 0x40000;
    platform::SetNetwork(state);
    auto host = iPhoneLoadingReachability::reachabilityWithHostName("promo.example");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(iPhoneLoadingReachability::reachabilityWithHostName(""), nullptr);
    EXPECT_EQ(host->currentReachabilityStatus(), 2);
    auto wifi = iPhoneLoadingReachability::reachabilityForLocalWiFi();
    ASSERT_NE(wifi, nullptr);
    EXPECT_TRUE(wifi->IsLocalWiFi());
    // The flags set above lack 0x20000 and would map to 0 here, so the link-local watcher must be
    // given flags of its own.
    EXPECT_EQ(wifi->currentReachabilityStatus(), 1) << "Wi-Fi is up: reachable and direct";

    state.flags = 0x2 | 0x4;
    platform::SetNetwork(state);
    EXPECT_TRUE(host->connectionRequired());
    // Another thread holds the lock: no wait, not reachable, nothing read.
    std::promise<void> locked;
    // The two promises fix the order: the checks start only after the holder has tried the lock,
    // and it lets go only after they are done.
    std::promise<void> release;
    std::thread holder([&] {
        const bool took = ReachabilityTryLock();
        // Signalled even when the lock was not taken, otherwise the main thread would wait
        // forever.
        locked.set_value();
        release.get_future().wait();
        if (took)
            ReachabilityUnlock();
    });
    locked.get_future().wait();
    EXPECT_EQ(host->currentReachabilityStatus(), 0);
    // The flags are still 0x6, which gave true before the lock was held, so this false comes from
    // the lock.
    EXPECT_FALSE(host->connectionRequired());
    release.set_value();
    holder.join();
    EXPECT_EQ(host->currentReachabilityStatus(), 0) << "0x2 with 0x4 alone";
    state.flags = 0x2;
    // 0x2 alone would map to 1, so the 0 expected below can only come from the failed read.
    state.flagsReadable = false;
    platform::SetNetwork(state);
    EXPECT_EQ(host->currentReachabilityStatus(), 0);
    platform::ResetNetwork();
}

TEST(LoadingReachability, AChangePostsTheNotificationOnTheNotifiersLoop) {
    auto internet = iPhoneLoadingReachability::reachabilityForInternetConnection();
    ASSERT_NE(internet, nullptr);
    ASSERT_TRUE(internet->startNotifier());
    int posted = 0;
    void* sender = nullptr;
    // The name is spelled out, which also pins the text of platform::kReachabilityChanged that the
    // watcher posts under.
    const auto id = platform::NotificationCenter::Default().AddObserver(
        "kNetworkReachabilityChangedNotification", nullptr,
        [&](const platform::Notification& note) {
            ++posted;
            sender = note.object;
        });
    platform::NetworkState state;
    state.flags = 0;
    platform::SetNetwork(state);
    // Runs the loop on the thread that called startNotifier, where the callback is scheduled; it
    // ends at the first post or after 50 passes of 0.01, about half a second.
    for (int i = 0; i < 50 && posted == 0; ++i)
        platform::RunLoop::Current().RunOnce(0.01);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, internet.get());
    EXPECT_EQ(internet->currentReachabilityStatus(), 0);
    internet->stopNotifier();
    state.flags = 0x2;
    platform::SetNetwork(state);
    // Gives a stray notification the chance to arrive before the count is checked again.
    platform::RunLoop::Current().RunOnce(0.05);
    EXPECT_EQ(posted, 1) << "a stopped notifier posts nothing";
    // The observer captures posted and sender by reference, so it must go before they leave scope.
    platform::NotificationCenter::Default().RemoveObserver(id);
    platform::ResetNetwork();
}

}  // namespace
