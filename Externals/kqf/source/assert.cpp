/*
 * Prints a failed assertion once per site, the atomic exchange picking one thread, and returns
 * false every time.
 */
#include "kqf/assert.h"

#include <cstdio>

namespace kqf {

bool AssertFailed(std::atomic<bool>& site, const char* file, int line, const char* function,
                  const char* message) {
    if (!site.exchange(true)) {
        std::printf("%s(%d): %s - %s\n", file, line, function, message);
        std::fflush(stdout);
    }
    return false;
}

}  // namespace kqf
