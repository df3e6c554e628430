// A button's image on a real OpenGL ES 3.0 context: centred on the button,
// and with one image for both looks, sunk one pixel right and down while
// pressed.
#include <gtest/gtest.h>

#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/image.h"
#include "vertix/video/texture_manager.h"

namespace vertix {
namespace {

using video::test::kSize;

// Draws a button through the real driver and finds its image again in the frame that is read back.
class GUIButtonGL : public video::test::GLDrawerFixture {
protected:
    GUIButtonGL() : GLDrawerFixture("vertix-gui-button") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(video::installBuiltIn2DRenderers(driver.get())) << logger_->all();
        drawerDevice_->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));
        env_ = Ref<CGUIEnvironment>(new CGUIEnvironment(nullptr, driver.get(), nullptr));
        // Solid red on a frame cleared to black, so the image can be told apart by colour alone.
        Ref<video::CImage> red(new video::CImage(video::EPF_R8G8B8A8, {4, 4}));
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                red->setPixel(x, y, video::SColor(255, 0, 0, 255));
            }
        }
        texture_ = driver->getTextureManager()->addTextureFromImage("red", red.get(), true);
        ASSERT_TRUE(texture_);
        button_ = env_->addButton({8, 8, 24, 24});
        // Without a border the button asks the skin for no pane, which leaves just the image in
        // the frame.
        button_->setBorder(false);
        button_->setImage(texture_.get());
    }
    void TearDown() override {
        // The button, environment and texture are let go before the base fixture takes down what
        // they were made with.
        button_ = nullptr;
        env_ = nullptr;
        texture_ = nullptr;
        GLDrawerFixture::TearDown();
    }
    // The top-left and bottom-right red pixels of a frame.
    std::pair<int, int> redCorners() {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        driver->enter2DMode();
        env_->drawAll();
        driver->leave2DMode();
        driver->flush(1);
        driver->commitRenderTarget();
        const std::vector<uint32_t> pixels = screenshot();
        int first = -1, last = -1;
        // The scan runs row by row, so for a filled upright rectangle the first match is its
        // top-left pixel and the last its bottom-right. With no red at all the result is (-1, -1).
        for (int i = 0; i < kSize * kSize; ++i) {
            if (near(pixels[size_t(i)], 0xFF0000FFu, 8)) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        return {first, last};
    }

    Ref<CGUIEnvironment> env_;
    Ref<video::ITexture> texture_;
    Ref<CGUIButton> button_;
};

TEST_F(GUIButtonGL, TheOneImageSinksByAPixelWhilePressed) {
    // Centre (16, 16): the 4 x 4 image from (14, 14) to (17, 17).
    EXPECT_EQ(redCorners(), std::make_pair(14 * kSize + 14, 17 * kSize + 17)) << logger_->all();
    // The corners go from 14 and 17 to 15 and 18 on both axes: the image moves but keeps its size.
    button_->setPressed(true);
    EXPECT_EQ(redCorners(), std::make_pair(15 * kSize + 15, 18 * kSize + 18));
}

}  // namespace
}  // namespace vertix
