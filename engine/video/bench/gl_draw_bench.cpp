// One draw of a small mesh through the programmable OpenGL ES 3.0 driver
// beside a hand-written GLES loop drawing the same geometry with the same
// program on the same context. Each draw places the mesh with a world matrix
// of its own, as a scene does. The hand-written loop is what a user of GLES
// 3.0 writes: its own program from the same sources and a vertex array
// object over its own buffers, bound with the colour once per batch, then per
// draw the matrix (view-projection times world) and the draw call. It hands
// the context back with the driver's program and the default vertex array
// bound, two calls a batch; nothing else of the driver's is paid on its side.
// Before timing, both loops draw a batch from a cleared target and the pixels
// must match.
// Two kinds of batch: one mesh drawn again and again (the driver's repeated
// draw), and many objects of one quad each, every one with its own vertex and
// index buffers (and, on the hand-written side, its own vertex array object),
// each drawn once, as a scene or an outside harness draws them.
// The "ratio" counter is the driver's time per draw over the loop's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/resource_descriptions.h"
#include "bench_once.h"
#include "gl_bench_support.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/transform_feedback_output_type.h"
#include "vertix/video/vertex_streams.h"

namespace {

using namespace vertix;
using namespace vertix::video;

constexpr int kTargetSize = 64;
// The mesh: 4 x 4 quads (32 triangles), or a single quad, where llvmpipe's
// own work per draw is smallest and the driver's share of it shows most, as
// in a harness that draws one quad per call.
constexpr int kGrid = 4;
constexpr int kDrawsPerBatch = 200;

constexpr char kVertex[] =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr char kFragment[] =
    "precision mediump float;\n"
    "uniform vec4 Color;\n"
    "void main() { gl_FragColor = Color; }\n";

// The context, its framebuffer, the driver with its material, and the mesh.
struct SScene {
    bench::SBenchTarget target;
    Ref<CProgrammableGLDriverFinal<16>> driver;
    Ref<CMaterialRenderer> renderer;
    Ref<CMaterial> material;
    Ref<CVertexStreams> streams;
    CPrimitiveStream primitives;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    GLuint program = 0;
    int grid = 0;
    bool ok = false;

    explicit SScene(int grid) {
        driver = bench::openBenchDriver(target, kTargetSize);
        if (driver == nullptr) {
            return;
        }
        Ref<IShader> shader =
            bench::makeBenchShader(driver.get(), "bench.vert", kVertex, "bench.frag", kFragment);
        if (shader == nullptr) {
            return;
        }
        program = static_cast<CProgrammableGLDriver<16>::CShader*>(shader.get())->getGLProgram();

        SShaderParameterDef color;
        color.name = "Color";
        color.valueType = ESPVT_COLOR;
        color.arraySize = 1;
        std::vector<SShaderParameterDef> definitions{color};
        STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        technique.passes[0].renderState.setDepthTest(false);
        buildPassBindings(technique.passes[0], definitions, nullptr);
        renderer = Ref<CMaterialRenderer>(new CMaterialRenderer({technique}, {0}, nullptr));
        renderer->setParameterDefinitions(std::move(definitions));
        material = Ref<CMaterial>(new CMaterial(renderer, 0));
        material->setParameter(0, 0, SColor(255, 128, 0, 255));

        // A grid of small quads in the middle of the target.
        for (int y = 0; y <= grid; ++y) {
            for (int x = 0; x <= grid; ++x) {
                positions.push_back(-0.5f + static_cast<float>(x) / static_cast<float>(grid));
                positions.push_back(-0.5f + static_cast<float>(y) / static_cast<float>(grid));
                positions.push_back(0.0f);
            }
        }
        for (int y = 0; y < grid; ++y) {
            for (int x = 0; x < grid; ++x) {
                const uint16_t a = static_cast<uint16_t>(y * (grid + 1) + x);
                const uint16_t b = static_cast<uint16_t>(a + grid + 1);
                indices.insert(indices.end(),
                               {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1),
                                static_cast<uint16_t>(b + 1), b});
            }
        }
        bench::makePositionMesh(driver.get(), positions, indices, streams, primitives);
        ok = driver->setMaterial(material.get());
    }

    ~SScene() {
        target.use();
        if (driver != nullptr) {
            driver->setMaterial(nullptr);
        }
        streams = nullptr;
        primitives = CPrimitiveStream();
        material = nullptr;
        renderer = nullptr;
        driver = nullptr;
    }
};

// The hand-written loop's GL objects: its own program, buffers and vertex
// array.
struct SHandLoop {
    bench::SHandBuffers buffers;
    bench::SVertexArrayCalls vertexArrays;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLint colorLocation = -1;
    GLint matrixLocation = -1;

    explicit SHandLoop(SScene& scene) : buffers(scene.positions, scene.indices) {
        program = bench::linkHandProgram(kVertex, kFragment);
        colorLocation = gl().glGetUniformLocation(program, "Color");
        matrixLocation = gl().glGetUniformLocation(program, "WorldViewProjectionMatrix");
        const GLint position = gl().glGetAttribLocation(program, "Position");
        if (!vertexArrays.ok() || position < 0) {
            program = 0;
            return;
        }
        vertexArrays.gen(1, &vertexArray);
        vertexArrays.bind(vertexArray);
        buffers.bind();
        gl().glEnableVertexAttribArray(static_cast<GLuint>(position));
        gl().glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12,
                                   nullptr);
        vertexArrays.bind(0);
        // Set up outside the timing: the buffer bindings and viewport the
        // driver holds are its own again.
        gl().glViewport(0, 0, kTargetSize, kTargetSize);
        scene.driver->restoreShadowState();
    }
    ~SHandLoop() {
        if (vertexArray != 0) {
            vertexArrays.remove(1, &vertexArray);
        }
        gl().glDeleteProgram(program);
    }
    SHandLoop(const SHandLoop&) = delete;
    SHandLoop& operator=(const SHandLoop&) = delete;

    bool ok() const { return program != 0 && colorLocation >= 0 && matrixLocation >= 0; }

    // The state a hand-written renderer sets once, then the per-draw calls.
    void begin(const float* color) const {
        gl().glUseProgram(program);
        vertexArrays.bind(vertexArray);
        gl().glUniform4fv(colorLocation, 1, color);
    }
    void draw(const SScene& scene, const float* matrix) const {
        gl().glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, matrix);
        gl().glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene.indices.size()),
                            GL_UNSIGNED_SHORT, nullptr);
    }
    // Hands the context back: the driver's program and the default vertex
    // array, which hold everything else the driver set.
    void end(const SScene& scene) const {
        vertexArrays.bind(0);
        gl().glUseProgram(scene.program);
    }
};

SScene& scene(int grid = kGrid) {
    // One context at a time: the other mesh's scene goes before this one's
    // is made.
    static std::unique_ptr<SScene> s;
    if (s == nullptr || s->grid != grid) {
        s = nullptr;
        s = std::make_unique<SScene>(grid);
        s->grid = grid;
    }
    s->target.use();
    return *s;
}

// The world matrix of draw i: the mesh shrunk and moved along a spiral, so
// that the draws land in different places.
core::CMatrix4<float> worldOf(int i) {
    core::CMatrix4<float> m;
    m[0] = 0.25f;
    m[5] = 0.25f;
    m[12] = 0.7f * static_cast<float>((i * 37) % 21 - 10) / 10.0f;
    m[13] = 0.7f * static_cast<float>((i * 53) % 17 - 8) / 8.0f;
    return m;
}

const std::vector<core::CMatrix4<float>>& worlds() {
    static const std::vector<core::CMatrix4<float>> list = [] {
        std::vector<core::CMatrix4<float>> out;
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            out.push_back(worldOf(i));
        }
        return out;
    }();
    return list;
}

void driverBatch(SScene& s) {
    for (const core::CMatrix4<float>& world : worlds()) {
        s.driver->setTransform(ETS_WORLD, world, 0);
        s.driver->drawVertexPrimitiveList(s.streams.get(), s.primitives, 0);
    }
    gl().glFinish();
}

void handBatch(SScene& s, const SHandLoop& hand) {
    static const float color[4] = {1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
    // The camera: what the driver holds as projection and view.
    const core::CMatrix4<float> viewProjection =
        s.driver->getTransform(ETS_PROJECTION) * s.driver->getTransform(ETS_VIEW);
    hand.begin(color);
    for (const core::CMatrix4<float>& world : worlds()) {
        const core::CMatrix4<float> matrix = viewProjection * world;
        hand.draw(s, matrix.pointer());
    }
    gl().glFinish();
    hand.end(s);
}

std::vector<uint8_t> readTarget() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kTargetSize) * kTargetSize * 4);
    gl().glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void clearTarget() {
    gl().glClearColor(0, 0, 0, 0);
    gl().glClear(GL_COLOR_BUFFER_BIT);
}

// Both loops draw one batch from a cleared target; they must leave the same
// pixels, and some of them lit. Then the process is warmed up (once) before
// anything is timed.
bool drawTheSame(SScene& s, const SHandLoop& hand) {
    if (!hand.ok()) {
        return false;
    }
    clearTarget();
    driverBatch(s);
    const std::vector<uint8_t> driver = readTarget();
    clearTarget();
    handBatch(s, hand);
    const std::vector<uint8_t> handPixels = readTarget();
    s.driver->restoreShadowState();
    bool lit = false;
    for (size_t i = 0; i < driver.size(); i += 4) {
        lit = lit || driver[i] != 0;
    }
    if (!lit || driver != handPixels) {
        return false;
    }
    bench::warmUpProcess([&] {
        driverBatch(s);
        handBatch(s, hand);
    });
    return true;
}

void BM_DriverDraw(benchmark::State& state) {
    SScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandLoop hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-written loop draw different pixels");
        return;
    }
    for (auto _ : state) {
        driverBatch(s);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerBatch);
}
BENCHMARK(BM_DriverDraw)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenDraw(benchmark::State& state) {
    SScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandLoop hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-written loop draw different pixels");
        return;
    }
    for (auto _ : state) {
        handBatch(s, hand);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerBatch);
}
BENCHMARK(BM_HandWrittenDraw)->Unit(benchmark::kMicrosecond);

// Both loops in turn, so that both see the same machine load: wall time per
// draw (with the GPU's work, batch by batch) and the submitting thread's CPU
// time per draw.
void BM_DriverOverHandWritten(benchmark::State& state) {
    SScene& s = scene(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandLoop hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-written loop draw different pixels");
        return;
    }
    bench::compareWithHandWritten(
        state, kDrawsPerBatch, "draw", [&] { handBatch(s, hand); }, [&] { driverBatch(s); });
}
BENCHMARK(BM_DriverOverHandWritten)
    ->Arg(kGrid)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kqbench::TwoSecondsAtLeast);

// The objects: one quad each, with buffers of their own on both sides, drawn
// in turn with the same material and world matrices as the repeated mesh.
struct SObjects {
    std::vector<Ref<CVertexStreams>> streams;
    std::vector<CPrimitiveStream> primitives;
    std::vector<std::unique_ptr<bench::SHandBuffers>> handBuffers;
    std::vector<GLuint> vertexArrays;
    bench::SVertexArrayCalls calls;
    bool ok = false;

    SObjects(SScene& scene, const SHandLoop& hand) {
        const GLint position = gl().glGetAttribLocation(hand.program, "Position");
        if (!calls.ok() || position < 0) {
            return;
        }
        streams.resize(kDrawsPerBatch);
        primitives.resize(kDrawsPerBatch);
        vertexArrays.resize(kDrawsPerBatch);
        calls.gen(kDrawsPerBatch, vertexArrays.data());
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            bench::makePositionMesh(scene.driver.get(), scene.positions, scene.indices, streams[i],
                                    primitives[i]);
            handBuffers.push_back(
                std::make_unique<bench::SHandBuffers>(scene.positions, scene.indices));
            calls.bind(vertexArrays[i]);
            handBuffers.back()->bind();
            gl().glEnableVertexAttribArray(static_cast<GLuint>(position));
            gl().glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12,
                                       nullptr);
        }
        calls.bind(0);
        scene.driver->restoreShadowState();
        ok = true;
    }
    ~SObjects() {
        if (!vertexArrays.empty()) {
            calls.remove(static_cast<GLsizei>(vertexArrays.size()), vertexArrays.data());
        }
    }
    SObjects(const SObjects&) = delete;
    SObjects& operator=(const SObjects&) = delete;
};

void driverObjects(SScene& s, const SObjects& objects) {
    const std::vector<core::CMatrix4<float>>& list = worlds();
    for (int i = 0; i < kDrawsPerBatch; ++i) {
        s.driver->setTransform(ETS_WORLD, list[i], 0);
        s.driver->drawVertexPrimitiveList(objects.streams[i].get(), objects.primitives[i], 0);
    }
    gl().glFinish();
}

void handObjects(SScene& s, const SHandLoop& hand, const SObjects& objects) {
    static const float color[4] = {1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
    const core::CMatrix4<float> viewProjection =
        s.driver->getTransform(ETS_PROJECTION) * s.driver->getTransform(ETS_VIEW);
    gl().glUseProgram(hand.program);
    gl().glUniform4fv(hand.colorLocation, 1, color);
    const std::vector<core::CMatrix4<float>>& list = worlds();
    for (int i = 0; i < kDrawsPerBatch; ++i) {
        objects.calls.bind(objects.vertexArrays[i]);
        const core::CMatrix4<float> matrix = viewProjection * list[i];
        gl().glUniformMatrix4fv(hand.matrixLocation, 1, GL_FALSE, matrix.pointer());
        gl().glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_SHORT,
                            nullptr);
    }
    gl().glFinish();
    hand.end(s);
}

// Many objects, each with buffers of its own: both sides from a cleared
// target must leave the same pixels (and the same as the repeated mesh's),
// then the two loops in turn as above.
void BM_DriverOverHandWrittenObjects(benchmark::State& state) {
    SScene& s = scene(1);
    if (!s.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context or driver");
        return;
    }
    SHandLoop hand(s);
    if (!drawTheSame(s, hand)) {
        state.SkipWithError("the driver and the hand-written loop draw different pixels");
        return;
    }
    clearTarget();
    driverBatch(s);
    const std::vector<uint8_t> repeated = readTarget();
    SObjects objects(s, hand);
    if (!objects.ok) {
        state.SkipWithError("no vertex array objects");
        return;
    }
    clearTarget();
    driverObjects(s, objects);
    const std::vector<uint8_t> driverPixels = readTarget();
    clearTarget();
    handObjects(s, hand, objects);
    const std::vector<uint8_t> handPixels = readTarget();
    s.driver->restoreShadowState();
    if (driverPixels != handPixels || driverPixels != repeated) {
        state.SkipWithError("the driver and the hand-written loop draw the objects differently");
        return;
    }
    bench::compareWithHandWritten(
        state, kDrawsPerBatch, "draw", [&] { handObjects(s, hand, objects); },
        [&] { driverObjects(s, objects); });
}
BENCHMARK(BM_DriverOverHandWrittenObjects)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kqbench::TwoSecondsAtLeast);

}  // namespace
