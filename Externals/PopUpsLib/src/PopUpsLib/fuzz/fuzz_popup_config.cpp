// Feeds arbitrary bytes as an asset's "config.json": a text either reads
// as a configuration or gives the defaults, and whatever layout it holds
// computes a rectangle on any screen without undefined conversions.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PopUpsLib/PopUpComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    popups::PopupConfig config;
    bool malformed = false;
    if (!popups::ParsePopupConfig(text, config, &malformed) && !(config == popups::PopupConfig()))
        std::abort();
    if (config.has_promoted_game == config.promoted_game.empty())
        std::abort();
    const int32_t screens[][2] = {{1024, 768}, {0, 0}, {-5, 7}, {2147483647, 2147483647}};
    for (const auto& screen : screens) {
        const popups::PopupRect rect =
            popups::SelectPopupRect(config, screen[0], screen[1], config.layout, config.layout);
        if (popups::IsRectOnScreen(rect, screen[0], screen[1]) &&
            (!(rect.width > 0.0f) || !(rect.height > 0.0f)))
            std::abort();
        (void)popups::RectValueToUnsigned(rect.x);
        (void)popups::RectValueToUnsigned(rect.height);
    }
    return 0;
}
