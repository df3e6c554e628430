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

}  // namespace nimbra
