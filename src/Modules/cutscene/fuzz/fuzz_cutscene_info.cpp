// Feeds the reader of "CutsceneInfo.bin" any bytes, counts and string
// lengths up to the int32 limit included, and looks names up in what it
// kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cutscene_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CutsceneInfoMap info;
    const CutsceneInfoReadResult result = ReadCutsceneInfo(data, size, info);
    // Never more records than a (non-negative) count declares.
    if (result.read < 0 || (result.declared >= 0 && result.read > result.declared)) {
        __builtin_trap();
    }
    for (const auto& [name, record] : info) {
        if (record.name != name) {
            __builtin_trap();
        }
    }
    info.find(std::string(reinterpret_cast<const char*>(data), size < 8 ? size : 8));
    return 0;
}
