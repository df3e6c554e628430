// The game's generator repeats from its seed and is not the process-wide
// rand(): reseeding rand() leaves the game's draws as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game_random.h"

TEST(GameRand, RepeatsFromItsSeedWhateverRandDoes) {
    auto draws = [](uint32_t seed, bool stirRand) {
        SeedGameRand(seed);
        std::vector<int> out;
        for (int i = 0; i < 5; ++i) {
            if (stirRand) {
                std::srand(static_cast<unsigned>(i) + 1000u);
                (void)std::rand();
            }
            out.push_back(GameRand());
        }
        return out;
    };
    const std::vector<int> first = draws(42, false);
    EXPECT_EQ(draws(42, true), first);
    EXPECT_NE(draws(43, false), first);
    for (int value : first) {
        EXPECT_GE(value, 0);
    }
    SeedGameRand(1);
}
