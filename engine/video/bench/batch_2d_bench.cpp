// The 2D batch: 200 small quads drawn one by one in 2D mode and merged by the
// driver into one draw call, beside a minimal hand-written GLES loop that
// merges the same quads itself and draws them with the same program on the
// same context. The "ratio" counter is the driver's time per quad over the
// hand-written loop's. Both sides use the test driver's fixed program, so
// only the batching and the draw path are compared; before timing, both must
// leave the same pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/clip_space_batcher.h"
#include "../tests/gl_test_driver.h"
#include "../tests/resource_descriptions.h"
#include "bench_once.h"
#include "gl_bench_support.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

namespace {

using namespace vertix;
using namespace vertix::video;

constexpr int kBatchTargetSize = 64;
constexpr int kBatchQuads = 200;

using CBenchBatchDriver = test::TBatchAccess<test::CTestGLDriver>;

struct S2DScene {
    bench::SBenchTarget target;
    Ref<CBenchBatchDriver> driver;
    test::SPositionOnlyBatch batch;
    Ref<CVertexStreams> streams;
    std::vector<float> positions;  // 4 vertices of 3 floats per quad
    bool ok = false;

    S2DScene() {
        if (!target.open(kBatchTargetSize)) {
            return;
        }
        driver = Ref<CBenchBatchDriver>(new CBenchBatchDriver());
        if (!driver->genericDriverInit(kBatchTargetSize, kBatchTargetSize)) {
            return;
        }
        // Quads of a few pixels each, spread over the target as UI glyphs are.
        for (int i = 0; i < kBatchQuads; ++i) {
            const float x = -0.9f + static_cast<float>(i % 20) * 0.09f;
            const float y = -0.9f + static_cast<float>(i / 20) * 0.18f;
            const float q[12] = {x,         y, 0, x,         y + 0.08f, 0,
                                 x + 0.08f, y, 0, x + 0.08f, y + 0.08f, 0};
            positions.insert(positions.end(), q, q + 12);
        }
        streams = CVertexStreams::allocate(0, 0);
        SVertexStream& s = streams->getStream(0);
        s.buffer = driver->createBuffer(test::bufferDescription(
            EBT_VERTEX, EBU_NONE, static_cast<uint32_t>(positions.size() * sizeof(float)),
            positions.data()));
        s.type = EVVT_FLOAT;
        s.count = 3;
        s.stride = 12;
        streams->setVertexCount(kBatchQuads * 4);

        driver->setColor(1, 0.5f, 0, 1);
        driver->enter2DMode();
        driver->useBatch(batch);
        ok = true;
    }
    ~S2DScene() {
        target.use();
        if (driver) {
            driver->dropBatch();
            driver->leave2DMode();
        }
        streams = nullptr;
        driver = nullptr;
    }
};

S2DScene& batchScene() {
    static S2DScene s;
    s.target.use();
    return s;
}

// 200 quads through the driver's draw entry, then the batch is drawn.
void driverQuads(S2DScene& s) {
    for (int i = 0; i < kBatchQuads; ++i) {
        CPrimitiveStream strip(nullptr, EIT_16BIT, EPT_TRIANGLE_STRIP);
        const uint32_t first = static_cast<uint32_t>(i) * 4;
        strip.setIndexRange(0, 4);
        strip.setVertexRange(first, 4, first + 4);
        s.driver->drawPrimitives(s.streams.get(), strip);
    }
    s.driver->flush(1);
    gl().glFinish();
}

// The same quads merged by hand into one client array and drawn with one
// glDrawElements call.
struct SHandQuads {
    GLuint program;
    GLint color;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;

    explicit SHandQuads(S2DScene& s)
        : program(s.driver->program()),
          color(gl().glGetUniformLocation(program, "u_color")),
          vertices(s.positions.size()),
          indices(static_cast<size_t>(kBatchQuads) * 6) {}
};

void handQuads(S2DScene& s, SHandQuads& h) {
    for (int i = 0; i < kBatchQuads; ++i) {
        std::memcpy(&h.vertices[static_cast<size_t>(i) * 12],
                    &s.positions[static_cast<size_t>(i) * 12], 12 * sizeof(float));
        const uint16_t b = static_cast<uint16_t>(i * 4);
        uint16_t* out = &h.indices[static_cast<size_t>(i) * 6];
        out[0] = b;
        out[1] = static_cast<uint16_t>(b + 1);
        out[2] = static_cast<uint16_t>(b + 2);
        out[3] = static_cast<uint16_t>(b + 1);
        out[4] = static_cast<uint16_t>(b + 3);
        out[5] = static_cast<uint16_t>(b + 2);
    }
    gl().glUseProgram(h.program);
    const float color[4] = {1, 0.5f, 0, 1};
    gl().glUniform4fv(h.color, 1, color);
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl().glEnableVertexAttribArray(0);
    gl().glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, h.vertices.data());
    gl().glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(h.indices.size()), GL_UNSIGNED_SHORT,
                        h.indices.data());
    gl().glFinish();
    // The driver's shadow of the bound buffers and program is now stale.
    s.driver->restoreShadowState();
}

std::vector<uint8_t> readTarget() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kBatchTargetSize) * kBatchTargetSize * 4);
    gl().glReadPixels(0, 0, kBatchTargetSize, kBatchTargetSize, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.data());
    return pixels;
}

// Both sides draw their quads on a cleared target: the same pixels, some lit.
// Then the process is warmed up (once) before anything is timed.
bool drawTheSame(S2DScene& s, SHandQuads& hand) {
    gl().glClearColor(0, 0, 0, 0);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    driverQuads(s);
    const std::vector<uint8_t> driver = readTarget();
    gl().glClear(GL_COLOR_BUFFER_BIT);
    handQuads(s, hand);
    bool lit = false;
    for (size_t i = 3; i < driver.size(); i += 4) {
        lit = lit || driver[i] != 0;
    }
    if (!lit || driver != readTarget()) {
        return false;
    }
    bench::warmUpProcess([&] {
        driverQuads(s);
        handQuads(s, hand);
    });
    return true;
}

void BM_Batch2DQuads(benchmark::State& state) {
    S2DScene& s = batchScene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandQuads hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-merged quads draw different pixels");
        return;
    }
    for (auto _ : state) {
        driverQuads(s);
    }
    state.SetItemsProcessed(state.iterations() * kBatchQuads);
}
BENCHMARK(BM_Batch2DQuads)->Unit(benchmark::kMicrosecond);

// Both loops in turn under the same load: wall time per quad (with the GPU's
// work) and the submitting thread's CPU time per quad.
void BM_Batch2DOverHandWritten(benchmark::State& state) {
    S2DScene& s = batchScene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandQuads hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-merged quads draw different pixels");
        return;
    }
    bench::compareWithHandWritten(
        state, kBatchQuads, "quad", [&] { handQuads(s, hand); }, [&] { driverQuads(s); });
}
BENCHMARK(BM_Batch2DOverHandWritten)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kqbench::TwoSecondsAtLeast);

}  // namespace
