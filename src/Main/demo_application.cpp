#include "demo_application.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <string>

#include "GameDelegate/GameDelegate.h"
#include "kqf/app_delegate.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace veld2 {
namespace {

DemoOptions gOptions;
DemoApplication* gDemo = nullptr;
DemoOutcome gOutcome;

kqf::App* CreateDemoApplication() {
    if (gDemo == nullptr) {
        gDemo = new DemoApplication(gOptions);
    }
    return gDemo;
}

}  // namespace

DemoApplication::~DemoApplication() {
    gOutcome.frames = mFrames;
    gOutcome.wroteScreenshot = mWroteScreenshot;
    if (gDemo == this) {
        gDemo = nullptr;
    }
}

void DemoApplication::AdjustCreationSettings(kqf::CreationSettings* settings) {
    // The framework's own start-up lines are what this program shows, so the
    // console is on before the framework starts rather than after.
    kqf::Console::SetEnabled(true);
    // An OpenGL ES 3.0 context gives the engine's ES 3.0 driver; asking for
    // ES 2.0 at most gives an ES 2.0 context and the ES 2.0 driver, ES 1.1
    // alone an ES 1.1 context and driver. The null driver still runs on a
    // context: the demo clears the screen with it.
    switch (mOptions.driver) {
        case DemoDriver::kES2:
            settings->graphicsApi = kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
        case DemoDriver::kES1:
            settings->graphicsApi = kqf::kGraphicsApiES1;
            break;
        case DemoDriver::kES3:
        case DemoDriver::kNull:
            settings->graphicsApi =
                kqf::kGraphicsApiES3 | kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
    }
    settings->updateMode = mOptions.updateMode;
}

bool DemoApplication::Init(kqf::CreationSettings* settings) {
    if (!CApplication::Init(settings)) {
        return false;
    }
    kqf::Console::Println("[kqf] screen %dx%d scale %.1f, OpenGL ES api %d, update mode %d",
                          settings->width, settings->height,
                          static_cast<double>(settings->contentScale), GetPlatformInfo()->api,
                          settings->updateMode);
    // The engine device turns the created version into its driver choice;
    // flags without an OpenGL ES version give the null driver.
    if (mOptions.driver == DemoDriver::kNull) {
        GetPlatformInfo()->api = 0;
    }
    return true;
}

bool DemoApplication::OnEvent(kqf::CoreEvent& event) {
    if (event.type == kqf::AET_SYSTEM) {
        const int32_t code = static_cast<kqf::SystemEvent&>(event).code;
        if (code == kqf::kSystemWillResignActive || code == kqf::kSystemEnteredBackground) {
            mInForeground = false;
        } else if (code == kqf::kSystemBecameActive || code == kqf::kSystemWillEnterForeground) {
            mInForeground = true;
        }
    }
    return CApplication::OnEvent(event);
}

void DemoApplication::Update() {
    if (!IsRunning()) {
        return;
    }
    CApplication::Update();
    ++mFrames;
    // Drawing is not allowed while the application is in the background.
    if (!mInForeground || !PrepareScreen(0)) {
        return;
    }
    const float t = static_cast<float>(mFrames) / 60.0f;
    if (!mScene.Draw(t)) {
        glClearColor(0.1f, 0.2f + 0.2f * std::sin(t), 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    const bool last = mFrames == mOptions.frames;
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    if (last && !mOptions.screenshot.empty() && shell != nullptr && shell->GetMainView()) {
        shell->GetMainView()->GetDrawable().RequestCapture();
    }
    Present(0);
    if (last) {
        WriteScreenshot();
        kqf::Console::Println("[kqf] %lld frames drawn", static_cast<long long>(mFrames));
    }
}

void DemoApplication::Destroy() {
    if (mScene.IsLoaded()) {
        MakeMainContextCurrent();
        mScene.Release();
    }
    CApplication::Destroy();
}

void DemoApplication::OnEngineStarted() {
    vertix::CKqfDevice* device = GetDevice();
    if (device == nullptr) {
        return;
    }
    vertix::io::CFileSystem* fs = device->getFileSystem();
    if (!fs->addZipArchive("demo.zip", true, true, 1)) {
        kqf::Console::Println("[kqf] demo.zip could not be mounted from the bundle");
        return;
    }
    mScene.Init(device->getVideoDriver(), device->getSceneManager());
    vertix::Ref<vertix::io::IReadFile> file = fs->createAndOpenFile("hello.txt");
    if (!file) {
        kqf::Console::Println("[kqf] hello.txt is missing from demo.zip");
        return;
    }
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    const int32_t got = file->read(text.data(), static_cast<uint32_t>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    kqf::Console::Println("[kqf] engine device up; demo.zip says: %s", text.c_str());
}

void DemoApplication::WriteScreenshot() {
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    if (mOptions.screenshot.empty() || shell == nullptr || shell->GetMainView() == nullptr) {
        return;
    }
    const platform::Drawable& drawable = shell->GetMainView()->GetDrawable();
    mWroteScreenshot = drawable.WriteLastCapture(mOptions.screenshot);
    kqf::Console::Println("[kqf] %s %s", mWroteScreenshot ? "wrote" : "could not write",
                          mOptions.screenshot.c_str());
}

void RegisterDemo(const DemoOptions& options) {
    gOptions = options;
    kqf::SetAppFactory(&CreateDemoApplication);
    RegisterGameDelegateClass();
}

const DemoOutcome& GetDemoOutcome() {
    return gOutcome;
}

}  // namespace veld2
