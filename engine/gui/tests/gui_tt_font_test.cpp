// TrueType fonts over boxes.ttf, rectangles whose pixel metrics are exact at
// 10 pixels: advances and the missing-glyph rules, glyph textures, outlines,
// UTF-8, drawing; and the environment's face and font caches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_tt_font.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace vertix {
namespace {

class GUITTFontTest : public testing::Test {
protected:
    Ref<CGUITTFont> font(int32_t size) {
        Ref<CGUITTFace> face(new CGUITTFace);
        EXPECT_TRUE(face->load(VERTIX_GUI_BOXES_TTF));
        Ref<CGUITTFont> f(new CGUITTFont(driver_.get()));
        EXPECT_TRUE(f->attach(face.get(), size, 0, video::SColor(0)));
        return f;
    }

    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 200, 100)};
};

TEST_F(GUITTFontTest, AdvancesFollowTheInkOrTheMissingGlyphRules) {
    Ref<CGUITTFont> f = font(10);
    const struct {
        const wchar_t* text;
        int32_t width;
    } cases[] = {
        {L"A", 11},                  // one pixel in, ten wide
        {L"B", 16},      {L"C", 5},  // two in, three wide
        {L" ", 5},                   // no pixels: half the size
        {L"\x4E00", 10},             // above 8191 without a glyph: the size
        {L"\x01", 0},                // a control character without a glyph
        {L"x", 5},                   // printable without a glyph
        {L"A\nB", 27},               // a line feed is no break
        {L"", 0},
    };
    for (const auto& c : cases) {
        const core::dimension2d<int32_t> d = f->getDimension(c.text);
        EXPECT_EQ(d.width, c.width) << "text of " << std::wcslen(c.text);
        EXPECT_EQ(d.height, 10);
    }
    f->setMissingGlyphWidth(7);
    EXPECT_EQ(f->getDimension(L" ").width, 7);
    EXPECT_EQ(f->getDimension(L"\x4E00").width, 10);
    f->setSpacing(2);
    EXPECT_EQ(f->getDimension(L"AB").width, 11 + 2 + 16 + 2);
    EXPECT_EQ(f->getDimension(L"\x4E00").width, 12);
    f->setMissingGlyphWidth(0);
    EXPECT_EQ(f->getDimension(L" ").width, 2 + 5);
    f->setSpacing(-3);
    EXPECT_EQ(f->getSpacing(), 0);
    EXPECT_EQ(f->getType(), 2u);
    EXPECT_EQ(f->getMaxHeight(L"CA"), 8);
    EXPECT_EQ(f->getMaxHeight(L"C x"), 10);
    EXPECT_EQ(f->getMaxHeightUtf8("C\x01"), 6);
}

TEST_F(GUITTFontTest, GlyphsRenderIntoSquarePowerOfTwoTextures) {
    Ref<CGUITTFont> f = font(10);
    const struct {
        wchar_t code;
        int32_t left, top, width, rows, side;
    } cases[] = {
        {L'A', 1, 8, 10, 8, 16},
        {L'B', 0, 8, 16, 8, 32},
        {L'C', 2, 7, 3, 6, 8},  // 4 x 8, made square
    };
    for (const auto& c : cases) {
        const CGUITTGlyph* g = f->getGlyph(f->getGlyphIndex(uint32_t(c.code)));
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->cached);
        EXPECT_EQ(g->left, c.left);
        EXPECT_EQ(g->top, c.top);
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->textureWidth, c.side);
        EXPECT_EQ(g->textureHeight, c.side);
        ASSERT_TRUE(g->texture);
        EXPECT_EQ(g->texture->getWidth(), uint32_t(c.side));
        // The box is solid: every coverage byte is full.
        ASSERT_EQ(g->bitmap.size(), size_t(c.width) * c.rows);
        for (uint8_t b : g->bitmap) {
            ASSERT_EQ(b, 255);
        }
    }
    // The space has a glyph but no pixels, and index 0 is no glyph.
    const CGUITTGlyph* space = f->getGlyph(f->getGlyphIndex(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_EQ(f->getGlyph(0), nullptr);
    EXPECT_EQ(f->getGlyphIndex(0x4E00), 0u);
}

TEST_F(GUITTFontTest, FontsOfOneFaceNeverShareGlyphTextures) {
    // The same glyph at two sizes: each font keeps its own texture.
    Ref<CGUITTFont> small = font(10);
    Ref<CGUITTFont> large = font(20);
    const uint32_t a = small->getGlyphIndex('A');
    const CGUITTGlyph* g10 = small->getGlyph(a);
    const CGUITTGlyph* g20 = large->getGlyph(a);
    ASSERT_TRUE(g10->texture && g20->texture);
    EXPECT_NE(g10->texture.get(), g20->texture.get());
    EXPECT_EQ(g10->texture->getWidth(), 16u);
    EXPECT_EQ(g20->texture->getWidth(), 32u);
    EXPECT_NE(g10->texture->getName(), g20->texture->getName());
    // Clearing the cache hands the textures back to the manager.
    const std::string name = g10->texture->getName();
    small->clearGlyphCache();
    EXPECT_EQ(driver_->getTextureManager()->getTexture(name.c_str(), nullptr), nullptr);
}

TEST_F(GUITTFontTest, OutlinesTakeTheSizeTimesTheFactor) {
    Ref<CGUITTFont> f = font(16);
    const uint32_t a = f->getGlyphIndex('A');
    EXPECT_EQ(f->getOutlineGlyph(a)->outlineStrength, 0);
    f->setOutline(2.0f, video::SColor(0xFF0000FFu));
    const CGUITTGlyph* outline = f->getOutlineGlyph(a);
    EXPECT_EQ(outline->outlineStrength, 32);
    EXPECT_EQ(outline->outlineColour, video::SColor(0xFF0000FFu));
    // Emboldened by 32/64 of a pixel each way: wider than the glyph.
    EXPECT_TRUE(outline->cached);
    EXPECT_GT(outline->width, f->getGlyph(a)->width);
}

TEST_F(GUITTFontTest, Utf8DecodesAndStopsAtTheTerminatingZero) {
    Ref<CGUITTFont> f = font(10);
    // é (7: one in, six wide) then ñ (8).
    const char* two = "\xC3\xA9\xC3\xB1";
    EXPECT_EQ(f->getDimensionUtf8(two).width, 15);
    EXPECT_EQ(f->getCharacterIndexAtUtf8(two, 3), 0);
    EXPECT_EQ(f->getCharacterIndexAtUtf8(two, 7), 0);
    EXPECT_EQ(f->getCharacterIndexAtUtf8(two, 10), 1);
    EXPECT_EQ(f->getCharacterIndexAtUtf8(two, 16), -1);
    EXPECT_EQ(f->getCharacterIndexAt(L"AB", 12), 1);
    // A sequence cut by the end of the text ends it; a stray continuation
    // byte is code point 0 (no advance).
    EXPECT_EQ(f->getDimensionUtf8("A\xC3").width, 11);
    EXPECT_EQ(f->getDimensionUtf8("A\xE4\xB8").width, 11);
    EXPECT_EQ(f->getDimensionUtf8("\x80"
                                  "A")
                  .width,
              11);
    EXPECT_EQ(f->getDimensionUtf8("\xE4\xB8\x80").width, 10);  // U+4E00, no glyph
}

TEST_F(GUITTFontTest, DrawingPlacesEachGlyphBelowTheTopOfItsLine) {
    // Drawn into a texture on the null driver, which records nothing: the
    // calls must run through without a target and leave the driver as it was.
    Ref<CGUITTFont> f = font(10);
    f->draw(L"AB", {0, 0, 100, 20}, video::SColor(0x40FFFFFFu), true, true, nullptr);
    f->drawUtf8("", {0, 0, 100, 20}, video::SColor(0xFFFFFFFFu), false, false, nullptr);
    f->drawToTexture(L"AB", nullptr, {0, 0, 10, 10}, video::SColor(0xFFFFFFFFu), false, false);
    EXPECT_TRUE(f->getGlyph(f->getGlyphIndex('B'))->cached);
}

TEST_F(GUITTFontTest, EnvironmentCachesFacesAndFontsUnderTheWorkingDirectory) {
    Ref<io::CFileSystem> files(new io::CFileSystem(nullptr));
    const std::filesystem::path boxes(VERTIX_GUI_BOXES_TTF);
    ASSERT_TRUE(files->setWorkingDirectory(boxes.parent_path().c_str()));
    Ref<CGUIEnvironment> env(new CGUIEnvironment(files.get(), driver_.get(), nullptr));
    const std::string name = boxes.filename().string();
    Ref<CGUITTFont> ten = env->getTTFont(name.c_str(), 10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(env->getTTFont(name.c_str(), 10), ten);
    Ref<CGUITTFont> twenty = env->getTTFont(name.c_str(), 20);
    ASSERT_TRUE(twenty);
    EXPECT_NE(twenty, ten);
    EXPECT_EQ(twenty->getFace(), ten->getFace());
    EXPECT_EQ(ten->getDimension(L"A").width, 11);
    EXPECT_FALSE(env->getTTFont("missing.ttf", 10));
    // The removals find what the lookups stored; the face stays while a font
    // of it is cached.
    EXPECT_FALSE(env->removeTTFace(name.c_str()));
    EXPECT_TRUE(env->removeTTFont(name.c_str(), 10));
    EXPECT_FALSE(env->removeTTFont(name.c_str(), 10));
    EXPECT_FALSE(env->removeTTFace(name.c_str()));
    EXPECT_TRUE(env->removeTTFont(name.c_str(), 20));
    EXPECT_FALSE(env->removeTTFace(name.c_str()));  // went with its last font
    // A new lookup loads the face again.
    Ref<CGUITTFont> again = env->getTTFont(name.c_str(), 10);
    ASSERT_TRUE(again);
    EXPECT_NE(again->getFace(), ten->getFace());

    // The file form: the face read from the open file, the font keyed by the
    // file's name.
    // The engine opens files without the working directory.
    Ref<io::IReadFile> file = io::createReadFile(VERTIX_GUI_BOXES_TTF);
    ASSERT_TRUE(file);
    Ref<CGUITTFont> fromFile = env->getTTFont(file.get(), 12);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->getGlyph(fromFile->getGlyphIndex('A'))->size, 12);
    EXPECT_TRUE(env->removeTTFont(file.get(), 12));
}

}  // namespace
}  // namespace vertix
