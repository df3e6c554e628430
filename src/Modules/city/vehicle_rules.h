// Helpers of the traffic rules (the rule operations themselves are members
// of CVehicleDriver, defined in vehicle_rules.cpp).
#pragma once

namespace traffic_rules {

// 2200 units: the farthest another vehicle is looked at, squared.
constexpr float kScanRangeSquared = 2200.0f * 2200.0f;

// a below x0, b above x1; a straight line between (a when a = b or x0 = x1).
float Lerp(float a, float x0, float b, float x1, float x);

// The deceleration that sheds a speed of v km/h within d units; a divisor
// of -0.1 replaces a 2d too small to divide by (the negative result stops
// the vehicle at once).
float StopDeceleration(float v, float d);

}  // namespace traffic_rules
