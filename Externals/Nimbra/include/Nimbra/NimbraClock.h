// The client's two clocks. Time-outs, retry delays and back-offs run on a
// monotonic microsecond clock; host and server times on a wall clock. Tests
// replace either, so that a 60 s back-off passes without waiting.
#pragma once

#include <cstdint>
#include <functional>

namespace nimbra {

// Microseconds on a clock that never goes back (CLOCK_MONOTONIC by default).
int64_t MonotonicMicroseconds();
// Microseconds since 1970 (CLOCK_REALTIME by default).
int64_t WallClockMicroseconds();

// An empty function restores the system clock.
void SetMonotonicClockForTesting(std::function<int64_t()> clock);
void SetWallClockForTesting(std::function<int64_t()> clock);
// Whether a test replaced either clock: such a clock jumps without waking
// the client's thread, which then never sleeps until a moment it computed.
bool ClockReplacedForTesting();

}  // namespace nimbra
