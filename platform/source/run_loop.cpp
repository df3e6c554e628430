/*
 * Runs queued calls and timers one at a time on the thread that runs the loop, and builds display
 * links on top of the timers. Other threads may add work or ask for a stop: each changes the
 * shared state under the mutex and then wakes the waiting loop. RunOnce picks the next item under
 * that mutex but releases it before calling out, so callbacks can use the same loop freely.
 */
#include "platform/run_loop.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

namespace platform {

double MonotonicSeconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// On Linux the main thread's id is the process id.
bool IsMainThread() {
    return ::gettid() == ::getpid();
}

RunLoop& RunLoop::Main() {
    static RunLoop* main = new RunLoop();  // lives until the process ends
    return *main;
}

RunLoop& RunLoop::Current() {
    if (IsMainThread()) {
        return Main();
    }
    // Made at a thread's first request and destroyed when that thread ends, so pointers to it must
    // not be kept longer.
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) {
        loop = std::make_unique<RunLoop>();
    }
    return *loop;
}

RunLoop::RunLoop() = default;
RunLoop::~RunLoop() = default;

void RunLoop::Perform(Callback call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_all();
}

RunLoop::TimerId RunLoop::AddTimer(double interval, bool repeats, Callback call) {
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(interval > 0.0)) {
        interval = 0.0001;  // a zero period would spin
    }
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTimer_++;
        timers_[id] = Timer{MonotonicSeconds() + interval, interval, repeats,
                            std::make_shared<Callback>(std::move(call))};
    }
    wake_.notify_all();
    return id;
}

RunLoop::TimerId RunLoop::AddAlignedTimer(double interval, Callback call) {
    if (!(interval > 0.0)) {
        interval = 0.0001;
    }
    double now = MonotonicSeconds();
    // The next whole multiple of the interval, so that timers with equal intervals fire in step
    // whenever they were added. With 0.5 and now 10.3, floor(20.6) + 1 = 21 gives 10.5; at exactly
    // 10.5 it gives 11.0.
    double first = (std::floor(now / interval) + 1.0) * interval;
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTimer_++;
        timers_[id] = Timer{first, interval, true, std::make_shared<Callback>(std::move(call))};
    }
    wake_.notify_all();
    return id;
}

void RunLoop::InvalidateTimer(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::IsTimerValid(TimerId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

size_t RunLoop::TimerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

// Handles at most one call or timer. A timeout of zero or less only polls: it runs what is ready,
// or returns kTimedOut at once.
RunLoop::Result RunLoop::RunOnce(double timeout) {
    const double deadline = MonotonicSeconds() + (timeout > 0.0 ? timeout : 0.0);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopRequested_) {
            // One RunOnce uses up the request, so with nested loops a Stop ends only the one that
            // sees it first. A Stop made before the loop starts is still remembered.
            stopRequested_ = false;
            return Result::kStopped;
        }
        // Queued calls go first: they carry the OS's own deliveries, which a
        // frame timer that is always due must not starve.
        if (!calls_.empty()) {
            Callback call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
            return Result::kHandledSource;
        }
        double now = MonotonicSeconds();
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (due == timers_.end() || it->second.fireTime < due->second.fireTime) {
                due = it;
            }
        }
        if (due != timers_.end() && due->second.fireTime <= now) {
            // The shared copy keeps the callback alive if it invalidates its own timer.
            std::shared_ptr<Callback> call = due->second.call;
            Timer& timer = due->second;
            if (timer.repeats) {
                timer.fireTime += timer.interval;
                if (timer.fireTime <= now) {
                    // Missed fire dates are skipped, not made up in a burst.
                    double behind = now - timer.fireTime;
                    // Moves on by whole intervals, so the rhythm is kept. Due at 10.0 with
                    // interval 0.5 and now 11.7: the first step gives 10.5, behind is 1.2, and
                    // floor(2.4) + 1 = 3 more steps give 12.0.
                    timer.fireTime += (std::floor(behind / timer.interval) + 1.0) * timer.interval;
                }
            } else {
                // Erased before the call, so a one-shot timer is already invalid inside its own
                // callback.
                timers_.erase(due);
            }
            lock.unlock();
            (*call)();
            return Result::kHandledSource;
        }
        if (now >= deadline) {
            return Result::kTimedOut;
        }
        double wakeAt = deadline;
        if (due != timers_.end() && due->second.fireTime < wakeAt) {
            wakeAt = due->second.fireTime;
        }
        // May end early through new work, a stop or a spurious wake-up; the loop then checks
        // everything afresh.
        wake_.wait_for(lock, std::chrono::duration<double>(wakeAt - now));
    }
}

void RunLoop::Run() {
    // The hour is only an upper limit on one wait; a timeout simply goes round again.
    while (RunOnce(3600.0) != Result::kStopped) {
    }
}

void RunLoop::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> callback)
    : callback_(std::move(callback)) {}

DisplayLink::~DisplayLink() {
    Invalidate();
}

void DisplayLink::SetFrameInterval(int64_t interval) {
    // Counts refreshes per callback: 2 means every second one. Values under 1 become 1.
    interval_ = interval < 1 ? 1 : interval;
    if (loop_ != nullptr) {
        // The old timer goes first, because Schedule overwrites timer_ and its id would be lost.
        loop_->InvalidateTimer(timer_);
        Schedule();
    }
}

void DisplayLink::AddToRunLoop(RunLoop& loop) {
    // Leaves the previous loop first, so a link is on one loop at a time.
    Invalidate();
    loop_ = &loop;
    Schedule();
}

void DisplayLink::Invalidate() {
    if (loop_ != nullptr) {
        loop_->InvalidateTimer(timer_);
        loop_ = nullptr;
        timer_ = 0;
    }
}

void DisplayLink::Schedule() {
    // Needs loop_ to be set. The timer holds a bare this, which is why the destructor invalidates
    // it.
    timer_ = loop_->AddAlignedTimer(static_cast<double>(interval_) / kRefreshRate, [this] {
        timestamp_ = MonotonicSeconds();
        callback_(*this);
    });
}

}  // namespace platform
