// The framework's assertion: a contract check for our own code, never for bad
// input. A failing site prints one line "file(line): function - condition" once
// for the whole process and the program carries on.
#pragma once

#include <atomic>

namespace kqf {

// Prints the assertion line unless `site` has fired before; answers `false` so
// that callers can write `if (!KQF_ASSERT(x)) return;`.
bool AssertFailed(std::atomic<bool>& site, const char* file, int line, const char* function,
                  const char* message);

}  // namespace kqf

#define KQF_ASSERT_MSG(cond, message)                                                 \
    ((cond) ? true : [](const char* fn) {                                             \
        static std::atomic<bool> kqf_assert_site{false};                              \
        return ::kqf::AssertFailed(kqf_assert_site, __FILE__, __LINE__, fn, message); \
    }(__func__))

#define KQF_ASSERT(cond) KQF_ASSERT_MSG(cond, #cond)
