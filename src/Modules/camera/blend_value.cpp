#include "blend_value.h"

#include <algorithm>
#include <cmath>

namespace {
// Durations shorter than this count as this, so a rate never divides by 0.
constexpr float kShortestDuration = 0.000001f;
}  // namespace

bool CBlendValue::Clamp() {
    if (hasMinimum != 0 && value < minimum) {
        value = minimum;
        return true;
    }
    if (hasMaximum != 0 && value > maximum) {
        value = maximum;
        return true;
    }
    return false;
}

void CBlendValue::SetTarget(int32_t blendMode, int32_t delayMs, float targetValue, float seconds) {
    delay = delayMs;
    // Callers re-set their targets every frame: a move already heading there
    // keeps its start and rate.
    if (active && targetValue == target && blendMode == mode) {
        return;
    }
    active = blendMode != BLEND_SNAP;
    if (blendMode == BLEND_SNAP) {
        previous = value;
        value = targetValue;
        Clamp();
    }
    previousStart = start;
    start = value;
    target = targetValue;
    targetCopy = targetValue;
    mode = blendMode;
    if (blendMode == BLEND_LINEAR) {
        const float duration = std::fabs(seconds) < kShortestDuration ? kShortestDuration : seconds;
        rate = (target - start) / duration * 0.001f;
        inverseDuration = 1.0f / duration;
    } else if (blendMode == BLEND_CURVE) {
        c0 = start;
        c1 = (target - previousStart) * 0.5f;
        c2 = (2.0f * previousStart - 5.0f * start + 3.0f * target) * 0.5f;
        c3 = (3.0f * start - 2.0f * target - previousStart) * 0.5f;
        progress = 0.0f;
        inverseDuration = std::fabs(seconds) < kShortestDuration ? 1000000.0f : 1.0f / seconds;
    }
}

bool CBlendValue::Advance(int32_t elapsedMs) {
    // The countdown stops at its end, so a long-lived channel never runs
    // its delay down past the int range.
    if (delay > 0) {
        delay -= elapsedMs;
        if (delay > 0) {
            return false;
        }
    }
    if (mode == BLEND_SNAP) {
        return false;
    }
    previous = value;
    if (!active) {
        return false;
    }
    if (mode == BLEND_LINEAR) {
        value += rate * static_cast<float>(elapsedMs);
        const bool passed = (rate > 0.0f && value >= target) || (rate < 0.0f && value <= target);
        const bool withinStep = std::fabs(target - value) < std::fabs(rate);
        const bool travelled = std::fabs(value - start) >= std::fabs(target - start);
        if (passed || withinStep || travelled) {
            value = target;
        }
        if (Clamp() || value == target) {
            active = false;
            return false;
        }
        return true;
    }
    if (mode == BLEND_CURVE) {
        const double p = std::min(static_cast<double>(progress) +
                                      static_cast<double>(elapsedMs) * 0.001 *
                                          static_cast<double>(inverseDuration),
                                  1.0);
        progress = static_cast<float>(p);
        if (p < 1.0) {
            value = static_cast<float>(c0 + c1 * p + c2 * p * p + c3 * p * p * p);
            if (Clamp()) {
                active = false;
                return false;
            }
            return true;
        }
        value = target;
        Clamp();
        active = false;
        return false;
    }
    return false;
}
