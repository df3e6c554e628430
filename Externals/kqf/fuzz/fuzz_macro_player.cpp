// Plays arbitrary bytes as a macro file for a bounded number of frames.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "kqf/event.h"
#include "kqf/kqf_file_system.h"
#include "kqf/macro_player.h"
#include "kqf/platform.h"
#include "temp_sandbox.h"

namespace {

class Context : public kqf::EventContext {
public:
    bool SetOrientation(int32_t) override { return true; }
    int32_t GetDeviceIndex(const kqf::InputDevice*) override { return 0; }
    kqf::InputDevice* GetDevice(uint16_t, int32_t) override { return nullptr; }
    void NormalizePoint(uint32_t, float* x, float* y) override { *x = *y = 0; }
    uint32_t DenormalizePoint(float x, float y) override {
        // Clamped as the application's conversion does for points on screen.
        auto clamp = [](float v) -> int16_t {
            return v == v && v > -1.0f && v < 1.0f ? static_cast<int16_t>(v * 1000) : 0;
        };
        return kqf::PackPosition(clamp(x), clamp(y));
    }
};

// The file system moves the process into the bundle folder; libFuzzer's
// corpus paths may be relative, so the working directory is put back.
struct KeepDirectory {
    KeepDirectory() {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) {
            path = buffer;
        }
    }
    void Restore() const {
        if (!path.empty() && chdir(path.c_str()) != 0) {
            std::perror("chdir");
        }
    }
    std::string path;
};

struct MacroWorld {
    MacroWorld() : platform(&events) {
        cwd.Restore();
        std::freopen("/dev/null", "w", stdout);  // every entry prints its label
        folder = platform::testing::MakeTempFolder("kqf-fuzz-macro");
        fs.SetRoot1(folder);
        events.SetContext(&context);
    }
    KeepDirectory cwd;
    kqf::FileSystem fs;
    kqf::EventManager events;
    kqf::Platform platform;
    Context context;
    std::string folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MacroWorld world;
    std::ofstream(world.folder + "/macro.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    kqf::MacroPlayer player(&world.events, "macro.txt", true, 0x400);
    player.Start();
    for (int frame = 0; frame < 32 && player.GetState() == kqf::MacroPlayer::kPlaying; ++frame) {
        world.platform.Update();
        world.events.DispatchEvents();
    }
    player.Stop();
    return 0;
}
