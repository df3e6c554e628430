// The driver's 2D image on a real context: the current material's texture
// drawn to a screen rectangle in 2D mode, a part of it, and clipped. Built
// for the ES 3.0 and the ES 2.0 test programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

namespace vertix::video {
namespace {

using test::kSize;

// Pixels and texels here are RGBA bytes read as one little-endian integer, so red sits in the low
// byte and alpha in the high one. The background's 0x40 is 64, the grey of 64/255 that the clears
// write: a pixel equal to kImageBack was not drawn over.
constexpr uint32_t kImageWhite = 0xFFFFFFFFu;
constexpr uint32_t kImageBack = 0xFF404040u;

// Puts simple shaders of its own in the manager's 2D slots, so that pixels show which texel landed
// where, with no tint in the way. Both paths are tested over them: draw() goes to the driver with
// the fixture's material, while the drawer tests let C2DDrawer find its renderers in the manager.
class GLDraw2DImage : public test::GLProgrammableFixture {
protected:
    GLDraw2DImage() : GLProgrammableFixture("vertix-2d-image") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked for here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        // Both shaders go into one pak, which is written before createShader asks for them by
        // name.
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/image.vert",
                         "attribute vec4 Position;\n"
                         "attribute vec2 coord0;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "varying vec2 uv;\n"
                         "void main() { uv = coord0;\n"
                         "  gl_Position = WorldViewProjectionMatrix * Position; }\n");
        // The texel goes out unchanged and the vertex colour is not read, which lets the tests
        // compare pixels with the texels exactly.
        writer.addSource("GLSL/image.frag",
                         "precision mediump float;\n"
                         "uniform sampler2D Texture;\n"
                         "varying vec2 uv;\n"
                         "void main() { gl_FragColor = texture2D(Texture, uv); }\n");
        addShaderVariant(writer, "image", "GLSL/image.vert", "GLSL/image.frag");
        // No sampler here: the vertex colour is the output, so a rectangle's colour has to arrive
        // through the diffuse attribute.
        writer.addSource("GLSL/plain.vert",
                         "attribute vec4 Position;\n"
                         "attribute vec4 diffuse;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "varying vec4 tint;\n"
                         "void main() { tint = diffuse;\n"
                         "  gl_Position = WorldViewProjectionMatrix * Position; }\n");
        writer.addSource("GLSL/plain.frag",
                         "precision mediump float;\n"
                         "varying vec4 tint;\n"
                         "void main() { gl_FragColor = tint; }\n");
        addShaderVariant(writer, "plain", "GLSL/plain.vert", "GLSL/plain.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<IShader> shader = createShader("image");
        ASSERT_NE(shader, nullptr) << logger_->all();
        Ref<IShader> plain = createShader("plain");
        ASSERT_NE(plain, nullptr) << logger_->all();

        // Two techniques: the second one is what a texture with a linked
        // alpha texture selects.
        STechnique technique;
        technique.passes.resize(1);
        SShaderParameterDef texture = def("Texture", ESPVT_SAMPLER2D, 0);
        texture.type = ESPT_TEXTURE;
        // The same definitions serve the pass bindings and the renderer. They are moved into the
        // renderer further down, so the bindings must be built first.
        std::vector<SShaderParameterDef> defs = {texture};
        technique.passes[0].shader = shader;
        // WorldViewProjectionMatrix is not among the definitions, so its value has to come from
        // the driver's global parameters.
        buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        renderer_ = Ref<CMaterialRenderer>(
            new CMaterialRenderer({technique, technique}, {ESPT_TEXTURE}, nullptr));
        renderer_->setParameterDefinitions(std::move(defs));
        // Starts on technique 0. The two techniques are equal, so the choice between them cannot
        // change a pixel.
        material_ = Ref<CMaterial>(new CMaterial(renderer_, 0));

        STechnique untextured;
        untextured.passes.resize(1);
        untextured.passes[0].shader = plain;
        buildPassBindings(untextured.passes[0], {}, driver->getGlobalParameters());
        Ref<CMaterialRenderer> plainRenderer(
            new CMaterialRenderer({untextured, untextured}, {}, nullptr));
        CMaterialRendererManager* manager = driver->getMaterialRendererManager();
        ASSERT_NE(manager, nullptr);
        // C2DDrawer gets its renderers from these slots, so they must be filled before a test
        // draws with it. The two textured slots share renderer_, which a later test compares with
        // the renderer of the drawer's material.
        manager->setBuiltInRenderer(CMaterialRendererManager::kUntextured2D, plainRenderer);
        manager->setBuiltInRenderer(CMaterialRendererManager::kTextured2D, renderer_);
        manager->setBuiltInRenderer(CMaterialRendererManager::kTextureAlpha2D, renderer_);

        // Texel row 0 (the image's top): red, green; row 1: blue, white.
        STextureDescription d;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = 2;
        d.height = 2;
        image_ = driver->createTexture("image", d);
        ASSERT_TRUE(image_);
        uint32_t* texels = static_cast<uint32_t*>(image_->map(1, 0, 0));
        texels[0] = test::kRed;
        texels[1] = test::kGreen;
        texels[2] = test::kBlue;
        texels[3] = kImageWhite;
        image_->unmap();
        // Nearest filtering keeps the four colours apart: stretched from 2 to 16 pixels, each
        // texel becomes a plain 8 x 8 block, with no mixed pixels at the borders.
        image_->setMinFilter(ETFT_NEAREST);
        image_->setMagFilter(ETFT_NEAREST);
        // A texture parameter's value is the pointer itself, so the call takes the address of a
        // raw pointer and the size of a pointer, not of the texture.
        ITexture* raw = image_.get();
        ASSERT_TRUE(material_->setParameter(0, 0, &raw, sizeof raw));
    }
    // Lets go of what was built on the driver before the base class takes the driver down: first
    // the drawer and the material, then the driver's own material binding, then the image.
    void TearDown() override {
        drawer_ = nullptr;
        material_ = nullptr;
        renderer_ = nullptr;
        // SetUp may have stopped before there was a driver, and TearDown still runs then.
        if (driver) {
            driver->releaseMaterialBinding();
        }
        image_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Gives the drawer tests the same grey start as draw(), without setting a material or entering
    // 2D mode.
    void clearScreen() {
        // Cleared by hand: the driver's clear waits for the next draw.
        const float grey = 64.0f / 255.0f;
        gl().glClearColor(grey, grey, grey, 1.0f);
        // glClear leaves the depth buffer alone while the depth mask is off, and an earlier draw
        // may have turned it off.
        gl().glDepthMask(GL_TRUE);
        gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Draws the image in 2D mode over a grey screen.
    void draw(const core::rect<int32_t>& destination, const core::rect<int32_t>& source,
              const core::rect<int32_t>* clip) {
        // Cleared by hand: the driver's clear waits for the next draw, and
        // a fully clipped image draws nothing.
        const float grey = 64.0f / 255.0f;
        gl().glClearColor(grey, grey, grey, 1.0f);
        gl().glDepthMask(GL_TRUE);
        gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // draw2DImage takes no material and uses the current one, so it is set first. A failure
        // here leaves draw() but not the test that called it.
        ASSERT_TRUE(driver->setMaterial(material_.get()));
        driver->enter2DMode();
        driver->draw2DImage(destination, source, nullptr, clip);
        driver->leave2DMode();
        // 2D mode switches the batching option on, so the quad is flushed out before a test reads
        // pixels back.
        driver->flush(1);
    }
    // Screen pixel (x, y), y counted down from the top.
    static uint32_t screenPixel(int x, int y) { return readPixel(x, kSize - 1 - y); }

    // Held here as well as in the manager's slots, for comparing by address.
    Ref<CMaterialRenderer> renderer_;
    Ref<CMaterial> material_;
    // Stays null until a test makes one. It is a member rather than a local so that TearDown can
    // drop it ahead of the driver.
    Ref<C2DDrawer> drawer_;
    boost::intrusive_ptr<ITexture> image_;
};

// The rectangle is 16 pixels wide for 2 texels, so the colours change at x = 16 and y = 16.
// Samples at 10 and 21 fall well inside the blocks; 4 and 26 lie outside on either side.
TEST_F(GLDraw2DImage, TheTextureLandsOnItsScreenRectangle) {
    draw(core::rect<int32_t>(8, 8, 24, 24), core::rect<int32_t>(0, 0, 2, 2), nullptr);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(screenPixel(10, 10), test::kRed);
    EXPECT_EQ(screenPixel(21, 10), test::kGreen);
    EXPECT_EQ(screenPixel(10, 21), test::kBlue);
    EXPECT_EQ(screenPixel(21, 21), kImageWhite);
    EXPECT_EQ(screenPixel(4, 4), kImageBack);
    EXPECT_EQ(screenPixel(26, 26), kImageBack);
}

TEST_F(GLDraw2DImage, SourcePartsAndClipsPickTheirTexels) {
    // The image's top-right texel alone fills the rectangle.
    draw(core::rect<int32_t>(8, 8, 24, 24), core::rect<int32_t>(1, 0, 2, 1), nullptr);
    // Two pixels near opposite corners: were more than the one texel used, at least one of them
    // would show another colour.
    EXPECT_EQ(screenPixel(9, 9), test::kGreen);
    EXPECT_EQ(screenPixel(22, 22), test::kGreen);
    // Clipped to the left half: the left texels stay where they were, the
    // right half shows the screen.
    const core::rect<int32_t> left(0, 0, 16, kSize);
    draw(core::rect<int32_t>(8, 8, 24, 24), core::rect<int32_t>(0, 0, 2, 2), &left);
    // The clip ends at x = 16, just where the left texels end, so red and blue keep their full
    // blocks and x = 21 shows the grey.
    EXPECT_EQ(screenPixel(10, 10), test::kRed);
    EXPECT_EQ(screenPixel(10, 21), test::kBlue);
    EXPECT_EQ(screenPixel(21, 10), kImageBack);
    EXPECT_EQ(screenPixel(21, 21), kImageBack);
    // A clip that misses the rectangle draws nothing.
    const core::rect<int32_t> away(26, 26, 30, 30);
    draw(core::rect<int32_t>(8, 8, 24, 24), core::rect<int32_t>(0, 0, 2, 2), &away);
    // One sample lies inside the destination and one inside the clip, since a mistake could fill
    // either of them.
    EXPECT_EQ(screenPixel(10, 10), kImageBack);
    EXPECT_EQ(screenPixel(27, 27), kImageBack);
}

TEST_F(GLDraw2DImage, TheDrawerDrawsImagesAndRectangles) {
    // Made after SetUp has filled the manager's slots, so it draws with the fixture's shaders.
    drawer_ = Ref<C2DDrawer>(new C2DDrawer(driver.get()));
    clearScreen();
    driver->enter2DMode();
    // The image stretched over (8, 8)-(24, 24), white corners.
    drawer_->drawImageRect(image_.get(), core::rect<int32_t>(8, 8, 24, 24),
                           core::rect<int32_t>(0, 0, 2, 2), nullptr, nullptr, false);
    // Asked after a draw, by which time the drawer has had to find its renderers.
    EXPECT_TRUE(drawer_->areMaterialsReady());
    // A reversed one-texel source still covers one pixel at (2, 2).
    drawer_->drawImage(image_.get(), core::vector2d<int32_t>(2, 2), core::rect<int32_t>(2, 1, 1, 2),
                       nullptr, SColor(0xFFFFFFFFu), false);
    // A rectangle with the untextured material, clipped to x < 30.
    const core::rect<int32_t> clip(0, 0, 30, kSize);
    // The rectangle runs from x = 26 to the screen's edge and is 4 pixels high; the clip leaves x
    // = 26 to 29. Hence blue at (27, 1), and grey at (31, 1) beyond the clip and at (27, 6) below
    // the rectangle.
    drawer_->drawRectangle(SColor(0, 0, 255, 255), core::rect<int32_t>(26, 0, kSize, 4), &clip);
    driver->leave2DMode();
    driver->flush(1);

    EXPECT_EQ(screenPixel(10, 10), test::kRed);
    EXPECT_EQ(screenPixel(21, 10), test::kGreen);
    EXPECT_EQ(screenPixel(10, 21), test::kBlue);
    EXPECT_EQ(screenPixel(21, 21), kImageWhite);
    // The reversed source runs from x = 2 to 1 in row 1, which is the white texel. The grey at (3,
    // 2) shows that the result is one pixel wide, not two.
    EXPECT_EQ(screenPixel(2, 2), kImageWhite);
    EXPECT_EQ(screenPixel(3, 2), kImageBack);
    EXPECT_EQ(screenPixel(27, 1), test::kBlue);
    EXPECT_EQ(screenPixel(31, 1), kImageBack);
    EXPECT_EQ(screenPixel(27, 6), kImageBack);
}

// Follows the image's reference count through the drawer's material. The count is first taken with
// the drawer already made, so the difference is what getMaterial adds.
TEST_F(GLDraw2DImage, TheDrawerLetsGoOfItsTextures) {
    drawer_ = Ref<C2DDrawer>(new C2DDrawer(driver.get()));
    // The fixture's own material holds the image too.
    const int32_t before = image_->getReferenceCount();
    // Besides returning the material, the call makes it the driver's current one and stores the
    // texture as parameter 0, as the checks below show.
    CMaterial* textured = drawer_->getMaterial(image_.get(), false);
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(textured->getRenderer(), renderer_.get());
    EXPECT_EQ(driver->getCurrentMaterial(), textured);
    ITexture* held = nullptr;
    // getValue gives the parameter's raw bytes, so the pointer is copied out. The copy is a plain
    // pointer and leaves the reference count as it was.
    std::memcpy(&held, textured->getValue(0), sizeof held);
    EXPECT_EQ(held, image_.get());
    // No alpha texture: technique 0.
    EXPECT_EQ(textured->getTechniqueIndex(), 0u);
    // Without a texture the untextured material is current.
    CMaterial* untextured = drawer_->getMaterial(nullptr, false);
    ASSERT_NE(untextured, nullptr);
    EXPECT_NE(untextured, textured);
    // The drawer's material holds a reference while it names the image.
    EXPECT_EQ(image_->getReferenceCount(), before + 1);
    // Asking for the untextured material did not drop the image; it takes this call. The material
    // itself survives, so its parameter can be read again and is now null.
    drawer_->releaseTextures();
    std::memcpy(&held, textured->getValue(0), sizeof held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(image_->getReferenceCount(), before);
}

// The drawer over the driver's own built-in 2D renderers: a translucent
// rectangle blends over the screen and the image is tinted by its colour.
class GLBuiltIn2DRenderers : public test::GLProgrammableFixture {
protected:
    GLBuiltIn2DRenderers() : GLProgrammableFixture("vertix-2d-builtin") {}
    // The drawer goes first, as its material may still hold the image, and both go before the base
    // class ends the driver.
    void TearDown() override {
        drawer_ = nullptr;
        image_ = nullptr;
        GLProgrammableFixture::TearDown();
    }
    Ref<C2DDrawer> drawer_;
    boost::intrusive_ptr<ITexture> image_;
};

TEST_F(GLBuiltIn2DRenderers, TheDrawerDrawsWithTheBuiltInRenderers) {
    ASSERT_TRUE(installBuiltIn2DRenderers(driver.get())) << logger_->all();
    // Installing again keeps what is there.
    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    // Kept as an address: a second install that replaced the renderer would return a different
    // one.
    CMaterialRenderer* textured =
        manager->getBuiltInRenderer(CMaterialRendererManager::kTextured2D);
    ASSERT_TRUE(installBuiltIn2DRenderers(driver.get()));
    EXPECT_EQ(manager->getBuiltInRenderer(CMaterialRendererManager::kTextured2D), textured);

    // With a single white texel, sampling gives white at whatever coordinate, so the 16-pixel-wide
    // source used below is fine and the result is the tint alone.
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 1;
    d.height = 1;
    image_ = driver->createTexture("white", d);
    ASSERT_TRUE(image_);
    *static_cast<uint32_t*>(image_->map(1, 0, 0)) = kImageWhite;
    image_->unmap();

    drawer_ = Ref<C2DDrawer>(new C2DDrawer(driver.get()));
    gl().glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    driver->enter2DMode();
    // Half-transparent red over blue on the left; the white image tinted
    // green on the right.
    drawer_->drawRectangle(SColor(255, 0, 0, 128), core::rect<int32_t>(0, 0, 16, kSize), nullptr);
    // The size on screen comes from the source rectangle, so the image fills x = 16 to 31 beside
    // the red rectangle.
    drawer_->drawImage(image_.get(), core::vector2d<int32_t>(16, 0),
                       core::rect<int32_t>(0, 0, 16, kSize), nullptr, SColor(0, 255, 0, 255),
                       false);
    driver->leave2DMode();
    driver->flush(1);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // With alpha 128, red is 255 * 128 / 255 = 128 and the blue behind keeps 255 * 127 / 255 =
    // 127. The tolerance of 2 allows for rounding in the blend; green is 0 on both sides and must
    // stay 0.
    const uint32_t left = readPixel(4, kSize / 2);
    EXPECT_NEAR(static_cast<int>(left & 0xFF), 128, 2) << std::hex << left;
    EXPECT_EQ((left >> 8) & 0xFF, 0u) << std::hex << left;
    EXPECT_NEAR(static_cast<int>((left >> 16) & 0xFF), 127, 2) << std::hex << left;
    // The tint's alpha is 255, so nothing of the blue is left and the match can be exact.
    EXPECT_EQ(readPixel(24, kSize / 2), test::kGreen);
}

// A device that holds a drawer, as the engine device does.
class CDrawerTestDevice : public test::CPakTestDevice {
public:
    using CPakTestDevice::CPakTestDevice;
    // The driver's 2D calls reach the drawer through this; it returns null until the fixture has
    // set one.
    C2DDrawer* get2DDrawer() const override { return drawer.get(); }
    // Set from outside after construction, because the order is circular: the driver needs the
    // device and the drawer needs the driver.
    Ref<C2DDrawer> drawer;
};

class GLDriverDrawerForwarders : public test::GLProgrammableFixture {
protected:
    GLDriverDrawerForwarders() : GLProgrammableFixture("vertix-2d-forward") {}
    // Calls GLDrawFixture's SetUp directly and then makes the device and driver itself, so that
    // the driver sits on a CDrawerTestDevice.
    void SetUp() override {
        GLDrawFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openShaderSandbox("vertix-2d-forward");
        if (HasFatalFailure()) {
            return;
        }
        // Comes after the sandbox is opened, since the device is built on fileSystem_.
        device_ = Ref<CDrawerTestDevice>(new CDrawerTestDevice(fileSystem_.get()));
        driver =
            Ref<test::TProgrammableTestDriver>(new test::TProgrammableTestDriver(device_.get()));
        // A plain pointer to the same driver for the fixture's helpers; it has to follow driver
        // whenever that changes.
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->initPlatform(nullptr));
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize)) << logger_->all();
        ASSERT_TRUE(installBuiltIn2DRenderers(driver.get())) << logger_->all();
        // The cast holds because device_ was made as a CDrawerTestDevice above. The drawer comes
        // last, when the driver is initialised and its 2D renderers are installed.
        static_cast<CDrawerTestDevice*>(device_.get())->drawer =
            Ref<C2DDrawer>(new C2DDrawer(driver.get()));
    }
    // The device's drawer was built on the driver, so it is released while the driver still
    // exists. device_ is null if SetUp stopped early.
    void TearDown() override {
        if (device_) {
            static_cast<CDrawerTestDevice*>(device_.get())->drawer = nullptr;
        }
        GLProgrammableFixture::TearDown();
    }
};

TEST_F(GLDriverDrawerForwarders, TheDriverDrawsThroughTheDevicesDrawer) {
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 8;
    d.height = 4;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("red", d);
    ASSERT_TRUE(texture);
    uint32_t* texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
    // 8 x 4 = 32 texels, filled as one run.
    std::fill(texels, texels + 32, test::kRed);
    texture->unmap();

    gl().glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    driver->enter2DMode();
    // The whole 8 x 4 texture at (10, 20), white: (10, 20)-(18, 24).
    driver->draw2DTextureAt(texture.get(), core::vector2d<int32_t>(10, 20));
    driver->draw2DRectangle(SColor(0, 255, 0, 255), core::rect<int32_t>(0, 0, 4, 4), nullptr);
    driver->leave2DMode();
    driver->flush(1);
    auto screen = [](int x, int y) { return readPixel(x, kSize - 1 - y); };
    EXPECT_EQ(screen(10, 20), test::kRed);
    // (17, 23) is the last pixel covered; x = 18 and y = 24 are the first outside it, so the right
    // and bottom edges are exclusive.
    EXPECT_EQ(screen(17, 23), test::kRed);
    EXPECT_EQ(screen(18, 23), test::kBlue);
    EXPECT_EQ(screen(10, 24), test::kBlue);
    EXPECT_EQ(screen(1, 1), test::kGreen);
    EXPECT_NE(driver->get2DMaterial(nullptr, false), nullptr);

    // The drawer holds the texture until its textures are released.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    // Of the two references one is the local pointer and the other the drawer's, so a count of 1
    // leaves the local one alone.
    static_cast<CDrawerTestDevice*>(device_.get())->drawer->releaseTextures();
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

// No 2D renderers are installed on this driver, so the drawer finds no material: getMaterial
// returns null, and drawing a rectangle must simply come back.
TEST(C2DDrawerWithoutRenderers, DrawsNothing) {
    Ref<IVideoDriver> null = createNullDriver(nullptr);
    Ref<C2DDrawer> drawer(new C2DDrawer(null.get()));
    EXPECT_EQ(drawer->getMaterial(nullptr, false), nullptr);
    drawer->drawRectangle(SColor(0xFFFFFFFFu), core::rect<int32_t>(0, 0, 4, 4), nullptr);
    EXPECT_FALSE(drawer->areMaterialsReady());
}

}  // namespace
}  // namespace vertix::video
