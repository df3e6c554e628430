// One animated camera value: a float that jumps to a target, moves toward it
// at a constant rate or follows a Catmull-Rom curve, optionally after a delay
// and inside a clamp range. Owners embed it by value, set a target whenever
// they like (re-setting the same target does not restart the move) and
// advance it once per frame by the elapsed milliseconds.
#pragma once

#include <cstdint>

enum BlendMode : int32_t {
    BLEND_LINEAR = 1,
    BLEND_CURVE = 2,
    BLEND_SNAP = 4,
};

class CBlendValue {
public:
    // `seconds` is the move's duration; `delayMs` holds the move back.
    void SetTarget(int32_t blendMode, int32_t delayMs, float targetValue, float seconds);
    // True while a move continues after this step.
    bool Advance(int32_t elapsedMs);

    float value = 0.0f;
    float previous = 0.0f;
    int32_t mode = BLEND_SNAP;
    bool active = false;
    float start = 0.0f;
    float target = 0.0f;
    float rate = 0.0f;
    // Start of the move before this one: the curve's first control point.
    float previousStart = 0.0f;
    float targetCopy = 0.0f;
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
    float progress = 0.0f;
    float inverseDuration = 0.0f;
    int32_t delay = 0;
    uint8_t hasMinimum = 0;
    uint8_t hasMaximum = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;

private:
    // Applies the switched-on clamp; true when it changed the value.
    bool Clamp();
};
