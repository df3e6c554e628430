// Fonts, the outline glyph provider with its pages, and static text, read
// from movies written by the project's writers (outlines taken from Debian's
// DejaVu files through FreeType) and drawn into a recording render handler.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "kqtools/font_writer.h"
#include "kqtools/swf_writer.h"
#include "kqtools/test_host.h"
#include "recording_render_handler.h"
#include "ttf_glyphs.h"
#include "ui/display/generic_character.h"
#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/swf_file.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/font_definition.h"
#include "ui/text/glyph_provider.h"
#include "ui/text/static_text.h"

namespace swf {
namespace {

using kqtools::Bytes;

// One DejaVu file plays two parts: its outlines are written into the test movies as embedded
// fonts, and a later test maps the name "Arial" to it to see whether the face changes.
const std::string kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The test host, with names it does not know.
class FontHost : public kqtools::TestHost {
public:
    // The count goes up before the name is checked, so a refused lookup counts as well. A test can
    // then tell an answer from the provider's cache (count unchanged) from a new question to the
    // host.
    bool findFontFile(const FontFileRequest& request, FontFileResult& result) override {
        ++requests;
        if (std::string(request.name) == "Nowhere") {
            return false;
        }
        return kqtools::TestHost::findFontFile(request, result);
    }
    int requests = 0;
};

// Records the bitmaps drawn besides the primitives.
class BitmapRecorder : public test::RecordingRenderHandler {
public:
    // One recorded drawBitmap call. The bitmap is a bare pointer kept for comparing identity, so
    // it must not be followed once its owner may have let it go.
    struct Quad {
        Matrix matrix;
        BitmapInfo* bitmap = nullptr;
        Rect rect;
        Rect uv;
        uint32_t color = 0;
    };
    // The braces fill Quad by position, so the order here has to follow the order of its members.
    // The two Rects are the risk: swapping them would still compile. The call is not passed on to
    // the base class.
    void drawBitmap(const Matrix& m, BitmapInfo* b, const Rect& r, const Rect& uv,
                    uint32_t color) override {
        quads.push_back({m, b, r, uv, color});
    }
    std::vector<Quad> quads;
};

// The order of chars fixes the glyph indices the tests use later: U"VA" gives 'V' index 0 and 'A'
// index 1. The check is an EXPECT because gtest's fatal asserts cannot be used in a function that
// returns a value, so after a failure the tests go on with whatever was filled in.
kqtools::SwfFontBits dejaVu(const std::u32string& chars, bool twentieths) {
    kqtools::SwfFontBits font;
    std::string error;
    EXPECT_TRUE(kqtools::ttfGlyphs(kBold, chars, twentieths, font, error)) << error;
    font.name = "DejaVu Sans";
    font.bold = true;
    return font;
}

class FontText : public ::testing::Test {
protected:
    // The loaders are global, so the table is emptied before it is filled, and nothing registered
    // by an earlier test takes part. The provider gets a single page of 256 x 256; tests that need
    // another page size shut it down and start it again themselves.
    void SetUp() override {
        setHostInterface(&host);
        clearTagLoaders();
        installDisplayTagLoaders();
        installTextTagLoaders();
        registerTagLoaders();
        const GlyphProvider::PageSize page{256, 256};
        initGlyphProvider(&page, 1, 1.0f);
        context = new PlayerContext(nullptr);
    }
    // The render handlers are locals of the test bodies and are gone by the time this runs, so the
    // global pointer is dropped first. The context releases its script objects before its
    // reference goes, and the host is withdrawn last, after the provider that asks it for files.
    void TearDown() override {
        setRenderHandler(nullptr);
        context->releaseScriptObjects();
        context.reset();
        shutdownGlyphProvider();
        clearTagLoaders();
        setHostInterface(nullptr);
    }
    // Completes the given tags with a ShowFrame (code 1) and an End (code 0), so callers write
    // just their definitions; an empty Bytes gives a movie of one frame with no characters. The
    // buffer stays in scope until read has returned.
    RefPtr<MovieDefImpl> load(const Bytes& tags) {
        kqtools::SwfMovieHeader header;
        Bytes all = tags;
        kqtools::writeTag(all, 1, Bytes());
        kqtools::writeTag(all, 0, Bytes());
        const Bytes bytes = kqtools::writeMovie(header, all);
        RefPtr<MovieDefImpl> movie(new MovieDefImpl(nullptr, nullptr, false, false, "t.swf"));
        movie->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return movie;
    }
    // Null stands both for an unknown id and for a character of another type, which is why callers
    // assert on it. The pointer holds no reference, so the caller's RefPtr to the movie must
    // outlive it.
    FontDefinition* font(MovieDefImpl* movie, int32_t id) {
        return dynamic_cast<FontDefinition*>(movie->getFont(id));
    }
    // Looks for a part of a line, not a whole one. gtest builds a new fixture for each test, so
    // lines logged by other tests cannot satisfy the search.
    bool logged(const std::string& text) const {
        for (const std::string& line : host.lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before the context, so it is destroyed after it. Being a plain member, it starts
    // each test with a request count of 0.
    FontHost host;
    RefPtr<PlayerContext> context;
};

// Both font tags are written with layout data and a kerning pair, so the zero counts below show
// that this data was dropped after reading and not that it was absent.
TEST_F(FontText, WholeFontTagsKeepOnlyNameStyleAndCodes) {
    for (int code : {48, 75}) {
        // Code 75 is DefineFont3, whose outlines are in twentieths of the units DefineFont2 uses.
        // The writer has to be told, or the shapes would not match the tag they are written into.
        kqtools::SwfFontBits bits = dejaVu(U"VA", code == 75);
        bits.hasLayout = true;
        bits.italic = true;
        bits.kerning = {{'V', 'A', -80}};
        Bytes tags;
        kqtools::writeTag(tags, code, kqtools::writeDefineFont2Body(code, 3, bits), true);
        RefPtr<MovieDefImpl> movie = load(tags);
        FontDefinition* f = font(movie.get(), 3);
        ASSERT_NE(f, nullptr) << code;
        EXPECT_EQ(f->glyphCount(), 0);
        EXPECT_EQ(f->codeCount(), 0);
        EXPECT_EQ(f->advanceCount(), 0);
        EXPECT_EQ(f->kerningCount(), 0);
        EXPECT_EQ(f->ascent(), 0.0f);
        EXPECT_STREQ(f->name.c_str(), "DejaVu Sans");
        EXPECT_EQ(f->bold, 1);
        EXPECT_EQ(f->italic, 1);
        EXPECT_EQ(f->twentieths(), code == 75);
        // Static text finds its characters again through the kept codes.
        EXPECT_EQ(f->codeForGlyphIndex(0), 'V');
        EXPECT_EQ(f->codeForGlyphIndex(1), 'A');
        // Two codes were kept, at 0 and 1, so index 2 is the first one past the end and has to
        // give -1 instead of reading beyond the table.
        EXPECT_EQ(f->codeForGlyphIndex(2), -1);
    }
}

// With shift 0 the glyph table ends where the code table begins, and the font is reduced as in the
// test above. With shift -1 the two disagree, and the expected result turns round: shapes present,
// codes missing.
TEST_F(FontText, GlyphTableThatMissesItsCodeTableKeepsTheShapes) {
    for (int shift : {0, -1}) {
        kqtools::SwfFontBits bits = dejaVu(U"VE", false);
        bits.codeTableShift = shift;
        // The misaligned round also turns wideOffsets on, so the two rounds between them read both
        // settings of it.
        bits.wideOffsets = shift != 0;
        Bytes tags;
        kqtools::writeTag(tags, 48, kqtools::writeDefineFont2Body(48, 4, bits), true);
        RefPtr<MovieDefImpl> movie = load(tags);
        FontDefinition* f = font(movie.get(), 4);
        ASSERT_NE(f, nullptr);
        if (shift == 0) {
            EXPECT_EQ(f->glyphCount(), 0);
            EXPECT_EQ(f->codeForGlyphIndex(1), 'E');
        } else {
            // One byte short: the shapes stay, no code table is read.
            EXPECT_EQ(f->glyphCount(), 2);
            EXPECT_NE(f->getGlyphShape(0), nullptr);
            EXPECT_NE(f->getGlyphShape(1), nullptr);
            // Two shapes are held, so an index equal to the count must give null.
            EXPECT_EQ(f->getGlyphShape(2), nullptr);
            EXPECT_EQ(f->codeForGlyphIndex(0), -1);
        }
    }
}

TEST_F(FontText, InfoNameAndZonesAmendAFontReadEarlier) {
    kqtools::SwfFontBits bits = dejaVu(U"V", false);
    Bytes tags;
    kqtools::writeTag(tags, 48, kqtools::writeDefineFont2Body(48, 5, bits), true);
    // Bold is not set here while the embedded font is bold. The expected bold of 0 further down
    // therefore shows that the info tag replaces the style and does not add to it.
    kqtools::SwfFontBits info;
    info.name = "Arial";
    info.italic = true;
    info.language = 1;
    info.codes = {'Q'};
    kqtools::writeTag(tags, 62, kqtools::writeDefineFontInfoBody(62, 5, info));
    // The 2 in this body is the value csmTableHint must hold afterwards. The zone record itself is
    // not kept, as the count of 0 shows.
    kqtools::writeTag(tags, 73,
                      kqtools::writeDefineFontAlignZonesBody(5, 2, {{{0x3C00, 0x3C00}, 3}}));
    // Ids 99 and 77 belong to nothing in the movie. Tags that point at them must be logged and
    // passed over, and the load must still deliver font 5.
    kqtools::writeTag(tags, 13, kqtools::writeDefineFontInfoBody(13, 99, info));
    kqtools::writeTag(tags, 73, kqtools::writeDefineFontAlignZonesBody(99, 1, {}));
    kqtools::writeTag(tags, 74, kqtools::writeCsmTextSettingsBody(77, 1, 2, 0.5f, 1.5f));
    RefPtr<MovieDefImpl> movie = load(tags);
    FontDefinition* f = font(movie.get(), 5);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name.c_str(), "Arial");
    EXPECT_EQ(f->italic, 1);
    EXPECT_EQ(f->bold, 0);
    // After the release no code of the info tag is read.
    EXPECT_EQ(f->codeCount(), 0);
    EXPECT_EQ(f->csmTableHint, 2);
    EXPECT_EQ(f->alignZoneCount(), 0);
    EXPECT_TRUE(logged("define_font_info_loader: can't find font w/ id 99"));
    EXPECT_TRUE(logged("define_font_alignzones: can't find font w/ id 99"));
    // Id 77 occurs just in the text settings tag, yet the line is logged with the prefix of the
    // alignment zones. Anyone who changes that prefix has to change this string too.
    EXPECT_TRUE(logged("define_font_alignzones: can't find font w/ id 77"));

    // DefineFontName: bold and italic go, the face is found by name alone.
    f->bold = 1;
    Bytes named;
    kqtools::writeTag(named, 48, kqtools::writeDefineFont2Body(48, 6, bits), true);
    kqtools::writeTag(named, 88, kqtools::writeDefineFontNameBody(6, "Times New Roman", "(c)"));
    RefPtr<MovieDefImpl> second = load(named);
    FontDefinition* renamed = font(second.get(), 6);
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(renamed->name.c_str(), "Times New Roman");
    EXPECT_EQ(renamed->bold, 0);
    EXPECT_EQ(renamed->italic, 0);
    // Loading a font does not look up a face. That waits for resolveGlyphSource, so a name amended
    // by a later tag is the one that gets looked up.
    EXPECT_EQ(renamed->face(), nullptr);
    renamed->resolveGlyphSource();
    ASSERT_NE(renamed->face(), nullptr);
    // The path is that of the regular file, although the embedded font was bold, because the name
    // tag cleared both style flags before the lookup.
    EXPECT_EQ(renamed->face()->path(), kqtools::TestHost::dejaVuPath(false, false).c_str());
}

// Covers both outcomes of the lookup: a name the host maps to a file, and "Nowhere", which
// FontHost refuses.
TEST_F(FontText, UnitsPerEmAndLineHeightFollowTheSource) {
    FontDefinition known(nullptr);
    known.name = "Arial";
    // Nothing has called resolveGlyphSource here, so getUnitsPerEm has to find the face by itself.
    // The use of known.face() two lines down depends on that.
    EXPECT_EQ(known.getUnitsPerEm(), 2048.0f);
    EXPECT_GT(known.getLineHeightUnits(), 2048.0f);
    EXPECT_EQ(known.glyphIndexForCode('A'), known.face()->glyphIndexForCode('A'));
    FontDefinition unknown(nullptr);
    unknown.name = "Nowhere";
    // With no face the em falls back to 1 and not 0, so a division by it stays defined.
    EXPECT_EQ(unknown.getUnitsPerEm(), 1.0f);
    EXPECT_EQ(unknown.getLineHeightUnits(), 0.0f);
    FontGlyph glyph;
    EXPECT_FALSE(unknown.getGlyph('A', 20, 0, glyph));
    // Without a face to ask, the character code is handed back as the index: 'A' gives 65.
    EXPECT_EQ(unknown.glyphIndexForCode('A'), 'A');
}

TEST_F(FontText, FacesAreCachedByStyledNameAndSharedByPath) {
    GlyphProvider* provider = glyphProvider();
    FontFace* arialBold = provider->findFace("Arial", true, false);
    EXPECT_TRUE(provider->hasCachedKey("ArialB"));
    FontFace* arialBoldItalic = provider->findFace("Arial", true, true);
    EXPECT_TRUE(provider->hasCachedKey("ArialBI"));
    ASSERT_NE(arialBold, nullptr);
    EXPECT_NE(arialBold, arialBoldItalic);
    // Two names for one file: one face.
    EXPECT_EQ(provider->findFace("Times New Roman", true, false), arialBold);
    // An unknown name is reported once and then answered from the cache.
    EXPECT_EQ(provider->findFace("Nowhere", false, false), nullptr);
    // Taken after the first refusal and not before it, so the equality below shows that the second
    // question did not reach the host.
    const int requests = host.requests;
    EXPECT_EQ(provider->findFace("Nowhere", false, false), nullptr);
    EXPECT_EQ(host.requests, requests);
    int messages = 0;
    for (const std::string& line : host.lines) {
        // The comparison gives 0 or 1, so the sum is the number of matching lines. It must be 1
        // after two failed lookups.
        messages += line.find("can't find font file 'Nowhere'") != std::string::npos;
    }
    EXPECT_EQ(messages, 1);
    // A file that does not open is reported and not remembered.
    host.mapFont("Broken", "/nonexistent/font.ttf");
    EXPECT_EQ(provider->findFace("Broken", false, false), nullptr);
    EXPECT_TRUE(logged("some error opening font '/nonexistent/font.ttf'"));
    EXPECT_FALSE(provider->hasCachedKey("Broken"));
    // The Arabic name reaches Amiri.
    FontFace* arabic = provider->findFace("Arabic", false, false);
    ASSERT_NE(arabic, nullptr);
    // U+0628 is the Arabic letter beh. FreeType uses index 0 for a character the face lacks, so
    // any other index means the face really has it.
    EXPECT_NE(arabic->glyphIndexForCode(0x0628), 0);
}

// A font keeps the face its name was first mapped to, through a flush of the
// text caches too; once it forgets it, the next glyph asks the host again and
// gets the file the name maps to now (a language change maps names anew).
TEST_F(FontText, AForgottenGlyphSourceIsMappedAgain) {
    FontDefinition font(nullptr);
    font.name = "Arial";
    font.resolveGlyphSource();
    ASSERT_NE(font.face(), nullptr);
    // A copy of the text, so the later comparisons do not depend on the first face staying alive.
    const std::string before = font.face()->path().c_str();
    host.mapFont("Arial", kBold);
    glyphProvider()->flushTextCaches();
    font.resolveGlyphSource();
    ASSERT_NE(font.face(), nullptr);
    EXPECT_EQ(font.face()->path().c_str(), before);
    const int requests = host.requests;
    font.forgetGlyphSource();
    EXPECT_EQ(font.face(), nullptr);
    font.resolveGlyphSource();
    ASSERT_NE(font.face(), nullptr);
    EXPECT_EQ(font.face()->path().c_str(), kBold);
    // Exactly one more request: the first glyph source was forgotten, and the new answer is looked
    // up once.
    EXPECT_EQ(host.requests, requests + 1);
    // Guards the test itself. If "Arial" had led to the bold file from the start, the checks above
    // would pass without any new mapping.
    EXPECT_NE(before, kBold);
}

TEST_F(FontText, GlyphPlacementAndSpaces) {
    GlyphProvider* provider = glyphProvider();
    FontFace* face = provider->findFace("Arial", false, false);
    ASSERT_NE(face, nullptr);
    GlyphPlacement space;
    float spaceAdvance = 0;
    // A space has no ink but still returns the page's bitmap with zero extents and a positive
    // advance. The pen can then move on without the caller treating a blank as a failure.
    EXPECT_EQ(provider->getGlyph(face->glyphIndexForCode(' '), face, 20, 0, space, spaceAdvance),
              provider->pageBitmap(0));
    EXPECT_EQ(space.xOffset, 0.0f);
    EXPECT_EQ(space.uExtent, 0.0f);
    EXPECT_EQ(space.vExtent, 0.0f);
    EXPECT_GT(spaceAdvance, 0.0f);
    // Every glyph's extents are its ink plus two pixels over its 16-pixel
    // rounded block, so the extents lie in (0, 1].
    GlyphPlacement m;
    float advance = 0;
    provider->getGlyph(face->glyphIndexForCode('m'), face, 20, 0, m, advance);
    EXPECT_GT(m.uExtent, 0.0f);
    EXPECT_LE(m.uExtent, 1.0f);
    EXPECT_GT(m.vExtent, 0.0f);
    EXPECT_LE(m.vExtent, 1.0f);
    // The advance is in 1024ths of the em: 'm' of DejaVu Sans is 0.974 em.
    EXPECT_NEAR(advance, 0.974f * 1024.0f, 30.0f);
}

TEST_F(FontText, StrengthScalesCoverageWithinAByte) {
    // 100 x 3 is 300 and stops at 255, where a byte that wrapped round would hold 44. Strength 0
    // acts like 1: 50 stays 50 and is not wiped out.
    const struct {
        uint8_t coverage, strength, expected;
    } cases[] = {{100, 3, 255}, {50, 3, 150}, {50, 1, 50}, {50, 0, 50}, {255, 2, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(strengthenCoverage(c.coverage, c.strength), c.expected)
            << int(c.coverage) << " x " << int(c.strength);
    }
}

TEST_F(FontText, PageKeysHoldTheWholeSizeAndTheFace) {
    GlyphProvider* provider = glyphProvider();
    FontFace* regular = provider->findFace("Arial", false, false);
    FontFace* bold = provider->findFace("Arial", true, false);
    const int32_t index = regular->glyphIndexForCode('i');
    const GlyphStyle plain;
    // 276 and 20 share their low eight bits; two faces may share an index.
    EXPECT_FALSE(GlyphProvider::pageKey(regular, index, 20, plain) ==
                 GlyphProvider::pageKey(regular, index, 276, plain));
    EXPECT_FALSE(GlyphProvider::pageKey(regular, index, 20, plain) ==
                 GlyphProvider::pageKey(bold, index, 20, plain));
    // The rectangles start at -1 because getGlyphRect leaves them alone when it places nothing. A
    // corner of 0 or more therefore means that the glyph is on the page.
    Rect a{-1, -1, -1, -1};
    Rect b{-1, -1, -1, -1};
    provider->getGlyphRect(0, index, regular, 20, plain, a);
    provider->getGlyphRect(0, index, bold, 20, plain, b);
    EXPECT_GE(a.xMin, 0.0f);
    EXPECT_GE(b.xMin, 0.0f);
    // Two blocks may share a column or a row but not both. Equal corners would mean that one face
    // was handed the other's picture.
    EXPECT_FALSE(a.xMin == b.xMin && a.yMin == b.yMin);
}

TEST_F(FontText, BlurredGlyphsGetPaddedBlocksWithSpreadInk) {
    GlyphProvider* provider = glyphProvider();
    FontFace* face = provider->findFace("Arial", true, false);
    const int32_t index = face->glyphIndexForCode('I');
    GlyphStyle blurred;
    blurred.blurX = 4;
    blurred.blurY = 4;
    Rect plain{-1, -1, -1, -1};
    Rect soft{-1, -1, -1, -1};
    provider->getGlyphRect(0, index, face, 20, GlyphStyle(), plain);
    provider->getGlyphRect(0, index, face, 20, blurred, soft);
    ASSERT_GE(soft.xMin, 0.0f);
    EXPECT_GT(soft.xMax - soft.xMin, plain.xMax - plain.xMin);
    // The bar of the 'I' is sharp in the plain block and spread in the
    // blurred one: more columns carry some coverage, none at full strength.
    TextureCache* cache = provider->page(0);
    // Reads the page's pixels row by row, at y * width + x, with the right and bottom edges
    // excluded. A column counts once however many of its rows have ink, and brightest starts again
    // from 0 on every call.
    auto inkedColumns = [&](const Rect& r, int* brightest) {
        int columns = 0;
        *brightest = 0;
        for (int x = int(r.xMin); x < int(r.xMax); ++x) {
            bool inked = false;
            for (int y = int(r.yMin); y < int(r.yMax); ++y) {
                const int v = cache->pixels()[y * cache->width() + x];
                inked = inked || v > 0;
                *brightest = std::max(*brightest, v);
            }
            columns += inked;
        }
        return columns;
    };
    int plainPeak = 0;
    int softPeak = 0;
    const int plainColumns = inkedColumns(plain, &plainPeak);
    const int softColumns = inkedColumns(soft, &softPeak);
    EXPECT_GT(softColumns, plainColumns);
    EXPECT_EQ(plainPeak, 255);
    EXPECT_GT(softPeak, 0);
    EXPECT_LT(softPeak, 255);
}

TEST_F(FontText, FullPageFlushesEvictsTheOldestThenClears) {
    // SetUp's page is too roomy for this test. On 32 x 32 the fifth small glyph already has to
    // push another out.
    shutdownGlyphProvider();
    const GlyphProvider::PageSize page{32, 32};
    initGlyphProvider(&page, 1, 1.0f);
    BitmapRecorder handler;
    setRenderHandler(&handler);
    GlyphProvider* provider = glyphProvider();
    FontFace* face = provider->findFace("Arial", false, false);
    TextureCache* cache = provider->page(0);
    const GlyphStyle plain;
    // Four 16 x 16 blocks fill the page.
    const char32_t small[] = {'a', 'c', 'e', 'o', 's'};
    std::vector<int32_t> indices;
    for (char32_t c : small) {
        indices.push_back(face->glyphIndexForCode(c));
    }
    for (int i = 0; i < 4; ++i) {
        Rect r{-1, -1, -1, -1};
        provider->getGlyphRect(0, indices[i], face, 9, plain, r);
        // Blocks are the ink plus two pixels, rounded up to 16. At size 9 these letters fit in one
        // step, so four of them fill the page exactly.
        EXPECT_EQ(r.xMax - r.xMin, 16.0f) << i;
    }
    EXPECT_EQ(handler.flushes, 0);
    Rect fifth{-1, -1, -1, -1};
    provider->getGlyphRect(0, indices[4], face, 9, plain, fifth);
    // Drawing that is still queued may refer to the block about to be overwritten, so it has to go
    // out first. The four glyphs that found free room needed no flush.
    EXPECT_EQ(handler.flushes, 1);
    EXPECT_GE(fifth.xMin, 0.0f);
    EXPECT_EQ(cache->find(GlyphProvider::pageKey(face, indices[0], 9, plain)), nullptr);
    EXPECT_NE(cache->find(GlyphProvider::pageKey(face, indices[1], 9, plain)), nullptr);
    // A glyph larger than any block: the page is cleared for it.
    Rect large{-1, -1, -1, -1};
    provider->getGlyphRect(0, face->glyphIndexForCode('W'), face, 24, plain, large);
    EXPECT_EQ(handler.flushes, 2);
    // Ink wider than 14 pixels passes 16 once the two are added and rounds up to 32. That is the
    // full width of this page, so no small glyph can stay beside it.
    EXPECT_EQ(large.xMax - large.xMin, 32.0f);
    EXPECT_EQ(cache->find(GlyphProvider::pageKey(face, indices[1], 9, plain)), nullptr);
    // Far too large for the page: the rectangle stays as the caller set it,
    // and the page is left as it was (no flush, the glyph placed before it
    // stays).
    Rect huge{-1, -1, -1, -1};
    provider->getGlyphRect(0, face->glyphIndexForCode('W'), face, 200, plain, huge);
    EXPECT_EQ(huge.xMin, -1.0f);
    EXPECT_EQ(handler.flushes, 2);
    EXPECT_NE(cache->find(GlyphProvider::pageKey(face, face->glyphIndexForCode('W'), 24, plain)),
              nullptr);
}

// A glyph too large for the page is drawn out by FreeType once: the page
// remembers the refusal by the glyph's key, through resets, and the next
// requests leave FreeType's glyph slot as the last glyph drawn left it.
// Another size, face or style of the same glyph is a glyph of its own.
TEST_F(FontText, AGlyphNoPageHoldsIsRefusedOnceByItsKey) {
    shutdownGlyphProvider();
    const GlyphProvider::PageSize page{32, 32};
    // The page is small enough to refuse a glyph of moderate size, and it still holds a plain 'W'
    // at size 24. The blurred case at that same size is thus refused for its blur alone.
    initGlyphProvider(&page, 1, 1.0f);
    BitmapRecorder handler;
    setRenderHandler(&handler);
    GlyphProvider* provider = glyphProvider();
    FontFace* face = provider->findFace("Arial", false, false);
    FontFace* bold = provider->findFace("Arial", true, false);
    TextureCache* cache = provider->page(0);
    const int32_t w = face->glyphIndexForCode('W');
    const int32_t a = face->glyphIndexForCode('a');
    GlyphStyle blurred;
    blurred.blurX = 8;
    blurred.blurY = 8;
    const struct {
        const char* what;
        FontFace* face;
        int32_t size;
        GlyphStyle style;
    } cases[] = {
        {"a large size", face, 200, GlyphStyle()},
        {"another large size", face, 120, GlyphStyle()},
        {"the bold face", bold, 200, GlyphStyle()},
        {"a blur wider than the page", face, 24, blurred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureCache::Key key = GlyphProvider::pageKey(c.face, w, c.size, c.style);
        // Checked before the first request: each case must have a key of its own, or the refusal
        // of an earlier case would already answer for it.
        ASSERT_FALSE(cache->refused(key));
        Rect huge{-1, -1, -1, -1};
        provider->getGlyphRect(0, w, c.face, c.size, c.style, huge);
        EXPECT_EQ(huge.xMin, -1.0f);
        EXPECT_TRUE(cache->refused(key));
        // Empties the page so the small glyph below finds room, and shows that refusals are not
        // forgotten along with the blocks.
        cache->reset();
        for (int draw = 0; draw < 3; ++draw) {
            Rect small{-1, -1, -1, -1};
            provider->getGlyphRect(0, a, c.face, 9, GlyphStyle(), small);
            EXPECT_GE(small.xMin, 0.0f);
            const int64_t stamp = cache->stampCounter();
            // FreeType keeps the last glyph loaded for a face in its slot. The 'a' has just been
            // drawn, so if the 'W' were loaded again this index would change to that of the 'W'.
            const uint32_t slot = c.face->face()->glyph->glyph_index;
            provider->getGlyphRect(0, w, c.face, c.size, c.style, huge);
            EXPECT_EQ(huge.xMin, -1.0f);
            EXPECT_EQ(c.face->face()->glyph->glyph_index, slot) << "drawn again";
            // A refused request must not count as a use of the page either, so the counter stays
            // where the 'a' left it.
            EXPECT_EQ(cache->stampCounter(), stamp);
        }
    }
    EXPECT_EQ(handler.flushes, 0);
    // The same glyph at a size the page holds is drawn.
    EXPECT_FALSE(cache->refused(GlyphProvider::pageKey(face, w, 24, GlyphStyle())));
    Rect fits{-1, -1, -1, -1};
    provider->getGlyphRect(0, w, face, 24, GlyphStyle(), fits);
    EXPECT_GE(fits.xMin, 0.0f);

    // On a large page a glyph past 512 pixels is refused as well, though the
    // page could hold it alone: a text of a few would empty the page at
    // every draw.
    const int32_t flushes = handler.flushes;
    shutdownGlyphProvider();
    const GlyphProvider::PageSize large{2048, 2048};
    initGlyphProvider(&large, 1, 1.0f);
    // The old provider is gone, and provider, face and cache all came from it, so all three are
    // fetched again before use.
    provider = glyphProvider();
    face = provider->findFace("Arial", false, false);
    cache = provider->page(0);
    const struct {
        int32_t size;
        bool placed;
    } sizes[] = {{300, true}, {700, false}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        Rect r{-1, -1, -1, -1};
        provider->getGlyphRect(0, w, face, c.size, GlyphStyle(), r);
        EXPECT_EQ(r.xMin >= 0.0f, c.placed);
        // The two answers have to agree: a placed glyph is not marked as refused, and a refused
        // one leaves the rectangle at -1. Size 700 would fit on 2048 pixels, so it is the limit of
        // 512 that turns it away.
        EXPECT_EQ(cache->refused(GlyphProvider::pageKey(face, w, c.size, GlyphStyle())), !c.placed);
    }
    EXPECT_EQ(handler.flushes, flushes);
}

TEST_F(FontText, WithoutPagesEachGlyphHasItsOwnBitmap) {
    shutdownGlyphProvider();
    // No pages at all is a valid setup. getGlyph must then return a bitmap for the glyph alone,
    // with extents in the same range as on a page.
    initGlyphProvider(nullptr, 0, 1.0f);
    GlyphProvider* provider = glyphProvider();
    FontFace* face = provider->findFace("Arial", false, false);
    GlyphPlacement p;
    float advance = 0;
    BitmapInfo* bitmap = provider->getGlyph(face->glyphIndexForCode('H'), face, 20, 0, p, advance);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_GT(p.uExtent, 0.0f);
    EXPECT_LE(p.uExtent, 1.0f);
    BitmapInfo* again = provider->getGlyph(face->glyphIndexForCode('H'), face, 20, 0, p, advance);
    // The same pointer twice shows that the bitmap is kept per glyph and not made anew at every
    // request.
    EXPECT_EQ(bitmap, again);
}

// ---- static text ----------------------------------------------------------------------

Bytes textTags(int textCode, const std::vector<kqtools::SwfTextRecordBits>& records) {
    Bytes tags;
    kqtools::SwfFontBits bits = dejaVu(U"VELD2", false);
    bits.hasLayout = true;
    kqtools::writeTag(tags, 48, kqtools::writeDefineFont2Body(48, 1, bits), true);
    kqtools::SwfRectBits bounds;
    bounds.xMax = 2000;
    bounds.yMax = 400;
    kqtools::writeTag(
        tags, textCode,
        kqtools::writeDefineTextBody(textCode, 2, bounds, kqtools::SwfMatrixBits(), records), true);
    return tags;
}

TEST_F(FontText, TextColoursTakeThreeOrFourBytes) {
    kqtools::SwfTextRecordBits first;
    first.hasFont = true;
    first.fontId = 1;
    first.height = 400;
    first.hasColor = true;
    first.rgba[0] = 10;
    first.rgba[1] = 20;
    first.rgba[2] = 30;
    first.rgba[3] = 40;
    first.hasX = true;
    first.x = 100;
    first.glyphs = {{0, 200}, {1, 220}};
    // Colour only (flags 0x84): font and height stay, the pen continues.
    kqtools::SwfTextRecordBits second;
    second.hasColor = true;
    second.rgba[0] = 200;
    second.glyphs = {{2, 180}};
    // Code 11 is DefineText, with colours of three bytes, and 33 is DefineText2, with four.
    // Reading the wrong number would shift every field after the colour, so the later checks on
    // position and glyphs guard this as well.
    for (int code : {11, 33}) {
        RefPtr<MovieDefImpl> movie = load(textTags(code, {first, second}));
        auto* text = dynamic_cast<StaticTextDefinition*>(movie->getDefinition(2));
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->records.size(), 2);
        const TextRecord& a = text->records[0];
        EXPECT_EQ(a.color.r, 10);
        // The alpha of 40 set above has no place in the three-byte form, so the reader must supply
        // 255 itself.
        EXPECT_EQ(a.color.a, code == 11 ? 255 : 40);
        EXPECT_EQ(a.fontId, 1);
        EXPECT_EQ(a.height, 400.0f);
        EXPECT_TRUE(a.hasX);
        EXPECT_EQ(a.x, 100.0f);
        ASSERT_EQ(a.glyphs.size(), 2);
        EXPECT_EQ(a.glyphs[1].glyphIndex, 1);
        EXPECT_EQ(a.glyphs[1].advance, 220.0f);
        const TextRecord& b = text->records[1];
        EXPECT_EQ(b.color.r, 200);
        EXPECT_EQ(b.fontId, 1);
        EXPECT_EQ(b.height, 400.0f);
        EXPECT_FALSE(b.hasX);
        EXPECT_FALSE(b.hasY);
        ASSERT_EQ(b.glyphs.size(), 1);
        EXPECT_EQ(b.glyphs[0].glyphIndex, 2);
        // Units differ within one definition: x, height and advances stay in twips, as 100, 400
        // and 220 above show, while the bounds are turned into pixels, 2000 / 20 = 100.
        EXPECT_EQ(text->bounds.xMax, 100.0f);
    }
}

TEST_F(FontText, StaticTextDrawsDeviceGlyphsFromThePage) {
    kqtools::SwfTextRecordBits run;
    run.hasFont = true;
    run.fontId = 1;
    run.height = 400;
    run.hasColor = true;
    run.hasY = true;
    run.y = 320;
    // The advances add up to 260 + 240 + 220 + 280 + 250 = 1250 twips, which is where the second
    // record, having no x of its own, must begin.
    run.glyphs = {{0, 260}, {1, 240}, {2, 220}, {3, 280}, {4, 250}};
    kqtools::SwfTextRecordBits second;
    second.hasColor = true;
    // Takes green away, so white becomes magenta and the last quad can be told from the first five
    // by its colour.
    second.rgba[1] = 0;
    second.glyphs = {{0, 260}};
    RefPtr<MovieDefImpl> movie = load(textTags(33, {run, second}));
    CharacterDefinition* definition = movie->getDefinition(2);
    ASSERT_NE(definition, nullptr);
    BitmapRecorder handler;
    setRenderHandler(&handler);
    RefPtr<GenericCharacter> c(createGenericCharacter(context.get(), definition, nullptr, 1));
    Matrix m;
    m.m02 = 10;
    m.m12 = 20;
    c->setMatrix(m);
    RenderDisplayHooks hooks;
    // The replay calls back through this hook to draw the character. It is a global setting, so it
    // is cleared again once the replay is done.
    hooks.displayCharacter = [](Character* character) { character->display(); };
    setRenderDisplayHooks(hooks);
    // Deferred: nothing is drawn until the list replays.
    definition->display(c.get());
    EXPECT_TRUE(handler.quads.empty());
    handler.flushAll();
    setRenderDisplayHooks(RenderDisplayHooks());
    // Five glyphs from the first record and one from the second. This is an ASSERT because
    // quads[5] is read below.
    ASSERT_EQ(handler.quads.size(), 6u);
    BitmapInfo* page = glyphProvider()->pageBitmap(0);
    float lastX = -1;
    for (size_t i = 0; i < handler.quads.size(); ++i) {
        const BitmapRecorder::Quad& q = handler.quads[i];
        EXPECT_EQ(q.bitmap, page);
        EXPECT_LT(q.rect.xMin, q.rect.xMax);
        EXPECT_LT(q.rect.yMin, q.rect.yMax);
        EXPECT_GE(q.uv.xMin, 0.0f);
        EXPECT_LE(q.uv.xMax, 1.0f);
        EXPECT_LT(q.uv.xMin, q.uv.xMax);
        // 20-pixel text: a 1024-unit em scaled to 20 pixels.
        EXPECT_NEAR(q.matrix.m00, 20.0f / 1024.0f, 1e-5f);
        EXPECT_GT(q.matrix.m02, lastX) << i;
        lastX = q.matrix.m02;
        // The character's offset of 20 pixels plus the baseline at 320 twips, which is 16 pixels.
        // The colour-only record has no y and stays on the same line.
        EXPECT_NEAR(q.matrix.m12, 20.0f + 16.0f, 1.0f);
    }
    // The pen runs on into the colour-only record: 1250 twips later.
    EXPECT_NEAR(handler.quads[5].matrix.m02 - handler.quads[0].matrix.m02, 1250.0f / 20.0f, 1.0f);
    EXPECT_EQ(handler.quads[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(handler.quads[5].color, 0xFFFF00FFu);
    // The page holds ink.
    TextureCache* cache = glyphProvider()->page(0);
    int64_t ink = 0;
    for (int64_t i = 0; i < int64_t{cache->width()} * cache->height(); ++i) {
        ink += cache->pixels()[i];
    }
    EXPECT_GT(ink, 0);

    c->visible = 0;
    handler.quads.clear();
    // Replaying is switched on so that display would draw at once. Otherwise the empty list would
    // merely show that drawing was deferred, not that a hidden character is skipped.
    handler.replaying = true;
    definition->display(c.get());
    handler.replaying = false;
    EXPECT_TRUE(handler.quads.empty());
}

TEST_F(FontText, RecordsMirrorSkipBlanksAndReportMissingFonts) {
    BitmapRecorder handler;
    // Snapping would round the positions, and the test compares them exactly.
    handler.snapToPixels = false;
    setRenderHandler(&handler);
    RefPtr<StaticTextDefinition> definition(new StaticTextDefinition(context.get()));
    RefPtr<GenericCharacter> c(createGenericCharacter(context.get(), definition.get(), nullptr, 1));
    // A movie without definitions, so font 42 cannot be found and every visible character falls
    // back to a drawn box.
    RefPtr<MovieDefImpl> movie = load(Bytes());
    const struct {
        bool leftToRight;
        std::vector<uint16_t> codes;
        std::vector<float> boxesAt;
    } cases[] = {
        {false, {65}, {90}},
        {true, {65}, {0}},
        {true, {65, 32, 10, 65}, {0, 30}},
        {false, {65, 32, 65}, {90, 70}},
    };
    // With a field 100 wide and advances of 10, text from right to left starts at 100 - 10 = 90.
    // Blanks draw no box but still move the pen: 65, 32, 10, 65 puts boxes at 0 and 30, and 65,
    // 32, 65 from the right puts them at 90 and 70.
    for (const auto& row : cases) {
        SwfArray<TextRecord> records;
        records.resize(1);
        TextRecord& r = records[0];
        r.fontId = 42;
        r.leftToRight = row.leftToRight;
        for (uint16_t code : row.codes) {
            TextGlyph g;
            g.advance = 10;
            g.code = code;
            r.glyphs.push_back(g);
        }
        handler.draws.clear();
        TextDrawOptions options;
        options.fieldWidth = 100;
        drawTextRecords(c.get(), records, movie.get(), options);
        ASSERT_EQ(handler.draws.size(), row.boxesAt.size());
        for (size_t i = 0; i < row.boxesAt.size(); ++i) {
            EXPECT_EQ(handler.draws[i].primitive.kind, DrawPrimitive::kLineStrip);
            EXPECT_EQ(handler.draws[i].matrix.m02, row.boxesAt[i]);
        }
    }
    EXPECT_TRUE(logged("error: text style with undefined font; font_id = 42"));
}

}  // namespace
}  // namespace swf
