// A movie's font (DefineFont 1, 2 and 3 and the tags that amend them). Text
// is drawn only from device glyph sources found by the font's name and
// style, so after a whole read the definition keeps its name, style flags,
// CSM hint and code table (static text turns its glyph indices back into
// characters through it) and lets go of outlines, metrics and kerning. The
// glyph source (a bitmap font or an outline face) is resolved on the first
// text request and again whenever its provider dropped it.
#pragma once

#include <cstdint>

#include "ui/movie/character_definition.h"
#include "ui/script/bitmap_font.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/text/glyph_provider.h"

namespace swf {

class MovieDefinitionSub;
class ShapeDefinition;
class SwfStream;

// What getGlyph fills: the glyph's advance (1024 units an em), the bitmap to
// draw from and the glyph's place in it.
struct FontGlyph {
    float advance = 512.0f;
    RefPtr<BitmapInfo> texture;
    GlyphPlacement placement;
    uint8_t flags = 0;
};

class FontDefinition : public CharacterDefinition {
public:
    static constexpr int32_t kFontClassId = 22;

    explicit FontDefinition(PlayerContext* context);
    ~FontDefinition() override;

    int32_t definitionKind() const override { return kFontClassId; }
    bool is(int32_t classId) const override {
        return classId == kFontClassId || CharacterDefinition::is(classId);
    }

    // The body of DefineFont (10) or DefineFont2/3 (48, 75) after the id.
    void read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie);
    // DefineFontInfo (13) and DefineFontInfo2 (62) after the id.
    void readFontInfo(SwfStream& stream, int32_t tagCode);
    // DefineFontAlignZones after the id.
    void readAlignZones(SwfStream& stream);
    // DefineFontName: a new name, no bold or italic, the source forgotten.
    void rename(const SwfString& name);

    void resolveGlyphSource();
    // Forgets the face or bitmap font the name was mapped to, so that the
    // next glyph asks the host again (a language change maps names to other
    // font files).
    void forgetGlyphSource();
    bool getGlyph(int32_t glyphIndex, int32_t size, int32_t pageIndex, FontGlyph& out);
    uint16_t glyphIndexForCode(uint32_t code);
    // The character a glyph index stands for in the movie's code table, or
    // -1 when the table does not name it.
    int32_t codeForGlyphIndex(int32_t glyphIndex) const;
    float getLineHeightUnits();
    float getUnitsPerEm();
    ShapeDefinition* getGlyphShape(int32_t index) const;
    void copyAttributes(const FontDefinition& other);

    FontFace* face() { return faceLink_.get() ? face_.get() : nullptr; }
    BitmapFont* bitmapFont() { return bitmapFontLink_.get() ? bitmapFont_ : nullptr; }

    int32_t glyphCount() const { return glyphs_.size(); }
    int32_t codeCount() const { return codeTable_.count(); }
    int32_t advanceCount() const { return advances_.size(); }
    int32_t kerningCount() const { return kerning_.count(); }
    int32_t alignZoneCount() const { return alignZones_.size(); }
    float ascent() const { return ascent_; }
    // DefineFont3 glyphs are in twentieths of DefineFont's units.
    bool twentieths() const { return twentieths_; }

    SwfString name;
    MovieDefinitionSub* movie = nullptr;
    uint8_t smallText = 0;
    uint8_t shiftJis = 0;
    uint8_t ansi = 1;
    uint8_t italic = 0;
    uint8_t bold = 0;
    uint8_t wideCodes = 0;
    uint8_t csmTableHint = 0;

private:
    struct AlignZone {
        SwfArray<float> pairs;
        uint8_t maskY = 0;
        uint8_t maskX = 0;
    };

    void release();

    SwfArray<RefPtr<ShapeDefinition>> glyphs_;
    RefPtr<FontFace> face_;
    WeakPtr<RefCounted> faceLink_;
    BitmapFont* bitmapFont_ = nullptr;
    WeakPtr<RefCounted> bitmapFontLink_;
    SwfHash<uint16_t, uint16_t> codeTable_;
    // Glyph index to character, kept after the read.
    SwfHash<uint16_t, uint16_t> codesByGlyph_;
    float ascent_ = 0;
    float descent_ = 0;
    float leading_ = 0;
    SwfArray<float> advances_;
    SwfHash<uint32_t, float> kerning_;
    SwfArray<AlignZone> alignZones_;
    bool twentieths_ = false;
};

// Registers the font tag loaders (10, 13, 48, 62, 73, 74, 75, 88).
void registerFontTagLoaders();
void loadDefineFont(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
// The font of an id in the movie being read or drawn, or null.
FontDefinition* findFont(MovieDefinitionSub* definition, int32_t id);

}  // namespace swf
