// Change stamps: the numbers objects take at every change of what a renderer
// reads from them, so that a renderer can tell an unchanged object by one
// comparison.
#pragma once

#include <cstdint>

namespace vertix::video {

// A number no change of any object has taken before: an object's current
// stamp with its address names one state of that object, even where a
// destroyed object had the same address. A renderer may draw what it
// committed for a (address, stamp) pair again without looking at it.
uint64_t takeChangeStamp();

}  // namespace vertix::video
