// Feeds arbitrary bytes, large ones too, as an asset's entity-tag file: a
// file either reads as a tag or counts as missing, a tag read back writes a
// file that reads back as the same tag, and any text a header can carry
// (printable ASCII) goes through the writer and back whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/NimbraOket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string written;
    std::string again;
    const std::string printable = bytes.substr(0, 512);
    if (std::all_of(printable.begin(), printable.end(),
                    [](char c) { return c >= 0x20 && c <= 0x7e; })) {
        if (AssetTagFile::Encode(printable, &written) != 0 ||
            AssetTagFile::Decode(written, &again) != 0 || again != printable)
            std::abort();
    }
    std::string tag;
    if (AssetTagFile::Decode(bytes, &tag) != 0)
        return 0;
    if (AssetTagFile::Encode(tag, &written) != 0 || AssetTagFile::Decode(written, &again) != 0 ||
        again != tag)
        std::abort();
    return 0;
}
