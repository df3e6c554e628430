// Feeds the trophies save section's reader any bytes (counts above 84,
// counts the bytes cannot hold, cut entries) in both versions, then writes
// the section back and reads it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "trophy_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTrophyManager trophies;
    const int32_t version = size > 0 && (data[0] & 1) != 0 ? 1 : 0;
    MemStream in(const_cast<uint8_t*>(data), size, false);
    trophies.ReadSave(in, version);
    MemStream out(64);
    trophies.WriteSave(out);
    const std::vector<uint8_t> written(out.Data(), out.Data() + out.Size());
    MemStream again(written);
    CTrophyManager copy;
    if (!copy.ReadSave(again, 0) || copy.GetPoints() != trophies.GetPoints()) {
        __builtin_trap();
    }
    return 0;
}
