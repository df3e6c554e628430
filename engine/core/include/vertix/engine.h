// Engine start-up and shutdown. The process-wide services that every engine
// object relies on (the interned string and array pools, the starting
// thread's process-buffer heap, the kernels' block pool) exist between the
// first initEngine and the matching exitEngine. Both are counted, so several
// users may start the engine; both are called from the main thread.
#pragma once

#include <cstdint>

namespace vertix {

// Answers true when this call did the start-up (the count was 0).
bool initEngine();
// Answers true when the count is now 0 (this call did the shutdown).
bool exitEngine();
int32_t getEngineStartCount();

// The engine's thread hooks; the framework runs them on every thread's start
// and exit.
void onThreadStart(void* userData);
void onThreadExit(void* userData);

}  // namespace vertix
