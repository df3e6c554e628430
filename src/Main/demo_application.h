// The program's stand-in for the game: an application object that clears the
// screen every frame, and the application delegate the platform's loop
// creates by the game's delegate class name. Both give way to the game's own
// classes once the game exists.
#pragma once

#include <cstdint>
#include <string>

#include "kqf/app.h"
#include "kqf/app_delegate.h"
#include "vertix/device.h"

namespace veld2 {

// What the command line asks of the demo.
struct DemoOptions {
    int32_t updateMode = kqf::kUpdateDisplayLink;
    int64_t frames = 300;
    std::string screenshot;  // PNG of the last frame; empty for none
};

class DemoApplication final : public kqf::App {
public:
    explicit DemoApplication(const DemoOptions& options) : mOptions(options) {}

    bool Init(kqf::CreationSettings* settings) override;
    void Update() override;
    void Destroy() override;
    bool OnEvent(kqf::CoreEvent& event) override;

    int64_t GetFrames() const { return mFrames; }
    bool WroteScreenshot() const { return mWroteScreenshot; }

private:
    void WriteScreenshot();
    // Creates the engine device on the first frame and reads the demo archive.
    void StartEngine();

    DemoOptions mOptions;
    int64_t mFrames = 0;
    bool mInForeground = true;
    bool mWroteScreenshot = false;
    bool mEngineTried = false;
    vertix::Ref<vertix::CKqfDevice> mDevice;
};

// Installs the App factory and registers the delegate class
// "VELD2_GameDelegate" with the platform's application loop.
void RegisterDemo(const DemoOptions& options);
// The demo App, once the shell has created it.
DemoApplication* GetDemoApplication();

}  // namespace veld2
