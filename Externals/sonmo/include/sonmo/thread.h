// The sound engine's locks, paced worker thread and reserve-then-carve arena,
// on POSIX threads and the engine's allocation hooks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sonmo {

// Seconds of a monotonic clock; while the host steps the engine, the sum
// of the seconds its steps covered.
double GetTime();
// The host's clock on or off (off: the monotonic clock again), and one
// step of it.
void UseHostClock(bool on);
void AdvanceHostClock(double seconds);
// Suspends the calling thread for `milliseconds`.
void SonmoSleep(int32_t milliseconds);

// The clock and sleep a paced thread uses; tests install a fake one to check
// the pacing without waiting for it. Null restores the real clock.
struct ThreadClock {
    double (*now)();
    void (*sleep)(int32_t milliseconds);
};
void SetThreadClock(const ThreadClock* clock);

// The lock of every engine object: plain, not recursive. Owns its platform
// mutex.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken.
    bool TryLock();

private:
    void* mutex_ = nullptr;
};

// Scoped hold of a Mutex.
class MutexHold {
public:
    explicit MutexHold(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexHold() { mutex_.Unlock(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    Mutex& mutex_;
};

// A reader/writer lock that polls every millisecond: no queue, no writer
// priority, not reentrant. Guards the engine's shared tables.
class ReadWriteLock {
public:
    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

private:
    int32_t readers_ = 0;
    int32_t writer_ = 0;
    Mutex mutex_;
};

// A worker thread that calls one function over and over, about 30 times a
// second: each pass sleeps so that its work and the previous pass's period
// come to 66 ms (between 1 and 33 ms of sleep). Runs from construction until
// Stop or destruction.
class SonmoThread {
public:
    using Callback = void (*)(void* userData, void* userArg);

    SonmoThread(Callback callback, void* userData, void* userArg, const char* name);
    ~SonmoThread();
    SonmoThread(const SonmoThread&) = delete;
    SonmoThread& operator=(const SonmoThread&) = delete;

    // Asks the loop to end and returns at once.
    void Stop();
    // A paused loop runs no pass and sleeps until it is resumed or stopped:
    // for the time the application spends away, where nothing plays.
    void SetPaused(bool paused);
    // True once the loop has seen the stop request.
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    bool IsStarted() const { return started_; }
    const char* GetName() const { return name_; }

private:
    static void* Entry(void* self);
    void Loop();
    bool Running();

    Callback callback_;
    void* userData_;
    void* userArg_;
    Mutex mutex_;
    bool running_ = true;
    // Polled without the mutex by an owner waiting for the end.
    std::atomic<bool> finished_{false};
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
    bool paused_ = false;
    double lastStart_ = 0.0;
    char name_[64] = {};
    void* handle_ = nullptr;
    bool started_ = false;
};

// Turns many small allocations of known size into one block: reserve every
// piece (in the order they will be carved), allocate once, then carve.
// Owns the block.
class LinearAllocator {
public:
    LinearAllocator() = default;
    ~LinearAllocator() { Release(); }
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    // `alignment` is a power of two.
    void Reserve(int32_t size, int32_t alignment);
    bool Allocate();
    // The next piece, or null once the reservation is exceeded (and for every
    // carve after that).
    void* Carve(int32_t size, int32_t alignment);
    void Release();

    int32_t TotalSize() const { return totalSize_; }

private:
    uint8_t* buffer_ = nullptr;
    uintptr_t cursor_ = 0;
    int32_t totalSize_ = 0;
    int32_t maxAlignment_ = 8;
    // A reservation that overflowed 32 bits can never be allocated.
    bool overflowed_ = false;
};

}  // namespace sonmo
