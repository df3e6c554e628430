// Packed section texts and save files from arbitrary bytes: the input is
// unpacked as a text (plain and device-bound), read as a save file, and
// what a save file yields is unpacked in turn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "section_packing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool identity = [] {
        const uint8_t device[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        SetSaveDeviceIdentity(device);
        return true;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    size_t total = identity ? 1 : 0;
    for (bool deviceBound : {false, true}) {
        if (UnpackSectionBytes(text, deviceBound, bytes) == 0) {
            total += bytes.size();
        }
    }
    std::string document;
    ParseSaveFileBytes(data, size, document);
    if (UnpackSectionBytes(document, false, bytes) == 0) {
        total += bytes.size();
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
