// Shared pieces of the GL benchmarks: a current OpenGL ES 3.0 context drawing
// into a framebuffer object of its own, and the measurement that runs the
// driver's loop and a hand-written GLES loop in turn.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "kqf/thread.h"
#include "platform/gl_context.h"
#include "vertix/video/gl_functions.h"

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
    // The owner releases its driver first: the driver's objects need the
    // context.
    ~SBenchTarget() {
        if (context) {
            gl().glDeleteFramebuffers(1, &framebuffer);
            gl().glDeleteRenderbuffers(1, &renderbuffer);
            platform::GLContext::SetCurrent(nullptr);
        }
    }
};

// CPU time of the calling thread (the GL work of llvmpipe's own threads is
// not counted), nanoseconds.
inline double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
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
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const double c0 = threadCpuNs();
        hand();
        const Clock::time_point t1 = Clock::now();
        const double c1 = threadCpuNs();
        driver();
        const Clock::time_point t2 = Clock::now();
        const double c2 = threadCpuNs();
        handTime += t1 - t0;
        driverTime += t2 - t1;
        handCpu += c1 - c0;
        driverCpu += c2 - c1;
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
}

}  // namespace vertix::video::bench
