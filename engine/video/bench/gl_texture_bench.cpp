// Uploading a 1024 x 1024 RGBA8 image: through the driver (texture object,
// storage, sampler state, level upload through the unit cache) beside a bare
// glTexImage2D on the same context; and replacing the pixels of an existing
// texture beside a bare glTexSubImage2D. Each iteration ends with glFinish so
// that the GL's own copy is inside the measured time on both sides. Before
// timing, both sides' textures are read back and must hold the image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gl_bench_support.h"
#include "vertix/core/const_string.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace {

using namespace vertix;
using namespace vertix::video;

// Four benchmarks share one lazily built scene, which holds the GL context, the driver and a
// CPU-side image. Two create a texture in every iteration, and two keep one texture and send its
// pixels again; each pair has a driver side and a bare GL side. Each benchmark makes the scene's
// context current, leaves early if set-up failed, checks its texture by reading it back, and only
// then enters the timed loop. The bare GL sides bind textures without the driver knowing, so they
// end by resetting the driver's unit 0.
constexpr uint32_t kSide = 1024;

// Members are destroyed in reverse order, so the target declared first outlives the driver, whose
// GL objects belong to its context.
struct STextureScene {
    bench::SBenchTarget target;
    Ref<CProgrammableGLDriverFinal<16>> driver;
    std::vector<uint8_t> pixels;
    bool ok = false;

    STextureScene() : pixels(size_t(kSide) * kSide * 4) {
        // The string and array pools get their heaps before the driver is constructed.
        core::SConstString::TPool::initHeap();
        core::SConstStringArray::initHeap();
        core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE,
                          core::TDefaultConstArrayTraits>::initHeap();
        // An early return leaves ok false, which the benchmarks turn into a skip. The target can
        // stay at 64 x 64 because textures are read through a framebuffer of their own.
        if (!target.open(64)) {
            return;
        }
        driver = Ref<CProgrammableGLDriverFinal<16>>(new CProgrammableGLDriverFinal<16>(nullptr));
        if (!driver->genericDriverInit(64, 64)) {
            return;
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The cast keeps the product modulo 256: byte 9 is 279 - 256 = 23. As 31 is odd, any
            // 256 neighbouring bytes hold 256 different values.
            pixels[i] = uint8_t(i * 31u);
        }
        ok = true;
    }
    ~STextureScene() {
        // The context must be current before the driver is released, as its GL clean-up acts on
        // the current context.
        target.use();
        driver = nullptr;
    }
};

// Built on the first call and kept until the process exits, so a failed set-up is not tried again.
// The context is made current on each call, in case another one became current in between.
STextureScene& scene() {
    static STextureScene s;
    s.target.use();
    return s;
}

// The texels of level 0 of texture `name`, read through a framebuffer of
// their own; the target's framebuffer is bound again after.
std::vector<uint8_t> readTexture(const STextureScene& s, GLuint name) {
    std::vector<uint8_t> texels(size_t(kSide) * kSide * 4);
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        gl().glReadPixels(0, 0, GLsizei(kSide), GLsizei(kSide), GL_RGBA, GL_UNSIGNED_BYTE,
                          texels.data());
    } else {
        // An empty result can't equal the 4,194,304-byte image, so an incomplete framebuffer
        // counts as a failed check.
        texels.clear();
    }
    gl().glBindFramebuffer(GL_FRAMEBUFFER, s.target.framebuffer);
    gl().glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

// The driver's texture holds the image once bound (its upload happens at
// the bind).
bool driverTextureHoldsTheImage(STextureScene& s, ITexture* texture) {
    // The bind has to come before the read, since until then GL may not have the current pixels.
    s.driver->bindTextureToUnit(0, texture, ETT_2D);
    return readTexture(s, static_cast<CTexture*>(texture)->getGLName()) == s.pixels;
}

STextureDescription imageDescription() {
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = kSide;
    d.height = kSide;
    return d;
}

void BM_TextureUploadThroughDriver(benchmark::State& state) {
    STextureScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    {
        // The checked texture lives in its own block, so this reference is gone before timing
        // starts.
        boost::intrusive_ptr<ITexture> texture =
            s.driver->createTextureImpl("image", imageDescription());
        texture->setData(s.pixels.data(), false, false);
        if (!driverTextureHoldsTheImage(s, texture.get())) {
            state.SkipWithError("the driver's texture does not hold the image");
            return;
        }
    }
    for (auto _ : state) {
        boost::intrusive_ptr<ITexture> texture =
            s.driver->createTextureImpl("image", imageDescription());
        texture->setData(s.pixels.data(), false, false);
        s.driver->bindTextureToUnit(0, texture.get(), ETT_2D);
        gl().glFinish();
        // Drops the loop's reference within the iteration, matching the glDeleteTextures call in
        // the hand-written loop.
        texture.reset();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.pixels.size()));
}
BENCHMARK(BM_TextureUploadThroughDriver)->Unit(benchmark::kMillisecond);

void BM_TextureUploadHandWritten(benchmark::State& state) {
    STextureScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    // Leaves the new texture bound and hands its name to the caller, who must delete it.
    const auto upload = [&s] {
        GLuint name = 0;
        gl().glGenTextures(1, &name);
        gl().glBindTexture(GL_TEXTURE_2D, name);
        gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          s.pixels.data());
        // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete for sampling.
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        return name;
    };
    GLuint checked = upload();
    const bool holds = readTexture(s, checked) == s.pixels;
    gl().glDeleteTextures(1, &checked);
    if (!holds) {
        s.driver->bindTextureToUnit(0, nullptr, ETT_2D);
        state.SkipWithError("the hand-written texture does not hold the image");
        return;
    }
    for (auto _ : state) {
        GLuint name = upload();
        gl().glFinish();
        gl().glDeleteTextures(1, &name);
    }
    // The driver's unit cache no longer describes what GL has bound.
    s.driver->bindTextureToUnit(0, nullptr, ETT_2D);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.pixels.size()));
}
BENCHMARK(BM_TextureUploadHandWritten)->Unit(benchmark::kMillisecond);

void BM_TextureReplaceThroughDriver(benchmark::State& state) {
    STextureScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    boost::intrusive_ptr<ITexture> texture =
        s.driver->createTextureImpl("image", imageDescription());
    texture->setData(s.pixels.data(), false, false);
    // The texture keeps the caller's pixels: a replaced image must reach GL,
    // so the check replaces it with its inverse and back.
    bool holds = driverTextureHoldsTheImage(s, texture.get());
    // Inverting twice restores the shared image for later benchmarks: 31 becomes 224, then 31
    // again. Every byte differs between rounds, so a stale texture fails the comparison.
    for (int round = 0; round < 2; ++round) {
        for (uint8_t& byte : s.pixels) {
            byte = uint8_t(~byte);
        }
        // The pixels changed in place behind the same pointer, so the texture has to be told.
        texture->markDataDirty(false);
        // The call stands left of && so that it still runs after an earlier mismatch.
        holds = driverTextureHoldsTheImage(s, texture.get()) && holds;
    }
    if (!holds) {
        texture->setData(nullptr, true, false);
        state.SkipWithError("the driver's texture does not hold the replaced image");
        return;
    }
    for (auto _ : state) {
        // The bytes are the same in each iteration; the dirty mark is what makes the bind upload
        // them again.
        texture->markDataDirty(false);
        s.driver->bindTextureToUnit(0, texture.get(), ETT_2D);
        gl().glFinish();
    }
    texture->setData(nullptr, true, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.pixels.size()));
}
BENCHMARK(BM_TextureReplaceThroughDriver)->Unit(benchmark::kMillisecond);

void BM_TextureReplaceHandWritten(benchmark::State& state) {
    STextureScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    GLuint name = 0;
    gl().glGenTextures(1, &name);
    gl().glBindTexture(GL_TEXTURE_2D, name);
    // Storage is allocated once, outside the loop, so that the timed calls only replace texels.
    gl().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE,
                         s.pixels.data());
    if (readTexture(s, name) != s.pixels) {
        gl().glDeleteTextures(1, &name);
        s.driver->bindTextureToUnit(0, nullptr, ETT_2D);
        state.SkipWithError("the hand-written texture does not hold the image");
        return;
    }
    for (auto _ : state) {
        // Relies on the texture still being bound from set-up; readTexture changes framebuffer
        // bindings only.
        gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE,
                             s.pixels.data());
        gl().glFinish();
    }
    // Deleting a bound texture returns its binding to zero, which agrees with the null texture
    // then given to the driver.
    gl().glDeleteTextures(1, &name);
    s.driver->bindTextureToUnit(0, nullptr, ETT_2D);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.pixels.size()));
}
BENCHMARK(BM_TextureReplaceHandWritten)->Unit(benchmark::kMillisecond);

}  // namespace
