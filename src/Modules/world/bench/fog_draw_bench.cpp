// Keeping the fog-of-war texture up to date while the hero walks: the fog's
// own drawing (one alpha-only rectangle per cell whose 16-level band
// changed) beside what one would write instead, an 8-bit opacity array per
// cell uploaded whole with glTexSubImage2D every frame. Both run the same
// walk through the same fog logic on Mesa's OpenGL ES 3.0 and end every
// frame with glFinish; before timing, both textures are read back and must
// show the same opacity in every cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fog_of_war.h"
#include "kqf/thread.h"
#include "platform/gl_context.h"
#include "vertix/video/gl_functions.h"

namespace {

using vertix::video::gl;

constexpr int32_t kCells = 256;
constexpr int32_t kWalkFrames = 240;

SFogSettings BenchMap() {
    SFogSettings s;
    s.rightDownX = float(kCells);
    s.rightDownY = float(kCells);
    s.unitSize = 1.0f;
    s.gridSize = 16.0f;
    s.unlockMin = 12.0f;
    s.unlockMax = 12.0f;
    return s;
}

// A texture of one texel per cell with a framebuffer drawing into it.
struct SFogTarget {
    GLuint texture = 0;
    GLuint framebuffer = 0;

    void Make(GLenum internalFormat, GLenum format) {
        gl().glGenTextures(1, &texture);
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        gl().glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kCells, kCells, 0, format,
                          GL_UNSIGNED_BYTE, nullptr);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl().glGenFramebuffers(1, &framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                                    0);
    }
    // Channel `channel` of every texel, rows from y = 0.
    std::vector<uint8_t> Read(int channel) const {
        std::vector<uint8_t> rgba(size_t(kCells) * kCells * 4);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glReadPixels(0, 0, kCells, kCells, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> out(size_t(kCells) * kCells);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = rgba[i * 4 + size_t(channel)];
        }
        return out;
    }
};

// The fog's way: rectangles that write the alpha channel alone.
class CGlFogCanvas : public IFogCanvas {
public:
    explicit CGlFogCanvas(const SFogTarget& target) : target(target) {}
    int32_t Width() const override { return kCells; }
    int32_t Height() const override { return kCells; }
    bool Begin() override {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        gl().glViewport(0, 0, kCells, kCells);
        gl().glEnable(GL_SCISSOR_TEST);
        gl().glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        return true;
    }
    void End() override {
        gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl().glDisable(GL_SCISSOR_TEST);
    }
    void DrawMapImage() override {
        gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl().glDisable(GL_SCISSOR_TEST);
        gl().glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glEnable(GL_SCISSOR_TEST);
        gl().glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    }
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t rgba) override {
        gl().glScissor(left, top, right - left, bottom - top);
        gl().glClearColor(0.0f, 0.0f, 0.0f, float(rgba >> 24) / 255.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
    }

private:
    const SFogTarget& target;
};

// The other way: the same fog values kept in an array of one byte per cell
// (what the texture's alpha should be), sent whole every frame.
class CArrayFogCanvas : public IFogCanvas {
public:
    CArrayFogCanvas() : opacity(size_t(kCells) * kCells, 0) {}
    int32_t Width() const override { return kCells; }
    int32_t Height() const override { return kCells; }
    bool Begin() override { return true; }
    void End() override {}
    void DrawMapImage() override {}
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t rgba) override {
        for (int32_t y = top; y < bottom; ++y) {
            std::memset(&opacity[size_t(y) * kCells + size_t(left)], int(rgba >> 24),
                        size_t(right - left));
        }
    }
    std::vector<uint8_t> opacity;
};

struct SFogBench {
    std::unique_ptr<platform::GLContext> context;
    SFogTarget drawn;
    SFogTarget uploaded;
    bool ok = false;
    bool agree = false;

    SFogBench() {
        kqf::Thread::IsMainThread();
        context = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        if (!context || !platform::GLContext::SetCurrent(context.get()) || !gl().load()) {
            return;
        }
        drawn.Make(GL_RGBA8, GL_RGBA);
        uploaded.Make(GL_RGBA8, GL_RGBA);
        ok = true;
    }
};

SFogBench& Bench() {
    static SFogBench bench;
    return bench;
}

// One frame of the hero's walk: a diagonal sweep over the map.
void WalkFrame(CFogOfWar& fog, int32_t frame) {
    const float t = float(frame % kWalkFrames) / float(kWalkFrames);
    fog.UpdateHero(8.0f + t * float(kCells - 16), 8.0f + t * float(kCells - 16) * 0.5f, 0.0f);
    fog.Tick(33);
}

void UploadOpacity(const SFogTarget& target, const std::vector<uint8_t>& opacity,
                   std::vector<uint8_t>& rgba) {
    // The array is expanded into the texture's alpha: an RGBA upload keeps
    // both sides on the same texture format, so the read-back compares alike.
    for (size_t i = 0; i < opacity.size(); ++i) {
        rgba[i * 4 + 3] = opacity[i];
    }
    gl().glBindTexture(GL_TEXTURE_2D, target.texture);
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCells, kCells, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.data());
}

bool SidesAgree(SFogBench& b) {
    CFogOfWar ours(BenchMap(), nullptr);
    CGlFogCanvas glCanvas(b.drawn);
    ours.SetCanvas(&glCanvas);
    CFogOfWar theirs(BenchMap(), nullptr);
    CArrayFogCanvas array;
    theirs.SetCanvas(&array);
    std::vector<uint8_t> rgba(size_t(kCells) * kCells * 4, 0);
    for (int32_t frame = 0; frame < kWalkFrames; ++frame) {
        for (CFogOfWar* fog : {&ours, &theirs}) {
            WalkFrame(*fog, frame);
            fog->Draw(1);
        }
        UploadOpacity(b.uploaded, array.opacity, rgba);
    }
    gl().glFinish();
    return b.drawn.Read(3) == b.uploaded.Read(3);
}

// The walk, frame by frame, with `afterDraw` sending the frame to the GL;
// the map starts over (outside the timing) at the end of each walk.
template <typename AfterDraw>
void TimeWalk(benchmark::State& state, CFogOfWar& fog, AfterDraw afterDraw) {
    int32_t frame = 0;
    for (auto _ : state) {
        WalkFrame(fog, frame++);
        fog.Draw(1);
        afterDraw();
        gl().glFinish();
        if (frame % kWalkFrames == 0) {
            state.PauseTiming();
            fog.ResetAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// False (and the benchmark skipped) without a context or when the two ways
// disagree.
bool ReadyToTime(benchmark::State& state, SFogBench& b) {
    if (!b.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return false;
    }
    if (!SidesAgree(b)) {
        state.SkipWithError("the two textures differ");
        return false;
    }
    return true;
}

void BM_FogDrawChangedCells(benchmark::State& state) {
    SFogBench& b = Bench();
    if (!ReadyToTime(state, b)) {
        return;
    }
    CFogOfWar fog(BenchMap(), nullptr);
    CGlFogCanvas canvas(b.drawn);
    fog.SetCanvas(&canvas);
    TimeWalk(state, fog, [] {});
}
BENCHMARK(BM_FogDrawChangedCells)->Unit(benchmark::kMicrosecond);

void BM_FogUploadOpacityArray(benchmark::State& state) {
    SFogBench& b = Bench();
    if (!ReadyToTime(state, b)) {
        return;
    }
    CFogOfWar fog(BenchMap(), nullptr);
    CArrayFogCanvas array;
    fog.SetCanvas(&array);
    std::vector<uint8_t> rgba(size_t(kCells) * kCells * 4, 0);
    TimeWalk(state, fog, [&] { UploadOpacity(b.uploaded, array.opacity, rgba); });
}
BENCHMARK(BM_FogUploadOpacityArray)->Unit(benchmark::kMicrosecond);

}  // namespace
