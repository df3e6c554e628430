// Any bytes as a style sheet and as an inline style: the readers must stay
// inside the text (which is not NUL-terminated here), and every stored
// name and value must be a piece of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/player/player.h"
#include "ui/script/style_sheet.h"
#include "ui/script_objects/player_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers take 32-bit lengths, as the script strings they read.
    if (size > static_cast<size_t>(swf::kMaxStyleSheetBytes)) {
        return 0;
    }
    // An exact-size copy, so reading one byte past the text is caught.
    std::vector<char> text(data, data + size);
    const int32_t length = static_cast<int32_t>(size);
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::PlayerContext* context = player->createContext();
    {
        swf::RefPtr<swf::ASStyleSheet> sheet(new swf::ASStyleSheet(context));
        swf::parseStyleSheetText(sheet.get(), text.data(), length);
        int64_t stored = 0;
        sheet->forEachStyle([&](const swf::SwfString& name, swf::CssPropertyTable& table) {
            stored += name.length();
            table.forEach([&](const swf::SwfString& key, swf::SwfString& value) {
                stored += key.length() + value.length();
            });
        });
        // Class names, property names and values never overlap one another
        // inside a rule, so together they never exceed the text.
        if (stored > length) {
            std::abort();
        }
        swf::CssPropertyTable inlineStyle;
        swf::parseCssDeclarations(text.data(), length, inlineStyle);
    }
    return 0;
}
