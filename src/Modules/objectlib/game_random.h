// The game's own random numbers. Game logic draws from one seedable
// generator on the main thread, never from the process-wide rand() that
// worker threads (streaming, loading) share: a run then repeats from its
// seed, in tests and in the demo alike.
#pragma once

#include <cstdint>

class CGameRandom {
public:
    void Seed(uint32_t seed) { mState = seed; }
    // 0 … 2147483647.
    int32_t Next() {
        // 64-bit linear congruential step (Knuth's MMIX constants).
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int32_t>(mState >> 33);
    }

private:
    uint64_t mState = 1;
};

// The process-wide game generator (seed 1 until reseeded); main thread only.
CGameRandom& GameRandomSource();
// The game's rand(): 0 … 2147483647 from GameRandomSource().
int GameRand();
void SeedGameRand(uint32_t seed);
