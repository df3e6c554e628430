// Process entry: builds the framework's host and runs the platform's
// application loop with the game's delegate class.
//
//   veld2 [--sandbox DIR] [--frames N] [--mode 1..4] [--screenshot FILE.png]
//         [-functionalTest] [-startDataMacro FILE | -startHomeMacro FILE]
//
// The options with two dashes belong to this program; everything else is
// handed to the application as its arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_application.h"
#include "kqf/host.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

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
                 "[--screenshot FILE.png] [application arguments...]\n");
}

}  // namespace

int main(int argc, char** argv) {
    veld2::DemoOptions options;
    // The application sees the program name and the arguments not used here.
    static std::vector<char*> appArgs;
    appArgs.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (std::strcmp(arg, "--sandbox") == 0 && hasValue) {
            platform::SetSandboxRoot(argv[++i]);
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
        } else if (std::strncmp(arg, "--", 2) == 0) {
            Usage();
            return 2;
        } else {
            appArgs.push_back(argv[i]);
        }
    }
    appArgs.push_back(nullptr);

    // The platform's loop ends after this many frames.
    platform::SetSetting("app.frames", std::to_string(options.frames));
    veld2::RegisterDemo(options);
    const int appArgc = static_cast<int>(appArgs.size()) - 1;
    const int result = kqf::RunApplication(appArgc, appArgs.data());

    // The shell and its views are gone; the application object goes last.
    if (veld2::DemoApplication* app = veld2::GetDemoApplication()) {
        const bool screenshotMissing = !options.screenshot.empty() && !app->WroteScreenshot();
        app->Destroy();
        if (screenshotMissing) {
            return 1;
        }
    }
    return result;
}
