// Change stamps: the numbers objects take at every change of what a renderer
// reads from them, so that a renderer can tell an unchanged object by one
// comparison.
#pragma once

#include <atomic>
#include <cstdint>

namespace vertix::video {

namespace detail {
inline std::atomic<uint64_t> changeStampCounter{1};
}  // namespace detail

// A number no change of any object has taken before: an object's current
// stamp with its address names one state of that object, even where a
// destroyed object had the same address. A renderer may draw what it
// committed for a (address, stamp) pair again without looking at it.
inline uint64_t takeChangeStamp() {
    return detail::changeStampCounter.fetch_add(1, std::memory_order_relaxed);
}

// The stamp the next change will take. Every object takes a stamp when it is
// made and at each change, so while this reads the same as when a renderer
// last looked at its objects, none of them has changed since: one load in
// place of a comparison per object.
inline uint64_t nextChangeStamp() {
    return detail::changeStampCounter.load(std::memory_order_relaxed);
}

}  // namespace vertix::video
