#include "sonmo/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int32_t> EngineNumbers(uint32_t seed, int count, bool processDrawsBetween) {
    sonmo::SeedRandom(seed);
    std::vector<int32_t> numbers;
    for (int i = 0; i < count; ++i) {
        if (processDrawsBetween) {
            // A library seeding the process's numbers from the clock, and
            // another thread's draws landing between the engine's.
            std::srand(static_cast<unsigned>(i * 7919 + 13));
            (void)std::rand();
        }
        numbers.push_back(sonmo::Random());
    }
    return numbers;
}

// The engine plays what it played from the process's rand() (glibc's, on
// this machine): the same numbers after the same seed, the first seed 1 as
// an unseeded rand()'s.
TEST(SonmoRandomTest, GivesTheCLibrarysNumbersAfterTheSameSeed) {
    for (const uint32_t seed : {1u, 3u, 5u, 7u, 11u, 99u, 0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::srand(seed);
        std::vector<int32_t> expected;
        for (int i = 0; i < 2000; ++i) {
            expected.push_back(std::rand());
        }
        EXPECT_EQ(EngineNumbers(seed, 2000, false), expected) << "seed " << seed;
    }
}

TEST(SonmoRandomTest, WhatTheProcessDrawsChangesNothing) {
    const std::vector<int32_t> alone = EngineNumbers(42, 500, false);
    EXPECT_EQ(EngineNumbers(42, 500, true), alone);
    EXPECT_NE(EngineNumbers(43, 500, false), alone);
}

}  // namespace
