// Sampling 4M points of a 1024 x 1024 RGBA8 image with normalised
// coordinates, clamp to edge, nearest and linear: the library's sample
// functions (four lanes a call) beside the scalar reference of the tests and
// beside what a user would write instead on the device, a GLES 3 fragment
// shader calling texture() into an RGBA32F target on Mesa's llvmpipe. Every
// point lies off the texel edges (0.3 and 0.7 of a texel in), two a texel
// along each axis. Before timing, the library's results must equal the
// reference's exactly and the shader's: for nearest the same texel byte (the
// shader's conversion differs in the last place), within 2/255 for linear.
// The shader side ends each iteration with glFinish; reading its target back
// is not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/gl_context.h"
#include "sampler_reference.h"
#include "vertix/opencl/sampler.h"
#include "vertix/video/gl_functions.h"

namespace {

using namespace vertix::opencl::cpp;
using vertix::video::gl;

// The fragment shader repeats this side as the literal 1024.0, so the two must change together.
// The points per axis must also stay a multiple of four, because forEachCall fills four lanes at a
// time without a remainder.
constexpr uint32_t kSide = 1024;
constexpr uint32_t kPoints = 2 * kSide;  // per axis: 4M in all

// Two neighbouring indices share a texel: 0 gives 0.3 / 1024, 1 gives 0.7 / 1024, 2 gives 1.3 /
// 1024, and the last, 2047, gives 1023.7 / 1024. With linear filtering the first and last points
// reach past the border, so clamping is exercised there.
float pointAt(uint32_t i) {
    return (float(i >> 1) + 0.3f + 0.4f * float(i & 1u)) / float(kSide);
}

// Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3): one triangle that covers the whole
// viewport and needs no vertex buffer.
const char* const kVertexShader =
    "#version 300 es\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// The same formula as pointAt, with the pixel index in place of i: cell 3 gives floor(1.5) + 0.3 +
// 0.4 = 1.7 texels. Pixel (x, y) therefore holds the point (x, y), which check() relies on to find
// it.
const char* const kFragmentShader =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform highp sampler2D image;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "    vec2 cell = floor(gl_FragCoord.xy);\n"
    "    vec2 p = (floor(cell * 0.5) + 0.3 + 0.4 * mod(cell, 2.0)) / 1024.0;\n"
    "    color = texture(image, p);\n"
    "}\n";

// The state all three benchmarks share. One set of random texels feeds both the library's image
// and the GL texture, so their results can be compared point by point.
struct SSamplerBench {
    std::vector<uint8_t> texels;
    STexture image;
    std::unique_ptr<platform::GLContext> context;
    // Zero means not created. When openGL() stops at the framebuffer check, program is still 0 and
    // deleting it does nothing.
    GLuint texture = 0, target = 0, framebuffer = 0, program = 0;
    bool glReady = false;

    SSamplerBench() : texels(size_t(kSide) * kSide * 4) {
        // A fixed seed gives the same texels on every run, so a mismatch can be reproduced.
        std::mt19937 rng(7);
        for (uint8_t& t : texels) {
            t = uint8_t(rng());
        }
        // The image borrows the vector's memory, so texels must not be resized from here on. Depth
        // stays at its default of 1.
        image.data = texels.data();
        image.width = image.height = kSide;
        image.channelOrder = ECO_RGBA;
        image.channelType = ECT_UNORM_INT8;
        // Comes last because it uploads the texels filled above.
        glReady = openGL();
    }
    ~SSamplerBench() {
        if (context) {
            // GL deletes act on the current context, so it is made current first, then released
            // before the member itself is destroyed.
            platform::GLContext::SetCurrent(context.get());
            gl().glDeleteTextures(1, &texture);
            gl().glDeleteTextures(1, &target);
            gl().glDeleteFramebuffers(1, &framebuffer);
            gl().glDeleteProgram(program);
            platform::GLContext::SetCurrent(nullptr);
        }
    }

    static GLuint compile(GLenum kind, const char* source) {
        const GLuint shader = gl().glCreateShader(kind);
        gl().glShaderSource(shader, 1, &source, nullptr);
        gl().glCompileShader(shader);
        GLint ok = 0;
        gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        return ok ? shader : 0;
    }

    // Returns true only when every stage worked. It leaves the context current and the
    // framebuffer, program, viewport and source texture bound; drawGL and readGL depend on that
    // state and do not set it again.
    bool openGL() {
        context = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        if (!context || !platform::GLContext::SetCurrent(context.get()) || !gl().load()) {
            return false;
        }
        gl().glGenTextures(1, &texture);
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels.data());
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl().glGenTextures(1, &target);
        gl().glBindTexture(GL_TEXTURE_2D, target);
        // A float target keeps the shader's results from being rounded to bytes. Rendering to it
        // is an extension in OpenGL ES 3, which is why completeness is checked below.
        gl().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kPoints, kPoints);
        gl().glGenFramebuffers(1, &framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return false;
        }
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vs == 0 || fs == 0) {
            return false;
        }
        program = gl().glCreateProgram();
        gl().glAttachShader(program, vs);
        gl().glAttachShader(program, fs);
        gl().glLinkProgram(program);
        // Attached shaders are only marked here; GL frees them along with the program.
        gl().glDeleteShader(vs);
        gl().glDeleteShader(fs);
        GLint linked = 0;
        gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            return false;
        }
        gl().glUseProgram(program);
        gl().glUniform1i(gl().glGetUniformLocation(program, "image"), 0);
        gl().glViewport(0, 0, kPoints, kPoints);
        gl().glActiveTexture(GL_TEXTURE0);
        // Creating the target left it bound. Without this rebinding, drawGL would set filters on
        // the target and sample the texture it renders into.
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        return gl().glGetError() == GL_NO_ERROR;
    }

    void drawGL(bool linear) {
        platform::GLContext::SetCurrent(context.get());
        const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        // The default minifying filter expects mipmaps, and only level 0 was uploaded, so the
        // texture is incomplete until this is set.
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl().glDrawArrays(GL_TRIANGLES, 0, 3);
        gl().glFinish();
    }

    // Call after drawGL. Rows start at the bottom, as gl_FragCoord does, so row y needs no flip.
    std::vector<float> readGL() {
        std::vector<float> out(size_t(kPoints) * kPoints * 4);
        gl().glReadPixels(0, 0, kPoints, kPoints, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
};

SSamplerBench& bench() {
    static SSamplerBench b;
    return b;
}

// Row y of the points: four lanes a call along x.
template <class F>
void forEachCall(F call) {
    // Reused for every call, so the callback must not keep a reference to it.
    SSOAVec2<float> c;
    for (uint32_t y = 0; y < kPoints; ++y) {
        const float v = pointAt(y);
        for (uint32_t x = 0; x < kPoints; x += 4) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                c.x[lane] = pointAt(x + lane);
                c.y[lane] = v;
            }
            call(x, y, c);
        }
    }
}

// The library beside the reference, and beside the shader where there is
// one; an error message when they differ.
const char* check(bool linear) {
    // Returns null on agreement. Without a working GL setup only the reference is compared, so
    // BM_Sampler can still run.
    SSamplerBench& b = bench();
    const std::unique_ptr<ISampler> sampler =
        getSampler(true, ESA_CLAMP_TO_EDGE, linear ? ESF_LINEAR : ESF_NEAREST);
    const auto sample = sampler->getFloatSample2f();
    const reference::RefSampler rule = {true, ESA_CLAMP_TO_EDGE, linear};
    std::vector<float> shader;
    if (b.glReady) {
        b.drawGL(linear);
        shader = b.readGL();
    }
    const char* error = nullptr;
    forEachCall([&](uint32_t x, uint32_t y, const SSOAVec2<float>& c) {
        // forEachCall cannot stop early, so after a mismatch the remaining calls return at once.
        // The failing call still finishes its four lanes, and its last mismatch decides the
        // message.
        if (error != nullptr) {
            return;
        }
        const SSOAVec4<float> r = sample(c, &b.image);
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const float got[4] = {r.x[lane], r.y[lane], r.z[lane], r.w[lane]};
            float expected[4];
            reference::refFloatLane(rule, b.image, c.x[lane], c.y[lane], 0.0f, false, expected);
            const float* gpu =
                shader.empty() ? nullptr : &shader[(size_t(y) * kPoints + x + lane) * 4];
            for (int ch = 0; ch < 4; ++ch) {
                if (got[ch] != expected[ch]) {
                    error = "the sampler differs from the reference";
                }
                // llvmpipe scales by a reciprocal, a last-place difference:
                // nearest must find the same texel byte.
                if (gpu != nullptr &&
                    (linear ? std::fabs(got[ch] - gpu[ch]) > 2.0f / 255.0f
                            : std::lround(got[ch] * 255.0f) != std::lround(gpu[ch] * 255.0f) ||
                                  std::fabs(got[ch] - gpu[ch]) > 1e-6f)) {
                    if (std::getenv("KQ_BENCH_VERBOSE") != nullptr) {
                        std::fprintf(stderr, "(%u, %u) lane %u channel %d: %.9g, shader %.9g\n", x,
                                     y, lane, ch, double(got[ch]), double(gpu[ch]));
                    }
                    error = "the sampler differs from the shader";
                }
            }
        }
    });
    return error;
}

void BM_Sampler(benchmark::State& state) {
    const bool linear = state.range(0) != 0;
    // Runs before the timed loop, so its cost is not measured.
    if (const char* error = check(linear)) {
        state.SkipWithError(error);
        return;
    }
    const std::unique_ptr<ISampler> sampler =
        getSampler(true, ESA_CLAMP_TO_EDGE, linear ? ESF_LINEAR : ESF_NEAREST);
    const auto sample = sampler->getFloatSample2f();
    const STexture* image = &bench().image;
    for (auto _ : state) {
        float sum = 0.0f;
        forEachCall([&](uint32_t, uint32_t, const SSOAVec2<float>& c) {
            const SSOAVec4<float> r = sample(c, image);
            // One channel from each lane, the same four values BM_Reference adds up, so both loops
            // carry equal summing work.
            sum += r.x[0] + r.y[1] + r.z[2] + r.w[3];
        });
        benchmark::DoNotOptimize(sum);
    }
    // An item is one point, not one call of four: 4,194,304 an iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kPoints) * kPoints);
}

void BM_Reference(benchmark::State& state) {
    const bool linear = state.range(0) != 0;
    const reference::RefSampler rule = {true, ESA_CLAMP_TO_EDGE, linear};
    const STexture& image = bench().image;
    for (auto _ : state) {
        float sum = 0.0f;
        forEachCall([&](uint32_t, uint32_t, const SSOAVec2<float>& c) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                float out[4];
                reference::refFloatLane(rule, image, c.x[lane], c.y[lane], 0.0f, false, out);
                sum += out[lane];
            }
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPoints) * kPoints);
}

void BM_GLES3Shader(benchmark::State& state) {
    const bool linear = state.range(0) != 0;
    SSamplerBench& b = bench();
    // Tested before check(), which would pass without comparing any shader output.
    if (!b.glReady) {
        state.SkipWithError("no OpenGL ES 3 context with an RGBA32F target");
        return;
    }
    if (const char* error = check(linear)) {
        state.SkipWithError(error);
        return;
    }
    for (auto _ : state) {
        b.drawGL(linear);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPoints) * kPoints);
}

// 0 nearest, 1 linear.
BENCHMARK(BM_Sampler)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The shader runs on llvmpipe's own threads: wall time.
BENCHMARK(BM_GLES3Shader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
