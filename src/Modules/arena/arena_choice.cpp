/*
 * Draws an index by walking down the weights with a random number, and turns server time into
 * local seconds of the day.
 */
#include "arena_choice.h"

#include <cstdarg>
#include <ctime>
#include <vector>

#include "game_random.h"
#include "session_utilities.h"

int PickWeightedIndex(int count, ...) {
    std::vector<int64_t> weights;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const int weight = va_arg(args, int);
        weights.push_back(weight > 0 ? weight : 0);
    }
    va_end(args);
    int64_t total = 0;
    for (int64_t weight : weights) {
        total += weight;
    }
    if (weights.empty() || total == 0) {
        return -1;
    }
    // With weights 2, 0, 3 the draw runs from 1 to 5: 1 and 2 end at index 0, and 3 to 5 at index
    // 2. A zero weight cannot win, because r is still at least 1 when it is reached.
    int64_t r = GameRand() % total + 1;
    for (size_t i = 0; i < weights.size(); ++i) {
        r -= weights[i];
        if (r < 1) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t SecondsOfDay(int64_t serverSeconds) {
    const time_t when = static_cast<time_t>(serverSeconds);
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    // A leap second would otherwise reach 86400.
    const int32_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return seconds < 86400 ? seconds : 86399;
}

int32_t GetServerSecondsOfDay() {
    return SecondsOfDay(GetServerTime());
}
