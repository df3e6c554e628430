#include "ui/script/random_clock.h"

#include <ctime>

#include "kqf/thread.h"

namespace swf {

namespace {

struct RandomState {
    uint32_t q[8];
    uint32_t carry;
    uint32_t index;
};

constexpr RandomState kStart = {{0x0ECE59F5, 0x7BE3FAAD, 0x927D4636, 0x6DC8F60B, 0x123C5E6F,
                                 0xA7CFA077, 0x2BEC5B77, 0xB0DF8DF6},
                                362436,
                                7};

RandomState gRandom = kStart;
ClockFunction gClock = nullptr;

std::tm local(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

uint32_t nextRandom() {
    RandomState& s = gRandom;
    s.index = (s.index + 1) & 7;
    const uint64_t t = 716514398ull * s.q[s.index] + s.carry;
    s.carry = static_cast<uint32_t>(t >> 32);
    uint32_t x = static_cast<uint32_t>(t + s.carry);
    if (x < s.carry) {
        ++x;
        ++s.carry;
    }
    s.q[s.index] = 0xFFFFFFFEu - x;
    return s.q[s.index];
}

void resetRandom() {
    gRandom = kStart;
}

int64_t clockMilliseconds() {
    return gClock ? gClock() : kqf::GetMilliseconds();
}

void setClockFunction(ClockFunction clock) {
    gClock = clock;
}

int64_t currentTime() {
    return static_cast<int64_t>(std::time(nullptr));
}
int32_t dayOfMonth(int64_t time) {
    return local(time).tm_mday;
}
int32_t dayOfWeek(int64_t time) {
    return local(time).tm_wday;
}
int32_t hours(int64_t time) {
    return local(time).tm_hour;
}
int32_t minutes(int64_t time) {
    return local(time).tm_min;
}
int32_t seconds(int64_t time) {
    return local(time).tm_sec;
}
int32_t month(int64_t time) {
    return local(time).tm_mon;
}
int32_t fullYear(int64_t time) {
    return local(time).tm_year + 1900;
}
int32_t year(int64_t time) {
    return local(time).tm_year;
}
int32_t milliseconds(int64_t) {
    return 0;
}
double timeValue(int64_t time) {
    return static_cast<double>(time) * 1000.0;
}

}  // namespace swf
