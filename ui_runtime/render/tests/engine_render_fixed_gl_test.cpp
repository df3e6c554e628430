// The engine render handler on a real OpenGL ES 1.1 context, through the
// fixed-function profile of the content's UI effects file: what it draws is
// compared with the ES 2.0 golden picture of the same movie.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gl_fixed_fixture.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "kqtools/test_host.h"
#include "platform/image.h"
#include "shader_test_support.h"
#include "swf_source.h"
#include "ui/classlib/bitmap_classes.h"
#include "ui/classlib/runtime.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"
#include "vertix/collada/binary_resource_file_manager.h"

namespace swf {
namespace {

using vertix::video::test::kSize;

const std::string kContent = UI_RENDER_CONTENT;
const std::string kData = UI_RENDER_TEST_DATA;

class QuietHost : public HostInterface {
public:
    void logLine(int32_t, const char*) override {}
};

// The fixed-function driver over a sandbox whose folder "pak" holds the UI
// effects file compiled from the content source, and the engine handler
// installed as the process-wide one, as the runtime does.
class EngineRenderFixedGL : public vertix::video::test::GLFixedFixture,
                            protected vertix::video::testing::ShaderSandbox {
protected:
    void SetUp() override {
        GLFixedFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openShaderSandbox("ui-render-fixed-gl");
        if (HasFatalFailure()) {
            return;
        }
        files_ = vertix::Ref<vertix::collada::CBinaryResourceFileManager>(
            new vertix::collada::CBinaryResourceFileManager(nullptr));
        files_->setFileSystem(fileSystem_.get());
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(
            kqtools::readBdaeSourceFile(kContent + "/uiswf_effects.scene.xml", scene, &error))
            << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        FILE* out = std::fopen((pakRoot_ + "/uiswf_effects.bdae").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        ASSERT_EQ(written, bytes.size());
        setHostInterface(&host_);
        RenderConfig config;
        config.driver = driver.get();
        config.host = &host_;
        handler_ = std::make_unique<EngineRenderHandler>(config);
        installRenderHandler(handler_.get());
    }
    void TearDown() override {
        if (renderHandler() == handler_.get()) {
            handler_.release();
            installRenderHandler(nullptr);
        }
        handler_.reset();
        setHostInterface(nullptr);
        files_ = nullptr;
        closeShaderSandbox();
        GLFixedFixture::TearDown();
    }

    // The runtime over the compiled movie; its shutdown destroys the
    // installed handler.
    void startRuntimeWithMovie(const std::string& source, const char* name,
                               kqtools::TestHost& files) {
        kqtools::Bytes bytes;
        std::string error;
        ASSERT_TRUE(kqtools::compileSwfSource(source, ".", bytes, error)) << error;
        files.addFile(name, bytes);
        RuntimeConfig config;
        config.host = &files;
        initSwfRuntime(config);
    }
    void stopRuntime() {
        handler_.release();
        shutdownSwfRuntime();
        setHostInterface(&host_);
    }

    std::vector<uint32_t> playerFrame(Player& player) {
        driver->setClearColor(vertix::video::SColor(20, 30, 60, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
        player.display();
        driver->commitRenderTarget();
        return screenshot();
    }

    // Compared with the picture the ES 2.0 program draws of the same movie:
    // a pixel may differ by a little in each channel, and a few edge pixels
    // by more. Never written from here.
    static void expectLikeEs2Golden(const char* name, const std::vector<uint32_t>& pixels) {
        platform::Image expected;
        const std::string golden = kData + "/" + name + "_es2.png";
        ASSERT_TRUE(platform::ReadPng(golden, expected)) << golden;
        ASSERT_EQ(expected.width, kSize);
        ASSERT_EQ(expected.height, kSize);
        int differing = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (!near(pixels[size_t(y) * kSize + size_t(x)], expected.Pixel(x, y), 8)) {
                    ++differing;
                }
            }
        }
        EXPECT_LE(differing, 6) << "pixels unlike " << golden;
    }

    QuietHost host_;
    std::unique_ptr<EngineRenderHandler> handler_;
    vertix::Ref<vertix::collada::CBinaryResourceFileManager> files_;
};

std::string redSquare() {
    return R"(<shape id="1" bounds="0 0 4 4"><fill type="solid" color="FF0000"/><edges>
      <move x="0" y="0" fill0="1"/><to dx="80" dy="0"/><to dx="0" dy="80"/>
      <to dx="-80" dy="0"/><to dx="0" dy="-80"/></edges></shape>)";
}

// A clip drawn twice into a BitmapData whose sides are no powers of two
// (12 x 6, a second copy 8 pixels to the right), which OpenGL ES 1.1 makes
// no texture of that size for: the read-back has red where the copies are,
// and a Bitmap shows both copies on stage as ES 2.0 draws the 16 x 8 one.
TEST_F(EngineRenderFixedGL, ABitmapDataOfAnySizeDrawsReadsBackAndShowsAsOnES2) {
    const std::string source =
        "<movie width=\"32\" height=\"32\">" + redSquare() +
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
        data->makeTexture(12, 6);
        ASSERT_TRUE(data->bitmap);
        Matrix right;
        right.m02 = 8;
        data->queueDraw(square, Matrix(), ColorTransform());
        data->queueDraw(square, right, ColorTransform());
        EXPECT_EQ(data->readPixel(1, 1), 0u);
        player->display();
        const int32_t probes[][2] = {{1, 1}, {3, 3}, {9, 1}, {11, 3}};
        for (const auto& p : probes) {
            EXPECT_EQ(data->readPixel(p[0], p[1]), 0xFF0000u) << p[0] << "," << p[1];
        }
        EXPECT_NE(data->readPixel(5, 1), 0xFF0000u);
        EXPECT_NE(data->readPixel(1, 5), 0xFF0000u) << "rows read from the top";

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
    EXPECT_EQ(at(2, 2) & 0xFFFFFF, 0x0000FFu) << "the clip itself";
    EXPECT_EQ(at(14, 22) & 0xFFFFFF, 0x0000FFu) << "the Bitmap's first copy";
    EXPECT_EQ(at(22, 22) & 0xFFFFFF, 0x0000FFu) << "the Bitmap's second copy";
    EXPECT_EQ(at(26, 22) & 0xFFFFFF, at(30, 22) & 0xFFFFFF) << "nothing right of the picture";
    expectLikeEs2Golden("bitmap_data_draw", shown);
}

}  // namespace
}  // namespace swf
