// The engine's process-wide timer: real time in milliseconds from the
// framework's monotonic clock, a frame counter, and a virtual time that can be
// stopped (nested), set and scaled by a speed. The engine device samples it at
// construction and ticks it once per frame; within a frame the virtual time is
// constant. Written by the frame's thread; any thread may read it and always
// sees one whole state. Times are milliseconds; the virtual time is 64 bits
// wide so that it neither wraps after 49.7 days nor loses milliseconds.
#pragma once

#include <cstdint>

namespace vertix {

class CTimer {
public:
    static void initTimer();
    static uint64_t getRealTime();
    static int64_t getRealTimeMicroseconds();
    static void tick();
    static uint64_t getTime();
    static void setTime(uint64_t time);
    static void stop();
    static void start();
    static bool isStopped();
    // A negative speed (or not a number) becomes 0.
    static void setSpeed(float speed);
    static float getSpeed();
    static uint32_t getFrameCount();
};

// The process-wide random numbers of the particle effects: a multiplicative
// congruential generator answering 1..2147483398. Callers on several threads
// each get their own number of the sequence.
class CRandomizer {
public:
    static int32_t rand();
    // Restarts the sequence, for runs that must repeat (golden outputs). A
    // seed outside 1..2147483398 would stick the generator and becomes 1.
    static void setSeed(int32_t seed);
};

}  // namespace vertix
