// Text nodes drawn on a real OpenGL ES 3.0 context with a bitmap font made
// here by the test's font-image writer, through the built-in 2D renderers
// and the device's 2D drawer as the engine device sets them up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "font_image_writer.h"
#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "vertix/core/type_registry.h"
#include "vertix/gui/gui_font.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/node_factory.h"
#include "vertix/scene/scene_collision_queries.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/text_scene_node.h"
#include "vertix/video/c2d_drawer.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

const std::string kTextDataFolder = VERTIX_SCENE_TEST_DATA;
constexpr uint32_t kTextClear = 0xFF000000u;

class TextNodeGL : public video::test::GLDrawerFixture {
protected:
    TextNodeGL() : GLDrawerFixture("vertix-scene-text") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(video::installBuiltIn2DRenderers(driver.get())) << logger_->all();
        drawerDevice_->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));

        // Glyphs three pixels wide and five high in cells of 4 × 6.
        vertix::test::SFontImageSpec spec;
        spec.glyphs[L'H'] = {"#.#", "#.#", "###", "#.#", "#.#"};
        spec.glyphs[L'I'] = {"###", ".#.", ".#.", ".#.", "###"};
        spec.glyphs[L'L'] = {"#..", "#..", "#..", "#..", "###"};
        spec.glyphs[L'O'] = {"###", "#.#", "#.#", "#.#", "###"};
        Ref<video::CImage> image = vertix::test::writeFontImage(spec);
        font_ = Ref<CGUIFont>(new CGUIFont(driver.get(), "test-font"));
        ASSERT_TRUE(font_->loadTexture(image.get(), "test-font")) << logger_->all();
        ASSERT_NE(font_->getTexture(0), nullptr);

        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
        camera_ = Ref<CCameraSceneNode>(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                             core::vector3df(0.0f, 0.0f, -1.0f)));
        manager_->getRootSceneNode()->addChild(camera_.get());
        manager_->setCurrentCamera(camera_.get());
    }
    void TearDown() override {
        camera_ = nullptr;
        manager_ = nullptr;
        font_ = nullptr;
        GLDrawerFixture::TearDown();
    }

    Ref<CTextSceneNode> addText(const core::vector3df& position, const wchar_t* text,
                                video::SColor color) {
        Ref<CTextSceneNode> node(new CTextSceneNode(5, font_.get(), manager_->getCollisionQueries(),
                                                    position, text, color));
        manager_->getRootSceneNode()->addChild(node.get());
        return node;
    }

    std::vector<uint32_t> frame() {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        driver->flush(1);
        driver->commitRenderTarget();
        return screenshot();
    }
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y * kSize + x)];
    }

    Ref<CGUIFont> font_;
    Ref<CSceneManager> manager_;
    Ref<CCameraSceneNode> camera_;
};

TEST_F(TextNodeGL, TextIsCentredOnTheProjectedPositionAndMatchesItsPicture) {
    // "HI" in white straight ahead, "LO" in yellow up and to the left, two
    // lines in cyan down and to the right, and one node behind the camera.
    addText(core::vector3df(0.0f, 0.0f, -10.0f), L"HI", video::SColor(255, 255, 255, 255));
    const core::vector3df upLeft(-5.0f, 5.0f, -12.0f);
    addText(upLeft, L"LO", video::SColor(255, 255, 0, 255));
    addText(core::vector3df(4.0f, -4.0f, -10.0f), L"I\nIH", video::SColor(0, 255, 255, 255));
    addText(core::vector3df(0.0f, 0.0f, 10.0f), L"HHHHHHHH", video::SColor(255, 0, 0, 255));
    const std::vector<uint32_t> pixels = frame();

    // "HI" is 8 × 6 pixels centred on (16, 16): its cells start at x 12,
    // y 13, and the glyph rows at y 14 (the cells' first row is empty).
    const int penX = 16 + ((17 - 8 - 16) >> 1);
    const int penY = 16 + ((17 - 6 - 16) >> 1);
    EXPECT_EQ(penX, 12);
    EXPECT_EQ(penY, 13);
    // The H: both posts and the bar; its gaps stay clear.
    EXPECT_TRUE(near(at(pixels, penX, penY + 1), 0xFFFFFFFFu, 8)) << std::hex << at(pixels, 12, 14);
    EXPECT_TRUE(near(at(pixels, penX + 2, penY + 1), 0xFFFFFFFFu, 8));
    EXPECT_TRUE(near(at(pixels, penX + 1, penY + 3), 0xFFFFFFFFu, 8));
    EXPECT_EQ(at(pixels, penX + 1, penY + 1), kTextClear);
    // The cell's marker row and spacing column are transparent.
    EXPECT_EQ(at(pixels, penX, penY), kTextClear);
    EXPECT_EQ(at(pixels, penX + 3, penY + 1), kTextClear);
    // The I's top bar.
    EXPECT_TRUE(near(at(pixels, penX + 4, penY + 1), 0xFFFFFFFFu, 8));

    // The yellow text is where the collision queries project its node.
    const core::vector2d<int32_t> p =
        manager_->getCollisionQueries()->worldToScreen(upLeft, nullptr);
    const int lx = p.x + ((p.x + 1 - 8 - p.x) >> 1);
    const int ly = p.y + ((p.y + 1 - 6 - p.y) >> 1);
    ASSERT_GE(lx, 0);
    ASSERT_GE(ly, 0);
    EXPECT_TRUE(near(at(pixels, lx, ly + 5), 0xFF00FFFFu, 8)) << std::hex << at(pixels, lx, ly + 5);

    // The node behind the camera draws off screen: no red anywhere.
    int red = 0;
    for (uint32_t px : pixels) {
        red += near(px, 0xFF0000FFu, 40) ? 1 : 0;
    }
    EXPECT_EQ(red, 0);

    const std::string golden = kTextDataFolder + "/text_nodes.png";
    video::test::ExpectLikeGolden(golden, pixels, kSize, kSize, 0);
}

TEST_F(TextNodeGL, TwoLinesStartAtTheSameXAndBreaksDrawNothing) {
    // "I", a break, "IH": the second line starts under the first.
    addText(core::vector3df(0.0f, 0.0f, -10.0f), L"I\r\nIH", video::SColor(255, 255, 255, 255));
    const std::vector<uint32_t> pixels = frame();
    const core::dimension2d<int32_t> size = font_->getDimension(L"I\r\nIH");
    ASSERT_EQ(size, core::dimension2d<int32_t>(8, 12));
    const int penX = 16 + ((17 - 8 - 16) >> 1);
    const int penY = 16 + ((17 - 12 - 16) >> 1);
    // The I's top bar on both lines, at the same x.
    for (int line = 0; line < 2; ++line) {
        const int y = penY + 6 * line + 1;
        EXPECT_TRUE(near(at(pixels, penX, y), 0xFFFFFFFFu, 8)) << line;
        EXPECT_TRUE(near(at(pixels, penX + 2, y), 0xFFFFFFFFu, 8)) << line;
    }
    // Nothing after the first line's I: the break drew no glyph.
    for (int x = penX + 3; x < kSize; ++x) {
        for (int y = penY; y < penY + 6; ++y) {
            EXPECT_EQ(at(pixels, x, y), kTextClear) << x << "," << y;
        }
    }
}

TEST_F(TextNodeGL, AFactoryNodeWithoutAFontDrawsNothing) {
    ASSERT_FALSE(manager_->getNodeFactories().empty());
    Ref<ISceneNode> node =
        manager_->getNodeFactories()[0]->createNodeByName("text", manager_->getRootSceneNode());
    ASSERT_NE(node, nullptr);
    const std::vector<uint32_t> pixels = frame();
    for (uint32_t px : pixels) {
        ASSERT_EQ(px, kTextClear);
    }
    auto* text = static_cast<CTextSceneNode*>(static_cast<ITextSceneNode*>(
        node->getObjectOfType(core::registerTypeName("CTextSceneNode"))));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), L"example");
}

}  // namespace
}  // namespace vertix::scene
