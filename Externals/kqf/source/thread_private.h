// Pieces of the thread machinery shared by its source files.
#pragma once

#include "kqf/lock.h"
#include "kqf/thread.h"

namespace kqf::internal {

// Guards the list of thread-local slots and every value allocation.
Mutex& GlobalSlotMutex();
// The calling thread's Thread pointer (8 bytes) and its thread index (8 bytes).
ThreadLocal& currentThreadSlot();
ThreadLocal& threadIndexSlot();
// Gives the calling thread's index back to the pool.
void ReleaseThreadIndex();
// Makes sure OnOsThreadEnd runs when the calling OS thread ends.
void ArmThreadEndCleanup();
// End of an OS thread: a mirror gets the full thread-exit processing, any
// other thread has its remaining thread-local values freed.
void OnOsThreadEnd();

}  // namespace kqf::internal
