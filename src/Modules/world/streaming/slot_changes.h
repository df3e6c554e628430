// Queued changes of a slot table that the main thread applies at its commit:
// the streaming worker changes its working table at once and queues the same
// change here; commitChanges replays the queue onto the committed table that
// the drawing reads. Producers and the commit share the list's spin lock.
#pragma once

#include <cstdint>
#include <vector>

#include "kqf/lock.h"

struct SlotChange {
    bool remove = false;
    uint32_t index = 0;
    void* pointer = nullptr;
};

class CSlotChangeList {
public:
    void QueueSet(uint32_t index, void* pointer) {
        kqf::ScopedLock<kqf::SpinLock> hold(lock_);
        changes_.push_back({false, index, pointer});
    }
    void QueueClear(uint32_t index) {
        kqf::ScopedLock<kqf::SpinLock> hold(lock_);
        changes_.push_back({true, index, nullptr});
    }
    void Clear() {
        kqf::ScopedLock<kqf::SpinLock> hold(lock_);
        changes_.clear();
    }
    size_t Size() {
        kqf::ScopedLock<kqf::SpinLock> hold(lock_);
        return changes_.size();
    }

    // Applies every queued change in order to `slots` (a table of
    // `slotCount` entries) and empties the list: set stores the pointer and
    // counts it, clear stores null and uncounts it. A change whose index
    // lies outside the table is dropped.
    template <typename T>
    void Commit(T** slots, uint64_t slotCount, uint64_t& count) {
        kqf::ScopedLock<kqf::SpinLock> hold(lock_);
        for (const SlotChange& c : changes_) {
            if (c.index >= slotCount) {
                continue;
            }
            if (c.remove) {
                slots[c.index] = nullptr;
                --count;
            } else {
                slots[c.index] = static_cast<T*>(c.pointer);
                ++count;
            }
        }
        changes_.clear();
    }

private:
    kqf::SpinLock lock_;
    std::vector<SlotChange> changes_;
};

template <typename T>
inline void commitChanges(CSlotChangeList& list, T** slots, uint64_t slotCount, uint64_t& count) {
    list.Commit(slots, slotCount, count);
}
