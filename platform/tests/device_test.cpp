/*
 * Checks what the platform layer reports and stores: host facts, build ids, settings, orientation,
 * screens, locale and user defaults. Values mostly go in through a setting, a file, an environment
 * variable or an injected event, and the public call that reads them must show the result.
 * Settings, the default notification centre, the main screen and the standard user defaults are
 * shared by the process, so the order of set, reload, drain and read inside a test matters.
 * Several tests mix malformed input with good input and expect the bad part refused and the rest
 * kept.
 */
#include "platform/device.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/locale.h"
#include "platform/notification_center.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "platform/view.h"
#include "platform_fixture.h"
#include "temp_sandbox.h"

namespace {

namespace hw = platform::hardware;
using platform::Device;

class DeviceTest : public PlatformTest {};

TEST_F(DeviceTest, HardwareFactsComeFromTheHost) {
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(hw::MachineName(), names.machine);
    // Both sides count the processors that are online, not those configured, so a host with some
    // of them switched off still agrees.
    EXPECT_EQ(hw::CoreCount(), static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(hw::PageSize(), static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_GT(hw::TotalMemory(), 0u);
    EXPECT_GT(hw::FreeMemory(), 0u);
    // Free and total memory are read by separate calls, so the test asks only for relations that
    // hold at any moment and compares no exact amounts.
    EXPECT_LE(hw::FreeMemory(), hw::TotalMemory());
    uint64_t total = 0, free = 0;
    ASSERT_TRUE(hw::DiskSpace(total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    uint64_t resident = 0, virtualSize = 0;
    ASSERT_TRUE(hw::ProcessMemory(resident, virtualSize));
    EXPECT_GT(resident, 0u);
    EXPECT_GE(virtualSize, resident);
    uint64_t before = hw::MonotonicNanoseconds();
    // Equality is allowed because two readings taken close together may fall on the same clock
    // tick; only a step backwards is an error.
    EXPECT_GE(hw::MonotonicNanoseconds(), before);

    // The setting takes the place of the host's answer, so it has to come after the comparison
    // with uname above.
    platform::SetSetting("hw.machine", "iPhone5,2");
    EXPECT_EQ(hw::MachineName(), "iPhone5,2");
}

TEST_F(DeviceTest, BuildIdOfThisExecutableIsStable) {
    std::vector<uint8_t> id;
    ASSERT_TRUE(hw::BuildId(id));
    EXPECT_GE(id.size(), 8u);
    uint8_t uuid[16];
    ASSERT_TRUE(hw::BuildUuid(uuid));
    // The UUID is the first 16 bytes of the build id. An id may be shorter, so the comparison
    // stops at its end: an 8-byte id compares 8 bytes, a 20-byte id compares 16.
    EXPECT_EQ(std::memcmp(uuid, id.data(), std::min<size_t>(16, id.size())), 0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(hw::BuildId(again));
    EXPECT_EQ(id, again);
}

// A minimal 64-bit little-endian ELF image: header, one program header, one
// note segment.
std::vector<uint8_t> MakeElf(uint32_t noteType, const std::vector<uint8_t>& desc,
                             uint32_t segmentType = 4) {
    // The 64-byte file header and the 56-byte program header fill offsets 0 to 119, so the note
    // starts at offset 120. The damaged images further down are patched by absolute offset and
    // depend on this layout.
    std::vector<uint8_t> out(64 + 56, 0);
    // Stores the low byte first, whatever the host's own byte order: put(0x36, 56, 2) writes 0x38
    // and then 0x00.
    auto put = [&out](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    // The literal is split in two because a hex escape takes in every hex digit that follows, and
    // the E of ELF is one.
    std::memcpy(out.data(),
                "\x7f"
                "ELF",
                4);
    out[4] = 2;        // 64-bit
    out[5] = 1;        // little-endian
    put(0x20, 64, 8);  // program headers right after the header
    // Size of one program header, followed by the number of them. A reader needs both to walk the
    // table.
    put(0x36, 56, 2);
    put(0x38, 1, 2);
    // A note opens with three 32-bit words: name size, descriptor size and type. The name and the
    // descriptor follow.
    std::vector<uint8_t> note(12, 0);
    auto putNote = [&note](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            note[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The name size counts the closing zero of "GNU", which makes it 4 and leaves the descriptor
    // aligned without padding.
    putNote(0, 4);
    putNote(4, static_cast<uint32_t>(desc.size()));
    putNote(8, noteType);
    note.insert(note.end(), {'G', 'N', 'U', 0});
    note.insert(note.end(), desc.begin(), desc.end());
    // Pads the note to a multiple of four. With the ten-byte descriptor used below, 12 + 4 + 10 =
    // 26 grows to 28, while the size word still says 10, so the padding is no part of the id.
    while (note.size() % 4 != 0)
        note.push_back(0);
    put(64 + 0, segmentType, 4);
    // The file offset of the note is the present size of the image, 120. This must run before the
    // note is appended, or the offset would point past the note's end.
    put(64 + 8, out.size(), 8);
    put(64 + 0x20, note.size(), 8);
    put(64 + 0x30, 4, 8);
    out.insert(out.end(), note.begin(), note.end());
    return out;
}

TEST_F(DeviceTest, ElfBuildIdNoteIsFoundAndDamagedImagesAreRefused) {
    const std::vector<uint8_t> desc = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> id;
    std::vector<uint8_t> good = MakeElf(3, desc);
    ASSERT_TRUE(hw::ElfBuildId(good.data(), good.size(), id));
    // All ten bytes come back and the two padding bytes do not, so the length is taken from the
    // descriptor size and not from the segment.
    EXPECT_EQ(id, desc);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases;
    cases.push_back({"other note type", MakeElf(1, desc)});
    cases.push_back({"no note segment", MakeElf(3, desc, 1)});
    std::vector<uint8_t> truncated = good;
    // The 28-byte note keeps 22 bytes: its header, its name and 6 bytes of descriptor. The size
    // word still claims 10, so a reader that believed it would run past the end of the image.
    truncated.resize(truncated.size() - 6);
    cases.push_back({"note cut short", truncated});
    std::vector<uint8_t> header = good;
    // Forty bytes keep the magic and the offset of the program headers but lose their size and
    // count, which lie at 0x36 and 0x38.
    header.resize(40);
    cases.push_back({"header cut short", header});
    std::vector<uint8_t> bigEndian = good;
    bigEndian[5] = 2;
    cases.push_back({"big-endian", bigEndian});
    std::vector<uint8_t> farHeaders = good;
    // These are the lowest and the highest byte of the 64-bit offset, which becomes
    // 0x7f000000000000f0. The bounds check has to work on the full width.
    farHeaders[0x20] = 0xf0;
    farHeaders[0x27] = 0x7f;  // program headers far beyond the end
    cases.push_back({"program headers past the end", farHeaders});
    std::vector<uint8_t> hugeName = good;
    // Offset 120 holds the first word of the note, the name size. It becomes 0xffffffff, and
    // rounding that up to a multiple of four in 32 bits would wrap to 0, making the name look
    // empty.
    hugeName[120] = 0xff;
    hugeName[121] = 0xff;
    hugeName[122] = 0xff;
    hugeName[123] = 0xff;  // name size 4 GB
    cases.push_back({"name runs past the note", hugeName});
    std::vector<uint8_t> notElf = good;
    notElf[1] = 'X';
    cases.push_back({"no magic", notElf});
    for (const Case& c : cases) {
        id.clear();
        EXPECT_FALSE(hw::ElfBuildId(c.image.data(), c.image.size(), id)) << c.what;
    }
}

TEST_F(DeviceTest, WifiMacComesFromTheSettingOrAHostInterface) {
    uint8_t mac[6] = {};
    // Mixed letter case is deliberate input here: the digits 9a and BC must both parse as
    // hexadecimal.
    platform::SetSetting("wifi.mac", "12:34:56:78:9a:BC");
    ASSERT_TRUE(hw::WifiMacAddress(mac));
    const uint8_t expected[6] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
    // Three bytes instead of six make the call fail. It neither fills in the rest nor turns to a
    // host interface when a setting is present but malformed.
    platform::SetSetting("wifi.mac", "12:34:56");
    EXPECT_FALSE(hw::WifiMacAddress(mac));
}

TEST_F(DeviceTest, NamesAndSystemVersionHaveDefaultsAndSettings) {
    EXPECT_EQ(Device::SystemVersion(), "8.0");
    // The major number decides first and the minor only on a tie. Against the default 8.0, 7.1 is
    // met although its minor number is larger, 8.0 is met by equality, and 8.1 is not.
    EXPECT_TRUE(Device::SystemVersionAtLeast(7, 1));
    EXPECT_TRUE(Device::SystemVersionAtLeast(8, 0));
    EXPECT_FALSE(Device::SystemVersionAtLeast(8, 1));
    EXPECT_EQ(Device::Model(), "iPhone");
    EXPECT_EQ(Device::LocalizedModel(), "iPhone");
    EXPECT_FALSE(Device::Name().empty());
    // The third part does not disturb a two-part question: 3.1.3 is at least 3.1, but not 3.2,
    // because 1 is below 2.
    platform::SetSetting("device.systemVersion", "3.1.3");
    EXPECT_FALSE(Device::SystemVersionAtLeast(3, 2));
    EXPECT_TRUE(Device::SystemVersionAtLeast(3, 1));

    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers, so 3.10 is above 3.2 although it sorts lower as text. Missing
    // parts count as zero: "8" equals "8.0", the empty string equals "0", and "7.1" is below
    // "7.1.1".
    for (const Row& row : {Row{"3.10", "3.2", 1}, Row{"8", "8.0", 0}, Row{"7.1", "7.1.1", -1},
                           Row{"", "0", 0}, Row{"10.0", "9.3", 1}}) {
        EXPECT_EQ(Device::CompareVersions(row.a, row.b), row.expected) << row.a << " vs " << row.b;
    }
}

TEST_F(DeviceTest, OrientationChangesNotifyAndTurnTheInterfaceWhenAllowed) {
    int notifications = 0;
    // The callback holds a reference to the local counter, so the observer has to be removed
    // before the test returns.
    auto observer = platform::NotificationCenter::Default().AddObserver(
        platform::kDeviceOrientationDidChange, nullptr,
        [&](const platform::Notification&) { ++notifications; });

    platform::Window window(platform::Screen::Main().Bounds());
    platform::ViewController controller;  // portrait and both landscapes
    platform::View content;
    controller.SetView(&content);
    window.SetRootViewController(&controller);
    window.MakeKeyAndVisible();
    platform::Application& app = platform::Application::Shared();
    // Starting from the opposite landscape makes the coming turn visible as a change of the status
    // bar.
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeRight, false);

    // Device and interface landscapes carry opposite names: turning the device to landscape right
    // puts the interface in landscape left. Swapping the two constants would turn the picture
    // upside down.
    Device::InjectOrientation(platform::kDeviceOrientationLandscapeRight);
    Drain();
    EXPECT_EQ(notifications, 0);  // notifications are off
    EXPECT_EQ(Device::Orientation(), platform::kDeviceOrientationLandscapeRight);
    EXPECT_EQ(app.StatusBarOrientation(), platform::kInterfaceOrientationLandscapeLeft);

    Device::BeginGeneratingOrientationNotifications();
    // The bundle allows only landscape: portrait notifies but does not turn.
    Device::InjectOrientation(platform::kDeviceOrientationPortrait);
    // Face up is a new device orientation and so notifies, but it names no direction for the
    // interface, which stays as it was. Portrait and the first face up together make the two
    // notices expected below.
    Device::InjectOrientation(platform::kDeviceOrientationFaceUp);
    Device::InjectOrientation(platform::kDeviceOrientationFaceUp);  // no change, no notice
    Drain();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(app.StatusBarOrientation(), platform::kInterfaceOrientationLandscapeLeft);
    // Ends what the Begin call above started, so the return to the unknown orientation happens
    // with notifications off, as at the start of the test.
    Device::EndGeneratingOrientationNotifications();
    Device::InjectOrientation(platform::kDeviceOrientationUnknown);
    Drain();
    platform::NotificationCenter::Default().RemoveObserver(observer);
}

TEST_F(DeviceTest, MainScreenBoundsFollowTheStatusBarFromVersionEight) {
    platform::Screen& screen = platform::Screen::Main();
    EXPECT_FLOAT_EQ(screen.Scale(), 2.0f);
    ASSERT_EQ(screen.AvailableModes().size(), 1u);
    // The mode is given in pixels and the bounds in points: 320 by 568 points at scale 2 are 640
    // by 1136 pixels.
    EXPECT_FLOAT_EQ(screen.CurrentMode().width, 640.0f);
    EXPECT_FLOAT_EQ(screen.CurrentMode().height, 1136.0f);
    platform::Application& app = platform::Application::Shared();
    app.SetStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft, false);
    // With the default version, 8.0, a landscape status bar swaps the sides, so the width is the
    // long one, 568.
    EXPECT_FLOAT_EQ(screen.Bounds().width, 568.0f);
    // The status bar is still in landscape here; only the version changes. Below 8 the bounds keep
    // their portrait shape, which gives 320 again.
    platform::SetSetting("device.systemVersion", "7.1");
    EXPECT_FLOAT_EQ(screen.Bounds().width, 320.0f);
    // Going back to the default version first means that the portrait sizes below result from the
    // orientation and not from the old version's rule.
    platform::ClearSetting("device.systemVersion");
    app.SetStatusBarOrientation(platform::kInterfaceOrientationPortrait, false);
    EXPECT_FLOAT_EQ(screen.Bounds().width, 320.0f);
    EXPECT_FLOAT_EQ(screen.Bounds().height, 568.0f);
}

TEST_F(DeviceTest, SecondScreenConnectsAndDisconnectsThroughNotifications) {
    std::vector<std::string> seen;
    platform::Screen* connected = nullptr;
    auto& center = platform::NotificationCenter::Default();
    auto on = center.AddObserver(platform::kScreenDidConnect, nullptr,
                                 [&](const platform::Notification& n) {
                                     seen.push_back("connect");
                                     // The notification's object is the screen that was connected,
                                     // passed as an untyped pointer, so the cast must name the
                                     // exact type that was posted.
                                     connected = static_cast<platform::Screen*>(n.object);
                                 });
    auto off = center.AddObserver(platform::kScreenDidDisconnect, nullptr,
                                  [&](const platform::Notification&) { seen.push_back("gone"); });
    platform::Screen* tv =
        platform::Screen::AttachExternal({{1920, 1080}, {1280, 720}, {720, 480}});
    // The list of screens grows at once, before the queue is drained. The connect notice is looked
    // at only after Drain.
    EXPECT_EQ(platform::Screen::Screens().size(), 2u);
    Drain();
    EXPECT_EQ(connected, tv);
    EXPECT_FALSE(tv->IsMain());
    // Modes are chosen by their position in the attached list. Three modes make 2 the last valid
    // index; 3 is refused and leaves the choice alone, so the width stays 720.
    EXPECT_TRUE(tv->SetCurrentMode(2));
    EXPECT_FALSE(tv->SetCurrentMode(3));
    EXPECT_FLOAT_EQ(tv->Bounds().width, 720.0f);
    tv->SetOverscanCompensation(2);
    EXPECT_EQ(tv->OverscanCompensation(), 2);
    platform::Screen::DetachExternal();
    Drain();
    EXPECT_EQ(seen, std::vector<std::string>({"connect", "gone"}));
    EXPECT_EQ(platform::Screen::Screens().size(), 1u);
    EXPECT_FALSE(tv->IsConnected());  // still a valid object
    center.RemoveObserver(on);
    center.RemoveObserver(off);
}

TEST_F(DeviceTest, SettingsFileAndInfoDictionary) {
    const std::string path = root_ + "/extra.cfg";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The lines are a comment, a plain pair, a pair with stray blanks, a line without an equals
    // sign and one without a key. The last two yield no setting, yet the load as a whole still
    // succeeds.
    std::fputs("# comment\nscreen.scale = 3\n  info.buildId=  1234 \nno equals sign\n= empty key\n",
               file);
    std::fclose(file);
    ASSERT_TRUE(platform::LoadSettingsFile(path));
    EXPECT_FALSE(platform::LoadSettingsFile(root_ + "/missing.cfg"));
    EXPECT_EQ(platform::GetSettingInt("screen.scale", 1, 1, 4), 3);
    // A setting named "info." plus a key feeds the info dictionary under that key, and the blanks
    // around "1234" have been trimmed.
    EXPECT_EQ(platform::InfoString("buildId"), "1234");
    EXPECT_EQ(platform::InfoString("CFBundleName"), "VELD2");
    EXPECT_TRUE(platform::HasInfoValue("buildTime"));
    EXPECT_FALSE(platform::HasInfoValue("NoSuchKey"));
    // An empty value hides the entry the dictionary had a moment ago, so an override can take a
    // key away as well as replace it.
    platform::SetSetting("info.CFBundleName", "");
    EXPECT_FALSE(platform::HasInfoValue("CFBundleName"));
    EXPECT_EQ(platform::InfoArray("UISupportedInterfaceOrientations").size(), 2u);

    platform::SetSetting("flag", "maybe");
    EXPECT_TRUE(platform::GetSettingBool("flag", true));  // not a boolean: the fallback
    platform::SetSetting("flag", "off");
    EXPECT_FALSE(platform::GetSettingBool("flag", true));
    // Trailing letters refuse the whole value. The leading 12 is not used, and the fallback 7 is
    // returned.
    platform::SetSetting("number", "12abc");
    EXPECT_EQ(platform::GetSettingInt("number", 7, INT64_MIN, INT64_MAX), 7);
}

// One row of the table for floating-point settings. The refusal is kept apart from the expected
// value because an empty setting also gives the fallback, but without a warning.
struct NumberCase {
    const char* value;
    double min;
    double max;
    double expected;  // the fallback, 7, when refused
    bool refused;     // a warning naming the key is printed
};

// Four thousand digits: a double holds no such number.
const std::string kHugeNumber(4000, '9');

TEST_F(DeviceTest, FloatSettingsOutsideTheirRangeFallBackWithAWarning) {
    // Both limits are inclusive, so 4 passes in a range of 1 to 4. The fallback 7 lies outside
    // that range and is returned as it is, without being clamped. "1e400" overflows a double to
    // infinity, so even limits of 1e308 do not let it in.
    const NumberCase cases[] = {
        {"2.5", 1, 4, 2.5, false},
        {"4", 1, 4, 4, false},
        {"1e30", 1, 4, 7, true},
        {"0.5", 1, 4, 7, true},
        {"inf", 1, 4, 7, true},
        {"-inf", -10, 10, 7, true},
        {"nan", 1, 4, 7, true},
        {"1e400", -1e308, 1e308, 7, true},
        {"3x", 1, 4, 7, true},
        {"", 1, 4, 7, false},
        {kHugeNumber.c_str(), 1, 4, 7, true},
    };
    for (const NumberCase& c : cases) {
        // The rows share one key. A refusal is reported once for an unchanged value, so
        // neighbouring refused rows need different values or the second would stay silent.
        platform::SetSetting("test.float", c.value);
        ::testing::internal::CaptureStderr();
        const double value = platform::GetSettingFloat("test.float", 7.0, c.min, c.max);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.expected) << c.value;
        // Compares two truth values: the key must appear in the output when the row is refused and
        // must be missing when it is not.
        EXPECT_EQ(warning.find("test.float") != std::string::npos, c.refused) << c.value;
        EXPECT_LT(warning.size(), 200u) << "the whole value is not echoed";
    }
}

TEST_F(DeviceTest, IntegerSettingsOutsideTheirRangeFallBackWithAWarning) {
    struct IntCase {
        const char* value;
        int64_t min;
        int64_t max;
        int64_t expected;  // the fallback, 7, when refused
        bool refused;
    };
    // The prefix 0x is read as hexadecimal, so "0x10" is 16. The lower limit is inclusive, which
    // lets -1 pass and stops -2. Twenty nines exceed the largest 64-bit value, about 9.2e18, and
    // are refused even with the widest limits. "1.5" is not cut down to 1.
    const IntCase cases[] = {
        {"12", 0, 100, 12, false},
        {"0x10", 0, 100, 16, false},
        {"-1", -1, INT32_MAX, -1, false},
        {"-2", -1, INT32_MAX, 7, true},
        {"4294967296", -1, INT32_MAX, 7, true},  // would wrap to 0 in an int
        {"99999999999999999999", INT64_MIN, INT64_MAX, 7, true},
        {"12abc", 0, 100, 7, true},
        {"1.5", 0, 100, 7, true},
        {"", 0, 100, 7, false},
    };
    for (const IntCase& c : cases) {
        platform::SetSetting("test.int", c.value);
        ::testing::internal::CaptureStderr();
        const int64_t value = platform::GetSettingInt("test.int", 7, c.min, c.max);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.expected) << c.value;
        EXPECT_EQ(warning.find("test.int") != std::string::npos, c.refused) << c.value;
    }
}

TEST_F(DeviceTest, ARefusedSettingIsSaidOnceHoweverOftenItIsRead) {
    // Sets the value, reads it four times and returns how often the key was named on standard
    // error. Four reads with one report return 1.
    auto warnings = [](const char* value) {
        platform::SetSetting("test.once", value);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(platform::GetSettingFloat("test.once", 7.0, 1, 4), 7.0);
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        size_t count = 0;
        for (size_t at = said.find("test.once"); at != std::string::npos;
             at = said.find("test.once", at + 1)) {
            ++count;
        }
        return count;
    };
    // The order of these calls matters. The second one sets the same text again, and setting it
    // does not make the refusal news. The third value is a proper number but lies above the limit
    // of 4.
    EXPECT_EQ(warnings("abc"), 1u);
    EXPECT_EQ(warnings("abc"), 0u);  // still the same value
    EXPECT_EQ(warnings("9"), 1u);    // another value is said in its turn
}

// The main screen reads its settings once per process, so the check runs in
// a fresh child process of this test program.
TEST(ScreenSettings, ValuesBeyondWhatTheScreenHoldsFallBackToTheDefaults) {
    // In this style the child starts the test program anew and runs just this test, so no earlier
    // test can have read the main screen's settings there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with 0 and name the three settings on standard error in this order. The
    // sandbox lives in an inner block because std::exit does not destroy local objects; leaving
    // the block first lets its destructor run.
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                platform::testing::TempSandbox sandbox("screen-settings");
                platform::SetSetting("screen.scale", "1e30");
                platform::SetSetting("screen.width", "inf");
                platform::SetSetting("screen.height", kHugeNumber);
                platform::Screen& screen = platform::Screen::Main();
                const platform::Size mode = screen.AvailableModes().at(0);
                ok = sandbox.Ok() && screen.Scale() == 2.0f && mode.width == 640.0f &&
                     mode.height == 1136.0f;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "screen\\.scale(.|\n)*screen\\.width(.|\n)*screen\\.height");
}

TEST_F(DeviceTest, SettingsFileLinesOfAnyLengthAreReadWhole) {
    const std::string longValue(6000, 'v');
    const std::string longKey(6000, 'k');
    // Past the cap a line is refused whole, with the lines around it kept.
    const std::string hugeLine = "huge = " + std::string(2 << 20, 'h');
    const std::string path = root_ + "/long.cfg";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The lines count as long.value 1, the long key 2, after 3, huge 4 and last 5, which is where
    // the 4 in the expected warning comes from. The last line has no newline and must still be
    // read.
    const std::string text = "long.value = " + longValue + "\n" + longKey + " = 7\nafter = 1\n" +
                             hugeLine + "\nlast = 2";
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    ::testing::internal::CaptureStderr();
    // One refused line does not fail the load; it is only reported, with file name and line
    // number.
    ASSERT_TRUE(platform::LoadSettingsFile(path));
    const std::string warning = ::testing::internal::GetCapturedStderr();
    // Compared as a whole; a mismatch prints sizes, not six thousand letters.
    const std::string readValue = platform::GetSetting("long.value", "");
    EXPECT_TRUE(readValue == longValue) << readValue.size() << " bytes read";
    EXPECT_EQ(platform::GetSetting(longKey, ""), "7");
    EXPECT_EQ(platform::GetSetting("after", ""), "1");
    EXPECT_FALSE(platform::HasSetting("huge"));
    EXPECT_NE(warning.find("long.cfg:4"), std::string::npos) << warning;
    EXPECT_EQ(platform::GetSetting("last", ""), "2");
}

TEST_F(DeviceTest, SettingsFileInTheBundleIsReadOnFirstLookup) {
    FILE* file = std::fopen((platform::BundlePath() + "/platform.cfg").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("device.model = iPad\n", file);
    std::fclose(file);
    // The file must exist before this call. The reset drops the settings held so far, and the
    // lookup of the model after it reads the bundle's file.
    platform::ResetSettings();
    EXPECT_EQ(Device::Model(), "iPad");
}

TEST_F(DeviceTest, LocaleComesFromSettingsOrTheEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    // Copied now because setenv may invalidate the pointer getenv returned. Later the pointer is
    // only tested for null, never read through.
    std::string restore = saved != nullptr ? saved : "";
    ::setenv("LC_ALL", "de_AT.UTF-8", 1);
    // "de_AT.UTF-8" splits at the underscore into language and country, and the encoding after the
    // dot is dropped.
    platform::Locale locale = platform::CurrentLocale();
    EXPECT_EQ(locale.languageCode, "de");
    EXPECT_EQ(locale.countryCode, "AT");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The C locale names neither language nor country, so the defaults en and US stand in.
    EXPECT_EQ(platform::CurrentLocale().languageCode, "en");
    EXPECT_EQ(platform::CurrentLocale().countryCode, "US");
    // The environment still says C.UTF-8 here, so the French language shows that a setting wins
    // over it.
    platform::SetSetting("locale.language", "fr");
    platform::SetSetting("locale.decimal", ",");
    EXPECT_EQ(platform::PreferredLanguages(), std::vector<std::string>({"fr"}));
    EXPECT_EQ(platform::CurrentLocale().decimalSeparator, ",");
    // A variable that was not set is removed again instead of being left as an empty string, which
    // programs can tell apart.
    if (saved != nullptr) {
        ::setenv("LC_ALL", restore.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST_F(DeviceTest, UserDefaultsSurviveAReloadAndSkipDamagedLines) {
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    // The object is shared by the whole process. Reloading drops what an earlier test left in
    // memory and starts from the file of this test.
    defaults.Reload();
    EXPECT_EQ(defaults.IntegerForKey("launchCount"), 0);
    EXPECT_FALSE(defaults.StringForKey("buildUuid").has_value());
    defaults.SetInteger("launchCount", defaults.IntegerForKey("launchCount") + 1);
    defaults.SetString("buildUuid", "0123abcd");
    // Tab, newline and backslash all have a meaning in the file's line format, so they come back
    // intact only if they are escaped on writing and restored on reading.
    defaults.SetString("odd\tkey", "line one\nline two \\ end");
    ASSERT_TRUE(defaults.Synchronize());
    defaults.Reload();
    EXPECT_EQ(defaults.IntegerForKey("launchCount"), 1);
    EXPECT_EQ(defaults.StringForKey("buildUuid").value_or(""), "0123abcd");
    EXPECT_EQ(defaults.StringForKey("odd\tkey").value_or(""), "line one\nline two \\ end");
    EXPECT_EQ(defaults.IntegerForKey("buildUuid"), 0);  // a string is no integer
    EXPECT_FALSE(defaults.StringForKey("launchCount").has_value());

    FILE* file = std::fopen(platform::UserDefaults::FilePath().c_str(), "a");
    ASSERT_NE(file, nullptr);
    // The additions are a line without fields, a number with a trailing letter, an unknown escape,
    // one good entry and a line that ends in the middle of an escape. The good entry stands after
    // bad ones, so reading must go on past them.
    std::fputs("garbage line\ni\tnumber\t12x\ns\tbad\\q\tvalue\ni\tgood\t-5\ns\tcut\\", file);
    std::fclose(file);
    defaults.Reload();
    EXPECT_EQ(defaults.IntegerForKey("good"), -5);
    EXPECT_FALSE(defaults.HasKey("number"));
    EXPECT_FALSE(defaults.HasKey("cut"));
    EXPECT_EQ(defaults.IntegerForKey("launchCount"), 1);  // the good lines are kept
    defaults.Remove("launchCount");
    EXPECT_FALSE(defaults.HasKey("launchCount"));
    defaults.Reload();
}

// Returns the whole file, and the empty string both for an empty file and for one that cannot be
// opened.
std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            // Appends by count, so zero bytes are kept and a short last block adds nothing stale
            // from the buffer.
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

bool IsLink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it to the target. A missing path
    // gives false.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Each save goes through a new file renamed over the old one, so the file's
// inode tells whether a save wrote it.
TEST_F(DeviceTest, UserDefaultsSaveWritesOnlyWhatChanged) {
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.Reload();
    const std::string path = platform::UserDefaults::FilePath();
    auto inode = [&path] {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    defaults.SetString("dc", "FR");
    defaults.SetInteger("count", 0);  // a new key holding what an absent one reads
    ASSERT_TRUE(defaults.Synchronize());
    const ino_t first = inode();
    ASSERT_NE(first, ino_t{0});
    // Entries are written in key order, not in the order they were set: count comes before dc.
    EXPECT_EQ(ReadText(path), "i\tcount\t0\ns\tdc\tFR\n");

    struct Step {
        const char* what;
        void (*change)(platform::UserDefaults&);
        bool written;
    };
    // The steps build on each other, starting from dc = FR and count = 0, so their order is part
    // of the test. A reload makes the next save write even though no value changed.
    const Step steps[] = {
        {"nothing", [](platform::UserDefaults&) {}, false},
        {"the same text", [](platform::UserDefaults& d) { d.SetString("dc", "FR"); }, false},
        {"the same number", [](platform::UserDefaults& d) { d.SetInteger("count", 0); }, false},
        {"an absent key removed", [](platform::UserDefaults& d) { d.Remove("none"); }, false},
        {"another text", [](platform::UserDefaults& d) { d.SetString("dc", "US"); }, true},
        {"a number for a text", [](platform::UserDefaults& d) { d.SetInteger("dc", 0); }, true},
        {"a key removed", [](platform::UserDefaults& d) { d.Remove("dc"); }, true},
        {"a reload", [](platform::UserDefaults& d) { d.Reload(); }, true},
    };
    ino_t before = first;
    for (const Step& step : steps) {
        step.change(defaults);
        ASSERT_TRUE(defaults.Synchronize()) << step.what;
        // The old file still exists while the new one is created, so the two cannot share an inode
        // number, and a different number means a write took place.
        EXPECT_EQ(inode() != before, step.written) << step.what;
        before = inode();
    }
    EXPECT_EQ(ReadText(path), "i\tcount\t0\n");

    // A file removed from outside is written again, unchanged values and all.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_EQ(ReadText(path), "i\tcount\t0\n");
    defaults.Remove("count");
    ASSERT_TRUE(defaults.Synchronize());
    defaults.Reload();
}

TEST_F(DeviceTest, UserDefaultsSaveWritesThroughNoLinkLeftInItsFolder) {
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.Reload();
    const std::string path = platform::UserDefaults::FilePath();
    // Another user's links, at the old fixed temporary name and at the file itself.
    const std::string victim = root_ + "/victim.txt";
    const std::string other = root_ + "/other.txt";
    for (const std::string& target : {victim, other}) {
        FILE* file = std::fopen(target.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("keep", file);
        std::fclose(file);
    }
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    // A rename replaces the link itself and leaves its target alone, while opening this path for
    // writing would have followed the link and overwritten other.txt.
    ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
    defaults.SetString("saved", "yes");
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_EQ(ReadText(victim), "keep");
    EXPECT_EQ(ReadText(other), "keep");
    EXPECT_FALSE(IsLink(path));
    EXPECT_EQ(ReadText(path), "s\tsaved\tyes\n");
    defaults.Reload();
    EXPECT_EQ(defaults.StringForKey("saved").value_or(""), "yes");
    defaults.Remove("saved");
    defaults.Reload();
}

TEST_F(DeviceTest, BundleIdentifierInFileNamesMustBeAPlainName) {
    struct IdentifierCase {
        std::string identifier;
        bool plain;
    };
    // What counts is the whole name: "..x" merely begins with dots and stays inside the folder,
    // while "." and ".." are folders themselves. The last row passes its length, so the zero byte
    // is part of the string and does not end it.
    const IdentifierCase cases[] = {
        {"com.veld2.game", true},
        {"..x", true},
        {"../../../x", false},
        {"..", false},
        {".", false},
        {"", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
    };
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    // "../../../x" leads from <root>/Library/Preferences to the root's parent.
    const std::string escaped = root_.substr(0, root_.rfind('/')) + "/x.defaults";
    for (const IdentifierCase& c : cases) {
        platform::SetSetting("info.CFBundleIdentifier", c.identifier);
        // Comes after the new identifier, because the file path is built from it, and before the
        // integer is set, because a reload drops unsaved values.
        defaults.Reload();
        defaults.SetInteger("n", 1);
        ::testing::internal::CaptureStderr();
        const std::string path = platform::UserDefaults::FilePath();
        const bool saved = defaults.Synchronize();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, c.plain) << c.identifier;
        if (c.plain) {
            EXPECT_EQ(path, platform::LibraryPath() + "/Preferences/" + c.identifier + ".defaults");
        } else {
            // An empty path marks a refused identifier, and Synchronize then returns false and
            // saves nothing.
            EXPECT_EQ(path, "") << c.identifier;
        }
        struct stat info {};
        EXPECT_NE(::stat(escaped.c_str(), &info), 0) << c.identifier;
        // Clears the place outside the sandbox after each row, so one failing row cannot make the
        // following ones fail too.
        std::remove(escaped.c_str());
    }
    defaults.Reload();
}

}  // namespace
