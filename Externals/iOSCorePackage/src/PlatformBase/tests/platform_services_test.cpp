// The platform-services object: one live instance, its interfaces' base and
// platform answers, the launch callback and the digests it hands out.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "Utilities/device_facts.h"
#include "Utilities/notifications_info.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/local_notification.h"
#include "platform/settings.h"
#include "platform/telephony.h"
#include "platform_fixture.h"

namespace {

using namespace platformbase;

// Resets the process-wide telephony, package and notification state around each test. TearDown
// runs in the reverse order of SetUp, with the base fixture first in and last out.
class PlatformServicesTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetTelephony();
        icp::testing::ResetCorePackage();
        icp::testing::ResetNotificationsInfo();
    }
    void TearDown() override {
        icp::testing::ResetNotificationsInfo();
        icp::testing::ResetCorePackage();
        platform::ResetTelephony();
        PlatformTest::TearDown();
    }
};

TEST_F(PlatformServicesTest, OneLiveObjectThenANewOne) {
    std::shared_ptr<PlatformServices> first = PlatformServices::GetInstance();
    ASSERT_NE(first, nullptr);
    // The same object comes back because first still holds it.
    EXPECT_EQ(PlatformServices::GetInstance(), first);
    ASSERT_NE(first->GetGeoLocation(), nullptr);
    ASSERT_NE(first->GetDeviceDescription(), nullptr);
    ASSERT_NE(first->GetFileSystem(), nullptr);
    // Watches the object without holding it, proving that first was the sole owner and the module
    // keeps no strong reference. The destructor finishes inside reset(), so the slots are free
    // when the second object is built.
    std::weak_ptr<PlatformServices> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired());
    std::shared_ptr<PlatformServices> second = PlatformServices::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetFileSystem(), nullptr);
}

TEST_F(PlatformServicesTest, ThreadsAskingTogetherGetOneObject) {
    // Sized in advance so that each thread writes its own element without a lock. The vector also
    // keeps every result alive until the count; otherwise the object could expire between threads
    // and be made again.
    std::vector<std::shared_ptr<PlatformServices>> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&got, i] { got[i] = PlatformServices::GetInstance(); });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<PlatformServices*> distinct;
    for (auto& services : got)
        distinct.insert(services.get());
    EXPECT_EQ(distinct.size(), 1u);
}

// The base classes are used directly here, giving the answers a platform gets where it overrides
// nothing.
TEST(PlatformBaseClasses, AnswerNeutralDefaults) {
    PlatformDeviceDescription description;
    EXPECT_EQ(description.GetModel(), "none");
    EXPECT_EQ(description.GetCarrier(), "none");
    EXPECT_EQ(description.GetLanguage(), "none");
    EXPECT_EQ(description.GetOsVersion(), "none");
    EXPECT_EQ(description.GetCountryCode(), "XX");
    EXPECT_EQ(description.GetDeviceType(), "N/A");
    EXPECT_EQ(description.GetScreenWidth(), 0);
    EXPECT_EQ(description.GetScreenHeight(), 0);
    EXPECT_EQ(description.GetResolution().width, 0);
    EXPECT_EQ(description.GetResolution().height, 0);
    EXPECT_EQ(description.GetConnectionType(), 0);
    PlatformGeoLocation location;
    EXPECT_EQ(location.GetState(), 0);
    EXPECT_FALSE(location.IsRunning());
    EXPECT_FALSE(location.HasLocation());
    EXPECT_EQ(location.GetLocation().latitude, 0.0);
    PlatformNotifications notifications;
    EXPECT_EQ(notifications.GetNotificationsStatus(), 4);
    // Result 3 differs from both answers of the iOS class, which returns 0 for registered and 1
    // for already taken.
    EXPECT_EQ(notifications.RegisterLaunchCallback([](const LaunchResumeEvent&) {}), 3);
    PlatformStatus status;
    EXPECT_EQ(status.GetStatus(), 0);
    // The base constructor still builds the iOS interfaces; only the UUID comes from the base
    // class and is empty.
    PlatformServices services;
    EXPECT_EQ(services.GenerateUuid(), "");
}

// Drives the device answers through settings, carrier and orientation, checking both the values
// passed along and the fallbacks.
TEST_F(PlatformServicesTest, DeviceDescriptionFromTheStandIns) {
    platform::SetSetting("hw.machine", "iPhone7,2");
    platform::SetSetting("locale.preferredLanguages", "pt-BR");
    platform::SetSetting("device.idiom", "-1");
    IosDeviceDescription description;
    EXPECT_EQ(description.GetModel(), "iPhone7,2");
    // The region is dropped: "pt-BR" is reported as "pt".
    EXPECT_EQ(description.GetLanguage(), "pt");
    EXPECT_EQ(description.GetDeviceType(), "Unspecified");
    EXPECT_EQ(description.GetCarrier(), "N/A");
    // 9 lies in the 3 to 10 range that GetConnectionType passes through unchanged.
    EXPECT_EQ(description.GetConnectionType(), 9);

    platform::Carrier carrier;
    carrier.mobileNetworkCode = "01";
    // Only the network code is set at first, so the carrier text is "01" alone. The three-letter
    // country "fra" is not taken, and with the locale's country emptied the answer is "XX".
    carrier.isoCountryCode = "fra";
    platform::SetCarrier(carrier);
    Drain();
    platform::SetSetting("locale.country", "");
    EXPECT_EQ(description.GetCarrier(), "01");
    EXPECT_EQ(description.GetCountryCode(), "XX");
    // With both codes present they join as "20801", and the two-letter "fr" is reported in upper
    // case.
    carrier.mobileCountryCode = "208";
    carrier.isoCountryCode = "fr";
    platform::SetCarrier(carrier);
    Drain();
    EXPECT_EQ(description.GetCarrier(), "20801");
    EXPECT_EQ(description.GetCountryCode(), "FR");

    platform::Application& app = platform::Application::Shared();
    // The application object is shared, so its orientation is saved here and put back at the end.
    int32_t before = app.StatusBarOrientation();
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft, false);
    Drain();
    ScreenSize size = description.GetResolution();
    // In landscape the longer side is the width, so swapped fields would show up as 640 by 1136.
    EXPECT_EQ(size.width, 1136);
    EXPECT_EQ(size.height, 640);
    app.SetStatusBarOrientation(before, false);
    Drain();
}

TEST_F(PlatformServicesTest, LaunchCallbackOnceAtATimeWithMappedKinds) {
    struct Case {
        int32_t packageKind;
        int32_t kind;
        bool keepsDetails;
    } cases[] = {{1, 2, true}, {2, 1, true},  {3, 3, true},  {5, 6, true},  {6, 5, true},
                 {7, 7, true}, {4, 8, false}, {0, 8, false}, {-1, 8, false}};
    // Covers every mapped kind as well as 4, 0 and -1, which take the default branch and arrive as
    // 8 without details.
    for (const Case& c : cases) {
        LaunchResumeEvent event = IosNotifications::MapLaunchKind(c.packageKind, "d");
        EXPECT_EQ(event.kind, c.kind) << c.packageKind;
        EXPECT_EQ(event.details, c.keepsDetails ? "d" : "") << c.packageKind;
    }

    // A launch recorded before registration reaches the callback at once.
    Json::Value push(Json::objectValue);
    push["aps"] = Json::Value(Json::objectValue);
    // Clears what earlier steps may have recorded, so the launch processed next is the one
    // delivered.
    icp::testing::ResetNotificationsInfo();
    icp::NativeNotificationsInfo::ProcessLaunchResumeOptions(push, "payload");
    IosNotifications notifications;
    std::vector<std::string> seen;
    auto record = [&seen](const LaunchResumeEvent& e) {
        seen.push_back(std::to_string(e.kind) + " " + e.details);
    };
    EXPECT_EQ(notifications.RegisterLaunchCallback(record), 0);
    // The 6 is the mapped form of package kind 5, and the details arrive unchanged.
    EXPECT_EQ(seen, std::vector<std::string>{"6 payload"});
    // Refused with 1 while the first callback is in place; the new one is dropped.
    EXPECT_EQ(notifications.RegisterLaunchCallback([](const LaunchResumeEvent&) {}), 1);
    notifications.UnregisterLaunchCallback();
    EXPECT_EQ(notifications.RegisterLaunchCallback(record), 0);
    // Delivery does not use up the recorded launch: registering again after an unregister brings
    // it a second time.
    EXPECT_EQ(seen.size(), 2u);
    // A callback may register again from inside: it runs without the lock.
    IosNotifications reentrant;
    // Releases the first registration, so that the recorded launch goes to reentrant alone.
    notifications.UnregisterLaunchCallback();
    int inner = -5;
    // The outer callback is stored before the launch is delivered, so the inner attempt finds it
    // and gets 1. An inner value still at -5 would mean the callback never ran, and a lock held
    // during the call would block here.
    EXPECT_EQ(reentrant.RegisterLaunchCallback([&](const LaunchResumeEvent&) {
        inner = reentrant.RegisterLaunchCallback([](const LaunchResumeEvent&) {});
    }),
              0);
    EXPECT_EQ(inner, 1);
}

TEST_F(PlatformServicesTest, StatusNotificationsAndUuid) {
    IosStatus status;
    // The constructor marks the status ready, so 1 is the answer from the start.
    EXPECT_EQ(status.GetStatus(), 1);
    IosNotifications notifications;
    // Starts from no registered notification types, which gives 0; registering the alert type
    // changes the answer to 3. The later reset keeps that type from reaching other tests.
    platform::ResetNotificationServices();
    EXPECT_EQ(notifications.GetNotificationsStatus(), 0);
    platform::RegisterUserNotificationSettings(platform::kNotificationTypeAlert);
    EXPECT_EQ(notifications.GetNotificationsStatus(), 3);
    platform::ResetNotificationServices();

    // Made directly rather than through GetInstance, so it is not recorded as the shared object.
    IosPlatformServices services;
    std::string a = services.GenerateUuid();
    std::string b = services.GenerateUuid();
    EXPECT_NE(a, b);
    // Python's uuid module reads it back as the same upper-case 8-4-4-4-12 text.
    std::string command =
        "python3 -c \"import sys,uuid; t=sys.argv[1]; "
        "sys.exit(0 if str(uuid.UUID(t)).upper()==t and len(t)==36 else 1)\" " +
        a;
    // The script exits with 0 only if parsing and reprinting give the same 36 characters. The
    // argument needs no shell quotes, as it holds just hex digits and hyphens.
    EXPECT_EQ(std::system(command.c_str()), 0) << a;
}

// Runs the standard's published test texts and expects 32 lower-case hex digits for each. The
// lengths matter: the empty text is padding alone, 62 bytes leave no room for the length field in
// the first 64-byte block, and 80 bytes spill into a second block.
TEST(PlatformMd5, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

}  // namespace
