// A frame of 1,000 material-bound meshes through the programmable OpenGL ES
// 3.0 driver (a renderer built through the manager's creation protocol, 16
// materials switched draw by draw, a colour parameter committed per draw)
// beside the hand-written GLES loop a user would write for the same frame.
// Before timing, both frames must leave the same pixels. The "ratio"
// counter is the driver's time per draw over the loop's.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/resource_descriptions.h"
#include "bench_once.h"
#include "gl_bench_support.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/transform_feedback_output_type.h"
#include "vertix/video/vertex_streams.h"

namespace {

using namespace vertix;
using namespace vertix::video;

constexpr int kTargetSize = 64;
constexpr int kMeshesPerFrame = 1000;
constexpr int kMaterials = 16;

constexpr char kVertex[] =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr char kFragment[] =
    "precision mediump float;\n"
    "uniform vec4 Tint;\n"
    "void main() { gl_FragColor = Tint; }\n";

SColor meshColor(int mesh) {
    return SColor(static_cast<uint32_t>(mesh * 7) & 255u, static_cast<uint32_t>(mesh * 13) & 255u,
                  static_cast<uint32_t>(mesh * 29) & 255u, 255u);
}

// The context, the driver, one renderer and its materials, and a quad.
struct SMaterialScene {
    bench::SBenchTarget target;
    Ref<CProgrammableGLDriverFinal<16>> driver;
    Ref<CMaterialRenderer> renderer;
    std::vector<Ref<CMaterial>> materials;
    uint16_t tint = kInvalidParameterId;
    // The binding may make the tint a packed colour or four floats.
    bool tintIsColor = false;
    Ref<CVertexStreams> streams;
    CPrimitiveStream primitives;
    std::vector<float> positions{-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f,
                                 -0.5f, 0.5f,  0.0f, 0.5f, 0.5f,  0.0f};
    std::vector<uint16_t> indices{0, 1, 2, 1, 3, 2};
    GLuint program = 0;
    bool ok = false;

    SMaterialScene() {
        driver = bench::openBenchDriver(target, kTargetSize);
        if (driver == nullptr) {
            return;
        }
        Ref<IShader> shader = bench::makeBenchShader(driver.get(), "material_bench.vert", kVertex,
                                                     "material_bench.frag", kFragment);
        if (shader == nullptr) {
            return;
        }
        program = static_cast<CProgrammableGLDriver<16>::CShader*>(shader.get())->getGLProgram();

        CMaterialRendererManager* manager = driver->getMaterialRendererManager();
        CMaterialRendererManager::CreationHandle handle;
        manager->beginMaterialRenderer(handle, driver.get(), "Bench Tint", nullptr, true);
        if (handle == nullptr || !handle->beginTechnique("flat", true)) {
            return;
        }
        SRenderState state;
        state.setDepthTest(false);
        handle->addRenderPass(shader.get(), state);
        handle->endTechnique(true, 0);
        renderer = manager->endMaterialRenderer(handle);
        if (renderer == nullptr) {
            return;
        }
        tint = renderer->getParameterID("Tint");
        if (tint >= renderer->getParameterDefinitions().size()) {
            return;
        }
        tintIsColor = renderer->getParameterDefinitions()[tint].valueType == ESPVT_COLOR;
        for (int i = 0; i < kMaterials; ++i) {
            materials.push_back(Ref<CMaterial>(new CMaterial(renderer, 0)));
        }

        bench::makePositionMesh(driver.get(), positions, indices, streams, primitives);
        ok = tint != kInvalidParameterId;
    }

    ~SMaterialScene() {
        target.use();
        if (driver != nullptr) {
            driver->setMaterial(nullptr);
        }
        streams = nullptr;
        primitives = CPrimitiveStream();
        materials.clear();
        renderer = nullptr;
        driver = nullptr;
    }
};

SMaterialScene& materialScene() {
    static SMaterialScene s;
    s.target.use();
    return s;
}

// One frame through the driver: per mesh a colour committed to its material,
// the material made current (a switch at every draw) and the draw.
void driverFrame(SMaterialScene& s) {
    for (int mesh = 0; mesh < kMeshesPerFrame; ++mesh) {
        CMaterial* material = s.materials[static_cast<size_t>(mesh % kMaterials)].get();
        const SColor c = meshColor(mesh);
        if (s.tintIsColor) {
            material->setParameter(s.tint, 0, c);
        } else {
            const float color[4] = {c.getRed() / 255.0f, c.getGreen() / 255.0f,
                                    c.getBlue() / 255.0f, c.getAlpha() / 255.0f};
            material->setParameter(s.tint, 0, color, sizeof color);
        }
        s.driver->setMaterial(material);
        s.driver->drawVertexPrimitiveList(s.streams.get(), s.primitives, 0);
    }
    gl().glFinish();
}

// The same frame as a user of GLES writes it: the program, the arrays and
// the matrix (the same for every mesh) set once, then per mesh its colour and
// the draw. The materials share one program, so a switch changes the colour
// only.
struct SHandFrame {
    bench::SHandBuffers buffers;
    GLint tintLocation = -1;
    GLint matrixLocation = -1;
    GLint positionLocation = -1;

    explicit SHandFrame(const SMaterialScene& s) : buffers(s.positions, s.indices) {
        gl().glViewport(0, 0, kTargetSize, kTargetSize);
        tintLocation = gl().glGetUniformLocation(s.program, "Tint");
        matrixLocation = gl().glGetUniformLocation(s.program, "WorldViewProjectionMatrix");
        positionLocation = gl().glGetAttribLocation(s.program, "Position");
    }

    void run(SMaterialScene& s) const {
        const core::CMatrix4<float> identity;
        buffers.bind();
        gl().glUseProgram(s.program);
        gl().glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
        gl().glVertexAttribPointer(static_cast<GLuint>(positionLocation), 3, GL_FLOAT, GL_FALSE, 12,
                                   nullptr);
        gl().glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, identity.pointer());
        for (int mesh = 0; mesh < kMeshesPerFrame; ++mesh) {
            const SColor c = meshColor(mesh);
            const float color[4] = {c.getRed() / 255.0f, c.getGreen() / 255.0f,
                                    c.getBlue() / 255.0f, c.getAlpha() / 255.0f};
            gl().glUniform4fv(tintLocation, 1, color);
            gl().glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indices.size()),
                                GL_UNSIGNED_SHORT, nullptr);
        }
        gl().glFinish();
        // Hands the context back to the driver as it left it.
        s.driver->restoreShadowState();
    }
};

std::vector<uint8_t> readTarget() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kTargetSize) * kTargetSize * 4);
    gl().glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Both frames drawn from a cleared target must leave the same pixels. Then
// the process is warmed up (once) before anything is timed.
bool drawTheSame(SMaterialScene& s, const SHandFrame& hand) {
    gl().glClearColor(0, 0, 0, 0);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    driverFrame(s);
    const std::vector<uint8_t> driver = readTarget();
    gl().glClear(GL_COLOR_BUFFER_BIT);
    hand.run(s);
    if (driver != readTarget() ||
        driver[(kTargetSize / 2 * kTargetSize + kTargetSize / 2) * 4 + 3] == 0) {
        return false;
    }
    bench::warmUpProcess([&] {
        driverFrame(s);
        hand.run(s);
    });
    return true;
}

constexpr const char* kMissing = "no OpenGL ES 3.0 context, driver or renderer";

void BM_MaterialBoundFrame(benchmark::State& state) {
    SMaterialScene& s = materialScene();
    bench::timeWhenBothDrawTheSame<SHandFrame>(state, s, kMissing, [&](SHandFrame&) {
        for (auto _ : state) {
            driverFrame(s);
        }
        state.SetItemsProcessed(state.iterations() * kMeshesPerFrame);
    });
}
BENCHMARK(BM_MaterialBoundFrame)->Unit(benchmark::kMillisecond);

void BM_HandSetUniformsFrame(benchmark::State& state) {
    SMaterialScene& s = materialScene();
    bench::timeWhenBothDrawTheSame<SHandFrame>(state, s, kMissing, [&](SHandFrame& hand) {
        for (auto _ : state) {
            hand.run(s);
        }
        state.SetItemsProcessed(state.iterations() * kMeshesPerFrame);
    });
}
BENCHMARK(BM_HandSetUniformsFrame)->Unit(benchmark::kMillisecond);

// Both frames in turn under the same machine load.
void BM_MaterialFrameOverHandWritten(benchmark::State& state) {
    SMaterialScene& s = materialScene();
    bench::timeWhenBothDrawTheSame<SHandFrame>(state, s, kMissing, [&](SHandFrame& hand) {
        bench::compareWithHandWritten(
            state, kMeshesPerFrame, "draw", [&] { hand.run(s); }, [&] { driverFrame(s); });
    });
}
BENCHMARK(BM_MaterialFrameOverHandWritten)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kqbench::TwoSecondsAtLeast);

}  // namespace
