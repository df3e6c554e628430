// The listener side of clip timelines, kept apart so that listeners (the
// events track of a clip) need not see the timelines themselves.
#pragma once

#include "vertix/scene/playback_controller.h"

namespace vertix::collada {

// What a clip timeline tells its listener: the time advanced from `from` to
// `to` inside the range [start, end], or it was set to `time` from outside.
// The events track of a clip is such a listener. Controllers that know only
// the scene graph's time listener hear onTimeChanged, which counts as a reset.
class IClipTimeListener : public scene::IPlaybackTimeListener {
public:
    virtual void onTimeAdvanced(float from, float to, float start, float end) = 0;
    virtual void onTimeReset(float time) = 0;
    void onTimeChanged(scene::IPlaybackController* controller, float time) override {
        (void)controller;
        onTimeReset(time);
    }
};

}  // namespace vertix::collada
