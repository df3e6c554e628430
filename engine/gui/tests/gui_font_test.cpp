// The bitmap font's loading from corner-pixel images and its measuring,
// without a driver (no texture is made; glyph data only).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "font_image_writer.h"
#include "vertix/gui/gui_font.h"
#include "vertix/io/read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/video/image.h"

namespace vertix {
namespace {

constexpr const char* kFontNotEqual =
    "The amount of upper corner pixels and the lower corner pixels";
constexpr const char* kFontNoCorners = "Either no upper or lower corner pixels";

Ref<CGUIFont> loadedFont(const test::SFontImageSpec& spec, bool* loaded = nullptr) {
    Ref<CGUIFont> font(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font.png"));
    Ref<video::CImage> image = test::writeFontImage(spec);
    const bool ok = font->loadTexture(image.get(), "font.png");
    if (loaded != nullptr) {
        *loaded = ok;
    }
    return font;
}

TEST(GUIFontImage, CellsBecomeCharactersFromSpaceOnAndSpaceIsTheFallback) {
    test::ScopedCapture capture;
    test::SFontImageSpec spec;
    spec.cellWidth = 5;
    spec.cellHeight = 7;
    spec.last = 'C';
    bool loaded = false;
    Ref<CGUIFont> font = loadedFont(spec, &loaded);
    ASSERT_TRUE(loaded) << capture->all();
    EXPECT_EQ(capture->all(), "");
    const size_t cells = 'C' - 32 + 1;
    ASSERT_EQ(font->getAreas().size(), cells);
    ASSERT_EQ(font->getRectangles().size(), cells);
    EXPECT_EQ(font->getMaxHeight(), 7);
    // Space is the first cell, whose upper-left corner is pixel 0.
    EXPECT_EQ(font->getAreaIndex(L' '), 0);
    EXPECT_EQ(font->getFallbackArea(), 0);
    EXPECT_EQ(font->getRectangles()[0], core::rect<int32_t>(0, 0, 5, 7));
    // 'B' is cell 34, six pixels per step.
    EXPECT_EQ(font->getAreaIndex(L'B'), 34);
    EXPECT_EQ(font->getRectangles()[34], core::rect<int32_t>(34 * 6, 0, 34 * 6 + 5, 7));
    EXPECT_EQ(font->getAreas()[34].width, 5);
    EXPECT_EQ(font->getSpriteIndex(L'B'), 34u);
    // A character without a cell draws with the space's area.
    EXPECT_EQ(font->getAreaIndex(L'z'), 0);
    EXPECT_EQ(font->getType(), 0u);
}

TEST(GUIFontImage, UnbalancedCornerMarkersAreReported) {
    {
        // One upper-left marker too many: loads, but says so.
        test::ScopedCapture capture;
        test::SFontImageSpec spec;
        spec.last = 40;
        spec.extraUpperLeft = 1;
        bool loaded = false;
        Ref<CGUIFont> font = loadedFont(spec, &loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(capture->count(kFontNotEqual), 1) << capture->all();
        EXPECT_EQ(font->getAreas().size(), 9u);
        EXPECT_EQ(font->getRectangles().size(), 10u);
    }
    {
        // A lower-right marker with every cell closed ends the scan: the
        // load fails, the cells closed before stay.
        test::ScopedCapture capture;
        test::SFontImageSpec spec;
        spec.last = 40;
        spec.extraLowerRight = 1;
        bool loaded = true;
        Ref<CGUIFont> font = loadedFont(spec, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(capture->count(kFontNoCorners), 1) << capture->all();
        EXPECT_EQ(capture->linesAt(ELL_ERROR).size(), 1u);
        EXPECT_EQ(font->getAreas().size(), 9u);
    }
}

TEST(GUIFontImage, ImagesThatCannotBeReadFail) {
    test::ScopedCapture capture;
    Ref<CGUIFont> font(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "f"));
    EXPECT_FALSE(font->loadTexture(nullptr, "f"));
    Ref<video::CImage> alpha(new video::CImage(video::EPF_A8, core::dimension2d<uint32_t>(8, 8)));
    EXPECT_FALSE(font->loadTexture(alpha.get(), "f"));
    EXPECT_EQ(capture->count("CGUIFont::loadTexture : unsupported image type"), 1);
    // No pixel data, and an image too small to hold the samples.
    Ref<video::CImage> empty(
        new video::CImage(video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(0, 0)));
    EXPECT_FALSE(font->loadTexture(empty.get(), "f"));
    Ref<video::CImage> tiny(
        new video::CImage(video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(2, 1)));
    EXPECT_FALSE(font->loadTexture(tiny.get(), "f"));
    EXPECT_EQ(capture->count("Could not lock texture while preparing texture for a font."), 2);
    EXPECT_TRUE(font->getAreas().empty());
    // Measuring a font without glyphs measures nothing.
    EXPECT_EQ(font->getDimension(L"abc"), core::dimension2d<int32_t>(0, 0));
}

TEST(GUIFontImage, SixteenBitImagesTakeTheFirstMarkerAsOpaque) {
    // The 16-bit scan sets the alpha bit of pixel 0 before reading it as the
    // upper-left colour, so a transparent first marker still matches the
    // opaque ones; the 32-bit scan compares the colours as they are.
    struct SCase {
        video::E_PIXEL_FORMAT format;
        bool transparentFirst;
        bool loaded;
        size_t areas;
    };
    const size_t all = 'A' - 32 + 1;
    const SCase cases[] = {
        {video::EPF_R5G6B5, false, true, all},
        {video::EPF_R5G5B5A1, false, true, all},
        {video::EPF_A1R5G5B5, false, true, all},
        {video::EPF_R5G5B5A1, true, true, all},
        {video::EPF_A1R5G5B5, true, true, all},
        {video::EPF_R8G8B8A8, false, true, all},
        // Only the first cell opens; the second lower-right marker ends it.
        {video::EPF_R8G8B8A8, true, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << c.format << " transparent first " << c.transparentFirst);
        test::SFontImageSpec spec;
        spec.last = 'A';
        spec.format = c.format;
        spec.transparentFirstMarker = c.transparentFirst;
        test::ScopedCapture capture;
        bool loaded = !c.loaded;
        Ref<CGUIFont> font = loadedFont(spec, &loaded);
        EXPECT_EQ(loaded, c.loaded) << capture->all();
        EXPECT_EQ(capture->count(kFontNoCorners), c.loaded ? 0 : 1) << capture->all();
        ASSERT_EQ(font->getAreas().size(), c.areas);
        EXPECT_EQ(font->getRectangles()[0], core::rect<int32_t>(0, 0, 4, 6));
        if (c.loaded) {
            EXPECT_EQ(font->getAreaIndex(L'A'), 'A' - 32);
            EXPECT_EQ(font->getRectangles()['A' - 32],
                      core::rect<int32_t>(33 * 5, 0, 33 * 5 + 4, 6));
        }
    }
}

TEST(GUIFontImage, BandsAreReadTopToBottomInEitherDepth) {
    for (video::E_PIXEL_FORMAT format : {video::EPF_R8G8B8A8, video::EPF_R5G5B5A1}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        {
            // 34 cells, ten to a band: four bands, the last holding four.
            test::SFontImageSpec spec;
            spec.last = 'A';
            spec.cellsPerBand = 10;
            spec.format = format;
            test::ScopedCapture capture;
            bool loaded = false;
            Ref<CGUIFont> font = loadedFont(spec, &loaded);
            ASSERT_TRUE(loaded) << capture->all();
            EXPECT_EQ(capture->all(), "");
            ASSERT_EQ(font->getAreas().size(), size_t('A' - 32 + 1));
            EXPECT_EQ(font->getMaxHeight(), 6);
            // Cell 9 ends the first band, 10 starts the second.
            EXPECT_EQ(font->getRectangles()[9], core::rect<int32_t>(45, 0, 49, 6));
            EXPECT_EQ(font->getRectangles()[10], core::rect<int32_t>(0, 7, 4, 13));
            EXPECT_EQ(font->getAreaIndex(L'A'), 33);
            EXPECT_EQ(font->getRectangles()[33], core::rect<int32_t>(15, 21, 19, 27));
        }
        {
            // An upper-left marker too many after the last band's cells.
            test::SFontImageSpec spec;
            spec.last = 'A';
            spec.cellsPerBand = 10;
            spec.format = format;
            spec.extraUpperLeft = 1;
            test::ScopedCapture capture;
            bool loaded = false;
            Ref<CGUIFont> font = loadedFont(spec, &loaded);
            EXPECT_TRUE(loaded);
            EXPECT_EQ(capture->count(kFontNotEqual), 1) << capture->all();
            EXPECT_EQ(font->getAreas().size(), size_t('A' - 32 + 1));
            EXPECT_EQ(font->getRectangles().size(), size_t('A' - 32 + 2));
        }
        {
            // A lower-right marker too many in the last band fails the load.
            test::SFontImageSpec spec;
            spec.last = 'A';
            spec.cellsPerBand = 10;
            spec.format = format;
            spec.extraLowerRight = 1;
            test::ScopedCapture capture;
            bool loaded = true;
            Ref<CGUIFont> font = loadedFont(spec, &loaded);
            EXPECT_FALSE(loaded);
            EXPECT_EQ(capture->count(kFontNoCorners), 1) << capture->all();
            EXPECT_EQ(font->getAreas().size(), size_t('A' - 32 + 1));
        }
    }
}

TEST(GUIFontMeasure, LinesAndKerning) {
    test::SFontImageSpec spec;
    spec.cellWidth = 4;
    spec.cellHeight = 6;
    spec.last = 'z';
    Ref<CGUIFont> font = loadedFont(spec);
    ASSERT_EQ(font->getMaxHeight(), 6);
    struct SCase {
        const wchar_t* text;
        int32_t width;
        int32_t height;
    };
    const SCase cases[] = {
        {L"", 0, 6},         {L"ab", 8, 6},       {L"ab\r\ncd", 8, 12}, {L"a\n\nb", 4, 18},
        {L"a\rb\nc", 4, 18}, {L"abc\nd", 12, 12}, {L"\n", 0, 12},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(font->getDimension(c.text), core::dimension2d<int32_t>(c.width, c.height))
            << std::wstring(c.text).size();
    }
    // Kerning widens what is measured, but not the character search.
    EXPECT_EQ(font->getCharacterIndexAt(L"abc", 5), 1);
    EXPECT_EQ(font->getCharacterIndexAt(L"abc", 13), -1);
    font->setKerningWidth(2);
    font->setKerningHeight(9);
    EXPECT_EQ(font->getDimension(L"abc"), core::dimension2d<int32_t>(18, 6));
    EXPECT_EQ(font->getCharacterIndexAt(L"abc", 5), 1);
    EXPECT_EQ(font->getKerningWidth(nullptr, nullptr), 2);
    EXPECT_EQ(font->getKerningWidth(L"a", L"b"), 2);
    EXPECT_EQ(font->getKerningHeight(), 9);
}

}  // namespace
}  // namespace vertix

namespace vertix {
namespace {

Ref<io::CXMLReader> xmlOf(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c));
    }
    static std::vector<std::string> keep;
    keep.push_back(bytes);
    Ref<io::IReadFile> file = io::createMemoryReadFile(
        keep.back().data(), static_cast<int64_t>(keep.back().size()), "font.xml", false);
    return io::createXMLReader(file.get());
}

// The same as a UTF-16 file (its byte-order mark first), for characters
// past one byte.
Ref<io::CXMLReader> wideXmlOf(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    static std::vector<std::string> keep;
    keep.push_back(bytes);
    Ref<io::IReadFile> file = io::createMemoryReadFile(
        keep.back().data(), static_cast<int64_t>(keep.back().size()), "font.xml", false);
    return io::createXMLReader(file.get());
}

TEST(GUIFontXml, RectanglesParseWithTheirQuirks) {
    struct Case {
        const wchar_t* text;
        core::rect<int32_t> expected;
    };
    const Case cases[] = {
        {L"1,2,3,4", {1, 2, 3, 4}},
        {L"10, 20 ,, 30   40", {10, 20, 30, 40}},
        // Nothing is skipped before the first number.
        {L" 1,2,3,4", {0, 1, 2, 3}},
        // A non-digit stops everything after it.
        {L"1,x,3,4", {1, 0, 0, 0}},
        {L"", {0, 0, 0, 0}},
        {L"7", {7, 0, 0, 0}},
        // Past the signed range a number stops at its largest value.
        {L"99999999999,0,1,1", {INT32_MAX, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGUIFont::parseRectangle(c.text), c.expected)
            << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST(GUIFontXml, CharactersKeepTheirFirstDefinitionAndTexturesMustLoad) {
    test::ScopedCapture capture;
    Ref<CGUIFont> font(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font.xml"));
    // Characters before the textures: they stay when the texture fails.
    Ref<io::CXMLReader> reader = xmlOf(
        L"<font type=\"bitmap\"><c c=\" \" r=\"0,0,4,8\" /><c c=\"A\" r=\"4,0,10,9\" u=\"1\" "
        L"o=\"2\" /><c c=\"A\" r=\"10,0,12,9\" /><c c=\"B\" />"
        L"<Texture filename=\"missing.png\" index=\"0\" /></font>");
    EXPECT_FALSE(font->load(reader.get(), "fonts"));
    EXPECT_EQ(capture->all(), "Unable to load all textures in the font, aborting\n");
    ASSERT_EQ(font->getAreas().size(), 4u);
    EXPECT_EQ(font->getAreaIndex(L'A'), 1);
    EXPECT_EQ(font->getAreas()[1].width, 6);
    EXPECT_EQ(font->getAreas()[1].underhang, 1);
    EXPECT_EQ(font->getAreas()[1].overhang, 2);
    EXPECT_EQ(font->getRectangles()[3], core::rect<int32_t>(0, 0, 0, 0));
    EXPECT_EQ(font->getSpriteIndex(L'B'), 3u);

    // The same description loads whole without the texture, and the space
    // becomes the fallback.
    Ref<CGUIFont> whole(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font.xml"));
    reader = xmlOf(L"<font><c c=\"A\" r=\"4,0,10,9\" /><c c=\" \" r=\"0,0,4,8\" /></font>");
    EXPECT_TRUE(whole->load(reader.get(), ""));
    EXPECT_EQ(whole->getFallbackArea(), 1);
    EXPECT_EQ(whole->getMaxHeight(), 9);
    EXPECT_EQ(whole->getDimension(L"A\r\nA").height, 18);
    EXPECT_EQ(whole->getDimension(L"AA").width, 12);

    // Codes on both sides of 256 (the first 256 are looked up in a table
    // of their own) and an unknown one, which takes the fallback.
    Ref<CGUIFont> latin(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font.xml"));
    reader = wideXmlOf(L"<font><c c=\"\u00FF\" r=\"0,0,3,8\" /><c c=\"\u0100\" r=\"0,0,5,8\" />"
                   L"<c c=\" \" r=\"0,0,2,8\" /><c c=\"\u20AC\" r=\"0,0,7,8\" />"
                   L"<c c=\"\u00FF\" r=\"0,0,9,8\" /></font>");
    EXPECT_TRUE(latin->load(reader.get(), ""));
    EXPECT_EQ(latin->getAreaIndex(L'\u00FF'), 0);
    EXPECT_EQ(latin->getAreaIndex(L'\u0100'), 1);
    EXPECT_EQ(latin->getAreaIndex(L'\u20AC'), 3);
    EXPECT_EQ(latin->getAreaIndex(L'\u0101'), 2);
    EXPECT_EQ(latin->getAreaIndex(L'\u00FE'), 2);
    EXPECT_EQ(latin->getDimension(L"\u00FF\u0100\u20AC\u0101").width, 3 + 5 + 7 + 2);

    // A font that read no areas measures and draws nothing.
    Ref<CGUIFont> empty(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "empty.xml"));
    reader = xmlOf(L"<font></font>");
    EXPECT_TRUE(empty->load(reader.get(), ""));
    EXPECT_EQ(empty->getDimension(L"AB\nC"), core::dimension2d<int32_t>(0, 0));
    EXPECT_EQ(empty->getCharacterIndexAt(L"AB", 0), 0);
    EXPECT_EQ(empty->getCharacterIndexAt(L"AB", 1), -1);

    // A slot index outside one byte fails before it grows the slot list.
    Ref<CGUIFont> wide(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font.xml"));
    reader = xmlOf(L"<font><Texture filename=\"a.png\" index=\"100000000\" /></font>");
    EXPECT_FALSE(wide->load(reader.get(), ""));
    EXPECT_EQ(wide->getTexture(0), nullptr);
}

// Found by the fuzzer: a rectangle of ten digits made a width whose sums
// overflowed while measuring.
TEST(GUIFontXml, HugeRectanglesMeasureWithoutOverflow) {
    Ref<io::IReadFile> file = io::createReadFile(VERTIX_GUI_TEST_DATA "/font_huge_rectangle.xml");
    ASSERT_TRUE(file);
    Ref<io::CXMLReader> reader = io::createXMLReader(file.get());
    Ref<CGUIFont> font(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "huge.xml"));
    font->load(reader.get(), "");
    ASSERT_EQ(font->getAreas().size(), 1u);
    EXPECT_EQ(font->getAreas()[0].width, -INT32_MAX);
    EXPECT_EQ(font->getDimension(L"KKK").width, 0);
    EXPECT_EQ(font->getCharacterIndexAt(L"KKK", 1), -1);
}

}  // namespace
}  // namespace vertix
