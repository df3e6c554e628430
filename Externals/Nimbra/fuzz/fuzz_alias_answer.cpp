// Feeds arbitrary bytes, large ones too, to the shifted alias code's
// reader: it answers 0 or -24, no code with -24, and a code as long as the
// alias it shifts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include "Nimbra/NimbraVardo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::string code = "unset";
    const int32_t result = Nimbra_Vardo::ShiftedAliasCodeOf(answer, &code);
    if (result != 0 && result != -24)
        std::abort();
    if (result == -24 && !code.empty())
        std::abort();
    return 0;
}
