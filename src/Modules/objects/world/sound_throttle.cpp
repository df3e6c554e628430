#include "sound_throttle.h"

#include "kqf/thread.h"

bool CSoundThrottle::CanPlay(const std::string& name, int32_t ms) {
    const int64_t now = Now();
    const auto found = mStamps.find(name);
    if (found != mStamps.end() && now - found->second <= ms) {
        return false;
    }
    mStamps[name] = now;
    return true;
}

CSoundThrottle& CSoundThrottle::Global() {
    static CSoundThrottle throttle;
    return throttle;
}

int64_t CSoundThrottle::Now() const {
    return mClock != nullptr ? mClock() : kqf::GetMilliseconds();
}
