/*
 * Parses the font tags of a movie into FontDefinition objects and finds the bitmap font or font
 * face their text is drawn with. loadDefineFont reads a font and files it in the movie under its
 * id; the later info, zone and name tags look it up by that id, so the font must be there first. A
 * read that runs to its end drops the parsed outlines and metrics, but keeps the name, the style
 * and the glyph-to-code map. Glyph requests then resolve a source from name and style and cache
 * it, so code that changes either one afterwards has to clear that cache.
 */
#include "ui/text/font_definition.h"

#include "ui/display/shape_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Fonts are filed on the movie, not on a nested sprite, so a sprite's timeline is swapped for the
// movie it belongs to. A timeline without an owning movie is taken as the movie itself. Null input
// or a definition that is no timeline gives null.
MovieDefImpl* movieOf(MovieDefinitionSub* definition) {
    SpriteDefinition* timeline = definition ? definition->asSpriteDefinition() : nullptr;
    if (timeline == nullptr) {
        return nullptr;
    }
    SpriteDefinition* movie = timeline->movie() ? timeline->movie() : timeline;
    return movie->asMovieDefImpl();
}

void loadFontInfo(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    FontDefinition* font = findFont(definition, id);
    if (font == nullptr) {
        logError("define_font_info_loader: can't find font w/ id %d\n", id);
        return;
    }
    font->readFontInfo(stream, tagCode);
}

void loadFontAlignZones(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    FontDefinition* font = findFont(definition, id);
    if (font == nullptr) {
        logError("define_font_alignzones: can't find font w/ id %d\n", id);
        return;
    }
    font->readAlignZones(stream);
}

void loadCsmTextSettings(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    SpriteDefinition* timeline = definition ? definition->asSpriteDefinition() : nullptr;
    // The id is looked up on the given timeline itself, without the step to the owning movie that
    // findFont takes, and it may name any kind of character, not just a font.
    CharacterDefinition* text = timeline ? timeline->getDefinition(id) : nullptr;
    if (text == nullptr) {
        // The message names the wrong tag, but logs are matched on it.
        logError("define_font_alignzones: can't find font w/ id %d\n", id);
        return;
    }
    text->readCsmTextSettings(&stream, tagCode);
}

void loadFontName(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    SwfString fontName;
    SwfString copyright;
    stream.readString(fontName);
    stream.readString(copyright);
    if (FontDefinition* font = findFont(definition, id)) {
        font->rename(fontName);
    }
}

}  // namespace

FontDefinition::FontDefinition(PlayerContext* context) : name("Times New Roman") {
    setDefinitionPlayer(context);
}

FontDefinition::~FontDefinition() = default;

// An early return skips release(), so whatever was parsed up to that point stays. The caller files
// the font either way, and its name and style are enough to resolve a glyph source.
void FontDefinition::read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movieDef) {
    movie = movieDef;
    MovieDefImpl* impl = movieOf(movieDef);
    const bool skipShapes = impl != nullptr && impl->skipGlyphShapes();
    // Loops compare against the overrun count at entry, so they stop at the first read past the
    // end made here, whatever was counted before.
    const int32_t overruns = stream.overruns();
    const int64_t tagEnd = stream.tagEnd();
    if (tagCode == 10) {
        const int64_t p0 = stream.position();
        const uint16_t first = stream.readU16();
        // There is no glyph count in this tag. The offset table starts at p0 and the first shape
        // follows it directly, so the first offset is the table's size in bytes: 6 means three
        // two-byte entries. A value of 0 or 1 gives no glyphs.
        const int32_t count = first / 2;
        SwfArray<uint32_t> offsets;
        if (count > 0) {
            offsets.push_back(first);
        }
        for (int32_t i = 1; i < count && stream.overruns() == overruns; ++i) {
            offsets.push_back(stream.readU16());
        }
        glyphs_.resize(offsets.size());
        if (!skipShapes) {
            for (int32_t i = 0; i < offsets.size(); ++i) {
                const int64_t at = p0 + offsets[i];
                // The sum is 64-bit and checked against the tag end before the narrowing cast, so
                // a huge offset cannot wrap into a valid position.
                if (at >= tagEnd || !stream.seek(static_cast<int32_t>(at))) {
                    break;
                }
                RefPtr<ShapeDefinition> shape(new ShapeDefinition(definitionPlayer()));
                shape->read(stream, 2, false, movieDef);
                glyphs_[i] = shape;
            }
        }
        release();
        return;
    }
    twentieths_ = tagCode == 75;
    // These eight single-bit reads use up exactly one byte, and their order is the layout in the
    // stream, so they cannot be rearranged.
    const bool hasLayout = stream.readBit();
    shiftJis = stream.readBit() ? 1 : 0;
    smallText = stream.readBit() ? 1 : 0;
    ansi = stream.readBit() ? 1 : 0;
    const bool wideOffsets = stream.readBit();
    wideCodes = stream.readBit() ? 1 : 0;
    italic = stream.readBit() ? 1 : 0;
    bold = stream.readBit() ? 1 : 0;
    stream.readU8();  // language
    const int32_t nameLength = stream.readU8();
    stream.readFixedString(nameLength, name);
    const int32_t count = stream.readU16();
    const int64_t p0 = stream.position();
    // Each offset takes at least two bytes: a count the tag cannot hold
    // is cut to what it can, so a lying count allocates nothing large.
    const int64_t room = (tagEnd - p0) / (wideOffsets ? 4 : 2);
    // With 100 bytes left and four-byte offsets, a count of 60000 becomes 25. A tag that is
    // already used up gives a negative or zero room and so no glyphs.
    const int32_t n = count < room ? count : static_cast<int32_t>(room > 0 ? room : 0);
    SwfArray<int64_t> offsets;
    for (int32_t i = 0; i < n; ++i) {
        offsets.push_back(wideOffsets ? stream.readU32() : stream.readU16());
    }
    // The code table offset follows the glyph offsets and counts from p0 as they do.
    const int64_t codeTableAt =
        p0 + static_cast<int64_t>(wideOffsets ? stream.readU32() : stream.readU16());
    if (stream.overruns() != overruns) {
        return;
    }
    glyphs_.resize(n);
    // Without shapes, the glyph slots stay null but keep their number, and a seek replaces the
    // parsing that would otherwise bring the stream to the code table.
    if (skipShapes) {
        if (codeTableAt >= tagEnd) {
            return;
        }
        stream.seek(static_cast<int32_t>(codeTableAt));
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t at = p0 + offsets[i];
            if (at >= tagEnd || !stream.seek(static_cast<int32_t>(at))) {
                return;
            }
            RefPtr<ShapeDefinition> shape(new ShapeDefinition(definitionPlayer()));
            shape->read(stream, 22, false, movieDef);
            glyphs_[i] = shape;
        }
        // The code table has to begin right where the last shape ended; otherwise no codes are
        // read. With no glyphs and two-byte offsets, only a stored offset of 2 passes.
        if (stream.position() != codeTableAt) {
            return;
        }
    }
    for (int32_t i = 0; i < n && stream.overruns() == overruns; ++i) {
        const uint16_t code = wideCodes ? stream.readU16() : stream.readU8();
        codeTable_.set(code, static_cast<uint16_t>(i));
        // The reverse map is the one release() leaves alone, so codeForGlyphIndex still answers
        // after loading.
        codesByGlyph_.set(static_cast<uint16_t>(i), code);
    }
    if (hasLayout) {
        ascent_ = stream.readS16();
        descent_ = stream.readS16();
        leading_ = stream.readS16();
        for (int32_t i = 0; i < n && stream.overruns() == overruns; ++i) {
            advances_.push_back(stream.readS16());
        }
        for (int32_t i = 0; i < n && stream.overruns() == overruns; ++i) {
            // The bounds are not stored, but they must be read to reach the kerning count behind
            // them.
            Rect bounds;
            readRect(stream, bounds);
        }
        const int32_t kerningCount = stream.readU16();
        for (int32_t i = 0; i < kerningCount && stream.overruns() == overruns; ++i) {
            const uint32_t a = wideCodes ? stream.readU16() : stream.readU8();
            const uint32_t b = wideCodes ? stream.readU16() : stream.readU8();
            const float adjustment = stream.readS16();
            // The first code goes in the upper half of the key and the second in the lower, so
            // order matters: 65 then 86 gives 0x00410056.
            kerning_.set((a << 16) | b, adjustment);
        }
    }
    release();
}

void FontDefinition::release() {
    ascent_ = 0;
    descent_ = 0;
    leading_ = 0;
    codeTable_.resize(0);
    kerning_.resize(0);
    advances_.resize(0);
    glyphs_.resize(0);
}

// Replaces the name and style set by the font's own tag. The flags sit at fixed bits: 0x23 sets
// smallText, bold and wideCodes and clears the other three. wideCodes has to be set before the
// loop, since it decides whether a code takes one byte or two.
void FontDefinition::readFontInfo(SwfStream& stream, int32_t tagCode) {
    const int32_t overruns = stream.overruns();
    const int32_t nameLength = stream.readU8();
    stream.readFixedString(nameLength, name);
    const uint8_t flags = stream.readU8();
    smallText = (flags >> 5) & 1;
    shiftJis = (flags >> 4) & 1;
    ansi = (flags >> 3) & 1;
    italic = (flags >> 2) & 1;
    bold = (flags >> 1) & 1;
    wideCodes = flags & 1;
    if (tagCode == 62) {
        stream.readU8();  // language
    }
    for (int32_t i = 0; i < glyphs_.size() && stream.overruns() == overruns; ++i) {
        const uint16_t code = wideCodes ? stream.readU16() : stream.readU8();
        codeTable_.set(code, static_cast<uint16_t>(i));
        codesByGlyph_.set(static_cast<uint16_t>(i), code);
    }
    // The name and style may name another device font.
    face_ = nullptr;
    faceLink_ = nullptr;
    bitmapFont_ = nullptr;
    bitmapFontLink_ = nullptr;
}

// csmTableHint, a value from 0 to 3, is what remains after this call; the zones are emptied at the
// end. The six bits after it fill up the byte.
void FontDefinition::readAlignZones(SwfStream& stream) {
    const int32_t overruns = stream.overruns();
    csmTableHint = static_cast<uint8_t>(stream.readUInt(2));
    stream.readUInt(6);
    for (int32_t i = 0; i < glyphs_.size() && stream.overruns() == overruns; ++i) {
        AlignZone zone;
        const int32_t zones = stream.readU8();
        for (int32_t z = 0; z < zones && stream.overruns() == overruns; ++z) {
            zone.pairs.push_back(stream.readHalfFloat());
            zone.pairs.push_back(stream.readHalfFloat());
        }
        const uint8_t mask = stream.readU8();
        // A mask of 2 sets maskY alone, 1 sets maskX alone, and 3 sets both.
        zone.maskY = (mask >> 1) & 1;
        zone.maskX = mask & 1;
        alignZones_.push_back(zone);
    }
    alignZones_.resize(0);
}

// Style is cleared along with the cached source, so the next lookup asks for the new name as
// neither bold nor italic.
void FontDefinition::rename(const SwfString& newName) {
    name = newName;
    face_ = nullptr;
    faceLink_ = nullptr;
    bitmapFont_ = nullptr;
    bitmapFontLink_ = nullptr;
    bold = 0;
    italic = 0;
}

// Makes the next request ask the providers again, with name and style unchanged.
void FontDefinition::forgetGlyphSource() {
    face_ = nullptr;
    faceLink_ = nullptr;
    bitmapFont_ = nullptr;
    bitmapFontLink_ = nullptr;
}

// Each cached source has a link beside it; when the link yields null the source is gone and is
// looked up anew. A bitmap font is preferred, and the face provider is asked only if none matches.
// A live cached face ends the search early, so a bitmap font that becomes available later is not
// noticed until the cache is cleared. At most one of the two sources is set at a time.
void FontDefinition::resolveGlyphSource() {
    if (bitmapFont_ != nullptr) {
        if (bitmapFontLink_.get()) {
            return;
        }
        bitmapFont_ = nullptr;
        bitmapFontLink_ = nullptr;
    }
    if (face_) {
        if (faceLink_.get()) {
            return;
        }
        face_ = nullptr;
        faceLink_ = nullptr;
    }
    if (BitmapFontProvider* bitmaps = bitmapFontProvider()) {
        if (BitmapFont* font = bitmaps->getFont(name.c_str(), bold != 0, italic != 0)) {
            bitmapFont_ = font;
            bitmapFontLink_ = font;
            return;
        }
    }
    if (GlyphProvider* provider = glyphProvider()) {
        face_ = provider->findFace(name.c_str(), bold != 0, italic != 0);
        faceLink_ = face_.get();
    }
}

bool FontDefinition::getGlyph(int32_t glyphIndex, int32_t size, int32_t pageIndex, FontGlyph& out) {
    // Defaults come first, so a failed call leaves a null texture and, when no source is found, an
    // advance of 512.
    out.advance = 512.0f;
    out.texture = nullptr;
    out.placement = GlyphPlacement();
    out.flags = 0;
    resolveGlyphSource();
    if (BitmapFont* font = bitmapFont()) {
        // A local copy takes the result, so a missing glyph leaves out.advance at its default.
        float advance = out.advance;
        TextureCache* atlas = font->getGlyphMetrics(glyphIndex, size, out.placement, advance);
        if (atlas == nullptr) {
            return false;
        }
        out.advance = advance;
        out.texture = atlas->bitmap();
        return out.texture.get() != nullptr;
    }
    FontFace* source = face();
    GlyphProvider* provider = glyphProvider();
    if (source == nullptr || provider == nullptr) {
        return false;
    }
    out.texture =
        provider->getGlyph(glyphIndex, source, size, pageIndex, out.placement, out.advance);
    return out.texture.get() != nullptr;
}

uint16_t FontDefinition::glyphIndexForCode(uint32_t code) {
    resolveGlyphSource();
    if (FontFace* source = face()) {
        return source->glyphIndexForCode(code);
    }
    // Without a face the code itself serves as the index, cut to 16 bits: 0x10041 becomes 0x0041.
    return static_cast<uint16_t>(code);
}

int32_t FontDefinition::codeForGlyphIndex(int32_t glyphIndex) const {
    // Without this check the cast would wrap, and index 65536 would return the code of glyph 0.
    if (glyphIndex < 0 || glyphIndex > 0xFFFF) {
        return -1;
    }
    const uint16_t* code = codesByGlyph_.find(static_cast<uint16_t>(glyphIndex));
    return code ? *code : -1;
}

float FontDefinition::getLineHeightUnits() {
    resolveGlyphSource();
    if (FontFace* source = face()) {
        return source->lineHeightUnits();
    }
    if (BitmapFont* font = bitmapFont()) {
        return static_cast<float>(font->cellHeight());
    }
    return 0.0f;
}

float FontDefinition::getUnitsPerEm() {
    resolveGlyphSource();
    if (FontFace* source = face()) {
        return source->unitsPerEm();
    }
    if (bitmapFont() != nullptr) {
        return 1024.0f;
    }
    // With no source the result is 1 rather than 0, so it can still be used as a divisor.
    return 1.0f;
}

ShapeDefinition* FontDefinition::getGlyphShape(int32_t index) const {
    return index >= 0 && index < glyphs_.size() ? glyphs_[index].get() : nullptr;
}

// Copies name, style and metrics but no glyph, code or kerning tables. The cached source is
// dropped because it belonged to the old name and style.
void FontDefinition::copyAttributes(const FontDefinition& other) {
    name = other.name;
    smallText = other.smallText;
    shiftJis = other.shiftJis;
    ansi = other.ansi;
    italic = other.italic;
    bold = other.bold;
    wideCodes = other.wideCodes;
    ascent_ = other.ascent_;
    descent_ = other.descent_;
    leading_ = other.leading_;
    csmTableHint = other.csmTableHint;
    face_ = nullptr;
    faceLink_ = nullptr;
    bitmapFont_ = nullptr;
    bitmapFontLink_ = nullptr;
}

// Returns null if there is no movie, the id is unknown, or the object under it is not a
// FontDefinition.
FontDefinition* findFont(MovieDefinitionSub* definition, int32_t id) {
    MovieDefImpl* impl = movieOf(definition);
    RefCounted* font = impl ? impl->getFont(id) : nullptr;
    // Other loaders may keep stand-ins under font ids.
    return dynamic_cast<FontDefinition*>(font);
}

void loadDefineFont(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    // The definition must not be null here, although movieOf would accept that. The RefPtr holds
    // the font while it is read and frees it on return if no movie takes it.
    RefPtr<FontDefinition> font(new FontDefinition(definition->playerContext()));
    font->read(stream, tagCode, definition);
    if (MovieDefImpl* impl = movieOf(definition)) {
        impl->addFont(id, font.get());
    } else {
        logError("error: font %d outside a movie is dropped\n", id);
    }
}

void registerFontTagLoaders() {
    registerTagLoader(10, loadDefineFont);
    registerTagLoader(48, loadDefineFont);
    registerTagLoader(75, loadDefineFont);
    registerTagLoader(13, loadFontInfo);
    registerTagLoader(62, loadFontInfo);
    registerTagLoader(73, loadFontAlignZones);
    registerTagLoader(74, loadCsmTextSettings);
    registerTagLoader(88, loadFontName);
}

}  // namespace swf
