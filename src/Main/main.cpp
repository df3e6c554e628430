// Process entry: checks the command line (program_options.h), the sandbox and
// the screenshot path before anything runs, builds the framework's host and
// runs the platform's application loop with the game's delegate class.
//
// Exit status: 0 when the run went as asked; 1 when the sandbox or the
// screenshot could not be used, or a functional test failed; 2 for a command
// line that is refused; kContentExitStatus when content failed to load.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content.h"
#include "Nimbra/NimbraDeviceIdentity.h"
#include "demo_application.h"
#include "kqf/host.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "program_options.h"
#include "screenshot.h"
#include "section_packing.h"

int main(int argc, char** argv) {
    veld2::ProgramOptions options;
    const veld2::ParseResult parsed = veld2::ParseProgramOptions(argc, argv, &options);
    if (parsed.outcome == veld2::ParseOutcome::kHelp) {
        std::fputs(veld2::UsageText(), stdout);
        return 0;
    }
    if (parsed.outcome == veld2::ParseOutcome::kError) {
        std::fprintf(stderr, "veld2: %s\n", parsed.error.c_str());
        return veld2::kUsageExitStatus;
    }

    // Checked before anything runs: the framework later changes the working
    // directory, and a sandbox that cannot be used must not become a quiet fallback.
    const platform::SandboxChoice sandbox = !options.sandbox.empty()
                                                ? platform::ChooseSandbox(options.sandbox)
                                                : platform::DefaultSandbox();
    if (!sandbox.Ok()) {
        std::fprintf(stderr, "veld2: %s\n", sandbox.error.c_str());
        return 1;
    }
    platform::SetSandboxRoot(sandbox.root);
    // The save game binds its key-value section to this install's device
    // identity; without one that section is neither read nor stored.
    NimbraDeviceIdentity identity;
    std::string identityError;
    if (NimbraDeviceIdentity::LoadOrCreate(platform::LibraryPath(), identity, &identityError)) {
        SetSaveDeviceIdentity(identity.deviceId.data());
    } else {
        std::fprintf(stderr, "veld2: no device identity: %s\n", identityError.c_str());
    }
    // A screenshot that cannot be written is known now, not after the run.
    if (!options.screenshot.empty()) {
        const std::string given = options.screenshot;
        if (std::string why = veld2::CheckScreenshotPath(&options.screenshot); !why.empty()) {
            std::fprintf(stderr, "veld2: screenshot \"%s\": %s\n", given.c_str(), why.c_str());
            return 1;
        }
    }

    veld2::DemoOptions demo;
    demo.frames = options.frames;
    demo.updateMode = options.updateMode;
    demo.screenshot = options.screenshot;
    demo.verbose = options.verbose;
    switch (options.driver) {
        case veld2::VideoDriverChoice::kES3:
            demo.driver = veld2::DemoDriver::kES3;
            break;
        case veld2::VideoDriverChoice::kES2:
            demo.driver = veld2::DemoDriver::kES2;
            break;
        case veld2::VideoDriverChoice::kES1:
            demo.driver = veld2::DemoDriver::kES1;
            break;
        case veld2::VideoDriverChoice::kNull:
            demo.driver = veld2::DemoDriver::kNull;
            break;
    }

    // Mesa gives a real OpenGL ES 2.0 context (GLSL ES 1.00 only) only when
    // told before EGL starts; a setting from outside is kept.
    if (demo.driver == veld2::DemoDriver::kES2) {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    }

    // The platform's loop ends after this many frames.
    platform::SetSetting("app.frames", std::to_string(options.frames));
    veld2::RegisterDemo(demo);
    // The application sees the program name and the framework's options; the
    // host keeps the pointers for the whole run.
    static std::vector<char*> appArgs;
    for (std::string& arg : options.appArgs) {
        appArgs.push_back(arg.data());
    }
    appArgs.push_back(nullptr);
    const int appArgc = static_cast<int>(appArgs.size()) - 1;
    const int result = kqf::RunApplication(appArgc, appArgs.data());

    // The shell has destroyed the application object before its contexts.
    if (veld2::ContentFailed()) {
        return veld2::kContentExitStatus;
    }
    if (!options.screenshot.empty() && !veld2::GetDemoOutcome().wroteScreenshot) {
        return 1;
    }
    return result;
}
