// Feeds arbitrary bytes as the store's item JSON for dynamic prices: the
// items text built from it is always compact JSON that reads back, and its
// percent-encoded form holds only the unreserved bytes and escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/value.h>

#include "PopUpsLib/PopUpComponents.h"
#include "PopUpsLib/PopUpsLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string item(reinterpret_cast<const char*>(data), size);
    const std::string items = popups::BuildDynamicItemsJson({"entry", "other"}, {item, item});
    Json::Value back;
    if (!popups::ParseJsonText(items, back) || !back.isObject() || !back["items"].isArray())
        std::abort();
    const std::string encoded = popups::PercentEncodeQueryValue(items);
    for (const char c : encoded) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '%';
        if (!plain)
            std::abort();
    }
    (void)popups::EscapeForScriptString(item);
    return 0;
}
