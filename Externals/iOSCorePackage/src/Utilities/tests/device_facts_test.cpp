// The device facts: their pure rules as tables, and the cached answers read
// through the platform's stand-ins.
#include "Utilities/device_facts.h"

#include <gtest/gtest.h>

#include <thread>

#include "Utilities/connection_info.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/reachability.h"
#include "platform/settings.h"
#include "platform/telephony.h"
#include "platform/user_defaults.h"
#include "platform_fixture.h"

namespace {

class DeviceFactsTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetNetwork();
        platform::ResetTelephony();
        icp::testing::ResetCorePackage();
    }
    void TearDown() override {
        icp::testing::ResetCorePackage();
        platform::ResetTelephony();
        platform::ResetNetwork();
        PlatformTest::TearDown();
    }
};

TEST(DeviceFactRules, CountryCodePrefersTheCarrier) {
    struct Case {
        const char* carrier;
        const char* locale;
        const char* expected;
    } cases[] = {
        {"gb", "FR", "GB"},  {"", "fr", "FR"},  {"", "", "XX"},
        {"gbr", "de", "DE"}, {"gbr", "", "XX"}, {"", "deu", "XX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(icp::CountryCodeFrom(c.carrier, c.locale), c.expected)
            << c.carrier << " " << c.locale;
    }
}

TEST(DeviceFactRules, LanguageIsThePartBeforeTheFirstDash) {
    EXPECT_EQ(icp::LanguageCodeFrom({"zh-Hans-CN", "en"}), "zh");
    EXPECT_EQ(icp::LanguageCodeFrom({"pt-BR"}), "pt");
    EXPECT_EQ(icp::LanguageCodeFrom({"fr"}), "fr");
    EXPECT_EQ(icp::LanguageCodeFrom({}), "en");
    EXPECT_EQ(icp::LanguageCodeFrom({"-CN"}), "en");
}

TEST(DeviceFactRules, ScreenRecordIsHeightFirstInTheFirstOrientation) {
    struct Case {
        double w, h, scale;
        bool portrait;
        uint32_t height, width, storedScale;
    } cases[] = {
        // Landscape bounds in a landscape interface: as they are.
        {568, 320, 2, false, 640, 1136, 2},
        // Portrait bounds seen in landscape: swapped.
        {320, 568, 2, false, 640, 1136, 2},
        {320, 568, 2, true, 1136, 640, 2},
        {568, 320, 2, true, 1136, 640, 2},
        // The pixel sizes keep the fractional scale; the stored scale does not.
        {414, 736, 2.608, true, 1919, 1079, 2},
    };
    for (const Case& c : cases) {
        icp::ScreenResolution r = icp::ScreenResolutionFrom(c.w, c.h, c.scale, c.portrait);
        EXPECT_EQ(r.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.scale, c.storedScale);
    }
}

TEST(DeviceFactRules, RadioClasses) {
    EXPECT_TRUE(icp::IsRadio2G(platform::kRadioAccessTechnologyGPRS));
    EXPECT_TRUE(icp::IsRadio2G(platform::kRadioAccessTechnologyEdge));
    for (const char* name :
         {platform::kRadioAccessTechnologyCDMA1x, platform::kRadioAccessTechnologyCDMAEVDORev0,
          platform::kRadioAccessTechnologyCDMAEVDORevA,
          platform::kRadioAccessTechnologyCDMAEVDORevB, platform::kRadioAccessTechnologyeHRPD,
          platform::kRadioAccessTechnologyHSDPA, platform::kRadioAccessTechnologyHSUPA,
          platform::kRadioAccessTechnologyWCDMA}) {
        EXPECT_TRUE(icp::IsRadio3G(name)) << name;
        EXPECT_FALSE(icp::IsRadio2G(name) || icp::IsRadio4G(name)) << name;
    }
    EXPECT_TRUE(icp::IsRadio4G(platform::kRadioAccessTechnologyLTE));
    EXPECT_FALSE(icp::IsRadio4G("CTRadioAccessTechnologyNR"));
}

TEST_F(DeviceFactsTest, ConnectionTypeFromStatusAndRadio) {
    struct Case {
        const char* network;
        const char* radio;  // null: no radio information
        const char* foundation;
        int32_t expected;
    } cases[] = {
        {"none", "LTE", "1140.11", 1},      {"wifi", "LTE", "1140.11", 9},
        {"cellular", "LTE", "1140.11", 5},  {"cellular", "HSDPA", "1140.11", 4},
        {"cellular", "GPRS", "1140.11", 3}, {"cellular", nullptr, "1140.11", 8},
        {"cellular", "NR", "1140.11", 8},   {"cellular", "LTE", "993", 8},
        {"cellular", "LTE", "993.5", 5},
    };
    for (const Case& c : cases) {
        platform::SetSetting("network.type", c.network);
        platform::SetSetting("foundation.version", c.foundation);
        platform::ResetNetwork();
        platform::SetRadioAccessTechnology(c.radio ? std::optional<std::string>(c.radio)
                                                   : std::nullopt);
        icp::testing::ResetCorePackage();
        EXPECT_EQ(icp::GetNetworkConnectionType(), c.expected)
            << c.network << " " << (c.radio ? c.radio : "-") << " " << c.foundation;
    }
}

TEST_F(DeviceFactsTest, CarrierUpdatesKeepWhatTheyDoNotGive) {
    platform::SetSetting("telephony.carrierName", "Orange");
    platform::SetSetting("telephony.isoCountryCode", "fr");
    platform::SetSetting("telephony.mcc", "208");
    platform::SetSetting("telephony.mnc", "01");
    platform::SetSetting("locale.country", "BR");
    EXPECT_EQ(icp::GetCarrierMobileCountryCode(), "208");
    EXPECT_EQ(icp::GetCarrierMobileNetworkCode(), "01");
    EXPECT_EQ(icp::GetCountryCode(), "FR");

    platform::Carrier renamed;
    renamed.name = "Orange F";
    renamed.mobileNetworkCode = "02";
    platform::SetCarrier(renamed);
    // Updates arrive on the main loop.
    EXPECT_EQ(icp::PackageCarrierInfo().GetCarrierName(), "Orange");
    Drain();
    icp::NativeCarrierInfo& carrier = icp::PackageCarrierInfo();
    EXPECT_EQ(carrier.GetCarrierName(), "Orange F");
    EXPECT_EQ(carrier.GetMobileNetworkCode(), "02");
    EXPECT_EQ(carrier.GetMobileCountryCode(), "208");
    EXPECT_EQ(carrier.GetIsoCountryCode(), "fr");

    // Losing the SIM changes nothing.
    platform::SetCarrier(std::nullopt);
    Drain();
    EXPECT_EQ(carrier.GetCarrierName(), "Orange F");

    // An update queued for an object that has gone is dropped.
    platform::SetCarrier(renamed);
    icp::testing::ResetCorePackage();
    Drain();
}

TEST_F(DeviceFactsTest, NoCarrierFallsBackToTheLocale) {
    platform::SetSetting("locale.country", "fr");
    EXPECT_EQ(icp::GetCountryCode(), "FR");
    EXPECT_EQ(icp::GetCarrierMobileCountryCode(), "");
    EXPECT_FALSE(icp::PackageCarrierInfo().Is4GConnectivity());
    platform::SetRadioAccessTechnology("LTE");
    EXPECT_TRUE(icp::PackageCarrierInfo().Is4GConnectivity());
}

TEST_F(DeviceFactsTest, CachedTextsAreFixedAtTheFirstCall) {
    platform::SetSetting("hw.machine", "iPhone7,2");
    platform::SetSetting("locale.preferredLanguages", "pt-BR,en");
    platform::SetSetting("device.systemVersion", "9.3.5");
    EXPECT_EQ(icp::GetHardwareMachineName(), "iPhone7,2");
    EXPECT_EQ(icp::GetPreferredLanguageCode(), "pt");
    EXPECT_EQ(icp::GetOsVersionText(), "9.3.5");
    platform::SetSetting("hw.machine", "iPad4,1");
    platform::SetSetting("locale.preferredLanguages", "de");
    platform::SetSetting("device.systemVersion", "10.0");
    EXPECT_EQ(icp::GetHardwareMachineName(), "iPhone7,2");
    EXPECT_EQ(icp::GetPreferredLanguageCode(), "pt");
    EXPECT_EQ(icp::GetOsVersionText(), "9.3.5");

    icp::testing::ResetCorePackage();
    EXPECT_EQ(icp::GetOsVersionText(), "10.0.0");
    icp::testing::ResetCorePackage();
    platform::SetSetting("device.hasOsVersionRecord", "false");
    EXPECT_EQ(icp::GetOsVersionText(), "10.0");
}

TEST_F(DeviceFactsTest, ConcurrentFirstCallsAgree) {
    platform::SetSetting("locale.preferredLanguages", "zh-Hans-CN");
    platform::SetSetting("device.systemVersion", "8.4.1");
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i) {
        threads.emplace_back([&answers, i] {
            answers[i] = icp::GetPreferredLanguageCode() + "/" + icp::GetOsVersionText() + "/" +
                         std::to_string(icp::GetScreenResolutionPixels().width);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, answers.front());
    EXPECT_EQ(answers.front().substr(0, 9), "zh/8.4.1/");
}

TEST_F(DeviceFactsTest, DeviceFamilyByIdiom) {
    struct Case {
        const char* idiom;
        const char* offers;
        const char* expected;
    } cases[] = {
        {"phone", "true", "iPhone"}, {"pad", "true", "iPad"},
        {"tv", "true", "AppleTV"},   {"unspecified", "true", "Unspecified"},
        {"5", "true", "N/A"},        {"pad", "false", "N/A"},
    };
    for (const Case& c : cases) {
        platform::SetSetting("device.idiom", c.idiom);
        platform::SetSetting("device.hasIdiom", c.offers);
        EXPECT_EQ(icp::GetDeviceFamilyName(), c.expected) << c.idiom;
    }
}

TEST_F(DeviceFactsTest, ScreenRecordKeepsItsFirstOrientation) {
    platform::Application& app = platform::Application::Shared();
    int32_t before = app.StatusBarOrientation();
    app.SetStatusBarOrientation(platform::kDeviceOrientationLandscapeRight, false);
    Drain();
    icp::ScreenResolution first = icp::GetScreenResolutionPixels();
    EXPECT_EQ(first.height, 640u);
    EXPECT_EQ(first.width, 1136u);
    EXPECT_EQ(first.scale, 2u);
    app.SetStatusBarOrientation(platform::kDeviceOrientationPortrait, false);
    Drain();
    icp::ScreenResolution second = icp::GetScreenResolutionPixels();
    EXPECT_EQ(second.height, 640u);
    EXPECT_EQ(second.width, 1136u);
    EXPECT_EQ(icp::GetScreenWidthPoints(), 320);
    EXPECT_EQ(icp::GetScreenHeightPoints(), 568);
    app.SetStatusBarOrientation(before, false);
    Drain();
}

TEST_F(DeviceFactsTest, StatusCellAndSignOnSettings) {
    icp::StatusCell cell;
    EXPECT_EQ(cell.GetStatus(), 0u);
    cell.SetReady();
    EXPECT_EQ(cell.GetStatus(), 1u);

    platform::UserDefaults::Standard().Reload();
    platform::UserDefaults::Standard().SetString("ssoToken", "abc");
    EXPECT_EQ(icp::ReadUserDefaultsString("ssoToken"), "abc");
    EXPECT_EQ(icp::ReadUserDefaultsString("missing"), "");
    platform::UserDefaults::Standard().SetInteger("number", 4);
    EXPECT_EQ(icp::ReadUserDefaultsString("number"), "");
    EXPECT_EQ(&icp::SharedSignOnSettings::GetInstance(), &icp::SharedSignOnSettings::GetInstance());
    EXPECT_FALSE(icp::SharedSignOnSettings::GetInstance().BundleIdentifier().empty());
    platform::UserDefaults::Standard().Reload();
}

}  // namespace
