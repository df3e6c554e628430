// Reading a 256 x 256 BitmapData's pixels back through the engine render
// handler (bind the picture's target, submit a quad, flush, read, unbind)
// beside what a GLES user writes for the same pixels: clear the framebuffer
// and glReadPixels into a buffer. Both read 256 x 256 RGBA8 pixels from the
// same context; before timing, both must see the colour they drew. The
// handler draws with the content's UI effects file and shaders, compiled
// into a sandbox's "pak" folder as the build compiles them for the game.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "gl_bench_support.h"
#include "kqf/kqf_file_system.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "pak_test_device.h"
#include "platform/bundle.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_pak_support.h"
#include "temp_sandbox.h"
#include "ui/render/engine_render_handler.h"
#include "ui/render/render_config.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/io/file_system.h"

namespace {

using namespace vertix::video;

constexpr int kSide = 256;
// Two triangles, 0-1-2 and 1-2-3, share the diagonal from (256, 0) to (0, 256). They wind in
// opposite directions, so the quad is whole only while neither facing is culled.
constexpr uint16_t kIndices[] = {0, 1, 2, 1, 2, 3};
constexpr float kCorners[] = {0, 0, kSide, 0, 0, kSide, kSide, kSide};

// The sandbox whose "pak" folder holds the content's shaders and the UI
// effects file, mounted for the driver and the scene-file reader.
struct EffectsSandbox {
    std::optional<platform::testing::TempSandbox> sandbox;
    // Handed to the file system as a raw pointer, so it has to outlive `files`.
    std::unique_ptr<kqf::FileSystem> framework;
    vertix::Ref<vertix::io::CFileSystem> files;
    vertix::Ref<test::CPakTestDevice> device;
    vertix::Ref<vertix::collada::CBinaryResourceFileManager> sceneFiles;
    // Stays false on every early return of the constructor, and is the one thing ReadBackScene
    // checks before it uses the other members.
    bool ok = false;

    EffectsSandbox() {
        sandbox.emplace("ui-read-back-bench");
        if (!sandbox->Ok()) {
            return;
        }
        framework = std::make_unique<kqf::FileSystem>();
        const std::string pak = platform::BundlePath() + "/pak";
        std::filesystem::create_directories(pak);
        kqtools::ShaderPakWriter shaders;
        // The pak is written only when at least one shader was added; a count of zero or less ends
        // the setup here.
        if (test::addListedShaders(shaders, std::string(UI_RENDER_CONTENT) + "/shaders") <= 0 ||
            !shaders.write(pak)) {
            return;
        }
        kqtools::BdaeScene scene;
        std::string error;
        std::vector<uint8_t> bytes;
        if (!kqtools::readBdaeSourceFile(
                std::string(UI_RENDER_CONTENT) + "/uiswf_effects.scene.xml", scene, &error) ||
            !kqtools::writeBdaeScene(scene, {}, bytes, &error)) {
            return;
        }
        FILE* out = std::fopen((pak + "/uiswf_effects.bdae").c_str(), "wb");
        if (out == nullptr) {
            return;
        }
        // The result is kept rather than acted on at once, so that the file is closed on a short
        // write too. Closing also pushes out the buffered bytes before the folder is mounted
        // below.
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        std::fclose(out);
        files = vertix::io::createFileSystem(framework.get());
        if (!written || !files || !files->addFolderArchive("pak", false, false)) {
            return;
        }
        device = vertix::Ref<test::CPakTestDevice>(new test::CPakTestDevice(files.get()));
        sceneFiles = vertix::Ref<vertix::collada::CBinaryResourceFileManager>(
            new vertix::collada::CBinaryResourceFileManager(nullptr));
        sceneFiles->setFileSystem(files.get());
        ok = true;
    }
    // Releases in reverse order of creation: the scene reader and the device were given `files`,
    // `files` was given `framework`, and the sandbox goes last because the mounted folder lies in
    // it.
    ~EffectsSandbox() {
        sceneFiles = nullptr;
        device = nullptr;
        files = nullptr;
        framework.reset();
        sandbox.reset();
    }
};

// Member order matters: `effects` is built first, since the driver needs its device, and is
// destroyed last, after the driver and the target.
struct ReadBackScene {
    EffectsSandbox effects;
    bench::SBenchTarget target;
    vertix::Ref<CProgrammableGLDriverFinal<16>> driver;
    std::unique_ptr<swf::EngineRenderHandler> handler;
    swf::RefPtr<swf::BitmapInfo> picture;
    bool ok = false;

    ReadBackScene() {
        if (!effects.ok) {
            return;
        }
        driver = bench::openBenchDriver(target, kSide, effects.device.get());
        if (driver == nullptr) {
            return;
        }
        swf::RenderConfig config;
        config.driver = driver.get();
        handler = std::make_unique<swf::EngineRenderHandler>(config);
        swf::BitmapDescriptor d;
        d.kind = swf::BitmapDescriptor::kRenderTarget;
        d.width = d.imageWidth = kSide;
        d.height = d.imageHeight = kSide;
        d.label = "BitmapData";
        picture = swf::RefPtr<swf::BitmapInfo>(handler->createBitmapInfo(d));
        ok = picture && picture->hasTexture();
    }
    // The picture goes before the handler that made it, and both before this scene's driver
    // reference. `target` and `effects` follow as ordinary members.
    ~ReadBackScene() {
        picture.reset();
        handler.reset();
        driver = nullptr;
    }

    // Two passes nest here: an outer one on the screen and an inner one in the picture's target.
    // The inner background is opaque white, so a pixel the quad missed would read as white and not
    // pass for the drawn red.
    bool drawAndRead(swf::SwfArray<uint32_t>& pixels) {
        handler->beginDisplay(0, 0, 0, kSide, kSide, 0, kSide, 0, kSide);
        handler->bindRenderTarget(picture.get());
        handler->beginDisplay(0xFFFFFFFFu, 0, 0, kSide, kSide, 0, kSide, 0, kSide);
        swf::DrawPrimitive quad;
        quad.coords = kCorners;
        quad.vertexCount = 4;
        quad.indices = kIndices;
        quad.indexCount = 6;
        quad.bounds = swf::Rect{0, kSide, 0, kSide};
        // Red sits in the low byte and alpha in the high one: 0xFF0000FF is red 255, green 0, blue
        // 0, alpha 255.
        handler->state.color = 0xFF0000FFu;
        handler->state.paintBitmap = nullptr;
        handler->submit(quad);
        // submit may only add to a batch, so the quad has to be flushed before the read can count
        // on it.
        handler->flushAll();
        handler->endDisplay();
        // The call names no bitmap and reads whatever target is bound, so it must come before the
        // unbinding below.
        const bool read = handler->readRenderTarget(kSide, kSide, pixels);
        handler->bindRenderTarget(nullptr);
        handler->endDisplay();
        return read;
    }
};

// Built on the first call and shared by both benchmarks, so the costly setup runs once and outside
// the timed loops. A failed setup is not retried; both benchmarks then skip.
ReadBackScene& scene() {
    static ReadBackScene s;
    return s;
}

void BM_BitmapDataDrawAndReadBack(benchmark::State& state) {
    ReadBackScene& s = scene();
    swf::SwfArray<uint32_t> pixels;
    // The order of the tests matters: without `ok` the handler may be null, and drawAndRead uses
    // it unchecked. This first draw is also an untimed warm-up.
    if (!s.ok || !s.drawAndRead(pixels) || pixels.size() != kSide * kSide) {
        state.SkipWithError("no GL context, no effects or no render target");
        return;
    }
    // The same picture as the plain read: every pixel the drawn red.
    for (int32_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != 0xFF0000FFu) {
            state.SkipWithError("the BitmapData read-back is not the drawn red");
            return;
        }
    }
    for (auto _ : state) {
        s.drawAndRead(pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Items are pixels, 65536 per iteration, so the two benchmarks' rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BitmapDataDrawAndReadBack)->Unit(benchmark::kMicrosecond);

void BM_PlainGlReadPixels(benchmark::State& state) {
    ReadBackScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<uint32_t> pixels(kSide * kSide);
    // The handler may have left another framebuffer bound, so the scene's own target is bound
    // explicitly before clearing and reading.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, s.target.framebuffer);
    gl().glViewport(0, 0, kSide, kSide);
    // The clear colour is context state and persists, so the loop need not set it again.
    gl().glClearColor(1, 0, 0, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    gl().glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (pixels[0] != 0xFF0000FFu) {
        state.SkipWithError("glReadPixels did not see the cleared colour");
        return;
    }
    for (auto _ : state) {
        gl().glClear(GL_COLOR_BUFFER_BIT);
        // Each pixel is four bytes and fills one uint32_t, 262144 bytes in all. Reading into
        // client memory waits for the clear to finish, so the time covers the drawing as well as
        // the copy.
        gl().glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainGlReadPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
