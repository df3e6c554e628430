// The client thread's rest between passes. While a record is queued or a
// transfer runs, a pass follows the last after the pass sleep (a tenth of a
// millisecond). A pass that leaves nothing but time to pass (every manager
// quiet or counting down a retry delay, no call waiting for a worker, the
// device id asleep or pausing) lets the thread wait for the next change
// instead, for at most a fiftieth of a second: whatever gives the client work
// wakes it at once (a record queued or cancelled, a host or manager changed,
// a call queued with the thread pool, an answer of the device id or the data
// centres), so that an idle or offline client no longer wakes ten thousand
// times a second, and a retry delay ends at most that much later.
#pragma once

#include <cstdint>

namespace nimbra {

// Counts the events that may give the client's thread work, and wakes the
// thread when it waits for one.
void NoteClientWork();
uint64_t ClientWorkCount();
// Waits until the count differs from `seen` or `milliseconds` have passed;
// returns at once when it already differs.
void WaitForClientWork(uint64_t seen, int32_t milliseconds);

}  // namespace nimbra
