// The start-up facts of the session: what the device, the locale, the bundle
// and the user defaults tell about this launch.
#include <GLES2/gl2.h>
#include <sys/utsname.h>

#include <string>

#include "kqf/device.h"
#include "kqf/md5.h"
#include "kqf/property_map.h"
#include "kqf/session.h"
#include "platform/device.h"
#include "platform/gl_context.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

namespace kqf {
namespace {

// A bundle value, or null when the bundle does not carry the key, so that
// the property is then not written.
void SetInfoString(PropertyMap& properties, const char* property, const char* key, int32_t flags) {
    if (platform::HasInfoValue(key)) {
        properties.SetString(property, platform::InfoString(key), flags);
    }
}

std::string ReadString(const PropertyMap& properties, const char* key, const char* fallback) {
    const PropertyResult found = properties.GetProperty(key, kPropertyString);
    return found.status == PropertyResult::kFound ? found.property.text : std::string(fallback);
}

}  // namespace

void WriteLaunchFacts(PropertyMap& properties) {
    properties.SetString("session.ssid", GetWifiSsid(), 0);
    properties.SetString("device.name", platform::Device::Name(), 0);
    properties.SetString("device.systemName", platform::Device::SystemName(), 0);
    properties.SetString("device.systemVersion", platform::Device::SystemVersion(), 14);
    properties.SetString("device.model", platform::Device::Model(), 0);
    properties.SetString("device.localizedModel", platform::Device::LocalizedModel(), 0);
    struct utsname names {};
    if (::uname(&names) == 0) {
        properties.SetString("device.machine", names.machine, 4);
    }

    const platform::Locale locale = platform::CurrentLocale();
    const std::vector<std::string> languages = platform::PreferredLanguages();
    properties.SetString("locale.countryCode", locale.countryCode, 0);
    if (!languages.empty()) {
        properties.SetString("locale.languageCode", languages.front(), 0);
    }
    properties.SetString("locale.currencySymbol", locale.currencySymbol, 0);
    properties.SetString("locale.groupingSeparator", locale.groupingSeparator, 0);
    properties.SetString("locale.decimalSeparator", locale.decimalSeparator, 0);

    SetInfoString(properties, "game.name", "CFBundleName", 14);
    SetInfoString(properties, "game.version", "CFBundleVersion", 14);
    properties.SetString("hw.platform", "ios", 0);

    char uuid[64] = {};
    if (GetBuildUuid(uuid, sizeof uuid)) {
        properties.SetString("build.uuid", uuid, 14);
    }
    SetInfoString(properties, "build.id", "buildId", 0);
    SetInfoString(properties, "build.machine", "buildMachine", 0);
    SetInfoString(properties, "build.time", "buildTime", 0);
    const int32_t hash = static_cast<int32_t>(Djb2Hash(uuid));
    properties.SetInt32("build.hash", &hash, 6);

    char mac[18] = {};
    if (GetWifiMacAddress(mac, sizeof mac)) {
        properties.SetString("device.wifiMacAddress", mac, 0);
        properties.SetString("device.kquid", MD5Hex(mac), 14);
    }

    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    const int32_t launchCount = static_cast<int32_t>(defaults.IntegerForKey("launchCount"));
    properties.SetInt32("session.launchCount", &launchCount, 6);
    if (std::optional<std::string> lastUuid = defaults.StringForKey("buildUuid")) {
        properties.SetString("build.lastUuid", *lastUuid, 0);
    }
    defaults.SetInteger("launchCount", static_cast<int64_t>(launchCount) + 1);
    defaults.SetString("buildUuid", uuid);
    defaults.Synchronize();
}

void WriteArgumentFacts(PropertyMap& properties, int32_t argc, char** argv) {
    std::string text;
    for (int32_t i = 0; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr) {
            text += argv[i];
        }
        text += ';';
    }
    properties.SetString("session.argv", text, 5);
}

void WriteLaunchIdFacts(PropertyMap& properties) {
    const PropertyResult count = properties.GetProperty("session.launchCount", kPropertyInt32);
    const int32_t launchCount =
        count.status == PropertyResult::kFound ? count.property.value.i32 : 0;
    const std::string uuid = ReadString(properties, "build.uuid", "");
    const std::string lastUuid = ReadString(properties, "build.lastUuid", "");
    const std::string mac = ReadString(properties, "device.wifiMacAddress", "00:00:00:00:00:00");
    properties.SetString("session.launchUid", MakeLaunchUid(uuid, mac, launchCount), 14);
    // The previous launch's count; on the very first launch that is -1.
    const int32_t previous = static_cast<int32_t>(static_cast<uint32_t>(launchCount) - 1u);
    properties.SetString("session.lastLaunchUid", MakeLaunchUid(lastUuid, mac, previous), 15);
}

void WriteGraphicsFacts(PropertyMap& properties) {
    if (platform::GLContext::Current() == nullptr) {
        return;  // no context, no strings: nothing is written
    }
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    properties.SetString("gfx.gl.vendor", text(GL_VENDOR), 0);
    properties.SetString("gfx.gl.version", text(GL_VERSION), 0);
    properties.SetString("gfx.gl.renderer", text(GL_RENDERER), 0);
}

}  // namespace kqf
