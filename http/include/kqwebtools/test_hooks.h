// Injection points for the library's tests: faults that a healthy machine
// never shows (a thread the system refuses, a worker that is slow to start,
// another party's OpenSSL locking).
#pragma once

namespace kqwebtools::testing {

// Consulted before each thread start with the thread's name; false makes the
// start fail as if the system had refused it. Null removes the filter.
using ThreadStartFilter = bool (*)(const char* name);
void SetThreadStartFilter(ThreadStartFilter filter);
// Every new thread waits this long before running its body.
void SetThreadStartDelayMs(int milliseconds);
// Answers in place of OpenSSL whether another party installed a locking
// callback; null asks OpenSSL again.
using ForeignLockingQuery = bool (*)();
void SetForeignLockingQuery(ForeignLockingQuery query);

}  // namespace kqwebtools::testing
