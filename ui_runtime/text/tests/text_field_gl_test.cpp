// Text fields laid out and drawn by their own display code through the
// engine render handler on OpenGL ES 3.0, against golden pictures: aligned
// and justified paragraphs, a long word wrapped, HTML styles with a class
// and a floating image, an Arabic line, a password field and blurred text;
// and text cut to its field's box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include "text_gl_fixture.h"

#include "kqtools/test_host.h"
#include "ui/display/generic_character.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/image.h"
#include "ui/script/language.h"
#include "ui/script/style_sheet.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

namespace swf {
namespace {

// Fonts from the test host; "tile.png" is a small two-colour picture.
class FieldHost : public kqtools::TestHost {
public:
    BitmapInfo* getBitmapInfo(const char* name) override {
        if (std::strcmp(name, "tile.png") != 0) {
            return nullptr;
        }
        ImageRgba* image = ImageRgba::create(4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                uint8_t* p = image->data + y * image->pitch + x * 4;
                const bool orange = ((x / 2) + (y / 2)) % 2 == 0;
                p[0] = orange ? 255 : 40;
                p[1] = orange ? 140 : 200;
                p[2] = orange ? 0 : 60;
                p[3] = 255;
            }
        }
        return createRGBABitmap(image, "tile");
    }
};

class TextFieldGL : public test::TextGL {
protected:
    TextFieldGL() : TextGL("ui-text-field-gl") {}
    void SetUp() override {
        TextGL::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        holder_ = new EditTextDefinition(context_.get(), 0, 0);
        parent_ = createGenericCharacter(context_.get(), holder_.get(), nullptr, 1);
        RenderDisplayHooks hooks;
        hooks.displayCharacter = [](Character* character) { character->display(); };
        setRenderDisplayHooks(hooks);
    }
    void TearDown() override {
        setUiLanguage(UiLanguage::kEnglish);
        setRenderDisplayHooks(RenderDisplayHooks());
        for (RefPtr<EditTextCharacter>& f : fields_) {
            f->releaseReferences();
        }
        fields_.clear();
        parent_ = nullptr;
        holder_ = nullptr;
        TextGL::TearDown();
    }
    kqtools::TestHost* fontHost() override { return &pictures_; }
    // A white multiline field over the whole frame.
    EditTextCharacter* field(int size, const char* fontName = "DejaVu Sans") {
        RefPtr<EditTextDefinition> d(new EditTextDefinition(context_.get(), 32, 32));
        d->font->name = fontName;
        d->fontHeight = static_cast<float>(size);
        d->multiline = 1;
        d->textColor = Rgba{255, 255, 255, 255};
        RefPtr<EditTextCharacter> f(
            static_cast<EditTextCharacter*>(d->createInstance(parent_.get(), 2)));
        fields_.push_back(f);
        return f.get();
    }
    std::vector<uint32_t> show(EditTextCharacter* f) {
        return frame([&] {
            f->display();
            handler_->flushAll();
        });
    }
    // Whether any pixel of the frame is bright in a channel (0 red, 8
    // green, 16 blue) in the columns [x0, x1).
    static bool inked(const std::vector<uint32_t>& f, int shift, int x0, int x1) {
        return inkedIn(f, shift, x0, x1, 0, test::kSize);
    }
    // The same in the rows [y0, y1) of those columns.
    static bool inkedIn(const std::vector<uint32_t>& f, int shift, int x0, int x1, int y0,
                        int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (((f[static_cast<size_t>(y) * test::kSize + x] >> shift) & 0xFF) > 150) {
                    return true;
                }
            }
        }
        return false;
    }

    FieldHost pictures_;
    RefPtr<EditTextDefinition> holder_;
    RefPtr<GenericCharacter> parent_;
    std::vector<RefPtr<EditTextCharacter>> fields_;
};

TEST_F(TextFieldGL, AlignedAndJustifiedParagraphs) {
    std::vector<std::vector<uint32_t>> frames;
    for (int32_t align : {0, 1, 2, 3}) {
        EditTextCharacter* f = field(8);
        f->alignment = align;
        f->setText("ab c de f gh ij", false);
        frames.push_back(show(f));
    }
    // Left-aligned ink starts at the left; right-aligned reaches the right.
    EXPECT_TRUE(inked(frames[0], 8, 0, 6));
    EXPECT_FALSE(inked(frames[1], 8, 0, 6));
    EXPECT_TRUE(inked(frames[1], 8, 24, 30));
    expectGolden("field_align", frames);
}

TEST_F(TextFieldGL, LongWordWrapped) {
    EditTextCharacter* f = field(8);
    f->setText("WWWWWWWWW", false);
    ASSERT_GE(f->lines().size(), 3);
    expectGolden("field_long_word", {show(f)});
}

TEST_F(TextFieldGL, HtmlStylesClassAndFloatingImage) {
    RefPtr<ASStyleSheet> sheet(new ASStyleSheet(context_.get()));
    const char kCss[] = ".sky { color: #40A0FF; }";
    parseStyleSheetText(sheet.get(), kCss, static_cast<int32_t>(sizeof kCss - 1));
    std::vector<std::vector<uint32_t>> frames;
    const char* kHtml[] = {
        "<b>Bo</b><i>It</i>",
        "<font size='+6' color='#FF3030'>R</font><font size='-2'>s</font>",
        "<span class='sky'>Cls</span>",
        "<img src='tile.png' width='10' height='10' align='left'>ab cd ef gh",
    };
    for (const char* html : kHtml) {
        EditTextCharacter* f = field(9);
        f->setStandardMember(kMemberStyleSheet, ASValue::object(sheet.get()));
        f->setText(html, true);
        frames.push_back(show(f));
    }
    // The red capital, the class's blue and the picture's orange.
    EXPECT_TRUE(inked(frames[1], 0, 0, 16));
    EXPECT_FALSE(inked(frames[1], 16, 0, 12));
    EXPECT_TRUE(inked(frames[2], 16, 0, 32));
    EXPECT_TRUE(inked(frames[3], 0, 2, 12));
    sheet->releaseReferences();
    expectGolden("field_html", frames);
}

TEST_F(TextFieldGL, ArabicLine) {
    setUiLanguage(UiLanguage::kArabic);
    EditTextCharacter* f = field(12, "Arabic");
    // Arabic lines start 8 pixels up: the field sits lower to keep the
    // tall letters in the frame.
    f->localBounds.yMin = 8;
    f->setText("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", false);
    const std::vector<uint32_t> shown = show(f);
    // Mirrored to the right edge.
    EXPECT_TRUE(inked(shown, 8, 20, 30));
    EXPECT_FALSE(inked(shown, 8, 0, 4));
    expectGolden("field_arabic", {shown});
}

TEST_F(TextFieldGL, PasswordField) {
    EditTextCharacter* f = field(10);
    f->password = 1;
    f->setText("ab cd", false);
    expectGolden("field_password", {show(f)});
}

TEST_F(TextFieldGL, BlurredText) {
    std::vector<std::vector<uint32_t>> frames;
    for (bool blurred : {false, true}) {
        EditTextCharacter* f = field(12);
        f->setText("Hi", false);
        if (blurred) {
            FilterRecord blur;
            blur.type = 1;
            blur.blurX = 2;
            blur.blurY = 2;
            SwfArray<FilterRecord> filters;
            filters.push_back(blur);
            f->setEffects(0, filters);
        }
        frames.push_back(show(f));
    }
    // The blur spreads the ink and weakens it.
    int sharpInk = 0;
    int blurInk = 0;
    int sharpMax = 0;
    int blurMax = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
        const int a = static_cast<int>((frames[0][i] >> 8) & 0xFF);
        const int b = static_cast<int>((frames[1][i] >> 8) & 0xFF);
        sharpInk += a > 60 ? 1 : 0;
        blurInk += b > 60 ? 1 : 0;
        sharpMax = std::max(sharpMax, a);
        blurMax = std::max(blurMax, b);
    }
    EXPECT_GT(blurInk, sharpInk);
    EXPECT_LT(blurMax, sharpMax);
    expectGolden("field_blur", frames);
}

// A field draws its text only inside its box: a line longer than a
// single-line field and lines below a short multiline one are cut at the
// box's edges, by the direct drawing, by the mesh set as it is built and by
// the kept mesh set drawn again.
TEST_F(TextFieldGL, TextIsCutToTheFieldsBox) {
    for (uint8_t meshes : {0, 1}) {
        SCOPED_TRACE(meshes ? "glyph mesh set" : "direct drawing");
        context_->glyphMeshSwitch = meshes;
        EditTextCharacter* wide = field(8);
        wide->multiline = 0;
        wide->localBounds = Rect{4, 20, 4, 16};
        wide->setText("WWWWWWWWWW", false);
        EditTextCharacter* tall = field(8);
        tall->localBounds = Rect{0, 32, 0, 12};
        tall->setText("Ab\rCd\rEf\rGh", false);
        ASSERT_GE(tall->lines().size(), 3);
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<uint32_t> line = show(wide);
            EXPECT_TRUE(inkedIn(line, 8, 4, 20, 0, test::kSize));
            EXPECT_FALSE(inkedIn(line, 8, 21, test::kSize, 0, test::kSize));
            EXPECT_FALSE(inkedIn(line, 8, 0, test::kSize, 17, test::kSize));
            const std::vector<uint32_t> lines = show(tall);
            EXPECT_TRUE(inkedIn(lines, 8, 0, test::kSize, 0, 12));
            EXPECT_FALSE(inkedIn(lines, 8, 0, test::kSize, 13, test::kSize));
        }
    }
}

// With the glyph-mesh switch the first display builds the mesh set while it
// draws, the second draws the kept set: both pictures must be the same.
TEST_F(TextFieldGL, MeshSetRedrawMatchesTheDirectDraw) {
    context_->glyphMeshSwitch = 1;
    EditTextCharacter* f = field(10);
    f->setText("Ab c", false);
    const std::vector<uint32_t> built = show(f);
    ASSERT_EQ(f->meshSetDraws(), 0);
    const std::vector<uint32_t> kept = show(f);
    ASSERT_EQ(f->meshSetDraws(), 1);
    int differing = 0;
    for (size_t i = 0; i < built.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((built[i] >> shift) & 0xFF);
            const int b = static_cast<int>((kept[i] >> shift) & 0xFF);
            differing += std::abs(a - b) > 8 ? 1 : 0;
        }
    }
    EXPECT_TRUE(inked(built, 8, 0, 32));
    EXPECT_EQ(differing, 0);
}

// A kept mesh set is built again when anything it was built from changed
// outside the text itself: its glyph page gave up its places (a reset or an
// eviction leaves the page's bitmap as it was) or the field's filters
// changed. Each later picture must be what the direct drawing shows.
TEST_F(TextFieldGL, KeptMeshSetFollowsItsPageAndFilters) {
    const auto blurred = [] {
        FilterRecord blur;
        blur.type = 1;
        blur.blurX = 2;
        blur.blurY = 2;
        SwfArray<FilterRecord> filters;
        filters.push_back(blur);
        return filters;
    };
    const auto sameShown = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int differing = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int x = static_cast<int>((a[i] >> shift) & 0xFF);
                const int y = static_cast<int>((b[i] >> shift) & 0xFF);
                differing += std::abs(x - y) > 8 ? 1 : 0;
            }
        }
        return a.size() == b.size() && differing == 0;
    };
    context_->glyphMeshSwitch = 0;
    EditTextCharacter* plain = field(10);
    plain->setText("Ab c", false);
    const std::vector<uint32_t> direct = show(plain);
    EditTextCharacter* soft = field(10);
    soft->setText("Ab c", false);
    soft->setEffects(0, blurred());
    const std::vector<uint32_t> directBlur = show(soft);
    ASSERT_TRUE(inked(direct, 8, 0, 32));
    ASSERT_FALSE(sameShown(direct, directBlur));

    context_->glyphMeshSwitch = 1;
    EditTextCharacter* f = field(10);
    f->setText("Ab c", false);
    show(f);
    EXPECT_TRUE(sameShown(show(f), direct));
    ASSERT_EQ(f->meshSetDraws(), 1);

    GlyphProvider* provider = glyphProvider();
    ASSERT_NE(provider, nullptr);
    for (int32_t i = 0; i < provider->pageCount(); ++i) {
        provider->page(i)->reset();
    }
    EXPECT_TRUE(sameShown(show(f), direct));
    EXPECT_EQ(f->meshSetDraws(), 1);

    f->setEffects(0, blurred());
    EXPECT_TRUE(sameShown(show(f), directBlur));
    EXPECT_EQ(f->meshSetDraws(), 1);
    EXPECT_TRUE(sameShown(show(f), directBlur));
    EXPECT_EQ(f->meshSetDraws(), 2);
}

}  // namespace
}  // namespace swf
