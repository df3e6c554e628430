#include "kqf/lock.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "kqf/assert.h"
#include "kqf/memory.h"
#include "kqf/thread.h"

namespace kqf {

namespace {
// Any thread-local object gives each live thread a distinct, non-zero address.
thread_local char tCurrentThreadTag;
}  // namespace

uintptr_t CurrentThreadId() {
    return reinterpret_cast<uintptr_t>(&tCurrentThreadTag);
}

// ---------------------------------------------------------------------------
// Mutex

struct Mutex::Block {
    pthread_mutex_t mutex;
};

Mutex::Mutex(int32_t kind) {
    block_ = static_cast<Block*>(KqfAlloc(sizeof(Block), kMemZero));
    if (kind == kRecursive) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&block_->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    } else {
        pthread_mutex_init(&block_->mutex, nullptr);
    }
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&block_->mutex);
    KqfFree(block_);
}

void Mutex::Lock() {
    pthread_mutex_lock(&block_->mutex);
}

void Mutex::Unlock() {
    pthread_mutex_unlock(&block_->mutex);
}

bool Mutex::TryLock() {
    return pthread_mutex_trylock(&block_->mutex) == 0;
}

// ---------------------------------------------------------------------------
// Condition

struct Condition::Block {
    Mutex* mutex;
    pthread_cond_t cond;
};

Condition::Condition(Mutex& mutex) {
    block_ = static_cast<Block*>(KqfAlloc(sizeof(Block), kMemZero));
    block_->mutex = &mutex;
    // Deadlines are taken on the monotonic clock so that a change of the wall
    // clock neither cuts a wait short nor stretches it.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&block_->cond, &attr);
    pthread_condattr_destroy(&attr);
}

Condition::~Condition() {
    pthread_cond_destroy(&block_->cond);
    KqfFree(block_);
}

bool Condition::Signal() {
    return pthread_cond_signal(&block_->cond) == 0;
}

bool Condition::Broadcast() {
    return pthread_cond_broadcast(&block_->cond) == 0;
}

bool Condition::Wait(uint32_t timeoutMs) {
    pthread_mutex_t* mutex = &block_->mutex->GetBlock()->mutex;
    if (timeoutMs == 0) {
        return pthread_cond_wait(&block_->cond, mutex) == 0;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 64-bit arithmetic: a 32-bit millisecond count times 10^6 does not fit 32 bits.
    const uint64_t deadlineNs = static_cast<uint64_t>(now.tv_sec) * 1000000000ull +
                                static_cast<uint64_t>(timeoutMs) * 1000000ull +
                                static_cast<uint64_t>(now.tv_nsec);
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ull);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1000000000ull);
    return pthread_cond_timedwait(&block_->cond, mutex, &deadline) == 0;
}

// ---------------------------------------------------------------------------
// ReadWriteLock

ReadWriteLock::ReadWriteLock()
    : mutex_(Mutex::kNormal), readersCond_(mutex_), writersCond_(mutex_) {}

bool ReadWriteLock::ReadLock(uint32_t timeoutMs) {
    const uintptr_t self = CurrentThreadId();
    mutex_.Lock();
    if (owner_ != self) {
        while (writers_ != 0) {
            if (!readersCond_.Wait(timeoutMs)) {
                mutex_.Unlock();
                return false;
            }
        }
    }
    ++readers_;
    mutex_.Unlock();
    return true;
}

bool ReadWriteLock::WriteLock(uint32_t timeoutMs) {
    const uintptr_t self = CurrentThreadId();
    mutex_.Lock();
    if (owner_ != self) {
        while (readers_ != 0 || writers_ != 0) {
            if (!writersCond_.Wait(timeoutMs)) {
                mutex_.Unlock();
                return false;
            }
        }
        owner_ = self;
    }
    ++writers_;
    mutex_.Unlock();
    return true;
}

bool ReadWriteLock::ReadUnlock() {
    mutex_.Lock();
    --readers_;
    if (readers_ == 0 && writers_ == 0) {
        writersCond_.Signal();
    }
    mutex_.Unlock();
    return true;
}

bool ReadWriteLock::WriteUnlock() {
    mutex_.Lock();
    --writers_;
    if (writers_ == 0) {
        owner_ = 0;
        writersCond_.Signal();
        readersCond_.Broadcast();
    }
    mutex_.Unlock();
    return true;
}

int32_t ReadWriteLock::GetReaders() {
    mutex_.Lock();
    const int32_t readers = readers_;
    mutex_.Unlock();
    return readers;
}

int32_t ReadWriteLock::GetWriters() {
    mutex_.Lock();
    const int32_t writers = writers_;
    mutex_.Unlock();
    return writers;
}

// ---------------------------------------------------------------------------
// SpinLock

namespace {
constexpr int kSpinLockSpinsBeforeYield = 64;
}

SpinLock::SpinLock() {
    void* cell = KqfAlloc(sizeof(std::atomic<uint32_t>), kMemZero);
    word_ = new (cell) std::atomic<uint32_t>(0);
}

SpinLock::~SpinLock() {
    word_->~atomic();
    KqfFree(word_);
}

void SpinLock::Lock() {
    for (int retries = 0;; ++retries) {
        uint32_t expected = 0;
        if (word_->compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            return;
        }
        // Short contention stays off the scheduler; only then give way.
        if (retries >= kSpinLockSpinsBeforeYield) {
            sched_yield();
        }
    }
}

bool SpinLock::TryLock() {
    uint32_t expected = 0;
    return word_->compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed);
}

void SpinLock::Unlock() {
    word_->store(0, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// SpinReadWriteLock

SpinReadWriteLock::SpinReadWriteLock() : owner_(0), recursion_(0) {
    for (int32_t i = 0; i < kMaxThreads; ++i) {
        readerCounts_[i].store(0, std::memory_order_relaxed);
        savedCounts_[i] = 0;
    }
}

namespace {
// The time-out clock starts on the first pass that has to wait.
struct SpinDeadline {
    uint32_t timeoutMs;
    int64_t start = -1;

    explicit SpinDeadline(uint32_t t) : timeoutMs(t) {}
    bool Expired() {
        const int64_t now = GetMilliseconds();
        if (start < 0) {
            start = now;
            return false;
        }
        return now - start > static_cast<int64_t>(timeoutMs);
    }
};
}  // namespace

bool SpinReadWriteLock::ReadLock(uint32_t timeoutMs) {
    const int32_t idx = Thread::GetThreadIndex();
    if (!KQF_ASSERT_MSG(idx >= 1 && idx <= kMaxThreads, "SpinReadWriteLock needs a thread index")) {
        return false;
    }
    std::atomic<uint8_t>& mine = readerCounts_[idx - 1];
    const uint8_t count = mine.load(std::memory_order_relaxed);
    if (count != 0 || owner_.load(std::memory_order_acquire) == idx) {
        mine.store(static_cast<uint8_t>(count + 1), std::memory_order_seq_cst);
        return true;
    }
    SpinDeadline deadline(timeoutMs);
    for (;;) {
        if (owner_.load(std::memory_order_seq_cst) != 0) {
            sched_yield();
        } else {
            mine.fetch_add(1, std::memory_order_seq_cst);
            if (owner_.load(std::memory_order_seq_cst) == 0) {
                return true;
            }
            mine.fetch_sub(1, std::memory_order_seq_cst);
        }
        if (deadline.Expired()) {
            return false;
        }
    }
}

bool SpinReadWriteLock::ReadUnlock() {
    const int32_t idx = Thread::GetThreadIndex();
    if (!KQF_ASSERT_MSG(idx >= 1 && idx <= kMaxThreads, "SpinReadWriteLock needs a thread index")) {
        return true;
    }
    readerCounts_[idx - 1].fetch_sub(1, std::memory_order_release);
    return true;
}

bool SpinReadWriteLock::WriteLock(uint32_t timeoutMs) {
    const int32_t idx = Thread::GetThreadIndex();
    if (!KQF_ASSERT_MSG(idx >= 1 && idx <= kMaxThreads, "SpinReadWriteLock needs a thread index")) {
        return false;
    }
    if (owner_.load(std::memory_order_acquire) == idx) {
        ++recursion_;
        return true;
    }
    // Park our own read holds so that a reader can become the writer.
    std::atomic<uint8_t>& mine = readerCounts_[idx - 1];
    savedCounts_[idx - 1] = mine.load(std::memory_order_relaxed);
    mine.store(0, std::memory_order_seq_cst);

    SpinDeadline deadline(timeoutMs);
    for (;;) {
        int32_t expected = 0;
        if (owner_.compare_exchange_strong(expected, idx, std::memory_order_seq_cst)) {
            break;
        }
        sched_yield();
        if (deadline.Expired()) {
            mine.store(savedCounts_[idx - 1], std::memory_order_seq_cst);
            return false;
        }
    }
    ++recursion_;
    for (;;) {
        bool clear = true;
        for (int32_t i = 0; i < kMaxThreads; ++i) {
            if (readerCounts_[i].load(std::memory_order_seq_cst) != 0) {
                clear = false;
                break;
            }
        }
        if (clear) {
            return true;
        }
        sched_yield();
        if (deadline.Expired()) {
            WriteUnlock();
            return false;
        }
    }
}

bool SpinReadWriteLock::WriteUnlock() {
    const int32_t idx = Thread::GetThreadIndex();
    if (!KQF_ASSERT_MSG(idx >= 1 && idx <= kMaxThreads, "SpinReadWriteLock needs a thread index")) {
        return true;
    }
    if (--recursion_ == 0) {
        readerCounts_[idx - 1].store(savedCounts_[idx - 1], std::memory_order_seq_cst);
        owner_.store(0, std::memory_order_release);
    }
    return true;
}

// ---------------------------------------------------------------------------
// RecursiveSpinLock

void RecursiveSpinLock::Acquire() {
    const uintptr_t self = CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++count_;
        return;
    }
    lock_.Lock();
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
}

void RecursiveSpinLock::Release() {
    if (--count_ == 0) {
        owner_.store(0, std::memory_order_relaxed);
        lock_.Unlock();
    }
}

}  // namespace kqf
