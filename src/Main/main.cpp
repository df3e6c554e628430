// Process entry: builds the framework's host and runs the platform's
// application loop with the game's delegate class.
//
//   veld2 [--sandbox DIR] [--frames N] [--mode 1..4] [--screenshot FILE.png]
//         [--driver null|es1|es2|es3] [--overlay]
//         [-functionalTest] [-startDataMacro FILE | -startHomeMacro FILE]
//
// The options with two dashes belong to this program; everything else is
// handed to the application as its arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "application.h"
#include "kqf/app_delegate.h"
#include "kqf/console.h"
#include "kqf/gl_view.h"
#include "kqf/host.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

enum class Driver { kES3, kES2, kES1, kNull };

// What the command line asks of the run.
struct Options {
    int32_t updateMode = kqf::kUpdateDisplayLink;
    int64_t frames = 300;
    std::string screenshot;  // PNG of the last frame; empty for none
    Driver driver = Driver::kES3;
    bool overlay = false;
};

Options gOptions;
bool gWroteScreenshot = false;

// After each frame: the last one's present is captured and written while
// the view still exists.
void OnFrame(int64_t frame) {
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    if (gOptions.screenshot.empty() || shell == nullptr || shell->GetMainView() == nullptr) {
        return;
    }
    platform::Drawable& drawable = shell->GetMainView()->GetDrawable();
    if (frame == gOptions.frames - 1) {
        drawable.RequestCapture();
    } else if (frame == gOptions.frames) {
        gWroteScreenshot = drawable.WriteLastCapture(gOptions.screenshot);
        kqf::Console::Println("[kqf] %s %s", gWroteScreenshot ? "wrote" : "could not write",
                              gOptions.screenshot.c_str());
    }
}

// Installs the game's application object as the App factory with the
// launch options of the command line, and registers the game's delegate
// class "VELD2_GameDelegate" with the platform's loop.
void RegisterGame(const Options& options) {
    // The framework's own start-up lines are what this program shows, so the
    // console is on before the framework starts rather than after.
    kqf::Console::SetEnabled(true);
    // An OpenGL ES 3.0 context gives the engine's ES 3.0 driver; asking for
    // ES 2.0 at most gives an ES 2.0 context and driver, ES 1.1 alone an
    // ES 1.1 one. The null driver still runs on a context.
    CApplication::SLaunchOptions launch;
    switch (options.driver) {
        case Driver::kES2:
            launch.graphicsApi = kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
        case Driver::kES1:
            launch.graphicsApi = kqf::kGraphicsApiES1;
            break;
        case Driver::kES3:
        case Driver::kNull:
            launch.graphicsApi = kqf::kGraphicsApiES3 | kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
    }
    launch.updateMode = options.updateMode;
    launch.nullDriver = options.driver == Driver::kNull;
    launch.statisticsOverlay = options.overlay;
    CApplication::SetLaunchOptions(launch);
    CApplication::SetFrameObserver(&OnFrame);
    CApplication::RegisterFactory();
    RegisterGameDelegateClass();
}

bool ParseNumber(const char* text, long long min, long long max, long long* value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: veld2 [--sandbox DIR] [--frames N] [--mode 1..4] "
                 "[--screenshot FILE.png] [--driver null|es1|es2|es3] [--overlay] "
                 "[application arguments...]\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // The application sees the program name and the arguments not used here.
    static std::vector<char*> appArgs;
    appArgs.push_back(argv[0]);
    const char* sandboxArg = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (std::strcmp(arg, "--sandbox") == 0 && hasValue) {
            sandboxArg = argv[++i];
        } else if (std::strcmp(arg, "--frames") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 1, 1000000000, &number)) {
                Usage();
                return 2;
            }
            options.frames = number;
        } else if (std::strcmp(arg, "--mode") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 1, 4, &number)) {
                Usage();
                return 2;
            }
            options.updateMode = static_cast<int32_t>(number);
        } else if (std::strcmp(arg, "--screenshot") == 0 && hasValue) {
            options.screenshot = argv[++i];
        } else if (std::strcmp(arg, "--driver") == 0 && hasValue) {
            const char* driver = argv[++i];
            if (std::strcmp(driver, "es3") == 0) {
                options.driver = Driver::kES3;
            } else if (std::strcmp(driver, "es2") == 0) {
                options.driver = Driver::kES2;
            } else if (std::strcmp(driver, "es1") == 0) {
                options.driver = Driver::kES1;
            } else if (std::strcmp(driver, "null") == 0) {
                options.driver = Driver::kNull;
            } else {
                Usage();
                return 2;
            }
        } else if (std::strcmp(arg, "--overlay") == 0) {
            options.overlay = true;
        } else if (std::strncmp(arg, "--", 2) == 0) {
            Usage();
            return 2;
        } else {
            appArgs.push_back(argv[i]);
        }
    }
    appArgs.push_back(nullptr);

    // Checked before anything runs: the framework later changes the working
    // directory, and a sandbox that cannot be used must not become a quiet fallback.
    const platform::SandboxChoice sandbox =
        sandboxArg != nullptr ? platform::ChooseSandbox(sandboxArg) : platform::DefaultSandbox();
    if (!sandbox.Ok()) {
        std::fprintf(stderr, "veld2: %s\n", sandbox.error.c_str());
        return 1;
    }
    platform::SetSandboxRoot(sandbox.root);
    // The framework runs in the bundle's folder: a relative screenshot path
    // is taken from where the program was started, as a user means it.
    if (!options.screenshot.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(options.screenshot, error);
        if (error) {
            std::fprintf(stderr, "veld2: screenshot \"%s\": %s\n", options.screenshot.c_str(),
                         error.message().c_str());
            return 1;
        }
        options.screenshot = absolute.string();
    }

    // Mesa gives a real OpenGL ES 2.0 context (GLSL ES 1.00 only) only when
    // told before EGL starts; a setting from outside is kept.
    if (options.driver == Driver::kES2) {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    }

    // The platform's loop ends after this many frames.
    platform::SetSetting("app.frames", std::to_string(options.frames));
    gOptions = options;
    RegisterGame(options);
    const int appArgc = static_cast<int>(appArgs.size()) - 1;
    const int result = kqf::RunApplication(appArgc, appArgs.data());

    // The shell has destroyed the application object before its contexts.
    if (!options.screenshot.empty() && !gWroteScreenshot) {
        return 1;
    }
    return result;
}
