// Run loops: the event loop of a thread. Each loop serves queued calls (posted
// from any thread) and timers, one at a time, on its own thread. The main
// thread's loop carries everything the stand-in OS delivers: lifecycle changes,
// notifications, touches, alert answers, sensor samples and the frame drivers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// Seconds of a monotonic clock; the zero point is arbitrary.
double MonotonicSeconds();

// True on the process's main thread.
bool IsMainThread();

class RunLoop {
public:
    using Callback = std::function<void()>;
    using TimerId = uint64_t;

    // What one turn of the loop did.
    enum class Result {
        kHandledSource,  // a queued call ran or a timer fired
        kTimedOut,       // nothing was due before the time-out
        kStopped,        // Stop() was called
    };

    // The main thread's loop; it exists from the first call on.
    static RunLoop& Main();
    // The calling thread's loop, made on first use and kept for the thread's life.
    static RunLoop& Current();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Queues a call for a later turn of this loop. Any thread.
    void Perform(Callback call);

    // A timer that first fires `interval` seconds from now; a repeating one then
    // keeps to its period and skips the fire dates it missed. Any thread.
    TimerId AddTimer(double interval, bool repeats, Callback call);
    // A timer whose fire dates are multiples of `interval` on the monotonic clock
    // (the display refresh); the first one is the next such multiple.
    TimerId AddAlignedTimer(double interval, Callback call);
    // Safe from inside the timer's own callback. Unknown ids are ignored.
    void InvalidateTimer(TimerId id);
    bool IsTimerValid(TimerId id) const;
    size_t TimerCount() const;

    // One turn: runs one queued call or fires one due timer and returns, or
    // waits up to `timeout` seconds (0 only looks) for one to become due.
    // Must run on the loop's own thread.
    Result RunOnce(double timeout);
    // Turns until Stop() is called.
    void Run();
    // Makes the running (or the next) turn return kStopped. Any thread.
    void Stop();

private:
    struct Timer {
        double fireTime;
        double interval;
        bool repeats;
        std::shared_ptr<Callback> call;
    };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Callback> calls_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    bool stopRequested_ = false;
};

// The display-refresh callback (the screen's link to the frame): fires every
// `frameInterval` refreshes of a 60 Hz display on the run loop it was added to.
class DisplayLink {
public:
    static constexpr double kRefreshRate = 60.0;

    explicit DisplayLink(std::function<void(DisplayLink&)> callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Intervals below 1 mean every refresh. Takes effect at once when added.
    void SetFrameInterval(int64_t interval);
    int64_t FrameInterval() const { return interval_; }
    void AddToRunLoop(RunLoop& loop);
    // Stops the callbacks and removes the link from its loop.
    void Invalidate();
    bool IsValid() const { return loop_ != nullptr; }
    // Monotonic time of the refresh that fired last, and the refresh period.
    double Timestamp() const { return timestamp_; }
    double Duration() const { return 1.0 / kRefreshRate; }

private:
    void Schedule();

    std::function<void(DisplayLink&)> callback_;
    int64_t interval_ = 1;
    RunLoop* loop_ = nullptr;
    RunLoop::TimerId timer_ = 0;
    double timestamp_ = 0.0;
};

}  // namespace platform
