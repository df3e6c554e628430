// Any bytes as a movie read with the font and text loaders (DefineFont 1-3,
// DefineFontInfo 1/2, DefineFontName, DefineFontAlignZones, CSMTextSettings,
// DefineText 1/2) beside the shape readers their glyphs use; then every font
// is asked what text asks of it.
#include <cstddef>
#include <cstdint>

#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/swf_file.h"
#include "ui/text/font_definition.h"
#include "ui/text/glyph_provider.h"
#include "ui/text/static_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        swf::installDisplayTagLoaders();
        swf::installTextTagLoaders();
        swf::registerTagLoaders();
        const swf::GlyphProvider::PageSize page{64, 64};
        swf::initGlyphProvider(&page, 1, 1.0f);
        return true;
    }();
    (void)ready;
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    for (bool skipGlyphs : {false, true}) {
        swf::RefPtr<swf::MovieDefImpl> movie(
            new swf::MovieDefImpl(nullptr, nullptr, false, skipGlyphs, "fuzz.swf"));
        movie->read(swf::makeMemoryFile(data, length));
        for (int32_t id = 0; id < 8; ++id) {
            auto* font = dynamic_cast<swf::FontDefinition*>(movie->getFont(id));
            if (font == nullptr) {
                continue;
            }
            for (int32_t i = 0; i < font->glyphCount() && i < 64; ++i) {
                font->getGlyphShape(i);
                font->codeForGlyphIndex(i);
            }
        }
    }
    return 0;
}
