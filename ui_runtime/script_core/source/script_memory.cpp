/*
 * Keeps running totals of the bytes held by script strings and script objects and weighs new
 * requests against one shared budget. Charging only moves a counter and refuses nothing, so the
 * limit holds only where a caller asks fits() or refuseObjects() first.
 */
#include "ui/script/script_memory.h"

#include <atomic>

#include "ui/script/host.h"

namespace swf::script_memory {

namespace {

std::atomic<int64_t> gStringBytes{0};
std::atomic<int64_t> gObjectBytes{0};
std::atomic<int64_t> gBudget{kDefaultBudgetBytes};

}  // namespace

void setBudget(int64_t bytes) {
    gBudget.store(bytes > 0 ? bytes : kDefaultBudgetBytes, std::memory_order_relaxed);
}

int64_t budget() {
    return gBudget.load(std::memory_order_relaxed);
}

int64_t stringBytes() {
    return gStringBytes.load(std::memory_order_relaxed);
}

int64_t objectBytes() {
    return gObjectBytes.load(std::memory_order_relaxed);
}

void chargeStrings(int64_t delta) {
    gStringBytes.fetch_add(delta, std::memory_order_relaxed);
}

void chargeObjects(int64_t delta) {
    gObjectBytes.fetch_add(delta, std::memory_order_relaxed);
}

bool fits(int64_t more) {
    // Subtracting on this side keeps a very large request from overflowing, as held() + more
    // could.
    return more <= budget() - held();
}

bool refuseObjects(int64_t more, const char* what) {
    if (fits(more)) {
        return false;
    }
    // A script looping over refused objects would write a line a step.
    static std::atomic<uint64_t> refusals{0};
    const uint64_t n = refusals.fetch_add(1, std::memory_order_relaxed) + 1;
    // Only a power of two passes, so refusals 1, 2, 4 and 8 are logged while 3, 5, 6 and 7 are
    // silent.
    if ((n & (n - 1)) == 0) {
        logError(
            "error: a script's %s of %lld bytes is refused: the scripts' strings and objects "
            "hold %lld of the %lld bytes they may\n",
            what, static_cast<long long>(more), static_cast<long long>(held()),
            static_cast<long long>(budget()));
    }
    return true;
}

}  // namespace swf::script_memory
