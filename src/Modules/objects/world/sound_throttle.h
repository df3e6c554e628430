// Keeps a sound from repeating too often: a name may play again only when
// more than a given time has passed since it last played. Game code asks the
// process-wide throttle (the web-hit voice line of line shots and bosses
// shares one stamp); its clock is the engine timer, which stands still while
// the game is paused, unless one is given (tests drive their own).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CSoundThrottle {
public:
    using Clock = int64_t (*)();

    explicit CSoundThrottle(Clock clock = nullptr) : mClock(clock) {}

    // True, stamping the name with the current time, when the name never
    // played or more than `ms` have passed since its stamp; an elapsed time
    // equal to the limit answers false and leaves the stamp. The elapsed
    // time is the signed 32-bit difference, so it holds across the
    // millisecond timer's wrap.
    // A name held back by SetNextAllowedTime answers false until then.
    bool CanPlay(const std::string& name, int32_t ms);
    // Holds the name back for `ms` from now; nothing when ms is 0 or less.
    void SetNextAllowedTime(const std::string& name, int32_t ms);
    // The time the name may play again, 0 when it is not held back.
    int64_t NextAllowedTime(const std::string& name) const;
    void SetClock(Clock clock) { mClock = clock; }
    void Clear() {
        mStamps.clear();
        mHolds.clear();
    }

    static CSoundThrottle& Global();

private:
    int64_t Now() const;

    Clock mClock;
    std::map<std::string, int64_t> mStamps;
    std::map<std::string, int64_t> mHolds;
};
