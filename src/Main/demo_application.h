// The program's stand-in for the game: the game's application object with a
// demo on top that reads the demo archive once the engine is up, clears the
// screen every frame and can write a screenshot of the last frame. It gives
// way to the game's own start-up once the game exists.
#pragma once

#include <cstdint>
#include <string>

#include "application.h"
#include "kqf/app.h"

namespace veld2 {

// What the command line asks of the demo.
struct DemoOptions {
    int32_t updateMode = kqf::kUpdateDisplayLink;
    int64_t frames = 300;
    std::string screenshot;  // PNG of the last frame; empty for none
};

class DemoApplication final : public CApplication {
public:
    explicit DemoApplication(const DemoOptions& options) : mOptions(options) {}

    bool Init(kqf::CreationSettings* settings) override;
    void Update() override;
    bool OnEvent(kqf::CoreEvent& event) override;

    int64_t GetFrames() const { return mFrames; }
    bool WroteScreenshot() const { return mWroteScreenshot; }

protected:
    void AdjustCreationSettings(kqf::CreationSettings* settings) override;
    // Reads the demo archive through the engine's file system.
    void OnEngineStarted() override;

private:
    void WriteScreenshot();

    DemoOptions mOptions;
    int64_t mFrames = 0;
    bool mInForeground = true;
    bool mWroteScreenshot = false;
};

// Installs the App factory and registers the game's delegate class
// "VELD2_GameDelegate" with the platform's application loop.
void RegisterDemo(const DemoOptions& options);
// The demo App, once the shell has created it.
DemoApplication* GetDemoApplication();

}  // namespace veld2
