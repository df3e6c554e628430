// Shared pieces of the GL benchmarks: a current OpenGL ES 3.0 context drawing
// into a framebuffer object of its own, and the measurement that runs the
// driver's loop and a hand-written GLES loop in turn.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/resource_descriptions.h"
#include "kqf/thread.h"
#include "platform/gl_context.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/transform_feedback_output_type.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video::bench {

// A current ES 3.0 context with a side x side RGBA8 framebuffer bound.
struct SBenchTarget {
    std::unique_ptr<platform::GLContext> context;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;

    // False where there is no context or no GL entry points.
    bool open(int side) {
        kqf::Thread::IsMainThread();
        context = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        if (!context || !platform::GLContext::SetCurrent(context.get()) || !gl().load()) {
            return false;
        }
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        gl().glGenFramebuffers(1, &framebuffer);
        gl().glGenRenderbuffers(1, &renderbuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, side, side);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       renderbuffer);
        return true;
    }
    // Makes this target's context current again. Each program file keeps a
    // context of its own, and benchmarks run in any order when interleaved:
    // every benchmark (and the owner's destructor, which frees GL objects)
    // first takes its own context back, so that what it checks and draws is
    // its own state and not what another file's benchmark left current.
    void use() const {
        if (context) {
            platform::GLContext::SetCurrent(context.get());
        }
    }
    // The owner releases its driver first: the driver's objects need the
    // context.
    ~SBenchTarget() {
        if (context) {
            use();
            gl().glDeleteFramebuffers(1, &framebuffer);
            gl().glDeleteRenderbuffers(1, &renderbuffer);
            platform::GLContext::SetCurrent(nullptr);
        }
    }
};

// Opens `target` and makes an initialised OpenGL ES 3.0 programmable driver
// drawing into it (over `device`, whose file system holds its shaders, when
// one is given); null when either fails.
inline Ref<CProgrammableGLDriverFinal<16>> openBenchDriver(SBenchTarget& target, int side,
                                                           IDevice* device = nullptr) {
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits>::initHeap();
    if (!target.open(side)) {
        return nullptr;
    }
    Ref<CProgrammableGLDriverFinal<16>> driver(new CProgrammableGLDriverFinal<16>(device));
    if (!driver->genericDriverInit(side, side)) {
        return nullptr;
    }
    return driver;
}

// The driver's shader from GLSL vertex and fragment sources (the names are
// what the logs show); null unless it builds complete.
inline Ref<IShader> makeBenchShader(CProgrammableGLDriverFinal<16>* driver, const char* vertexName,
                                    const char* vertex, const char* fragmentName,
                                    const char* fragment) {
    SShaderCodeDesc descs[2];
    descs[0].name = vertexName;
    descs[1].name = fragmentName;
    Ref<io::IReadFile> files[2] = {
        Ref<io::IReadFile>(new io::CMemoryReadFile(vertex, std::strlen(vertex), vertexName, false)),
        Ref<io::IReadFile>(
            new io::CMemoryReadFile(fragment, std::strlen(fragment), fragmentName, false)),
    };
    io::IReadFile* const fileList[2] = {files[0].get(), files[1].get()};
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    auto* manager = static_cast<CProgrammableShaderManager*>(driver->getShaderManager());
    Ref<IShader> shader = manager->createShaderForCodes(descs, false, ECF_ALWAYS, false, varyings,
                                                        semantics, fileList);
    if (shader == nullptr || !shader->isComplete()) {
        return nullptr;
    }
    return shader;
}

// The driver's streams of three-float positions and the indexed triangle
// list over them.
inline void makePositionMesh(IVideoDriver* driver, const std::vector<float>& positions,
                             const std::vector<uint16_t>& indices, Ref<CVertexStreams>& streams,
                             CPrimitiveStream& primitives) {
    const IBuffer::SDescription vd = test::bufferDescription(
        EBT_VERTEX, EBU_STATIC_DRAW, static_cast<uint32_t>(positions.size() * sizeof(float)),
        positions.data());
    const IBuffer::SDescription id = test::bufferDescription(
        EBT_INDEX, EBU_STATIC_DRAW, static_cast<uint32_t>(indices.size() * sizeof(uint16_t)),
        indices.data());
    streams = CVertexStreams::allocate(0, 0);
    SVertexStream& s = streams->getStream(0);
    s.buffer = driver->createBuffer(vd);
    s.attribute = EVA_POSITION;
    s.type = EVVT_FLOAT;
    s.count = 3;
    s.stride = 12;
    streams->setVertexCount(static_cast<uint32_t>(positions.size() / 3));
    primitives = CPrimitiveStream(driver->createBuffer(id), EIT_16BIT, EPT_TRIANGLES);
    primitives.setIndexRange(0, static_cast<uint32_t>(indices.size()));
    primitives.setVertexRange(0, streams->getVertexCount(), streams->getVertexCount());
}

// A hand-written loop's own vertex and index buffers, filled once at
// construction and deleted with it.
struct SHandBuffers {
    GLuint buffers[2] = {};

    SHandBuffers(const std::vector<float>& positions, const std::vector<uint16_t>& indices) {
        gl().glGenBuffers(2, buffers);
        gl().glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl().glBufferData(GL_ARRAY_BUFFER,
                          static_cast<GLsizeiptr>(positions.size() * sizeof(float)),
                          positions.data(), GL_STATIC_DRAW);
        gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl().glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                          static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                          indices.data(), GL_STATIC_DRAW);
    }
    ~SHandBuffers() { gl().glDeleteBuffers(2, buffers); }
    SHandBuffers(const SHandBuffers&) = delete;
    SHandBuffers& operator=(const SHandBuffers&) = delete;

    void bind() const {
        gl().glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    }
};

// The ES 3.0 vertex array calls a hand-written loop uses (the driver's table
// does not carry them); all null when the context has none.
struct SVertexArrayCalls {
    PFNGLGENVERTEXARRAYSPROC gen = nullptr;
    PFNGLBINDVERTEXARRAYPROC bind = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC remove = nullptr;

    SVertexArrayCalls() {
        gen = reinterpret_cast<PFNGLGENVERTEXARRAYSPROC>(
            platform::GetGLProcAddress("glGenVertexArrays"));
        bind = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(
            platform::GetGLProcAddress("glBindVertexArray"));
        remove = reinterpret_cast<PFNGLDELETEVERTEXARRAYSPROC>(
            platform::GetGLProcAddress("glDeleteVertexArrays"));
    }
    bool ok() const { return gen != nullptr && bind != nullptr && remove != nullptr; }
};

// A program linked by hand from GLSL sources, as a user of GLES makes one;
// 0 when either stage or the link fails.
inline GLuint linkHandProgram(const char* vertex, const char* fragment) {
    const auto compile = [](GLenum type, const char* source) {
        const GLuint shader = gl().glCreateShader(type);
        gl().glShaderSource(shader, 1, &source, nullptr);
        gl().glCompileShader(shader);
        GLint compiled = 0;
        gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == 0) {
            gl().glDeleteShader(shader);
            return GLuint{0};
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = 0;
    if (vs != 0 && fs != 0) {
        program = gl().glCreateProgram();
        gl().glAttachShader(program, vs);
        gl().glAttachShader(program, fs);
        gl().glLinkProgram(program);
        GLint linked = 0;
        gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0) {
            gl().glDeleteProgram(program);
            program = 0;
        }
    }
    gl().glDeleteShader(vs);
    gl().glDeleteShader(fs);
    return program;
}

// CPU time of the calling thread (the GL work of llvmpipe's own threads is
// not counted), nanoseconds.
inline double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// CPU time of the whole process, llvmpipe's rasterising threads included:
// what a harness outside the process sees, nanoseconds.
inline double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs `frames` (one frame of each side) over and over for a second and a
// half, once per process. A process's first second or so of drawing costs
// two to four times what it costs later, whatever draws it: llvmpipe's large
// per-frame blocks go back to the system and fault in again until glibc's
// malloc has raised its mmap threshold. Without this, whichever benchmark
// runs first (the driver's, as registered) pays that start-up alone.
inline bool& processWarm() {
    static bool warm = false;
    return warm;
}
template <class TFrames>
void warmUpProcess(TFrames&& frames) {
    bool& warm = processWarm();
    if (warm) {
        return;
    }
    warm = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        frames();
    }
}

// Both loops in turn, so that both see the same machine load: wall time per
// item (with the GPU's work, loop by loop) and the submitting thread's CPU
// time per item, as counters named after the item ("draw", "quad"); "ratio"
// and "cpu_ratio" are the driver's over the hand-written loop's.
template <class THand, class TDriver>
void compareWithHandWritten(benchmark::State& state, int itemsPerLoop, const std::string& item,
                            THand&& hand, TDriver&& driver) {
    using Clock = std::chrono::steady_clock;
    Clock::duration driverTime{};
    Clock::duration handTime{};
    double driverCpu = 0;
    double handCpu = 0;
    double driverProcessCpu = 0;
    double handProcessCpu = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const double c0 = threadCpuNs();
        const double p0 = processCpuNs();
        hand();
        const Clock::time_point t1 = Clock::now();
        const double c1 = threadCpuNs();
        const double p1 = processCpuNs();
        driver();
        const Clock::time_point t2 = Clock::now();
        const double c2 = threadCpuNs();
        const double p2 = processCpuNs();
        handTime += t1 - t0;
        driverTime += t2 - t1;
        handCpu += c1 - c0;
        driverCpu += c2 - c1;
        handProcessCpu += p1 - p0;
        driverProcessCpu += p2 - p1;
    }
    const double items = static_cast<double>(state.iterations()) * itemsPerLoop;
    const double handNs = std::chrono::duration<double, std::nano>(handTime).count() / items;
    const double driverNs = std::chrono::duration<double, std::nano>(driverTime).count() / items;
    state.counters["hand_ns_per_" + item] = handNs;
    state.counters["driver_ns_per_" + item] = driverNs;
    state.counters["ratio"] = handNs > 0 ? driverNs / handNs : 0.0;
    state.counters["hand_cpu_ns_per_" + item] = handCpu / items;
    state.counters["driver_cpu_ns_per_" + item] = driverCpu / items;
    state.counters["cpu_ratio"] = handCpu > 0 ? driverCpu / handCpu : 0.0;
    state.counters["process_cpu_ratio"] =
        handProcessCpu > 0 ? driverProcessCpu / handProcessCpu : 0.0;
}

// Runs `body` with a hand-written frame of `scene` once the scene was made
// and both sides are seen to draw the same pixels; otherwise the benchmark is
// skipped with the reason. drawTheSame(scene, hand) is the check each
// benchmark file defines beside its scene.
template <class THand, class TScene, class TBody>
void timeWhenBothDrawTheSame(benchmark::State& state, TScene& scene, const char* missing,
                             TBody body) {
    if (!scene.ok) {
        state.SkipWithError(missing);
        return;
    }
    THand hand(scene);
    if (!drawTheSame(scene, hand)) {
        state.SkipWithError("the driver and the hand-written frame draw different pixels");
        return;
    }
    body(hand);
}

}  // namespace vertix::video::bench
