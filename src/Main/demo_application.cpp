/*
 * Runs the demo as a CGame inside the application's frame loop. RegisterDemo stores the options
 * and installs the maker, which later builds the game from them. Init mounts the demo archive and
 * then brings up settings, text and scene; Render counts, draws and presents frames until the last
 * one, where it may save a screenshot. The destructor copies the results to gOutcome, which
 * GetDemoOutcome reads after the game is gone.
 */
#include "demo_application.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "GameDelegate/GameDelegate.h"
#include "application.h"
#include "content.h"
#include "kqf/app_delegate.h"
#include "kqf/app_impl.h"
#include "kqf/console.h"
#include "kqf/gl_view.h"
#include "platform/locale.h"
#include "screenshot.h"
#include "settings_manager.h"
#include "text_manager.h"
#include "texture_policy.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/video_driver.h"

namespace veld2 {
namespace {

// At file scope because CGame's maker is a plain function without arguments and can't carry the
// options itself.
DemoOptions gOptions;
DemoOutcome gOutcome;

CGame* MakeDemoGame() {
    return new CDemoGame(gOptions);
}

}  // namespace

CDemoGame::~CDemoGame() {
    gOutcome.frames = mFrames;
    gOutcome.wroteScreenshot = mWroteScreenshot;
}

void CDemoGame::Init() {
    CApplication* app = CApplication::GetInstance();
    const kqf::CreationSettings* settings = app->GetCreationSettings();
    kqf::Console::Println("[kqf] screen %dx%d scale %.1f, OpenGL ES api %d, update mode %d",
                          settings->width, settings->height,
                          static_cast<double>(settings->contentScale), app->GetPlatformInfo()->api,
                          settings->updateMode);
    vertix::CKqfDevice* device = app->GetDevice();
    if (device == nullptr) {
        return;
    }
    vertix::io::CFileSystem* fs = device->getFileSystem();
    // Mounted before anything else is loaded, since hello.txt below is read out of it.
    if (std::string why = MountContentArchive(fs, "demo.zip"); !why.empty()) {
        ReportContentFailure("demo.zip", why);
        return;
    }
    StartSettings(app, device);
    StartText(device);
    // A false return needs no report here: the scene has already named its own failure.
    if (!mScene.Init(device->getVideoDriver(), device->getSceneManager())) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file = fs->createAndOpenFile("hello.txt");
    if (!file) {
        ReportContentFailure("hello.txt", "it is missing from demo.zip");
        return;
    }
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    const int32_t got = file->read(text.data(), static_cast<uint32_t>(text.size()));
    // Cut to what was really read, so a short read leaves no zero bytes at the end and a failed
    // one gives an empty text.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    kqf::Console::Println("[kqf] engine device up; demo.zip says: %s", text.c_str());
}

void CDemoGame::StartSettings(CApplication* app, vertix::CKqfDevice* device) {
    // The tables, then the running device's profile flattened into "Device",
    // then the texture streaming policy the profile names.
    mSettings = std::make_unique<CSettingsManager>(device->getFileSystem());
    mSettings->LoadAllTables();
    const std::string model =
        app->GetImpl() != nullptr ? app->GetImpl()->GetDeviceModelName() : std::string();
    mSettings->ApplyProfile("DeviceProfile", model.c_str(), "Device");
    static const FixedString128 kFpsLimit("FPSLimit");
    static const FixedString128 kTexturePolicy("TexturePolicy");
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    // Without a driver there is no texture manager to install a policy on, and the line below
    // prints 0 MiB. Otherwise the shift by 20 turns bytes into MiB: 33554432 becomes 32.
    CTexturePolicyFactory* policy =
        driver != nullptr ? InstallTexturePolicy(driver->getTextureManager()) : nullptr;
    kqf::Console::Println(
        "[settings] %d tables loaded; device profile \"%s\": FPSLimit %d, texture policy %s "
        "(%u MiB)",
        static_cast<int>(mSettings->TableCount()), model.c_str(), GetDeviceProfileInt(kFpsLimit, 0),
        GetDeviceProfileString(kTexturePolicy, "TexturePolicy.xml").c_str(),
        policy != nullptr ? policy->getPolicyObject()->getBudget().getBudget() >> 20 : 0u);
}

void CDemoGame::StartText(vertix::CKqfDevice* device) {
    // The demo ships English, French and German; another locale reads
    // English.
    mText = std::make_unique<CTextManager>(device->getFileSystem());
    const std::string code = platform::CurrentLocale().languageCode;
    int32_t language = 0;
    for (int32_t shipped : {0, 1, 2}) {
        // code is a std::string, so this compares the characters and not two pointers. With no
        // match, language keeps its 0.
        if (code == GetLanguageCode(shipped)) {
            language = shipped;
        }
    }
    mText->SetLanguage(language);
    // The opening cut scene is subtitled in English only.
    mText->AddSubtitles("intro", 0);
    // A sample to show the language's number format. 1234567.5 needs 22 bits and so fits a float
    // exactly, which keeps rounding out of the printed digits.
    char number[32];
    mText->FormatNumber(number, sizeof(number), 1, 1234567.5f);
    kqf::Console::Println(
        "[text] text.%s.lang: %d sections; SHOP_Title \"%s\", %s; INTRO Line1 \"%s\"",
        GetLanguageCode(language), static_cast<int>(mText->GetSectionCount()),
        mText->GetString("SHOP", "SHOP_Title"), number, mText->GetString("INTRO", "Line1"));
}

void CDemoGame::Render() {
    ++mFrames;
    CApplication* app = CApplication::GetInstance();
    if (IsPaused() || !app->PrepareScreen(0)) {
        return;
    }
    // Time comes from the frame count at 60 frames a second, not from a clock: frame 90 is drawn
    // at 1.5 whatever the real speed, so a screenshot of a given frame shows the same moment.
    const float t = static_cast<float>(mFrames) / 60.0f;
    // Draw returns false when no scene is loaded or the null driver is in use. The context is
    // still there, so the screen is cleared straight through OpenGL, with green swinging between 0
    // and 0.4.
    if (!mScene.Draw(t)) {
        glClearColor(0.1f, 0.2f + 0.2f * std::sin(t), 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // mFrames starts at 1 and is raised before this test, so with 300 frames asked for, the last
    // one is the 299th call of Render.
    const bool last = mFrames == mOptions.frames;
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    // The capture has to be asked for before Present, because WriteScreenshot reads the drawable
    // after it.
    if (last && !mOptions.screenshot.empty() && shell != nullptr && shell->GetMainView()) {
        shell->GetMainView()->GetDrawable().RequestCapture();
    }
    app->Present(0);
    if (last) {
        WriteScreenshot();
        kqf::Console::Println("[kqf] %lld frames drawn", static_cast<long long>(mFrames));
    }
}

void CDemoGame::Shutdown() {
    if (mScene.IsLoaded()) {
        mScene.Release();
    }
}

void CDemoGame::WriteScreenshot() {
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    if (mOptions.screenshot.empty() || shell == nullptr || shell->GetMainView() == nullptr) {
        return;
    }
    const platform::Drawable& drawable = shell->GetMainView()->GetDrawable();
    // The namespace is spelled out because the bare name would find this method itself. An empty
    // answer means the file was written.
    const std::string why = veld2::WriteScreenshot(drawable, mOptions.screenshot);
    mWroteScreenshot = why.empty();
    if (mWroteScreenshot) {
        kqf::Console::Println("[kqf] wrote %s", mOptions.screenshot.c_str());
    } else {
        std::fprintf(stderr, "veld2: could not write the screenshot \"%s\": %s\n",
                     mOptions.screenshot.c_str(), why.c_str());
    }
}

void RegisterDemo(const DemoOptions& options) {
    gOptions = options;
    // The framework's own start-up lines are what this program shows, so the
    // console is on before the framework starts rather than after.
    kqf::Console::SetEnabled(true);
    // An OpenGL ES 3.0 context gives the engine's ES 3.0 driver; asking for
    // ES 2.0 at most gives an ES 2.0 context and the ES 2.0 driver, ES 1.1
    // alone an ES 1.1 context and driver. The null driver still runs on a
    // context: the demo clears the screen with it.
    CApplication::SLaunchOptions launch;
    // Each mask lists the versions the context may have. Leaving out the higher bits is what holds
    // the demo to an older driver.
    switch (options.driver) {
        case DemoDriver::kES2:
            launch.graphicsApi = kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
        case DemoDriver::kES1:
            launch.graphicsApi = kqf::kGraphicsApiES1;
            break;
        case DemoDriver::kES3:
        case DemoDriver::kNull:
            launch.graphicsApi = kqf::kGraphicsApiES3 | kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
    }
    launch.updateMode = options.updateMode;
    // The null driver needs its own flag, as its mask is the same as that of ES 3.0.
    launch.nullDriver = options.driver == DemoDriver::kNull;
    launch.engineDebugLog = options.verbose;
    CApplication::SetLaunchOptions(launch);
    CGame::SetMaker(&MakeDemoGame);
    CApplication::RegisterFactory();
    RegisterGameDelegateClass();
}

const DemoOutcome& GetDemoOutcome() {
    // The values are filled in when the game is destroyed; until then they are the zeros of a new
    // DemoOutcome.
    return gOutcome;
}

}  // namespace veld2
