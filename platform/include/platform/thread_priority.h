// Scheduling priorities of the calling thread, for libraries that place their
// threads between the policy's lowest and highest priority. Linux's default
// policy has only priority 0 (minimum = maximum), so tests install their own
// query to see the arithmetic work.
#pragma once

namespace platform {

struct SchedulingPriority {
    int policy = 0;
    int current = 0;
    int minimum = 0;
    int maximum = 0;
};

// False when the system cannot tell.
bool QueryCurrentThreadScheduling(SchedulingPriority& out);
// Asks for `priority` within the thread's own policy; false when refused.
bool SetCurrentThreadPriority(int priority);

// Test hooks: replace the query and the setter (null restores the system's).
using SchedulingQuery = bool (*)(SchedulingPriority& out);
using SchedulingSetter = bool (*)(int priority);
void SetSchedulingHooksForTesting(SchedulingQuery query, SchedulingSetter setter);

}  // namespace platform
