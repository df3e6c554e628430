// Any bytes as the HTML text of a read-only field, laid out with its style
// sheet, and again in right-to-left mode; then the links are clicked and the
// tag-attribute and entity readers see the bytes on their own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/display/generic_character.h"
#include "ui/script/language.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static swf::PlayerContext* context = [] {
        const swf::GlyphProvider::PageSize page{64, 64};
        swf::initGlyphProvider(&page, 1, 1.0f);
        auto* player = new swf::PlayerContext(nullptr);
        player->addRef();
        return player;
    }();
    // The field's own limit: text is NUL-terminated, and longer texts say
    // nothing more to the parser.
    const size_t length = size > (1u << 20) ? (1u << 20) : size;
    const std::string text(reinterpret_cast<const char*>(data), length);
    const int32_t n = static_cast<int32_t>(length);
    swf::HtmlAttributes attributes;
    swf::parseTagAttributes(attributes, text.data(), n);
    swf::decodeHtmlEntities(text.data(), n);
    swf::parseHtmlColor(text.c_str());

    swf::RefPtr<swf::EditTextDefinition> definition(new swf::EditTextDefinition(context, 120, 60));
    definition->multiline = static_cast<uint8_t>(size & 1);
    swf::RefPtr<swf::Character> instance(definition->createInstance(nullptr, 1));
    auto* field = static_cast<swf::EditTextCharacter*>(instance.get());
    field->setText(text.c_str(), true);
    for (const swf::TextLink& link : field->links()) {
        for (const swf::Rect& r : link.rects) {
            field->handleLinkClick(r.xMin, r.yMin);
        }
    }
    swf::setUiLanguage(swf::UiLanguage::kArabic);
    field->setText(text.c_str(), false);
    field->formatText();
    swf::setUiLanguage(swf::UiLanguage::kEnglish);
    field->getCharBoundaries(0);
    field->releaseReferences();
    instance = nullptr;
    definition = nullptr;
    // What the field made for the player (its characters, formats and
    // links) waits in the heap for a collection, which a player runs as it
    // advances: one here gives the next input the heap this one found.
    // Without it the heap grew by every input, and libFuzzer's leak check
    // after each one scanned all of it.
    context->beginCollection();
    context->markRoots();
    for (int i = 0; i < 4 && context->phase() != swf::PlayerContext::kIdle; ++i) {
        context->collectStep(-1);
    }
    return 0;
}
