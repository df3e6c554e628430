#include "vertix/timer.h"

#include <atomic>

#include "kqf/thread.h"

namespace vertix {

namespace {

// The clock's state is read on any thread and written by the frame thread.
// Writers take a small spin lock and bump a sequence number around their
// change; readers retry until they read the whole state between two equal,
// even sequence numbers, so a reading never mixes two states (a stretch
// folded into the base but still counted as running, say).
std::atomic<uint64_t> gRealTimeNow{0};
std::atomic<uint64_t> gRealTimeAtStart{0};
std::atomic<uint64_t> gVirtualTimeBase{0};
std::atomic<int32_t> gStopCount{0};
std::atomic<float> gSpeed{1.0f};
std::atomic<uint32_t> gSequence{0};
std::atomic<bool> gWriterLock{false};

std::atomic<uint32_t> gFrameCount{0};
std::atomic<int32_t> gSeed{0x0F0F0F0F};

struct STimerState {
    uint64_t realNow;
    uint64_t realAtStart;
    uint64_t base;
    int32_t stopCount;
    float speed;
};

uint64_t sampleRealTime() {
    return static_cast<uint64_t>(kqf::GetMicroseconds()) / 1000;
}

STimerState readState() {
    STimerState s;
    for (;;) {
        const uint32_t before = gSequence.load(std::memory_order_acquire);
        s.realNow = gRealTimeNow.load(std::memory_order_relaxed);
        s.realAtStart = gRealTimeAtStart.load(std::memory_order_relaxed);
        s.base = gVirtualTimeBase.load(std::memory_order_relaxed);
        s.stopCount = gStopCount.load(std::memory_order_relaxed);
        s.speed = gSpeed.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t after = gSequence.load(std::memory_order_relaxed);
        if (before == after && (before & 1u) == 0) {
            return s;
        }
        kqf::Thread::Yield();
    }
}

// Runs change(state) under the writer lock and publishes the result.
template <class Change>
void writeState(Change&& change) {
    while (gWriterLock.exchange(true, std::memory_order_acquire)) {
        kqf::Thread::Yield();
    }
    STimerState s{gRealTimeNow.load(std::memory_order_relaxed),
                  gRealTimeAtStart.load(std::memory_order_relaxed),
                  gVirtualTimeBase.load(std::memory_order_relaxed),
                  gStopCount.load(std::memory_order_relaxed),
                  gSpeed.load(std::memory_order_relaxed)};
    change(s);
    const uint32_t sequence = gSequence.load(std::memory_order_relaxed);
    gSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    gRealTimeNow.store(s.realNow, std::memory_order_relaxed);
    gRealTimeAtStart.store(s.realAtStart, std::memory_order_relaxed);
    gVirtualTimeBase.store(s.base, std::memory_order_relaxed);
    gStopCount.store(s.stopCount, std::memory_order_relaxed);
    gSpeed.store(s.speed, std::memory_order_relaxed);
    gSequence.store(sequence + 2, std::memory_order_release);
    gWriterLock.store(false, std::memory_order_release);
}

// The virtual milliseconds of the running stretch. Computed in double: a
// float product stops holding single milliseconds past 2^24 ms (4.7 hours).
uint64_t elapsedVirtual(const STimerState& s) {
    const uint64_t elapsed = s.realNow - s.realAtStart;
    const double scaled = static_cast<double>(s.speed) * static_cast<double>(elapsed);
    // An absurd speed must not make the conversion undefined.
    if (!(scaled < 18446744073709551616.0)) {
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(scaled);
}

void restartStretch(STimerState& s) {
    const uint64_t now = sampleRealTime();
    s.realNow = now;
    s.realAtStart = now;
}

void foldElapsed(STimerState& s) {
    s.base += elapsedVirtual(s);
}

}  // namespace

void CTimer::initTimer() {
    writeState([](STimerState& s) { restartStretch(s); });
}

uint64_t CTimer::getRealTime() {
    return sampleRealTime();
}

int64_t CTimer::getRealTimeMicroseconds() {
    return kqf::GetMicroseconds();
}

void CTimer::tick() {
    writeState([](STimerState& s) { s.realNow = sampleRealTime(); });
    gFrameCount.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CTimer::getTime() {
    const STimerState s = readState();
    if (s.stopCount != 0) {
        return s.base;
    }
    return s.base + elapsedVirtual(s);
}

void CTimer::setTime(uint64_t time) {
    writeState([time](STimerState& s) {
        restartStretch(s);
        s.base = time;
    });
}

void CTimer::stop() {
    writeState([](STimerState& s) {
        if (s.stopCount == 0) {
            foldElapsed(s);
        }
        --s.stopCount;
    });
}

void CTimer::start() {
    writeState([](STimerState& s) {
        if (++s.stopCount == 0) {
            restartStretch(s);
        }
    });
}

bool CTimer::isStopped() {
    return readState().stopCount != 0;
}

void CTimer::setSpeed(float speed) {
    writeState([speed](STimerState& s) {
        if (s.stopCount == 0) {
            foldElapsed(s);
        }
        restartStretch(s);
        s.speed = speed > 0.0f ? speed : 0.0f;
    });
}

float CTimer::getSpeed() {
    return readState().speed;
}

uint32_t CTimer::getFrameCount() {
    return gFrameCount.load(std::memory_order_relaxed);
}

int32_t CRandomizer::rand() {
    // Schrage's decomposition keeps every intermediate within 32 bits. The
    // exchange makes each caller take its own step of the sequence even when
    // threads call at once.
    int32_t seed = gSeed.load(std::memory_order_relaxed);
    int32_t next;
    do {
        next = 40692 * (seed % 52774) - 3791 * (seed / 52774);
        if (next < 0) {
            next += 2147483399;
        }
    } while (!gSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next;
}

void CRandomizer::setSeed(int32_t seed) {
    gSeed.store(seed >= 1 && seed <= 2147483398 ? seed : 1, std::memory_order_relaxed);
}

}  // namespace vertix
