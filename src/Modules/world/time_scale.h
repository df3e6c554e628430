// The game's one slow-motion scale, in percent of normal speed. A scale runs
// either for a number of milliseconds or for a number of frames and then
// returns to normal by itself; while it runs the engine's virtual clock goes
// at that speed and the sound plays through its slow-motion route. The state
// is global and belongs to the main thread, like the frame that counts it
// down.
#pragma once

#include <cstdint>

// The sound manager's two mix routes as the time scale switches them.
class ITimeScaleSoundRoute {
public:
    virtual ~ITimeScaleSoundRoute() = default;
    // Crossfades to the slow-motion route over `ms`.
    virtual void StartAux2Crossfade(int32_t ms) = 0;
    // Crossfades back to the normal route over `ms`.
    virtual void StartAux1Crossfade(int32_t ms) = 0;
};

// The route the scale switches (null: no sound is switched). The caller
// keeps it alive until it is replaced.
void SetTimeScaleSoundRoute(ITimeScaleSoundRoute* route);

// A scale of `percent` for `durationMs`. A duration of 0 stores the scale
// without touching the clock and without counting down. Refused while a
// frame-counted scale runs; a second timed scale replaces the first.
void SetTimeScale(int32_t percent, int32_t durationMs, bool cameraRealTime);
// A scale of `percent` for `frames` frames; refused while a timed scale runs.
void SetTimeScaleFrames(int32_t percent, int32_t frames, bool cameraRealTime);
// Back to normal speed and the normal sound route.
void ResetTimeScale();
// True after a reset, false while a scale has been set.
bool IsNormalTimeScale();
// Counts the running scale down; once per frame, with the frame's time.
void UpdateTimeScale(int32_t lastFrameMs);

// What the readers of the scale see: the percent, whether the camera keeps
// the unscaled frame time, and what remains of either kind of scale.
int32_t GetTimeScalePercent();
bool IsTimeScaleCameraRealTime();
int32_t GetTimeScaleRemainingMs();
int32_t GetTimeScaleRemainingFrames();
// A countdown value as the HUD shows it: max(1, percent × value / 100)
// while a scale is set, the value itself at normal speed.
int32_t ScaleCountdownValue(int32_t value);
