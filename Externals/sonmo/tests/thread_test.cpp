/*
 * Exercises the locks, the worker thread and the arena allocator. Progress of a SonmoThread is
 * awaited with a five-second limit, so a stuck one becomes a failed check; what must not happen is
 * given a short sleep in which it could. The pacing test uses a fake clock instead, static state
 * shared with the worker, installed before the thread starts and removed after it is destroyed.
 */
#include "sonmo/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using sonmo::LinearAllocator;
using sonmo::ReadWriteLock;
using sonmo::SonmoThread;

// Polls cond every 200 microseconds and gives up after five seconds. The condition is tested
// before the deadline, so one already true returns at once.
template <typename Cond>
bool WaitUntil(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(SonmoReadWriteLock, WriterWaitsForTheReaderAndReadersShare) {
    ReadWriteLock lock;
    lock.LockRead();
    lock.LockRead();  // two readers inside together
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.LockWrite();
        written = true;
        lock.UnlockWrite();
    });
    // Time for the writer to get in if the lock let it. A writer thread that starts late also
    // leaves written false, so a slow machine can't make this check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written);
    lock.UnlockRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written);
    lock.UnlockRead();
    writer.join();
    EXPECT_TRUE(written);

    lock.LockWrite();
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.LockRead();
        read = true;
        lock.UnlockRead();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(read);
    lock.UnlockWrite();
    reader.join();
    EXPECT_TRUE(read);
}

TEST(SonmoReadWriteLock, CountsStayExactUnderContention) {
    ReadWriteLock lock;
    // Not atomic, so only the lock keeps the total at 4 * 200 = 800; an increment lost between two
    // writers would leave it lower.
    int64_t value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                lock.LockWrite();
                ++value;
                lock.UnlockWrite();
                lock.LockRead();
                EXPECT_GE(value, 1);
                lock.UnlockRead();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(value, 800);
}

TEST(SonmoMutex, TryLockFailsWhileHeldElsewhere) {
    sonmo::Mutex mutex;
    mutex.Lock();
    bool taken = true;
    std::thread other([&] { taken = mutex.TryLock(); });
    other.join();
    EXPECT_FALSE(taken);
    mutex.Unlock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

// A fake clock: the callback "works" a fixed time, sleeps advance the clock
// and are recorded.
struct FakeClock {
    // Static because the clock is handed over as plain function pointers, with no object to go
    // with them. The mutex covers the worker and the test thread, which both use this state.
    static inline std::mutex lock;
    static inline double now = 1.0;
    static inline std::vector<int32_t> sleeps;
    static double Now() {
        std::lock_guard<std::mutex> hold(lock);
        return now;
    }
    static void Sleep(int32_t ms) {
        {
            std::lock_guard<std::mutex> hold(lock);
            sleeps.push_back(ms);
            now += ms / 1000.0;
        }
        // Gives the test thread a chance to see the passes as they go.
        std::this_thread::yield();
    }
    static void Advance(double seconds) {
        std::lock_guard<std::mutex> hold(lock);
        now += seconds;
    }
    static size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return sleeps.size();
    }
};

struct PacedWork {
    double seconds = 0.0;
    std::atomic<int> passes{0};
};

void PacedCallback(void* data, void*) {
    auto* work = static_cast<PacedWork*>(data);
    FakeClock::Advance(work->seconds);
    ++work->passes;
}

std::vector<int32_t> SleepsOfPacedThread(double workSeconds, size_t passes) {
    static const sonmo::ThreadClock clock{FakeClock::Now, FakeClock::Sleep};
    // No worker of this call exists yet, so the state is reset without the mutex. Sleeps left from
    // an earlier call would otherwise count as passes.
    FakeClock::now = 1.0;
    FakeClock::sleeps.clear();
    sonmo::SetThreadClock(&clock);
    PacedWork work;
    work.seconds = workSeconds;
    {
        // work and clock are declared outside this block and outlive the thread; the block's end
        // destroys it before the fake clock is taken out and sleeps is read without the mutex.
        SonmoThread thread(PacedCallback, &work, nullptr, "paced");
        EXPECT_TRUE(WaitUntil([&] { return FakeClock::Count() >= passes; }));
    }
    sonmo::SetThreadClock(nullptr);
    std::vector<int32_t> sleeps = FakeClock::sleeps;
    // The worker may have slept more often than asked, so extras are cut. After a timeout this
    // pads with zeros instead, and the comparison fails too.
    sleeps.resize(passes);
    return sleeps;
}

// Two passes in a row, work and sleep together, come to about 66 ms: 33 + 33 without work, and
// (10.2 + 33) + (10.2 + 13) = 66.4 with it. The short first sleep is the exception.
TEST(SonmoThreadPacing, TwoPassesComeTo66Milliseconds) {
    // The period of the first pass counts from 0, so it sleeps 1 ms.
    EXPECT_EQ(SleepsOfPacedThread(0.0, 5), (std::vector<int32_t>{1, 33, 33, 33, 33}));
    // 10 ms of work (and a little): 66 - 10 - 11 clamps to 33, then
    // 66 - 10 - 43 = 13, 66 - 10 - 23 = 33 ...
    EXPECT_EQ(SleepsOfPacedThread(0.0102, 6), (std::vector<int32_t>{1, 33, 13, 33, 13, 33}));
}

void CountingCallback(void* data, void*) {
    ++*static_cast<std::atomic<int>*>(data);
}

TEST(SonmoThreadLifecycle, StopIsSeenWithinAPassAndNamesAreCut) {
    std::atomic<int> calls{0};
    const std::string longName(100, 'n');
    SonmoThread thread(CountingCallback, &calls, nullptr, longName.c_str());
    EXPECT_EQ(std::string(thread.GetName()), longName.substr(0, 63));
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_FALSE(thread.IsFinished());
    thread.Stop();
    EXPECT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));
    // Read only once the thread is finished, so no pass under way can still raise the count.
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, after);

    // Without a callback the thread is neither started nor finished, so waiting for IsFinished
    // here would run into the time limit. The null name gives the default one.
    SonmoThread unnamed(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(unnamed.IsStarted());
    EXPECT_FALSE(unnamed.IsFinished());
    EXPECT_STREQ(unnamed.GetName(), "SonmoThread");
}

// A paused thread runs no pass (at most the one under way when it was
// paused) and sleeps until it is resumed; a stop ends it while paused.
TEST(SonmoThreadLifecycle, APausedThreadRunsNoPassUntilResumedAndStopsWhilePaused) {
    std::atomic<int> calls{0};
    SonmoThread thread(CountingCallback, &calls, nullptr, "paused");
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    thread.SetPaused(true);
    // Lets a pass already running when SetPaused came end before the count is taken as the
    // reference.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int paused = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, paused);
    thread.SetPaused(false);
    EXPECT_TRUE(WaitUntil([&] { return calls > paused; }));
    thread.SetPaused(true);
    thread.Stop();
    EXPECT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));
}

TEST(SonmoThreadLifecycle, AThreadStoppedBeforeItsFirstPassStillFinishes) {
    std::atomic<int> calls{0};
    // Whether Stop comes before the first pass depends on scheduling, so one try would prove
    // little; fifty give the race many chances.
    for (int attempt = 0; attempt < 50; ++attempt) {
        SonmoThread thread(CountingCallback, &calls, nullptr, "early");
        thread.Stop();
        ASSERT_TRUE(WaitUntil([&] { return thread.IsFinished(); })) << "attempt " << attempt;
    }
}

TEST(SonmoLinearAllocator, ReservesAlignsAndFailsPastTheEnd) {
    LinearAllocator arena;
    arena.Reserve(10, 4);
    arena.Reserve(8, 8);
    // 10 is rounded up to 16 for the 8-byte alignment of the second piece, and 16 + 8 = 24.
    EXPECT_EQ(arena.TotalSize(), 24);
    ASSERT_TRUE(arena.Allocate());
    EXPECT_EQ(arena.TotalSize(), 32);
    auto* a = static_cast<uint8_t*>(arena.Carve(10, 4));
    auto* b = static_cast<uint8_t*>(arena.Carve(8, 8));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    EXPECT_GE(b, a + 10);
    // The two pieces take at least 18 of the 32 bytes, so 16 more cannot fit.
    EXPECT_EQ(arena.Carve(16, 1), nullptr);
    // A failed carve leaves the cursor past the end: even a byte fails now.
    EXPECT_EQ(arena.Carve(1, 1), nullptr);
}

TEST(SonmoLinearAllocator, RefusesAReservationBeyond32Bits) {
    LinearAllocator arena;
    arena.Reserve(0x7FFFFFF0, 4);
    // Each size fits alone, but together they make 2147483888, above the signed 32-bit limit of
    // 2147483647. Allocate then refuses and there is nothing to carve from.
    arena.Reserve(0x100, 4);
    EXPECT_FALSE(arena.Allocate());
    EXPECT_EQ(arena.Carve(1, 1), nullptr);
}

}  // namespace
