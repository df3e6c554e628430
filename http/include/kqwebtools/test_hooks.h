// Injection points for the library's tests: faults that a healthy machine
// never shows (a thread the system refuses, a worker that is slow to start,
// another party's OpenSSL locking).
#pragma once

#include <cstdint>

namespace kqwebtools::testing {

// Consulted before each thread start with the thread's name; false makes the
// start fail as if the system had refused it. Null removes the filter.
using ThreadStartFilter = bool (*)(const char* name);
void SetThreadStartFilter(ThreadStartFilter filter);
// Every new thread waits this long before running its body.
void SetThreadStartDelayMs(int milliseconds);
// Called on every new thread with its name before its body runs (null
// removes it): a thread stays in its created state until the gate returns.
using ThreadStartGate = void (*)(const char* name);
void SetThreadStartGate(ThreadStartGate gate);
// Answers in place of OpenSSL whether another party installed a locking
// callback; null asks OpenSSL again.
using ForeignLockingQuery = bool (*)();
void SetForeignLockingQuery(ForeignLockingQuery query);

// Answers in place of the tick clock in milliseconds (null restores it), so
// that time-outs can be tested without waiting for them.
using ClockSource = int64_t (*)();
void SetClockForTesting(ClockSource source);

}  // namespace kqwebtools::testing
