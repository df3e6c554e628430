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

}  // namespace platform
