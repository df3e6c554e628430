// The device facts the hero asks of the platform layer.
#pragma once

#include <cstdint>

// The built-in screen's size in pixels as (larger, smaller), whatever the
// orientation; on the headless host it is the configured screen
// ("screen.width", "screen.height" and "screen.scale" of platform.cfg).
void GetScreenSizeLandscape(int32_t& larger, int32_t& smaller);
