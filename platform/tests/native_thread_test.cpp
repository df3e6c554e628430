#include "platform/native_thread.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KQ_TEST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KQ_TEST_TSAN 1
#endif

// Each level keeps a buffer the compiler cannot drop: `levels` of them take
// that many KiB of stack.
size_t Recurse(int levels) {
    volatile char buffer[1024];
    buffer[0] = static_cast<char>(levels);
    if (levels == 0) {
        return 1;
    }
    return Recurse(levels - 1) + static_cast<size_t>(buffer[0] == static_cast<char>(levels));
}

struct DeepCall {
    int levels = 0;
    size_t reached = 0;
    size_t leftAtStart = 0;
    pthread_t thread{};
};

void RunDeepCall(void* context) noexcept {
    auto* call = static_cast<DeepCall*>(context);
    call->thread = pthread_self();
    call->leftAtStart = platform::StackLeft();
    call->reached = Recurse(call->levels);
}

}  // namespace

// A call deeper than the whole stack of a 64 KiB thread (four times that in
// a sanitizer build) runs to its end on the large stack, still on the
// calling thread; a call made from within it, and a call from a thread with
// the room, run where they are.
TEST(NativeThread, CallWithLargeStackRunsADeepCallOnTheSameThread) {
#ifdef KQ_TEST_TSAN
    GTEST_SKIP() << "ThreadSanitizer's builds run the call on the thread's own stack";
#else
    DeepCall deep;
    deep.levels = 512;  // 512 KiB
    pthread_t caller{};
    size_t callerLeft = 0;
    bool nestedStayed = false;
    platform::NativeThread thread;
    platform::ThreadOptions options;
    options.stackSize = 64 * 1024;
    ASSERT_TRUE(thread.Start(
        [&] {
            caller = pthread_self();
            callerLeft = platform::StackLeft();
            platform::CallWithLargeStack(&RunDeepCall, &deep);
            // From within a large call: no second switch.
            struct Nested {
                size_t outer = 0;
                size_t inner = 0;
            } nested;
            platform::CallWithLargeStack(
                [](void* context) noexcept {
                    auto* n = static_cast<Nested*>(context);
                    n->outer = platform::StackLeft();
                    platform::CallWithLargeStack(
                        [](void* c) noexcept {
                            static_cast<Nested*>(c)->inner = platform::StackLeft();
                        },
                        n);
                },
                &nested);
            nestedStayed = nested.inner < nested.outer;
        },
        options));
    thread.Join();
    EXPECT_LT(callerLeft, size_t(4) * 64 * 1024);
    EXPECT_EQ(deep.reached, size_t(deep.levels) + 1);
    EXPECT_GT(deep.leftAtStart, size_t(deep.levels) * 1024);
    EXPECT_TRUE(pthread_equal(deep.thread, caller));
    EXPECT_TRUE(nestedStayed);

    // The main thread has the room: the call stays on its stack, whose
    // bounds StackLeft still answers from.
    DeepCall onMain;
    onMain.levels = 4;
    platform::CallWithLargeStack(&RunDeepCall, &onMain);
    EXPECT_EQ(onMain.reached, size_t(5));
    EXPECT_GT(onMain.leftAtStart, platform::kLargeCallStack);
    EXPECT_LT(onMain.leftAtStart, platform::StackLeft());
#endif
}

namespace {

// How near its stack's end a thread asks for the call: about a kilobyte
// more than the call's own frames take, and less than the 2 KiB the two
// contexts would add (the sanitizers' frames and switch hooks take more).
#if defined(__SANITIZE_ADDRESS__)
#define KQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ_TEST_ASAN 1
#endif
#endif
#ifdef KQ_TEST_ASAN
constexpr size_t kNearTheEnd = 4608;
#else
constexpr size_t kNearTheEnd = 1536;
#endif

// Goes down in 256-byte frames until less than `until` bytes are left, then
// asks for a large call there.
struct NearTheEnd {
    size_t until = 0;
    size_t leftAtCall = 0;
    DeepCall deep;
};

void DescendThenCall(NearTheEnd* near) {
    volatile char buffer[256];
    buffer[0] = 1;
    if (platform::StackLeft() > near->until) {
        DescendThenCall(near);
    } else {
        near->leftAtCall = platform::StackLeft();
        platform::CallWithLargeStack(&RunDeepCall, &near->deep);
    }
    buffer[0] = 0;
}

}  // namespace

// What the call keeps on the small stack is its own few words: a call asked
// for near the end of a 64 KiB thread's stack still switches (the two
// contexts it once kept in its frame took 2 KiB more there).
TEST(NativeThread, CallWithLargeStackNeedsLittleOfTheCallersStack) {
#ifdef KQ_TEST_TSAN
    GTEST_SKIP() << "ThreadSanitizer's builds run the call on the thread's own stack";
#else
    NearTheEnd near;
    near.until = kNearTheEnd;
    near.deep.levels = 16;
    platform::NativeThread thread;
    platform::ThreadOptions options;
    options.stackSize = 64 * 1024;
    ASSERT_TRUE(thread.Start([&] { DescendThenCall(&near); }, options));
    thread.Join();
    EXPECT_LE(near.leftAtCall, near.until);
    EXPECT_EQ(near.deep.reached, size_t(near.deep.levels) + 1);
    EXPECT_GT(near.deep.leftAtStart, platform::kLargeCallStack / 2);
#endif
}
