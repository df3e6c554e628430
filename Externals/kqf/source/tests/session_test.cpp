/*
 * Checks the launch and session bookkeeping: the hash behind the launch ids, what App start-up
 * puts in the property map and the user defaults, and the counters the session tracker keeps. The
 * launch test starts an App twice over the same stored defaults, so values written by the first
 * run come back as the second run's "last" values. The tracker tests need no App: they send events
 * straight to a tracker, move a fake clock by hand and read the results from a property map.
 */
#include "kqf/session.h"

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "kqf/md5.h"
#include "kqf/property_map.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

namespace kqf {
namespace {

using testing::AppTest;
using testing::TestApp;

TEST(SessionHash, Djb2TakesBytesAsSignedValues) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // The hash starts at 5381 and takes hash * 33 + byte for each byte. "a" gives 177573 + 97 =
    // 177670, and "ab" gives 177670 * 33 + 98 = 5863208. For 0xff an unsigned byte would give
    // 177828 instead of 177572.
    const Case cases[] = {
        {"", 5381u},
        {"a", 5381u * 33u + 97u},
        {"\xff", 5381u * 33u - 1u},  // 0xff counts as -1
        {"ab", (5381u * 33u + 97u) * 33u + 98u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Djb2Hash(c.text), c.hash) << c.text;
    }
    // The empty text's launch id as written into the map.
    char expected[9];
    // An empty build UUID adds neither text nor a separator: only the address, a colon and the
    // count are hashed.
    std::snprintf(expected, sizeof expected, "%08x", Djb2Hash("00:00:00:00:00:00:-1"));
    EXPECT_EQ(MakeLaunchUid("", "00:00:00:00:00:00", -1), expected);
    std::snprintf(expected, sizeof expected, "%08x", 5381u);
    EXPECT_STREQ(expected, "00001505");
}

TEST_F(AppTest, FirstLaunchCountsZeroAndTheNextOneSeesTheLastBuild) {
    platform::ClearSetting("wifi.mac");
    platform::SetSetting("wifi.mac", "not-a-mac");  // the MAC cannot be read
    SetArguments({"/bin/veld2"});
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    const PropertyResult count = Properties().GetProperty("session.launchCount", kPropertyInt32);
    ASSERT_EQ(count.status, PropertyResult::kFound);
    // The property holds the number of earlier launches, while the stored default is already one
    // higher for the next start: 0 here, 1 in the defaults below.
    EXPECT_EQ(count.property.value.i32, 0);
    EXPECT_EQ(count.property.flags, 6);
    EXPECT_EQ(Properties().GetProperty("build.lastUuid", 0).status, PropertyResult::kNotFound);
    EXPECT_EQ(Properties().GetProperty("device.wifiMacAddress", 0).status,
              PropertyResult::kNotFound);
    EXPECT_EQ(Properties().GetProperty("device.kquid", 0).status, PropertyResult::kNotFound);
    const std::string uuid = Properties().GetStringRef("build.uuid");
    EXPECT_EQ(uuid.size(), 32u);
    // The property is a signed 32-bit value, so a hash of 0x80000000 or more reads back as
    // negative.
    EXPECT_EQ(Properties().GetProperty("build.hash", kPropertyInt32).property.value.i32,
              static_cast<int32_t>(Djb2Hash(uuid)));
    // Without a MAC both ids use the default address; the previous launch
    // hashes the count -1 with an empty build UUID.
    EXPECT_EQ(Properties().GetStringRef("session.launchUid"),
              MakeLaunchUid(uuid, "00:00:00:00:00:00", 0));
    EXPECT_EQ(Properties().GetStringRef("session.lastLaunchUid"),
              MakeLaunchUid("", "00:00:00:00:00:00", -1));
    EXPECT_EQ(Properties().GetStringRef("hw.platform"), "ios");
    EXPECT_EQ(Properties().GetStringRef("game.name"), platform::InfoString("CFBundleName"));
    EXPECT_EQ(Properties().GetStringRef("device.systemVersion"), "8.0");

    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    EXPECT_EQ(defaults.IntegerForKey("launchCount"), 1);
    EXPECT_EQ(defaults.StringForKey("buildUuid").value_or(""), uuid);

    // A second launch reads what the first one stored, from the file.
    DestroyApp();
    host_.reset();
    defaults.Reload();
    platform::SetSetting("wifi.mac", "12:34:56:78:9a:bc");
    host_ = std::make_unique<Host>();
    SetArguments({"/bin/veld2", "-x"});
    app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    EXPECT_EQ(Properties().GetProperty("session.launchCount", kPropertyInt32).property.value.i32,
              1);
    EXPECT_EQ(Properties().GetStringRef("build.lastUuid"), uuid);
    // The address is normalised to upper case, and device.kquid is the MD5 of that form; hashing
    // the lower-case setting would give another id.
    EXPECT_EQ(Properties().GetStringRef("device.wifiMacAddress"), "12:34:56:78:9A:BC");
    EXPECT_EQ(Properties().GetStringRef("device.kquid"), MD5Hex("12:34:56:78:9A:BC"));
    // The previous launch's id is worked out again with the present address, so it differs from
    // the session.launchUid of the first run, which used the zero address.
    EXPECT_EQ(Properties().GetStringRef("session.lastLaunchUid"),
              MakeLaunchUid(uuid, "12:34:56:78:9A:BC", 0));
    EXPECT_EQ(Properties().GetStringRef("session.argv"), "/bin/veld2;-x;");
    EXPECT_EQ(defaults.IntegerForKey("launchCount"), 2);
}

// A clock the tests move by hand.
int64_t gNow = 0;
int64_t FakeClock() {
    return gNow;
}

class SessionTrackerTest : public ::testing::Test {
protected:
    SessionTrackerTest() : tracker(nullptr, &events, &properties, &FakeClock) {}

    // Runs once for the suite, not before each test, so the clock carries on from one test to the
    // next. Expectations must therefore be relative to gNow.
    static void SetUpTestSuite() { gNow = 1000000; }

    // The tests read the properties right after this call without dispatching a queue, so the
    // tracker has to handle the event inside SendEvent.
    void Send(int32_t code) {
        SystemEvent event{};
        event.type = AET_SYSTEM;
        event.code = code;
        events.SendEvent(event);
    }
    void Touch() {
        TouchEvent event{};
        event.type = IET_TOUCHPAD_MOVED;
        events.SendEvent(event);
    }
    int64_t Int64(const char* key) {
        return properties.GetProperty(key, kPropertyInt64).property.value.i64;
    }

    // The tracker gets pointers to the two objects above it, so it must stay declared last: it is
    // then built after them and destroyed before them.
    EventManager events;
    PropertyMap properties;
    SessionTracker tracker;
};

TEST_F(SessionTrackerTest, CountsResumesAndTimeInBackground) {
    EXPECT_EQ(Int64("session.start"), gNow);
    EXPECT_EQ(properties.GetProperty("session.start", 0).property.flags, 9);
    // The App is created during the first activation: that already counts.
    gNow += 500;
    Send(kSystemBecameActive);
    EXPECT_EQ(properties.GetProperty("session.resumeCount", 0).property.value.i32, 1);
    EXPECT_EQ(Int64("session.timeInBackground"), 500);
    EXPECT_TRUE(properties.GetProperty("state.foreground", kPropertyBool).property.value.b);

    Send(kSystemWillResignActive);
    EXPECT_FALSE(properties.GetProperty("state.foreground", kPropertyBool).property.value.b);
    gNow += 3000;
    Send(kSystemBecameActive);
    EXPECT_EQ(properties.GetProperty("session.resumeCount", 0).property.value.i32, 2);
    EXPECT_EQ(Int64("session.timeInBackground"), 3500);

    tracker.Update();
    // The clock stood still in the foreground, so the whole 500 + 3000 since the start was
    // background time; the running duration includes it.
    EXPECT_EQ(Int64("session.runningDuration"), 3500);
}

// Two limits apply, both exclusive: a touch counts a gap above 20000, a frame one above 60000.
TEST_F(SessionTrackerTest, CountsQuietPeriodsAsIdleTime) {
    // Touches 20 seconds or less apart add nothing.
    gNow += 20000;
    Touch();
    EXPECT_EQ(properties.GetProperty("session.idle", 0).status, PropertyResult::kNotFound);
    // A touch after a 25-second pause adds the pause.
    gNow += 25000;
    Touch();
    EXPECT_EQ(Int64("session.idle"), 25000);
    EXPECT_EQ(properties.GetProperty("session.idle", 0).property.flags, 1);
    // Frames within a minute of the last activity count nothing...
    gNow += 60000;
    tracker.Update();
    EXPECT_EQ(Int64("session.idle"), 25000);
    // ...the first frame after it adds the whole gap and restarts the count.
    gNow += 1;
    tracker.Update();
    EXPECT_EQ(Int64("session.idle"), 25000 + 60001);
    gNow += 100;
    tracker.Update();
    EXPECT_EQ(Int64("session.idle"), 25000 + 60001);
    // The frame that added the gap became the last activity; the one 100 later did not. If every
    // frame moved this time, the one-minute limit could never be reached.
    EXPECT_EQ(tracker.GetLastActivityTime(), gNow - 100);
}

}  // namespace
}  // namespace kqf
