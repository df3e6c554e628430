// Welcome pages as the promotion server sends them: the check value scanned
// out of any body, and a whole download batch answered with it (any status,
// any size, any entity tag), which must keep or refuse the page without a
// fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "promo_common.h"
#include "promo_fuzz_support.h"
#include "welcome_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    promo_fuzz::EnsureSandbox();
    const std::string body(reinterpret_cast<const char*>(data), size);
    (void)platform::ScanScriptValue(body, promo::CheckValueName());
    (void)platform::ScanScriptValue(body, body.substr(0, 3));
    promo_fuzz::AnswerWith(size > 0 ? promo_fuzz::StatusOf(data[0]) : 200, body);
    promo::WelcomeScreen& screen = promo::WelcomeScreen::Shared();
    screen.Download("A1,A1,B2");
    promo_fuzz::Drain();
    screen.ShowLocalWithId("A1");
    promo_fuzz::Drain();
    screen.Quit();
    screen.Delete("A1");
    screen.Delete("B2");
    promo_fuzz::Drain();
    return 0;
}
