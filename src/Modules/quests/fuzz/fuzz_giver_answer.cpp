// The giver's answer text comes from the mail widget, which writes what the
// player's choice and the sender make of it: any bytes must read as one of
// the three answers, and only an accepted address may change the variant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "random_quest_giver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int32_t objectId : {0, 42, -1}) {
        int32_t variant = 12345;
        const int32_t answer = ReadGiverAnswer(text, objectId, variant);
        if (answer < 0 || answer > 2 || (answer == 2 && variant != 12345)) {
            std::abort();
        }
    }
    return 0;
}
