// The script engine's random numbers and clock: one generator for the whole
// program (never seeded from the clock, so every run draws the same values),
// the wall clock broken down in local time for Date, and the monotonic
// millisecond counter for GetTime, timers and frame timing.
#pragma once

#include <cstdint>

namespace swf {

// Complementary multiply-with-carry, lag 8.
uint32_t nextRandom();
// Back to the start-up state (tests).
void resetRandom();

// Monotonic milliseconds; kqf::GetMilliseconds unless a test replaced it.
int64_t clockMilliseconds();
using ClockFunction = int64_t (*)();
// Null restores the framework's clock.
void setClockFunction(ClockFunction clock);

// Wall clock, seconds since the epoch, and its local-time fields.
int64_t currentTime();
int32_t dayOfMonth(int64_t time);    // 1-31
int32_t dayOfWeek(int64_t time);     // 0 Sunday .. 6
int32_t hours(int64_t time);         // 0-23
int32_t minutes(int64_t time);       // 0-59
int32_t seconds(int64_t time);       // 0-60
int32_t month(int64_t time);         // 0-11
int32_t fullYear(int64_t time);      // years since 1900 + 1900
int32_t year(int64_t time);          // years since 1900
int32_t milliseconds(int64_t time);  // always 0
double timeValue(int64_t time);      // seconds * 1000

}  // namespace swf
