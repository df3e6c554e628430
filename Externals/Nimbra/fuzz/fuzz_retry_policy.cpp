// Feeds arbitrary bytes to the retry configuration loader; whatever loads
// must answer every lookup without reading outside a rule's delays.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/ServiceManagers/RetryPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RetryPolicy* policy = RetryPolicy::GetInstance();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (policy->Load(text) != 0) {
        return 0;
    }
    for (int32_t attempt : {-1, 0, 1, 7, 1 << 30}) {
        double delay = -1.0;
        const int32_t result =
            policy->GetRetryDelay("vardo", "/authorize", "post", attempt, &delay);
        if (result != 0 && result != -304)
            std::abort();
    }
    return 0;
}
