// The output driver's process-wide figures, read by the bus system's effects
// and the vehicle-sound plug-in: the mix rate and the chunk duration.
#pragma once

#include <cstdint>

namespace sonmo {

// Frames per second of the mix (32000 once the driver has started).
int32_t OutputSampleRate();
void SetOutputSampleRate(int32_t rate);
// The duration of one output chunk, Q14 seconds.
int32_t IoBufferDurationQ14();
void SetIoBufferDurationQ14(int32_t duration);

}  // namespace sonmo
