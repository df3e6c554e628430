// Laid-out text and its drawing: `TextRecord` runs of `TextGlyph`s hold all
// text of the runtime (static text fills them from DefineText, text fields
// from their layout), `drawTextRecords` draws them through the render
// handler, and `StaticTextDefinition` is the dictionary entry of DefineText
// and DefineText2. Static text draws its characters from the device face of
// its font, like a text field: the movie's outlines are not kept.
#pragma once

#include <cstdint>

#include "ui/movie/character_definition.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/text/font_definition.h"

namespace swf {

class Character;
class GlyphMeshSet;
class MovieDefinitionSub;
class SwfStream;

struct TextGlyph {
    float advance = 512.0f;
    float xOffset = 0;
    float yOffset = 0;
    RefPtr<BitmapInfo> texture;
    float left = 0;
    float width = 0;
    float top = 0;
    float height = 0;
    int16_t glyphIndex = -1;
    uint16_t code = 0;
    // 0 glyph, 2 inline bitmap, 3 inline display object or outline glyph.
    uint8_t kind = 0;
};

struct TextRecord {
    int32_t fontId = -1;
    RefPtr<FontDefinition> font;
    int32_t glyphCacheIndex = 0;
    Rgba color{255, 255, 255, 255};
    bool underline = false;
    float x = 0;
    float y = 0;
    int32_t pixelSize = 1;
    float height = 1;
    bool hasX = false;
    bool hasY = false;
    bool hasFont = true;
    bool leftToRight = true;
    // What a text field's layout keeps per run: the line height it adds,
    // the line's alignment (0 left, 1 right, 2 centre, 3 justify), the
    // vertical alignment of an inline image (0 baseline, 1 top, 2 bottom,
    // 3 middle) and the link the run belongs to (-1 none).
    float lineHeight = 0;
    int32_t align = 0;
    int32_t verticalAlign = 0;
    int32_t linkIndex = -1;
    SwfArray<TextGlyph> glyphs;
};

// What a drawing of records may change; the defaults are static text's.
struct TextDrawOptions {
    float offsetX = 0;
    float offsetY = 0;
    const Rgba* colorOverride = nullptr;
    GlyphStyle style;
    GlyphMeshSet* meshSet = nullptr;
    // Record coordinates per pixel of the character's space: static text
    // keeps twips (20), text fields pixels (1).
    float unitsPerPixel = 1.0f;
    // The width mirrored glyphs are placed in (a text field's).
    float fieldWidth = 0;
    // Null, or the box the drawing is cut to, in the units of the offsets
    // (a text field's bounds): glyph quads are cut with their texture
    // coordinates, underlines are shortened, and a missing-glyph box is
    // drawn only when it lies wholly inside.
    const Rect* clip = nullptr;
};

// Draws the records of a character; nothing without a render handler.
void drawTextRecords(Character* character, SwfArray<TextRecord>& records, MovieDefinitionSub* movie,
                     const TextDrawOptions& options);

// Fills the glyphs' textures and placement for `count` codes (glyph indices
// when `codesAreGlyphIndices`), making sure each is in the glyph page of
// `pageIndex`. Answers the count.
int32_t prepareGlyphRun(TextGlyph* glyphs, const uint32_t* codes, int32_t count,
                        bool codesAreGlyphIndices, FontDefinition* font, int32_t pixelSize,
                        const GlyphStyle& style, int32_t pageIndex);

class StaticTextDefinition : public CharacterDefinition {
public:
    static constexpr int32_t kStaticTextKind = 11;

    explicit StaticTextDefinition(PlayerContext* context);
    ~StaticTextDefinition() override;

    int32_t definitionKind() const override { return kStaticTextKind; }
    void display(Character* instance) override;
    void getBound(Rect& out) override { out = bounds; }
    void readCsmTextSettings(void* stream, int32_t tagCode) override;

    // The body after the character id, for tag 11 or 33.
    void read(SwfStream& stream, int32_t tagCode);

    MovieDefinitionSub* movie = nullptr;
    Rect bounds;
    Matrix textMatrix;
    SwfArray<TextRecord> records;
    bool useAdvancedAntiAliasing = false;
    int32_t gridFit = 0;
    float thickness = 0;
    float sharpness = 0;

private:
    // Turns the tag's glyph indices into device glyphs at the size the text
    // is drawn at; again whenever that size changes.
    void prepare(float pixelsPerTwip);
    float preparedScale_ = -1;
    // The tag's glyph indices, record after record.
    SwfArray<int16_t> tagIndices_;
};

void loadDefineText(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
// Registers the font and text tag loaders with the movie reader.
void installTextTagLoaders();

}  // namespace swf
