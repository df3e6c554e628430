// Loads the input as an ambience pack into the registry through the engine's
// file system, then runs every ambience it holds for a few ticks of a
// stepped clock, with a pause, a resume and a stop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Ambiences/ambience.h"
#include "memory_files.h"

namespace {
double gFuzzNow = 0.0;
double FuzzClock() {
    return gFuzzNow;
}
void Ignore(const char*, uint8_t, void*, float, float, float) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    sonmo_fuzz::UseMemoryFile(data, size);
    sonmo_ambiences::SetAmbienceClock(FuzzClock);
    std::srand(3);
    if (sonmo_ambiences::LoadAmbiences("input.bin")) {
        std::vector<std::string> names;
        for (const auto& [name, params] : *sonmo_ambiences::Registry()) {
            names.push_back(name);
        }
        for (size_t i = 0; i < names.size() && i < 32; ++i) {
            sonmo_ambiences::AmbienceParams params;
            params.name = names[i].c_str();
            params.callback = Ignore;
            sonmo_ambiences::Ambience ambience(params);
            const int32_t flag = static_cast<int32_t>(i & 1);
            ambience.Start(&flag);
            for (int t = 0; t < 8; ++t) {
                gFuzzNow += 0.75;
                ambience.Tick();
                if (t == 3) {
                    ambience.Pause();
                    ambience.Resume();
                }
            }
            ambience.Stop();
        }
    }
    sonmo_ambiences::UnloadAmbiences();
    sonmo_ambiences::SetAmbienceClock(nullptr);
    sonmo::SetFileCallbacks(nullptr);
    return 0;
}
