// Feeds arbitrary bytes, large ones too, to the configuration cache: as a
// sealed blob, sealed and opened again, as an index payload and as an expiry
// text. Every answer must be one of the documented codes, and the index's
// keys must be merged into an empty cache.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string payload;
    const int32_t opened = Nimbra_Ambrol::OpenSealedBlob(bytes, &payload);
    if (opened != 0 && opened != -3 && opened != -4)
        std::abort();
    if (opened == 0 && payload.size() + 36 > size)
        std::abort();

    std::vector<uint8_t> sealed;
    if (Nimbra_Ambrol::SealBlob(text, &sealed) != 0 || sealed.size() % 4 != 0)
        std::abort();
    std::string back;
    if (Nimbra_Ambrol::OpenSealedBlob(sealed, &back) != 0 || back != text)
        std::abort();

    // A cache of its own for every input: a shared one kept the keys of
    // earlier inputs, whose elements a later input then skipped.
    Nimbra_Ambrol ambrol({});
    const int32_t merged = ambrol.MergeCacheIndex(text);
    if (merged != 0 && merged != -15)
        std::abort();

    const uint64_t expiry = Nimbra_Ambrol::ParseExpiry(text.substr(0, 20));
    // Nothing after 2038-12-31 23:59:59 is a valid expiry.
    if (expiry != Nimbra_Ambrol::kNoExpiry && expiry > 2177452799u)
        std::abort();
    return 0;
}
