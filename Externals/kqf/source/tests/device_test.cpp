/*
 * Tests what the program learns about its device, its network and the answers to its alerts, using
 * a simulated platform layer. Tests put settings, network states or button answers into that layer
 * and check what the public functions make of them. The layer's state is shared by the whole
 * process, so the fixture resets it before and after its tests. Notifications and alerts depend on
 * the main run loop, which therefore has to be run on the main thread for them to arrive.
 */
#include "kqf/device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

namespace {

// Gives each test an empty sandbox folder, default settings and a default network.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("kqf-device");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetNetwork();
        Drain();
    }
    // The loop is drained first, while the sandbox and the test's settings still exist, so that
    // work left in it does not run after they are gone. The error code overload keeps a failed
    // removal from throwing.
    void TearDown() override {
        Drain();
        platform::ResetNetwork();
        platform::ResetSettings();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Runs the main loop without waiting until a pass handles no source. A pass may leave or
    // create more work, so a single one would not be enough.
    static void Drain() {
        while (platform::RunLoop::Main().RunOnce(0.0) ==
               platform::RunLoop::Result::kHandledSource) {
        }
    }
    std::string root_;
};

// Maps a machine name to a type number and the number to a text. The screen width matters only for
// the simulator names: x86_64 is type 2 at 320 points and 3 at 768. An iPhone name that is not
// known gives 18, and a name of no known family gives 0.
TEST(DeviceHardwareModel, MachineNamesMapToModelTypes) {
    struct Case {
        const char* machine;
        float screenWidth;
        int32_t type;
        const char* text;
    };
    const Case cases[] = {
        {"iPhone4,1", 320, 8, "iPhone 5"},
        {"iPhone7,2", 320, 18, "Unknown iPhone"},
        {"iPhone5,2", 320, 18, "Unknown iPhone"},
        {"x86_64", 320, 2, "iPhone Simulator"},
        {"x86_64", 768, 3, "iPad Simulator"},
        {"i386", 320, 2, "iPhone Simulator"},
        {"iPhone1,1", 320, 4, "iPhone 1G"},
        {"iPhone1,2", 320, 5, "iPhone 3G"},
        {"iPad2,5", 768, 14, "iPad 2G"},
        {"iPod4,1", 320, 12, "iPod touch 4G"},
        {"iFPGA", 320, 21, "iFPGA"},
        {"AppleTV3,1", 320, 0, "Unknown iOS device"},
    };
    for (const Case& c : cases) {
        const int32_t type = UIDeviceHardware::PlatformTypeOf(c.machine, c.screenWidth);
        EXPECT_EQ(type, c.type) << c.machine;
        EXPECT_STREQ(UIDeviceHardware::PlatformStringOf(type), c.text) << c.machine;
    }
}

TEST_F(DeviceTest, HardwareFactsComeFromTheHost) {
    UIDeviceHardware hardware;
    EXPECT_EQ(hardware.coreNumber(), static_cast<uint64_t>(platform::hardware::CoreCount()));
    EXPECT_GT(hardware.coreNumber(), 0u);
    EXPECT_EQ(hardware.totalMemory(), platform::hardware::TotalMemory());
    EXPECT_GT(hardware.totalMemory(), 0u);
    EXPECT_EQ(hardware.getCpuInfo().maxMem, hardware.totalMemory());
    EXPECT_GT(hardware.totalDiskSpace(), 0u);
    EXPECT_LE(hardware.freeDiskSpace(), hardware.totalDiskSpace());
    // A selector the system does not know gives 0 and not an error.
    EXPECT_EQ(hardware.getSysInfo(999), 0u);

    // The hw.machine setting takes the place of the host's machine name, which lets a test pose as
    // a given model.
    platform::SetSetting("hw.machine", "iPhone3,1");
    EXPECT_EQ(hardware.platform(), "iPhone3,1");
    EXPECT_EQ(hardware.platformString(), "iPhone 4");

    // The address is returned in upper case whatever the setting holds, and an empty setting gives
    // no value at all.
    platform::SetSetting("wifi.mac", "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(hardware.macaddress().value_or(""), "0A:1B:2C:3D:4E:5F");
    platform::SetSetting("wifi.mac", "");
    EXPECT_FALSE(hardware.macaddress().has_value());
}

TEST_F(DeviceTest, StartUpFunctionsStayInsideTheirBuffers) {
    char uuid[64];
    ASSERT_TRUE(GetBuildUuid(uuid, sizeof uuid));
    // The build id is 32 lower-case hex digits without dashes.
    ASSERT_EQ(std::strlen(uuid), 32u);
    for (const char* c = uuid; *c != '\0'; ++c) {
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(*c)) &&
                    !std::isupper(static_cast<unsigned char>(*c)));
    }
    // A short buffer gets a cut id: 9 bytes take the first 8 digits and the terminator. The memset
    // makes sure that the terminator was written by the call and was not there before.
    char small[9];
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(GetBuildUuid(small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(uuid, 8));

    platform::SetSetting("wifi.mac", "12:34:56:78:9a:bc");
    char mac[18];
    ASSERT_TRUE(GetWifiMacAddress(mac, sizeof mac));
    EXPECT_STREQ(mac, "12:34:56:78:9A:BC");
    // An address needs 17 characters and a terminator, so 18 bytes are the least that will do.
    // Unlike the build id it is not cut to fit: one byte less makes the call fail.
    char shortBuffer[17];
    EXPECT_FALSE(GetWifiMacAddress(shortBuffer, sizeof shortBuffer));
    platform::SetSetting("wifi.mac", "garbage");
    EXPECT_FALSE(GetWifiMacAddress(mac, sizeof mac));

    platform::NetworkState network = platform::CurrentNetwork();
    network.ssid = "cafe";
    platform::SetNetwork(network);
    EXPECT_EQ(GetWifiSsid(), "cafe");

    uint64_t total = 0, free = 0;
    GetDiskSizes(total, free);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
}

// Without the reachable flag the answer is NotReachable, whatever else is set. With it, WWAN wins
// even if a connection is still required. Otherwise a required connection counts as Wi-Fi only
// when it can come up by itself, on traffic or on demand, without the user having to step in.
TEST(ReachabilityFlags, NetworkStatusFollowsTheFlags) {
    using namespace platform;
    struct Case {
        uint32_t flags;
        int32_t status;
    };
    const Case cases[] = {
        {0, NotReachable},
        {kReachabilityReachable, ReachableViaWiFi},
        {kReachabilityReachable | kReachabilityIsWWAN | kReachabilityConnectionRequired,
         ReachableViaWWAN},
        {kReachabilityReachable | kReachabilityConnectionRequired, NotReachable},
        {kReachabilityReachable | kReachabilityConnectionRequired |
             kReachabilityConnectionOnTraffic,
         ReachableViaWiFi},
        {kReachabilityReachable | kReachabilityConnectionRequired |
             kReachabilityConnectionOnDemand | kReachabilityInterventionRequired,
         NotReachable},
        {kReachabilityIsWWAN, NotReachable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(::Reachability::networkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
    }
    // The local Wi-Fi rule is stricter: reachable alone is not enough, the direct flag must be set
    // as well.
    EXPECT_EQ(
        ::Reachability::localWiFiStatusForFlags(kReachabilityReachable | kReachabilityIsDirect),
        ReachableViaWiFi);
    EXPECT_EQ(::Reachability::localWiFiStatusForFlags(kReachabilityReachable), NotReachable);
}

TEST_F(DeviceTest, WatchersAnswerFromTheNetworkAndGiveWayToTheLock) {
    platform::NetworkState network;
    network.flags = platform::kReachabilityReachable | platform::kReachabilityIsWWAN;
    network.wifi = true;
    platform::SetNetwork(network);

    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    ASSERT_NE(internet, nullptr);
    ASSERT_NE(wifi, nullptr);
    EXPECT_TRUE(wifi->IsLocalWiFi());
    // One network state gives two answers: the internet watcher reads the WWAN flag, while the
    // local watcher follows the wifi field.
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWWAN);
    EXPECT_EQ(wifi->currentReachabilityStatus(), ReachableViaWiFi);

    // While someone else holds the reachability mutex, queries answer 0 at once.
    ASSERT_TRUE(ReachabilityTryLock());
    EXPECT_EQ(internet->currentReachabilityStatus(), NotReachable);
    ReachabilityUnlock();

    network.flags = platform::kReachabilityReachable | platform::kReachabilityConnectionRequired;
    network.flagsReadable = true;
    platform::SetNetwork(network);
    EXPECT_TRUE(internet->connectionRequired());
    // The flags still say that a connection is required, but once they cannot be read both queries
    // fall back to their negative answers.
    network.flagsReadable = false;
    platform::SetNetwork(network);
    EXPECT_EQ(internet->currentReachabilityStatus(), NotReachable);
    EXPECT_FALSE(internet->connectionRequired());
    EXPECT_EQ(Reachability::reachabilityWithHostName(nullptr), nullptr);
}

// A network change reaches observers through the main loop, so nothing arrives until Drain runs.
// The sender is the watcher's own address, which lets an observer of several watchers tell them
// apart.
TEST_F(DeviceTest, NotifierPostsTheChangeWithTheWatcher) {
    auto wifi = Reachability::reachabilityForLocalWiFi();
    ASSERT_NE(wifi, nullptr);
    std::vector<void*> senders;
    auto& center = platform::NotificationCenter::Default();
    const auto id =
        center.AddObserver(platform::kReachabilityChanged, nullptr,
                           [&](const platform::Notification& n) { senders.push_back(n.object); });
    ASSERT_TRUE(wifi->startNotifier());
    platform::NetworkState network = platform::CurrentNetwork();
    // Flipping the value makes sure there is a change to report, whatever the default network is.
    network.wifi = !network.wifi;
    platform::SetNetwork(network);
    Drain();
    EXPECT_EQ(senders, std::vector<void*>{wifi.get()});

    wifi->stopNotifier();
    network.wifi = !network.wifi;
    platform::SetNetwork(network);
    Drain();
    // The second flip comes after stopNotifier, so the count stays at 1.
    EXPECT_EQ(senders.size(), 1u);
    // The callback refers to the local senders vector, so it must be removed before that vector is
    // destroyed.
    center.RemoveObserver(id);
}

// Button numbers start with the cancel button at 0 and go on through the others: Retry is 1 and
// Settings is 2. This overload takes an array that must end with a null pointer. The answer is
// queued first because showModal does not return until a button is chosen.
TEST_F(DeviceTest, ModalAlertOnTheMainThreadWaitsForTheScriptedAnswer) {
    platform::QueueAlertAnswer(2);
    const char* const others[] = {"Retry", "Settings", nullptr};
    EXPECT_EQ(MyAlert::showModal("No network", "Try again?", "Cancel", others), 2);
    EXPECT_FALSE(MyAlert::IsShowingModal());
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
}

TEST_F(DeviceTest, ModalAlertFromAWorkerWaitsForTheButton) {
    // No automatic answer: the alert stays up until the script presses a button.
    platform::SetSetting("alert.autoAnswer", "-1");
    // -2 stands for "showModal has not returned yet", so it must differ from any result expected
    // of it.
    std::atomic<int32_t> result{-2};
    std::thread worker([&] {
        result = MyAlert::showModal("Update", "A new version is out", "Later", {"Update"});
    });
    // The worker's alert is shown by the main loop, so this thread has to keep the loop turning.
    // The time limit ends the wait if the alert does not appear.
    const double end = platform::MonotonicSeconds() + 10.0;
    while (platform::VisibleAlertTitles().empty() && platform::MonotonicSeconds() < end) {
        platform::RunLoop::Main().RunOnce(0.01);
    }
    const std::vector<std::string> shown = platform::VisibleAlertTitles();
    // Read before the answer is queued, to prove that the worker was still waiting while its alert
    // was on screen.
    const int32_t beforeAnswer = result.load();
    platform::QueueAlertAnswer(1);
    while (result.load() == -2 && platform::MonotonicSeconds() < end + 5.0) {
        platform::RunLoop::Main().RunOnce(0.01);
    }
    worker.join();
    EXPECT_EQ(shown, std::vector<std::string>{"Update"});
    EXPECT_EQ(beforeAnswer, -2);  // still waiting, never -1
    EXPECT_EQ(result.load(), 1);
}

TEST_F(DeviceTest, MainThreadAlertWaitsForAWorkersAlertWithoutBlockingIt) {
    // Every alert is answered with its cancel button as soon as it shows.
    std::atomic<int32_t> workerResult{-2};
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        workerResult = MyAlert::showModal("Worker", "", "Close", {});
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    // The flag only says that the thread has started. The pause gives it time to take the alert
    // lock first, which is the order this test is about.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The worker holds the alert lock and needs the main loop to show its
    // alert; the main thread's own alert must keep that loop turning.
    EXPECT_EQ(MyAlert::showModal("Main", "", "OK", {"More"}), 0);
    worker.join();
    EXPECT_EQ(workerResult.load(), 0);
}

}  // namespace
