/*
 * Reads and changes the calling thread's scheduling priority through pthreads, unless a
 * replacement function has been set, which then decides the result alone. The two replacements are
 * held in separate atomics and can be set independently; null brings back the system calls.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<SchedulingQuery> g_schedulingQuery{nullptr};
std::atomic<SchedulingSetter> g_schedulingSetter{nullptr};

}  // namespace

bool QueryCurrentThreadScheduling(SchedulingPriority& out) {
    if (SchedulingQuery query = g_schedulingQuery.load()) {
        return query(out);
    }
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        return false;
    }
    out.policy = policy;
    out.current = param.sched_priority;
    out.minimum = sched_get_priority_min(policy);
    out.maximum = sched_get_priority_max(policy);
    // Both limit calls give -1 on failure. `out` has been filled by then, so its content counts
    // just when this returns true.
    return out.minimum >= 0 && out.maximum >= 0;
}

bool SetCurrentThreadPriority(int priority) {
    if (SchedulingSetter setter = g_schedulingSetter.load()) {
        return setter(priority);
    }
    // The present policy is read first because setting a priority needs one, and it is to stay
    // unchanged. A priority the system refuses gives false.
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        return false;
    }
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

void SetSchedulingHooksForTesting(SchedulingQuery query, SchedulingSetter setter) {
    g_schedulingQuery.store(query);
    g_schedulingSetter.store(setter);
}

}  // namespace platform
