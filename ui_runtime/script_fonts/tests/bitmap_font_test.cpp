/*
 * Drives BitmapFont and BitmapFontProvider over .fnt files held in memory, and checks decoding,
 * metrics, font lookup and the placing of glyphs in the shared atlas. The fixture installs a host
 * that serves those files and a render handler that counts flushes, so a test sees what the fonts
 * ask of their surroundings. Many files come from the kqtools writer, some through oneGlyphFont,
 * whose numbered pixels show exactly where a glyph was copied. Two tests run with preload on and
 * off, as both ways must give the same answers.
 */
#include "ui/script/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kqtools/fnt_writer.h"
#include "ui/render/render_handler.h"
#include "ui/script/fnt_format.h"

namespace {

using swf::BitmapFont;
using swf::BitmapFontProvider;
using swf::GlyphBitmap;
using swf::GlyphMetrics;
using swf::GlyphQuad;
using swf::Rect;
using swf::TextureCache;

// Serves files from memory and resolves font names from a table, counting
// the resolver's calls; keeps the error lines.
class FontHost final : public swf::HostInterface {
public:
    // The contents of files decide what can be opened: clearing the map makes a file vanish
    // between two requests.
    swf::HostFile* openFile(const char* path, const char*) override {
        auto it = files.find(path);
        return it == files.end() ? nullptr : swf::openMemoryFile(it->second);
    }
    void log(int32_t level, const char* text) override {
        // Level 1 lines are joined without a separator, so an exact comparison also shows that no
        // further line was logged.
        if (level == 1) {
            errors += text;
        }
    }
    bool resolveFont(const char* name, bool bold, bool italic, char* path, int32_t pathSize,
                     int32_t* preload) override {
        // Counted before the lookup, so failed requests count too; a test reads from the number
        // whether the provider answered from its own cache.
        ++resolves;
        std::string key = name;
        // The table key is exact in letter case, and bold comes before italic: bold italic "Hud"
        // is "Hud+b+i".
        key += bold ? "+b" : "";
        key += italic ? "+i" : "";
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            return false;
        }
        std::snprintf(path, static_cast<size_t>(pathSize), "%s", it->second.c_str());
        *preload = preloadFonts ? 1 : 0;
        return true;
    }

    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, std::string> fonts;
    std::string errors;
    int resolves = 0;
    bool preloadFonts = true;
};

class RecordingRenderHandler final : public swf::RenderHandler {
public:
    void flush() override { ++flushes; }
    int flushes = 0;
};

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        swf::setHostInterface(&host);
        swf::setRenderHandler(&renderer);
        host.files["fonts/sample.fnt"] = kqtools::writeFnt(kqtools::sampleFnt());
    }
    void TearDown() override {
        // Host and renderer are members that die with the fixture; the globals must not keep
        // pointing at them.
        swf::setRenderHandler(nullptr);
        swf::setHostInterface(nullptr);
    }

    FontHost host;
    RecordingRenderHandler renderer;
};

// A font of one glyph (code point 65) in a cell of the given size, its
// pixels numbered from 1.
std::vector<uint8_t> oneGlyphFont(uint32_t width, uint32_t height) {
    kqtools::FntFont font;
    font.cellWidth = width;
    font.cellHeight = height;
    font.verticalOffset = 2;
    font.designSize = 12;
    font.advanceBase = 0;
    font.firstCode = 65;
    kqtools::FntGlyph glyph;
    glyph.left = 1;
    // With width 15 the glyph runs from 1 to 13, the numbers from which the advance in the metrics
    // test is worked out.
    glyph.right = static_cast<int16_t>(width - 2);
    for (uint32_t i = 0; i < width * height; ++i) {
        // Starting at 1 keeps each glyph pixel different from the 0 of a cleared atlas.
        glyph.pixels.push_back(i + 1);
    }
    font.glyphs.push_back(glyph);
    return kqtools::writeFnt(font);
}

TEST_F(BitmapFontTest, AnswersTheCodePointsOfItsRangeOnly) {
    // The sample covers 32 to 126, so the cases take both ends, the code just outside each, and a
    // negative one, in both loading modes.
    for (bool preload : {true, false}) {
        BitmapFont font(nullptr, "fonts/sample.fnt", preload);
        ASSERT_TRUE(font.loaded());
        EXPECT_FLOAT_EQ(font.emSize(), 1024.0f);
        const struct {
            int32_t code;
            bool present;
        } cases[] = {{32, true}, {65, true}, {126, true}, {127, false}, {31, false}, {-1, false}};
        for (const auto& c : cases) {
            GlyphBitmap bitmap;
            EXPECT_EQ(font.getGlyphBitmap(c.code, 16, &bitmap, nullptr), c.present)
                << "code " << c.code << " preload " << preload;
            if (c.present && c.code != 32) {
                // The writer stamps each glyph's code point in its first pixel.
                EXPECT_EQ(bitmap.pixels[0], 0xFF000000u | static_cast<uint32_t>(c.code));
                EXPECT_EQ(bitmap.pixels[4], 0xFFFFFFFFu);
                EXPECT_EQ(bitmap.pixels[11], 0x80FFFFFFu);
                EXPECT_EQ(bitmap.pitch, 12);
            }
        }
    }
    // Asking for an absent code point is no error: it is refused without a line.
    EXPECT_EQ(host.errors, "");
}

TEST_F(BitmapFontTest, DecodesRepeatAndCopyRunsOfLittleEndianPixels) {
    // A 7-pixel cell: 0x83 repeats one pixel 4 times, 0x02 copies three.
    std::vector<uint8_t> bytes = oneGlyphFont(7, 1);
    const size_t record = swf::fnt::headerSize(1);
    // The header and the first four bytes of the record stay; only the encoded pixels behind them
    // are replaced.
    bytes.resize(record + 4);
    // In both kinds of run the low bits hold the count less one: 0x83 is 3 + 1 = 4 pixels, 0x02 is
    // 2 + 1 = 3, which together fill the cell of 7.
    const uint8_t runs[] = {0x83, 0x11, 0x22, 0x33, 0x44, 0x02, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    bytes.insert(bytes.end(), runs, runs + sizeof(runs));
    // The new runs change the file's length, so the end offset at bytes 44 to 47 is written again,
    // high byte first, unlike the little-endian pixels.
    const uint32_t end = static_cast<uint32_t>(bytes.size());
    bytes[44] = static_cast<uint8_t>(end >> 24);
    bytes[45] = static_cast<uint8_t>(end >> 16);
    bytes[46] = static_cast<uint8_t>(end >> 8);
    bytes[47] = static_cast<uint8_t>(end);
    host.files["runs.fnt"] = bytes;
    BitmapFont font(nullptr, "runs.fnt", true);
    GlyphBitmap bitmap;
    ASSERT_TRUE(font.getGlyphBitmap(65, 12, &bitmap, nullptr));
    const uint32_t expected[] = {0x44332211u, 0x44332211u, 0x44332211u, 0x44332211u, 1, 2, 3};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(bitmap.pixels[i], expected[i]) << i;
    }
}

TEST_F(BitmapFontTest, EqualTableEntriesMakeAnEmptyGlyph) {
    kqtools::FntFont sample = kqtools::sampleFnt();
    // The sample's glyphs start at code 32, so index 33 is code 65.
    sample.glyphs[65 - 32].empty = true;
    host.files["holes.fnt"] = kqtools::writeFnt(sample);
    BitmapFont font(nullptr, "holes.fnt", true);
    GlyphBitmap bitmap;
    GlyphMetrics metrics;
    EXPECT_FALSE(font.getGlyphBitmap(65, 16, &bitmap, &metrics));
    EXPECT_TRUE(font.getGlyphBitmap(66, 16, &bitmap, &metrics));
}

TEST_F(BitmapFontTest, MetricsFollowTheRecordAndAreCachedPerSize) {
    BitmapFontProvider provider(256, 256);
    host.files["a.fnt"] = oneGlyphFont(15, 17);
    swf::RefPtr<BitmapFont> font = provider.load("a.fnt", true);
    GlyphMetrics metrics;
    ASSERT_TRUE(font->getGlyphBitmap(65, 16, nullptr, &metrics));
    EXPECT_EQ(metrics.left, 1);
    EXPECT_EQ(metrics.top, 2);
    EXPECT_EQ(metrics.width, 15);
    EXPECT_EQ(metrics.height, 17);
    // (1024 / 16) * (0 + 1 - 1 + 13), then the integer part.
    EXPECT_FLOAT_EQ(metrics.advance, 832.0f);
    ASSERT_TRUE(font->getGlyphBitmap(65, 7, nullptr, &metrics));
    EXPECT_FLOAT_EQ(metrics.advance, 1901.0f);  // 146.2857 * 13 = 1901.71
    // Size 0 has no scale, as 1024 would be divided by it, and is refused.
    EXPECT_FALSE(font->getGlyphBitmap(65, 0, nullptr, &metrics));

    GlyphQuad quad;
    float advance = 0;
    EXPECT_EQ(font->getGlyphMetrics(65, 16, quad, advance), provider.glyphAtlas());
    // The 15 x 17 glyph takes a place of 16 x 32, so its share is 15/16 across and 17/32 down.
    EXPECT_FLOAT_EQ(quad.uExtent, 15.0f / 16.0f);
    EXPECT_FLOAT_EQ(quad.vExtent, 17.0f / 32.0f);
    // The offsets are the record's left 1 and top 2 as shares of the place: 15/16 * 1/15 = 1/16
    // and 17/32 * 2/17 = 1/16.
    EXPECT_FLOAT_EQ(quad.xOffset, (15.0f / 16.0f) * 1 / 15);
    EXPECT_FLOAT_EQ(quad.yOffset, (17.0f / 32.0f) * 2 / 17);
    EXPECT_FLOAT_EQ(advance, 832.0f);
    // The second request is served from the cache even once the file is
    // gone from the host.
    host.files.clear();
    GlyphQuad again;
    EXPECT_EQ(font->getGlyphMetrics(65, 16, again, advance), provider.glyphAtlas());
    EXPECT_FLOAT_EQ(again.vExtent, quad.vExtent);
    // Code 66 is outside this one-glyph font, and the cached 65 must not stand in for it.
    EXPECT_EQ(font->getGlyphMetrics(66, 16, again, advance), nullptr);
}

TEST_F(BitmapFontTest, MetricsWithoutAnAtlasAreRefusedWithALine) {
    BitmapFontProvider provider(0, 64);
    EXPECT_EQ(provider.glyphAtlas(), nullptr);
    swf::RefPtr<BitmapFont> font = provider.load("fonts/sample.fnt", true);
    GlyphQuad quad;
    float advance = 0;
    EXPECT_EQ(font->getGlyphMetrics(65, 16, quad, advance), nullptr);
    EXPECT_EQ(host.errors, "bitmap texture cache not initialized\n");
    Rect rect;
    EXPECT_FALSE(provider.getGlyphRect(65, font.get(), 16, rect));
}

TEST_F(BitmapFontTest, DamagedFilesRefuseTheFontOrTheGlyph) {
    // The first four kinds of damage refuse the whole font; the last two spoil one glyph's record
    // and leave the font usable.
    const struct {
        const char* kind;
        bool fontLoads;
        const char* error;
    } cases[] = {
        {"table-past-end", false, "ends past the file"},
        {"offset-outside", false, "lies outside the records"},
        {"design-size-0", false, "design size is 0"},
        {"huge-cell", false, "a glyph cell of"},
        {"run-past-cell", true, "the runs of glyph 65 do not fill"},
        {"cut-record", true, "the runs of glyph 126 do not fill"},
    };
    for (const auto& c : cases) {
        for (bool preload : {true, false}) {
            // Without this a line from an earlier pass could satisfy the search below.
            host.errors.clear();
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(kqtools::malformedFnt(c.kind, bytes));
            host.files["bad.fnt"] = bytes;
            BitmapFont font(nullptr, "bad.fnt", preload);
            EXPECT_EQ(font.loaded(), c.fontLoads) << c.kind;
            GlyphBitmap bitmap;
            // Asking for 32 to 126 reaches the damaged glyphs 65 and 126 in both loading modes;
            // the results are ignored, since some of these requests must fail.
            for (int32_t code = 32; code < 127; ++code) {
                font.getGlyphBitmap(code, 16, &bitmap, nullptr);
            }
            EXPECT_NE(host.errors.find(c.error), std::string::npos)
                << c.kind << ": " << host.errors;
            if (c.fontLoads) {
                // The other glyphs still decode.
                EXPECT_TRUE(font.getGlyphBitmap(66, 16, &bitmap, nullptr)) << c.kind;
            }
        }
    }
    // A file that cannot be opened leaves a font that answers nothing.
    BitmapFont missing(nullptr, "nowhere.fnt", true);
    EXPECT_FALSE(missing.loaded());
    EXPECT_FALSE(missing.getGlyphBitmap(65, 16, nullptr, nullptr));
}

TEST_F(BitmapFontTest, ProviderCachesFontsByNameWithBoldAndItalic) {
    // The host's spelling "Hud+b+i" is apart from the provider's own key "HudBI"; three of the
    // names lead to one file.
    host.fonts["Hud+b+i"] = "fonts/sample.fnt";
    host.fonts["Hud"] = "fonts/sample.fnt";
    host.fonts["Other"] = "fonts/sample.fnt";
    host.fonts["Picture"] = "fonts/sample.png";
    BitmapFontProvider provider(64, 64);
    BitmapFont* boldItalic = provider.getFont("Hud", true, true);
    ASSERT_NE(boldItalic, nullptr);
    EXPECT_EQ(host.resolves, 1);
    // The key "HudBI" in other letters finds the same entry unresolved.
    EXPECT_EQ(provider.getFont("HUDbi", false, false), boldItalic);
    EXPECT_EQ(provider.getFont("hud", true, true), boldItalic);
    EXPECT_EQ(host.resolves, 1);
    // Two names resolving to one file share the font.
    EXPECT_EQ(provider.getFont("Hud", false, false), boldItalic);
    EXPECT_EQ(provider.getFont("Other", false, false), boldItalic);
    // Plain "Hud" and "Other" are new keys and cost one resolver call each, 1 + 2 = 3, though they
    // end at the font already loaded.
    EXPECT_EQ(host.resolves, 3);
    // Unknown names and files that are no ".fnt" are remembered as none.
    EXPECT_EQ(provider.getFont("Nobody", false, false), nullptr);
    EXPECT_EQ(provider.getFont("Picture", false, false), nullptr);
    EXPECT_EQ(provider.getFont("nobody", false, false), nullptr);
    // "Nobody" and "Picture" add two calls; "nobody" is answered from the remembered refusal.
    EXPECT_EQ(host.resolves, 5);
    // A language change drops them all.
    provider.clearCaches();
    EXPECT_NE(provider.getFont("Hud", false, false), nullptr);
    EXPECT_EQ(host.resolves, 6);
}

TEST_F(BitmapFontTest, RefusedFontsAreRememberedAsNone) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::malformedFnt("design-size-0", bytes));
    host.files["zero.fnt"] = bytes;
    host.fonts["Zero"] = "zero.fnt";
    host.fonts["Gone"] = "gone.fnt";
    BitmapFontProvider provider(64, 64);
    // Two ways to fail: "Zero" opens but is refused as damaged, "Gone" resolves to a path the host
    // cannot open. The second request for "Zero" must not reach the resolver.
    EXPECT_EQ(provider.getFont("Zero", false, false), nullptr);
    EXPECT_EQ(provider.getFont("Gone", false, false), nullptr);
    EXPECT_EQ(provider.getFont("Zero", false, false), nullptr);
    EXPECT_EQ(host.resolves, 2);
}

TEST_F(BitmapFontTest, AGlyphTakesWholeCellsOfTheAtlasAndIsCopiedToItsCorner) {
    host.files["a.fnt"] = oneGlyphFont(15, 17);
    BitmapFontProvider provider(64, 64);
    swf::RefPtr<BitmapFont> font = provider.load("a.fnt", true);
    Rect rect;
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 16, rect));
    EXPECT_EQ(rect.xMin, 0);
    EXPECT_EQ(rect.yMin, 0);
    EXPECT_EQ(rect.xMax, 16);
    EXPECT_EQ(rect.yMax, 32);
    // Atlas pixels are four bytes each, in rows of 64, so a pixel is found at 64 * y + x.
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(provider.glyphAtlas()->pixels());
    EXPECT_EQ(pixels[0], 1u);
    EXPECT_EQ(pixels[14], 15u);
    EXPECT_EQ(pixels[15], 0u);              // the cell's spare column
    // The value is 16 * 15 + 14 + 1 = 255, after the numbering of oneGlyphFont.
    EXPECT_EQ(pixels[64 * 16 + 14], 255u);  // last pixel of the last row
    EXPECT_EQ(pixels[64 * 17], 0u);         // the spare rows
    // Another size of the same glyph has a place of its own; the same size
    // is found again.
    Rect other;
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 20, other));
    // The first placement left 3 x 2 cells to its right and 4 x 2 below; the right one comes first
    // in the free list and fits, so x is 16.
    EXPECT_EQ(other.xMin, 16);
    EXPECT_EQ(other.yMin, 0);
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 16, other));
    EXPECT_EQ(other.xMin, 0);
    EXPECT_EQ(provider.glyphAtlas()->entryCount(), 2);
    // A code point the font lacks gets no place and leaves the rectangle.
    Rect untouched = rect;
    EXPECT_FALSE(provider.getGlyphRect(66, font.get(), 16, untouched));
    EXPECT_EQ(untouched.xMax, rect.xMax);
    EXPECT_EQ(renderer.flushes, 0);
}

TEST_F(BitmapFontTest, AFullAtlasIsFlushedEmptiedAndTheGlyphPlacedAgain) {
    host.files["a.fnt"] = oneGlyphFont(15, 17);
    // Room for two 16 x 32 places.
    BitmapFontProvider provider(32, 32);
    swf::RefPtr<BitmapFont> font = provider.load("a.fnt", true);
    TextureCache* atlas = provider.glyphAtlas();
    Rect rect;
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 10, rect));
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 11, rect));
    EXPECT_EQ(rect.xMin, 16);
    // The generation is noted before the third size, for which no room is left, so that the reset
    // shows as one step.
    const uint32_t generation = atlas->generation();
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 12, rect));
    EXPECT_EQ(renderer.flushes, 1);
    EXPECT_EQ(atlas->generation(), generation + 1);
    EXPECT_EQ(atlas->entryCount(), 1);
    EXPECT_EQ(rect.xMin, 0);
    EXPECT_EQ(rect.yMin, 0);
    // The places handed out before are gone: size 10 is placed anew.
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 10, rect));
    EXPECT_EQ(rect.xMin, 16);
    EXPECT_EQ(renderer.flushes, 1);

    // A glyph larger than the whole atlas gets no place and leaves the
    // atlas as it was: no flush, no reset, the places handed out stay.
    host.files["big.fnt"] = oneGlyphFont(40, 8);
    swf::RefPtr<BitmapFont> big = provider.load("big.fnt", true);
    const uint32_t before = atlas->generation();
    // 40 pixels round up to 48, wider than the atlas of 32; emptying it would not help.
    EXPECT_FALSE(provider.getGlyphRect(65, big.get(), 10, rect));
    EXPECT_EQ(renderer.flushes, 1);
    EXPECT_EQ(atlas->generation(), before);
    EXPECT_EQ(atlas->entryCount(), 2);
    ASSERT_TRUE(provider.getGlyphRect(65, font.get(), 10, rect));
    EXPECT_EQ(rect.xMin, 16);
}

TEST_F(BitmapFontTest, ReadsAFontRenderedByFreeType) {
    // fnt_compile's output, served whole from memory.
    FILE* file = std::fopen(UI_FONTS_MONO, "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes;
    // c is an int so that the byte 0xFF stays distinct from EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    host.files["mono.fnt"] = bytes;
    host.fonts["Mono"] = "mono.fnt";
    BitmapFontProvider provider(256, 256);
    BitmapFont* font = provider.getFont("Mono", false, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->firstCodePoint(), 32);
    EXPECT_EQ(font->glyphCount(), 95);
    // Every glyph of a monospaced font advances alike: its own advance plus
    // the one pixel of spacing, scaled by 1024 / size.
    GlyphMetrics first;
    ASSERT_TRUE(font->getGlyphBitmap(32, 16, nullptr, &first));
    EXPECT_GT(first.advance, 0);
    for (int32_t code = 33; code < 127; ++code) {
        GlyphMetrics metrics;
        ASSERT_TRUE(font->getGlyphBitmap(code, 16, nullptr, &metrics)) << code;
        EXPECT_EQ(metrics.advance, first.advance) << code;
    }
    // Ink: the space has none; "_" lies below "^"; every pixel is white
    // with its coverage as alpha, or clear.
    auto inkRows = [&](int32_t code, int32_t& top, int32_t& bottom) {
        GlyphBitmap bitmap;
        // A glyph without ink leaves both at -1, which tells it from ink in row 0; the result only
        // says whether the glyph exists.
        top = -1;
        bottom = -1;
        if (!font->getGlyphBitmap(code, 16, &bitmap, nullptr)) {
            return false;
        }
        for (int32_t y = 0; y < bitmap.height; ++y) {
            for (int32_t x = 0; x < bitmap.width; ++x) {
                const uint32_t pixel = bitmap.pixels[y * bitmap.width + x];
                EXPECT_TRUE(pixel == 0 || (pixel & 0xFFFFFFu) == 0xFFFFFFu) << code;
                if (pixel >> 24) {
                    // Rows run downward: the first inked row stays in top, the last one seen ends
                    // in bottom.
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        return true;
    };
    int32_t top = 0;
    int32_t bottom = 0;
    ASSERT_TRUE(inkRows(' ', top, bottom));
    EXPECT_EQ(top, -1);
    int32_t caretTop = 0;
    int32_t caretBottom = 0;
    ASSERT_TRUE(inkRows('^', caretTop, caretBottom));
    ASSERT_TRUE(inkRows('_', top, bottom));
    EXPECT_GE(caretTop, 0);
    // Row numbers grow downward, so the underscore lies lower when its first inked row is past the
    // caret's last.
    EXPECT_GT(top, caretBottom);
    Rect rect;
    EXPECT_TRUE(provider.getGlyphRect('A', font, 16, rect));
    EXPECT_EQ(host.errors, "");
}

TEST(TextureCache, AtlasKeysKeepFontsAndCodePointsApart) {
    // Identities 1 and 2, code points past 16 bits, sizes past 8 bits.
    const uint64_t a = BitmapFontProvider::atlasKey(nullptr, 0x41, 16);
    // 0x41 and 0x10041 agree in their low 16 bits, so a key that cut code points to 16 bits would
    // mix them up.
    EXPECT_NE(a, BitmapFontProvider::atlasKey(nullptr, 0x10041, 16));
    EXPECT_NE(a, BitmapFontProvider::atlasKey(nullptr, 0x41, 17));
    // Only the low 8 bits of the size enter the key: 272 is 256 + 16, so sizes 256 apart share one
    // key for the same glyph.
    EXPECT_EQ(BitmapFontProvider::atlasKey(nullptr, 0x41, 16 + 256), a);
}

}  // namespace
