/*
 * Exercises the thread wrapper, its manager and its thread-local slots against the behaviour of
 * the operating system. A callable is wrapped in a thread object, started and joined, and what it
 * saw is handed back through captured variables that are checked after the join. Hooks, mirrors of
 * foreign threads and small thread indexes are shared by the whole process, so tests either
 * compare with counts taken beforehand or run in a child process with fresh tables. Tests that
 * move the main-thread role or set the release hook put things back at the end.
 */
#include "kqf/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using kqf::Thread;
using kqf::ThreadLocal;
using kqf::ThreadManager;

// Runs a callable as the thread body.
class FnThread : public Thread {
public:
    template <typename F>
    explicit FnThread(F fn, int32_t stackSize = 0) : Thread(stackSize), fn_(std::move(fn)) {}
    // Runs on the new thread. Callables here mostly capture locals by reference, so those locals
    // must outlive the thread; the tests join before leaving their scope.
    void Run() override { fn_(); }

private:
    std::function<void()> fn_;
};

// Spins (yielding) until `cond` holds or about two seconds pass.
template <typename Cond>
bool WaitFor(Cond cond) {
    const int64_t deadline = kqf::GetMilliseconds() + 2000;
    while (!cond()) {
        if (kqf::GetMilliseconds() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

std::string OsThreadName() {
    // Reads the name the system holds for the calling thread, which can be shorter than the one
    // the wrapper stores.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Hooks stay registered for the life of the process, so the recording ones
// only record for the one thread a test is watching.
struct HookLog {
    // Guards the event list. The watched pointer is atomic instead, because the hooks compare it
    // on every started thread before they take the lock.
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<Thread*> watched{nullptr};
};
HookLog gHookLog;

struct HookTag {
    const char* name;
};
// Hooks receive these by address and stay registered, so the tags are globals that live as long as
// the process.
HookTag gFirst{"first"};
HookTag gSecond{"second"};

void RecordStart(void* user) {
    // Hooks run on the thread that is starting or ending, so the current thread identifies whose
    // event this is.
    if (Thread::GetCurrent() == gHookLog.watched.load()) {
        std::lock_guard<std::mutex> lock(gHookLog.mutex);
        gHookLog.events.push_back(std::string("start ") + static_cast<HookTag*>(user)->name);
    }
}

void RecordExit(void* user) {
    if (Thread::GetCurrent() == gHookLog.watched.load()) {
        std::lock_guard<std::mutex> lock(gHookLog.mutex);
        gHookLog.events.push_back(std::string("exit ") + static_cast<HookTag*>(user)->name);
    }
}

TEST(Thread, RunsThroughItsStatesAndHooksInOrder) {
    ThreadManager::GetInstance();
    // AddHooks returns a slot number, or a negative value when refused. The static makes
    // registration happen once per process, so repeating the test does not add a second pair and
    // double the events.
    static const bool registered = Thread::AddHooks(&RecordStart, &RecordExit, &gFirst) >= 0 &&
                                   Thread::AddHooks(&RecordStart, &RecordExit, &gSecond) >= 0;
    ASSERT_TRUE(registered);
    {
        std::lock_guard<std::mutex> lock(gHookLog.mutex);
        gHookLog.events.clear();
    }

    std::atomic<int32_t> stateInRun{-1};
    std::atomic<int64_t> startedAtMs{0};
    std::atomic<int64_t> runAtMs{0};
    std::atomic<bool> release{false};
    FnThread thread([&] {
        // Stored before the state, and the test waits for the state to leave -1, so the time is
        // known to be set when it is read.
        runAtMs = kqf::GetMilliseconds();
        stateInRun = Thread::GetCurrent()->GetState();
        {
            std::lock_guard<std::mutex> lock(gHookLog.mutex);
            gHookLog.events.push_back("run");
        }
        // Keeps the thread inside Run while the test inspects it from outside and tries to start
        // it a second time.
        while (!release) {
            Thread::Sleep(1);
        }
    });
    EXPECT_EQ(thread.GetState(), Thread::kNotRunning);
    // Set before Start, since the start hooks fire before the body and would otherwise go
    // unrecorded.
    gHookLog.watched = &thread;
    startedAtMs = kqf::GetMilliseconds();
    ASSERT_TRUE(thread.Start(Thread::GetDefaultPriority()));
    // The new thread may or may not have got past its start-up by now, so either state is correct
    // here.
    const int32_t early = thread.GetState();
    EXPECT_TRUE(early == Thread::kStarting || early == Thread::kRunning) << early;
    ASSERT_TRUE(WaitFor([&] { return stateInRun.load() != -1; }));
    EXPECT_EQ(stateInRun.load(), Thread::kRunning);
    EXPECT_EQ(thread.GetState(), Thread::kRunning);
    EXPECT_GE(runAtMs - startedAtMs, 10) << "the body starts after the 10 ms settling sleep";
    // Starting a running thread again is refused.
    EXPECT_FALSE(thread.Start(0));
    release = true;
    thread.Join();
    EXPECT_EQ(thread.GetState(), Thread::kNotRunning);
    // Cleared once the join has let the exit hooks finish, so a later thread object at the same
    // address does not add events.
    gHookLog.watched = nullptr;

    std::lock_guard<std::mutex> lock(gHookLog.mutex);
    // Start hooks run in the order of registration and exit hooks in reverse, so what the first
    // hook sets up can still be used by the second one's exit.
    const std::vector<std::string> expected = {"start first", "start second", "run", "exit second",
                                               "exit first"};
    EXPECT_EQ(gHookLog.events, expected);
}

TEST(Thread, ExitingThreadGivesBackItsContextThroughTheHook) {
    // The release hook is a lambda without captures, as a plain function pointer is needed, so
    // what it touches has to be static. The token's address shows that the user pointer arrives
    // unchanged.
    static std::atomic<Thread*> releasedBy{nullptr};
    static int token = 0;
    ThreadManager* manager = ThreadManager::GetInstance();
    manager->SetContextReleaseHook(
        [](void* user) {
            if (user == &token) {
                releasedBy = Thread::GetCurrent();
            }
        },
        &token);
    FnThread thread([] {});
    ASSERT_TRUE(thread.Start(0));
    thread.Join();
    // Taken out again so that threads of later tests do not call it.
    manager->SetContextReleaseHook(nullptr, nullptr);
    EXPECT_EQ(releasedBy.load(), &thread) << "released on the exiting thread itself";
}

TEST(Thread, RestartsOnceFinished) {
    std::atomic<int> runs{0};
    FnThread thread([&] { ++runs; }, 4096);  // a tiny stack is raised to the OS minimum
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(thread.Start(0));
        // Polls the state instead of joining: a thread object that has finished can be started
        // again without a Join in between. The one Join after the loop covers the last run.
        ASSERT_TRUE(WaitFor([&] { return thread.GetState() == Thread::kNotRunning; }));
    }
    thread.Join();
    EXPECT_EQ(runs.load(), 3);
}

TEST(Thread, CurrentThreadAndMainThread) {
    ThreadManager* manager = ThreadManager::GetInstance();
    EXPECT_TRUE(Thread::IsMainThread());
    EXPECT_EQ(Thread::GetCurrent(), manager->GetMainThread());
    EXPECT_EQ(Thread::GetCurrent()->GetState(), Thread::kRunning);

    std::atomic<Thread*> seen{nullptr};
    // The starting values are the opposite of what is expected, so a body that did not run cannot
    // pass.
    std::atomic<bool> isMain{true};
    std::atomic<bool> isMainAfterMove{false};
    std::atomic<bool> moved{false};
    FnThread thread([&] {
        seen = Thread::GetCurrent();
        isMain = Thread::IsMainThread();
        // The frame's thread can take over the main-thread role.
        ThreadManager::GetInstance()->SetMainHandle();
        isMainAfterMove = Thread::IsMainThread();
        moved = true;
    });
    ASSERT_TRUE(thread.Start(0));
    thread.Join();
    // SetMainHandle gives the role to the calling thread. The worker took it above, so it is
    // claimed back here, which later tests rely on.
    manager->SetMainHandle();
    EXPECT_EQ(seen.load(), &thread);
    EXPECT_FALSE(isMain.load());
    EXPECT_TRUE(isMainAfterMove.load());
    EXPECT_TRUE(Thread::IsMainThread());
}

TEST(Thread, NamesAreCutForTheOsButKeptWhole) {
    std::string osName;
    std::string stored;
    FnThread thread([&] {
        Thread::GetCurrent()->SetName("a rather long worker name");
        osName = OsThreadName();
        stored = Thread::GetCurrent()->GetName();
    });
    ASSERT_TRUE(thread.Start(0));
    thread.Join();
    // The system keeps 15 characters and a terminator, so the name breaks off after the w of
    // worker.
    EXPECT_EQ(osName, "a rather long w");
    EXPECT_EQ(stored, "a rather long worker name");

    // From another thread only the stored name changes.
    testing::internal::CaptureStdout();
    // This thread is not the one being named, so the call prints a message; the capture has to
    // begin before it.
    thread.SetName("renamed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[kqf] Thread::SetName called on non-current thread\n");
    EXPECT_STREQ(thread.GetName(), "renamed");
}

// Whether this process may give a thread real-time scheduling, asked of the
// operating system directly on a throw-away thread.
bool MayUseRealTimeScheduling() {
    bool allowed = false;
    // A thread of its own takes the real-time policy if it is granted, so the calling thread's
    // scheduling is left alone.
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

// The policy the operating system reports for the calling thread.
int NativePolicy() {
    // Stays -1, which matches no expected policy, if the query fails.
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy;
}

TEST(Thread, PrioritiesAreClampedAndRefusalsAreQuiet) {
    // Real-time scheduling needs privileges; without them nothing changes.
    const bool realTime = MayUseRealTimeScheduling();
    std::atomic<int32_t> clamped{-1};
    std::atomic<int32_t> fifo{-1}, fifoNative{-1}, other{-1}, otherNative{-1};
    FnThread thread([&] {
        Thread* self = Thread::GetCurrent();
        // Far above any valid priority, to reach the upper limit of the default policy.
        self->SetPriority(100000);
        clamped = self->GetPriority();
        // The wrapper numbers policies in its own way: 0 is checked against SCHED_FIFO and 4
        // against SCHED_OTHER. When the system refuses the change, the wrapper must go on
        // reporting 4 and not the value asked for.
        self->SetSchedulingPolicy(0);
        fifo = self->GetSchedulingPolicy();
        fifoNative = NativePolicy();
        self->SetSchedulingPolicy(4);
        other = self->GetSchedulingPolicy();
        otherNative = NativePolicy();
    });
    ASSERT_TRUE(thread.Start(Thread::GetDefaultPriority()));
    thread.Join();
    EXPECT_EQ(clamped.load(), sched_get_priority_max(SCHED_OTHER));
    EXPECT_EQ(fifo.load(), realTime ? 0 : 4) << "real-time allowed: " << realTime;
    EXPECT_EQ(fifoNative.load(), realTime ? SCHED_FIFO : SCHED_OTHER);
    EXPECT_EQ(other.load(), 4);
    EXPECT_EQ(otherNative.load(), SCHED_OTHER);
    thread.SetThreadHint(7);
    // The hint is accepted but not kept: 7 was set and 0 is read back.
    EXPECT_EQ(thread.GetThreadHint(), 0);
}

namespace {

// Each level keeps a buffer the compiler cannot drop, so that the stack left
// falls as the recursion deepens.
size_t StackLeftAt(int levels) {
    volatile char buffer[512];
    buffer[0] = static_cast<char>(levels);
    if (levels == 0) {
        return kqf::StackLeft();
    }
    const size_t left = StackLeftAt(levels - 1);
    // Reading the buffer after the call keeps this frame alive below the deeper ones. The added
    // term is 0, as the byte still holds the level; that holds up to 127, and the test uses 20.
    return left + static_cast<size_t>(buffer[0] - levels);
}

}  // namespace

// The stack left is measured against the calling thread's own bounds: on a
// thread of 64 KiB (more in a sanitizer build) it is below what the thread
// was given and falls by at least a level's buffer per level; on the main
// thread it is the process's stack.
TEST(Thread, StackLeftFollowsTheThreadsOwnStack) {
    struct Probe : kqf::Thread {
        Probe() : kqf::Thread(64 * 1024) {}
        void Run() override {
            // Both readings are taken on the probe's own thread, the second 20 calls deeper, and
            // compared after the join.
            top = kqf::StackLeft();
            deep = StackLeftAt(20);
        }
        size_t top = 0;
        size_t deep = 0;
    } probe;
    ASSERT_TRUE(probe.Start(0));
    probe.Join();
    EXPECT_GT(probe.top, 0u);
    EXPECT_LT(probe.top, size_t(4) * 64 * 1024);
    // Twenty levels with 512 bytes each must use at least 10,240 bytes. Frames hold more than the
    // buffer, so this is a lower bound.
    EXPECT_GE(probe.top - probe.deep, size_t(20) * 512);
    EXPECT_FALSE(kqf::StackRunsLow());
    // Back on the main thread more than 1 MiB is left, which could not be true if the probe's
    // small stack were still being measured.
    EXPECT_GT(kqf::StackLeft(), size_t(1) << 20);
}

TEST(Thread, SleepZeroStillSleeps) {
    const uint64_t before = kqf::GetTicks();
    Thread::Sleep(0);
    const uint64_t slept = kqf::GetTicks() - before;
    // A tick is a nanosecond, given the 1,000,000,000 per second checked below, so 1000 ticks are
    // one microsecond and the upper bound is half a second.
    EXPECT_GE(slept, 1000u) << "at least one microsecond";
    EXPECT_LT(slept, 500000000u);

    const int64_t ms = kqf::GetMilliseconds();
    const int64_t us = kqf::GetMicroseconds();
    Thread::Sleep(20);
    EXPECT_GE(kqf::GetMilliseconds() - ms, 20);
    EXPECT_GE(kqf::GetMicroseconds() - us, 20000);
    EXPECT_EQ(kqf::GetTicksPerSecond(), 1000000000);
}

TEST(ThreadLocal, EachThreadHasItsOwnCopyOfTheDefault) {
    ThreadLocal slot(uint64_t{0x1122334455667788});
    // With false, Get looks without creating, so it gives null until this thread has asked with
    // true.
    EXPECT_EQ(slot.Get(false), nullptr);
    auto* mine = static_cast<uint64_t*>(slot.Get(true));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(*mine, 0x1122334455667788u);
    *mine = 1;

    std::vector<uint64_t> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            auto* value = static_cast<uint64_t*>(slot.Get(true));
            // Reads the default even though the main thread has already changed its copy to 1: new
            // copies are made from the default, not from another thread's value.
            seen[i] = *value;
            *value = 100 + i;
            EXPECT_EQ(*static_cast<uint64_t*>(slot.Get(false)), 100u + i);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (uint64_t v : seen) {
        EXPECT_EQ(v, 0x1122334455667788u);
    }
    // None of the four writes reached this thread's copy, and Free then takes it back to having no
    // value.
    EXPECT_EQ(*static_cast<uint64_t*>(slot.Get(false)), 1u);
    slot.Free();
    EXPECT_EQ(slot.Get(false), nullptr);
}

struct Counted {
    // Init and Destroy are passed as plain functions without a user pointer, so the counts have to
    // be static. The test resets them first.
    static inline std::atomic<int> built{0};
    static inline std::atomic<int> destroyed{0};
    static void Init(void* value) {
        ++built;
        // The 16 must match the size given to the slot. Destroy looks at the last byte, index 15,
        // to see that it gets the same, intact value.
        std::memset(value, 0x5A, 16);
    }
    static void Destroy(void* value) {
        EXPECT_EQ(static_cast<unsigned char*>(value)[15], 0x5A);
        ++destroyed;
    }
};

TEST(ThreadLocal, ValuesAreDestroyedWhenTheirThreadEnds) {
    Counted::built = 0;
    Counted::destroyed = 0;
    {
        ThreadLocal slot(16, &Counted::Init, &Counted::Destroy);
        FnThread framework([&] { slot.Get(true); });
        ASSERT_TRUE(framework.Start(0));
        framework.Join();
        // The value was destroyed by the time Join returned, while the slot itself still exists.
        EXPECT_EQ(Counted::destroyed.load(), 1);

        // Threads the framework did not start are cleaned up as well.
        std::thread plain([&] { slot.Get(true); });
        plain.join();
        EXPECT_EQ(Counted::destroyed.load(), 2);

        slot.Get(true);  // this thread's value goes with the slot
    }
    // One value each for the framework thread, the plain thread and the main thread.
    EXPECT_EQ(Counted::built.load(), 3);
    EXPECT_EQ(Counted::destroyed.load(), 3);
}

TEST(Thread, ForeignThreadsGetMirrors) {
    ThreadManager* manager = ThreadManager::GetInstance();
    // Threads from elsewhere may already have mirrors, so the checks below are relative to this
    // count.
    const int32_t mirrorsBefore = manager->GetMirrorCount();
    Thread* mirror = nullptr;
    std::string name;
    std::string osName;
    bool foreign = false;
    int32_t state = -1;
    std::thread plain([&] {
        mirror = Thread::GetCurrent();
        EXPECT_EQ(Thread::GetCurrent(), mirror) << "the mirror is made once";
        foreign = mirror->IsForeign();
        state = mirror->GetState();
        name = mirror->GetName();
        osName = OsThreadName();
        EXPECT_EQ(manager->GetMirrorCount(), mirrorsBefore + 1);
        // Joining a mirror does nothing.
        mirror->Join();
    });
    plain.join();
    EXPECT_TRUE(foreign);
    EXPECT_EQ(state, Thread::kRunning);
    // The number in the name is the count of mirrors before this one, so with none present the
    // name ends in 0.
    EXPECT_EQ(name, "[kqf] mirror thread " + std::to_string(mirrorsBefore));
    // Fifteen characters give "[kqf] mirror th", so the number is not part of the name the system
    // shows.
    EXPECT_EQ(osName, name.substr(0, 15));
    // The mirror went with its thread.
    EXPECT_EQ(manager->GetMirrorCount(), mirrorsBefore);
}

TEST(ThreadDeathTest, MirrorsAreNumberedFromZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process starts without mirrors, which makes the absolute numbers predictable. It
    // reports through its exit code, and prints the names so that a failure can be understood.
    EXPECT_EXIT(
        {
            ThreadManager::GetInstance();
            std::atomic<bool> firstReady{false};
            std::atomic<bool> done{false};
            std::string first;
            std::string second;
            std::thread a([&] {
                first = Thread::GetCurrent()->GetName();
                firstReady = true;
                // The first thread stays alive until the second has its name. If it ended earlier,
                // its mirror would be gone and the second could be given number 0 as well.
                while (!done) {
                    std::this_thread::yield();
                }
            });
            while (!firstReady) {
                std::this_thread::yield();
            }
            std::thread b([&] { second = Thread::GetCurrent()->GetName(); });
            b.join();
            done = true;
            a.join();
            const bool ok = first == "[kqf] mirror thread 0" && second == "[kqf] mirror thread 1";
            std::fprintf(stderr, "names: '%s' '%s'\n", first.c_str(), second.c_str());
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "names");
}

TEST(ThreadDeathTest, TheThirtyThirdHookIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Hooks cannot be taken out again here, so filling the table is done in a child process, where
    // it also starts out empty.
    EXPECT_EXIT(
        {
            static std::atomic<int> starts{0};
            auto start = [](void*) { ++starts; };
            bool ok = true;
            for (int32_t i = 0; i < ThreadManager::kMaxHooks; ++i) {
                // Slots are handed out in order, 0 to 31, and the return value is the slot number.
                ok = ok && Thread::AddHooks(start, nullptr, nullptr) == i;
            }
            ok = ok && Thread::AddHooks(start, nullptr, nullptr) == -1;
            // The table was not written past: exactly 32 start hooks run.
            starts = 0;
            FnThread thread([] {});
            thread.Start(0);
            thread.Join();
            ok = ok && starts == ThreadManager::kMaxHooks;
            std::fprintf(stderr, "starts %d\n", starts.load());
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "starts");
}

TEST(ThreadDeathTest, DestroyJoinsThreadsAndDropsMirrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ThreadManager* manager = ThreadManager::GetInstance();
            std::atomic<bool> ran{false};
            std::atomic<bool> proceed{false};
            FnThread worker([&] {
                // Holds the worker so that it is certainly still running when Destroy is about to
                // be called.
                while (!proceed) {
                    std::this_thread::yield();
                }
                // The pause makes Destroy arrive while the worker is still busy; finding ran set
                // right afterwards then shows that Destroy waited for it.
                Thread::Sleep(30);
                ran = true;
            });
            worker.Start(0);
            std::atomic<bool> mirrored{false};
            std::atomic<bool> finish{false};
            std::thread plain([&] {
                // Called for its side effect: the first request from a foreign thread creates its
                // mirror.
                Thread::GetCurrent();
                mirrored = true;
                while (!finish) {
                    std::this_thread::yield();
                }
                // Its mirror is gone; asking again makes a fresh one.
                Thread* again = Thread::GetCurrent();
                std::fprintf(stderr, "again %d\n", again != nullptr && again->IsForeign());
            });
            // Main, the worker and the mirror.
            while (!mirrored || manager->GetThreadCount() != 3) {
                // Destroy must not begin before the table holds the main thread, the worker and
                // the mirror, or the test would not cover all three.
                std::this_thread::yield();
            }
            proceed = true;
            ThreadManager::Destroy();
            const bool joined = ran.load();
            ThreadManager* fresh = ThreadManager::GetInstance();
            finish = true;
            plain.join();
            const bool ok = joined && fresh->GetThreadCount() == 1 && Thread::IsMainThread();
            std::fprintf(stderr, "destroyed %d %d\n", joined, fresh->GetThreadCount());
            ThreadManager::Destroy();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "again 1(.|\n)*destroyed 1 1");
}

TEST(Thread, IndexesAreDenseAndReused) {
    int32_t first = 0;
    std::thread a([&] { first = Thread::GetThreadIndex(); });
    a.join();
    // Valid indexes run from 1 to 32; 0 is kept for threads that got none, which is also the
    // starting value here.
    ASSERT_GE(first, 1);
    ASSERT_LE(first, 32);
    int32_t second = 0;
    FnThread b([&] {
        second = Thread::GetThreadIndex();
        EXPECT_EQ(Thread::GetThreadIndex(), second) << "stable within a thread";
    });
    // Started after the first thread has been joined, so that its index is free again by then.
    ASSERT_TRUE(b.Start(0));
    b.Join();
    EXPECT_EQ(second, first) << "the lowest free index is handed out again";
}

// More threads than indexes and table entries at once: the extra ones get no
// index and no table entry, nothing is written out of bounds, and everything
// is given back when they end.
TEST(Thread, ThirtyThirdThreadGetsNoIndexAndTablesHold) {
    // Two more than the 32 indexes. Other threads, such as the main one, may hold an index too, so
    // at least two go without rather than exactly two.
    constexpr int kThreads = 34;
    std::atomic<int> arrived{0};
    std::atomic<bool> go{false};
    std::vector<int32_t> indexes(kThreads, -1);
    std::vector<std::unique_ptr<FnThread>> framework;
    std::vector<std::thread> plain;
    kqf::SpinReadWriteLock spin;
    std::atomic<int> spinRefused{0};
    auto body = [&](int i) {
        indexes[i] = Thread::GetThreadIndex();
        // A thread without an index has to be refused by the spin lock. Threads that have one skip
        // the attempt, so the lock is not left held.
        if (indexes[i] == 0 && !spin.ReadLock(0)) {
            ++spinRefused;
        }
        ++arrived;
        // Everyone stays until all have arrived; a thread that left early would free its index for
        // a later one.
        while (!go) {
            Thread::Sleep(1);
        }
    };
    for (int i = 0; i < kThreads; ++i) {
        // Even numbers use the wrapper and odd ones plain threads, 17 of each, so both kinds
        // compete for the same indexes.
        if (i % 2 == 0) {
            framework.push_back(std::make_unique<FnThread>([&, i] { body(i); }));
            ASSERT_TRUE(framework.back()->Start(0));
        } else {
            plain.emplace_back(body, i);
        }
    }
    // Each thread writes its index before it counts itself as arrived, so the vector can be read
    // once the count is full.
    ASSERT_TRUE(WaitFor([&] { return arrived.load() == kThreads; }));
    EXPECT_LE(ThreadManager::GetInstance()->GetThreadCount(), ThreadManager::kMaxThreads);
    std::set<int32_t> distinct;
    int none = 0;
    for (int32_t index : indexes) {
        if (index == 0) {
            ++none;
        } else {
            EXPECT_GE(index, 1);
            EXPECT_LE(index, 32);
            distinct.insert(index);
        }
    }
    EXPECT_GE(none, 2);
    // Each index was given to one thread only: with two going without, 32 different values must
    // remain.
    EXPECT_EQ(static_cast<int>(distinct.size()), kThreads - none);
    EXPECT_EQ(spinRefused.load(), none);
    go = true;
    for (auto& t : framework) {
        t->Join();
    }
    for (auto& t : plain) {
        t.join();
    }
    // Starts at 0, the value for no index, so the check fails unless the ended threads returned
    // theirs.
    int32_t after = 0;
    std::thread late([&] { after = Thread::GetThreadIndex(); });
    late.join();
    EXPECT_GE(after, 1) << "indexes were given back";
}

}  // namespace
