#include "demo_application.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <memory>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "kqf/host.h"
#include "platform/application.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace veld2 {
namespace {

DemoOptions gOptions;
DemoApplication* gDemo = nullptr;

kqf::App* CreateDemoApplication() {
    if (gDemo == nullptr) {
        gDemo = new DemoApplication(gOptions);
    }
    return gDemo;
}

// The game's delegate class; the framework's shell does all the work.
class DemoDelegate final : public kqf::AppDelegate {};

}  // namespace

bool DemoApplication::Init(kqf::CreationSettings* settings) {
    // The framework's own lines are what this program shows.
    kqf::Console::SetEnabled(true);
    settings->x = 50;
    settings->y = 50;
    settings->stencil = true;
    settings->colorBits = 24;
    settings->depthBits = 24;
    settings->initialOrientation = kqf::kOrientationLandscapeRight;
    settings->supportedOrientations = 12;
    settings->sharedContexts = 1;
    // An OpenGL ES 3 context; until the engine's OpenGL ES drivers exist the
    // engine device answers it with its null driver.
    settings->graphicsApi = kqf::kGraphicsApiES3 | kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
    settings->updateMode = mOptions.updateMode;
    SetSupportedOrientations(12);
    if (!App::Init(settings)) {
        return false;
    }
    kqf::Console::Println("[kqf] screen %dx%d scale %.1f, OpenGL ES api %d, update mode %d",
                          settings->width, settings->height,
                          static_cast<double>(settings->contentScale), GetPlatformInfo()->api,
                          settings->updateMode);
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
    return false;
}

void DemoApplication::Update() {
    if (!IsRunning()) {
        return;
    }
    App::Update();
    ++mFrames;
    if (!mEngineTried) {
        StartEngine();
    }
    if (mDevice) {
        mDevice->run();
    }
    // Drawing is not allowed while the application is in the background.
    if (!mInForeground || !PrepareScreen(0)) {
        return;
    }
    const float t = static_cast<float>(mFrames) / 60.0f;
    glClearColor(0.1f, 0.2f + 0.2f * std::sin(t), 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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

void DemoApplication::StartEngine() {
    mEngineTried = true;
    mDevice = vertix::createDevice(this);
    if (!mDevice) {
        kqf::Console::Println("[kqf] the engine device could not be created");
        return;
    }
    vertix::io::CFileSystem* fs = mDevice->getFileSystem();
    if (!fs->addZipArchive("demo.zip", true, true, 1)) {
        kqf::Console::Println("[kqf] demo.zip is not in the bundle");
        return;
    }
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

void DemoApplication::Destroy() {
    // The device goes on the main thread, before the host.
    mDevice.reset();
    App::Destroy();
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
    platform::RegisterDelegateClass(kqf::kGameDelegateClassName,
                                    [] { return std::make_unique<DemoDelegate>(); });
}

DemoApplication* GetDemoApplication() {
    return gDemo;
}

}  // namespace veld2
