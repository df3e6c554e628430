#include "Nimbra/NimbraWake.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nimbra {
namespace {

std::atomic<uint64_t> gWork{0};
// Counted, under the lock, by a waiting thread before it looks at the count
// a last time: a change counted after that look finds it and wakes it.
std::atomic<int32_t> gWaiting{0};

// Never destroyed: a client's thread nobody stopped still waits here while
// the process exits, and the exit's destruction of a condition variable a
// thread waits on blocks until that wait ends (up to the longest clock wait),
// after which the thread would wait on a destroyed one.
std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

}  // namespace

void NoteClientWork() {
    gWork.fetch_add(1, std::memory_order_seq_cst);
    if (gWaiting.load(std::memory_order_seq_cst) == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
    }
    WaitCondition().notify_all();
}

uint64_t ClientWorkCount() {
    return gWork.load(std::memory_order_acquire);
}

void WaitForClientWork(uint64_t seen, int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(WaitLock());
    gWaiting.fetch_add(1, std::memory_order_seq_cst);
    WaitCondition().wait_for(lock, std::chrono::milliseconds(milliseconds), [seen] {
        return gWork.load(std::memory_order_seq_cst) != seen;
    });
    gWaiting.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace nimbra
