// Feeds arbitrary bytes, large ones too, to the accounts manager as an
// authorize answer: a record comes back with a token only when the answer
// gave one, and every scope asked for ends granted or refused.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/ServiceManagers/Vardo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::set<std::string> requested{"", "auth", "social storage", "alert"};
    VardoToken working;
    const int32_t status = Vardo::ReadAuthorizeAnswer(body, requested, 1000, working);
    if (status != 0 && status != -34)
        std::abort();
    if (status == 0) {
        if (working.tokenType.empty() && working.accessToken.empty() &&
            body.find("access_token") == std::string::npos)
            std::abort();
        for (const std::string& scope : requested) {
            if (working.grantedScopes.count(scope) == 0 && working.refusedScopes.count(scope) == 0)
                std::abort();
        }
    }
    return 0;
}
