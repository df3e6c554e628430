// Render targets on a real OpenGL ES context: the post-process pool sizes
// and nesting, a bitmap-cached clip (opaque, translucent, under a cached
// mask) against the same clip drawn directly,
// bitmaps of every lossless format and of tag 200 as textures, the state
// video frames and bitmap-masked meshes leave behind, and a movie's timeline
// with a mask inside a masked clip.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_render_gl_fixture.h"
#include "kqtools/test_host.h"
#include "platform/image.h"
#include "quad_primitive.h"
#include "swf_source.h"
#include "ui/classlib/bitmap_classes.h"
#include "ui/classlib/runtime.h"
#include "ui/display/bitmap_cache.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script_objects/player_context.h"
#include "vertix/video/material.h"

namespace swf {
namespace {

using test::EngineRenderGL;
using test::kQuadIndices;
using test::kSize;

// The engine handler installed as the process-wide one, as the runtime
// does: bitmaps made by the definitions and the cache go through it.
class RenderTargetsGL : public EngineRenderGL {
protected:
    void SetUp() override {
        EngineRenderGL::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        installRenderHandler(handler_.get());
    }
    void TearDown() override {
        if (renderHandler() == handler_.get()) {
            handler_.release();
            installRenderHandler(nullptr);
        }
        EngineRenderGL::TearDown();
    }

    // The runtime's shutdown destroys the installed handler.
    void stopRuntime() {
        handler_.release();
        shutdownSwfRuntime();
        setHostInterface(&host_);
    }

    RefPtr<BitmapInfo> targetBitmap(int32_t w, int32_t h) {
        BitmapDescriptor d;
        d.kind = BitmapDescriptor::kRenderTarget;
        d.width = d.imageWidth = w;
        d.height = d.imageHeight = h;
        d.label = "test";
        return RefPtr<BitmapInfo>(handler_->createBitmapInfo(d));
    }
};

TEST_F(RenderTargetsGL, PoolTargetsArePowersOfTwoOfThePass) {
    const struct {
        int32_t width, height, poolWidth, poolHeight;
    } cases[] = {{1024, 768, 1024, 1024}, {1136, 640, 2048, 1024}};
    for (const auto& c : cases) {
        RenderConfig config;
        config.driver = driver.get();
        config.host = &host_;
        EngineRenderHandler h(config);
        RefPtr<BitmapInfo> bitmap(h.createBitmapInfo([] {
            BitmapDescriptor d;
            d.kind = BitmapDescriptor::kRenderTarget;
            d.width = d.imageWidth = 16;
            d.height = d.imageHeight = 16;
            return d;
        }()));
        h.beginDisplay(0, 0, 0, c.width, c.height, 0, float(c.width), 0, float(c.height));
        h.bindRenderTarget(bitmap.get());
        ASSERT_EQ(h.postProcessPool().size(), 1u);
        EXPECT_EQ(h.postProcessPool()[0]->width, c.poolWidth) << c.width;
        EXPECT_EQ(h.postProcessPool()[0]->height, c.poolHeight) << c.height;
        EXPECT_EQ(h.postProcessPool()[0]->label, "PostProcess");
        EXPECT_NE(h.poolDepthBuffer(), nullptr);
        h.bindRenderTarget(nullptr);
        h.endDisplay();
    }
}

TEST_F(RenderTargetsGL, ConfiguredTargetsSeedThePoolWithTheirTiles) {
    RefPtr<BitmapInfo> first = targetBitmap(64, 32);
    RefPtr<BitmapInfo> second = targetBitmap(16, 16);
    auto* a = static_cast<EngineBitmapInfo*>(first.get());
    auto* b = static_cast<EngineBitmapInfo*>(second.get());
    RenderConfig config;
    config.driver = driver.get();
    config.host = &host_;
    config.postProcessTarget = a->renderTargetObject();
    config.postProcessTexture = a->texture();
    config.tilesX = 2;
    config.tilesY = 2;
    config.secondTarget = b->renderTargetObject();
    config.secondTexture = b->texture();
    EngineRenderHandler h(config);
    const auto& pool = h.postProcessPool();
    ASSERT_EQ(pool.size(), 5u);
    const float tiles[4][4] = {
        {0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pool[i]->width, 64);
        EXPECT_EQ(pool[i]->height, 32);
        EXPECT_FLOAT_EQ(pool[i]->uMin, tiles[i][0]) << i;
        EXPECT_FLOAT_EQ(pool[i]->vMin, tiles[i][1]) << i;
        EXPECT_FLOAT_EQ(pool[i]->uMax, tiles[i][2]) << i;
        EXPECT_FLOAT_EQ(pool[i]->vMax, tiles[i][3]) << i;
    }
    // The second target covers its whole texture at the first one's size.
    EXPECT_EQ(pool[4]->width, 64);
    EXPECT_FLOAT_EQ(pool[4]->uMax, 1.0f);
    EXPECT_EQ(static_cast<EngineBitmapInfo*>(pool[4].get())->texture(), b->texture());
}

TEST_F(RenderTargetsGL, NestedTargetsTakeASecondPoolBitmapWithoutDepth) {
    RefPtr<BitmapInfo> outer = targetBitmap(16, 16);
    RefPtr<BitmapInfo> inner = targetBitmap(8, 8);
    handler_->beginDisplay(0, 0, 0, kSize, kSize, 0, float(kSize), 0, float(kSize));
    const size_t buffers = driver->getRenderBufferCount();
    using vertix::video::ETS_PROJECTION;
    using vertix::video::ETS_VIEW;
    const auto passProjection = driver->getTransform(ETS_PROJECTION);
    const auto passView = driver->getTransform(ETS_VIEW);
    handler_->bindRenderTarget(outer.get());
    const auto targetProjection = driver->getTransform(ETS_PROJECTION);
    const auto targetView = driver->getTransform(ETS_VIEW);
    handler_->bindRenderTarget(inner.get());
    const auto& pool = handler_->postProcessPool();
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[1]->width, pool[0]->width);
    EXPECT_EQ(pool[1]->height, pool[0]->height);
    EXPECT_EQ(driver->getRenderBufferCount(), buffers + 1);
    EXPECT_EQ(handler_->renderTargetStack().size(), 2u);
    handler_->bindRenderTarget(nullptr);
    // Back inside the outer target its camera holds, not the screen's.
    EXPECT_TRUE(driver->getTransform(ETS_PROJECTION) == targetProjection);
    EXPECT_TRUE(driver->getTransform(ETS_VIEW) == targetView);
    handler_->bindRenderTarget(nullptr);
    EXPECT_TRUE(driver->getTransform(ETS_PROJECTION) == passProjection);
    EXPECT_TRUE(driver->getTransform(ETS_VIEW) == passView);
    EXPECT_TRUE(handler_->renderTargetStack().empty());
    for (const auto& b : pool) {
        EXPECT_FALSE(static_cast<EngineBitmapInfo*>(b.get())->inUse);
    }
    // Free pool bitmaps are taken again rather than made anew.
    handler_->bindRenderTarget(inner.get());
    EXPECT_EQ(pool.size(), 2u);
    handler_->bindRenderTarget(nullptr);
    handler_->endDisplay();
    // The screen's transforms and viewport are the pass's again.
    EXPECT_EQ(driver->getCurrentRenderTarget(), driver->getScreenRenderTarget(0));
}

// Two overlapping rectangles (a second one over the first): a clip whose
// cached picture must equal its direct drawing, translucent colours
// included.
class TwoRects : public Character {
public:
    TwoRects(PlayerContext* context, Character* parent, uint32_t first = 0xFF2040E0u,
             uint32_t second = 0xFF40E020u, const Rect& firstRect = Rect{0, 14, 0, 16},
             const Rect& secondRect = Rect{8, 20, 4, 12})
        : Character(context, parent, 9, 3), colors_{first, second}, rects_{firstRect, secondRect} {
        localBounds = Rect{
            std::min(firstRect.xMin, secondRect.xMin), std::max(firstRect.xMax, secondRect.xMax),
            std::min(firstRect.yMin, secondRect.yMin), std::max(firstRect.yMax, secondRect.yMax)};
    }
    void display() override {
        RenderHandler* r = renderHandler();
        r->state.matrix = getWorldMatrix();
        r->state.colorTransform = getWorldColorTransform();
        r->state.paintBitmap = nullptr;
        submit(r, a_, rects_[0], colors_[0]);
        submit(r, b_, rects_[1], colors_[1]);
    }

private:
    static void submit(RenderHandler* r, float* c, const Rect& b, uint32_t color) {
        r->state.color = color;
        r->submit(test::quadPrimitive(c, b));
    }
    uint32_t colors_[2];
    Rect rects_[2];
    float a_[8] = {}, b_[8] = {};
};

// A movie root over the kSize square with clips placed in it at (3, 8),
// 1.25 times as wide.
struct CacheStage {
    CacheStage()
        : context(new PlayerContext(nullptr)),
          movie(new sprite(context.get(), nullptr, -1, nullptr)),
          root(new Root(context.get(), movie.get(), 30)) {
        root->setStageSize(Rect{0, float(kSize), 0, float(kSize)});
    }
    ~CacheStage() {
        for (RefPtr<Character>& c : clips) {
            c.reset();
        }
        root.reset();
        movie.reset();
        context->releaseScriptObjects();
    }
    template <typename... Args>
    Character* place(Args... args) {
        clips.emplace_back(new TwoRects(context.get(), movie.get(), args...));
        Matrix at;
        at.m00 = 1.25f;
        at.m02 = 3;
        at.m12 = 8;
        clips.back()->setMatrix(at);
        clips.back()->cacheAsBitmap = 1;
        return clips.back().get();
    }

    RefPtr<PlayerContext> context;
    RefPtr<sprite> movie;
    RefPtr<Root> root;
    std::vector<RefPtr<Character>> clips;
};

// Texels where a colour channel of the two frames differs by more than
// `tolerance` (the screen's alpha is never shown, and blending leaves in it
// what its factors give).
int differingTexels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
    int differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int k = 0; k < 24; k += 8) {
            if (std::abs(int((a[i] >> k) & 0xFF) - int((b[i] >> k) & 0xFF)) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

TEST_F(RenderTargetsGL, CachedClipLooksLikeTheClipDrawnDirectly) {
    CacheStage stage;
    Character* clip = stage.place();

    const std::vector<uint32_t> direct = frame([&] { clip->display(); });
    const std::vector<uint32_t> cached = frame([&] {
        drawCachedCharacter(clip, nullptr);
        handler_->flushAll();
    });
    ASSERT_TRUE(clip->bitmapCache);
    EXPECT_EQ(static_cast<BitmapInfo*>(clip->bitmapCache.get())->label, "BitmapCache");
    // Shown from the cache the second time, without a rebuild.
    const std::vector<uint32_t> again = frame([&] {
        drawCachedCharacter(clip, nullptr);
        handler_->flushAll();
    });
    // Only the texels along the cache's edges may blend differently.
    EXPECT_LE(differingTexels(direct, cached, 24), 24) << "the cached clip differs from the clip";
    EXPECT_EQ(cached, again);
    expectGolden("cached_clip", {direct, cached});
}

// Translucent content drawn into the cache keeps its coverage in the
// target's alpha and its colour premultiplied, and the cached picture is
// composited as such: over the screen it gives what drawing the content
// directly gives (blending it as the screen does would square its alpha).
TEST_F(RenderTargetsGL, TranslucentCachedClipLooksLikeTheClipDrawnDirectly) {
    const struct {
        uint32_t first, second;
    } cases[] = {
        {0x80E04020u, 0xA020C0F0u}, {0x40FFFFFFu, 0xC0FF2080u}, {0xFF2040E0u, 0x30F0F020u}};
    for (const auto& c : cases) {
        CacheStage stage;
        Character* clip = stage.place(c.first, c.second);
        const std::vector<uint32_t> direct = frame([&] { clip->display(); });
        const std::vector<uint32_t> cached = frame([&] {
            drawCachedCharacter(clip, nullptr);
            handler_->flushAll();
        });
        // Edge texels are filtered from the cache's scaled picture; inside,
        // only rounding may differ.
        EXPECT_LE(differingTexels(direct, cached, 4), 40) << std::hex << c.first << " " << c.second;
        EXPECT_LE(differingTexels(direct, cached, 24), 24)
            << std::hex << c.first << " " << c.second;
    }
}

// A cached clip whose mask is cached too is drawn once from its picture,
// cut by the mask picture's alpha: inside the mask's rectangle it shows as
// its cached picture does unmasked, and the screen is left alone outside it.
// Both are stretched wider than high.
TEST_F(RenderTargetsGL, CachedClipUnderACachedMask) {
    CacheStage stage;
    Character* clip = stage.place();
    // The mask: local x 6 to 18, y 0 to 10 (a second, covered rectangle).
    Character* mask = stage.place(0xFFFFFFFFu, 0xFFFFFFFFu, Rect{6, 18, 0, 10}, Rect{8, 10, 2, 4});
    clip->setMask(mask);

    const std::vector<uint32_t> empty = frame([] {});
    const std::vector<uint32_t> unmasked = frame([&] {
        drawCachedCharacter(clip, nullptr);
        handler_->flushAll();
    });
    const std::vector<uint32_t> masked = frame([&] {
        drawCachedCharacter(clip, mask);
        handler_->flushAll();
    });
    ASSERT_TRUE(mask->bitmapCache);
    // The mask's rectangle on the screen: x 10.5 to 25.5, y 8 to 18.
    int inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const size_t i = size_t(y) * kSize + x;
            const bool clearlyIn = x >= 12 && x <= 24 && y >= 9 && y <= 16;
            const bool clearlyOut = x <= 9 || x >= 27 || y <= 6 || y >= 19;
            if (clearlyIn && unmasked[i] != empty[i]) {
                ++inside;
                wrong += differingTexels({unmasked[i]}, {masked[i]}, 4);
            } else if (clearlyOut) {
                ++outside;
                wrong += differingTexels({empty[i]}, {masked[i]}, 6);
            }
        }
    }
    EXPECT_GT(inside, 60);
    EXPECT_GT(outside, 300);
    EXPECT_EQ(wrong, 0) << "the masked clip shows outside its mask or not inside it";
    expectGolden("cached_mask", {unmasked, masked});
}

TEST_F(RenderTargetsGL, LosslessFormatsAndTag200BecomeTextures) {
    // A 4 x 4 picture written by the project's PNG writer for tag 200, in a
    // folder of this process: the ES 3.0 and ES 2.0 programs run at once.
    const std::string folder =
        testing::TempDir() + "/lossless_bitmaps_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    platform::Image png;
    png.width = png.height = 4;
    for (int i = 0; i < 16; ++i) {
        const uint8_t px[4] = {uint8_t(i * 16), 200, uint8_t(255 - i * 16), 255};
        png.rgba.insert(png.rgba.end(), px, px + 4);
    }
    ASSERT_TRUE(platform::WritePng(folder + "/tile.png", png));
    const std::string source = R"(<movie width="32" height="32">
  <bitmap id="1" tag="lossless" format="3" width="4" height="4"
          colors="FF0000 00FF00 0000FF FFFFFF">00010203 01020300 02030001 03000102</bitmap>
  <bitmap id="2" tag="lossless" format="4" width="4" height="4">
    1FF81FF8E007E007 1FF81FF8E007E007 E007E0071FF81FF8 E007E0071FF81FF8</bitmap>
  <bitmap id="3" tag="lossless" format="5" width="4" height="4">
    FFFF8000 FFFF8000 FF00FF80 FF00FF80 FFFF8000 FFFF8000 FF00FF80 FF00FF80
    FF0080FF FF0080FF FFFFFFFF FFFFFFFF FF0080FF FF0080FF FFFFFFFF FFFFFFFF</bitmap>
  <bitmap id="4" tag="lossless2" format="3" width="4" height="4"
          colors="FF000080 00FF00FF 00000000 FFFFFFFF">00010203 01020300 02030001 03000102</bitmap>
  <bitmap id="5" tag="lossless2" format="5" width="4" height="4">
    80400000 80400000 80004000 80004000 80400000 80400000 80004000 80004000
    FF0000FF FF0000FF 00000000 00000000 FF0000FF FF0000FF 00000000 00000000</bitmap>
  <bitmap id="6" tag="native" width="4" height="4" file="tile.png"/>
  <frame/>
</movie>)";
    kqtools::Bytes bytes;
    std::string error;
    ASSERT_TRUE(kqtools::compileSwfSource(source, folder, bytes, error)) << error;
    MovieSource movie;
    ASSERT_TRUE(movie.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::vector<RefPtr<BitmapDefinition>> bitmaps;
    MovieStream& stream = movie.stream();
    for (int32_t code = stream.openTag(); code != 0; code = stream.openTag()) {
        if (code == 20 || code == 36 || code == 200) {
            bitmaps.emplace_back(readBitmapTag(stream, code, false));
            ASSERT_TRUE(bitmaps.back()) << code;
        }
        stream.closeTag();
    }
    ASSERT_EQ(bitmaps.size(), 6u);
    const std::vector<uint32_t> shown = frame([&] {
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            BitmapInfo* info = bitmaps[i]->bitmapInfo();
            ASSERT_EQ(info->getWidth(), 4);
            Matrix m;
            m.m00 = m.m11 = 2;
            m.m02 = 2.0f + 10.0f * float(i % 3);
            m.m12 = 4.0f + 14.0f * float(i / 3);
            handler_->drawBitmap(m, info, Rect{0, 4, 0, 4},
                                 Rect{info->uMin, info->uMax, info->vMin, info->vMax}, 0xFFFFFFFFu);
        }
    });
    for (const auto& b : bitmaps) {
        EXPECT_TRUE(b->bitmapInfo()->hasTexture());
    }
    expectGolden("lossless_bitmaps", {shown});
}

TEST_F(RenderTargetsGL, VideoFramesAndBitmapMasksLeaveSlotZero) {
    RefPtr<BitmapInfo> y = rgbaBitmap(4, 4, [](int x, int) { return 0xFF000000u | x * 0x404040u; });
    RefPtr<BitmapInfo> cb = rgbaBitmap(4, 4, [](int, int) { return 0xFF808080u; });
    RefPtr<BitmapInfo> cr = rgbaBitmap(4, 4, [](int, int) { return 0xFF808080u; });
    EngineBatch& batch = handler_->batch();
    frame([&] {
        handler_->setBlendMode(4);
        const uint32_t before = batch.drawCalls;
        handler_->drawVideo(Matrix(), y.get(), cb.get(), cr.get(), Rect{0, 16, 0, 16},
                            Rect{0, 1, 0, 1}, 0xFFFFFFFFu);
        EXPECT_GT(batch.drawCalls, before);
        // Drawn with the screen technique of the video effect, then back to 0.
        EXPECT_EQ(driver->getCurrentMaterial(), batch.slots[29].material.get());
        EXPECT_EQ(batch.currentSlot, 0);
        EXPECT_NE(batch.cbTexture, nullptr);
        EXPECT_NE(batch.crTexture, nullptr);

        // Equal mask and content: the mask's coordinates are the content's.
        const Rect r{0, 16, 0, 16};
        Matrix at;
        at.m02 = 4;
        handler_->setFillBitmap(0, y.get(), Matrix(), 1);
        const float corners[8] = {0, 0, 16, 0, 0, 16, 16, 16};
        DrawPrimitive p;
        p.coords = corners;
        p.indices = kQuadIndices;
        p.vertexCount = 4;
        p.indexCount = 6;
        p.bounds = r;
        handler_->drawMaskedMesh(p, cb.get(), r, r, at, at);
        EXPECT_TRUE(batch.effects.uvMatrix.isIdentity());
        EXPECT_NE(batch.effects.mapTexture, nullptr);
        EXPECT_EQ(batch.currentSlot, 0);
    });
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// A filled rectangle shape of the movie source (pixels; the records in twips).
std::string rectShape(int id, int x0, int y0, int x1, int y1, const char* color) {
    const int w = (x1 - x0) * 20, h = (y1 - y0) * 20;
    return "<shape id=\"" + std::to_string(id) + "\" bounds=\"" + std::to_string(x0) + " " +
           std::to_string(y0) + " " + std::to_string(x1) + " " + std::to_string(y1) +
           "\"><fill type=\"solid\" color=\"" + color + "\"/><edges><move x=\"" +
           std::to_string(x0 * 20) + "\" y=\"" + std::to_string(y0 * 20) +
           "\" fill0=\"1\"/><to dx=\"" + std::to_string(w) + "\" dy=\"0\"/><to dx=\"0\" dy=\"" +
           std::to_string(h) + "\"/><to dx=\"-" + std::to_string(w) +
           "\" dy=\"0\"/><to dx=\"0\" dy=\"-" + std::to_string(h) + "\"/></edges></shape>";
}

// Compiles the movie source into the host's files under `name` and starts
// the runtime reading from that host.
void startRuntimeWithMovie(const std::string& source, const char* name, kqtools::TestHost& files) {
    kqtools::Bytes bytes;
    std::string error;
    ASSERT_TRUE(kqtools::compileSwfSource(source, ".", bytes, error)) << error;
    files.addFile(name, bytes);
    RuntimeConfig config;
    config.host = &files;
    initSwfRuntime(config);
}

TEST_F(RenderTargetsGL, TimelineWithANestedMask) {
    // The root masks a clip with a square (depths 2 to 4); inside the clip a
    // smaller square masks a yellow fill over its blue one; a green corner
    // at depth 5 is under no mask. A cached copy of the clip stands beside.
    const std::string source =
        "<movie width=\"32\" height=\"32\">" + rectShape(1, 3, 3, 29, 29, "FFFFFF") +
        rectShape(2, 0, 0, 32, 32, "2040E0") + rectShape(3, 8, 8, 20, 20, "FFFFFF") +
        rectShape(4, 0, 0, 32, 32, "F0E020") + rectShape(5, 0, 26, 6, 32, "20C040") +
        R"(<sprite id="6" frames="1"><frame>
      <place depth="1" id="2"/>
      <place depth="2" id="3" clip_depth="3"/>
      <place depth="3" id="4"/>
    </frame></sprite>
  <frame>
    <place depth="1" id="1" clip_depth="4"/>
    <place depth="2" id="6"/>
    <place depth="5" id="5"/>
  </frame>
</movie>)";
    kqtools::TestHost files;
    ASSERT_NO_FATAL_FAILURE(startRuntimeWithMovie(source, "masks.swf", files));
    std::vector<uint32_t> shown;
    {
        RefPtr<Player> player(new Player());
        ASSERT_NE(player->load("masks.swf"), nullptr);
        ASSERT_TRUE(player->setViewport(0, 0, kSize, kSize, Root::kExactFit));
        player->advance(40, false);
        shown = playerFrame(*player);
    }
    stopRuntime();
    auto at = [&](int x, int y) { return shown[size_t(y) * kSize + size_t(x)]; };
    EXPECT_EQ(at(1, 1), at(30, 1)) << "outside the outer mask the background shows";
    EXPECT_EQ(at(14, 14) & 0xFFFFFF, 0x20E0F0u) << "the inner mask shows yellow";
    EXPECT_EQ(at(24, 24) & 0xFFFFFF, 0xE04020u) << "the outer mask shows the blue fill";
    EXPECT_EQ(at(2, 30) & 0xFFFFFF, 0x40C020u) << "the green corner is under no mask";
    expectGolden("nested_mask_timeline", {shown});
}

// A clip drawn twice into a 16 x 8 BitmapData (a second copy 8 pixels to the
// right): the read-back one display later has red where the copies are, in
// the right rows, and a Bitmap shows the picture on stage.
TEST_F(RenderTargetsGL, BitmapDataDrawsReadBackAndShows) {
    const std::string source =
        "<movie width=\"32\" height=\"32\">" + rectShape(1, 0, 0, 4, 4, "FF0000") +
        R"(<sprite id="2" frames="1"><frame><place depth="1" id="1"/></frame></sprite>
  <frame><place depth="1" id="2" name="square"/></frame>
</movie>)";
    kqtools::TestHost files;
    ASSERT_NO_FATAL_FAILURE(startRuntimeWithMovie(source, "square.swf", files));
    std::vector<uint32_t> shown;
    {
        RefPtr<Player> player(new Player());
        ASSERT_NE(player->load("square.swf"), nullptr);
        ASSERT_TRUE(player->setViewport(0, 0, kSize, kSize, Root::kExactFit));
        player->advance(40, false);
        Root* root = player->getRoot();
        ASSERT_NE(root, nullptr);
        sprite* movie = root->getRootMovie();
        Character* square = movie->getChildAt(0);
        ASSERT_NE(square, nullptr);
        PlayerContext* context = movie->context();
        installBitmapClassHooks();
        RefPtr<ASBitmapData> data(new ASBitmapData(context));
        data->makeTexture(16, 8);
        ASSERT_TRUE(data->bitmap);
        EXPECT_EQ(data->readPixel(0, 0), 0u);
        Matrix right;
        right.m02 = 8;
        data->queueDraw(square, Matrix(), ColorTransform());
        data->queueDraw(square, right, ColorTransform());
        EXPECT_EQ(data->readPixel(1, 1), 0u) << "nothing is read before the display";
        player->display();
        const int32_t probes[][2] = {{1, 1}, {3, 3}, {9, 1}, {11, 3}};
        for (const auto& p : probes) {
            EXPECT_EQ(data->readPixel(p[0], p[1]), 0xFF0000u) << p[0] << "," << p[1];
        }
        EXPECT_NE(data->readPixel(5, 1), 0xFF0000u);
        EXPECT_NE(data->readPixel(1, 6), 0xFF0000u) << "rows read from the top";
        EXPECT_EQ(data->readPixel(16, 0), 0u);
        EXPECT_FLOAT_EQ(square->matrix().m02, 0);
        EXPECT_EQ(square->parent(), movie);

        RefPtr<BitmapCharacter> bitmap(new BitmapCharacter(context));
        bitmap->setBitmapDataAndRect(data.get());
        Matrix place;
        place.m02 = 12;
        place.m12 = 20;
        bitmap->setMatrix(place);
        movie->placeCharacter(bitmap.get(), 5);
        shown = playerFrame(*player);
    }
    stopRuntime();
    auto at = [&](int x, int y) { return shown[size_t(y) * kSize + size_t(x)]; };
    const int scale = kSize / 32;
    EXPECT_EQ(at(2 * scale, 2 * scale) & 0xFFFFFF, 0x0000FFu) << "the clip itself";
    EXPECT_EQ(at(14 * scale, 22 * scale) & 0xFFFFFF, 0x0000FFu) << "the Bitmap's first copy";
    EXPECT_EQ(at(22 * scale, 22 * scale) & 0xFFFFFF, 0x0000FFu) << "the Bitmap's second copy";
    expectGolden("bitmap_data_draw", {shown});
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// A host that has one texture for every bitmap name and says which part of
// it the picture uses.
class TargetTextureHost : public HostInterface {
public:
    vertix::video::ITexture* getBitmapTexture(const char*, BitmapTextureSize& size) override {
        size.width = 48;
        size.height = 32;
        size.usedWidth = usedWidth;
        size.usedHeight = usedHeight;
        texture->grab();
        return texture.get();
    }
    boost::intrusive_ptr<vertix::video::ITexture> texture;
    int32_t usedWidth = 0, usedHeight = 0;
};

TEST_F(RenderTargetsGL, HostTexturesReplaceBitmapsAndShowTheirUsedPart) {
    TargetTextureHost host;
    vertix::video::STextureDescription description;
    description.pixelFormat = vertix::video::EPF_R8G8B8A8;
    description.width = 64;
    description.height = 64;
    host.texture = driver->createTexture("host_picture", description);
    ASSERT_TRUE(host.texture);
    setHostInterface(&host);
    const struct {
        int32_t usedWidth, usedHeight;
        float uMax, vMax;
    } cases[] = {{48, 32, 0.75f, 0.5f}, {0, 0, 1.0f, 1.0f}, {48, 0, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        host.usedWidth = c.usedWidth;
        host.usedHeight = c.usedHeight;
        RefPtr<BitmapDefinition> bitmap(makePlaceholderBitmap(1, 8, 8));
        substituteHostTexture("picture", bitmap.get());
        BitmapInfo* info = bitmap->bitmapInfo();
        EXPECT_TRUE(info->hasTexture());
        EXPECT_EQ(info->width, 48);
        EXPECT_EQ(info->height, 32);
        EXPECT_FLOAT_EQ(info->uMax, c.uMax) << c.usedWidth << " x " << c.usedHeight;
        EXPECT_FLOAT_EQ(info->vMax, c.vMax) << c.usedWidth << " x " << c.usedHeight;
    }
    setHostInterface(&host_);
    // Only the test's own reference is left once the bitmaps are gone.
    EXPECT_EQ(host.texture->getReferenceCount(), 1);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// Stands for a video definition: it owns a decoded frame as three 8 x 8
// planes (alpha images, as decoders hand them over) and draws it through
// the render handler as the video object would.
class FakeVideoFrame {
public:
    FakeVideoFrame(uint8_t y, uint8_t cb, uint8_t cr)
        : y_(plane(y)), cb_(plane(cb)), cr_(plane(cr)) {}
    void display(RenderHandler& handler, const Matrix& at) {
        handler.drawVideo(at, y_.get(), cb_.get(), cr_.get(), Rect{0, 8, 0, 8}, Rect{0, 1, 0, 1},
                          0xFFFFFFFFu);
    }

private:
    static RefPtr<BitmapInfo> plane(uint8_t value) {
        ImageAlpha* image = ImageAlpha::create(8, 8);
        for (int i = 0; i < 64; ++i) {
            image->data[i] = value;
        }
        return RefPtr<BitmapInfo>(createAlphaBitmap(image));
    }
    RefPtr<BitmapInfo> y_, cb_, cr_;
};

TEST_F(RenderTargetsGL, VideoFramesConvertTheirPlanesToRgb) {
    FakeVideoFrame grey(128, 128, 128);
    FakeVideoFrame red(76, 85, 255);  // BT.601 red
    FakeVideoFrame blue(29, 255, 107);
    const std::vector<uint32_t> shown = frame([&] {
        Matrix at;
        at.m02 = 2;
        at.m12 = 12;
        grey.display(*handler_, at);
        at.m02 = 12;
        red.display(*handler_, at);
        at.m02 = 22;
        blue.display(*handler_, at);
    });
    auto channel = [&](int x, int c) {
        return int((shown[16 * size_t(kSize) + x] >> (8 * c)) & 0xFF);
    };
    const struct {
        int x, r, g, b;
    } expected[] = {{6, 128, 128, 128}, {16, 254, 0, 0}, {26, 0, 0, 254}};
    for (const auto& e : expected) {
        EXPECT_NEAR(channel(e.x, 0), e.r, 6) << e.x;
        EXPECT_NEAR(channel(e.x, 1), e.g, 6) << e.x;
        EXPECT_NEAR(channel(e.x, 2), e.b, 6) << e.x;
    }
    expectGolden("video_frames", {shown});
}

}  // namespace
}  // namespace swf
