// The program's stand-in for the game: the game's application object with a
// demo on top that reads the demo archive once the engine is up, draws a
// shaded triangle on a cleared screen every frame through the engine's video
// driver and can write a screenshot of the last frame. It gives
// way to the game's own start-up once the game exists.
#pragma once

#include <cstdint>
#include <string>

#include "application.h"
#include "demo_scene.h"
#include "kqf/app.h"

namespace veld2 {

enum class DemoDriver { kES3, kES2, kES1, kNull };

// What the command line asks of the demo.
struct DemoOptions {
    int32_t updateMode = kqf::kUpdateDisplayLink;
    int64_t frames = 300;
    std::string screenshot;  // PNG of the last frame; empty for none
    // The engine's video driver: the OpenGL ES 3.0 one by default, else the
    // ES 2.0 or ES 1.1 one on a context of that version, or the null driver
    // (the screen is then cleared directly, without the engine).
    DemoDriver driver = DemoDriver::kES3;
};

// What the demo did, kept past the App: the shell destroys the App before the
// process entry looks.
struct DemoOutcome {
    int64_t frames = 0;
    bool wroteScreenshot = false;
};

class DemoApplication final : public CApplication {
public:
    explicit DemoApplication(const DemoOptions& options) : mOptions(options) {}
    ~DemoApplication() override;

    bool Init(kqf::CreationSettings* settings) override;
    void Update() override;
    // The scene's driver objects go before the engine device.
    void Destroy() override;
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
    DemoScene mScene;
    int64_t mFrames = 0;
    bool mInForeground = true;
    bool mWroteScreenshot = false;
};

// Installs the App factory and registers the game's delegate class
// "VELD2_GameDelegate" with the platform's application loop.
void RegisterDemo(const DemoOptions& options);
// What the last demo App did (zero values before one ran).
const DemoOutcome& GetDemoOutcome();

}  // namespace veld2
