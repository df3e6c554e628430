// Outline glyphs: `GlyphProvider` finds font files through the host, opens
// them with FreeType as counted `FontFace`s, renders glyphs at the pixel size
// text asks for and places them in shared glyph pages (texture caches of one
// byte a pixel) or, without pages, in one small alpha bitmap per glyph. One
// provider exists per runtime (initGlyphProvider at start, shutdown at exit);
// only the thread that drives the UI runtime touches it.
#pragma once

#include <cstdint>

#include "ui/script/bitmap_font.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script/texture_cache.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_MemoryRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace swf {

class BitmapInfo;

// Where a glyph's image lies in its block or bitmap, as fractions of it:
// the same record as a bitmap font's glyphs.
using GlyphPlacement = GlyphQuad;

// How a glyph is drawn into a page: coverage multiplied by the strength
// (2 and more) and blurred by the two radii in pixels.
struct GlyphStyle {
    uint8_t strength = 0;
    uint8_t blurX = 0;
    uint8_t blurY = 0;
};

struct GlyphEntry {
    RefPtr<BitmapInfo> bitmap;  // only without pages
    float advance = 0;
    GlyphPlacement placement;
};

// An opened font file; counted, shared by every name that maps to its path.
class FontFace : public RefCounted {
public:
    FontFace(const SwfString& path, FT_FaceRec_* face, SwfArray<uint8_t>* fileBytes,
             uint32_t identity);
    ~FontFace() override;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const SwfString& path() const { return path_; }
    FT_FaceRec_* face() const { return face_; }
    // A number of its own within the provider: glyph-page keys hold it.
    uint32_t identity() const { return identity_; }
    // The glyph index of a character (0 when the face has none).
    uint16_t glyphIndexForCode(uint32_t code) const;
    float unitsPerEm() const;
    float lineHeightUnits() const;

    // Key: pixel size in the high 16 bits, glyph index in the low 16.
    SwfHash<uint32_t, GlyphEntry> entries;
    hb_font_t* shapingFont = nullptr;

private:
    SwfString path_;
    FT_FaceRec_* face_;
    SwfArray<uint8_t>* fileBytes_;
    uint32_t identity_;
};

class GlyphProvider {
public:
    struct PageSize {
        int32_t width = 0;
        int32_t height = 0;
    };

    // One alpha page for each size whose sides are both above 0. A FreeType
    // library that cannot start is logged; the provider then gives no faces.
    GlyphProvider(const PageSize* pages, int32_t pageCount, float scale);
    ~GlyphProvider();
    GlyphProvider(const GlyphProvider&) = delete;
    GlyphProvider& operator=(const GlyphProvider&) = delete;

    bool started() const { return library_ != nullptr; }
    float scale() const { return scale_; }
    int32_t pageCount() const { return pages_.size(); }
    TextureCache* page(int32_t index) {
        return index >= 0 && index < pages_.size() ? pages_[index] : nullptr;
    }
    BitmapInfo* pageBitmap(int32_t index) {
        TextureCache* cache = page(index);
        return cache ? cache->bitmap() : nullptr;
    }

    // The face of a name: the key is the name with "B" when bold, then "I"
    // when italic. Names the host does not know are remembered as none (the
    // message is printed once); files that fail to open are not remembered.
    FontFace* findFace(const char* name, bool bold, bool italic);
    // Whether the face cache holds the key (a face or a remembered failure).
    bool hasCachedKey(const char* key) const { return faces_.find(SwfString(key)) != nullptr; }

    // The glyph's placement and advance (1024 units an em), computed once per
    // size and index; answers the page bitmap of `pageIndex` with pages, the
    // glyph's own bitmap without, or null when FreeType cannot load it.
    BitmapInfo* getGlyph(int32_t glyphIndex, FontFace* face, int32_t size, int32_t pageIndex,
                         GlyphPlacement& placement, float& advance);
    // Renders the glyph into a block of the page; `evict` gives up the
    // oldest block that fits when no free one does.
    bool renderGlyphToPage(int32_t pageIndex, int32_t glyphIndex, FontFace* face, int32_t size,
                           const GlyphStyle& style, bool evict);
    // Makes sure the glyph is in the page (flushing the render handler and
    // evicting, then clearing the page, when it is full) and writes its
    // block's pixel rectangle; `out` is left as it is when it cannot.
    void getGlyphRect(int32_t pageIndex, int32_t glyphIndex, FontFace* face, int32_t size,
                      const GlyphStyle& style, Rect& out);
    // The page key of a glyph.
    static TextureCache::Key pageKey(const FontFace* face, int32_t glyphIndex, int32_t size,
                                     const GlyphStyle& style);
    // The face's HarfBuzz font at a pixel size, made on first use.
    hb_font_t* getShapingFont(FontFace* face, int32_t size);
    hb_buffer_t* shapingBuffer() { return shapingBuffer_; }

    // The host's text-cache flush: every face is forgotten and every page
    // emptied, so fonts resolve their faces again.
    void flushTextCaches();

private:
    SwfHash<SwfString, RefPtr<FontFace>, SwfStringKeyExact> faces_;
    SwfArray<TextureCache*> pages_;
    SwfArray<uint8_t> scratch_;
    FT_MemoryRec_* memory_ = nullptr;
    FT_LibraryRec_* library_ = nullptr;
    hb_buffer_t* shapingBuffer_ = nullptr;
    float scale_;
    uint32_t nextIdentity_ = 1;
};

// The runtime's provider.
void initGlyphProvider(const GlyphProvider::PageSize* pages, int32_t pageCount, float scale);
void shutdownGlyphProvider();
GlyphProvider* glyphProvider();

// Coverage times the strength, kept within a byte (strengths below 2 leave
// it as it is).
inline uint8_t strengthenCoverage(uint8_t coverage, uint8_t strength) {
    if (strength < 2) {
        return coverage;
    }
    const int32_t value = int32_t{coverage} * strength;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

}  // namespace swf
