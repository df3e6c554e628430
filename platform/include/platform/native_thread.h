// Threads of the stand-in OS, below the framework's own thread class: the frame
// driver's update thread and throw-away helper threads. A stack size, a
// scheduling priority on the device's 0..63 scale (31 is the default) and a
// name can be asked for.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

struct ThreadOptions {
    size_t stackSize = 0;  // 0: the system default
    int priority = -1;     // -1: leave as inherited
    std::string name;      // at most 15 bytes reach the system
};

class NativeThread {
public:
    NativeThread() = default;
    ~NativeThread();  // joins a thread that is still running
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // False when a thread is already running here or the system refused.
    bool Start(std::function<void()> body, const ThreadOptions& options = {});
    void Join();
    bool Joinable() const { return started_; }
    // The stack size the thread really got.
    size_t StackSize() const { return stackSize_; }

    // Stack sizes are raised to the system minimum; sanitizer builds multiply
    // them by four, because their frames are several times larger than the
    // device's.
    static size_t EffectiveStackSize(size_t requested);

private:
    pthread_t thread_{};
    bool started_ = false;
    size_t stackSize_ = 0;
};

// Starts a thread that nobody joins.
bool DetachThread(std::function<void()> body, const ThreadOptions& options = {});

// Whether any thread was started through this layer (the OS's "multithreaded
// mode", which the frame driver logs before its update thread starts).
bool IsMultiThreaded();

// The calling thread's name as the system knows it.
std::string CurrentThreadName();

// Bytes of stack left on the calling thread below the caller's frame, from
// the thread's own bounds (so the main thread, this layer's threads and
// threads made by libraries all answer alike). The bounds are read once per
// thread. SIZE_MAX when the system does not give them.
size_t StackLeft();

// The stack CallWithLargeStack gives a call (four times that in a sanitizer
// build, as every thread's stack is: see EffectiveStackSize).
inline constexpr size_t kLargeCallStack = 1024 * 1024;

// Runs body(context) on the calling thread, on a stack of kLargeCallStack
// bytes of the thread's own when less than that is left of the thread's
// stack, else directly. It is for the system's calls whose depth is theirs,
// not the caller's: the software GL driver compiles and links a shader in
// well over the 64 KiB the game's small threads have, and the call has to
// stay on the thread that holds the context. The body must not switch
// stacks itself; a call made from within a body runs where it is. The body
// is noexcept: on the large stack it has no caller frame to unwind to. What
// the call keeps on the caller's stack is a few words; the contexts it
// switches between are the thread's own.
using LargeStackBody = void (*)(void*) noexcept;
void CallWithLargeStack(LargeStackBody body, void* context);

}  // namespace platform
