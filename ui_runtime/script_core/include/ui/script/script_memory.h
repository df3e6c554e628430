// What the scripts of every movie hold in memory, counted together against
// one budget for the whole program: the strings' own buffers and the script
// objects (each object, its member table, an array's elements). The host
// derives the budget from the device's memory (64 MiB unless set). A
// script's join, its new object, a new member or a grown array that would
// take the total past it is refused with a line, so that a movie cannot
// fill the device by making objects where its strings are bounded.
// Objects may be set up on a loading thread: the counts are atomic.
#pragma once

#include <cstdint>

namespace swf::script_memory {

inline constexpr int64_t kDefaultBudgetBytes = int64_t{64} << 20;

void setBudget(int64_t bytes);
int64_t budget();
int64_t stringBytes();
int64_t objectBytes();
inline int64_t held() {
    return stringBytes() + objectBytes();
}

void chargeStrings(int64_t delta);
void chargeObjects(int64_t delta);

// Whether `more` bytes still fit the budget with what is held.
bool fits(int64_t more);
// False when `more` bytes of script objects fit; else true, with the
// refusal of the script's `what` ("an object", "an array of 300 elements",
// "a member") logged at the first, second, fourth, eighth... refusal.
bool refuseObjects(int64_t more, const char* what);
// What a new object with its first members takes, checked before a script's
// object, array or instance is made (its own size is charged when it is).
inline constexpr int64_t kNewObjectBytes = 256;
inline bool refuseNewObject() {
    return refuseObjects(kNewObjectBytes, "object");
}

}  // namespace swf::script_memory
