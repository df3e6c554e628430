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

void RunDeepCall(void* context) {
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
                [](void* context) {
                    auto* n = static_cast<Nested*>(context);
                    n->outer = platform::StackLeft();
                    platform::CallWithLargeStack(
                        [](void* c) { static_cast<Nested*>(c)->inner = platform::StackLeft(); }, n);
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
