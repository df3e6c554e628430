// Static text drawn by its own display code through the engine render
// handler on a real OpenGL ES 3.0 context, against a golden picture: "V2"
// in DejaVu Sans Bold, 14 pixels, white and yellow, its glyphs rendered into
// the glyph page and drawn from it.
#include <gtest/gtest.h>

#include <cstring>
#include "text_gl_fixture.h"

#include "kqtools/test_host.h"
#include "ui/display/generic_character.h"
#include "ui/movie/movie_definition.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/image.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/font_definition.h"
#include "ui/text/glyph_provider.h"
#include "ui/text/static_text.h"

namespace swf {
namespace {

class StaticTextGL : public test::TextGL {
protected:
    StaticTextGL() : TextGL("ui-static-text-gl") {}
};

TEST_F(StaticTextGL, TwoRunsFromTheGlyphPage) {
    RefPtr<FontDefinition> font(new FontDefinition(context_.get()));
    font->name = "DejaVu Sans";
    font->bold = 1;
    RefPtr<StaticTextDefinition> text(new StaticTextDefinition(context_.get()));
    text->records.resize(2);
    // Glyph indices are those of the movie's font; this one names them by
    // the characters' codes through no table, so the device glyphs are
    // asked for directly.
    TextRecord& white = text->records[0];
    white.font = font;
    white.height = 14 * 20;
    white.hasX = white.hasY = true;
    white.x = 2 * 20;
    white.y = 20 * 20;
    TextRecord& yellow = text->records[1];
    yellow = white;
    yellow.hasX = yellow.hasY = false;
    yellow.color = Rgba{255, 220, 0, 255};
    white.pixelSize = yellow.pixelSize = 14;
    const uint32_t codes[2] = {'V', '2'};
    white.glyphs.resize(1);
    yellow.glyphs.resize(1);
    prepareGlyphRun(&white.glyphs[0], &codes[0], 1, false, font.get(), 14, GlyphStyle(), 0);
    prepareGlyphRun(&yellow.glyphs[0], &codes[1], 1, false, font.get(), 14, GlyphStyle(), 0);
    white.glyphs[0].advance = 10 * 20;
    yellow.glyphs[0].advance = 10 * 20;
    white.glyphs[0].code = 'V';
    yellow.glyphs[0].code = '2';
    RefPtr<GenericCharacter> c(createGenericCharacter(context_.get(), text.get(), nullptr, 1));
    std::vector<std::vector<uint32_t>> frames;
    // A colour bitmap drawn first leaves the batch's material set up for
    // colour textures; the glyph page must still draw as coverage.
    ImageRgba* image = ImageRgba::create(4, 4);
    std::memset(image->data, 0, static_cast<size_t>(image->pitch) * 4);
    RefPtr<BitmapInfo> before(createRGBABitmap(image, "before"));
    frames.push_back(frame([&] {
        handler_->drawBitmap(Matrix(), before.get(), Rect{0, 1, 0, 1}, Rect{0, 1, 0, 1},
                             0xFFFFFFFFu);
        TextDrawOptions options;
        options.unitsPerPixel = 20.0f;
        drawTextRecords(c.get(), text->records, nullptr, options);
    }));
    // Ink in the 'V' (white) and the '2' (yellow, no blue).
    uint32_t brightest = 0;
    for (int y = 8; y < 20; ++y) {
        for (int x = 2; x < 12; ++x) {
            const uint32_t p = frames[0][static_cast<size_t>(y) * test::kSize + x];
            brightest = std::max(brightest, p & 0xFF);
        }
    }
    EXPECT_GT(brightest, 200u);
    expectGolden("static_text", frames);
}

}  // namespace
}  // namespace swf
