// The game culler's threading and tuning: the clip distance and projection
// threshold it reads, the switch for multithreaded culling, the two task
// queues (tests, which the worker and the waiting frame thread run; and work
// that only the frame thread may do, such as registrations), the one worker
// thread, and the point where the frame thread waits for a frame's culling.
//
// Everything but posting runs on the frame thread while no cull is in
// progress; posting may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "kqf/task_thread.h"

// Task tags of the two culling queues.
struct CULLER_TASK {};
struct CULLER_MAIN_THREAD_TASK {};

// Values before the render set-up gives its own.
inline constexpr float kDefaultCullerClipDistance = 10000.0f;
inline constexpr float kDefaultCullerProjThreshold = 4.0f;

// The render settings "Culler_ClipDistance" and "Culler_ProjThreshold".
void SetCullerLimits(float clipDistance, float projThreshold);
float GetCullerClipDistance();
float GetCullerProjThreshold();

// The setting "Culler_MultiThreaded". On: the frame thread's handlers of
// both queues are registered for the calling thread (again, if they were
// registered elsewhere) and the worker list is brought to one worker.
void InitMultiThreadedCuller(bool on);
bool IsCullerMultiThreaded();
// When multithreaded: finishes the queued work, retires the workers and
// waits for them, unregisters both handlers. The switch keeps its value.
void ShutdownMultiThreadedCuller();

// When multithreaded: the frame thread helps with both queues until no task
// of either is queued or running. Nothing otherwise.
void SyncCullerTasks();
// The frame thread's wait for one cull's work: runs tasks of both queues on
// the calling thread until `pending` (the cull's tasks not yet finished,
// each counting itself off as its last act) is zero, then the registrations
// still queued. Unlike SyncCullerTasks it does not wait for the worker to
// fall asleep, which it does only a while after its last task.
void HelpCullerTasksUntilDone(const std::atomic<int32_t>& pending);
// Runs the queue's tasks on the calling thread, then the thread's registered
// handlers; with `wait`, goes on until the CULLER_TASK workers are idle too.
void DrainCullerTasks(bool wait);
void DrainCullerMainThreadTasks(bool wait);

// True on a culling worker thread: what a culling task does there that
// belongs to the frame thread (registering for drawing) it posts back.
bool IsCullerWorkerThread();

// A culling worker: the framework's worker loop over CULLER_TASK, optionally
// holding one of the application's spare OpenGL contexts while it runs.
class CCullerTaskThread : public kqf::TaskThread {
public:
    explicit CCullerTaskThread(bool borrowContext) : mBorrowContext(borrowContext) {}
    void Run() override;

private:
    bool mBorrowContext;
};

// Makes `list` hold `count` workers (0..32; false otherwise, or when the OS
// refuses a thread, the list keeping those it could start): new ones get
// `priority` and start with `startArg`, surplus ones are stopped and handed
// to the director, which joins them later.
bool SetCullerThreadCount(kqf::TaskDirector& director, kqf::TaskDirector::ThreadList& list,
                          int32_t count, int32_t priority, bool borrowContext, int32_t startArg);
// The culler's worker list.
kqf::TaskDirector::ThreadList& CullerThreads();

// Puts an auto-deleting task on a culling queue; a queue that runs tasks
// inline runs it at once on the calling thread.
void PostCullTask(kqf::Task* task, bool wake);
void PostRegisterTask(kqf::Task* task, bool wake);
