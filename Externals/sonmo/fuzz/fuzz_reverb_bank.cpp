// Loads the input as a reverb preset bank through the engine's file system,
// selects each preset it holds with and without a fade, and runs a block of
// an impulse through the reverb so that wild preset values reach the
// coefficients and the frame loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hq_reverb/hq_reverb.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    sonmo_fuzz::UseMemoryFile(data, size);
    sonmo::HqReverb reverb;
    reverb.SetFormat(2, 0, 22050.0f);
    if (reverb.LoadBank("input.bin")) {
        std::vector<int32_t> input(2 * 300, 0);
        std::vector<int32_t> output(input.size());
        input[0] = input[1] = 1 << 20;
        const int32_t count = reverb.Impl()->PresetCount();
        for (int32_t i = 0; i < count && i < 16; ++i) {
            reverb.SelectPreset(reverb.Impl()->Presets()[i].name, (i & 1) != 0 ? 0.01f : 0.0f);
            reverb.IsActive(1);
            reverb.Process(input.data(), output.data(), 300);
        }
        std::string text;
        reverb.Serialize(&text);
    }
    sonmo::SetFileCallbacks(nullptr);
    return 0;
}
