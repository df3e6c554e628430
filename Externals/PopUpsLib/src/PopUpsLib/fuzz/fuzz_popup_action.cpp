// Feeds arbitrary bytes as a CRM action's parameters: every text is read,
// refused as no JSON or refused as malformed, and a refusal leaves a fresh
// record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PopUpsLib/PopUpComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    popups::PopupAction action;
    action.campaign_id = "left over";
    if (popups::ParsePopupAction(text, action) != popups::ActionParse::kParsed &&
        !(action == popups::PopupAction()))
        std::abort();
    return 0;
}
