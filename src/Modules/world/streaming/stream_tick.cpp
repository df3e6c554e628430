#include "streaming/stream_tick.h"

#include <cmath>

namespace kqgame::streaming {

CStreamTick::Result CStreamTick::Run(IStreamTickTarget& target, bool normalFrame,
                                     uint32_t frameCounter) {
    if (!target.CanStream()) return Result::kIdle;
    target.RunPendingLoadAll();

    const vertix::core::vector3df point = target.CameraPoint();
    const float dx = point.x - mLastX;
    const float dy = point.y - mLastY;
    const bool jump = std::sqrt(dx * dx + dy * dy) > kJumpDistance;
    // Loading ticks only follow the camera; play starts work on odd engine
    // frames so the worker has a whole frame to finish before the next one.
    const bool work = jump || (normalFrame && (frameCounter & 1u) != 0);

    Result result = Result::kRecorded;
    if (work) {
        if (jump) {
            target.SetRunInline(true);
            while (target.PendingUpdateCount() != 0) target.SleepOneMillisecond();
            target.CommitLodChanges();
            target.CommitUploads();
        }
        if (target.PendingUpdateCount() == 0) {
            target.StartUpdate(point, jump);
            result = jump ? Result::kJumped : Result::kStarted;
        } else {
            result = Result::kBusy;
        }
        if (jump) target.SetRunInline(false);
        target.CommitLodChanges();
        target.CommitUploads();
    }
    mLastX = point.x;
    mLastY = point.y;
    return result;
}

}  // namespace kqgame::streaming
