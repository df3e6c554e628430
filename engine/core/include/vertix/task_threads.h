// The engine's background work on the framework's task system: one queue per
// task tag, the worker threads that drain the two worker tags, the handlers
// that bind a worker or the frame thread to a tag's queue, and the operation
// that sets how many workers a tag has.
//
// Loading workers borrow one of the App's spare OpenGL ES contexts only when
// their parameter record asks for it; the context worker always tries to hold
// one for its whole life, so that graphics work posted to its queue finds a
// current context. The frame thread runs the two frame tags itself, within a
// budget of microseconds per frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "kqf/task_manager.h"
#include "kqf/task_thread.h"

namespace vertix {

// Task tags.
struct RESOURCE_LOADING_TASK {};
struct CONTEXT_GRAPHIC_TASK {};
struct CPU_GRAPHICS_TASK {};
struct SCENE_NODE_TASK {};

// Frame-thread budgets in microseconds.
inline constexpr int64_t kCpuGraphicsTaskBudget = 5;
inline constexpr int64_t kSceneNodeTaskBudget = 500;

// Set while a context worker holds a borrowed OpenGL context. Written only by
// that worker at its start and end; the video driver reads it on any thread to
// decide whether context work may go to the worker's queue.
extern std::atomic<bool> s_contextWorkerHasContext;

// True while the context worker runs with an OpenGL context of its own: GL
// work from threads without a context is then posted to its queue, otherwise
// to the frame thread's CPU_GRAPHICS_TASK queue (PostEngineTask).
inline bool isContextGraphicWorkerRunning() {
    return s_contextWorkerHasContext.load(std::memory_order_acquire);
}

// Runs queued tasks of tag T until the queue is empty. Bound to a consumer
// (when one is given) for as long as it lives.
template <typename T>
class CTaskHandler : public kqf::TaskHandler {
public:
    explicit CTaskHandler(kqf::TaskConsumer* consumer)
        : kqf::TaskHandler(*kqf::TaskManager::GetInstance<T>(), consumer) {}
};

// Runs queued tasks of tag T until the queue is empty (false) or, after a
// task, the budget measured from the call is used up (true: work may remain).
template <typename T>
class CTimedTaskHandler : public kqf::TimedTaskHandler {
public:
    CTimedTaskHandler(kqf::TaskConsumer* consumer, int64_t budgetMicroseconds)
        : kqf::TimedTaskHandler(*kqf::TaskManager::GetInstance<T>(), consumer, budgetMicroseconds) {
    }
};

// What a new worker gets from setTaskThreadCount.
struct STaskThreadParams {
    // Process-buffer size in bytes for context workers; loading workers ignore it.
    uint64_t value = 0;
    // Handed to the thread's hint before it starts; this platform ignores it.
    int32_t priority = 0;
    // Borrow a spare context: loading workers only.
    bool flag = false;
};

template <typename T>
class CTaskThread;

// A resource-loading worker.
template <>
class CTaskThread<RESOURCE_LOADING_TASK> : public kqf::TaskThread {
public:
    explicit CTaskThread(bool borrowContext) : borrowContext_(borrowContext) {}
    void Run() override;
    bool getBorrowContext() const { return borrowContext_; }

private:
    bool borrowContext_;
};

// A worker for graphics work that needs an OpenGL context.
template <>
class CTaskThread<CONTEXT_GRAPHIC_TASK> : public kqf::TaskThread {
public:
    // The heap limit the worker sets before it reserves its process buffer.
    static constexpr uint32_t kProcessBufferHeapMaxSize = 4194304;

    explicit CTaskThread(uint64_t processBufferSize) : processBufferSize_(processBufferSize) {}
    void Run() override;
    uint64_t getProcessBufferSize() const { return processBufferSize_; }

private:
    uint64_t processBufferSize_;
};

// Makes `set` hold exactly `count` workers of tag T: new ones are built from
// `params` and started with `startPriority`; surplus ones (from the end) are
// stopped and handed to the director, which joins and deletes them later.
// False, with nothing changed, for a count outside 0..32; false too when the
// OS refuses a new thread, the set then keeping the workers it could start.
template <typename T>
bool setTaskThreadCount(kqf::TaskDirector& director, kqf::TaskDirector::ThreadList& set,
                        int32_t count, const STaskThreadParams& params, int32_t startPriority);

extern template bool setTaskThreadCount<RESOURCE_LOADING_TASK>(kqf::TaskDirector&,
                                                               kqf::TaskDirector::ThreadList&,
                                                               int32_t, const STaskThreadParams&,
                                                               int32_t);
extern template bool setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(kqf::TaskDirector&,
                                                              kqf::TaskDirector::ThreadList&,
                                                              int32_t, const STaskThreadParams&,
                                                              int32_t);

// The thread set of a worker tag.
template <typename T>
kqf::TaskDirector::ThreadList& getTaskThreadSet() {
    return *kqf::TaskDirector::Holder<T, kqf::null_t>::Get();
}

}  // namespace vertix

// Posts a task to the engine's CPU_GRAPHICS_TASK queue, which the frame
// thread drains during the device step; with `wake` one idle consumer is
// woken. When the queue runs tasks at once, the task runs inside the call.
void PostEngineTask(kqf::Task* task, bool wake);

// Posts a task to the engine's SCENE_NODE_TASK queue: scene-graph changes
// made off the frame thread, which the device runs on the frame thread
// within its budget. Run at once when the queue runs tasks inline.
void PostSceneNodeTask(kqf::Task* task, bool wake);
