// The framework's synchronisation primitives. The blocking ones (Mutex,
// Condition, ReadWriteLock) are thin layers over POSIX threads; the spinning
// ones (SpinLock, SpinReadWriteLock, RecursiveSpinLock) are built on a 32-bit
// compare-and-swap and yielding. Every operation that can fail or time out
// answers false; nothing throws. Time-outs are in milliseconds.
#pragma once

#include <atomic>
#include <cstdint>

namespace kqf {

// An opaque identity of the calling thread, never 0. Cheap (the address of a
// thread-local cell) and distinct for every live thread.
uintptr_t CurrentThreadId();

// A blocking mutex. Kind 1 is recursive; any other kind is a normal mutex that
// its owner must not lock again.
class Mutex {
public:
    enum Kind : int32_t { kNormal = 0, kRecursive = 1 };

    explicit Mutex(int32_t kind = kNormal);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the mutex was taken without waiting.
    bool TryLock();

    struct Block;  // the POSIX mutex, in its own zero-filled cell
    Block* GetBlock() const { return block_; }

private:
    Block* block_;
};

// A condition variable bound to one mutex for its whole life.
class Condition {
public:
    explicit Condition(Mutex& mutex);
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Wake one / all waiters; true when the POSIX call succeeded.
    bool Signal();
    bool Broadcast();
    // The caller holds the bound mutex. 0 waits without limit. True when woken,
    // false on time-out or error. Wake-ups may be spurious: callers re-check.
    bool Wait(uint32_t timeoutMs);

    struct Block;

private:
    Block* block_;
};

// A blocking readers/writer lock. The writer may also read and may write
// again (re-entrant). There is no upgrade: a reader releases its read hold
// before asking to write. Each wait uses the whole time-out again; 0 = no limit.
class ReadWriteLock {
public:
    ReadWriteLock();
    ~ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    bool ReadLock(uint32_t timeoutMs = 0);
    bool WriteLock(uint32_t timeoutMs = 0);
    bool ReadUnlock();
    bool WriteUnlock();

    // Current read holds and write depth (for diagnostics and tests).
    int32_t GetReaders();
    int32_t GetWriters();

private:
    Mutex mutex_;
    Condition readersCond_;
    Condition writersCond_;
    int32_t readers_ = 0;
    int32_t writers_ = 0;
    uintptr_t owner_ = 0;  // CurrentThreadId() of the writer, 0 when not write-held
};

// A busy-wait lock for short critical sections. The lock word lives in its own
// small cell so that the lock object is one pointer wide.
class SpinLock {
public:
    SpinLock();
    ~SpinLock();
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock();
    // Exactly one attempt.
    bool TryLock();
    void Unlock();

private:
    std::atomic<uint32_t>* word_;
};

// A scoped holder for any lock with Lock/Unlock.
template <typename L>
class ScopedLock {
public:
    explicit ScopedLock(L& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    L& lock_;
};

// A busy-wait readers/writer lock with one read counter per thread index
// (Thread::GetThreadIndex, 1 to 32). A thread that already reads or writes
// takes further read holds at once; a reader may become the writer (its own
// read holds are parked meanwhile). A time-out of 0 gives up after about one
// millisecond. A thread without a thread index (more than 32 at once) is
// refused: every lock call answers false.
class SpinReadWriteLock {
public:
    static constexpr int32_t kMaxThreads = 32;

    SpinReadWriteLock();
    SpinReadWriteLock(const SpinReadWriteLock&) = delete;
    SpinReadWriteLock& operator=(const SpinReadWriteLock&) = delete;

    bool ReadLock(uint32_t timeoutMs);
    bool ReadUnlock();
    bool WriteLock(uint32_t timeoutMs);
    bool WriteUnlock();

    // Thread index of the writer, 0 when none.
    int32_t GetOwner() const { return owner_.load(std::memory_order_acquire); }

private:
    std::atomic<uint8_t> readerCounts_[kMaxThreads];
    uint8_t savedCounts_[kMaxThreads];  // each entry touched only by its own thread
    std::atomic<int32_t> owner_;
    uint8_t recursion_;  // touched only by the owner
};

// The recursive spin lock that guards the thread manager's tables.
class RecursiveSpinLock {
public:
    RecursiveSpinLock() = default;
    RecursiveSpinLock(const RecursiveSpinLock&) = delete;
    RecursiveSpinLock& operator=(const RecursiveSpinLock&) = delete;

    void Acquire();
    void Release();

    // So that ScopedLock<RecursiveSpinLock> works as the scoped guard.
    void Lock() { Acquire(); }
    void Unlock() { Release(); }

private:
    std::atomic<uintptr_t> owner_{0};
    int32_t count_ = 0;
    SpinLock lock_;
};

}  // namespace kqf
