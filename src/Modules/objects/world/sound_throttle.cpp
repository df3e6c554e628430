/*
 * Answers play requests per name from two maps: a hold refuses before the stamp of the last play
 * is looked at, and only a granted request writes a new stamp.
 */
#include "sound_throttle.h"

#include "vertix/timer.h"

bool CSoundThrottle::CanPlay(const std::string& name, int32_t ms) {
    const int64_t now = Now();
    if (const auto held = mHolds.find(name); held != mHolds.end() && now < held->second) {
        return false;
    }
    const auto found = mStamps.find(name);
    if (found != mStamps.end()) {
        // Unsigned subtraction wraps by definition, so a stamp of 4294967290 and a current time of
        // 4 give 10, not a huge negative number.
        const int32_t since =
            static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(found->second));
        if (since <= ms) {
            return false;
        }
    }
    mStamps[name] = now;
    return true;
}

void CSoundThrottle::SetNextAllowedTime(const std::string& name, int32_t ms) {
    if (ms > 0) {
        mHolds[name] = Now() + ms;
    }
}

int64_t CSoundThrottle::NextAllowedTime(const std::string& name) const {
    const auto held = mHolds.find(name);
    return held != mHolds.end() ? held->second : 0;
}

CSoundThrottle& CSoundThrottle::Global() {
    static CSoundThrottle throttle;
    return throttle;
}

int64_t CSoundThrottle::Now() const {
    return mClock != nullptr ? mClock() : static_cast<int64_t>(vertix::CTimer::getTime());
}
