// Redirect answers: any status and body after a redirect request, which
// must open the address, alert or refuse without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "freemium_qvx.h"
#include "platform/application.h"
#include "promo_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    promo_fuzz::EnsureSandbox();
    const int32_t status = size > 0 ? promo_fuzz::StatusOf(data[0]) : 200;
    const std::string body =
        size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    promo_fuzz::AnswerWith(status, body);
    promo::FreemiumQVX& overlay = promo::FreemiumQVX::Shared();
    overlay.OpenRedirectLink(size > 1 ? data[1] % 8 : 1, size > 2 ? data[2] % 20 : 0, "1.3.1e",
                             body.substr(0, 16));
    promo_fuzz::Drain();
    overlay.ResetForTests();
    platform::Application::Shared().ClearOpenedURLs();
    promo_fuzz::Drain();
    return 0;
}
