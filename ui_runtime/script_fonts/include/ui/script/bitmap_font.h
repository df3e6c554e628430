// Pre-rendered bitmap fonts (".fnt" files): `BitmapFont` reads a file's
// header and glyph records and decodes glyphs into 32-bit pixels;
// `BitmapFontProvider` maps font names (with bold and italic) to loaded
// fonts through the host's font resolver and places glyphs in the shared
// glyph atlas that text rendering draws from. Text layout asks the bitmap
// provider first and falls back to outline fonts when it has no font.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script/texture_cache.h"

namespace swf {

class BitmapFontProvider;

// A decoded glyph: the font's pixel scratch, valid until its next decode.
struct GlyphBitmap {
    const uint32_t* pixels = nullptr;
    int32_t pitch = 0;  // bytes per row
    int32_t width = 0;
    int32_t height = 0;
};

struct GlyphMetrics {
    int32_t left = 0;   // the record's left ink column
    int32_t top = 0;    // the font's vertical offset
    int32_t width = 0;  // the cell
    int32_t height = 0;
    float advance = 0;
};

// Where a glyph's cell lies in its atlas rectangle, as fractions of it.
struct GlyphQuad {
    float xOffset = 0;
    float uExtent = 0;
    float yOffset = 0;
    float vExtent = 0;
};

class BitmapFont : public RefCounted {
public:
    // Opens the file "rb" through the host's file opener and reads its
    // header; with `preload` the glyph records too, and the file is closed.
    // A file that cannot be opened, or whose header or offset table does
    // not fit the file, leaves the font unloaded (logged): it answers no
    // glyphs.
    BitmapFont(BitmapFontProvider* provider, const char* path, bool preload);
    ~BitmapFont() override;

    bool loaded() const { return loaded_ != 0; }
    const SwfString& path() const { return path_; }
    // 1024 once the header is read.
    float emSize() const { return emSize_; }
    // A number of its own, unique within its provider: the atlas's key.
    uint32_t identity() const { return identity_; }
    int32_t glyphCount() const { return static_cast<int32_t>(glyphCount_); }
    int32_t firstCodePoint() const { return static_cast<int32_t>(firstCode_); }
    int32_t cellWidth() const { return static_cast<int32_t>(cellWidth_); }
    int32_t cellHeight() const { return static_cast<int32_t>(cellHeight_); }

    // The glyph of a code point: false outside the font, for an empty glyph
    // and for a record whose runs do not fill its cell exactly from the
    // bytes it has. Either out pointer may be null. `size` is the size the
    // text asks for, above 0.
    bool getGlyphBitmap(int32_t code, int32_t size, GlyphBitmap* bitmap, GlyphMetrics* metrics);
    // The glyph's place within its atlas rectangle and its advance, computed
    // once per size and code point; answers the provider's atlas, or null
    // without a glyph or without an atlas.
    TextureCache* getGlyphMetrics(int32_t code, int32_t size, GlyphQuad& quad, float& advance);

    void setIdentity(uint32_t identity) { identity_ = identity; }

private:
    struct MetricsEntry {
        float advance = 0;
        GlyphQuad quad;
    };

    bool readHeader(bool preload);
    // The record bytes of glyph i: [start, end) of the file.
    const uint8_t* record(uint32_t start, uint32_t end);
    bool decodeRuns(const uint8_t* bytes, int64_t size);
    uint32_t tableEntry(uint32_t i) const;
    void closeFile();

    BitmapFontProvider* provider_;
    SwfString path_;
    // Key: size in the high 32 bits, code point in the low.
    SwfHash<uint64_t, MetricsEntry> metrics_;
    float emSize_ = 0;
    SwfArray<uint32_t> scratch_;
    ByteBuffer record_;
    int64_t recordSize_ = 0;  // bytes of the record last fetched
    ByteBuffer header_;
    ByteBuffer preloaded_;
    uint8_t hasPreloaded_ = 0;
    HostFile* file_ = nullptr;
    int64_t fileSize_ = 0;
    uint8_t loaded_ = 0;
    uint32_t identity_ = 0;
    uint32_t glyphCount_ = 0;
    uint32_t cellWidth_ = 0;
    uint32_t cellHeight_ = 0;
    int32_t verticalOffset_ = 0;
    uint32_t designSize_ = 0;
    int32_t advanceBase_ = 0;
    uint32_t firstCode_ = 0;
};

class BitmapFontProvider {
public:
    // With an atlas of 4 bytes a pixel when both sizes are above 0.
    BitmapFontProvider(int32_t atlasWidth, int32_t atlasHeight);
    ~BitmapFontProvider();
    BitmapFontProvider(const BitmapFontProvider&) = delete;
    BitmapFontProvider& operator=(const BitmapFontProvider&) = delete;

    // The font of a name: the cache key is the name, then "B" when bold and
    // "I" when italic, compared whatever its case. A name the host's font
    // resolver does not know, a file that is not ".fnt" and a font that
    // fails to load answer null, remembered so the next request answers at
    // once. Names resolving to the same file share one font.
    BitmapFont* getFont(const char* name, bool bold, bool italic);
    // Makes a font of a path (the resolver's answer).
    RefPtr<BitmapFont> load(const char* path, bool preload);

    void createGlyphAtlas(int32_t width, int32_t height);
    TextureCache* glyphAtlas() { return atlas_; }
    // The glyph's rectangle in the atlas, in pixels, placing it on first
    // use. When the atlas is full the renderer's pending drawing is flushed,
    // the atlas emptied (rectangles handed out before are then stale) and
    // the glyph placed once more. False, with `out` unchanged, when the
    // glyph does not exist or does not fit even an empty atlas.
    bool getGlyphRect(int32_t code, BitmapFont* font, int32_t size, Rect& out);
    // The atlas key of a glyph: font identity in the low 32 bits, the code
    // point's low 24 bits above it, the size's low 8 bits on top.
    static uint64_t atlasKey(const BitmapFont* font, int32_t code, int32_t size);

    // Drops every font and atlas entry (a language change).
    void clearCaches();

private:
    enum AddResult { kAdded, kNoGlyph, kFull };
    AddResult addGlyph(uint64_t key, int32_t code, BitmapFont* font, int32_t size);

    SwfHash<SwfString, RefPtr<BitmapFont>, SwfStringKeyCaseless> fonts_;
    TextureCache* atlas_ = nullptr;
    uint32_t nextIdentity_ = 1;
};

// The runtime's provider, made at runtime start with the host-configured
// atlas size and destroyed at shutdown.
void initBitmapFonts(int32_t atlasWidth, int32_t atlasHeight);
void shutdownBitmapFonts();
BitmapFontProvider* bitmapFontProvider();

}  // namespace swf
