// Feeds arbitrary bytes to the user-defaults reader as the defaults file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bundle.h"
#include "platform/user_defaults.h"
#include "temp_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        // Under $TMPDIR, which scripts/fuzz-smoke points into the build folder.
        platform::SetSandboxRoot(platform::testing::MakeTempFolder("veld2-defaults-fuzz"));
        return true;
    }();
    (void)ready;
    const std::string path = platform::UserDefaults::FilePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.Reload();
    (void)defaults.IntegerForKey("launchCount");
    (void)defaults.StringForKey("buildUuid");
    return 0;
}
