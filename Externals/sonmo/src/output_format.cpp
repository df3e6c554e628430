/*
 * Holds the output sample rate and the I/O buffer duration in two independent relaxed atomics, so
 * a reader may see a new rate beside an old duration. Durations count 1/16384 s: 0.032 * 16384 =
 * 524.288, kept as 524.
 */
#include "sonmo/output_format.h"

#include <atomic>

namespace sonmo {

namespace {

std::atomic<int32_t> gOutputSampleRate{32000};
// 1024 frames at 32000 Hz: 0.032 s.
std::atomic<int32_t> gIoBufferDurationQ14{524};

}  // namespace

int32_t OutputSampleRate() {
    return gOutputSampleRate.load(std::memory_order_relaxed);
}

void SetOutputSampleRate(int32_t rate) {
    gOutputSampleRate.store(rate, std::memory_order_relaxed);
}

int32_t IoBufferDurationQ14() {
    return gIoBufferDurationQ14.load(std::memory_order_relaxed);
}

void SetIoBufferDurationQ14(int32_t duration) {
    gIoBufferDurationQ14.store(duration, std::memory_order_relaxed);
}

}  // namespace sonmo
