#include "vertix/timer.h"

#include <atomic>

#include "kqf/thread.h"

namespace vertix {

namespace {

// Relaxed atomics: other threads may read a stale sample, never a torn one.
std::atomic<uint64_t> gRealTimeNow{0};
std::atomic<uint64_t> gRealTimeAtStart{0};
std::atomic<uint32_t> gVirtualTimeBase{0};
std::atomic<int32_t> gStopCount{0};
std::atomic<float> gSpeed{1.0f};
std::atomic<uint32_t> gFrameCount{0};
std::atomic<int32_t> gSeed{0x0F0F0F0F};

uint64_t sampleRealTime() {
    return static_cast<uint64_t>(kqf::GetMicroseconds()) / 1000;
}

uint32_t elapsedVirtual() {
    uint64_t elapsed = gRealTimeNow.load(std::memory_order_relaxed) -
                       gRealTimeAtStart.load(std::memory_order_relaxed);
    float scaled = gSpeed.load(std::memory_order_relaxed) * static_cast<float>(elapsed);
    // Truncated to 32 bits as the clock wraps; an absurd speed must not make
    // the conversion undefined.
    if (!(scaled < 18446744073709551616.0f)) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(scaled));
}

void restartStretch() {
    uint64_t now = sampleRealTime();
    gRealTimeNow.store(now, std::memory_order_relaxed);
    gRealTimeAtStart.store(now, std::memory_order_relaxed);
}

void foldElapsed() {
    gVirtualTimeBase.store(gVirtualTimeBase.load(std::memory_order_relaxed) + elapsedVirtual(),
                           std::memory_order_relaxed);
}

}  // namespace

void CTimer::initTimer() {
    restartStretch();
}

uint64_t CTimer::getRealTime() {
    return sampleRealTime();
}

int64_t CTimer::getRealTimeMicroseconds() {
    return kqf::GetMicroseconds();
}

void CTimer::tick() {
    gRealTimeNow.store(sampleRealTime(), std::memory_order_relaxed);
    gFrameCount.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CTimer::getTime() {
    if (gStopCount.load(std::memory_order_relaxed) != 0) {
        return gVirtualTimeBase.load(std::memory_order_relaxed);
    }
    return gVirtualTimeBase.load(std::memory_order_relaxed) + elapsedVirtual();
}

void CTimer::setTime(uint32_t time) {
    restartStretch();
    gVirtualTimeBase.store(time, std::memory_order_relaxed);
}

void CTimer::stop() {
    if (gStopCount.load(std::memory_order_relaxed) == 0) {
        foldElapsed();
    }
    gStopCount.fetch_sub(1, std::memory_order_relaxed);
}

void CTimer::start() {
    if (gStopCount.fetch_add(1, std::memory_order_relaxed) + 1 == 0) {
        restartStretch();
    }
}

bool CTimer::isStopped() {
    return gStopCount.load(std::memory_order_relaxed) != 0;
}

void CTimer::setSpeed(float speed) {
    if (gStopCount.load(std::memory_order_relaxed) == 0) {
        foldElapsed();
    }
    restartStretch();
    gSpeed.store(speed > 0.0f ? speed : 0.0f, std::memory_order_relaxed);
}

float CTimer::getSpeed() {
    return gSpeed.load(std::memory_order_relaxed);
}

uint32_t CTimer::getFrameCount() {
    return gFrameCount.load(std::memory_order_relaxed);
}

int32_t CRandomizer::rand() {
    // Schrage's decomposition keeps every intermediate within 32 bits.
    int32_t s = gSeed.load(std::memory_order_relaxed);
    s = 40692 * (s % 52774) - 3791 * (s / 52774);
    if (s < 0) {
        s += 2147483399;
    }
    gSeed.store(s, std::memory_order_relaxed);
    return s;
}

}  // namespace vertix
