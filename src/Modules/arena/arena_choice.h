// Two small helpers of the game's event modes: a weighted random choice and
// the time of day on the server's clock.
#pragma once

#include <cstdint>

// The 0-based index of one of `count` int weights, drawn in proportion to
// them from the game's generator; -1 when there is none or they sum to 0.
// A negative weight counts as 0.
int PickWeightedIndex(int count, ...);

// Seconds since local midnight of `serverSeconds` (0 … 86399).
int32_t SecondsOfDay(int64_t serverSeconds);
// Seconds since local midnight on the server's clock.
int32_t GetServerSecondsOfDay();
