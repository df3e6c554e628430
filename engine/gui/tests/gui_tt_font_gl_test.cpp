// TrueType text drawn on a real OpenGL ES 3.0 context: each box glyph of
// boxes.ttf lands at the pen plus its left bearing, size - top rows down,
// opaque unless transparency is on, with its outline behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_tt_font.h"
#include "vertix/io/file_system.h"
#include "vertix/video/c2d_drawer.h"

namespace vertix {
namespace {

using video::test::kSize;

class GUITTFontGL : public video::test::GLDrawerFixture {
protected:
    GUITTFontGL() : GLDrawerFixture("vertix-gui-ttfont") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(video::installBuiltIn2DRenderers(driver.get())) << logger_->all();
        drawerDevice_->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));
        Ref<CGUITTFace> face(new CGUITTFace);
        ASSERT_TRUE(face->load(VERTIX_GUI_BOXES_TTF));
        font_ = Ref<CGUITTFont>(new CGUITTFont(driver.get()));
        ASSERT_TRUE(font_->attach(face.get(), 10, 0, video::SColor(0)));
    }
    void TearDown() override {
        font_ = nullptr;
        GLDrawerFixture::TearDown();
    }
    std::vector<uint32_t> frame(const wchar_t* text, video::SColor color) {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        driver->enter2DMode();
        font_->draw(text, {0, 0, kSize, kSize}, color, false, false, nullptr);
        driver->leave2DMode();
        driver->flush(1);
        driver->commitRenderTarget();
        return screenshot();
    }
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y * kSize + x)];
    }
    // The pixels within the tolerance of `colour`, as a count.
    static int count(const std::vector<uint32_t>& pixels, uint32_t colour) {
        int n = 0;
        for (uint32_t p : pixels) {
            n += near(p, colour, 8) ? 1 : 0;
        }
        return n;
    }

    Ref<CGUITTFont> font_;
};

TEST_F(GUITTFontGL, GlyphsLandBelowTheLineTopAtTheirBearings) {
    // Alpha 0x40, drawn opaque: transparency is off.
    const std::vector<uint32_t> pixels = frame(L"AC", video::SColor(255, 0, 0, 0x40));
    const uint32_t red = 0xFF0000FFu, black = 0xFF000000u;
    // A: columns 1 to 10, rows 2 to 9 (size 10 less top 8). C: the pen at 11,
    // two in and three wide, rows 3 to 8.
    EXPECT_TRUE(near(at(pixels, 1, 2), red, 8)) << std::hex << at(pixels, 1, 2);
    EXPECT_TRUE(near(at(pixels, 10, 9), red, 8)) << std::hex << at(pixels, 10, 9);
    EXPECT_TRUE(near(at(pixels, 0, 5), black, 8)) << std::hex << at(pixels, 0, 5);
    EXPECT_TRUE(near(at(pixels, 5, 1), black, 8));
    EXPECT_TRUE(near(at(pixels, 5, 10), black, 8));
    EXPECT_TRUE(near(at(pixels, 13, 3), red, 8)) << std::hex << at(pixels, 13, 3);
    EXPECT_TRUE(near(at(pixels, 15, 8), red, 8));
    EXPECT_TRUE(near(at(pixels, 13, 2), black, 8));
    EXPECT_TRUE(near(at(pixels, 16, 5), black, 8));
    EXPECT_EQ(count(pixels, red), 10 * 8 + 3 * 6) << logger_->all();

    // With transparency the text colour's alpha blends it.
    font_->setTransparency(true);
    const std::vector<uint32_t> faint = frame(L"A", video::SColor(255, 0, 0, 0x40));
    EXPECT_TRUE(near(at(faint, 5, 5) | 0xFF000000u, 0xFF000040u, 8)) << std::hex << at(faint, 5, 5);
}

TEST_F(GUITTFontGL, TheOutlineDrawsBehindTheText) {
    // 80/64 of a pixel each way.
    font_->setOutline(8.0f, video::SColor(0, 0, 255, 255));
    const std::vector<uint32_t> pixels = frame(L"A", video::SColor(255, 255, 255, 255));
    // The text on top, the blue emboldened copy showing around it and
    // nowhere else.
    EXPECT_TRUE(near(at(pixels, 5, 5), 0xFFFFFFFFu, 8)) << std::hex << at(pixels, 5, 5);
    EXPECT_EQ(count(pixels, 0xFFFFFFFFu), 10 * 8);
    int blue = 0, stray = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint32_t p = at(pixels, x, y);
            if ((p & 0xFFFFu) == 0 && ((p >> 16) & 0xFFu) > 0x40u) {
                const bool ring = x >= 0 && x <= 12 && y >= 0 && y <= 11;
                (ring ? blue : stray) += 1;
            }
        }
    }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(stray, 0);
}

// The XML description and atlas that font_image --xml writes, through the
// environment's font cache: characters at their advance, white on black.
TEST_F(GUITTFontGL, TheXmlFontOfFontImageDrawsItsCharacters) {
    // The driver's textures come through the same file system.
    ASSERT_TRUE(fileSystem_->addFolderArchive(VERTIX_GUI_XML_FONT_DIR, false, false));
    Ref<CGUIEnvironment> env(new CGUIEnvironment(fileSystem_.get(), driver.get(), nullptr));
    Ref<CGUIFont> xml = env->getFont("DebugFont.xml");
    ASSERT_TRUE(xml) << logger_->all();
    // DejaVu Sans Mono at 14 pixels: 8 wide, 17 high.
    EXPECT_EQ(xml->getDimension(L"FPS:60").width, 6 * 8);
    EXPECT_EQ(xml->getDimension(L"FPS:60").height, 17);
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    driver->enter2DMode();
    xml->draw(L"H_", {0, 0, kSize, kSize}, video::SColor(255, 255, 255, 255), false, false,
              nullptr);
    driver->leave2DMode();
    driver->flush(1);
    driver->commitRenderTarget();
    const std::vector<uint32_t> pixels = screenshot();
    if (std::getenv("VERTIX_GUI_DUMP")) {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const uint32_t p = at(pixels, x, y) & 0xFFu;
                std::printf("%c", p > 200 ? '#' : p > 60 ? '+' : '.');
            }
            std::printf("\n");
        }
    }
    // The H's posts in its cell, the underscore at the bottom of the next;
    // the rows between them stay dark.
    int white = 0;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 16; ++x) {
            white += near(at(pixels, x, y), 0xFFFFFFFFu, 16) ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
    for (int x = 8; x < 16; ++x) {
        EXPECT_LT(at(pixels, x, 8) & 0xFFu, 40u) << x;
    }
}

}  // namespace
}  // namespace vertix
