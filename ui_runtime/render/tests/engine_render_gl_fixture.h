// The engine render handler over the programmable GL driver for golden-picture
// tests: the content's UI effects file and shaders compiled into the test's
// sandbox as the build compiles them, a handler over the driver, one pass per
// frame over a dark blue kSize square, and frames compared side by side with
// a golden picture (VERTIX_WRITE_GOLDEN=1 writes it anew). The test program
// defines UI_RENDER_CONTENT (the content folder) and UI_RENDER_TEST_DATA (its
// golden pictures), and VERTIX_TEST_GLES2 for ES 2.0.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/host.h"
#include "ui/script/image.h"

namespace swf::test {

using vertix::video::test::kSize;

inline const std::string kContent = UI_RENDER_CONTENT;
inline const std::string kData = UI_RENDER_TEST_DATA;
#ifdef VERTIX_TEST_GLES2
inline const char* const kSuffix = "_es2.png";
#else
inline const char* const kSuffix = "_es3.png";
#endif

class LogCapture : public HostInterface {
public:
    void logLine(int32_t, const char* line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

inline constexpr uint16_t kQuadIndices[] = {0, 1, 2, 1, 2, 3};

class EngineRenderGL : public vertix::collada::test::SceneFileGLFixture {
protected:
    explicit EngineRenderGL(const char* sandbox = "ui-render-gl") : SceneFileGLFixture(sandbox) {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        ASSERT_GT(vertix::video::test::addListedShaders(shaders, kContent + "/shaders"), 0);
        ASSERT_TRUE(shaders.write(pakRoot_));
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(
            kqtools::readBdaeSourceFile(kContent + "/uiswf_effects.scene.xml", scene, &error))
            << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        writeSceneFile("uiswf_effects.bdae", bytes);
        setHostInterface(&host_);
        RenderConfig config;
        config.driver = driver.get();
        config.host = &host_;
        handler_ = std::make_unique<EngineRenderHandler>(config);
    }
    void TearDown() override {
        handler_.reset();
        setHostInterface(nullptr);
        SceneFileGLFixture::TearDown();
    }

    // One pass over a dark blue screen; the movie rectangle is the kSize
    // square in pixels.
    std::vector<uint32_t> frame(const std::function<void()>& draw) {
        driver->setClearColor(vertix::video::SColor(20, 30, 60, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
        handler_->setClipRect(Rect{0, float(kSize), 0, float(kSize)});
        handler_->beginDisplay(0, 0, 0, kSize, kSize, 0, float(kSize), 0, float(kSize));
        draw();
        handler_->endDisplay();
        driver->commitRenderTarget();
        return screenshot();
    }

    // One display of a player (anything with display()) over the same dark
    // blue screen.
    template <class Player>
    std::vector<uint32_t> playerFrame(Player& player) {
        driver->setClearColor(vertix::video::SColor(20, 30, 60, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
        player.display();
        driver->commitRenderTarget();
        return screenshot();
    }

    // The axis-aligned rectangle as an indexed quad; the coordinates are
    // kept until the end of the test, as the deferred list holds their
    // address until it replays.
    DrawPrimitive quad(float x0, float y0, float x1, float y1) {
        kept_.push_back(std::vector<float>{x0, y0, x1, y0, x0, y1, x1, y1});
        DrawPrimitive p;
        p.kind = DrawPrimitive::kTriangleList;
        p.coords = kept_.back().data();
        p.vertexCount = 4;
        p.indices = kQuadIndices;
        p.indexCount = 6;
        p.bounds = Rect{x0, x1, y0, y1};
        return p;
    }
    // Drawn at once with the handler's current paint.
    void rect(float x0, float y0, float x1, float y1) {
        handler_->drawPrimitive(quad(x0, y0, x1, y1));
    }
    // Submitted to the deferred list in a colour.
    void submitRect(float x0, float y0, float x1, float y1, uint32_t color) {
        handler_->state.color = color;
        handler_->state.paintBitmap = nullptr;
        handler_->submit(quad(x0, y0, x1, y1));
    }

    RefPtr<BitmapInfo> rgbaBitmap(int32_t w, int32_t h,
                                  const std::function<uint32_t(int, int)>& at) {
        ImageRgba* image = ImageRgba::create(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t c = at(x, y);
                image->setPixel(x, y, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
            }
        }
        BitmapDescriptor d;
        d.kind = BitmapDescriptor::kRgba;
        d.width = d.imageWidth = w;
        d.height = d.imageHeight = h;
        d.image = image;
        d.label = "test";
        return RefPtr<BitmapInfo>(handler_->createBitmapInfo(d));
    }

    // Frames side by side in one picture.
    static std::vector<uint32_t> strip(const std::vector<std::vector<uint32_t>>& frames) {
        std::vector<uint32_t> out(frames.size() * kSize * kSize);
        for (size_t f = 0; f < frames.size(); ++f) {
            putFrame(out, static_cast<int>(frames.size()), static_cast<int>(f), frames[f]);
        }
        return out;
    }
    static void expectGolden(const char* name, const std::vector<std::vector<uint32_t>>& frames) {
        vertix::video::test::ExpectLikeGolden(kData + "/" + name + kSuffix, strip(frames),
                                              static_cast<int>(frames.size()) * kSize, kSize, 6);
    }

    LogCapture host_;
    std::unique_ptr<EngineRenderHandler> handler_;
    std::deque<std::vector<float>> kept_;
};

}  // namespace swf::test
