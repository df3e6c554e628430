// The program's stand-in for the game: the game's application object runs
// the frame, and this game, made through CGame's maker until the game's own
// start-up exists, reads the demo archive once the engine is up, draws the
// demo scene (or, without a drawing driver, a cleared screen) every frame
// and can write a screenshot of the last frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "demo_scene.h"
#include "game.h"
#include "kqf/app.h"
#include "settings_manager.h"
#include "text_manager.h"

class CApplication;
namespace vertix {
class CKqfDevice;
}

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
    // The engine's debug messages are printed too.
    bool verbose = false;
};

// What the demo did, kept past the game: the shell destroys the App (and
// with it the game) before the process entry looks.
struct DemoOutcome {
    int64_t frames = 0;
    bool wroteScreenshot = false;
};

class CDemoGame final : public CGame {
public:
    explicit CDemoGame(const DemoOptions& options) : mOptions(options) {}
    ~CDemoGame() override;

    // Mounts the demo archive and loads its scene; content that fails to
    // load ends the run (content.h).
    void Init() override;
    void Update(int32_t deltaMs) override { (void)deltaMs; }
    // Draws one frame and presents it; nothing while the game is paused
    // (drawing is not allowed in the background).
    void Render() override;
    // The scene's driver objects go before the engine device.
    void Shutdown() override;

private:
    void StartSettings(CApplication* app, vertix::CKqfDevice* device);
    void StartText(vertix::CKqfDevice* device);
    void WriteScreenshot();

    DemoOptions mOptions;
    // The settings tables, alive from Init until the game goes.
    std::unique_ptr<CSettingsManager> mSettings;
    // The localised text, alive from Init until the game goes.
    std::unique_ptr<CTextManager> mText;
    DemoScene mScene;
    // The application's first frame counts: it showed the black frame.
    int64_t mFrames = 1;
    bool mWroteScreenshot = false;
};

// Installs the game's application object as the App factory, the demo as
// the game, the launch options of the command line, and registers the
// game's delegate class "VELD2_GameDelegate" with the platform's loop.
void RegisterDemo(const DemoOptions& options);
// What the last demo game did (zero values before one ran).
const DemoOutcome& GetDemoOutcome();

}  // namespace veld2
