/*
 * Exercises the kqf mutex, condition, spin locks and both reader/writer locks from several
 * threads. Small wrappers give the locks one Lock/Unlock shape, so a single typed test can hammer
 * them all with a shared counter; the other tests pin down try-lock, time-out, re-entry and
 * upgrade rules one lock at a time. Threads share the test's locals by reference: plain ones are
 * touched under a lock or read after the join, and the rest are atomic. Time-out 0 differs by
 * type: ReadWriteLock waits without limit, while SpinReadWriteLock gives up quickly.
 */
#include "kqf/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kqf/thread.h"

namespace {

using kqf::Condition;
using kqf::Mutex;
using kqf::ReadWriteLock;
using kqf::SpinLock;
using kqf::SpinReadWriteLock;

// Spins (yielding) until `cond` holds or about two seconds pass.
template <typename Cond>
bool WaitUntil(Cond cond) {
    const int64_t deadline = kqf::GetMilliseconds() + 2000;
    // The condition is tested before the clock, so one that already holds succeeds without any
    // wait.
    while (!cond()) {
        if (kqf::GetMilliseconds() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Gives each thread its own copy of `body` and an index from 0, and returns only after joining
// them all. That join is what lets a body capture the caller's locals by reference.
template <typename F>
void RunThreads(int count, F body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(body, i);
    }
    for (auto& t : threads) {
        t.join();
    }
}

// Each lock type is hammered the same way: a plain counter must come out exact.
struct MutexLock {
    Mutex m{Mutex::kNormal};
    void Lock() { m.Lock(); }
    void Unlock() { m.Unlock(); }
};
// Takes two holds per Lock, so the mutex must stay held until the second Unlock. If the first one
// freed it, the second could drop a hold that another thread had just taken.
struct RecursiveMutexLock {
    Mutex m{Mutex::kRecursive};
    void Lock() {
        m.Lock();
        m.Lock();
    }
    void Unlock() {
        m.Unlock();
        m.Unlock();
    }
};
struct SpinLockLock {
    SpinLock s;
    void Lock() { s.Lock(); }
    void Unlock() { s.Unlock(); }
};
struct RecursiveSpin {
    kqf::RecursiveSpinLock s;
    void Lock() {
        s.Acquire();
        s.Acquire();
    }
    void Unlock() {
        s.Release();
        s.Release();
    }
};
struct RwWriter {
    ReadWriteLock rw;
    // Time-out 0 waits without limit on this lock, so the write hold is there on return.
    void Lock() { rw.WriteLock(0); }
    void Unlock() { rw.WriteUnlock(); }
};
struct SpinRwWriter {
    SpinReadWriteLock rw;
    // Time-out 0 would give up here as soon as another thread is in the way, so the largest 32-bit
    // value is passed instead.
    void Lock() { ASSERT_TRUE(rw.WriteLock(0xFFFFFFFFu)); }
    void Unlock() { rw.WriteUnlock(); }
};

template <typename L>
class LockHammer : public testing::Test {};
using LockTypes = testing::Types<MutexLock, RecursiveMutexLock, SpinLockLock, RecursiveSpin,
                                 RwWriter, SpinRwWriter>;
TYPED_TEST_SUITE(LockHammer, LockTypes);

// The read and the write of the counter are separate statements, which widens the gap for a lost
// update: two threads that both see 7 would both store 8. With exclusion intact, 4 threads of 5000
// rounds end at exactly 20000.
TYPED_TEST(LockHammer, KeepsACounterExact) {
    TypeParam lock;
    int64_t counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    RunThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i) {
            lock.Lock();
            const int64_t seen = counter;
            counter = seen + 1;
            lock.Unlock();
        }
    });
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(Mutex, TryLockAndRecursion) {
    Mutex normal;
    normal.Lock();
    // Starts as the opposite of the expected result, so a pass has to come from TryLock itself.
    bool taken = true;
    std::thread other([&] { taken = normal.TryLock(); });
    other.join();
    EXPECT_FALSE(taken);
    normal.Unlock();
    EXPECT_TRUE(normal.TryLock());
    normal.Unlock();

    Mutex recursive(Mutex::kRecursive);
    recursive.Lock();
    // A successful TryLock by the owner counts as a further hold, hence the two Unlocks.
    EXPECT_TRUE(recursive.TryLock());
    recursive.Unlock();
    recursive.Unlock();

    Mutex odd(42);  // unknown kinds behave as normal
    EXPECT_TRUE(odd.TryLock());
    odd.Unlock();
}

TEST(Condition, WaitsUntilSignalledOrTimedOut) {
    Mutex mutex;
    Condition cond(mutex);

    mutex.Lock();
    const int64_t before = kqf::GetMilliseconds();
    // Wait needs the mutex held on entry and holds it again on return, even after a time-out, so
    // the Unlock below is still due.
    EXPECT_FALSE(cond.Wait(5));
    const int64_t waited = kqf::GetMilliseconds() - before;
    mutex.Unlock();
    EXPECT_GE(waited, 4);
    EXPECT_LT(waited, 1000);

    // Time-out 0 waits without limit, until signalled.
    bool flag = false;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        mutex.Lock();
        // `flag` is a plain bool because the mutex guards it. Testing it in a loop covers a
        // wake-up without a signal, and also a signal sent before this thread began to wait.
        while (!flag) {
            EXPECT_TRUE(cond.Wait(0));
        }
        mutex.Unlock();
        woke = true;
    });
    // The pause gives the waiter time to block. The check after it does not depend on that, since
    // `woke` cannot be set while `flag` is false.
    kqf::Thread::Sleep(20);
    EXPECT_FALSE(woke.load());
    mutex.Lock();
    flag = true;
    EXPECT_TRUE(cond.Signal());
    mutex.Unlock();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(cond.Broadcast());
}

TEST(ReadWriteLock, WriterMayReadAndWriteAgain) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.WriteLock(0));
    EXPECT_TRUE(rw.ReadLock(0));
    EXPECT_TRUE(rw.WriteLock(0));
    EXPECT_EQ(rw.GetWriters(), 2);

    bool readResult = true;
    int64_t waited = 0;
    std::thread other([&] {
        const int64_t before = kqf::GetMilliseconds();
        // The writer's re-entry is tied to its thread, so a reader elsewhere has to run into its
        // 10 ms limit. The timed-out attempt must not stay in the reader count.
        readResult = rw.ReadLock(10);
        waited = kqf::GetMilliseconds() - before;
    });
    other.join();
    EXPECT_FALSE(readResult);
    EXPECT_GE(waited, 9);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(rw.GetReaders(), 1) << "only the writer's own read hold";

    EXPECT_TRUE(rw.ReadUnlock());
    EXPECT_TRUE(rw.WriteUnlock());
    EXPECT_TRUE(rw.WriteUnlock());
    EXPECT_EQ(rw.GetWriters(), 0);
    EXPECT_EQ(rw.GetReaders(), 0);
}

TEST(ReadWriteLock, LastWriteUnlockReleasesAllReaders) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.WriteLock(0));
    constexpr int kReaders = 3;
    std::atomic<int> holding{0};
    std::atomic<bool> allTogether{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            ASSERT_TRUE(rw.ReadLock(0));
            ++holding;
            // Every reader holds its lock until all of them do.
            if (WaitUntil([&] { return holding.load() == kReaders; })) {
                allTogether = true;
            }
            rw.ReadUnlock();
        });
    }
    // No reader can get in while the write hold lasts, so the count is 0 whether or not the
    // threads have already started.
    kqf::Thread::Sleep(20);
    EXPECT_EQ(holding.load(), 0);
    rw.WriteUnlock();
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_TRUE(allTogether.load());

    // A writer waits for readers, then gets in.
    ASSERT_TRUE(rw.ReadLock(0));
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        EXPECT_TRUE(rw.WriteLock(0));
        wrote = true;
        rw.WriteUnlock();
    });
    kqf::Thread::Sleep(20);
    EXPECT_FALSE(wrote.load());
    rw.ReadUnlock();
    writer.join();
    EXPECT_TRUE(wrote.load());
}

TEST(SpinLock, TryLockNeverWaits) {
    SpinLock lock;
    EXPECT_TRUE(lock.TryLock());
    bool other = true;
    std::thread t([&] { other = lock.TryLock(); });
    t.join();
    EXPECT_FALSE(other);
    lock.Unlock();
    // `other` is false by now, so true can only come from this second attempt. The thread that
    // takes the lock also releases it.
    std::thread t2([&] {
        other = lock.TryLock();
        lock.Unlock();
    });
    t2.join();
    EXPECT_TRUE(other);
    static_assert(sizeof(SpinLock) == sizeof(void*));
}

TEST(SpinReadWriteLock, ReaderBecomesWriterAndKeepsItsReads) {
    SpinReadWriteLock rw;
    ASSERT_TRUE(rw.ReadLock(0));
    ASSERT_TRUE(rw.ReadLock(0));
    // The caller is the only reader, so its two read holds do not block its own write, even with
    // time-out 0.
    ASSERT_TRUE(rw.WriteLock(0));
    const int32_t me = kqf::Thread::GetThreadIndex();
    EXPECT_EQ(rw.GetOwner(), me);
    EXPECT_TRUE(rw.WriteLock(0)) << "re-entrant";
    EXPECT_TRUE(rw.ReadLock(0)) << "the writer may read";
    // Ends the read taken under the write; the two holds from before the upgrade are separate and
    // return with the last WriteUnlock.
    rw.ReadUnlock();
    rw.WriteUnlock();
    rw.WriteUnlock();
    EXPECT_EQ(rw.GetOwner(), 0);

    // The two read holds are back: another thread cannot write yet.
    auto otherWrites = [&] {
        bool got = false;
        std::thread t([&] {
            got = rw.WriteLock(0);
            if (got) {
                rw.WriteUnlock();
            }
        });
        t.join();
        return got;
    };
    EXPECT_FALSE(otherWrites());
    rw.ReadUnlock();
    EXPECT_FALSE(otherWrites());
    rw.ReadUnlock();
    EXPECT_TRUE(otherWrites());
}

TEST(SpinReadWriteLock, WriteTimeoutZeroGivesUpQuickly) {
    SpinReadWriteLock rw;
    ASSERT_TRUE(rw.ReadLock(0));
    bool got = true;
    int64_t waited = 0;
    // Starts at -1, so the 0 checked below shows that GetOwner ran and that the failed attempt
    // left no owner behind.
    int32_t ownerAfter = -1;
    std::thread t([&] {
        const int64_t before = kqf::GetMilliseconds();
        got = rw.WriteLock(0);
        waited = kqf::GetMilliseconds() - before;
        ownerAfter = rw.GetOwner();
    });
    t.join();
    EXPECT_FALSE(got);
    EXPECT_LT(waited, 100);
    EXPECT_EQ(ownerAfter, 0);
    rw.ReadUnlock();

    // A reader gives up while another thread writes.
    ASSERT_TRUE(rw.WriteLock(0));
    std::thread r([&] { got = rw.ReadLock(5); });
    r.join();
    EXPECT_FALSE(got);
    rw.WriteUnlock();
}

TEST(SpinReadWriteLock, ReadersSeeConsistentDataUnderWriters) {
    SpinReadWriteLock rw;
    int64_t a = 0;
    int64_t b = 0;
    std::atomic<int> torn{0};
    constexpr int kRounds = 2000;
    RunThreads(4, [&](int id) {
        for (int i = 0; i < kRounds; ++i) {
            // Thread 0 writes in every round, the other three when i is 0, 16, ... 1984, which is
            // 125 times each. The final value is therefore 2000 + 3 * 125 = 2375.
            if (id == 0 || i % 16 == 0) {
                ASSERT_TRUE(rw.WriteLock(0xFFFFFFFFu));
                ++a;
                ++b;
                rw.WriteUnlock();
            } else {
                ASSERT_TRUE(rw.ReadLock(0xFFFFFFFFu));
                // Writers raise both numbers under one hold, so a difference means that a reader
                // overlapped a writer.
                if (a != b) {
                    ++torn;
                }
                rw.ReadUnlock();
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, kRounds + 3 * (kRounds / 16));
}

TEST(ReadWriteLock, ReadersSeeConsistentDataUnderWriters) {
    ReadWriteLock rw;
    int64_t a = 0;
    int64_t b = 0;
    std::atomic<int> torn{0};
    RunThreads(4, [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            // Thread 0 is the only writer, so `a` ends at its 2000 rounds; the other three threads
            // only compare.
            if (id == 0) {
                rw.WriteLock(0);
                ++a;
                ++b;
                rw.WriteUnlock();
            } else {
                rw.ReadLock(0);
                if (a != b) {
                    ++torn;
                }
                rw.ReadUnlock();
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, 2000);
}

}  // namespace
