/*
 * Runs the game clock at a percentage of normal speed for a span counted in milliseconds or in
 * frames. A start records the scale in one shared state, sets the timer's speed and crossfades the
 * sound route; UpdateTimeScale counts the span down and resets everything when it ends.
 */
#include "time_scale.h"

#include <algorithm>

#include "vertix/timer.h"

namespace {

// The crossfade between the two sound routes, in ms.
constexpr int32_t kRouteCrossfadeMs = 100;

// At most one of the two countdowns is above zero, because each setter returns early while the
// other one runs.
struct TimeScaleState {
    int32_t scalePercent = 0;
    int32_t remainingMs = 0;
    int32_t remainingFrames = 0;
    bool cameraRealTime = false;
    // The game starts at normal speed: were this false before the first
    // reset, the HUD would show every countdown as 1.
    bool isNormal = true;
    ITimeScaleSoundRoute* route = nullptr;
};

TimeScaleState& State() {
    static TimeScaleState state;
    return state;
}

// remaining refers to the countdown field in the shared state that this start fills.
void Start(int32_t percent, int32_t& remaining, int32_t duration, bool cameraRealTime) {
    TimeScaleState& state = State();
    state.scalePercent = percent;
    remaining = duration;
    state.cameraRealTime = cameraRealTime;
    state.isNormal = false;
    // A duration of 0 leaves the speed alone and starts no countdown, so the state lasts until a
    // reset or another start.
    if (duration != 0) {
        vertix::CTimer::setSpeed(static_cast<float>(percent) * 0.01f);
    }
    if (state.route != nullptr) {
        state.route->StartAux2Crossfade(kRouteCrossfadeMs);
    }
}

}  // namespace

void SetTimeScaleSoundRoute(ITimeScaleSoundRoute* route) {
    State().route = route;
}

void SetTimeScale(int32_t percent, int32_t durationMs, bool cameraRealTime) {
    TimeScaleState& state = State();
    // A running frame countdown wins over this call, but a running millisecond countdown is simply
    // replaced.
    if (state.remainingFrames > 0) {
        return;
    }
    Start(percent, state.remainingMs, durationMs, cameraRealTime);
}

void SetTimeScaleFrames(int32_t percent, int32_t frames, bool cameraRealTime) {
    TimeScaleState& state = State();
    if (state.remainingMs > 0) {
        return;
    }
    Start(percent, state.remainingFrames, frames, cameraRealTime);
}

void ResetTimeScale() {
    TimeScaleState& state = State();
    state.scalePercent = 0;
    state.remainingMs = 0;
    state.remainingFrames = 0;
    state.cameraRealTime = false;
    state.isNormal = true;
    vertix::CTimer::setSpeed(1.0f);
    if (state.route != nullptr) {
        state.route->StartAux1Crossfade(kRouteCrossfadeMs);
    }
}

bool IsNormalTimeScale() {
    return State().isNormal;
}

void UpdateTimeScale(int32_t lastFrameMs) {
    TimeScaleState& state = State();
    if (state.remainingMs > 0) {
        // 64-bit, so that a huge frame time cannot wrap the countdown round
        // to a positive value.
        const int64_t left = int64_t{state.remainingMs} - lastFrameMs;
        state.remainingMs = static_cast<int32_t>(std::max<int64_t>(left, INT32_MIN));
        // With 100 ms left, a frame of 120 ms gives -20 and ends the scale.
        if (state.remainingMs < 1) {
            ResetTimeScale();
        }
    }
    if (state.remainingFrames > 0) {
        --state.remainingFrames;
        if (state.remainingFrames == 0) {
            ResetTimeScale();
        }
    }
}

int32_t GetTimeScalePercent() {
    return State().scalePercent;
}

bool IsTimeScaleCameraRealTime() {
    return State().cameraRealTime;
}

int32_t GetTimeScaleRemainingMs() {
    return State().remainingMs;
}

int32_t GetTimeScaleRemainingFrames() {
    return State().remainingFrames;
}

int32_t ScaleCountdownValue(int32_t value) {
    const TimeScaleState& state = State();
    if (state.isNormal) {
        return value;
    }
    // At 30 percent, 10 becomes 3, while 2 becomes 0 and is raised to 1.
    const int64_t scaled = int64_t{state.scalePercent} * value / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}
