// The locator's states through scripted authorisation, fixes, errors and
// looks that time out, on the main loop and from another thread.
#include "Utilities/geolocator.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/location.h"
#include "platform/settings.h"
#include "platform_fixture.h"

namespace {

using icp::GeoLocatorImpl;

class GeoLocatorTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetLocationServices();
    }
    void TearDown() override {
        icp::testing::SetGeoLookSeconds(0);
        platform::ResetLocationServices();
        PlatformTest::TearDown();
    }
};

TEST_F(GeoLocatorTest, PermissionAskedThenGrantedThenOneFix) {
    GeoLocatorImpl locator;
    EXPECT_EQ(locator.GetState(), icp::kGeoStopped);
    EXPECT_FALSE(locator.IsStarted());
    locator.Start();
    EXPECT_EQ(locator.GetState(), icp::kGeoStarting);
    EXPECT_EQ(platform::LocationPermissionRequests(), 1);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoNotAllowed);
    EXPECT_GE(platform::LocationPermissionRequests(), 2);

    platform::SetLocationAuthorization(platform::kAuthorizationWhenInUse);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoWaitingForFix);
    EXPECT_TRUE(locator.IsStarted());
    platform::InjectLocationFix({48.85, 2.35, 35.0, 1000.0});
    Drain();
    ASSERT_TRUE(locator.HasLocation());
    icp::GeoLocation fix = locator.GetLocation();
    EXPECT_DOUBLE_EQ(fix.latitude, 48.85);
    EXPECT_DOUBLE_EQ(fix.longitude, 2.35);
    EXPECT_DOUBLE_EQ(fix.altitude, 35.0);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy, 1000.0);
    // One fix stops the updates: a second one is not heard.
    platform::InjectLocationFix({1, 2, 3, 4});
    Drain();
    EXPECT_DOUBLE_EQ(locator.GetLocation().latitude, 48.85);

    // Starting again while it has a fix changes nothing.
    locator.Start();
    EXPECT_EQ(locator.GetState(), icp::kGeoHasFix);
}

TEST_F(GeoLocatorTest, AuthorisationAndErrorsMapToStates) {
    struct Case {
        int32_t authorization;
        bool services;
        int32_t state;
    } cases[] = {
        {platform::kAuthorizationNotDetermined, true, icp::kGeoNotAllowed},
        {platform::kAuthorizationRestricted, true, icp::kGeoUnavailable},
        {platform::kAuthorizationDenied, true, icp::kGeoNotAllowed},
        {platform::kAuthorizationDenied, false, icp::kGeoUnavailable},
        {platform::kAuthorizationAlways, true, icp::kGeoWaitingForFix},
        {platform::kAuthorizationWhenInUse, true, icp::kGeoWaitingForFix},
        {platform::kAuthorizationWhenInUse, false, icp::kGeoUnavailable},
    };
    for (const Case& c : cases) {
        platform::ResetLocationServices();
        platform::SetSetting("location.authorization", std::to_string(c.authorization));
        platform::SetSetting("location.servicesEnabled", c.services ? "on" : "off");
        GeoLocatorImpl locator;
        locator.Start();
        Drain();
        EXPECT_EQ(locator.GetState(), c.state) << c.authorization << " " << c.services;
    }

    platform::ResetLocationServices();
    platform::SetSetting("location.authorization", "4");
    platform::SetSetting("location.servicesEnabled", "on");
    GeoLocatorImpl locator;
    locator.Start();
    Drain();
    platform::InjectLocationError(platform::kLocationErrorDomain, platform::kLocationErrorDenied);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoNotAllowed);
    // Errors of another domain are not the location service's.
    platform::InjectLocationError("NSURLErrorDomain", platform::kLocationErrorUnknown);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoNotAllowed);
    platform::InjectLocationError(platform::kLocationErrorDomain, platform::kLocationErrorUnknown);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoWaitingForFix);
}

TEST_F(GeoLocatorTest, StoppedLocatorIgnoresLateCallbacks) {
    platform::SetSetting("location.authorization", "4");
    platform::SetSetting("location.fix", "10, 20, 30, 1000");
    GeoLocatorImpl locator;
    locator.Stop();  // already stopped: nothing to send
    locator.Start();
    // The scripted fix is queued; stopping first drops it.
    locator.Stop();
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoStopped);
    EXPECT_DOUBLE_EQ(locator.GetLocation().latitude, 0.0);
    locator.Start();
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoHasFix);
    EXPECT_DOUBLE_EQ(locator.GetLocation().longitude, 20.0);
}

TEST_F(GeoLocatorTest, LookWithoutFixTimesOutToWaitingAndLooksAgain) {
    icp::testing::SetGeoLookSeconds(0.05);
    platform::SetSetting("location.authorization", "3");
    GeoLocatorImpl locator;
    locator.Start();
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoWaitingForFix);
    platform::SetLocationAuthorization(platform::kAuthorizationDenied);
    Drain();
    EXPECT_EQ(locator.GetState(), icp::kGeoNotAllowed);
    // The look ends without a fix or an error: waiting again, and a new look.
    ASSERT_TRUE(PumpUntil([&] { return locator.GetState() == icp::kGeoWaitingForFix; }, 2.0));
    platform::InjectLocationFix({5, 6, 7, 8});
    ASSERT_TRUE(PumpUntil([&] { return locator.HasLocation(); }, 2.0));
}

TEST_F(GeoLocatorTest, StartAndStopFromAnotherThreadWaitForTheMainLoop) {
    platform::SetSetting("location.authorization", "4");
    GeoLocatorImpl locator;
    std::atomic<bool> started{false}, stopped{false};
    std::thread worker([&] {
        locator.Start();
        started = true;
        (void)locator.GetLocation();
        locator.Stop();
        stopped = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return stopped.load(); }));
    worker.join();
    EXPECT_TRUE(started.load());
    EXPECT_EQ(locator.GetState(), icp::kGeoStopped);
}

}  // namespace
