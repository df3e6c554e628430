// The engine device's screen rotation on an OpenGL ES driver: it becomes the
// orientation of the driver's screen framebuffer, so that a region given in
// screen coordinates lands turned on the device surface. Built for the
// ES 3.0 and the ES 2.0 test programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "gl_test_support.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/screen_framebuffer.h"

namespace vertix::video {
namespace {

class GLScreenRotation : public test::GLDriverFixture<> {
protected:
    // Clears the screen blue, then the screen corner (0, 0)-(8, 4) red.
    void clearCorner() {
        IVideoDriver::IFramebuffer* screen = driver->getScreenFramebuffer();
        driver->beginScene(0);
        driver->setClearColor(SColor(0, 0, 255, 255));
        driver->clearBuffers(ECB_COLOR);
        core::rect<int32_t> corner(0, 0, 8, 4);
        screen->setScissor(corner);
        screen->enableScissor(true);
        driver->setClearColor(SColor(255, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR);
        screen->enableScissor(false);
        driver->endScene();
    }
    // The device pixels that are red, as a box (GL window coordinates,
    // bottom-left origin): x0, y0, x1, y1 (exclusive).
    std::array<int, 4> redBox() {
        std::array<int, 4> box = {test::kSize, test::kSize, 0, 0};
        for (int y = 0; y < test::kSize; ++y) {
            for (int x = 0; x < test::kSize; ++x) {
                if (readPixel(x, y) == test::kRed) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                           std::max(box[3], y + 1)};
                }
            }
        }
        return box;
    }
};

TEST_F(GLScreenRotation, DeviceRotationTurnsTheScreenFramebuffer) {
    EXPECT_EQ(getDriverScreenRotation(driver.get()), 0);
    // Screen (0, 0)-(8, 4) with y down: at orientation 0 the top-left of
    // the device; each quarter turn moves it to another device corner.
    const struct {
        int32_t quarterTurns;
        std::array<int, 4> box;
    } cases[] = {
        {0, {0, 28, 8, 32}},
        {1, {0, 0, 4, 8}},
        {2, {24, 0, 32, 4}},
        {3, {28, 24, 32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quarterTurns);
        setDriverScreenRotation(driver.get(), c.quarterTurns);
        EXPECT_EQ(getDriverScreenRotation(driver.get()), c.quarterTurns);
        EXPECT_EQ(driver->getScreenFramebuffer()->getOrientation(), c.quarterTurns);
        clearCorner();
        EXPECT_EQ(redBox(), c.box);
    }
}

TEST(NullScreenRotation, NullDriverKeepsItsOwnRotation) {
    Ref<IVideoDriver> null = createNullDriver(nullptr);
    setDriverScreenRotation(null.get(), 3);
    EXPECT_EQ(getDriverScreenRotation(null.get()), 3);
    EXPECT_EQ(getDriverScreenRotation(nullptr), 0);
    setDriverScreenRotation(nullptr, 1);
}

}  // namespace
}  // namespace vertix::video
