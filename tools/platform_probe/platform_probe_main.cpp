// platform_probe: prints every device fact, state and path the platform
// services give the online libraries, on the stand-in OS set up by a
// platform.cfg, and steps a scripted location authorisation.
//   platform_probe --sandbox DIR [--config FILE]
// Paths are printed relative to the sandbox ("<sandbox>/..."), so the output
// is the same wherever the sandbox lies.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "Utilities/notifications_info.h"
#include "Utilities/text_codecs.h"
#include "Utilities/top_layer.h"
#include "platform/bundle.h"
#include "platform/location.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace {

std::string gSandbox;

std::string Shown(const std::string& path) {
    // The empty check matters because an empty prefix matches every path. With a sandbox of
    // "/tmp/sb", "/tmp/sb/Documents" becomes "<sandbox>/Documents", while a path that does not
    // start that way is returned whole.
    if (!gSandbox.empty() && path.compare(0, gSandbox.size(), gSandbox) == 0) {
        return "<sandbox>" + path.substr(gSandbox.size());
    }
    return path;
}

void Drain() {
    // The zero timeout means this never waits for new work. It goes on as long as a source was
    // handled and stops at the first other result.
    while (platform::RunLoop::Main().RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
}

void PrintDescription(platformbase::PlatformServices& services) {
    platformbase::PlatformDeviceDescription* d = services.GetDeviceDescription();
    std::printf("description model %s\n", d->GetModel().c_str());
    std::printf("description carrier %s\n", d->GetCarrier().c_str());
    std::printf("description country %s\n", d->GetCountryCode().c_str());
    std::printf("description language %s\n", d->GetLanguage().c_str());
    std::printf("description os %s\n", d->GetOsVersion().c_str());
    std::printf("description device type %s\n", d->GetDeviceType().c_str());
    std::printf("description screen points %d x %d\n", d->GetScreenWidth(), d->GetScreenHeight());
    platformbase::ScreenSize pixels = d->GetResolution();
    std::printf("description resolution %d x %d\n", pixels.width, pixels.height);
    std::printf("description connection type %d\n", d->GetConnectionType());
    std::string uuid = services.GenerateUuid();
    // A new UUID would differ in each run, so just a verdict on its form is printed. The 36
    // characters are 32 hex digits and four hyphens, and the first hyphen is at index 8. The
    // length is tested first, so the index is within the string.
    std::printf("uuid form %s\n", uuid.size() == 36 && uuid[8] == '-' ? "8-4-4-4-12" : "wrong");
}

void PrintLocation(platformbase::PlatformServices& services) {
    platformbase::PlatformGeoLocation* location = services.GetGeoLocation();
    std::printf("location state %d (created)\n", location->GetState());
    location->Start();
    std::printf("location state %d (started)\n", location->GetState());
    // Work queued on the main run loop by Start gets its turn here, so this line and the one
    // before it can show different states.
    Drain();
    std::printf("location state %d (authorisation %d)\n", location->GetState(),
                platform::LocationManager::CurrentAuthorizationStatus());
    // Plays the part of the user answering the permission question. The run loop is drained again
    // before the state is read, and the fix is taken while the service is still started.
    platform::SetLocationAuthorization(platform::kAuthorizationWhenInUse);
    Drain();
    std::printf("location state %d (authorisation %d, has location %d)\n", location->GetState(),
                platform::LocationManager::CurrentAuthorizationStatus(), location->HasLocation());
    platformbase::GeoLocationFix fix = location->GetLocation();
    std::printf("location fix %.4f %.4f %.1f %.1f\n", fix.latitude, fix.longitude, fix.altitude,
                fix.horizontalAccuracy);
    location->Stop();
    std::printf("location state %d (stopped)\n", location->GetState());
}

void PrintNotificationKinds() {
    struct Sample {
        const char* name;
        const char* options;  // null: opened plainly
    } samples[] = {
        {"plain", nullptr},
        {"remote", R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {}})"},
        {"local", R"({"UIApplicationLaunchOptionsLocalNotificationKey": {}})"},
        {"push", R"({"aps": {"alert": "gift"}})"},
        {"local object", R"({"$class": "UILocalNotification"})"},
        {"unknown", R"({"other": 1})"},
    };
    for (const Sample& sample : samples) {
        // The launch information is static and would carry over from one sample to the next, so it
        // is cleared before each one.
        icp::testing::ResetNotificationsInfo();
        // Stays empty for the sample opened plainly, which keeps "no options" distinct from an
        // empty JSON object. Text that fails to parse is also passed on as no options.
        std::optional<Json::Value> options;
        if (sample.options) {
            Json::Value value;
            std::string error;
            if (icp::ParseLaunchJson(sample.options, value, error))
                options = value;
        }
        icp::NativeNotificationsInfo::ProcessLaunchResumeOptions(options, sample.name);
        platformbase::IosNotifications notifications;
        // "none" is what gets printed if the callback is not called. The callback is registered
        // after the options are processed, and it writes to this local by reference, so it must
        // not be called once this pass of the loop is over.
        std::string heard = "none";
        notifications.RegisterLaunchCallback([&heard](const platformbase::LaunchResumeEvent& e) {
            heard = std::to_string(e.kind) + " \"" + e.details + "\"";
        });
        std::printf("launch %s: code %d, event %s\n", sample.name,
                    icp::NativeNotificationsInfo::GetLaunchResumeOptions(), heard.c_str());
    }
    icp::testing::ResetNotificationsInfo();
    // A web link arrives through ContinueUserActivity instead of the launch options, so it is
    // tried separately, with a reset on both sides to keep it apart from the samples and from
    // later code.
    Json::Value web(Json::objectValue);
    web["activityType"] = "NSUserActivityTypeBrowsingWeb";
    web["webpageURL"] = "https://veld2.example/news";
    icp::NativeNotificationsInfo::ContinueUserActivity(web);
    std::printf("launch web link: code %d \"%s\"\n",
                icp::NativeNotificationsInfo::GetLaunchResumeOptions(),
                icp::NativeNotificationsInfo::GetLaunchResumeDetails().c_str());
    icp::testing::ResetNotificationsInfo();
}

void PrintOverlayOrder() {
    platform::View container;
    std::vector<std::unique_ptr<platform::View>> views;
    // One letter for each index in views: G is 0, P is 1, Q is 2 and R is 3. L is index 4 and is
    // created further down, which is why the loop makes four views and not five.
    const char* names = "GPQRL";
    for (int i = 0; i < 4; ++i) {
        views.push_back(std::make_unique<platform::View>());
        container.AddSubview(views.back().get());
    }
    // G is not presented, so it stays an ordinary subview to compare the layer with. The z values
    // are given out of order (5, 1, 3), so the printed order shows whether z or the order of the
    // calls decides.
    icp::TopLayer::SetContainer(&container);
    icp::TopLayer::Present(views[1].get(), 5);
    icp::TopLayer::Present(views[2].get(), 1);
    icp::TopLayer::Present(views[3].get(), 3);
    // Walks the container's subviews in their own order and finds each letter by comparing
    // pointers. A subview that is not in views adds no letter. The captures are by reference, so
    // the second call sees L as well.
    auto order = [&] {
        std::string text;
        for (platform::View* view : container.Subviews()) {
            for (size_t i = 0; i < views.size(); ++i) {
                if (views[i].get() == view)
                    text += names[i];
            }
        }
        return text;
    };
    std::printf("overlay order %s (P z 5, Q z 1, R z 3 over G)\n", order().c_str());
    views.push_back(std::make_unique<platform::View>());
    container.AddSubview(views.back().get());
    std::printf("overlay order %s (L added later goes behind the layer)\n", order().c_str());
    // The container and the views are locals, while the layer is reached through static calls, so
    // it is reset before they are destroyed.
    icp::testing::ResetTopLayer();
}

void PrintFiles(platformbase::PlatformServices& services) {
    platformbase::PlatformFileSystem* files = services.GetFileSystem();
    std::printf("files documents %s\n", Shown(files->GetDocumentsPath()).c_str());
    std::printf("files data %s\n", Shown(files->GetDataPath()).c_str());
    // The folder mixes a backslash with a doubled slash on purpose, to show how BuildPath treats
    // separators. The size query further down names the same file with plain slashes, relative to
    // the data path.
    platformbase::PlatformFilePath path{files->GetDataPath(), "cache\\etags//", "news_etag.data"};
    std::printf("files build %s\n", Shown(files->BuildPath(path, false)).c_str());
    // The content is the six characters W/"1f", an ETag with its quotes, so 6 is the size to
    // compare with below.
    std::printf("files write %d\n", files->WriteFile(path, "W/\"1f\""));
    std::string back;
    std::printf("files read %d \"%s\"\n", files->ReadFile(path, back), back.c_str());
    // A folder of ".." points above the data path. Both the built path and the result of the write
    // are printed, to show how the file system treats it.
    platformbase::PlatformFilePath outside{files->GetDataPath(), "..", "escape"};
    std::printf("files outside build \"%s\" write %d\n",
                Shown(files->BuildPath(outside, false)).c_str(), files->WriteFile(outside, "x"));
    int64_t size = -1;
    std::printf("files size %d %lld\n", files->GetFileSize("cache/etags/news_etag.data", size),
                static_cast<long long>(size));
    std::printf(
        "files keychain %s\n",
        Shown(platform::GetSetting("keychain.root", platform::HomePath() + "/Keychain")).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string config;
    // Options are read in pairs, and the bound guarantees that a value follows each one. A last
    // option without a value is ignored, and so is a pair with an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sandbox") == 0)
            gSandbox = argv[i + 1];
        if (std::strcmp(argv[i], "--config") == 0)
            config = argv[i + 1];
    }
    if (gSandbox.empty()) {
        std::fprintf(stderr, "usage: platform_probe --sandbox DIR [--config FILE]\n");
        return 2;
    }
    std::error_code error;
    // Deletes the given folder with everything in it, so that files from an earlier run cannot
    // change the output. Never point --sandbox at a folder worth keeping. Errors from both calls
    // are ignored.
    std::filesystem::remove_all(gSandbox, error);
    std::filesystem::create_directories(gSandbox + "/Documents", error);
    // The sandbox root and the settings are put in place before GetInstance is called, so they
    // already hold when the services are first used.
    platform::SetSandboxRoot(gSandbox);
    if (!config.empty() && !platform::LoadSettingsFile(config)) {
        std::fprintf(stderr, "platform_probe: cannot read %s\n", config.c_str());
        return 1;
    }
    std::shared_ptr<platformbase::PlatformServices> services =
        platformbase::PlatformServices::GetInstance();
    PrintDescription(*services);
    std::printf("md5 \"veld2\" %s\n", icp::Md5HexText("veld2").c_str());
    std::string encoded;
    // The input ends in an accented e written as its two UTF-8 bytes, to exercise bytes outside
    // ASCII. The printed label uses a plain e in its place.
    icp::PercentEncode("a b&c/\xC3\xA9", encoded);
    std::printf("percent \"a b&c/e\" %s\n", encoded.c_str());
    PrintLocation(*services);
    PrintNotificationKinds();
    PrintOverlayOrder();
    PrintFiles(*services);
    // Drops this reference before the last drain, so that work queued while the services are let
    // go still runs before the program ends.
    services.reset();
    Drain();
    return 0;
}
