// Bitmaps: the factory functions with and without a render handler, the
// engine bitmap's image and texture for each kind, texture names, the
// driver and texture-manager state around texture creation, and what
// happens to a texture when its bitmap dies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "ui/render/bitmap_info.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script/image.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture_manager.h"

namespace swf {
namespace {

namespace video = vertix::video;

ImageRgb* rgbImage(int32_t w, int32_t h, const uint8_t* pixels) {
    ImageRgb* image = ImageRgb::create(w, h);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(image->row(y), pixels + static_cast<size_t>(y) * w * 3,
                    static_cast<size_t>(w) * 3);
    }
    return image;
}

ImageRgba* rgbaImage(int32_t w, int32_t h, const uint8_t* pixels) {
    ImageRgba* image = ImageRgba::create(w, h);
    std::memcpy(image->data, pixels, static_cast<size_t>(w) * h * 4);
    return image;
}

TEST(BitmapFactory, WithoutRenderHandlerKeepsTheLogicalSizeOnly) {
    ASSERT_EQ(renderHandler(), nullptr);
    RefPtr<BitmapInfo> placeholder = makePlaceholderBitmap(100, 50);
    EXPECT_EQ(placeholder->getWidth(), 100);
    EXPECT_EQ(placeholder->getHeight(), 50);
    EXPECT_FALSE(placeholder->hasTexture());
    EXPECT_EQ(placeholder->getTexture(), nullptr);
    EXPECT_EQ(placeholder->lockPixels(), nullptr);
    const uint8_t px[3] = {1, 2, 3};
    RefPtr<BitmapInfo> rgb = createRGBBitmap(rgbImage(1, 1, px), "RGB");
    EXPECT_EQ(rgb->kind, BitmapDescriptor::kRgb);
    EXPECT_EQ(rgb->label, "RGB");
    EXPECT_EQ(createBitmapByName("nothing.png"), nullptr);
}

// The engine handler over the null driver: real engine textures and a real
// texture manager, no graphics API.
class EngineBitmaps : public ::testing::Test {
protected:
    void SetUp() override {
        RenderConfig config;
        config.driver = driver.get();
        installRenderHandler(new EngineRenderHandler(config));
    }
    void TearDown() override {
        installRenderHandler(nullptr);
        setHostInterface(nullptr);
    }
    EngineRenderHandler* engine() { return static_cast<EngineRenderHandler*>(renderHandler()); }
    video::CTextureManager* manager() { return driver->getTextureManager(); }

    vertix::Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
};

TEST_F(EngineBitmaps, ImagesBecomeEngineBytesInTheDocumentedOrder) {
    const uint8_t rgb[6] = {10, 20, 30, 1, 2, 3};
    RefPtr<BitmapInfo> a = createRGBBitmap(rgbImage(2, 1, rgb), "RGB");
    auto* ea = static_cast<EngineBitmapInfo*>(a.get());
    ASSERT_NE(ea->pendingImage(), nullptr);
    EXPECT_EQ(ea->pendingImage()->getPixelFormat(), video::EPF_A8R8G8B8);
    const uint8_t expectRgb[8] = {255, 10, 20, 30, 255, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(ea->pendingImage()->getData(), expectRgb, 8));

    const uint8_t rgba[4] = {10, 20, 30, 40};
    RefPtr<BitmapInfo> b = createRGBABitmap(rgbaImage(1, 1, rgba), "RGBA");
    auto* eb = static_cast<EngineBitmapInfo*>(b.get());
    ASSERT_NE(eb->pendingImage(), nullptr);
    const uint8_t expectRgba[4] = {40, 10, 20, 30};
    EXPECT_EQ(0, std::memcmp(eb->pendingImage()->getData(), expectRgba, 4));

    // The texture is made on first use and carries the same bytes.
    EXPECT_FALSE(b->hasTexture());
    b->realize();
    ASSERT_TRUE(b->hasTexture());
    EXPECT_EQ(eb->pendingImage(), nullptr);
    const auto* texel = static_cast<const uint8_t*>(eb->texture()->getData());
    ASSERT_NE(texel, nullptr);
    EXPECT_EQ(0, std::memcmp(texel, expectRgba, 4));
}

TEST_F(EngineBitmaps, PlaceholderKeepsItsLogicalSizeOverAnEightByEightTexture) {
    RefPtr<BitmapInfo> p = makePlaceholderBitmap(100, 50);
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 50);
    p->realize();
    ASSERT_TRUE(p->hasTexture());
    EXPECT_EQ(p->getWidth(), 8);
    EXPECT_EQ(p->getHeight(), 8);
    EXPECT_EQ(p->width, 100);
    video::ITexture* t = p->getTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelFormat(), video::EPF_A8);
    t->drop();
}

TEST_F(EngineBitmaps, TextureNamesCarryTheLabelAndTheAddress) {
    const uint8_t px[3] = {1, 2, 3};
    RefPtr<BitmapInfo> a = createRGBBitmap(rgbImage(1, 1, px), "Pic");
    RefPtr<BitmapInfo> b = createRGBBitmap(rgbImage(1, 1, px), "Pic");
    a->realize();
    b->realize();
    auto* ea = static_cast<EngineBitmapInfo*>(a.get());
    auto* eb = static_cast<EngineBitmapInfo*>(b.get());
    char expected[64];
    std::snprintf(expected, sizeof(expected), "swf_Pic_0x%p", static_cast<void*>(ea));
    EXPECT_EQ(ea->textureName(), expected);
    ASSERT_TRUE(ea->texture() && eb->texture());
    EXPECT_EQ(ea->texture()->getName(), expected);
    EXPECT_NE(ea->texture()->getName(), eb->texture()->getName());
    EXPECT_NE(ea->texture(), eb->texture());
}

TEST_F(EngineBitmaps, TextureCreationRestoresOptionOneAndTheMipFlag) {
    const uint8_t px[3] = {1, 2, 3};
    for (bool optionOn : {true, false}) {
        for (bool mipmaps : {true, false}) {
            driver->setOption(video::EDO_TEXTURE_DEFAULT, optionOn);
            const uint32_t flags = mipmaps ? 0x22u : 0x02u;
            manager()->setCreationFlags(flags);
            RefPtr<BitmapInfo> b = createRGBBitmap(rgbImage(1, 1, px), "Flags");
            b->requestMipmaps();
            b->realize();
            EXPECT_TRUE(b->hasTexture());
            EXPECT_EQ(driver->hasOption(video::EDO_TEXTURE_DEFAULT), optionOn);
            EXPECT_EQ(manager()->getCreationFlags(), flags);
        }
    }
    // Render-target bitmaps are made at once under the same rule.
    driver->setOption(video::EDO_TEXTURE_DEFAULT, true);
    BitmapDescriptor target;
    target.kind = BitmapDescriptor::kRenderTarget;
    target.width = 64;
    target.height = 64;
    target.label = "PostProcess";
    RefPtr<BitmapInfo> t = engine()->createBitmapInfo(target);
    EXPECT_TRUE(driver->hasOption(video::EDO_TEXTURE_DEFAULT));
    ASSERT_TRUE(t->hasTexture());
    EXPECT_EQ(t->getWidth(), 64);
    EXPECT_EQ(static_cast<EngineBitmapInfo*>(t.get())->texture()->getPixelFormat(),
              video::EPF_R8G8B8A8);
}

// A bitmap's texture is named after the bitmap's address; a later bitmap at
// the same address must not be handed the dead one's picture by the
// manager's reuse of names.
TEST_F(EngineBitmaps, ADeadBitmapsTextureLeavesTheManager) {
    const uint32_t before = manager()->getTextureCount();
    const uint8_t red[4] = {255, 0, 0, 255};
    std::string name;
    {
        RefPtr<BitmapInfo> b = createRGBABitmap(rgbaImage(1, 1, red), "Reuse");
        b->realize();
        name = static_cast<EngineBitmapInfo*>(b.get())->textureName();
        EXPECT_TRUE(manager()->findTextureByName(name.c_str()));
    }
    EXPECT_FALSE(manager()->findTextureByName(name.c_str()));
    EXPECT_EQ(manager()->getTextureCount(), before);

    // releaseTexture lets it go as well; a texture handed in stays.
    RefPtr<BitmapInfo> b = createRGBABitmap(rgbaImage(1, 1, red), "Release");
    b->realize();
    name = static_cast<EngineBitmapInfo*>(b.get())->textureName();
    b->releaseTexture();
    EXPECT_FALSE(b->hasTexture());
    EXPECT_FALSE(manager()->findTextureByName(name.c_str()));

    vertix::Ref<video::ITexture> own =
        manager()->createEmptyTexture({4, 4}, "host_owned", 13, false);
    ASSERT_TRUE(own);
    BitmapDescriptor d = engine()->describeTexture(own.get());
    EXPECT_EQ(d.kind, BitmapDescriptor::kTexture);
    EXPECT_EQ(d.width, 4);
    {
        RefPtr<BitmapInfo> wrapped = engine()->createBitmapInfo(d);
        d.texture->drop();
        EXPECT_TRUE(wrapped->hasTexture());
    }
    EXPECT_TRUE(manager()->findTextureByName("host_owned"));
}

// A texture still registered under a bitmap's name belongs to a dead bitmap
// that lived at the same address and is still held elsewhere (here by the
// test, as a batch holds its current texture): the new bitmap must get its
// own picture, not that one.
TEST_F(EngineBitmaps, AStaleTextureUnderTheSameNameIsNotReused) {
    const uint8_t px[3] = {1, 2, 3};
    RefPtr<BitmapInfo> b = createRGBBitmap(rgbImage(1, 1, px), "Stale");
    const std::string name = static_cast<EngineBitmapInfo*>(b.get())->textureName();
    vertix::Ref<video::ITexture> stale =
        manager()->createEmptyTexture({16, 16}, name.c_str(), 13, false);
    ASSERT_TRUE(stale);
    b->realize();
    auto* eb = static_cast<EngineBitmapInfo*>(b.get());
    ASSERT_TRUE(eb->texture());
    EXPECT_NE(eb->texture(), stale.get());
    EXPECT_EQ(b->getWidth(), 1);
    const std::string own = eb->texture()->getName();
    b = nullptr;
    // The bitmap's own texture leaves with it; the stale one is its holder's.
    EXPECT_FALSE(manager()->findTextureByName(own.c_str()));
    EXPECT_EQ(manager()->findTextureByName(name.c_str()), stale);
}

TEST_F(EngineBitmaps, DescribingNoTextureGivesABitmapWithout) {
    BitmapDescriptor d = engine()->describeTexture(nullptr);
    EXPECT_EQ(d.kind, BitmapDescriptor::kEmpty);
    EXPECT_EQ(d.width, 0);
    RefPtr<BitmapInfo> b = engine()->createBitmapInfo(d);
    b->realize();
    EXPECT_FALSE(b->hasTexture());
    EXPECT_EQ(b->lockPixels(), nullptr);
}

TEST_F(EngineBitmaps, IsVisibleCountsTheBorder) {
    engine()->beginDisplay(0, 0, 0, 200, 100, 0, 200, 0, 100);
    struct Case {
        Rect r;
        bool visible;
    } cases[] = {
        {{-10, 0, 0, 10}, true},       // x1 on the left border
        {{-10, -0.5f, 0, 10}, false},  // half a pixel short
        {{200, 210, 0, 10}, true},    {{200.5f, 210, 0, 10}, false},
        {{0, 10, -20, -1}, false},    {{50, 60, 40, 50}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine()->isVisible(c.r), c.visible) << c.r.xMin << " " << c.r.xMax;
    }
}

// An image file (tag 200's payload) is decoded by the engine's loaders when
// first used; the picture comes from libpng through the platform writer.
TEST_F(EngineBitmaps, FileBytesDecodeThroughTheTextureLoader) {
    platform::Image picture;
    // Square: the null driver takes no other textures.
    picture.width = 4;
    picture.height = 4;
    picture.rgba.assign(4 * 4 * 4, 0);
    picture.rgba[0] = 200;
    picture.rgba[3] = 255;
    const std::string path = ::testing::TempDir() + "render_file_bitmap.png";
    ASSERT_TRUE(platform::WritePng(path, picture));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteBuffer buffer;
    buffer.append(bytes.data(), static_cast<int32_t>(bytes.size()));
    RefPtr<BitmapInfo> b = createFileBitmap(30, 20, buffer, "File");
    EXPECT_TRUE(static_cast<EngineBitmapInfo*>(b.get())->hasPendingFile());
    b->realize();
    ASSERT_TRUE(b->hasTexture());
    EXPECT_EQ(b->getWidth(), 4);
    EXPECT_EQ(b->getHeight(), 4);
    EXPECT_EQ(b->width, 30);

    // Bytes that are no image leave the bitmap without texture.
    ByteBuffer junk;
    junk.append("not a picture", 13);
    RefPtr<BitmapInfo> bad = createFileBitmap(5, 5, junk, "Junk");
    bad->realize();
    EXPECT_FALSE(bad->hasTexture());
    EXPECT_EQ(bad->getWidth(), 5);
}

struct TextureHost final : HostInterface {
    video::ITexture* getBitmapTexture(const char* name, BitmapTextureSize& size) override {
        if (texture == nullptr || std::strcmp(name, "host_pic") != 0) {
            return nullptr;
        }
        size.width = 120;
        size.height = 60;
        texture->grab();
        return texture;
    }
    void log(int32_t, const char*) override {}
    video::ITexture* texture = nullptr;
};

TEST_F(EngineBitmaps, BitmapsByNameComeFromTheHostWithItsSize) {
    vertix::Ref<video::ITexture> t = manager()->createEmptyTexture({16, 16}, "host_tex", 13, false);
    ASSERT_TRUE(t);
    TextureHost host;
    host.texture = t.get();
    setHostInterface(&host);
    const int32_t refs = t->getReferenceCount();
    {
        RefPtr<BitmapInfo> b = createBitmapByName("host_pic");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->kind, BitmapDescriptor::kTexture);
        EXPECT_EQ(b->width, 120);
        EXPECT_EQ(b->height, 60);
        EXPECT_EQ(b->getWidth(), 16);
        EXPECT_EQ(t->getReferenceCount(), refs + 1);
    }
    EXPECT_EQ(t->getReferenceCount(), refs);
    EXPECT_EQ(createBitmapByName("missing_pic"), nullptr);
}

}  // namespace
}  // namespace swf
