// Text field layout, HTML text and input, on DejaVu Sans (and Amiri for
// Arabic) through FreeType: where lines break and end, what the HTML subset
// does to the runs, and how keys, focus and links change a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kqtools/test_host.h"
#include "platform/keyboard_request.h"
#include "recording_render_handler.h"
#include "ui/display/event_dispatcher.h"
#include "ui/display/generic_character.h"
#include "ui/player/player.h"
#include "ui/script/function_call.h"
#include "ui/script/language.h"
#include "ui/script/style_sheet.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

namespace swf {
namespace {

// One line as the tests see it: the baseline its records share, the x of its first record, the x
// where its last record ends, and its character codes in placing order. The x values are those of
// the records, so a left-aligned line starts at 0 although getCharBoundaries gives 2 for the same
// glyph.
struct Line {
    float y = 0;
    float start = 0;
    float end = 0;
    std::u16string codes;
};

// Fixture that builds fields without a player or a real renderer. Tests set a field up, have it
// laid out and read placedRecords back, mostly through lines(), which groups the records by
// baseline. The language, host, glyph provider and render handler are global, so TearDown has to
// put them back for the next test.
class TextLayout : public ::testing::Test {
protected:
    // The host is installed before anything can ask it for fonts, and the glyph provider is ready
    // before the context and the characters are made. TearDown takes these apart in the opposite
    // order.
    void SetUp() override {
        setHostInterface(&host);
        const GlyphProvider::PageSize page{512, 512};
        initGlyphProvider(&page, 1, 1.0f);
        context = new PlayerContext(nullptr);
        // An empty 0 x 0 field definition, needed only because createGenericCharacter takes one;
        // the parent made from it is what the test fields are attached to.
        holder = new EditTextDefinition(context.get(), 0, 0);
        parent = createGenericCharacter(context.get(), holder.get(), nullptr, 1);
    }
    void TearDown() override {
        // Language and render handler go back first. A test's handler may be a local object that
        // no longer exists here, so the global pointer has to be cleared before the fields are
        // taken down.
        setUiLanguage(UiLanguage::kEnglish);
        setRenderHandler(nullptr);
        for (RefPtr<EditTextCharacter>& f : made) {
            // The fields give up their references while their parent and the context still exist;
            // the objects they depend on are dropped only afterwards.
            f->releaseReferences();
        }
        made.clear();
        parent = nullptr;
        holder = nullptr;
        context->releaseScriptObjects();
        context.reset();
        shutdownGlyphProvider();
        setHostInterface(nullptr);
    }
    // A dynamic field of 20-pixel DejaVu Sans (or the named font).
    EditTextCharacter* field(float width, float height, const char* fontName = "Arial") {
        // The definition's local reference ends with this call, while the character is kept in
        // made until TearDown. That is why tests can work with the raw pointer returned here.
        RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), width, height));
        d->font->name = fontName;
        d->fontHeight = 20;
        d->multiline = 1;
        RefPtr<EditTextCharacter> f(static_cast<EditTextCharacter*>(d->createInstance(parent.get(), 3)));
        made.push_back(f);
        return f.get();
    }
    // Width of a record as the sum of its glyph advances. Codes placed without width, such as 17,
    // add nothing to it.
    static float advance(const TextRecord& r) {
        float w = 0;
        for (const TextGlyph& g : r.glyphs) {
            w += g.advance;
        }
        return w;
    }
    // Records grouped by baseline, in placing order.
    static std::vector<Line> lines(EditTextCharacter* f) {
        std::vector<Line> out;
        for (const TextRecord& r : f->placedRecords) {
            // A record opens a new line when its baseline differs by more than 0.01 from that of
            // the line before. Only the latest line is compared, so the grouping relies on the
            // records of one line following each other in placedRecords.
            if (out.empty() || std::fabs(out.back().y - r.y) > 0.01f) {
                Line line;
                line.y = r.y;
                line.start = r.x;
                out.push_back(line);
            }
            // Overwritten by each further record of the line, so the last one decides: records at
            // x 0 and x 12, with widths 12 and 20, give an end of 32.
            out.back().end = r.x + advance(r);
            for (const TextGlyph& g : r.glyphs) {
                out.back().codes.push_back(static_cast<char16_t>(g.code));
            }
        }
        return out;
    }
    // The characters as displayed, joined without separators between lines. This can differ from
    // text(): a password field gives stars here and the real characters there.
    static std::u16string codes(EditTextCharacter* f) {
        std::u16string s;
        for (const Line& line : lines(f)) {
            s += line.codes;
        }
        return s;
    }

    // Serves the fonts and also records what fields ask of the platform; the link and focus tests
    // read its openedUrls and textInputChanges.
    kqtools::TestHost host;
    RefPtr<PlayerContext> context;
    RefPtr<EditTextDefinition> holder;
    RefPtr<GenericCharacter> parent;
    // Owns the fields made by field() and tells TearDown which ones to release.
    std::vector<RefPtr<EditTextCharacter>> made;
};

// ---- Layout ------------------------------------------------------------------------

TEST_F(TextLayout, JustifiedLinesEndTogetherAndALineWithoutSpacesStaysLeft) {
    EditTextCharacter* f = field(200, 300);
    f->alignment = EditTextCharacter::kAlignJustify;
    f->setText("the quick brown fox jumps over the lazy dog and runs far away", false);
    const std::vector<Line> all = lines(f);
    ASSERT_GE(all.size(), 3u);
    // The last line is included: it too is stretched to 200 - 4 = 196.
    for (const Line& line : all) {
        // The trailing space takes no room: the last visible glyph ends at
        // the right margin less the 4-pixel gutter.
        EXPECT_NEAR(line.end, 196.0f, 0.01f);
    }
    // Without a space there is nothing to stretch, so the line keeps its natural width from x 0.
    // The limit of 190 is clearly short of the justified end at 196.
    f->setText("abcdefghij", false);
    ASSERT_EQ(lines(f).size(), 1u);
    EXPECT_EQ(lines(f)[0].start, 0.0f);
    EXPECT_LT(lines(f)[0].end, 190.0f);
}

TEST_F(TextLayout, AlignmentsPlaceTheLineAndItsBounds) {
    EditTextCharacter* f = field(200, 40);
    f->setText("mm", false);
    // The end can stand for the width because the untouched field starts its line at 0. The
    // expected starts follow from it: with w = 40, right alignment gives 196 - 40 = 156 and
    // centring gives 78.
    const float w = lines(f)[0].end;
    const struct {
        int32_t align;
        float start;
    } kCases[] = {{EditTextCharacter::kAlignLeft, 0},
                  {EditTextCharacter::kAlignRight, 196 - w},
                  {EditTextCharacter::kAlignCenter, (196 - w) / 2}};
    for (const auto& c : kCases) {
        f->alignment = c.align;
        // Writing alignment is a plain field write that moves no record. Setting the leading
        // member, even to 0, has the text laid out again, so the checks below see the new
        // alignment.
        f->setStandardMember(kMemberLeading, ASValue::number(0));
        EXPECT_NEAR(lines(f)[0].start, c.start, 0.01f) << c.align;
        EXPECT_NEAR(f->textBounds.xMax - f->textBounds.xMin, w, 0.01f) << c.align;
    }
}

TEST_F(TextLayout, NarrowFieldBreaksAtTheSpaceWhichDoesNotCount) {
    // The gutter leaves 52 - 4 = 48 pixels. Both m's fit in that, but not together with the space
    // and the i.
    EditTextCharacter* f = field(52, 100);
    f->setText("mm i", false);
    const std::vector<Line> all = lines(f);
    ASSERT_EQ(all.size(), 2u);
    // The space stays in the first line's codes although it adds no width: the bounds below end
    // after exactly two m's.
    EXPECT_EQ(all[0].codes, u"mm ");
    EXPECT_EQ(all[1].codes, u"i");
    const float m = f->placedRecords[0].glyphs[0].advance;
    EXPECT_NEAR(f->textBounds.xMax, 2 * m, 0.01f);
    EXPECT_EQ(f->lines().size(), 2);
}

TEST_F(TextLayout, LongWordIsCutIntoLineWidePiecesFromTheIndent) {
    EditTextCharacter* f = field(60, 300);
    // A line that starts a paragraph begins at margin plus indent, 3 + 5 = 8; one that merely
    // continues begins at the margin, 3.
    f->leftMargin = 3;
    f->indent = 5;
    f->setText("WWWWWWWWWWWW", false);
    const std::vector<Line> all = lines(f);
    ASSERT_GE(all.size(), 4u);
    // Adding up the pieces shows that cutting neither loses nor doubles a letter: the twelve W's
    // must all turn up once.
    size_t glyphs = 0;
    for (const Line& line : all) {
        // A piece after a cut starts a new paragraph line; the last piece
        // follows an ordinary line end and starts at the margin.
        EXPECT_EQ(line.start, &line == &all.back() ? 3.0f : 8.0f);
        // The right limit is the field's width less the gutter, 60 - 4 = 56, whatever x the piece
        // started at.
        EXPECT_LE(line.end, 56.0f);
        EXPECT_FALSE(line.codes.empty());
        glyphs += line.codes.size();
    }
    EXPECT_EQ(glyphs, 12u);
}

TEST_F(TextLayout, BreakPointsAndLineEnds) {
    // The 60-pixel fields have room for two m's but not for four, so those texts break if a break
    // point is allowed. The 200-pixel fields can only break at line ends. The hex escapes stop
    // before the m because m is no hex digit; a letter from a to f in its place would be read as
    // part of the escape.
    const struct {
        const char* text;
        float width;
        size_t lines;
    } kCases[] = {
        {"mm\x11mm", 60, 2},         // 17 breaks without width
        {"mm\xC2\xA0mm", 100, 1},    // 160 looks like a space, never breaks
        {"mm mm", 60, 2},            // a space does
        {"a\r\nb", 200, 2},          // CR LF is one line end
        {"a\r\rb", 200, 3},          // two CRs are two
        {"a\nb", 200, 2},
    };
    for (const auto& c : kCases) {
        EditTextCharacter* f = field(c.width, 200);
        f->setText(c.text, false);
        EXPECT_EQ(f->lines().size(), static_cast<int32_t>(c.lines)) << c.text;
        for (const TextRecord& r : f->placedRecords) {
            for (const TextGlyph& g : r.glyphs) {
                // Codes 17 and 10 may be placed as glyphs, but then they must have no advance, or
                // they would push out the line's end and its alignment.
                if (g.code == 17 || g.code == 10) {
                    EXPECT_EQ(g.advance, 0.0f) << c.text;
                }
            }
        }
    }
}

TEST_F(TextLayout, SingleLineFieldWithTwoRecordsIsCentredVertically) {
    EditTextCharacter* f = field(200, 100);
    f->multiline = 0;
    // One style gives one record, and such a text stays at the top of the box.
    f->setText("ab", false);
    EXPECT_EQ(f->textBounds.yMin, 0.0f);
    // The bold tag splits the same two letters into two records, which is what turns the centring
    // on. The middle of the text then lies at half the field's height, 100 / 2 = 50.
    f->setText("a<b>b</b>", true);
    ASSERT_EQ(f->placedRecords.size(), 2);
    EXPECT_NEAR((f->textBounds.yMin + f->textBounds.yMax) / 2, 50.0f, 0.01f);
}

TEST_F(TextLayout, FirstBaselineMovesWithTheLanguage) {
    // Each offset is subtracted from the record's pixel size. English gives 20 - 4 = 16 and Arabic
    // 20 - 8 = 12; Russian first scales the size to 16 and then gives 16 + 2 = 18.
    const struct {
        UiLanguage language;
        float offset;
    } kCases[] = {{UiLanguage::kEnglish, 4},
                  {UiLanguage::kRussian, -2},
                  {UiLanguage::kFrench, 0},
                  {UiLanguage::kArabic, 8}};
    for (const auto& c : kCases) {
        // The language is switched before the field is made and its text laid out, and a new field
        // is used per case so that no earlier layout is carried over.
        setUiLanguage(c.language);
        EditTextCharacter* f = field(200, 40);
        f->setText("a", false);
        ASSERT_FALSE(f->placedRecords.empty());
        // Russian fonts scale by 0.8: the baseline is the line's ascent.
        const float size = static_cast<float>(f->placedRecords[0].pixelSize);
        EXPECT_EQ(f->placedRecords[0].y, size - c.offset);
    }
}

TEST_F(TextLayout, LatinAndDigitsInRightToLeftModeReadLeftToRightAtTheRightEdge) {
    setUiLanguage(UiLanguage::kArabic);
    EditTextCharacter* f = field(200, 40);
    f->setText("abc 123", false);
    // Only the placing is mirrored; the stored text keeps its logical order.
    EXPECT_STREQ(f->text().c_str(), "abc 123");
    // Screen positions of mirrored glyphs, sorted left to right.
    std::vector<std::pair<float, char16_t>> shown;
    // Records in right-to-left mode hold x as a distance from this edge, 200 - 4 = 196. A glyph at
    // x 0 with advance 10 is therefore seen from 186 to 196.
    const float mirror = 200 - 4;
    float right = 0;
    for (const TextRecord& r : f->placedRecords) {
        // The whole line counts as right-to-left, Latin letters and digits included; their reading
        // order comes from the order in which the glyphs are placed.
        EXPECT_FALSE(r.leftToRight);
        float x = r.x;
        for (const TextGlyph& g : r.glyphs) {
            const float left = mirror - x - g.advance;
            shown.push_back({left, static_cast<char16_t>(g.code)});
            right = std::max(right, left + g.advance);
            x += g.advance;
        }
    }
    // Pairs compare by their first member, so this puts the glyphs in the order of their left
    // edges on screen, whatever order the records came in.
    std::sort(shown.begin(), shown.end());
    std::u16string reading;
    for (const auto& s : shown) {
        reading.push_back(s.second);
    }
    EXPECT_EQ(reading, u"abc 123");
    EXPECT_NEAR(right, mirror, 0.01f);
    // The text bounds follow the mirrored line: it sits on the right.
    EXPECT_NEAR(f->textBounds.xMax, 200.0f, 0.01f);
}

TEST_F(TextLayout, ArabicIsShapedIntoJoiningForms) {
    setUiLanguage(UiLanguage::kArabic);
    EditTextCharacter* f = field(300, 60, "Arabic");
    f->setText("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", false);  // salaam
    ASSERT_FALSE(f->placedRecords.empty());
    const TextRecord& r = f->placedRecords[0];
    // Four letters are set, but three glyphs are enough because lam and alef may merge into one
    // ligature.
    ASSERT_GE(r.glyphs.size(), 3);
    // The font's glyph source is resolved before the font is asked for a glyph index to compare
    // with.
    f->font->resolveGlyphSource();
    // The first letter joins the next one: not its isolated glyph.
    EXPECT_EQ(r.glyphs[0].code, 0x0633);
    // Shaping changes the glyph index and leaves the character code alone: the code above is still
    // the plain letter, while the index is not the one the font gives for it.
    EXPECT_NE(static_cast<uint16_t>(r.glyphs[0].glyphIndex), f->font->glyphIndexForCode(0x0633));
    for (const TextGlyph& g : r.glyphs) {
        EXPECT_GE(g.advance, 0.0f);
    }
    EXPECT_GT(advance(r), 10.0f);
}

TEST_F(TextLayout, RightToLeftPlainTextIsNeverMarkupAndIsWrappedOnce) {
    setUiLanguage(UiLanguage::kArabic);
    EditTextCharacter* f = field(400, 40);
    // The text holds an image tag, a font size and an entity, so being read as markup at any point
    // would show in the text, in the record sizes or in the glyphs.
    const char* kText = "<img src='x.png'><font size='90'>&lt;</font>";
    f->setText(kText, false);
    // Each change of the leading lays the text out again. Doing it twice would expose a
    // right-to-left wrapper that got stored with the text and was then wrapped a second time.
    for (int i = 0; i < 2; ++i) {
        f->setStandardMember(kMemberLeading, ASValue::number(i));
    }
    EXPECT_STREQ(f->text().c_str(), kText);
    ASValue html;
    ASSERT_TRUE(f->getStandardMember(kMemberHtmlText, html));
    EXPECT_STREQ(html.toString().c_str(), kText);
    const std::u16string shown = codes(f);
    EXPECT_NE(shown.find(u'<'), std::u16string::npos);
    for (const TextRecord& r : f->placedRecords) {
        // The field's own size of 20 holds, so the size of 90 written in the text was not obeyed.
        EXPECT_EQ(r.pixelSize, 20);
        for (const TextGlyph& g : r.glyphs) {
            EXPECT_NE(g.kind, 2);
        }
    }
    // HTML set by the game is still HTML, wrapped for this layout only.
    f->setText("<b>x</b>", true);
    f->setStandardMember(kMemberLeading, ASValue::number(3));
    ASSERT_TRUE(f->getStandardMember(kMemberHtmlText, html));
    EXPECT_STREQ(html.toString().c_str(), "<b>x</b>");
    EXPECT_STREQ(f->text().c_str(), "x");
}

TEST_F(TextLayout, InstanceNameConventionsNeedTwoRecords) {
    EditTextCharacter* one = field(60, 30);
    one->multiline = 0;
    one->setName("USEPOINT_one");
    one->setText("ab", false);
    ASSERT_EQ(one->placedRecords.size(), 1);
    EXPECT_EQ(codes(one).find(u"..."), std::u16string::npos);

    EditTextCharacter* two = field(80, 30);
    two->multiline = 0;
    two->setName("USEPOINT_two");
    // Two styles go in, but one record comes out: the overlong text is placed again as a single
    // run that ends in three dots and stays inside the 80 pixels.
    two->setText("ab<b>cdefghijklmnop</b>", true);
    ASSERT_EQ(two->placedRecords.size(), 1);
    const std::u16string shown = codes(two);
    // At least one letter has to remain before the dots. The check also keeps size() - 3 below
    // from wrapping round on a shorter string.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_LT(lines(two)[0].end, 80.0f);

    EditTextCharacter* fit = field(100, 30);
    fit->multiline = 0;
    fit->setName("AUTOSIZE_fit");
    fit->setText("a<b>bcdefghijklmnopqrstuvwxyz</b>", true);
    float total = 0;
    // The widths of all records are added, since the text is made of two styles. The limit is 100
    // - 8 = 92 pixels with half a pixel of tolerance.
    for (const TextRecord& r : fit->placedRecords) {
        total += advance(r);
    }
    EXPECT_LE(total, 100.0f - 8 + 0.5f);
    // Fitting the text must not leave the global font scale changed, as that would resize the
    // fields laid out later.
    EXPECT_EQ(globalFontScale(), 1.0f);
}

TEST_F(TextLayout, CharBoundariesFollowPlacedGlyphs) {
    EditTextCharacter* f = field(200, 60);
    f->setText("ab", false);
    // Boundaries are in field coordinates: the first glyph starts 2 pixels in, and the right edge
    // of one character is the left edge of the next.
    const Rect a = f->getCharBoundaries(0);
    const Rect b = f->getCharBoundaries(1);
    EXPECT_EQ(a.xMin, 2.0f);
    EXPECT_NEAR(a.xMax, b.xMin, 0.001f);
    EXPECT_GT(b.xMax, b.xMin);
    // An index past the last character or below zero gives an empty rectangle and not that of the
    // nearest character.
    EXPECT_EQ(f->getCharBoundaries(2).xMax, 0.0f);
    EXPECT_EQ(f->getCharBoundaries(-1).xMax, 0.0f);
}

// A recording handler that also counts glyph quads by colour and mesh-set
// draws.
class GlyphRecorder : public test::RecordingRenderHandler {
public:
    // Keeps only the colour of each quad, in drawing order. That is enough to tell the passes
    // apart, since a shadow quad has the shadow's colour and a text quad the field's.
    void drawBitmap(const Matrix&, BitmapInfo*, const Rect&, const Rect&, uint32_t color) override {
        quads.push_back(color);
    }
    // Counts draws of a kept set only. The display that builds the set still draws its glyphs as
    // quads and leaves this number alone.
    void drawGlyphMeshSet(GlyphMeshSet&, Character*) override { ++meshDraws; }
    std::vector<uint32_t> quads;
    int meshDraws = 0;
};

TEST_F(TextLayout, FilterPassesDrawBeforeTheTextAndABlurReplacesIt) {
    EditTextCharacter* f = field(200, 40);
    f->color = Rgba{255, 255, 255, 255};
    f->setText("ab", false);
    GlyphRecorder handler;
    setRenderHandler(&handler);
    FilterRecord shadow;
    shadow.type = 0;
    shadow.color[2] = 255;  // red, stored B G R A
    shadow.color[3] = 255;
    shadow.distance = 4;
    shadow.strength = 1;
    SwfArray<FilterRecord> filters;
    filters.push_back(shadow);
    f->setEffects(0, filters);
    handler.replaying = true;
    f->display();
    // Two glyphs in two passes make four quads: the shadow's two come first and the plain text's
    // two last, so the text lies on top.
    ASSERT_EQ(handler.quads.size(), 4u);
    EXPECT_EQ(handler.quads[0], packColor(Rgba{255, 0, 0, 255}));
    EXPECT_EQ(handler.quads[3], packColor(Rgba{255, 255, 255, 255}));

    FilterRecord blur;
    blur.type = 1;
    blur.blurX = 2;
    blur.blurY = 2;
    // The list is now shadow, then blur. Two glyphs in a blur pass and a shadow pass make four
    // quads again; a plain pass after them would make six.
    filters.push_back(blur);
    f->setEffects(0, filters);
    handler.quads.clear();
    f->display();
    // Blur first (the list runs from the last), then the shadow; no plain
    // pass after a blur.
    EXPECT_EQ(handler.quads.size(), 4u);

    // With the mesh switch the second display draws the kept quads.
    f->setEffects(0, SwfArray<FilterRecord>());
    // The first display with the switch on builds the set, so the count stays 0; the second one
    // draws it and the count becomes 1.
    context->glyphMeshSwitch = 1;
    f->display();
    EXPECT_EQ(handler.meshDraws, 0);
    f->display();
    EXPECT_EQ(handler.meshDraws, 1);
    // New text makes the kept set out of date. The next display builds it again, and the count
    // therefore stays at 1.
    f->setText("abc", false);
    f->display();
    EXPECT_EQ(handler.meshDraws, 1);
    handler.replaying = false;
}

TEST_F(TextLayout, GlyphCacheIsFilledOncePerFilterAndOnceWithout) {
    EditTextCharacter* f = field(200, 40);
    f->setText("ab", false);
    SwfArray<FilterRecord> filters;
    FilterRecord glow;
    glow.type = 2;
    glow.blurX = glow.blurY = 3;
    filters.push_back(glow);
    f->setEffects(0, filters);
    // Taken as a starting point because the calls above may already have filled the cache.
    const int32_t before = f->glyphCachePasses();
    f->refreshGlyphCache();
    // One pass for the glow and one for the glyphs without a filter.
    EXPECT_EQ(f->glyphCachePasses(), before + 2);
}

// ---- HTML --------------------------------------------------------------------------

TEST_F(TextLayout, HtmlTextOfEntitiesParagraphsAndLineEnds) {
    // What the cases fix: only the known lower-case entities are replaced, and others stay as
    // written, as does a lone ampersand. A line end comes between paragraphs but not after the
    // last. Stray closing tags, unknown tags and a tag cut off by the end of the text vanish,
    // while the text around them stays.
    const struct {
        const char* html;
        const char* text;
    } kCases[] = {
        {"&nbsp;&amp;&gt;&lt;", "\xC2\xA0&><"},
        {"a &copy; &AMP; & b", "a &copy; &AMP; & b"},
        {"<p>a</p><p>b</p>", "a\nb"},
        {"a\nb<br>c", "a\nb\nc"},
        {"</b></b>x", "x"},
        {"ab<i", "ab"},
        {"a<unknown>b</unknown>c", "abc"},
    };
    for (const auto& c : kCases) {
        EditTextCharacter* f = field(300, 100);
        f->setText(c.html, true);
        EXPECT_STREQ(f->text().c_str(), c.text) << c.html;
    }
    EditTextCharacter* f = field(300, 100);
    f->setText("a\nb<br>c", true);
    EXPECT_EQ(f->lines().size(), 3);
}

TEST_F(TextLayout, HtmlFontSizesAndColours) {
    // All sizes start from the field's 20: 150% gives 30, +4 gives 24, and 0 leaves it at 20. Sums
    // and percentages too large to draw end at 2048. A colour without # is a decimal number, so
    // 255 is pure blue; digits that are not hexadecimal count as zero, and an empty colour keeps
    // the field's black.
    const struct {
        const char* html;
        int32_t size;
        Rgba color;
    } kCases[] = {
        {"<font size='150%'>x</font>", 30, {0, 0, 0, 255}},
        {"<font size='+4'>x</font>", 24, {0, 0, 0, 255}},
        {"<font size='-4'>x</font>", 16, {0, 0, 0, 255}},
        {"<font size='0'>x</font>", 20, {0, 0, 0, 255}},
        // Sizes stay within what layout draws, whatever the sums.
        {"<font size='+2147483647'><font size='+9'>x</font></font>", 2048, {0, 0, 0, 255}},
        {"<font size='99999999999%'>x</font>", 2048, {0, 0, 0, 255}},
        {"<font color='#FF0000'>x</font>", 20, {255, 0, 0, 255}},
        {"<font color='255'>x</font>", 20, {0, 0, 255, 255}},
        {"<font color='#zz00FF'>x</font>", 20, {0, 0, 255, 255}},
        {"<font color=''>x</font>", 20, {0, 0, 0, 255}},
    };
    for (const auto& c : kCases) {
        EditTextCharacter* f = field(300, 100);
        f->setText(c.html, true);
        // With a single record the whole text has one style, so checking the first record checks
        // everything.
        ASSERT_EQ(f->placedRecords.size(), 1) << c.html;
        const TextRecord& r = f->placedRecords[0];
        EXPECT_EQ(r.pixelSize, c.size) << c.html;
        EXPECT_EQ(packColor(r.color), packColor(c.color)) << c.html;
    }
}

TEST_F(TextLayout, HtmlStylesFromTagsClassesAndDirections) {
    RefPtr<ASStyleSheet> sheet(new ASStyleSheet(context.get()));
    // The two classes differ only in the space before the semicolon, which is enough for .cold not
    // to count as bold. The last class shares its name with a direction: in the cases below, class
    // ltr wins over dir='rtl'.
    const char kCss[] = ".hot { font-weight: bold; } .cold { font-weight: bold ; } "
                        ".ltr { color: #00FF00; }";
    // The length leaves out the terminating zero that sizeof counts.
    parseStyleSheetText(sheet.get(), kCss, static_cast<int32_t>(sizeof kCss - 1));
    const struct {
        const char* html;
        bool bold;
        bool italic;
        bool leftToRight;
        bool underline;
    } kCases[] = {
        {"<b>x</b>", true, false, true, false},
        {"<i>x</i>", false, true, true, false},
        {"<u>x</u>", false, false, true, true},
        {"</b></b><b>x", true, false, true, false},
        {"<span dir='RTL'>x</span>", false, false, false, false},
        {"<span class='ltr' dir='rtl'>x</span>", false, false, true, false},
        {"<span class='hot'>x</span>", true, false, true, false},
        {"<span class='cold'>x</span>", false, false, true, false},
    };
    for (const auto& c : kCases) {
        EditTextCharacter* f = field(300, 100);
        // The sheet is attached before the text is set, so its classes are known when the tags are
        // turned into styles.
        f->setStandardMember(kMemberStyleSheet, ASValue::object(sheet.get()));
        f->setText(c.html, true);
        ASSERT_EQ(f->placedRecords.size(), 1) << c.html;
        const TextRecord& r = f->placedRecords[0];
        ASSERT_TRUE(r.font) << c.html;
        EXPECT_EQ(r.font->bold != 0, c.bold) << c.html;
        EXPECT_EQ(r.font->italic != 0, c.italic) << c.html;
        EXPECT_EQ(r.leftToRight, c.leftToRight) << c.html;
        EXPECT_EQ(r.underline, c.underline) << c.html;
    }
    // Closing tags never pop the base style: the field's own font stays.
    EditTextCharacter* f = field(300, 100);
    f->setText("</b></b>x", true);
    // Compares the font objects and not just their styles: after surplus closing tags the run must
    // still use the field's very font.
    EXPECT_EQ(f->placedRecords[0].font.get(), f->font.get());
    sheet->releaseReferences();
}

TEST_F(TextLayout, FloatingImageKeepsTheFollowingLinesBesideIt) {
    // Three ways to ask for the same float: the align attribute, and the style with and without
    // its closing semicolon.
    const char* kImages[] = {
        "<img src='missing.png' width='40' height='50' align='left'>",
        "<img src='missing.png' width='40' height='50' style='float: left'>",
        "<img src='missing.png' width='40' height='50' style='float: left;'>",
    };
    for (const char* image : kImages) {
        EditTextCharacter* f = field(160, 300);
        std::string html = image;
        html += "one two three four five six seven eight nine ten eleven twelve";
        f->setText(html.c_str(), true);
        ASSERT_FALSE(f->placedRecords.empty());
        // The image is placed as the first record. It has no font and holds one glyph whose
        // advance is the image's width, 40.
        const TextRecord& box = f->placedRecords[0];
        EXPECT_FALSE(box.hasFont) << image;
        EXPECT_EQ(box.x, 0.0f) << image;
        ASSERT_EQ(box.glyphs.size(), 1) << image;
        EXPECT_EQ(box.glyphs[0].advance, 40.0f) << image;
        // Without these two flags the loop could pass when no line lies beside the image, or none
        // below it.
        bool besideSeen = false;
        bool belowSeen = false;
        for (int32_t i = 1; i < f->placedRecords.size(); ++i) {
            const TextRecord& r = f->placedRecords[i];
            // The baseline less the pixel size is taken as the record's top. A record with
            // baseline 56 and size 20 has its top at 36, and so it must start right of the image.
            const float top = r.y - static_cast<float>(r.pixelSize);
            if (top < 46) {
                EXPECT_GE(r.x, 40.0f) << image;
                besideSeen = true;
            } else if (top > 60) {
                // Tops from 46 to 60 are left unchecked, as they lie around the image's lower edge
                // at 50. Below that, one record at x 0 is enough, because later records on the
                // same line start further right.
                belowSeen = belowSeen || r.x == 0.0f;
            }
        }
        EXPECT_TRUE(besideSeen) << image;
        EXPECT_TRUE(belowSeen) << image;
        // The text of an image is a space.
        EXPECT_EQ(f->text().c_str()[0], ' ') << image;
    }
}

TEST_F(TextLayout, OverlongTagStaysText) {
    EditTextCharacter* f = field(300, 100);
    // The tag's text is 11 + 600 + 1 = 612 bytes, past the 511 that are accepted below, so the tag
    // stays in the text with its brackets.
    std::string html = "a<font face='" + std::string(600, 'W') + "'>b";
    f->setText(html.c_str(), true);
    EXPECT_STREQ(f->text().c_str(), html.c_str());
    // 511 bytes of tag text still make a tag.
    std::string tag = "font face='" + std::string(499, 'W') + "'";
    ASSERT_EQ(tag.size(), 511u);
    f->setText(("a<" + tag + ">b").c_str(), true);
    EXPECT_STREQ(f->text().c_str(), "ab");
}

// The listener is a plain function and has no access to the test, so it reports through these
// globals.
SwfString gLinkText;
int gLinkEvents = 0;
bool gLinkBubbles = false;

void onLink(FunctionCall& call) {
    // A failed assertion only leaves this function. The count then stays as it was, and the test
    // notices the missing event through it.
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    ASSERT_TRUE(object != nullptr && object->is(TextEvent::kClassId));
    auto* event = static_cast<TextEvent*>(object);
    gLinkText = event->text;
    gLinkBubbles = event->bubbles != 0;
    ++gLinkEvents;
}

TEST_F(TextLayout, LinksDispatchEventsOrOpenTheHostOnce) {
    // Reset here because the global outlives a test; the other two are overwritten when an event
    // arrives.
    gLinkEvents = 0;
    EditTextCharacter* f = field(300, 100);
    // The listener sits on the field's parent: the event bubbles to it.
    RefPtr<ASCppFunction> listener(new ASCppFunction(context.get(), onLink));
    parent->addListener(SwfString("link"), ASValue::object(listener.get()), false, 0, false);
    // An address that begins with event: is dispatched as a link event carrying the rest, here
    // word. The other link goes to the host to be opened.
    f->setText("<a href='event:word'>click</a> and <a href='http://example.org/'>go</a>", true);
    ASSERT_EQ(f->links().size(), 2);
    // Both links fit on one line, which gives them one rectangle each; the clicks below aim at the
    // middle of those.
    ASSERT_EQ(f->links()[0].rects.size(), 1);
    ASSERT_EQ(f->links()[1].rects.size(), 1);
    const Rect a = f->links()[0].rects[0];
    const Rect b = f->links()[1].rects[0];
    EXPECT_TRUE(f->handleLinkClick((a.xMin + a.xMax) / 2, (a.yMin + a.yMax) / 2));
    EXPECT_EQ(gLinkEvents, 1);
    EXPECT_STREQ(gLinkText.c_str(), "word");
    EXPECT_TRUE(gLinkBubbles);
    EXPECT_TRUE(host.openedUrls.empty());
    // A pointer release reaches the field before its listeners.
    MouseEvent* up = reuseMouseEvent(context.get(), SwfString("mouseUp"));
    up->localX = (b.xMin + b.xMax) / 2;
    up->localY = (b.yMin + b.yMax) / 2;
    EventDispatcher::propagateEvent(f, up);
    ASSERT_EQ(host.openedUrls.size(), 1u);
    EXPECT_EQ(host.openedUrls[0], "http://example.org/");
    // Another event, or no link under the point: nothing.
    MouseEvent* down = reuseMouseEvent(context.get(), SwfString("mouseDown"));
    // The same point as the release that opened the link, so only the event's type can be the
    // reason that nothing happens.
    down->localX = up->localX;
    down->localY = up->localY;
    EventDispatcher::propagateEvent(f, down);
    EXPECT_FALSE(f->handleLinkClick(a.xMax + 1000, a.yMin));
    EXPECT_EQ(host.openedUrls.size(), 1u);
    EXPECT_EQ(gLinkEvents, 1);
    // The listener comes off the parent before the test's own reference to it ends.
    parent->removeListener(SwfString("link"), ASValue::object(listener.get()), false);
}

// ---- Input -------------------------------------------------------------------------

TEST_F(TextLayout, RestrictSets) {
    // What the patterns mean: a leading ^ allows everything but the set, and a later ^ takes
    // characters out again, so a-z^q refuses q and allows r. A backslash makes the dash literal,
    // as does a dash with nothing after it to complete a range. An empty pattern allows
    // everything.
    const struct {
        const char* restrict;
        uint32_t code;
        bool allowed;
    } kCases[] = {
        {"0-9", '5', true},  {"0-9", 'a', false}, {"0-9", '-', false}, {"^0-9", '5', false},
        {"^0-9", 'a', true}, {"\\-", '-', true},  {"\\-", 'a', false}, {"a-cx", 'b', true},
        {"a-cx", 'x', true}, {"a-cx", 'd', false}, {"a-z^q", 'q', false}, {"a-z^q", 'r', true},
        {"", 'z', true},     {"-", '-', true},     {"9-", '-', true},
    };
    for (const auto& c : kCases) {
        EditTextCharacter* f = field(100, 20);
        f->restrict = ASValue::string(c.restrict);
        EXPECT_EQ(f->isCharAllowed(c.code), c.allowed) << c.restrict << " " << c.code;
    }
    EditTextCharacter* any = field(100, 20);
    // A value that is not a string sets no restriction.
    any->restrict = ASValue::number(5);
    EXPECT_TRUE(any->isCharAllowed('x'));
}

TEST_F(TextLayout, KeysEditAtTheCaret) {
    EditTextCharacter* f = field(200, 40);
    // Fields are read-only unless told otherwise, and a read-only one would not take the edits.
    f->readOnly = 0;
    f->setText("abc", false);
    // Gaining focus puts the caret behind the last character, which is index 3 for abc.
    f->onFocusIn();
    EXPECT_EQ(f->caretIndex, 3);
    // Sends one key-down straight to the field. The editing keys are told by their key code, so
    // the character may stay 0 for them.
    auto key = [&](int32_t code, int32_t c = 0) {
        TextKeyEvent e;
        e.keyCode = code;
        e.charCode = c;
        f->onKeyDown(e);
    };
    key(kTextKeyCaretBack);
    key(kTextKeyCaretBack);
    EXPECT_EQ(f->caretIndex, 1);
    // The X goes in at index 1 and moves the caret to 2. Forward takes it to 3, and Backspace then
    // removes the b before it and leaves it at 2.
    key(1, 'X');
    EXPECT_STREQ(f->text().c_str(), "aXbc");
    key(kTextKeyCaretForward);
    EXPECT_EQ(f->caretIndex, 3);
    key(kTextKeyBackspace);
    EXPECT_STREQ(f->text().c_str(), "aXc");
    key(kTextKeyHome);
    key(kTextKeyBackspace);  // nothing before the start
    EXPECT_STREQ(f->text().c_str(), "aXc");
    key(kTextKeyDelete);
    EXPECT_STREQ(f->text().c_str(), "Xc");
    key(kTextKeyEnd);
    key(kTextKeyDelete);  // nothing after the end
    key(kTextKeyCaretForward);
    EXPECT_STREQ(f->text().c_str(), "Xc");
    EXPECT_EQ(f->caretIndex, 2);
    // The caret is drawn after the last glyph.
    EXPECT_NEAR(f->caretX, lines(f)[0].end, 0.01f);
    TextKeyEvent up;
    // A key-up reaches the same handler. It must change nothing, even though it carries a
    // character that could be inserted.
    up.type = "keyUp";
    up.charCode = 'Q';
    f->onKeyDown(up);
    EXPECT_STREQ(f->text().c_str(), "Xc");
}

TEST_F(TextLayout, MaxCharsRefusesAndResetsTheKeyboardButDeletesWork) {
    EditTextCharacter* f = field(200, 40);
    f->readOnly = 0;
    f->maxChars = 3;
    f->setText("abc", false);
    f->onFocusIn();
    platform::KeyboardRequest* keyboard = platform::getKeyboardRequest(nullptr, 0);
    // Read after the focus change, which moves the counter as well; the checks below count only
    // from here.
    const int32_t counter = keyboard->changeCounter;
    TextKeyEvent e;
    e.keyCode = 1;
    e.charCode = 'd';
    f->onKeyDown(e);
    EXPECT_STREQ(f->text().c_str(), "abc");
    // A refused key moves the counter and hands the keyboard the field's unchanged text, so that
    // the two agree again.
    EXPECT_EQ(keyboard->changeCounter, counter + 1);
    EXPECT_EQ(keyboard->defaultText, L"abc");
    // The event still carries the d; the key code alone makes it a deletion, and a deletion is
    // accepted although the field is full.
    e.keyCode = kTextKeyBackspace;
    f->onKeyDown(e);
    EXPECT_STREQ(f->text().c_str(), "ab");
    // Accepted keys leave the keyboard alone.
    e.keyCode = 1;
    f->onKeyDown(e);
    EXPECT_STREQ(f->text().c_str(), "abd");
    EXPECT_EQ(keyboard->changeCounter, counter + 1);
    // A restricted character is refused the same way.
    f->restrict = ASValue::string("a-c");
    e.keyCode = kTextKeyBackspace;
    // Leaves two of three characters, so the z below can be refused only by the restriction and
    // not by the length.
    f->onKeyDown(e);
    e.keyCode = 1;
    e.charCode = 'z';
    f->onKeyDown(e);
    EXPECT_STREQ(f->text().c_str(), "ab");
    EXPECT_EQ(keyboard->changeCounter, counter + 2);
    f->onFocusOut();
}

// Counts the keys heard by onKey, including those it stops, because it is raised before the check
// for z.
int gKeyEvents = 0;

// Hears keys on the fields' parent and stops a 'z' at once.
void onKey(FunctionCall& call) {
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    ASSERT_TRUE(object != nullptr && object->is(KeyboardEvent::kClassId));
    auto* key = static_cast<KeyboardEvent*>(object);
    ++gKeyEvents;
    if (key->charCode == 'z') {
        // Stops the event before it gets to the field, which then inserts nothing.
        key->stopImmediate = 1;
    }
}

TEST_F(TextLayout, FocusDrivesTheKeyboardAndEnterEndsOrBreaks) {
    gKeyEvents = 0;
    RefPtr<ASCppFunction> listener(new ASCppFunction(context.get(), onKey));
    parent->addListener(SwfString("keyDown"), ASValue::object(listener.get()), false, 0, false);
    RefPtr<Player> player(new Player());
    // The context has to know the player before focus is set: from here on keys go through the
    // player, which passes them to the focused field.
    context->setPlayer(player.get());
    EditTextCharacter* single = field(200, 40);
    single->readOnly = 0;
    single->multiline = 0;
    single->setText("hi", false);
    platform::KeyboardRequest* keyboard = platform::getKeyboardRequest(nullptr, 0);
    // Read before the focus change, unlike in the test above, so gaining focus itself accounts for
    // the one step expected below.
    const int32_t counter = keyboard->changeCounter;
    player->setFocus(single, 0, true);
    EXPECT_TRUE(single->focused);
    EXPECT_EQ(keyboard->active, 1);
    EXPECT_EQ(keyboard->defaultText, L"hi");
    EXPECT_EQ(keyboard->changeCounter, counter + 1);
    ASSERT_EQ(host.textInputChanges.size(), 1u);
    // A letter key with shift arrives as a capital.
    EXPECT_TRUE(player->onInputEvent(204, 10, 'a', 0x1));
    EXPECT_STREQ(single->text().c_str(), "hiA");
    // Script listeners hear keys first; one that stops a key keeps it.
    EXPECT_FALSE(player->onInputEvent(204, 35, 'z', 0));
    EXPECT_STREQ(single->text().c_str(), "hiA");
    EXPECT_EQ(gKeyEvents, 2);
    // Enter in a single-line field ends the input. The player has no focus any more and the
    // keyboard is switched off with its text emptied, yet the change counter does not move again.
    EXPECT_TRUE(player->onInputEvent(204, kTextKeyEnter, 0, 0));
    EXPECT_FALSE(single->focused);
    EXPECT_EQ(player->focus(), nullptr);
    EXPECT_EQ(keyboard->active, 0);
    EXPECT_TRUE(keyboard->defaultText.empty());
    EXPECT_EQ(keyboard->changeCounter, counter + 1);
    EXPECT_EQ(host.textInputChanges, (std::vector<int32_t>{1, 0}));
    // With no field in focus the key is not taken, which the player reports as false.
    EXPECT_FALSE(player->onInputEvent(204, 10, 'a', 0));

    EditTextCharacter* multi = field(200, 80);
    multi->readOnly = 0;
    multi->setText("a", false);
    player->setFocus(multi, 0, true);
    // In a multiline field the same key adds a line end instead, and the focus stays for the b
    // that follows.
    EXPECT_TRUE(player->onInputEvent(204, kTextKeyEnter, 0, 0));
    EXPECT_TRUE(player->onInputEvent(204, 11, 'b', 0));
    EXPECT_STREQ(multi->text().c_str(), "a\nb");
    EXPECT_EQ(multi->lines().size(), 2);
    EXPECT_TRUE(multi->focused);
    // Read-only fields take no focus.
    EditTextCharacter* shown = field(200, 40);
    // The request still takes the focus away from the other field, so afterwards neither has it
    // and the next key goes nowhere.
    player->setFocus(shown, 0, true);
    EXPECT_FALSE(shown->focused);
    EXPECT_FALSE(multi->focused);
    EXPECT_FALSE(player->onInputEvent(204, 11, 'b', 0));
    // Focus, player and listener are detached while the test's local references still keep them
    // alive.
    player->setFocus(nullptr, 0, true);
    context->setPlayer(nullptr);
    parent->removeListener(SwfString("keyDown"), ASValue::object(listener.get()), false);
}

TEST_F(TextLayout, PasswordShowsStarsAndBlankSpaces) {
    EditTextCharacter* f = field(200, 40);
    // Set before the text, because the stars are chosen when the text is laid out; text() goes on
    // returning what was set.
    f->password = 1;
    f->setText("ab c", false);
    EXPECT_STREQ(f->text().c_str(), "ab c");
    EXPECT_EQ(codes(f), u"** *");
    f->font->resolveGlyphSource();
    const uint16_t star = f->font->glyphIndexForCode('*');
    const TextRecord& r = f->placedRecords[0];
    // The glyph has to be replaced along with the code: the picture is drawn from the glyph index,
    // and a changed code alone would still show the letter. The space at index 2 keeps its own
    // blank glyph.
    EXPECT_EQ(static_cast<uint16_t>(r.glyphs[0].glyphIndex), star);
    EXPECT_EQ(static_cast<uint16_t>(r.glyphs[2].glyphIndex), f->font->glyphIndexForCode(' '));
}

}  // namespace
}  // namespace swf
