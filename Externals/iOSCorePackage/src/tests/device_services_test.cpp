// The device services: every machine identifier's key, the folders, the
// reachability cache on an injected clock, the address hash and the
// music, review and album calls.
#include "GameDelegate/DeviceServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "platform/music_player.h"
#include "platform/reachability.h"
#include "platform/review_prompt.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

namespace {

// The clock and status sources are plain functions without captures, so the values they return and
// the call count live in globals that a test sets before use.
int64_t gClockMs = 0;
int64_t TestClock() {
    return gClockMs;
}
int gStatusAsks = 0;
int32_t gStatus = 1;
int32_t CountingStatus() {
    ++gStatusAsks;
    return gStatus;
}

class DeviceServicesTest : public ::testing::Test {
protected:
    // Caches, music state and review requests belong to the process, so each test begins by
    // dropping what an earlier one left there.
    void SetUp() override {
        device_services::ResetCaches();
        platform::ResetDeviceMusic();
        platform::ResetStoreReviewRequests();
    }
    // Takes out the clock, the status source and the settings a test may have put in. The caches
    // go after the sources, so that no answer obtained from a test source stays behind.
    void TearDown() override {
        kqf::SetMillisecondSource(nullptr);
        device_services::SetReachabilityStatusSource(nullptr);
        device_services::ResetCaches();
        platform::ClearSetting("hw.machine");
        platform::ClearSetting("device.systemVersion");
        platform::ResetDeviceMusic();
    }

    platform::testing::TempSandbox sandbox_{"device-services"};
};

TEST_F(DeviceServicesTest, EveryMachineIdentifierGivesItsKey) {
    struct Row {
        const char* key;
        std::vector<const char*> machines;
    };
    // Each identifier passes through two steps, first to a readable name and then to a key. The
    // last row holds identifiers found in no other row, among them an empty one and a bare
    // "iPhone"; they are expected to give "iphone5s", the same key as iPhone6,1.
    const Row rows[] = {
        {"iphone1", {"iPhone1,1"}},
        {"iphone3g", {"iPhone1,2"}},
        {"iphone3gs", {"iPhone2,1"}},
        {"iphone4", {"iPhone3,1", "iPhone3,2", "iPhone3,3"}},
        {"iphone4s", {"iPhone4,1"}},
        {"iphone5", {"iPhone5,1", "iPhone5,2"}},
        {"iphone5c", {"iPhone5,3", "iPhone5,4"}},
        {"iphone5s", {"iPhone6,1", "iPhone6,2"}},
        {"iphone6", {"iPhone7,2"}},
        {"iphone6+", {"iPhone7,1"}},
        {"iphone6s", {"iPhone8,1"}},
        {"iphone6s+", {"iPhone8,2"}},
        {"iphonese", {"iPhone8,4"}},
        {"iphone7", {"iPhone9,1", "iPhone9,3"}},
        {"iphone7+", {"iPhone9,2", "iPhone9,4"}},
        {"iphone8", {"iPhone10,1", "iPhone10,4"}},
        {"iphone8+", {"iPhone10,2", "iPhone10,5"}},
        {"iphonex", {"iPhone10,3", "iPhone10,6"}},
        {"ipod1", {"iPod1,1"}},
        {"ipod2", {"iPod2,1"}},
        {"ipod3", {"iPod3,1"}},
        {"ipod4", {"iPod4,1"}},
        {"ipod5", {"iPod5,1"}},
        {"ipod6", {"iPod7,1"}},
        {"ipad1", {"iPad1,1"}},
        {"ipad2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
        {"ipad3", {"iPad3,1", "iPad3,2", "iPad3,3"}},
        {"ipad4", {"iPad3,4", "iPad3,5", "iPad3,6"}},
        {"ipad5", {"iPad6,11", "iPad6,12"}},
        {"ipadmini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
        {"ipadmini2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
        {"ipadmini3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
        {"ipadmini4", {"iPad5,1", "iPad5,2"}},
        {"ipadair", {"iPad4,1", "iPad4,2", "iPad4,3"}},
        {"ipadair2", {"iPad5,3", "iPad5,4"}},
        {"ipadpro9.7", {"iPad6,3", "iPad6,4"}},
        {"ipadpro12.9", {"iPad6,7", "iPad6,8", "iPad7,1", "iPad7,2"}},
        {"ipadpro10.5", {"iPad7,3", "iPad7,4"}},
        {"appletv2g", {"AppleTV2,1"}},
        {"appletv3", {"AppleTV3,1", "AppleTV3,2"}},
        {"appletv4", {"AppleTV5,3"}},
        {"appletv4k", {"AppleTV6,2"}},
        {"applewatch", {"Watch1,1", "Watch1,2"}},
        {"applewatchseries1", {"Watch2,6", "Watch2,7"}},
        {"applewatchseries2", {"Watch2,3", "Watch2,4"}},
        {"applewatchseries3", {"Watch3,1", "Watch3,2", "Watch3,3", "Watch3,4"}},
        {"simulator", {"i386", "x86_64"}},
        {"iphone5s", {"iPhone11,2", "iPad8,1", "", "iPhone"}},
    };
    for (const Row& row : rows) {
        for (const char* machine : row.machines) {
            // Printing the machine tells which entry of a row failed, since several share one key.
            EXPECT_EQ(
                device_services::KeyFromReadableName(device_services::ReadableModelName(machine)),
                row.key)
                << machine;
        }
    }
    // The host's identifier, read once and kept.
    platform::SetSetting("hw.machine", "iPhone4,1");
    EXPECT_EQ(GetDeviceModelName(), "iphone4s");
    // The new setting must not show yet: the name from the first call is kept until ResetCaches.
    platform::SetSetting("hw.machine", "iPad3,2");
    EXPECT_EQ(GetDeviceModelName(), "iphone4s");
    device_services::ResetCaches();
    EXPECT_EQ(GetDeviceModelName(), "ipad3");
}

TEST_F(DeviceServicesTest, KeysDropVariantsAndSpellPlus) {
    // A group in parentheses goes, blanks and tabs go, letters become lowercase, and "plus" in any
    // case becomes "+". An unclosed parenthesis cuts the rest of the name. In "a)b(c)d" the first
    // ")" has no opening partner and stays, while "(c)" is dropped, leaving "a)bd".
    const std::pair<const char*, const char*> rows[] = {
        {"iPad Pro 12.9 (2nd generation) (Wi-Fi)", "ipadpro12.9"},
        {"iPhone 4 (GSM, 2nd revision)", "iphone4"},
        {"Apple Watch Series 3 (38mm Cellular)", "applewatchseries3"},
        {"iPhone 6 Plus", "iphone6+"},
        {"Plus plus\tPLUS", "+++"},
        {"iPad (unclosed", "ipad"},
        {"a)b(c)d", "a)bd"},
    };
    for (const auto& [name, key] : rows) {
        EXPECT_EQ(device_services::KeyFromReadableName(name), key) << name;
    }
}

TEST_F(DeviceServicesTest, FoldersAreTheSandboxsWithTheCacheCreated) {
    // The data folder comes without a slash at its end, while the documents and cache folders have
    // one. Code that appends file names depends on this difference.
    EXPECT_EQ(GetDataFolder(), platform::BundlePath() + "/iphone");
    EXPECT_EQ(GetDocumentsFolder(), platform::DocumentsPath() + "/");
    const std::string cache = GetCacheFolder();
    EXPECT_EQ(cache, platform::CachesPath() + "/VELD2_Cache/");
    // The path alone is not enough: the directory must exist once GetCacheFolder has returned.
    EXPECT_TRUE(std::filesystem::is_directory(cache));
}

TEST_F(DeviceServicesTest, ReachabilityIsAskedAtMostOncePerSecond) {
    kqf::SetMillisecondSource(&TestClock);
    // Both sources are replaced, so the test decides when a second has passed and can count how
    // often the status is asked for.
    device_services::SetReachabilityStatusSource(&CountingStatus);
    gStatusAsks = 0;
    gStatus = 0;
    // The first second answers reachable without asking.
    gClockMs = 999;
    // The status is already 0 here, so a true answer can only come from the cache's starting
    // value.
    EXPECT_TRUE(IsInternetReachable());
    EXPECT_EQ(gStatusAsks, 0);
    // At exactly 1000 ms the first question is due, and status 0 turns the answer to false.
    gClockMs = 1000;
    EXPECT_FALSE(IsInternetReachable());
    EXPECT_EQ(gStatusAsks, 1);
    // The status changes to 2, but at 1999 only 999 ms have passed since the last question, so the
    // old answer holds and the count stays at 1.
    gStatus = 2;
    gClockMs = 1999;
    EXPECT_FALSE(IsInternetReachable());
    EXPECT_EQ(gStatusAsks, 1);
    // A full 1000 ms after the last question the status is read again. Any of the nonzero values
    // used here, 2 now and 1 below, means reachable.
    gClockMs = 2000;
    EXPECT_TRUE(IsInternetReachable());
    EXPECT_EQ(gStatusAsks, 2);
    gStatus = 1;
    gClockMs = 3000;
    EXPECT_TRUE(IsInternetReachable());
    EXPECT_EQ(gStatusAsks, 3);
}

TEST_F(DeviceServicesTest, NetworkFlagsGiveReachabilityStatus) {
    using namespace platform;
    // Without the reachable flag the status is 0, even with the WWAN flag set. Reachable gives 1,
    // or 2 together with WWAN. A required connection brings it back to 0 unless it can come up on
    // demand; in the on-traffic row, the need for intervention keeps it at 0.
    const std::pair<uint32_t, int32_t> rows[] = {
        {0, 0},
        {kReachabilityReachable, 1},
        {kReachabilityReachable | kReachabilityIsWWAN, 2},
        {kReachabilityReachable | kReachabilityConnectionRequired, 0},
        {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand,
         1},
        {kReachabilityReachable | kReachabilityConnectionRequired |
             kReachabilityConnectionOnTraffic | kReachabilityInterventionRequired,
         0},
        {kReachabilityIsWWAN, 0},
    };
    for (const auto& [flags, status] : rows) {
        EXPECT_EQ(device_services::ReachabilityStatusOf(flags), status) << flags;
    }
}

TEST_F(DeviceServicesTest, TheAddressHashIsUpperMd5OfTheWifiAddress) {
    // Digests from Python's hashlib.md5(text).hexdigest().upper().
    {
        // The map lives only inside this block, and the hash call gets its address text from it
        // without being handed the map.
        kqf::PropertyMap properties;
        properties.SetString("device.wifiMacAddress", std::string("A4:5E:60:C1:22:0F"), 0);
        EXPECT_EQ(GetMacAddressHash(), "50E7F8B76D443E04E7BC0589CDF06197");
    }
    // Makes sure that no map is current any more, since the second digest is the one expected
    // without a map. A map left over would make the next check fail for a misleading reason.
    ASSERT_EQ(kqf::GetPropertyMap(), nullptr);
    EXPECT_EQ(GetMacAddressHash(), "528C8E6CD4A3C6598999A0E9DF15AD32");
}

TEST_F(DeviceServicesTest, TheMusicPlayerPausesOnlyWhilePlayingAndReviewNeeds103) {
    EXPECT_FALSE(IsDeviceMusicPlaying());
    // Nothing is playing yet, so this call must leave the pause count at 0; the same call below,
    // made while music plays, raises it to 1.
    PauseMusicIfOtherAudioPlays();
    EXPECT_EQ(platform::DeviceMusicPauseCount(), 0u);
    platform::SetDeviceMusicPlaybackState(platform::kMusicPlaying);
    EXPECT_TRUE(IsDeviceMusicPlaying());
    PauseMusicIfOtherAudioPlays();
    EXPECT_FALSE(IsDeviceMusicPlaying());
    EXPECT_EQ(platform::DeviceMusicPauseCount(), 1u);

    // Versions have to be compared number by number: as text, "9.9" would sort after "10.3" and
    // wrongly prompt. "10.3.1" covers a third part, "11.0" a higher major number with a lower
    // minor one.
    const std::pair<const char*, bool> versions[] = {
        {"10.2", false}, {"10.3", true}, {"10.3.1", true}, {"9.9", false}, {"11.0", true}};
    uint32_t asked = 0;
    for (const auto& [version, prompts] : versions) {
        platform::SetSetting("device.systemVersion", version);
        EXPECT_EQ(RequestAppReview(), prompts) << version;
        // Keeps the running total of expected requests, so a version that must not prompt is also
        // checked for leaving the count unchanged. After all five rows it is 3.
        asked += prompts ? 1 : 0;
        EXPECT_EQ(platform::StoreReviewRequestCount(), asked) << version;
    }
}

}  // namespace
