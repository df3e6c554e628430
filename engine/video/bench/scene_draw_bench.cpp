// A frame drawn the way a scene hands it to the programmable OpenGL ES 3.0
// driver: many small draws, each with a material of its own (its texture
// switching draw by draw), its mesh's buffers (switching every draw) and its
// world matrix, through setMaterial, setTransform and drawVertexPrimitiveList.
// Every other material has a renderer of its own that blends with a program
// of its own, so that the program and the blend state switch too.
// Beside it, the loop a user of GLES 3.0 writes for the same frame: its own
// programs, one vertex array per mesh and its own textures; per draw the
// program and blending and the texture when they change, the vertex array,
// the matrix and the draw call. Before timing, both frames drawn from a
// cleared target must leave the same pixels, lit in more colours than there
// are textures. The "ratio" counter is the driver's time per draw over the
// loop's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "bench_once.h"
#include "gl_bench_support.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/material.h"
#include "vertix/video/vertex_streams.h"

namespace {

using namespace vertix;
using namespace vertix::video;

constexpr int kTargetSize = 64;
constexpr int kDrawsPerFrame = 600;
constexpr int kMeshes = 3;
constexpr int kTextures = 5;
constexpr int kMaterials = 7;
constexpr int kTexels = 4;

constexpr char kVertex[] =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr char kOpaqueFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D Texture;\n"
    "void main() { gl_FragColor = texture2D(Texture, vec2(0.5, 0.5)); }\n";
constexpr char kBlendedFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D Texture;\n"
    "void main() { gl_FragColor = vec4(texture2D(Texture, vec2(0.5, 0.5)).rgb, 0.5); }\n";
// Look 0 is opaque, look 1 blended.
constexpr int kLooks = 2;
const char* const kFragments[kLooks] = {kOpaqueFragment, kBlendedFragment};

// Mesh m: a fan of small quads, a different count per mesh so that the draws
// differ in size.
void meshOf(int m, std::vector<float>& positions, std::vector<uint16_t>& indices) {
    const int quads = 1 + m * 2;
    for (int q = 0; q <= quads; ++q) {
        const float x = -0.5f + static_cast<float>(q) / static_cast<float>(quads);
        positions.insert(positions.end(), {x, -0.5f, 0.0f, x, 0.5f, 0.0f});
    }
    for (int q = 0; q < quads; ++q) {
        const uint16_t a = static_cast<uint16_t>(q * 2);
        indices.insert(indices.end(), {a, static_cast<uint16_t>(a + 2),
                                       static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1),
                                       static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3)});
    }
}

// Texture t: one colour over all its texels.
std::vector<uint8_t> texelsOf(int t) {
    std::vector<uint8_t> texels;
    for (int i = 0; i < kTexels * kTexels; ++i) {
        texels.insert(texels.end(),
                      {static_cast<uint8_t>(40 + t * 50), static_cast<uint8_t>(t * 31),
                       static_cast<uint8_t>(255 - t * 40), 255});
    }
    return texels;
}

int meshOfDraw(int d) {
    return d % kMeshes;
}
int materialOfDraw(int d) {
    return (d * 3) % kMaterials;
}
int textureOfMaterial(int m) {
    return m % kTextures;
}
int lookOfMaterial(int m) {
    return m % kLooks;
}

core::CMatrix4<float> worldOf(int d) {
    core::CMatrix4<float> m;
    m[0] = 0.2f;
    m[5] = 0.2f;
    m[12] = 0.8f * static_cast<float>((d * 37) % 21 - 10) / 10.0f;
    m[13] = 0.8f * static_cast<float>((d * 53) % 17 - 8) / 8.0f;
    return m;
}

struct SMesh {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    Ref<CVertexStreams> streams;
    CPrimitiveStream primitives;
};

// The context, the driver, its materials, textures and meshes.
struct SSceneFrame {
    bench::SBenchTarget target;
    Ref<CProgrammableGLDriverFinal<16>> driver;
    std::array<Ref<CMaterialRenderer>, kLooks> renderers;
    std::array<std::vector<uint8_t>, kTextures> texels;
    std::vector<boost::intrusive_ptr<ITexture>> textures;
    std::vector<Ref<CMaterial>> materials;
    std::array<SMesh, kMeshes> meshes;
    std::vector<core::CMatrix4<float>> worlds;
    bool ok = false;

    SSceneFrame() {
        driver = bench::openBenchDriver(target, kTargetSize);
        if (driver == nullptr) {
            return;
        }
        for (int look = 0; look < kLooks; ++look) {
            Ref<IShader> shader = bench::makeBenchShader(
                driver.get(), "scene_bench.vert", kVertex,
                look == 0 ? "scene_opaque.frag" : "scene_blended.frag", kFragments[look]);
            if (shader == nullptr) {
                return;
            }
            SShaderParameterDef texture;
            texture.name = "Texture";
            texture.valueType = ESPVT_SAMPLER2D;
            texture.arraySize = 1;
            std::vector<SShaderParameterDef> definitions{texture};
            STechnique technique;
            technique.passes.resize(1);
            technique.passes[0].shader = shader;
            SRenderState& state = technique.passes[0].renderState;
            state.setDepthTest(false);
            if (look == 1) {
                state.setBlend(true);
                state.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
            }
            buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
            renderers[static_cast<size_t>(look)] =
                Ref<CMaterialRenderer>(new CMaterialRenderer({technique}, {ESPT_TEXTURE}, nullptr));
            renderers[static_cast<size_t>(look)]->setParameterDefinitions(std::move(definitions));
        }

        for (int t = 0; t < kTextures; ++t) {
            texels[static_cast<size_t>(t)] = texelsOf(t);
            STextureDescription d;
            d.pixelFormat = EPF_R8G8B8A8;
            d.width = kTexels;
            d.height = kTexels;
            boost::intrusive_ptr<ITexture> made = driver->createTextureImpl("scene_bench", d);
            if (made == nullptr) {
                return;
            }
            made->setData(texels[static_cast<size_t>(t)].data(), false, false);
            textures.push_back(made);
        }
        for (int m = 0; m < kMaterials; ++m) {
            materials.push_back(Ref<CMaterial>(
                new CMaterial(renderers[static_cast<size_t>(lookOfMaterial(m))], 0)));
            ITexture* t = textures[static_cast<size_t>(textureOfMaterial(m))].get();
            if (!materials.back()->setParameter(0, 0, &t, sizeof t)) {
                return;
            }
        }
        for (int m = 0; m < kMeshes; ++m) {
            SMesh& mesh = meshes[static_cast<size_t>(m)];
            meshOf(m, mesh.positions, mesh.indices);
            bench::makePositionMesh(driver.get(), mesh.positions, mesh.indices, mesh.streams,
                                    mesh.primitives);
        }
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            worlds.push_back(worldOf(d));
        }
        ok = true;
    }

    ~SSceneFrame() {
        target.use();
        if (driver != nullptr) {
            driver->setMaterial(nullptr);
        }
        for (SMesh& mesh : meshes) {
            mesh.streams = nullptr;
            mesh.primitives = CPrimitiveStream();
        }
        materials.clear();
        textures.clear();
        renderers = {};
        driver = nullptr;
    }
};

SSceneFrame& sceneFrame() {
    static SSceneFrame s;
    s.target.use();
    return s;
}

void driverFrame(SSceneFrame& s) {
    for (int d = 0; d < kDrawsPerFrame; ++d) {
        const SMesh& mesh = s.meshes[static_cast<size_t>(meshOfDraw(d))];
        s.driver->setMaterial(s.materials[static_cast<size_t>(materialOfDraw(d))].get());
        s.driver->setTransform(ETS_WORLD, s.worlds[static_cast<size_t>(d)], 0);
        s.driver->drawVertexPrimitiveList(mesh.streams.get(), mesh.primitives, 0);
    }
    gl().glFinish();
}

// The hand-written frame's GL objects.
struct SHandScene {
    bench::SVertexArrayCalls vertexArrays;
    std::vector<std::unique_ptr<bench::SHandBuffers>> buffers;
    std::array<GLuint, kMeshes> vertexArray{};
    std::array<GLuint, kTextures> texture{};
    std::array<GLuint, kLooks> program{};
    std::array<GLint, kLooks> matrixLocation{-1, -1};
    bool linked = false;

    explicit SHandScene(SSceneFrame& s) {
        GLint position = -1;
        for (int look = 0; look < kLooks; ++look) {
            const GLuint p = bench::linkHandProgram(kVertex, kFragments[look]);
            program[static_cast<size_t>(look)] = p;
            const GLint at = p != 0 ? gl().glGetAttribLocation(p, "Position") : -1;
            const GLint sampler = p != 0 ? gl().glGetUniformLocation(p, "Texture") : -1;
            matrixLocation[static_cast<size_t>(look)] =
                p != 0 ? gl().glGetUniformLocation(p, "WorldViewProjectionMatrix") : -1;
            // The vertex arrays serve both programs: they must read the
            // position from the same attribute.
            if (at < 0 || sampler < 0 || (look > 0 && at != position)) {
                return;
            }
            position = at;
            gl().glUseProgram(p);
            gl().glUniform1i(sampler, 0);
        }
        if (!vertexArrays.ok()) {
            return;
        }
        linked = true;
        vertexArrays.gen(kMeshes, vertexArray.data());
        for (int m = 0; m < kMeshes; ++m) {
            const SMesh& mesh = s.meshes[static_cast<size_t>(m)];
            vertexArrays.bind(vertexArray[static_cast<size_t>(m)]);
            buffers.push_back(std::make_unique<bench::SHandBuffers>(mesh.positions, mesh.indices));
            gl().glEnableVertexAttribArray(static_cast<GLuint>(position));
            gl().glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12,
                                       nullptr);
        }
        vertexArrays.bind(0);
        gl().glGenTextures(kTextures, texture.data());
        for (int t = 0; t < kTextures; ++t) {
            gl().glBindTexture(GL_TEXTURE_2D, texture[static_cast<size_t>(t)]);
            gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexels, kTexels, 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, s.texels[static_cast<size_t>(t)].data());
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // Set up outside the timing: what the driver holds is its own again.
        s.driver->restoreShadowState();
    }
    ~SHandScene() {
        if (linked) {
            vertexArrays.remove(kMeshes, vertexArray.data());
            gl().glDeleteTextures(kTextures, texture.data());
        }
        for (GLuint p : program) {
            gl().glDeleteProgram(p);
        }
    }
    SHandScene(const SHandScene&) = delete;
    SHandScene& operator=(const SHandScene&) = delete;

    bool ok() const { return linked && matrixLocation[0] >= 0 && matrixLocation[1] >= 0; }

    void run(SSceneFrame& s) const {
        const core::CMatrix4<float> viewProjection =
            s.driver->getTransform(ETS_PROJECTION) * s.driver->getTransform(ETS_VIEW);
        gl().glActiveTexture(GL_TEXTURE0);
        gl().glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA);
        int boundTexture = -1;
        int usedLook = -1;
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            const int m = meshOfDraw(d);
            const int t = textureOfMaterial(materialOfDraw(d));
            const int look = lookOfMaterial(materialOfDraw(d));
            if (look != usedLook) {
                gl().glUseProgram(program[static_cast<size_t>(look)]);
                if (look == 1) {
                    gl().glEnable(GL_BLEND);
                } else {
                    gl().glDisable(GL_BLEND);
                }
                usedLook = look;
            }
            if (t != boundTexture) {
                gl().glBindTexture(GL_TEXTURE_2D, texture[static_cast<size_t>(t)]);
                boundTexture = t;
            }
            vertexArrays.bind(vertexArray[static_cast<size_t>(m)]);
            const core::CMatrix4<float> matrix = viewProjection * s.worlds[static_cast<size_t>(d)];
            gl().glUniformMatrix4fv(matrixLocation[static_cast<size_t>(look)], 1, GL_FALSE,
                                    matrix.pointer());
            gl().glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(s.meshes[static_cast<size_t>(m)].indices.size()),
                GL_UNSIGNED_SHORT, nullptr);
        }
        gl().glFinish();
        // Hands the context back to the driver as it left it.
        vertexArrays.bind(0);
        s.driver->restoreShadowState();
    }
};

std::vector<uint8_t> readTarget() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kTargetSize) * kTargetSize * 4);
    gl().glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Both frames from a cleared target leave the same pixels, lit in more
// colours than there are textures (the blended draws mix them). Then the
// process is warmed up (once) before anything is timed.
bool drawTheSame(SSceneFrame& s, const SHandScene& hand) {
    if (!hand.ok()) {
        return false;
    }
    s.driver->restoreShadowState();
    gl().glClearColor(0, 0, 0, 0);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    driverFrame(s);
    const std::vector<uint8_t> driver = readTarget();
    gl().glClear(GL_COLOR_BUFFER_BIT);
    hand.run(s);
    if (driver != readTarget()) {
        return false;
    }
    std::set<uint32_t> colours;
    for (size_t i = 0; i < driver.size(); i += 4) {
        uint32_t colour = 0;
        std::memcpy(&colour, &driver[i], 4);
        colours.insert(colour);
    }
    colours.erase(0);
    if (colours.size() <= static_cast<size_t>(kTextures)) {
        return false;
    }
    bench::warmUpProcess([&] {
        driverFrame(s);
        hand.run(s);
    });
    return true;
}

constexpr const char* kMissing = "no OpenGL ES 3.0 context, driver or textures";

void BM_SceneFrameThroughDriver(benchmark::State& state) {
    SSceneFrame& s = sceneFrame();
    bench::timeWhenBothDrawTheSame<SHandScene>(state, s, kMissing, [&](SHandScene&) {
        for (auto _ : state) {
            driverFrame(s);
        }
        state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    });
}
BENCHMARK(BM_SceneFrameThroughDriver)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameHandWritten(benchmark::State& state) {
    SSceneFrame& s = sceneFrame();
    bench::timeWhenBothDrawTheSame<SHandScene>(state, s, kMissing, [&](SHandScene& hand) {
        for (auto _ : state) {
            hand.run(s);
        }
        state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    });
}
BENCHMARK(BM_SceneFrameHandWritten)->Unit(benchmark::kMicrosecond);

// Both frames in turn under the same machine load.
void BM_SceneFrameOverHandWritten(benchmark::State& state) {
    SSceneFrame& s = sceneFrame();
    bench::timeWhenBothDrawTheSame<SHandScene>(state, s, kMissing, [&](SHandScene& hand) {
        bench::compareWithHandWritten(
            state, kDrawsPerFrame, "draw", [&] { hand.run(s); }, [&] { driverFrame(s); });
    });
}
BENCHMARK(BM_SceneFrameOverHandWritten)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kqbench::TwoSecondsAtLeast);

}  // namespace
