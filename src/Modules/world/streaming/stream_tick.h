// The main-thread streaming tick: decides on each frame whether the
// streamers' update starts, runs it inline after a camera jump, and commits
// what the worker has finished. The world streaming object supplies the
// streamers through IStreamTickTarget; the tick only keeps the rules and the
// camera point of the previous tick.
#pragma once

#include <cstdint>

#include "vertix/core/vector3d.h"

namespace kqgame::streaming {

// A move in the x-y plane above this is a jump: the update runs inline and
// is committed in the same tick, so the frame never shows an empty city.
inline constexpr float kJumpDistance = 10000.0f;

class IStreamTickTarget {
public:
    virtual ~IStreamTickTarget() = default;
    // An active camera and a batch streamer exist.
    virtual bool CanStream() = 0;
    // The camera's box centre when it is box-positioned, else its absolute
    // translation.
    virtual vertix::core::vector3df CameraPoint() = 0;
    // Runs the batch streamer's pending load-all request, if any.
    virtual void RunPendingLoadAll() = 0;
    virtual int32_t PendingUpdateCount() = 0;
    // Hands the focus, the radii and the camera to the streamers, counts one
    // pending update and runs the update task now (inline) or queues it.
    virtual void StartUpdate(const vertix::core::vector3df& focus, bool runNow) = 0;
    // Applies the LOD streamer's pending changes when its write lock can be
    // taken without waiting.
    virtual void CommitLodChanges() = 0;
    // Commits the batch streamer's uploads (it tries its own lock).
    virtual void CommitUploads() = 0;
    virtual void SetRunInline(bool inlineRun) = 0;
    virtual void SleepOneMillisecond() = 0;
};

class CStreamTick {
public:
    // What one tick did, for the caller's log and for tests.
    enum class Result { kIdle, kRecorded, kStarted, kJumped, kBusy };

    Result Run(IStreamTickTarget& target, bool normalFrame, uint32_t frameCounter);

    // The camera point (x, y) recorded by the previous tick; the origin at first.
    float LastX() const { return mLastX; }
    float LastY() const { return mLastY; }

private:
    float mLastX = 0.0f;
    float mLastY = 0.0f;
};

}  // namespace kqgame::streaming
