// Auto-login answers: any bytes split into the profile's words and, when
// they make one, written as the 64-byte profile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "promo_fuzz_support.h"
#include "send_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    promo_fuzz::EnsureSandbox();
    const std::string answer(reinterpret_cast<const char*>(data), size);
    (void)promo::ParseProfileAnswer(answer);
    promo_fuzz::AnswerWith(200, answer);
    promo::sendInfoInterface::ResetForTests();
    promo::STrackingFacts facts;
    facts.mac = "A4:5E:60:C1:22:0F";
    promo::sendInfoInterface sender;
    sender.QVXSendGameInfo(0, "1", "QRD2", false, 1, &facts);
    (void)promo::sendInfoInterface::getProfile(1.0);
    promo::sendInfoInterface::ResetForTests();
    promo_fuzz::Drain();
    return 0;
}
