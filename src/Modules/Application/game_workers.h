// The game's two worker threads: one runs the framework's CPU tasks on a
// borrowed OpenGL context with a bounded scratch buffer, the other runs the
// world's loading tasks, one per wake-up. Both are framework task threads,
// listed with the task director under their tag so that shutdown can retire
// them.
#pragma once

#include <atomic>

#include "kqf/task_thread.h"

// The tag of the world's loading task queue.
struct WORLD_TASK {};

class CpuTaskWorkerThread final : public kqf::TaskThread {
public:
    // The engine's per-thread scratch buffer is held to this, with this much
    // reserved up front.
    static constexpr uint32_t kScratchLimit = 0x400000;
    static constexpr uint32_t kScratchReserve = 65535;

    void Run() override;
    // What the thread found when it started, set before `started` (tests).
    bool borrowedContext = false;
    uint32_t scratchAvailable = 0;
    uint32_t scratchLimit = 0;
    std::atomic<bool> started{false};
};

class WorldTaskWorkerThread final : public kqf::TaskThread {
public:
    void Run() override;
    // Whether the thread had a context when it started, set before `started`.
    bool hadContext = false;
    // The thread's scratch buffer reserve when it started (none is asked).
    uint32_t scratchAvailable = 0;
    std::atomic<bool> started{false};
};

// Drains the CPU queue and then the world queue on the calling thread, as
// long as a task or a thread handler ran.
void DrainGameTaskQueues();
